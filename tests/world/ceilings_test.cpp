// Ceilings and crushers started through the special table on a text map: destinations and
// times worked out by hand, the perpetual crusher's turns, the slow-down crush mode, pausing,
// resuming and removing, and a crusher saved mid-move.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/levelmeshservice.h"
#include "simulation/world/ceilings.h"
#include "simulation/world/linespecials.h"
#include "simulation/world/playsimservice.h"
#include "nametextures.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::LoadedMap;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	// The mover (room 1, tag 1) with ceiling 96 between a room with ceiling 128 and one with
	// floor 16 and ceiling 112.
	std::string CeilingMap()
	{
		return RowMap({{128, 0, 128}, {64, 0, 96, 1}, {128, 16, 112}});
	}

	DCeiling *TheCeiling(LoadedMap &map)
	{
		TThinkerIterator<DCeiling> it(map.get());
		return it.Next();
	}

	class BlockAll : public FNullPlaySimService
	{
	public:
		bool ChangeSectorHeight(Sector *, int, int, bool isreset, bool, double) override
		{
			return block && !isreset;
		}
		bool block = false;
	};

	struct FCeilingTextureNotices : UpdateLevelMesh
	{
		int Ceilings = 0;
		void CeilingTextureChanged(Sector *) override { Ceilings++; }
	};
} // namespace

TEST(Ceilings, DestinationsAndTimesOfTheCeilingSpecials)
{
	struct Case
	{
		const char *what;
		int special, args[5];
		double rest;
		int tics;
	} cases[] = {
	    {"Ceiling_LowerByValue 32 at 1 a tic", 40, {1, 8, 32}, 64, 32},
	    {"Ceiling_RaiseToHighest at 2 a tic", 262, {1, 16}, 128, 16},
	    {"Ceiling_RaiseToNearest", 252, {1, 8}, 112, 16},
	    {"Ceiling_LowerToFloor", 254, {1, 16}, 0, 48},
	    {"Ceiling_LowerInstant 4x8", 193, {1, 0, 4}, 64, 1},
	    {"Ceiling_LowerAndCrush to 8 above the floor", 43, {1, 8, 10}, 8, 88},
	    {"Ceiling_MoveToValue 40", 47, {1, 16, 40}, 40, 28},
	    {"Ceiling_MoveToValue -8 stops at the floor", 47, {1, 16, 8, 1}, 0, 48},
	    {"Generic_Ceiling down by 16", 201, {1, 8, 16, 0, 0}, 80, 16},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		LoadedMap map(CeilingMap());
		ASSERT_EQ(Special(map, c.special, c.args[0], c.args[1], c.args[2], c.args[3], c.args[4]), 1);
		int tics = 0;
		while (map.sector(1).ceilingdata != nullptr && tics < 1000)
		{
			map.Tick();
			tics++;
		}
		EXPECT_EQ(tics, c.tics);
		EXPECT_EQ(CeilingZ(map.sector(1)), c.rest);
		EXPECT_EQ(map.sector(1).GetPlaneTexZ(SECTOR_CEILING), c.rest);
	}
}

TEST(Ceilings, ThePerpetualCrusherTurnsAtBothEnds)
{
	// Down at 2 a tic to 8 above the floor (44 tics), up at half speed (88 tics), down again.
	LoadedMap map(CeilingMap());
	ASSERT_EQ(Special(map, 42, 1, 16, 10), 1); // Ceiling_CrushAndRaise
	map.Tick(44);
	EXPECT_EQ(CeilingZ(map.sector(1)), 8);
	map.Tick(88);
	EXPECT_EQ(CeilingZ(map.sector(1)), 96);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(map.sector(1)), 94);
	EXPECT_EQ(map.Movers(), 1);
}

