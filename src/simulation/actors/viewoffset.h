// Moving the view point of a camera from the actor's eye along its view offset: stopped short of
// walls, carried through line portals (turning with rotated ones) and floor and ceiling portals.
#pragma once

#include <cstdint>

#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Sector;
class AActor;

// The view point the view set-up builds each frame and the renderer draws from.
struct FRenderViewpoint
{
	DVector3 Pos;   // Z is the view height
	double Yaw = 0; // degrees
	Sector *sector = nullptr;
	FLevelLocals *ViewLevel = nullptr;
	AActor *ViewActor = nullptr; // the camera
	double Pitch = 0, Roll = 0;  // degrees
	double TicFrac = 0;          // how far the frame lies into the current tic

	// What the view set-up derives for the renderers each frame.
	DVector3 CameraOrigin;             // the eye before view offsets
	DVector3 SegmentStart, SegmentEnd; // the piece of this tic's path the eye is on
	DVector2 Forward2D;                // cosine and sine of the yaw
	double CosYaw = 0, SinYaw = 0;
	double TanCosYaw = 0, TanSinYaw = 0; // times the view window's half-field tangent
	double CosPitch = 0, SinPitch = 0;
	double ClipTerms[2] = {};
	double FovDegrees = 90; // 5..170
	int32_t ExtraLightLevel = 0;
	bool DrawCameraActor = false; // the camera's own sprite is drawn (chase, death, mirrors)
	bool EyeOffset = false;       // the eye is displaced from the camera's own
	AActor *HiddenActor = nullptr;
	float GpuAngles[3] = {}; // pitch for the pixel stretch, 270 - yaw, roll
	// An orthographic view's scales: vertical, then horizontal (over the aspect ratio).
	double OrthoScale[2] = {};
	// The horizontal half-angle of the view's frustum (binary angle), all ones for none.
	uint32_t FrustumHalfAngle = 0xFFFFFFFFu;

	// The camera's view-position object keeps the view sector at the camera itself, not at the
	// eye, and lets the eye leave the level.
	bool UsesCameraSector() const;
	// The camera's view-position object asks for an orthographic projection.
	bool UsesOrthoProjection() const;
};

// The viewpoint of the frame on screen, which the renderer sets as it draws; it keeps its
// defaults while nothing draws.
extern FRenderViewpoint ScreenViewpoint;

// Moves `viewpoint` in place along the unit vector `direction` for `distance`. A distance that
// is not a positive finite number leaves the point where it is.
void MoveViewPoint(FRenderViewpoint &viewpoint, const DVector3 &direction, double distance);

// Carries the point through the passable portals of `plane` (SECTOR_FLOOR or SECTOR_CEILING) it
// lies beyond, into the sectors they lead to; the number of portals passed. The displacement
// travelled is added to `moved` when given.
int PassViewPlanePortals(FRenderViewpoint &vp, int plane, DVector2 *moved = nullptr);
