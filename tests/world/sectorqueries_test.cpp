// The sector queries on text maps loaded by the real loader: neighbours across two-sided walls,
// the "none" answers of a sector without neighbours or without lines, exact model look-ups and
// the busy-plane test.
#include <gtest/gtest.h>

#include "simulation/world/sectorqueries.h"
#include "worldtest_helpers.h"

using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;

// Each room lists its width, floor, ceiling, tag and light, so the middle one has floor 8 and
// ceiling 72 between neighbours with floors 0 and 16 and ceilings 128 and 96.
TEST(SectorQueries, NeighbourFloorsAndCeilingsOfAMiddleSector)
{
	// Room 1 sits between a tall room and a raised, lower-ceilinged one.
	LoadedMap map(RowMap({{128, 0, 128, 0, 200}, {16, 8, 72, 0, 160}, {128, 16, 96, 0, 120}}));
	Sector &mid = map.sector(1);
	Vertex *v = nullptr;
	EXPECT_EQ(mid.FindLowestFloorSurrounding(&v), 0);
	EXPECT_EQ(mid.FindHighestFloorSurrounding(&v), 16);
	// The row starts at x = 0, so this wall stands at 128 + 16 = 144.
	EXPECT_EQ(v->fX(), 144); // on the wall to room 2
	EXPECT_EQ(mid.FindNextHighestFloor(), 16);
	EXPECT_EQ(mid.FindNextLowestFloor(), 0);
	// Only neighbours count here: the own ceiling of 72 is lower than 96 and is still passed over.
	EXPECT_EQ(mid.FindLowestCeilingSurrounding(&v), 96);
	EXPECT_EQ(mid.FindHighestCeilingSurrounding(), 128);
	EXPECT_EQ(mid.FindNextHighestCeiling(), 96);
	EXPECT_EQ(mid.FindNextLowestCeiling(), 72); // nothing below: the own ceiling
	EXPECT_EQ(mid.FindModelFloorSector(16), &map.sector(2));
	EXPECT_EQ(mid.FindModelFloorSector(15.9999), nullptr); // exact comparison
	EXPECT_EQ(mid.FindModelCeilingSector(128), &map.sector(0));
	// The argument is an upper bound: 255 gives way to room 2's 120, while 100 is already below
	// both neighbours and comes back unchanged.
	EXPECT_EQ(mid.FindMinSurroundingLight(255), 120);
	EXPECT_EQ(mid.FindMinSurroundingLight(100), 100);
	EXPECT_EQ(mid.FindHighestFloorPoint(), 8);
	EXPECT_EQ(mid.FindLowestCeilingPoint(), 72);
	// The room at the end has one neighbour only.
	EXPECT_EQ(map.sector(0).FindLowestFloorSurrounding(), 0);
	EXPECT_EQ(map.sector(2).FindLowestFloorSurrounding(), 8);
}

TEST(SectorQueries, ASectorWithoutNeighboursAnswersNone)
{
	LoadedMap map(RowMap({{128, 24, 100}}));
	Sector &room = map.sector(0);
	Vertex *v = nullptr;
	// The answer is a limit value, not a height, but the spot is still filled in because the room
	// has lines.
	EXPECT_EQ(room.FindHighestFloorSurrounding(&v), -FLT_MAX_HEIGHT);
	EXPECT_NE(v, nullptr);
	EXPECT_EQ(room.FindLowestCeilingSurrounding(), FLT_MAX_HEIGHT);
	EXPECT_EQ(room.FindHighestCeilingSurrounding(), -FLT_MAX_HEIGHT);
	// These two fall back to the room's own floor instead of a limit value.
	EXPECT_EQ(room.FindNextHighestFloor(), 24);
	EXPECT_EQ(room.FindLowestFloorSurrounding(), 24);
	// This is how a caller tells a "none" answer from a height it can move to.
	EXPECT_FALSE(IsMoverHeight(room.FindLowestCeilingSurrounding()));
	EXPECT_TRUE(IsMoverHeight(room.FindNextHighestFloor()));
}

TEST(SectorQueries, ASectorWithoutLinesAnswersItsTextureHeightsAndNoSpot)
{
	Sector lineless;
	lineless.SetPlaneTexZ(SECTOR_FLOOR, 40);
	lineless.SetPlaneTexZ(SECTOR_CEILING, 90);
	Vertex *v = nullptr;
	EXPECT_EQ(lineless.FindLowestFloorSurrounding(&v), 40);
	EXPECT_EQ(lineless.FindNextHighestFloor(&v), 40);
	EXPECT_EQ(lineless.FindNextLowestCeiling(&v), 90);
	EXPECT_EQ(lineless.FindLowestCeilingSurrounding(&v), 90);
	EXPECT_EQ(v, nullptr);
	// The sector's own floor is at 40, but without lines there is no neighbour to match.
	EXPECT_EQ(lineless.FindModelFloorSector(40), nullptr);
	EXPECT_EQ(lineless.ClosestPoint({5, 5}), DVector2(0, 0));
}

TEST(SectorQueries, ClosestPointLiesOnTheNearestLine)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	// The bottom wall is 20 away, the side walls 64 and the top wall 108.
	EXPECT_EQ(map.sector(0).ClosestPoint({64, 20}), DVector2(64, 0));
	// From outside the room the point is held to the wall's end, here a corner.
	EXPECT_EQ(map.sector(0).ClosestPoint({-10, 200}), DVector2(0, 128));
}

TEST(SectorQueries, ADestroyedMoverNoLongerKeepsThePlaneBusy)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	Sector &room = map.sector(0);
	EXPECT_FALSE(room.PlaneMoving(SECTOR_FLOOR));
	auto *mover =
	    CreateSectorEffect<DMovingFloor>(map.get(), [&](DMovingFloor *m) { m->InitMovingFloor(&room); });
	EXPECT_TRUE(room.PlaneMoving(SECTOR_FLOOR));
	EXPECT_FALSE(room.PlaneMoving(SECTOR_CEILING));
	mover->ObjectFlags |= OF_Destroyed; // destroyed, slot not yet cleared
	// The query also empties the slot of a destroyed mover, as the next check shows.
	EXPECT_FALSE(room.PlaneMoving(SECTOR_FLOOR));
	EXPECT_EQ(room.floordata, nullptr);
	// The flag was set by hand, so it is taken back before the real Destroy() call.
	mover->ObjectFlags &= ~OF_Destroyed;
	mover->Destroy();
	// The flag alone makes the plane busy, with no mover on the ceiling.
	room.planes[SECTOR_CEILING].Flags |= PLANEF_BUSY;
	EXPECT_TRUE(room.PlaneMoving(SECTOR_CEILING));
}

TEST(SectorQueries, OverlapMarkFollowsTheTextureHeights)
{
	LoadedMap map(RowMap({{128, 0, 128}}));
	Sector &room = map.sector(0);
	// A floor at 200 lies above the ceiling at 128.
	room.SetPlaneTexZ(SECTOR_FLOOR, 200);
	room.CheckOverlap();
	EXPECT_TRUE(room.MoreFlags & SECMF_OVERLAPPING);
	room.SetPlaneTexZ(SECTOR_FLOOR, 0);
	// The same call also takes the mark away again once the floor is back below the ceiling.
	room.CheckOverlap();
	EXPECT_FALSE(room.MoreFlags & SECMF_OVERLAPPING);
}
