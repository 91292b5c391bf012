// The ACS console commands: scriptstat's list of running scripts, acsprofile's tables with their
// sort columns, limits, clearing and usage lines, and the "ACS" statistics page.
#include <gtest/gtest.h>

#include <string>

#include "acstest_helpers.h"
#include "framework/utility/stats.h"

namespace
{
	using acstest::Count;
	using acstest::FAcsMap;

	// Script 1 ends in its first tic and "Korva" is closed, so after one tic the sleeping script 2
	// is alone in the run list. The profile test counts these p-codes, so adding or removing one
	// changes its expected rows.
	const char *const Source =
	    "function Twice args 1 return\n LoadLocal 0\n PushWord 2\n Multiply\n ReturnWithValue\n"
	    "script 1 open\n PushWord 3\n CallModuleFunction 0\n PopValue\n EndScript\n"
	    "script 2 open\n SleepImm 100\n EndScript\n"
	    "script \"Korva\" closed\n EndScript\n";

	// Points the console commands at the test's level. Declare it after the map, so that it is
	// destroyed first and the global pointer is cleared while the level still exists.
	struct FCurrent
	{
		explicit FCurrent(FLevelLocals *level) { CurrentLevel = level; }
		~FCurrent() { CurrentLevel = nullptr; }
	};
} // namespace

TEST(AcsCommands, ScriptStatListsTheRunListWithStates)
{
	FAcsMap map(Source);
	FCurrent current(map.get());
	map.Tick();
	EXPECT_EQ(ObjTest::RunCommand("scriptstat"), "Script status for MAP01\nscript 2: Delayed\n");
}

TEST(AcsCommands, ScriptStatWithoutAThinkerSaysSo)
{
	FAcsMap map("");
	FCurrent current(map.get());
	EXPECT_EQ(ObjTest::RunCommand("scriptstat"), "Script status for MAP01\nNo scripts are running.\n");
}

TEST(AcsCommands, AcsProfileTablesSortLimitAndClear)
{
	FAcsMap map(Source);
	FCurrent current(map.get());
	map.Tick();
	const std::string table = ObjTest::RunCommand("acsprofile");
	EXPECT_EQ(table.find("ACS profile for MAP01\n\034ITop 10 scripts:\n\034KModule       script"), 0u)
	    << table;
	// Script 1 counts its four p-codes and the function's four; "Korva" never ran and is left
	// out.
	auto row = [](const char *name, int count)
	{
		char text[128];
		// With a single run the total, least, greatest and average are the same number, so one
		// count fills four columns and the run count is 1.
		snprintf(text, sizeof(text), "%-12.12s %-20.20s%11d%8d%8d%8d%8d\n", "BEHAVIOR", name, count, 1, count,
		         count, count);
		return std::string(text);
	};
	EXPECT_NE(table.find(row("1", 8)), std::string::npos) << table;
	EXPECT_NE(table.find(row("Twice", 4)), std::string::npos) << table;
	EXPECT_EQ(Count(table, "\"Korva\""), 0u) << table;
	EXPECT_EQ(Count(ObjTest::RunCommand("acsprofile -1 runs"), "All scripts:"), 1u);
	// The limit may be written in hexadecimal, 0x10 being 16. A column name may be shortened while
	// it stays unique: "mi" can only be min, but "m" fits both min and max and is refused below.
	EXPECT_EQ(Count(ObjTest::RunCommand("acsprofile 0x10 mi"), "Top 16 scripts:"), 1u);
	const std::string usage = ObjTest::RunCommand("acsprofile m");
	EXPECT_EQ(usage,
	          "ACS profile for MAP01\nUnknown option 'm'\nacsprofile clear : Reset profiling information\n"
	          "acsprofile [total|min|max|avg|runs] [<limit>]\n");
	EXPECT_EQ(ObjTest::RunCommand("acsprofile clear"), "ACS profile for MAP01\n");
	// A cleared minimum is the largest unsigned value, so that a later run's count can fall below
	// it.
	EXPECT_EQ(map.Modules()->GetModule(0)->Scripts[0].Profile.MinInstr, 0xFFFFFFFFu);
	EXPECT_EQ(Count(ObjTest::RunCommand("acsprofile"), "BEHAVIOR "), 0u);
}

TEST(AcsCommands, TheStatisticsPageShowsTheScriptTime)
{
	FStat *page = FStat::Find("ACS");
	ASSERT_NE(page, nullptr);
	EXPECT_EQ(std::string(page->GetText().GetText()).find("ACS time: "), 0u);
}
