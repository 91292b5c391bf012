// The blockmap queries against brute force: random boxes on Freedoom maps with hand-placed
// actors (each line and actor once, the centre-only rule at block edges, many multi-block
// actors through the hash), the block range at the grid's edges, polyobject lines, and the
// portal-aware forms on a level of one portal group.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <map>
#include <set>
#include <vector>

#include "blockmaptest_helpers.h"
#include "simulation/actors/linegeometry.h"
#include "maplabels.h"
#include "simulation/actors/mapiterators.h"

using namespace blockmaptest;

namespace
{
	struct FRange
	{
		int minx, maxx, miny, maxy;
	};

	// The block range of a box the way the classic code computes it: truncation toward zero.
	FRange RangeOf(const FLevelLocals &level, const FBoundingBox &box)
	{
		auto col = [&](double x) { return int(std::trunc((x - level.blockmapOrigin.X) / 128)); };
		auto row = [&](double y) { return int(std::trunc((y - level.blockmapOrigin.Y) / 128)); };
		return {col(box.Left()), col(box.Right()), row(box.Bottom()), row(box.Top())};
	}

	bool InRange(const FLevelLocals &level, const FRange &r, int col, int row)
	{
		return col >= r.minx && col <= r.maxx && row >= r.miny && row <= r.maxy && col >= 0 && row >= 0 &&
		       col < level.blockmapWidth && row < level.blockmapHeight;
	}

	// The lines the blockmap lists in the blocks of the range, by reading every block's list.
	std::set<const Line *> BruteForceLines(const FLevelLocals &level, const FRange &r)
	{
		std::set<const Line *> lines;
		for (int row = 0; row < level.blockmapHeight; row++)
			for (int col = 0; col < level.blockmapWidth; col++)
			{
				if (!InRange(level, r, col, row)) continue;
				const int32_t *list =
				    &level.blockmapLump[unsigned(level.blockmapOffsets[row * level.blockmapWidth + col])] + 1;
				for (; *list != -1; list++)
					lines.insert(&level.lines[unsigned(*list)]);
			}
		return lines;
	}

	int BlockColumn(const FLevelLocals &level, double x)
	{
		return int(std::floor((x - level.blockmapOrigin.X) / 128));
	}
	int BlockRow(const FLevelLocals &level, double y)
	{
		return int(std::floor((y - level.blockmapOrigin.Y) / 128));
	}

	// The actors whose linked blocks meet the range; with centerOnly a multi-block actor counts
	// only when the block of its centre is in the range.
	std::multiset<const AActor *> BruteForceThings(const FLevelLocals &level,
	                                               const std::vector<AActor *> &actors, const FRange &r,
	                                               bool centerOnly)
	{
		std::multiset<const AActor *> found;
		for (const AActor *a : actors)
		{
			bool multi = a->blockNode != nullptr && a->blockNode->nextBlock != nullptr;
			bool any = false;
			for (const FBlockLink *n = a->blockNode; n != nullptr; n = n->nextBlock)
				any = any || InRange(level, r, n->blockIndex % level.blockmapWidth,
				                     n->blockIndex / level.blockmapWidth);
			if (!any) continue;
			if (centerOnly && multi &&
			    !InRange(level, r, BlockColumn(level, a->pos.X), BlockRow(level, a->pos.Y)))
				continue;
			found.insert(a);
		}
		return found;
	}

