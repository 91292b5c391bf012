// Doors: DDoor's set-up, its per-tic states and EV_DoDoor, the starter of every door special.

#include "simulation/world/doors.h"

#include <cctype>
#include <cmath>
#include <strings.h>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "simulation/world/lighteffects.h"
#include "simulation/world/lineactivation.h"
#include "simulation/gamedata/locks.h"
#include "simulation/world/plats.h"
#include "simulation/records/player.h"
#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/records/tagdirectory.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"

// EV_DoDoor picks the sectors, checks keys and heights, and has InitDoor set up a DDoor on each
// free one. From then on Tick drives the door as a state machine: m_Direction says what it is
// doing now, and m_Type decides what follows when a move arrives, is blocked or a wait runs out.
// Positions are kept as ceiling plane distances rather than heights, so they can be compared with
// the sector's plane directly. InitDoor relies on the height checks made by DoorHeightsUsable,
// which must therefore come first.
IMPLEMENT_CLASS(DDoor, false, false)

// compat_nodoorlight: door light tags are ignored.

namespace
{
	// The door's closed position: the highest point of the floor, or the lowest point of the
	// ceiling when a lift carries the floor.
	double DoorBottom(Sector *sector, Vertex **spot)
	{
		return FloorCarriedByLift(sector) ? sector->FindLowestCeilingPoint(spot)
		                                  : sector->FindHighestFloorPoint(spot);
	}

	// The open height: 4 below the lowest neighbouring ceiling.
	double DoorTop(Sector *sector, Vertex **spot)
	{
		return sector->FindLowestCeilingSurrounding(spot) - 4;
	}

	// The types that move up to the open height; a closing door only records it.
	bool OpensToTop(int type)
	{
		return type == DDoor::doorOpen || type == DDoor::doorRaise || type == DDoor::doorWaitRaise;
	}
} // namespace

bool DoorHeightsUsable(Sector *sector, int type)
{
	Vertex *spot = nullptr;
	if (OpensToTop(type))
	{
		double top = DoorTop(sector, &spot);
		// Adding 4 undoes the gap taken off by DoorTop, so the test sees the neighbour's own
		// ceiling height. A null spot means that no neighbour was found.
		if (spot == nullptr || !IsMoverHeight(top + 4)) return false;
	}
	spot = nullptr;
	double bottom = DoorBottom(sector, &spot);
	return spot != nullptr && IsMoverHeight(bottom);
}

// Speed is stored before the switch because PlayDoorSound reads it to choose the mode.
void DDoor::InitDoor(Sector *sector, int type, double speed, int topwait, int lighttag, int topcountdown)
{
	InitMovingCeiling(sector, true);
	m_Type = uint32_t(type);
	m_TopWait = topwait;
	m_TopCountdown = topcountdown;
	m_Speed = speed;
	m_LightTag =
	    sector->Level != nullptr && (sector->Level->compatflags & COMPATF_NODOORLIGHT) ? 0 : lighttag;

	Vertex *spot = nullptr;
	switch (type)
	{
	case doorClose:
	{
		m_Direction = -1;
		double top = DoorTop(sector, &spot);
		m_TopDist = PlaneDistThrough(sector->ceilingplane, spot, top);
		PlayDoorSound(false);
		break;
	}
	case doorOpen:
	case doorRaise:
	{
		m_Direction = 1;
		double top = DoorTop(sector, &spot);
		m_TopDist = PlaneDistThrough(sector->ceilingplane, spot, top);
		// A door that already stands at its open height starts without a sound.
		if (m_TopDist != sector->ceilingplane.D) PlayDoorSound(true);
		break;
	}
	case doorWaitRaise:
	{
		m_Direction = 2;
		double top = DoorTop(sector, &spot);
		m_TopDist = PlaneDistThrough(sector->ceilingplane, spot, top);
		break;
	}
	case doorCloseWaitOpen:
		m_Direction = -1;
		// The present ceiling height counts as open, so the door later returns to where it began
		// and not to the neighbours' height.
		m_TopDist = sector->ceilingplane.D;
		PlayDoorSound(false);
		break;
	case doorWaitClose:
		m_Direction = 0;
		// A delayed close is run as a doorRaise that is already waiting at the top: after
		// topcountdown tics Tick closes it, and if something blocks it, it reopens and waits
		// m_TopWait.
		m_Type = doorRaise;
		m_TopDist = sector->ceilingplane.D;
		break;
	default:
		break;
	}

	double bottom = DoorBottom(sector, &m_BotSpot);
	m_BotDist = PlaneDistThrough(sector->ceilingplane, m_BotSpot, bottom);
	// Tick compares the floor with this value to notice that it has moved.
	m_OldFloorDist = sector->floorplane.D;
}

