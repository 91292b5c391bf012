// The game's answers to the console's CVar hooks (FCVarHooks in c_cvars.h).
#pragma once

// Installs them; D_EngineMain calls it before any CVar can latch.
void D_InstallCVarHooks();
