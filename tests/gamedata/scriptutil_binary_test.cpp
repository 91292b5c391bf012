// The game operations that level scripts run through the ScriptUtil functions, across a restart
// of the game in the same process: the next pass compiles the script functions again, and the
// operations reach the new ones.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "fsmap01.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	TEST(ScriptUtilBinary, ALevelScriptGivesAKeyAgainAfterARestart)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_scriptutil_");
		// FraggleScript's playerkeys gives the key through ScriptUtil.GiveInventory.
		const std::vector<uint8_t> wad = testsupport::BuildWad(fstest::FreedoomMap01(
		    "[scripts]\nscript 1 { playerkeys(0, 0, 1); print(\"keys given \", playerkeys(0, 0)); }\n"));
		std::ofstream(home / "fs.wad", std::ios::binary) << std::string(wad.begin(), wad.end());
		// The exec file runs again in every pass; the first pass's last wait ends the run.
		std::ofstream(home / "run.cfg") << "wait 1; map MAP01; wait 60; fpuke 1; wait 70; "
		                                   "debug_restart -iwad freedoom2.wad -file fs.wad; wait 200; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file fs.wad -nosound +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Fatal Error"), std::string::npos) << r.Output;
		const size_t first = r.Output.find("keys given 1\n");
		ASSERT_NE(first, std::string::npos) << r.Output;
		const size_t again = r.Output.find("LoadActors: Load actor definitions.", first);
		ASSERT_NE(again, std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("keys given 1\n", again), std::string::npos) << r.Output;
		if (!HasFailure()) std::filesystem::remove_all(home);
	}
} // namespace
