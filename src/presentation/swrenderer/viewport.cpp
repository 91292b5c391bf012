/*
 * Derives the projection and light constants of a software-rendered view. Configuring the view
 * comes first: it works out the aspect scales, builds the column angles and projection scales from
 * them, and then passes the viewport to the falloff, which reads those scales. Applying the pitch
 * reuses the same scales to move the vertical centre, so it has to follow. The viewer's fixed
 * light or colormap is chosen separately, from the camera and its player.
 */
#include "presentation/swrenderer/viewport.h"

#include <algorithm>
#include <cmath>

#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/utility/detmath.h"
#include "framework/utility/fstring.h"
#include "simulation/records/actor.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"

ViewerLightOverride ViewerLight;

CVAR(String, r_viewsize, "", CVF_NoSet, "the size of the software view");
CVAR(Bool, r_fullbrightignoresectorcolor, true, CVF_Archive, "full-bright light ignores the sector's colour");
EXTERN_CVAR(Float, r_visibility);

void SW_ScreenSizeForView(const SceneViewport &viewport, int &width, int &height)
{
	// Both sizes are replaced when either one is unusable, so width and height come from the same
	// source.
	width = RenderDevice != nullptr ? RenderDevice->Width : 0;
	height = RenderDevice != nullptr ? RenderDevice->Height : 0;
	if ((width <= 0 || height <= 0) && viewport.Target != nullptr)
	{
		width = viewport.Target->GetWidth();
		height = viewport.Target->GetHeight();
	}
}

void SceneViewport::ConfigureForView(FLevelLocals *level, ViewLightFalloff &light, int width, int height,
                                     float trueRatio)
{
	if (!RenderingToTexture && r_viewsize != nullptr)
	{
		FString size;
		size.Format("%d x %d", ViewWindowWidth, ViewWindowHeight);
		r_viewsize->ForceSet(UCVarValue{.String = size.GetText()}, CVAR_String);
	}
	// The fuzz column keeps off the view's top and bottom rows.
	swrenderer::FuzzViewHeight = ViewWindowHeight - 2;
	swrenderer::LevelLightmapped = level != nullptr && level->lightmapsEnabled;

	ScreenCenterX = ViewWindow.CenterX;
	ScreenCenterY = ViewWindow.CenterY;

	// The multiplier counts in 48ths: 36 turns a width of 1920 into 1440, while 48 leaves it
	// unchanged. Narrow aspects scale the height instead.
	const int m = V_AspectMultiplier(trueRatio);
	int virtwidth, virtheight;
	if (V_IsNarrowAspect(trueRatio))
	{
		virtwidth = width;
		virtheight = height * m / 48;
	}
	else
	{
		virtwidth = width * m / 48;
		virtheight = height;
	}
	const int m2 = V_AspectMultiplier(ViewWindow.AspectRatio);
	int w2, h2;
	if (V_IsNarrowAspect(ViewWindow.AspectRatio))
	{
		w2 = width;
		h2 = height * m2 / 48;
	}
	else
	{
		w2 = width * m2 / 48;
		h2 = height;
	}
	// These three are divisors below, and integer scaling can bring them down to zero.
	if (virtwidth <= 0) virtwidth = 1;
	if (w2 <= 0) w2 = 1;
	if (h2 <= 0) h2 = 1;

	// The default stretch of 1.2 cancels the 0.8333 below. With w2 640 and h2 400 both pixel
	// aspects are 1; a stretch of 1.0 gives 0.8333 and its inverse 1.2.
	double stretch = 1.2, s = 1.0;
	if (level != nullptr && level->info != nullptr)
	{
		stretch = level->pixelstretch;
		s = 1.2 / stretch;
	}
	BaseAspectScale = virtheight * 1.6 / virtwidth;
	PixelAspectY = 1.6 * h2 / w2 * 0.8333333333333334 * stretch;
	PixelAspectYInv = w2 * 0.625 / h2 * s;
	DepthToRowScale = PixelAspectY * ScreenCenterX;
	WallTexelScale = ScreenCenterX != 0 ? (w2 * 0.625 / h2) / ScreenCenterX * 1.2 / stretch : 0;

	// Needs PixelAspectY and ScreenCenterX from above, and sets the ProjScaleY without which the
	// falloff returns early.
	BuildColumnAngles();
	const bool noLightFade = level != nullptr && (level->flags3 & LEVEL3_NOLIGHTFADE);
	light.ComputeFalloff(*this, noLightFade, r_visibility != nullptr ? double(*r_visibility) : 8.0);
}

