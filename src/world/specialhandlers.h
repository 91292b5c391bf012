// The handlers of the line-special table, one family per file (moverspecials.cpp for doors,
// floors, ceilings and lifts); linespecials.cpp puts them in the table. Internal to the world.
#pragma once

#include <cstdint>

#include "worldmath.h"

struct FLevelLocals;
struct Line;
class AActor;

#define LINE_SPECIAL_HANDLER(name)                                                                           \
	int LS_##name(                                                                                           \
	    [[maybe_unused]] FLevelLocals *level, [[maybe_unused]] Line *ln, [[maybe_unused]] AActor *it,        \
	    [[maybe_unused]] bool backSide, [[maybe_unused]] int32_t arg0, [[maybe_unused]] int32_t arg1,        \
	    [[maybe_unused]] int32_t arg2, [[maybe_unused]] int32_t arg3, [[maybe_unused]] int32_t arg4)

// Speed arguments are eighths of a map unit per tic.
inline double SpecialSpeed(int32_t arg)
{
	return arg / 8.0;
}

// Delays in eighths of a second, to tics: ×35/8 in 64 bits, truncated.
inline int32_t OctToTics(int32_t arg)
{
	return SaturateToInt(double(int64_t(arg) * 35 / 8));
}

LINE_SPECIAL_HANDLER(Door_Close);
LINE_SPECIAL_HANDLER(Door_Open);
LINE_SPECIAL_HANDLER(Door_Raise);
LINE_SPECIAL_HANDLER(Door_LockedRaise);
LINE_SPECIAL_HANDLER(Door_WaitRaise);
LINE_SPECIAL_HANDLER(Door_WaitClose);
LINE_SPECIAL_HANDLER(Door_CloseWaitOpen);
LINE_SPECIAL_HANDLER(Generic_Door);
