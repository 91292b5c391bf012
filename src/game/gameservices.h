// The game's providers of the services the earlier libraries call: the game session
// (FGameSessionService) and the net command stream of a local game (FNetCommandService).
#pragma once

// Installs both; D_EngineMain calls it before anything can ask.
void D_InstallGameServices();
