// Little helpers the archive directory readers share: little-endian fields out of a byte
// buffer, the range check that keeps every member inside its container and the largest member.
#pragma once

#include <cstdint>

namespace FileSys
{
	// Members of 2 GiB or more are beyond what the lump directory can hold, whatever the archive.
	constexpr uint64_t MaxMemberSize = 0x80000000u;

	inline uint32_t GetLE32(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	// Whether `size` bytes from `position` end within `length`, without overflowing.
	inline bool RangeFits(uint64_t position, uint64_t size, uint64_t length)
	{
		return position <= length && size <= length - position;
	}
} // namespace FileSys
