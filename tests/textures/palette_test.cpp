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