void DDoor::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	// The serializer works on an untyped pointer, so the spot passes through a local and is copied
	// back.
	void *spot = m_BotSpot;
	arc("type", m_Type)("topdist", m_TopDist)("botdist", m_BotDist)("oldfloordist", m_OldFloorDist);
	arc.SerializeLevelPointer("botspot", ELevelPointerKind::Vertex, spot);
	m_BotSpot = static_cast<Vertex *>(spot);
	arc("speed", m_Speed)("direction", m_Direction)("topwait", m_TopWait)("topcountdown", m_TopCountdown);
	arc("lighttag", m_LightTag);
}

void DDoor::PostSerialize()
{
	Super::PostSerialize();
	// A save that lost the bottom spot leaves nothing the door could close onto.
	if (!IsDestroyed() && m_BotSpot == nullptr) Destroy();
}

void DDoor::PlayDoorSound(bool raise, DSeqNode *current)
{
	Sector *sector = m_Sector;
	if (sector == nullptr || (sector->Flags & SECF_SILENTMOVE)) return;
	// Opening is 0 and closing 1, with 2 added from speed 8 upwards, so closing at speed 8 gives 1
	// + 2 = 3.
	const int mode = (raise ? 0 : 1) + (m_Speed >= 8 ? 2 : 0);
	const int channel = 2;
	// The sector's numbered sequence goes first, then its named one; the game's default is used
	// when neither is set.
	if (sector->seqType >= 0)
	{
		if (current == nullptr || !S_AreModesSameID(sector->seqType, SEQ_DOOR, mode, current->Mode))
			S_StartSectorSequence(sector, channel, sector->seqType, SEQ_DOOR, mode);
		return;
	}
	if (sector->SeqName != NAME_None)
	{
		if (current == nullptr || !S_AreModesSame(sector->SeqName, mode, current->Mode))
			S_StartSectorSequenceByFName(sector, channel, sector->SeqName, mode);
		return;
	}
	const char *name = "DoorNormal";
	switch (GameSessionService->GameType())
	{
	case 2:
		name = "HereticDoor";
		break;
	case 8:
		// Strife's doors sound as their upper textures look.
		name = "DoorSmallMetal";
		// The loop does not stop at the first match, so a later line's texture can replace the
		// name chosen by an earlier one.
		for (int i = 0; i < sector->linecount; i++)
		{
			Line *line = sector->Lines[i];
			if (line == nullptr || line->backsector == nullptr || line->sidedef[0] == nullptr) continue;
			const char *texname = TextureService->Name(line->sidedef[0]->GetTexture(SIDE_TOP).GetIndex());
			if (texname == nullptr || strncasecmp(texname, "DOR", 3) != 0) continue;
			// Three letters have matched, so index 3 is at worst the terminator; index 4 is read
			// only after a letter was found at 3.
			switch (toupper(uint8_t(texname[3])))
			{
			case 'S':
				name = "DoorStone";
				break;
			case 'W':
				name = toupper(uint8_t(texname[4])) == 'L' ? "DoorLargeWood" : "DoorSmallWood";
				break;
			case 'M':
				if (toupper(uint8_t(texname[4])) == 'L') name = "DoorLargeMetal";
				break;
			default:
				break;
			}
		}
		break;
	default:
		break;
	}
	if (current == nullptr || !S_AreModesSame(FName(name), mode, current->Mode))
		S_StartSectorSequenceByName(sector, channel, name, mode);
}

