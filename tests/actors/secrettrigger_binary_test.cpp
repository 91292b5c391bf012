// The base archive's secret trigger in the tarvex program: its editor number names it, it counts
// toward the level's secrets as it appears, and activating it credits the activator, shows what
// its first argument asks for and takes it away.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Spawns a trigger of message mode `mode` at the player on the second tic, looks at the level's
	// total once it has begun play, and has the player activate it the tic after.
	std::string ProbeScript(int mode)
	{
		return R"(version "4.13"
class SecretProbe : EventHandler
{
	Actor Trigger;
	int Before;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 2 && mo != null)
		{
			Before = level.total_secrets;
			Trigger = Actor.Spawn("SecretTrigger", mo.pos);
			Trigger.args[0] = )" +
		       std::to_string(mode) + R"(;
		}
		if (level.maptime == 3) Console.Printf("trigger appears %d", level.total_secrets - Before);
		if (level.maptime == 4) Trigger.Activate(mo);
		if (level.maptime == 5)
			Console.Printf("trigger found %d of %d, player %d, gone %d", level.found_secrets,
				level.total_secrets, mo.player.secretcount, Trigger == null);
	}
}
)";
	}

	TEST(SecretTriggerBinary, ActivatingTheTriggerCountsOneSecretAndShowsWhatItsArgumentAsks)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_secrettrigger_");
		std::ofstream(home / "run.cfg") << "wait 8; quit\n";
		struct FCase
		{
			int Mode;
			bool Text;
		};
		for (const FCase c : {FCase{0, true}, FCase{1, true}, FCase{2, false}, FCase{3, false}})
		{
			SCOPED_TRACE(c.Mode);
			const std::filesystem::path probe = home / ("probe" + std::to_string(c.Mode));
			std::filesystem::create_directories(probe);
			std::ofstream(probe / "KSCRIPT") << ProbeScript(c.Mode);
			std::ofstream(probe / "MAPINFO") << "gameinfo\n{\n\tAddEventHandlers = \"SecretProbe\"\n}\n";
			const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file " + probe.string() +
			                                        " +i_timescale 100000 +map MAP01 -exec run.cfg")
			                   .Home(home)
			                   .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			EXPECT_NE(r.Output.find("trigger appears 1"), std::string::npos) << r.Output;
			// Freedoom 2's MAP01 has three secret sectors; the trigger is the fourth secret.
			EXPECT_NE(r.Output.find("trigger found 1 of 4, player 1, gone 1"), std::string::npos) << r.Output;
			EXPECT_EQ(r.Output.find("You have found a secret area!") != std::string::npos, c.Text)
			    << r.Output;
		}
		if (!HasFailure()) std::filesystem::remove_all(home);
	}

	TEST(SecretTriggerBinary, ItsEditorNumberNamesTheTrigger)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_secrettriggernum_");
		const auto r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad +dumpmapthings +quit").Home(home).Run();
		ASSERT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("  9046 SecretTrigger\n"), std::string::npos) << r.Output;
		std::filesystem::remove_all(home);
	}
} // namespace
