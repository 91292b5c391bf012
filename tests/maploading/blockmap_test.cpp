// The blockmap: building it from lines, checking and converting a BLOCKMAP lump, and the choice
// between the two.
#include <gtest/gtest.h>

#include <set>

#include "simulation/maploading/blockmap.h"
#include "framework/console/cvars.h"
#include "linelevel.h"
#include "framework/utility/programargs.h"
#include "declaredcvars.h"

// Checks how a level gets its blockmap, a grid of 128-unit blocks that each list the lines passing
// through them. Apart from the VerifyBlockMap test, which passes raw word arrays straight to the
// checker, the tests fill a small Level with Build, call LoadBlockMapLump and look at the grid it
// leaves, often through BlockLines. A null lump leads to a built blockmap, while LumpBytes makes a
// stored one whose origin a build would not give. The genblockmap setting and the program
// arguments are shared by the whole process, so the test that changes them also puts them back.
EXTERN_CVAR(Bool, genblockmap);

using linelevel::Build;
using linelevel::LineDesc;
using linelevel::PrintCapture;

namespace
{
	// The line numbers listed in block (bx, by).
	std::vector<int> BlockLines(const FLevelLocals &level, int bx, int by)
	{
		// Blocks are numbered row by row and offsets count words from the start of the lump: in a
		// grid 4 wide, block (1, 2) is entry 1 + 2 * 4 = 9. The block must lie inside the grid.
		std::vector<int> out;
		const int32_t *words = &level.blockmapLump[0];
		int32_t at = level.blockmapOffsets[bx + by * level.blockmapWidth];
		EXPECT_EQ(words[at], 0);
		for (at++; words[at] != -1; at++)
			out.push_back(words[at]);
		return out;
	}

	// Little-endian 16-bit words as a BLOCKMAP lump's bytes.
	std::vector<uint8_t> LumpBytes(const std::vector<int> &words)
	{
		// Masking keeps negative words in two's complement: -256 becomes the bytes 0x00, 0xFF.
		std::vector<uint8_t> out;
		for (int w : words)
			out.push_back(uint8_t(w & 255)), out.push_back(uint8_t((w >> 8) & 255));
		return out;
	}

	struct Level
	{
		// Must stay ahead of the loader, which is given its address: members are constructed in
		// this order and destroyed in reverse.
		FLevelLocals level;
		MapLoader loader{&level};
	};
} // namespace

TEST(CreateBlockMap, OriginAndSizeComeFromTheTruncatedVertexBounds)
{
	Level l;
	// Truncation turns -64.7 into -64, where rounding down would give -65. The upper bound becomes
	// 200, and (200 + 64) / 128 = 2.06 needs columns 0 to 2.
	Build(l.level, {{-64.7, 0}, {200.9, 127}}, 1, {{0, 1, 0}});
	l.loader.CreateBlockMap();
	l.loader.LoadBlockMapLump(nullptr, 0);
	EXPECT_EQ(l.level.blockmapOrigin, DVector2(-64, 0));
	EXPECT_EQ(l.level.blockmapWidth, 3);
	EXPECT_EQ(l.level.blockmapHeight, 1);
	EXPECT_EQ(l.level.blockLinks.Size(), 3u);
}

