// The status-bar core on the screen's draw list: geometry from the screen size and the HUD
// CVars, the screen and item alignment of the flags word, and the image, text, fill and clip
// primitives of status-bar scripts, with the crosshair image.
#include "presentation/hud/statusbarcore.h"

#include <algorithm>
#include <cmath>

#include "framework/console/enginehooks.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/drawtext.h"
#include "framework/drawing2d/fonts/breaklines.h"
#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/drawing2d/screengeometry.h"
#include "framework/platform/screengeometry.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/utf8.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/player.h"

// Turns coordinates on a bar's virtual grid into pixels on Screen2D and draws there. SetSize
// stores the base resolutions; BeginStatusBar or BeginHUD then picks a grid and the coordinate
// mode (fullscreenOffsets), and both go through SetScale to RecalculateGeometry, which fills the
// bar's scale and origin. Drawing calls rely on that stored state: they settle the screen edge,
// add drawOffset, then convert through ToReal. A CVar change that alters the geometry is announced
// here, through the engine hook if one is set, else the view-size hook. The crosshair image is
// kept apart, shared by all bars.
static void GeometryChanged()
{
	if (EngineHooks.StatusBarScaleChanged != nullptr)
		EngineHooks.StatusBarScaleChanged();
	else if (ViewSizeChangedHook != nullptr)
		ViewSizeChangedHook();
}

CUSTOM_CVAR(Bool, hud_aspectscale, true, CVF_Archive, "enables aspect ratio correction for the status bar")
{
	GeometryChanged();
}
// Accepts 0.36 to 1. An out-of-range value is only replaced by the nearest limit in its branch;
// GeometryChanged is called in the branch for a value already in range.
CUSTOM_CVAR(Float, hud_scalefactor, 1.f, CVF_Archive, "changes the hud scale")
{
	if (self < 0.36f)
		self = 0.36f;
	else if (self > 1.f)
		self = 1.f;
	else
		GeometryChanged();
}
CVAR(Bool, crosshairgrow, true, CVF_Archive, "crosshair grows with the status bar's crosshair size");
CVAR(Float, crosshairscale, 0.2f, CVF_Archive, "changes the size of the crosshair");
CVAR(Int, crosshairhealth, 2, CVF_Archive, "crosshair colour by health: 0 fixed, 1 four bands, 2 hue");
CVAR(Color, crosshaircolor, 0xff0000, CVF_Archive, "crosshair colour when crosshairhealth is 0");
CVAR(Bool, hud_oldscale, true, CVF_Archive, "use the old integer scaling of the status bar and HUD");
// Read by GetHUDScale whenever a scale is asked for, so a new value shows at the next draw without
// a callback.
CVAR(Int, hud_scale, 0, CVF_Archive, "full-screen HUD scale in old-scale mode (negative: the clean scale)");
CUSTOM_CVAR(Int, st_scale, 0, CVF_Archive, "old-scale status-bar scale (-1 fits with the 2D drawer)")
{
	if (self < -1)
		self = -1;
	else
		GeometryChanged();
}

namespace
{
	int ScreenW()
	{
		return Screen2D->GetWidth();
	}
	int ScreenH()
	{
		return Screen2D->GetHeight();
	}
	// A resolution still at zero counts as the 320x200 grid, which also keeps the divisions by it
	// valid.
	int HRes(const DStatusBarCore *bar)
	{
		return bar->HorizontalResolution != 0 ? bar->HorizontalResolution : 320;
	}
	int VRes(const DStatusBarCore *bar)
	{
		return bar->VerticalResolution != 0 ? bar->VerticalResolution : 200;
	}

	// Without DI_SCREEN_MANUAL_ALIGN the signs of the coordinates choose the screen edges.
	int AlignBySign(int flags, double x, double y)
	{
		if (flags & DI_SCREEN_MANUAL_ALIGN) return flags;
		flags |= x < 0 ? DI_SCREEN_RIGHT : DI_SCREEN_LEFT;
		flags |= y < 0 ? DI_SCREEN_BOTTOM : DI_SCREEN_TOP;
		return flags;
	}

	// Gives the pixel position of the chosen screen edge or centre. A centre is a whole pixel, so
	// a width of 1365 gives 682.
	void ScreenOffsets(int flags, double &hoff, double &voff)
	{
		const int W = ScreenW(), H = ScreenH();
		const int h = flags & DI_SCREEN_HMASK, v = flags & DI_SCREEN_VMASK;
		hoff = h == DI_SCREEN_RIGHT ? W : h == DI_SCREEN_HCENTER ? W / 2 : 0;
		voff = v == DI_SCREEN_BOTTOM ? H : v == DI_SCREEN_VCENTER ? H / 2 : 0;
	}

