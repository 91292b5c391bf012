// Pillars started through the special table on a text map: the meeting height and the speeds
// that bring both planes to rest together, opening a closed sector, the refusals, a blocked
// plane put back, the case of no travel at all, and both planes drawn between tics.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "simulation/world/interpolations.h"
#include "simulation/world/pillars.h"
#include "simulation/world/playsimservice.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Pillar_Build = 29, Pillar_Open = 30;

	DPillar *ThePillar(LoadedMap &map)
	{
		TThinkerIterator<DPillar> it(map.get());
		return it.Next();
	}
} // namespace

TEST(Pillars, AMeetingPillarClosesMidwayWithBothPlanesAtSpeed)
{
	LoadedMap map(RowMap({{128, 0, 128}, {64, 0, 128, 1}, {128, 0, 128}}));
	ASSERT_EQ(Special(map, Pillar_Build, 1, 16), 1);
	EXPECT_EQ(ThePillar(map)->m_FloorSpeed, 2);
	EXPECT_EQ(ThePillar(map)->m_CeilingSpeed, 2);
	map.Tick(31);
	EXPECT_EQ(FloorZ(map.sector(1)), 62);
	map.Tick(1);
	EXPECT_EQ(FloorZ(map.sector(1)), 64);
	EXPECT_EQ(CeilingZ(map.sector(1)), 64);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(map.sector(1).floordata, nullptr);
	EXPECT_EQ(map.sector(1).ceilingdata, nullptr);
	EXPECT_EQ(Special(map, Pillar_Build, 1, 16), 0) << "already closed";
}

TEST(Pillars, BothPlanesAreDrawnBetweenTicsWhileThePillarRuns)
{
	LoadedMap map(RowMap({{128, 0, 128}, {64, 0, 128, 1}, {128, 0, 128}}));
	ASSERT_EQ(Special(map, Pillar_Build, 1, 16), 1); // 2 a tic each
	DPillar *pillar = ThePillar(map);
	ASSERT_NE(pillar->m_FloorInterpolation, nullptr);
	ASSERT_NE(pillar->m_CeilingInterpolation, nullptr);
	EXPECT_EQ(pillar->m_FloorInterpolation, map.sector(1).interpolations[1]);
	EXPECT_EQ(pillar->m_CeilingInterpolation, map.sector(1).interpolations[0]);
	EXPECT_EQ(map->interpolator.CountInterpolations(), 2);
	DInterpolation *floor = pillar->m_FloorInterpolation, *ceiling = pillar->m_CeilingInterpolation;

	map->interpolator.UpdateInterpolations();
	map.Tick(); // floor at 2, ceiling at 126
	map->interpolator.DoInterpolations(0.5);
	EXPECT_DOUBLE_EQ(map.sector(1).GetPlaneTexZ(SECTOR_FLOOR), 1);
	EXPECT_DOUBLE_EQ(map.sector(1).GetPlaneTexZ(SECTOR_CEILING), 127);
	map->interpolator.RestoreInterpolations();
	EXPECT_EQ(FloorZ(map.sector(1)), 2);
	EXPECT_EQ(CeilingZ(map.sector(1)), 126);

	map.Tick(31); // closed: the pillar lets go of both
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(floor->refcount, 0);
	EXPECT_EQ(ceiling->refcount, 0);
}

TEST(Pillars, AHeightGivesTheFloorItsShareOfTheSpeed)
{
	LoadedMap map(RowMap({{128, 0, 128}, {64, 0, 128, 1}, {128, 0, 128}}));
	ASSERT_EQ(Special(map, Pillar_Build, 1, 16, 16), 1);
	EXPECT_EQ(ThePillar(map)->m_CeilingSpeed, 2);
	EXPECT_EQ(ThePillar(map)->m_FloorSpeed, 16 * 2.0 / 112);
	map.Tick(60);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(FloorZ(map.sector(1)), 16);
	EXPECT_EQ(CeilingZ(map.sector(1)), 16);
}

TEST(Pillars, OpeningAClosedSector)
{
	LoadedMap map(RowMap({{128, 0, 128}, {64, 64, 64, 1}, {128, 0, 128}}));
	EXPECT_EQ(Special(map, Pillar_Build, 1, 16), 0) << "a closed sector does not build";
	ASSERT_EQ(Special(map, Pillar_Open, 1, 16), 1);
	map.Tick(32);
	EXPECT_EQ(FloorZ(map.sector(1)), 0);
	EXPECT_EQ(CeilingZ(map.sector(1)), 128);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(Special(map, Pillar_Open, 1, 16), 0) << "an open sector does not open";
}

TEST(Pillars, NoTravelAtAllMovesAtSpeedAndEnds)
{
	// Closed at the neighbours' own heights: nothing to open to, and no 0/0 speed.
	LoadedMap map(RowMap({{128, 64, 64}, {64, 64, 64, 1}, {128, 64, 64}}));
	ASSERT_EQ(Special(map, Pillar_Open, 1, 16), 1);
	EXPECT_EQ(ThePillar(map)->m_FloorSpeed, 2);
	EXPECT_EQ(ThePillar(map)->m_CeilingSpeed, 2);
	map.Tick(1);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_TRUE(std::isfinite(map.sector(1).floorplane.D));
}

TEST(Pillars, ABlockedFloorIsPutBackEveryTic)
{
	class BlockFloor : public FNullPlaySimService
	{
	public:
		// A thing standing on the floor blocks it rising, never it falling.
		bool ChangeSectorHeight(Sector *, int, int part, bool isreset, bool, double amount) override
		{
			return part == SECTOR_FLOOR && !isreset && amount > 0;
		}
	} sim;
	PlaySimService.Install(&sim);
	{
		LoadedMap map(RowMap({{128, 0, 128}, {64, 0, 128, 1}, {128, 0, 128}}));
		ASSERT_EQ(Special(map, 94, 1, 16, 0, 10, 1), 1); // Pillar_BuildAndCrush, Doom's crushing
		map.Tick(5);
		EXPECT_EQ(FloorZ(map.sector(1)), 0);
		EXPECT_EQ(CeilingZ(map.sector(1)), 118);
	}
	PlaySimService.Install(nullptr);
}

TEST(Pillars, APillarSavedMidMoveEndsLikeTheUninterruptedOne)
{
	const std::string text = RowMap({{128, 0, 128}, {64, 0, 128, 1}, {128, 0, 128}});
	LoadedMap saved(text), loaded(text);
	ASSERT_EQ(Special(saved, Pillar_Build, 1, 16, 16), 1);
	saved.Tick(20);
	worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
	EXPECT_EQ(CeilingZ(loaded.sector(1)), 16);
	EXPECT_EQ(loaded.sector(1).floordata, nullptr);
}
