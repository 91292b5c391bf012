// The game's answers to the console's CVar hooks (FCVarHooks in cvars.h).
#pragma once

#include <cstdint>

#include "framework/console/cvars.h"

// Installs them; D_EngineMain calls it before any CVar can latch.
void D_InstallCVarHooks();

// A server CVar's change as a net command for every node; false lets it change here at once
// (start-up, demo playback, savegame restore). A refused change also answers true.
bool ServerCVar_SendChange(FBaseCVar *var, UCVarValue value, ECVarType type);
// The same for one bit of a server flag word; silent keeps a refusal quiet.
bool ServerCVar_SendFlagChange(FIntCVar *var, int32_t bitnum, bool bitval, bool silent);
