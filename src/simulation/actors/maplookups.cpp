#include "simulation/actors/maplookups.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "simulation/records/actor.h"
#include "simulation/actors/actorangles.h"
#include "simulation/records/blocklink.h"
#include "framework/utility/detmath.h"
#include "framework/utility/random.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/pathtraverse.h"
#include "simulation/actors/portalqueries.h"

namespace
{
	// The start block of a search: truncated like the classic code, kept within ±2^30 so that
	// ring arithmetic never overflows (NaN far below the grid, where every ring is skipped).
	int64_t SearchBlock(double v, double origin)
	{
		const double t = std::trunc((v - origin) / BLOCK_UNITS);
		if (!(t >= -1073741824.0)) return -1073741824;
		if (t > 1073741824.0) return 1073741824;
		return int64_t(t);
	}

	// The states of the random sources a search's check draws from, as a ring began: whether
	// the ring drew from any of them. Without sources nothing ever counts as drawn.
	class FRingDraws
	{
	public:
		explicit FRingDraws(std::span<FNamedRNG *const> sources) : Sources(sources) {}

		void Mark()
		{
			for (size_t i = 0; i < Sources.size() && i < MaxSources; i++)
				Marks[i] = *Sources[i];
		}
		bool Drew() const
		{
			// More sources than marks: every ring counts as drawing, so none is skipped.
			if (Sources.size() > MaxSources) return true;
			for (size_t i = 0; i < Sources.size(); i++)
			{
				const FSFMTGenerator &now = *Sources[i];
				if (now.idx != Marks[i].idx || std::memcmp(now.state, Marks[i].state, sizeof(now.state)) != 0)
					return true;
			}
			return false;
		}

	private:
		static constexpr size_t MaxSources = 4;
		std::span<FNamedRNG *const> Sources;
		FSFMTGenerator Marks[MaxSources];
	};

	struct FRoughSearch
	{
		bool onlySeekable;
		bool halfPlane;
		double fov;
		FTraceLine front; // side 0 of it is at or ahead of the searcher
	};

	AActor *RoughMonsterBlockCheck(AActor *actor, int blockIndex, void *data)
	{
		const auto *search = static_cast<const FRoughSearch *>(data);
		FLevelLocals *level = actor->Level;
		if (unsigned(blockIndex) >= level->blockLinks.Size()) return nullptr;
		for (FBlockLink *link = level->blockLinks[unsigned(blockIndex)]; link != nullptr;
		     link = link->nextActor)
		{
			AActor *candidate = link->actor;
			if (candidate == actor) continue;
			if (search->onlySeekable && !actor->CanSeek(candidate)) continue;
			if (search->halfPlane && PointOnTraceSide(candidate->pos.X, candidate->pos.Y, search->front) != 0)
				continue;
			if (search->fov > 0 && !actor->CheckFov(candidate, search->fov)) continue;
			if (actor->IsAcceptableTarget(candidate)) return candidate;
		}
		return nullptr;
	}
} // namespace