void SceneViewport::BuildColumnAngles()
{
	ProjScaleX = ViewWindow.HalfFovTangent != 0 ? ScreenCenterX / ViewWindow.HalfFovTangent : 0;
	ProjScaleY = ProjScaleX * PixelAspectY;
	// The factor is pi/360, which halves the field of view and converts it to radians; 90 degrees
	// gives 65536, or 1.0 in 16.16.
	FovTangentFixed = int32_t(65536.0 / std::tan(Viewpoint.FovDegrees * 0.008726646259971648));

	// The loop below also writes entry `width`, which the clamp keeps within the array's
	// MaxViewWidth + 1 entries.
	const int width = std::clamp(ViewWindowWidth, 0, MaxViewWidth);
	const int c = std::clamp(ViewWindow.CenterX, 0, width);
	const double step = c != 0 ? ViewWindow.HalfFovTangent / c : 0;
	// One unit short of a full turn: zero here would break the decreasing order, since the columns
	// to the right continue downwards from this value.
	ColumnAngle[c] = 0xFFFFFFFFu;
	for (int i = c + 1; i <= width; i++)
	{
		const double t = (i - c) * step;
		ColumnAngle[i] = uint32_t(int64_t((6.283185307179586 - std::atan(t)) * 683565275.5764316));
	}
	// Mirrors entries to the right of the centre, so those must be filled first. With 640 columns
	// centred on 320, column 319 negates column 320's 0xFFFFFFFF and gets 1.
	for (int i = 0; i < c; i++)
		ColumnAngle[i] = 0u - ColumnAngle[width - 1 - i];
}

void SceneViewport::ApplyPitch()
{
	double a = 0;
	if (Viewpoint.ViewActor != nullptr)
	{
		// Degrees become a binary angle of 2^32 a turn, and its tangent times ProjScaleY is the
		// shift in rows. A pitch of 45 with a scale of 320 moves the centre up about 320 rows,
		// which may put it outside the window.
		const uint32_t b = det_BinaryAngle(-Viewpoint.Pitch * 11930464.711111112);
		a = FQuarterSineTable::Sin(b) / FQuarterSineTable::Cos(b) * ProjScaleY;
	}
	ScreenCenterY = ViewWindowHeight * 0.5 + a;
	ViewWindow.CenterY = int32_t(std::nearbyint(ScreenCenterY));
	// The slopes depend on the centre, so they are recomputed with it: centre 200 of 400 rows at
	// scale 320 gives -0.625 and 0.625.
	TopRowSlope = DepthToRowScale != 0 ? -ScreenCenterY / DepthToRowScale : 0;
	BottomRowSlope = DepthToRowScale != 0 ? (ViewWindowHeight - ScreenCenterY) / DepthToRowScale : 0;
}

uint8_t *SceneViewport::DestAddress(int x, int y) const
{
	// The pitch counts pixels, not bytes, so the whole offset is scaled by the pixel size at the
	// end.
	const int bytes = Target->IsBgra() ? 4 : 1;
	const ptrdiff_t offset =
	    ptrdiff_t(x + ViewWindowLeft) + ptrdiff_t(y + ViewWindowTop) * Target->GetPitch();
	return Target->GetPixels() + offset * bytes;
}

