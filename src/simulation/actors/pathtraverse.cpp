/*
 * Follows a trace through the blockmap and records what it crosses in one static array that all
 * traversals share. init does the whole job: it sets the trace, walks block by block through the
 * virtual Add functions, then has SortIntercepts trim and order this traversal's own range at the
 * array's tail. Next only moves a cursor along that range. Both PortalRelocate overloads cut the
 * range away and run init again for the moved trace, so an index handed out before such a call no
 * longer names the same crossing.
 */
#include "simulation/actors/pathtraverse.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linegeometry.h"
#include "simulation/actors/mapiterators.h"
#include "simulation/actors/portalqueries.h"

namespace
{
	// The one intercept array of the program, with room for the usual trace from the start.
	struct FInterceptArray
	{
		TDynArray<FIntercept> entries;
		TDynArray<FIntercept> scratch; // the merge sort's buffer, kept with its capacity
		FInterceptArray() { entries.Grow(128); }
	};
	FInterceptArray Intercepts;

	void CutInterceptsTo(unsigned count)
	{
		Intercepts.entries.Resize(count);
	}
} // namespace

int TraceBlock(double v)
{
	// Behaves like a floor with a little slack: 2.9 becomes 2.400000015 and rounds to 2, while
	// 1.99999999 becomes 1.500000005 and also rounds to 2.
	const double r = std::nearbyint(v - 0.499999985);
	// Written as a negated comparison because comparisons with NaN are false, so NaN takes this
	// return and never reaches the int conversion.
	if (!(r >= -1073741824.0)) return -1073741824;
	if (r > 1073741824.0) return 1073741824;
	return int(r);
}

void AxisStep(int t1, int t2, double b1, double b2, double otherDelta, int &mapstep, double &partial,
              double &otherStep)
{
	// Must come before the division: a trace along the other axis has b1 == b2, and different
	// blocks guarantee a nonzero difference below.
	if (t2 == t1)
	{
		mapstep = 0;
		partial = 1;
		otherStep = 256;
		return;
	}
	mapstep = t2 > t1 ? 1 : -1;
	// From b1 = 2.25 in block 2, going up leaves 0.75 of the block to cross and going down leaves
	// 0.25.
	partial = t2 > t1 ? t1 + 1 - b1 : b1 - t1;
	otherStep = otherDelta / std::fabs(b2 - b1);
}

void MergeByFraction(FIntercept *items, unsigned count, FIntercept *scratch)
{
	// Up to 16 entries `scratch` is never touched, which is why SortIntercepts provides it only
	// for larger counts.
	if (count <= 16)
	{
		// Insertion sort: stable, and what almost every trace needs.
		for (unsigned i = 1; i < count; i++)
		{
			const FIntercept item = items[i];
			unsigned j = i;
			for (; j > 0 && items[j - 1].frac > item.frac; j--)
				items[j] = items[j - 1];
			items[j] = item;
		}
		return;
	}
	const unsigned half = count / 2;
	// Both halves may use the same scratch space, since each merge has copied its result back
	// before the next one starts.
	MergeByFraction(items, half, scratch);
	MergeByFraction(items + half, count - half, scratch);
	unsigned a = 0, b = half, out = 0;
	// The right half wins only when strictly smaller; on a tie the left entry, gathered earlier,
	// goes first, which keeps the sort stable.
	while (a < half && b < count)
		scratch[out++] = items[b].frac < items[a].frac ? items[b++] : items[a++];
	while (a < half)
		scratch[out++] = items[a++];
	while (b < count)
		scratch[out++] = items[b++];
	for (unsigned i = 0; i < count; i++)
		items[i] = scratch[i];
}

int PointOnTraceSide(double x, double y, const FTraceLine &line)
{
	// A cross product, so the margin applies to distance times line length. For a line from (0, 0)
	// with displacement (10, 0), the point (5, 2) gives 20 and side 1, while (5, -2) gives -20 and
	// side 0; a point exactly on the line counts as side 0.
	return (y - line.y) * line.dx + (line.x - x) * line.dy > 1.0 / 65536 ? 1 : 0;
}

