// The sector node lists on a text map of two rooms sharing a two-sided wall at x = 128: the
// sectors an actor's box touches, own sector first, the strict box-edge rule, the nodes kept
// across a move, the render list, no allocation once warm, and the pool given back with the level.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/records/blocklink.h"
#include "framework/utility/engineerrors.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "simulation/records/secnode.h"

namespace
{
	using movetest::FMoveMap;

	std::string TwoRooms()
	{
		std::string text = "namespace = \"Korva\";\n";
		for (int x : {0, 128, 256})
			text += "vertex { x = " + std::to_string(x) + ".0; y = 0.0; } vertex { x = " + std::to_string(x) +
			        ".0; y = 128.0; }\n";
		for (int i = 0; i < 2; i++)
			text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; "
			        "textureceiling = \"FLAT\"; }\n";
		text += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		for (int i = 0; i < 6; i++)
			text += "sidedef { sector = " + std::to_string(i < 3 ? 0 : 1) + "; texturemiddle = \"WALL\"; }\n";
		text += "linedef { v1 = 3; v2 = 2; sidefront = 0; sideback = 1; twosided = true; }\n";
		text += "linedef { v1 = 2; v2 = 0; sidefront = 2; blocking = true; }\n";
		text += "linedef { v1 = 0; v2 = 1; sidefront = 3; blocking = true; }\n";
		text += "linedef { v1 = 1; v2 = 3; sidefront = 4; blocking = true; }\n";
		text += "linedef { v1 = 4; v2 = 2; sidefront = 5; blocking = true; }\n";
		text += "linedef { v1 = 5; v2 = 4; sidefront = 6; blocking = true; }\n";
		text += "linedef { v1 = 3; v2 = 5; sidefront = 7; blocking = true; }\n";
		return text;
	}

	// The sector numbers of an actor's list, in list order, each node checked against the
	// sector's side of the link.
	std::vector<int> Sectors(const AActor *a, FSecnode *const *list, FSecnodeListHead head)
	{
		std::vector<int> found;
		const FSecnode *prev = nullptr;
		for (const FSecnode *node = *list; node != nullptr; node = node->thingNext)
		{
			EXPECT_EQ(node->thingPrev, prev);
			EXPECT_EQ(node->thing, a);
			bool inSector = false;
			for (const FSecnode *s = node->sector->*head; s != nullptr; s = s->sectorNext)
				inSector |= s == node;
			EXPECT_TRUE(inSector) << "node of sector " << node->sector->sectornum << " is not in its list";
			found.push_back(node->sector->sectornum);
			prev = node;
		}
		return found;
	}

	std::vector<int> Touching(const AActor *a)
	{
		return Sectors(a, &a->touchingSectors, &Sector::touching_thinglist);
	}

	std::vector<const AActor *> Things(const Sector &sector)
	{
		std::vector<const AActor *> found;
		const FSecnode *prev = nullptr;
		for (const FSecnode *node = sector.touching_thinglist; node != nullptr; node = node->sectorNext)
		{
			EXPECT_EQ(node->sectorPrev, prev);
			found.push_back(node->thing);
			prev = node;
		}
		return found;
	}

	void MoveTo(AActor *a, double x, double y)
	{
		FLinkContext ctx;
		a->UnlinkFromWorld(&ctx);
		a->pos.X = x;
		a->pos.Y = y;
		a->LinkToWorld(&ctx);
	}

	TEST(SectorNodes, AnActorTouchesTheSectorsItsBoxOverlapsItsOwnFirst)
	{
		FMoveMap map(TwoRooms());
		const struct
		{
			double X;
			std::vector<int> Expected;
		} cases[] = {
		    {64, {0}},                   // wholly inside room 0
		    {120, {0, 1}},               // straddling, centre in room 0
		    {136, {1, 0}},               // straddling, centre in room 1
		    {112, {0}},                  // the box's right edge lies on the wall: not crossing it
		    {112.5, {0, 1}}, {144, {1}}, // the left edge on the wall
		};
		for (const auto &c : cases)
		{
			AActor *a = map.Actor(c.X, 64);
			EXPECT_EQ(Touching(a), c.Expected) << "x " << c.X;
			for (int s : c.Expected)
			{
				const auto things = Things(map->sectors[s]);
				EXPECT_EQ(things.front(), a) << "x " << c.X << ": new nodes go to the sector's front";
			}
		}
	}

	TEST(SectorNodes, CrossingIntoBKeepsBsNodeAndDropsAs)
	{
		FMoveMap map(TwoRooms());
		AActor *a = map.Actor(120, 64);
		ASSERT_EQ(Touching(a), (std::vector<int>{0, 1}));
		const FSecnode *nodeB = a->touchingSectors->thingNext;
		ASSERT_EQ(nodeB->sector, &map->sectors[1]);
		MoveTo(a, 150, 64);
		EXPECT_EQ(Touching(a), (std::vector<int>{1}));
		EXPECT_EQ(a->touchingSectors, nodeB);
		EXPECT_EQ(map->sectors[0].touching_thinglist, nullptr);

		// A second actor in B: moving the first inside B keeps B's list order.
		AActor *b = map.Actor(200, 64);
		ASSERT_EQ(Things(map->sectors[1]), (std::vector<const AActor *>{b, a}));
		MoveTo(a, 170, 64);
		EXPECT_EQ(Things(map->sectors[1]), (std::vector<const AActor *>{b, a}));
	}

