// Stairs: the walk from step to step (by texture or by the alternating specials 26 and 27), the
// step timers of pulsing and resetting staircases, and the chain lock.

#include "simulation/world/stairs.h"

#include <cmath>

#include "simulation/records/compatflags.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"
#include "simulation/world/sectorqueries.h"

// compat_stairs: tagged starting sectors in sector order, each continuing after the last step,
// and a busy step still counts one stair size.

namespace
{
	constexpr int8_t STAIRLOCK_MOVING = -2, STAIRLOCK_DONE = -1;

	// Counts down to 0 and stays there; a negative count (a hostile argument or save) stops at
	// the lowest value instead of overflowing.
	int32_t CountDown(int32_t &count)
	{
		if (count != INT32_MIN) count--;
		return count;
	}

	Sector *StairLink(FLevelLocals *level, int32_t index)
	{
		return unsigned(index) < level->sectors.Size() ? &level->sectors[index] : nullptr;
	}

	bool StepLocked(Sector *sec)
	{
		return sec->PlaneMoving(SECTOR_FLOOR) || sec->stairlock != 0;
	}

	struct FStairBuild
	{
		FLevelLocals *level;
		int direction;
		double step, speed;
		int delay, reset, perStepTime;
		bool ignoreTexture, compat;
		int usespecials;

		DFloor *StartStep(Sector *sec)
		{
			DFloor *floor = CreateSectorEffect<DFloor>(level, [&](DFloor *f) { f->InitMovingFloor(sec); });
			floor->m_Type = DFloor::buildStair;
			floor->m_Direction = direction;
			floor->m_Delay = delay;
			floor->m_PauseTime = 0;
			floor->m_StepTime = floor->m_PerStepTime = perStepTime;
			floor->m_ResetCount = reset;
			floor->m_OrgDist = sec->floorplane.D;
			floor->m_Speed = speed;
			floor->m_Texture = sec->GetTexture(SECTOR_FLOOR);
			return floor;
		}

		// The next free step from `cur`, with `height` advanced by the steps it passed; null at
		// the end of the chain. `cur` may move on past busy steps found by their specials.
		Sector *NextStep(Sector *&cur, double &height, FTexHandle texture)
		{
			if (usespecials & STAIRS_BY_SPECIALS)
			{
				for (;;)
				{
					Sector *cand = cur->NextUnvisitedSpecialSector(cur->special == 26 ? 27 : 26);
					if (cand == nullptr) return nullptr;
					cand->validcount = validcount;
					height += step;
					if (!StepLocked(cand)) return cand;
					cur = cand;
				}
			}
			for (int i = 0; i < cur->linecount; i++)
			{
				Line *line = cur->Lines[i];
				if (!(line->flags & ML_TWOSIDED) || line->frontsector != cur || line->backsector == nullptr)
					continue;
				Sector *cand = line->backsector;
				if (!ignoreTexture && cand->GetTexture(SECTOR_FLOOR) != texture) continue;
				if (compat) height += step;
				if (StepLocked(cand)) continue;
				if (!compat) height += step;
				return cand;
			}
			return nullptr;
		}

		// One staircase from `start`; the last step, or null when `start` is busy or locked.
		Sector *Build(Sector *start)
		{
			if (StepLocked(start)) return nullptr;
			double height = start->floorplane.ZatPoint(start->centerspot) + step;
			if (!IsMoverHeight(height)) return nullptr;
			DFloor *first = StartStep(start);
			first->m_Crush = (usespecials & STAIRS_CRUSH) ? 10 : -1;
			first->m_Hexencrush = true;
			first->m_FloorDestDist = PlaneDistAt(start->floorplane, start->centerspot, height);
			const FTexHandle texture = start->GetTexture(SECTOR_FLOOR);
			start->validcount = ++validcount;
			// A link left from an earlier staircase would lead the lock release into it.
			start->nextsec = -1;

			Sector *cur = start;
			while (Sector *next = NextStep(cur, height, texture))
			{
				if (!IsMoverHeight(height)) break;
				cur->nextsec = next->Index();
				next->prevsec = cur->Index();
				next->nextsec = -1;
				next->stairlock = STAIRLOCK_MOVING;
				DFloor *floor = StartStep(next);
				floor->StartFloorSound();
				floor->m_FloorDestDist = -next->floorplane.normal.Z * height;
				if ((usespecials & STAIRS_SYNC) && step != 0)
					floor->m_Speed = (height - next->floorplane.ZatPoint(next->centerspot)) * speed / step;
				floor->m_Hexencrush = false;
				floor->m_Crush = !(usespecials & STAIRS_BY_SPECIALS) && speed == 4 ? 10 : -1;
				cur = next;
			}
			start->prevsec = -1;
			return cur;
		}
	};
} // namespace

