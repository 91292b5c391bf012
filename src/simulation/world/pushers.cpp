// Pushers: their force, saved form and retuning.

#include "simulation/world/pushers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulation/records/compatflags.h"
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/utility/detmath.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"
#include "simulation/records/secnode.h"
#include "simulation/world/levelpointers.h"
#include "framework/scriptruntime/objects/serializer.h"

// Adds velocity every tic to the things in a sector's touching list, or to those around a source
// actor. CreatePusher and CreateThruster hand an initialiser to NewThinker, and Tick then does the
// work from the stored vector. A pusher finds its sector by index on each tic and scales its force
// by the thing's height over floor or water, or by distance from the source. A thruster holds its
// sector directly and adds its vector unscaled to things whose place and group match its bit
// masks. RetunePushers changes wind and current in tagged sectors, reusing pushers that are
// already there.
IMPLEMENT_CLASS(DPusher, false, false)

CVAR(Bool, var_pushers, true, CVF_ServerInfo, "wind, currents and point pushers push things");

namespace
{

	// "pushvec" of pushers and thrusters: elements missing from a saved vector keep their value.
	void SerializePushVector(FSerializer &arc, double (&vec)[2])
	{
		if (!arc.BeginArray("pushvec")) return;
		// Capped at two because the destination has two elements; a longer saved array would
		// otherwise be written past its end.
		const unsigned count = arc.isReading() ? std::min(arc.ArraySize(), 2u) : 2u;
		for (unsigned i = 0; i < count; i++)
			arc(nullptr, vec[i]);
		arc.EndArray();
	}
} // namespace

// Replaces the whole vector, including one taken from a line, but leaves m_Radius alone. The
// factor 1.40625 is 360/256, so angle 64 is 90 degrees, and magnitude 32 there gives a vector of
// about (0, 32).
void DPusher::SetForce(int magnitude, int angle)
{
	m_Magnitude = magnitude;
	const uint32_t bam = det_BinaryAngle(double(angle) * 1.40625 * det_DegToBam);
	m_PushVec[0] = FQuarterSineTable::Cos(bam) * m_Magnitude;
	m_PushVec[1] = FQuarterSineTable::Sin(bam) * m_Magnitude;
}

void DPusher::InitPusher(uint32_t type, const Line *line, int magnitude, int angle, AActor *source,
                         int affectee)
{
	m_Type = type;
	m_Source = source;
	m_Affectee = affectee;
	if (line != nullptr)
	{
		m_PushVec[0] = line->delta.X;
		m_PushVec[1] = line->delta.Y;
		m_Magnitude = det_sqrt(line->delta.X * line->delta.X + line->delta.Y * line->delta.Y);
	}
	else
		SetForce(magnitude, angle);
	// Twice the magnitude is the distance at which the speed in PushAround falls to zero. A line
	// of 300 by 400 gives magnitude 500 and radius 1000, and (500 - 1000 / 2) / 256 is 0. Change
	// the two formulas together.
	m_Radius = source != nullptr ? m_Magnitude * 2 : 0;
}

void DPusher::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("source", m_Source);
	SerializePushVector(arc, m_PushVec);
	arc("magnitude", m_Magnitude)("radius", m_Radius)("affectee", m_Affectee);
}

void DPusher::PostSerialize()
{
	Super::PostSerialize();
	// A saved sector index this level does not have cannot be pushed.
	if (m_Affectee < 0 || unsigned(m_Affectee) >= Level->sectors.Size()) Destroy();
}

size_t DPusher::PropagateMark()
{
	// The pusher holds a plain pointer to its source, so the collector has to be told of it here,
	// or the actor could be freed while Tick still reads it.
	GC::Mark(m_Source);
	return Super::PropagateMark();
}

namespace
{
	bool AliveWithSeeState(const AActor *thing)
	{
		return thing->health > 0 && thing->SeeState != nullptr;
	}

	PClassInfo *PointPullerClass()
	{
		// Looked up each time: the class arrives with the game's actor definitions, and a restart
		// frees it and compiles a new one.
		static const FName name("PointPuller");
		return PClassInfo::FindClass(name);
	}
} // namespace

