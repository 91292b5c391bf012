// The game's providers of the services the earlier libraries call: the game session
// (FGameSessionService) and the net command stream of a local game (FNetCommandService).
#pragma once

// Installs both; D_EngineMain does it before anything can call through them, tests to see the
// real wiring (Install(nullptr) undoes it).
void D_InstallGameServices();
