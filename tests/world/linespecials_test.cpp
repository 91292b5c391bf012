// The line-special table: lookups by name and number, argument counts, and a dispatch that never
// runs anything outside the table.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "simulation/world/linespecials.h"

TEST(LineSpecials, NamesAreFoundWithoutRegardToCase)
{
	struct Case
	{
		const char *name;
		int number, minArgs, maxArgs;
	} cases[] = {
	    {"door_open", 11, 2, 3},           {"DOOR_OPEN", 11, 2, 3},
	    {"TeleportSpecial", 70, 1, 3},     {"teleport", 70, 1, 3},
	    {"Polyobj_StartLine", 1, -1, -1},  {"Line_Horizon", 9, -1, 0},
	    {"Line_QuickPortal", 301, -1, -1}, {"Generic_CrusherDist", 284, 5, 5},
	    {"ACS_Execute", 80, 1, 5},
	};
	for (const Case &c : cases)
	{
		// No row expects 99, so an output that the lookup forgets to write shows up as a mismatch.
		int minArgs = 99, maxArgs = 99;
		EXPECT_EQ(FindLineSpecialByName(c.name, &minArgs, &maxArgs), c.number) << c.name;
		EXPECT_EQ(minArgs, c.minArgs) << c.name;
		EXPECT_EQ(maxArgs, c.maxArgs) << c.name;
	}
	// Two different values show that a failed lookup leaves both outputs as they were.
	int minArgs = 99, maxArgs = 98;
	EXPECT_EQ(FindLineSpecialByName("No_Such_Special", &minArgs, &maxArgs), 0);
	EXPECT_EQ(minArgs, 99);
	EXPECT_EQ(maxArgs, 98);
	EXPECT_EQ(FindLineSpecialByName("Door_Close"), 10); // outputs may be null
}

TEST(LineSpecials, EveryRecordIsFoundByItsNameAndItsNumber)
{
	// Called first so that the test does not depend on an earlier one having set up the table.
	InitLineSpecials();
	std::set<int> numbers;
	for (const FLineSpecial &special : LineSpecialNames)
	{
		// The insertion reports false for a number that is already in the set, which catches two
		// records sharing one.
		EXPECT_TRUE(numbers.insert(special.number).second) << special.name;
		EXPECT_EQ(FindLineSpecialByName(special.name), special.number) << special.name;
		// Compares addresses: the lookup must return the table's own record, so the loop has to
		// take it by reference.
		EXPECT_EQ(GetLineSpecialInfo(special.number), &special) << special.name;
		EXPECT_LE(special.map_args, 5) << special.name;
	}
	// Strictly rising order without regard to case also rules out two names that differ only in
	// case.
	for (int i = 1; i < NUM_LINE_SPECIAL_NAMES; i++)
		EXPECT_LT(strcasecmp(LineSpecialNames[i - 1].name, LineSpecialNames[i].name), 0);
	EXPECT_EQ(GetMaxLineSpecial(), 301);
}

TEST(LineSpecials, NumbersWithoutARecordHaveNoInfo)
{
	// Covers gaps within the table, 302 just past the highest number, and values far outside on
	// both sides.
	for (int number : {0, 108, 141, 149, 167, 285, 300, 302, 400, -1})
		EXPECT_EQ(GetLineSpecialInfo(number), nullptr) << number;
	const FLineSpecial *portal = GetLineSpecialInfo(301);
	ASSERT_NE(portal, nullptr);
	EXPECT_STREQ(portal->name, "Line_QuickPortal");
	EXPECT_EQ(portal->map_args, 1);
}

TEST(LineSpecials, DispatchRunsOnlyNumbersOfTheTable)
{
	// Even a number without a record needs a function in its slot, and the assertion stops the
	// test before the dispatch below could meet an empty one.
	for (int special = 0; special < NUM_LINE_SPECIALS; special++)
		ASSERT_NE(LineSpecials[special], nullptr) << special;
	// Numbers outside the table, and numbers whose family is not built, take no effect.
	for (int special : {-1, 0, 1, 80, 284, 285, 301, INT32_MIN})
		EXPECT_EQ(ExecuteSpecial(nullptr, special, nullptr, nullptr, false, 1, 2, 3, 4, 5), 0) << special;
}
