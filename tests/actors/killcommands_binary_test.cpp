// The tarvex program with a monster class of a fixture folder on MAP01: the summon, kill and
// remove commands reach the running game (the class is known, a bare remove prints its usage,
// kill monsters goes out as a net command and the game runs on to its statistics and the quit),
// a summoned monster kills the player with its obituary, and the death events come before the
// dying thing is changed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// tarvex on freedoom2 MAP01 with a fixture folder holding `kscript`, running `config`.
	testsupport::FCommandResult RunWithFixture(const char *prefix, const std::string &kscript,
	                                           const std::string &config)
	{
		const std::filesystem::path home = testsupport::MakeHome(prefix);
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << kscript;
		std::ofstream(home / "run.cfg") << config;
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file fixture -nosound +map MAP01 -exec run.cfg")
		        .Home(home)
		        .Command();
		testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		return r;
	}
} // namespace

namespace
{
	TEST(KillCommandsBinary, BareRemovePrintsItsUsageAndKillMonstersRunsOn)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const testsupport::FCommandResult r = RunWithFixture(
		    "tarvex_kill_",
		    "version \"4.13\"\n"
		    "class TestBiter : Actor\n"
		    "{\n"
		    "\tDefault { Health 20; Radius 20; Height 56; Speed 8; HitObituary \"%o was bitten.\"; "
		    "+SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
		    "\tStates { Spawn: TROO A 10 A_Look; Loop; See: TROO A 3 A_Chase; Loop; }\n"
		    "}\n",
		    "wait 3; summon TestBiter; remove; kill monsters; wait 3; printstats; quit\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Usage: remove <actor class name>"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown actor"), std::string::npos) << r.Output;
	}

	// The summon arrives through the net command stream and puts the biter ahead of the player;
	// it takes the player from the script globals, whose array must step by the whole player
	// record (a wrong stride reads other players' bodies out of the first one's fields).
	TEST(KillCommandsBinary, ASummonedMonsterKillsThePlayerWithItsObituaryAndCountsInTheStatistics)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_obituary_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT")
		    << "version \"4.13\"\n"
		       "class TestBiter : Actor\n"
		       "{\n"
		       "\tDefault { Health 20; Radius 20; Height 56; Speed 8; MeleeRange 64; "
		       "HitObituary \"%o was bitten by a test biter.\"; +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
		       "\tStates\n"
		       "\t{\n"
		       "\tSpawn:\n"
		       "\t\tTROO A 1\n"
		       "\t\t{\n"
		       "\t\t\tfor (int i = 0; i < MAXPLAYERS; i++)\n"
		       "\t\t\t\tif (players[i].mo != null)\n"
		       "\t\t\t\t\tConsole.Printf(\"body of player %d, console player %d, in game %d\", i, "
		       "consoleplayer, playeringame[i]);\n"
		       "\t\t\ttarget = players[consoleplayer].mo;\n"
		       "\t\t}\n"
		       "\t\tGoto See;\n"
		       "\tSee: TROO A 3 A_Chase; Loop;\n"
		       "\tMelee: TROO A 4 A_CustomMeleeAttack(1000); Goto See;\n"
		       "\t}\n"
		       "}\n";
		// The builder runs ahead of the game at this clock, so the kill is given time to land.
		std::ofstream(home / "run.cfg")
		    << "wait 35; summon TestBiter; wait 600; kill monsters; wait 40; printstats; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file fixture -nosound +map MAP01 +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The spawn state runs again whenever the biter loses its dead target.
		for (int i = 1; i < 8; i++)
			EXPECT_EQ(r.Output.find("body of player " + std::to_string(i)), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("body of player 0, console player 0, in game 1"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("Player was bitten by a test biter."), std::string::npos) << r.Output;
		// Freedoom 2's MAP01 has 15 monsters; the summoned one counts as the 16th.
		EXPECT_NE(r.Output.find("16 monsters killed."), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("Level MAP01 - Kills: 16/16"), std::string::npos) << r.Output;
	}
} // namespace

