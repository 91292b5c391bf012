// The thing workers that line specials, ACS and the action functions share: launching and aiming
// projectiles, damaging and healing things by thing id, removing an actor, and moving a thing to
// a spot or to another thing. The
// workers that need the play simulation's movement (warping, proximity) are the script
// bindings' (src/simulation/scriptbindings/actorworkers.h).
#pragma once

#include "framework/utility/name.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
class AActor;

// Launches a projectile of the named class (or, without a name, of `spawnNumber`) from every
// thing with `tid` (the activator for 0): at every thing with `targetTid`, or for 0 at
// `forcedTarget`, leading it with `lead`; without a target along `angle`. Gravity 0 makes it
// weightless, 1 light. True when any was launched and stays.
bool P_ThingProjectile(FLevelLocals *level, int tid, AActor *activator, int spawnNumber,
                       const char *className, int targetTid, double angle, double speed, double vspeed,
                       AActor *forcedTarget, int gravity, int newtid, bool lead);

// Turns the projectile towards the target and, for a non-zero aim vector, sends it along that
// vector at `speed`.
void AimProjectileAt(AActor *projectile, AActor *target, double speed, const DVector3 &aim);
// Aims the projectile at the target's middle, with `lead` ahead of where it is going by a
// random factor of 1.0 to 1.2 ("LeadTarget"); `aimpitch` sets the pitch, `oldvel` and `resetvel`
// put the velocity back (before or after the pitch is taken from it).
void VelInterceptCore(AActor *target, AActor *projectile, bool aimpitch, bool oldvel, bool resetvel,
                      bool lead, double speed);

// Damages every shootable thing with `tid` (the activator for 0) by `amount`, with the activator
// as the source; an amount of 0 or less heals up to the spawn health instead. The things are
// gathered first, so one that dies or vanishes while another is hurt is skipped, not followed.
// The number of shootable things found.
int P_DamageThingsByTid(FLevelLocals *level, int tid, AActor *activator, int amount, FName type);

// Takes the actor out of the level's counts and destroys it, unless it is its player's body or
// an item someone carries.
void P_RemoveThing(AActor *actor);

// Puts the actor at `pos` if it fits there (with the teleport fog at both ends on `fog`); else
// it stays where it was and the result is false.
bool MoveActorToSpot(AActor *actor, const DVector3 &pos, bool fog);

// Moves the first thing with `tid` (the activator for 0) to the first thing with `destTid`.
bool P_MoveThingByTid(FLevelLocals *level, int tid, AActor *activator, int destTid, bool fog);
