// The PNG image-data decoder: the IDAT chunks of a PNG in memory into rows of 8-bit samples
// (all five row filters, Adam7 interlacing, bit depths 1, 2, 4 and 8, low depths expanded).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// `idat` is the file offset of the first IDAT chunk's length field. Fills `height` rows of
// `pitch` bytes; false on a decoder error, a stream that ends early (rows not reached keep what
// the buffer held) or an unsupported bit depth; the stream's check value is not verified. Chunk
// data is never read past the file's end.
bool M_DecodePNGImageData(const uint8_t *file, size_t size, size_t idat, uint8_t *buffer, int width,
                          int height, int pitch, int bitdepth, int colortype, int interlace);

// Big-endian fields of the PNG container.
inline uint32_t PNGRead32(const uint8_t *p)
{
	return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

// The most bytes deflate can inflate one byte of packed data to.
inline constexpr int64_t MaxDeflateRatio = 1032;

// One chunk of the walk from offset 33: its header at `At`, data length `Length`; false when
// no whole header remains. A length running past the file ends the walk.
struct FPNGChunkWalk
{
	const uint8_t *File;
	size_t Size;
	size_t At = 33;
	uint32_t Length = 0;
	const uint8_t *Type = nullptr;

	bool Valid() const { return Type != nullptr; }
	bool Read()
	{
		Type = nullptr;
		if (At > Size || Size - At < 8) return false;
		Length = PNGRead32(File + At);
		Type = File + At + 4;
		return true;
	}
	// Data and CRC inside the file.
	bool Fits() const { return Size - At - 8 >= size_t(Length) && Size - At - 8 - Length >= 4; }
	void Next()
	{
		if (!Fits())
		{
			Type = nullptr;
			At = Size;
			return;
		}
		At += 12 + size_t(Length);
		Read();
	}
	bool Is(const char *type) const { return Valid() && memcmp(Type, type, 4) == 0; }
	const uint8_t *Data() const { return File + At + 8; }
};
