// The tag-list parser of both forms and the geometry step that places a texture draw.
#include "framework/drawing2d/drawparams.h"

#include <algorithm>
#include <cmath>

#include "framework/drawing2d/screengeometry.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"

namespace
{

	// Values from a C variable argument list.
	struct NativeTagSource
	{
		// Held by pointer so that each read moves the one list owned by ParseDrawTagList.
		va_list *ap;
		int Int() { return va_arg(*ap, int); }
		// va_arg cannot check types: a caller must write 1.0, not 1, for a tag that is read here,
		// or the behaviour is undefined.
		double Double() { return va_arg(*ap, double); }
		const FSpecialColormap2D *Pointer() { return va_arg(*ap, const FSpecialColormap2D *); }
		// A C argument list carries no count, so the caller has to end it with TAG_DONE; without
		// it the reads run past the last argument.
		int NextTag() { return va_arg(*ap, int); }
		bool Exhausted() const { return false; }
	};

	// Values from a script call's trailing slots. A missing value reads as 0 and ends the list.
	struct ScriptTagSource
	{
		FDrawTagArgs *args;
		// Set when a tag stands last without its value. That tag is still handled, with 0 as its
		// value, so a trailing DTAG_Alpha makes the draw's alpha 0; NextTag then returns 0 and the
		// loop stops.
		bool ended = false;
		int Int()
		{
			if (args->Pos >= args->Count)
			{
				ended = true;
				return 0;
			}
			// The type is checked before Pos moves. A float is refused rather than rounded, since
			// a tag and its value must both match for the list to stay in step.
			if (args->Types[args->Pos] != 0)
				ThrowAbortException(X_OTHER, "Invalid parameter in draw function, int expected");
			return args->Args[args->Pos++].i;
		}
		double Double()
		{
			if (args->Pos >= args->Count)
			{
				ended = true;
				return 0;
			}
			const uint8_t type = args->Types[args->Pos];
			if (type == 1) return args->Args[args->Pos++].f;
			// An integer is accepted where a float is wanted, so a script may write 1 as well as
			// 1.0; the reverse is not allowed in Int.
			if (type == 0) return double(args->Args[args->Pos++].i);
			ThrowAbortException(X_OTHER, "Invalid parameter in draw function, float expected");
		}
		// A script has no way to pass a native pointer, so DTAG_SpecialColormap aborts the script.
		const FSpecialColormap2D *Pointer() { ThrowAbortException(X_OTHER, "Invalid tag in draw function"); }
		int NextTag() { return ended ? 0 : args->GetTag(); }
		bool Exhausted() const { return ended; }
	};

	// One of the tags that only a texture draw takes.
	bool IsTextureOnlyTag(int tag)
	{
		switch (tag)
		{
		case DTAG_DestWidth:
		case DTAG_DestHeight:
		case DTAG_TopOffset:
		case DTAG_LeftOffset:
		case DTAG_CenterOffset:
		case DTAG_CenterBottomOffset:
		case DTAG_WindowLeft:
		case DTAG_WindowRight:
		case DTAG_DestWidthF:
		case DTAG_DestHeightF:
		case DTAG_TopOffsetF:
		case DTAG_LeftOffsetF:
		case DTAG_WindowLeftF:
		case DTAG_WindowRightF:
		case DTAG_CenterOffsetRel:
		case DTAG_TopLeft:
		case DTAG_Rotate:
			return true;
		default:
			return false;
		}
	}

