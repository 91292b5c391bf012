// The compact node trees of the point look-ups answer as the node records do, walked alone or
// both at once, and a tree they cannot copy leaves the look-ups on the records.
#include <gtest/gtest.h>

#include "blockmaptest_helpers.h"
#include "simulation/actors/linegeometry.h"
#include "movetest_helpers.h"

namespace
{
	using namespace blockmaptest;

	struct FAnswers
	{
		const Subsector *game, *render;
		const Sector *exact;
		bool operator==(const FAnswers &) const = default;
	};

	// The three look-ups one by one; the walk of both trees at once must agree with them.
	FAnswers Ask(const FLevelLocals &level, double x, double y)
	{
		const FAnswers one{level.FindSubsectorAt(x, y), level.FindRenderSubsectorAt(ToFixed(x), ToFixed(y)),
		                   level.PointInSectorExact(x, y)};
		Subsector *render = nullptr, *exactRender = nullptr;
		const Subsector *game = level.FindBothSubsectorsAt(x, y, false, render);
		const Subsector *exact = level.FindBothSubsectorsAt(x, y, true, exactRender);
		EXPECT_EQ(game, one.game);
		EXPECT_EQ(render, one.render);
		EXPECT_EQ(exact->sector, one.exact);
		EXPECT_EQ(exactRender, one.render);
		return one;
	}

	TEST(WalkNodes, CompactTreesFindWhatTheRecordsFind)
	{
		for (const char *map : {"MAP01", "MAP12"})
		{
			FLevelLocals level;
			LoadFreedoomMap(level, "freedoom2.wad", map);
			ASSERT_NE(level.gameWalkHead, nullptr) << map;
			ASSERT_NE(level.renderWalkHead, nullptr) << map;
			// Random points and every vertex, where the side tests meet their edge cases.
			std::vector<DVector2> points;
			FRandom rng(7);
			const double x0 = level.blockmapOrigin.X - 64, y0 = level.blockmapOrigin.Y - 64;
			const double x1 = x0 + 128.0 * level.blockmapWidth + 128,
			             y1 = y0 + 128.0 * level.blockmapHeight + 128;
			for (int i = 0; i < 20000; i++)
				points.push_back(DVector2(rng.Next(x0, x1), rng.Next(y0, y1)));
			for (const Vertex &v : level.vertexes)
				points.push_back(v.p);
			// The edges of the walk grid's squares, where a start taken from a square too
			// large would show: on the edge and one 16.16 step either side of it.
			for (const FWalkGrid *grid : {&level.gameWalkGrid, &level.renderWalkGrid})
			{
				ASSERT_GT(grid->width, 0u) << map;
				for (uint32_t c = 0; c <= grid->width; c += 3)
					for (uint32_t r = 0; r <= grid->height; r += 3)
						for (const int step : {-1, 0, 1})
						{
							const double x =
							    double(grid->x0 + (int64_t(c) << grid->cellShift) + step) / 65536;
							const double y =
							    double(grid->y0 + (int64_t(r) << grid->cellShift) - step) / 65536;
							points.push_back(DVector2(x, y));
						}
			}
			std::vector<FAnswers> compact;
			for (const DVector2 &p : points)
				compact.push_back(Ask(level, p.X, p.Y));
			const FWalkNode *game = level.gameWalkHead, *render = level.renderWalkHead;
			level.gameWalkHead = level.renderWalkHead = nullptr;
			for (size_t i = 0; i < points.size(); i++)
				ASSERT_TRUE(Ask(level, points[i].X, points[i].Y) == compact[i]) << map << " point " << i;
			level.gameWalkHead = game;
			level.renderWalkHead = render;
			level.FreeLevel(true);
			EXPECT_EQ(level.gameWalkHead, nullptr);
			EXPECT_EQ(level.renderWalkNodes.Size(), 0u);
		}
	}

	// A map near the coordinates' limits gets squares coarse enough to keep the grid small; its
	// starts still find what the records find, at the squares' edges too.
	TEST(WalkNodes, AHugeMapsGridStaysSmallAndFindsWhatTheRecordsFind)
	{
		const std::string textmap =
		    "namespace = \"Doom\";\n"
		    "vertex { x = -30000; y = -30000; } vertex { x = 0; y = -30000; } vertex { x = 30000; y = "
		    "-30000; }\n"
		    "vertex { x = 30000; y = 30000; } vertex { x = 0; y = 30000; } vertex { x = -30000; y = 30000; "
		    "}\n"
		    "sector { heightceiling = 128; texturefloor = \"F\"; textureceiling = \"C\"; }\n"
		    "sector { heightfloor = 8; heightceiling = 128; texturefloor = \"F\"; textureceiling = \"C\"; }\n"
		    "sidedef { sector = 0; } sidedef { sector = 1; } sidedef { sector = 1; } sidedef { sector = 1; "
		    "}\n"
		    "sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = 0; } sidedef { sector = 1; "
		    "}\n"
		    "linedef { v1 = 0; v2 = 1; sidefront = 0; } linedef { v1 = 1; v2 = 2; sidefront = 1; }\n"
		    "linedef { v1 = 2; v2 = 3; sidefront = 2; } linedef { v1 = 3; v2 = 4; sidefront = 3; }\n"
		    "linedef { v1 = 4; v2 = 5; sidefront = 4; } linedef { v1 = 5; v2 = 0; sidefront = 5; }\n"
		    "linedef { v1 = 4; v2 = 1; sidefront = 6; sideback = 7; twosided = true; }\n";
		movetest::FMoveMap map(textmap);
		FLevelLocals &level = *map.operator->();
		for (const FWalkGrid *grid : {&level.gameWalkGrid, &level.renderWalkGrid})
		{
			ASSERT_GT(grid->width, 0u);
			EXPECT_GT(grid->cellShift, FWalkGrid::FinestCellShift);
			EXPECT_LE(uint64_t(grid->width) * grid->height, FWalkGrid::MaxCells);
			for (uint32_t c = 0; c <= grid->width; c += 7)
				for (uint32_t r = 0; r <= grid->height; r += 7)
					for (const int step : {-1, 0, 1})
					{
						const double x = double(grid->x0 + (int64_t(c) << grid->cellShift) + step) / 65536;
						const double y = double(grid->y0 + (int64_t(r) << grid->cellShift) - step) / 65536;
						const FAnswers compact = Ask(level, x, y);
						const FWalkNode *game = level.gameWalkHead, *render = level.renderWalkHead;
						level.gameWalkHead = level.renderWalkHead = nullptr;
						EXPECT_TRUE(Ask(level, x, y) == compact) << x << ", " << y;
						level.gameWalkHead = game;
						level.renderWalkHead = render;
					}
		}
	}

