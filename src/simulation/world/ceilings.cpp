// Ceilings and crushers: the destination of each ceiling type, DCeiling's moves and turns, and
// the operations that start, pause, resume and remove them.

#include "simulation/world/ceilings.h"

#include <cmath>

#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/records/levelmeshservice.h"

// Moves sector ceilings to a height worked out once at the start, or keeps them going down and up
// as crushers. EV_StartCeiling picks the sectors and hands each to CreateCeiling, which asks
// CeilingDestination for a direction and a distance and stores them in a DCeiling. Tick then
// chooses its move by m_Direction. Pausing parks that direction in m_OldDirection, and
// ResumeStoppedCeilings puts it back, finding its ceilings by m_Tag.
IMPLEMENT_CLASS(DCeiling, false, false)

namespace
{
	// The mark of a tag made from a sector's number (a ceiling started on a line's back sector),
	// which later stop and resume calls address.
	constexpr int SECTOR_NUMBER_TAG = 0x1000000;

	// dest is a plane distance, the measure MoveCeiling takes, while destHeight is the map height
	// that the model search needs. speed comes in with the caller's value, and only the two
	// instant types replace it.
	struct CeilingTarget
	{
		int direction = 0;
		double dest = 0, destHeight = 0;
		double speed = 0;
	};

	// False means that no destination could be found; true with direction 0 means a ceiling that
	// stands still. The surrounding queries receive the address of spot so that they can name the
	// vertex their height belongs to.
	bool CeilingDestination(Sector *sec, int type, double height, CeilingTarget &out)
	{
		// The genCeiling types land here too, since they say what happens on arrival and give no
		// destination.
		if (type == DCeiling::ceil_placeholder || type > DCeiling::ceilLowerByTexture || type < 0)
		{
			out.direction = 0;
			return true;
		}
		// The vertex below comes from the first line, so a sector without lines has to leave
		// first.
		if (sec->linecount == 0) return false;
		Vertex *spot = sec->Lines[0]->v1;
		const double here = sec->ceilingplane.ZatPoint(spot);
		double h = 0;
		switch (type)
		{
		case DCeiling::ceilLowerInstant:
			// A speed equal to the whole distance ends the move in one step: from 128 with height
			// 64, the target is 64 and the speed 64.
			out.speed = height;
			[[fallthrough]];
		case DCeiling::ceilLowerByValue:
			out.direction = -1;
			h = here - height;
			break;
		case DCeiling::ceilRaiseInstant:
			out.speed = height;
			[[fallthrough]];
		case DCeiling::ceilRaiseByValue:
			out.direction = 1;
			h = here + height;
			break;
		case DCeiling::ceilMoveToValue:
			// Equal heights count as up: with the ceiling at 128, a value of 96 goes down, 128 and
			// 160 go up.
			out.direction = height < here ? -1 : 1;
			h = height;
			break;
		case DCeiling::ceilLowerToHighestFloor:
			out.direction = -1;
			h = sec->FindHighestFloorSurrounding(&spot) + height;
			break;
		case DCeiling::ceilCrushAndRaise:
		case DCeiling::ceilCrushRaiseAndStay:
		case DCeiling::ceilLowerAndCrush:
		case DCeiling::ceilLowerToFloor:
			out.direction = -1;
			h = sec->FindHighestFloorPoint(&spot) + height;
			break;
		case DCeiling::ceilRaiseToNearest:
			out.direction = 1;
			h = sec->FindNextHighestCeiling(&spot);
			break;
		case DCeiling::ceilLowerToLowest:
			out.direction = -1;
			h = sec->FindLowestCeilingSurrounding(&spot);
			break;
		case DCeiling::ceilRaiseToHighest:
			out.direction = 1;
			h = sec->FindHighestCeilingSurrounding(&spot);
			break;
		case DCeiling::ceilLowerToHighest:
			out.direction = -1;
			h = sec->FindHighestCeilingSurrounding(&spot);
			break;
		case DCeiling::ceilRaiseToLowest:
			out.direction = 1;
			h = sec->FindLowestCeilingSurrounding(&spot);
			break;
		case DCeiling::ceilLowerToNearest:
			out.direction = -1;
			h = sec->FindNextLowestCeiling(&spot);
			break;
		case DCeiling::ceilRaiseToHighestFloor:
			out.direction = 1;
			h = sec->FindHighestFloorSurrounding(&spot);
			break;
		case DCeiling::ceilRaiseToFloor:
			out.direction = 1;
			h = sec->FindHighestFloorPoint(&spot) + height;
			break;
		case DCeiling::ceilRaiseByTexture:
			out.direction = 1;
			h = here + sec->FindShortestUpperAround();
			break;
		case DCeiling::ceilLowerByTexture:
			out.direction = -1;
			h = here - sec->FindShortestUpperAround();
			break;
		default:
			return false;
		}
		// The distance is taken through the vertex the height was measured at, because on a slope
		// the same height at another vertex gives another plane.
		if (spot == nullptr || !IsMoverHeight(h)) return false;
		out.destHeight = h;
		out.dest = PlaneDistThrough(sec->ceilingplane, spot, h);
		return true;
	}
} // namespace