void ViewLightFalloff::ComputeFalloff(const SceneViewport &viewport, bool noLightFade, double visibility)
{
	VisSetting = R_LimitVisibility(visibility);
	NoLightFade = noLightFade;
	const double focal = viewport.ViewWindow.HalfFovTangent;
	// The setting and fade flag are already stored by now; the other values keep what they held
	// before.
	if (focal == 0 || viewport.ProjScaleY == 0) return;
	VisBase = VisSetting;

	int screenWidth, screenHeight;
	SW_ScreenSizeForView(viewport, screenWidth, screenHeight);
	VisWallLimit =
	    ViewWindowWidth * double(screenHeight) * focal * 163.835 / (screenWidth * viewport.DepthToRowScale);
	// A window under 4 rows high gets a limit of 0, which makes VisFlats 0 as well.
	VisFlatLimit =
	    (ViewWindowHeight >> 2) != 0 ? 204.79375000000002 / (ViewWindowHeight >> 2) * viewport.ProjScaleY : 0;
	VisWalls = std::clamp(VisBase, -VisWallLimit, VisWallLimit) * focal *
	           V_AspectBaseHeight(viewport.ViewWindow.AspectRatio) * screenWidth * viewport.DepthToRowScale /
	           (3.0 * ViewWindowWidth * screenHeight);
	// At the limit ProjScaleY cancels out, leaving 32767 / (height >> 2): 327.67 for 400 rows.
	VisFlats = std::clamp(VisBase, -VisFlatLimit, VisFlatLimit) * 160 / viewport.ProjScaleY;
	VisSlopes = float(focal * 5120 * VisSetting / ViewWindowWidth);
}

int32_t ViewLightFalloff::LightLevelToShade(int lightLevel, bool foggy) const
{
	// Level 128 gives 116 * 16384, a shade of 29.0; levels above 244 go negative. The other
	// formula gives 15.875 for 128 and stops at zero. Fog takes this branch even when NoLightFade
	// is set.
	if (foggy || !NoLightFade) return (244 - lightLevel) * (1 << 14);
	return std::max(255 - lightLevel, 0) * (1 << 13);
}

void ViewerLightOverride::SelectForViewer(FRenderViewpoint &viewpoint, DCanvas *target, AActor *actor)
{
	(void)target;
	FixedLightLevel = -1;
	FixedColormap = nullptr;
	SpecialColormap = nullptr;
	// The inverse-light marker is never a light level, whichever colour map comes to be in
	// force; without another it picks the inverse map at the end.
	const bool inverse = viewpoint.ExtraLightLevel == int32_t(0x80000000u);
	if (inverse) viewpoint.ExtraLightLevel = 0;

	AActor *camera = viewpoint.ViewActor;
	player_t *player = nullptr;
	if (camera != nullptr && camera->player != nullptr)
		player = camera->player;
	else if (actor != nullptr && actor->player != nullptr)
		player = actor->player;

	// A camera that refers to a player without being that player's `mo` gets none of the player's
	// fixed lighting.
	if (player != nullptr && camera != nullptr && player->mo == camera)
	{
		// A special colormap takes precedence: the return skips both the fixed light level and the
		// inverse map.
		if (player->fixedcolormap >= 0 && unsigned(player->fixedcolormap) < SpecialColormapTable.Size())
		{
			SpecialColormap = &SpecialColormapTable[unsigned(player->fixedcolormap)];
			FixedColormap = &BaseColormaps;
			return;
		}
		if (player->fixedlightlevel >= 0 && player->fixedlightlevel <= 31)
		{
			FixedLightLevel = player->fixedlightlevel * 256;
			// With the setting off, the light level stays but no colormap is set, so the inverse
			// map below can still apply.
			if (*r_fullbrightignoresectorcolor)
			{
				FixedColormap = &FullbrightBaseColormap;
				return;
			}
		}
	}
	if (inverse && FixedColormap == nullptr && SoftwareSpecialColormaps.size() > 5)
		FixedColormap = &SoftwareSpecialColormaps[5];
}
