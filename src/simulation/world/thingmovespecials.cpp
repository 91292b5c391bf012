// Moving and removing things (thingworkers.h) and the special that moves a thing to another.

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/world/thingiterator.h"
#include "simulation/world/thingworkers.h"

namespace
{
	// An id of 0 stands for the activator, which may be null and is handed back as it is; callers
	// test the result.
	AActor *FirstWithTid(FLevelLocals *level, int tid, AActor *activator)
	{
		if (tid == 0) return activator;
		FActorTidIterator it(level, tid);
		return it.Next();
	}
} // namespace

void P_RemoveThing(AActor *actor)
{
	if (actor != nullptr) actor->SafeRemove();
}

bool MoveActorToSpot(AActor *actor, const DVector3 &pos, bool fog)
{
	// The fit test works on the actor where it now stands, so it is moved first and the old place
	// kept for a refusal.
	const DVector3 old = actor->pos;
	actor->SetOrigin(pos.X, pos.Y, pos.Z, true);
	if (!PlaySimService->TestMobjLocation(actor))
	{
		actor->SetOrigin(old.X, old.Y, old.Z, true);
		return false;
	}
	if (fog)
	{
		actor->SpawnTeleportFog(actor->pos, false, true);
		actor->SpawnTeleportFog(old, true, true);
	}
	// Runs only after a successful move, so the jump is not drawn as a slide between the two
	// places.
	actor->ResetInterpolation();
	actor->renderflags |= ARF1_NOINTERPOLATE;
	return true;
}

bool P_MoveThingByTid(FLevelLocals *level, int tid, AActor *activator, int destTid, bool fog)
{
	AActor *thing = FirstWithTid(level, tid, activator);
	// A destination id of 0 never means the activator: it yields no destination and the move is
	// refused.
	AActor *dest = destTid != 0 ? FirstWithTid(level, destTid, nullptr) : nullptr;
	if (thing == nullptr || dest == nullptr) return false;
	return MoveActorToSpot(thing, dest->pos, fog);
}

LINE_SPECIAL_HANDLER(Thing_Move)
{
	return P_MoveThingByTid(level, arg0, it, arg1, arg2 == 0);
}