	// A position and size in the bar's coordinates to real pixels.
	void ToReal(DStatusBarCore *bar, int flags, double &x, double &y, double &w, double &h)
	{
		if (bar->fullscreenOffsets)
		{
			double sx, sy, hoff, voff;
			SBarCore::GetHUDScale(bar, sx, sy);
			ScreenOffsets(flags, hoff, voff);
			x = x * sx + hoff;
			y = y * sy + voff;
			w *= sx;
			h *= sy;
		}
		else
		{
			SBarCore::StatusbarToRealCoords(bar, x, y, w, h);
		}
	}

	// Returns null for ids outside the texture table. Unless DI_DONTANIMATE is set, the id is
	// first exchanged for the one shown at present, which may itself be negative and then also
	// gives null.
	FGameTexture *ResolveTexture(int texid, int flags)
	{
		if (texid <= 0 || texid >= TexMan.NumTextures()) return nullptr;
		if (!(flags & DI_DONTANIMATE))
		{
			texid = TexMan.ShownTexture(texid);
			if (texid < 0) return nullptr;
		}
		return TexMan.GetGameTexture(texid);
	}

	// An explicit translation wins; the player's colours apply only to a DBaseStatusBar drawn with
	// DI_TRANSLATABLE.
	int BarTranslation(DStatusBarCore *bar, int translation, int flags)
	{
		if (translation != 0 || !(flags & DI_TRANSLATABLE) || !bar->IsKindOf(RUNTIME_CLASS(DBaseStatusBar)))
			return translation;
		// The attached player's colours: table 2 in Heretic and Hexen, else table 1, at the
		// player's index.
		const void *player = static_cast<DBaseStatusBar *>(bar)->CPlayer;
		// A CPlayer that matches no slot, null included, leaves index 0.
		int n = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
			if (player == &players[i]) n = i;
		// The table goes above the low 16 bits and the index into them, so slot 2 in table 1 is
		// 0x10002.
		return ((gameinfo.gametype & (2 | 4)) ? 0x20000 : 0x10000) | n;
	}

	// Widths beyond this make a string's layout ask for absurd memory; text is clipped to it.
	constexpr int MaxWrapWidth = 1 << 20;

	// The loaded number, stored without its sign; 0 means none. It can be non-zero while the
	// texture is null, when no image was found, and LoadCrosshair then searches again at the next
	// call.
	int Crosshair = 0;
	FGameTexture *CrosshairTexture = nullptr;
} // namespace

namespace SBarCore
{
	// Zero picks 320 or 200 for the bar's resolution, while a negative HUD resolution copies the
	// bar's. A HUD resolution of zero is stored as it is and becomes 320 or 200 only when BeginHUD
	// hands it to SetScale.
	void SetSize(DStatusBarCore *bar, int reltop, int hres, int vres, int hhres, int hvres)
	{
		bar->BaseRelTop = reltop;
		bar->BaseStatusBarHorizontalResolution = hres != 0 ? hres : 320;
		bar->BaseStatusBarVerticalResolution = vres != 0 ? vres : 200;
		bar->BaseHUDHorizontalResolution = hhres < 0 ? bar->BaseStatusBarHorizontalResolution : hhres;
		bar->BaseHUDVerticalResolution = hvres < 0 ? bar->BaseStatusBarVerticalResolution : hvres;
		SetScale(bar, reltop, hres, vres);
	}

	// Sets the current grid without touching the base values, so a later Begin call can return to
	// them. It also works out defaultScale, the whole-number scale GetHUDScale returns for a
	// forced scale or a negative hud_scale. On a screen without size defaultScale keeps its former
	// value.
	void SetScale(DStatusBarCore *bar, int reltop, int hres, int vres)
	{
		bar->RelTop = reltop;
		hres = hres != 0 ? hres : 320;
		vres = vres != 0 ? vres : 200;
		bar->HorizontalResolution = hres;
		bar->VerticalResolution = vres;
		const int W = ScreenW(), H = ScreenH();
		if (W > 0 && H > 0)
		{
			// The longer side is cut down to a 4:3 area before the grid is divided into it. At
			// 1920x1080 with a multiplier of 36, refW is 1440, so a 320x200 grid gives horz 4 and
			// vert 5, and the scale is 4.
			const float aspect = V_GetActiveAspectRatio(W, H);
			int refW, refH;
			if (V_IsNarrowAspect(aspect))
			{
				refW = W;
				refH = H * V_AspectMultiplier(aspect) / 48;
			}
			else
			{
				refW = W * V_AspectMultiplier(aspect) / 48;
				refH = H;
			}
			// The lower limit of 1 keeps the scale from reaching zero on a screen smaller than the
			// grid.
			int horz = std::max(1, refW / hres), vert = std::max(1, refH / vres);
			const int realhorz = std::max(1, W / hres), realvert = std::max(1, H / vres);
			// At small scales the uncorrected factors win if they agree better with each other. At
			// 640x400 with a multiplier of 40, refW is 533, giving 1 and 2, while the real factors
			// are 2 and 2; the scale becomes 2 instead of 1.
			if (std::abs(horz - vert) > std::abs(realhorz - realvert) && std::max(horz, realhorz) <= 3)
			{
				horz = realhorz;
				vert = realvert;
			}
			bar->defaultScale[0] = bar->defaultScale[1] = std::min(horz, vert);
		}
		RecalculateGeometry(bar);
	}

