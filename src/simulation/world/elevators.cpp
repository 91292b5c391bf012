// Elevators: the destinations of each type, and the tic that moves the leading plane first and
// puts it back when the other one is blocked, so that the planes never pass each other.

#include "simulation/world/elevators.h"

#include <cmath>

#include "simulation/world/interpolations.h"
#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqnodes.h"

// Moves a sector's floor and ceiling by the same height change, as one mover that sits in both of
// the sector's plane slots. EV_StartElevator asks ElevatorDestination for a direction and two
// plane distances, and creates the mover with them once both heights have passed their checks.
// Tick then works from those stored values alone and never measures the surroundings again. A
// plane's D falls as the plane rises, so a flat floor at height 64 has D -64, and the comparisons
// of D here read the opposite way to heights.
IMPLEMENT_CLASS(DElevator, false, true)
IMPLEMENT_POINTERS_START(DElevator)
IMPLEMENT_POINTER(m_FloorInterpolation)
IMPLEMENT_POINTER(m_CeilingInterpolation)
IMPLEMENT_POINTERS_END

void DElevator::InitElevator(Sector *sector)
{
	InitEffect(sector);
	sector->floordata = sector->ceilingdata = this;
	// The first argument picks the plane: 1 is the floor and 0 the ceiling. Swapping them would
	// cross the two stored pointers.
	m_FloorInterpolation = sector->SetInterpolation(1, true);
	m_CeilingInterpolation = sector->SetInterpolation(0, true);
}

void DElevator::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("direction", m_Direction)("floordestdist", m_FloorDestDist);
	arc("ceilingdestdist", m_CeilingDestDist)("speed", m_Speed);
	arc("interp_floor", m_FloorInterpolation)("interp_ceiling", m_CeilingInterpolation);
}

void DElevator::PostSerialize()
{
	// The slots in the sector must point back at this mover after a load, since Tick compares them
	// with itself before clearing them.
	Super::PostSerialize();
	ReclaimPlaneSlots(this, true, true);
}

void DElevator::OnDestroy()
{
	ReleaseInterpolationSlot(m_FloorInterpolation);
	ReleaseInterpolationSlot(m_CeilingInterpolation);
	Super::OnDestroy();
}

// The leading plane moves away from the other one, so the gap widens for a moment instead of
// closing: the floor leads on the way down, the ceiling on the way up. If the leader is blocked,
// nothing has moved and the same step is tried again next tic.
void DElevator::Tick()
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	const double oldFloor = sec->floorplane.D, oldCeiling = sec->ceilingplane.D;
	int result;
	if (m_Direction < 0)
	{
		if (sec->MoveFloor(m_Speed, m_FloorDestDist, -1, m_Direction, false, false) == MOVE_Crushed) return;
		result = sec->MoveCeiling(m_Speed, m_CeilingDestDist, -1, m_Direction, false);
		if (result == MOVE_Crushed)
		{
			// The undo runs at the same speed towards the height saved at the start of the tic. A
			// flat floor at 64 with speed 8 goes to 56, and returns to 64 when the ceiling is
			// blocked. Without it the gap would grow with each blocked tic.
			sec->MoveFloor(m_Speed, oldFloor, -1, -m_Direction, false, false);
			return;
		}
	}
	else
	{
		if (sec->MoveCeiling(m_Speed, m_CeilingDestDist, -1, m_Direction, false) == MOVE_Crushed) return;
		result = sec->MoveFloor(m_Speed, m_FloorDestDist, -1, m_Direction, false, false);
		if (result == MOVE_Crushed)
		{
			sec->MoveCeiling(m_Speed, oldCeiling, -1, -m_Direction, false);
			return;
		}
	}
	// The result is that of the trailing plane, so the elevator ends once the second plane has
	// arrived as well.
	if (result == MOVE_PastDestination)
	{
		S_StopSectorSequence(sec, 1);
		// A slot is cleared only while it still holds this mover, so an effect that has taken it
		// since is left alone.
		if (sec->floordata == this) sec->floordata = nullptr;
		if (sec->ceilingdata == this) sec->ceilingdata = nullptr;
		Destroy();
	}
}

namespace
{
	struct ElevatorTarget
	{
		int direction = 0;
		double floorDest = 0, ceilingDest = 0;
	};

