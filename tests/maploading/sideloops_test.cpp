// Side loops: each side's right neighbour continues its sector's outline.
#include <gtest/gtest.h>

#include "linelevel.h"

using linelevel::Build;
using linelevel::PrintCapture;

TEST(LoopSidedefs, ASquareSectorLinksEachSideToTheNextLine)
{
	FLevelLocals level;
	// Counter-clockwise square seen from above: the front sides face inward to the right.
	Build(level, {{0, 0}, {0, 64}, {64, 64}, {64, 0}}, 1, {{0, 1, 0}, {1, 2, 0}, {2, 3, 0}, {3, 0, 0}});
	MapLoader loader(&level);
	loader.LoopSidedefs(true);
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(level.sides[i].RightNeighbour, uint32_t((i + 1) % 4)) << i;
		EXPECT_EQ(level.sides[i].LeftNeighbour, uint32_t((i + 3) % 4)) << i;
	}
}

TEST(LoopSidedefs, WhereOutlinesMeetTheSmallestTurnWins)
{
	FLevelLocals level;
	// Two squares side by side sharing the line x = 64 (line 2, front in the left square).
	Build(level, {{0, 0}, {64, 64}, {0, 64}, {64, 0}, {128, 0}, {128, 64}}, 2,
	      {{0, 2, 0}, {2, 1, 0}, {1, 3, 0, 1}, {3, 0, 0}, {1, 5, 1}, {5, 4, 1}, {4, 3, 1}});
	MapLoader loader(&level);
	loader.LoopSidedefs(true);
	// Side numbers: lines 0 and 1 give 0 and 1, line 2 gives 2 (front) and 3 (back), lines 3
	// to 6 give 4 to 7. At both ends of the shared line two outlines meet.
	EXPECT_EQ(level.sides[1].RightNeighbour, uint32_t(2));
	EXPECT_EQ(level.sides[2].RightNeighbour, uint32_t(4));
	EXPECT_EQ(level.sides[7].RightNeighbour, uint32_t(3));
	EXPECT_EQ(level.sides[3].RightNeighbour, uint32_t(5));
	EXPECT_EQ(level.sides[5].LeftNeighbour, uint32_t(3));
}

TEST(LoopSidedefs, ALineInsideOneSectorLinksItsTwoSidesAndOpenEdgesAreReported)
{
	FLevelLocals level;
	Build(level, {{0, 0}, {64, 0}, {200, 200}, {300, 200}}, 1, {{0, 1, 0, 0}, {2, 3, 0}});
	MapLoader loader(&level);
	loader.lineMap.Push(10), loader.lineMap.Push(11);
	PrintCapture capture;
	loader.LoopSidedefs(true);
	EXPECT_EQ(level.sides[0].RightNeighbour, uint32_t(1));
	EXPECT_EQ(level.sides[1].RightNeighbour, uint32_t(0));
	EXPECT_EQ(level.sides[2].RightNeighbour, NO_NEIGHBOUR);
	EXPECT_EQ(capture.Output(), "Line 11's right edge is unconnected\n");
}
