// Line activation: whether an actor may trigger a line's special by crossing, using, pushing or
// shooting it (Line::TestActivation, with the monster rules), and running it (Line::Activate);
// sector friction from the friction special's amount.
#pragma once

#include <cstdint>

#include "records/mapgeometry.h"

// The bits of a line's activation field; an activation type a caller passes is one of them.
enum ELineActivation : uint32_t
{
	SPAC_Cross = 1,       // a player crossing the line
	SPAC_Use = 2,         // a player using it
	SPAC_MCross = 4,      // a monster crossing it
	SPAC_Impact = 8,      // a hitscan or projectile hitting it
	SPAC_Push = 16,       // a player pushing against it
	SPAC_PCross = 32,     // a projectile crossing it
	SPAC_UseThrough = 64, // a use that passes on; counts as SPAC_Use
	SPAC_AnyCross = 128,  // any crossing: counts as SPAC_Cross and SPAC_MCross
	SPAC_MUse = 256,      // a monster using it
	SPAC_MPush = 512,     // a monster pushing it
	SPAC_UseBack = 1024,  // a player using it from its back
	SPAC_Walking = 8192,  // a crossing counts only while the actor is on its floor
};

// The friction special's amount as a friction, and the move factor of a friction; the second
// never falls below 1/2048.
double FrictionFromAmount(int amount);
double FrictionToMoveFactor(double friction);
// Gives every sector with the tag the friction of `amount`; with `setflag` marks the sectors as
// having their own friction unless it is the normal one.
void SetSectorFriction(FLevelLocals *level, int tag, int amount, bool setflag);
