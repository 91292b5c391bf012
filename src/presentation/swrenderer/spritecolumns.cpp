// Sprite column set-up: the blend slot of a style, a sprite column cut into its texture's posts
// (8-bit rows in 16.16, 32-bit positions in 2.30 with mip levels and filtering), and the flat
// column loop of screen-aligned rectangles.
#include "presentation/swrenderer/spritecolumns.h"

#include <algorithm>
#include <cmath>

#include "framework/console/cvars.h"
#include "presentation/swrenderer/drawershared.h"
#include "presentation/swrenderer/swtexture.h"

CVAR(Bool, r_drawtrans, true, CVF_GlobalConfig, "draw translucent things translucent");

EXTERN_CVAR(Bool, r_mipmap);
EXTERN_CVAR(Bool, r_minfilter);
EXTERN_CVAR(Bool, r_magfilter);
EXTERN_CVAR(Float, r_lod_bias);

namespace swrenderer
{
	namespace
	{
		bool DrawTrans()
		{
			return r_drawtrans == nullptr || bool(*r_drawtrans);
		}
		// Read for every column: the variable itself, not a lookup by name.
		float LodBias()
		{
			return r_lod_bias != nullptr ? float(*r_lod_bias) : -1.5f;
		}
		int WrapColumn(int u, int width, int mask)
		{
			// In-range columns pass through and negative ones become 0. Beyond the width, 70 in a
			// 64-wide texture (mask 63) masks to 6, while 50 in a 48-wide one needs the modulo and
			// gives 2.
			if (u < width) return std::max(u, 0);
			return (mask + 1 == width) ? (u & mask) : u % width;
		}
	} // namespace

	int32_t StyleAlphaLevel(int kind, int32_t alpha)
	{
		switch (kind)
		{
		case 2:
			return alpha;
		case 3:
			return 65536 - alpha;
		case 1:
			return 65536;
		default:
			return 0;
		}
	}

	// The levels choose between plain, saturating and no drawing at all; the flags and `remap`
	// then choose the fill, remap or plain variant of that routine through `pick`.
	bool SetSpriteBlend(ColumnParams &p, int op, int32_t s, int32_t d, int flags, bool remap)
	{
		const bool fill = (flags & SpriteStyle_ColorIsFixed) != 0;
		// The clamp keeps s >> 10 and d >> 10 within 0..64, the indices used for the blend tables
		// below.
		s = std::clamp(s, 0, 65536);
		d = std::clamp(d, 0, 65536);
		auto pick = [&](ColumnRoutine fillRoutine, ColumnRoutine remapRoutine, ColumnRoutine plain)
		{
			if (fill)
				p.routine = fillRoutine;
			else if (remap)
			{
				p.routine = remapRoutine;
				// A remapped source is 8-bit, and this flag makes DrawSpriteTexColumn take its
				// 8-bit path even on a 32-bit target.
				p.indexedSource = true;
			}
			else
				p.routine = plain;
		};
		// With translucency switched off every style lands here and is drawn opaque, and so does
		// an add of full source and zero destination. The blend tables stay unset, as a copy has
		// no use for them.
		if (!DrawTrans() ||
		    (op == SpriteBlend_Add && s == 65536 && d == 0 && !(flags & SpriteStyle_InvertSource)))
		{
			pick(&SWPixelFormatDrawers::ColumnFill, &SWPixelFormatDrawers::ColumnCopyRemap,
			     &SWPixelFormatDrawers::ColumnCopy);
			return true;
		}
		// Takes one step off the level: 65536 gives 64 - 1 = 63, clamped to 62, and 32768 gives
		// 31. Zero would give -1, so it is clamped to 0.
		auto trimmed = [](int32_t level) { return AlphaColorsTrimmed[std::clamp((level >> 10) - 1, 0, 62)]; };
		if (flags & SpriteStyle_InvertSource)
		{
			p.sourceBlend = InverseAlphaColors[s >> 10];
			p.destBlend = trimmed(d);
		}
		else if (op == SpriteBlend_Add && s + d <= 65536)
		{
			p.sourceBlend = AlphaColors[s >> 10];
			p.destBlend = AlphaColors[d >> 10];
		}
		else
		{
			p.sourceBlend = trimmed(s);
			p.destBlend = trimmed(d);
		}
		p.sourceAlpha = s;
		p.destAlpha = d;
		switch (op)
		{
		case SpriteBlend_Add:
			// No source over a full destination leaves the pixel as it was, so the caller can skip
			// the sprite.
			if (s == 0 && d == 65536) return false;
			// Levels that sum to at most one cannot overflow a channel; above that the saturating
			// routines are needed.
			if (s + d <= 65536)
				pick(&SWPixelFormatDrawers::ColumnFillBlend, &SWPixelFormatDrawers::ColumnBlendRemap,
				     &SWPixelFormatDrawers::ColumnBlend);
			else
				pick(&SWPixelFormatDrawers::ColumnFillAddSat, &SWPixelFormatDrawers::ColumnAddSatRemap,
				     &SWPixelFormatDrawers::ColumnAddSat);
			return true;
		case SpriteBlend_Sub:
			pick(&SWPixelFormatDrawers::ColumnFillSubSat, &SWPixelFormatDrawers::ColumnSubSatRemap,
			     &SWPixelFormatDrawers::ColumnSubSat);
			return true;
		case SpriteBlend_RevSub:
			if (s == 0 && d == 65536) return false;
			pick(&SWPixelFormatDrawers::ColumnFillRevSubSat, &SWPixelFormatDrawers::ColumnRevSubSatRemap,
			     &SWPixelFormatDrawers::ColumnRevSubSat);
			return true;
		default:
			return false;
		}
	}