double InterceptVector(const FTraceLine &a, const FTraceLine &b)
{
	const double den = a.dx * b.dy - a.dy * b.dx;
	// This 0 looks the same as a crossing at the very start, so the callers here compare the sides
	// of the end points first.
	if (den == 0) return 0;
	return ((b.x - a.x) * b.dy + (a.y - b.y) * b.dx) / den;
}

FPathTraverse::FPathTraverse(FLevelLocals *level) : Level(level) {}

FPathTraverse::FPathTraverse(FLevelLocals *level, double x1, double y1, double x2, double y2, int flags,
                             double startfrac)
    : Level(level)
{
	init(x1, y1, x2, y2, flags, startfrac);
}

FPathTraverse::~FPathTraverse()
{
	// Gives the array back at the length it had when this traversal's init ran, so an enclosing
	// traversal finds its own entries untouched.
	CutInterceptsTo(intercept_index);
}

FIntercept &FPathTraverse::Intercept(int index)
{
	// The reference is good only until the array grows or is cut; keep the index, or copy the
	// entry, across any new traversal.
	return Intercepts.entries[unsigned(index)];
}

unsigned FPathTraverse::InterceptCount()
{
	return Intercepts.entries.Size();
}

void FPathTraverse::AddLineIntercept(Line *line)
{
	const int s1 = PointOnTraceSide(line->v1->p.X, line->v1->p.Y, trace);
	const int s2 = PointOnTraceSide(line->v2->p.X, line->v2->p.Y, trace);
	// Tests against the trace extended without end both ways, so a line behind the start or past
	// the end still gets through here; the fraction range below rejects it.
	if (s1 == s2) return;
	const double den = trace.dx * line->delta.Y - trace.dy * line->delta.X;
	double frac;
	if (den == 0)
	{
		// Parallel yet its ends on both sides: only a trace from its very start reports it.
		if (startfrac > 0) return;
		frac = 0;
	}
	else
	{
		frac = ((line->v1->p.X - trace.x) * line->delta.Y + (trace.y - line->v1->p.Y) * line->delta.X) / den;
		if (frac < startfrac || frac > 1) return;
	}
	FIntercept &in = Intercepts.entries[Intercepts.entries.Reserve(1)];
	in.frac = frac;
	in.isLine = true;
	in.done = false;
	in.d.line = line;
}

void FPathTraverse::AddLineIntercepts(int bx, int by)
{
	FBlockmapLinesIterator it(Level, bx, by, bx, by, true);
	while (Line *line = it.Next())
		AddLineIntercept(line);
}

