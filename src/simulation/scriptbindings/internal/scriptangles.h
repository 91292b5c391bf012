// The angle arithmetic of the natives that take angles from scripts. Scripts pass any double,
// so the conversion to the 32-bit binary angle must hold for all of them: NaN and the
// infinities are angle 0, and a finite angle so large that degrees x 2^32/360 overflows is first
// brought into one turn (exact for such values, which are whole numbers of degrees).
#pragma once

#include <cmath>
#include <cstdint>

#include "framework/utility/detmath.h"

inline uint32_t ScriptBinaryAngle(double degrees)
{
	double units = degrees * det_DegToBam;
	if (std::isinf(units) && std::isfinite(degrees)) units = std::fmod(degrees, 360.0) * det_DegToBam;
	return det_BinaryAngle(units);
}

inline double ScriptAngleSin(double degrees)
{
	return FQuarterSineTable::Sin(ScriptBinaryAngle(degrees));
}

inline double ScriptAngleCos(double degrees)
{
	return FQuarterSineTable::Cos(ScriptBinaryAngle(degrees));
}

// The angle in [-180, 180).
inline double ScriptNormalize180(double degrees)
{
	return double(int32_t(ScriptBinaryAngle(degrees))) * (360.0 / 4294967296.0);
}

constexpr double RadiansToDegrees = 57.29577951308232;
