// What the sectors an actor touches do to its motion before it moves: the carry of floor
// scrollers and, for player bodies, of the Raven games' and Strife's current and scroll
// specials; and the slide down a floor too steep to stand on.
#pragma once

#include "common/utility/vectors.h"

class AActor;

// The carry of this tic, zero when nothing carries the actor. Computing it clears CHECKCARRY.
DVector2 P_SectorCarry(AActor *actor);
// Pushes a solid actor standing on a too-steep floor down the slope by the plane's normal.
void P_SlopeSlide(AActor *actor);
