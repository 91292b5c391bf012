// Floors: the destination of each floor type, DFloor's move and arrival, the donut and the floor
// stops.

#include "simulation/world/floors.h"

#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/world/lineactivation.h"
#include "simulation/world/playsimservice.h"
#include "simulation/world/sectorqueries.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "simulation/world/sndseqdefs.h"
#include "simulation/world/sndseqnodes.h"
#include "simulation/world/stairs.h"
#include "simulation/records/levelmeshservice.h"

// Turns a floor type into a destination and a direction, then runs a mover that takes the floor
// there. CreateFloor checks the sector, gets the target from FloorDestination, fills in a DFloor
// and may replace its type with one of the genFloorChg types. That stored type is what
// DFloor::Tick reads on arrival to decide whether the texture and special change. EV_StartDonut
// sets up its two movers itself, without CreateFloor. Distances are plane D values, which fall as
// the floor rises.
IMPLEMENT_CLASS(DFloor, false, false)

// compat_silentinstantfloors: instant floors play their sound.

namespace
{
	void SetFloorTexture(Sector *sec, FTexHandle texture)
	{
		// An unchanged texture needs neither a mesh update nor a new floor clip. Otherwise the
		// texture is set first, so that both calls see the new one.
		if (sec->GetTexture(SECTOR_FLOOR) == texture) return;
		sec->SetTexture(SECTOR_FLOOR, texture);
		LevelMeshUpdates->NotifyFloorTextureChanged(sec);
		PlaySimService->AdjustFloorClip(sec);
	}

	// Where a floor type goes: its direction and destination D, or false when the sector has no
	// height to go to (a query answering "none", or no spot to measure at).
	struct FloorTarget
	{
		int direction = 0;
		double dest = 0;
		double speed = 0;
	};

