// FMapThingService: what the map loader needs of the play simulation once a level's geometry
// is ready, namely spawning its things. The play simulation installs its implementation at
// start-up (Actors_InstallMapThingService); until then FNullMapThingService spawns nothing, as
// a level without actors would.
#pragma once

#include "simulation/records/levellocals.h"
#include "framework/utility/services/serviceslot.h"

class FMapThingService
{
public:
	virtual ~FMapThingService() = default;

	// Spawns every thing of the map, in map order; `position` selects the player starts.
	virtual void SpawnThings(FLevelLocals *level, TDynArray<MapThing> &things, int position) = 0;
	// The same, filling `spawned` with each thing's actor (null where nothing spawned) when the
	// spawner can tell; one that cannot leaves it empty.
	virtual void SpawnThingsListed(FLevelLocals *level, TDynArray<MapThing> &things, int position,
	                               TDynArray<AActor *> &spawned)
	{
		spawned.Clear();
		SpawnThings(level, things, position);
	}
};

class FNullMapThingService : public FMapThingService
{
public:
	void SpawnThings(FLevelLocals *, TDynArray<MapThing> &, int) override {}
};

inline constinit FNullMapThingService NullMapThingService;
inline constinit TServiceSlot<FMapThingService> MapThingService{NullMapThingService};