	// Negative arguments stand for the base values SetSize stored. Drawing after this call uses
	// the bar's own coordinates until BeginHUD switches the mode.
	void BeginStatusBar(DStatusBarCore *bar, bool forceScaled, int hres, int vres, int reltop)
	{
		if (hres < 0) hres = bar->BaseStatusBarHorizontalResolution;
		if (vres < 0) vres = bar->BaseStatusBarVerticalResolution;
		if (reltop < 0) reltop = bar->BaseRelTop;
		SetScale(bar, reltop, hres, vres);
		bar->ForceScale = forceScaled;
		bar->fullscreenOffsets = false;
	}

	// Works like BeginStatusBar but takes the HUD base resolution, keeps the current RelTop and
	// sets the Alpha that the drawing calls multiply into their own.
	void BeginHUD(DStatusBarCore *bar, double alpha, bool forceScaled, int hres, int vres)
	{
		if (hres < 0) hres = bar->BaseHUDHorizontalResolution;
		if (vres < 0) vres = bar->BaseHUDVerticalResolution;
		SetScale(bar, bar->RelTop, hres, vres);
		bar->ForceScale = forceScaled;
		bar->CompleteBorder = false;
		bar->fullscreenOffsets = true;
		bar->Alpha = alpha;
	}

	// Computes the bar's origin, scale and top in one of three ways: fitted by the 2D drawer, a
	// whole-number old scale, or a proportional scale. The first two need a DBaseStatusBar and
	// hud_oldscale. Without a screen size the previous geometry stays.
	void RecalculateGeometry(DStatusBarCore *bar)
	{
		if (bar->HorizontalResolution == 0) bar->HorizontalResolution = 320;
		if (bar->VerticalResolution == 0) bar->VerticalResolution = 200;
		const int hres = bar->HorizontalResolution, vres = bar->VerticalResolution;
		const int W = ScreenW(), H = ScreenH();
		if (W <= 0 || H <= 0) return;
		auto *base =
		    bar->IsKindOf(RUNTIME_CLASS(DBaseStatusBar)) ? static_cast<DBaseStatusBar *>(bar) : nullptr;
		if (base != nullptr && *hud_oldscale)
		{
			if (*st_scale < 0 || bar->ForceScale)
			{
				// The grid rows above the bar: 168 for a 200-row grid and a RelTop of 32.
				const int gap = vres - bar->RelTop;
				const float aspect = V_GetActiveAspectRatio(W, H);
				if (V_IsNarrowAspect(aspect))
				{
					// On a narrow screen the 4:3 picture sits at the bottom, so the unused height
					// is added above it. At 1280x1024 with aspect 1.25, usedH is about 960 and a
					// gap of 168 rows puts the top at 870.
					const float usedH = aspect * float(H) / 1.333f;
					bar->StatusBarTop = int(gap * usedH / vres + (H - usedH));
					bar->StatusBarX = 0;
				}
				else
				{
					// On a wide screen the picture is centred sideways. At 1920x1080 with a 16:9
					// aspect and a gap of 168 rows, the top is 907 and the left edge 240.
					bar->StatusBarTop = H * gap / vres;
					bar->StatusBarX = int((W - 1.333 * W / aspect) * 0.5);
				}
				// A marker, not a scale: StatusbarToRealCoords tests the first element for -1 and
				// passes the conversion to Screen2D. Code that reads StatusBarScale directly must
				// allow for it.
				bar->StatusBarScale[0] = -1;
				base->Displacement = 0;
				bar->StatusBarY = 0;
				return;
			}
			// The UI scale refers to a 320-wide grid, so a scale of 4 becomes 2 on a 640-wide one.
			// It is then capped so that the grid fits the screen's width, but never goes below 1.
			int s = std::max(1, V_GetUIScale(*Screen2D, *st_scale) * 320 / hres);
			s = std::min(s, std::max(1, W / hres));
			// Stretching rows by 1.2 gives a 320x200 grid its 4:3 shape. With s = 4 at 1920x1080
			// and RelTop 32, sy is 4.8, the left edge 320, StatusBarY 120 and the top 926.
			const double sx = s, sy = *hud_aspectscale ? s * 1.2 : s;
			bar->StatusBarX = (W - hres * s) / 2;
			bar->StatusBarTop = int(H - bar->RelTop * sy);
			// The test for a RelTop below 1 also guards the division by it.
			base->Displacement = bar->RelTop < 1 ? 0
			                                     : ((bar->StatusBarTop * vres / H) + bar->RelTop - vres) /
			                                           double(bar->RelTop) / sy;
			bar->StatusBarScale[0] = sx;
			bar->StatusBarScale[1] = sy;
			bar->StatusBarY = int(H - vres * sy);
			return;
		}
		// These two grids count as 4:3 although their numbers give 1.6, which makes their pixels
		// taller than wide. At 1920x1080, full scale and a pixel aspect of 1, a 320x200 grid
		// covers 1440x1080, scaled 4.5 by 5.4; without hud_aspectscale the height is 900 and both
		// scales are 4.5. Other grids keep square units.
		const bool classic = (hres == 320 && vres == 200) || (hres == 640 && vres == 400);
		const double aspect = double(W) / H;
		const double pixelAspect = V_GetPixelAspect();
		double ratio, yfac;
		if (classic)
		{
			ratio = 4. / 3;
			yfac = *hud_aspectscale ? 1.0 : 5. / 6;
		}
		else
		{
			ratio = double(hres) / vres;
			yfac = 1.0;
		}
		double usedW, usedH;
		// The largest area of the wanted ratio that fits the screen: full width if the grid is
		// wider than the screen, else full height.
		if (ratio > aspect)
		{
			usedW = W;
			usedH = W / ratio;
		}
		else
		{
			usedW = ratio * H;
			usedH = H;
		}
		const double s = *hud_scalefactor;
		const double barW = usedW * s, barH = s * yfac * (1 / pixelAspect) * usedH;
		bar->StatusBarX = int(std::nearbyint((W - barW) / 2));
		bar->StatusBarY = int(std::nearbyint(H - barH));
		bar->StatusBarScale[0] = barW / hres;
		bar->StatusBarScale[1] = barH / vres;
		// The bar's height is cut to whole grid rows before it is turned into pixels, so the top
		// can differ slightly from RelTop times the vertical scale.
		const float rel = float(bar->RelTop) * float(*hud_scalefactor);
		bar->StatusBarTop = int(int64_t(H) * (vres - int64_t(rel * yfac / pixelAspect)) / vres);
	}

