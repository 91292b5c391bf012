// Base64 encoding into a TDynArray and decoding into a caller's buffer. Decoding is lenient in
// the way the savegame reader needs: it stops quietly at the first character that is not part
// of the alphabet and never writes past the destination.
#include "framework/utility/base64.h"

#include <cstdint>
#include <cstring>

#include "framework/utility/dynarray.h"

namespace
{
	const char Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

	// The 6-bit value of a character, or -1 outside the alphabet.
	int Sextet(unsigned char c)
	{
		if (c >= 'A' && c <= 'Z') return c - 'A';
		if (c >= 'a' && c <= 'z') return c - 'a' + 26;
		if (c >= '0' && c <= '9') return c - '0' + 52;
		if (c == '+') return 62;
		if (c == '/') return 63;
		return -1;
	}
} // namespace

TDynArray<char> &Base64Encode(TDynArray<char> &output, const void *data, size_t size)
{
	output.Clear();
	output.Grow(unsigned((size + 2) / 3 * 4 + 1));
	const auto *in = static_cast<const uint8_t *>(data);
	for (size_t i = 0; i < size; i += 3)
	{
		uint32_t group = uint32_t(in[i]) << 16;
		if (i + 1 < size) group |= uint32_t(in[i + 1]) << 8;
		if (i + 2 < size) group |= in[i + 2];
		output.Push(Alphabet[(group >> 18) & 63]);
		output.Push(Alphabet[(group >> 12) & 63]);
		output.Push(i + 1 < size ? Alphabet[(group >> 6) & 63] : '=');
		output.Push(i + 2 < size ? Alphabet[group & 63] : '=');
	}
	output.Push('\0');
	return output;
}

void Base64Decode(void *dest, size_t destSize, const char *text)
{
	auto *out = static_cast<uint8_t *>(dest);
	size_t written = 0;
	uint32_t group = 0;
	int have = 0;

	auto put = [&](uint8_t b)
	{
		if (written < destSize)
		{
			out[written++] = b;
		}
	};

	for (const char *p = text; p != nullptr && *p != 0; p++)
	{
		int v = Sextet((unsigned char)*p);
		if (v < 0)
		{
			break;
		}
		group = (group << 6) | uint32_t(v);
		if (++have == 4)
		{
			put(uint8_t(group >> 16));
			put(uint8_t(group >> 8));
			put(uint8_t(group));
			group = 0;
			have = 0;
			if (written == destSize)
			{
				// Full: not even the zero fill below has anything left to do.
				return;
			}
		}
	}
	// A final group of two characters holds one byte, of three two; a lone one holds nothing.
	if (have >= 2)
	{
		uint32_t bits = group << (6 * (4 - have));
		put(uint8_t(bits >> 16));
		if (have == 3)
		{
			put(uint8_t(bits >> 8));
		}
	}
	if (written < destSize)
	{
		memset(out + written, 0, destSize - written);
	}
}
