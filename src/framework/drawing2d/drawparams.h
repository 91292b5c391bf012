// The draw parameter record and the tag lists that fill it. Engine code passes (tag, value)
// pairs in a C variable argument list ended by tag 0; scripts pass the trailing arguments of a
// draw native. Both go through one parser, which then clips, places and scales the draw.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/drawing2d/drawlist2d.h"

struct VMValue;

enum EDrawTags : int32_t
{
	TAG_DONE = 0,
	DTAG_Base = 0x40001388,
	DTAG_CleanNone = DTAG_Base,
	DTAG_DestWidth,
	DTAG_DestHeight,
	DTAG_Alpha,
	DTAG_FillColor,
	DTAG_Translation,
	DTAG_AlphaChannel,
	DTAG_Clean,
	DTAG_320x200,
	DTAG_Bottom320x200,
	DTAG_CleanNoMove,
	DTAG_CleanNoMove1,
	DTAG_FlipX,
	DTAG_ShadowColor,
	DTAG_ShadowAlpha,
	DTAG_Shadow,
	DTAG_VirtualWidth,
	DTAG_VirtualHeight,
	DTAG_TopOffset,
	DTAG_LeftOffset,
	DTAG_CenterOffset,
	DTAG_CenterBottomOffset,
	DTAG_WindowLeft,
	DTAG_WindowRight,
	DTAG_ClipTop,
	DTAG_ClipBottom,
	DTAG_ClipLeft,
	DTAG_ClipRight,
	DTAG_Masked,
	DTAG_HUDRules,
	DTAG_HUDRulesC,
	DTAG_KeepRatio,
	DTAG_RenderStyle,
	DTAG_ColorOverlay,
	DTAG_Bilinear,
	DTAG_SpecialColormap,
	DTAG_Desaturate,
	DTAG_Fullscreen,
	DTAG_DestWidthF,
	DTAG_DestHeightF,
	DTAG_TopOffsetF,
	DTAG_LeftOffsetF,
	DTAG_VirtualWidthF,
	DTAG_VirtualHeightF,
	DTAG_WindowLeftF,
	DTAG_WindowRightF,
	DTAG_TextLen,
	DTAG_CellX,
	DTAG_CellY,
	DTAG_Color,
	DTAG_FlipY,
	DTAG_SrcX,
	DTAG_SrcY,
	DTAG_SrcWidth,
	DTAG_SrcHeight,
	DTAG_LegacyRenderStyle,
	DTAG_Burn,
	DTAG_Spacing,
	DTAG_Monospace,
	DTAG_FullscreenEx,
	DTAG_FullscreenScale,
	DTAG_ScaleX,
	DTAG_ScaleY,
	DTAG_ViewportX,
	DTAG_ViewportY,
	DTAG_ViewportWidth,
	DTAG_ViewportHeight,
	DTAG_CenterOffsetRel,
	DTAG_TopLeft,
	DTAG_Pin,
	DTAG_Rotate,
	DTAG_FlipOffsets,
	DTAG_Indexed,
	DTAG_CleanTop,
	DTAG_NoOffset,
	DTAG_Localize,
};
static_assert(DTAG_Localize == 0x400013D3);

enum EDrawKind
{
	DrawKindTexture = 0,
	DrawKindText = 1,
	DrawKindFill = 2,
};

// A special colour map's start and end colours, three floats each.
struct FSpecialColormap2D
{
	float ColorizeStart[3];
	float ColorizeEnd[3];
};

inline constexpr double DrawParamUnset = 2147483647.0;

struct FDrawParams
{
	double X = 0, Y = 0;
	double TexWidth = 0, TexHeight = 0;
	double DestWidth = DrawParamUnset, DestHeight = DrawParamUnset;
	double VirtWidth = DrawParamUnset, VirtHeight = DrawParamUnset;
	double WindowLeft = 0, WindowRight = DrawParamUnset;
	int32_t CleanMode = DTAG_CleanNone;
	int32_t ClipBottom = 0, ClipTop = 0, ClipLeft = 0, ClipRight = 0;
	double Top = DrawParamUnset, Left = DrawParamUnset;
	float Alpha = 1.f;
	uint32_t FillColor = 0xFFFFFFFF;
	int32_t Translation = -1;
	uint32_t ColorOverlay = 0;
	uint32_t Color = 0xFFFFFFFF;
	int32_t AlphaChannel = 0;
	int32_t FlipX = 0, FlipY = 0;
	int32_t ShadowColor = 0;
	int32_t KeepRatio = 0;
	int32_t Masked = 1;
	int32_t Bilinear = 0;
	FBlendStyle Style = {255, 0, 0, 0};
	const FSpecialColormap2D *SpecialColormap = nullptr;
	int32_t Desaturate = 0;
	int32_t ScaleX = 1, ScaleY = 1;
	int32_t CellX = 0, CellY = 0;
	int32_t Monospace = 0;
	int32_t Spacing = 0;
	int32_t MaxStrLen = 2147483647;
	bool Localize = false;
	bool ForText = false;
	bool VirtBottom = false;
	bool Burn = false;
	bool FlipOffsets = false;
	bool Indexed = false;
	bool NoOffset = false;
	int8_t FsScaleMode = -1;
	double SrcX = 0, SrcY = 0, SrcWidth = 1.0, SrcHeight = 1.0;
	double PatchScaleX = 1.0, PatchScaleY = 1.0;
	double Rotate = 0;
	IntRect Viewport;
};

// The trailing arguments of a script draw native: the slots and their types (0 int, 1 float).
struct FDrawTagArgs
{
	const VMValue *Args = nullptr;
	int Pos = 0;
	int Count = 0;
	const uint8_t *Types = nullptr;

	// The next tag: 0 when no entries are left; aborts the script when the entry is not an int.
	int GetTag();
};

// Both return true when the draw is to be made. The native form reads values from `tags` after
// `firsttag`; the script form reads from `args`, whose first tag is `firsttag`.
bool ParseDrawTagList(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x,
                      double y, double fillalpha, uint32_t fillcolor, bool localize, int firsttag,
                      va_list tags);
bool ParseDrawTagListScript(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x,
                            double y, double fillalpha, uint32_t fillcolor, bool localize, int firsttag,
                            FDrawTagArgs &args);
// The native form over a list of arguments of its own: ParseDrawTags(list, tex, parms, kind, x, y,
// tag, value, ..., TAG_DONE).
bool ParseDrawTags(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x, double y,
                   int firsttag, ...);

// Places one texture (text drawing calls it per character).
bool SetTextureGeometry(FDrawList2D &list, FDrawParams &parms, FGameTexture *texture, double x, double y);

// The engine's texture draw: the tag list parsed at (x, y), nothing for a missing or Null texture.
void DrawTexture(FDrawList2D *list, FGameTexture *texture, double x, double y, int firsttag, ...);
// A texture id of a script draw: outside the list none, with `animate` through the animations
// and to the current language's variant.
FGameTexture *ResolveDrawTexture(int id, bool animate);
// The script form: the first tag must be an integer even when nothing is drawn.
void DrawTextureScript(FDrawList2D *list, FGameTexture *texture, double x, double y, FDrawTagArgs &args);