	// The scale for full-screen offsets, which in old-scale mode follows hud_scale and not
	// st_scale; the HUD and the classic bar can therefore differ in size. Otherwise both share
	// StatusBarScale.
	void GetHUDScale(DStatusBarCore *bar, double &x, double &y)
	{
		if (!bar->IsKindOf(RUNTIME_CLASS(DBaseStatusBar)) || !*hud_oldscale)
		{
			x = bar->StatusBarScale[0];
			y = bar->StatusBarScale[1];
			return;
		}
		if (*hud_scale < 0 || bar->ForceScale)
		{
			x = bar->defaultScale[0];
			y = bar->defaultScale[1];
			return;
		}
		const int u = V_GetUIScale(*Screen2D, *hud_scale);
		// Converts from a 320-wide grid as RecalculateGeometry does, but without the cap to the
		// screen's width.
		const int s = std::max(1, u * 320 / HRes(bar));
		x = s;
		y = *hud_aspectscale ? s * 1.2 : s;
	}

	// Converts in place: positions get origin and scale, sizes the scale alone. A forced scale or
	// the -1 marker leaves the work to Screen2D, which fits the whole grid.
	void StatusbarToRealCoords(DStatusBarCore *bar, double &x, double &y, double &w, double &h)
	{
		if (bar->StatusBarScale[0] == -1 || bar->ForceScale)
		{
			Screen2D->VirtualToRealCoords(x, y, w, h, HRes(bar), VRes(bar), true, true);
			return;
		}
		x = bar->StatusBarX + x * bar->StatusBarScale[0];
		y = bar->StatusBarY + y * bar->StatusBarScale[1];
		w *= bar->StatusBarScale[0];
		h *= bar->StatusBarScale[1];
	}

	void TransformRect(DStatusBarCore *bar, double &x, double &y, double &w, double &h, int flags)
	{
		// The edge is settled from the caller's signs before drawOffset can change them.
		flags = AlignBySign(flags, x, y);
		x += bar->drawOffset[0];
		y += bar->drawOffset[1];
		ToReal(bar, flags, x, y, w, h);
	}

