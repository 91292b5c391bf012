// FActorTickService: the body of AActor::Tick, which belongs to the play simulation above the
// records. The play simulation installs its implementation at start-up
// (Actors_InstallTickService); until then FNullActorTickService leaves every actor as it is.
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/services/serviceslot.h"

class FActorTickService
{
public:
	virtual ~FActorTickService() = default;

	// One game tic of the actor; it may be destroyed on return.
	virtual void Tick(AActor *actor) = 0;
	// The bodies of the virtual slots 18 (the skull-fly impact; true keeps flying) and 19
	// (gravity and sinking above the floor).
	virtual bool Slam(AActor *actor, AActor *victim) = 0;
	virtual void FallAndSink(AActor *actor, double grav, double oldfloorz) = 0;
	// Puts the actor in its class's state of that label as AActor::SetState does, and gives
	// SetState's result; `found` says whether the class has such a state (the activation bodies
	// of the records do something else without one).
	virtual bool EnterLabelledState(AActor *actor, const char *label, bool &found) = 0;
	// The thinker run's pass after every thinker ticked (actor effects).
	virtual void AfterThinkers(FLevelLocals *) {}
	// The same pass, which in its one walk over the actors also clears their marks for new
	// lights, updating the marked actors' lights when `updateLights`; false when it did
	// neither, and the thinker run clears the marks itself before calling AfterThinkers.
	virtual bool AfterThinkersClearingLightMarks(FLevelLocals *, bool /*updateLights*/) { return false; }
};

class FNullActorTickService : public FActorTickService
{
public:
	void Tick(AActor *) override {}
	bool Slam(AActor *, AActor *) override { return true; }
	void FallAndSink(AActor *, double, double) override {}
	bool EnterLabelledState(AActor *, const char *, bool &found) override
	{
		found = false;
		return false;
	}
};

inline constinit FNullActorTickService NullActorTickService;
inline constinit TServiceSlot<FActorTickService> ActorTickService{NullActorTickService};
