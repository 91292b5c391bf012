// The game's savegame list behind the load and save menus (gamesavegames.cpp).
#pragma once

#include "framework/menu/savegamemanager.h"

// Makes the game's list the one the menus use.
void M_InstallSavegameList();
// The savegame folder and a savegame's path in it, through the game flow.
FString M_SaveDirectory();
FString M_BuildSavegamePath(const char *name);
