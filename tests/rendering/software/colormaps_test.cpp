// The 8-bit light tables: the base colormap read from COLORMAP or built from the palette (checked
// against the test's own nearest-colour model), short lumps, custom colormaps, the shaded-alpha
// tables, the cache of coloured colormaps and the two console commands that tune the default.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/palette.h"
#include "presentation/swrenderer/colormaps.h"
#include "testfiles.h"

namespace
{
	using testsupport::WadLump;

	// A palette of distinct colours with black at 0.
	std::vector<uint8_t> TestPalette()
	{
		// The vector starts zeroed and the loop begins at 1, so entry 0 stays black. Red equals
		// the index, which alone keeps the 256 entries distinct; entry 1 is (1, 254, 37).
		std::vector<uint8_t> rgb(768);
		for (int i = 1; i < 256; i++)
		{
			rgb[i * 3 + 0] = uint8_t(i);
			rgb[i * 3 + 1] = uint8_t(255 - i);
			rgb[i * 3 + 2] = uint8_t((i * 37) & 255);
		}
		return rgb;
	}

	// Each row shifts by 3 against the one before, so a table read from the wrong row shows up:
	// row 2, column 10 gives 1 + 16 = 17. Column 0 holds 0 and the other columns stay within
	// 1..255. A byte depends only on its row and column, so a longer lump begins with the bytes of
	// a shorter one.
	std::vector<uint8_t> TestColormapLump(size_t rows)
	{
		std::vector<uint8_t> data(rows * 256);
		for (size_t r = 0; r < rows; r++)
			for (int j = 0; j < 256; j++)
				data[r * 256 + size_t(j)] = j == 0 ? 0 : uint8_t(1 + (j + int(r) * 3) % 255);
		return data;
	}

	// The palette build written out plainly: every light row blends toward black by 8/256 a row
	// and takes the nearest of entries 1..255 by squared distance, the first of equals winning.
	std::vector<uint8_t> ModelPaletteColormap(const std::vector<uint8_t> &rgb)
	{
		std::vector<uint8_t> maps(32 * 256);
		for (int l = 0; l < 32; l++)
			for (int j = 0; j < 256; j++)
			{
				// Row 0 keeps the full colour and row 31 leaves 8/256 of it. A channel of 200 at
				// row 16 becomes (200 * 128) >> 8 = 100.
				const int a = l * 8;
				const int r = (rgb[j * 3] * (256 - a)) >> 8, g = (rgb[j * 3 + 1] * (256 - a)) >> 8,
				          b = (rgb[j * 3 + 2] * (256 - a)) >> 8;
				int best = 1, bestdist = 1 << 30;
				for (int k = 1; k < 256; k++)
				{
					const int dr = r - rgb[k * 3], dg = g - rgb[k * 3 + 1], db = b - rgb[k * 3 + 2];
					const int d = dr * dr + dg * dg + db * db;
					if (d < bestdist)
					{
						bestdist = d;
						best = k;
						// Only a shortcut: the strict comparison above lets nothing replace an
						// exact match.
						if (d == 0) break;
					}
				}
				maps[size_t(l * 256 + j)] = uint8_t(best);
			}
		return maps;
	}

	struct FColormapFixture : testing::Test
	{
		testsupport::TempDir Dir;
		// Read while the fixture is constructed, before SetUp changes the state, so TearDown can
		// put it back.
		int SavedState = gamestate;

		// Commands met in the start-up state wait for the game; these run at once. The tables
		// a suite before left (the fullbright copy is made only when none exists) go first.
		void SetUp() override
		{
			gamestate = GameState_FullConsole;
			FreeColormapTables();
		}

