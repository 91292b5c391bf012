// The floor specials that share the floor and ceiling starters: the floor transfers, which change
// a floor's texture and special without moving it, and Boom's lower-floor-raise-ceiling with its
// ceiling-first form. Also the stair walk by texture, which a differing floor ends.
#include <gtest/gtest.h>

#include <string>

#include "nametextures.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::FloorZ;
using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	constexpr int Floor_TransferTrigger = 235, Floor_TransferNumeric = 236, FloorAndCeiling_LowerRaise = 251;
} // namespace

TEST(FloorChange, TransfersTakeTheModelsTextureAndSpecial)
{
	maptest::FNameTexturesInstalled textures;
	Room front{128, 0, 128, 0, 160, 9};
	front.floorTexture = "FRONT";
	Room tagged{128, 32, 128, 1, 160, 0};
	Room lowModel{128, 0, 128, 0, 160, 5};
	lowModel.floorTexture = "MODEL";
	{
		LoadedMap map(RowMap({front, tagged, lowModel}));
		ASSERT_EQ(Special(map, Floor_TransferTrigger, 1), 1);
		EXPECT_EQ(map.sector(1).special, 9);
		EXPECT_NE(map.sector(1).GetTexture(SECTOR_FLOOR), map.sector(2).GetTexture(SECTOR_FLOOR));
		EXPECT_EQ(map.sector(1).GetTexture(SECTOR_FLOOR), map.sector(0).GetTexture(SECTOR_FLOOR));
		EXPECT_EQ(FloorZ(map.sector(1)), 32);
		EXPECT_EQ(map.Movers(), 0);
	}
	{
		// The model of the numeric form is a neighbour whose floor lies at the sector's own height.
		Room level{128, 32, 128, 0, 160, 7};
		level.floorTexture = "MODEL";
		LoadedMap map(RowMap({front, tagged, level}));
		ASSERT_EQ(Special(map, Floor_TransferNumeric, 1), 1);
		EXPECT_EQ(map.sector(1).special, 7);
		EXPECT_EQ(map.sector(1).GetTexture(SECTOR_FLOOR), map.sector(2).GetTexture(SECTOR_FLOOR));
	}
	{
		// Tag 0 addresses every untagged sector.
		LoadedMap map(RowMap({front, tagged, lowModel}));
		ASSERT_EQ(Special(map, Floor_TransferTrigger, 0), 1);
		EXPECT_EQ(map.sector(2).special, 9);
		EXPECT_EQ(map.sector(1).special, 0);
	}
}

TEST(FloorChange, LowerRaiseMovesBothPlanesUnlessBoomsCeilingFirstFormMovedTheCeiling)
{
	const std::string text = RowMap({{128, -16, 200}, {128, 32, 128, 1}, {128, 0, 160}});
	for (int boomemu : {0, 1998})
	{
		SCOPED_TRACE(boomemu);
		LoadedMap map(text);
		ASSERT_EQ(Special(map, FloorAndCeiling_LowerRaise, 1, 64, 64, boomemu), 1);
		map.Tick(20);
		EXPECT_EQ(CeilingZ(map.sector(1)), 200);
		EXPECT_EQ(FloorZ(map.sector(1)), boomemu == 1998 ? 32 : -16);
	}
}

TEST(FloorChange, AStaircaseByTextureEndsAtAStepOfAnotherFloor)
{
	maptest::FNameTexturesInstalled textures;
	Room other{128, 0, 128};
	other.floorTexture = "OTHER";
	LoadedMap map(RowMap({{128, 0, 128}, {128, 0, 128, 1}, {128, 0, 128}, other, {128, 0, 128}}));
	ASSERT_EQ(Special(map, 217, 1, 64, 8), 1); // Stairs_BuildUpDoom
	map.Tick(10);
	EXPECT_EQ(FloorZ(map.sector(1)), 8);
	EXPECT_EQ(FloorZ(map.sector(2)), 16);
	EXPECT_EQ(FloorZ(map.sector(3)), 0);
	EXPECT_EQ(FloorZ(map.sector(4)), 0);
}