	// The cases leave a height in h and a place to measure it: either the spot the query filled in
	// or, with atCentre, the sector's centre. The end of the function turns that pair into a plane
	// distance, so on a slope the height holds at that place.
	bool FloorDestination(Sector *sec, int type, double height, bool hereticlower, FloorTarget &out)
	{
		const Secplane &floor = sec->floorplane;
		Vertex *spot = nullptr;
		double h = 0;
		bool atCentre = false;
		switch (type)
		{
		case DFloor::floorLowerToLowest:
			out.direction = -1;
			h = sec->FindLowestFloorSurrounding(&spot);
			break;
		case DFloor::floorLowerToNearest:
			out.direction = -1;
			h = sec->FindNextLowestFloor(&spot);
			break;
		case DFloor::floorLowerToHighest:
			out.direction = -1;
			h = sec->FindHighestFloorSurrounding(&spot);
			// The offset is left out when the floor is already at the highest neighbouring height,
			// unless hereticlower asks for it regardless. With that neighbour at 64 and a height
			// of 8, a floor at 128 goes to 72, while one at 64 stays at 64.
			if (spot != nullptr && (hereticlower || floor.ZatPoint(spot) != h)) h += height;
			break;
		case DFloor::floorLowerInstant:
			// Making the speed equal to the distance lets a flat floor pass CreateFloor's one-step
			// test, which marks the move as instant.
			out.speed = height;
			[[fallthrough]];
		case DFloor::floorLowerByValue:
			out.direction = -1;
			atCentre = true;
			h = floor.ZatPoint(sec->centerspot) - height;
			break;
		case DFloor::floorRaiseInstant:
			out.speed = height;
			[[fallthrough]];
		case DFloor::floorRaiseByValue:
		case DFloor::floorRaiseAndChange:
			out.direction = 1;
			atCentre = true;
			h = floor.ZatPoint(sec->centerspot) + height;
			break;
		case DFloor::floorRaiseToHighest:
			out.direction = 1;
			h = sec->FindHighestFloorSurrounding(&spot);
			break;
		case DFloor::floorRaiseToNearest:
			out.direction = 1;
			h = sec->FindNextHighestFloor(&spot);
			break;
		case DFloor::floorRaiseAndCrush:
			out.direction = 1;
			h = sec->FindLowestCeilingPoint(&spot) - 8;
			break;
		case DFloor::floorRaiseAndCrushDoom:
			height = 8;
			[[fallthrough]];
		case DFloor::floorRaiseToLowestCeiling:
		{
			out.direction = 1;
			h = sec->FindLowestCeilingSurrounding(&spot) - height;
			Vertex *lowSpot = nullptr;
			double low = sec->FindLowestCeilingPoint(&lowSpot);
			// The sector's own ceiling limits the rise. With the lowest neighbouring ceiling at
			// 200, a height of 8 and an own ceiling of 128, h starts at 192, exceeds 128 and
			// becomes 120. The spot changes with it, because h must be measured where it was
			// found.
			if (lowSpot != nullptr && h > low)
			{
				h = low - height;
				spot = lowSpot;
			}
			break;
		}
		case DFloor::floorMoveToValue:
			h = height;
			sec->FindHighestFloorPoint(&spot);
			break;
		case DFloor::floorLowerAndChange:
			out.direction = -1;
			h = sec->FindLowestFloorSurrounding(&spot);
			break;
		case DFloor::floorRaiseToLowest:
			out.direction = 1;
			h = sec->FindLowestFloorSurrounding(&spot);
			break;
		case DFloor::floorRaiseToCeiling:
			out.direction = 1;
			h = sec->FindLowestCeilingPoint(&spot) - height;
			break;
		case DFloor::floorLowerToLowestCeiling:
			out.direction = -1;
			h = sec->FindLowestCeilingSurrounding(&spot);
			break;
		case DFloor::floorLowerToCeiling:
			out.direction = -1;
			h = sec->FindLowestCeilingPoint(&spot) - height;
			break;
		case DFloor::floorRaiseByTexture:
			out.direction = 1;
			atCentre = true;
			h = floor.ZatPoint(sec->centerspot) + sec->FindShortestTextureAround();
			break;
		case DFloor::floorLowerByTexture:
			out.direction = -1;
			atCentre = true;
			h = floor.ZatPoint(sec->centerspot) - sec->FindShortestTextureAround();
			break;
		default:
			// The stair, donut and change-only types never move by themselves.
			out.direction = 0;
			out.dest = 0;
			return true;
		}
		if (!IsMoverHeight(h)) return false;
		if (atCentre)
			out.dest = PlaneDistAt(floor, sec->centerspot, h);
		else if (spot != nullptr)
			out.dest = PlaneDistThrough(floor, spot, h);
		else
			return false;
		// This type can go either way, so its direction waits until the distance is known. A floor
		// at 0 sent to 64 compares D 0 with -64 and gets 1.
		if (type == DFloor::floorMoveToValue) out.direction = floor.D < out.dest ? -1 : 1;
		return true;
	}
} // namespace

void DFloor::Serialize(FSerializer &arc)
{
	// The texture and special are saved because they are applied on arrival, which may come after
	// a load.
	Super::Serialize(arc);
	arc("type", m_Type)("crush", m_Crush)("direction", m_Direction)("newspecial", m_NewSpecial);
	arc("texture", m_Texture)("floordestdist", m_FloorDestDist)("speed", m_Speed)("resetcount", m_ResetCount);
	arc("orgdist", m_OrgDist)("delay", m_Delay)("pausetime", m_PauseTime)("steptime", m_StepTime);
	arc("persteptime", m_PerStepTime)("crushmode", m_Hexencrush)("instant", m_Instant);
}

void DFloor::StartFloorSound()
{
	S_StartMoverSequence(m_Sector, 1, "Floor");
}