	TEST(BlockmapIterators, RandomBoxesOnFreedoomMapsReturnEachLineAndActorOnceLikeTheBruteForce)
	{
		int queries = 0, maps = 0, multiBlockHashed = 0;
		ObjTest::EnsureObjectModel();
		maptest::EnsureCVars();
		for (const char *wad : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			const std::string path = std::string(TARVEX_TEST_DATA_DIR) + "/" + wad;
			ASSERT_TRUE(std::filesystem::exists(path)) << path << " is required";
			maptest::Mount({path});
			for (const std::string &label : maptest::MountedMapLabels())
			{
				FLevelLocals level;
				level.MapName = label.c_str();
				level.SetupLevel(0, true);
				const std::string map = std::string(wad) + " " + label;
				// Many queries on the largest map, a few on every other one.
				const int count = label == "MAP12" && std::string(wad) == "freedoom2.wad" ? 300 : 30;
				FRandom rng(uint32_t(maps * 977 + 5));
				const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
				const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
				std::vector<AActor *> actors;
				// Small actors, mostly in one block, and 60 large ones that span several.
				for (int i = 0; i < 400; i++)
					actors.push_back(
					    PlaceActor(level, rng.Next(x0 - 64, x1 + 64), rng.Next(y0 - 64, y1 + 64), 16));
				for (int i = 0; i < 60; i++)
					actors.push_back(
					    PlaceActor(level, rng.Next(x0, x1), rng.Next(y0, y1), rng.Next(70, 200)));
				// And some exactly on block edges, where the centre-only rule decides.
				for (int i = 0; i < 40; i++)
				{
					const double ex = x0 + 128.0 * (1 + rng.Below(unsigned(level.blockmapWidth - 1)));
					const double ey = y0 + 128.0 * (1 + rng.Below(unsigned(level.blockmapHeight - 1)));
					actors.push_back(PlaceActor(level, ex, i % 2 ? ey : ey + 50, 20));
				}
				for (int q = 0; q < count; q++)
				{
					const double cx = rng.Next(x0 - 300, x1 + 300), cy = rng.Next(y0 - 300, y1 + 300);
					const double r = q % 10 == 0 ? rng.Next(600, 3000) : rng.Next(1, 300);
					const FBoundingBox box(cx, cy, r);
					const FRange range = RangeOf(level, box);
					SCOPED_TRACE(map + " query " + std::to_string(q));

					std::multiset<const Line *> lines;
					FBlockmapLinesIterator lit(&level, box);
					while (Line *line = lit.Next())
						lines.insert(line);
					EXPECT_EQ(lit.Next(), nullptr);
					const std::set<const Line *> expectedLines = BruteForceLines(level, range);
					EXPECT_EQ(lines.size(), expectedLines.size());
					EXPECT_TRUE(std::equal(expectedLines.begin(), expectedLines.end(),
					                       std::set<const Line *>(lines.begin(), lines.end()).begin()));

					for (bool centerOnly : {false, true})
					{
						std::multiset<const AActor *> things;
						FBlockmapThingsIterator tit(&level, box);
						while (AActor *a = tit.Next(centerOnly))
							things.insert(a);
						EXPECT_EQ(tit.Next(centerOnly), nullptr);
						EXPECT_EQ(things, BruteForceThings(level, actors, range, centerOnly))
						    << "centerOnly " << centerOnly;
						if (!centerOnly)
						{
							int multi = 0;
							for (const AActor *a : things)
								multi += a->blockNode->nextBlock != nullptr;
							multiBlockHashed = std::max(multiBlockHashed, multi);
						}
					}
					queries++;
				}
				for (AActor *a : actors)
					a->Destroy();
				level.FreeLevel(true);
				maps++;
			}
		}
		EXPECT_EQ(maps, 100);
		EXPECT_EQ(queries, 99 * 30 + 300);
		// The large boxes took past the ten fixed entries of the hash into the further ones.
		EXPECT_GT(multiBlockHashed, 40);
	}

	TEST(BlockmapIterators, TheBlockRangeAtTheGridsEdges)
	{
		// Lines in blocks 0 and 3 of a 4 × 2 grid starting at (-256, -128).
		FHandLevel hand(4, 2, DVector2(-256, -128),
		                {{{-250, -100}, {-200, -100}}, {{100, -100}, {120, -90}}});
		FLevelLocals &level = hand.level;
		struct Case
		{
			const char *what;
			FBoundingBox box;
			size_t lines;
		} cases[] = {
		    {"left edge 10 units before the origin: column 0 by truncation", FBoundingBox(-261, -100, 5), 1},
		    {"wholly before the grid", FBoundingBox(-600, -100, 5), 0},
		    {"wholly past the grid", FBoundingBox(900, -100, 5), 0},
		    {"larger than the grid", FBoundingBox(0, 0, 1e6), 2},
		    {"a NaN centre", FBoundingBox(std::nan(""), 0, 5), 0},
		    {"infinite", FBoundingBox(0, 0, INFINITY), 2},
		    {"a cleared box", FBoundingBox(), 0},
		};
		for (const Case &c : cases)
		{
			FBlockmapLinesIterator it(&level, c.box);
			size_t n = 0;
			while (it.Next() != nullptr)
				n++;
			EXPECT_EQ(n, c.lines) << c.what;
			EXPECT_EQ(it.Next(), nullptr) << c.what;
			FBlockmapThingsIterator things(&level, c.box);
			EXPECT_EQ(things.Next(), nullptr) << c.what;
		}
		// An explicit empty range yields nothing, not its first block.
		FBlockmapLinesIterator empty(&level, 0, 0, -1, -1);
		EXPECT_EQ(empty.Next(), nullptr);
	}

