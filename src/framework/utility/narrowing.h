// Doubles narrowed to floats and 32-bit integers without an undefined result: a value out of the
// target's range saturates to its end and NaN becomes 0, the same in every build. Integers are
// truncated toward zero. (Angles are reduced modulo 2^32 instead: det_BinaryAngle, detmath.h.)
#pragma once

#include <cfloat>
#include <cstdint>

inline float ClampToFloat(double value)
{
	return value > FLT_MAX ? FLT_MAX : value < -FLT_MAX ? -FLT_MAX : value != value ? 0.f : float(value);
}
inline int32_t ClampToInt(double value)
{
	return value >= 2147483647.0    ? INT32_MAX
	       : value <= -2147483648.0 ? INT32_MIN
	       : value != value         ? 0
	                                : int32_t(value);
}
