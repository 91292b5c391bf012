// Pillars: the meeting height or the open positions, the speeds that make both planes arrive
// together, and the tic that moves both and puts a blocked plane back.

#include "simulation/world/pillars.h"

#include <cmath>

#include "simulation/world/interpolations.h"
#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqnodes.h"

// Closes an open sector by bringing its two planes together, or parts the planes of a closed one.
// EV_StartPillar picks the addressed sectors that suit the request and lets PillarPositions work
// out targets and speeds before any object exists, then copies them into a new DPillar. From there
// Tick drives both planes from those stored numbers without looking at the surroundings again,
// until both report arrival in the same tic. The pillar sits in the sector's floordata and
// ceilingdata and holds two interpolations, which OnDestroy releases.
IMPLEMENT_CLASS(DPillar, false, true)
IMPLEMENT_POINTERS_START(DPillar)
IMPLEMENT_POINTER(m_FloorInterpolation)
IMPLEMENT_POINTER(m_CeilingInterpolation)
IMPLEMENT_POINTERS_END

namespace
{
	// The targets are plane distances, comparable with a plane's D, not heights; Tick passes them
	// on unchanged.
	struct PillarSetup
	{
		double floorTarget = 0, ceilingTarget = 0;
		double floorSpeed = 0, ceilingSpeed = 0;
	};

	double DistAtCentre(const Sector *sec, const Secplane &plane, double height)
	{
		return PlaneDistAt(plane, sec->centerspot, height);
	}

	// The targets and speeds of a pillar; false when a height it needs cannot be measured.
	bool PillarPositions(const Sector *sec, int type, double speed, double height, double height2,
	                     PillarSetup &out)
	{
		const double f = sec->floorplane.ZatPoint(sec->centerspot);
		const double c = sec->ceilingplane.ZatPoint(sec->centerspot);
		double floorTravel, ceilingTravel;
		if (type == DPillar::pillarOpen)
		{
			// A height of 0 asks for the neighbours' level instead of a distance; height2 works
			// the same way for the ceiling.
			if (height != 0)
			{
				out.floorTarget = DistAtCentre(sec, sec->floorplane, f - height);
				floorTravel = height;
			}
			else
			{
				Vertex *spot = nullptr;
				const double low = sec->FindLowestFloorSurrounding(&spot);
				if (spot == nullptr || !IsMoverHeight(low)) return false;
				out.floorTarget = PlaneDistThrough(sec->floorplane, spot, low);
				// Travel is measured at the vertex that gave the neighbour's height, the same spot
				// the target passes through. On a sloped floor the centre could give a different
				// length, and the speeds would no longer match.
				floorTravel = sec->floorplane.ZatPoint(spot) - low;
			}
			if (height2 != 0)
			{
				out.ceilingTarget = DistAtCentre(sec, sec->ceilingplane, c + height2);
				ceilingTravel = height2;
			}
			else
			{
				Vertex *spot = nullptr;
				const double high = sec->FindHighestCeilingSurrounding(&spot);
				if (spot == nullptr || !IsMoverHeight(high)) return false;
				out.ceilingTarget = PlaneDistThrough(sec->ceilingplane, spot, high);
				ceilingTravel = high - sec->ceilingplane.ZatPoint(spot);
			}
		}
		else
		{
			// With the floor at 0 and the ceiling at 128, a height of 0 meets at 64 and a height
			// of 32 meets at 32.
			const double meet = height != 0 ? f + height : (f + c) / 2;
			out.floorTarget = DistAtCentre(sec, sec->floorplane, meet);
			out.ceilingTarget = DistAtCentre(sec, sec->ceilingplane, meet);
			floorTravel = meet - f;
			ceilingTravel = c - meet;
		}
		// Both travels 0 would divide 0 by 0: both planes then move at the given speed.
		if (floorTravel == 0 && ceilingTravel == 0)
			out.floorSpeed = out.ceilingSpeed = speed;
		else if (floorTravel > ceilingTravel)
		{
			out.floorSpeed = speed;
			out.ceilingSpeed = ceilingTravel * speed / floorTravel;
		}
		else
		{
			// The plane with the longer way gets the full speed and the other a share of it.
			// Travels of 32 and 96 at speed 2 give the floor 32 * 2 / 96 = 0.667, so both need 48
			// tics.
			out.floorSpeed = floorTravel * speed / ceilingTravel;
			out.ceilingSpeed = speed;
		}
		// Refuses a quotient that overflowed or divided by 0, such as a floor travel of -8 against
		// a ceiling travel of 0. The output is already written by then, so a caller must not use
		// it after false.
		return std::isfinite(out.floorSpeed) && std::isfinite(out.ceilingSpeed);
	}
} // namespace

