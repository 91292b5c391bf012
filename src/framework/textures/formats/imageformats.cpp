// The shared helpers of the picture formats' image sources.
#include "framework/textures/formats/imageformats.h"

#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

namespace imageformat
{
	// Converts decoded pictures into the column-ordered palette indices that image sources return.
	// True-colour pixels go through ColorsToPaletted, while indexed ones use a map from
	// PaletteToIndexMap that IndicesToColumns applies. In both paths conversion 1 yields luminance
	// and other values yield game palette indices.
	std::vector<uint8_t> ColorsToPaletted(const uint32_t *pixels, int w, int h, int conversion)
	{
		std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
		const uint8_t *cube = conversion == 1 ? nullptr : GamePalette.ColorCube64();
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				const uint32_t c = pixels[size_t(y) * size_t(w) + size_t(x)];
				// Pixels under half alpha keep the 0 that out was filled with.
				if ((c >> 24) < 128) continue;
				const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
				out[size_t(x) * size_t(h) + size_t(y)] =
				    cube == nullptr ? uint8_t(Luminance(r, g, b))
				                    : cube[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)];
			}
		return out;
	}

	std::vector<uint8_t> IndicesToColumns(const uint8_t *rows, int w, int h, const uint8_t *map)
	{
		std::vector<uint8_t> out(size_t(w) * size_t(h), 0);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				out[size_t(x) * size_t(h) + size_t(y)] = map[rows[size_t(y) * size_t(w) + size_t(x)]];
		return out;
	}

	void PaletteToIndexMap(const uint32_t *palette, int count, int conversion, uint8_t map[256])
	{
		for (int i = 0; i < 256; i++)
		{
			// Entries past count are taken as black, so the map is complete even for a short
			// palette.
			const uint32_t c = i < count ? palette[i] : 0;
			const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
			map[i] = conversion == 1 ? uint8_t(Luminance(r, g, b)) : uint8_t(GamePalette.BestColor(r, g, b));
		}
	}

	bool IsWholeBuffer(const FPixelBuffer &out, int w, int h)
	{
		// A negative clip size counts as no limit; otherwise the clip rectangle must reach the
		// right and bottom edges.
		return out.OwnsPixels() && out.Width == w && out.Height == h && out.ClipX <= 0 && out.ClipY <= 0 &&
		       (out.ClipWidth < 0 || out.ClipX + out.ClipWidth >= w) &&
		       (out.ClipHeight < 0 || out.ClipY + out.ClipHeight >= h) &&
		       out.Pixels.size() == size_t(w) * size_t(h);
	}
} // namespace imageformat