void DDoor::Tick()
{
	Sector *sector = m_Sector;
	if (sector == nullptr || m_BotSpot == nullptr)
	{
		Destroy();
		return;
	}
	// When the floor has moved, the closed position follows it, measured at the same spot. A floor
	// carried by a lift is left out, since DoorBottom then took the ceiling's lowest point.
	if (sector->floorplane.D != m_OldFloorDist && !FloorCarriedByLift(sector))
	{
		m_OldFloorDist = sector->floorplane.D;
		m_BotDist = PlaneDistThrough(sector->ceilingplane, m_BotSpot, sector->floorplane.ZatPoint(m_BotSpot));
	}

	auto lightStep = [&]
	{
		// The light level is the open share of the doorway. For flat planes with the floor at 0
		// and the top at 124, a ceiling at 62 gives 0.5. The test keeps a door without any opening
		// height from dividing by zero.
		if (m_LightTag != 0 && m_TopDist != -sector->floorplane.D)
			EV_SetLightPartway(Level, m_LightTag,
			                   (sector->ceilingplane.D + sector->floorplane.D) /
			                       (m_TopDist + sector->floorplane.D));
	};
	auto finish = [&]
	{
		// The sector is released only if this door still holds it, and before Destroy, so that it
		// can take a new ceiling mover.
		if (sector->ceilingdata == this) sector->ceilingdata = nullptr;
		Destroy();
	};
	// A script's countdown may start at the lowest int, where counting on would overflow; held
	// there it never reaches 0, as a wrapped count would not within any game.
	auto countDown = [&]
	{
		// The count is lowered before the test: 1 fires on this tic, while 0 becomes -1 and keeps
		// falling, which leaves the door waiting.
		if (m_TopCountdown != INT32_MIN) --m_TopCountdown;
		return m_TopCountdown == 0;
	};

	switch (m_Direction)
	{
	case 0:
		if (countDown())
		{
			if (m_Type == doorRaise)
			{
				m_Direction = -1;
				PlayDoorSound(false);
			}
			else if (m_Type == doorCloseWaitOpen)
			{
				m_Direction = 1;
				PlayDoorSound(true);
			}
		}
		break;
	case 2:
		if (countDown() && m_Type == doorWaitRaise)
		{
			m_Direction = 1;
			// Once the delay is over the door behaves as a plain doorRaise, so it waits at the top
			// and closes again.
			m_Type = doorRaise;
			PlayDoorSound(true);
		}
		break;
	case -1:
	{
		int res = sector->MoveCeiling(m_Speed, m_BotDist, -1, m_Direction, false);
		lightStep();
		if (res == MOVE_PastDestination)
		{
			// Channel 2 is the one PlayDoorSound starts its sequences on; the two must agree.
			S_StopSectorSequence(sector, 2);
			if (m_Type == doorClose || m_Type == doorRaise)
				finish();
			else if (m_Type == doorCloseWaitOpen)
			{
				m_Direction = 0;
				m_TopCountdown = m_TopWait;
			}
		}
		else if (res == MOVE_Crushed && m_Type != doorClose)
		{
			m_Direction = 1;
			PlayDoorSound(true);
		}
		break;
	}
	case 1:
	{
		int res = sector->MoveCeiling(m_Speed, m_TopDist, -1, m_Direction, false);
		lightStep();
		if (res == MOVE_PastDestination)
		{
			S_StopSectorSequence(sector, 2);
			if (m_Type == doorRaise)
			{
				m_Direction = 0;
				m_TopCountdown = m_TopWait;
			}
			else if (m_Type == doorOpen || m_Type == doorCloseWaitOpen)
				finish();
		}
		else if (res == MOVE_Crushed && (m_Type == doorRaise || m_Type == doorWaitRaise))
		{
			m_Direction = -1;
			PlayDoorSound(false);
		}
		break;
	}
	default:
		break;
	}
}

bool EV_DoDoor(FLevelLocals *level, int type, Line *line, AActor *thing, int tag, double speed, int delay,
               int lock, int lightTag, bool boomgen, int topcountdown)
{
	if (level == nullptr || !std::isfinite(speed)) return false;
	// Keys are checked once, before any sector is touched, so a refused lock starts none of the
	// tagged doors.
	if (lock != 0 && !CheckKeys(thing, lock, tag != 0, false)) return false;
	auto startDoor = [&](Sector *sector)
	{
		if (!DoorHeightsUsable(sector, type)) return false;
		CreateSectorEffect<DDoor>(level, [&](DDoor *door)
		                          { door->InitDoor(sector, type, speed, delay, lightTag, topcountdown); });
		return true;
	};

	if (tag != 0)
	{
		bool started = false;
		FSectorTagIterator it(level->tags, tag);
		for (int secnum; (secnum = it.Next()) >= 0;)
		{
			Sector *sector = &level->sectors[secnum];
			// Busy sectors are passed over, and the result is true if at least one door was
			// started.
			if (sector->PlaneMoving(SECTOR_CEILING)) continue;
			started |= startDoor(sector);
		}
		return started;
	}
	if (line == nullptr) return false;
	if (line->sidedef[1] == nullptr || line->backsector == nullptr)
	{
		if (thing != nullptr) SoundService->StartLockSound(thing, "*usefail");
		return false;
	}
	Sector *sector = line->backsector;
	if (!sector->PlaneMoving(SECTOR_CEILING)) return startDoor(sector);
	if (boomgen) return false;

	DThinker *effect = sector->GetCeilingData();
	if (effect == nullptr || !effect->IsKindOf(RUNTIME_CLASS(DDoor))) return false;
	auto *door = static_cast<DDoor *>(effect);
	// Only a doorRaise special may steer a running doorRaise. Delayed closes count too, as
	// InitDoor stores them under that type.
	if (door->m_Type != DDoor::doorRaise || type != DDoor::doorRaise) return false;
	if (door->m_Direction == -1)
	{
		door->m_Direction = 1;
		door->PlayDoorSound(true);
		// The door does reopen, yet the caller is told false, because no new door was started.
		return false;
	}
	if (line->activation & (SPAC_Push | SPAC_MPush)) return false; // a pushed door is not closed by a use
	// Only a player's own use shuts an open door in its face: a bot passing through does not.
	if (thing == nullptr || thing->player == nullptr || thing->player->Bot != nullptr) return false;
	door->m_Direction = -1;
	// The sequence now playing is handed over, so the sound restarts only if its mode differs.
	door->PlayDoorSound(false, S_GetSectorSequence(sector, 2));
	return true;
}