void DFloor::Tick()
{
	Sector *sec = m_Sector;
	if (sec == nullptr)
	{
		Destroy();
		return;
	}
	const bool stairStep = m_Type == buildStair || m_Type == waitStair;
	// Stair steps run their timers before moving, and a true answer ends the tic with the floor
	// where it is.
	if (stairStep && StairTimersEndTic(this)) return;
	// Any other result, a blocked move included, leaves the mover in place to try again next tic.
	if (sec->MoveFloor(m_Speed, m_FloorDestDist, m_Crush, m_Direction, m_Hexencrush, m_Instant) !=
	    MOVE_PastDestination)
		return;
	S_StopSectorSequence(sec, 1);
	// A stair step that has arrived may have to stay alive, so this comes before the slot is freed
	// and the mover destroyed.
	if (stairStep && StairStepWaits(this)) return;

	// The direction matters for two types: donutRaise changes the special only on the way up, and
	// floorLowerAndChange only when not going up. genFloorChg0 and genFloorChgT do so either way,
	// and genFloorChg changes the texture alone.
	const bool setsSpecial =
	    m_Direction == 1
	        ? (m_Type == donutRaise || m_Type == genFloorChg0 || m_Type == genFloorChgT)
	        : (m_Type == floorLowerAndChange || m_Type == genFloorChg0 || m_Type == genFloorChgT);
	if (setsSpecial)
	{
		sec->SetSpecial(&m_NewSpecial);
		SetFloorTexture(sec, m_Texture);
	}
	else if (m_Type == genFloorChg)
		SetFloorTexture(sec, m_Texture);

	if (sec->floordata == this) sec->floordata = nullptr;
	ReleaseInterpolation();
	ReleaseStairLock(sec);
	Destroy();
}