void DCeiling::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	// The key strings are part of the save format, and a renamed key no longer matches saves
	// already written. Both crusher speeds are kept so that a loaded crusher can go on with its
	// cycle.
	arc("type", m_Type)("bottomheight", m_BottomHeight)("topheight", m_TopHeight)("speed", m_Speed);
	arc("speed1", m_Speed1)("speed2", m_Speed2)("crush", m_Crush)("silent", m_Silent)("direction",
	                                                                                  m_Direction);
	arc("texture", m_Texture)("newspecial", m_NewSpecial)("tag", m_Tag)("olddirecton", m_OldDirection);
	arc("crushmode", m_CrushMode);
}

void DCeiling::StartCeilingSound()
{
	// The number 2 is the one that arrival and EV_PauseCeilings pass to stop the sequence, so the
	// three must stay in step.
	S_StartMoverSequence(m_Sector, 2,
	                     m_Silent == 2   ? "Silence"
	                     : m_Silent == 1 ? "CeilingSemiSilent"
	                                     : "CeilingNormal");
}

void DCeiling::Tick()
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	auto arrive = [&]
	{
		// The special changes for two of the change types and the texture for all three. The mesh
		// is notified only when the texture really differs.
		if (m_Type == genCeilingChg0 || m_Type == genCeilingChgT) sec->SetSpecial(&m_NewSpecial);
		if ((m_Type == genCeilingChg0 || m_Type == genCeilingChgT || m_Type == genCeilingChg) &&
		    sec->GetTexture(SECTOR_CEILING) != m_Texture)
		{
			sec->SetTexture(SECTOR_CEILING, m_Texture);
			LevelMeshUpdates->NotifyCeilingTextureChanged(sec);
		}
		S_StopSectorSequence(sec, 2);
		Destroy();
	};
	switch (m_Direction)
	{
	case 1:
		if (sec->MoveCeiling(m_Speed, m_TopHeight, -1, 1, false) == MOVE_PastDestination)
		{
			if (m_Type == ceilCrushAndRaise)
			{
				m_Direction = -1;
				// Takes back the first downward speed, which the upward speed and perhaps the
				// slow-down have replaced since.
				m_Speed = m_Speed1;
				if (!S_IsSectorSequenceLooping(sec)) StartCeilingSound();
			}
			else
				arrive();
		}
		break;
	case -1:
	{
		// The crush amount goes with the downward move only; rising passes -1. When something is
		// crushed in slow-down mode, the speed drops to 0.125 and stays there until the bottom is
		// reached.
		const int res = sec->MoveCeiling(m_Speed, m_BottomHeight, m_Crush, -1, m_CrushMode == crushHexen);
		if (res == MOVE_PastDestination)
		{
			if (m_Type == ceilCrushAndRaise || m_Type == ceilCrushRaiseAndStay)
			{
				m_Direction = 1;
				m_Speed = m_Speed2;
				if (!S_IsSectorSequenceLooping(sec)) StartCeilingSound();
			}
			else
				arrive();
		}
		else if (res == MOVE_Crushed && m_CrushMode == crushSlowdown &&
		         (m_Type == ceilCrushAndRaise || m_Type == ceilLowerAndCrush))
			m_Speed = 0.125;
		break;
	}
	// A paused ceiling stays alive here without moving, and so can be resumed later.
	default:
		break;
	}
}