void DPusher::PushAround(AActor *thing, const DVector2 &sourcePos)
{
	// The order of these tests matters. The compatibility flag first lets in living things with a
	// see state and shootable things, even ones the first test refused for AF1_NOCLIP, and then
	// shuts out players without gravity whatever came before.
	bool qualifies = (thing->flags2 & AF2_WINDTHRUST) && !(thing->flags & AF1_NOCLIP);
	if (Level->compatflags & COMPATF_MBFMONSTERMOVE)
	{
		if (AliveWithSeeState(thing) || (thing->flags & AF1_SHOOTABLE)) qualifies = true;
		if (thing->player != nullptr && (thing->flags & AF1_NOGRAVITY)) qualifies = false;
	}
	if (!qualifies) return;
	const double x = thing->pos.X - sourcePos.X, y = thing->pos.Y - sourcePos.Y;
	const double distance = det_sqrt(x * x + y * y);
	// Magnitude 500 at distance 200 gives (500 - 100) / 256, about 1.56 per tic. At twice the
	// magnitude or beyond the result is not positive and the thing is left alone, before the sight
	// check is made.
	const double speed = (m_Magnitude - distance / 2) / 256;
	if (!(speed > 0) || !PlaySimService->CheckSight(thing, m_Source, 1)) return;
	// The offset runs from the source to the thing, so this angle pushes away from the source; the
	// half turn added for a puller draws the thing in.
	double angle = det_atan2(y, x) * 57.29577951308232;
	PClassInfo *puller = PointPullerClass();
	if (puller != nullptr && m_Source->IsKindOf(puller)) angle += 180;
	const uint32_t bam = det_BinaryAngle(angle * det_DegToBam);
	thing->Vel.X += FQuarterSineTable::Cos(bam) * speed;
	thing->Vel.Y += FQuarterSineTable::Sin(bam) * speed;
}

void DPusher::Tick()
{
	// A saved sector index this level does not have was refused when loading.
	// Before the CVars are registered the default, on, holds.
	const bool pushersOn = var_pushers == nullptr || *var_pushers;
	if (!pushersOn || m_Affectee < 0 || unsigned(m_Affectee) >= Level->sectors.Size()) return;
	Sector *sector = &Level->sectors[m_Affectee];
	// The sector's flag switches its pushers on and off. While it is clear they stay alive but
	// idle, and CreatePusher does not set it.
	if (!(sector->Flags & SECF_PUSH)) return;
	if (m_Type == p_push)
	{
		// The source can go away before the pusher does, and ThingsAround and PushAround both need
		// it, so a point pusher ends with its source.
		if (m_Source == nullptr || m_Source->IsDestroyed())
		{
			Destroy();
			return;
		}
		PlaySimService->ThingsAround(
		    m_Source, m_Radius,
		    [](void *self, AActor *thing, const DVector2 &sourcePos)
		    { static_cast<DPusher *>(self)->PushAround(thing, sourcePos); },
		    this);
		return;
	}

	// Where a height sector applies, its floor plane serves as the water surface for wind and as
	// the floor for currents.
	Sector *hsec = (sector->MoreFlags & SECMF_IGNOREHEIGHTSEC) ? nullptr : sector->heightsec;
	// The list holds things that touch the sector, so one standing across two pushed sectors can
	// be pushed by both.
	for (FSecnode *node = sector->touching_thinglist; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || !(thing->flags2 & AF2_WINDTHRUST) || (thing->flags & AF1_NOCLIP)) continue;
		double force;
		if (m_Type == p_wind)
		{
			// Without water, wind has full force on a thing above its floor and half on one
			// standing on it. With water, a thing above the surface gets full force, a player
			// whose view is below it none, and anything else half.
			if (hsec == nullptr)
				force = thing->pos.Z > thing->floorz ? 1 : 0.5;
			else
			{
				const double water = hsec->floorplane.ZatPoint(thing->pos.X, thing->pos.Y);
				if (thing->pos.Z > water)
					force = 1;
				else if (thing->player != nullptr && thing->player->viewz < water)
					force = 0;
				else
					force = 0.5;
			}
		}
		else
		{
			// A current is the reverse of wind: full force at or below the plane, none above it.
			// The height is taken at the thing's own position, so slopes work.
			const Secplane &floor = hsec != nullptr ? hsec->floorplane : sector->floorplane;
			force = thing->pos.Z > floor.ZatPoint(thing->pos.X, thing->pos.Y) ? 0 : 1;
		}
		// A push of 64 at half force adds 64 * 0.5 / 128, or 0.25, to the velocity each tic.
		thing->Vel.X += m_PushVec[0] * force / 128;
		thing->Vel.Y += m_PushVec[1] * force / 128;
	}
}

DPusher *CreatePusher(FLevelLocals *level, uint32_t type, const Line *line, int magnitude, int angle,
                      AActor *source, int affectee)
{
	// The initialiser captures the arguments by reference, so it is valid only during this call
	// and must not be kept.
	return static_cast<DPusher *>(level->NewThinker(
	    RUNTIME_CLASS(DPusher), STAT_DEFAULT,
	    [&](DThinker *thinker)
	    { static_cast<DPusher *>(thinker)->InitPusher(type, line, magnitude, angle, source, affectee); }));
}

