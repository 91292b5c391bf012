// The sprite table: the three fixed sprites, names compared in upper case on their first four
// characters, look-ups that do not add, and a table filled from outside (a savegame, a test).
#include <gtest/gtest.h>

#include <cstring>

#include "simulation/gamedata/actors/spritetable.h"

namespace
{
	TEST(SpriteTable, TheFixedSpritesComeFirstAndNamesAreFoundWithoutRegardToCase)
	{
		InitSpriteDefTable();
		ASSERT_EQ(SpriteDefTable.Size(), 3u);
		EXPECT_STREQ(SpriteDefTable[0].name, "TNT1");
		EXPECT_STREQ(SpriteDefTable[1].name, "----");
		EXPECT_STREQ(SpriteDefTable[2].name, "####");
		EXPECT_EQ(FindOrAddSprite("tnt1"), 0);
		EXPECT_EQ(FindOrAddSprite("####"), 2);

		const struct
		{
			const char *name;
			int index;
		} cases[] = {
		    {"TROO", 3}, {"troo", 3}, {"TrOoPer", 3}, {"POSS", 4}, {"PL", 5}, {"pl", 5},
		};
		for (const auto &c : cases)
		{
			EXPECT_EQ(FindOrAddSprite(c.name), c.index) << c.name;
		}
		EXPECT_STREQ(SpriteDefTable[5].name, "PL");
		EXPECT_EQ(SpriteDefTable[3].numframes, 0);
	}

	TEST(SpriteTable, ALookUpWithoutAddFindsNothingNewUntilAnAddAsks)
	{
		InitSpriteDefTable();
		EXPECT_EQ(FindOrAddSprite("SARG", false), -1);
		EXPECT_EQ(SpriteDefTable.Size(), 3u);
		EXPECT_EQ(FindOrAddSprite("SARG", true), 3);
		EXPECT_EQ(FindOrAddSprite("sarg", false), 3);
	}

	TEST(SpriteTable, ATableFilledFromOutsideIsFoundAsWell)
	{
		SpriteDefTable.Clear();
		for (const char *name : {"AAAA", "BBBB"})
		{
			FSpriteDef def = {};
			memcpy(def.name, name, 4);
			SpriteDefTable.Push(def);
		}
		EXPECT_EQ(FindOrAddSprite("BBBB", false), 1);
		EXPECT_EQ(FindOrAddSprite("CCCC"), 2);
		InitSpriteDefTable();
		EXPECT_EQ(FindOrAddSprite("BBBB", false), -1);
	}
} // namespace
