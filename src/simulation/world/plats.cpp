// Platforms and lifts: the low and high positions of each platform type, DPlat's cycle of
// moving, waiting and stasis, and the start, stop and resume operations.

#include "simulation/world/plats.h"

#include <algorithm>
#include <cmath>

#include "framework/utility/random.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/records/levelmeshservice.h"

// Runs a floor between two stored plane distances as a small state machine. EV_StartPlat wakes
// stopped platforms of the tag for two of the types, then creates a DPlat on each addressed sector
// whose floor is idle and whose positions PlatPositions can measure. Tick moves the floor up or
// down, ArriveAtEnd turns an arrival into a wait or stasis, and Tick removes the types whose
// journey ends there. EV_StopPlats and ResumeStoppedPlats find platforms by tag and pass the
// interrupted state through m_OldStatus, so a stopped platform keeps its positions and its
// remaining count.
IMPLEMENT_CLASS(DPlat, false, false)

namespace
{

	// A perpetual platform starts down on an even draw and up on an odd one.
	FNamedRNG pr_doplat("DoPlat");

	// The name used when a platform turns round or leaves a wait. Only the stone lift keeps
	// "Floor" here; the other types of StartsAsFloor use it for their first move alone.
	const char *MoveSound(const DPlat *plat)
	{
		return plat->m_Type == DPlat::platDownWaitUpStayStone ? "Floor" : "Platform";
	}

	// The types that grind like a floor from their first move: 2, 5, 6, 7, 8 and 12.
	bool StartsAsFloor(int type)
	{
		switch (type)
		{
		case DPlat::platDownWaitUpStayStone:
		case DPlat::platDownByValue:
		case DPlat::platUpByValue:
		case DPlat::platUpByValueStay:
		case DPlat::platRaiseAndStay:
		case DPlat::platRaiseAndStayLockout:
			return true;
		default:
			return false;
		}
	}

	// A floor height measured at `spot` as the floor plane's D; false for a "none" answer.
	bool FloorDist(const Sector *sec, const Vertex *spot, double height, double &dist)
	{
		if (spot == nullptr || !IsMoverHeight(height)) return false;
		dist = PlaneDistThrough(sec->floorplane, spot, height);
		return true;
	}

	double CentreDist(const Sector *sec, double height)
	{
		return PlaneDistAt(sec->floorplane, sec->centerspot, height);
	}

	// Where a platform type moves between, and how it starts.
	struct PlatSetup
	{
		// Plane distances, not heights. D grows as the floor sinks: a flat floor at height 64 has
		// D -64, so low holds the greater number of the two.
		double low = 0, high = 0;
		uint32_t status = DPlat::up;
		int crush = -1;
		bool clearSpecial = false;
	};

	// The low and high positions and the start of a platform type; false when a position the
	// type needs cannot be measured (a query answering "none").
	bool PlatPositions(const Sector *sec, int type, double height, int lip, PlatSetup &out)
	{
		const double start = sec->floorplane.D;
		Vertex *spot = nullptr;
		// Both ends begin at the present floor, so a type that measures only one end has its
		// starting place as the other.
		out.low = out.high = start;
		auto measure = [&](double h, double &dist)
		{
			const bool ok = FloorDist(sec, spot, h, dist);
			// Cleared after each use, so that a second query finding nothing cannot pass with the
			// vertex of the first.
			spot = nullptr;
			return ok;
		};
		switch (type)
		{
		case DPlat::platPerpetualRaise:
			if (!measure(sec->FindLowestFloorSurrounding(&spot) + lip, out.low)) return false;
			if (!measure(sec->FindHighestFloorSurrounding(&spot), out.high)) return false;
			// The larger D is the lower floor, so this keeps the low end from lying above the
			// start. From a floor at 64 (D -64), a neighbour at 0 with lip 8 gives D -8 and is
			// kept; a neighbour at 80 with lip 0 gives -80 and is replaced by -64.
			out.low = std::max(out.low, start);
			out.high = std::min(out.high, start);
			// Drawn only after both measurements succeed, so a refused sector uses up no random
			// number.
			out.status = (pr_doplat.GenRand32() & 1) ? DPlat::up : DPlat::down;
			break;
		case DPlat::platDownWaitUpStay:
		case DPlat::platDownWaitUpStayStone:
			if (!measure(sec->FindLowestFloorSurrounding(&spot) + lip, out.low)) return false;
			out.low = std::max(out.low, start);
			out.status = DPlat::down;
			break;
		case DPlat::platUpWaitDownStay:
			if (!measure(sec->FindHighestFloorSurrounding(&spot), out.high)) return false;
			out.high = std::min(out.high, start);
			break;
		case DPlat::platUpNearestWaitDownStay:
			if (!measure(sec->FindNextHighestFloor(&spot), out.high)) return false;
			out.high = std::min(out.high, start);
			break;
		case DPlat::platDownByValue:
			out.low = CentreDist(sec, sec->floorplane.ZatPoint(sec->centerspot) - height);
			out.status = DPlat::down;
			break;
		case DPlat::platUpByValue:
		case DPlat::platUpByValueStay:
			out.high = CentreDist(sec, sec->floorplane.ZatPoint(sec->centerspot) + height);
			break;
		case DPlat::platRaiseAndStay:
		case DPlat::platRaiseAndStayLockout:
			if (!measure(sec->FindNextHighestFloor(&spot), out.high)) return false;
			out.clearSpecial = true;
			break;
		case DPlat::platToggle:
			if (!measure(sec->FindLowestCeilingPoint(&spot), out.low)) return false;
			// A crush other than -1 keeps the rising toggle from turning back when it is blocked;
			// Tick leaves it going up and tries again.
			out.crush = 10;
			out.status = DPlat::down;
			break;
		case DPlat::platDownToNearestFloor:
			if (!measure(sec->FindNextLowestFloor(&spot) + lip, out.low)) return false;
			out.status = DPlat::down;
			break;
		case DPlat::platDownToLowestCeiling:
			if (!measure(sec->FindLowestCeilingSurrounding(&spot), out.low)) return false;
			out.low = std::max(out.low, start);
			out.status = DPlat::down;
			break;
		default:
			break;
		}
		return true;
	}
} // namespace

