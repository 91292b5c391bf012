// HWWeaponPiece: one of the viewing player's weapon layers as a quad over the view window, with
// its frame, style, translation and the light at the viewer; drawn after the scene.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/serializer.h"

class DPSprite;
class FGameTexture;
struct ModelFrameDef;

struct HWWeaponPiece
{
	FGameTexture *texture = nullptr;
	int32_t translation = 0;
	int32_t shaderOverride = -1; // a fuzz shader, -1 for the material's
	FBlendStyle RenderStyle = {1, 1, 0, 0};
	float alpha = 1;
	int32_t lightlevel = 255;
	bool fullbright = false;
	uint32_t LightColor = 0xffffff;
	uint8_t Desaturation = 0, BlendFactor = 0;
	uint32_t ThingColor = 0xffffffff;
	// The viewer's sector's additive colour for things (0xRRGGBB), added to the picture's texels.
	uint32_t AddColor = 0;
	// The unturned rectangle in view-window pixels, rows from the top: left, top, right, bottom.
	float x1 = 0, y1 = 0, x2 = 0, y2 = 0;
	float uLeft = 0, uRight = 1;
	// The corners drawn, (x, y) each: left top, right top, left bottom, right bottom.
	float corners[4][2] = {};
	// A layer drawn as a model (models.cpp): its definition and its offset before the eye; with
	// its bob, the 3D bob's move and turn and the point it turns about (right, up, back).
	DPSprite *layer = nullptr;
	const ModelFrameDef *modelFrame = nullptr;
	float modelOffset[3] = {};
	float bobA[3] = {}, bobB[3] = {}, pivot[3] = {};
};

// The light at the eye the layers are drawn in: its level, the colours of what the eye stands in,
// and whether a bright frame keeps a little of the light colour (seen from under a transfer's
// floor).
struct HWWeaponLight
{
	int lightlevel = 255;
	uint32_t LightColor = 0xffffff, FadeColor = 0;
	uint8_t Desaturation = 0, BlendFactor = 0;
	bool brighten = false;
};

// The screen and view window the layers are laid out in: the screen's size and aspect ratio and
// the window's size, in pixels.
struct HWWeaponScreen
{
	int width = 0, height = 0;
	double aspect = 1;
	double viewW = 0, viewH = 0;
};

// How a layer moves its quad's corners: each corner's own offset (classic screen units), then a
// turn (degrees, counter-clockwise as seen) and a scale about its pivot. The pivot is a share of
// the quad's size with `pivotPercent`, else classic screen units, from the corner the alignment
// names (0 left or top, 1 middle, 2 right or bottom). A flipped layer mirrors the offsets, the
// turn and the horizontal alignment.
struct HWWeaponLayerShape
{
	double offsetX[4] = {}, offsetY[4] = {};
	double rotation = 0;
	double pivotX = 0, pivotY = 0, scaleX = 1, scaleY = 1;
	int hAlign = 0, vAlign = 0;
	bool pivotPercent = true, flip = false;
};

// Fills `piece.corners` from its rectangle for classic units of `d` pixels across and `m` down;
// false when a scale of 0 leaves nothing to draw.
bool HW_ShapeWeaponQuad(HWWeaponPiece &piece, const HWWeaponLayerShape &shape, double d, double m);

// The light a weapon is drawn with for a sector light of `level` under light mode `mode`: the
// weapon stays readable in dark rooms of the dark modes, and fades out only below 20.
int HW_WeaponLightLevel(int mode, int level);
