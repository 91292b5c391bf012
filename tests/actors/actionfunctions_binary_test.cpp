// The tarvex program running the action-function cases of a fixture folder on MAP01: a summoned
// actor's states call the actions, log every case and then the count of failures; the same
// folder compiles under -norun; and a fight of attack actions saved and loaded goes on with the
// state digest of the unbroken game.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	class ActionFunctionsBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Home = testsupport::MakeHome("tarvex_actions_");
			std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &args)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR "/tests/game/action_fixture' " + args)
			    .Home(Home)
			    .Run();
		}

		// The fight fixture beside the state-digest mod, fast-forwarded.
		testsupport::FCommandResult Fight(const std::string &args)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			           "/tests/game/digest_fixture' '" TARVEX_SOURCE_DIR
			           "/tests/game/actionfight_fixture' -nosound -savedir S +i_timescale 100000 " +
			           args)
			    .TimeLimit(120)
			    .Home(Home)
			    .Run();
		}

		static std::map<int, std::string> Digests(const std::string &output)
		{
			std::map<int, std::string> lines;
			std::istringstream in(output);
			for (std::string line; std::getline(in, line);)
				if (line.rfind("digest MAP01 ", 0) == 0) lines[std::atoi(line.c_str() + 13)] = line;
			return lines;
		}

		std::filesystem::path Home;
	};

	TEST_F(ActionFunctionsBinary, TheCasesRunFromStatesInTheGameWithNoFailure)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const testsupport::FCommandResult r = Run("-nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("FAIL"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("action cases failed:\n0\n"), std::string::npos) << r.Output;
		// The out-of-bounds element is reported and the script goes on.
		EXPECT_NE(r.Output.find("-1 is out of bounds in array userarr in class ActionCases\n"),
		          std::string::npos)
		    << r.Output;
	}

	TEST_F(ActionFunctionsBinary, TheCasesCompileBeforeAnyMapRuns)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const testsupport::FCommandResult r = Run("-nosound -norun");
		EXPECT_EQ(r.Status, 57) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	}
	TEST_F(ActionFunctionsBinary, AFightSavedAndLoadedGoesOnWithTheUnbrokenGamesDigest)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		std::ofstream(Home / "a.cfg") << "wait 100; save s1\nwait 600; quit\n";
		const testsupport::FCommandResult first = Fight("+map MAP01 -exec a.cfg");
		ASSERT_EQ(first.Status, 0) << first.Output;
		ASSERT_NE(first.Output.find("Game saved."), std::string::npos) << first.Output;
		std::ofstream(Home / "b.cfg") << "wait 400; quit\n";
		const testsupport::FCommandResult second = Fight("-loadgame s1 -exec b.cfg");
		ASSERT_EQ(second.Status, 0) << second.Output;
		const auto before = Digests(first.Output);
		const auto after = Digests(second.Output);
		ASSERT_GE(after.size(), 8u) << second.Output;
		for (const auto &[time, line] : after)
		{
			ASSERT_TRUE(before.count(time)) << line;
			EXPECT_EQ(line, before.at(time)) << "maptime " << time;
		}
	}
} // namespace
