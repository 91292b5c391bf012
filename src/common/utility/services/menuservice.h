// FMenuService: what the script natives need of the menu system. The menu subsystem installs
// its implementation at start-up; until then FNullMenuService answers as if no menu ran.
#pragma once

#include "serviceslot.h"

class FMenuService
{
public:
	virtual ~FMenuService() = default;

	// How deeply menu code is running right now (its script calls nest); 0 outside menu code.
	// Script natives that change user settings refuse, or mark the change, while it is 0.
	virtual int MenuCodeDepth() = 0;
};

class FNullMenuService : public FMenuService
{
public:
	int MenuCodeDepth() override { return 0; }
};

inline constinit FNullMenuService NullMenuService;
inline constinit TServiceSlot<FMenuService> MenuService{NullMenuService};