	SpriteMipLevel SelectSpriteMipLevel(int width, int height, double lod, bool mipmapped)
	{
		SpriteMipLevel level{0, width, height};
		if (!mipmapped || width <= 1 || height <= 1) return level;
		// Halves the size once per whole lod and stops when either side reaches 1. For 64x16 and
		// lod 5 the offsets add 1024 + 256 + 64 + 16 = 1360 and the level is 4x1, one step short
		// of the lod.
		for (int n = SaturateInt32(lod); n > 0 && level.width > 1 && level.height > 1; n--)
		{
			level.offset += size_t(level.width) * level.height;
			level.width >>= 1;
			level.height >>= 1;
		}
		return level;
	}

	void DrawSpriteTexColumn(ColumnParams &p, SWPixelFormatDrawers &drawers, int32_t runId, int x, int t,
	                         int b, uint32_t fx, double v, double r, double du, double dv, bool flipY,
	                         FSoftwareTexture *tex, bool mipmapped, int styleFlags)
	{
		// The self-comparison rejects NaN. Zero must go too, because the post rows are found by
		// dividing by r.
		if (tex == nullptr || !(r == r) || r == 0) return;
		const int W = tex->physicalWidth, H = tex->physicalHeight;
		if (W <= 0 || H <= 0) return;
		// The upper 16 bits of the fraction scale to a texel column: 0x80000000 across a width of
		// 64 gives 32.
		int u = int((int64_t(W) * (fx >> 16)) >> 16);
		u = WrapColumn(u, W, tex->widthMask);
		p.x = x;
		auto drawPosts = [&](const FSoftwareTextureSpan *post, auto setPiece)
		{
			// A post of length 0 ends the list, and a null list draws nothing.
			for (; post != nullptr && post->Length != 0; post++)
			{
				// Texture rows become screen rows: a post at 16 of length 32, with r = 2 and v =
				// 100, covers rows 108 to 124. A flipped sprite comes with a negative r, which
				// puts the ends in reverse order, hence the swap.
				double firstD = post->TopOffset / r + v, endD = (post->TopOffset + post->Length) / r + v;
				if (flipY) std::swap(firstD, endD);
				int first = SaturateInt32(std::nearbyint(firstD)), end = SaturateInt32(std::nearbyint(endD));
				first = std::max(first, t);
				end = std::min(end, b);
				if (end <= first) continue;
				p.SetDest(p.viewport, x, first);
				// top and bottom name the rows just outside the piece, while count covers the rows
				// inside it.
				p.top = first - 1;
				p.bottom = end;
				p.count = end - first;
				if (setPiece(*post, first)) p.DrawWith(drawers);
			}
		};
		const bool truecolor = p.viewport->Target->IsBgra() && !p.indexedSource;
		if (truecolor)
		{
			// The floor of -1000 keeps the lod finite when both derivatives are 0 and the
			// logarithm is minus infinity.
			const double lod = std::max(
			    LodBias() + std::log2(std::max(std::fabs(du), std::fabs(dv)) / 4294967296.0), -1000.0);
			const bool useMips = mipmapped && (r_mipmap == nullptr || *r_mipmap) && tex->Mipmapped();
			const uint32_t *pixels = static_cast<const uint32_t *>(tex->PixelsForRun(2, runId));
			const SpriteMipLevel level = SelectSpriteMipLevel(W, H, lod, useMips);
			const uint32_t *base = pixels + level.offset;
			const bool filter =
			    lod < 0 ? (r_magfilter != nullptr && *r_magfilter) : (r_minfilter == nullptr || *r_minfilter);
			const int64_t limit = int64_t(level.width) * 65536 - 1;
			if (filter)
			{
				// The half-texel shift blends between column centres. At fraction 0x8000 and width
				// 64 the position is 31.5, so columns 31 and 32 mix with weight 8 of 16. The clamp
				// stops the blend from wrapping round at the texture's edges.
				const int64_t pos = std::clamp(int64_t(level.width) * (fx >> 16) - 0x8000, int64_t(0), limit);
				const int c = int(pos >> 16);
				p.source = base + size_t(c) * level.height;
				p.source2 = base + size_t(std::min(c + 1, level.width - 1)) * level.height;
				p.filterWeight = int32_t((pos >> 12) & 15);
			}
			else
			{
				const int64_t pos = std::clamp(int64_t(level.width) * (fx >> 16), int64_t(0), limit);
				p.source = base + size_t(pos >> 16) * level.height;
				p.source2 = nullptr;
				p.filterWeight = 0;
			}
			p.textureHeight = level.height;
			p.textureStep = int32_t(TruncateLow32(r / H * 1073741824.0));
			// The posts are picked with the full-size column u, even when the pixels come from a
			// smaller mip level.
			const FSoftwareTextureSpan *const *spans = tex->StyleSpans(2);
			drawPosts(spans != nullptr ? spans[u] : nullptr,
			          [&](const FSoftwareTextureSpan &, int first)
			          {
				          // The 0.5 samples at the centre of the screen row. Dividing by H makes
				          // the position a fraction of the whole texture, so it holds for any mip
				          // level's height.
				          p.texturePos = int32_t(TruncateLow32(r / H * (0.5 - v + first) * 1073741824.0));
				          return true;
			          });
			return;
		}
		const int style = (styleFlags & SpriteStyle_RedIsAlpha) ? 1 : 0;
		const uint8_t *pixels = static_cast<const uint8_t *>(tex->PixelsForRun(style, runId));
		p.source = pixels + size_t(u) * H;
		p.source2 = nullptr;
		const int32_t step = SaturateInt32(r * 65536.0);
		p.textureStep = step;
		const FSoftwareTextureSpan *const *spans = tex->StyleSpans(style);
		drawPosts(spans != nullptr ? spans[u] : nullptr,
		          [&](const FSoftwareTextureSpan &post, int first)
		          {
			          // Positions stay inside the post whatever the projection says.
			          const int64_t e = int64_t(post.TopOffset + post.Length) * 65536 - 1;
			          const int64_t pos = std::min<int64_t>(
			              std::max<int64_t>(int64_t(SaturateInt32((first + 0.5 - v) * r * 65536.0)),
			                                int64_t(post.TopOffset) * 65536),
			              e);
			          // Shortens the run so that stepping does not leave the post: with a step of
			          // one texel and a start in the middle of its last texel, one row remains. A
			          // negative step counts down until the position would pass below zero. A
			          // count of 0 drops the piece.
			          if (step > 0)
				          p.count = int(std::min<int64_t>(p.count, (e - pos + step - 1) / step));
			          else if (step < 0)
				          p.count = int(std::min<int64_t>(p.count, (pos - step) / int64_t(-step)));
			          p.texturePos = int32_t(pos);
			          return p.count > 0;
		          });
	}

