// The level statistics from the tarvex program: `printstats` inside a level shows that level's
// figures, `finishgame` ends the episode through the net command stream and, with
// `savestatistics` 1, the run lands in the statistics file; outside a game it is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Runs the program with its files under `home` and returns what it printed. A non-zero exit
	// status is recorded as a failure without ending the test, so the caller still gets the output
	// and removes its home.
	std::string RunIn(const std::filesystem::path &home, const std::string &args)
	{
		const std::string cmd = testsupport::FProgramRun("-iwad freedoom2.wad -nosound " + args)
		                            .TimeLimit(120)
		                            .Home(home)
		                            .Command();
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		EXPECT_EQ(r.Status, 0) << r.Output;
		return r.Output;
	}

	TEST(StatisticsBinary, FinishingTheGameRecordsTheEpisodeRunInTheStatisticsFile)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_stats_");
		// The 70 tics, two seconds at 35 a second, put the level's time above zero but under ten
		// seconds; the 40 after `finishgame` let the queued command run before `quit`.
		std::ofstream(home / "run.cfg") << "wait 70; printstats; finishgame; wait 40; quit\n";
		const std::string out = RunIn(home, "+set savestatistics 1 +set statfile stats.txt +map MAP01 "
		                                    "+i_timescale 100000 -exec run.cfg");
		// The text stops before the last digit of the seconds, so 0:02 and 0:03 both match.
		EXPECT_NE(out.find("Level MAP01 - Kills: 0/15 - Items: 0/24 - Secrets: 0/3 - Time: 0:0"),
		          std::string::npos)
		    << out;
		std::ifstream in(home / "stats.txt");
		std::stringstream file;
		file << in.rdbuf();
		std::filesystem::remove_all(home);
		const std::string text = file.str();
		// A search from position 0 matches only at the very start; a missing file leaves `text`
		// empty and fails here.
		EXPECT_EQ(text.rfind("FREEDOOM2.MAP01 \"", 0), 0u) << text;
		EXPECT_NE(text.find("\"   0/  15,    0/  24,   0/  3,  1\""), std::string::npos) << text;
		EXPECT_NE(text.find("\t\tMAP01    \"   0/  15,    0/  24,   0/  3    \" 00:00:0"), std::string::npos)
		    << text;
	}

	TEST(StatisticsBinary, FinishGameOutsideAGameIsRefusedAndWritesNoFile)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_stats_");
		// Saving is switched on so that a missing file comes from the refusal, not from the
		// setting.
		const std::string out =
		    RunIn(home, "+set savestatistics 1 +set statfile stats.txt +finishgame +quit");
		// Looked up before the home is removed, since afterwards the answer would be false in
		// every case.
		const bool written = std::filesystem::exists(home / "stats.txt");
		std::filesystem::remove_all(home);
		EXPECT_NE(out.find("Cannot use 'finishgame' while not in a game!"), std::string::npos) << out;
		EXPECT_FALSE(written);
	}
} // namespace
