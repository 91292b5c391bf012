// The level's physics values that follow from others: here so that every layer that changes
// them (the level's start, savegames, the air-control CVar, level scripts) finds the same rule.
#include "simulation/records/levellocals.h"

void FLevelLocals::UpdateAirFriction()
{
	// Up to 1/256, the classic games' control, the air keeps a player's speed untouched.
	airfriction = aircontrol <= 1 / 256. ? 1.0 : 1.0004 - 0.0941 * aircontrol;
}
