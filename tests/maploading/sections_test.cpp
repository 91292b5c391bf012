// The section builder on levels made in the test: raw sections, outlines and their loops, the
// grouping of nearby areas, the output table and the printsections dump.
#include <gtest/gtest.h>

#include "scalingtest.h"
#include "testlevel.h"

using namespace sectiontest;

namespace
{

	// Lays out small levels with TestLevel, runs CreateSections on them and compares the table
	// with counts worked out by hand. Geometry goes in first, Build completes the level, and
	// CreateSections comes after it; the two fixtures do everything up to Build in their
	// constructors. SectionsOf relies on a sector's sections lying side by side in the table, and
	// its pointers lead into that table, so they last no longer than the level. The dump tests go
	// through the console command, which works on CurrentLevel, and so they swap that global and
	// put it back.
	std::vector<FLevelSection *> SectionsOf(FLevelLocals &level, int sector)
	{
		int count;
		FLevelSection *first = level.sections.SectionsOfSector(sector, count);
		std::vector<FLevelSection *> out;
		for (int i = 0; i < count; i++)
			out.push_back(first + i);
		return out;
	}

	// A square with a square hole: sector 0 around, sector 1 inside, the inner lines two-sided.
	struct SquareWithHole
	{
		TestLevel t;
		int outer, inner;

		SquareWithHole()
		{
			outer = t.AddSector();
			inner = t.AddSector();
			TestLevel::Square big = t.AddSquare(0, 0, 256, outer);
			int v[4] = {t.AddVertex(96, 96), t.AddVertex(96, 160), t.AddVertex(160, 160),
			            t.AddVertex(160, 96)};
			int line[4];
			// The hole's lines run (96,96), (96,160), (160,160), (160,96), with the inner sector
			// in front and the outer one behind.
			for (int k = 0; k < 4; k++)
				line[k] = t.AddLine(v[k], v[(k + 1) % 4], inner, outer);
			std::vector<SegSpec> around = TestLevel::SquareSegs(big);
			// The outer subsector sees these lines from behind, so they are walked backwards and
			// flagged as back sides: v[0] to v[3], then v[3] to v[2], and so on. Each seg starts
			// where the last ended, which makes the hole a closed loop of its own.
			for (int k = 3; k >= 0; k--)
				around.push_back({v[(k + 1) % 4], v[k], line[k], true});
			t.AddSubsector(around);
			std::vector<SegSpec> inside;
			for (int k = 0; k < 4; k++)
				inside.push_back({v[k], v[(k + 1) % 4], line[k]});
			t.AddSubsector(inside);
			t.Build();
		}
	};

	// Two halves of one sector with a line inside it that has the sector on both sides.
	struct SplitBySelfReferencingLine
	{
		TestLevel t;
		int middle;

		SplitBySelfReferencingLine()
		{
			const int s = t.AddSector();
			const int v0 = t.AddVertex(0, 0), v1 = t.AddVertex(0, 64), v2 = t.AddVertex(64, 64);
			const int v3 = t.AddVertex(128, 64), v4 = t.AddVertex(128, 0), v5 = t.AddVertex(64, 0);
			const int l0 = t.AddLine(v0, v1, s), l1 = t.AddLine(v1, v2, s), l2 = t.AddLine(v2, v3, s);
			const int l3 = t.AddLine(v3, v4, s), l4 = t.AddLine(v4, v5, s), l5 = t.AddLine(v5, v0, s);
			// Runs up from (64,0) to (64,64), so its front faces the right half. The left half
			// therefore takes it reversed, as a back side.
			middle = t.AddLine(v5, v2, s, s);
			t.AddSubsector({{v0, v1, l0}, {v1, v2, l1}, {v2, v5, middle, true}, {v5, v0, l5}});
			t.AddSubsector({{v2, v3, l2}, {v3, v4, l3}, {v4, v5, l4}, {v5, v2, middle}});
			t.Build();
		}
	};

} // namespace

TEST(CreateSections, DistantAreasOfASectorStaySeparateNearOnesJoin)
{
	TestLevel t;
	const int apart = t.AddSector(), near = t.AddSector();
	// Only the gaps differ: 1000 - 64 = 936 units keep the first sector's squares apart, while 164
	// - 64 = 100 units let the second sector's squares join although they share no edge.
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(0, 0, 64, apart)));
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(1000, 0, 64, apart)));
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(0, 500, 64, near)));
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(164, 500, 64, near)));
	t.Build();
	FLevelLocals &level = t.level;
	PrintCapture capture;
	level.CreateSections();

	ASSERT_EQ(level.sections.allSections.Size(), 3u);
	std::vector<FLevelSection *> two = SectionsOf(level, apart), one = SectionsOf(level, near);
	ASSERT_EQ(two.size(), 2u);
	ASSERT_EQ(one.size(), 1u);
	// Joining keeps both outlines whole, 4 + 4 edges, and stretches the bounds over the two
	// squares: the right end is 164 + 64 = 228.
	EXPECT_EQ(one[0]->edgeCount, 8u);
	EXPECT_EQ(one[0]->subsectorCount, 2u);
	EXPECT_DOUBLE_EQ(one[0]->bounds[0], 0);
	EXPECT_DOUBLE_EQ(one[0]->bounds[2], 228);
	for (FLevelSection *section : two)
	{
		EXPECT_EQ(section->edgeCount, 4u);
		EXPECT_EQ(section->sector, &level.sectors[apart]);
		ASSERT_EQ(section->subsectorCount, 1u);
		EXPECT_EQ(section->subsectors[0]->section, section);
	}
	EXPECT_NE(level.subsectors[0].section, level.subsectors[1].section);
	EXPECT_EQ(level.subsectors[2].section, level.subsectors[3].section);
	for (const FSectionEdge &edge : level.sections.allEdges)
	{
		// The squares touch nothing, so their edges have a side but no partner.
		EXPECT_EQ(edge.partner, nullptr);
		EXPECT_NE(edge.side, nullptr);
	}
	EXPECT_EQ(capture.Count("Warning"), 0);
}

