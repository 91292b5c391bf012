// KVX voxel files written by the test: a level's sizes, pivots, offset tables and slabs as read,
// the coarser levels' pivots from the first one's, the files that do not hold together refused,
// and the colours mapped to the game palette or, with the palette dropped, kept.
#include <gtest/gtest.h>

#include <cstring>

#include "simulation/gamedata/actors/voxeldefs.h"
#include "kvxwriter.h"

namespace
{
	using testsupport::FKvxLevel;
	using testsupport::KvxFile;

	FVoxel *Read(const std::string &file)
	{
		return ReadKVXVoxel(reinterpret_cast<const uint8_t *>(file.data()), file.size(), 7);
	}

	// Two cells side by side on x, the first with a slab of three colours at the top, the
	// second with two slabs.
	FKvxLevel SmallLevel()
	{
		return FKvxLevel{2,
		                 1,
		                 4,
		                 256,
		                 128,
		                 1024,
		                 {{0, 0, 0, 0x11, {5, 5, 9}}, {1, 0, 0, 0x10, {3}}, {1, 0, 2, 0x20, {4, 6}}}};
	}

	TEST(VoxelFiles, OneLevelIsReadWithItsTablesAndSlabs)
	{
		FVoxel *voxel = Read(KvxFile({SmallLevel()}));
		ASSERT_NE(voxel, nullptr);
		EXPECT_EQ(voxel->LumpNum, 7);
		ASSERT_EQ(voxel->NumMips, 1);
		const FVoxelMipLevel &level = voxel->Mips[0];
		EXPECT_EQ(level.SizeX, 2);
		EXPECT_EQ(level.SizeY, 1);
		EXPECT_EQ(level.SizeZ, 4);
		EXPECT_EQ(level.PivotX, 1.0);
		EXPECT_EQ(level.PivotY, 0.5);
		EXPECT_EQ(level.PivotZ, 4.0);
		// Column 0 holds 3 + 3 bytes, column 1 holds 3 + 1 and 3 + 2.
		ASSERT_EQ(level.OffsetX.Size(), 3u);
		EXPECT_EQ(level.OffsetX[0], 0u);
		EXPECT_EQ(level.OffsetX[1], 6u);
		EXPECT_EQ(level.OffsetX[2], 15u);
		ASSERT_EQ(level.OffsetXY.Size(), 4u);
		EXPECT_EQ(level.OffsetXY[1], 6u);
		EXPECT_EQ(level.OffsetXY[3], 9u);
		const uint8_t slabs[] = {0, 3, 0x11, 5, 5, 9, 0, 1, 0x10, 3, 2, 2, 0x20, 4, 6};
		ASSERT_EQ(level.SlabData.Size(), sizeof(slabs));
		EXPECT_EQ(memcmp(&level.SlabData[0], slabs, sizeof(slabs)), 0);
		ASSERT_EQ(voxel->Palette.Size(), 768u);
		EXPECT_EQ(voxel->Palette[3 * 10 + 2], 63 - 10);
		delete voxel;
	}

	TEST(VoxelFiles, TheCoarserLevelsTakeHalfThePreviousPivot)
	{
		FKvxLevel coarse = testsupport::KvxCube(1, 2);
		coarse.PivotX = coarse.PivotY = coarse.PivotZ = 9999; // not used
		FVoxel *voxel = Read(KvxFile({testsupport::KvxCube(4, 1), testsupport::KvxCube(2, 1), coarse}));
		ASSERT_NE(voxel, nullptr);
		ASSERT_EQ(voxel->NumMips, 3);
		EXPECT_EQ(voxel->Mips[0].PivotZ, 4.0);
		EXPECT_EQ(voxel->Mips[1].PivotX, 1.0);
		EXPECT_EQ(voxel->Mips[1].PivotZ, 2.0);
		EXPECT_EQ(voxel->Mips[2].PivotX, 0.5);
		EXPECT_EQ(voxel->Mips[2].PivotZ, 1.0);
		EXPECT_EQ(voxel->Mips[2].SizeX, 1);
		delete voxel;
	}

