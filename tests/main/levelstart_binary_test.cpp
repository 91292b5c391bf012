// The tarvex program starting games, entering and leaving levels with a small mod of its own:
// what the level takes from the CVars and its MAPINFO entry, the latched CVars a new game
// applies, the events a new game and a restored savegame send, the autosave a level may refuse,
// the deathmatch bots that stay for the intermission, and what the game ticker does between
// games: "recordmap", and the end of a game's music and level.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <cstdlib>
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
	override void UiTick() { if (gamestate == GS_FULLCONSOLE) Console.Printf("ui tick in the console"); }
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
			return testsupport::FProgramRun("-iwad freedoom2.wad -file mod " + args + " -exec run.cfg")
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
// players back without entering them again. The map, save and load ride the game's commands,
// which a slow machine may run many tics after the console line: each waits past them.
TEST_F(LevelStartBinary, ANewGameUnloadsTheOldLevelAndALoadEntersNobody)
{
	const testsupport::FCommandResult r =
	    Run({}, "-savedir saves +map MAP01",
	        "wait 3; map MAP02; wait 100; save s1; wait 100; load s1; wait 100; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "unloaded MAP01"), 1u) << r.Output;
	// The load enters MAP02 once more.
	ASSERT_EQ(testsupport::CountInOutput(r.Output, "MAP02 - Filtration Tunnels"), 2u) << r.Output;
	// Once for MAP01, once for MAP02; the load adds none.
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "entered 0"), 2u) << r.Output;
}