TEST(CreateSections, ThousandsOfAreasOfOneSectorGroupInLinearTime)
{
	// A sector in thousands of pieces, as a broken map's build leaves it: pairs of squares close
	// enough to join, the pairs far apart. Each piece was compared with every piece left, so the
	// grouping was quadratic in them.
	scalingtest::ExpectLinear(
	    8000,
	    [](int pairs)
	    {
		    TestLevel t;
		    const int s = t.AddSector();
		    for (int k = 0; k < pairs; k++)
		    {
			    // The pairs form a grid, 100 to a row and 1000 units apart: pair 250 lands at
			    // (50000, 2000). The gap within a pair is 100, and to the next pair in the row
			    // 1000 - 228 = 772, so only the two squares of a pair join.
			    const double x = (k % 100) * 1000.0, y = (k / 100) * 1000.0;
			    t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(x, y, 64, s)));
			    t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(x + 164, y, 64, s)));
		    }
		    t.Build();
		    FLevelLocals &level = t.level;
		    // Building the level is left out of the time, so that its own cost cannot blur the
		    // growth being measured.
		    const double seconds = scalingtest::SecondsOf([&] { level.CreateSections(); });
		    EXPECT_EQ(level.sections.allSections.Size(), unsigned(pairs));
		    // Pair k added subsectors 2k and 2k + 1. A stride of 997 samples a few pairs in
		    // different columns of the grid.
		    for (int k = 0; k < pairs; k += 997)
		    {
			    EXPECT_EQ(level.subsectors[2 * k].section, level.subsectors[2 * k + 1].section) << k;
			    EXPECT_EQ(level.subsectors[2 * k].section->subsectorCount, 2u) << k;
		    }
		    return seconds;
	    },
	    "areas of one sector", 20.0, 0.1);
}

TEST(CreateSections, AHoleIsASecondLoopWithPartnersAcrossIt)
{
	SquareWithHole fixture;
	FLevelLocals &level = fixture.t.level;
	level.CreateSections();
	std::vector<FLevelSection *> around = SectionsOf(level, fixture.outer),
	                             inside = SectionsOf(level, fixture.inner);
	ASSERT_EQ(around.size(), 1u);
	ASSERT_EQ(inside.size(), 1u);
	EXPECT_EQ(around[0]->edgeCount, 8u);
	EXPECT_EQ(inside[0]->edgeCount, 4u);
	// The hole's lines have different sectors in front and behind, so none of their sides is
	// listed here; that list is for lines with one sector on both sides.
	EXPECT_EQ(around[0]->sideCount, 0u);
	EXPECT_DOUBLE_EQ(around[0]->bounds[2], 256);
	for (uint32_t k = 0; k < inside[0]->edgeCount; k++)
	{
		const FSectionEdge &edge = inside[0]->edges[k];
		ASSERT_NE(edge.partner, nullptr);
		EXPECT_EQ(edge.partner->section, around[0]);
		EXPECT_EQ(edge.partner->partner, &edge);
		// Both subsectors use the same vertices around the hole, so here even the pointers match.
		EXPECT_EQ(edge.partner->start, edge.end);
	}
	// Each loop closes on itself: the four outer edges, then the four around the hole.
	for (uint32_t loop = 0; loop < 2; loop++)
	{
		const FSectionEdge *edges = around[0]->edges + loop * 4;
		for (int k = 0; k < 4; k++)
			EXPECT_EQ(edges[k].end, edges[(k + 1) % 4].start) << loop << " " << k;
	}
}

