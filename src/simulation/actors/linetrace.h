// The line trace under every hitscan, auto-aim, rail, blood splat and camera check: a straight
// line in three dimensions from a point in a sector, followed through the blockmap's intercepts
// in order, clipped by 3D floors, carried through line portals and linked plane portals, until
// it hits a floor, a ceiling, a wall, a 3D floor's side or an actor, or runs out of distance.
// A callback may look at every hit and stop, skip or continue.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/serializer.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Sector;
struct Line;
struct F3DFloor;
class AActor;

enum ETraceHitType
{
	TRACE_HitNone,
	TRACE_HitFloor,
	TRACE_HitCeiling,
	TRACE_HitWall,
	TRACE_HitActor,
	TRACE_CrossingPortal, // while portals are reported
	TRACE_HasHitSky,      // with TRACE_HitSky
};

// The part of a wall a trace hit.
enum ETraceTier
{
	TIER_Middle,
	TIER_Upper,
	TIER_Lower,
	TIER_FFloor, // a 3D floor's side
};

enum ETraceFlags
{
	TRACE_NoSky = 1,          // a hit on sky is no hit
	TRACE_PCross = 2,         // activate the projectile-cross specials of lines passed
	TRACE_Impact = 4,         // activate the impact specials of walls hit and lines passed
	TRACE_PortalRestrict = 8, // cross only linked line portals
	TRACE_ReportPortals = 16, // call the callback at the start, every portal and the end
	TRACE_3DCallback = 32,    // a skipped line hit is checked again against 3D floors behind it
	TRACE_HitSky = 64,        // a hit on sky is TRACE_HasHitSky and stays a hit
};

// What a callback answers.
enum ETraceStatus
{
	TRACE_Stop,                // end the trace with this hit
	TRACE_Continue,            // the hit stands; after an actor the trace goes on
	TRACE_Skip,                // forget this hit, go on
	TRACE_Abort,               // end the trace with no hit
	TRACE_ContinueOutOfBounds, // go on past this hit, through walls too
};

// The results of a trace, in the order scripts see them (TraceResults).
struct FTraceResults
{
	Sector *HitSector = nullptr; // always a sector of the level
	FTexHandle HitTexture;
	DVector3 HitPos;
	DVector3 HitVector;            // the direction at the hit, turned by line portals
	DVector3 SrcFromTarget;        // the origin in the hit's coordinates
	double SrcAngleFromTarget = 0; // degrees
	double Distance = 0;
	double Fraction = 0;
	AActor *HitActor = nullptr;
	Line *HitLine = nullptr;
	uint8_t Side = 0;      // the side the trace came from
	uint8_t Tier = 0;      // ETraceTier
	bool unlinked = false; // passed a line portal that is not linked
	int32_t HitType = TRACE_HitNone;
	F3DFloor *ffloor = nullptr;
	Sector *CrossedWater = nullptr; // whose height-transfer water surface was crossed
	DVector3 CrossedWaterPos;
	F3DFloor *Crossed3DWater = nullptr;
	DVector3 Crossed3DWaterPos;
};

using FTraceCallback = ETraceStatus (*)(FTraceResults &results, void *data);

// Follows the trace from `start` in `sector` along the unit vector `direction` for at most
// `maxDist`; actors whose flags share a bit with `actorMask` (0: none, all bits: every actor)
// and lines whose flags share a bit with `wallMask` are hit, `ignore` never. True when something
// was hit (after the sky rules of TRACE_NoSky and TRACE_HitSky); `results` holds it.
bool Trace(const DVector3 &start, Sector *sector, const DVector3 &direction, double maxDist,
           uint32_t actorMask, uint32_t wallMask, AActor *ignore, FTraceResults &results, int traceFlags = 0,
           FTraceCallback callback = nullptr, void *callbackData = nullptr);
