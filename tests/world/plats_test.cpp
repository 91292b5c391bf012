// Platforms and lifts started through the special table on a text map: the lift's cycle in
// tics worked out by hand, the perpetual platform stopped and woken, the toggle, the lock-out,
// and a lift saved while it waits.
#include <gtest/gtest.h>

#include <string>

#include "linespecials.h"
#include "plats.h"
#include "worldtest_helpers.h"

using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	// The platform (room 1, tag 1) at floor 64 between floors 0 and 32, ceilings 128 and 100.
	std::string PlatMap()
	{
		return RowMap({{128, 0, 128}, {64, 64, 128, 1}, {128, 32, 100}});
	}

	constexpr int Plat_PerpetualRaise = 60, Plat_Stop = 61, Plat_DownWaitUpStay = 62, Plat_UpByValue = 65,
	              Plat_DownWaitUpStayLip = 206, Plat_RaiseAndStayTx0 = 228, Plat_ToggleCeiling = 231;
} // namespace

TEST(Plats, ALiftLowersWaitsAndReturns)
{
	struct Case
	{
		const char *what;
		int special, lip;
		double low;
		int downTics;
	} cases[] = {
	    {"lip 0: to the lowest neighbour floor", Plat_DownWaitUpStayLip, 0, 0, 16},
	    {"lip 8", Plat_DownWaitUpStay, 8, 8, 14},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		LoadedMap map(PlatMap());
		// Speed 32 is 4 units a tic; wait 35 tics.
		ASSERT_EQ(Special(map, c.special, 1, 32, 35, c.lip), 1);
		map.Tick(c.downTics);
		EXPECT_EQ(FloorZ(map.sector(1)), c.low);
		map.Tick(35);
		EXPECT_EQ(FloorZ(map.sector(1)), c.low);
		map.Tick(1);
		EXPECT_EQ(FloorZ(map.sector(1)), c.low + 4);
		map.Tick(c.downTics - 1);
		EXPECT_EQ(FloorZ(map.sector(1)), 64);
		EXPECT_EQ(map.Movers(), 0);
	}
}

TEST(Plats, UpByValueWaitsAndComesDown)
{
	LoadedMap map(PlatMap());
	ASSERT_EQ(Special(map, Plat_UpByValue, 1, 16, 10, 2), 1); // 16 up at 2 a tic
	map.Tick(8);
	EXPECT_EQ(FloorZ(map.sector(1)), 80);
	map.Tick(10 + 8);
	EXPECT_EQ(FloorZ(map.sector(1)), 64);
	EXPECT_EQ(map.Movers(), 0);
}

TEST(Plats, APerpetualPlatformStopsAndWakes)
{
	LoadedMap map(PlatMap());
	ASSERT_EQ(Special(map, Plat_PerpetualRaise, 1, 8, 10), 1); // 1 a tic, lip 8: down to 8
	map.Tick(56 + 10 + 56 + 10 + 5);
	EXPECT_EQ(FloorZ(map.sector(1)), 59);
	Special(map, Plat_Stop, 1, 1);
	map.Tick(20);
	EXPECT_EQ(FloorZ(map.sector(1)), 59);
	EXPECT_EQ(Special(map, Plat_PerpetualRaise, 1, 8, 10), 0) << "woken, not started again";
	map.Tick(1);
	EXPECT_EQ(FloorZ(map.sector(1)), 58);
	Special(map, Plat_Stop, 1, 2); // remove
	EXPECT_EQ(map.Movers(), 0);
}

TEST(Plats, TheToggleJumpsBetweenTheCeilingAndItsStart)
{
	LoadedMap map(PlatMap());
	ASSERT_EQ(Special(map, Plat_ToggleCeiling, 1), 1);
	map.Tick(1);
	EXPECT_EQ(FloorZ(map.sector(1)), 128);
	map.Tick(10);
	EXPECT_EQ(FloorZ(map.sector(1)), 128);
	EXPECT_EQ(Special(map, Plat_ToggleCeiling, 1), 1);
	map.Tick(1);
	EXPECT_EQ(FloorZ(map.sector(1)), 64);
	EXPECT_EQ(map.Movers(), 1);
}

TEST(Plats, TheLockoutPlatformKeepsTheFloorBusy)
{
	LoadedMap map(PlatMap());
	ASSERT_EQ(Special(map, Plat_RaiseAndStayTx0, 1, 16, 0, 2), 1);
	map.Tick(2);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_TRUE(map.sector(1).PlaneMoving(SECTOR_FLOOR));
	EXPECT_EQ(Special(map, 21, 1, 8), 0) << "Floor_LowerToLowest on a locked floor";
}

TEST(Plats, ALiftSavedWhileItWaitsEndsLikeTheUninterruptedOne)
{
	for (int saveTic : {10, 30, 60})
	{
		SCOPED_TRACE(saveTic);
		LoadedMap saved(PlatMap()), loaded(PlatMap());
		ASSERT_EQ(Special(saved, Plat_DownWaitUpStayLip, 1, 32, 35, 0), 1);
		saved.Tick(saveTic);
		worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
		EXPECT_EQ(FloorZ(loaded.sector(1)), 64);
	}
}
