// Staircases started through the special table on a text map of rooms in a row: the step times
// of Doom's and Hexen's stairs, pulses, synchronised steps, resets, the chain lock and its walk
// over damaged links, the repeatable generic staircase, and saves taken mid-pulse.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "simulation/world/stairs.h"
#include "worldtest_helpers.h"

using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Stairs_BuildUp = 27, Stairs_BuildUpSync = 32, Generic_Stairs = 204,
	              Stairs_BuildUpDoom = 217, Stairs_BuildUpDoomSync = 271;

	// The activating room, then a tagged first step and three more rooms.
	std::string StairRow()
	{
		return RowMap({{128, 0, 128}, {128, 0, 128, 1}, {128, 0, 128}, {128, 0, 128}});
	}

	double Step(LoadedMap &map, int room)
	{
		return FloorZ(map.sector(room));
	}
} // namespace

TEST(Stairs, DoomStepsOfEightAtAQuarterUnitTakeThirtyTwoTicsEach)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8), 1);
	map.Tick(31);
	EXPECT_EQ(Step(map, 1), 7.75);
	map.Tick(1);
	EXPECT_EQ(Step(map, 1), 8);
	EXPECT_EQ(Step(map, 2), 8);
	EXPECT_EQ(map.sector(1).floordata, nullptr);
	map.Tick(32);
	EXPECT_EQ(Step(map, 2), 16);
	EXPECT_EQ(Step(map, 3), 16);
	map.Tick(32);
	EXPECT_EQ(Step(map, 3), 24);
	EXPECT_EQ(Step(map, 0), 0);
	EXPECT_EQ(map.Movers(), 0);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(map.sector(i).stairlock, 0) << i;
	EXPECT_EQ(map.sector(1).nextsec, 2);
	EXPECT_EQ(map.sector(3).prevsec, 2);
	EXPECT_EQ(map.sector(1).prevsec, -1);
}

TEST(Stairs, ADelayPausesEveryStepAfterEachPulse)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8, 10), 1);
	map.Tick(32);
	EXPECT_EQ(Step(map, 2), 8);
	map.Tick(10);
	EXPECT_EQ(Step(map, 2), 8); // ten tics of pause
	map.Tick(1);
	EXPECT_EQ(Step(map, 2), 8.25);
	map.Tick(31);
	EXPECT_EQ(Step(map, 2), 16);
	EXPECT_EQ(map.sector(2).floordata, nullptr);
	EXPECT_EQ(Step(map, 3), 16);
}

TEST(Stairs, SynchronisedStepsAllArriveInTheSameTic)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoomSync, 1, 2, 8), 1);
	map.Tick(31);
	EXPECT_EQ(map.Movers(), 3);
	map.Tick(1);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(Step(map, 1), 8);
	EXPECT_EQ(Step(map, 2), 16);
	EXPECT_EQ(Step(map, 3), 24);
}

TEST(Stairs, SizeZeroSyncStairsUseThePlainSpeed)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoomSync, 1, 2, 0), 1);
	TThinkerIterator<DFloor> it(map.get());
	int steps = 0;
	while (DFloor *floor = it.Next())
	{
		EXPECT_EQ(floor->m_Speed, 0.25);
		EXPECT_TRUE(std::isfinite(floor->m_FloorDestDist));
		steps++;
	}
	EXPECT_EQ(steps, 3);
	map.Tick(1);
	EXPECT_EQ(map.Movers(), 0);
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(Step(map, i), 0);
}