TEST(CreateSections, ALineWithTheSectorOnBothSidesJoinsUnlessMergingIsOff)
{
	for (bool noMerge : {false, true})
	{
		SplitBySelfReferencingLine fixture;
		FLevelLocals &level = fixture.t.level;
		// Has to be set before CreateSections, which is the step it changes.
		if (noMerge) level.ForcedMapFixFlags |= MAPFIX_NOSECTIONMERGE;
		PrintCapture capture(3);
		level.CreateSections();
		ASSERT_EQ(level.sections.allSections.Size(), 1u);
		const FLevelSection &section = level.sections.allSections[0];
		// The halves bring 4 + 4 segs. The two along the middle line drop out of the outline in
		// either mode, which leaves 6, and both sides of that line appear in the section's side
		// list instead.
		EXPECT_EQ(section.edgeCount, 6u);
		EXPECT_EQ(section.subsectorCount, 2u);
		ASSERT_EQ(section.sideCount, 2u);
		for (uint32_t k = 0; k < section.sideCount; k++)
			EXPECT_EQ(section.sides[k]->linedef, &level.lines[fixture.middle]);
		// The table looks the same in both modes, so the message is what tells them apart: without
		// merging, an outline that starts at (0,0) is reported as not closing.
		if (noMerge)
			EXPECT_GT(capture.Count("Unclosed loop in sector 0 at position (0, 0)\n"), 0);
		else
			EXPECT_EQ(capture.Count("Unclosed loop"), 0);
	}
}

TEST(CreateSections, ContinuingEdgesAlongOneSideMerge)
{
	// The bottom line is split into two segs; its section edge is one.
	TestLevel t;
	const int s = t.AddSector();
	TestLevel::Square sq = t.AddSquare(0, 0, 64, s);
	const int mid = t.AddVertex(32, 0);
	t.AddSubsector({{sq.v[0], sq.v[1], sq.line[0]},
	                {sq.v[1], sq.v[2], sq.line[1]},
	                {sq.v[2], sq.v[3], sq.line[2]},
	                {sq.v[3], mid, sq.line[3]},
	                {mid, sq.v[0], sq.line[3]}});
	t.Build();
	t.level.CreateSections();
	ASSERT_EQ(t.level.sections.allSections.Size(), 1u);
	const FLevelSection &section = t.level.sections.allSections[0];
	// Five segs give four edges: v[3] to mid and mid to v[0] lie on the same side of one line and
	// become a single edge from v[3] to v[0].
	ASSERT_EQ(section.edgeCount, 4u);
	EXPECT_EQ(section.edges[3].start, &t.level.vertexes[sq.v[3]]);
	EXPECT_EQ(section.edges[3].end, &t.level.vertexes[sq.v[0]]);
}

TEST(CreateSections, ASubsectorWithoutOutlineGetsItsSectorsSection)
{
	TestLevel t;
	const int s = t.AddSector();
	t.AddSubsector(TestLevel::SquareSegs(t.AddSquare(0, 0, 64, s)));
	// With no segs to tell the sector from, it is passed explicitly.
	t.AddSubsector({}, s);
	t.Build();
	t.level.CreateSections();
	// The empty subsector makes no section of its own; it is attached to the one the square gave
	// its sector.
	ASSERT_EQ(t.level.sections.allSections.Size(), 1u);
	EXPECT_EQ(t.level.subsectors[1].section, &t.level.sections.allSections[0]);
}

TEST(PrintSections, DumpsEdgesToTheLogLevel)
{
	SquareWithHole fixture;
	FLevelLocals &level = fixture.t.level;
	level.MapName = "MAP01";
	level.CreateSections();
	PrintCapture capture;
	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = &level;
	// EXPECT rather than ASSERT, so a failure still reaches the line that restores CurrentLevel,
	// which would otherwise point at a level that is gone after the test.
	EXPECT_TRUE(RunConsoleCommand("printsections"));
	CurrentLevel = saved;

	const auto &lines = capture.Lines();
	ASSERT_FALSE(lines.empty());
	EXPECT_EQ(lines[0].first, PRINT_DEFAULT);
	EXPECT_EQ(lines[0].second, "Sections for MAP01\n");
	// Only the heading goes to the console at the default level; everything after it is for the
	// log alone.
	for (size_t i = 1; i < lines.size(); i++)
		EXPECT_EQ(lines[i].first, PRINT_LOGONLY) << lines[i].second;
	const std::string all = capture.All();
	EXPECT_NE(
	    all.find("\n\nStart of section 0 sector 0, mapsection 0, bounds=(0.000, 0.000, 256.000, 256.000)\n"),
	    std::string::npos);
	EXPECT_NE(all.find("segment for sidedef 0 (line 0) from (0.000000, 0.000000) to (0.000000, 256.000000), "
	                   "one-sided line\n"),
	          std::string::npos);
	EXPECT_NE(all.find(", partner = 4 (line 4)\n"), std::string::npos);
	// The loop around the hole starts away from where the outer loop ended.
	EXPECT_NE(all.find("one-sided line\n\nsegment for sidedef"), std::string::npos);
	EXPECT_EQ(lines.back().second, "2 sectors, 2 subsectors, 2 sections\n\n");
}

TEST(PrintSectionsCommand, SaysSoWithoutALevel)
{
	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = nullptr;
	PrintCapture capture;
	// The command still counts as run without a level: it returns true and prints the message
	// instead of a dump.
	EXPECT_TRUE(RunConsoleCommand("printsections"));
	CurrentLevel = saved;
	EXPECT_EQ(capture.All(), "No level loaded\n");
}
