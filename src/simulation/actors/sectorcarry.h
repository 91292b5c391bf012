// What the sectors an actor touches do to its motion before it moves: the carry of floor
// scrollers and, for player bodies, of the Raven games' and Strife's current and scroll
// specials; and the slide down a floor too steep to stand on.
#pragma once

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/vectors.h"

// The carry of this tic from the sectors the actor touches. Computing it clears CHECKCARRY.
DVector2 P_CarryOfTouchedSectors(AActor *actor);
// The carry of this tic, zero when nothing carries the actor: an actor that is no player is
// looked at only when it was marked for it and the level has scrollers, which the many that are
// not learn here without the call.
inline DVector2 P_SectorCarry(AActor *actor)
{
	const FLevelLocals *level = actor->Level;
	if (level == nullptr || (actor->flags & (AF1_NOCLIP | AF1_NOSECTOR))) return DVector2(0, 0);
	if (actor->player == nullptr && !((actor->flags8 & AF8_CHECKCARRY) && level->Scrolls.Size() != 0))
		return DVector2(0, 0);
	return P_CarryOfTouchedSectors(actor);
}
// Pushes a solid actor standing on a too-steep floor down the slope by the plane's normal.
void P_SlideDownSlope(AActor *actor);
// The same, answering here for the actors that cannot slide: not solid, not on their floor, or
// passing through the world.
inline void P_SlopeSlide(AActor *actor)
{
	if (!(actor->flags & AF1_SOLID) || (actor->flags & (AF1_NOCLIP | AF1_NOGRAVITY | AF1_NOBLOCKMAP)) ||
	    actor->Vel.Z > 0 || actor->pos.Z != actor->floorz || actor->floorsector == nullptr)
		return;
	P_SlideDownSlope(actor);
}