void DPillar::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("floorspeed", m_FloorSpeed)("ceilingspeed", m_CeilingSpeed)("floortarget",
	                                                                                m_FloorTarget);
	arc("ceilingtarget", m_CeilingTarget)("crush", m_Crush)("hexencrush", m_Hexencrush);
	arc("interp_floor", m_FloorInterpolation)("interp_ceiling", m_CeilingInterpolation);
}

void DPillar::PostSerialize()
{
	Super::PostSerialize();
	ReclaimPlaneSlots(this, true, true);
}

void DPillar::OnDestroy()
{
	ReleaseInterpolationSlot(m_CeilingInterpolation);
	ReleaseInterpolationSlot(m_FloorInterpolation);
	Super::OnDestroy();
}

void DPillar::Tick()
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	const double oldFloor = sec->floorplane.D, oldCeiling = sec->ceilingplane.D;
	const bool build = m_Type == pillarBuild;
	const int r = sec->MoveFloor(m_FloorSpeed, m_FloorTarget, m_Crush, build ? 1 : -1, m_Hexencrush, false);
	const int s = sec->MoveCeiling(m_CeilingSpeed, m_CeilingTarget, m_Crush, build ? -1 : 1, m_Hexencrush);
	// Both planes must arrive in the same tic's calls. One that gets there first, say because the
	// other was blocked, is simply moved against its target again each tic until the other catches
	// up.
	if (r == MOVE_PastDestination && s == MOVE_PastDestination)
	{
		S_StopSectorSequence(sec, 1);
		Destroy();
		return;
	}
	// A blocked plane goes back to where the tic found it, to try again next tic.
	if (r == MOVE_Crushed) sec->MoveFloor(m_FloorSpeed, oldFloor, -1, -1, m_Hexencrush, false);
	if (s == MOVE_Crushed) sec->MoveCeiling(m_CeilingSpeed, oldCeiling, -1, 1, m_Hexencrush);
}

bool EV_StartPillar(FLevelLocals *level, int type, Line *line, int tag, int crush, bool hexencrush,
                    double speed, double height, double height2)
{
	if (level == nullptr || !std::isfinite(speed) || !std::isfinite(height) || !std::isfinite(height2))
		return false;
	bool started = false;
	ForEachAddressedSector(
	    level, tag, line,
	    [&](Sector *sec)
	    {
		    if (sec->PlaneMoving(SECTOR_FLOOR) || sec->PlaneMoving(SECTOR_CEILING)) return;
		    const bool closed =
		        sec->floorplane.ZatPoint(sec->centerspot) == sec->ceilingplane.ZatPoint(sec->centerspot);
		    // Building needs a gap and opening needs none, compared exactly at the centre. The
		    // return skips this sector only; the remaining ones are still tried.
		    if (type == DPillar::pillarBuild ? closed : !closed) return;
		    PillarSetup setup;
		    if (!PillarPositions(sec, type, speed, height, height2, setup)) return;
		    CreateSectorEffect<DPillar>(level,
		                                [&](DPillar *pillar)
		                                {
			                                pillar->InitEffect(sec);
			                                sec->floordata = sec->ceilingdata = pillar;
			                                // Here 1 selects the floor and 0 the ceiling, the
			                                // reverse of the part numbers in ChangeSectorHeight.
			                                pillar->m_FloorInterpolation = sec->SetInterpolation(1, true);
			                                pillar->m_CeilingInterpolation = sec->SetInterpolation(0, true);
			                                pillar->m_Type = uint32_t(type);
			                                pillar->m_Crush = crush;
			                                pillar->m_Hexencrush = hexencrush;
			                                pillar->m_FloorTarget = setup.floorTarget;
			                                pillar->m_CeilingTarget = setup.ceilingTarget;
			                                pillar->m_FloorSpeed = setup.floorSpeed;
			                                pillar->m_CeilingSpeed = setup.ceilingSpeed;
		                                });
		    S_StartMoverSequence(sec, 1, "Floor");
		    started = true;
	    });
	return started;
}
