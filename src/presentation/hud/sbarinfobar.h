// DSBarInfo: the status bar that runs a parsed SBARINFO script for a player: the cache of the
// player's ammunition and armour the commands read, and the two drawing primitives every
// drawing command ends in.
#pragma once

#include <cstdint>

#include "framework/textures/textureidlist.h"
#include "framework/utility/dynarray.h"

class AActor;
class DStatusBarCore;
class FFont;
class FGameTexture;
class SBarInfo;
class SBarInfoMainBlock;
struct SBarCoordinate;
struct player_t;

class DSBarInfo
{
public:
	DSBarInfo(SBarInfo *script, DStatusBarCore *wrapper) : script(script), wrapper(wrapper) {}

	void Tick();
	// The bar in a HUD state: 0 status bar, 1 full-screen HUD, 2 none, 3 alternative HUD.
	void Draw(int state);
	void ShowPop(int popnum);
	// Whether the engine must draw the log itself: the log popup's bar draws nothing.
	bool MustDrawLog() const;
	void NewGame();
	int GetProtrusion(double ratio) const;
	// The image of a command's index: the texture shown for it, null for none.
	FGameTexture *Image(int index) const;

	// Fills and empties the cache around a tic or a frame.
	void RefreshCache();
	void ClearCache();

	// One texture at an SBARINFO position; clip is {left, top, right, bottom}, 0 meaning none.
	void DrawGraphic(FGameTexture *texture, SBarCoordinate x, SBarCoordinate y, int xOffset, int yOffset,
	                 double alpha, bool fullScreenOffsets, bool translate, bool dim, int offsetFlags,
	                 bool alphaMap, int forceWidth, int forceHeight, const double clip[4],
	                 bool clearDontDraw) const;
	void DrawString(FFont *font, const char *text, SBarCoordinate x, SBarCoordinate y, int xOffset,
	                double alpha, int yOffset, bool fullScreenOffsets, int translation, int spacing,
	                bool drawShadow, int shadowX, int shadowY) const;

	AActor *ammo1 = nullptr, *ammo2 = nullptr;
	int ammocount1 = 0, ammocount2 = 0;
	AActor *armor = nullptr;
	player_t *CPlayer = nullptr;
	SBarInfo *script;
	DStatusBarCore *wrapper;
	// The script's images, then the nine fixed inventory images.
	FTextureIdList Images;
	int inventoryImageBase = 0;
	int pendingPopup = 0, currentPopup = 0;
	int lastHud = -1;
	SBarInfoMainBlock *lastInventoryBar = nullptr, *lastPopup = nullptr;
};

class DObject;
// The DSBarInfo a bar of the script class SBarInfoWrapper runs; null for other bars.
DSBarInfo *SBarInfo_CoreOf(DObject *wrapper);
// Frees the DSBarInfo of that wrapper, or of every wrapper (their scripts are being unloaded).
void SBarInfo_ForgetBar(DObject *wrapper);
void SBarInfo_ForgetAllBars();