bool CreateCeiling(FLevelLocals *level, Sector *sec, int type, Line *line, int tag, int crush, double speed,
                   double speed2, double height, int silent, int change, int crushmode)
{
	// Refuses a second mover on a ceiling that already has one.
	if (sec->PlaneMoving(SECTOR_CEILING)) return false;
	CeilingTarget target;
	target.speed = speed;
	// All refusals come before the effect is created, so a failed start leaves the sector as it
	// was.
	if (!std::isfinite(speed) || !std::isfinite(speed2) || !std::isfinite(height) ||
	    !CeilingDestination(sec, type, height, target))
		return false;

	DCeiling *ceiling =
	    CreateSectorEffect<DCeiling>(level, [&](DCeiling *c) { c->InitMovingCeiling(sec, true); });
	ceiling->m_Speed = ceiling->m_Speed1 = target.speed;
	ceiling->m_Speed2 = speed2;
	// Bit 4 is taken off because StartCeilingSound compares the whole value: 5 is stored as 1, and
	// only a move done in one step turns it into 2 below.
	ceiling->m_Silent = silent & ~4;
	ceiling->m_Direction = target.direction;
	if (target.direction == -1)
		ceiling->m_BottomHeight = target.dest;
	else if (target.direction == 1)
		ceiling->m_TopHeight = target.dest;
	// A crusher goes down first and needs a height to return to, which is where the ceiling stands
	// now.
	if (type == DCeiling::ceilCrushAndRaise || type == DCeiling::ceilCrushRaiseAndStay)
		ceiling->m_TopHeight = sec->ceilingplane.D;
	ceiling->m_Type = uint32_t(type);
	ceiling->m_Tag = tag;
	ceiling->m_Crush = crush;
	ceiling->m_CrushMode = crushmode;
	ceiling->m_Texture = sec->GetTexture(SECTOR_CEILING);

	// Such a move is over in its first step, so there is nothing to interpolate. Direction 0 is
	// left out because its destination was never filled in.
	if (target.direction != 0 && target.speed >= std::fabs(sec->ceilingplane.D - target.dest))
	{
		ceiling->ReleaseInterpolation(true);
		if (silent & 4) ceiling->m_Silent = 2;
	}

	// The low two bits choose what changes and bit 4 where the model comes from: 6 searches by the
	// destination height and copies texture and special, while 1 uses the line's front sector and
	// clears the special. Without a model the type stays as it was.
	if (change & 3)
	{
		Sector *model = nullptr;
		if (change & 4)
			model = type == DCeiling::ceilLowerToFloor || type == DCeiling::ceilRaiseToFloor
			            ? sec->FindModelFloorSector(target.destHeight)
			            : sec->FindModelCeilingSector(target.destHeight);
		else if (line != nullptr)
			model = line->frontsector;
		if (model != nullptr)
		{
			ceiling->m_Texture = model->GetTexture(SECTOR_CEILING);
			switch (change & 3)
			{
			case 1:
				ceiling->m_Type = DCeiling::genCeilingChg0;
				ceiling->m_NewSpecial = SecSpecial();
				break;
			case 2:
				ceiling->m_Type = DCeiling::genCeilingChgT;
				model->GetSpecial(&ceiling->m_NewSpecial);
				break;
			case 3:
				ceiling->m_Type = DCeiling::genCeilingChg;
				break;
			}
		}
	}
	// Comes last because the sequence depends on m_Silent, which may have been changed above.
	ceiling->StartCeilingSound();
	return true;
}

bool EV_StartCeiling(FLevelLocals *level, int type, Line *line, int tag, double speed, double speed2,
                     double height, int crush, int silent, int change, int crushmode)
{
	if (level == nullptr) return false;
	if (tag == 0)
	{
		if (line == nullptr || line->backsector == nullptr) return false;
		Sector *sec = line->backsector;
		// Sector 5 gets the tag 0x1000005, which sets it apart from small map tags and lets a
		// later call on the same line find this ceiling.
		tag = sec->Index() | SECTOR_NUMBER_TAG;
		ResumeStoppedCeilings(level, tag);
		return CreateCeiling(level, sec, type, line, tag, crush, speed, speed2, height, silent, change,
		                     crushmode);
	}
	// With a tag, only this type wakes stopped ceilings; the untagged path above does so for any
	// type. The result counts new ceilings, not resumed ones.
	if (type == DCeiling::ceilCrushAndRaise) ResumeStoppedCeilings(level, tag);
	bool started = false;
	ForEachAddressedSector(level, tag, line,
	                       [&](Sector *sec)
	                       {
		                       started |= CreateCeiling(level, sec, type, line, tag, crush, speed, speed2,
		                                                height, silent, change, crushmode);
	                       });
	return started;
}

void ResumeStoppedCeilings(FLevelLocals *level, int tag)
{
	TThinkerIterator<DCeiling> it(level);
	while (DCeiling *ceiling = it.Next())
	{
		if (ceiling->m_Tag != tag || ceiling->m_Direction != 0) continue;
		ceiling->m_Direction = ceiling->m_OldDirection;
		ceiling->StartCeilingSound();
	}
}

bool EV_PauseCeilings(FLevelLocals *level, int tag, bool remove)
{
	if (level == nullptr) return false;
	bool matched = false;
	TThinkerIterator<DCeiling> it(level);
	while (DCeiling *ceiling = it.Next())
	{
		// Ceilings already stopped are passed over; pausing one twice would overwrite its saved
		// direction with 0, and it could never move again.
		if (ceiling->m_Tag != tag || ceiling->m_Direction == 0) continue;
		matched = true;
		if (remove)
			ceiling->Destroy();
		else
		{
			S_StopSectorSequence(ceiling->m_Sector, 2);
			ceiling->m_OldDirection = ceiling->m_Direction;
			ceiling->m_Direction = 0;
		}
	}
	return matched;
}

bool EV_RemoveCeilings(FLevelLocals *level, int tag, Line *line)
{
	if (level == nullptr) return false;
	RemovePlaneEffects(level, tag, line, SECTOR_CEILING);
	// True says only that there was a level, not that a ceiling was removed.
	return true;
}