bool CreateFloor(FLevelLocals *level, Sector *sec, int floortype, Line *line, int crush, int change,
                 double speed, double height, bool hexencrush, bool hereticlower)
{
	if (sec->PlaneMoving(SECTOR_FLOOR)) return false;
	FloorTarget target;
	// The caller's speed is the default; the two instant types replace it inside FloorDestination.
	target.speed = speed;
	// The finite checks come first, so no query or plane distance is worked out from a NaN or an
	// infinity.
	if (!std::isfinite(speed) || !std::isfinite(height) ||
	    !FloorDestination(sec, floortype, height, hereticlower, target))
		return false;

	DFloor *floor = CreateSectorEffect<DFloor>(level, [&](DFloor *f) { f->InitMovingFloor(sec); });
	floor->m_Type = uint32_t(floortype);
	floor->m_Crush = crush;
	floor->m_Hexencrush = hexencrush;
	floor->m_Speed = target.speed;
	floor->m_OrgDist = sec->floorplane.D;
	floor->m_Direction = target.direction;
	floor->m_FloorDestDist = target.dest;
	// The present texture is the fallback for a type that changes it on arrival but found no
	// model, so that the change has no effect.
	floor->m_Texture = sec->GetTexture(SECTOR_FLOOR);

	const double D = sec->floorplane.D;
	// A move is instant when the destination lies on the wrong side of the floor or within one
	// step. Raising a flat floor from 64 to 32 compares -32 with -64 and jumps down at once; a
	// move of 8 at speed 8 jumps too.
	if ((target.direction == 1 && target.dest > D) || (target.direction == -1 && target.dest < D) ||
	    target.speed >= std::fabs(D - target.dest))
	{
		floor->ReleaseInterpolation(true);
		floor->m_Instant = true;
	}
	// Silence needs all three: an instant move, the compatibility flag clear, and a trigger other
	// than a use or push line whose back sector is this one. A switch on the moving floor's own
	// edge is therefore still heard.
	const bool silent =
	    floor->m_Instant && !(level->compatflags & COMPATF_SILENTINSTANTFLOORS) &&
	    !(line != nullptr && (line->activation & (SPAC_Use | SPAC_Push)) && line->backsector == sec);
	if (!silent) floor->StartFloorSound();

	if (floortype == DFloor::floorLowerAndChange)
	{
		// The sector's own special is stored first, so that arriving without a model puts the same
		// one back.
		sec->GetSpecial(&floor->m_NewSpecial);
		// Negating the distance gives the height for a flat floor: a D of -32 is a height of 32.
		if (Sector *model = sec->FindModelFloorSector(-target.dest))
		{
			floor->m_Texture = model->GetTexture(SECTOR_FLOOR);
			model->GetSpecial(&floor->m_NewSpecial);
		}
	}
	else if (floortype == DFloor::floorRaiseAndChange)
	{
		// Unlike floorLowerAndChange, this type takes the texture and special at the start of the
		// move. Without a front sector to copy, it loses its special and keeps its texture.
		if (line != nullptr && line->frontsector != nullptr)
		{
			SetFloorTexture(sec, line->frontsector->GetTexture(SECTOR_FLOOR));
			sec->TransferSpecial(line->frontsector);
		}
		else
			ClearSectorSpecial(sec);
	}

	// The low two bits choose the change: 1 for the texture and a cleared special, 2 for the
	// texture alone, 3 for both copied from the model. Bit 4 looks for the model by destination
	// height instead of using the line's front sector. So 6 copies the texture of a sector found
	// by height, and 4 alone changes nothing.
	if (change & 3)
	{
		Sector *model = nullptr;
		if (change & 4)
		{
			const bool ceilingModel =
			    floortype == DFloor::floorRaiseToLowestCeiling || floortype == DFloor::floorRaiseToCeiling ||
			    floortype == DFloor::floorLowerToLowestCeiling || floortype == DFloor::floorLowerToCeiling;
			model = ceilingModel ? sec->FindModelCeilingSector(-target.dest)
			                     : sec->FindModelFloorSector(-target.dest);
		}
		else if (line != nullptr)
			model = line->frontsector;
		if (model != nullptr)
		{
			floor->m_Texture = model->GetTexture(SECTOR_FLOOR);
			switch (change & 3)
			{
			case 1:
				floor->m_NewSpecial = SecSpecial();
				// Replacing the type is possible here because the direction and destination have
				// already been taken from the original one. Without a model the type stays as it
				// was.
				floor->m_Type = DFloor::genFloorChg0;
				break;
			case 2:
				floor->m_Type = DFloor::genFloorChg;
				break;
			case 3:
				model->GetSpecial(&floor->m_NewSpecial);
				floor->m_Type = DFloor::genFloorChgT;
				break;
			}
		}
	}
	return true;
}

bool EV_StartFloor(FLevelLocals *level, int floortype, Line *line, int tag, int crush, int change,
                   double speed, double height, bool hexencrush, bool hereticlower)
{
	if (level == nullptr) return false;
	bool started = false;
	ForEachAddressedSector(level, tag, line,
	                       [&](Sector *sec)
	                       {
		                       started |= CreateFloor(level, sec, floortype, line, crush, change, speed,
		                                              height, hexencrush, hereticlower);
	                       });
	return started;
}

bool EV_StopRaiseAndCrush(FLevelLocals *level, int tag, Line *line)
{
	if (level == nullptr) return false;
	ForEachAddressedSector(level, tag, line,
	                       [&](Sector *sec)
	                       {
		                       DThinker *effect = sec->GetFloorData();
		                       // The class is checked before the cast, since the slot can hold
		                       // some other kind of effect. A floor that is stopped stays at its
		                       // present height.
		                       if (effect != nullptr && effect->IsKindOf(RUNTIME_CLASS(DFloor)) &&
		                           static_cast<DFloor *>(effect)->m_Type == DFloor::floorRaiseAndCrush)
		                       {
			                       S_StopSectorSequence(sec, 1);
			                       effect->Destroy();
		                       }
	                       });
	// True means that the request was carried out, even if no sector had such a floor.
	return true;
}

