// FActorLinkService: what the records need of the play simulation's world links. An actor that
// moves must leave the sector and blockmap lists of its old position and enter those of its new
// one, and an actor whose NOSECTOR or NOBLOCKMAP bit changes at run time must leave the links it
// has and enter the ones its new flags give; a shut lock tells only the player who views the
// world through the actor. The play simulation installs its implementation at start-up
// (Actors_InstallLinkService); until then FNullActorLinkService only changes the position and
// the bits, as nothing is linked anywhere, and nobody views through any actor.
#pragma once

#include <cstdint>

#include "simulation/records/actor.h"
#include "framework/utility/services/serviceslot.h"

class FActorLinkService
{
public:
	virtual ~FActorLinkService() = default;

	// Unlinks the actor from the world (keeping its sector-list context), sets or clears `mask`
	// (NOSECTOR 0x8 and/or NOBLOCKMAP 0x10) in its first flag word and links it again with that
	// context. Called on live actors only, from the main thread.
	virtual void ChangeLinkFlags(AActor *actor, uint32_t mask, bool set) = 0;

	// The body of AActor::SetOrigin: unlink, move, link again; without `moving` the
	// interpolation starts over at the new position.
	virtual void SetOrigin(AActor *actor, const DVector3 &pos, bool moving) = 0;
	// Whether the local player views the world through this actor.
	virtual bool IsLocalView(AActor *actor) = 0;
};

class FNullActorLinkService : public FActorLinkService
{
public:
	void ChangeLinkFlags(AActor *actor, uint32_t mask, bool set) override
	{
		if (set)
			actor->flags |= mask;
		else
			actor->flags &= ~mask;
	}

	void SetOrigin(AActor *actor, const DVector3 &pos, bool moving) override
	{
		actor->pos = pos;
		if (!moving) actor->ResetInterpolation();
	}
	bool IsLocalView(AActor *) override { return false; }
};

inline constinit FNullActorLinkService NullActorLinkService;
inline constinit TServiceSlot<FActorLinkService> ActorLinkService{NullActorLinkService};