namespace
{
	// `kill` and `remove` with a class name reach the game as net commands and are carried out:
	// two summoned biters are killed by name, and the clips MAP01 holds are removed and counted;
	// a name of no actor class is refused by both.
	TEST(KillCommandsBinary, KillAndRemoveByClassNameActOnThatClassAlone)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const testsupport::FCommandResult r = RunWithFixture(
		    "tarvex_killclass_",
		    "version \"4.13\"\n"
		    "class TestBiter : Actor\n"
		    "{\n"
		    "\tDefault { Health 20; Radius 16; Height 56; +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
		    "\tStates { Spawn: TROO A -1; Stop; }\n"
		    "}\n",
		    "wait 3; summon TestBiter; wait 3; summon TestBiter 180; wait 3; kill TestBiter; wait 3; "
		    "kill TestBiter; wait 3; remove Clip; wait 3; kill NoSuchThing; wait 3; remove NoSuchThing; "
		    "wait 3; quit\n");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Killed 2 monsters of type TestBiter."), std::string::npos) << r.Output;
		// The dead stay dead: a second kill finds nobody.
		EXPECT_NE(r.Output.find("Killed 0 monsters of type TestBiter."), std::string::npos) << r.Output;
		const size_t removed = r.Output.find("Removed ");
		ASSERT_NE(removed, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find(" actors of type Clip.", removed), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Removed 0 actors of type Clip."), std::string::npos) << r.Output;
		EXPECT_EQ(testsupport::CountInOutput(r.Output, "NoSuchThing is not an actor class."), 2u) << r.Output;
	}
} // namespace

namespace
{
	// An event handler hears a death before the dying thing is changed: it is still shootable,
	// not yet a corpse, and neither the level's nor the killer's count has grown yet; a player who
	// dies is still alive and solid when the handler hears of it.
	TEST(KillCommandsBinary, TheDeathEventsSeeTheThingBeforeItIsCountedAndMadeACorpse)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_deathevent_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << R"(version "4.13"
class DeathProbe : EventHandler
{
	Actor Victim;
	bool Reported;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 1 && mo != null)
		{
			Victim = Actor.Spawn("ZombieMan", mo.Vec3Angle(128, mo.angle));
			if (Victim != null) Victim.DamageMobj(null, mo, 1000, 'None');
		}
		else if (Victim != null && !Reported)
		{
			Reported = true;
			Console.Printf("death later shootable %d corpse %d kills %d killcount %d", Victim.bShootable,
				Victim.bCorpse, level.killed_monsters, players[0].killcount);
		}
	}
	override void PlayerDied(PlayerEvent e)
	{
		let p = players[e.PlayerNumber];
		Console.Printf("death of player %d state %d solid %d", e.PlayerNumber, p.playerstate,
			p.mo.bSolid);
	}
	override void WorldThingDied(WorldEvent e)
	{
		if (e.Thing != Victim) return;
		Console.Printf("death heard shootable %d corpse %d kills %d killcount %d", e.Thing.bShootable,
			e.Thing.bCorpse, level.killed_monsters, players[0].killcount);
	}
}
)";
		std::ofstream(home / "fixture/MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"DeathProbe\"\n}\n";
		std::ofstream(home / "run.cfg") << "wait 10; kill; wait 80; quit\n";
		const testsupport::FCommandResult r = testsupport::FixtureMap01Run("", home).Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("death heard shootable 1 corpse 0 kills 0 killcount 0"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("death later shootable 0 corpse 1 kills 1 killcount 1"), std::string::npos)
		    << r.Output;
		EXPECT_NE(r.Output.find("death of player 0 state 0 solid 1"), std::string::npos) << r.Output;
	}
} // namespace

namespace
{
	// A player's killing spree and multi-kill end with its death in a game with bots; alone, the
	// counts wait for the next body.
	TEST(KillCommandsBinary, DeathEndsTheSpreeAndMultiKillInAGameWithBots)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const struct
		{
			bool Bot;
			const char *Expected;
		} cases[] = {{true, "dead with spree 0 multi 0"}, {false, "dead with spree 7 multi 3"}};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Bot);
			const std::filesystem::path home = testsupport::MakeHome("tarvex_spreedeath_");
			std::filesystem::create_directories(home / "fixture");
			std::ofstream(home / "fixture/KSCRIPT") << R"(version "4.13"
class SpreeProbe : EventHandler
{
	bool Reported;
	override void WorldTick()
	{
		if (level.maptime == 60)
		{
			players[0].spreecount = 7;
			players[0].multicount = 3;
		}
		if (!Reported && players[0].playerstate == 1)
		{
			Reported = true;
			Console.Printf("dead with spree %d multi %d", players[0].spreecount, players[0].multicount);
		}
	}
}
)";
			std::ofstream(home / "fixture/MAPINFO")
			    << "gameinfo\n{\n\tAddEventHandlers = \"SpreeProbe\"\n}\n";
			std::filesystem::create_directories(home / ".config/tarvex");
			std::ofstream(home / ".config/tarvex/bots.cfg") << "{\n\tname Partner\n}\n";
			std::ofstream(home / "run.cfg")
			    << (c.Bot ? "wait 3; addbot; " : "") << "wait 80; kill; wait 40; quit\n";
			const testsupport::FCommandResult r = testsupport::FixtureMap01Run("", home).Run();
			std::filesystem::remove_all(home);
			EXPECT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find(c.Expected), std::string::npos) << r.Output;
		}
	}
} // namespace
