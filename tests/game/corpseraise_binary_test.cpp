// The arch-vile of the Doom game raises a corpse, from the tarvex program: on a map without its
// own monsters a summoned zombie and an arch-vile set on the (god-mode) player; the vile's fire
// kills the zombie beside the player and its chase brings the corpse back, again and again. A
// test mod's watcher prints the zombie's state every second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const RaiseWatcherMod = R"(version "4.13"
class TestRaiseWatcher : Actor
{
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR }
	States
	{
	Spawn:
		TNT1 A 35
		{
			int alive = 0, dead = 0;
			let it = ThinkerIterator.Create("Actor");
			Actor mo;
			while ((mo = Actor(it.Next())) != null)
			{
				if (mo.GetClassName() == 'Archvile' && mo.target == null)
				{
					mo.target = players[consoleplayer].mo;
					mo.SetState(mo.SeeState);
				}
				if (mo.GetClassName() != 'ZombieMan') continue;
				if (mo.health > 0) alive++; else dead++;
			}
			Console.Printf("zombies alive %d dead %d", alive, dead);
		}
		Loop;
	}
}
)";

	TEST(CorpseRaiseBinary, TheArchvileRaisesTheZombieItsFireKilled)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testhome::Make("tarvex_raise_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << RaiseWatcherMod;
		std::ofstream(home / "run.cfg")
		    << "god; wait 20; summon ZombieMan; wait 15; summon TestRaiseWatcher; wait 40; summon Archvile; "
		       "wait 700; quit\n";
		const std::string cmd =
		    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
		    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 120 '" TARVEX_BINARY
		    "' -iwad freedoom2.wad -file fixture -nosound -nomonsters -rngseed 1 +map MAP01 "
		    "+i_timescale 100000 -exec run.cfg 2>&1";
		const commandrun::FCommandResult r = commandrun::Run(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t died = r.Output.find("zombies alive 0 dead 1");
		ASSERT_NE(died, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("zombies alive 1 dead 0", died), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("zombies alive 0 dead 0"), std::string::npos) << r.Output;
	}
} // namespace