	TEST(VoxelFiles, FilesThatDoNotHoldTogetherAreRefused)
	{
		const std::string good = KvxFile({SmallLevel()});
		struct Case
		{
			const char *What;
			std::string File;
		};
		std::vector<Case> cases;
		cases.push_back({"no level before the palette", std::string(772, '\0')});
		cases.push_back({"shorter than a palette", "abc"});
		cases.push_back({"a byte after the palette", good + "x"});
		cases.push_back({"a byte missing", good.substr(0, good.size() - 1)});
		{
			// The first column starts one byte into the slabs.
			std::string f = good;
			f[4 + 24] = char(f[4 + 24] + 1);
			cases.push_back({"the first column off the slabs' start", f});
		}
		{
			// Cell 0 of column 1 starts far past the slabs.
			std::string f = good;
			const size_t cells = 4 + 24 + 4 * 3;
			f[cells + 4] = char(0xFF);
			cases.push_back({"a cell past the slabs", f});
		}
		{
			// The last slab claims more colours than the level holds.
			std::string f = good;
			const size_t slabs = 4 + 24 + 4 * 3 + 2 * 4;
			f[slabs + 10 + 1] = 3;
			cases.push_back({"a slab longer than its level", f});
		}
		{
			FKvxLevel negative = SmallLevel();
			std::string f = KvxFile({negative});
			f[4] = char(0xFF), f[5] = char(0xFF), f[6] = char(0xFF), f[7] = char(0xFF);
			cases.push_back({"a negative width", f});
		}
		for (const Case &c : cases)
		{
			FVoxel *voxel = Read(c.File);
			EXPECT_EQ(voxel, nullptr) << c.What;
			delete voxel;
		}
		FVoxel *voxel = Read(good);
		EXPECT_NE(voxel, nullptr);
		delete voxel;
		EXPECT_EQ(ReadKVXVoxel(nullptr, 0, 0), nullptr);
	}

	TEST(VoxelFiles, ALaterLevelThatDoesNotHoldTogetherRefusesTheFile)
	{
		FKvxLevel broken = testsupport::KvxCube(2, 1);
		std::string file = KvxFile({testsupport::KvxCube(4, 1), broken});
		// The second level's first column offset, after level 0 and the level's own header.
		const size_t level1 = 4 + testsupport::KvxLevelBody(testsupport::KvxCube(4, 1)).size();
		file[level1 + 4 + 24] = char(file[level1 + 4 + 24] + 1);
		FVoxel *voxel = Read(file);
		EXPECT_EQ(voxel, nullptr);
		delete voxel;
	}

	TEST(VoxelFiles, ColoursMapToTheGamePaletteAndKeepTheFilesTrueColours)
	{
		uint32_t game[256] = {};
		FVoxel *voxel = Read(KvxFile({SmallLevel()}));
		ASSERT_NE(voxel, nullptr);
		// The widened colour's red, plus one, as the "nearest" entry.
		voxel->MapToGamePalette(game, [](int r, int, int) { return (r + 1) & 255; });
		const FVoxelMipLevel &level = voxel->Mips[0];
		// Colour c widens to red (c << 2) | (c >> 4): 5 → 20, 9 → 36, 3 → 12, 4 → 16, 6 → 24.
		const uint8_t mapped[] = {0, 3, 0x11, 21, 21, 37, 0, 1, 0x10, 13, 2, 2, 0x20, 17, 25};
		ASSERT_EQ(level.SlabDataMapped.Size(), sizeof(mapped));
		EXPECT_EQ(memcmp(&level.SlabDataMapped[0], mapped, sizeof(mapped)), 0);
		// The file's own indices stay for the hardware renderer's model.
		EXPECT_EQ(level.SlabData[3], 5);
		EXPECT_EQ(level.SlabData[5], 9);
		ASSERT_EQ(level.TrueColorSlabs.Size(), sizeof(mapped));
		EXPECT_EQ(level.TrueColorSlabs[1], 3u); // a header byte as it is
		// Colour 9: (9, 2, 54) in six bits → (36, 8, 219).
		EXPECT_EQ(level.TrueColorSlabs[5], 0xFF000000u | 36u << 16 | 8u << 8 | 219u);
		// Once only.
		voxel->MapToGamePalette(game, [](int, int, int) { return 200; });
		EXPECT_EQ(level.SlabDataMapped[3], 21);
		delete voxel;
	}

	TEST(VoxelFiles, WithoutItsPaletteAVoxelsColoursAreGamePaletteEntries)
	{
		uint32_t game[256] = {};
		FVoxel *voxel = Read(KvxFile({SmallLevel()}));
		ASSERT_NE(voxel, nullptr);
		voxel->ClearPalette();
		voxel->MapToGamePalette(game, [](int, int, int) { return 200; });
		EXPECT_EQ(voxel->Mips[0].SlabData[3], 5);
		EXPECT_EQ(voxel->Mips[0].SlabData[5], 9);
		// The renderer makes the true colours from the game palette itself.
		EXPECT_EQ(voxel->Mips[0].TrueColorSlabs.Size(), 0u);
		EXPECT_EQ(voxel->Mips[0].SlabDataMapped.Size(), 0u);
		delete voxel;
	}
} // namespace
