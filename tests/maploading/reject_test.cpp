// The REJECT matrix: used when whole and not all zeros, otherwise left empty (rejecting nothing).
#include <gtest/gtest.h>

#include "framework/filesystem/filesystem.h"
#include "linelevel.h"
#include "simulation/maploading/mapdata.h"
#include "testfiles.h"

using linelevel::PrintCapture;

TEST(LoadReject, ShortZeroJunkAndUnnamedLumpsLeaveTheMatrixEmpty)
{
	// Three sectors need (9 + 7) / 8 = 2 bytes.
	struct Case
	{
		const char *what;
		std::vector<uint8_t> bytes;
		// named tells the loader whether the slot really holds a REJECT lump; junk asks it to
		// discard the data even when it is whole.
		bool named, junk;
		// The expected matrix size in bytes. The case with three bytes keeps two, so surplus data
		// is cut off.
		size_t kept;
		const char *message;
	} cases[] = {
	    {"whole", {0x12, 0x01}, true, false, 2, ""},
	    {"longer than needed", {0x12, 0x01, 0xFF}, true, false, 2, ""},
	    {"one byte short", {0x12}, true, false, 0, "REJECT is 1 byte too small.\n"},
	    {"absent", {}, true, false, 0, ""},
	    {"all zeros", {0, 0}, true, false, 0, ""},
	    {"junk requested", {0x12, 0x01}, true, true, 0, ""},
	    {"slot holds another lump", {0x12, 0x01}, false, false, 0, ""},
	};
	for (const Case &c : cases)
	{
		// A new level for each case, so a matrix kept by one case cannot pass for the result of
		// the next.
		FLevelLocals level;
		level.sectors.Resize(3);
		MapLoader loader(&level);
		PrintCapture capture;
		// The "absent" case passes size 0 and expects no message, whereas a lump that is present
		// but short is reported.
		loader.LoadRejectLump(c.bytes.data(), c.bytes.size(), c.named, c.junk);
		EXPECT_EQ(level.rejectMatrix.Size(), c.kept) << c.what;
		// The first byte is read only when something was kept, since an empty matrix has no
		// element 0.
		if (c.kept > 0)
		{
			EXPECT_EQ(level.rejectMatrix[0], 0x12) << c.what;
		}
		EXPECT_EQ(capture.Output(), c.message) << c.what;
	}
}

TEST(LoadReject, TheMissingCountIsPluralAboveOneByte)
{
	FLevelLocals level;
	// (8 * 8 + 7) / 8 = 8, so the three bytes supplied leave five missing.
	level.sectors.Resize(8); // 8 bytes needed
	MapLoader loader(&level);
	PrintCapture capture;
	const uint8_t bytes[3] = {1, 2, 3};
	loader.LoadRejectLump(bytes, 3, true, false);
	EXPECT_EQ(capture.Output(), "REJECT is 5 bytes too small.\n");
}

TEST(LoadReject, TheOpenedMapsRejectAndBlockmapSlotsAreRead)
{
	testsupport::TempDir dir;
	// With data left out the lump is empty, which is enough for the map label and the lumps this
	// test does not read.
	const auto lump = [](const char *name, std::vector<uint8_t> data = {}) {
		return testsupport::WadLump{name, data};
	};
	// Blockmap with origin (-128, -256): one block listing line 0.
	const std::vector<uint8_t> blockmap = {0x80, 0xFF, 0x00, 0xFF, 1, 0, 1, 0, 5, 0, 0, 0, 0, 0, 0xFF, 0xFF};
	// The lumps follow the label in the standard order of a binary map, with REJECT and BLOCKMAP
	// last.
	const std::string wad = dir.File(
	    "map.wad",
	    testsupport::BuildWad({lump("MAP01"), lump("THINGS"), lump("LINEDEFS"), lump("SIDEDEFS"),
	                           lump("VERTEXES"), lump("SEGS"), lump("SSECTORS"), lump("NODES"),
	                           lump("SECTORS"), lump("REJECT", {0x34, 0x00}), lump("BLOCKMAP", blockmap)}));
	TDynArray<FString> files;
	files.Push(FString(wad.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	// The opened map owns its data and is passed by reference to the loader calls below, so it
	// stays in scope until the end.
	std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", true);
	ASSERT_NE(map, nullptr);

	FLevelLocals level;
	// Three sectors make the two REJECT bytes exactly enough, and 0x34 keeps them from counting as
	// all zeros.
	linelevel::Build(level, {{0, 0}, {64, 0}}, 3, {{0, 1, 0}});
	MapLoader loader(&level);
	loader.LoadReject(*map, false);
	ASSERT_EQ(level.rejectMatrix.Size(), 2u);
	EXPECT_EQ(level.rejectMatrix[0], 0x34);
	// The second call runs on a level that already holds a matrix, showing that a junk request
	// clears it and does not merely skip loading.
	loader.LoadReject(*map, true);
	EXPECT_EQ(level.rejectMatrix.Size(), 0u);
	loader.LoadBlockMap(*map);
	// The first two words of the lump are 0xFF80 and 0xFF00 in little-endian order, which as
	// signed 16-bit numbers are -128 and -256.
	EXPECT_EQ(level.blockmapOrigin, DVector2(-128, -256));
}
