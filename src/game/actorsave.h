// The actor's savegame keys and the relink after a load (actorsave.cpp), reached through
// FActorSaveService.
#pragma once

// Installs the provider of FActorSaveService: from then on actors save and load their own keys.
void Game_InstallActorSaveService();
