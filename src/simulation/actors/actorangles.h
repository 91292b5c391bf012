// Angles in degrees the way the play simulation needs them replayed bit for bit: through the
// binary angle and the quarter-sine table, and arc tangents from the deterministic math.
#pragma once

#include <cstdint>

#include "framework/utility/detmath.h"

inline double AngleCos(double degrees)
{
	return FQuarterSineTable::Cos(det_BinaryAngle(degrees * det_DegToBam));
}

inline double AngleSin(double degrees)
{
	return FQuarterSineTable::Sin(det_BinaryAngle(degrees * det_DegToBam));
}

// The direction of (x, y) in degrees.
inline double VectorAngle(double x, double y)
{
	return det_atan2(y, x) * (180.0 / 3.14159265358979323846);
}

// `degrees` brought into [-180, 180) through the 32-bit angle.
inline double NormalizedAngle(double degrees)
{
	return double(int32_t(det_BinaryAngle(degrees * det_DegToBam))) * (360.0 / 4294967296.0);
}
