/*
 * Tests points and boxes against a directed line, in floating point or in wrapping 32-bit
 * arithmetic. The box test comes down to two tests on opposite edges or corners and gives -1 when
 * they disagree, meaning the line passes between them. The classic point test takes its operands
 * through the wrapping conversion, whose slow half is here.
 */
#include "simulation/records/linesides.h"

#include <cmath>

#include "simulation/records/levellocals.h"

int32_t WrapToInt32Slow(double v, double scale)
{
	double t = std::trunc(v * scale);
	if (!std::isfinite(t)) return INT32_MIN;
	t = std::fmod(t, 4294967296.0);
	if (t < 0) t += 4294967296.0;
	// 40000 × 65536 = 2621440000 comes out as -1673527296.
	return int32_t(uint32_t(t));
}

int PointOnLineSidePrecise(double x, double y, const Line *line)
{
	const DVector2 &v1 = line->v1->p;
	return (y - v1.Y) * line->delta.X + (v1.X - x) * line->delta.Y > 1.0 / 65536 ? 1 : 0;
}

int PointOnLineSideClassic(double x, double y, const Line *line)
{
	const DVector2 &v1 = line->v1->p;
	const DVector2 &delta = line->delta;
	if (delta.X == 0) return x <= v1.X ? delta.Y > 0 : delta.Y < 0;
	if (delta.Y == 0) return y <= v1.Y ? delta.X < 0 : delta.X > 0;
	const int32_t dx = WrapToInt32(x - v1.X, 65536.0), dy = WrapToInt32(y - v1.Y, 65536.0);
	const int32_t ldx = WrapToInt32(delta.X, 256.0), ldy = WrapToInt32(delta.Y, 256.0);
	// The 64-bit product keeps the high bits that 32 bits would lose.
	const int32_t left = int32_t((int64_t(ldy) * dx) >> 16);
	const int32_t right = int32_t((int64_t(dy) * ldx) >> 16);
	return right < left ? 0 : 1;
}

int FLevelLocals::BoxOnLineSide(const double box[4], const Line *line, bool precise)
{
	const DVector2 &v1 = line->v1->p;
	const DVector2 &delta = line->delta;
	int p1, p2;
	if (delta.X == 0)
	{
		p1 = box[BOXRIGHT] < v1.X;
		p2 = box[BOXLEFT] < v1.X;
		if (delta.Y < 0)
		{
			p1 ^= 1;
			p2 ^= 1;
		}
	}
	else if (delta.Y == 0)
	{
		p1 = box[BOXTOP] > v1.Y;
		p2 = box[BOXBOTTOM] > v1.Y;
		if (delta.X < 0)
		{
			p1 ^= 1;
			p2 ^= 1;
		}
	}
	else if (delta.X * delta.Y >= 0)
	{
		// Across a rising line these two corners lie farthest apart, so when they agree the whole
		// box does.
		p1 = PointOnLineSide(box[BOXLEFT], box[BOXTOP], line, precise);
		p2 = PointOnLineSide(box[BOXRIGHT], box[BOXBOTTOM], line, precise);
	}
	else
	{
		p1 = PointOnLineSide(box[BOXRIGHT], box[BOXTOP], line, precise);
		p2 = PointOnLineSide(box[BOXLEFT], box[BOXBOTTOM], line, precise);
	}
	return p1 == p2 ? p1 : -1;
}