		// The lumps in a WAD; files with full names in a folder mounted after it.
		void MountAndBuild(std::vector<WadLump> lumps, const std::vector<std::string> &folderFiles = {})
		{
			// The palette goes into the same WAD as the test's lumps, so each test lists only its
			// colormaps.
			lumps.insert(lumps.begin(), WadLump{"PLAYPAL", TestPalette()});
			const std::string wad = Dir.File("colormaps.wad", testsupport::BuildWad(lumps));
			TDynArray<FString> files;
			files.Push(FString(wad.c_str()));
			for (const std::string &name : folderFiles)
				Dir.File("extra/" + name, std::vector<uint8_t>(768));
			if (!folderFiles.empty()) files.Push(FString((Dir.Path / "extra").string().c_str()));
			// The WAD is pushed first and so has index 0; the range is set before the files are
			// mounted.
			fileSystem.IwadFirstFile = 0;
			fileSystem.IwadLastFile = 0;
			ASSERT_TRUE(fileSystem.Initialize(files));
			// The base colormap may be built from the palette, so the palette is set up before the
			// colormaps.
			V_InitPalette();
			InitShadedAlphaTables();
			SetupColormaps();
		}
		void TearDown() override
		{
			FreeColormapTables();
			R_DeinitColormaps();
			fileSystem.Clear();
			gamestate = SavedState;
		}
		std::vector<uint8_t> Colormap(int index) const
		{
			// The tables lie one after another in Maps: 0 is the base one, custom ones follow.
			const uint8_t *maps = BaseColormaps.Maps + size_t(index) * ColormapBytes;
			return std::vector<uint8_t>(maps, maps + ColormapBytes);
		}
	};

