/*
 * Turns an actor into the viewpoint a frame is drawn from, and lays out the window it is drawn in.
 * R_SetupViewpointFrame picks the camera, fills its interpolation record with the current place,
 * angles and offsets, then has R_BlendViewPosition mix the last two tics and R_UpdateAngleTerms
 * derive the sines from the result. The records, the portal path and SkipViewInterpolation carry
 * state between frames and can also be changed through ViewRendererService. For the layout,
 * screenblocks and R_SetFieldOfView only raise ViewSizeChanged; R_ApplyViewSize computes the sizes
 * and lowers it.
 */
#include "presentation/renderview/viewsetup.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "framework/drawing2d/screengeometry.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/statusbar/basestatusbar.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/utility/detmath.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/random.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/actors/particleeffects.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/actor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/lightdefaults.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/player.h"
#include "simulation/records/rendererservice.h"
#include "simulation/records/viewposition.h"
#include "simulation/world/earthquakes.h"

FViewWindowInfo ScreenViewWindow;
int AppliedScreenBlocks = 10;
int FullViewHeight = 0;
bool FullscreenHudOn = false;
bool SkipViewInterpolation = false;
bool FreezeInterpolation = false;
int ViewClearIndex = 0;
uint32_t ViewBoomColormap = 0;
// Optional: while it is null, the game counts as not paused and quakes shake the view.
bool (*ViewGamePausedHook)() = nullptr;

EXTERN_CVAR(Bool, cl_capfps);