TEST(Stairs, ZeroAndNonFiniteSpeedsStartNothing)
{
	LoadedMap map(StairRow());
	EXPECT_EQ(Special(map, Stairs_BuildUpDoom, 1, 0, 8), 0);
	for (double speed : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
		EXPECT_FALSE(EV_StartStairs(map.get(), 1, 0, &map->lines[0], 0, 0, 8, speed, 0, 0));
	EXPECT_FALSE(EV_StartStairs(map.get(), 1, 0, &map->lines[0], 0, 0,
	                            std::numeric_limits<double>::infinity(), 1, 0, 0));
	EXPECT_EQ(map.Movers(), 0);
}

TEST(Stairs, TheFirstNeighbourWithTheNextSpecialIsTheNextStep)
{
	// The steps are found by the alternating specials 26 and 27, not by the wall's direction:
	// the visit mark keeps the walk from stepping back.
	LoadedMap map(RowMap({{128, 0, 128, 0, 160, 26},
	                      {128, 0, 128, 1},
	                      {128, 0, 128, 0, 160, 26},
	                      {128, 0, 128, 0, 160, 27},
	                      {128, 0, 128, 0, 160, 27}}));
	ASSERT_EQ(Special(map, Stairs_BuildUp, 1, 16, 8), 1);
	map.Tick(100);
	EXPECT_EQ(map.Movers(), 0);
	// Room 1 is the start, 26 next: room 0 (the first line's neighbour), then 27 from room 0:
	// none, so the chain is rooms 1 and 0.
	EXPECT_EQ(Step(map, 1), 8);
	EXPECT_EQ(Step(map, 0), 16);
	EXPECT_EQ(Step(map, 2), 0);
}

TEST(Stairs, HexensStairsWalkAlternatingSpecials)
{
	LoadedMap map(RowMap({{128, 0, 128},
	                      {128, 0, 128, 1},
	                      {128, 0, 128, 0, 160, 26},
	                      {128, 0, 128, 0, 160, 27},
	                      {128, 0, 128, 0, 160, 26},
	                      {128, 0, 128, 0, 160, 26}}));
	ASSERT_EQ(Special(map, Stairs_BuildUpSync, 1, 16, 8), 1);
	map.Tick(8);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(Step(map, 1), 8);
	EXPECT_EQ(Step(map, 2), 16);
	EXPECT_EQ(Step(map, 3), 24);
	EXPECT_EQ(Step(map, 4), 32);
	EXPECT_EQ(Step(map, 5), 0); // 26 after 26 is not a step
}

TEST(Stairs, TheLockHoldsTheMovingStepsUntilTheLastArrives)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8), 1);
	EXPECT_EQ(map.sector(2).stairlock, -2);
	map.Tick(10);
	EXPECT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8), 0); // the first step still moves
	map.Tick(30);
	// The first step is free again, the others are locked: a restart builds a step of one.
	EXPECT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8), 1);
	EXPECT_EQ(map.Movers(), 3);
	map.Tick(60);
	EXPECT_EQ(Step(map, 1), 16);
	EXPECT_EQ(Step(map, 2), 16);
	EXPECT_EQ(Step(map, 3), 24);
	EXPECT_EQ(map.Movers(), 0);
	for (int i = 1; i < 4; i++)
		EXPECT_EQ(map.sector(i).stairlock, 0) << i;
	// Free again: the whole staircase builds once more from its new heights.
	ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 8), 1);
	map.Tick(200);
	EXPECT_EQ(Step(map, 1), 24);
	EXPECT_EQ(Step(map, 2), 32);
	EXPECT_EQ(Step(map, 3), 40);
}

TEST(Stairs, AResetStepWaitsAndReturnsToItsStartHeight)
{
	LoadedMap map(StairRow());
	ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 2, 5, 0, 35), 1);
	map.Tick(20);
	EXPECT_EQ(Step(map, 1), 5);
	map.Tick(14);
	EXPECT_EQ(Step(map, 1), 5); // waits out the reset
	EXPECT_EQ(map.sector(1).floordata != nullptr, true);
	map.Tick(1);
	EXPECT_EQ(Step(map, 1), 4.75);
	map.Tick(19);
	EXPECT_EQ(Step(map, 1), 0);
	map.Tick(60);
	EXPECT_EQ(map.Movers(), 0);
	for (int i = 1; i < 4; i++)
	{
		EXPECT_EQ(Step(map, i), 0) << i;
		EXPECT_EQ(map.sector(i).stairlock, 0) << i;
	}
}

TEST(Stairs, ARepeatableGenericStaircaseBuildsTheOtherWayEachTime)
{
	worldtest::WallSpecial wall{0, Generic_Stairs, {1, 16, 8, 1, 0}};
	LoadedMap map(RowMap({{128, 0, 128}, {128, 0, 128, 1}, {128, 0, 128}}, {wall}));
	Line &line = map->lines[0];
	auto use = [&]
	{
		return ExecuteSpecial(map.get(), line.special, &line, nullptr, false, line.args[0], line.args[1],
		                      line.args[2], line.args[3], line.args[4]);
	};
	ASSERT_EQ(use(), 1);
	EXPECT_EQ(line.args[3], 0);
	map.Tick(10);
	EXPECT_EQ(Step(map, 1), 8);
	EXPECT_EQ(Step(map, 2), 16);
	ASSERT_EQ(use(), 1);
	EXPECT_EQ(line.args[3], 1);
	map.Tick(12);
	EXPECT_EQ(Step(map, 1), 0);
	EXPECT_EQ(Step(map, 2), -8);
}

