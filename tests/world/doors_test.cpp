// Doors started through the special table on text maps, checked tic by tic against Doom's door
// rules worked out by hand, and a door saved mid-move through the game serializer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "simulation/world/doors.h"
#include "simulation/world/linespecials.h"
#include "worldtest_helpers.h"

using worldtest::CeilingZ;
using worldtest::LoadedMap;
using worldtest::Room;
using worldtest::RowMap;
using worldtest::Special;

namespace
{
	// A room, a closed door 16 wide, and a room whose ceiling (112) is the lowest around the door.
	std::string DoorMap(int doorTag = 0, double doorCeiling = 0)
	{
		return RowMap({{128, 0, 128}, {16, 0, doorCeiling, doorTag}, {128, 0, 112}});
	}

	constexpr int Door_Close = 10, Door_Open = 11, Door_Raise = 12, Door_CloseWaitOpen = 249,
	              Generic_Door = 202;
} // namespace

TEST(Doors, RaiseOpensWaitsAndCloses)
{
	// Speed 16 is 2 units a tic: open to 112 - 4 = 108 in 54 tics, wait 150, close in 54.
	LoadedMap map(DoorMap());
	Sector &door = map.sector(1);
	ASSERT_EQ(map->lines[0].backsector, &door);
	EXPECT_EQ(Special(map, Door_Raise, 0, 16, 150), 1);
	EXPECT_EQ(Special(map, Door_Raise, 0, 16, 150), 0) << "busy ceiling";
	map.Tick(53);
	EXPECT_EQ(CeilingZ(door), 106);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(door), 108);
	map.Tick(150);
	EXPECT_EQ(CeilingZ(door), 108);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(door), 106);
	map.Tick(53);
	EXPECT_EQ(CeilingZ(door), 0);
	EXPECT_EQ(door.ceilingdata, nullptr);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(door.GetPlaneTexZ(SECTOR_CEILING), 0);
}

TEST(Doors, UsingAClosingRaiseDoorSendsItBackUp)
{
	LoadedMap map(DoorMap());
	Sector &door = map.sector(1);
	ASSERT_EQ(Special(map, Door_Raise, 0, 64, 4), 1); // 8 a tic, open in 14 (108 is not a multiple)
	map.Tick(14 + 4 + 3);
	EXPECT_EQ(CeilingZ(door), 108 - 24);
	EXPECT_EQ(Special(map, Door_Raise, 0, 64, 4), 0);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(door), 108 - 16);
}

TEST(Doors, TaggedOpenAndClose)
{
	LoadedMap map(DoorMap(5));
	Sector &door = map.sector(1);
	EXPECT_EQ(Special(map, Door_Open, 5, 64), 1);
	map.Tick(14);
	EXPECT_EQ(CeilingZ(door), 108);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(Special(map, Door_Close, 5, 64), 1);
	map.Tick(13);
	EXPECT_EQ(CeilingZ(door), 4);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(door), 0);
	EXPECT_EQ(map.Movers(), 0);
	EXPECT_EQ(Special(map, Door_Open, 6, 64), 0) << "no sector with that tag";
}

TEST(Doors, CloseWaitOpenWaitsItsDelayInEighthsOfASecond)
{
	// Delay 9 eighths is 9 * 35 / 8 = 39 tics.
	LoadedMap map(DoorMap(0, 64));
	Sector &door = map.sector(1);
	ASSERT_EQ(Special(map, Door_CloseWaitOpen, 0, 64, 9), 1);
	map.Tick(8);
	EXPECT_EQ(CeilingZ(door), 0);
	map.Tick(39);
	EXPECT_EQ(CeilingZ(door), 0);
	map.Tick(1);
	EXPECT_EQ(CeilingZ(door), 8);
	map.Tick(7);
	EXPECT_EQ(CeilingZ(door), 64);
	EXPECT_EQ(map.Movers(), 0);
}

TEST(Doors, GenericDoorKinds)
{
	LoadedMap map(DoorMap(7));
	EXPECT_EQ(Special(map, Generic_Door, 7, 64, 4), 0) << "unknown kind bits";
	EXPECT_EQ(Special(map, Generic_Door, 7, 64, 1), 1); // open and stay
	map.Tick(14);
	EXPECT_EQ(CeilingZ(map.sector(1)), 108);
	EXPECT_EQ(Special(map, Generic_Door, 0, 64, 3 | 128), 1); // close, the line's back sector
	map.Tick(14);
	EXPECT_EQ(CeilingZ(map.sector(1)), 0);
}

TEST(Doors, ADoorWithNoHeightToOpenToStartsNothing)
{
	// A tagged room with no two-sided line: its lowest surrounding ceiling is "none".
	LoadedMap map(RowMap({{128, 0, 0, 3}}));
	EXPECT_EQ(ExecuteSpecial(map.get(), Door_Open, nullptr, nullptr, false, 3, 16, 0, 0, 0), 0);
	EXPECT_EQ(map.Movers(), 0);
	// Closing needs no neighbour: the floor is there.
	EXPECT_EQ(ExecuteSpecial(map.get(), Door_Close, nullptr, nullptr, false, 3, 16, 0, 0, 0), 1);
	// Tag 0 without a line, and a line without a back side.
	EXPECT_EQ(ExecuteSpecial(map.get(), Door_Open, nullptr, nullptr, false, 0, 16, 0, 0, 0), 0);
	EXPECT_EQ(ExecuteSpecial(map.get(), Door_Open, &map->lines[0], nullptr, false, 0, 16, 0, 0, 0), 0);
}

