// Line activation: whether an actor may trigger a line's special by crossing, using, pushing or
// shooting it (Line::TestActivation, with the monster rules), and running it (Line::Activate);
// sector friction from the friction special's amount.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "simulation/records/activationflags.h"

// The friction special's amount as a friction, and the move factor of a friction; the second
// never falls below 1/2048.
double FrictionFromAmount(int amount);
double FrictionToMoveFactor(double friction);
// Gives every sector with the tag the friction of `amount`; with `setflag` marks the sectors as
// having their own friction unless it is the normal one.
void SetSectorFriction(FLevelLocals *level, int tag, int amount, bool setflag);
