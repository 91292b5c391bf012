// The intermission commands through the tarvex program: testfinale's messages, a text screen it
// starts running until the program quits, and a level's end into the fallback statistics screen.
#include <gtest/gtest.h>

#include <fstream>

#include "modrun.h"

namespace
{
	class IntermissionBinary : public FModRunTest
	{
	};
} // namespace

TEST_F(IntermissionBinary, TestfinaleNamesItsUsageAndRefusesLongLanguageIds)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run(
	    "+testfinale \"+testfinale C1TEXT x\" \"+testfinale C1TEXT abcd\" \"+testfinale NOSUCHLABEL\" +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Usage: testfinale stringlabel [langId]\n"), std::string::npos) << r.Output;
	const size_t first = r.Output.find("Language ID must be 2 or 3 characters\n");
	ASSERT_NE(first, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Language ID must be 2 or 3 characters\n", first + 1), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("Text does not exist\n"), std::string::npos) << r.Output;
}

TEST_F(IntermissionBinary, ATestfinaleTextScreenRunsUntilQuit)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	const testsupport::FCommandResult r = Run("+testfinale C1TEXT +wait 40 +quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Text does not exist"), std::string::npos) << r.Output;
}

TEST_F(IntermissionBinary, AnUnknownStatusScreenClassFallsBackAndTheLevelStillEnds)
{
	TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
	Write("mapinfo.txt", "gameinfo\n{\n\tstatscreen_single = \"Nope\"\n}\n");
	std::ofstream(Home / "exit.cfg") << "wait 20; special Exit_Normal 0\nwait 900; quit\n";
	const testsupport::FCommandResult r =
	    Run("+i_timescale 100000 +wi_autoadvance 1 +map MAP01 -exec exit.cfg");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Status screen class Nope not found - reverting to default\n"), std::string::npos)
	    << r.Output;
	// The fallback counted, advanced by itself and showed the banner: the next level began.
	EXPECT_NE(r.Output.find("MAP02 - Filtration Tunnels"), std::string::npos) << r.Output;
}