TEST(Ceilings, SlowDownModeDropsToAnEighthOnTheFirstCrush)
{
	BlockAll sim;
	PlaySimService.Install(&sim);
	LoadedMap map(CeilingMap());
	ASSERT_EQ(Special(map, 43, 1, 8, 10), 1); // speed 8 defaults to the slow-down mode
	ASSERT_EQ(TheCeiling(map)->m_CrushMode, DCeiling::crushSlowdown);
	map.Tick(10);
	sim.block = true;
	map.Tick(1);
	EXPECT_EQ(CeilingZ(map.sector(1)), 85); // a crushing step is kept
	map.Tick(1);
	EXPECT_EQ(CeilingZ(map.sector(1)), 84.875);
	PlaySimService.Install(nullptr);
}

TEST(Ceilings, GenericCrusherSpeedsChooseTheCrushMode)
{
	struct Case
	{
		int down, up, mode;
	} cases[] = {{24, 24, DCeiling::crushSlowdown}, {24, 25, DCeiling::crushDoom}};
	for (const Case &c : cases)
	{
		LoadedMap map(CeilingMap());
		ASSERT_EQ(Special(map, 205, 1, c.down, c.up, 0, 10), 1);
		EXPECT_EQ(TheCeiling(map)->m_CrushMode, c.mode) << c.down << "/" << c.up;
	}
}

TEST(Ceilings, PausedCrushersResumeAndStopsRemoveThem)
{
	LoadedMap map(CeilingMap());
	ASSERT_EQ(Special(map, 42, 1, 16, 10), 1);
	map.Tick(5);
	EXPECT_EQ(Special(map, 44, 1, 0), 1); // Ceiling_CrushStop: pause
	map.Tick(10);
	EXPECT_EQ(CeilingZ(map.sector(1)), 86);
	EXPECT_EQ(Special(map, 42, 1, 16, 10), 0) << "busy, but the stopped one resumes";
	map.Tick(1);
	EXPECT_EQ(CeilingZ(map.sector(1)), 84);
	EXPECT_EQ(Special(map, 276, 1, 0), 1); // Ceiling_Stop
	EXPECT_EQ(map.sector(1).ceilingdata, nullptr);
	map.Tick(1);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(CeilingZ(map.sector(1)), 84);
}

TEST(Ceilings, ACrusherSavedMidMoveEndsLikeTheUninterruptedOne)
{
	for (int saveTic : {20, 60})
	{
		SCOPED_TRACE(saveTic);
		LoadedMap saved(CeilingMap()), loaded(CeilingMap());
		ASSERT_EQ(Special(saved, 42, 1, 16, 10), 1);
		saved.Tick(saveTic);
		worldtest::ExpectSameAfterSaveAndLoad(saved, loaded);
	}
}

// Generic_Ceiling up by 16 to room 2's ceiling, taking that room's ceiling texture on arrival
// (numeric model, texture only): the level mesh hears of it only when the texture differs.
TEST(Ceilings, TheLevelMeshHearsOfAnArrivalTextureOnlyWhenItChanges)
{
	for (bool differs : {false, true})
	{
		SCOPED_TRACE(differs);
		maptest::FNameTexturesInstalled textures;
		LoadedMap map(CeilingMap());
		const FTexHandle own = map.sector(1).GetTexture(SECTOR_CEILING);
		const FTexHandle wall = map->sides[0].GetTexture(SIDE_MID);
		ASSERT_NE(own, wall);
		if (differs) map.sector(2).SetTexture(SECTOR_CEILING, wall);
		FCeilingTextureNotices notices;
		LevelMeshUpdates.Install(&notices);
		ASSERT_EQ(Special(map, 201, 1, 8, 16, 0, 8 | 4 | 3), 1);
		map.Tick(20);
		LevelMeshUpdates.Install(nullptr);
		EXPECT_EQ(map.sector(1).ceilingdata, nullptr);
		EXPECT_EQ(CeilingZ(map.sector(1)), 112);
		EXPECT_EQ(map.sector(1).GetTexture(SECTOR_CEILING), differs ? wall : own);
		EXPECT_EQ(notices.Ceilings, differs ? 1 : 0);
	}
}