	// Works in grid units up to ToReal: box fitting, then the screen edge, then item alignment.
	// Alignment needs the final size and the scaled image offsets, so these steps can't change
	// places.
	void DrawGraphic(DStatusBarCore *bar, FGameTexture *tex, int flags, int style, uint32_t color,
	                 int translation, double x, double y, double alpha, double bw, double bh, double sx,
	                 double sy, double clipwidth)
	{
		if (tex == nullptr) return;
		double tw = tex->DisplayWidth * sx, th = tex->DisplayHeight * sy;
		// The offsets are divided by the texture's scale to match DisplayWidth and DisplayHeight.
		double ox = tex->LeftOffset[0] / tex->ScaleX * sx, oy = tex->TopOffset[0] / tex->ScaleY * sy;
		if (bw > 0 || bh > 0)
		{
			if (flags & DI_FORCEFILL)
			{
				// A box without a width keeps the image's own.
				if (bw > 0) tw = bw;
				if (bh > 0) th = bh;
				ox = oy = 0;
			}
			else
			{
				// Only -1 or a positive height limits the height; other values set no limit.
				const bool limitW = bw > 0, limitH = bh > 0;
				// One factor serves both axes, so the proportions hold. A 64x32 image in a 32x32
				// box gives 0.5 and 1, and is drawn 32x16. DI_FORCESCALE may also enlarge: a 16x16
				// image grows to 32x32 there, but stays 16x16 without the flag.
				double fw = limitW ? bw / tw : 1, fh = limitH ? bh / th : 1;
				double s;
				if (flags & DI_FORCESCALE)
				{
					s = limitW && limitH ? std::min(fw, fh) : limitW ? fw : fh;
				}
				else
				{
					if (!(limitW && tw > bw)) fw = 1;
					if (!(limitH && th > bh)) fh = 1;
					s = std::min(fw, fh);
				}
				tw *= s;
				th *= s;
				ox *= s;
				oy *= s;
			}
		}
		flags = AlignBySign(flags, x, y);
		const double a = bar->Alpha * alpha;
		if (a <= 0) return;
		x += bar->drawOffset[0];
		y += bar->drawOffset[1];
		if (flags & DI_ITEM_RELCENTER)
		{
			// Places the image's offset, counted from its centre, on the given point, and ignores
			// the item alignment flags. Mirroring turns the offset round: with a width of 20 and
			// an offset of 4, x moves left by 14, or by 6 when mirrored.
			x -= ((flags & DI_MIRROR) ? -ox : ox) + tw / 2;
			y -= ((flags & DI_MIRRORY) ? -oy : oy) + th / 2;
		}
		else
		{
			switch (flags & DI_ITEM_HMASK)
			{
			case DI_ITEM_HCENTER:
				x -= tw / 2;
				break;
			case DI_ITEM_RIGHT:
				x -= tw;
				break;
			case DI_ITEM_HOFFSET:
				x -= ox;
				break;
			default:
				break;
			}
			switch (flags & DI_ITEM_VMASK)
			{
			case DI_ITEM_BOTTOM:
				y -= th;
				break;
			case DI_ITEM_VCENTER:
				y -= th / 2;
				break;
			case DI_ITEM_VOFFSET:
				y -= oy;
				break;
			default:
				break;
			}
		}
		ToReal(bar, flags, x, y, tw, th);
		translation = BarTranslation(bar, translation, flags);
		const int W = ScreenW(), H = ScreenH();
		// clipwidth is a share of the drawn width: 0.5 with x = 100 and a width of 80 pixels cuts
		// at 140. A negative value clips only at the screen's edge.
		const int clipRight = clipwidth < 0 ? W : int(x + clipwidth * tw);
		const bool alphaMapped = (flags & DI_ALPHAMAPPED) != 0;
		// x and y are already the top left corner in pixels, so the texture's own offsets are set
		// to zero; otherwise they would be applied a second time. DI_ALPHAMAPPED replaces the
		// caller's style.
		DrawTexture(Screen2D, tex, x, y, DTAG_TopOffset, 0, DTAG_LeftOffset, 0, DTAG_DestWidthF, tw,
		            DTAG_DestHeightF, th, DTAG_ClipTop, 0, DTAG_ClipLeft, 0, DTAG_ClipBottom, H,
		            DTAG_ClipRight, clipRight, DTAG_Color, int(color), DTAG_Translation, translation,
		            DTAG_ColorOverlay, (flags & DI_DIM) ? int(0xAA000000u) : 0, DTAG_Alpha, a,
		            DTAG_AlphaChannel, alphaMapped ? 1 : 0, DTAG_FillColor, alphaMapped ? 0 : -1,
		            DTAG_LegacyRenderStyle, alphaMapped ? 8 : style, DTAG_FlipX, (flags & DI_MIRROR) ? 1 : 0,
		            DTAG_FlipY, (flags & DI_MIRRORY) ? 1 : 0, TAG_DONE);
	}