void FPathTraverse::AddThingIntercepts(int bx, int by, FBlockmapThingsIterator &it, bool compatible)
{
	// One iterator serves the whole walk and is pointed at each block in turn.
	it.SwitchBlock(bx, by);
	while (AActor *thing = it.Next(compatible))
	{
		const double r = thing->radius, x = thing->pos.X, y = thing->pos.Y;
		double frac = 0;
		bool hit;
		if (compatible)
		{
			// The classic test: the box diagonal facing the trace.
			FTraceLine diag;
			// A trace rising to the right, or falling to the left, is tested against the diagonal
			// from top left to bottom right, any other against the one from bottom left to top
			// right.
			if (trace.dx * trace.dy > 0)
				diag = {x - r, y + r, 2 * r, -2 * r};
			else
				diag = {x - r, y - r, 2 * r, 2 * r};
			if (PointOnTraceSide(diag.x, diag.y, trace) ==
			    PointOnTraceSide(diag.x + diag.dx, diag.y + diag.dy, trace))
				continue;
			frac = InterceptVector(trace, diag);
			// No upper limit is tested here or for the edges below; SortIntercepts drops what lies
			// beyond fraction 1.
			hit = frac >= startfrac;
		}
		else
		{
			// The four edges, top, right, bottom, left, each only when the trace starts on or
			// beyond its outer side; `opposite` moves an edge across the box.
			struct FEdge
			{
				bool examined;
				FTraceLine line;
				DVector2 opposite;
			};
			// Only edges facing the start can be where the trace enters. For a box of radius 20 at
			// (100, 0) and a trace from (0, 0) by (200, 0), just the left edge at x = 80
			// qualifies, giving 80 / 200 = 0.4.
			const FEdge edges[4] = {
			    {trace.y >= y + r, {x + r, y + r, -2 * r, 0}, {0, -2 * r}},
			    {trace.x >= x + r, {x + r, y - r, 0, 2 * r}, {-2 * r, 0}},
			    {trace.y <= y - r, {x - r, y - r, 2 * r, 0}, {0, 2 * r}},
			    {trace.x <= x - r, {x - r, y + r, 0, -2 * r}, {2 * r, 0}},
			};
			bool anyExamined = false;
			hit = false;
			for (const FEdge &edge : edges)
			{
				if (!edge.examined) continue;
				anyExamined = true;
				const FTraceLine &e = edge.line;
				if (PointOnTraceSide(e.x, e.y, trace) == PointOnTraceSide(e.x + e.dx, e.y + e.dy, trace))
					continue;
				const double f = InterceptVector(trace, e);
				if (f >= startfrac)
				{
					frac = f;
					hit = true;
					break;
				}
				if (startfrac > 0)
				{
					// Entered before startfrac: still inside at startfrac when the far edge
					// comes after it, and then first of all.
					const FTraceLine far = {e.x + edge.opposite.X, e.y + edge.opposite.Y, e.dx, e.dy};
					// In the example above with startfrac 0.5, the left edge's 0.4 is too early
					// but the far edge at x = 120 gives 0.6, so the actor is kept at 0.4 and sorts
					// ahead of anything found after 0.5.
					if (InterceptVector(trace, far) >= startfrac)
					{
						frac = f;
						hit = true;
						break;
					}
				}
			}
			// With no edge facing it, the trace starts strictly inside the box.
			if (!anyExamined)
			{
				frac = 0;
				hit = true;
			}
		}
		if (!hit) continue;
		FIntercept &in = Intercepts.entries[Intercepts.entries.Reserve(1)];
		in.frac = frac;
		in.isLine = false;
		in.done = false;
		in.d.thing = thing;
	}
}

