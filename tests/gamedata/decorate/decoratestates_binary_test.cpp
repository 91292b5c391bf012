// DECORATE state blocks in the tarvex program: a NODELAY that stands on a later state than the
// first after "Spawn:" is told as a warning, and the class loads and plays without the flag.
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
} // namespace
