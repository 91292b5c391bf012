// The one current status bar (StatusBar): its creation for each game and map from GAMEINFO or
// the game type, its tic, its frame drawing in the HUD states, the crosshair, and the status
// bar service the earlier libraries reach it through.
#pragma once

#include "framework/statusbar/basestatusbar.h"

class FSerializer;

extern DBaseStatusBar *StatusBar;

// The HUD states a frame draws in: the classic bar, the full-screen HUD, none, the alternative HUD.
enum EHudState
{
	HUD_StatusBar = 0,
	HUD_Fullscreen = 1,
	HUD_None = 2,
	HUD_AltHud = 3,
};

// Builds the bar of a new game or map; `useBase` takes the plain base class.
void ST_CreateStatusBar(bool useBase);
void ST_ClearStatusBar();
// Makes the bar's alternative HUD anew: GAMEINFO's class unless hud_althud_forceinternal, else
// (or when that one cannot be made) the base archive's AltHud.
void ST_SetupAltHud(DBaseStatusBar *bar);
// The bar's script Tick (or the native one), then its mug shot.
void ST_Tick();
// The HUD state screenblocks, hud_althud, the view window and the automap choose.
int ST_HudState();
// The status bar's part of a frame on Screen2D, which must be open: in the state of ST_HudState,
// or in the state given.
void ST_DrawStatusBar(double ticFrac);
void ST_DrawStatusBarIn(int state, double ticFrac);
void ST_DrawCrosshair();
// Loads the crosshair the console player's view shows; `force` loads it again even when the same
// number is loaded (its picture depends on the screen's width).
void ST_LoadPlayerCrosshair(bool force);
// The screen's size changed: the bar's ScreenSizeChanged (the script's when it has one, which
// re-fits its HUD messages) and the crosshair loaded again.
void ST_ScreenSizeChanged();
// The bar script's own pause sign for a game paused by `player`: whether it drew one.
bool ST_CallDrawPaused(int player);

// Installs the status bar service.
void HUD_InstallStatusBarService();
