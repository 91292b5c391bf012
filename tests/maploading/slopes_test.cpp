// Slopes: each way of tilting a sector plane on a small level, checked through the heights the
// plane gives at known points.
#include <gtest/gtest.h>

#include "linelevel.h"
#include "simulation/gamedata/thingnumbers.h"

using linelevel::Build;
using linelevel::LineDesc;
using linelevel::PrintCapture;

namespace
{
	constexpr double Tolerance = 1e-6;

	// Two 128 x 128 squares side by side: sector 0 on the left (floor 0), sector 1 on the right
	// (floor 64), sharing the line x = 128 (line 2, front in sector 0); line 0 is the west wall.
	// No nodes: the one subsector is sector 0's, so position look-ups land there.
	struct TwoRooms
	{
		FLevelLocals level;
		MapLoader loader{&level};

		explicit TwoRooms(int special = 0, std::initializer_list<int> args = {})
		{
			LineDesc shared{2, 1, 0, 1};
			shared.special = special;
			int i = 0;
			for (int a : args)
				shared.args[i++] = a;
			Build(level, {{0, 0}, {128, 0}, {128, 128}, {0, 128}, {256, 0}, {256, 128}}, 2,
			      {{0, 3, 0}, {3, 2, 0}, shared, {1, 0, 0}, {2, 5, 1}, {5, 4, 1}, {4, 1, 1}});
			level.sectors[1].SetPlaneTexZ(SECTOR_FLOOR, 64);
			level.sectors[1].floorplane.SetAtHeight(64, 0);
			level.subsectors.Resize(1);
			level.subsectors[0].sector = &level.sectors[0];
		}
		// Sector line lists and the hashed tag directory: after the tags are added.
		void Group() { loader.P_GroupLines(true); }
	};

	struct SlopeThings : ::testing::Test
	{
		void SetUp() override
		{
			for (int special = 15; special <= 24; special++)
			{
				MapThingTypeEntry entry;
				entry.Special = int16_t(special);
				EditorNumberTable[9500 + special] = entry;
			}
		}
		void TearDown() override { ClearNumberTables(); }

		static MapThing Thing(int special, DVector3 pos, int angle = 0, int arg0 = 0)
		{
			MapThing mt;
			mt.EdNum = int16_t(9500 + special);
			mt.info = EditorNumberTable.CheckKey(mt.EdNum);
			mt.pos = pos;
			mt.angle = int16_t(angle);
			mt.args[0] = arg0;
			return mt;
		}
	};
} // namespace

TEST(SetSlope, TiltIsClampedAndNinetyDegreesIsFlat)
{
	TwoRooms r;
	Secplane plane;
	r.loader.SetSlope(&plane, false, 0, 90, DVector3(10, 10, 32));
	EXPECT_NEAR(plane.normal.X, 0, Tolerance);
	EXPECT_NEAR(plane.normal.Z, 1, Tolerance);
	EXPECT_NEAR(plane.ZatPoint(100, -50), 32, Tolerance);

	Secplane zero, one, big, most;
	r.loader.SetSlope(&zero, false, 45, 0, DVector3(0, 0, 0));
	r.loader.SetSlope(&one, false, 45, 1, DVector3(0, 0, 0));
	r.loader.SetSlope(&big, false, 45, 200, DVector3(0, 0, 0));
	r.loader.SetSlope(&most, false, 45, 179, DVector3(0, 0, 0));
	EXPECT_EQ(zero.normal, one.normal);
	EXPECT_EQ(big.normal, most.normal);
	// A 45-degree tilt towards +x: the floor rises one unit per unit towards -x.
	Secplane tilted;
	r.loader.SetSlope(&tilted, false, 0, 45, DVector3(0, 0, 0));
	EXPECT_NEAR(tilted.ZatPoint(-10, 0), 10, 1e-3);
}

