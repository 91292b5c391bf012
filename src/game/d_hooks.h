// The game's answers to the questions of the shared layers that its session service
// (services/gamesessionservice.h) passes on: the crash report text, the game filter and the
// refresh after a language change, with the window-title update it triggers.
#pragma once

#include <cstddef>

#include "common/utility/fstring.h"

void D_GetCrashInfo(char *buffer, size_t size, const char *prefix);
// The benchmark report's header: the map, its title, the view position and angles, the frame
// rate; empty without a level.
FString D_GetLocationText();
bool D_CheckGameFilter(const char *name);
void D_RefreshForLanguage();

// The window title for a I_FriendlyWindowTitle mode: 1 "level - game" (the game alone without a
// level name), 2 the game name, colour escapes removed; empty for any other mode, which means
// the window's default title.
FString D_WindowTitleText(int mode, const char *levelName, const char *gameName);
// Sets the window title from the running game and the I_FriendlyWindowTitle mode.
void I_SetWindowTitleFromGame();
