// The player set-up menu's natives (playermenu.cpp); each acts only from menu code.
#pragma once

#include "framework/utility/fstring.h"

// Stores the colour (components clamped to 0..255) and runs the "color" command with it.
void PlayerMenu_ColorChanged(int r, int g, int b);
void PlayerMenu_PlayerNameChanged(const FString &name);
void PlayerMenu_ColorSetChanged(int set);
void PlayerMenu_GenderChanged(int gender);
void PlayerMenu_ClassChanged(int index, int cls);
void PlayerMenu_SkinChanged(int skin);
void NewPlayerMenu_UpdateColorsets(int cls);
void NewPlayerMenu_UpdateSkinOptions(int cls);