void FPathTraverse::init(double x1, double y1, double x2, double y2, int flags, double startfrac_)
{
	if (flags & PT_DELTA)
		trace = {x1, y1, x2, y2};
	else
		trace = {x1, y1, x2 - x1, y2 - y1};
	startfrac = startfrac_;
	// Entries already present belong to enclosing traversals; everything from here on is this
	// one's.
	intercept_index = Intercepts.entries.Size();
	cursor = intercept_index;
	// Makes marks left on lines by earlier searches stale, so the comparison in
	// FLinePortalTraverse does not skip those lines.
	validcount++;

	double ex, ey;
	if (startfrac > 0)
	{
		ex = x1 + trace.dx;
		ey = y1 + trace.dy;
		// Only the walk starts later; `trace` keeps its full length and fractions still count from
		// its real start. With a length of 1000 and startfrac 0.5 the walk begins at 500, yet a
		// line at 700 has fraction 0.7.
		x1 += startfrac * trace.dx;
		y1 += startfrac * trace.dy;
	}
	else
	{
		// Uses the given end directly, as x1 + (x2 - x1) can round to a slightly different value
		// and so to another block.
		ex = (flags & PT_DELTA) ? x1 + x2 : x2;
		ey = (flags & PT_DELTA) ? y1 + y2 : y2;
	}

	// A trace with a NaN or infinite end crosses nothing.
	if (!std::isfinite(x1) || !std::isfinite(y1) || !std::isfinite(ex) || !std::isfinite(ey))
	{
		// SortIntercepts, which otherwise sets the end, is skipped, so the empty range is set here
		// and Next returns -1 at once.
		intercept_end = intercept_index;
		return;
	}

	const DVector2 origin = Level->blockmapOrigin;
	const double bx1 = (x1 - origin.X) / BLOCK_UNITS, by1 = (y1 - origin.Y) / BLOCK_UNITS;
	const double bx2 = (ex - origin.X) / BLOCK_UNITS, by2 = (ey - origin.Y) / BLOCK_UNITS;
	const int xt1 = TraceBlock(bx1), yt1 = TraceBlock(by1);
	const int xt2 = TraceBlock(bx2), yt2 = TraceBlock(by2);

	int mapxstep, mapystep;
	double partialx, partialy, xstep, ystep, xintercept, yintercept;
	AxisStep(xt1, xt2, bx1, bx2, by2 - by1, mapxstep, partialx, ystep);
	// The trace's y, in blocks, where it first meets a vertical block border; xintercept is its
	// counterpart for horizontal borders.
	yintercept = by1 + partialx * ystep;
	AxisStep(yt1, yt2, by1, by2, bx2 - bx1, mapystep, partialy, xstep);
	if (mapystep == 0)
		xintercept = bx1 + 256;
	else
	{
		xintercept = bx1 + partialy * xstep;
		// An exact diagonal through a block corner: both intercepts start at the corner, so
		// the walk sees the corner and takes both blocks beside it.
		if (std::fabs(xstep) == 1 && std::fabs(ystep) == 1)
		{
			const double px = ystep < 0 ? 1 - partialx : partialx;
			const double py = xstep < 0 ? 1 - partialy : partialy;
			if (px == py)
			{
				// From (0.25, 0.25) towards (3.25, 3.25) both intercepts would be 1.0, which is
				// block 1 on either axis and not the current block 0, and the walk would stop
				// after its first block. Set back to 0.25 they both match, giving code 3 below.
				xintercept = bx1;
				yintercept = by1;
			}
		}
	}

	const bool compatible = (flags & PT_COMPATIBLE) && (Level->compatflags & COMPATF_HITSCAN);
	FBlockmapThingsIterator things(Level);
	int mapx = xt1, mapy = yt1;
	// The cap ends the walk even when its steps never land on the end block.
	for (int count = 0; count < 1000; count++)
	{
		if (flags & PT_ADDLINES) AddLineIntercepts(mapx, mapy);
		if (flags & PT_ADDTHINGS) AddThingIntercepts(mapx, mapy, things, compatible);
		// Tested after gathering, so the end block's own contents are included.
		if (mapxstep == 0 && mapystep == 0) break;
		// Bit 2 means the next vertical border is met within this row, so the trace moves on in x;
		// bit 1 means the same for y and this column. Both set is a corner, and neither ends the
		// walk.
		const int code = (TraceBlock(yintercept) == mapy ? 2 : 0) + (TraceBlock(xintercept) == mapx ? 1 : 0);
		if (code == 2)
		{
			yintercept += ystep;
			mapx += mapxstep;
			if (mapx == xt2) mapxstep = 0;
		}
		else if (code == 1)
		{
			xintercept += xstep;
			mapy += mapystep;
			if (mapy == yt2) mapystep = 0;
		}
		else if (code == 3)
		{
			if (compatible) break;
			// Through a corner: the blocks on either side of it too.
			if (flags & PT_ADDLINES)
			{
				AddLineIntercepts(mapx + mapxstep, mapy);
				AddLineIntercepts(mapx, mapy + mapystep);
			}
			if (flags & PT_ADDTHINGS)
			{
				// The compatible walk has already stopped at a corner, so the actor test here is
				// the one with four edges.
				AddThingIntercepts(mapx + mapxstep, mapy, things, false);
				AddThingIntercepts(mapx, mapy + mapystep, things, false);
			}
			xintercept += xstep;
			yintercept += ystep;
			mapx += mapxstep;
			mapy += mapystep;
			if (mapx == xt2) mapxstep = 0;
			if (mapy == yt2) mapystep = 0;
		}
		else
			break;
	}
	SortIntercepts();
}

void FPathTraverse::SortIntercepts()
{
	// Nothing past the end of the trace is ever handed out (NaN neither): drop it, then one
	// stable sort gives the nearest-first order, ties in the order gathered.
	TDynArray<FIntercept> &entries = Intercepts.entries;
	unsigned kept = intercept_index;
	for (unsigned i = intercept_index; i < entries.Size(); i++)
	{
		// Compacts in place: `kept` never runs ahead of `i`, so no entry is overwritten before it
		// has been looked at.
		if (entries[i].frac <= 1) entries[kept++] = entries[i];
	}
	CutInterceptsTo(kept);
	const unsigned count = kept - intercept_index;
	if (count > 16 && Intercepts.scratch.Size() < count) Intercepts.scratch.Resize(count);
	MergeByFraction(entries.Data() + intercept_index, count, Intercepts.scratch.Data());
	intercept_end = kept;
}