	// The batched walk and the inner-box short cut answer as the single walk does: at random
	// points, at points near each subsector's box corners (where a box too big would show), and
	// with a hint that is wrong.
	TEST(WalkNodes, BatchedWalksAndInnerBoxesFindWhatOneWalkFinds)
	{
		for (const char *map : {"MAP01", "MAP12"})
		{
			FLevelLocals level;
			LoadFreedoomMap(level, "freedoom2.wad", map);
			std::vector<int32_t> xs, ys;
			FRandom rng(11);
			const double x0 = level.blockmapOrigin.X - 64, y0 = level.blockmapOrigin.Y - 64;
			const double x1 = x0 + 128.0 * level.blockmapWidth + 128,
			             y1 = y0 + 128.0 * level.blockmapHeight + 128;
			for (int i = 0; i < 20000; i++)
			{
				xs.push_back(ToFixed(rng.Next(x0, x1)));
				ys.push_back(ToFixed(rng.Next(y0, y1)));
			}
			// Build the boxes, then probe just inside and just outside every corner.
			InRenderLeafBox(&level, &level.subsectors[0], 0, 0);
			ASSERT_EQ(level.RenderLeafBoxes.Size(), level.subsectors.Size());
			unsigned boxes = 0;
			for (const FLeafInnerBox &b : level.RenderLeafBoxes)
			{
				if (b.x0 > b.x1) continue;
				boxes++;
				for (const int32_t dx : {-1, 0, 1})
					for (const int32_t dy : {-1, 0, 1})
						for (const int32_t x : {b.x0, b.x1})
							for (const int32_t y : {b.y0, b.y1})
							{
								xs.push_back(x + dx);
								ys.push_back(y + dy);
							}
			}
			EXPECT_GT(boxes, level.subsectors.Size() / 2) << map;
			std::vector<Subsector *> batch(xs.size());
			FindRenderSubsectorsAt(&level, unsigned(xs.size()), xs.data(), ys.data(), batch.data());
			const Subsector *previous = &level.subsectors[0];
			for (size_t i = 0; i < xs.size(); i++)
			{
				Subsector *one = level.FindRenderSubsectorAt(xs[i], ys[i]);
				ASSERT_EQ(batch[i], one) << map << " point " << i;
				ASSERT_EQ(FindRenderSubsectorNear(&level, one, xs[i], ys[i]), one) << map << " point " << i;
				ASSERT_EQ(FindRenderSubsectorNear(&level, previous, xs[i], ys[i]), one)
				    << map << " point " << i;
				previous = one;
			}
			level.FreeLevel(true);
			EXPECT_EQ(level.RenderLeafBoxes.Size(), 0u);
		}
	}

	// A partition x = 0 with a subsector on each side; then a child that is no node of the array.
	TEST(WalkNodes, AChildOutsideTheArrayKeepsTheRecordWalk)
	{
		FLevelLocals level;
		level.subsectors.Resize(2);
		level.nodes.Resize(1);
		BspNode &node = level.nodes[0];
		node.dy = 1 << 16;
		node.children[0] = BspNode::FromSubsector(&level.subsectors[0]);
		node.children[1] = BspNode::FromSubsector(&level.subsectors[1]);
		level.gameHeadNode = &node;
		level.BuildWalkNodes();
		ASSERT_NE(level.gameWalkHead, nullptr);
		EXPECT_EQ(level.gameWalkHead, level.renderWalkHead);
		EXPECT_EQ(level.FindSubsectorAt(10, 0), &level.subsectors[0]);
		EXPECT_EQ(level.FindSubsectorAt(-10, 0), &level.subsectors[1]);

		BspNode stray = node;
		node.children[1] = &stray;
		level.BuildWalkNodes();
		EXPECT_EQ(level.gameWalkHead, nullptr);
		EXPECT_EQ(level.renderWalkHead, nullptr);
		EXPECT_EQ(level.renderWalkNodes.Size(), 0u);
		EXPECT_EQ(level.FindSubsectorAt(-10, 0), &level.subsectors[1]);
		EXPECT_EQ(level.FindRenderSubsectorAt(10 << 16, 0), &level.subsectors[0]);
	}
} // namespace
