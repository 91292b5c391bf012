// The PNG image-data decoder: the IDAT chunks of a PNG in memory into rows of 8-bit samples
// (all five row filters, Adam7 interlacing, bit depths 1, 2, 4 and 8, low depths expanded).
#pragma once

#include <cstddef>
#include <cstdint>

// `idat` is the file offset of the first IDAT chunk's length field. Fills `height` rows of
// `pitch` bytes; false on a decoder error, a stream that ends early (rows not reached keep what
// the buffer held) or an unsupported bit depth. Chunk data is never read past the file's end.
bool M_DecodePNGImageData(const uint8_t *file, size_t size, size_t idat, uint8_t *buffer, int width,
                          int height, int pitch, int bitdepth, int colortype, int interlace);

// Big-endian fields of the PNG container.
inline uint32_t PNGRead32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}