AActor *BlockmapSearch(AActor *actor, int distance, FBlockmapSearchCheck check, void *data,
                       std::span<FNamedRNG *const> drawSources)
{
	FLevelLocals *level = actor->Level;
	const int64_t width = level->blockmapWidth, height = level->blockmapHeight;
	validcount++;
	if (width <= 0 || height <= 0) return nullptr;
	const int64_t startX = SearchBlock(actor->pos.X, level->blockmapOrigin.X);
	const int64_t startY = SearchBlock(actor->pos.Y, level->blockmapOrigin.Y);
	if (startX >= 0 && startX < width && startY >= 0 && startY < height)
	{
		if (AActor *found = check(actor, int(startY * width + startX), data)) return found;
	}
	// Rings that lie wholly left of or below the grid are skipped; start at the first that
	// reaches it.
	int64_t count = std::max<int64_t>(1, std::max(-startX, -startY));
	int64_t prev[4] = {-1, -1, -1, -1};
	FRingDraws draws(drawSources);
	// A border asked again for a check that keeps drawing: the draws follow the full walk up
	// to this many repeats, and a huge distance on a small grid still ends.
	constexpr int MaxRepeatedRings = 1024;
	int repeats = 0;
	for (; count <= distance; count++)
	{
		const int64_t maxX = std::min(startX + count, width - 1);
		const int64_t maxY = std::min(startY + count, height - 1);
		const int64_t minX = std::clamp(startX - count, int64_t(0), width - 1);
		const int64_t minY = std::clamp(startY - count, int64_t(0), height - 1);
		const bool repeated = minX == prev[0] && maxX == prev[1] && minY == prev[2] && maxY == prev[3];
		if (repeated && (!draws.Drew() || ++repeats > MaxRepeatedRings))
		{
			// Clamped to the same border as the last ring, which drew nothing (or repeated too
			// often): this one would ask the same blocks the same questions, and so would every
			// later one. Go on from
			// the next ring whose border differs (a start right of or above the grid reaches
			// further columns or rows later), or stop when none will.
			int64_t next = INT64_MAX;
			if (startX - count >= width - 1) next = std::min(next, startX - width + 2);
			if (startY - count >= height - 1) next = std::min(next, startY - height + 2);
			if (next == INT64_MAX) break;
			count = next - 1;
			continue;
		}
		prev[0] = minX;
		prev[1] = maxX;
		prev[2] = minY;
		prev[3] = maxY;
		draws.Mark();
		auto visit = [&](int64_t x, int64_t y) { return check(actor, int(y * width + x), data); };
		for (int64_t x = minX; x <= maxX; x++)
			if (AActor *found = visit(x, minY)) return found;
		for (int64_t y = minY; y <= maxY; y++)
			if (AActor *found = visit(maxX, y)) return found;
		for (int64_t x = maxX; x >= minX; x--)
			if (AActor *found = visit(x, maxY)) return found;
		for (int64_t y = maxY; y > minY; y--)
			if (AActor *found = visit(minX, y)) return found;
	}
	return nullptr;
}

int32_t P_AproxDistance(int32_t dx, int32_t dy)
{
	const int64_t ax = std::llabs(int64_t(dx)), ay = std::llabs(int64_t(dy));
	return int32_t(uint32_t(uint64_t(ax + ay - (std::min(ax, ay) >> 1))));
}

bool AActor::CheckFov(AActor *target, double fov)
{
	const int ownGroup = CurSector != nullptr ? CurSector->PortalGroup : 0;
	const int targetGroup = target->CurSector != nullptr ? target->CurSector->PortalGroup : 0;
	const DVector2 d = DVector2(target->pos.X, target->pos.Y) +
	                   PortalDisplacement(Level, targetGroup, ownGroup) - DVector2(pos.X, pos.Y);
	const double a = det_atan2(d.Y, d.X) * (180.0 / 3.14159265358979323846) - angle;
	const int32_t bam = int32_t(det_BinaryAngle(a * det_DegToBam));
	return fov >= std::fabs(double(bam) * (360.0 / 4294967296.0));
}

AActor *AActor::RoughMonsterSearch(int distance, bool onlySeekable, bool halfPlane, double fov)
{
	FRoughSearch search{onlySeekable, halfPlane, fov, {}};
	if (halfPlane)
	{
		// The line through the actor across its facing, directed so that what lies ahead is on
		// its front side.
		search.front.x = pos.X;
		search.front.y = pos.Y;
		search.front.dx = -AngleSin(angle);
		search.front.dy = AngleCos(angle);
	}
	// The sight test draws for a candidate that cannot be plainly seen.
	static FNamedRNG *const draws[] = {FNamedRNG::FindOrCreate("CheckSight"),
	                                   FNamedRNG::FindOrCreate("BotCheckSight")};
	return BlockmapSearch(this, distance, RoughMonsterBlockCheck, &search, draws);
}