TEST(CreateBlockMap, LinesAlongARowOrColumnTouchOnlyThatRowOrColumn)
{
	struct Case
	{
		// A line from a to b and the exact blocks, as (column, row), that must list it. Two of the
		// lines are also given from the other end, because direction must not change the result.
		DVector2 a, b;
		std::set<std::pair<int, int>> blocks;
	} cases[] = {
	    {{0, 0}, {300, 10}, {{0, 0}, {1, 0}, {2, 0}}},
	    {{0, 0}, {10, 300}, {{0, 0}, {0, 1}, {0, 2}}},
	    {{300, 10}, {0, 0}, {{0, 0}, {1, 0}, {2, 0}}},
	    {{5, 5}, {20, 20}, {{0, 0}}},
	    // A shallow diagonal leaves row 0 at x = 84, still in column 0.
	    {{0, 100}, {300, 200}, {{0, 0}, {0, 1}, {1, 1}, {2, 1}}},
	    {{300, 200}, {0, 100}, {{0, 0}, {0, 1}, {1, 1}, {2, 1}}},
	    // A steep one leaves column 0 through the corner at (128, 384): the corner's block in
	    // column 0 is listed, the one beside it in column 1 is not.
	    {{0, 0}, {200, 600}, {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 3}, {1, 4}}},
	};
	for (const Case &c : cases)
	{
		Level l;
		// A far corner vertex makes the grid 4 x 4 so that wrong blocks have somewhere to go.
		Build(l.level, {c.a, c.b, {0, 0}, {511, 511}}, 1, {{0, 1, 0}});
		l.loader.LoadBlockMapLump(nullptr, 0);
		// Comparing whole sets makes an extra block fail as surely as a missing one.
		std::set<std::pair<int, int>> got;
		for (int by = 0; by < l.level.blockmapHeight; by++)
			for (int bx = 0; bx < l.level.blockmapWidth; bx++)
				if (!BlockLines(l.level, bx, by).empty()) got.insert({bx, by});
		EXPECT_EQ(got, c.blocks) << c.a.X << "," << c.a.Y << " - " << c.b.X << "," << c.b.Y;
	}
}

TEST(CreateBlockMap, EveryPointOfEveryLineIsInABlockListingIt)
{
	// Lines in every direction, steep and shallow, across block edges and corners.
	std::vector<DVector2> verts;
	std::vector<LineDesc> lines;
	// The fixed seed gives the same lines on every run, so a failure can be repeated. The
	// generator relies on unsigned wraparound, and the shift below drops the low bits, which vary
	// least in this kind of generator.
	uint32_t seed = 12345;
	const auto rnd = [&](int n)
	{
		seed = seed * 1103515245 + 12345;
		return int((seed >> 8) % uint32_t(n));
	};
	for (int i = 0; i < 400; i++)
	{
		verts.push_back({double(rnd(2000) - 700), double(rnd(1500) - 300)});
		// Every fifth line runs at exactly 45 degrees, two blocks across and two up, so that
		// neither axis leads.
		verts.push_back(i % 5 == 0 ? DVector2(verts.back().X + 256, verts.back().Y + 256)
		                           : DVector2(double(rnd(2000) - 700), double(rnd(1500) - 300)));
		lines.push_back({2 * i, 2 * i + 1, 0});
	}
	Level l;
	Build(l.level, verts, 1, lines);
	l.loader.LoadBlockMapLump(nullptr, 0);
	const int ox = int(l.level.blockmapOrigin.X), oy = int(l.level.blockmapOrigin.Y);
	for (unsigned i = 0; i < l.level.lines.Size(); i++)
	{
		const Line &line = l.level.lines[i];
		for (int step = 0; step <= 512; step++)
		{
			// Points strictly inside the line: a line that only grazes a block corner may or may
			// not be listed there.
			const double t = (step + 0.5) / 513.5;
			const double x = line.v1->fX() + line.delta.X * t, y = line.v1->fY() + line.delta.Y * t;
			const double fx = (x - ox) / 128, fy = (y - oy) / 128;
			// Within 0.01 of a block, or 1.28 units, of a grid edge the point may count as
			// belonging to either neighbour, so it proves nothing and is skipped.
			if (std::abs(fx - std::round(fx)) < 0.01 || std::abs(fy - std::round(fy)) < 0.01) continue;
			const int bx = int(std::floor(fx)), by = int(std::floor(fy));
			const std::vector<int> list = BlockLines(l.level, bx, by);
			ASSERT_NE(std::find(list.begin(), list.end(), int(i)), list.end())
			    << "line " << i << " missing from block " << bx << "," << by;
		}
	}
}

