// DECORATE state blocks in the tarvex program: a NODELAY that stands on a later state than the
// first after "Spawn:" is told as a warning, and the class loads and plays without the flag; a
// float constant that DECORATE's own int conversions narrow is truncated without a warning.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"

namespace
{
	class DecorateStatesBinary : public FModRunTest
	{
	};

	TEST_F(DecorateStatesBinary, ALateNoDelayIsAWarningAndTheClassPlays)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(Actor FixtureLateNoDelay
{
	States
	{
	Spawn:
		TNT1 A 1 NoDelay
		TNT1 A 1 NoDelay A_Log("fixture late state ran")
		Stop
	}
}
)");
		Write("KSCRIPT", R"(version "4.13"
class FixtureNoDelayProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		let d = GetDefaultByType("FixtureLateNoDelay");
		Console.Printf("fixture nodelay %d %d", d.SpawnState.bNoDelay, d.SpawnState.NextState.bNoDelay);
		Actor.Spawn("FixtureLateNoDelay", (0, 0, 0));
	}
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureNoDelayProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(
		    r.Output.find("Script warning, \"mod:decorate\" line 7:\nNODELAY may only be used immediately "
		                  "after Spawn:\n"),
		    std::string::npos)
		    << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture nodelay 1 0\n"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("fixture late state ran\n"), std::string::npos) << r.Output;
	}
	// int(...), an int argument and a line-special argument truncate a float constant silently;
	// an assignment of one to an int variable still warns, once, at its own line.
	TEST_F(DecorateStatesBinary, DecorateIntConversionsTruncateConstantsWithoutAWarning)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		Write("DECORATE", R"(Actor FixtureNarrowing
{
	var int user_kept;
	States
	{
	Spawn:
		TNT1 A 1
		TNT1 A 1 A_LogInt(int(3.9))
		TNT1 A 1 A_LogInt(2.7)
		TNT1 A 1 Light_ChangeToValue(9999, 1.5)
		TNT1 A 1 { user_kept = 5.5; A_LogInt(user_kept + 40); }
		Stop
	}
}
)");
		Write("KSCRIPT", R"(version "4.13"
class FixtureNarrowingProbe : EventHandler
{
	override void WorldLoaded(WorldEvent e) { Actor.Spawn("FixtureNarrowing", (0, 0, 0)); }
}
)");
		Write("MAPINFO", "gameinfo\n{\n\taddeventhandlers = \"FixtureNarrowingProbe\"\n}\n");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "Truncation of floating point constant"), 1u)
		    << r.Output;
		EXPECT_NE(r.Output.find("Script warning, \"mod:decorate\" line 11:\nTruncation of floating point "
		                        "constant 5.500000"),
		          std::string::npos)
		    << r.Output;
		const size_t three = r.Output.find("\n3\n");
		ASSERT_NE(three, std::string::npos) << r.Output;
		const size_t two = r.Output.find("\n2\n", three);
		ASSERT_NE(two, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("\n45\n", two), std::string::npos) << r.Output;
	}
} // namespace