namespace
{
	// Room A (tag 1) fronts two walls: first to room B (tag 2) on its right, then to room C
	// above it.
	std::string ForkMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		for (const char *v : {"0,0", "128,0", "256,0", "0,128", "128,128", "256,128", "0,256", "128,256"})
		{
			std::string xy = v;
			const size_t comma = xy.find(',');
			text += "vertex { x = " + xy.substr(0, comma) + ".0; y = " + xy.substr(comma + 1) + ".0; }\n";
		}
		for (int tag : {1, 2, 0})
			text += "sector { heightfloor = 0; heightceiling = 128; id = " + std::to_string(tag) +
			        "; texturefloor = \"FLAT\"; textureceiling = \"FLAT\"; }\n";
		int sides = 0;
		auto line = [&](int v1, int v2, int front, int back)
		{ worldtest::AppendWall(text, sides, v1, v2, front, back); };
		line(4, 1, 0, 1); // A | B
		line(3, 4, 0, 2); // A | C
		line(0, 1, 0, -1);
		line(3, 0, 0, -1);
		line(1, 2, 1, -1);
		line(2, 5, 1, -1);
		line(5, 4, 1, -1);
		line(4, 7, 2, -1);
		line(7, 6, 2, -1);
		line(6, 3, 2, -1);
		return text;
	}
} // namespace

TEST(Stairs, WithCompatStairsABusyStepStillCountsItsHeight)
{
	for (bool compat : {false, true})
	{
		SCOPED_TRACE(compat);
		LoadedMap map(ForkMap());
		ASSERT_EQ(Special(map, 23, 2, 8, 64), 1); // Floor_RaiseByValue keeps room B busy
		if (compat) map->compatflags |= 2;
		ASSERT_EQ(Special(map, Stairs_BuildUpDoom, 1, 64, 8), 1);
		map.Tick(10);
		EXPECT_EQ(Step(map, 0), 8);
		EXPECT_EQ(Step(map, 2), compat ? 24 : 16);
		EXPECT_EQ(map.sector(0).nextsec, 2);
	}
}

TEST(Stairs, TheLockWalkEndsOnLinksOutOfRangeAndOnLoops)
{
	LoadedMap map(StairRow());
	struct Links
	{
		int prev1, next1, prev2, next2;
	};
	for (Links links :
	     {Links{99999, 2, 1, -7}, Links{2, 2, 1, 1}, Links{INT32_MIN, 2, 1, INT32_MAX}, Links{1, 2, 1, 2}})
	{
		Sector &a = map.sector(1), &b = map.sector(2);
		a.prevsec = links.prev1;
		a.nextsec = links.next1;
		b.prevsec = links.prev2;
		b.nextsec = links.next2;
		a.stairlock = -1;
		b.stairlock = -2;
		ReleaseStairLock(&b);
		EXPECT_EQ(b.stairlock, 0);
		EXPECT_EQ(a.stairlock, 0);
	}
}

TEST(Stairs, StairsSavedMidPulseEndLikeTheUninterruptedOnes)
{
	struct Case
	{
		const char *name;
		int special, args[5], tic;
	};
	for (const Case &c : {Case{"pausing", Stairs_BuildUpDoom, {1, 2, 8, 10, 0}, 37},
	                      Case{"moving after a pause", Stairs_BuildUpDoom, {1, 2, 8, 10, 0}, 50},
	                      Case{"waiting to reset", Stairs_BuildUpDoom, {1, 2, 5, 0, 35}, 25},
	                      Case{"resetting", Stairs_BuildUpDoom, {1, 2, 5, 0, 35}, 40},
	                      Case{"synchronised", Stairs_BuildUpDoomSync, {1, 2, 8, 0, 0}, 12}})
	{
		SCOPED_TRACE(c.name);
		const std::string text = StairRow();
		LoadedMap saved(text), loaded(text);
		ASSERT_EQ(Special(saved, c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 1);
		saved.Tick(c.tic);
		worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
		EXPECT_EQ(loaded.Movers(), 0);
	}
}
