// The view set-up both renderers share: the screen's view window (its size from screenblocks,
// its centre, the tangent of half the field of view and the aspect ratio), the per-frame camera
// of a view (which actor it looks through, the eye interpolated between tics, its sector, the
// angle terms, the extra light and the clear colour), and the view interpolation records of the
// cameras that have been looked through.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulation/actors/viewoffset.h"
#include "framework/platform/framebuffer.h"

class AActor;
struct player_t;

// The window a view is drawn in, in pixels of its target.
struct FViewWindowInfo
{
	double HalfFovTangent = 0; // the tangent of half the horizontal field of view
	int32_t CenterX = 0;
	int32_t CenterXAspect = 0; // the centre corrected for the aspect ratio
	int32_t CenterY = 0;
	float AspectRatio = 0;
};

extern FViewWindowInfo ScreenViewWindow;
// The screenblocks value the screen's view window was computed with.
extern int AppliedScreenBlocks;
// The view height the current screen size gives before the status bar is taken off.
extern int FullViewHeight;
// screenblocks 11: the full-screen HUD.
extern bool FullscreenHudOn;
// The next frame is drawn where the camera stands, without blending from the last tic.
extern bool SkipViewInterpolation;
// The game flow holds the view still (the tic fraction is 1) while set.
extern bool FreezeInterpolation;
// The palette index the renderer clears its canvas with for the current r_clearbuffer mode;
// r_clearbuffer 0 leaves it at the palette's black.
extern int ViewClearIndex;
// The custom colormap the view sector's place gives the software renderer's view (a Boom height
// sector's bottom, middle or top map; 3D-floor light layers give none): below 0x1000000 a number
// in the colormap table, 0 the level's own.
extern uint32_t ViewBoomColormap;
// Whether the game is paused (the game flow installs it): a paused view does not shake.
extern bool (*ViewGamePausedHook)();

// Clamps to 5..170 degrees; a change raises ViewSizeChanged.
void R_SetFieldOfView(FRenderViewpoint &vp, double degrees);
// The yaw and pitch terms of the viewpoint for a view window.
void R_UpdateAngleTerms(FRenderViewpoint &vp, const FViewWindowInfo &vw);
// Computes the view window for a screen (or, with toCanvas, a canvas) of fullWidth x fullHeight
// whose status bar starts at row statusBarTop; returns the focal tangent. The view's size goes to
// ViewWindowWidth and ViewWindowHeight.
double R_SetViewWindow(FRenderViewpoint &vp, FViewWindowInfo &vw, int windowSize, int fullWidth,
                       int fullHeight, int statusBarTop, bool toCanvas);
// The screen's view window from the render device's size, centred; clears ViewSizeChanged. The
// view fills the screen down to the status bar's top row, which is the screen's bottom while no
// status bar takes rows.
void R_ApplyViewSize(FRenderViewpoint &vp, FViewWindowInfo &vw);
// Where the hardware scene lands on the screen, in rows counted from the bottom: the view
// window's width, and the full view height (the screen's, reduced with screenblocks below 10)
// centred on the view window, so a view cut short by the status bar is the middle of the one
// above a screen without it, never squeezed into the shorter window.
IntRect R_ViewRectangle();
void R_RequestViewSize(int blocks);
// r_visibility's range.
double R_LimitVisibility(double visibility);

// The camera of one view from `actor`: which actor to look through, the eye position and angles
// blended between the last two tics, the view sector, the angle terms and the extra light. A null
// actor is the recoverable error "Tried to render from a null actor.".
void R_SetupViewpointFrame(FRenderViewpoint &vp, FViewWindowInfo &vw, AActor *actor);

struct FViewInterpolation;
// The eye at fraction f of the way from the record's last tic to its newest (along the portal
// path of this tic when there is one), carried through linked plane portals, turned, and moved
// along the view offsets; the angle terms are left to the caller.
void R_BlendViewPosition(FRenderViewpoint &vp, player_t *player, FViewInterpolation &record, double f);

// The per-camera interpolation state: where the eye was at the last two tics.
struct FViewState
{
	DVector3 Pos, ViewOffset, Angles, ViewAngles; // angles are pitch, yaw, roll
};
struct FViewInterpolation
{
	AActor *CameraActor = nullptr;
	DVector3 AbsoluteOffset, RelativeOffset, AngleOffset;
	int32_t LastTic = -1;
	FViewState Old, New;
};
FViewInterpolation *R_AddViewInterpolation(AActor *actor);

// A point of this tic's path of the console player's camera through line portals, with the turn
// (degrees) the portal gave it there; the points come in pairs: where it met a portal, then the
// same point beyond it.
struct FInterpolationPoint
{
	DVector3 Pos;
	double Turn = 0;
};
void R_AppendInterpolationPoint(const FInterpolationPoint &point);
void R_EmptyInterpolationPath();
size_t R_InterpolationPathSize();

// The rotation of relative view offsets: yaw about z, pitch about y, roll about x.
struct FViewQuaternion
{
	double X = 0, Y = 0, Z = 0, W = 1;
};
FViewQuaternion QuaternionFromAngles(double yaw, double pitch, double roll);
// q v q^-1.
DVector3 QuaternionRotateVector(const FViewQuaternion &q, const DVector3 &v);
void R_ClearViewInterpolations();
void R_ClearViewInterpolationForActor(AActor *actor);

// Puts the view set-up's answers behind RendererService.
void R_InstallRendererService();