	// The floor's height `floor` at `spot`, with the ceiling the present gap above it there.
	bool TargetAtSpot(const Sector *sec, const Vertex *spot, double floor, ElevatorTarget &out)
	{
		// A null spot means the query found no height to go to, so there is nowhere to measure the
		// planes.
		if (spot == nullptr || !IsMoverHeight(floor)) return false;
		// The gap is measured at the same spot as the target, which matters for sloped planes.
		// With the floor at 0, the ceiling at 128 and a target of 64, the ceiling goes to 192.
		const double gap = sec->ceilingplane.ZatPoint(spot) - sec->floorplane.ZatPoint(spot);
		out.floorDest = PlaneDistThrough(sec->floorplane, spot, floor);
		out.ceilingDest = PlaneDistThrough(sec->ceilingplane, spot, floor + gap);
		return IsMoverHeight(floor + gap);
	}

	bool ElevatorDestination(const Sector *sec, int type, const Line *line, double height,
	                         ElevatorTarget &out)
	{
		Vertex *spot = nullptr;
		switch (type)
		{
		case DElevator::ElevatorToNextHigherFloor:
		{
			out.direction = 1;
			const double floor = sec->FindNextHighestFloor(&spot);
			return TargetAtSpot(sec, spot, floor, out);
		}
		case DElevator::ElevatorToNextLowerFloor:
		{
			out.direction = -1;
			const double floor = sec->FindNextLowestFloor(&spot);
			return TargetAtSpot(sec, spot, floor, out);
		}
		case DElevator::ElevatorToLineFloor:
		{
			// The line itself is known to exist here, because EV_StartElevator turns this type
			// away without one.
			if (line->frontsector == nullptr) return false;
			if (!TargetAtSpot(sec, line->v1, line->frontsector->floorplane.ZatPoint(line->v1), out))
				return false;
			// A larger D is a lower floor. From height 0 (D 0), a target of -32 has D 32 and gives
			// -1, while a target of 64 has D -64 and gives 1. Equal heights also give 1.
			out.direction = sec->floorplane.D < out.floorDest ? -1 : 1;
			return true;
		}
		case DElevator::ElevatorRaiseByValue:
		case DElevator::ElevatorLowerByValue:
		{
			const double by = type == DElevator::ElevatorRaiseByValue ? height : -height;
			out.direction = type == DElevator::ElevatorRaiseByValue ? 1 : -1;
			// No neighbour is involved, so the sector's centre serves as the measuring point, and
			// both planes shift by the same signed amount.
			const double floor = sec->floorplane.ZatPoint(sec->centerspot) + by;
			const double ceiling = sec->ceilingplane.ZatPoint(sec->centerspot) + by;
			out.floorDest = PlaneDistAt(sec->floorplane, sec->centerspot, floor);
			out.ceilingDest = PlaneDistAt(sec->ceilingplane, sec->centerspot, ceiling);
			return IsMoverHeight(floor) && IsMoverHeight(ceiling);
		}
		default:
			// An unknown type holds both planes without moving them.
			return true;
		}
	}
} // namespace

bool EV_StartElevator(FLevelLocals *level, Line *line, int type, int tag, double speed, double height)
{
	if (level == nullptr || !std::isfinite(speed) || !std::isfinite(height)) return false;
	if (type == DElevator::ElevatorToLineFloor && line == nullptr) return false;
	bool started = false;
	ForEachAddressedSector(level, tag, line,
	                       [&](Sector *sec)
	                       {
		                       if (sec->PlaneMoving(SECTOR_FLOOR) || sec->GetCeilingData() != nullptr) return;
		                       ElevatorTarget target;
		                       // The destination is settled before anything is created, so a
		                       // refused sector keeps its slots and gets no sound.
		                       if (!ElevatorDestination(sec, type, line, height, target)) return;
		                       CreateSectorEffect<DElevator>(level,
		                                                     [&](DElevator *elevator)
		                                                     {
			                                                     elevator->InitElevator(sec);
			                                                     elevator->m_Type = uint32_t(type);
			                                                     elevator->m_Speed = speed;
			                                                     elevator->m_Direction = target.direction;
			                                                     elevator->m_FloorDestDist = target.floorDest;
			                                                     elevator->m_CeilingDestDist =
			                                                         target.ceilingDest;
		                                                     });
		                       S_StartMoverSequence(sec, 1, "Floor");
		                       started = true;
	                       });
	return started;
}
