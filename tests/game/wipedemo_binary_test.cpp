// Screen wipes on a window of the built tarvex (a private X server from run-with-display.sh and
// lavapipe) leave the simulation alone: a KDEM demo of Freedoom 2's MAP01, recorded without a
// display, plays back as a timed demo to the same digest lines with no wipe, the melt, the burn
// and the fizzle fade between the start-up and the level. Without that server it is skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "testhome.h"
#include "privateserver.h"

namespace
{
	// The run's "digest MAP MAPTIME ACTORS HASH" lines.
	std::string DigestLines(const std::string &output)
	{
		std::istringstream in(output);
		std::string line, lines;
		while (std::getline(in, line))
			if (line.rfind("digest ", 0) == 0) lines += line + "\n";
		return lines;
	}
} // namespace

TEST(VulkanDeviceBinary, WipeTypesReplayOneDemoToTheSameDigestLines)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::filesystem::path home = testsupport::MakeHome("tarvex_wipedemo_");
	// Two seconds of play: the wipe runs before the first tic is drawn.
	std::ofstream(home / "run.cfg") << "wait 20; +forward; +right\nwait 70; quit\n";
	// The run in the test's home; `env` empties the environment's display for a headless one.
	auto program = [&](const std::string &env)
	{
		return "cd '" + home.string() + "' && " + env + " HOME='" + home.string() + "' DOOMWADDIR='" +
		       TARVEX_TEST_DATA_DIR + "' timeout 120 '" + TARVEX_BINARY + "' -iwad freedoom2.wad -file '" +
		       TARVEX_SOURCE_DIR + "/tests/game/digest_fixture' -nosound ";
	};
	// A fixed seed and a clock far ahead of the game, as the digest runs have them.
	const testsupport::FCommandResult recorded = testsupport::RunCommand(
	    program("env -u DISPLAY") +
	    "-rngseed 1 +map MAP01 +i_timescale 100000 -record wipedemo -exec run.cfg 2>&1");
	ASSERT_EQ(recorded.Status, 0) << recorded.Output;
	const std::string want = DigestLines(recorded.Output);
	ASSERT_NE(want.find("digest MAP01 35 "), std::string::npos) << recorded.Output;
	for (int type : {0, 1, 2, 4})
	{
		const testsupport::FCommandResult played = testsupport::RunCommand(
		    program("env") + "+wipetype " + std::to_string(type) + " -timedemo wipedemo.lmp 2>&1");
		ASSERT_EQ(played.Status, 0) << played.Output;
		EXPECT_EQ(DigestLines(played.Output), want) << "wipetype " << type << "\n" << played.Output;
	}
	std::filesystem::remove_all(home);
}
