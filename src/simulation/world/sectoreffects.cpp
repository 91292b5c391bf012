// The sector-effect base classes and the two plane moves every mover calls once per tic. The
// moves carry the whole crush logic: move the plane, let the play simulation re-fit the things
// in the sector, and keep or undo the move by the crush settings.

#include "simulation/world/sectoreffects.h"

#include "simulation/records/compatflags.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/world/midtextures.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/levelpointers.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"

IMPLEMENT_CLASS(DSectorEffect, false, false)
IMPLEMENT_CLASS(DMover, false, true)
IMPLEMENT_POINTERS_START(DMover)
IMPLEMENT_POINTER(interpolation)
IMPLEMENT_POINTERS_END
IMPLEMENT_CLASS(DMovingFloor, false, false)
IMPLEMENT_CLASS(DMovingCeiling, false, false)

// compat_floormove: planes pass through each other.

void DSectorEffect::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, m_Sector);
}

void DSectorEffect::OnDestroy()
{
	if (m_Sector != nullptr)
	{
		for (DThinker **slot : {&m_Sector->floordata, &m_Sector->ceilingdata, &m_Sector->lightingdata})
			if (*slot == this || (*slot != nullptr && (*slot)->IsDestroyed())) *slot = nullptr;
	}
	Super::OnDestroy();
}

void DSectorEffect::PostSerialize()
{
	Super::PostSerialize();
	if (m_Sector == nullptr || m_Sector->Level == nullptr) return;
	// The loader has just appended the thinker, so the next one is its list's sentinel.
	const FThinkerLists &lists = m_Sector->Level->Thinkers;
	for (int statnum : {STAT_TRAVELLING, STAT_STATIC})
		if (NextThinker == lists.Thinkers[statnum].Sentinel ||
		    NextThinker == lists.FreshThinkers[statnum].Sentinel)
		{
			Destroy();
			return;
		}
}

void DMover::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("interpolation", interpolation);
}

void DMover::OnDestroy()
{
	ReleaseInterpolation();
	Super::OnDestroy();
}

void DMover::ReleaseInterpolation(bool force)
{
	if (interpolation != nullptr && !interpolation->IsDestroyed()) interpolation->DelRef(force);
	interpolation = nullptr;
}

void DMovingFloor::InitMovingFloor(Sector *sector)
{
	InitEffect(sector);
	sector->floordata = this;
	interpolation = sector->SetInterpolation(1, true);
}

void DMovingCeiling::InitMovingCeiling(Sector *sector, bool interpolate)
{
	InitEffect(sector);
	sector->ceilingdata = this;
	if (interpolate) interpolation = sector->SetInterpolation(0, true);
}

bool ReclaimPlaneSlots(DMover *mover, bool floor, bool ceiling)
{
	if (mover->IsDestroyed()) return false;
	Sector *sector = mover->m_Sector;
	if (sector == nullptr)
	{
		mover->Destroy();
		return false;
	}
	auto reclaim = [mover](DThinker *&slot)
	{
		if (slot == nullptr || slot->IsDestroyed()) slot = mover;
	};
	if (floor) reclaim(sector->floordata);
	if (ceiling) reclaim(sector->ceilingdata);
	return true;
}

void DMovingFloor::PostSerialize()
{
	Super::PostSerialize();
	ReclaimPlaneSlots(this, true, false);
}

void DMovingCeiling::PostSerialize()
{
	Super::PostSerialize();
	ReclaimPlaneSlots(this, false, true);
}

namespace
{
	// The sector's own vertex list names each vertex once and spares the walk through its lines,
	// which is most of a busy tic's memory traffic; a sector without extended data has only the
	// lines.
	void MarkVerticesDirty(Sector *sector)
	{
		if (sector->e != nullptr && sector->e->sectorVertices.Size() != 0)
		{
			for (Vertex *v : sector->e->sectorVertices)
				v->heightsDirty = true;
			return;
		}
		for (int i = 0; i < sector->linecount; i++)
		{
			sector->Lines[i]->v1->heightsDirty = true;
			sector->Lines[i]->v2->heightsDirty = true;
		}
	}
} // namespace

void PlaneGeometryChanged(Sector *sector)
{
	MarkVerticesDirty(sector);
	if (sector->e != nullptr)
	{
		// The sectors taking their heights from this one, and those using it as a 3D floor's
		// model, show its planes too.
		for (Sector *user : sector->e->fakeFloorSectors)
			MarkVerticesDirty(user);
		for (Sector *target : sector->e->attached)
			MarkVerticesDirty(target);
	}
	sector->CheckOverlap();
}

void FollowPlaneMove(Sector *sector, int part, double change)
{
	const double texz = sector->GetPlaneTexZ(part);
	sector->SetPlaneTexZ(part, texz + change);
	if (sector->GetPlaneTexZ(part) != texz) LevelMeshUpdates->NotifyPlaneTexZChanged(sector);
	PlaneGeometryChanged(sector);
}

