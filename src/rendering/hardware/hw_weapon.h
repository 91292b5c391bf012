// HWWeaponPiece: one of the viewing player's weapon layers as a quad over the view window, with
// its frame, style, translation and the light at the viewer; drawn after the scene.
#pragma once

#include <cstdint>

#include "common/scriptruntime/objects/serializer.h"

class FGameTexture;

struct HWWeaponPiece
{
	FGameTexture *texture = nullptr;
	int32_t translation = 0;
	FBlendStyle RenderStyle = {1, 1, 0, 0};
	float alpha = 1;
	int32_t lightlevel = 255;
	bool fullbright = false;
	uint32_t LightColor = 0xffffff;
	uint8_t Desaturation = 0;
	uint32_t ThingColor = 0xffffffff;
	// The corners in view-window pixels, rows from the top: left, top, right, bottom.
	float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
	float uLeft = 0, uRight = 1;
};

// The light a weapon is drawn with for a sector light of `level` under light mode `mode`: the
// weapon stays readable in dark rooms of the dark modes, and fades out only below 20.
int HW_WeaponLightLevel(int mode, int level);
