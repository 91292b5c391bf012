// FMapStartService: the map-start pass, which level set-up runs once a map is loaded. It turns the
// static parts of sector and line specials into flags, damage and the thinkers of the world
// (lights, doors, light transfers), so it lives with the world, which is built above the map
// loader; until the world installs it FNullMapStartService starts nothing.
#pragma once

#include "framework/utility/services/serviceslot.h"

struct FLevelLocals;
struct Sector;
struct Side;

class FMapStartService
{
public:
	virtual ~FMapStartService() = default;
	virtual void SpawnSpecials(FLevelLocals *level) = 0;
	// The text map reader's scrollers and thrusters, made while the map loads, in the order its
	// sector and sidedef keys asked for them. `type` is the scroller kind (0 a side, 1 a floor,
	// 2 a ceiling, 3 a floor that carries, 4 a ceiling that carries); `affect` the kinds of
	// things a carrier moves.
	virtual void CreateScroller(FLevelLocals *level, int type, Sector *sector, Side *side, double dx,
	                            double dy, int parts, int affect) = 0;
	virtual void CreateThruster(FLevelLocals *level, Sector *sector, int group, int location, double x,
	                            double y) = 0;
};

class FNullMapStartService : public FMapStartService
{
public:
	void SpawnSpecials(FLevelLocals *) override {}
	void CreateScroller(FLevelLocals *, int, Sector *, Side *, double, double, int, int) override {}
	void CreateThruster(FLevelLocals *, Sector *, int, int, double, double) override {}
};

inline constinit FNullMapStartService NullMapStartService;
inline constinit TServiceSlot<FMapStartService> MapStartService{NullMapStartService};
