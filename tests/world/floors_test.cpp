// Floors started through the special table on a text map: each type's destination and the tics
// it takes, worked out by hand from the neighbours' heights; the change on arrival, the stops,
// the "none" destinations and a floor saved mid-move.
#include <gtest/gtest.h>

#include <string>

#include "simulation/world/floors.h"
#include "simulation/world/linespecials.h"
#include "worldtest_helpers.h"

using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	// The mover (room 1, tag 1) at floor 64 between a room at 0 (ceiling 128) and one at 32
	// (ceiling 100).
	std::string FloorMap()
	{
		return RowMap({{128, 0, 128}, {64, 64, 128, 1}, {128, 32, 100}});
	}

	// Runs until the floor's mover is gone (at most `limit` tics); the tics it took.
	int RunToRest(LoadedMap &map, int limit = 1000)
	{
		int tics = 0;
		while (map.sector(1).floordata != nullptr && tics < limit)
		{
			map.Tick();
			tics++;
		}
		return tics;
	}
} // namespace

TEST(Floors, DestinationsAndTimesOfTheFloorSpecials)
{
	struct Case
	{
		const char *what;
		int special, args[5];
		double rest;
		int tics;
	} cases[] = {
	    {"Floor_LowerToLowest at 1 a tic", 21, {1, 8}, 0, 64},
	    {"Floor_LowerToNearest at 2 a tic", 22, {1, 16}, 32, 16},
	    {"Floor_RaiseByValue 24", 23, {1, 16, 24}, 88, 12},
	    {"Floor_LowerByValueTimes8 2", 36, {1, 16, 2}, 48, 8},
	    {"Floor_LowerInstant 8x8", 66, {1, 0, 8}, 0, 1},
	    {"Floor_RaiseToHighest below the floor jumps", 24, {1, 16}, 32, 1},
	    {"Floor_MoveToValue -16", 37, {1, 8, 16, 1}, -16, 80},
	    {"Floor_RaiseAndCrush to 8 under the ceiling", 28, {1, 8, 10}, 120, 56},
	    {"Floor_RaiseAndCrushDoom to 8 under the lowest neighbour ceiling", 99, {1, 8, 10}, 92, 28},
	    {"Generic_Floor up by 16", 200, {1, 8, 16, 0, 8}, 80, 16},
	    {"Generic_Floor down to lowest", 200, {1, 8, 0, 2, 0}, 0, 64},
	    {"Floor_LowerToHighest 8 above the highest neighbour", 242, {1, 8, 136}, 40, 24},
	    {"Floor_RaiseToLowest below the floor jumps", 257, {1}, 0, 1},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		LoadedMap map(FloorMap());
		ASSERT_EQ(Special(map, c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 1);
		EXPECT_EQ(Special(map, c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 0)
		    << "busy";
		EXPECT_EQ(RunToRest(map), c.tics);
		EXPECT_EQ(FloorZ(map.sector(1)), c.rest);
		EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), c.rest);
		EXPECT_EQ(map.Movers(), 0);
	}
}

TEST(Floors, LowerAndChangeTakesTheModelsSpecialOnArrival)
{
	LoadedMap map(FloorMap());
	map.sector(0).special = 7;
	map.sector(1).special = 3;
	ASSERT_EQ(Special(map, 241, 1, 64), 1); // Floor_LowerToLowestTxTy
	map.Tick(7);
	EXPECT_EQ(map.sector(1).special, 3);
	map.Tick(1);
	EXPECT_EQ(FloorZ(map.sector(1)), 0);
	EXPECT_EQ(map.sector(1).special, 7);
}

TEST(Floors, RaiseAndChangeWithoutALineClearsTheSpecialAtOnce)
{
	LoadedMap map(FloorMap());
	map.sector(1).special = 3;
	map.sector(1).damageamount = 10;
	ASSERT_EQ(ExecuteSpecial(map.get(), 239, nullptr, nullptr, false, 1, 8, 8, 0, 0), 1);
	EXPECT_EQ(map.sector(1).special, 0);
	EXPECT_EQ(map.sector(1).damageamount, 0);
}

TEST(Floors, StopsRemoveTheirFloors)
{
	LoadedMap map(FloorMap());
	ASSERT_EQ(Special(map, 21, 1, 8), 1);
	EXPECT_EQ(Special(map, 46, 1, 0), 1); // Floor_CrushStop leaves a plain floor alone
	EXPECT_EQ(map.Movers(), 1);
	ASSERT_EQ(Special(map, 275, 1, 0), 1); // Floor_Stop
	EXPECT_EQ(map.sector(1).floordata, nullptr);
	map.Tick(5);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(FloorZ(map.sector(1)), 64);

	ASSERT_EQ(Special(map, 28, 1, 8, 10), 1);
	map.Tick(3);
	EXPECT_EQ(Special(map, 46, 1, 0), 1);
	map.Tick(1);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(FloorZ(map.sector(1)), 67);
}

TEST(Floors, NoneDestinationsStartNothing)
{
	// A lone room has no neighbour floor to go to; moves by value still work.
	LoadedMap map(RowMap({{128, 0, 128, 1}}));
	for (int special : {24 /* RaiseToHighest */, 242 /* LowerToHighest */})
		EXPECT_EQ(ExecuteSpecial(map.get(), special, nullptr, nullptr, false, 1, 8, 136, 0, 0), 0) << special;
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(ExecuteSpecial(map.get(), 23, nullptr, nullptr, false, 1, 8, 16, 0, 0), 1);
	EXPECT_EQ(ExecuteSpecial(map.get(), 21, nullptr, nullptr, false, 0, 8, 0, 0, 0), 0) << "tag 0, no line";
}

TEST(Floors, AFloorSavedMidMoveEndsLikeTheUninterruptedOne)
{
	LoadedMap saved(FloorMap()), loaded(FloorMap());
	ASSERT_EQ(Special(saved, 21, 1, 8), 1);
	saved.Tick(20);
	worldtest::SaveAndLoad(saved, loaded);
	EXPECT_EQ(worldtest::Digest(loaded), worldtest::Digest(saved));
	EXPECT_EQ(FloorZ(loaded.sector(1)), 44);
	for (int tic = 0; tic < 200; tic++)
	{
		saved.Tick();
		loaded.Tick();
	}
	EXPECT_EQ(worldtest::Digest(loaded), worldtest::Digest(saved));
	EXPECT_EQ(FloorZ(loaded.sector(1)), 0);
}
