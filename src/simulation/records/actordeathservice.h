// FActorDeathService: the body of AActor::Die (virtual slot 15), which belongs to the play
// simulation above the records. The play simulation installs its implementation at start-up
// (Actors_InstallDeathService); until then FNullActorDeathService leaves the actor as it is.
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/services/serviceslot.h"

class FActorDeathService
{
public:
	virtual ~FActorDeathService() = default;

	// Turns `actor` into a corpse; `source` is the killer (may be null), `inflictor` what
	// delivered the blow, `mod` the damage type of the killing hit. The actor may be destroyed
	// on return.
	virtual void Die(AActor *actor, AActor *source, AActor *inflictor, int dmgflags, FName mod) = 0;
};

class FNullActorDeathService : public FActorDeathService
{
public:
	void Die(AActor *, AActor *, AActor *, int, FName) override {}
};

inline constinit FNullActorDeathService NullActorDeathService;
inline constinit TServiceSlot<FActorDeathService> ActorDeathService{NullActorDeathService};
