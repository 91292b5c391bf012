// Line grouping and sound zones on hand-built levels.
#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "linelevel.h"

using linelevel::Build;
using linelevel::LineDesc;
using linelevel::PrintCapture;

TEST(GroupLines, SectorsListTheirLinesOnceAndGetTheirCentres)
{
	FLevelLocals level;
	// Sector 0 a square with a line inside it (both sides sector 0), sector 1 a two-line sliver
	// and sector 2 without lines, tagged 9.
	Build(level, {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {10, 10}, {20, 30}, {300, 0}, {310, 20}}, 3,
	      {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 0, 0}, {4, 5, 0, 0}, {6, 7, 1}, {7, 6, 1}});
	level.tags.AddSectorTag(2, 9);
	MapLoader loader(&level);
	PrintCapture capture;
	loader.P_GroupLines(false);
	EXPECT_EQ(capture.Output(), "Sector 2 (tag 9) has no lines\n");
	EXPECT_FALSE(level.tags.SectorHasTag(2, 9));

	ASSERT_EQ(level.sectors[0].linecount, 5);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(level.sectors[0].Lines[i], &level.lines[i]);
	// More than three lines: the centre of the box around them.
	EXPECT_EQ(level.sectors[0].centerspot, DVector2(50, 50));
	// Two lines: the mean of their four end points, shared ones counted twice.
	ASSERT_EQ(level.sectors[1].linecount, 2);
	EXPECT_EQ(level.sectors[1].centerspot, DVector2(305, 10));
	EXPECT_EQ(level.sectors[2].linecount, 0);
	EXPECT_EQ(level.sectorLineBuffer.Size(), 7u);
}

TEST(GroupLines, SubsectorsAndSegsLearnTheirSectorAndSubsector)
{
	FLevelLocals level;
	Build(level, {{0, 0}, {0, 64}, {64, 64}}, 1, {{0, 1, 0}, {1, 2, 0}, {2, 0, 0}});
	level.segs.Resize(4);
	level.segs[0].sidedef = nullptr; // a miniseg first: the next seg with a side decides
	level.segs[1].sidedef = &level.sides[0];
	level.segs[2].sidedef = &level.sides[1];
	level.segs[3].sidedef = &level.sides[2];
	level.subsectors.Resize(2);
	level.subsectors[0].firstline = &level.segs[0];
	level.subsectors[0].numlines = 2;
	level.subsectors[1].firstline = &level.segs[2];
	level.subsectors[1].numlines = 2;
	MapLoader loader(&level);
	loader.P_GroupLines(false);
	EXPECT_EQ(level.subsectors[0].sector, &level.sectors[0]);
	EXPECT_EQ(level.subsectors[1].sector, &level.sectors[0]);
	EXPECT_EQ(level.segs[0].subsector, &level.subsectors[0]);
	EXPECT_EQ(level.segs[3].subsector, &level.subsectors[1]);
}

TEST(GroupLines, LinesWithoutAFrontSideAreListedAndEndTheLoad)
{
	FLevelLocals level;
	Build(level, {{0, 0}, {0, 64}, {64, 64}}, 1, {{0, 1, 0}, {1, 2, -1, 0}, {2, 0, -1, 0}});
	MapLoader loader(&level);
	PrintCapture capture;
	try
	{
		loader.P_GroupLines(false);
		FAIL() << "no error";
	}
	catch (const CRecoverableError &error)
	{
		EXPECT_STREQ(error.what(), "You need to fix these lines to play this map.");
	}
	EXPECT_EQ(capture.Output(), "The following lines do not have a front sidedef:\n 1\n 2\n");
}

TEST(FloodZones, ZoneBoundariesSplitAreasAndLongChainsNeedNoDeepStack)
{
	// A corridor of 200,000 sectors, each joined to the next by a two-sided line; the line
	// after sector 99,999 is a zone boundary. A recursive fill would need a stack frame per
	// sector.
	const int n = 200000;
	std::vector<DVector2> verts;
	std::vector<LineDesc> lines;
	for (int i = 0; i <= n; i++)
		verts.push_back({double(i), 0}), verts.push_back({double(i), 8});
	for (int i = 0; i < n; i++)
		lines.push_back({2 * i, 2 * i + 2, i}); // the south wall of sector i
	for (int i = 1; i < n; i++)
	{
		LineDesc joint{2 * i, 2 * i + 1, i, i - 1};
		if (i == n / 2) joint.flags = ML_ZONEBOUNDARY;
		lines.push_back(joint);
	}
	FLevelLocals level;
	Build(level, verts, n, lines);
	MapLoader loader(&level);
	loader.P_GroupLines(false);
	loader.FloodZones();
	EXPECT_EQ(level.zones.Size(), 2u);
	EXPECT_EQ(level.sectors[0].ZoneNumber, 0);
	EXPECT_EQ(level.sectors[n / 2 - 1].ZoneNumber, 0);
	EXPECT_EQ(level.sectors[n / 2].ZoneNumber, 1);
	EXPECT_EQ(level.sectors[n - 1].ZoneNumber, 1);
}