bool EV_StartStairs(FLevelLocals *level, int tag, int direction, Line *line, int delay, int reset,
                    double stairsize, double speed, int ignoretexture, int usespecials)
{
	if (level == nullptr || speed == 0 || !std::isfinite(speed) || !std::isfinite(stairsize)) return false;
	const int dir = direction == 0 ? 1 : -1;
	FStairBuild build{level,
	                  dir,
	                  dir * stairsize,
	                  speed,
	                  delay,
	                  reset,
	                  ClampToInt(stairsize / speed),
	                  ignoretexture != 0,
	                  (level->compatflags & COMPATF_STAIRS) != 0,
	                  usespecials};
	bool started = false;
	if (tag == 0)
	{
		if (line != nullptr && line->backsector != nullptr)
			started = build.Build(line->backsector) != nullptr;
		return started;
	}
	FSectorTagIterator it(level->tags, tag);
	for (int secnum = -1; (secnum = it.NextCompat(build.compat, secnum)) >= 0;)
	{
		if (Sector *last = build.Build(&level->sectors[secnum]))
		{
			started = true;
			secnum = last->Index();
		}
	}
	return started;
}

bool StairTimersEndTic(DFloor *floor)
{
	if (floor->m_ResetCount != 0 && CountDown(floor->m_ResetCount) == 0)
	{
		floor->m_Type = DFloor::resetStair;
		floor->m_Direction = floor->m_Direction <= 0 ? 1 : -1;
		floor->m_FloorDestDist = floor->m_OrgDist;
	}
	if (floor->m_PauseTime != 0)
	{
		CountDown(floor->m_PauseTime);
		return true;
	}
	if (floor->m_StepTime != 0 && CountDown(floor->m_StepTime) == 0)
	{
		floor->m_PauseTime = floor->m_Delay;
		floor->m_StepTime = floor->m_PerStepTime;
	}
	return floor->m_Type == DFloor::waitStair;
}

bool StairStepWaits(DFloor *floor)
{
	if (floor->m_Type == DFloor::buildStair) floor->m_Type = DFloor::waitStair;
	return floor->m_ResetCount != 0;
}

void ReleaseStairLock(Sector *sec)
{
	FLevelLocals *level = sec->Level;
	if (level == nullptr) return;
	if (sec->stairlock == STAIRLOCK_MOVING) sec->stairlock = STAIRLOCK_DONE;
	const unsigned count = level->sectors.Size();
	unsigned walked = 0;
	for (Sector *s = StairLink(level, sec->prevsec); s != nullptr && walked < count;
	     s = StairLink(level, s->prevsec), walked++)
		if (s->stairlock == STAIRLOCK_MOVING) return;
	Sector *last = sec;
	walked = 0;
	for (Sector *s = StairLink(level, sec->nextsec); s != nullptr && walked < count;
	     s = StairLink(level, s->nextsec), walked++)
	{
		if (s->stairlock == STAIRLOCK_MOVING) return;
		last = s;
	}
	walked = 0;
	for (Sector *s = last; s != nullptr && walked < count; s = StairLink(level, s->prevsec), walked++)
		s->stairlock = 0;
}
