// 3D floors at map load and as the planes move: adding a model sector's volume to a target
// sector, sorting a sector's floors top to bottom with the see-through ones split where opaque
// ones cut them, and the light list that says which light applies below each floor.
#pragma once

#include <cstdint>

#include "simulation/records/ffloor.h"

struct FLevelLocals;

// Creates the 3D floor of `model` inside `target` (and, for a floor with both planes drawn,
// its inside copy) and appends it to the target's list.
void Add3DFloor(Sector *target, Sector *model, Line *master, uint32_t flags, int alpha);

// Deletes every 3D floor of the level; the level's freeing calls it before the sectors go.
void Free3DFloors(FLevelLocals *level);

// Whether the floor hides what lies behind it when floors are split.
bool Is3DFloorOpaque(const F3DFloor *rover);
