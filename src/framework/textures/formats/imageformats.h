// What the image sources of the picture formats share: the size limits every probe applies
// before it allocates, little-endian reads that stay inside the lump, and the 8-bit forms of
// true-colour pixels.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

struct FPixelBuffer;

namespace imageformat
{
	// The largest picture the engine makes from an add-on's data, whatever gives its size: a
	// picture's header, a texture definition or a canvas. Released add-ons stay far below it (their
	// largest pictures are skies and title screens of a few thousand texels a side).
	inline constexpr int64_t MaxPictureSide = 16384;
	// Of 32-bit texels: 8192 x 8192 is the largest square.
	inline constexpr int64_t MaxPictureBytes = int64_t(256) << 20;

	// Sides of 1..MaxPictureSide whose 32-bit pixels take at most MaxPictureBytes; every probe and
	// definition refuses a picture outside these before it allocates anything.
	inline bool SizeIsSane(int64_t w, int64_t h)
	{
		return w >= 1 && h >= 1 && w <= MaxPictureSide && h <= MaxPictureSide && w * h * 4 <= MaxPictureBytes;
	}

	inline uint16_t Get16(const uint8_t *p)
	{
		return uint16_t(p[0] | (p[1] << 8));
	}
	inline uint32_t Get32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}
	inline uint32_t Get32BE(const uint8_t *p)
	{
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
	}

	inline int Luminance(int r, int g, int b)
	{
		return (r * 77 + g * 143 + b * 37) >> 8;
	}

	// Row-ordered 0xAARRGGBB pixels to column-ordered palette indices: luminance for conversion
	// 1, else the nearest palette entry of the colour cube; a pixel with alpha below 128 is 0.
	std::vector<uint8_t> ColorsToPaletted(const uint32_t *pixels, int w, int h, int conversion);
	// Row-ordered indices to column-ordered ones through a 256-entry map.
	std::vector<uint8_t> IndicesToColumns(const uint8_t *rows, int w, int h, const uint8_t *map);
	// The map of a picture's own palette for the 8-bit form: each colour's luminance for
	// conversion 1, else its nearest game-palette index.
	void PaletteToIndexMap(const uint32_t *palette, int count, int conversion, uint8_t map[256]);
	// Whether a copy of a w x h picture to (0, 0) would fill the buffer's own pixels whole and
	// unclipped, so that a decoder may write them directly.
	bool IsWholeBuffer(const FPixelBuffer &out, int w, int h);
} // namespace imageformat
