// The palette's colour cube, built by blocks of cells, must give the colour matcher's answer for
// every cell, ties included.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>

#include "framework/textures/palette.h"
#include "skipunlessci.h"
#include "texturetest.h"

namespace
{
	void ExpectCubeIsTheMatcher(const uint8_t *rgb)
	{
		GamePalette.Set(rgb, nullptr, 0);
		const uint8_t *cube = GamePalette.ColorCube64();
		int wrong = 0;
		for (int r = 0; r < 64; r++)
			for (int g = 0; g < 64; g++)
				for (int b = 0; b < 64; b++)
				{
					const int want =
					    GamePalette.BestColor((r << 2) | (r >> 4), (g << 2) | (g >> 4), (b << 2) | (b >> 4));
					if (cube[r * 4096 + g * 64 + b] != want && wrong++ < 5)
						ADD_FAILURE() << "cell " << r << "," << g << "," << b << ": "
						              << int(cube[r * 4096 + g * 64 + b]) << " instead of " << want;
				}
		EXPECT_EQ(wrong, 0);
	}

	TEST(ColorCube, EqualsTheColourMatcherOnEveryCell)
	{
		uint8_t rgb[768];
		// A grey ramp, where every cell off the grey line has ties.
		for (int i = 0; i < 768; i++)
			rgb[i] = uint8_t(i / 3);
		ExpectCubeIsTheMatcher(rgb);
		// Scattered colours with repeats (equal entries: the earlier wins).
		uint32_t seed = 12345;
		for (int i = 0; i < 768; i++)
		{
			seed = seed * 1103515245u + 12345u;
			rgb[i] = uint8_t((seed >> 16) & 0xF0);
		}
		ExpectCubeIsTheMatcher(rgb);
	}

	// The matcher as a plain scan: the first position at the smallest distance, the first
	// position itself when no candidate comes within the scan's limit.
	int ScannedNearest(const uint32_t *palette, int r, int g, int b, int first, int end, const uint8_t *map)
	{
		int best = first;
		long long bestdist = 198147;
		for (int p = first; p < end; p++)
		{
			const uint32_t c = palette[map != nullptr ? map[p] : p];
			const long long dr = r - int((c >> 16) & 255), dg = g - int((c >> 8) & 255),
			                db = b - int(c & 255);
			const long long dist = dr * dr + dg * dg + db * db;
			if (dist < bestdist) bestdist = dist, best = map != nullptr ? map[p] : p;
		}
		return best;
	}

	TEST(NearestColor, IsTheFirstOfTheNearestInEveryRangeAndMap)
	{
		// Coarse colours with many repeats, so that most searches end in a tie; the map sends
		// positions to their mirror images.
		uint32_t palette[256];
		uint8_t mirror[256];
		uint32_t seed = 777;
		for (int i = 0; i < 256; i++)
		{
			seed = seed * 1103515245u + 12345u;
			palette[i] = (seed >> 8) & 0xC0C0C0;
			mirror[i] = uint8_t(255 - i);
		}
		struct Range
		{
			int First, End;
			const uint8_t *Map;
		};
		const Range ranges[] = {{0, 256, nullptr}, {1, 255, nullptr}, {17, 18, nullptr}, {1, 255, mirror},
		                        {0, 256, mirror},  {5, 5, nullptr},   {9, 3, mirror}};
		// Inside the cube, on its corners and outside it (which the scan's limit decides).
		const int levels[] = {0, 1, 63, 64, 127, 128, 191, 192, 254, 255, -1, 256, 600};
		int wrong = 0;
		for (const Range &range : ranges)
			for (int r : levels)
				for (int g : levels)
					for (int b : levels)
					{
						const int want = ScannedNearest(palette, r, g, b, range.First, range.End, range.Map);
						const int got = FindNearestColor(palette, r, g, b, range.First, range.End, range.Map);
						if (got != want && wrong++ < 5)
							ADD_FAILURE() << r << "," << g << "," << b << " in " << range.First << ".."
							              << range.End << ": " << got << " instead of " << want;
					}
		EXPECT_EQ(wrong, 0);
	}

	TEST(ColorCube, FreedoomPaletteEqualsTheColourMatcher)
	{
		TARVEX_REQUIRE(std::filesystem::exists(textest::DataWad("freedoom2.wad")),
		               "freedoom2.wad is missing");
		const textest::WadFile wad(textest::DataWad("freedoom2.wad"));
		const textest::WadEntry *playpal = wad.Find("PLAYPAL");
		ASSERT_NE(playpal, nullptr);
		ExpectCubeIsTheMatcher(wad.Data(*playpal));
	}
} // namespace
