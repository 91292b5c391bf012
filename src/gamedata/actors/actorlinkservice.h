// FActorLinkService: what the actor definitions need of the play simulation: an actor whose
// NOSECTOR or NOBLOCKMAP bit changes at run time must leave the sector and blockmap links it has
// and enter the ones its new flags give, and a shut lock tells only the player who views the
// world through the actor. The play simulation installs its implementation once it links actors
// into levels; until then FNullActorLinkService only changes the bits, as nothing is linked
// anywhere, and nobody views through any actor.
#pragma once

#include <cstdint>

#include "actor.h"
#include "services/serviceslot.h"

class FActorLinkService
{
public:
	virtual ~FActorLinkService() = default;

	// Unlinks the actor from the world (keeping its sector-list context), sets or clears `mask`
	// (NOSECTOR 0x8 and/or NOBLOCKMAP 0x10) in its first flag word and links it again with that
	// context. Called on live actors only, from the main thread.
	virtual void ChangeLinkFlags(AActor *actor, uint32_t mask, bool set) = 0;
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
	bool IsLocalView(AActor *) override { return false; }
};

inline constinit FNullActorLinkService NullActorLinkService;
inline constinit TServiceSlot<FActorLinkService> ActorLinkService{NullActorLinkService};
