// Moving the view point of a camera from the actor's eye along its view offset: stopped short of
// walls, carried through line portals (turning with rotated ones) and floor and ceiling portals.
#pragma once

#include "common/utility/vectors.h"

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
};

// The viewpoint of the frame on screen, which the renderer sets as it draws; it keeps its
// defaults while nothing draws.
extern FRenderViewpoint ScreenViewpoint;

// Moves `viewpoint` in place along the unit vector `direction` for `distance`. A distance that
// is not a positive finite number leaves the point where it is.
void MoveViewPoint(FRenderViewpoint &viewpoint, const DVector3 &direction, double distance);