CUSTOM_CVAR(Int, screenblocks, 10, CVF_Archive, "size of the 3D view: 3..12")
{
	if (self > 12)
		self = 12;
	else if (self < 3)
		self = 3;
	else
	{
		// Only a value already within 3..12 is taken over here; the two correcting branches above
		// assign the CVar and do not touch the layout themselves.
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
CVAR(Int, gl_particles_style, 1, CVF_Archive | CVF_GlobalConfig,
     "particle shape: 0 square, 1 round, 2 smooth");
CUSTOM_CVAR(Int, r_actorspriteshadow, 1, CVF_Archive | CVF_GlobalConfig,
            "render actor sprite shadows. 0 = off, 1 = default, 2 = always on")
{
	// The assignment is made only for a value out of range, so a callback started again by it
	// would find nothing left to correct. The float settings below follow the same pattern.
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
CUSTOM_CVAR(Float, r_quakeintensity, 1.0f, CVF_Archive | CVF_GlobalConfig,
            "how strongly earthquakes shake the view, 0..1")
{
	if (self < 0 || self > 1) self = std::clamp(float(self), 0.0f, 1.0f);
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

	constexpr int RENDERMODE_HARDWARE = 4;

	// One record per camera, kept by value: adding a record may move the others, so a pointer from
	// R_AddViewInterpolation must not be held across another add or a clear.
	std::vector<FViewInterpolation> ViewInterpolations;
	// Points come in pairs, the near side of a crossing and then the far side; BlendAlongPath
	// relies on even indexes being near sides.
	std::vector<FInterpolationPoint> InterpolationPath;
	// The shakes of quakes are presentation: they draw from a generator of their own that no
	// savegame holds and no tic reads.
	FNamedRNG ViewShakeRandom;
	// Never drawn from, but part of the saved list of sources that games and demos carry.
	FNamedRNG TorchFlickerRandom("TorchFlicker");

	double WrapDegrees(double degrees)
	{
		// Going through a signed 32-bit angle brings the result into -180 up to but not including
		// 180: 270 becomes -90 and 190 becomes -170.
		return double(int32_t(det_BinaryAngle(degrees * DegreesToBinary))) * BinaryToDegrees;
	}

	// The blend takes the angle difference as a binary angle, so 359 -> 1 passes through 0.
	double BlendAngle(double from, double to, double f)
	{
		const int32_t diff =
		    int32_t(det_BinaryAngle(to * DegreesToBinary) - det_BinaryAngle(from * DegreesToBinary));
		// The result is not wrapped: from 359 to 1 the difference is 2, and f = 0.5 gives 360.
		// R_BlendViewPosition wraps the angles once, after all its additions.
		return from + f * (double(diff) * BinaryToDegrees);
	}

	// The way the simulation's renderer service reaches this state. The overrides forward to the
	// functions and the flag here; whatever is not overridden keeps the null service's behaviour.
	class FViewRendererService : public FNullRendererService
	{
	public:
		void ClearViewInterpolationFor(AActor *camera) override { R_ClearViewInterpolationForActor(camera); }
		void AppendInterpolationPoint(const DVector3 &pos, double turn) override
		{
			R_AppendInterpolationPoint({pos, turn});
		}
		void EmptyInterpolationPath() override { R_EmptyInterpolationPath(); }
		void AllowViewInterpolation() override { SkipViewInterpolation = false; }
	};
	FViewRendererService ViewRendererService;
} // namespace

void R_SetFieldOfView(FRenderViewpoint &vp, double degrees)
{
	const double clamped = std::clamp(degrees, 5.0, 170.0);
	// The layout depends on the field of view through HalfFovTangent, so a real change asks for a
	// new one. Comparing the clamped value keeps a repeated request of, say, 200 from raising the
	// flag again once 170 is stored.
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
	// The larger of the two is at least about 0.707 for any yaw, so the divisions are well
	// behaved. At yaw 0 the terms are 1 + 1.414 and 0; at 45 degrees they are 1.414 + 1.414 and 1.
	const double ac = std::fabs(vp.CosYaw), as = std::fabs(vp.SinYaw);
	const double big = std::max(ac, as), small = std::min(ac, as);
	vp.ClipTerms[0] = (big > 0 ? 1 / big : 0) + double(1.4142135f);
	vp.ClipTerms[1] = big > 0 ? small / big : 0;
	vp.Forward2D = DVector2(vp.CosYaw, vp.SinYaw);
	vp.GpuAngles[1] = float(270.0 - vp.Yaw);
	// An orthographic view sees a box whose size the offset's length sets: the scales take a
	// map distance across the view to the share of the view's half-height and half-width.
	if (vp.UsesOrthoProjection())
	{
		const DVector3 &offset = vp.ViewActor->ViewPos->ViewOffset;
		const double tangent = std::tan(vp.FovDegrees * (M_PI / 360.0));
		// An offset with no horizontal part leaves the scales of an earlier call in place. With a
		// 90 degree field of view the tangent is 1, so an offset 100 long gives 0.0134396, and at
		// an aspect of 1.6 the second scale is about 0.0042.
		if ((offset.X != 0 || offset.Y != 0) && tangent > 0)
		{
			vp.OrthoScale[0] = 1.34396 / offset.Length() / tangent;
			vp.OrthoScale[1] = vw.AspectRatio > 0 ? 0.5 * vp.OrthoScale[0] / vw.AspectRatio : 0;
		}
	}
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
		// Masking rounds the width down to a multiple of 16 and the heights to multiples of 8.
		// With 9 blocks, a width of 1366 gives 1229 and then 1216; a status bar top of 1000 gives
		// 900 and then 896.
		ViewWindowWidth = (fullWidth * n / 10) & ~15;
		ViewWindowHeight = (statusBarTop * n / 10) & ~7;
		FullViewHeight = (fullHeight * n / 10) & ~7;
	}

	if (toCanvas)
		vw.AspectRatio = fullHeight > 0 ? float(fullWidth) / float(fullHeight) : 1.333f;
	else
	{
		vw.AspectRatio = V_GetActiveAspectRatio(fullWidth, fullHeight);
		// Set only for the screen's own view, so drawing to a canvas does not change the HUD
		// state.
		FullscreenHudOn = windowSize == 11;
	}

	vw.CenterY = ViewWindowHeight / 2;
	vw.CenterX = ViewWindowWidth / 2;
	const double half = std::tan(vp.FovDegrees * (M_PI / 360.0));
	if (V_IsNarrowAspect(vw.AspectRatio))
	{
		vw.CenterXAspect = vw.CenterX;
		vw.HalfFovTangent = half;
	}
	else
	{
		// On a wide screen the tangent grows with the width while the vertical view is kept. With
		// CenterX 960 and a multiplier of 36 this is 720; at a 90 degree field of view the
		// effective tangent is then 960 / 720, about 1.333.
		vw.CenterXAspect = vw.CenterX * V_AspectMultiplier(vw.AspectRatio) / 48;
		// The zero test keeps a very small window from dividing by zero below.
		if (vw.CenterXAspect == vw.CenterX || vw.CenterXAspect == 0)
			vw.HalfFovTangent = half;
		else
		{
			const double effective = 2 * std::atan(vw.CenterX * half / vw.CenterXAspect) * (180.0 / M_PI);
			// The widened angle is held at 170 degrees; the constant is the tangent of half of
			// that, 85 degrees.
			vw.HalfFovTangent = effective > 170.0 ? 11.430052302761348 : std::tan(effective * (M_PI / 360.0));
		}
	}
	return vw.HalfFovTangent;
}

void R_ApplyViewSize(FRenderViewpoint &vp, FViewWindowInfo &vw)
{
	ViewSizeChanged = false;
	// Without a render device both sizes are 0 and the layout collapses to an empty window instead
	// of failing.
	const int width = RenderDevice != nullptr ? RenderDevice->Width : 0;
	const int height = RenderDevice != nullptr ? RenderDevice->Height : 0;
	const int statusBarTop = StatusBarService->StatusBarTop(height);
	R_SetViewWindow(vp, vw, AppliedScreenBlocks, width, height, statusBarTop, false);
	// The window is centred between the screen's sides and above the status bar. A window of 1728
	// by 896 on a 1920 wide screen, with the bar's top at 1000, starts at 96, 52; a window of full
	// width starts at the top.
	ViewWindowLeft = (width - ViewWindowWidth) >> 1;
	ViewWindowTop = ViewWindowWidth == width ? 0 : (statusBarTop - ViewWindowHeight) >> 1;
}

IntRect R_ViewRectangle()
{
	const int height = RenderDevice != nullptr ? RenderDevice->Height : 0;
	// A view window given without its full height (not laid out by R_ApplyViewSize) is the whole.
	const int h = std::max(FullViewHeight, ViewWindowHeight);
	// The vertical position counts from the bottom of the screen. The rectangle is h high and
	// shares its centre with the window: with a screen height of 1080, top 52, window height 896
	// and h = 968, the margin is 36 and the result is 1080 - 984 = 96.
	return {ViewWindowLeft, height - (ViewWindowTop + h - (h - ViewWindowHeight) / 2), ViewWindowWidth, h};
}

void R_RequestViewSize(int blocks)
{
	// The number is stored as given, without the limits of screenblocks and without changing that
	// CVar; it takes effect at the next R_ApplyViewSize.
	AppliedScreenBlocks = blocks;
	ViewSizeChanged = true;
}

double R_LimitVisibility(double visibility)
{
	return std::clamp(visibility, -204.7, 204.7);
}

FViewInterpolation *R_AddViewInterpolation(AActor *actor)
{
	// A linear search, so a camera keeps one record however many frames ask for it. A new record
	// has no history yet, which R_SetupViewpointFrame recognises by LastTic being -1.
	for (FViewInterpolation &record : ViewInterpolations)
		if (record.CameraActor == actor) return &record;
	ViewInterpolations.push_back({});
	ViewInterpolations.back().CameraActor = actor;
	return &ViewInterpolations.back();
}

void R_ClearViewInterpolations()
{
	ViewInterpolations.clear();
	InterpolationPath.clear();
}

void R_AppendInterpolationPoint(const FInterpolationPoint &point)
{
	InterpolationPath.push_back(point);
}

void R_EmptyInterpolationPath()
{
	InterpolationPath.clear();
}

size_t R_InterpolationPathSize()
{
	return InterpolationPath.size();
}

void R_ClearViewInterpolationForActor(AActor *actor)
{
	for (size_t i = 0; i < ViewInterpolations.size();)
	{
		if (ViewInterpolations[i].CameraActor == actor)
		{
			// The last record fills the gap, and i stays where it is so that the moved record is
			// examined too. The order of records carries no meaning.
			ViewInterpolations[i] = ViewInterpolations.back();
			ViewInterpolations.pop_back();
		}
		else
			i++;
	}
	// The whole path goes, whichever actor was asked for, because its points do not say which
	// camera they belong to.
	InterpolationPath.clear();
}

void R_InstallRendererService()
{
	RendererService.Install(&ViewRendererService);
}

FViewQuaternion QuaternionFromAngles(double yaw, double pitch, double roll)
{
	// Yaw about z, then pitch about y, then roll about x, from the half angles.
	const uint32_t hy = det_BinaryAngle(yaw * (DegreesToBinary / 2));
	const uint32_t hp = det_BinaryAngle(pitch * (DegreesToBinary / 2));
	const uint32_t hr = det_BinaryAngle(roll * (DegreesToBinary / 2));
	// The table is read at half angles, as a quaternion needs. A yaw of 90 alone gives Z and W of
	// about 0.7071 and X and Y of 0, and QuaternionRotateVector then turns (1, 0, 0) into (0, 1,
	// 0).
	const double cy = FQuarterSineTable::Cos(hy), sy = FQuarterSineTable::Sin(hy);
	const double cp = FQuarterSineTable::Cos(hp), sp = FQuarterSineTable::Sin(hp);
	const double cr = FQuarterSineTable::Cos(hr), sr = FQuarterSineTable::Sin(hr);
	FViewQuaternion q;
	q.X = sr * cp * cy - cr * sp * sy;
	q.Y = cr * sp * cy + sr * cp * sy;
	q.Z = cr * cp * sy - sr * sp * cy;
	q.W = cr * cp * cy + sr * sp * sy;
	return q;
}

DVector3 QuaternionRotateVector(const FViewQuaternion &q, const DVector3 &v)
{
	// q v q^-1 with v as a pure quaternion, written out: v + 2w (u x v) + 2 u x (u x v).
	const DVector3 u(q.X, q.Y, q.Z);
	// The short form holds for a quaternion of length 1, which QuaternionFromAngles gives up to
	// rounding; any other length would scale the result as well as turn it.
	const DVector3 t = u.Cross(v);
	return v + t * (2 * q.W) + u.Cross(t) * 2;
}

namespace
{
	bool IsZero(const DVector3 &v)
	{
		return v.X == 0 && v.Y == 0 && v.Z == 0;
	}

	DViewPosition *LiveViewPosition(AActor *actor)
	{
		if (actor == nullptr || actor->ViewPos == nullptr) return nullptr;
		// A destroyed view position is dropped from the actor on first sight, so the callers here
		// treat it the same as none.
		if (actor->ViewPos->IsDestroyed())
		{
			actor->ViewPos = nullptr;
			return nullptr;
		}
		return actor->ViewPos;
	}

	// The console player's body, for a camera outside the title level that follows the player.
	AActor *FollowedBody(const AActor *camera)
	{
		// The order matters: consoleplayer is checked against the range before it indexes players.
		// A camera that is itself a player's body does not follow anyone.
		if (gamestate == GameState_TitleLevel || camera->player != nullptr ||
		    !(camera->renderflags2 & ARF2_CAMFOLLOWSPLAYER) || consoleplayer < 0 ||
		    consoleplayer >= MAXPLAYERS)
			return nullptr;
		AActor *body = players[consoleplayer].mo;
		return body != nullptr && body->player != nullptr ? body : nullptr;
	}

	// Only the console player's camera records a path through line portals; camera textures
	// viewed in the same frame neither follow nor drop it.
	bool FollowsPortalPath(const AActor *camera)
	{
		return consoleplayer >= 0 && consoleplayer < MAXPLAYERS && players[consoleplayer].camera == camera;
	}

	bool HardwareRendererInUse()
	{
		return GameRuleInt("vid_rendermode") == RENDERMODE_HARDWARE;
	}

	// The view keeps the camera's own sector and may leave the level (the hardware renderer only).
	bool ViewMayLeaveLevel(AActor *camera)
	{
		const DViewPosition *pos = LiveViewPosition(camera);
		return pos != nullptr && (pos->ViewFlags & VIEWPOS_ALLOWOUTSIDE) && HardwareRendererInUse();
	}

	// Where the console player's body sees from, shifted by its own view offset, for a camera
	// that follows the player.
	DVector3 FollowedPlayerEye(AActor *body)
	{
		DVector3 eye(body->pos.X, body->pos.Y, body->player->viewz);
		if (const DViewPosition *pos = LiveViewPosition(body))
		{
			if (pos->ViewFlags & VIEWPOS_ABSOLUTEPOSITION)
				eye = pos->ViewOffset;
			else if (pos->ViewFlags & VIEWPOS_ABSOLUTEOFFSET)
				eye += pos->ViewOffset;
			else
				eye += QuaternionRotateVector(QuaternionFromAngles(body->angle, body->pitch, body->roll),
				                              pos->ViewOffset);
		}
		return eye;
	}

	// A uniform draw in -i..i from the view's own generator.
	double ShakeDraw(double intensity)
	{
		// With an intensity of 2, a raw draw of 0 gives -2 and one of 0x80000000 gives 0; the
		// upper end itself is not reached.
		return double(ViewShakeRandom.GenRand32()) * (1.0 / 4294967296.0) * (2 * intensity) - intensity;
	}

	void AddShake(double &value, double intensity, double wave, double scale)
	{
		// The generator advances only for an axis that has an intensity; a pure wave adds its
		// value without a draw.
		if (intensity != 0)
			value += (ShakeDraw(intensity) + wave) * scale;
		else if (wave != 0)
			value += wave * scale;
	}

	void AddQuakeShakes(FViewInterpolation &record, AActor *camera, double ticFrac)
	{
		QuakeShake shake;
		if (GetQuakeShake(camera, shake, ticFrac) <= 0) return;
		const double q = r_quakeintensity != nullptr ? double(*r_quakeintensity) : 1.0;
		// The shakes are added to the record and not assigned, so they sit on top of the chase
		// camera's offsets. The roll part goes to AngleOffset, which is applied after the eye has
		// been moved.
		AddShake(record.AngleOffset.Z, shake.RollIntensity, shake.RollWave, q);
		AddShake(record.RelativeOffset.X, shake.RelIntensity.X, shake.RelOffset.X, q);
		AddShake(record.RelativeOffset.Y, shake.RelIntensity.Y, shake.RelOffset.Y, q);
		AddShake(record.RelativeOffset.Z, shake.RelIntensity.Z, shake.RelOffset.Z, q);
		AddShake(record.AbsoluteOffset.X, shake.Intensity.X, shake.Offset.X, q);
		AddShake(record.AbsoluteOffset.Y, shake.Intensity.Y, shake.Offset.Y, q);
		AddShake(record.AbsoluteOffset.Z, shake.Intensity.Z, shake.Offset.Z, q);
	}

	double Length2D(const DVector3 &a, const DVector3 &b)
	{
		const double dx = b.X - a.X, dy = b.Y - a.Y;
		return std::sqrt(dx * dx + dy * dy);
	}

	// The eye at fraction f of the way from the last tic's place through this tic's portal
	// crossings to the new place. Each crossing is a pair of points: where the camera met the
	// portal and the same point beyond it; the jump between the two takes no time, so heights and
	// turns the portal gives are passed at once, while the walk between them blends.
	void BlendAlongPath(FRenderViewpoint &vp, const FViewState &from, const FViewState &to, double f,
	                    double &turnPassed, double &turnTotal)
	{
		// With path points A, B, C, D, the starts become from, B, D and the ends A, C, to: each
		// pair is one stretch walked without a jump.
		std::vector<DVector3> starts{from.Pos}, ends;
		double jumpTotal = 0;
		turnTotal = 0;
		// The bound skips a last point that has no partner.
		for (size_t i = 0; i + 1 < InterpolationPath.size(); i += 2)
		{
			ends.push_back(InterpolationPath[i].Pos);
			starts.push_back(InterpolationPath[i + 1].Pos);
			jumpTotal += InterpolationPath[i + 1].Pos.Z - InterpolationPath[i].Pos.Z;
			turnTotal += InterpolationPath[i + 1].Turn - InterpolationPath[i].Turn;
		}
		ends.push_back(to.Pos);
		double total = 0;
		for (size_t i = 0; i < starts.size(); i++)
			total += Length2D(starts[i], ends[i]);
		// Distance walked so far, measured on the map without heights. With stretches of 6 and 4
		// and f = 0.75, it is 7.5: the first stretch is used up, 1.5 of the second remains, and t
		// becomes 0.375.
		double left = f * total, jumpPassed = 0;
		turnPassed = 0;
		size_t piece = 0;
		for (; piece + 1 < starts.size(); piece++)
		{
			const double length = Length2D(starts[piece], ends[piece]);
			// At exactly the end of a stretch the eye stays on the near side; the jump is counted
			// only once it is passed.
			if (left <= length) break;
			left -= length;
			const size_t far = 2 * piece + 1;
			jumpPassed += InterpolationPath[far].Pos.Z - InterpolationPath[far - 1].Pos.Z;
			turnPassed += InterpolationPath[far].Turn - InterpolationPath[far - 1].Turn;
		}
		const double length = Length2D(starts[piece], ends[piece]);
		// A stretch of no length puts the eye at its end and avoids dividing by zero.
		const double t = length > 0 ? std::min(left / length, 1.0) : 1.0;
		vp.Pos.X = starts[piece].X + t * (ends[piece].X - starts[piece].X);
		vp.Pos.Y = starts[piece].Y + t * (ends[piece].Y - starts[piece].Y);
		// The height blends as if there were no jumps, and those already passed are added back.
		// From 0 to 100 through a jump of 96, f = 0.5 gives 2 before the crossing and 98 after it.
		vp.Pos.Z = (1 - f) * from.Pos.Z + f * (to.Pos.Z - jumpTotal) + jumpPassed;
		// These ends tell R_CameraCrossesPortalExit which stretch the eye is on. Giving both the
		// eye's height keeps height differences along the walk out of its length test.
		vp.SegmentStart = DVector3(starts[piece].X, starts[piece].Y, vp.Pos.Z);
		vp.SegmentEnd = DVector3(ends[piece].X, ends[piece].Y, vp.Pos.Z);
	}

	int PortalGroupAt(FLevelLocals *level, const DVector3 &pos)
	{
		const Sector *sector = level != nullptr ? level->PointInSector(pos.X, pos.Y) : nullptr;
		return sector != nullptr ? sector->PortalGroup : 0;
	}

	// The Boom colormap the eye's place gives the software renderer: a custom colormap number,
	// or 0 for the level's own.
	uint32_t ViewSectorColormap(const Sector *sector, const DVector3 &eye)
	{
		if (sector == nullptr) return 0;
		if (sector->e != nullptr && sector->e->lightlist.Size() > 0)
		{
			const TDynArray<FLightListEntry> &layers = sector->e->lightlist;
			// The layers run from the top down, each reaching to the next one's plane and the last
			// to the floor. The first whose lower edge is under the eye decides.
			for (unsigned i = 0; i < layers.Size(); i++)
			{
				const double lower = i + 1 < layers.Size() ? layers[i + 1].plane.ZatPoint(eye.X, eye.Y)
				                                           : sector->floorplane.ZatPoint(eye.X, eye.Y);
				if (eye.Z <= lower) continue;
				const uint32_t number = layers[i].blend;
				// A number below 0x1000000 is returned with the top bit set, 5 becoming
				// 0x80000005; a larger value selects the level's own colormap.
				return number < 0x1000000 ? (number & 0xFFFFFF) | 0x80000000u : 0;
			}
			return 0;
		}
		const Sector *h = sector->heightsec;
		if (h == nullptr || (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC)) return 0;
		// Both comparisons are strict, so an eye exactly on either plane of the height sector gets
		// the middle map.
		if (eye.Z < h->floorplane.ZatPoint(eye.X, eye.Y)) return uint32_t(h->bottommap);
		if (eye.Z > h->ceilingplane.ZatPoint(eye.X, eye.Y)) return uint32_t(h->topmap);
		return uint32_t(h->midmap);
	}
} // namespace

void R_BlendViewPosition(FRenderViewpoint &vp, player_t *player, FViewInterpolation &record, double f)
{
	AActor *camera = vp.ViewActor;
	const bool outsideTitle = gamestate != GameState_TitleLevel;
	// The same test as in R_SetupViewpointFrame. The two must agree: there the chase offsets are
	// put into the record, and here the camera's own offset is left out in their favour.
	const bool chased = outsideTitle && ((player != nullptr && (player->cheats & CF_CHASECAM)) ||
	                                     (*r_deathcamera && (camera->flags6 & MF6_KILLED)));
	const bool followed = FollowedBody(camera) != nullptr;
	// The blend between the last two tics.
	const bool onPath = FollowsPortalPath(camera);
	// The request holds for one blend. With Old made equal to New, any fraction yields the new
	// state, and a path recorded by the console player's camera no longer applies.
	if (SkipViewInterpolation)
	{
		if (onPath) InterpolationPath.clear();
		SkipViewInterpolation = false;
		record.Old = record.New;
	}
	const double g = 1 - f;
	double turnPassed = 0, turnTotal = 0;
	if (cl_capfps != nullptr && *cl_capfps)
	{
		vp.Pos = record.New.Pos;
		// Equal segment ends mark a view that follows no portal path.
		vp.SegmentStart = vp.SegmentEnd = record.New.Pos;
	}
	else if ((record.Old.Pos.X != record.New.Pos.X || record.Old.Pos.Y != record.New.Pos.Y) && onPath &&
	         InterpolationPath.size() >= 2)
		BlendAlongPath(vp, record.Old, record.New, f, turnPassed, turnTotal);
	else
	{
		// Between portal groups the new place is seen from the old one's side, so the eye does
		// not sweep across the map between the two.
		DVector3 to = record.New.Pos;
		const int oldGroup = PortalGroupAt(vp.ViewLevel, record.Old.Pos);
		const int newGroup = PortalGroupAt(vp.ViewLevel, record.New.Pos);
		if (vp.ViewLevel != nullptr && oldGroup != newGroup)
		{
			// Shifts the target into the old group's coordinates, so both ends of the blend lie in
			// one space.
			const DVector2 back = vp.ViewLevel->GroupDisplacementTable(newGroup, oldGroup);
			to.X += back.X;
			to.Y += back.Y;
		}
		vp.Pos = record.Old.Pos * g + to * f;
		vp.Pos.Z = g * record.Old.Pos.Z + f * record.New.Pos.Z;
		vp.SegmentStart = vp.SegmentEnd = record.New.Pos;
	}

	vp.sector = vp.ViewLevel != nullptr ? vp.ViewLevel->PointInSector(vp.Pos.X, vp.Pos.Y) : camera->CurSector;
	if (vp.sector == nullptr) vp.sector = camera->CurSector;
	const bool leavesLevel = ViewMayLeaveLevel(camera);
	if (!leavesLevel && vp.sector != nullptr)
	{
		// An eye beyond a linked plane portal is in the sector the portal shows.
		DVector2 moved(0, 0);
		// The floor is tried only when no ceiling portal was passed, so an eye carried up is not
		// carried back in the same frame. CameraOrigin takes the same shift and stays in step with
		// the eye.
		if (PassViewPlanePortals(vp, SECTOR_CEILING, &moved) == 0)
			PassViewPlanePortals(vp, SECTOR_FLOOR, &moved);
		vp.CameraOrigin.X += moved.X;
		vp.CameraOrigin.Y += moved.Y;
	}

	vp.Pitch = BlendAngle(record.Old.Angles.X, record.New.Angles.X, f);
	// The new yaw already contains every portal turn, so they are taken out for the blend and
	// added once passed. From 0 to 100 with a turn of 90, f = 0.5 gives 5 before the crossing and
	// 95 after it.
	vp.Yaw = BlendAngle(record.Old.Angles.Y, record.New.Angles.Y - turnTotal, f) + turnPassed;
	vp.Roll = BlendAngle(record.Old.Angles.Z, record.New.Angles.Z, f);

	// View offsets: the camera's own, then the chase camera's and the quakes' in the record.
	const DViewPosition *viewPos = LiveViewPosition(camera);
	// The own offset is left out where the eye already contains it (a followed player, an absolute
	// position) and where the chase camera takes its place.
	if (!followed && viewPos != nullptr && !(viewPos->ViewFlags & VIEWPOS_ABSOLUTEPOSITION) && !chased)
	{
		const bool unblended = player != nullptr && (player->cheats & CF_NOVIEWPOSINTERP);
		const DVector3 offset =
		    unblended ? record.New.ViewOffset : record.Old.ViewOffset * g + record.New.ViewOffset * f;
		if (viewPos->ViewFlags & VIEWPOS_ABSOLUTEOFFSET)
			record.AbsoluteOffset += offset;
		else
			record.RelativeOffset += offset;
	}
	// Absolute offsets lie along the map's axes; relative ones are turned by the blended angles.
	// This happens before the quake roll and the view angles are added below, so those do not
	// swing the eye around.
	DVector3 total = record.AbsoluteOffset;
	if (!IsZero(record.RelativeOffset))
		total +=
		    QuaternionRotateVector(QuaternionFromAngles(vp.Yaw, vp.Pitch, vp.Roll), record.RelativeOffset);
	// A zero offset has no direction, and dividing by its length would spoil the position.
	if (!IsZero(total))
	{
		const double length = total.Length();
		MoveViewPoint(vp, total / length, length);
	}

	vp.Pitch += record.AngleOffset.X;
	vp.Yaw += record.AngleOffset.Y;
	vp.Roll += record.AngleOffset.Z;
	// A player's view angles move with the view offsets only when they changed this tic.
	if (!(camera->flags8 & AF8_ABSVIEWANGLES) && player != nullptr && !(player->cheats & CF_INTERPVIEWANGLES))
	{
		vp.Pitch += record.New.ViewAngles.X;
		vp.Yaw += record.New.ViewAngles.Y;
		vp.Roll += record.New.ViewAngles.Z;
	}
	else if (!(camera->flags8 & AF8_ABSVIEWANGLES))
	{
		vp.Pitch += BlendAngle(record.Old.ViewAngles.X, record.New.ViewAngles.X, f);
		vp.Yaw += BlendAngle(record.Old.ViewAngles.Y, record.New.ViewAngles.Y, f);
		vp.Roll += BlendAngle(record.Old.ViewAngles.Z, record.New.ViewAngles.Z, f);
	}
	vp.Pitch = WrapDegrees(vp.Pitch);
	vp.Yaw = WrapDegrees(vp.Yaw);
	vp.Roll = WrapDegrees(vp.Roll);
}

void R_SetupViewpointFrame(FRenderViewpoint &vp, FViewWindowInfo &vw, AActor *actor)
{
	// A fraction of 1 makes the blend give the new state as it stands.
	const bool still = (cl_capfps != nullptr && *cl_capfps) || FreezeInterpolation;
	vp.TicFrac = still ? 1.0 : I_TicFraction(35.0);
	const int tic = I_TicCount(35.0);

	if (actor == nullptr) ThrowRecoverableError("Tried to render from a null actor.");
	vp.ViewLevel = actor->Level;
	// Light definitions that leave attenuation open follow the level being drawn.
	if (actor->Level != nullptr)
		ApplyLevelLightAttenuation((actor->Level->flags3 & LEVEL3_ATTENUATELIGHTS) != 0);
	player_t *player = actor->player;
	AActor *camera = actor;
	// Only a player's real body looks through that player's chosen camera; another actor that
	// merely points to the player is its own camera.
	if (player != nullptr && player->mo == actor)
	{
		if (player->camera == nullptr || player->camera->IsDestroyed()) player->camera = actor;
		if (actor->IsDestroyed())
		{
			// Both pointers are cleared before the throw, so that nothing reached through them
			// later is the destroyed body.
			player->camera = nullptr;
			vp.ViewActor = nullptr;
			ThrowRecoverableError("You lost your body. Bad dehacked work is likely to blame.");
		}
		camera = player->camera;
	}
	vp.ViewActor = camera;
	player_t *camplayer = camera->player;

	FViewInterpolation *record = R_AddViewInterpolation(camera);
	// The offsets start from zero in every frame, because the chase, quake and view offset steps
	// each add to them or set only some axes.
	record->AbsoluteOffset = record->RelativeOffset = record->AngleOffset = DVector3(0, 0, 0);
	// The new state becomes the old one once per tic. Further frames of the same tic refresh New
	// but keep Old, so the blend has a fixed starting point.
	if (record->LastTic != -1 && record->LastTic < tic)
	{
		record->LastTic = tic;
		record->Old = record->New;
	}

	// A player sees from viewz. For another camera, -2147483648 stands for an unset CameraHeight
	// and half the height is used: 56 gives an eye 28 above the actor's position.
	DVector3 eye = camera->pos;
	if (camplayer != nullptr)
		eye.Z = camplayer->viewz;
	else
		eye.Z += camera->CameraHeight == -2147483648.0 ? camera->Height * 0.5 : camera->CameraHeight;
	vp.DrawCameraActor = false;
	vp.EyeOffset = false;
	record->New.ViewOffset = DVector3(0, 0, 0);
	const bool outsideTitle = gamestate != GameState_TitleLevel;
	AActor *followed = FollowedBody(camera);
	if (followed != nullptr)
	{
		// If the screen's view was last set up for this very body, its finished position is taken
		// over, offsets included; otherwise the eye is worked out from the body.
		eye = followed == ScreenViewpoint.ViewActor ? ScreenViewpoint.Pos : FollowedPlayerEye(followed);
		vp.EyeOffset = true;
	}
	else if (const DViewPosition *pos = LiveViewPosition(camera))
	{
		if (pos->ViewFlags & VIEWPOS_ABSOLUTEPOSITION)
		{
			eye = pos->ViewOffset;
			vp.EyeOffset = true;
		}
		else
		{
			// Only noted here: R_BlendViewPosition applies it, so that the offset can blend
			// between tics like the position.
			record->New.ViewOffset = pos->ViewOffset;
			vp.EyeOffset = !IsZero(pos->ViewOffset);
		}
	}
	const bool chased = outsideTitle && ((camplayer != nullptr && (camplayer->cheats & CF_CHASECAM)) ||
	                                     (*r_deathcamera && (camera->flags6 & MF6_KILLED)));
	if (chased)
	{
		vp.DrawCameraActor = true;
		// The chase view starts from the top of the body. With a height of 56, no floor clip and
		// chase_height at -8, the camera aims for 48 above the actor's position, and chase_dist
		// then pulls it back.
		eye.Z = camera->pos.Z + camera->Height - camera->Floorclip;
		record->AbsoluteOffset.Z = std::clamp(double(*chase_height), -1000.0, 1000.0);
		// Behind the view: the relative offset's first axis points where the view looks.
		record->RelativeOffset.X = -std::clamp(double(*chase_dist), 0.0, 30000.0);
	}
	record->New.Pos = eye;
	// The eye before any offset or blending; the shifts of plane portals are added to it later.
	vp.CameraOrigin = eye;
	vp.sector = vp.ViewLevel != nullptr ? vp.ViewLevel->PointInSector(eye.X, eye.Y) : camera->CurSector;

	// This has to come before the blend, which is where the record's offsets are used up.
	if (ViewGamePausedHook == nullptr || !ViewGamePausedHook()) AddQuakeShakes(*record, camera, vp.TicFrac);

	if (followed != nullptr)
	{
		if (followed == ScreenViewpoint.ViewActor)
			record->New.Angles = DVector3(ScreenViewpoint.Pitch, ScreenViewpoint.Yaw, ScreenViewpoint.Roll);
		else if (followed->flags8 & AF8_ABSVIEWANGLES)
			record->New.Angles = DVector3(followed->viewpitch, followed->viewangle, followed->viewroll);
		else
			record->New.Angles =
			    DVector3(followed->pitch + followed->viewpitch, followed->angle + followed->viewangle,
			             followed->roll + followed->viewroll);
	}
	else if (camera->flags8 & AF8_ABSVIEWANGLES)
		record->New.Angles = DVector3(camera->viewpitch, camera->viewangle, camera->viewroll);
	else
		record->New.Angles = DVector3(camera->pitch, camera->angle, camera->roll);
	record->New.ViewAngles = DVector3(camera->viewpitch, camera->viewangle, camera->viewroll);
	// A player's offset view is drawn where the offset puts it each frame.
	if (followed == nullptr && camplayer != nullptr && LiveViewPosition(camera) != nullptr)
		camera->renderflags |= RF_NOINTERPOLATEVIEW;

	// A camera without history, a freeze or the actor's own flag asks for a jump to the new state.
	// The flag is taken off right after, so it counts for one frame unless it is set again.
	if (record->LastTic == -1 || FreezeInterpolation || (camera->renderflags & RF_NOINTERPOLATEVIEW))
	{
		if (FollowsPortalPath(camera)) InterpolationPath.clear();
		SkipViewInterpolation = true;
		record->LastTic = tic;
	}
	camera->renderflags &= ~RF_NOINTERPOLATEVIEW;

	R_BlendViewPosition(vp, camplayer, *record, vp.TicFrac);
	// The sines and clip terms are taken from the blended and wrapped angles, so this must follow
	// the blend.
	R_UpdateAngleTerms(vp, vw);

	// The eye stays inside its sector's vertical span where no portal continues it.
	if (vp.sector != nullptr && !ViewMayLeaveLevel(camera))
	{
		// A margin of 4 is kept to each plane. The floor is checked last and wins in a low sector:
		// with floor 0 and ceiling 6 the eye first drops to 2 and then rises to 4.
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
	// A rail fired away from the view is heard at the nearest point of its trail, at the height
	// the view is drawn from.
	CurrentViewZ = vp.Pos.Z;

	// A script may write any number into the player's extra light; past a screenful of light
	// levels either way it changes nothing, and the renderers scale it, so it is held there.
	// The inverse-light marker passes unchanged.
	int32_t extra = camplayer != nullptr ? camplayer->extralight : 0;
	// The marker is the smallest int, which the clamp would otherwise turn into -256.
	if (extra != int32_t(0x80000000u)) extra = std::clamp(extra, -256, 256);
	vp.ExtraLightLevel = extra;
	ViewBoomColormap = ViewSectorColormap(vp.sector, vp.Pos);
	// A new number makes the marks left by earlier walks out of date, so nothing has to be
	// cleared.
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
		// Bit 0x80 of the milliseconds changes every 128 ms, which gives the blinking.
		ViewClearIndex = (ms & 0x80) ? GamePalette.WhiteIndex : GamePalette.BlackIndex;
		break;
	case 4:
		// One palette index per 32 ms, so the 256 indexes repeat after 8192 ms.
		ViewClearIndex = int((ms >> 5) & 0xFF);
		break;
	default:
		ViewClearIndex = int(M_Random.GenRand32() & 0xFF);
		break;
	}
	if (mode == 0) ViewClearIndex = GamePalette.BlackIndex;

	const uint32_t pitchAngle = det_BinaryAngle(vp.Pitch * DegreesToBinary);
	const double stretch = vp.ViewLevel != nullptr ? vp.ViewLevel->pixelstretch : 1.2;
	// The vertical part is stretched by the level's pixel ratio before the angle is taken again.
	// At 1.2 a pitch of 45 degrees becomes about 50.2, whose tangent is 1.2.
	const double c = FQuarterSineTable::Cos(pitchAngle), s = stretch * FQuarterSineTable::Sin(pitchAngle);
	const double len = std::sqrt(c * c + s * s);
	vp.GpuAngles[0] = float(len > 0 ? std::asin(s / len) * (180.0 / M_PI) : 0);
	vp.GpuAngles[2] = float(vp.Roll);
	vp.HiddenActor = vp.DrawCameraActor ? nullptr : actor;
}
