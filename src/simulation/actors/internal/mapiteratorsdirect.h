// The lines and actors of a box's blocks read straight from the blockmap's lists, for the hottest
// queries (linking, position checks): no call per line or actor and no polyobject bookkeeping.
#pragma once

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "simulation/records/boundingbox.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/mapiterators.h"

// Calls `visit(line)` for every line FBlockmapLinesIterator(level, box) would hand out, in the
// same order and with the same `validcount` stamps (a visit may start a query of its own, as
// under the iterator), and gives true. Gives false at once, with no visit and no stamp, when a
// block of the box holds polyobject lines, which only the iterator walks.
template <class F> bool VisitBlockLinesDirectly(FLevelLocals *level, const FBoundingBox &box, F &&visit)
{
	const int width = level->blockmapWidth, height = level->blockmapHeight;
	const int minx = BlockCoordinate(box.Left(), level->blockmapOrigin.X, width);
	const int maxx = BlockCoordinate(box.Right(), level->blockmapOrigin.X, width);
	const int miny = BlockCoordinate(box.Bottom(), level->blockmapOrigin.Y, height);
	const int maxy = BlockCoordinate(box.Top(), level->blockmapOrigin.Y, height);
	const auto inside = [&](int x, int y)
	{ return unsigned(x) < unsigned(width) && unsigned(y) < unsigned(height); };
	if (level->blockmapOffsets == nullptr || level->lines.Size() == 0) return false;
	const unsigned polyCells = level->PolyBlockMap.Size();
	for (int y = miny; y <= maxy; y++)
		for (int x = minx; x <= maxx; x++)
		{
			const unsigned index = unsigned(y) * unsigned(width) + unsigned(x);
			if (inside(x, y) && index < polyCells && level->PolyBlockMap[index] != nullptr) return false;
		}
	validcount++;
	Line *const first = &level->lines[0];
	for (int y = miny; y <= maxy; y++)
		for (int x = minx; x <= maxx; x++)
		{
			if (!inside(x, y)) continue;
			const unsigned index = unsigned(y) * unsigned(width) + unsigned(x);
			// The leading entry of every block's list is not a line.
			for (const int32_t *list = &level->blockmapLump[unsigned(level->blockmapOffsets[index])] + 1;
			     *list != -1; list++)
			{
				Line *line = first + unsigned(*list);
				// The next line's stamp and box load while this one is visited.
				if (list[1] != -1)
				{
					const Line *next = first + unsigned(list[1]);
					__builtin_prefetch(&next->validcount);
					__builtin_prefetch(&next->bbox);
				}
				if (line->validcount == validcount) continue;
				line->validcount = validcount;
				visit(line);
			}
		}
	return true;
}

// Every line of the box's blocks once, as FBlockmapLinesIterator(level, box) hands them out:
// straight from the lists where it can, through the iterator where polyobjects stand.
template <class F> void ForEachBlockLine(FLevelLocals *level, const FBoundingBox &box, F &&visit)
{
	if (VisitBlockLinesDirectly(level, box, visit)) return;
	FBlockmapLinesIterator it(level, box);
	while (Line *line = it.Next())
		visit(line);
}

inline void FBlockmapThingsIterator::Note(AActor *actor)
{
	if (numFixed < FIXED_ENTRIES)
		fixedEntries[numFixed++] = {actor, -1};
	else
		NoteFurther(actor);
}

inline bool FBlockmapThingsIterator::FirstBlockOf(const FBlockLink *node) const
{
	// The actor's chain starts at the lowest row and column it is linked in; the current block
	// is one of its blocks and lies in the range, so it comes first exactly when each of its
	// coordinates is the actor's own or the range's first.
	const int width = Level->blockmapWidth;
	const int first = node->chainStart;
	const int rowStart = cury * width;
	int firstColumn;
	if (first >= rowStart)
		firstColumn = first - rowStart;
	else if (cury == miny)
		firstColumn = first % width;
	else
		return false;
	return curx == firstColumn || curx == minx;
}

// An actor linked in one block, or met in the first of its blocks while the corner rule holds,
// is handed out here without a call; everything else (the block's end, the hash) is left to
// Next, which then starts at the same node.
inline AActor *FBlockmapThingsIterator::NextDirect()
{
	while (FBlockLink *node = block)
	{
		AActor *actor = node->actor;
		const bool single = node->nextBlock == nullptr && node->prevBlock == &actor->blockNode;
		if (!single && !(byCorner && BlockLinkChanges == linkChangesSeen && node->chainStart >= 0)) break;
		block = node->nextActor;
		if (block != nullptr) PrefetchBlockLink(block);
		if (single) return actor;
		if (FirstBlockOf(node))
		{
			Note(actor);
			return actor;
		}
	}
	return Next(false);
}