bool FloorCarriedByLift(Sector *sector)
{
	// The floor slot can hold another kind of effect, so the class test has to come before the
	// cast.
	DThinker *effect = sector->GetFloorData();
	return effect != nullptr && effect->IsKindOf(RUNTIME_CLASS(DPlat)) &&
	       static_cast<DPlat *>(effect)->IsLift();
}

void DPlat::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("speed", m_Speed)("low", m_Low)("high", m_High)("wait", m_Wait)("count", m_Count);
	arc("status", m_Status)("oldstatus", m_OldStatus)("crush", m_Crush)("tag", m_Tag);
}

void DPlat::StartPlatSound(const char *name)
{
	S_StartMoverSequence(m_Sector, 1, name);
}

bool DPlat::ArriveAtEnd()
{
	S_StopSectorSequence(m_Sector, 1);
	// The toggle records the direction it has just finished, which ResumeStoppedPlats later
	// reverses. Returning false makes Tick skip its removal list, so the object survives to be
	// woken.
	if (m_Type == platToggle)
	{
		m_OldStatus = m_Status;
		m_Status = in_stasis;
		return false;
	}
	m_Status = waiting;
	m_Count = m_Wait;
	return true;
}

void DPlat::Tick()
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	switch (m_Status)
	{
	case up:
	{
		const int res = sec->MoveFloor(m_Speed, m_High, m_Crush, 1, false, false);
		if (res == MOVE_Crushed && m_Crush == -1)
		{
			m_Count = m_Wait;
			m_Status = down;
			StartPlatSound(MoveSound(this));
		}
		else if (res == MOVE_PastDestination)
		{
			if (!ArriveAtEnd()) break;
			switch (m_Type)
			{
			case platRaiseAndStayLockout:
				// Only the lockout type leaves its floor marked busy, and only on reaching the
				// top; it is then removed like the others below.
				sec->planes[SECTOR_FLOOR].Flags |= PLANEF_BUSY;
				[[fallthrough]];
			case platDownWaitUpStay:
			case platDownWaitUpStayStone:
			case platDownByValue:
			case platUpByValueStay:
			case platRaiseAndStay:
			case platDownToNearestFloor:
			case platDownToLowestCeiling:
				Destroy();
				break;
			default:
				break;
			}
		}
		break;
	}
	case down:
	{
		// The descent passes crush -1 whatever m_Crush holds, so the toggle's 10 counts only on
		// the way up.
		const int res = sec->MoveFloor(m_Speed, m_Low, -1, -1, false, false);
		if (res == MOVE_PastDestination)
		{
			if (!ArriveAtEnd()) break;
			switch (m_Type)
			{
			case platUpWaitDownStay:
			case platUpNearestWaitDownStay:
			case platUpByValue:
			case platUpByValueStay:
			case platRaiseAndStay:
			case platRaiseAndStayLockout:
				Destroy();
				break;
			default:
				break;
			}
			break;
		}
		if (res == MOVE_Crushed && m_Crush < 0 && m_Type != platToggle)
		{
			m_Status = up;
			m_Count = m_Wait;
			StartPlatSound(MoveSound(this));
		}
		// A raise-and-stay platform turned back by an obstacle is removed, so that it can be
		// started again.
		if (m_Type == platUpByValueStay || m_Type == platRaiseAndStay || m_Type == platRaiseAndStayLockout)
			Destroy();
		break;
	}
	case waiting:
		// A count of 3 ends the wait on the third tic. A count of 0 never runs out, so a platform
		// that arrives with a delay of 0 stays where it is.
		if (m_Count > 0 && --m_Count == 0)
		{
			// The direction comes from where the floor stands, not from the last move: exactly at
			// m_Low it goes up, anywhere else down.
			m_Status = sec->floorplane.D != m_Low ? down : up;
			if (m_Type == platToggle)
				S_StartSectorSequenceByName(sec, 1, "Silence", 0);
			else
				StartPlatSound(MoveSound(this));
		}
		break;
	default:
		break;
	}
}

