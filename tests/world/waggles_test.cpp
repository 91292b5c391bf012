// Plane waggles started through the special table on a text map: the growth of a waggle of
// height 64, its amplitude, the fade and the exact rest height at its end, the heights whose
// growth time is 0, the phase angle of large accumulators, and a save taken while it grows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "simulation/world/waggles.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Ceiling_Waggle = 38, Floor_Waggle = 138;

	// Three rooms in a row with the floor at 0 and the ceiling at 128. Only the middle one, sector
	// 1, has tag 1, so every special here moves that room alone.
	std::string WaggleMap()
	{
		return RowMap({{128, 0, 128}, {128, 0, 128, 1}, {128, 0, 128}});
	}

	// Returns the first waggle the iterator meets, or null; with more than one running it does not
	// say which.
	DWaggleBase *TheWaggle(LoadedMap &map)
	{
		TThinkerIterator<DWaggleBase> it(map.get());
		return it.Next();
	}
} // namespace

TEST(Waggles, HeightSixtyFourGrowsBySixtyFirstsToEightUnitsEachWay)
{
	LoadedMap map(WaggleMap());
	// The arguments are tag, height, speed, phase offset and seconds. Height and speed count in
	// 64ths, so 64 gives a scale and a step of 1, and 0 seconds becomes a ticker of -1.
	ASSERT_EQ(Special(map, Floor_Waggle, 1, 64, 64, 0, 0), 1);
	DWaggleBase *waggle = TheWaggle(map);
	ASSERT_NE(waggle, nullptr);
	EXPECT_TRUE(waggle->IsKindOf(RUNTIME_CLASS(DFloorWaggle)));
	EXPECT_EQ(waggle->m_TargetScale, 1);
	// The growth time fits 35 + 105 * height / 255 in whole numbers: 105 * 64 / 255 = 26, and 35 +
	// 26 = 61 tics.
	EXPECT_EQ(waggle->m_ScaleDelta, 1.0 / 61);
	EXPECT_EQ(waggle->m_AccDelta, 1);
	EXPECT_EQ(waggle->m_Ticker, -1);
	int grewFor = 0;
	// The bound of 100 ends the loop if the waggle never leaves its growing state.
	while (waggle->m_State == DWaggleBase::waggleGrowing && grewFor < 100)
	{
		map.Tick(1);
		grewFor++;
	}
	EXPECT_EQ(grewFor, 61);
	double low = 0, high = 0;
	// At one step a tic a turn takes 64 tics, so 500 tics cover more than seven turns and meet
	// both extremes exactly.
	for (int tic = 0; tic < 500; tic++)
	{
		map.Tick(1);
		low = std::min(low, FloorZ(map.sector(1)));
		high = std::max(high, FloorZ(map.sector(1)));
		EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), FloorZ(map.sector(1)));
	}
	EXPECT_EQ(high, 8);
	EXPECT_EQ(low, -8);
	EXPECT_EQ(CeilingZ(map.sector(1)), 128);
	EXPECT_EQ(map.Movers(), 1); // timer 0 never fades
}

TEST(Waggles, ATimedWaggleFadesAndRestsExactlyWhereItStarted)
{
	for (int special : {Floor_Waggle, Ceiling_Waggle})
	{
		SCOPED_TRACE(special);
		LoadedMap map(WaggleMap());
		Sector &room = map.sector(1);
		const double floorD = room.floorplane.D, ceilingD = room.ceilingplane.D;
		// Two seconds are 70 tics, and they only start to count once the 61 tics of growth are
		// over. After 61 + 69 tics one is left, and the next starts the fade.
		ASSERT_EQ(Special(map, special, 1, 64, 40, 3, 2), 1);
		DWaggleBase *waggle = TheWaggle(map);
		ASSERT_NE(waggle, nullptr);
		EXPECT_EQ(waggle->m_Ticker, 70);
		map.Tick(61 + 69);
		EXPECT_EQ(waggle->m_State, DWaggleBase::waggleSteady);
		map.Tick(1);
		EXPECT_EQ(waggle->m_State, DWaggleBase::waggleFading);
		map.Tick(70);
		EXPECT_EQ(map.Movers(), 0);
		// Compared for exact equality: a plane moved back by sums of sines would keep a rounding
		// remainder, so the waggle has to restore the stored height when it ends.
		EXPECT_EQ(room.floorplane.D, floorD);
		EXPECT_EQ(room.ceilingplane.D, ceilingD);
		EXPECT_EQ(room.GetPlaneTexZ(SECTOR_FLOOR), 0);
		EXPECT_EQ(room.GetPlaneTexZ(SECTOR_CEILING), 128);
		EXPECT_EQ(room.floordata, nullptr);
		EXPECT_EQ(room.ceilingdata, nullptr);
	}
}

TEST(Waggles, HeightsWithAGrowthTimeOfZeroStartNothing)
{
	LoadedMap map(WaggleMap());
	// For these heights the whole-number division gives -35, which cancels the 35 and would make
	// the scale step a division by zero. Heights -84 and -88 give growth times of 1 and -1 and do
	// start.
	for (int height : {-85, -86, -87})
		EXPECT_EQ(Special(map, Floor_Waggle, 1, height, 64, 0, 0), 0) << height;
	EXPECT_EQ(map.Movers(), 0);
	for (int height : {-84, -88})
	{
		EXPECT_EQ(Special(map, Floor_Waggle, 1, height, 64, 0, 0), 1) << height;
		DWaggleBase *waggle = TheWaggle(map);
		ASSERT_NE(waggle, nullptr);
		EXPECT_TRUE(std::isfinite(waggle->m_ScaleDelta));
		map.Tick(300);
		EXPECT_TRUE(std::isfinite(map.sector(1).floorplane.D));
		// The plane has to be free again, or the second height would be refused as busy.
		waggle->Destroy();
		map.Tick(1);
	}
}

