// FDrawer2DService: what the earlier libraries (the console's print path, script natives) need
// of the screen and its 2D drawer. The 2D drawing subsystem installs its implementation at
// start-up; until then FNullDrawer2DService answers as a headless program with no screen.
#pragma once

#include <cstdint>

#include "common/utility/services/serviceslot.h"

class FDrawer2DService
{
public:
	virtual ~FDrawer2DService() = default;

	// There is a screen to draw notify lines and the console on.
	virtual bool ScreenExists() = 0;
	// A frame's 2D drawing is open (the screen's 2D drawer's flag); drawing calls are made only
	// while it is.
	virtual bool IsDrawingOpen() = 0;

	// The console text scale for a requested "con_scale" value (0: automatic), from the
	// screen's size; callers clamp it to at least 1 (V_GetConsoleScale).
	virtual int GetConsoleScale(int requested) = 0;
	// The draw list's filled rectangles. Colours are 0xAARRGGBB. AddFlatFill repeats the
	// texture over the area from (left, top) to (right, bottom); AddColorOnlyQuad fills
	// width × height at (x, y), with the translucent style when `style` is null.
	virtual void AddFlatFill(int left, int top, int right, int bottom, int texture, int originMode,
	                         uint32_t color, int localOrigin) = 0;
	virtual void AddColorOnlyQuad(int x, int y, int width, int height, uint32_t color, const void *style) = 0;
};

class FNullDrawer2DService : public FDrawer2DService
{
public:
	bool ScreenExists() override { return false; }
	bool IsDrawingOpen() override { return false; }
	// The console's fallback screen of 640 × 200 scales by 1 whatever was asked.
	int GetConsoleScale(int) override { return 1; }
	void AddFlatFill(int, int, int, int, int, int, uint32_t, int) override {}
	void AddColorOnlyQuad(int, int, int, int, uint32_t, const void *) override {}
};

inline constinit FNullDrawer2DService NullDrawer2DService;
inline constinit TServiceSlot<FDrawer2DService> Drawer2DService{NullDrawer2DService};

// The integer text scale of the console and the statistics pages, at least 1.
inline int V_GetConsoleScale(FDrawer2DService &drawer, int requested)
{
	const int scale = drawer.GetConsoleScale(requested);
	return scale > 0 ? scale : 1;
}
