// A sound lump in the DMX format the Doom games store their effects in: a square wave of the
// given length at 11,025 samples a second, long enough for a test to hear it start and stop.
#pragma once

#include <string>

namespace testsupport
{
	inline std::string DmxSquareWave(int samples)
	{
		std::string lump = {3,
		                    0,
		                    char(11025 & 255),
		                    char(11025 >> 8),
		                    char(samples & 255),
		                    char((samples >> 8) & 255),
		                    char(samples >> 16),
		                    0};
		for (int i = 0; i < samples; i++)
			lump += char((i / 20) % 2 ? 188 : 68);
		return lump;
	}
} // namespace testsupport
