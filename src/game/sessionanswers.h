// The game's answers to the questions of the shared layers that its session service
// (services/gamesessionservice.h) passes on: the crash report text, the game filter and the
// refresh after a language change, with the window-title update it triggers.
#pragma once

#include <cstddef>

#include "framework/utility/fstring.h"

void D_GetCrashInfo(char *buffer, size_t size, const char *prefix);
// The benchmark report's header: the map, its title, the view position and angles, the frame
// rate; empty without a level.
FString D_GetLocationText();
bool D_CheckGameFilter(const char *name);
// Looks the primary level's display name up again in the new language, then sets the title.
void D_RefreshForLanguage();
// A title page or a title map is showing.
bool D_IsTitleState();
// Whether the text on screen now is in the generic user-interface font rather than the game's
// own: the generic fonts or a VGA-font option are on, the console is down, a multiplayer game
// runs, or a menu other than a conversation is open.
bool D_UsesSpecialUiFont();
// A HUD scale setting changed: the status bar fits itself to it at once, so that the view window
// the next frame sets up leaves the bar's new height.
void D_OnStatusBarScaleChange();
// A start screen's cue: the sound of that name heard everywhere at full volume.
void D_StartupSoundByName(const char *name);
// A software render mode runs (vid_rendermode other than 4): the back ends filter no texture.
bool D_IsSoftwareRenderMode();
// The screen's size changed: the status bar, its HUD messages, the crosshair and the automap
// fit themselves to it.
void D_NotifyScreenSizeChange();
// A player's user-info name; the empty text for a number that is no player's.
const char *D_PlayerNameOf(int player);
// Fills the engine hook table (enginehooks.h): the answers above, the game's input responder,
// the game menus' hooks, the console's and the cutscenes' requests.
void D_InstallEngineHooks();

// The window title for a I_FriendlyWindowTitle mode: 1 "level - game" (the game alone without a
// level name), 2 the game name, colour escapes removed; empty for any other mode, which means
// the window's default title.
FString D_WindowTitleText(int mode, const char *levelName, const char *gameName);
// Sets the window title from the running game and the I_FriendlyWindowTitle mode.
void I_SetWindowTitleFromGame();