	// Fills parms in a fixed order: defaults, tags, virtual size, clip, geometry, then the render
	// style. Later steps use the final values of earlier ones, so the order matters. A false
	// result means no draw, and parms may then be only partly filled.
	template <class Source>
	bool ParseTags(FDrawList2D &list, FGameTexture *img, FDrawParams &parms, int kind, double x, double y,
	               double fillalpha, uint32_t fillcolor, bool localize, int tag, Source &src)
	{
		// Only a texture draw must have an image; text and fills may come with none. This test and
		// the next run before parms is reset, so on these two exits the caller's record is
		// unchanged.
		if (kind == DrawKindTexture && (img == nullptr || img->UseType == ETextureUse::Null)) return false;
		if (x < -16383 || x > 16383 || y < -16383 || y > 16383) return false;

		// The whole record is reset first, so a caller may reuse one without old values leaking
		// into the next draw.
		parms = FDrawParams();
		parms.ClipBottom = list.GetHeight();
		parms.ClipRight = list.GetWidth();
		parms.Viewport = {0, 0, list.GetWidth(), list.GetHeight()};
		parms.ForText = kind == DrawKindText;
		parms.Localize = localize;
		if (kind == DrawKindFill)
		{
			parms.Alpha = float(fillalpha);
			parms.FillColor = fillcolor;
		}
		// Remembers whether a fill colour was given, because FillColor has a default value and
		// cannot tell; the style choice at the end depends on it.
		bool fillcolorset = kind == DrawKindFill;
		const double texw = img != nullptr ? img->DisplayWidth : 0;
		const double texh = img != nullptr ? img->DisplayHeight : 0;

		// Tags apply in the order given, so where two write the same field the later one wins:
		// DTAG_CenterOffset followed by DTAG_TopOffset keeps the centred Left but takes the new
		// Top.
		while (tag != TAG_DONE)
		{
			// One texture-only tag makes the parser refuse the whole text draw, not just skip the
			// tag.
			if (kind == DrawKindText && IsTextureOnlyTag(tag)) return false;
			switch (tag)
			{
			case DTAG_DestWidth:
				parms.DestWidth = src.Int();
				// An explicit size has to leave the clean mode, or SetTextureGeometry would
				// overwrite it with the texture's size times the clean factor.
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_DestHeight:
				parms.DestHeight = src.Int();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_DestWidthF:
				parms.DestWidth = src.Double();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_DestHeightF:
				parms.DestHeight = src.Double();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_Alpha:
				parms.Alpha = float(std::min(src.Double(), 1.0));
				break;
			case DTAG_FillColor:
			{
				const int value = src.Int();
				// The value -1 asks for white with its nearest palette index. It does not count as
				// a given fill colour, so a texture draw keeps a style for drawing its own image.
				if (value != -1)
				{
					parms.FillColor = uint32_t(value);
					fillcolorset = true;
				}
				else
					parms.FillColor = MakePal(GamePalette.BestColor(255, 255, 255), 255, 255, 255);
				break;
			}
			case DTAG_Translation:
				parms.Translation = src.Int();
				break;
			case DTAG_AlphaChannel:
				parms.AlphaChannel = src.Int();
				break;
			case DTAG_Clean:
			case DTAG_CleanTop:
				// A value of 0 leaves an earlier mode standing instead of switching it off.
				if (src.Int())
				{
					parms.CleanMode = tag;
					parms.ScaleX = parms.ScaleY = 1;
				}
				break;
			case DTAG_320x200:
			case DTAG_Bottom320x200:
				if (src.Int())
				{
					// This is no clean mode of its own: it sets a 320 by 200 virtual size, and
					// SetTextureGeometry does the scaling from that.
					parms.CleanMode = DTAG_CleanNone;
					parms.ScaleX = parms.ScaleY = 1;
					parms.VirtWidth = 320;
					parms.VirtHeight = 200;
				}
				if (tag == DTAG_Bottom320x200) parms.VirtBottom = true;
				break;
			case DTAG_CleanNoMove:
				if (src.Int())
				{
					parms.CleanMode = tag;
					parms.ScaleX = CleanXfac;
					parms.ScaleY = CleanYfac;
				}
				break;
			case DTAG_CleanNoMove1:
				if (src.Int())
				{
					parms.CleanMode = tag;
					parms.ScaleX = CleanXfac_1;
					parms.ScaleY = CleanYfac_1;
				}
				break;
			case DTAG_FlipX:
				parms.FlipX = src.Int();
				break;
			case DTAG_FlipY:
				parms.FlipY = src.Int();
				break;
			case DTAG_ShadowColor:
				parms.ShadowColor = src.Int();
				break;
			case DTAG_ShadowAlpha:
				// Takes no value: what follows is the next tag.
				break;
			case DTAG_Shadow:
				if (src.Int()) parms.ShadowColor = 0;
				break;
			case DTAG_VirtualWidth:
				parms.VirtWidth = src.Int();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_VirtualHeight:
				parms.VirtHeight = src.Int();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_VirtualWidthF:
				parms.VirtWidth = src.Double();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_VirtualHeightF:
				parms.VirtHeight = src.Double();
				parms.CleanMode = DTAG_CleanNone;
				break;
			case DTAG_TopOffset:
				parms.Top = src.Int();
				break;
			case DTAG_LeftOffset:
				parms.Left = src.Int();
				break;
			case DTAG_TopOffsetF:
				parms.Top = src.Double();
				break;
			case DTAG_LeftOffsetF:
				parms.Left = src.Double();
				break;
			case DTAG_CenterOffset:
				if (src.Int())
				{
					// The offset is the point of the texture that lands on the draw position: for
					// a 64 by 32 texture, Left is 32 and Top 16. The bottom variant below gives 32
					// and 32.
					parms.Left = texw * 0.5;
					parms.Top = texh * 0.5;
				}
				break;
			case DTAG_CenterBottomOffset:
				if (src.Int())
				{
					parms.Left = texw * 0.5;
					parms.Top = texh;
				}
				break;
			case DTAG_WindowLeft:
				parms.WindowLeft = src.Int();
				break;
			case DTAG_WindowRight:
				parms.WindowRight = src.Int();
				break;
			case DTAG_WindowLeftF:
				parms.WindowLeft = src.Double();
				break;
			case DTAG_WindowRightF:
				parms.WindowRight = src.Double();
				break;
			case DTAG_ClipTop:
				// The four clip tags are held to the list's bounds: on a list 640 wide, a
				// ClipRight of 900 becomes 640 and a ClipLeft of -5 becomes 0.
				parms.ClipTop = std::max(src.Int(), 0);
				break;
			case DTAG_ClipBottom:
				parms.ClipBottom = std::min(src.Int(), list.GetHeight());
				break;
			case DTAG_ClipLeft:
				parms.ClipLeft = std::max(src.Int(), 0);
				break;
			case DTAG_ClipRight:
				parms.ClipRight = std::min(src.Int(), list.GetWidth());
				break;
			case DTAG_Masked:
				parms.Masked = src.Int();
				break;
			case DTAG_HUDRules:
				// The value 1 selects the centred variant; any other value, 0 included, selects
				// the plain one.
				parms.CleanMode = src.Int() == 1 ? DTAG_HUDRulesC : DTAG_HUDRules;
				break;
			case DTAG_KeepRatio:
				parms.KeepRatio = src.Int() ? -1 : 0;
				break;
			case DTAG_RenderStyle:
			{
				const uint32_t v = uint32_t(src.Int());
				// The style's four bytes are unpacked from the lowest up: 0x04030201 gives {1, 2,
				// 3, 4}.
				parms.Style = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
				break;
			}
			case DTAG_LegacyRenderStyle:
			{
				const int v = src.Int();
				// A number outside 0 to 18 is replaced by style 0.
				parms.Style = LegacyRenderStyle(v >= 0 && v <= 18 ? v : 0);
				break;
			}
			case DTAG_ColorOverlay:
				parms.ColorOverlay = uint32_t(src.Int());
				break;
			case DTAG_Bilinear:
				parms.Bilinear = src.Int();
				break;
			case DTAG_SpecialColormap:
				parms.SpecialColormap = src.Pointer();
				break;
			case DTAG_Desaturate:
				parms.Desaturate = src.Int();
				break;
			case DTAG_Fullscreen:
				if (src.Int())
				{
					// A fullscreen draw is sized from its texture, so without one there is nothing
					// to place.
					if (img == nullptr) return false;
					parms.CleanMode = DTAG_Fullscreen;
					parms.FsScaleMode = int8_t(Screen2D->FullscreenAutoAspect);
					parms.VirtWidth = texw;
					parms.VirtHeight = texh;
				}
				break;
			case DTAG_FullscreenEx:
			{
				const int v = src.Int();
				if (v >= 0 && v <= 3)
				{
					if (img == nullptr) return false;
					parms.FsScaleMode = int8_t(v);
					parms.CleanMode = DTAG_Fullscreen;
					parms.VirtWidth = texw;
					parms.VirtHeight = texh;
				}
				break;
			}
			case DTAG_FullscreenScale:
			{
				// Each row holds a scale mode and a virtual size for the values from 1000 up: 1001
				// gives mode 3 at 320 by 240, 1004 gives mode 5 at 320 by 200. Values 0 to 7 set
				// the mode alone and leave the virtual size to other tags.
				static constexpr int table[5][3] = {
				    {3, 320, 200}, {3, 320, 240}, {3, 640, 400}, {3, 640, 480}, {5, 320, 200}};
				const int v = src.Int();
				if (v >= 0 && v <= 7)
					parms.FsScaleMode = int8_t(v);
				else if (v >= 1000 && v <= 1004)
				{
					parms.FsScaleMode = int8_t(table[v - 1000][0]);
					parms.VirtWidth = table[v - 1000][1];
					parms.VirtHeight = table[v - 1000][2];
				}
				break;
			}
			case DTAG_TextLen:
				parms.MaxStrLen = src.Int();
				break;
			case DTAG_CellX:
				parms.CellX = src.Int();
				break;
			case DTAG_CellY:
				parms.CellY = src.Int();
				break;
			case DTAG_Color:
				parms.Color = uint32_t(src.Int());
				break;
			// The source rectangle is a fraction of the texture; without one (text, fills) the value
			// has nothing to divide by and is dropped.
			case DTAG_SrcX:
			{
				// The value is read before the test, because even a dropped value has to be taken
				// off the list. With a texture 64 wide, 16 becomes 0.25.
				const double v = src.Double();
				if (texw > 0) parms.SrcX = v / texw;
				break;
			}
			case DTAG_SrcY:
			{
				const double v = src.Double();
				if (texh > 0) parms.SrcY = v / texh;
				break;
			}
			case DTAG_SrcWidth:
			{
				const double v = src.Double();
				if (texw > 0) parms.SrcWidth = v / texw;
				break;
			}
			case DTAG_SrcHeight:
			{
				const double v = src.Double();
				if (texh > 0) parms.SrcHeight = v / texh;
				break;
			}
			case DTAG_Burn:
				// Takes no value either, so the argument after it is read as the next tag.
				parms.Burn = true;
				break;
			case DTAG_Spacing:
				parms.Spacing = src.Int();
				break;
			case DTAG_Monospace:
				parms.Monospace = src.Int();
				break;
			case DTAG_ScaleX:
				parms.PatchScaleX = src.Double();
				break;
			case DTAG_ScaleY:
				parms.PatchScaleY = src.Double();
				break;
			case DTAG_ViewportX:
				parms.Viewport.x = src.Int();
				break;
			case DTAG_ViewportY:
				parms.Viewport.y = src.Int();
				break;
			case DTAG_ViewportWidth:
				parms.Viewport.width = src.Int();
				break;
			case DTAG_ViewportHeight:
				parms.Viewport.height = src.Int();
				break;
			case DTAG_CenterOffsetRel:
			{
				const int v = src.Int();
				if (img != nullptr && (v == 1 || v == 2))
				{
					// Value 1 uses the exact half and 2 rounds it down: a width of 25 gives 12.5
					// or 12. The texture's own scaled offset is added, so the centre is relative
					// to that offset.
					const double hw = v == 1 ? texw * 0.5 : std::floor(texw * 0.5);
					const double hh = v == 1 ? texh * 0.5 : std::floor(texh * 0.5);
					parms.Left = double(float(img->LeftOffset[0]) / img->ScaleX) + hw;
					parms.Top = double(float(img->TopOffset[0]) / img->ScaleY) + hh;
				}
				break;
			}
			case DTAG_TopLeft:
				if (src.Int()) parms.Top = parms.Left = 0;
				break;
			case DTAG_Pin:
				// Writes the same field as DTAG_KeepRatio but keeps the number, so a positive
				// value is possible here; with a fullscreen scale mode, the sign picks the left,
				// centre or right placement.
				parms.KeepRatio = src.Int();
				break;
			case DTAG_Rotate:
				parms.Rotate = src.Double();
				break;
			case DTAG_FlipOffsets:
				parms.FlipOffsets = src.Int() != 0;
				break;
			case DTAG_Indexed:
				parms.Indexed = src.Int() != 0;
				break;
			case DTAG_NoOffset:
				parms.NoOffset = src.Int() != 0;
				break;
			case DTAG_Localize:
				parms.Localize = src.Int() != 0;
				break;
			default:
				// An unknown tag still has its value read as an integer, so that the next read
				// lands on a tag.
				src.Int();
				break;
			}
			tag = src.NextTag();
		}

		// Waits until after the loop because a viewport tag may come anywhere in the list. A
		// virtual size equal to the viewport means no scaling later.
		if (parms.VirtWidth == DrawParamUnset) parms.VirtWidth = parms.Viewport.width;
		if (parms.VirtHeight == DrawParamUnset) parms.VirtHeight = parms.Viewport.height;

		// A negative clip width or height on the list means no clip rectangle is set. Otherwise
		// the two are intersected: a draw clip of 50 to 250 and a list clip starting at 100 and
		// 200 wide leave 100 to 250.
		if (list.ClipWidth >= 0 && list.ClipHeight >= 0)
		{
			parms.ClipLeft = std::max(parms.ClipLeft, list.ClipLeft);
			parms.ClipRight = std::min(parms.ClipRight, list.ClipLeft + list.ClipWidth);
			parms.ClipTop = std::max(parms.ClipTop, list.ClipTop);
			parms.ClipBottom = std::min(parms.ClipBottom, list.ClipTop + list.ClipHeight);
		}
		// An empty or inverted clip means nothing could show, so the draw is dropped before any
		// geometry is computed.
		if (!(parms.ClipTop < parms.ClipBottom && parms.ClipLeft < parms.ClipRight)) return false;

		if (img != nullptr)
		{
			SetTextureGeometry(list, parms, img, x, y);
			// Written as a negated comparison so that a NaN size is refused along with zero and
			// negative ones.
			if (!(parms.DestWidth > 0 && parms.DestHeight > 0)) return false;
		}
		else
		{
			parms.X = x;
			parms.Y = y;
		}

		// 255 is the record's default and means that no style was set by a tag. The choice comes
		// last because it needs the final Alpha and AlphaChannel: a fill at alpha 0.5 gets style
		// 9, or 8 with AlphaChannel set, and a plain texture at 0.5 gets 6.
		if (parms.Style.BlendOp == 255)
		{
			if (fillcolorset)
				parms.Style = LegacyRenderStyle(parms.AlphaChannel ? 8 : parms.Alpha < 1.f ? 9 : 5);
			else
				parms.Style = LegacyRenderStyle(parms.Alpha < 1.f ? 6 : 1);
		}
		return true;
	}

} // namespace

