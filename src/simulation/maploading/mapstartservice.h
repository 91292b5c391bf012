// FMapStartService: the map-start pass, which level set-up runs once a map is loaded. It turns the
// static parts of sector and line specials into flags, damage and the thinkers of the world
// (lights, doors, light transfers), so it lives with the world, which is built above the map
// loader; until the world installs it FNullMapStartService starts nothing.
#pragma once

#include "framework/utility/services/serviceslot.h"

struct FLevelLocals;

class FMapStartService
{
public:
	virtual ~FMapStartService() = default;
	virtual void SpawnSpecials(FLevelLocals *level) = 0;
};

class FNullMapStartService : public FMapStartService
{
public:
	void SpawnSpecials(FLevelLocals *) override {}
};

inline constinit FNullMapStartService NullMapStartService;
inline constinit TServiceSlot<FMapStartService> MapStartService{NullMapStartService};
