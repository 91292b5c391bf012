// Brute-force references of the link tests: a point's sector by the crossings of a ray with
// the sector's lines, distances to lines, the blocks an actor's box overlaps by testing every
// block, and the block chain an actor holds.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/levellocals.h"

namespace linkcheck
{
	// Whether (x, y) lies inside the sector by the crossings of a ray going east with the lines
	// that bound it (lines with the sector on both sides bound nothing).
	inline bool InsideSector(const Sector &sector, double x, double y)
	{
		bool inside = false;
		for (int i = 0; i < sector.linecount; i++)
		{
			const Line *line = sector.Lines[i];
			if (line->frontsector == line->backsector) continue;
			const DVector2 a = line->v1->p, b = line->v2->p;
			if ((a.Y > y) == (b.Y > y)) continue;
			const double cx = a.X + (y - a.Y) * (b.X - a.X) / (b.Y - a.Y);
			if (cx > x) inside = !inside;
		}
		return inside;
	}

	// The distance from (x, y) to the segment of `line`.
	inline double DistanceToLine(const Line &line, double x, double y)
	{
		const DVector2 a = line.v1->p, d = line.delta;
		const double len2 = d.LengthSquared();
		double t = len2 > 0 ? ((x - a.X) * d.X + (y - a.Y) * d.Y) / len2 : 0;
		t = t < 0 ? 0 : t > 1 ? 1 : t;
		const double px = a.X + d.X * t - x, py = a.Y + d.Y * t - y;
		return std::sqrt(px * px + py * py);
	}

	// The smallest distance from (x, y) to any line of the level.
	inline double DistanceToNearestLine(const FLevelLocals &level, double x, double y)
	{
		double best = 1e300;
		for (const Line &line : level.lines)
			best = std::min(best, DistanceToLine(line, x, y));
		return best;
	}

	// The blocks an actor's box overlaps, row by row, by testing every block of the grid.
	inline std::vector<int> BruteForceBlocks(const FLevelLocals &level, const AActor *a)
	{
		std::vector<int> blocks;
		for (int row = 0; row < level.blockmapHeight; row++)
		{
			for (int col = 0; col < level.blockmapWidth; col++)
			{
				const double left = level.blockmapOrigin.X + 128.0 * col,
				             bottom = level.blockmapOrigin.Y + 128.0 * row;
				if (a->pos.X + a->radius >= left && a->pos.X - a->radius < left + 128 &&
				    a->pos.Y + a->radius >= bottom && a->pos.Y - a->radius < bottom + 128)
					blocks.push_back(row * level.blockmapWidth + col);
			}
		}
		return blocks;
	}

	inline std::vector<int> ChainBlocks(const AActor *a)
	{
		std::vector<int> blocks;
		FBlockLink *const *prev = &a->blockNode;
		for (const FBlockLink *node = a->blockNode; node != nullptr; node = node->nextBlock)
		{
			EXPECT_EQ(node->prevBlock, prev);
			EXPECT_EQ(node->actor, a);
			blocks.push_back(node->blockIndex);
			prev = &node->nextBlock;
		}
		return blocks;
	}
} // namespace linkcheck
