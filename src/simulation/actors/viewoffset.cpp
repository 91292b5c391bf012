#include "simulation/actors/viewoffset.h"

#include <algorithm>
#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/actors/actorspawn.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/records/viewposition.h"

FRenderViewpoint ScreenViewpoint;

namespace
{
	constexpr int RENDERMODE_HARDWARE = 4;
	// How far in front of what the offset ran into the view stays, so the near plane does not
	// cut into the wall.
	constexpr double WALL_CLEARANCE = 5;

	// The same formula as the trace's own direction angle, so a trace that turns nowhere turns the
	// view by exactly nothing.
	double DirectionAngle(const DVector3 &v)
	{
		return VectorAngle(v.X, v.Y);
	}

	bool MovesStraight(const FRenderViewpoint &vp)
	{
		const AActor *actor = vp.ViewActor;
		if (actor == nullptr || actor->ViewPos == nullptr) return false;
		if (!(actor->ViewPos->ViewFlags & VIEWPOS_ALLOWOUTSIDE)) return false;
		return GameRuleInt("vid_rendermode") == RENDERMODE_HARDWARE;
	}

	// The camera's view-position flags; an object on its way out is let go of and counts as none.
	int32_t LiveViewFlags(AActor *camera)
	{
		if (camera == nullptr || camera->ViewPos == nullptr) return 0;
		if (camera->ViewPos->IsDestroyed())
		{
			camera->ViewPos = nullptr;
			return 0;
		}
		return camera->ViewPos->ViewFlags;
	}
} // namespace

bool FRenderViewpoint::UsesCameraSector() const
{
	return (LiveViewFlags(ViewActor) & VIEWPOS_ALLOWOUTSIDE) != 0;
}

bool FRenderViewpoint::UsesOrthoProjection() const
{
	return (LiveViewFlags(ViewActor) & VIEWPOS_ORTHOGRAPHIC) != 0;
}

int PassViewPlanePortals(FRenderViewpoint &vp, int plane, DVector2 *moved)
{
	if (vp.sector == nullptr) return 0;
	// A group already entered ends the walk: portals that lead back into each other would
	// otherwise hold the point for ever.
	FVisitedPortalGroups visited(vp.sector->PortalGroup);
	FPlanePassage passage;
	int crossed = 0;
	while (vp.sector != nullptr && PlanePortalPassage(vp.sector, plane, passage) &&
	       (plane == SECTOR_FLOOR ? vp.Pos.Z < passage.planeZ : vp.Pos.Z > passage.planeZ))
	{
		if (passage.destination == nullptr || !visited.Enter(passage.destination->PortalGroup)) break;
		vp.Pos.X += passage.displacement.X;
		vp.Pos.Y += passage.displacement.Y;
		if (moved != nullptr) *moved += passage.displacement;
		vp.sector = passage.destination;
		crossed++;
	}
	return crossed;
}

void MoveViewPoint(FRenderViewpoint &vp, const DVector3 &direction, double distance)
{
	if (!std::isfinite(distance) || !(distance > 0) || vp.sector == nullptr) return;
	if (!std::isfinite(direction.X) || !std::isfinite(direction.Y) || !std::isfinite(direction.Z)) return;
	FLevelLocals *level = vp.ViewLevel != nullptr ? vp.ViewLevel : vp.sector->Level;
	const double angle = DirectionAngle(direction);

	if (MovesStraight(vp))
	{
		vp.Pos += direction * distance;
		vp.sector = level->PointInSector(vp.Pos.X, vp.Pos.Y);
		return;
	}

	FTraceResults res;
	if (Trace(vp.Pos, vp.sector, direction, distance, 0, 0, nullptr, res))
	{
		vp.Pos = res.HitPos - res.HitVector * std::min(res.Distance, WALL_CLEARANCE);
		vp.sector = level->PointInSector(vp.Pos.X, vp.Pos.Y);
	}
	else
	{
		vp.Pos = res.HitPos;
		vp.sector = res.HitSector != nullptr ? res.HitSector : level->PointInSector(vp.Pos.X, vp.Pos.Y);
	}
	vp.Yaw += NormalizedAngle(res.SrcAngleFromTarget - angle);

	if (direction.Z < 0)
		PassViewPlanePortals(vp, SECTOR_FLOOR);
	else if (direction.Z > 0)
		PassViewPlanePortals(vp, SECTOR_CEILING);
}
