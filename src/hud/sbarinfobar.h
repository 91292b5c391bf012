// DSBarInfo: the status bar that runs a parsed SBARINFO script for a player: the cache of the
// player's ammunition and armour the commands read, and the two drawing primitives every
// drawing command ends in.
#pragma once

#include <cstdint>

class AActor;
class DStatusBarCore;
class FFont;
class FGameTexture;
class SBarInfo;
struct SBarCoordinate;
struct player_t;

class DSBarInfo
{
public:
	DSBarInfo(SBarInfo *script, DStatusBarCore *wrapper) : script(script), wrapper(wrapper) {}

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
};
