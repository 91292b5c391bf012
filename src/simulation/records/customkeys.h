// Look-ups of a text map's custom "user_" keys for scripts: by element kind (USERKEYS_LINES,
// _SIDES, _SECTORS), the element's block number in the lump and the key. Absent elements and
// keys give 0, 0.0 and "". They live with the level record rather than the map loader because
// the script natives calling them (levelnatives.cpp) must be in every program that compiles the
// base archive.
#pragma once

#include "simulation/records/levellocals.h"

int32_t GetUDMFInt(FLevelLocals *level, int kind, int index, FName key);
double GetUDMFFloat(FLevelLocals *level, int kind, int index, FName key);
FString GetUDMFString(FLevelLocals *level, int kind, int index, FName key);
