// The small geometric primitives of the play simulation: the side tests and fixed-point
// conversions of the records (linesides.h) and the blockmap coordinates of a position, which
// clamp to just outside the grid (NaN too).
#pragma once

#include <cstdint>

#include "simulation/records/linesides.h"
#include "simulation/records/mapgeometry.h"

struct FLevelLocals;
class AActor;

// The side of `line` the actor's box is on (0 front, 1 back), or -1 when the box crosses it.
int ActorOnLineSide(const AActor *actor, const Line *line);

// Whether a box (top, bottom, left, right, as FBoundingBox keeps them) and the line's box
// overlap strictly. The four compares make one branch: most lines fail one of them, and which
// one varies from line to line, so a branch on each was mispredicted.
inline bool BoxOverlapsLineBox(const double box[4], const Line *line)
{
	const double *bbox = line->bbox;
	return (int(box[BOXRIGHT] > bbox[BOXLEFT]) & int(box[BOXLEFT] < bbox[BOXRIGHT]) &
	        int(box[BOXTOP] > bbox[BOXBOTTOM]) & int(box[BOXBOTTOM] < bbox[BOXTOP])) != 0;
}

// The blockmap's blocks are this many map units square.
constexpr double BLOCK_UNITS = 128.0;

// The column (or row) of a map coordinate in a grid of `count` blocks starting at `origin`:
// truncated toward zero like the classic code, so up to one block before the origin is still
// block 0; anything further out (NaN included) clamps to -1 or `count`, just outside the grid.
inline int BlockCoordinate(double v, double origin, int count)
{
	// Truncated toward zero, so the part of a block left of the origin, (-1, 0), is block 0.
	const double t = (v - origin) * (1.0 / BLOCK_UNITS);
	if (!(t > -1.0)) return -1; // NaN too
	if (t >= double(count)) return count;
	return int(t);
}

// FindRenderSubsectorAt of `count` points (16.16 coordinates) at once: a few walks are stepped
// in turn, so one waits on memory while the others go on. The answers are those of the single
// look-up, point by point.
void FindRenderSubsectorsAt(const FLevelLocals *level, unsigned count, const int32_t *x, const int32_t *y,
                            Subsector **found);
// FindRenderSubsectorAt, answered without a walk when the point lies in `hint`'s inner box (a
// box the walk is known to take to `hint` at every point: the walk's side tests are linear on
// it, and its corners all lead there). Same answer as the walk for every point.
Subsector *FindRenderSubsectorNear(FLevelLocals *level, const Subsector *hint, int32_t x, int32_t y);
// Whether the point lies in `hint`'s inner box (false for no hint).
bool InRenderLeafBox(FLevelLocals *level, const Subsector *hint, int32_t x, int32_t y);
