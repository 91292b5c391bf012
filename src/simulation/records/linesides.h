// Which side of a line a point or a box lies on, with the classic fixed-point form for lines
// that ask for it, and the fixed-point conversions that form uses. The play simulation and the
// world's portal checks share these, so both answer alike. Every conversion is defined for any
// double: fixed point wraps modulo 2^32 as 32-bit arithmetic would, and NaN lands outside.
#pragma once

#include <cstdint>

#include "simulation/records/mapgeometry.h"

// Lines with this flag (in Line::flags, a bit the loaders leave free) use the classic
// fixed-point side test.
constexpr uint32_t ML_CLASSIC_SIDE_TEST = 0x800;

// v × scale truncated toward zero and wrapped into 32 bits; NaN and the infinities give
// INT32_MIN, as far from any map as a fixed-point value goes.
int32_t WrapToInt32Slow(double v, double scale);
// Every position look-up converts, so the common case of a value inside the int range skips the
// modulo; the result is the same.
inline int32_t WrapToInt32(double v, double scale)
{
	const double t = v * scale;
	if (t > -2147483648.0 && t < 2147483648.0) return int32_t(t);
	return WrapToInt32Slow(v, scale);
}
inline int32_t ToFixed(double v)
{
	return WrapToInt32(v, 65536.0);
}

// 0 front, 1 back. The float form puts a point within 1/65536 of the line in front; the classic
// form is the fixed-point test of old maps, used for lines with ML_CLASSIC_SIDE_TEST unless
// `precise` is asked for.
int PointOnLineSidePrecise(double x, double y, const Line *line);
int PointOnLineSideClassic(double x, double y, const Line *line);
inline int PointOnLineSide(double x, double y, const Line *line, bool precise = false)
{
	if (!precise && (line->flags & ML_CLASSIC_SIDE_TEST)) return PointOnLineSideClassic(x, y, line);
	return PointOnLineSidePrecise(x, y, line);
}
