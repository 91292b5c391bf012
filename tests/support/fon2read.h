// The tests' own reader of FON2 font lumps, independent of the engine's: the glyphs as palette
// indexes, the lump's palette and its header values.
#pragma once

#include <cstdint>
#include <vector>

namespace testsupport
{
	// One decoded glyph: width × height palette indexes row by row, and the palette (0xAARRGGBB).
	struct RefGlyph
	{
		int Width = 0, Height = 0;
		std::vector<uint8_t> Pixels;
	};
	struct RefFon2
	{
		int First = 0, Last = -1, Height = 0, Kerning = 0;
		std::vector<RefGlyph> Glyphs;
		std::vector<uint32_t> Palette;
	};

	inline RefFon2 DecodeFon2(const std::vector<uint8_t> &d)
	{
		RefFon2 f;
		f.Height = d[4] | d[5] << 8;
		f.First = d[6];
		f.Last = d[7];
		f.Kerning = (d[11] & 1) ? int(int16_t(uint16_t(d[12] | d[13] << 8))) : 0;
		const bool constant = d[8] != 0;
		const int palsize = d[10];
		size_t p = (d[11] & 1) ? 14 : 12;
		const int n = f.Last - f.First + 1;
		std::vector<int> widths;
		for (int i = 0; i < n; i++)
		{
			widths.push_back(d[p] | d[p + 1] << 8);
			if (!constant) p += 2;
		}
		if (constant) p += 2;
		for (int i = 0; i <= palsize; i++)
			f.Palette.push_back(i == 0 ? 0
			                           : 0xFF000000u | uint32_t(d[p + 3 * i]) << 16 |
			                                 uint32_t(d[p + 3 * i + 1]) << 8 | d[p + 3 * i + 2]);
		p += 3 * size_t(palsize + 1);
		for (int i = 0; i < n; i++)
		{
			RefGlyph g;
			g.Width = widths[size_t(i)];
			g.Height = f.Height;
			const size_t count = size_t(g.Width) * size_t(g.Height);
			while (g.Pixels.size() < count)
			{
				const int c = int8_t(d[p++]);
				if (c >= 0)
					for (int k = 0; k <= c; k++)
						g.Pixels.push_back(d[p++]);
				else if (c != -128)
				{
					const uint8_t b = d[p++];
					for (int k = 0; k < 1 - c; k++)
						g.Pixels.push_back(b);
				}
			}
			f.Glyphs.push_back(g);
		}
		return f;
	}

} // namespace testsupport
