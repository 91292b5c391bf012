// The drawer operations behind the screen and canvas script natives: the clip rectangle, filled
// and dimmed rectangles, the border fill, the line frame and the texture draws by id.
#include <algorithm>
#include <cstdint>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"

// Scripts pass any ints: sums and differences of them are worked out wide and held to the range.
static int Held(int64_t v)
{
	return int(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Moves a negative origin to 0 and takes the cut part off the size: x -10 with w 50 is stored as x
// 0, w 40.
void SetClipRect(FDrawList2D &list, int x, int y, int w, int h)
{
	if (x < 0)
	{
		w = Held(int64_t(w) + x);
		x = 0;
	}
	if (y < 0)
	{
		h = Held(int64_t(h) + y);
		y = 0;
	}
	if (x >= list.GetWidth())
	{
		x = list.GetWidth();
		// Zero is an empty clip, for which ClipToList lets nothing through; a negative width or
		// height would mean no clipping at all.
		w = 0;
	}
	if (y >= list.GetHeight())
	{
		y = list.GetHeight();
		h = 0;
	}
	list.ClipLeft = x;
	list.ClipTop = y;
	list.ClipWidth = w;
	list.ClipHeight = h;
}

void GetClipRect(const FDrawList2D &list, int *x, int *y, int *w, int *h)
{
	if (x != nullptr) *x = list.ClipLeft;
	if (y != nullptr) *y = list.ClipTop;
	if (w != nullptr) *w = list.ClipWidth;
	if (h != nullptr) *h = list.ClipHeight;
}

void ClearClipRect(FDrawList2D &list)
{
	list.ClipTop = list.ClipLeft = 0;
	// A negative size is the mark ClipToList reads as no clipping, and the state a new list starts
	// in.
	list.ClipWidth = list.ClipHeight = -1;
}

// Clips x, y, w, h to the drawer's clip rectangle; false when nothing is left.
static bool ClipToList(const FDrawList2D &list, int &x, int &y, int &w, int &h)
{
	if (list.ClipWidth < 0 || list.ClipHeight < 0) return w > 0 && h > 0;
	if (x < list.ClipLeft)
	{
		// With ClipLeft 10, an x of 4 and a w of 20 become 10 and 14. The distance is taken in 64
		// bits because a far negative x would overflow int.
		w = Held(int64_t(w) - (int64_t(list.ClipLeft) - x));
		x = list.ClipLeft;
	}
	w = std::min(w, list.ClipWidth);
	if (w <= 0) return false;
	if (y < list.ClipTop)
	{
		h = Held(int64_t(h) - (int64_t(list.ClipTop) - y));
		y = list.ClipTop;
	}
	h = std::min(h, list.ClipHeight);
	return h > 0;
}

void FillRect(FDrawList2D &list, int left, int top, int right, int bottom, int palcolor, uint32_t color)
{
	int x = left, y = top, w = Held(int64_t(right) - left), h = Held(int64_t(bottom) - top);
	if (!ClipToList(list, x, y, w, h)) return;
	// A nonzero colour wins over the palette index, and a negative index means the colour is used
	// even when it is 0, which gives opaque black. Either way alpha is forced to 255.
	if (palcolor < 0 || color != 0)
		color |= 0xFF000000;
	else
		color = 0xFF000000 | (GamePalette.BaseColors[palcolor & 255] & 0xFFFFFF);
	list.AddColorOnlyQuad(x, y, w, h, color, nullptr);
}

void DimUnclipped(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, float amount, int style)
{
	// Written as a negation so that a NaN amount is refused as well.
	if (!(amount > 0) || style < 0 || style > 18) return;
	// 0.5 gives 127, as the product is truncated; the alpha byte that came with the colour is
	// discarded.
	const uint32_t alpha = amount > 1 ? 255u : uint32_t(amount * 255);
	const FBlendStyle blend = LegacyRenderStyle(style);
	list.AddColorOnlyQuad(x, y, w, h, (color & 0xFFFFFF) | alpha << 24, &blend);
}

void Dim(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, float amount, int style)
{
	if (ClipToList(list, x, y, w, h)) DimUnclipped(list, color, x, y, w, h, amount, style);
}

void FillBorder(FDrawList2D &list, int flat, int left, int top, int right, int bottom)
{
	if (flat <= 0)
	{
		FillRect(list, left, top, right, bottom, 0, 0);
		return;
	}
	FGameTexture *tex = TexMan.GetGameTexture(flat);
	if (tex == nullptr) return;
	list.AddFlatFill(left, top, right, bottom, tex, *ui_screenborder_classic_scaling ? -1 : 0, 1.0,
	                 0xFFFFFFFF, 1);
}

// The frame lies outside the rectangle, and the side quads run past its top and bottom to fill the
// corners: y 10, h 100 and t 2 give sides from 8 to 112. The clip rectangle is not applied.
void DrawLineFrame(FDrawList2D &list, uint32_t color, int x, int y, int w, int h, int t)
{
	if (t == -1) t = list.GetHeight() / 400;
	const int top = Held(int64_t(y) - t), tall = Held(int64_t(h) + 2 * int64_t(t));
	list.AddColorOnlyQuad(x, top, w, t, color, nullptr);
	list.AddColorOnlyQuad(Held(int64_t(x) - t), top, t, tall, color, nullptr);
	list.AddColorOnlyQuad(x, Held(int64_t(y) + h), w, t, color, nullptr);
	list.AddColorOnlyQuad(Held(int64_t(x) + w), top, t, tall, color, nullptr);
}

void DrawTexture(FDrawList2D *list, FGameTexture *texture, double x, double y, int firsttag, ...)
{
	if (texture == nullptr || texture->UseType == ETextureUse::Null) return;
	va_list tags;
	va_start(tags, firsttag);
	FDrawParams parms;
	const bool ok = ParseDrawTagList(*list, texture, parms, DrawKindTexture, x, y, 1.0, 0xFFFFFFFF, false,
	                                 firsttag, tags);
	va_end(tags);
	if (ok) list->AddTexture(texture, parms);
}

// With animate off the id is looked up as it stands; otherwise the shown frame is chosen first,
// and the language variant is sought for that frame, not for the id passed in.
FGameTexture *ResolveDrawTexture(int id, bool animate)
{
	if (animate)
	{
		id = TexMan.ShownTexture(id);
		if (id == -1) return nullptr;
		// A picture with variants for other languages shows the one of the current language:
		// menus and screens draw their titles this way.
		if (id > 0 && id < TexMan.NumTextures() && (TexMan.Entry(id).EntryFlags & TEXENTRY_HasLocalization))
			id = TexMan.FindLocalizedVariant(id);
	}
	return TexMan.GetGameTexture(id);
}

// Draws with the same defaults as DrawTexture, but takes the tags from args instead of a C
// argument list. A tag list the parser refuses adds nothing.
void DrawTextureScript(FDrawList2D *list, FGameTexture *texture, double x, double y, FDrawTagArgs &args)
{
	const int first = args.GetTag();
	if (texture == nullptr || texture->UseType == ETextureUse::Null) return;
	FDrawParams parms;
	if (ParseDrawTagListScript(*list, texture, parms, DrawKindTexture, x, y, 1.0, 0xFFFFFFFF, false, first,
	                           args))
		list->AddTexture(texture, parms);
}