	TEST(BlockmapIterators, ALineAcrossFourBlocksComesOnceAndAPolyobjectInTwoBlocksOnce)
	{
		// One line from block (0,0) to block (1,1) through the corner region.
		FHandLevel hand(2, 2, DVector2(0, 0),
		                {{{10, 10}, {250, 250}}, {{20, 200}, {40, 200}}, {{60, 200}, {60, 220}}});
		FLevelLocals &level = hand.level;
		Polyobj poly;
		poly.Linedefs.Push(&level.lines[1]);
		poly.Linedefs.Push(&level.lines[2]);
		FPolyBlockLink links[2] = {{&poly, nullptr}, {&poly, nullptr}};
		// Blocks 2 and 3 (the top row); the array covers the grid partly, as it may.
		level.PolyBlockMap.Resize(4);
		level.PolyBlockMap[2] = &links[0];
		level.PolyBlockMap[3] = &links[1];
		std::vector<const Line *> got;
		FBlockmapLinesIterator it(&level, FBoundingBox(128, 128, 127));
		while (Line *line = it.Next())
			got.push_back(line);
		// Block 0 has line 0; block 2 begins with the polyobject's lines, then line 0 again
		// (stamped, so skipped); block 3 has the polyobject again (stamped).
		const std::vector<const Line *> expected = {&level.lines[0], &level.lines[1], &level.lines[2]};
		EXPECT_EQ(got, expected);
		// A polyobject array shorter than the grid: blocks past it have no polyobjects.
		level.PolyBlockMap.Resize(3);
		got.clear();
		FBlockmapLinesIterator again(&level, FBoundingBox(192, 192, 10));
		while (Line *line = again.Next())
			got.push_back(line);
		EXPECT_EQ(got, std::vector<const Line *>{&level.lines[0]});
		level.PolyBlockMap.Clear();
	}

	TEST(BlockmapIterators, ManyMultiBlockActorsComeOnceAndTheCentreDecidesAtEdges)
	{
		FHandLevel hand(40, 40, DVector2(0, 0), {});
		FLevelLocals &level = hand.level;
		FRandom rng(7);
		std::vector<AActor *> actors;
		// 2,000 actors, every one across at least four blocks: the hash grows past its 32
		// buckets and its ten fixed entries.
		for (int i = 0; i < 2000; i++)
			actors.push_back(PlaceActor(level, 128.0 * (1 + rng.Below(38)), 128.0 * (1 + rng.Below(38)), 30));
		std::multiset<const AActor *> got;
		FBlockmapThingsIterator it(&level, FBoundingBox(2560, 2560, 2560));
		while (AActor *a = it.Next())
			got.insert(a);
		EXPECT_EQ(got, std::multiset<const AActor *>(actors.begin(), actors.end()));

		// The 11th and the 60th distinct multi-block actor of one query.
		for (unsigned n : {11u, 60u})
		{
			std::set<const AActor *> seen;
			FBlockmapThingsIterator part(&level, FBoundingBox(2560, 2560, 2560));
			while (AActor *a = part.Next())
			{
				EXPECT_TRUE(seen.insert(a).second);
				if (seen.size() == n) break;
			}
			EXPECT_EQ(seen.size(), n);
		}

		// An actor centred on a block corner belongs to the block up and to the right of it.
		AActor *corner = actors[0];
		const int col = int(corner->pos.X / 128), row = int(corner->pos.Y / 128);
		for (int dx = -1; dx <= 0; dx++)
			for (int dy = -1; dy <= 0; dy++)
			{
				FBlockmapThingsIterator one(&level, col + dx, row + dy, col + dx, row + dy);
				bool found = false;
				while (AActor *a = one.Next(true))
					found = found || a == corner;
				EXPECT_EQ(found, dx == 0 && dy == 0) << dx << " " << dy;
			}
		// The hash survives a block switch and is emptied only on request.
		FBlockmapThingsIterator sw(&level, col, row, col, row);
		std::set<const AActor *> first;
		while (AActor *a = sw.Next())
			first.insert(a);
		sw.SwitchBlock(col - 1, row);
		while (AActor *a = sw.Next())
			EXPECT_EQ(first.count(a), 0u);
		sw.ClearHash();
		sw.SwitchBlock(col - 1, row);
		bool again = false;
		while (AActor *a = sw.Next())
			again = again || a == corner;
		EXPECT_TRUE(again);
	}

