// FActorTickService: the body of AActor::Tick, which belongs to the play simulation above the
// records. The play simulation installs its implementation at start-up
// (Actors_InstallTickService); until then FNullActorTickService leaves every actor as it is.
#pragma once

#include "actor.h"
#include "services/serviceslot.h"

class FActorTickService
{
public:
	virtual ~FActorTickService() = default;

	// One game tic of the actor; it may be destroyed on return.
	virtual void Tick(AActor *actor) = 0;
};

class FNullActorTickService : public FActorTickService
{
public:
	void Tick(AActor *) override {}
};

inline constinit FNullActorTickService NullActorTickService;
inline constinit TServiceSlot<FActorTickService> ActorTickService{NullActorTickService};
