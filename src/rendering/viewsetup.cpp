/*
 * Turns an actor's position and angles into the viewpoint a frame is rendered from, and a
 * requested size into the view window and its projection. Size and field-of-view changes only
 * raise ViewSizeChanged; R_ApplyViewSize lowers it and recomputes the window.
 * R_SetupViewpointFrame keeps one interpolation record per camera, blends its last two tics and
 * passes the result to R_UpdateAngleTerms. That step reads the field-of-view tangent, so the
 * window has to be set up first. The records live in one file-local list until they are cleared,
 * for one actor or all at once.
 */
#include "rendering/viewsetup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "common/2d/screengeometry.h"
#include "common/console/c_cvars.h"
#include "common/console/c_dispatch.h"
#include "common/platform/framebuffer.h"
#include "common/platform/v_video.h"
#include "common/statusbar/basestatusbar.h"
#include "common/statusbar/viewwindow.h"
#include "common/textures/palette.h"
#include "common/utility/detmath.h"
#include "common/utility/engineerrors.h"
#include "common/utility/i_time.h"
#include "common/utility/m_random.h"
#include "common/utility/printf.h"
#include "records/actor.h"
#include "records/gameglobals.h"
#include "records/levelflags.h"
#include "records/levellocals.h"
#include "records/lightdefaults.h"
#include "records/mapgeometry.h"
#include "records/player.h"
#include "records/rendererservice.h"

FViewWindowInfo ScreenViewWindow;
int AppliedScreenBlocks = 10;
int FullViewHeight = 0;
bool FullscreenHudOn = false;
bool SkipViewInterpolation = false;
bool FreezeInterpolation = false;
int ViewClearIndex = 0;

EXTERN_CVAR(Bool, cl_capfps);

CUSTOM_CVAR(Int, screenblocks, 10, CVF_Archive, "size of the 3D view: 3..12")
{
	// Only a value already within 3..12 reaches AppliedScreenBlocks; the other branches just
	// correct the setting.
	if (self > 12)
		self = 12;
	else if (self < 3)
		self = 3;
	else
	{
		AppliedScreenBlocks = self;
		ViewSizeChanged = true;
	}
}

CUSTOM_CVAR(Float, r_visibility, 8.0f, CVF_NoInitCall, "how far light reaches before it fades")
{
	if (netgame && self != 8.0f)
	{
		Printf("Visibility cannot be changed in net games.\n");
		self = 8.0f;
	}
	else if (self > 204.7f)
		self = 204.7f;
	else if (self < -204.7f)
		self = -204.7f;
}

CVAR(Bool, r_drawplayersprites, true, 0, "draw the player's weapon");
CVAR(Bool, r_drawvoxels, true, 0, "draw voxel models");
CUSTOM_CVAR(Int, r_actorspriteshadow, 1, CVF_Archive | CVF_GlobalConfig,
            "render actor sprite shadows. 0 = off, 1 = default, 2 = always on")
{
	if (self < 0 || self > 2) self = std::clamp(int(self), 0, 2);
}
CUSTOM_CVAR(Float, r_actorspriteshadowdist, 1500.0f, CVF_Archive | CVF_GlobalConfig,
            "how far sprite shadows should be rendered")
{
	if (self < 0 || self > 8192) self = std::clamp(float(self), 0.0f, 8192.0f);
}
CUSTOM_CVAR(
    Float, r_actorspriteshadowalpha, 0.5f, CVF_Archive | CVF_GlobalConfig,
    "maximum sprite shadow opacity, only effective with hardware renderers (0.0 = fully transparent, 1.0 = "
    "opaque)")
{
	if (self < 0 || self > 1) self = std::clamp(float(self), 0.0f, 1.0f);
}
CUSTOM_CVAR(
    Float, r_actorspriteshadowfadeheight, 0.0f, CVF_Archive | CVF_GlobalConfig,
    "distance over which sprite shadows should fade, only effective with hardware renderers (0 = infinite)")
{
	if (self < 0 || self > 8192) self = std::clamp(float(self), 0.0f, 8192.0f);
}
CVAR(Int, r_clearbuffer, 0, 0,
     "clear the view before drawing: 1 black, 2 white, 3 blinking, 4 cycling, else random");
