// The script VM's settings as the tarvex program keeps them from one run to the next: strict
// checking of script code, set once, still holds when the program starts again.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class SettingsBinary : public FModRunTest
	{
	};

	TEST_F(SettingsBinary, StrictCheckingSetOnceHoldsAtTheNextStart)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// A class defined twice is an error only under strict checking; otherwise the second
		// definition is renamed with a warning.
		Write("DECORATE", "actor TwiceDefined\n{\n}\nactor TwiceDefined\n{\n}\n");
		const std::string refused = "Tried to define class 'TwiceDefined' more than once.\n";
		const testsupport::FCommandResult strict = Run("-nosound -norun +strictdecorate 1");
		ASSERT_NE(strict.Output.find(refused), std::string::npos) << strict.Output;
		const testsupport::FCommandResult again = Run("-nosound -norun");
		EXPECT_NE(again.Output.find(refused), std::string::npos) << again.Output;
		EXPECT_EQ(again.Output.find("Renaming class"), std::string::npos) << again.Output;
	}
} // namespace
