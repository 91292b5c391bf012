// The thing workers that line specials, ACS and the action functions share: damaging and healing
// things by thing id, removing an actor, and moving a thing to a spot or to another thing. The
// workers that need the play simulation's movement (warping, proximity) are the script
// bindings' (src/scriptbindings/thingworkers.h).
#pragma once

#include "name.h"
#include "vectors.h"

struct FLevelLocals;
class AActor;

// Damages every shootable thing with `tid` (the activator for 0) by `amount`, with the activator
// as the source; an amount of 0 or less heals up to the spawn health instead. The things are
// gathered first, so one that dies or vanishes while another is hurt is skipped, not followed.
// The number of shootable things found.
int P_DamageThingsByTid(FLevelLocals *level, int tid, AActor *activator, int amount, FName type);

// Takes the actor out of the level's counts and destroys it, unless it is its player's body or
// an item someone carries.
void SafeRemoveActor(AActor *actor);

// Puts the actor at `pos` if it fits there (with the teleport fog at both ends on `fog`); else
// it stays where it was and the result is false.
bool MoveActorToSpot(AActor *actor, const DVector3 &pos, bool fog);

// Moves the first thing with `tid` (the activator for 0) to the first thing with `destTid`.
bool P_MoveThingByTid(FLevelLocals *level, int tid, AActor *activator, int destTid, bool fog);