	// Actors moved or linked while a query walks the blocks: one already returned is not
	// returned again from its new blocks, and a new one in blocks still ahead comes once.
	TEST(BlockmapIterators, ActorsRelinkedDuringAWalkStillComeOnce)
	{
		FHandLevel hand(10, 10, DVector2(0, 0), {});
		FLevelLocals &level = hand.level;
		AActor *mover = PlaceActor(level, 128, 64, 30);  // columns 0 and 1
		AActor *single = PlaceActor(level, 320, 64, 20); // column 2 only
		AActor *wide = PlaceActor(level, 512, 64, 30);   // columns 3 and 4
		AActor *added = nullptr;
		std::multiset<const AActor *> got;
		FBlockmapThingsIterator it(&level, 0, 0, 9, 0);
		while (AActor *a = it.Next())
		{
			got.insert(a);
			if (a != mover) continue;
			mover->UnlinkFromWorld(nullptr);
			mover->pos = DVector3(640, 64, 0); // columns 4 and 5, still ahead
			mover->LinkToWorld(nullptr);
			added = PlaceActor(level, 1024, 64, 30); // columns 7 and 8
		}
		ASSERT_NE(added, nullptr);
		EXPECT_EQ(got, (std::multiset<const AActor *>{mover, single, wide, added}));

		// The same once the walk has gone on to a second range: the hash made from what the
		// first range returned keeps them out.
		got.clear();
		FBlockmapThingsIterator two(&level, 4, 0, 5, 0);
		while (AActor *a = two.Next())
			got.insert(a);
		two.SwitchBlock(5, 0);
		while (AActor *a = two.Next())
			got.insert(a);
		two.init(FBoundingBox(900, 64, 100), false);
		while (AActor *a = two.Next())
			got.insert(a);
		EXPECT_EQ(got, (std::multiset<const AActor *>{mover, wide, added}));
	}

	TEST(PortalBlockIterators, OneGroupAnswersExactlyThePlainQueries)
	{
		FLevelLocals level;
		LoadFreedoomMap(level, "freedoom2.wad", "MAP12");
		FRandom rng(99);
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		std::vector<AActor *> actors;
		for (int i = 0; i < 300; i++)
			actors.push_back(PlaceActor(level, rng.Next(x0, x1), rng.Next(y0, y1), i % 5 ? 16 : 100, true));
		for (int q = 0; q < 50; q++)
		{
			AActor *origin = actors[rng.Below(unsigned(actors.size()))];
			const double radius = rng.Next(32, 512);
			std::vector<const AActor *> plain;
			FBlockmapThingsIterator tit(&level, FBoundingBox(origin->pos.X, origin->pos.Y, radius));
			while (AActor *a = tit.Next())
				plain.push_back(a);
			FPortalGroupArray groups;
			FPortalBlockThingsIterator pit(groups, origin, radius);
			std::vector<const AActor *> portal;
			FPortalThingResult result;
			while (pit.Next(&result))
			{
				portal.push_back(result.thing);
				EXPECT_EQ(result.portalFlags, 0);
				EXPECT_EQ(result.Position, DVector3(origin->pos.X, origin->pos.Y, radius));
			}
			EXPECT_FALSE(pit.Next(&result));
			EXPECT_EQ(portal, plain);
			EXPECT_TRUE(groups.filled);
			EXPECT_EQ(groups.Size(), 0u);

			std::vector<const Line *> plainLines, portalLines;
			FBlockmapLinesIterator lit(&level, FBoundingBox(origin->pos.X, origin->pos.Y, radius));
			while (Line *line = lit.Next())
				plainLines.push_back(line);
			FPortalBlockLinesIterator plit(groups, &level, origin->pos.X, origin->pos.Y, 0, 56, radius,
			                               nullptr);
			FPortalLineResult lresult;
			while (plit.Next(&lresult))
			{
				portalLines.push_back(lresult.line);
				EXPECT_EQ(lresult.portalFlags, 0);
				EXPECT_EQ(lresult.Position.X, origin->pos.X);
			}
			EXPECT_FALSE(plit.Next(&lresult));
			EXPECT_EQ(portalLines, plainLines);
		}
		for (AActor *a : actors)
			a->Destroy();
		level.FreeLevel(true);
	}
} // namespace
