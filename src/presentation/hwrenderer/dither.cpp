#include "presentation/hwrenderer/dither.h"

#include <algorithm>
#include <cmath>

#include "simulation/actors/linetrace.h"
#include "simulation/actors/sight.h"
#include "simulation/actors/viewoffset.h"
#include "framework/console/cvars.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/linesides.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/records/secnode.h"
#include "simulation/records/player.h"
#include "simulation/records/viewposition.h"

CVAR(Bool, r_dithertransparency, false, CVF_Archive | CVF_ServerInfo | CVF_Cheat,
     "Use dithered-transparency shading for actor-occluding level geometry");

namespace
{
	// View-position flags of a camera: the view keeps the camera's sector (its tracked actor is
	// then watched through what stands in front of it), and an orthographic view.
	constexpr int32_t ViewPosWatchesTracked = 0x8;
	constexpr int32_t ViewPosOrthographic = 0x10;

	// The 3D floors whose planes a trace's floor or ceiling hit may have been: existing, with
	// planes drawn, and not left out by the renderer.
	constexpr uint32_t DrawnPlaneMask = FF_EXISTS | FF_RENDERPLANES | FF_THISINSIDE;
	constexpr uint32_t DrawnPlaneFlags = FF_EXISTS | FF_RENDERPLANES;

	// A hit point computed along a long ray is off its plane by rounding only.
	constexpr double OnPlane = 1.0 / 64;

	bool Passes(const Secplane *plane, const DVector3 &at)
	{
		return plane != nullptr && std::fabs(plane->ZatPoint(at.X, at.Y) - at.Z) <= OnPlane;
	}

	void MarkPlaneHit(HWDitherMarks &marks, const FTraceResults &res, bool floor)
	{
		Sector *sector = res.HitSector;
		if (sector == nullptr) return;
		const Secplane *own = floor ? &sector->floorplane : &sector->ceilingplane;
		if (Passes(own, res.HitPos))
		{
			marks.MarkPlane(own);
			return;
		}
		if (sector->e == nullptr) return;
		for (F3DFloor *ffloor : sector->e->ffloors)
		{
			if ((ffloor->flags & DrawnPlaneMask) != DrawnPlaneFlags) continue;
			// A floor hit lands on a 3D floor's top, a ceiling hit on its bottom.
			const Secplane *plane = floor ? ffloor->top.plane : ffloor->bottom.plane;
			if (Passes(plane, res.HitPos))
			{
				marks.MarkPlane(plane);
				return;
			}
		}
	}

	// The side facing `from`, the trace's start: past the first wall the trace no longer knows
	// which sector it is in, and the side it names may be the one turned away from the eye.
	void MarkWallHit(HWDitherMarks &marks, const FTraceResults &res, const DVector3 &from)
	{
		if (res.HitLine == nullptr) return;
		const Side *side = res.HitLine->sidedef[PointOnLineSidePrecise(from.X, from.Y, res.HitLine)];
		if (side == nullptr || side->sector == nullptr || marks.SideMarked(side)) return;
		const Sector *sector = side->sector;
		const double floor = sector->floorplane.ZatPoint(res.HitPos.X, res.HitPos.Y);
		const double ceiling = sector->ceilingplane.ZatPoint(res.HitPos.X, res.HitPos.Y);
		if (res.HitPos.Z >= floor && res.HitPos.Z <= ceiling) marks.MarkSide(side);
	}

	struct DitherTrace
	{
		HWDitherMarks *marks;
		DVector3 start;
		int hits = 0;
	};

	// Every occluder along the ray is marked: the trace goes on past each hit, through walls too.
	ETraceStatus DitherTraceCallback(FTraceResults &res, void *data)
	{
		auto *trace = static_cast<DitherTrace *>(data);
		trace->hits++;
		switch (res.HitType)
		{
		case TRACE_HitFloor:
			MarkPlaneHit(*trace->marks, res, true);
			break;
		case TRACE_HitCeiling:
			MarkPlaneHit(*trace->marks, res, false);
			break;
		case TRACE_HitWall:
			MarkWallHit(*trace->marks, res, trace->start);
			break;
		default:
			break;
		}
		return TRACE_ContinueOutOfBounds;
	}
} // namespace

