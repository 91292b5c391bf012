// DECORATE actor definitions in the tarvex program: a class defined twice in one lump is renamed
// with a warning, and a third definition stops the load with one error at its line.
#include <gtest/gtest.h>

#include <string>

#include "modrun.h"

namespace
{
	class DecorateActorsBinary : public FModRunTest
	{
	};

	TEST_F(DecorateActorsBinary, AThirdDefinitionInOneLumpIsOneErrorAtItsLine)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", "Actor FixtureThrice {}\nActor FixtureThrice {}\nActor FixtureThrice {}\n");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_NE(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find("Script warning, \"mod:decorate\" line 2:\nTried to define class 'FixtureThrice' "
		                  "more than once. Renaming class to 'FixtureThrice@mod@decorate'"),
		    std::string::npos)
		    << r.Output;
		EXPECT_NE(
		    r.Output.find("Script error, \"mod:decorate\" line 3:\nTried to define class 'FixtureThrice' "
		                  "more than twice in the same file."),
		    std::string::npos)
		    << r.Output;
		// One header only: the report's own, not a second one around it.
		EXPECT_EQ(r.Output.find("Script error"), r.Output.rfind("Script error")) << r.Output;
	}
} // namespace
