// The noise alert: a sound spreads from the emitter's sector through every open line, across
// linked plane portals and sound-passing line portals, and through at most one sound-blocking
// line. Every sector it reaches remembers who made the noise, and every actor there hears it.
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapgeometry.h"
#include "simulation/actors/monsterai.h"
#include "simulation/records/player.h"
#include "simulation/actors/portalqueries.h"
#include "simulation/world/portals.h"

namespace
{
	struct FNoiseEntry
	{
		Sector *sector;
		int soundblocks;
	};

	// Reused by every alert; alerts never nest, so one list serves them all.
	std::vector<FNoiseEntry> &NoiseList()
	{
		static std::vector<FNoiseEntry> list = []
		{
			std::vector<FNoiseEntry> l;
			l.reserve(128);
			return l;
		}();
		return list;
	}

	struct FNoiseFlood
	{
		AActor *emitter;
		AActor *target;
		bool splash;
		double maxdist;

		void Flood(Sector *sec, int soundblocks)
		{
			if (sec == nullptr) return;
			if (sec->validcount == validcount && sec->soundtraversed <= soundblocks + 1) return;
			sec->validcount = validcount;
			sec->soundtraversed = uint8_t(soundblocks + 1);
			sec->SoundTarget = target;
			for (AActor *actor = sec->thinglist; actor != nullptr; actor = actor->snext)
			{
				if (actor == target) continue;
				if (splash && (actor->flags4 & AF4_NOSPLASHALERT)) continue;
				if (maxdist == 0 || Distance2D(actor, emitter) <= maxdist) actor->LastHeard = target;
			}
			NoiseList().push_back({sec, soundblocks});
		}

		// Whether the opening between s and o at the line is shut: one's floor meets the other's
		// ceiling at both ends, or o itself is closed at both ends.
		static bool Closed(const Line *line, const Sector *s, const Sector *o)
		{
			const Vertex *v1 = line->v1, *v2 = line->v2;
			if (s->floorplane.ZatPoint(v1) >= o->ceilingplane.ZatPoint(v1) &&
			    s->floorplane.ZatPoint(v2) >= o->ceilingplane.ZatPoint(v2))
				return true;
			if (o->floorplane.ZatPoint(v1) >= s->ceilingplane.ZatPoint(v1) &&
			    o->floorplane.ZatPoint(v2) >= s->ceilingplane.ZatPoint(v2))
				return true;
			return o->ceilingplane.ZatPoint(v1) <= o->floorplane.ZatPoint(v1) &&
			       o->ceilingplane.ZatPoint(v2) <= o->floorplane.ZatPoint(v2);
		}

		void Spread(const FNoiseEntry entry)
		{
			Sector *s = entry.sector;
			const int k = entry.soundblocks;
			FLevelLocals *level = s->Level;
			FPlanePassage planes[2];
			const bool ceilingPortal = PlanePortalPassage(s, SECTOR_CEILING, planes[0]);
			const bool floorPortal = PlanePortalPassage(s, SECTOR_FLOOR, planes[1]);
			for (int i = 0; i < s->linecount; ++i)
			{
				Line *line = s->Lines[i];
				if (level != nullptr && (ceilingPortal || floorPortal))
				{
					const DVector2 mid = line->v1->p + (line->v2->p - line->v1->p) * 0.5;
					for (int p = 0; p < 2; ++p)
					{
						if (!(p == 0 ? ceilingPortal : floorPortal)) continue;
						const DVector2 at = mid + planes[p].displacement;
						Flood(level->PointInSector(at.X, at.Y), k);
					}
				}
				if (level != nullptr && line->portalindex >= 0 &&
				    unsigned(line->portalindex) < level->linePortals.Size())
				{
					const FLinePortal &portal = level->linePortals[line->portalindex];
					if ((portal.mFlags & PORTF_SOUNDTRAVERSE) && portal.mDestination != nullptr)
						Flood(portal.mDestination->frontsector, k);
				}
				Sector *front = line->frontsector, *back = line->backsector;
				if (front == nullptr || back == nullptr || front == back) continue;
				Sector *other = front == s ? back : front;
				if (Closed(line, s, other)) continue;
				if (line->flags & ML_SOUNDBLOCK)
				{
					if (k == 0) Flood(other, 1);
				}
				else
				{
					Flood(other, k);
				}
			}
		}
	};
} // namespace

void AActor::SoundAlert(AActor *target, bool splash, double maxdist)
{
	if (target != nullptr && target->player != nullptr && (target->player->cheats & CF_NOTARGET)) return;
	if (CurSector == nullptr) return;
	++validcount;
	std::vector<FNoiseEntry> &list = NoiseList();
	list.clear();
	FNoiseFlood flood{this, target, splash, maxdist};
	flood.Flood(CurSector, 0);
	// Entries appended while spreading are spread too; indices stay valid as the list grows.
	for (size_t i = 0; i < list.size(); ++i)
		flood.Spread(list[i]);
}