int FPathTraverse::Next()
{
	// A traversal ended out of order may have cut this one's entries away.
	if (cursor >= intercept_end || cursor >= Intercepts.entries.Size()) return -1;
	Intercepts.entries[cursor].done = true;
	return int(cursor++);
}

int FPathTraverse::PortalRelocate(int index, int flags, DVector3 *optpos)
{
	// A copy, because the array is cut and refilled before the fraction is used.
	const FIntercept in = Intercept(index);
	FLinePortalPassage passage;
	if (!in.isLine || !LinePortalPassage(in.d.line, passage) || !(passage.flags & LINEPORTALF_TRACES))
		return 0;
	const Line *line = in.d.line;
	if (PointOnLineSide(trace.x, trace.y, line) == 1) return 0;
	const DVector2 start = passage.TranslateXY(DVector2(trace.x, trace.y));
	const DVector2 end = passage.TranslateXY(DVector2(trace.x + trace.dx, trace.y + trace.dy));
	if (optpos != nullptr)
	{
		const DVector2 p = passage.TranslateXY(DVector2(optpos->X, optpos->Y));
		*optpos = DVector3(p.X, p.Y, passage.TranslateZ(optpos->Z));
	}
	// Both ends must be translated before this point, since init replaces the trace they are
	// computed from.
	CutInterceptsTo(intercept_index);
	// The small addition starts the new trace just past the crossing, so the portal just taken is
	// not met again at the same fraction. PT_DELTA is cleared because the end is now a point.
	init(start.X, start.Y, end.X, end.Y, flags & ~PT_DELTA, in.frac + 1.0 / 65536);
	return passage.type == LINEPORTAL_LINKED ? 1 : -1;
}

void FPathTraverse::PortalRelocate(const DVector2 &displacement, int flags, double hitfrac)
{
	const double x = trace.x + displacement.X, y = trace.y + displacement.Y;
	const double dx = trace.dx, dy = trace.dy;
	CutInterceptsTo(intercept_index);
	init(x, y, x + dx, y + dy, flags & ~PT_DELTA, hitfrac);
}

FLinePortalTraverse::FLinePortalTraverse(FLevelLocals *level, double x1, double y1, double x2, double y2,
                                         int flags, double startfrac)
    : FPathTraverse(level)
{
	// Run here and not in the base constructor, where the virtual call would still reach the base
	// version of AddLineIntercepts.
	init(x1, y1, x2, y2, flags, startfrac);
}

FLinePortalTraverse::~FLinePortalTraverse() = default;

void FLinePortalTraverse::AddLineIntercepts(int bx, int by)
{
	FPortalBlockGrid &grid = Level->PortalBlockmap;
	// The walk can step outside the grid, where there is no block to look up.
	if (!grid.Contains(bx, by)) return;
	for (Line *line : grid(bx, by).portallines)
	{
		// The traversal does not stamp lines itself: a line listed in several blocks may come
		// again, which the caller's stamp rules out when it set one.
		if (line->validcount == validcount) continue;
		const int s1 = PointOnTraceSide(line->v1->p.X, line->v1->p.Y, trace);
		const int s2 = PointOnTraceSide(line->v2->p.X, line->v2->p.Y, trace);
		if (s1 == s2) continue;
		// Only crossings from the front to the back.
		if (PointOnLineSidePrecise(trace.x, trace.y, line) != 0) continue;
		if (PointOnLineSidePrecise(trace.x + trace.dx, trace.y + trace.dy, line) != 1) continue;
		const FTraceLine lineTrace{line->v1->p.X, line->v1->p.Y, line->delta.X, line->delta.Y};
		const double frac = InterceptVector(trace, lineTrace);
		if (frac < 0 || frac > 1) continue;
		FIntercept &in = Intercepts.entries[Intercepts.entries.Reserve(1)];
		in.frac = frac;
		in.isLine = true;
		in.done = false;
		in.d.line = line;
	}
}