void HWDitherMarks::Reset(const FLevelLocals *level)
{
	Level = level;
	Sides.assign(level != nullptr ? level->sides.Size() : 0, 0);
	Planes.assign(level != nullptr ? size_t(level->sectors.Size()) * 2 : 0, 0);
	Count = 0;
}

long HWDitherMarks::SideIndex(const Side *side) const
{
	if (Level == nullptr || side == nullptr || Level->sides.Size() == 0) return -1;
	const Side *first = &Level->sides[0];
	if (side < first || side >= first + Level->sides.Size() || size_t(side - first) >= Sides.size())
		return -1;
	return long(side - first);
}

long HWDitherMarks::PlaneIndex(const Secplane *plane) const
{
	if (Level == nullptr || plane == nullptr || Level->sectors.Size() == 0) return -1;
	// The plane lies inside its sector's record: the record's number comes from the address.
	const auto *first = reinterpret_cast<const char *>(&Level->sectors[0]);
	const auto *at = reinterpret_cast<const char *>(plane);
	if (at < first) return -1;
	const size_t number = size_t(at - first) / sizeof(Sector);
	if (number >= Level->sectors.Size() || number * 2 + 1 >= Planes.size()) return -1;
	const Sector &sector = Level->sectors[unsigned(number)];
	if (plane == &sector.floorplane) return long(number * 2);
	if (plane == &sector.ceilingplane) return long(number * 2 + 1);
	return -1;
}

void HWDitherMarks::MarkSide(const Side *side)
{
	const long i = SideIndex(side);
	if (i >= 0 && !Sides[size_t(i)]) Sides[size_t(i)] = 1, Count++;
}

void HWDitherMarks::MarkPlane(const Secplane *plane)
{
	const long i = PlaneIndex(plane);
	if (i >= 0 && !Planes[size_t(i)]) Planes[size_t(i)] = 1, Count++;
}

bool HWDitherMarks::SideMarked(const Side *side) const
{
	const long i = SideIndex(side);
	return i >= 0 && Sides[size_t(i)] != 0;
}

bool HWDitherMarks::PlaneMarked(const Secplane *plane) const
{
	const long i = PlaneIndex(plane);
	return i >= 0 && Planes[size_t(i)] != 0;
}

bool HWDitherMarks::TakeSide(const Side *side)
{
	if (Count == 0) return false;
	const long i = SideIndex(side);
	if (i < 0 || !Sides[size_t(i)]) return false;
	Sides[size_t(i)] = 0;
	Count--;
	return true;
}

bool HWDitherMarks::TakePlane(const Secplane *plane)
{
	if (Count == 0) return false;
	const long i = PlaneIndex(plane);
	if (i < 0 || !Planes[size_t(i)]) return false;
	Planes[size_t(i)] = 0;
	Count--;
	return true;
}

HWDitherMarks &HW_DitherMarks()
{
	static HWDitherMarks marks;
	return marks;
}

void HW_TraceDitherOccluders(const FRenderViewpoint &vp, AActor *actor)
{
	if (actor == nullptr || actor->CurSector == nullptr || vp.ViewLevel == nullptr) return;
	if (HW_DitherMarks().MarkedLevel() != vp.ViewLevel) HW_DitherMarks().Reset(vp.ViewLevel);
	FLevelLocals *level = vp.ViewLevel;
	const AActor *camera = vp.ViewActor;
	DVector3 toActor = actor->pos - vp.Pos;
	if (camera != nullptr && camera->ViewPos != nullptr && (camera->ViewPos->ViewFlags & ViewPosOrthographic))
		toActor = (vp.CameraOrigin - vp.Pos) * 5;
	const double length = toActor.Length();
	const double distance = length - actor->radius;
	if (!(length > 0) || !(distance > 0) || !std::isfinite(length)) return;
	const DVector3 direction = toActor / length;
	const double yaw = vp.Yaw * M_PI / 180;
	const double sideX = std::sin(yaw) * actor->radius, sideY = std::cos(yaw) * actor->radius;
	DVector3 start = actor->pos - toActor;
	start.Z += actor->Height / 4;
	start.X -= sideX;
	start.Y += sideY;
	DitherTrace data{&HW_DitherMarks(), DVector3(), 0};
	auto trace = [&]
	{
		Subsector *render = nullptr;
		Subsector *sub = level->FindBothSubsectorsAt(start.X, start.Y, false, render);
		Sector *sector = render != nullptr ? render->sector : sub != nullptr ? sub->sector : nullptr;
		if (sector == nullptr) return;
		FTraceResults results;
		data.start = start;
		// The plane the trace ends on is its result, not a hit the callback saw.
		if (Trace(start, sector, direction, distance, 0, 0, actor, results, 0, DitherTraceCallback, &data) &&
		    (results.HitType == TRACE_HitFloor || results.HitType == TRACE_HitCeiling))
			MarkPlaneHit(*data.marks, results, results.HitType == TRACE_HitFloor);
	};
	for (int k = 0; k < 3; k++)
	{
		trace();
		start.Z += actor->Height / 2;
		trace();
		start.Z -= actor->Height / 2;
		start.X += sideX;
		start.Y -= sideY;
	}
}

