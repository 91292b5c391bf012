// The two movement steps of the actor tic: the horizontal move in sub-steps through TryMove,
// with friction after it, and the vertical move with gravity and landing.
#pragma once

#include "simulation/records/actor.h"
#include "framework/utility/vectors.h"

// The largest number of sub-steps one tic's horizontal move is cut into.
constexpr double MAX_MOVE_STEPS = 65536;

// The number of sub-steps of size `stepSize` a move whose larger component is `largest` takes:
// worked out in double, so that no speed can overflow it; NaN gives 1.
int MoveStepCount(double largest, double stepSize);

// The actor's gravity per tic (0 with NOGRAVITY).
double ActorGravity(const AActor *actor);

// The push of a wind sector (specials 40-51) on a WINDTHRUST actor, the first part of its move.
void P_WindThrust(AActor *actor);
// The horizontal move of one tic (and the friction after it); `carry` is what the touched
// sectors carry the actor by this tic.
void P_MoveHorizontally(AActor *actor, DVector2 carry);
// The same; an actor that stands still and is carried by nothing only loses its scroll mark,
// which most actors of a level are answered with here, without the call.
inline void P_XYMovement(AActor *actor, DVector2 carry = DVector2(0, 0))
{
	if (carry.X == 0 && carry.Y == 0 && actor->Vel.X == 0 && actor->Vel.Y == 0 && actor->Vel.Z == 0 &&
	    !(actor->flags & AF1_SKULLFLY))
	{
		actor->flags4 &= ~AF4_SCROLLMOVE;
		return;
	}
	P_MoveHorizontally(actor, carry);
}
// The actor the vertical move of this tic would meet, or none; z is left as it was.
AActor *CheckOnActor(AActor *actor);
// Step 20 of the tic: the vertical move, or standing on another actor.
void P_MoveVertically(AActor *actor, double oldfloorz);
// The same; an actor at rest on its floor only lands as a corpse, which the living and the
// decorations skip here without the call.
inline void P_VerticalStep(AActor *actor, double oldfloorz)
{
	if (actor->Vel.Z == 0 && actor->BlockingMobj == nullptr && actor->pos.Z == actor->floorz)
	{
		if (!(actor->flags6 & AF6_DONTCORPSE) &&
		    ((actor->flags & AF1_CORPSE) || (actor->flags6 & AF6_KILLED)))
			actor->Crash();
		return;
	}
	P_MoveVertically(actor, oldfloorz);
}
// Gravity and sinking while above the floor; the record's FallAndSink slot hands over to this
// once the play simulation's natives are routed to it.
void P_FallAndSink(AActor *actor, double grav, double oldfloorz);
// A projectile's move of one tic in steps short enough for its radius, each one checked as a
// missile's move is: a blocked step, the floor or the ceiling ends it as they end a missile's
// flight. False when the move stopped there (the projectile exploded, bounced or is gone).
bool P_FastProjectileMove(AActor *actor);