	void DrawGraphic(DStatusBarCore *bar, int texid, int flags, int style, uint32_t color, int translation,
	                 double x, double y, double alpha, double bw, double bh, double sx, double sy,
	                 double clipwidth)
	{
		if (texid <= 0) return;
		DrawGraphic(bar, ResolveTexture(texid, flags), flags, style, color, translation, x, y, alpha, bw, bh,
		            sx, sy, clipwidth);
	}

	// Converts only the anchor point and leaves size, rotation and centring to DrawTexture. Of the
	// item alignment flags only DI_ITEM_RELCENTER counts here.
	void DrawRotated(DStatusBarCore *bar, int texid, int flags, uint32_t color, int translation, int style,
	                 double x, double y, double angle, double alpha, double sx, double sy)
	{
		FGameTexture *tex = ResolveTexture(texid, flags);
		if (tex == nullptr) return;
		flags = AlignBySign(flags, x, y);
		const double a = bar->Alpha * alpha;
		if (a <= 0) return;
		x += bar->drawOffset[0];
		y += bar->drawOffset[1];
		double scalex, scaley;
		if (bar->fullscreenOffsets)
		{
			double hx, hy, hoff, voff;
			GetHUDScale(bar, hx, hy);
			ScreenOffsets(flags, hoff, voff);
			x = x * hx + hoff;
			y = y * hy + voff;
			scalex = hx / sx;
			scaley = hy / sy;
		}
		else
		{
			double tw = tex->DisplayWidth * sx, th = tex->DisplayHeight * sy;
			StatusbarToRealCoords(bar, x, y, tw, th);
			scalex = 1 / sx;
			scaley = 1 / sy;
		}
		translation = BarTranslation(bar, translation, flags);
		const bool alphaMapped = (flags & DI_ALPHAMAPPED) != 0;
		DrawTexture(Screen2D, tex, x, y, DTAG_ScaleX, scalex, DTAG_ScaleY, scaley, DTAG_Color, int(color),
		            DTAG_CenterOffsetRel, (flags & DI_ITEM_RELCENTER) ? 1 : 0, DTAG_Rotate, angle,
		            DTAG_Translation, translation, DTAG_ColorOverlay, (flags & DI_DIM) ? int(0xAA000000u) : 0,
		            DTAG_Alpha, a, DTAG_AlphaChannel, alphaMapped ? 1 : 0, DTAG_FillColor,
		            alphaMapped ? 0 : -1, DTAG_LegacyRenderStyle, style, DTAG_FlipX,
		            (flags & DI_MIRROR) ? 1 : 0, DTAG_FlipY, (flags & DI_MIRRORY) ? 1 : 0, TAG_DONE);
	}

	// Draws one line glyph by glyph, with x advancing in grid units and each glyph converted on
	// its own. The caller must have settled the screen edge in flags and multiplied the bar's
	// Alpha into alpha.
	static void DrawStringLine(DStatusBarCore *bar, FFont *font, const char *text, int flags, int fontcolor,
	                           int spacing, double x, double y, double alpha, double sx, double sy,
	                           int monospacing, int shadowX, int shadowY, int translation, int style)
	{
		const bool mono = monospacing != 0;
		const int measure = font->StringWidth(text, mono ? -spacing : spacing);
		if ((flags & DI_TEXT_ALIGN) == DI_TEXT_ALIGN_RIGHT)
			x -= measure * sx;
		else if ((flags & DI_TEXT_ALIGN) == DI_TEXT_ALIGN_CENTER)
			x -= (measure / 2) * sx;
		// The bold colour is the one before the font colour, and colour 0 wraps round to the last.
		const int boldcolor = (fontcolor != 0 ? fontcolor : TextColorCount) - 1;
		if (bar->fullscreenOffsets)
		{
			double hx, hy;
			GetHUDScale(bar, hx, hy);
			// Shadow offsets are added after conversion, so they are in pixels. Full-screen mode
			// enlarges them by the whole part of the scale: an offset of 1 at scale 4.5 is 4
			// pixels.
			shadowX *= int(hx);
			shadowY *= int(hy);
		}
		int color = fontcolor;
		const char *p = text;
		while (*p != 0)
		{
			int size;
			int code = DecodeUTF8Char(p, &size);
			// A byte that does not decode is used as a character code itself.
			if (code < 0) code = uint8_t(*p);
			p += size;
			if (code == 0x1C)
			{
				const uint8_t *u = reinterpret_cast<const uint8_t *>(p);
				// The parser moves u past the escape, and p must follow it or the colour's name
				// would be drawn as text. A result of -1 keeps the present colour.
				const int c = V_ParseFontColorEscape(u, fontcolor, boldcolor);
				p = reinterpret_cast<const char *>(u);
				if (c != -1) color = c;
				continue;
			}
			if (code == ' ')
			{
				x += (mono ? spacing : spacing + font->GetSpaceWidth()) * sx;
				continue;
			}
			int gw = 0;
			FGameTexture *glyph = font->GetChar(code, color, &gw);
			// A character without a glyph takes no room, even in a monospaced font.
			if (glyph == nullptr) continue;
			gw += font->GetDefaultKerning();
			double gx;
			if (mono)
			{
				gx = x + bar->drawOffset[0];
				// In monospaced text spacing is the cell's width. For a cell of 8 and a glyph of
				// 4, mode 2 centres it with a shift of 2 and mode 3 sets it right with 4; other
				// modes leave it at the left.
				if (monospacing == 2)
					gx += (spacing - glyph->DisplayWidth) / 2;
				else if (monospacing == 3)
					gx += spacing - glyph->DisplayWidth;
			}
			else
			{
				// The left offset and the 1 added here are taken off again after drawing, so the
				// net advance is (gw + spacing) * sx. From x = 10 with offset 2, gw 8, spacing 1
				// and sx 1, the glyph is drawn at 13 and the next starts from 19.
				x += (glyph->LeftOffset[0] / glyph->ScaleX) * sx + 1;
				gx = x + bar->drawOffset[0];
			}
			double gy = y + bar->drawOffset[1];
			double rw = glyph->DisplayWidth, rh = glyph->DisplayHeight;
			ToReal(bar, flags, gx, gy, rw, rh);
			rw *= sx;
			rh *= sy;
			// Drawn before the glyph, so that the glyph covers it.
			if (!(flags & DI_NOSHADOW) && (shadowX != 0 || shadowY != 0))
			{
				DrawChar(Screen2D, font, CR_UNTRANSLATED, gx + shadowX, gy + shadowY, code, DTAG_DestWidthF,
				         rw, DTAG_DestHeightF, rh, DTAG_Alpha, alpha * 0.4, DTAG_FillColor, 0, TAG_DONE);
			}
			DrawChar(Screen2D, font, translation != 0 ? -1 : color, gx, gy, code, DTAG_DestWidthF, rw,
			         DTAG_DestHeightF, rh, DTAG_Alpha, alpha, DTAG_Translation, translation,
			         DTAG_LegacyRenderStyle, style, TAG_DONE);
			if (mono)
				x += spacing * sx;
			else
				x += (gw + spacing - glyph->LeftOffset[0] / glyph->ScaleX) * sx - 1;
		}
	}