TEST(CreateBlockMap, EmptyBlocksShareOneList)
{
	Level l;
	Build(l.level, {{0, 0}, {10, 0}, {1000, 1000}, {1010, 1000}}, 1, {{0, 1, 0}, {2, 3, 0}});
	l.loader.LoadBlockMapLump(nullptr, 0);
	// The vertices reach 1010, and 1010 / 128 = 7.9 gives 8 columns and 8 rows.
	const int blocks = l.level.blockmapWidth * l.level.blockmapHeight;
	ASSERT_EQ(blocks, 64);
	// Header, one offset per block, then {0, 0, -1}, {0, 1, -1} and the shared {0, -1}.
	EXPECT_EQ(l.level.blockmapLump.Size(), unsigned(4 + blocks + 3 + 3 + 2));
	// A list whose second word is already -1 has no lines. Each short line stays within one corner
	// block, so 62 of the 64 blocks are empty and must all give the same offset.
	std::set<int32_t> emptyOffsets;
	for (int b = 0; b < blocks; b++)
		if (l.level.blockmapLump[l.level.blockmapOffsets[b] + 1] == -1)
			emptyOffsets.insert(l.level.blockmapOffsets[b]);
	EXPECT_EQ(emptyOffsets.size(), 1u);
}

TEST(VerifyBlockMap, EachFaultIsFoundAndNamed)
{
	// A 2 x 1 grid over a level of 2 lines; offsets 6 and 9.
	const std::vector<int32_t> good = {0, 0, 2, 1, 6, 9, 0, 1, -1, 0, 0, -1};
	struct Case
	{
		const char *what;
		std::vector<int32_t> words;
		// Null means that the words pass and nothing is printed; an empty text means that they are
		// refused without a message.
		const char *message;
	} cases[] = {
	    {"consistent", good, nullptr},
	    {"offsets cut short", {0, 0, 2, 1, 6}, "VerifyBlockMap: list offset overflow\n"},
	    {"list offset in the header",
	     {0, 0, 2, 1, 3, 9, 0, 1, -1, 0, 0, -1},
	     "VerifyBlockMap: list offset overflow\n"},
	    {"list offset past the end",
	     {0, 0, 2, 1, 6, 40, 0, 1, -1, 0, 0, -1},
	     "VerifyBlockMap: list offset overflow\n"},
	    {"no terminator", {0, 0, 2, 1, 6, 9, 0, 1, -1, 0, 0, 1}, "VerifyBlockMap: open blocklist\n"},
	    {"first word not 0",
	     {0, 0, 2, 1, 6, 9, 1, 1, -1, 0, 0, -1},
	     "VerifyBlockMap: first entry is not 0.\n"},
	    {"line out of range", {0, 0, 2, 1, 6, 9, 0, 2, -1, 0, 0, -1}, "VerifyBlockMap: index >= numlines\n"},
	    {"zero width", {0, 0, 0, 1, 0, -1}, ""},
	    {"short header", {0, 0, 1}, ""},
	};
	for (const Case &c : cases)
	{
		PrintCapture capture;
		const bool ok = VerifyBlockMap(c.words.data(), int(c.words.size()), 2);
		EXPECT_EQ(ok, c.message == nullptr) << c.what;
		EXPECT_EQ(capture.Output(), c.message != nullptr ? c.message : "") << c.what;
	}
}

TEST(LoadBlockMap, AConsistentLumpIsUsedAsItStands)
{
	Level l;
	Build(l.level, {{0, 0}, {64, 0}}, 1, {{0, 1, 0}});
	// Origin (-128, -256) differs from what a build would give, so the test tells them apart.
	const auto bytes = LumpBytes({-128, -256, 1, 1, 5, 0, 0, 0xFFFF});
	l.loader.LoadBlockMapLump(bytes.data(), bytes.size());
	EXPECT_EQ(l.level.blockmapOrigin, DVector2(-128, -256));
	// The 16-bit 0xFFFF must widen to -1 and not to 65535, or a walk along the list would miss its
	// end.
	EXPECT_EQ(l.level.blockmapLump[7], -1);
	EXPECT_EQ(BlockLines(l.level, 0, 0), std::vector<int>{0});
}

