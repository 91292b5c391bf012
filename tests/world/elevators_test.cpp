// Elevators started through the special table on a text map: the destinations of each type with
// the gap kept, the refusals, the undo of the leading plane in the same tic when the other one is
// blocked, and a save taken mid-move.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "simulation/world/elevators.h"
#include "simulation/world/playsimservice.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int FloorAndCeiling_LowerByValue = 95, FloorAndCeiling_RaiseByValue = 96,
	              Elevator_RaiseToNearest = 245, Elevator_MoveToFloor = 246, Elevator_LowerToNearest = 247;

	// Room 1 (tag 1) between a room 16 high and one at 48, both with high ceilings.
	std::string ElevatorMap()
	{
		return RowMap({{128, 16, 256}, {128, 0, 128, 1}, {128, 48, 256}, {128, -32, 256}});
	}
} // namespace

TEST(Elevators, EachTypeMovesBothPlanesAndKeepsTheGap)
{
	struct Case
	{
		int special, args[3];
		double floor;
	};
	for (const Case &c : {Case{Elevator_RaiseToNearest, {1, 64, 0}, 16},
	                      Case{Elevator_LowerToNearest, {1, 64, 0}, 0}, // nothing lower beside room 1
	                      Case{Elevator_MoveToFloor, {1, 64, 0}, 16},   // the front of line 0: room 0
	                      Case{FloorAndCeiling_RaiseByValue, {1, 64, 40}, 40},
	                      Case{FloorAndCeiling_LowerByValue, {1, 64, 24}, -24}})
	{
		SCOPED_TRACE(c.special);
		LoadedMap map(ElevatorMap());
		ASSERT_EQ(Special(map, c.special, c.args[0], c.args[1], c.args[2]), 1);
		EXPECT_EQ(map.sector(1).floordata, map.sector(1).ceilingdata);
		map.Tick(10);
		EXPECT_EQ(map.Movers(), 0);
		EXPECT_EQ(FloorZ(map.sector(1)), c.floor);
		EXPECT_EQ(CeilingZ(map.sector(1)), c.floor + 128);
		EXPECT_EQ(map.sector(1).floordata, nullptr);
		EXPECT_EQ(map.sector(1).ceilingdata, nullptr);
	}
}

TEST(Elevators, RefusedOnABusyPlaneWithoutALineOrWithSpeedsThatAreNotNumbers)
{
	LoadedMap map(ElevatorMap());
	EXPECT_FALSE(EV_StartElevator(map.get(), nullptr, DElevator::ElevatorToLineFloor, 1, 8, 0));
	for (double bad : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()})
	{
		EXPECT_FALSE(EV_StartElevator(map.get(), nullptr, DElevator::ElevatorRaiseByValue, 1, bad, 8));
		EXPECT_FALSE(EV_StartElevator(map.get(), nullptr, DElevator::ElevatorRaiseByValue, 1, 8, bad));
	}
	// Any live ceiling effect keeps it from starting, though the floor is free.
	ASSERT_EQ(Special(map, 41, 1, 8, 16), 1); // Ceiling_RaiseByValue
	EXPECT_EQ(Special(map, FloorAndCeiling_RaiseByValue, 1, 64, 40), 0);
	EXPECT_EQ(map.Movers(), 1);
}

TEST(Elevators, TheLeadingPlaneIsPutBackInTheSameTicWhenTheOtherIsBlocked)
{
	// Something in the sector holds the plane that follows: the ceiling going down, the floor
	// going up. The leading plane's way back is free.
	class BlockFollower : public FNullPlaySimService
	{
	public:
		int part = SECTOR_CEILING;
		bool ChangeSectorHeight(Sector *, int, int moved, bool isreset, bool, double amount) override
		{
			return !isreset && moved == part && (part == SECTOR_CEILING ? amount < 0 : amount > 0);
		}
	} sim;
	PlaySimService.Install(&sim);
	for (int special : {FloorAndCeiling_LowerByValue, FloorAndCeiling_RaiseByValue})
	{
		SCOPED_TRACE(special);
		sim.part = special == FloorAndCeiling_LowerByValue ? SECTOR_CEILING : SECTOR_FLOOR;
		LoadedMap map(ElevatorMap());
		ASSERT_EQ(Special(map, special, 1, 64, 24), 1);
		for (int tic = 0; tic < 3; tic++)
		{
			map.Tick(1);
			EXPECT_EQ(FloorZ(map.sector(1)), 0);
			EXPECT_EQ(CeilingZ(map.sector(1)), 128);
			EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 0);
			EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_CEILING), 128);
		}
		EXPECT_EQ(map.Movers(), 1);
	}
	PlaySimService.Install(nullptr);
}

TEST(Elevators, AnElevatorSavedMidMoveEndsLikeTheUninterruptedOne)
{
	const std::string text = ElevatorMap();
	LoadedMap saved(text), loaded(text);
	ASSERT_EQ(Special(saved, FloorAndCeiling_RaiseByValue, 1, 4, 40), 1);
	saved.Tick(33);
	worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
	EXPECT_EQ(FloorZ(loaded.sector(1)), 40);
	EXPECT_EQ(loaded.Movers(), 0);
}