	void DrawRectColumns(ColumnParams &p, SWPixelFormatDrawers &drawers, int32_t runId, FSoftwareTexture *tex,
	                     int styleFlags, double left, double right, double top, double bottom, bool flipX)
	{
		// Written as negated comparisons so that NaN edges are rejected along with empty
		// rectangles.
		if (tex == nullptr || !(right > left) || !(bottom > top)) return;
		const int x1 = std::max(0, SaturateInt32(left)), x2 = std::min(ViewWindowWidth, SaturateInt32(right));
		const int y1 = std::max(0, SaturateInt32(top)),
		          y2 = std::min(ViewWindowHeight, SaturateInt32(bottom));
		if (x2 <= x1 || y2 <= y1) return;
		const double width = right - left;
		const double du = 4294967296.0 / width, dv = 4294967296.0 / (bottom - top);
		const double r = tex->physicalHeight / (bottom - top);
		// The texture's top stays where the rectangle's top is, so a weapon raised above the
		// window is cut at the window's top rather than squeezed into it.
		const double topRow = top;
		for (int x = x1; x < x2; x++)
		{
			// Taken from the uncut left edge, so cutting at the window hides columns without
			// shifting the picture.
			double u = (x + 0.5 - left) / width;
			if (flipX) u = 1.0 - u;
			const double frac = u - std::floor(u);
			DrawSpriteTexColumn(p, drawers, runId, x, y1, y2, TruncateLow32(frac * 4294967296.0), topRow, r,
			                    du, dv, false, tex, p.viewport->Target->IsBgra() && !p.indexedSource,
			                    styleFlags);
		}
	}
} // namespace swrenderer
