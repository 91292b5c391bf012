// The game's side of the engine hook table (enginehooks.h) and of the system callbacks
// (syscallbacks.h): the main unit's constant tables, the hooks they hold and the window-title
// update several of them trigger. D_EngineMain installs both before anything can call through them.
#pragma once

#include <cstddef>

#include "fstring.h"

struct FEngineHooks;
struct SystemCallbacks;

// The main unit's tables; entries whose subsystem does not exist yet are null. Where both name
// one service (the game filter, the language refresh) they point at the same function.
extern const FEngineHooks EngineHookTable;
extern const SystemCallbacks SystemCallbackTable;
// Copies EngineHookTable and SystemCallbackTable into the global records.
void D_InstallEngineHooks();

bool D_IsTitleState();
void D_GetCrashInfo(char *buffer, size_t size, const char *prefix);
bool D_CheckGameFilter(const char *name);
void D_RefreshForLanguage();

// The window title for a I_FriendlyWindowTitle mode: 1 "level - game" (the game alone without a
// level name), 2 the game name, colour escapes removed; empty for any other mode, which means
// the window's default title.
FString D_WindowTitleText(int mode, const char *levelName, const char *gameName);
// Sets the window title from the running game and the I_FriendlyWindowTitle mode.
void I_SetWindowTitleFromGame();