bool EV_StartPlat(FLevelLocals *level, int tag, Line *line, int type, double height, double speed, int delay,
                  int lip, int change)
{
	if (level == nullptr || !std::isfinite(height) || !std::isfinite(speed)) return false;
	bool result = false;
	if (tag != 0)
	{
		if (type == DPlat::platPerpetualRaise) ResumeStoppedPlats(level, tag);
		if (type == DPlat::platToggle)
		{
			ResumeStoppedPlats(level, tag);
			// A tagged toggle reports success even if no sector below starts a new platform.
			result = true;
		}
	}
	ForEachAddressedSector(
	    level, tag, line,
	    [&](Sector *sec)
	    {
		    if (sec->PlaneMoving(SECTOR_FLOOR)) return;
		    PlatSetup setup;
		    // Measured before the platform is created, so a refusal leaves the sector without an
		    // effect and with its texture and special unchanged.
		    if (!PlatPositions(sec, type, height, lip, setup)) return;
		    DPlat *plat = CreateSectorEffect<DPlat>(level, [&](DPlat *p) { p->InitMovingFloor(sec); });
		    auto StartPlatSound = [plat](const char *name) { plat->StartPlatSound(name); };
		    plat->m_Type = uint32_t(type);
		    plat->m_Crush = -1;
		    plat->m_Tag = tag;
		    plat->m_Speed = speed;
		    plat->m_Wait = delay;
		    plat->m_Low = sec->floorplane.D;
		    if (change != 0)
		    {
			    if (line != nullptr && line->sidedef[0] != nullptr && line->sidedef[0]->sector != nullptr)
			    {
				    FTexHandle texture = line->sidedef[0]->sector->GetTexture(SECTOR_FLOOR);
				    if (sec->GetTexture(SECTOR_FLOOR) != texture)
				    {
					    sec->SetTexture(SECTOR_FLOOR, texture);
					    LevelMeshUpdates->NotifyFloorTextureChanged(sec);
					    PlaySimService->AdjustFloorClip(sec);
				    }
			    }
			    // Any change value other than 0 copies the floor texture of the line's front
			    // sector; 1 also clears the special, even when there is no line to copy from.
			    if (change == 1) ClearSectorSpecial(sec);
		    }
		    if (type <= DPlat::platRaiseAndStayLockout)
		    {
			    plat->m_Low = setup.low;
			    plat->m_High = setup.high;
			    plat->m_Status = setup.status;
			    plat->m_Crush = setup.crush;
			    if (setup.clearSpecial) ClearSectorSpecial(sec);
			    if (type == DPlat::platToggle)
				    S_StartSectorSequenceByName(sec, 1, "Silence", 0);
			    else
				    StartPlatSound(StartsAsFloor(type) ? "Floor" : "Platform");
		    }
		    else
			    plat->m_High = sec->floorplane.D; // no such type: it stays where it is
		    result = true;
	    });
	return result;
}

void ResumeStoppedPlats(FLevelLocals *level, int tag)
{
	TThinkerIterator<DPlat> it(level);
	while (DPlat *plat = it.Next())
	{
		// Platforms still moving or waiting are passed over, so waking a tag twice does not
		// reverse a toggle already under way.
		if (plat->m_Tag != tag || plat->m_Status != DPlat::in_stasis) continue;
		if (plat->m_Type == DPlat::platToggle)
			plat->m_Status = plat->m_OldStatus == DPlat::up ? DPlat::down : DPlat::up;
		else
			plat->m_Status = plat->m_OldStatus;
	}
}

void EV_StopPlats(FLevelLocals *level, int tag, bool remove)
{
	if (level == nullptr) return;
	TThinkerIterator<DPlat> it(level);
	while (DPlat *plat = it.Next())
	{
		// Stopping a platform twice would store in_stasis as its old status, and resuming would
		// then leave it stopped. The same test means that remove does not touch platforms already
		// in stasis.
		if (plat->m_Tag != tag || plat->m_Status == DPlat::in_stasis) continue;
		if (remove)
			plat->Destroy();
		else
		{
			plat->m_OldStatus = plat->m_Status;
			plat->m_Status = DPlat::in_stasis;
		}
	}
}
