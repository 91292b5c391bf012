// Platforms and lifts started through the special table on a text map: the lift's cycle in
// tics worked out by hand, the perpetual platform's drawn start direction, stopped and woken,
// the toggle, the lock-out, and a lift saved while it waits.
#include <gtest/gtest.h>

#include <string>

#include "simulation/world/linespecials.h"
#include "framework/utility/random.h"
#include "simulation/world/plats.h"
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

	// The platform (room 1, tag 1) at floor 16 between floors 0 and 32: it can move either way.
	std::string MidwayPlatMap()
	{
		return RowMap({{128, 0, 128}, {64, 16, 128, 1}, {128, 32, 100}});
	}

	// The next draw of the "DoPlat" source, seen on a copy so the platform still makes it.
	uint32_t NextDoPlatDraw()
	{
		FSFMTGenerator copy = *FNamedRNG::FindOrCreate("DoPlat");
		return copy.GenRand32();
	}

	// Seeds every generator with the first seed from 1 whose next "DoPlat" draw has the parity
	// `odd`, and returns it.
	uint32_t SeedForDoPlatParity(bool odd)
	{
		for (uint32_t seed = 1;; seed++)
		{
			rngseed = seed;
			FNamedRNG::ReseedAll();
			if (bool(NextDoPlatDraw() & 1) == odd) return seed;
		}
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

TEST(Plats, APerpetualPlatformStartsTheWayItsDrawSays)
{
	bool seenUp = false, seenDown = false;
	for (uint32_t seed = 1; seed <= 16; seed++)
	{
		SCOPED_TRACE(seed);
		LoadedMap map(MidwayPlatMap());
		rngseed = seed;
		FNamedRNG::ReseedAll();
		const bool odd = NextDoPlatDraw() & 1;
		ASSERT_EQ(Special(map, Plat_PerpetualRaise, 1, 8, 10), 1); // 1 a tic
		map.Tick(1);
		EXPECT_EQ(FloorZ(map.sector(1)), odd ? 17 : 15) << "odd goes up, even down";
		(odd ? seenUp : seenDown) = true;
	}
	EXPECT_TRUE(seenUp && seenDown) << "the seeds give both directions";
}

TEST(Plats, EachPerpetualPlatformDrawsItsOwnDirection)
{
	// Two platforms of one tag draw one after the other: at a seed whose two next draws differ,
	// one goes up and the other down.
	LoadedMap map(RowMap({{128, 0, 128}, {64, 16, 128, 1}, {128, 32, 100}, {64, 16, 128, 1}, {128, 0, 128}}));
	for (uint32_t seed = 1;; seed++)
	{
		rngseed = seed;
		FNamedRNG::ReseedAll();
		FSFMTGenerator copy = *FNamedRNG::FindOrCreate("DoPlat");
		const bool first = copy.GenRand32() & 1, second = copy.GenRand32() & 1;
		if (first == second) continue;
		ASSERT_EQ(Special(map, Plat_PerpetualRaise, 1, 8, 10), 1);
		map.Tick(1);
		EXPECT_EQ(FloorZ(map.sector(1)) + FloorZ(map.sector(3)), 17 + 15);
		EXPECT_NE(FloorZ(map.sector(1)), FloorZ(map.sector(3)));
		break;
	}
}

TEST(Plats, APerpetualPlatformStopsAndWakes)
{
	LoadedMap map(PlatMap());
	SeedForDoPlatParity(false);                                // starts down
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