int DPusher::MatchesTaggedSector(uint32_t type, int tag) const
{
	// The index is checked before the tag lookup, as it may have come from a save.
	if (m_Type != type || m_Affectee < 0 || unsigned(m_Affectee) >= Level->sectors.Size() ||
	    !Level->tags.SectorHasTag(m_Affectee, tag))
		return -1;
	return m_Affectee;
}

void RetunePushers(FLevelLocals *level, int tag, int magnitude, int angle, bool wind)
{
	const uint32_t type = wind ? DPusher::p_wind : DPusher::p_current;
	// Sectors already served, so that the second pass creates a pusher only where the first found
	// none. With sectors 3 and 7 tagged and a wind pusher in 3, that one is retuned and only 7
	// gets a new one.
	std::vector<int> retuned;
	TThinkerIterator<DPusher> it(level);
	while (DPusher *pusher = it.Next())
	{
		const int affectee = pusher->MatchesTaggedSector(type, tag);
		if (affectee < 0) continue;
		pusher->SetForce(magnitude, angle);
		retuned.push_back(affectee);
	}
	FSectorTagIterator sectors(level->tags, tag);
	for (int secnum; (secnum = sectors.Next()) >= 0;)
		if (std::find(retuned.begin(), retuned.end(), secnum) == retuned.end())
			CreatePusher(level, type, nullptr, magnitude, angle, nullptr, secnum);
}

// ---- thrusters ----

IMPLEMENT_CLASS(DThruster, false, false)

void DThruster::InitThruster(Sector *sector, int group, int location, double x, double y)
{
	m_Sector = sector;
	m_Type = group;
	m_Location = location;
	m_PushVec[0] = x;
	m_PushVec[1] = y;
}

void DThruster::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("location", m_Location);
	SerializePushVector(arc, m_PushVec);
	SerializePointer(arc, "sector", ELevelPointerKind::Sector, m_Sector);
}

void DThruster::PostSerialize()
{
	Super::PostSerialize();
	// A saved sector this level does not have leaves nothing to thrust.
	if (m_Sector == nullptr) Destroy();
}

void DThruster::Tick()
{
	// Also covers the time between loading and PostSerialize, and a zero vector, which would
	// change nothing.
	if (m_Sector == nullptr || (m_PushVec[0] == 0 && m_PushVec[1] == 0)) return;
	for (FSecnode *node = m_Sector->touching_thinglist; node != nullptr; node = node->sectorNext)
	{
		AActor *thing = node->thing;
		if (thing == nullptr || (thing->flags & AF1_NOCLIP)) continue;
		int location;
		// A thing without gravity counts as airborne even at floor height. It counts as at the
		// ceiling only if it was spawned there and its top meets ceilingz exactly: height 16 at Z
		// 112 under a ceiling at 128.
		if (thing->flags & AF1_NOGRAVITY)
			location = (thing->flags & AF1_SPAWNCEILING) && thing->pos.Z + thing->Height == thing->ceilingz
			               ? THRUST_CEILING
			               : THRUST_AIRBORNE;
		else
			location = thing->pos.Z > thing->floorz ? THRUST_AIRBORNE : THRUST_GROUNDED;
		if (!(m_Location & location)) continue;
		int group;
		// Each thing falls into one group, the first that fits. A monster with AF2_WINDTHRUST is
		// therefore moved by a mask holding THRUST_WINDTHRUST, not by THRUST_MONSTER alone.
		if (thing->flags2 & AF2_WINDTHRUST)
			group = THRUST_WINDTHRUST;
		else if (thing->flags3 & AF3_ISMONSTER)
			group = THRUST_MONSTER;
		else if (thing->player != nullptr)
			group = THRUST_PLAYER;
		else if (thing->flags & AF1_MISSILE)
			group = THRUST_PROJECTILE;
		else
			group = THRUST_STATIC;
		if (!(m_Type & group)) continue;
		// Added whole on every tic, without the division by 128 that pushers use, so equal numbers
		// are far stronger here.
		thing->Vel.X += m_PushVec[0];
		thing->Vel.Y += m_PushVec[1];
	}
}

DThruster *CreateThruster(FLevelLocals *level, Sector *sector, int group, int location, double x, double y)
{
	return static_cast<DThruster *>(level->NewThinker(
	    RUNTIME_CLASS(DThruster), STAT_DEFAULT,
	    [&](DThinker *thinker)
	    { static_cast<DThruster *>(thinker)->InitThruster(sector, group, location, x, y); }));
}
