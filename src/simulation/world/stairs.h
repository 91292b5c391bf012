// Stairs: EV_StartStairs links a chain of sectors into a staircase and starts one DFloor per step
// with the stair types; the chain stays locked (Sector::stairlock) while any step moves. The
// step timers and the lock release run inside DFloor::Tick.
#pragma once

#include "simulation/world/floors.h"

// Use-specials flags of EV_StartStairs.
enum EStairFlags
{
	STAIRS_BY_SPECIALS = 1, // next step by the sector specials 26 and 27, not by floor texture
	STAIRS_SYNC = 2,        // every step arrives in the same tic
	STAIRS_CRUSH = 4,       // the first step crushes
};

// Builds up with direction 0, down with any other value. Refuses a speed of 0 and a speed or
// size that is not finite; true when any staircase started.
bool EV_StartStairs(FLevelLocals *level, int tag, int direction, Line *line, int delay, int reset,
                    double stairsize, double speed, int ignoretexture, int usespecials);

// The step timers of a stair step (types buildStair and waitStair) before its move; true when
// the tic ends there.
bool StairTimersEndTic(DFloor *floor);
// A stair step reaching its height: a building step starts waiting; true when it stays for its
// reset instead of finishing.
bool StairStepWaits(DFloor *floor);
// Run by every finishing floor after it cleared its slot: marks its step finished and unlocks the
// whole chain once no step of it moves. Links out of the level's range end the walk, and no walk
// goes further than one pass over the sectors, so damaged links cannot make it loop.
void ReleaseStairLock(Sector *sec);
