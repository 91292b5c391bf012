// The angle clipper's range list and its pseudo-angles. The list is a sorted vector: a cleared
// clipper keeps its capacity, so a view allocates nothing once the first frames have run.
#include "presentation/hwrenderer/clipper.h"

#include <immintrin.h>

#include <cmath>

#include "simulation/actors/viewoffset.h"

namespace
{
	uint32_t PseudoFromRatio(double v)
	{
		// Ties to even in the current rounding mode, then modulo 2^32: v lies in (-1, 3]. The
		// conversion instruction rounds as nearbyint does, without the library call the walk
		// would pay for every vertex it looks at.
		return uint32_t(_mm_cvtsd_si64(_mm_set_sd(v * 1073741824.0)));
	}
} // namespace

uint32_t PseudoFromDirection(double dx, double dy)
{
	if (dx == 0 && dy == 0) return 0;
	const double r = dy / (std::fabs(dx) + std::fabs(dy));
	return PseudoFromRatio(dx < 0 ? 2 - r : r);
}

uint32_t PseudoFromBam(uint32_t bam)
{
	const double x = double(bam) * M_PI / 2147483648.0;
	const double s = std::sin(x), c = std::cos(x);
	const double r = s / (std::fabs(c) + std::fabs(s));
	return PseudoFromRatio(c < 0 ? 2 - r : r);
}

uint32_t PseudoFromPitch(double pitch)
{
	const double b = std::nearbyint((90 - pitch) * 4294967296.0 / 360);
	return PseudoFromBam(uint32_t(int64_t(b)));
}

void HWAngleClipper::Clear()
{
	closed.clear();
	guard.clear();
	allClosed = false;
	generation++;
}

void HWAngleClipper::CopyToGuard()
{
	guard = closed;
}

bool HWAngleClipper::RangeIsOpen(uint32_t start, uint32_t end) const
{
	if (end == 0 && !closed.empty()) return closed.front().start != 0;
	for (const Range &node : closed)
	{
		if (node.start >= end) return true;
		if (node.start <= start && node.end >= end) return false;
	}
	return true;
}

void HWAngleClipper::CloseRange(uint32_t start, uint32_t end)
{
	// The first range that overlaps or touches [start, end] takes it and swallows the ones
	// after it that it reaches; without one, the range goes in before the first that starts
	// after it.
	size_t i = 0;
	while (i < closed.size() && closed[i].end < start)
		i++;
	if (i == closed.size() || closed[i].start > end)
	{
		closed.insert(closed.begin() + std::ptrdiff_t(i), Range{start, end});
		return;
	}
	Range &merged = closed[i];
	if (start < merged.start) merged.start = start;
	if (end > merged.end) merged.end = end;
	size_t j = i + 1;
	while (j < closed.size() && closed[j].start <= merged.end)
	{
		if (closed[j].end > merged.end) merged.end = closed[j].end;
		j++;
	}
	closed.erase(closed.begin() + std::ptrdiff_t(i + 1), closed.begin() + std::ptrdiff_t(j));
}

void HWAngleClipper::OpenRange(uint32_t start, uint32_t end)
{
	std::erase_if(closed, [&](const Range &node) { return node.start >= start && node.end <= end; });
	for (size_t i = 0; i < closed.size(); i++)
	{
		Range &node = closed[i];
		if (node.start < start)
		{
			if (node.end < start) continue;
			if (node.end > end)
			{
				const Range after{end, node.end};
				node.end = start;
				closed.insert(closed.begin() + std::ptrdiff_t(i + 1), after);
				return;
			}
			node.end = start;
			continue;
		}
		if (node.start <= end) node.start = end;
		return;
	}
}

void HWAngleClipper::OpenRangeOutsideGuard(uint32_t start, uint32_t end)
{
	size_t g = 0;
	while (g < guard.size() && guard[g].end <= start)
		g++;
	if (g < guard.size() && guard[g].start <= start)
	{
		if (guard[g].end >= end) return;
		start = guard[g].end;
		g++;
	}
	for (; g < guard.size() && guard[g].start < end; g++)
	{
		OpenRange(start, guard[g].start);
		start = guard[g].end;
	}
	if (start < end) OpenRange(start, end);
}

uint32_t HWAngleClipper::PseudoOfPoint(double x, double y) const
{
	if (ownOrigin) return PseudoFromDirection(x - originX, y - originY);
	return PseudoFromDirection(x - viewpoint->Pos.X, y - viewpoint->Pos.Y);
}

bool HWAngleClipper::BoxIsOpen(const float *box) const
{
	static const uint8_t BoxCornerTable[12][4] = {{3, 0, 2, 1}, {3, 0, 2, 0}, {3, 1, 2, 0}, {0, 0, 0, 0},
	                                              {2, 0, 2, 1}, {0, 0, 0, 0}, {3, 1, 3, 0}, {0, 0, 0, 0},
	                                              {2, 0, 3, 1}, {2, 1, 3, 1}, {2, 1, 3, 0}, {0, 0, 0, 0}};
	const double vx = viewpoint->Pos.X, vy = viewpoint->Pos.Y;
	const int column = vx <= box[2] ? 0 : vx < box[3] ? 1 : 2;
	const int row = vy >= box[0] ? 0 : vy > box[1] ? 1 : 2;
	const int p = 4 * row + column;
	if (p == 5) return true;
	const uint8_t *e = BoxCornerTable[p];
	const uint32_t a1 = PseudoOfPoint(box[e[0]], box[e[1]]);
	const uint32_t a2 = PseudoOfPoint(box[e[2]], box[e[3]]);
	if (a1 >= a2) return RangeIsOpen(a2, a1);
	// The box straddles angle 0: hidden only when both [a2, max] and [0, a1] are closed.
	for (const Range &node : closed)
	{
		if (node.start == 0xFFFFFFFFu) return true;
		if (node.start <= a2 && node.end == 0xFFFFFFFFu) return RangeIsOpen(0, a1);
	}
	return true;
}
