// The polyobject record: a group of level lines that moves and turns as one body. The level
// owns one per start spot in FLevelLocals::Polyobjects; specials name them by `tag`. The blockmap
// links and the geometry helpers live here; moving and turning with the actors in the way is the
// world's (src/simulation/world/polyobjects.h).
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/vectors.h"

struct FLevelLocals;
struct Side;
struct Line;
struct Vertex;
struct Subsector;
class DThinker;
class DInterpolation;

struct Polyobj
{
	Polyobj();

	FLevelLocals *Level = nullptr;
	TDynArray<Side *> Sidedefs;
	TDynArray<Line *> Linedefs;
	TDynArray<Vertex *> Vertices;
	TDynArray<DVector2> BasePts; // per vertex, relative to StartSpot at angle 0
	TDynArray<DVector2> PrevPts; // per vertex, where it stood before the last rotation attempt
	DVector2 StartSpot;          // the pivot; moves with the polyobject
	DVector2 CenterSpot;
	double Bounds[4];
	Subsector *CenterSubsector = nullptr;
	int32_t MirrorNum = 0;
	double Angle = 0;
	int32_t tag = 0;
	int32_t bbox[4] = {};
	int32_t validcount = 0; // the blockmap queries' stamp: its lines come once per query
	int32_t crush = 0;
	bool bHurtOnTouch = false;
	bool bBlocked = false;
	uint8_t bHasPortals = 0; // 1: a portal line, 2: a linked portal line (never turns)
	int32_t seqType = 0;
	// Renewed from a process-wide count whenever the outline changes, so that a drawing cut from
	// an older shape (or another level's polyobject) knows it is out of date.
	uint64_t ShapeStamp = 0;
	DThinker *specialdata = nullptr; // the running action; it clears this when it goes
	DInterpolation *interpolation = nullptr;

	void CalcCenter();
	void LinkToBlockmap();
	void UnlinkFromBlockmap();
	// The outline's nearest point to `pos`, and the side it lies on (none without sides).
	DVector2 ClosestPoint(const DVector2 &pos, Side **side = nullptr) const;
	int GetMirror() const { return MirrorNum; }
	// Moving and turning (src/simulation/world/polyobjects.cpp): false when something blocked it, the
	// geometry then as it was. `force` and `fromSave` skip the blocking check.
	bool Move(const DVector2 &offset, bool force = false);
	bool Rotate(double angle, bool fromSave = false);
	void UpdatePortalLinks();
	// The render interpolation, made on first use, with one more reference; and one less.
	DInterpolation *SetInterpolation();
	void StopInterpolation();
	// Every move, turn or interpolated frame calls this: the renderers' pieces of the outline
	// (src/presentation/renderview/polyobjpieces.h) are cut again before they are next drawn.
	void MarkShapeChanged();
};

// One polyobject touching a block: FLevelLocals::PolyBlockMap heads one list per block. An
// unlinked polyobject only nulls its entry, which the next link reuses.
struct FPolyBlockLink
{
	Polyobj *polyobj = nullptr;
	FPolyBlockLink *prev = nullptr;
	FPolyBlockLink *next = nullptr;
};