int FDrawTagArgs::GetTag()
{
	// The 0 equals TAG_DONE, so a script's list needs no end tag.
	if (Pos >= Count) return 0;
	if (Types[Pos] != 0) ThrowAbortException(X_OTHER, "Invalid parameter in draw function, int expected");
	return Args[Pos++].i;
}

bool ParseDrawTagList(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x,
                      double y, double fillalpha, uint32_t fillcolor, bool localize, int firsttag,
                      va_list tags)
{
	va_list copy;
	// The copy gives a real va_list to point at: on some platforms the type is an array, and a
	// parameter of it is only a pointer, so &tags would have the wrong type. The caller's list
	// also stays where it was.
	va_copy(copy, tags);
	NativeTagSource src{&copy};
	const bool result =
	    ParseTags(list, texture, parms, kind, x, y, fillalpha, fillcolor, localize, firsttag, src);
	va_end(copy);
	return result;
}

bool ParseDrawTagListScript(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x,
                            double y, double fillalpha, uint32_t fillcolor, bool localize, int firsttag,
                            FDrawTagArgs &args)
{
	// No copy is made here, so after the parse args.Pos stays where reading stopped.
	ScriptTagSource src{&args};
	return ParseTags(list, texture, parms, kind, x, y, fillalpha, fillcolor, localize, firsttag, src);
}