TEST(LoadBlockMap, UnusableLumpsAreReplacedByABuiltBlockmap)
{
	struct Case
	{
		const char *what;
		// 140000 bytes are 70000 words, more than a 16-bit offset can reach. The last two lumps
		// have a complete header and are refused for what they contain.
		std::vector<uint8_t> bytes;
	} cases[] = {
	    {"too big to be read", std::vector<uint8_t>(140000, 0)},
	    {"shorter than its header", LumpBytes({-128, -256, 1})},
	    {"first list does not start with 0", LumpBytes({-128, -256, 1, 1, 5, 3, 0, 0xFFFF})},
	    {"zero-width grid", LumpBytes({-128, -256, 0, 1, 5, 0, 0xFFFF})},
	};
	for (const Case &c : cases)
	{
		Level l;
		Build(l.level, {{0, 0}, {64, 0}}, 1, {{0, 1, 0}});
		l.loader.LoadBlockMapLump(c.bytes.data(), c.bytes.size());
		// A build starts at the lowest vertex, (0, 0), instead of the lumps' (-128, -256). The
		// first lump is all zeros and has that origin too, so there it is the width of 1 that
		// shows the replacement.
		EXPECT_EQ(l.level.blockmapOrigin, DVector2(0, 0)) << c.what;
		EXPECT_EQ(l.level.blockmapWidth, 1) << c.what;
		EXPECT_EQ(BlockLines(l.level, 0, 0), std::vector<int>{0}) << c.what;
	}
}

TEST(LoadBlockMap, AForcedNodeBuildAlsoBuildsTheBlockmap)
{
	Level l;
	Build(l.level, {{0, 0}, {64, 0}}, 1, {{0, 1, 0}});
	// Has to be set before the load. The lump is the consistent one accepted above, so the flag
	// alone causes the build.
	l.loader.ForceNodeBuild = true;
	const auto bytes = LumpBytes({-128, -256, 1, 1, 5, 0, 0, 0xFFFF});
	l.loader.LoadBlockMapLump(bytes.data(), bytes.size());
	EXPECT_EQ(l.level.blockmapOrigin, DVector2(0, 0));
}

TEST(LoadBlockMap, TheGenblockmapSettingAndTheBlockmapSwitchBuildOneAnyway)
{
	testsupport::RegisterDeclaredCVarsOnce();
	const auto bytes = LumpBytes({-128, -256, 1, 1, 5, 0, 0, 0xFFFF});
	// Uses a fresh level for each call, so no blockmap is carried over from the previous setting.
	const auto originAfterLoad = [&]
	{
		Level l;
		Build(l.level, {{0, 0}, {64, 0}}, 1, {{0, 1, 0}});
		l.loader.LoadBlockMapLump(bytes.data(), bytes.size());
		return l.level.blockmapOrigin;
	};
	EXPECT_EQ(originAfterLoad(), DVector2(-128, -256));
	genblockmap->SetValue("1");
	EXPECT_EQ(originAfterLoad(), DVector2(0, 0));
	// Reset before the switch is tried, so that the next build can only come from -blockmap.
	genblockmap->ResetToDefault();

	if (ProgramArgs.NumArgs() == 0) ProgramArgs.AppendArg("test_maploading"); // argument 0: the program
	ProgramArgs.AppendArg("-blockmap");
	EXPECT_EQ(originAfterLoad(), DVector2(0, 0));
	// The final check repeats the first one and shows that neither the setting nor the switch is
	// still in force.
	ProgramArgs.RemoveArg(unsigned(ProgramArgs.FindOption("-blockmap")));
	EXPECT_EQ(originAfterLoad(), DVector2(-128, -256));
}
