// The angle clipper's range list and its pseudo-angles. The list is a sorted vector: a cleared
// clipper keeps its capacity, so a view allocates nothing once the first frames have run.
#include "presentation/hwrenderer/clipper.h"

#include <immintrin.h>

#include <cmath>

#include "framework/utility/detmath.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/actor.h"
#include "simulation/records/viewposition.h"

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
	// Opening keeps its two end directions closed, as a split does: a range that only holds
	// the end direction stays.
	std::erase_if(closed, [&](const Range &node)
	              { return node.start >= start && node.start < end && node.end <= end; });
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
	const double dx = x - viewpoint->Pos.X, dy = y - viewpoint->Pos.Y;
	if (dx == 0 && dy == 0) return 0;
	if (ortho) return OrthoPseudoOfPoint(x, y);
	return PseudoFromDirection(dx, dy);
}

namespace
{
	// The camera's offset and the point's distance and direction from the camera, which is where
	// an orthographic view is aimed from.
	struct OrthoPlace
	{
		double offsetLength = 0; // horizontal
		double distance = 0;
		uint32_t across = 0; // yaw minus the direction to the point, binary angle
	};
	OrthoPlace OrthoPlaceOf(const FRenderViewpoint &vp, double x, double y)
	{
		OrthoPlace place;
		const AActor *camera = vp.ViewActor;
		if (camera == nullptr || camera->ViewPos == nullptr) return place;
		const DVector3 &offset = camera->ViewPos->ViewOffset;
		place.offsetLength = det_sqrt(offset.X * offset.X + offset.Y * offset.Y);
		const double dx = x - camera->pos.X, dy = y - camera->pos.Y;
		place.distance = det_sqrt(dx * dx + dy * dy);
		const double direction = det_atan2(dy, dx) * (180 / M_PI);
		place.across = det_BinaryAngle((vp.Yaw - direction) * det_DegToBam);
		return place;
	}
} // namespace

uint32_t HWAngleClipper::OrthoPseudoOfPoint(double x, double y) const
{
	const uint32_t yaw = det_BinaryAngle(viewpoint->Yaw * det_DegToBam);
	const OrthoPlace place = OrthoPlaceOf(*viewpoint, x, y);
	if (place.offsetLength == 0) return PseudoFromBam(yaw);
	const double g = FQuarterSineTable::Sin(place.across) * place.distance * viewpoint->OrthoScale[1];
	const double half = double(viewpoint->FrustumHalfAngle);
	uint32_t angle;
	if (std::fabs(g) < 1.13)
		angle = uint32_t(int64_t(std::trunc(double(yaw) - g * half / 2)));
	else
		angle = g > 0 ? yaw - viewpoint->FrustumHalfAngle : yaw + viewpoint->FrustumHalfAngle;
	return PseudoFromBam(angle);
}

uint32_t HWAngleClipper::PitchPseudoOfPoint(double x, double y, double z) const
{
	const FRenderViewpoint &vp = *viewpoint;
	const double dx = x - vp.Pos.X, dy = y - vp.Pos.Y, dz = z - vp.Pos.Z;
	if (dx == 0 && dy == 0 && dz == 0) return 0;
	if (ortho) return OrthoPitchPseudoOfPoint(x, y, z);
	// Single precision, as cheap as the horizontal angle's one division.
	const float fx = float(dx), fy = float(dy), fz = float(dz);
	const float d = std::sqrt(fx * fx + fy * fy);
	float e = fz / (d + std::fabs(fz));
	// Beside or behind the eye the pitch runs on over the top.
	if (dx * vp.TanCosYaw + dy * vp.TanSinYaw <= 0) e = 2 - e;
	return PseudoFromRatio(double(e) + 1);
}

uint32_t HWAngleClipper::OrthoPitchPseudoOfPoint(double x, double y, double z) const
{
	const FRenderViewpoint &vp = *viewpoint;
	const OrthoPlace place = OrthoPlaceOf(vp, x, y);
	if (place.offsetLength == 0) return PseudoFromPitch(vp.Pitch);
	const double cameraZ = vp.ViewActor->pos.Z;
	const double g =
	    ((z - cameraZ) * vp.CosPitch + place.distance * FQuarterSineTable::Cos(place.across) * vp.SinPitch) *
	    vp.OrthoScale[0];
	double degrees = 90 - vp.Pitch;
	if (std::fabs(g) <= 1.5)
		degrees += g * vp.FovDegrees / 2;
	else
		degrees += g > 0 ? 0.75 * vp.FovDegrees : -0.75 * vp.FovDegrees;
	return PseudoFromBam(det_BinaryAngle(degrees * det_DegToBam));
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
	if (ortho && !ownOrigin)
	{
		// Across an orthographic view the box's corners need not be its outermost: where two
		// of them land apart, the box reaches into the view.
		if (a1 != a2) return true;
		if ((p == 2 || p == 8) && a1 != PseudoOfPoint(box[e[0]], box[e[3]])) return true;
		if ((p == 0 || p == 10) && a1 != PseudoOfPoint(box[e[2]], box[e[1]])) return true;
		return RangeIsOpen(a2, a1);
	}
	if (a1 >= a2) return RangeIsOpen(a2, a1);
	// The box straddles angle 0: hidden only when both [a2, max] and [0, a1] are closed.
	for (const Range &node : closed)
	{
		if (node.start == 0xFFFFFFFFu) return true;
		if (node.start <= a2 && node.end == 0xFFFFFFFFu) return RangeIsOpen(0, a1);
	}
	return true;
}

bool HWAngleClipper::OrthoBoxInPitchRange(const float *box) const
{
	if (!ortho) return true;
	const FRenderViewpoint &vp = *viewpoint;
	const double scale = vp.OrthoScale[0] * vp.CosPitch;
	if (scale == 0 || vp.ViewActor == nullptr) return true;
	const double k = 1 / scale, cameraZ = vp.ViewActor->pos.Z;
	const double z0 = cameraZ - k, z1 = cameraZ + k;
	uint32_t lo = PitchPseudoOfPoint(box[2], box[0], z0), hi = PitchPseudoOfPoint(box[2], box[0], z1);
	for (const int xi : {2, 3})
		for (const int yi : {0, 1})
		{
			const uint32_t low = PitchPseudoOfPoint(box[xi], box[yi], z0);
			const uint32_t high = PitchPseudoOfPoint(box[xi], box[yi], z1);
			if (int32_t(lo - low) >= 0) lo = low;
			if (int32_t(high - hi) >= 0) hi = high;
		}
	// Every sample pressed to the same edge of the view gives one value: the box lies outside.
	return lo != hi;
}
