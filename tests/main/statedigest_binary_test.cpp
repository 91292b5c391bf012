// The state-digest run of tools/digest-run.sh: the test mod's thinker prints a hash of every
// actor and sector every 35 tics of Freedoom 2's MAP01. Two runs of the same build must print
// the same lines; the builds are compared with the same script.
#include <gtest/gtest.h>

#include <unistd.h>

#include "commandrun.h"
#include "skipunlessci.h"

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	struct DigestRun
	{
		testsupport::FCommandResult Run;
		std::vector<std::string> Lines;
	};

	DigestRun RunDigest(const std::string &mode = "")
	{
		DigestRun r{testsupport::RunCommand("bash '" TARVEX_SOURCE_DIR "/tools/digest-run.sh' '" TARVEX_BINARY
		                                    "' " +
		                                    mode + " 2>&1"),
		            {}};
		std::istringstream in(r.Run.Output);
		for (std::string line; std::getline(in, line);)
			r.Lines.push_back(line);
		return r;
	}

	TEST(StateDigestBinary, TwoRunsOfMap01PrintTheSameDigestLinesEvery35Tics)
	{
		const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");

		// The live game is recorded; its second run is the recording played back, since a live
		// game's keys land after the command builder's lead, which follows the machine's pace.
		const std::filesystem::path demo =
		    std::filesystem::temp_directory_path() / ("tarvex_digest_" + std::to_string(getpid()) + ".lmp");
		const DigestRun first = RunDigest("--record '" + demo.string() + "'");
		ASSERT_EQ(first.Run.Status, 0) << first.Run.Output;
		// 1,050 tics: a line at maptime 0, 35, ..., 1015 before the quit.
		ASSERT_GE(first.Lines.size(), 30u) << first.Run.Output;
		for (size_t i = 0; i < first.Lines.size(); i++)
		{
			const std::string prefix = "digest MAP01 " + std::to_string(35 * i) + " ";
			EXPECT_EQ(first.Lines[i].rfind(prefix, 0), 0u) << first.Lines[i];
			// The actor count and an eight-digit hash follow.
			EXPECT_EQ(first.Lines[i].size() - first.Lines[i].rfind(' '), 9u) << first.Lines[i];
		}

		const DigestRun second = RunDigest("--play '" + demo.string() + "'");
		std::filesystem::remove(demo);
		ASSERT_EQ(second.Run.Status, 0) << second.Run.Output;
		// The playback prints the recording's lines and one more, at the tic the recording stopped.
		ASSERT_GE(second.Lines.size(), first.Lines.size()) << second.Run.Output;
		for (size_t i = 0; i < first.Lines.size(); i++)
			EXPECT_EQ(second.Lines[i], first.Lines[i]) << i;
	}
} // namespace
