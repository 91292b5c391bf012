// The two movement steps of the actor tic: the horizontal move in sub-steps through TryMove,
// with friction after it, and the vertical move with gravity and landing.
#pragma once

#include "common/utility/vectors.h"

class AActor;

// The largest number of sub-steps one tic's horizontal move is cut into.
constexpr double MAX_MOVE_STEPS = 65536;

// The number of sub-steps of size `stepSize` a move whose larger component is `largest` takes:
// worked out in double, so that no speed can overflow it; NaN gives 1.
int MoveStepCount(double largest, double stepSize);

// The actor's gravity per tic (0 with NOGRAVITY).
double ActorGravity(const AActor *actor);

// The horizontal move of one tic (and the friction after it); `carry` is what the touched
// sectors carry the actor by this tic.
void P_XYMovement(AActor *actor, DVector2 carry = DVector2(0, 0));
// The actor the vertical move of this tic would meet, or none; z is left as it was.
AActor *CheckOnActor(AActor *actor);
// Step 20 of the tic: the vertical move, or standing on another actor.
void P_VerticalStep(AActor *actor, double oldfloorz);
// Gravity and sinking while above the floor; the record's FallAndSink slot hands over to this
// once the play simulation's natives are routed to it.
void P_FallAndSink(AActor *actor, double grav, double oldfloorz);
