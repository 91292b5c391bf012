// FLightService: the dynamic lights belong to the play simulation above the records; the thinker
// run and an actor's tear-down reach them here. Until the play simulation installs its service
// (Actors_InstallLightService) no light exists, so the null service does nothing.
#pragma once

#include <cstdint>

#include "framework/utility/services/serviceslot.h"
#include "simulation/records/levelflags.h"

class AActor;
class FLevelLocals;
struct FState;

class FLightService
{
public:
	virtual ~FLightService() = default;
	// Whether the lights are kept up to date this tic.
	virtual bool LightsUpdated(FLevelLocals *) { return false; }
	// Rebuilds the lights of an actor that asked for new ones.
	virtual void UpdateAttachedLights(AActor *) {}
	// Ticks every light of the level; returns how many.
	virtual int TickLights(FLevelLocals *) { return 0; }
	// Releases the actor's light records.
	virtual void DeleteAttachedLights(AActor *) {}
	// Whether the state names lights of its own (the actor definitions' Light keyword).
	virtual bool StateHasLights(const FState *) { return false; }
};

inline constinit FLightService NullLightService;
inline constinit TServiceSlot<FLightService> LightService{NullLightService};
