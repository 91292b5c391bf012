// The tarvex program on MAP01 with a watcher item that reports its owner's first rise off the
// floor: a high-jump power given at the console doubles the jump, and a ghost power marks its
// owner a ghost.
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
	// DoEffect runs each tic while the item is carried, and Reported limits it to one line per
	// run. The height above the floor on that first tic equals the upward speed, so a jump speed
	// of 8 prints 8.0.
	const char *const WatcherScript = R"(version "4.13"
class JumpWatch : Inventory
{
	bool Reported;
	// The first tic off the floor: the rise is the jump's speed, whatever the thinkers' order.
	override void DoEffect()
	{
		if (Owner == null || Reported || Owner.pos.z <= Owner.floorz) return;
		Reported = true;
		Console.Printf("jumped at %.1f, ghost %d", Owner.pos.z - Owner.floorz, Owner.bGhost);
	}
}
)";

	// Every test gets its own home directory holding the add-on, and Run can be called repeatedly
	// within it because each call overwrites run.cfg.
	class PowerupsBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_powerups_");
			std::filesystem::create_directories(Home / "addon");
			std::ofstream(Home / "addon/KSCRIPT") << WatcherScript;
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &commands)
		{
			// The temporary stream closes at the end of this statement, so the commands are on
			// disk before the program starts.
			std::ofstream(Home / "run.cfg") << commands;
			return testsupport::FProgramRun("-iwad freedoom2.wad -file addon -nosound +i_timescale 100000 "
			                                "+map MAP01 -exec run.cfg")
			    .Home(Home)
			    .Run();
		}

		std::filesystem::path Home;
	};

	TEST_F(PowerupsBinary, GivenHighJumpDoublesTheJumpAndGhostMarksTheOwner)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		// The watcher must be carried before the jump begins, or the first tic off the floor goes
		// unreported.
		const std::string jump = "wait 3; give JumpWatch; wait 2; +jump; wait 40; -jump; wait 40; quit\n";
		const testsupport::FCommandResult plain = Run(jump);
		ASSERT_EQ(plain.Status, 0) << plain.Output;
		EXPECT_NE(plain.Output.find("jumped at 8.0, ghost 0"), std::string::npos) << plain.Output;

		// The same commands with the powers given first, so the powers alone account for 16.0
		// against 8.0 and for the ghost mark.
		const testsupport::FCommandResult powered =
		    Run("wait 3; give PowerHighJump; give PowerGhost; " + jump);
		ASSERT_EQ(powered.Status, 0) << powered.Output;
		EXPECT_NE(powered.Output.find("jumped at 16.0, ghost 1"), std::string::npos) << powered.Output;
	}
} // namespace