TEST(Doors, ADoorSavedMidMoveEndsLikeTheUninterruptedOne)
{
	struct Case
	{
		const char *what;
		int special, args[3], saveTic;
	} cases[] = {
	    {"opening", Door_Raise, {0, 16, 150}, 30},
	    {"waiting open", Door_Raise, {0, 16, 150}, 100},
	    {"closing", Door_Raise, {0, 16, 150}, 220},
	    {"waiting closed", Door_CloseWaitOpen, {0, 16, 30}, 60},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		LoadedMap saved(DoorMap(0, c.special == Door_CloseWaitOpen ? 64 : 0));
		LoadedMap loaded(DoorMap(0, c.special == Door_CloseWaitOpen ? 64 : 0));
		ASSERT_EQ(Special(saved, c.special, c.args[0], c.args[1], c.args[2]), 1);
		saved.Tick(c.saveTic);
		worldtest::SaveAndLoad(saved, loaded);
		EXPECT_EQ(worldtest::Digest(loaded), worldtest::Digest(saved));
		EXPECT_NE(loaded.sector(1).ceilingdata, nullptr);
		for (int tic = 0; tic < 200; tic++)
		{
			saved.Tick();
			loaded.Tick();
		}
		EXPECT_EQ(worldtest::Digest(loaded), worldtest::Digest(saved));
	}
}

TEST(Doors, ADoorLoadedWithoutItsSectorOrBottomSpotRemovesItself)
{
	for (const char *key : {"\"sector\"", "\"botspot\""})
	{
		SCOPED_TRACE(key);
		LoadedMap saved(DoorMap()), loaded(DoorMap());
		ASSERT_EQ(Special(saved, Door_Raise, 0, 16, 150), 1);
		saved.Tick(5);
		std::string text;
		{
			FLevelSerializer arc(saved.get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenWriter(false));
			saved->Thinkers.SerializeThinkers(arc, false);
			text = arc.GetOutput();
			arc.Close();
		}
		// Point the reference far outside the level's arrays.
		size_t at = text.find(key);
		ASSERT_NE(at, std::string::npos) << text;
		size_t value = text.find_first_of("0123456789-", at + strlen(key));
		size_t end = text.find_first_not_of("0123456789-", value);
		text.replace(value, end - value, "99999");
		{
			FLevelSerializer arc(loaded.get());
			arc.SoundsByName = true;
			ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
			arc.ReadObjects(false);
			loaded->Thinkers.SerializeThinkers(arc, false);
			arc.Close();
		}
		loaded.Tick(1);
		EXPECT_EQ(loaded.Movers(), 0);
		for (const Sector &s : loaded->sectors)
			EXPECT_EQ(s.ceilingdata, nullptr);
	}
}

TEST(Doors, TheBottomFollowsALoweredFloorUnlessALiftCarriesIt)
{
	struct Case
	{
		const char *what;
		int special;
		double bottom;
	} cases[] = {
	    {"a floor mover", 21 /* Floor_LowerToLowest */, 0},
	    {"a lift", 206 /* Plat_DownWaitUpStayLip */, 32},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		// The door stands on a step 32 high between rooms at floor 0.
		LoadedMap map(RowMap({{128, 0, 128}, {16, 32, 32, 4}, {128, 0, 112}}));
		ASSERT_EQ(Special(map, Door_Raise, 4, 16, 150), 1);
		ASSERT_EQ(Special(map, c.special, 4, 64, 100), 1);
		map.Tick(10);
		TThinkerIterator<DDoor> it(map.get());
		DDoor *door = it.Next();
		ASSERT_NE(door, nullptr);
		EXPECT_EQ(door->m_BotDist, c.bottom);
	}
}

TEST(Doors, ALightTagBrightensItsSectorsAsTheDoorOpens)
{
	// Room 2 (light 96, tag 9) borders the door (light 160): the door's light tag carries it from
	// its darkest neighbour toward its brightest as the opening grows, all the way when open.
	LoadedMap map(RowMap({{128, 0, 128, 0, 200}, {16, 0, 0, 5, 160}, {128, 0, 112, 9, 96}}));
	Sector &lit = map.sector(2);
	ASSERT_EQ(Special(map, Door_Open, 5, 64, 9), 1);
	map.Tick(1);
	EXPECT_EQ(lit.lightlevel, int(96 + 8.0 / 108 * 64)) << "an eighth-of-the-way step";
	map.Tick(6);
	EXPECT_GT(lit.lightlevel, 96 + 8.0 / 108 * 64);
	EXPECT_LT(lit.lightlevel, 160);
	map.Tick(7);
	EXPECT_EQ(lit.lightlevel, 160);
	EXPECT_EQ(map.sector(0).lightlevel, 200) << "untagged rooms keep their light";
}