	void DrawString(DStatusBarCore *bar, DHUDFont *font, const FString &text, double x, double y, int flags,
	                int fontcolor, double alpha, int wrapwidth, int linespacing, double sx, double sy,
	                int translation, int style)
	{
		// Settled once for the whole text. Wrapped lines increase y, and a block that starts at a
		// negative y must stay tied to the bottom edge even when a later line reaches zero.
		flags = AlignBySign(flags, x, y);
		alpha *= bar->Alpha;
		if (alpha <= 0) return;
		FFont *f = font->mFont;
		if (wrapwidth < 1)
		{
			DrawStringLine(bar, f, text.GetText(), flags, fontcolor, font->mSpacing, x, y, alpha, sx, sy,
			               font->mMonospacing, font->mShadowX, font->mShadowY, translation, style);
			return;
		}
		// The limit is applied while the product is still a double, because a huge one would not
		// fit the int.
		const int width = int(std::min(double(MaxWrapWidth), wrapwidth * sx));
		for (const FBrokenLines &line : V_BreakTextLines(f, width, text.GetText(), true))
		{
			DrawStringLine(bar, f, line.Text.GetText(), flags, fontcolor, font->mSpacing, x, y, alpha, sx, sy,
			               font->mMonospacing, font->mShadowX, font->mShadowY, translation, style);
			y += (linespacing + f->GetHeight()) * sy;
		}
	}

	void Fill(DStatusBarCore *bar, uint32_t color, double x, double y, double w, double h, int flags)
	{
		// The colour's top byte is its opacity: 0x80 with a bar Alpha of 0.5 gives about 0.25, and
		// a zero byte draws nothing.
		const double a = (color >> 24) * bar->Alpha / 255;
		if (a <= 0) return;
		TransformRect(bar, x, y, w, h, flags);
		// The size is taken from the truncated corner to the far edge, so neighbouring fills meet.
		// With x = 10.6 and w = 5.6 the fill covers pixels 10 to 15, and one starting at 16.2
		// begins at 16.
		const int x1 = int(x), y1 = int(y);
		::Dim(*Screen2D, color, x1, y1, int(x + w - x1), int(y + h - y1), float(a));
	}

	// Uses the same rounding as Fill, so a clip and a fill of the same rectangle cover the same
	// pixels.
	void SetClipRect(DStatusBarCore *bar, double x, double y, double w, double h, int flags)
	{
		TransformRect(bar, x, y, w, h, flags);
		const int x1 = int(x), y1 = int(y);
		::SetClipRect(*Screen2D, x1, y1, int(x + w - x1), int(y + h - y1));
	}

