// FFragglescriptService: what map loading, the map-thing spawner and the line specials need of
// the FraggleScript runtime, which is built above them (and the state digest's share). Until it is installed
// the null service stands for maps without such scripts: no source is read, nothing is recorded or started.
#pragma once

#include <cstdint>

#include "framework/utility/services/serviceslot.h"

class AActor;
struct FLevelLocals;

class FFragglescriptService
{
public:
	virtual ~FFragglescriptService() = default;
	// Before the map's lines are translated and its things spawned: the source in the marker lump
	// (`markerLump`, -1 for none) or FSGLOBAL, the level information, the thinker.
	virtual void LoadLevelScript(FLevelLocals *, int /*markerLump*/) {}
	// After the things are spawned: the level script's run.
	virtual void StartLevelScript(FLevelLocals *) {}
	// Every map thing in map-thing order, null for one that made no actor.
	virtual void AddSpawnedThing(FLevelLocals *, AActor *) {}
	// Queues numbered script `number` for `activator`; false when there is no such script.
	virtual bool RunScript(FLevelLocals *, int /*number*/, AActor * /*activator*/) { return false; }
	// What the level's running scripts and variables hold, as one value for the state digest; 0
	// on a level without scripts.
	virtual uint32_t StateDigest(FLevelLocals *) { return 0; }
};

class FNullFragglescriptService : public FFragglescriptService
{
};

inline constinit FNullFragglescriptService NullFragglescriptService;
inline constinit TServiceSlot<FFragglescriptService> FragglescriptService{NullFragglescriptService};
