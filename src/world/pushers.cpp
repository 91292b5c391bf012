// Pushers: their force, saved form and retuning.

#include "pushers.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "actor.h"
#include "c_cvars.h"
#include "detmath.h"
#include "serializer.h"

// Creates, retunes, saves and ticks the thinkers that hold a push force for one sector.
// CreatePusher sets a new one up through InitPusher, and RetunePushers later replaces the force of
// those in tagged sectors. Each pusher refers to its sector by index, which is checked against the
// level's sector array before it is used.
IMPLEMENT_CLASS(DPusher, false, false)

CVAR(Bool, var_pushers, true, CVF_ServerInfo, "wind, currents and point pushers push things");

namespace
{
	constexpr uint32_t SECF_PUSH = 0x20;
} // namespace

void DPusher::SetForce(int magnitude, int angle)
{
	m_Magnitude = magnitude;
	// One 256th of a turn is 1.40625 degrees, so angle 64 is 90 degrees and the whole force lands
	// on the second component.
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
	// A line overrides magnitude and angle: a delta of (3, 4) gives that vector and magnitude 5.
	if (line != nullptr)
	{
		m_PushVec[0] = line->delta.X;
		m_PushVec[1] = line->delta.Y;
		m_Magnitude = det_sqrt(line->delta.X * line->delta.X + line->delta.Y * line->delta.Y);
	}
	else
		SetForce(magnitude, angle);
	// Must follow both branches, since it doubles the magnitude they set; SetForce alone leaves
	// the radius as it was.
	m_Radius = source != nullptr ? m_Magnitude * 2 : 0;
}

void DPusher::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	arc("type", m_Type)("source", m_Source);
	if (arc.BeginArray("pushvec"))
	{
		// Elements missing from a saved vector keep their value.
		const unsigned count = arc.isReading() ? std::min(arc.ArraySize(), 2u) : 2u;
		// The cap of 2 also keeps a longer saved array from writing past m_PushVec.
		for (unsigned i = 0; i < count; i++)
			arc(nullptr, m_PushVec[i]);
		arc.EndArray();
	}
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
	// Reports the source to the collector, which could otherwise free it while this pusher still
	// points to it.
	GC::Mark(m_Source);
	return Super::PropagateMark();
}

void DPusher::Tick()
{
	if (!var_pushers || m_Affectee < 0 || unsigned(m_Affectee) >= Level->sectors.Size()) return;
	// A cleared flag only idles the pusher; it resumes once the flag is set again.
	if (!(Level->sectors[m_Affectee].Flags & SECF_PUSH)) return;
	// Limited to p_push because wind and current pushers normally have no source and must survive.
	if (m_Type == p_push && (m_Source == nullptr || m_Source->IsDestroyed()))
	{
		Destroy();
		return;
	}
	// Moving the things in reach waits for the actors' sector lists and blockmap search.
}

DPusher *CreatePusher(FLevelLocals *level, uint32_t type, const Line *line, int magnitude, int angle,
                      AActor *source, int affectee)
{
	return static_cast<DPusher *>(level->NewThinker(
	    RUNTIME_CLASS(DPusher), STAT_DEFAULT,
	    [&](DThinker *thinker)
	    { static_cast<DPusher *>(thinker)->InitPusher(type, line, magnitude, angle, source, affectee); }));
}

void RetunePushers(FLevelLocals *level, int tag, int magnitude, int angle, bool wind)
{
	const uint32_t type = wind ? DPusher::p_wind : DPusher::p_current;
	std::vector<int> retuned;
	TThinkerIterator<DPusher> it(level);
	while (DPusher *pusher = it.Next())
	{
		if (pusher->m_Type != type || pusher->m_Affectee < 0 ||
		    unsigned(pusher->m_Affectee) >= level->sectors.Size() ||
		    !level->tags.SectorHasTag(pusher->m_Affectee, tag))
			continue;
		pusher->SetForce(magnitude, angle);
		// Remembers the sectors already served, so the second pass creates pushers only for the
		// rest: with tagged sectors 4 and 9 and a pusher on 4, only 9 gets a new one.
		retuned.push_back(pusher->m_Affectee);
	}
	FSectorTagIterator sectors(level->tags, tag);
	for (int secnum; (secnum = sectors.Next()) >= 0;)
		if (std::find(retuned.begin(), retuned.end(), secnum) == retuned.end())
			CreatePusher(level, type, nullptr, magnitude, angle, nullptr, secnum);
}