CVAR(Bool, r_deathcamera, false, CVF_Archive, "see yourself from outside after death");
CUSTOM_CVAR(Float, chase_height, -8.0f, CVF_Archive, "height of the chase camera over the view")
{
	if (self < -1000.f) self = -1000.f;
	if (self > 1000.f) self = 1000.f;
}
CUSTOM_CVAR(Float, chase_dist, 90.0f, CVF_Archive, "distance of the chase camera behind the view")
{
	if (self < 0.f) self = 0.f;
	if (self > 30000.f) self = 30000.f;
}

namespace
{
	constexpr double DegreesToBinary = 4294967296.0 / 360.0;
	constexpr double BinaryToDegrees = 360.0 / 4294967296.0;
	constexpr uint32_t RF_NOINTERPOLATEVIEW = 0x40000000;
	constexpr uint32_t MF6_KILLED = 0x40000;

	std::vector<FViewInterpolation> ViewInterpolations;

	double WrapDegrees(double degrees)
	{
		// The signed cast puts the result between -180 and just under 180: 270 becomes -90.
		return double(int32_t(det_BinaryAngle(degrees * DegreesToBinary))) * BinaryToDegrees;
	}

	// The blend takes the angle difference as a binary angle, so 359 -> 1 passes through 0.
	double BlendAngle(double from, double to, double f)
	{
		const int32_t diff =
		    int32_t(det_BinaryAngle(to * DegreesToBinary) - det_BinaryAngle(from * DegreesToBinary));
		// The sum is not wrapped: 359 to 1 at f = 0.5 gives 360, which R_SetupViewpointFrame folds
		// back with WrapDegrees.
		return from + f * (double(diff) * BinaryToDegrees);
	}

	class FViewRendererService : public FNullRendererService
	{
	public:
		void ClearViewInterpolationFor(AActor *camera) override { R_ClearViewInterpolationForActor(camera); }
	};
	FViewRendererService ViewRendererService;
} // namespace

void R_SetFieldOfView(FRenderViewpoint &vp, double degrees)
{
	const double clamped = std::clamp(degrees, 5.0, 170.0);
	// The window is marked stale only on a real change, so setting the same angle every frame
	// costs no recalculation.
	if (clamped != vp.FovDegrees)
	{
		vp.FovDegrees = clamped;
		ViewSizeChanged = true;
	}
}

void R_UpdateAngleTerms(FRenderViewpoint &vp, const FViewWindowInfo &vw)
{
	const uint32_t yaw = det_BinaryAngle(vp.Yaw * DegreesToBinary);
	const uint32_t pitch = det_BinaryAngle(vp.Pitch * DegreesToBinary);
	vp.SinYaw = FQuarterSineTable::Sin(yaw);
	vp.CosYaw = FQuarterSineTable::Cos(yaw);
	vp.TanSinYaw = vp.SinYaw * vw.HalfFovTangent;
	vp.TanCosYaw = vp.CosYaw * vw.HalfFovTangent;
	vp.SinPitch = FQuarterSineTable::Sin(pitch);
	vp.CosPitch = FQuarterSineTable::Cos(pitch);
	const double ac = std::fabs(vp.CosYaw), as = std::fabs(vp.SinYaw);
	const double big = std::max(ac, as), small = std::min(ac, as);
	vp.ClipTerms[0] = (big > 0 ? 1 / big : 0) + double(1.4142135f);
	vp.ClipTerms[1] = big > 0 ? small / big : 0;
	vp.Forward2D = DVector2(vp.CosYaw, vp.SinYaw);
	vp.GpuAngles[1] = float(270.0 - vp.Yaw);
}

