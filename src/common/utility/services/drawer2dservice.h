// FDrawer2DService: what the earlier libraries (the console's print path, script natives) need
// of the screen and its 2D drawer. The 2D drawing subsystem installs its implementation at
// start-up; until then FNullDrawer2DService answers as a headless program with no screen.
#pragma once

#include "serviceslot.h"

class FDrawer2DService
{
public:
	virtual ~FDrawer2DService() = default;

	// There is a screen to draw notify lines and the console on.
	virtual bool ScreenExists() = 0;
	// A frame's 2D drawing is open (the screen's 2D drawer's flag); drawing calls are made only
	// while it is.
	virtual bool IsDrawingOpen() = 0;
};

class FNullDrawer2DService : public FDrawer2DService
{
public:
	bool ScreenExists() override { return false; }
	bool IsDrawingOpen() override { return false; }
};

inline constinit FNullDrawer2DService NullDrawer2DService;
inline constinit TServiceSlot<FDrawer2DService> Drawer2DService{NullDrawer2DService};
