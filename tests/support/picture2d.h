// The 8 x 8 test picture of the 2D layer's pixel tests and the colours they compose from its
// texels: plain, under a special colour map, desaturated and under an overlay colour, as the 2D
// shader defines them. The GPU's and the processor's list drawers are both checked against these.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "framework/drawing2d/drawparams.h"
#include "framework/textures/imagesource.h"

namespace picture2d
{
	inline int Channel(uint32_t c, int shift)
	{
		return int((c >> shift) & 255);
	}
	inline uint32_t Rgb(int r, int g, int b)
	{
		return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
		       uint32_t(std::clamp(b, 0, 255));
	}
	inline int Byte(double v)
	{
		return int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
	}
	inline double Gray(uint32_t c)
	{
		return (Channel(c, 16) * 0.3 + Channel(c, 8) * 0.56 + Channel(c, 0) * 0.14) / 255.0;
	}

	// An opaque 8 x 8 picture of distinct colours, 0xAARRGGBB.
	inline uint32_t Texel(int x, int y)
	{
		return 0xff000000u | uint32_t(x * 32 + 16) << 16 | uint32_t(y * 28 + 20) << 8 |
		       uint32_t((x ^ y) * 30 + 8);
	}

	class FTestPicture : public FImageSource
	{
	public:
		FTestPicture() : FImageSource(-1)
		{
			Width = 8;
			Height = 8;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.resize(64);
			for (int y = 0; y < 8; y++)
				for (int x = 0; x < 8; x++)
					out.Pixels[size_t(y * 8 + x)] = Texel(x, y);
			return 0;
		}
	};

	// The colour map the tests draw with, and a texel under it: the map's ends as the list keeps
	// them (a factor of 0 to 2 in 127.5ths), the ramp from the start to the end over the texel's
	// grey, doubled back.
	inline const FSpecialColormap2D TestColormap = {{0.2f, 0.4f, 0.0f}, {1.6f, 1.0f, 2.0f}};
	inline uint32_t UnderTestColormap(uint32_t t)
	{
		const int start[3] = {int(0.2f * 127.5f), int(0.4f * 127.5f), 0};
		const int end[3] = {int(1.6f * 127.5f), int(1.0f * 127.5f), int(2.0f * 127.5f)};
		const double g = Gray(t);
		int c[3];
		for (int i = 0; i < 3; i++)
			c[i] = Byte((start[i] + (end[i] - start[i]) * g) * 2.0 / 255.0);
		return Rgb(c[0], c[1], c[2]);
	}
	// Desaturated by 128.
	inline uint32_t Desaturated128(uint32_t t)
	{
		const double g = Gray(t), f = 128.0 / 255.0;
		auto mix = [&](int shift) { return Byte(Channel(t, shift) / 255.0 * (1 - f) + g * f); };
		return Rgb(mix(16), mix(8), mix(0));
	}
	// Under the overlay 0x80ff8000: the picture at 127/255 of its colour plus the overlay at
	// 128/255 of its.
	inline uint32_t UnderOrangeOverlay(uint32_t t)
	{
		const int overlay[3] = {255 * 128 >> 8, 128 * 128 >> 8, 0};
		const int shifts[3] = {16, 8, 0};
		int c[3];
		for (int i = 0; i < 3; i++)
			c[i] = Byte((Channel(t, shifts[i]) * 127.0 / 255.0 + overlay[i]) / 255.0);
		return Rgb(c[0], c[1], c[2]);
	}
} // namespace picture2d
