// The game definitions' answers to the framework (FGameDefinitionService): GAMEINFO's game type and
// sky flat, and the sprite table the texture system fills with frames.
#pragma once

// Installs them; run by D_EngineMain before the texture start-up.
void GameData_InstallDefinitionService();
