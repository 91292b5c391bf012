// What every column-drawn thing (billboards, wall sprites, decals, the weapon, voxels) goes
// through before a drawer runs: the sprite's light record, the blend selection of its style,
// and the cutting of its columns into the texture's posts with the clip rows of the view.
#pragma once

#include <cstdint>

#include "presentation/swrenderer/drawers.h"

struct FLightColormap;
class FSoftwareTexture;

namespace swrenderer
{
	// A sprite's light: the light-table row 0..31 (0 the brightest) and its colormap.
	struct SpriteLight
	{
		int32_t shade = 0;
		FLightColormap *colormap = nullptr;
	};

	// Blend operations of a render style.
	enum ESpriteBlendOp
	{
		SpriteBlend_Add = 1,
		SpriteBlend_Sub = 2,
		SpriteBlend_RevSub = 3,
		SpriteBlend_Fuzz = 4,
		SpriteBlend_Shadow = 8,
	};
	// Style flags read by the column set-up.
	enum ESpriteStyleFlags
	{
		SpriteStyle_SoulAlpha = 0x1,
		SpriteStyle_ForceAlpha = 0x2,
		SpriteStyle_RedIsAlpha = 0x4,
		SpriteStyle_ColorIsFixed = 0x8,
		SpriteStyle_InvertSource = 0x10,
		SpriteStyle_FadeToBlack = 0x40,
	};

	// The 16.16 level of an alpha kind: 2 the alpha, 3 its inverse, 1 one, else 0.
	int32_t StyleAlphaLevel(int kind, int32_t alpha);
	// Chooses the column slot and blend tables for a blend op and two levels; false when the style
	// draws nothing. `remap` is set when the record carries a translation.
	bool SetSpriteBlend(ColumnParams &params, int op, int32_t sourceLevel, int32_t destLevel, int flags,
	                    bool remap);

	// The column of a sprite at screen column x between the clip rows [topClip, bottomClip): `fracX`
	// is the 32-bit texture fraction across, `topRow` the screen row of the texture's top,
	// `texelsPerRow` rows of texture per screen row, du and dv the texture derivatives for the mip
	// level (2^32 a whole texture).
	void DrawSpriteTexColumn(ColumnParams &params, SWPixelFormatDrawers &drawers, int32_t runId, int x,
	                         int topClip, int bottomClip, uint32_t fracX, double topRow, double texelsPerRow,
	                         double du, double dv, bool flipY, FSoftwareTexture *texture, bool mipmapped,
	                         int styleFlags);

	// A screen-aligned rectangle (the weapon): columns [left, right), rows [top, bottom) in the view
	// window, cut at the window's edges; `flipX` mirrors the texture.
	void DrawRectColumns(ColumnParams &params, SWPixelFormatDrawers &drawers, int32_t runId,
	                     FSoftwareTexture *texture, int styleFlags, double left, double right, double top,
	                     double bottom, bool flipX);

	// The 32-bit mip level of a lod: offset into the chain and the level's size.
	struct SpriteMipLevel
	{
		size_t offset = 0;
		int width = 0, height = 0;
	};
	SpriteMipLevel SelectSpriteMipLevel(int width, int height, double lod, bool mipmapped);
} // namespace swrenderer