	// Tries the wanted number, then number 1 of the same size, then XHAIRS1. On a 1920-pixel
	// screen, 7 looks for XHAIRB7, XHAIRB1 and XHAIRS1. The size letter changes at a width of 640,
	// so a resize needs force to get past the early return.
	void LoadCrosshair(int number, bool force)
	{
		if (!force && number == Crosshair && CrosshairTexture != nullptr) return;
		if (number == 0)
		{
			UnloadCrosshair();
			return;
		}
		if (number < 0) number = -number;
		const char size = ScreenW() < 640 ? 'S' : 'B';
		char name[24];
		const int lookup = TEXMAN_TryAnyType | TEXMAN_ShortNameOnly;
		snprintf(name, sizeof(name), "XHAIR%c%d", size, number);
		int id = TexMan.CheckForTexture(name, ETextureUse::Graphic, lookup);
		if (id <= 0)
		{
			snprintf(name, sizeof(name), "XHAIR%c1", size);
			id = TexMan.CheckForTexture(name, ETextureUse::Graphic, lookup);
		}
		if (id <= 0) id = TexMan.CheckForTexture("XHAIRS1", ETextureUse::Graphic, lookup);
		Crosshair = number;
		CrosshairTexture = id > 0 ? TexMan.GetGameTexture(id) : nullptr;
	}

	void UnloadCrosshair()
	{
		Crosshair = 0;
		CrosshairTexture = nullptr;
	}

	FGameTexture *CrosshairImage()
	{
		return CrosshairTexture;
	}

	uint32_t CrosshairColor(int health)
	{
		uint32_t color;
		if (*crosshairhealth == 1)
		{
			// Red up to 24, green from 85. Between them green rises first and red falls after: 40
			// gives 0xFF7F00, 55 gives 0xFFFF00 and 70 gives 0x7FFF00. The order of the tests
			// keeps both products within 0 to 255.
			if (health > 84)
				color = 0x00FF00;
			else if (health < 25)
				color = 0xFF0000;
			else if (health < 55)
				color = 0xFF0000 | (uint32_t((health - 25) * 255 / 30) << 8);
			else
				color = 0x00FF00 | (uint32_t((85 - health) * 255 / 30) << 16);
		}
		else if (*crosshairhealth == 2)
		{
			double hue, sat;
			if (health < 0)
			{
				hue = 0;
				sat = 1;
			}
			else if (health <= 200)
			{
				// The hue runs from red at 0 through yellow at 50 and green at 100 to blue at 200.
				// Above 150 the colour also pales, down to half saturation at 200, where it stays
				// for higher health.
				hue = health * 1.2;
				sat = health < 150 ? 1. : 1. - (health - 150) / 100.;
			}
			else
			{
				hue = 240.00002;
				sat = 0.5;
			}
			// HSV with value 1.
			const double h = hue / 60;
			const int i = int(std::floor(h)) % 6;
			const double f = h - std::floor(h);
			const double p = 1 - sat, q = 1 - sat * f, t = 1 - sat * (1 - f);
			double r, g, b;
			switch (i)
			{
			case 0:
				r = 1, g = t, b = p;
				break;
			case 1:
				r = q, g = 1, b = p;
				break;
			case 2:
				r = p, g = 1, b = t;
				break;
			case 3:
				r = p, g = q, b = 1;
				break;
			case 4:
				r = t, g = p, b = 1;
				break;
			default:
				r = 1, g = p, b = q;
				break;
			}
			color = (uint32_t(r * 255) << 16) | (uint32_t(g * 255) << 8) | uint32_t(b * 255);
		}
		else
		{
			color = crosshaircolor->GetColor();
		}
		return color & 0xFFFFFF;
	}

	// Takes x and y in screen pixels, not grid units. At a height of 1080 and a crosshairscale of
	// 0.2 the size factor is 1.08; a scale of zero or less starts from the image's own size. The
	// caller's grow counts only with crosshairgrow.
	void DrawCrosshairImage(int health, double x, double y, double grow, double angle)
	{
		if (CrosshairTexture == nullptr) return;
		double size = *crosshairscale > 0 ? ScreenH() * *crosshairscale * 0.005 : 1.0;
		if (*crosshairgrow) size *= grow;
		const int w = int(CrosshairTexture->DisplayWidth * size),
		          h = int(CrosshairTexture->DisplayHeight * size);
		DrawTexture(Screen2D, CrosshairTexture, x, y, DTAG_DestWidth, w, DTAG_DestHeight, h, DTAG_Rotate,
		            angle, DTAG_AlphaChannel, 1, DTAG_FillColor, int(CrosshairColor(health)), TAG_DONE);
	}
} // namespace SBarCore