namespace
{
	// What rides on a plane: 3D middle textures and the linked sectors. A refused move is undone
	// when asked.
	bool MoveAttachedPlanes(Sector *sector, int crush, double move, int part, bool resetfailed, bool instant)
	{
		const bool ceiling = part != SECTOR_FLOOR;
		if (!Scroll3dMidtex(sector, crush, ceiling, instant, move) && resetfailed)
		{
			Scroll3dMidtex(sector, crush, ceiling, instant, -move);
			return false;
		}
		if (!sector->MoveLinkedSectors(crush, ceiling, instant, move) && resetfailed)
		{
			sector->MoveLinkedSectors(crush, ceiling, instant, -move);
			Scroll3dMidtex(sector, crush, ceiling, instant, -move);
			return false;
		}
		return true;
	}

	// A move that stays; a floor's things are clipped to its new height.
	void FinishPlaneMove(Sector *sector, int part, double change)
	{
		FollowPlaneMove(sector, part, change);
		if (part == SECTOR_FLOOR) PlaySimService->AdjustFloorClip(sector);
	}

	// One plane's move. `towards` is the direction in which a crushing plane pushes on (floor
	// up, ceiling down); `exactHold` lets a crushing ceiling keep a blocked final step that was
	// exactly one full step.
	int MovePlane(Sector *sector, int part, double speed, double dest, int crush, int direction,
	              bool hexencrush, bool instant)
	{
		Secplane &plane = part == SECTOR_FLOOR ? sector->floorplane : sector->ceilingplane;
		const bool up = direction == 1;
		const double lastpos = plane.D;
		const double movedest = up ? lastpos - plane.normal.Z * speed : lastpos + plane.normal.Z * speed;
		const bool towards = part == SECTOR_FLOOR ? up : !up;
		const bool keepsCrushing = crush >= 0 && !hexencrush;
		auto putBack = [&](double amount)
		{
			plane.D = lastpos;
			PlaySimService->ChangeSectorHeight(sector, crush, part, true, instant, -amount);
			MoveAttachedPlanes(sector, crush, -amount, part, false, instant);
		};

		// The final step: for a floor D falls going up; for a ceiling D rises going up.
		const bool final = part == SECTOR_FLOOR ? (up ? movedest <= dest : movedest >= dest)
		                                        : (up ? movedest >= dest : dest >= movedest);
		if (final)
		{
			const double move = (dest - lastpos) * plane.negiC;
			if (!MoveAttachedPlanes(sector, crush, move, part, true, instant)) return MOVE_Crushed;
			plane.D = dest;
			const bool blocked =
			    PlaySimService->ChangeSectorHeight(sector, crush, part, false, instant, move);
			const bool hold = part == SECTOR_CEILING && !up && keepsCrushing && dest == movedest;
			if (blocked && !hold)
				putBack(move);
			else
				FinishPlaneMove(sector, part, move);
			return MOVE_PastDestination;
		}

		const double step = up ? speed : -speed;
		if (!MoveAttachedPlanes(sector, crush, step, part, true, instant)) return MOVE_Crushed;
		plane.D = movedest;
		if (!PlaySimService->ChangeSectorHeight(sector, crush, part, false, instant, step))
		{
			FinishPlaneMove(sector, part, step);
			return MOVE_Moved;
		}
		if (towards && keepsCrushing)
			FinishPlaneMove(sector, part, step);
		else
			putBack(step);
		return MOVE_Crushed;
	}

	// Whether a plane moving towards `opposite` stops at it: not past a slope, not through a
	// linked portal (the space goes on beyond it), not with compat_floormove.
	bool PlanesMayMeet(const Sector *sector, int opposite)
	{
		return !sector->floorplane.isSlope() && !sector->ceilingplane.isSlope() &&
		       !sector->PortalIsLinked(opposite) &&
		       (sector->Level == nullptr || !(sector->Level->compatflags2 & COMPATF2_FLOORMOVE));
	}
} // namespace

int Sector::MoveFloor(double speed, double dest, int crush, int direction, bool hexencrush, bool instant)
{
	if (direction != 1 && direction != -1) return MOVE_Moved;
	// A rising floor stops at a level ceiling.
	if (direction == 1 && PlanesMayMeet(this, SECTOR_CEILING) && -dest > ceilingplane.D)
		dest = -ceilingplane.D;
	return MovePlane(this, SECTOR_FLOOR, speed, dest, crush, direction, hexencrush, instant);
}

int Sector::MoveCeiling(double speed, double dest, int crush, int direction, bool hexencrush)
{
	if (direction != 1 && direction != -1) return MOVE_Moved;
	// A lowering ceiling stops at a level floor.
	if (direction == -1 && PlanesMayMeet(this, SECTOR_FLOOR) && dest < -floorplane.D) dest = -floorplane.D;
	return MovePlane(this, SECTOR_CEILING, speed, dest, crush, direction, hexencrush, false);
}

void RemovePlaneEffects(FLevelLocals *level, int tag, Line *line, int pos)
{
	ForEachAddressedSector(level, tag, line,
	                       [&](Sector *sec)
	                       {
		                       DThinker *effect =
		                           pos == SECTOR_FLOOR ? sec->GetFloorData() : sec->GetCeilingData();
		                       if (effect == nullptr) return;
		                       S_StopSectorSequence(sec, pos == SECTOR_FLOOR ? 1 : 2);
		                       effect->Destroy();
		                       (pos == SECTOR_FLOOR ? sec->floordata : sec->ceilingdata) = nullptr;
	                       });
}
