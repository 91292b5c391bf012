// The arch-vile of the Doom game raises a corpse, from the tarvex program: on a map without its
// own monsters a test mod's watcher brings a zombie and an arch-vile set on the (god-mode)
// player; the vile's fire kills the zombie beside the player and its chase brings the corpse
// back, again and again. The watcher prints the zombie's state every second.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The watcher brings the zombie and, 40 tics later, the vile on its own clock, so nothing
	// depends on when the console's summon reached the game.
	const char *const RaiseWatcherMod = R"(version "4.13"
class TestRaiseWatcher : Actor
{
	int Age;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR }
	override void Tick()
	{
		Super.Tick();
		Age++;
		let mo = players[consoleplayer].mo;
		if (mo == null) return;
		Vector3 ahead = (cos(mo.angle), sin(mo.angle), 0);
		if (Age == 1) Spawn("ZombieMan", mo.pos + ahead * 96, ALLOW_REPLACE);
		if (Age == 40)
		{
			let vile = Spawn("Archvile", mo.pos + ahead * 192, ALLOW_REPLACE);
			if (vile != null)
			{
				vile.target = mo;
				vile.SetState(vile.SeeState);
			}
		}
		if (Age % 35 != 0) return;
		int alive = 0, dead = 0;
		let it = ThinkerIterator.Create("ZombieMan");
		Actor zombie;
		while ((zombie = Actor(it.Next())) != null)
		{
			if (zombie.health > 0) alive++; else dead++;
		}
		Console.Printf("zombies alive %d dead %d", alive, dead);
	}
	States { Spawn: TNT1 A -1; Stop; }
}
)";

	TEST(CorpseRaiseBinary, TheArchvileRaisesTheZombieItsFireKilled)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_raise_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << RaiseWatcherMod;
		std::ofstream(home / "run.cfg") << "god; wait 20; summon TestRaiseWatcher; wait 800; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file fixture -nosound -nomonsters -rngseed 1 +map "
		                             "MAP01 +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t died = r.Output.find("zombies alive 0 dead 1");
		ASSERT_NE(died, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("zombies alive 1 dead 0", died), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("zombies alive 0 dead 0"), std::string::npos) << r.Output;
	}
} // namespace