// Passes fixed values for the fill alpha, fill colour and localisation; the first two are used for
// fills only, so a fill drawn this way sets its look by tags.
bool ParseDrawTags(FDrawList2D &list, FGameTexture *texture, FDrawParams &parms, int kind, double x, double y,
                   int firsttag, ...)
{
	va_list ap;
	va_start(ap, firsttag);
	const bool result =
	    ParseDrawTagList(list, texture, parms, kind, x, y, 1.0, 0xFFFFFFFF, false, firsttag, ap);
	va_end(ap);
	return result;
}

bool SetTextureGeometry(FDrawList2D &list, FDrawParams &parms, FGameTexture *img, double xx, double yy)
{
	if (img == nullptr) return false;
	parms.X = xx;
	parms.Y = yy;
	parms.TexWidth = img->DisplayWidth;
	parms.TexHeight = img->DisplayHeight;
	// Text reuses one record for every character, so the offsets and sizes are taken anew from
	// each glyph; testing for the unset mark alone would keep the first glyph's values.
	if (parms.Top == DrawParamUnset || parms.ForText)
		parms.Top = double(float(img->TopOffset[0]) / img->ScaleY);
	if (parms.Left == DrawParamUnset || parms.ForText)
		parms.Left = double(float(img->LeftOffset[0]) / img->ScaleX);
	if (parms.DestWidth == DrawParamUnset || parms.ForText) parms.DestWidth = parms.TexWidth;
	if (parms.DestHeight == DrawParamUnset || parms.ForText) parms.DestHeight = parms.TexHeight;
	parms.DestWidth *= parms.PatchScaleX;
	parms.DestHeight *= parms.PatchScaleY;
	if (parms.FlipOffsets)
	{
		// Mirrors the offset with the picture: a texture 64 wide with Left 10 gets 54 when flipped
		// in X.
		if (parms.FlipY) parms.Top = parms.TexHeight - parms.Top;
		if (parms.FlipX) parms.Left = parms.TexWidth - parms.Left;
	}

	const double vw = parms.Viewport.width, vh = parms.Viewport.height;
	// A case that breaks goes on to the virtual size conversion and the viewport origin below; one
	// that returns has already applied its own.
	switch (parms.CleanMode)
	{
	case DTAG_CleanNone:
		if (parms.FsScaleMode >= 1)
		{
			DoubleRect r;
			GetFullscreenRect(list, parms.VirtWidth, parms.VirtHeight, parms.FsScaleMode, &r);
			// With r.left at 80, a negative KeepRatio gives 0, zero gives 80 and a positive one
			// 160, which puts the area at the left, in the centre or at the right. For a virtual
			// width of 320 shown 640 wide, X 10 in the centred case lands at 80 + 20 = 100.
			const double xoff = parms.KeepRatio < 0 ? 0 : parms.KeepRatio == 0 ? r.left : 2 * r.left;
			// A virtual size of nothing keeps the position rather than dividing by zero.
			const double sx = parms.VirtWidth > 0 ? r.width / parms.VirtWidth : 1;
			const double sy = parms.VirtHeight > 0 ? r.height / parms.VirtHeight : 1;
			parms.X = parms.Viewport.x + xoff + parms.X * sx;
			parms.Y = parms.Viewport.y + r.top + parms.Y * sy;
			parms.DestWidth *= sx;
			parms.DestHeight *= sy;
			return true;
		}
		break;
	case DTAG_Clean:
		parms.DestWidth = parms.TexWidth * CleanXfac;
		parms.DestHeight = parms.TexHeight * CleanYfac;
		// Positions are relative to the middle of a 320 by 200 screen, which is put in the middle
		// of the viewport: with a factor of 4 and a viewport 1280 wide, X 100 becomes -60 * 4 +
		// 640 = 400.
		parms.X = (parms.X - 160.0) * CleanXfac + vw * 0.5;
		parms.Y = (parms.Y - 100.0) * CleanYfac + vh * 0.5;
		break;
	case DTAG_CleanTop:
		parms.DestWidth = parms.TexWidth * CleanXfac;
		parms.DestHeight = parms.TexHeight * CleanYfac;
		parms.X = (parms.X - 160.0) * CleanXfac + vw * 0.5;
		// Y scales from the top edge instead of the middle, so 0 stays at the top.
		parms.Y = CleanYfac * parms.Y;
		break;
	case DTAG_CleanNoMove:
		// Only the size is scaled; the position is taken as it was given.
		parms.DestWidth = parms.TexWidth * CleanXfac;
		parms.DestHeight = parms.TexHeight * CleanYfac;
		break;
	case DTAG_CleanNoMove1:
		parms.DestWidth = parms.TexWidth * CleanXfac_1;
		parms.DestHeight = parms.TexHeight * CleanYfac_1;
		break;
	case DTAG_HUDRules:
	case DTAG_HUDRulesC:
		// In the centred form X counts from the middle; otherwise a negative X counts from the
		// right edge, so -50 in a viewport 640 wide becomes 590. Y does the same from the bottom
		// in both forms.
		if (parms.CleanMode == DTAG_HUDRulesC)
			parms.X += vw * 0.5;
		else if (parms.X < 0)
			parms.X += vw;
		if (parms.Y < 0) parms.Y += vh;
		parms.DestWidth = parms.TexWidth;
		parms.DestHeight = parms.TexHeight;
		break;
	case DTAG_Fullscreen:
	{
		DoubleRect r;
		GetFullscreenRect(list, parms.TexWidth, parms.TexHeight, parms.FsScaleMode, &r);
		parms.KeepRatio = -1;
		parms.DestWidth = r.width;
		parms.DestHeight = r.height;
		parms.X = parms.Viewport.x + r.left;
		parms.Y = parms.Viewport.y + r.top;
		// The rectangle is already final, and a texture offset would shift the picture out of it.
		parms.Top = parms.Left = 0;
		return true;
	}
	default:
		break;
	}
	// Converts position and size in place, in viewport-relative coordinates; that is why the
	// viewport's origin is added only afterwards. Aspect handling is requested only when KeepRatio
	// is 0.
	if (parms.VirtWidth != vw || parms.VirtHeight != vh)
		::VirtualToRealCoords(parms.X, parms.Y, parms.DestWidth, parms.DestHeight, parms.VirtWidth,
		                      parms.VirtHeight, parms.VirtBottom, parms.KeepRatio == 0, int(vw), int(vh));
	parms.X += parms.Viewport.x;
	parms.Y += parms.Viewport.y;
	return true;
}