TEST(AlignSlopes, FloorAndCeilingModesAlignTheFrontSector)
{
	// args[0] = 5: floor mode 1 and, with args[1] = 0, ceiling mode (5 >> 2) & 3 = 1.
	TwoRooms r(181, {5, 0});
	r.level.sectors[1].SetPlaneTexZ(SECTOR_CEILING, 192);
	r.Group();
	r.loader.AlignSlopes();
	const Sector &front = r.level.sectors[0];
	EXPECT_EQ(r.level.lines[2].special, 0);
	// At the shared line the front floor meets the back floor (64); at the far wall x = 0 it
	// keeps its own height (0).
	EXPECT_NEAR(front.floorplane.ZatPoint(128, 50), 64, Tolerance);
	EXPECT_NEAR(front.floorplane.ZatPoint(0, 50), 0, Tolerance);
	EXPECT_GT(front.floorplane.normal.Z, 0);
	EXPECT_NEAR(front.ceilingplane.ZatPoint(128, 50), 192, Tolerance);
	EXPECT_NEAR(front.ceilingplane.ZatPoint(0, 50), 128, Tolerance);
	EXPECT_LT(front.ceilingplane.normal.Z, 0);
	EXPECT_FALSE(r.level.sectors[1].floorplane.isSlope());
}

TEST(AlignSlopes, ZeroModesDoNothing)
{
	TwoRooms r(181, {0, 0});
	r.Group();
	r.loader.AlignSlopes();
	EXPECT_FALSE(r.level.sectors[0].floorplane.isSlope());
	EXPECT_FALSE(r.level.sectors[0].ceilingplane.isSlope());
}

TEST(CopySlopes, ArgFiveCopiesTheFrontFloorToTheBack)
{
	TwoRooms r(118, {0, 0, 0, 0, 1});
	r.loader.SetSlope(&r.level.sectors[0].floorplane, false, 0, 45, DVector3(0, 0, 0));
	const Secplane sloped = r.level.sectors[0].floorplane;
	r.Group();
	r.loader.CopySlopes();
	EXPECT_EQ(r.level.sectors[1].floorplane.normal, sloped.normal);
	EXPECT_EQ(r.level.sectors[1].floorplane.D, sloped.D);
	EXPECT_FALSE(r.level.sectors[1].ceilingplane.isSlope());
	EXPECT_EQ(r.level.lines[2].special, 0);
}

TEST(CopySlopes, ATagCopiesTheFirstTaggedSectorsPlane)
{
	TwoRooms r(118, {0, 0, 7});
	r.level.tags.AddSectorTag(0, 7);
	r.Group();
	r.loader.SetSlope(&r.level.sectors[0].floorplane, false, 90, 60, DVector3(0, 0, 0));
	r.loader.CopySlopes();
	EXPECT_EQ(r.level.sectors[1].floorplane.normal, r.level.sectors[0].floorplane.normal);
}

TEST_F(SlopeThings, LineToPointSlopesTowardsTheThingAndAThingOnTheLineStops)
{
	TwoRooms r;
	r.level.tags.AddLineID(0, 4); // the west wall
	r.Group();
	// The thing stands at x = 100 at 32 above the floor: the floor runs from 0 at the wall up
	// to 32 at the thing.
	MapThing things[] = {Thing(15, {100, 64, 32}, 0, 4)};
	r.loader.SetSlopes(things, things + 1, nullptr);
	EXPECT_NEAR(r.level.sectors[0].floorplane.ZatPoint(0, 20), 0, Tolerance);
	EXPECT_NEAR(r.level.sectors[0].floorplane.ZatPoint(100, 20), 32, Tolerance);
	EXPECT_EQ(things[0].EdNum, 0);

	TwoRooms onLine;
	onLine.level.tags.AddLineID(0, 4);
	onLine.Group();
	PrintCapture capture;
	MapThing on[] = {Thing(15, {0, 64, 0}, 0, 4)};
	onLine.loader.SetSlopes(on, on + 1, nullptr);
	EXPECT_EQ(capture.Output(), "Slope thing at (0.000000,64.000000) lies directly on its target line.\n");
	EXPECT_FALSE(onLine.level.sectors[0].floorplane.isSlope());
}

