// Player bodies in the running program: "+map MAP01" gives the first player a body that the
// floor search of `ffcf` traces, and that body moves under scripted input, which the state
// digest of the test mod sees, the same way on every run.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
	class PlayerPawnBinary : public ::testing::Test
	{
	protected:
		std::filesystem::path Home;

		void SetUp() override
		{
			const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
			Home = std::filesystem::temp_directory_path() /
			       ("tarvex_pawn_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home / ".config/tarvex");
			std::ofstream(Home / ".config/tarvex/tarvex.ini")
			    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		commandrun::FCommandResult Run(const std::string &args, const std::string &script)
		{
			std::ofstream(Home / "run.cfg") << script << "\n";
			return commandrun::Run("cd '" + Home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
			                       Home.string() +
			                       "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
			                       "' -iwad freedoom2.wad -nosound " +
			                       args + " -exec run.cfg 2>&1");
		}

		// The digest lines of the test mod on MAP01 with the input of `script`, with the clock as
		// far ahead as tools/digest-run.sh keeps it, so that input lands on the same tic every run.
		std::vector<std::string> Digests(const std::string &script)
		{
			const commandrun::FCommandResult r =
			    Run("-file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' +map MAP01 +i_timescale 5000",
			        script);
			EXPECT_EQ(r.Status, 0) << r.Output;
			std::vector<std::string> lines;
			std::istringstream in(r.Output);
			for (std::string line; std::getline(in, line);)
			{
				if (line.rfind("digest ", 0) == 0) lines.push_back(line);
			}
			return lines;
		}
	};

	TEST_F(PlayerPawnBinary, Map01GivesTheFirstPlayerABodyWhoseFloorSearchFfcfTraces)
	{
		const commandrun::FCommandResult r = Run("+map MAP01 +i_timescale 20", "wait 3; ffcf\nwait 6; quit");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Starting with ceilingz = "), std::string::npos) << r.Output;
	}

	TEST_F(PlayerPawnBinary, ScriptedInputMovesTheBodyAndChangesTheDigestAlikeOnEveryRun)
	{
		const std::string still = "wait 140; quit";
		const std::string moving = "wait 20; +forward; +right\nwait 60; -right\nwait 140; quit";
		const std::vector<std::string> idle = Digests(still);
		const std::vector<std::string> first = Digests(moving);
		const std::vector<std::string> second = Digests(moving);
		ASSERT_GE(idle.size(), 4u);
		ASSERT_EQ(first.size(), idle.size());
		// Nothing has moved at maptime 0; by maptime 35 the body has.
		EXPECT_EQ(first[0], idle[0]);
		for (size_t i = 1; i < first.size(); i++)
			EXPECT_NE(first[i], idle[i]) << first[i];
		EXPECT_EQ(second, first);
	}
} // namespace
