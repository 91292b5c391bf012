// Zip method 6 ("imploding"): LZ77 over a 4 or 8 KB window whose distances, lengths and
// (optionally) literals are Shannon-Fano coded. The code tables are rebuilt from the member's
// own run-length descriptions and looked up 8 bits, then 4 bits at a time.
#include "framework/filesystem/shrinkimplode.h"

#include "framework/utility/files.h"

namespace FileSys
{
	namespace
	{
		uint32_t FetchByte(ExplodeState &s)
		{
			if (s.InPos == s.InFill)
			{
				s.InPos = s.InFill = 0;
				if (s.InputLeft > 0)
				{
					int64_t want =
					    s.InputLeft < (int64_t)sizeof(s.InBuffer) ? s.InputLeft : (int64_t)sizeof(s.InBuffer);
					int64_t got = s.Input->Read(s.InBuffer, want);
					// A source shorter than announced dries up here; the rest reads as zeros.
					s.InputLeft = got < want ? 0 : s.InputLeft - want;
					s.InFill = got > 0 ? (uint32_t)got : 0;
				}
				if (s.InFill == 0)
				{
					s.RanDry = true;
					return 0;
				}
			}
			return s.InBuffer[s.InPos++];
		}

		void NeedBits(ExplodeState &s, uint32_t n)
		{
			while (s.BitCount < n)
			{
				s.BitBuffer |= FetchByte(s) << s.BitCount;
				s.BitCount += 8;
			}
		}

		uint32_t GetBits(ExplodeState &s, uint32_t n)
		{
			NeedBits(s, n);
			uint32_t v = s.BitBuffer & ((1u << n) - 1);
			s.BitBuffer >>= n;
			s.BitCount -= n;
			return v;
		}

		uint32_t Reverse16(uint32_t code)
		{
			uint32_t r = 0;
			for (int i = 0; i < 16; i++)
			{
				r = (r << 1) | (code & 1);
				code >>= 1;
			}
			return r;
		}

		// Enters one code, bit-reversed so its first bit is bit 0, of `length` bits (1 to 16).
		void InsertCode(std::vector<ExplodeCell> &table, uint32_t code, uint32_t length, uint8_t symbol)
		{
			size_t start = 0;
			uint32_t width = 8;
			for (;;)
			{
				if (length <= width)
				{
					uint32_t step = 1u << length;
					for (uint32_t i = code & (step - 1); i < (1u << width); i += step)
					{
						table[start + i] = {symbol, uint8_t(length), 0};
					}
					return;
				}
				size_t index = start + (code & ((1u << width) - 1));
				if (table[index].Sub == 0)
				{
					size_t sub = table.size();
					table.resize(sub + 16, ExplodeCell{0, 0, 0});
					table[index] = {0, uint8_t(width), uint16_t(sub)};
				}
				start = table[index].Sub;
				code >>= width;
				length -= width;
				width = 4;
			}
		}

		// Reads one table description for `count` symbols and builds its decoding table.
		bool BuildTable(ExplodeState &s, std::vector<ExplodeCell> &table, uint32_t count)
		{
			uint8_t lengths[256];
			uint32_t bytes = GetBits(s, 8) + 1;
			uint32_t symbols = 0;
			for (uint32_t i = 0; i < bytes; i++)
			{
				uint32_t b = GetBits(s, 8);
				uint32_t length = (b & 15) + 1;
				uint32_t run = (b >> 4) + 1;
				if (symbols + run > count)
				{
					return false;
				}
				while (run-- > 0)
				{
					lengths[symbols++] = uint8_t(length);
				}
			}
			if (symbols != count)
			{
				return false;
			}

			// Symbols ordered by code length, then by symbol: a counting sort keeps the second order.
			uint8_t order[256];
			uint32_t n = 0;
			for (uint32_t length = 1; length <= 16; length++)
			{
				for (uint32_t sym = 0; sym < count; sym++)
				{
					if (lengths[sym] == length)
					{
						order[n++] = uint8_t(sym);
					}
				}
			}

			// Every code opens at most two sub-tables, so one reservation holds the whole table.
			table.clear();
			table.reserve(256 + 2 * 16 * count);
			table.assign(256, ExplodeCell{0, 0, 0});
			// The zip format's Shannon-Fano rule: codes are counted up from the longest entry.
			uint32_t code = 0, increment = 0, lastLength = 0;
			for (int i = int(count) - 1; i >= 0; i--)
			{
				code = (code + increment) & 0xFFFF;
				uint32_t length = lengths[order[i]];
				if (length != lastLength)
				{
					lastLength = length;
					increment = 1u << (16 - length);
				}
				InsertCode(table, Reverse16(code), length, order[i]);
			}
			return true;
		}

		uint32_t DecodeSymbol(ExplodeState &s, const std::vector<ExplodeCell> &table)
		{
			size_t start = 0;
			uint32_t width = 8;
			for (;;)
			{
				NeedBits(s, width);
				const ExplodeCell &cell = table[start + (s.BitBuffer & ((1u << width) - 1))];
				s.BitBuffer >>= cell.Bits;
				s.BitCount -= cell.Bits;
				if (cell.Sub == 0)
				{
					return cell.Value;
				}
				start = cell.Sub;
				width = 4;
			}
		}
	} // namespace

	int Explode(ExplodeState &s, uint8_t *out, size_t outsize, FileReader &in, size_t insize, int flags)
	{
		s.BitBuffer = 0;
		s.BitCount = 0;
		s.Input = &in;
		s.InputLeft = insize > (size_t)INT64_MAX ? INT64_MAX : (int64_t)insize;
		s.InPos = s.InFill = 0;

		const bool literals = (flags & 4) != 0;
		const uint32_t distanceBits = (flags & 2) ? 7 : 6;
		const uint32_t minMatch = literals ? 3 : 2;

		if (literals && !BuildTable(s, s.LiteralTable, 256))
		{
			return 1;
		}
		if (!BuildTable(s, s.LengthTable, 64) || !BuildTable(s, s.DistanceTable, 64))
		{
			return 1;
		}

		size_t outpos = 0;
		while (outpos < outsize)
		{
			if (GetBits(s, 1))
			{
				out[outpos++] = uint8_t(literals ? DecodeSymbol(s, s.LiteralTable) : GetBits(s, 8));
				continue;
			}
			size_t distance = GetBits(s, distanceBits);
			distance |= size_t(DecodeSymbol(s, s.DistanceTable)) << distanceBits;
			size_t length = DecodeSymbol(s, s.LengthTable);
			if (length == 63)
			{
				length += GetBits(s, 8);
			}
			length += minMatch;
			if (length > outsize - outpos)
			{
				return -1;
			}
			// Bytes from before the start of the output (a member cut out of a longer stream) are
			// zeros; the forward byte-by-byte copy makes short distances repeat.
			for (size_t end = outpos + length; outpos < end; outpos++)
			{
				out[outpos] = outpos > distance ? out[outpos - distance - 1] : 0;
			}
		}
		return s.RanDry ? 2 : 0;
	}
} // namespace FileSys