// At each level entry the players enter before the world is reported loaded.
TEST_F(LevelStartBinary, ThePlayersEnterBeforeTheWorldIsLoaded)
{
	const testsupport::FCommandResult r = Run({}, "+map MAP01", "wait 3; map MAP02; wait 100; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *map : {"MAP01", "MAP02"})
	{
		const size_t banner = r.Output.find(std::string(map) + " - ");
		ASSERT_NE(banner, std::string::npos) << map << "\n" << r.Output;
		const size_t entered = r.Output.find("entered 0", banner);
		const size_t loaded = r.Output.find(std::string("loaded ") + map + " gravity", banner);
		ASSERT_NE(loaded, std::string::npos) << map << "\n" << r.Output;
		EXPECT_LT(entered, loaded) << map << "\n" << r.Output;
	}
}

// The impact-decal counter of a level starts at 0: the marks shot into the last map's walls
// went with it and count against no limit of the next.
TEST_F(LevelStartBinary, ANewLevelCountsNoImpactDecalsOfTheLast)
{
	const testsupport::FCommandResult r = Run({}, "-nomonsters +map MAP01",
	                                          "wait 20; +attack\nwait 80; -attack\nwait 90; countdecals\n"
	                                          "wait 95; map MAP02\nwait 200; countdecals\nwait 210; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t shot = r.Output.find("MAP01: Counted ");
	ASSERT_NE(shot, std::string::npos) << r.Output;
	// The shots left marks on MAP01, counted there.
	EXPECT_NE(r.Output.compare(shot, 17, "MAP01: Counted 0 "), 0) << r.Output;
	EXPECT_NE(r.Output.find("MAP02: Counted 0 impact decals, level counter is at 0"), std::string::npos)
	    << r.Output;
}

// A new game opens on the view even when the automap was up in the last one.
TEST_F(LevelStartBinary, ANewGameStartsWithTheAutomapClosed)
{
	const std::string probe = R"(
class MapProbe : StaticEventHandler
{
	ui bool Shown;
	override void UiTick()
	{
		if (automapactive == Shown) return;
		Shown = automapactive;
		Console.Printf("automap %d on %s", Shown, level.MapName);
	}
}
)";
	const testsupport::FCommandResult r =
	    Run({{"KSCRIPT", probe}}, "+map MAP01", "wait 10; togglemap\nwait 30; map MAP02\nwait 120; quit",
	        ", \"MapProbe\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("automap 1 on MAP01"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("automap 0 on MAP02"), std::string::npos) << r.Output;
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

// Deathmatch bots are still players while the intermission shows the scores; they leave once it
// ends, to join the next level through the queue.
TEST_F(LevelStartBinary, DeathmatchBotsStayForTheIntermission)
{
	std::ofstream(Home / ".config/tarvex/bots.cfg") << "{\n\tname \"Bot1\"\n}\n{\n\tname \"Bot2\"\n}\n";
	const std::string exits =
	    "class Leaver : EventHandler\n{\n"
	    "\toverride void WorldTick() { if (Level.maptime == 70) Level.ExitLevel(0, false); }\n}\n";
	const testsupport::FCommandResult r =
	    Run({{"KSCRIPT", exits}}, "-deathmatch +map MAP01",
	        "wait 2; addbot Bot1; addbot Bot2; wait 150; echo scores; playerinfo; quit", ", \"Leaver\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t scores = r.Output.find("scores\n");
	ASSERT_NE(scores, std::string::npos) << r.Output;
	// Still the intermission: the next map has not begun.
	ASSERT_EQ(r.Output.find("MAP02 - "), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("1. Bot1", scores), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("2. Bot2", scores), std::string::npos) << r.Output;
}

// A bot of a cooperative game travels with its body: its mind is still a live thinker of the
// bots on the next map, not one destroyed with the bodies nobody claimed.
TEST_F(LevelStartBinary, ACoopBotTravelsWithItsMindToTheNextMap)
{
	std::ofstream(Home / ".config/tarvex/bots.cfg") << "{\n\tname \"Partner\"\n}\n";
	const std::string counter = R"(
class BotCount : EventHandler
{
	override void WorldTick()
	{
		if (Level.maptime != 10) return;
		int n = 0;
		let it = ThinkerIterator.Create("Thinker", 104);
		while (it.Next()) n++;
		Console.Printf("%s bot minds %d", Level.MapName, n);
	}
}
)";
	const testsupport::FCommandResult r =
	    Run({{"KSCRIPT", counter},
	         {"MAPINFO", "map MAP01 \"One\" { next = \"MAP02\" nointermission }\nmap MAP02 \"Two\" { }\n"}},
	        "-nosound +map MAP01", "wait 3; addbot Partner; wait 20; changemap MAP02; wait 60; quit",
	        ", \"BotCount\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("MAP01 bot minds 1\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("MAP02 bot minds 1\n"), std::string::npos) << r.Output;
}

// A map changed to by "changemap" is a jump, not a finish: the next cluster's text does not
// stand in the way and the map left is not marked visited, while a level's own exit shows the
// text.
TEST_F(LevelStartBinary, ChangemapShowsNoClusterTextAndMarksNothingVisited)
{
	const std::string leave =
	    "class Leave : StaticEventHandler\n{\n\toverride void NetworkProcess(ConsoleEvent e) "
	    "{ if (e.Name == \"leave\") Level.ExitLevel(0, false); }\n}\n";
	const std::string mapinfo = "cluster 1 { }\ncluster 2 { entertext = \"Welcome to two\" }\n"
	                            "map MAP01 \"One\" { next = \"MAP02\" cluster = 1 nointermission }\n"
	                            "map MAP02 \"Two\" { cluster = 2 }\n";
	struct
	{
		const char *How;
		bool Arrives;
	} cases[] = {{"changemap MAP02", true}, {"netevent leave", false}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.How);
		std::filesystem::remove_all(Home / "S");
		const testsupport::FCommandResult r =
		    Run({{"KSCRIPT", leave}, {"MAPINFO", mapinfo}}, "-nosound -savedir S +map MAP01",
		        std::string("wait 5; ") + c.How + "; wait 60; save s1; wait 5; quit", ", \"Leave\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The text screen waits for the player: the next map has not begun.
		EXPECT_EQ(r.Output.find("MAP02 - Two") != std::string::npos, c.Arrives) << r.Output;
		if (!c.Arrives) continue;
		const testsupport::FCommandResult globals =
		    testsupport::RunCommand("unzip -p '" + (Home / "S/s1.kds").string() + "' globals.json");
		EXPECT_NE(globals.Output.find("\"visited\":[]"), std::string::npos) << globals.Output;
	}
}

// "recordmap" starts a new game on its map into a demo, which "stop" writes; its refusals name
// what is wrong.
TEST_F(LevelStartBinary, RecordmapRecordsANewGameIntoADemo)
{
	const testsupport::FCommandResult r =
	    Run({}, "",
	        "wait 2; recordmap; recordmap rm1 NOSUCHMAP; recordmap rm1 MAP02; wait 40; stop; wait 5; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Usage: recordmap <filename> <map name> [coop|dm]\n"), std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("No map NOSUCHMAP\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("MAP02 - Filtration Tunnels"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Demo rm1.lmp recorded"), std::string::npos) << r.Output;
	ASSERT_TRUE(std::filesystem::exists(Home / "rm1.lmp")) << r.Output;

	// Played back, the demo enters the map it was recorded on.
	const testsupport::FCommandResult played = Run({}, "-timedemo rm1", "");
	EXPECT_NE(played.Output.find("MAP02 - Filtration Tunnels"), std::string::npos) << played.Output;
	EXPECT_NE(played.Output.find("timed "), std::string::npos) << played.Output;
}

// "endgame" leaves the level for the full console: the game's song stops with it, and the
// handlers' interface tic goes on there.
TEST_F(LevelStartBinary, EndgameStopsTheMusicAndTheInterfaceTicGoesOn)
{
	const testsupport::FCommandResult r =
	    Run({}, "+map MAP01", "wait 3; currentmusic; endgame; wait 5; echo after; currentmusic; quit");
	EXPECT_EQ(r.Status, 0) << r.Output;
	const size_t after = r.Output.find("after\n");
	ASSERT_NE(after, std::string::npos) << r.Output;
	EXPECT_LT(r.Output.find("Currently playing music"), after) << r.Output;
	EXPECT_NE(r.Output.find("Currently no music playing", after), std::string::npos) << r.Output;
	EXPECT_LT(r.Output.find("ui tick in the console"), after) << r.Output;
}

// Leaving a level ends its powers and, outside a hub, takes the keys, unless the level keeps the
// full inventory; the next level's resethealth and resetinventory (or sv_pistolstart) apply on
// arrival. The change of map is a game command, which a slow machine may run tics after the
// console's line: the quit waits well past it.
TEST_F(LevelStartBinary, LeavingALevelStripsPowersAndKeysAsTheLevelsSay)
{
	const std::string carry = R"(
class CarryProbe : EventHandler
{
	override void WorldTick()
	{
		let pawn = players[0].mo;
		if (pawn == null || level.maptime != 2) return;
		if (level.MapName ~== "MAP01")
		{
			pawn.GiveInventory("BlueCard", 1);
			pawn.GiveInventory("InvulnerabilitySphere", 1);
			pawn.GiveInventory("Shotgun", 1);
			pawn.A_SetHealth(50);
			return;
		}
		let w = players[0].ReadyWeapon;
		Console.Printf("arrived key %d power %d health %d shotgun %d ready %s", pawn.CountInv("BlueCard"),
			pawn.CountInv("PowerInvulnerable"), pawn.health, pawn.CountInv("Shotgun"), w ? w.GetClassName() : 'none');
	}
}
)";
	struct
	{
		const char *map01, *map02, *clusters, *args, *expected;
	} cases[] = {
	    {"", "", "", "", "arrived key 0 power 0 health 50 shotgun 1 ready Pistol\n"},
	    {"keepfullinventory", "", "", "", "arrived key 1 power 0 health 50 shotgun 1 ready Pistol\n"},
	    {"cluster = 1", "cluster = 1", "cluster 1 { hub }\n", "",
	     "arrived key 1 power 0 health 50 shotgun 1 ready Pistol\n"},
	    {"", "resethealth", "", "", "arrived key 0 power 0 health 100 shotgun 1 ready Pistol\n"},
	    {"", "resetinventory", "", "", "arrived key 0 power 0 health 50 shotgun 0 ready Pistol\n"},
	    {"", "", "", "+set sv_pistolstart 1 ", "arrived key 0 power 0 health 100 shotgun 0 ready Pistol\n"},
	};
	for (const auto &c : cases)
	{
		const std::string mapinfo = std::string(c.clusters) +
		                            "map MAP01 \"One\" { next = \"MAP02\" nointermission " + c.map01 +
		                            " }\nmap MAP02 \"Two\" { " + c.map02 + " }\n";
		const testsupport::FCommandResult r =
		    Run({{"KSCRIPT", carry}, {"MAPINFO", mapinfo}}, std::string("-nosound ") + c.args + "+map MAP01",
		        "wait 5; changemap MAP02; wait 100; quit", ", \"CarryProbe\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find(c.expected), std::string::npos) << mapinfo << r.Output;
	}
}

// A script that aborts while the command line's level starts, before the main loop has a game to
// end, ends the run as a failure that names the abort and the script's line.
TEST_F(LevelStartBinary, AScriptAbortAsTheFirstLevelStartsEndsTheRunWithItsCallChain)
{
	const std::string aborter = R"(
class AbortAtLoad : StaticEventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Actor nobody = null;
		nobody.health = 5;
	}
}
)";
	const testsupport::FCommandResult r =
	    Run({{"KSCRIPT", aborter}}, "+map MAP01", "wait 3; quit", ", \"AbortAtLoad\"");
	EXPECT_NE(r.Status, 0) << r.Output;
	const size_t message = r.Output.find("VM execution aborted: tried to write to address zero.");
	ASSERT_NE(message, std::string::npos) << r.Output;
	// Printed once to the console, then once more in the fatal report, each with the call chain.
	const size_t report = r.Output.find("VM execution aborted: tried to write to address zero.", message + 1);
	ASSERT_NE(report, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Called from AbortAtLoad.WorldLoaded at mod:kscript, line ", report),
	          std::string::npos)
	    << r.Output;
}