TEST_F(SlopeThings, SetFloorSlopeThingTiltsTheFloorAtItsHeight)
{
	TwoRooms r;
	MapThing things[] = {Thing(17, {64, 64, 16}, 0, 90)};
	r.loader.SetSlopes(things, things + 1, nullptr);
	EXPECT_NEAR(r.level.sectors[0].floorplane.ZatPoint(5, 5), 16, Tolerance);
	EXPECT_EQ(things[0].EdNum, 0);
}

TEST_F(SlopeThings, VertexHeightsTiltTriangularSectorsOnly)
{
	FLevelLocals level;
	// Sector 0 a triangle, sector 1 a square beside it sharing vertex 1.
	Build(level, {{0, 0}, {128, 0}, {0, 128}, {256, 0}, {256, 128}, {128, 128}}, 2,
	      {{0, 2, 0}, {2, 1, 0}, {1, 0, 0}, {1, 5, 1}, {5, 4, 1}, {4, 3, 1}, {3, 1, 1}});
	level.subsectors.Resize(1);
	level.subsectors[0].sector = &level.sectors[0];
	MapLoader loader(&level);
	loader.P_GroupLines(true);
	MapThing things[] = {Thing(23, {128, 0, 64})};
	loader.SetSlopes(things, things + 1, nullptr);
	const Secplane &tri = level.sectors[0].floorplane;
	EXPECT_NEAR(tri.ZatPoint(128, 0), 64, Tolerance);
	EXPECT_NEAR(tri.ZatPoint(0, 0), 0, Tolerance);
	EXPECT_NEAR(tri.ZatPoint(0, 128), 0, Tolerance);
	EXPECT_GT(tri.normal.Z, 0);
	EXPECT_FALSE(level.sectors[0].ceilingplane.isSlope());
	EXPECT_FALSE(level.sectors[1].floorplane.isSlope());
	EXPECT_EQ(things[0].EdNum, 0);
}

TEST_F(SlopeThings, TextMapVertexFloorHeightsLeaveCeilingsAlone)
{
	FLevelLocals level;
	Build(level, {{0, 0}, {128, 0}, {0, 128}}, 1, {{0, 2, 0}, {2, 1, 0}, {1, 0, 0}});
	MapLoader loader(&level);
	loader.P_GroupLines(true);
	loader.vertexData.Resize(3);
	loader.vertexData[2].zFloor = 32;
	loader.vertexData[2].flags = 2;
	loader.SetSlopes(nullptr, nullptr, nullptr);
	EXPECT_NEAR(level.sectors[0].floorplane.ZatPoint(0, 128), 32, Tolerance);
	EXPECT_NEAR(level.sectors[0].floorplane.ZatPoint(128, 0), 0, Tolerance);
	EXPECT_FALSE(level.sectors[0].ceilingplane.isSlope());
	EXPECT_EQ(loader.vertexData.Size(), 0u);
}

TEST_F(SlopeThings, APlaneThatWouldBeVerticalIsRefusedWithAMessage)
{
	// The thing stands on the west wall's line extended beyond its end, 32 units up: the only
	// plane through the line and the thing is a wall.
	TwoRooms r;
	r.level.tags.AddLineID(0, 4);
	r.Group();
	PrintCapture capture;
	MapThing things[] = {Thing(15, {0, 200, 32}, 0, 4)};
	r.loader.SetSlopes(things, things + 1, nullptr);
	EXPECT_EQ(capture.Output(), "Slope at (0.000000,200.000000) would be vertical and is ignored.\n");
	EXPECT_FALSE(r.level.sectors[0].floorplane.isSlope());
	EXPECT_EQ(r.level.sectors[0].floorplane.negiC, -1);
}