namespace
{
	bool WatchesTracked(const AActor *camera)
	{
		return camera != nullptr && camera->ViewPos != nullptr &&
		       (camera->ViewPos->ViewFlags & ViewPosWatchesTracked) != 0;
	}

	AActor *ConsolePlayerBody()
	{
		return consoleplayer >= 0 && consoleplayer < MAXPLAYERS ? players[consoleplayer].mo : nullptr;
	}

	// The walk keeps this many candidates at most.
	constexpr size_t MaxDitherCandidates = 20;
} // namespace

void HW_MarkMainViewOccluders(const FRenderViewpoint &vp)
{
	HWDitherMarks &marks = HW_DitherMarks();
	if (!*r_dithertransparency || vp.ViewLevel == nullptr)
	{
		if (marks.MarkedLevel() != nullptr) marks.Reset(nullptr);
		return;
	}
	// Marks are sized for one level and name its records: another level's start afresh.
	if (marks.MarkedLevel() != vp.ViewLevel) marks.Reset(vp.ViewLevel);
	const AActor *camera = vp.ViewActor;
	if (!WatchesTracked(camera)) return;
	AActor *watched = camera->tracer;
	if (watched != nullptr && (watched->ObjectFlags & OF_Destroyed)) watched = nullptr;
	if (watched == nullptr) watched = ConsolePlayerBody();
	if (watched != nullptr && watched->CurSector != nullptr) HW_TraceDitherOccluders(vp, watched);
}

bool HW_CollectsDitherCandidates(const FRenderViewpoint &vp)
{
	return *r_dithertransparency && WatchesTracked(vp.ViewActor);
}

void HW_AddDitherCandidates(std::vector<AActor *> &candidates, const Sector *sector)
{
	for (FSecnode *node = sector->touching_renderthings;
	     node != nullptr && candidates.size() < MaxDitherCandidates; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || thing->IsDestroyed()) continue;
		const bool monster = (thing->flags3 & AF3_ISMONSTER) && !(thing->flags & AF1_CORPSE);
		if (!monster && !(thing->flags & AF1_MISSILE)) continue;
		// A thing reaching into several sectors is a candidate once.
		if (std::find(candidates.begin(), candidates.end(), thing) == candidates.end())
			candidates.push_back(thing);
	}
}

void HW_TraceDitherCandidates(const FRenderViewpoint &vp, const std::vector<AActor *> &candidates)
{
	HWDitherMarks &marks = HW_DitherMarks();
	if (candidates.empty() || marks.MarkedLevel() != vp.ViewLevel) return;
	AActor *body = ConsolePlayerBody();
	if (body == nullptr) return;
	// Whether a thing is hard to see does not matter to what hides it; and a sight check that
	// weighs it draws on the play's random numbers, which the renderer must leave alone.
	for (AActor *actor : candidates)
		if (actor != nullptr && !actor->IsDestroyed() && CheckSight(body, actor, SF_IGNOREVISIBILITY))
			HW_TraceDitherOccluders(vp, actor);
}
