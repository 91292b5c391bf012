// SuperFastHash and its case-folding twin (superfasthash.h). One body serves both: the fold is a
// template parameter, so the case-sensitive hash pays nothing for it.
#include "framework/utility/superfasthash.h"

#include <bit>
#include <cstring>

namespace
{
	static_assert(std::endian::native == std::endian::little, "the 16-bit halves are read little-endian");

	// A-Z to a-z in each byte of a word; other bytes, those above 127 included, stay as they
	// are. No sum carries into the next byte.
	inline uint32_t FoldCase4(uint32_t w)
	{
		constexpr uint32_t ones = 0x01010101u;
		uint32_t low7 = w & (0x7F * ones);
		uint32_t atLeastA = low7 + (0x80 - 'A') * ones;
		uint32_t aboveZ = low7 + (0x80 - 'Z' - 1) * ones;
		uint32_t upper = (atLeastA ^ aboveZ) & ~w & (0x80 * ones);
		return w | (upper >> 2);
	}

	template <bool NoCase> inline uint32_t ByteAt(const char *p)
	{
		uint32_t c = (unsigned char)*p;
		if constexpr (NoCase)
		{
			if (c - 'A' < 26u) c += 'a' - 'A';
		}
		return c;
	}

	// The 3-byte and 1-byte tails take their last byte as signed, as the published hash does;
	// the value is widened before shifting so nothing shifts a negative number.
	template <bool NoCase> inline uint32_t SignedByteAt(const char *p)
	{
		return (uint32_t)(int32_t)(int8_t)ByteAt<NoCase>(p);
	}

	template <bool NoCase> inline uint32_t Get16(const char *p)
	{
		return ByteAt<NoCase>(p) | (ByteAt<NoCase>(p + 1) << 8);
	}

	// Four bytes at once, as two 16-bit halves in the low and high half of the word.
	template <bool NoCase> inline uint32_t Get32(const char *p)
	{
		uint32_t w;
		memcpy(&w, p, 4);
		if constexpr (NoCase) w = FoldCase4(w);
		return w;
	}

	template <bool NoCase> uint32_t Hash(const char *data, size_t length)
	{
		if (data == nullptr || length == 0) return 0;

		uint32_t hash = 0;
		size_t rem = length & 3;
		for (size_t groups = length >> 2; groups > 0; groups--)
		{
			uint32_t group = Get32<NoCase>(data);
			hash += group & 0xFFFF;
			uint32_t tmp = ((group >> 16) << 11) ^ hash;
			hash = (hash << 16) ^ tmp;
			data += 4;
			hash += hash >> 11;
		}

		switch (rem)
		{
		case 3:
			hash += Get16<NoCase>(data);
			hash ^= hash << 16;
			hash ^= SignedByteAt<NoCase>(data + 2) << 18;
			hash += hash >> 11;
			break;
		case 2:
			hash += Get16<NoCase>(data);
			hash ^= hash << 11;
			hash += hash >> 17;
			break;
		case 1:
			hash += SignedByteAt<NoCase>(data);
			hash ^= hash << 10;
			hash += hash >> 1;
			break;
		}

		hash ^= hash << 3;
		hash += hash >> 5;
		hash ^= hash << 4;
		hash += hash >> 17;
		hash ^= hash << 25;
		hash += hash >> 6;
		return hash;
	}
} // namespace

uint32_t SuperFastHash(const char *data, size_t length)
{
	return Hash<false>(data, length);
}

uint32_t SuperFastHashNoCase(const char *data, size_t length)
{
	return Hash<true>(data, length);
}