// Floor and ceiling are claimed separately: the second floor waggle is refused while the ceiling
// one still starts.
TEST(Waggles, ABusyPlaneIsNotWaggled)
{
	LoadedMap map(WaggleMap());
	ASSERT_EQ(Special(map, Floor_Waggle, 1, 64, 64, 0, 0), 1);
	EXPECT_EQ(Special(map, Floor_Waggle, 1, 64, 64, 0, 0), 0);
	EXPECT_EQ(Special(map, Ceiling_Waggle, 1, 64, 64, 0, 0), 1);
	EXPECT_EQ(map.Movers(), 2);
}

TEST(Waggles, ThePhaseAngleIsReducedExactlyWhateverTheAccumulator)
{
	EXPECT_EQ(WagglePhaseAngle(0), 0u);
	// A turn is 64 accumulator units spread over the 32 bits of the angle, so 16 is a quarter, and
	// -16 wraps to three quarters.
	EXPECT_EQ(WagglePhaseAngle(16), 0x40000000u);
	EXPECT_EQ(WagglePhaseAngle(-16), 0xC0000000u);
	EXPECT_EQ(WagglePhaseAngle(64.0 * 1099511627776.0 + 16), 0x40000000u); // 2^46 turns on
	EXPECT_EQ(WagglePhaseAngle(1e300), WagglePhaseAngle(std::fmod(1e300, 64.0)));
	// One angle unit is 64 / 2^32 = 1 / 67108864 of the accumulator. A tie goes to the even
	// neighbour: 0.5 to 0, 1.5 to 2.
	EXPECT_EQ(WagglePhaseAngle(1.0 / 67108864.0 * 0.5), 0u); // half a unit rounds to even
	EXPECT_EQ(WagglePhaseAngle(1.0 / 67108864.0 * 1.5), 2u);
	EXPECT_EQ(WagglePhaseAngle(std::numeric_limits<double>::quiet_NaN()), 0u);
	EXPECT_EQ(WagglePhaseAngle(std::numeric_limits<double>::infinity()), 0u);
}

TEST(Waggles, WagglesSavedWhileGrowingOrFadingEndLikeTheUninterruptedOnes)
{
	// Tic 30 is inside the floor waggle's growth of 61 tics, and tic 140 is inside its fade, which
	// starts at tic 131.
	for (int tic : {30, 140})
	{
		SCOPED_TRACE(tic);
		const std::string text = WaggleMap();
		LoadedMap saved(text), loaded(text);
		ASSERT_EQ(Special(saved, Floor_Waggle, 1, 64, 40, 3, 2), 1);
		ASSERT_EQ(Special(saved, Ceiling_Waggle, 1, 32, 24, 0, 1), 1);
		saved.Tick(tic);
		worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
		EXPECT_EQ(loaded.Movers(), 0);
		EXPECT_EQ(FloorZ(loaded.sector(1)), 0);
	}
}

TEST(Waggles, MoversLoadedWithoutTheirSectorRemoveThemselves)
{
	struct Case
	{
		const char *name;
		int special, args[5];
	};
	for (const Case &c : {Case{"floor waggle", Floor_Waggle, {1, 64, 64, 0, 0}},
	                      Case{"ceiling waggle", Ceiling_Waggle, {1, 64, 64, 0, 0}},
	                      Case{"elevator", 96, {1, 4, 40, 0, 0}}, Case{"stairs", 217, {1, 2, 8, 10, 0}}})
	{
		SCOPED_TRACE(c.name);
		LoadedMap saved(WaggleMap()), loaded(WaggleMap());
		ASSERT_EQ(Special(saved, c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 1);
		saved.Tick(5);
		std::string text;
		{
			FLevelSerializer arc(saved.get());
			// Has to match the setting of the reader below, since both must agree on how sounds
			// are written.
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenWriter(false));
			saved->Thinkers.SerializeThinkers(arc, false);
			text = arc.GetOutput();
			arc.Close();
		}
		// Point every sector reference far outside the level's arrays.
		for (size_t at = text.find("\"sector\""); at != std::string::npos;
		     at = text.find("\"sector\"", at + 1))
		{
			// The key with its quotes is 8 characters long, so the search for the number starts
			// just behind it and cannot match anything in the key.
			size_t value = text.find_first_of("0123456789-", at + 8);
			size_t end = text.find_first_not_of("0123456789-", value);
			text.replace(value, end - value, "99999");
		}
		{
			FLevelSerializer arc(loaded.get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			arc.ReadObjects(false);
			loaded->Thinkers.SerializeThinkers(arc, false);
			arc.Close();
		}
		// One tic is enough for a mover without a sector to go, and it must leave no plane slot
		// claimed.
		loaded.Tick(1);
		EXPECT_EQ(loaded.Movers(), 0);
		for (const Sector &s : loaded->sectors)
		{
			EXPECT_EQ(s.floordata, nullptr);
			EXPECT_EQ(s.ceilingdata, nullptr);
		}
	}
}
