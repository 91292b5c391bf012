// FreeDM's first map with four bots for ten minutes of game time, from the tarvex program: the
// bots run about the map, pick up the Doom weapons lying there and kill with them, and the game
// runs to its end. A test mod's watcher, summoned at the first tic, prints every player each
// minute of its own clock.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const WatcherMod = R"(version "4.13"
class FreeDMWatcher : Actor
{
	int Age;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR +NOINTERACTION }
	override void Tick()
	{
		Age++;
		if (Age % 2100 != 0) return;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i] || players[i].mo == null) continue;
			let mo = players[i].mo;
			Console.Printf("minute %d p%d %d %d %s %d", Age / 2100, i, int(mo.pos.x), int(mo.pos.y),
				players[i].ReadyWeapon != null ? players[i].ReadyWeapon.GetClassName() : 'None',
				players[i].fragcount);
		}
	}
	States { Spawn: TNT1 A -1; Stop; }
}
)";

	TEST(FreeDMBotsBinary, FourBotsPlayTenMinutesWithTheDoomWeapons)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedm.wad"), "freedm.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_freedmbots_");
		std::filesystem::create_directories(home / "watcher");
		std::ofstream(home / "watcher/KSCRIPT") << WatcherMod;
		std::string bots;
		for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"})
			bots += std::string("{\n\tname \"") + name + "\"\n}\n";
		std::ofstream(home / ".config/tarvex/bots.cfg") << bots;
		// Summoning in a deathmatch is a cheat.
		// The summon reaches the game when its tic comes round, as far behind the console as the
		// local command builder is ahead of the game (up to 17 tics, by the machine's pace): the
		// quit waits long enough after it for the watcher's tenth minute.
		std::ofstream(home / "run.cfg") << "wait 1; summon FreeDMWatcher\nwait 21040; quit\n";
		const auto run =
		    testsupport::FProgramRun(
		        "-nosound -iwad freedm.wad -file watcher -deathmatch -rngseed 1 +sv_cheats 1 +sv_noexit 1 "
		        "+map MAP01 -bots Alpha Bravo Charlie Delta +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(300)
		        .Home(home)
		        .Run();
		ASSERT_EQ(run.Status, 0) << run.Output;
		for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"})
			EXPECT_NE(run.Output.find(std::string(name) + " joined the game"), std::string::npos) << name;

		// Each player's places and weapons, minute by minute.
		std::map<int, std::set<std::pair<int, int>>> places;
		std::map<int, std::set<std::string>> weapons;
		std::map<int, int> frags;
		int minutes = 0;
		std::istringstream in(run.Output);
		for (std::string line; std::getline(in, line);)
		{
			if (line.rfind("minute ", 0) != 0) continue;
			std::istringstream fields(line);
			std::string word, player, weapon;
			int minute = 0, x = 0, y = 0, fragcount = 0;
			fields >> word >> minute >> player >> x >> y >> weapon >> fragcount;
			const int n = std::stoi(player.substr(1));
			places[n].insert({x, y});
			weapons[n].insert(weapon);
			frags[n] = fragcount;
			minutes = std::max(minutes, minute);
		}
		EXPECT_EQ(minutes, 10) << run.Output;
		ASSERT_EQ(places.size(), 5u) << run.Output;
		for (int n = 1; n <= 4; n++)
		{
			// A bot that went about the map stood in more than one place at the minutes.
			EXPECT_GE(places[n].size(), 2u) << "bot " << n << "\n" << run.Output;
			// And it picked up something better than the pistol it was born with.
			bool better = false;
			for (const std::string &w : weapons[n])
				if (w != "Pistol" && w != "Fist" && w != "None") better = true;
			EXPECT_TRUE(better) << "bot " << n << "\n" << run.Output;
		}
		// Somebody was killed with a bot's weapon: the obituary names its owner ("... by Bravo's
		// minigun.").
		bool killed = false;
		for (const char *name : {"Alpha", "Bravo", "Charlie", "Delta"})
			if (run.Output.find(std::string(name) + "'s ") != std::string::npos) killed = true;
		EXPECT_TRUE(killed) << run.Output;
		// And the killer's frag count, as scripts read it, shows it at the end.
		int best = 0;
		for (const auto &[n, count] : frags)
			best = std::max(best, count);
		EXPECT_GE(best, 1) << run.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
