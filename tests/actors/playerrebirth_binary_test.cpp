// A dead player's way back, from the tarvex program: the console's `kill` makes the player's
// body die by its own hand, and use held from then on asks for a new body once the second after
// the death is over. In single player the level starts again with a fresh player; with
// single-player respawning the player is reborn in place of the corpse, in the same level. A
// fixture pawn class reports its death and the tic of its request, an event handler the level
// loads and the spawns; nothing depends on the tic at which a console command lands.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	const char *const RebirthMod = R"(version "4.13"
class RebirthMarine : DoomPlayer
{
	int FirstDeadTic;
	// The body dies during the thinkers of a tic after its own think: its first dead think is
	// the tic after the death.
	override void DeathThink()
	{
		if (FirstDeadTic == 0) FirstDeadTic = level.time;
		Super.DeathThink();
		if (player.playerstate == PST_REBORN)
			Console.Printf("rebirth asked %d tics after the death", level.time - FirstDeadTic + 1);
	}
}
class RebirthWatcher : EventHandler
{
	override void WorldLoaded(WorldEvent e)
	{
		Console.Printf("rebirth level %s declared %d", level.MapName,
			CVar.FindCVar("sv_singleplayerrespawn") != null);
	}
	override void PlayerSpawned(PlayerEvent e)
	{
		Console.Printf("rebirth spawned health %d", players[e.PlayerNumber].mo.health);
	}
	override void PlayerRespawned(PlayerEvent e)
	{
		Console.Printf("rebirth respawned health %d corpses %d", players[e.PlayerNumber].mo.health,
			Corpses());
	}
	override void PlayerDied(PlayerEvent e)
	{
		Console.Printf("rebirth died %d", players[e.PlayerNumber].mo.health <= 0);
	}
	int Corpses()
	{
		int n = 0;
		let it = ThinkerIterator.Create("PlayerPawn");
		Actor mo;
		while ((mo = Actor(it.Next())) != null)
			if (mo.health <= 0) n++;
		return n;
	}
}
)";

	// Runs tarvex on Freedoom 2's MAP01 from the home folder `home` with `args` and the console
	// script run.cfg, then removes the folder.
	testsupport::FCommandResult RunFromHome(const std::filesystem::path &home, const std::string &args)
	{
		const std::string cmd = testsupport::FProgramRun("-iwad freedoom2.wad -nosound -nomonsters " + args +
		                                                 " +map MAP01 +i_timescale 100000 -exec run.cfg")
		                            .TimeLimit(120)
		                            .Home(home)
		                            .Command();
		testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		return r;
	}

	// The lines of `output` that `keep` accepts, in order.
	template <typename Keep> std::vector<std::string> LinesWhere(const std::string &output, Keep keep)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (keep(line)) lines.push_back(line);
		return lines;
	}

	struct FRebirthCase
	{
		const char *Name;
		const char *Settings;
		std::vector<std::string> Lines; // the "rebirth " lines, in order
	};

	class PlayerRebirthBinary : public ::testing::TestWithParam<FRebirthCase>
	{
	};

	TEST_P(PlayerRebirthBinary, KillThenUseBringsAFreshPlayer)
	{
		const FRebirthCase &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_rebirth_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << RebirthMod;
		std::ofstream(home / "fixture/MAPINFO")
		    << "gameinfo\n{\n\tplayerclasses = \"RebirthMarine\"\n\tAddEventHandlers = "
		       "\"RebirthWatcher\"\n}\n";
		// Use is held from the suicide on, so the request comes at the first tic it may.
		std::ofstream(home / "run.cfg") << "wait 20; kill; +use; wait 120; -use; wait 60; quit\n";
		const testsupport::FCommandResult r = RunFromHome(home, "-file fixture " + std::string(c.Settings));
		EXPECT_EQ(r.Status, 0) << r.Output;
		const std::vector<std::string> lines =
		    LinesWhere(r.Output, [](const std::string &line) { return line.rfind("rebirth ", 0) == 0; });
		EXPECT_EQ(lines, c.Lines) << r.Output;
		// The obituary of a death by one's own hand.
		EXPECT_NE(r.Output.find("Player brought about his own downfall."), std::string::npos) << r.Output;
	}

	// A death reloads the last savegame of the game being played: once a new game has begun, the
	// old game's savegame is no longer it, and the death starts the new game's level again.
	TEST(PlayerRebirthGame, ADeathInANewGameStartsItsLevelAgainNotTheOldGamesSavegame)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_rebirth_");
		std::ofstream(home / "run.cfg")
		    << "wait 10; save s1; wait 20; map MAP02; wait 20; kill; +use; wait 60; -use; wait 5; quit\n";
		const testsupport::FCommandResult r = RunFromHome(home, "");
		EXPECT_EQ(r.Status, 0) << r.Output;
		// The levels entered, in order, and where the save and the death came among them.
		const std::vector<std::string> events =
		    LinesWhere(r.Output,
		               [](const std::string &line)
		               {
			               return line.rfind("MAP0", 0) == 0 || line == "Game saved." ||
			                      line == "Player brought about his own downfall.";
		               });
		const std::vector<std::string> expected = {
		    "MAP01 - Hydroelectric Plant", "Game saved.", "MAP02 - Filtration Tunnels",
		    "Player brought about his own downfall.", "MAP02 - Filtration Tunnels"};
		EXPECT_EQ(events, expected) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(
	    Deaths, PlayerRebirthBinary,
	    ::testing::Values(FRebirthCase{"SinglePlayerStartsTheLevelAgain",
	                                   "",
	                                   {"rebirth spawned health 100", "rebirth level MAP01 declared 1",
	                                    "rebirth died 1", "rebirth asked 35 tics after the death",
	                                    "rebirth spawned health 100", "rebirth level MAP01 declared 1"}},
	                      FRebirthCase{"SinglePlayerRespawnRebirthsInTheSameLevel",
	                                   "+set sv_singleplayerrespawn 1",
	                                   {"rebirth spawned health 100", "rebirth level MAP01 declared 1",
	                                    "rebirth died 1", "rebirth asked 35 tics after the death",
	                                    "rebirth respawned health 100 corpses 1"}}),
	    [](const ::testing::TestParamInfo<FRebirthCase> &info) { return std::string(info.param.Name); });
} // namespace
