// The tarvex program starting games and entering levels with a small mod of its own: what the
// level takes from the CVars and its MAPINFO entry, the latched CVars a new game applies, the
// events a new game and a restored savegame send, and the autosave a level may refuse.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace
{
	// A handler that reports the level's entry and the events a mod hears.
	const char *const Probe = R"(version "4.13"
class StartProbe : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("loaded %s gravity %.1f aircontrol %.3f", Level.MapName, Level.gravity, Level.aircontrol);
	}
	override void WorldUnloaded(WorldEvent e) { Console.Printf("unloaded %s", Level.MapName); }
	override void PlayerEntered(PlayerEvent e) { Console.Printf("entered %d", e.PlayerNumber); }
}
)";

	class LevelStartBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = testsupport::MakeHome("tarvex_levelstart_");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		// Runs tarvex on freedoom2.wad with the mod folder of `lumps` (the probe handler, and the
		// `handlers` list after it, added to a MAPINFO's game info), `args` and the console lines
		// of `script`.
		testsupport::FCommandResult Run(std::map<std::string, std::string> lumps, const std::string &args,
		                                const std::string &script, const std::string &handlers = "")
		{
			std::filesystem::create_directories(Home / "mod");
			lumps["KSCRIPT"] = Probe + lumps["KSCRIPT"];
			lumps["MAPINFO"] =
			    "gameinfo { AddEventHandlers = \"StartProbe\"" + handlers + " }\n" + lumps["MAPINFO"];
			for (const auto &[name, text] : lumps)
				std::ofstream(Home / "mod" / name) << text;
			std::ofstream(Home / "run.cfg") << script << "\n";
			return testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod " + args +
			                                " -exec run.cfg")
			    .Home(Home)
			    .Run();
		}
	};
} // namespace

// The level's gravity and air control come from sv_gravity and sv_aircontrol at every entry, so
// a value set before one map is still there at the next.
TEST_F(LevelStartBinary, EachLevelTakesGravityAndAirControlFromTheirCVars)
{
	const testsupport::FCommandResult r =
	    Run({}, "+set sv_gravity 100 +set sv_aircontrol 0.5 +map MAP01", "wait 3; map MAP02; wait 3; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("loaded MAP01 gravity 100.0 aircontrol 0.500"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("loaded MAP02 gravity 100.0 aircontrol 0.500"), std::string::npos) << r.Output;
}

// A latched CVar keeps its value until the next game starts, then takes the latched one.
TEST_F(LevelStartBinary, ALatchedCVarChangesWithTheNextGame)
{
	const testsupport::FCommandResult r =
	    Run({{"CVARINFO", "server latch int test_latch = 1;\n"}}, "+map MAP01",
	        "wait 3; set test_latch 5; test_latch; map MAP02; wait 3; test_latch; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t latched = r.Output.find("will be changed for next game");
	ASSERT_NE(latched, std::string::npos) << r.Output;
	const size_t before = r.Output.find("\"test_latch\" is \"1\"", latched);
	const size_t after = r.Output.find("\"test_latch\" is \"5\"", latched);
	EXPECT_NE(before, std::string::npos) << r.Output;
	EXPECT_NE(after, std::string::npos) << r.Output;
	EXPECT_LT(before, after) << r.Output;
}

// MAPINFO "teamplayon" and "teamplayoff" set the teamplay CVar whenever their level is entered.
TEST_F(LevelStartBinary, TeamplayFollowsTheLevelsMapinfoFlags)
{
	const testsupport::FCommandResult r =
	    Run({{"MAPINFO", "map MAP01 \"Team on\" { teamplayon }\nmap MAP02 \"Team off\" { teamplayoff }\n"}},
	        "+map MAP01", "wait 3; teamplay; map MAP02; wait 3; teamplay; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t on = r.Output.find("\"teamplay\" is \"true\"");
	ASSERT_NE(on, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\"teamplay\" is \"false\"", on), std::string::npos) << r.Output;
}

// A new game tells the handlers that the old game's level went; a restored savegame brings its
// players back without entering them again.
TEST_F(LevelStartBinary, ANewGameUnloadsTheOldLevelAndALoadEntersNobody)
{
	const testsupport::FCommandResult r =
	    Run({}, "-savedir saves +map MAP01",
	        "wait 3; map MAP02; wait 3; save s1; wait 10; load s1; wait 10; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "unloaded MAP01"), 1u) << r.Output;
	// The load enters MAP02 once more.
	ASSERT_EQ(testsupport::CountInOutput(r.Output, "MAP02 - Filtration Tunnels"), 2u) << r.Output;
	// Once for MAP01, once for MAP02; the load adds none.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "entered 0"), 2u) << r.Output;
}

// A level marked "noautosaveonenter" is entered without the autosave that its neighbour gets.
TEST_F(LevelStartBinary, ALevelMayRefuseTheAutosaveOnEntry)
{
	const std::string mapinfo = "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"
	                            "map MAP02 \"Two\" { next = \"MAP03\" nointermission noautosaveonenter }\n"
	                            "map MAP03 \"Three\" { nointermission }\n";
	// The exits come from the game's own tics, so the console's wait, in game tics too, outlasts
	// them on any machine.
	const std::string exits =
	    "class Leaver : EventHandler\n{\n"
	    "\toverride void WorldTick() { if (Level.maptime == 3 && Level.MapName != \"MAP03\") "
	    "Level.ExitLevel(0, false); if (Level.maptime == 5 && Level.MapName == \"MAP03\") "
	    "Console.Printf(\"settled\"); }\n}\n";
	const testsupport::FCommandResult r =
	    Run({{"MAPINFO", mapinfo}, {"KSCRIPT", exits}}, "-savedir saves +set autosave 1 +map MAP01",
	        "wait 150; quit", ", \"Leaver\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("settled"), std::string::npos) << r.Output;
	const auto saves = Home / "saves";
	int count = 0;
	if (std::filesystem::exists(saves))
		for (const auto &entry : std::filesystem::recursive_directory_iterator(saves))
			if (entry.path().filename().string().rfind("auto", 0) == 0) count++;
	// MAP03's entry alone.
	EXPECT_EQ(count, 1) << r.Output;
}