// A level that wants no intermission goes straight on to the next, unless sv_alwaystally asks for
// the tally after every level.
TEST_F(LevelStartBinary, AlwaysTallyShowsTheIntermissionALevelWouldSkip)
{
	const std::string mapinfo = "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n";
	const std::string script =
	    "class Leaver : EventHandler\n{\n"
	    "\toverride void WorldTick() { if (Level.maptime == 3 && Level.MapName == \"MAP01\") "
	    "Level.ExitLevel(0, false); }\n}\n"
	    "class TallyProbe : DoomStatusScreen\n{\n"
	    "\toverride void Start(WBStartStruct wbs) { Console.Printf(\"tally shown\"); "
	    "Super.Start(wbs); }\n}\n";
	for (const bool always : {false, true})
	{
		SCOPED_TRACE(always ? "always" : "as the level says");
		const testsupport::FCommandResult r =
		    Run({{"MAPINFO", mapinfo}, {"KSCRIPT", script}},
		        std::string("+sv_alwaystally ") + (always ? "1" : "0") + " +map MAP01", "wait 40; quit",
		        ", \"Leaver\" statscreen_single = \"TallyProbe\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("tally shown") != std::string::npos, always) << r.Output;
		EXPECT_EQ(r.Output.find("loaded MAP02") != std::string::npos, !always) << r.Output;
	}
}

// A level change that asks for no monsters (flag 4) enters the next level without them; the
// same change without the flag finds MAP02's monsters there. MAP01 skips its tally.
TEST_F(LevelStartBinary, ALevelChangeWithoutMonstersLeavesThemOffTheNextMap)
{
	for (const int flags : {0, 4})
	{
		SCOPED_TRACE(flags);
		const std::string script =
		    "class Leaver : EventHandler\n{\n"
		    "\toverride void WorldTick() { if (Level.maptime == 3 && Level.MapName == \"MAP01\") "
		    "Level.ChangeLevel(\"MAP02\", 0, " +
		    std::to_string(flags) +
		    "); }\n"
		    "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
		    "\t\tint n = 0;\n\t\tlet it = ThinkerIterator.Create(\"Actor\");\n\t\tActor a;\n"
		    "\t\twhile ((a = Actor(it.Next())) != null) if (a.bIsMonster) n++;\n"
		    "\t\tConsole.Printf(\"%s monsters %d\", Level.MapName, n);\n\t}\n}\n";
		const testsupport::FCommandResult r =
		    Run({{"MAPINFO", "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"}, {"KSCRIPT", script}},
		        "+map MAP01", "wait 40; quit", ", \"Leaver\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t at = r.Output.find("MAP02 monsters ");
		ASSERT_NE(at, std::string::npos) << r.Output;
		const int monsters = std::atoi(r.Output.c_str() + at + 15);
		if (flags == 0)
			EXPECT_GT(monsters, 0) << r.Output;
		else
			EXPECT_EQ(monsters, 0) << r.Output;
	}
}

// The player slots own the first network ids: the body a new game gives player 0 is entity 1, as
// the body a savegame brings back is, so a net event that names it finds the same object either way.
TEST_F(LevelStartBinary, APlayersBodyHoldsThePlayersNetworkIdInANewGameAndAfterALoad)
{
	const char *const netProbe = R"(
class NetIdProbe : StaticEventHandler
{
	override void NetworkProcess(ConsoleEvent e)
	{
		if (e.Name != "ids") return;
		let body = players[0].mo;
		Console.Printf("body id %d, entity 1 is the body: %d", body.GetNetworkID(), Object.GetNetworkEntity(1) == body);
	}
}
)";
	const testsupport::FCommandResult r =
	    Run({{"KSCRIPT", netProbe}}, "-savedir saves +map MAP01",
	        "wait 3; netevent ids; wait 3; save s1; wait 100; load s1; wait 100; netevent ids; wait 3; quit",
	        ", \"NetIdProbe\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "body id 1, entity 1 is the body: 1"), 2u) << r.Output;
}

// The skill a level change names, by the script's level change or by "changeskill", is the one the
// next level is set up with, not one that arrives as a server change a tic after it began.
TEST_F(LevelStartBinary, TheNextLevelIsSetUpWithTheSkillTheLevelChangeNamed)
{
	const struct
	{
		const char *What, *Exit, *Console;
	} cases[] = {
	    {"the level change's skill", "Level.ChangeLevel(\"MAP02\", 0, 0, 4);", "wait 40; quit"},
	    {"changeskill", "Level.ExitLevel(0, false);", "wait 2; changeskill 4; wait 40; quit"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.What);
		const std::string script = std::string("class SkillLeaver : EventHandler\n{\n"
		                                       "\toverride void WorldTick() { if (Level.maptime == 6 && "
		                                       "Level.MapName == \"MAP01\") ") +
		                           c.Exit +
		                           " }\n"
		                           "\toverride void WorldLoaded(WorldEvent e) { Console.Printf(\"%s at "
		                           "skill %d\", Level.MapName, skill); }\n}\n";
		const testsupport::FCommandResult r =
		    Run({{"MAPINFO", "map MAP01 \"One\" { next = \"MAP02\" nointermission }\n"}, {"KSCRIPT", script}},
		        "-skill 2 +map MAP01", c.Console, ", \"SkillLeaver\"");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("MAP01 at skill 1"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("MAP02 at skill 4"), std::string::npos) << r.Output;
	}
}