	TEST(SectorNodes, TheRenderListUsesTheLargerRadiusAndANegativeOneHasNone)
	{
		FMoveMap map(TwoRooms());
		AActor *a = map.Actor(64, 64);
		EXPECT_EQ(a->touchingRenderSectors, nullptr);
		a->renderradius = 70;
		MoveTo(a, 64, 64);
		EXPECT_EQ(Touching(a), (std::vector<int>{0}));
		EXPECT_EQ(Sectors(a, &a->touchingRenderSectors, &Sector::touching_renderthings),
		          (std::vector<int>{0, 1}));
		a->renderradius = 4; // smaller than the radius: the radius counts
		MoveTo(a, 120, 64);
		EXPECT_EQ(Sectors(a, &a->touchingRenderSectors, &Sector::touching_renderthings),
		          (std::vector<int>{0, 1}));
		a->renderradius = -1;
		MoveTo(a, 100, 64);
		EXPECT_EQ(a->touchingRenderSectors, nullptr);
		EXPECT_EQ(map->sectors[0].touching_renderthings, nullptr);
		EXPECT_EQ(map->sectors[1].touching_renderthings, nullptr);
	}

	TEST(SectorNodes, UnlinkingOrDestroyingLeavesNoNodeBehind)
	{
		const unsigned before = SecnodesInUse();
		{
			FMoveMap map(TwoRooms());
			AActor *a = map.Actor(120, 64);
			a->renderradius = 40;
			MoveTo(a, 120, 64);
			EXPECT_EQ(SecnodesInUse(), before + 4);
			a->UnlinkFromWorld();
			EXPECT_EQ(SecnodesInUse(), before);
			EXPECT_EQ(map->sectors[0].touching_thinglist, nullptr);
			EXPECT_EQ(map->sectors[1].touching_renderthings, nullptr);
			a->LinkToWorld(nullptr);
			AActor *b = map.Actor(136, 64);
			EXPECT_EQ(Things(map->sectors[0]), (std::vector<const AActor *>{b, a}));
			a->Destroy();
			EXPECT_EQ(Things(map->sectors[0]), (std::vector<const AActor *>{b}));
			EXPECT_EQ(Things(map->sectors[1]), (std::vector<const AActor *>{b}));
			// Linked into no sector: what the unlink handed on is freed.
			FLinkContext ctx;
			b->UnlinkFromWorld(&ctx);
			b->flags |= AF1_NOSECTOR;
			b->LinkToWorld(&ctx);
			EXPECT_EQ(SecnodesInUse(), before);
			EXPECT_EQ(map->sectors[1].touching_thinglist, nullptr);
			b->flags &= ~AF1_NOSECTOR;
			b->LinkToWorld(nullptr);
		}
		// The level went with b still linked: its nodes went with it.
		EXPECT_EQ(SecnodesInUse(), before);
	}

	TEST(SectorNodes, MovingActorsAllocateNothingOnceWarmAndTheLevelGivesThePoolBack)
	{
		{
			FMoveMap map(TwoRooms());
			std::vector<AActor *> actors;
			for (int i = 0; i < 8; i++)
				actors.push_back(map.Actor(20 + 30 * i, 30 + 10 * i));
			auto walk = [&]
			{
				for (int step = 0; step < 64; step++)
					for (size_t i = 0; i < actors.size(); i++)
						MoveTo(actors[i], 20 + std::fmod(30.0 * double(i) + 3.0 * step, 216),
						       30 + 10 * double(i));
			};
			// The first round warms the pool; from the second on every round starts alike.
			walk();
			walk();
			const unsigned warm = SecnodesAllocated();
			walk();
			EXPECT_EQ(SecnodesAllocated(), warm);
		}
		if (SecnodesInUse() == 0)
		{
			EXPECT_EQ(SecnodesAllocated(), 0u) << "the freed level's arena must go with its free list";
		}
		// The next level takes fresh nodes and works as before.
		FMoveMap again(TwoRooms());
		AActor *a = again.Actor(120, 64);
		EXPECT_EQ(Touching(a), (std::vector<int>{0, 1}));
	}

	TEST(SectorNodes, AddingANullSectorIsFatal)
	{
		FMoveMap map(TwoRooms());
		AActor *a = map.Actor(64, 64);
		FSecnode *head = nullptr;
		EXPECT_THROW(AddSecnode(nullptr, a, nullptr, head), CFatalError);
	}
} // namespace
