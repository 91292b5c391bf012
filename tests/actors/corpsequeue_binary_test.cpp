// The corpse queue, the proximity count and the warp action from the tarvex program: a test
// mod's watcher queues three bodies of its own class under sv_corpsequeuesize 2 (the first goes),
// counts what is left near the player and warps itself to a spot beside the player.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Everything runs on the watcher's own clock, so nothing depends on when the console's
	// summon reached the game.
	const char *const QueueWatcherMod = R"(version "4.13"
class TestQueuedBody : Actor
{
	Default { Radius 8; Height 16; }
	States { Spawn: TNT1 A -1; Stop; }
}
class TestQueueWatcher : Actor
{
	int Age;
	Default { +NOBLOCKMAP +NOGRAVITY +NOSECTOR }
	override void Tick()
	{
		Super.Tick();
		Age++;
		let mo = players[consoleplayer].mo;
		if (mo == null) return;
		if (Age <= 3)
		{
			let body = Spawn("TestQueuedBody", mo.pos + (0, 0, 8 * Age), ALLOW_REPLACE);
			if (body != null) body.A_QueueCorpse();
		}
		if (Age == 5)
		{
			Console.Printf("bodies near %d", mo.CountProximity("TestQueuedBody", 256));
			master = mo;
			State jump;
			bool warped;
			[jump, warped] = A_Warp(AAPTR_MASTER, 24, 0, 0, 0, WARPF_NOCHECKPOSITION, null);
			Console.Printf("warped %d at %d", warped, int(Distance2D(mo) + 0.5));
		}
	}
	States { Spawn: TNT1 A -1; Stop; }
}
)";

	TEST(CorpseQueueBinary, TheQueueKeepsTheNewestBodiesAndTheWarpGoesBesideThePlayer)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_corpsequeue_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/KSCRIPT") << QueueWatcherMod;
		std::ofstream(home / "run.cfg")
		    << "sv_corpsequeuesize 2; wait 20; summon TestQueueWatcher; wait 60; quit\n";
		const std::string cmd =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file fixture -nosound -nomonsters -rngseed 1 +map "
		                             "MAP01 +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("bodies near 2"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("warped 1 at 24"), std::string::npos) << r.Output;
	}
} // namespace