double R_SetViewWindow(FRenderViewpoint &vp, FViewWindowInfo &vw, int windowSize, int fullWidth,
                       int fullHeight, int statusBarTop, bool toCanvas)
{
	if (windowSize > 10)
	{
		ViewWindowWidth = fullWidth;
		ViewWindowHeight = fullHeight;
		FullViewHeight = fullHeight;
	}
	else if (windowSize == 10)
	{
		ViewWindowWidth = fullWidth;
		ViewWindowHeight = statusBarTop;
		FullViewHeight = fullHeight;
	}
	else
	{
		const int n = AppliedScreenBlocks;
		// The masks round the width down to a multiple of 16 and the heights to a multiple of 8.
		// At 1920x1080 and 9 blocks the view is 1728 wide, and 972 rows become 968.
		ViewWindowWidth = (fullWidth * n / 10) & ~15;
		ViewWindowHeight = (statusBarTop * n / 10) & ~7;
		FullViewHeight = (fullHeight * n / 10) & ~7;
	}

	// A canvas takes its ratio from its own size and leaves FullscreenHudOn alone, so drawing to a
	// texture does not alter the screen's HUD state.
	if (toCanvas)
		vw.AspectRatio = fullHeight > 0 ? float(fullWidth) / float(fullHeight) : 1.333f;
	else
	{
		vw.AspectRatio = V_GetActiveAspectRatio(fullWidth, fullHeight);
		FullscreenHudOn = windowSize == 11;
	}

	vw.CenterY = ViewWindowHeight / 2;
	vw.CenterX = ViewWindowWidth / 2;
	// The factor halves the angle and converts it to radians in one step: 90 degrees gives tan 45
	// = 1.
	const double half = std::tan(vp.FovDegrees * (M_PI / 360.0));
	if (V_IsNarrowAspect(vw.AspectRatio))
	{
		vw.CenterXAspect = vw.CenterX;
		vw.HalfFovTangent = half;
	}
	else
	{
		// On wider screens the tangent grows by CenterX / CenterXAspect, which widens the view
		// sideways. With CenterX 960 and a multiplier of 36 the aspect centre is 720, so a 90
		// degree view gets a tangent of 1.333, about 106 degrees. The zero test below guards the
		// division for a tiny window.
		vw.CenterXAspect = vw.CenterX * V_AspectMultiplier(vw.AspectRatio) / 48;
		if (vw.CenterXAspect == vw.CenterX || vw.CenterXAspect == 0)
			vw.HalfFovTangent = half;
		else
		{
			const double effective = 2 * std::atan(vw.CenterX * half / vw.CenterXAspect) * (180.0 / M_PI);
			// 11.43 is the tangent of 85 degrees, half of the 170 degree limit.
			vw.HalfFovTangent = effective > 170.0 ? 11.430052302761348 : std::tan(effective * (M_PI / 360.0));
		}
	}
	return vw.HalfFovTangent;
}

void R_ApplyViewSize(FRenderViewpoint &vp, FViewWindowInfo &vw)
{
	ViewSizeChanged = false;
	const int width = RenderDevice != nullptr ? RenderDevice->Width : 0;
	const int height = RenderDevice != nullptr ? RenderDevice->Height : 0;
	const int statusBarTop = height;
	R_SetViewWindow(vp, vw, AppliedScreenBlocks, width, height, statusBarTop, false);
	ViewWindowLeft = (width - ViewWindowWidth) >> 1;
	// A full-width view starts at the top row; a narrower one is centred. The 1728x968 view on
	// 1920x1080 gets left 96 and top 56.
	ViewWindowTop = ViewWindowWidth == width ? 0 : (statusBarTop - ViewWindowHeight) >> 1;
}

void R_RequestViewSize(int blocks)
{
	AppliedScreenBlocks = blocks;
	ViewSizeChanged = true;
}

double R_LimitVisibility(double visibility)
{
	return std::clamp(visibility, -204.7, 204.7);
}

FViewInterpolation *R_AddViewInterpolation(AActor *actor)
{
	// There is at most one record per actor. The returned pointer leads into the vector, so a
	// later add or clear can invalidate it; use it at once and do not store it.
	for (FViewInterpolation &record : ViewInterpolations)
		if (record.CameraActor == actor) return &record;
	ViewInterpolations.push_back({});
	ViewInterpolations.back().CameraActor = actor;
	return &ViewInterpolations.back();
}

void R_ClearViewInterpolations()
{
	ViewInterpolations.clear();
}

void R_ClearViewInterpolationForActor(AActor *actor)
{
	for (size_t i = 0; i < ViewInterpolations.size();)
	{
		if (ViewInterpolations[i].CameraActor == actor)
		{
			// The last record fills the gap, so order is not kept. The index stays put because the
			// moved record has not been checked yet.
			ViewInterpolations[i] = ViewInterpolations.back();
			ViewInterpolations.pop_back();
		}
		else
			i++;
	}
}

void R_InstallRendererService()
{
	RendererService.Install(&ViewRendererService);
}

