// DECORATE's named constants in the tarvex program: a name given twice is told once as the
// counted error of its scope, and the constant turned away leaves no other message behind.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class DecorateConstantsBinary : public FModRunTest
	{
	};

	TEST_F(DecorateConstantsBinary, ANameGivenTwiceIsOnlyTheCountedError)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(const int FixtureTwice = 1;
const int FixtureTwice = 2;
enum { FixtureTwice };
Actor FixtureConstants
{
	const int FixtureInside = 1;
	const int FixtureInside = 2;
}
)");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 0) << r.Output;
		for (const char *told :
		     {"\"mod:decorate\" line 2:\n'FixtureTwice' is already defined in 'Global'.",
		      "\"mod:decorate\" line 3:\n'FixtureTwice' is already defined in 'Global'.",
		      "\"mod:decorate\" line 7:\n'FixtureInside' is already defined in 'FixtureConstants'.",
		      "3 errors while parsing DECORATE scripts"})
			EXPECT_NE(r.Output.find(told), std::string::npos) << told << "\n" << r.Output;
		EXPECT_EQ(r.Output.find("freed outside the GC"), std::string::npos) << r.Output;
	}
} // namespace
