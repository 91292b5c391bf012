// The toolkit's own PNG decoder: a whole file in memory to its pixels, by default as 8-bit RGBA,
// with its own inflate. Chunk CRCs and the zlib checksum are not verified. Bad input gives a
// non-zero result code, never an exception (only running out of memory throws).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Result codes past those of the file format's own failures.
enum PNGDecoderResult : int
{
	PNGImageTooLarge = 70,         // a side above 16384 pixels
	PNGRepeatWithoutLength = 71,   // a code-length repeat before any length
	PNGDistanceBeforeStart = 72,   // a back-reference before the start of the output
	PNGImageDataTooShort = 73,     // fewer decompressed bytes than the header's lines need
};

// Width and height are written on every return: 0 and 0 when the header was not read. After a
// non-zero result the pixels must not be used.
int DecodePNG(std::vector<uint8_t> &pixels, uint64_t &width, uint64_t &height, const uint8_t *data, size_t size,
	bool convertToRGBA32 = true);
