// The one way world code turns doubles into integers and degrees into binary angles, so that no
// build folds an out-of-range conversion its own way: saturation for counts, exact reduction
// modulo 2^32 for angles.
#pragma once

#include <cmath>
#include <cstdint>

// Truncates towards zero, saturating at the int32 limits; NaN gives 0.
inline int32_t SaturateToInt(double value)
{
	if (!(value == value)) return 0;
	if (value >= 2147483647.0) return INT32_MAX;
	if (value <= -2147483648.0) return INT32_MIN;
	return int32_t(value);
}

// Degrees to a binary angle (2^32 to the turn), rounded, reduced modulo 2^32 exactly.
inline uint32_t DegreesToBAM(double degrees)
{
	if (!std::isfinite(degrees)) return 0;
	double turns = std::fmod(degrees, 360.0);
	if (turns < 0) turns += 360.0;
	double bam = std::nearbyint(turns * 11930464.711111112);
	if (bam >= 4294967296.0) bam -= 4294967296.0;
	return uint32_t(bam);
}