bool EV_RemoveFloors(FLevelLocals *level, int tag, Line *line)
{
	if (level == nullptr) return false;
	RemovePlaneEffects(level, tag, line, SECTOR_FLOOR);
	return true;
}

bool EV_StartDonut(FLevelLocals *level, int tag, Line *line, double pillarspeed, double slimespeed)
{
	if (level == nullptr) return false;
	bool result = false;
	ForEachAddressedSector(
	    level, tag, line,
	    [&](Sector *s1)
	    {
		    if (s1->PlaneMoving(SECTOR_FLOOR)) return;
		    // Set before the shape is examined, so a pillar that is not moving counts as a success
		    // even when no donut can be built around it.
		    result = true;
		    if (s1->linecount == 0) return;
		    Line *first = s1->Lines[0];
		    if (!(first->flags & ML_TWOSIDED)) return;
		    // The ring is whatever lies across the pillar's first line, whichever side the pillar
		    // is on.
		    Sector *s2 = first->frontsector == s1 ? first->backsector : first->frontsector;
		    if (s2 == nullptr || s2 == s1) return;
		    if (s2->PlaneMoving(SECTOR_FLOOR) && !(level->compatflags2 & COMPATF2_FLOORMOVE)) return;
		    for (int i = 0; i < s2->linecount; i++)
		    {
			    Sector *s3 = s2->Lines[i]->backsector;
			    // The first back sector that is not the pillar supplies the height and texture,
			    // and the search ends there.
			    if (s3 == nullptr || s3 == s1) continue;
			    Vertex *spot = nullptr;
			    const double height = s3->FindHighestFloorPoint(&spot);
			    if (spot == nullptr || !IsMoverHeight(height)) return;
			    auto start = [&](Sector *sec, int type, int direction, double speed)
			    {
				    DFloor *floor =
				        CreateSectorEffect<DFloor>(level, [&](DFloor *f) { f->InitMovingFloor(sec); });
				    floor->m_Type = uint32_t(type);
				    floor->m_Direction = direction;
				    floor->m_Crush = -1;
				    floor->m_Speed = speed;
				    floor->m_Texture = sec->GetTexture(SECTOR_FLOOR);
				    // Both floors aim for the same height at the same spot, the highest floor
				    // point of the outer sector, so they end level there.
				    floor->m_FloorDestDist = PlaneDistThrough(sec->floorplane, spot, height);
				    floor->StartFloorSound();
				    return floor;
			    };
			    DFloor *slime = start(s2, DFloor::donutRaise, 1, slimespeed);
			    // Applied on arrival, because donutRaise moving up is one of the cases in
			    // DFloor::Tick that set the texture and special.
			    slime->m_Texture = s3->GetTexture(SECTOR_FLOOR);
			    slime->m_NewSpecial = SecSpecial();
			    // The type serves as a label here, as the destination is already set. It is not
			    // one that changes the texture or special, so the pillar keeps its own.
			    start(s1, DFloor::floorLowerToNearest, -1, pillarspeed);
			    return;
		    }
	    });
	return result;
}

bool EV_ChangeFloor(FLevelLocals *level, Line *line, int changetype, int tag)
{
	if (level == nullptr) return false;
	bool result = false;
	FSectorTagIterator it(level->tags, tag);
	for (int secnum; (secnum = it.Next()) >= 0;)
	{
		Sector *sec = &level->sectors[secnum];
		result = true;
		Sector *model = nullptr;
		if (changetype == 0)
			model = line != nullptr ? line->frontsector : nullptr;
		else if (changetype == 1)
			model = sec->FindModelFloorSector(sec->floorplane.ZatPoint(sec->centerspot));
		// A sector without a model, or with a change type other than 0 and 1, stays as it is but
		// has already counted towards the result.
		if (model == nullptr) continue;
		SetFloorTexture(sec, model->GetTexture(SECTOR_FLOOR));
		sec->TransferSpecial(model);
	}
	return result;
}
