// The intermission commands through the tarvex program: testfinale's messages, and a text screen
// it starts running until the program quits.
#include <gtest/gtest.h>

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