void R_SetupViewpointFrame(FRenderViewpoint &vp, FViewWindowInfo &vw, AActor *actor)
{
	const bool still = (cl_capfps != nullptr && *cl_capfps) || FreezeInterpolation;
	// A fraction of 1 puts the view wholly on the newest tic, which turns the blend off without a
	// separate path.
	vp.TicFrac = still ? 1.0 : I_TicFraction(35.0);
	const int tic = I_TicCount(35.0);

	if (actor == nullptr) ThrowRecoverableError("Tried to render from a null actor.");
	vp.ViewLevel = actor->Level;
	// Light definitions that leave attenuation open follow the level being drawn.
	if (actor->Level != nullptr)
		ApplyLevelLightAttenuation((actor->Level->flags3 & LEVEL3_ATTENUATELIGHTS) != 0);
	player_t *player = actor->player;
	AActor *camera = actor;
	if (player != nullptr && player->mo == actor)
	{
		// A lost or destroyed camera falls back to the player's own body. If that body is
		// destroyed too, both camera pointers are cleared before the throw, so neither is left on
		// a dead actor.
		if (player->camera == nullptr || player->camera->IsDestroyed()) player->camera = actor;
		if (actor->IsDestroyed())
		{
			player->camera = nullptr;
			vp.ViewActor = nullptr;
			ThrowRecoverableError("You lost your body. Bad dehacked work is likely to blame.");
		}
		camera = player->camera;
	}
	vp.ViewActor = camera;
	player_t *camplayer = camera->player;

	FViewInterpolation *record = R_AddViewInterpolation(camera);
	// The offsets are cleared every frame so that those of a chase view do not outlast it.
	record->AbsoluteOffset = record->RelativeOffset = record->AngleOffset = DVector3(0, 0, 0);
	// Old moves up only when a new tic has begun. Further frames in the same tic keep Old and just
	// refresh New, so the blend still spans two tics.
	if (record->LastTic != -1 && record->LastTic < tic)
	{
		record->LastTic = tic;
		record->Old = record->New;
	}

	DVector3 eye = camera->pos;
	// A player's eye height comes from viewz. For other cameras the extreme negative CameraHeight
	// means unset and selects half the body height: a height of 56 puts the eye at 28.
	if (camplayer != nullptr)
		eye.Z = camplayer->viewz;
	else
		eye.Z += camera->CameraHeight == -2147483648.0 ? camera->Height * 0.5 : camera->CameraHeight;
	vp.DrawCameraActor = false;
	vp.EyeOffset = false;
	const bool outsideTitle = gamestate != GameState_TitleLevel;
	if (outsideTitle && ((camplayer != nullptr && (camplayer->cheats & CF_CHASECAM)) ||
	                     (*r_deathcamera && (camera->flags6 & MF6_KILLED))))
	{
		vp.DrawCameraActor = true;
		eye.Z = camera->pos.Z + camera->Height - camera->Floorclip;
		record->AbsoluteOffset.Z = std::clamp(double(*chase_height), -1000.0, 1000.0);
		record->RelativeOffset.Y = -std::clamp(double(*chase_dist), 0.0, 30000.0);
	}
	record->New.Pos = eye;
	vp.CameraOrigin = eye;

	record->New.Angles = DVector3(camera->pitch, camera->angle, camera->roll);
	record->New.ViewAngles = DVector3(camera->viewpitch, camera->viewangle, camera->viewroll);
	if (camera->flags8 & AF8_ABSVIEWANGLES) record->New.Angles = record->New.ViewAngles;

	// A record still at -1 has no earlier tic to blend from. Skipping makes Old equal New, so the
	// view starts at the camera instead of sliding in from stale values.
	if (record->LastTic == -1 || FreezeInterpolation || (camera->renderflags & RF_NOINTERPOLATEVIEW))
	{
		SkipViewInterpolation = true;
		record->LastTic = tic;
	}
	// The flag works once: clearing it here lets the next frame blend again.
	camera->renderflags &= ~RF_NOINTERPOLATEVIEW;

	// The blend between the last two tics.
	if (SkipViewInterpolation)
	{
		SkipViewInterpolation = false;
		record->Old = record->New;
	}
	const double f = vp.TicFrac, g = 1 - f;
	if (cl_capfps != nullptr && *cl_capfps)
		vp.Pos = record->New.Pos;
	else
		vp.Pos = record->Old.Pos * g + record->New.Pos * f;
	vp.SegmentStart = vp.SegmentEnd = record->New.Pos;
	vp.Pitch = BlendAngle(record->Old.Angles.X, record->New.Angles.X, f);
	vp.Yaw = BlendAngle(record->Old.Angles.Y, record->New.Angles.Y, f);
	vp.Roll = BlendAngle(record->Old.Angles.Z, record->New.Angles.Z, f);
	// Relative view angles are blended on their own and then added, so the sum can leave the
	// range: a yaw of 350 plus 20 is 370, which the wrap below turns into 10. Absolute ones
	// already replaced the body's angles above and must not be added twice.
	if (!(camera->flags8 & AF8_ABSVIEWANGLES))
	{
		vp.Pitch += BlendAngle(record->Old.ViewAngles.X, record->New.ViewAngles.X, f);
		vp.Yaw += BlendAngle(record->Old.ViewAngles.Y, record->New.ViewAngles.Y, f);
		vp.Roll += BlendAngle(record->Old.ViewAngles.Z, record->New.ViewAngles.Z, f);
	}
	vp.Pitch = WrapDegrees(vp.Pitch);
	vp.Yaw = WrapDegrees(vp.Yaw);
	vp.Roll = WrapDegrees(vp.Roll);

	// The blended eye can be in another sector than the camera's body, so the sector is looked up
	// from the position. The body's sector serves when the look-up gives none.
	vp.sector = vp.ViewLevel != nullptr ? vp.ViewLevel->PointInSector(vp.Pos.X, vp.Pos.Y) : camera->CurSector;
	if (vp.sector == nullptr) vp.sector = camera->CurSector;
	R_UpdateAngleTerms(vp, vw);

	// The eye stays inside its sector's vertical span where no portal continues it.
	if (vp.sector != nullptr)
	{
		// Index 1 is the ceiling, 0 the floor, and a portal number of 0 means none. The floor is
		// tested last and wins in low sectors: with 6 units of room the eye is first held to 2,
		// then raised to 4.
		if (vp.sector->Portals[1] == 0)
		{
			const double top = vp.sector->ceilingplane.ZatPoint(vp.Pos.X, vp.Pos.Y) - 4;
			if (vp.Pos.Z > top) vp.Pos.Z = top;
		}
		if (vp.sector->Portals[0] == 0)
		{
			const double bottom = vp.sector->floorplane.ZatPoint(vp.Pos.X, vp.Pos.Y) + 4;
			if (vp.Pos.Z < bottom) vp.Pos.Z = bottom;
		}
	}

	vp.ExtraLightLevel = camplayer != nullptr ? camplayer->extralight : 0;
	validcount++;

	const int mode = r_clearbuffer != nullptr ? *r_clearbuffer : 0;
	const uint64_t ms = RenderDevice != nullptr ? RenderDevice->frameStartMs : 0;
	switch (mode)
	{
	case 0:
		break;
	case 1:
		ViewClearIndex = GamePalette.BlackIndex;
		break;
	case 2:
		ViewClearIndex = GamePalette.WhiteIndex;
		break;
	case 3:
		// Bit 7 of the millisecond clock flips every 128 ms, which makes the blink. Mode 4 steps
		// one palette index every 32 ms and wraps after 256.
		ViewClearIndex = (ms & 0x80) ? GamePalette.WhiteIndex : GamePalette.BlackIndex;
		break;
	case 4:
		ViewClearIndex = int((ms >> 5) & 0xFF);
		break;
	default:
		ViewClearIndex = int(M_Random.GenRand32() & 0xFF);
		break;
	}
	if (mode == 0) ViewClearIndex = GamePalette.BlackIndex;

	const uint32_t pitchAngle = det_BinaryAngle(vp.Pitch * DegreesToBinary);
	// Pixels taller than wide steepen the pitch: the result is the angle whose tangent is stretch
	// times that of the pitch. At 45 degrees and 1.2 it is about 50.2. Going through the
	// normalised sine avoids a tangent that grows without bound near 90 degrees.
	const double stretch = vp.ViewLevel != nullptr ? vp.ViewLevel->pixelstretch : 1.2;
	const double c = FQuarterSineTable::Cos(pitchAngle), s = stretch * FQuarterSineTable::Sin(pitchAngle);
	const double len = std::sqrt(c * c + s * s);
	vp.GpuAngles[0] = float(len > 0 ? std::asin(s / len) * (180.0 / M_PI) : 0);
	vp.GpuAngles[2] = float(vp.Roll);
	vp.HiddenActor = vp.DrawCameraActor ? nullptr : actor;
}