	TEST_F(FColormapFixture, BaseColormapIsReadFromColormap)
	{
		// The lump has 34 rows, of which the base table takes the first 32.
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}});
		EXPECT_EQ(Colormap(0), TestColormapLump(32));
		// The fullbright copy keeps the loaded table.
		ASSERT_NE(FullbrightBaseColormap.Maps, nullptr);
		EXPECT_EQ(0, memcmp(FullbrightBaseColormap.Maps, BaseColormaps.Maps, ColormapBytes));
		EXPECT_EQ(DefaultLightColormap.Maps, BaseColormaps.Maps);
	}

	TEST_F(FColormapFixture, PaletteDatBuildsTheBaseColormapFromThePalette)
	{
		// COLORMAP is long enough to be used here, so it is the presence of palette.dat that
		// switches to the built table.
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}}, {"palette.dat"});
		EXPECT_EQ(Colormap(0), ModelPaletteColormap(TestPalette()));
	}

	TEST_F(FColormapFixture, MissingOrShortColormapIsBuiltFromThePalette)
	{
		// Three rows are 768 bytes, short of the 32 * 256 a table needs.
		MountAndBuild({{"COLORMAP", TestColormapLump(3)}});
		EXPECT_EQ(Colormap(0), ModelPaletteColormap(TestPalette()));
	}

	TEST_F(FColormapFixture, ShortCustomColormapDrawsAsTheBaseOne)
	{
		// Nonzero bytes are remapped into 1..200 (255 becomes 56), so FULLMAP differs from
		// COLORMAP and a mere copy of the base table would not pass.
		std::vector<uint8_t> full = TestColormapLump(34);
		for (uint8_t &b : full)
			if (b != 0) b = uint8_t(b % 200 + 1);
		MountAndBuild({{"COLORMAP", TestColormapLump(34)},
		               {"C_START", {}},
		               {"SHORTMAP", std::vector<uint8_t>(100, 7)},
		               {"FULLMAP", full},
		               {"C_END", {}}});
		// The base table plus the two lumps between the markers: SHORTMAP is 1 and FULLMAP is 2.
		ASSERT_EQ(NumColormaps, 3);
		EXPECT_EQ(Colormap(1), Colormap(0));
		std::vector<uint8_t> expected(full.begin(), full.begin() + ColormapBytes);
		for (int r = 0; r < 32; r++)
			expected[size_t(r * 256)] = 0;
		EXPECT_EQ(Colormap(2), expected);
	}

	TEST_F(FColormapFixture, TheViewsBoomColormapDrawsWithThatCustomColormapWhenTheTableHoldsIt)
	{
		MountAndBuild({{"COLORMAP", TestColormapLump(34)},
		               {"C_START", {}},
		               {"WATERMAP", TestColormapLump(32)},
		               {"C_END", {}}});
		ASSERT_EQ(NumColormaps, 2);
		// With two tables only 0 and 1 are valid. 2 is one past the end, and 0x80000001 must not
		// be taken for 1 by dropping its top bit; the numbers out of range select the base table.
		const struct
		{
			uint32_t Number;
			int Expected;
		} cases[] = {{0, 0}, {1, 1}, {2, 0}, {0x80000001u, 0}, {0xFF0000u, 0}};
		for (const auto &c : cases)
		{
			SelectViewColormap(c.Number);
			EXPECT_EQ(DefaultLightColormap.Maps, BaseColormaps.Maps + size_t(c.Expected) * ColormapBytes)
			    << std::hex << c.Number;
		}
		// The selection lives in the global default colormap, so it is put back to the base table.
		SelectViewColormap(0);
	}

	TEST_F(FColormapFixture, ShadedAlphaTables)
	{
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}});
		EXPECT_EQ(ShadedAlphaColormaps[0].Maps[0], 0);
		EXPECT_EQ(ShadedAlphaColormaps[0].Maps[255], 64);
		EXPECT_EQ(ShadedAlphaColormaps[15].Maps[31 * 256 + 255], 0);
		EXPECT_EQ(ShadedAlphaColormaps[3].Desaturate, -1);
		for (int i = 0; i < 256; i++)
			EXPECT_EQ(IdentityColormap.Maps[i], i);
	}

	TEST_F(FColormapFixture, TestColorClampsTheDesaturation)
	{
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}});
		C_DoCommand("testcolor ffffff 300");
		EXPECT_EQ(DefaultLightColormap.Desaturate, 255);
		EXPECT_EQ(DefaultLightColormap.Color, 0xFFFFFFu);
		C_DoCommand("testcolor ffffff -5");
		EXPECT_EQ(DefaultLightColormap.Desaturate, 0);
		C_DoCommand("testcolor 00ff00");
		EXPECT_EQ(DefaultLightColormap.Color, 0x00FF00u);
		EXPECT_EQ(DefaultLightColormap.Desaturate, 0);
		// Back to white without desaturation, since the default colormap is shared with the other
		// tests.
		C_DoCommand("testcolor ffffff 0");
	}

	TEST_F(FColormapFixture, TestFadeTakesHexAndSpacedForms)
	{
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}});
		C_DoCommand("testfade \"#204060\"");
		EXPECT_EQ(DefaultLightColormap.Fade, 0x204060u);
		// Clearing the fade between the two forms keeps the second check from passing on the first
		// one's result.
		C_DoCommand("testfade 0");
		// The quotes make the three hex pairs a single argument.
		C_DoCommand("testfade \"20 40 60\"");
		EXPECT_EQ(DefaultLightColormap.Fade, 0x204060u);
		C_DoCommand("testfade 0");
	}

	TEST_F(FColormapFixture, FindLightColormapMakesEachRecordOnceAcrossThreads)
	{
		MountAndBuild({{"COLORMAP", TestColormapLump(34)}});
		// White with no fade and no desaturation is the default record itself, so this test relies
		// on earlier ones having restored it.
		EXPECT_EQ(FindLightColormap(0xFFFFFF, 0, 0), &DefaultLightColormap);
		FLightColormap *results[8] = {};
		std::vector<std::thread> threads;
		// Eight threads ask for the same new key. Each writes only its own slot, and the slots are
		// read after all the joins, so the array needs no lock.
		for (int t = 0; t < 8; t++)
			threads.emplace_back([t, &results] { results[t] = FindLightColormap(0xFF8000, 0x101010, 10); });
		for (std::thread &t : threads)
			t.join();
		for (FLightColormap *r : results)
			EXPECT_EQ(r, results[0]);
		// The default record heads the chain, so the walk starts at its successor; the record the
		// threads share must be linked there exactly once.
		int count = 0;
		for (FLightColormap *c = DefaultLightColormap.Next.load(); c != nullptr; c = c->Next.load())
			count += c == results[0];
		EXPECT_EQ(count, 1);
		EXPECT_NE(results[0]->Maps, nullptr);
		EXPECT_EQ(results[0]->Desaturate, 10);
	}
} // namespace
