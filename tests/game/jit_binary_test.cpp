// The script JIT in the built program: the base archive compiles without an error and lists every
// function, and woken fights on MAP01 and MAP12 recorded with compiled scripts play back to the
// same state digests with the interpreter and with the JIT.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	std::vector<std::string> DigestLines(const std::string &output)
	{
		std::vector<std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest ", 0) == 0) lines.push_back(line);
		return lines;
	}

	std::string RunTarvex(const std::filesystem::path &home, const std::string &args, bool playsAGame = true)
	{
		const testsupport::FCommandResult result = testsupport::RunCommand(
		    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
		    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 200 '" TARVEX_BINARY
		    "' -iwad freedoom2.wad -nosound " +
		    args + " 2>&1");
		// -norun ends the program after start-up with its own status.
		if (playsAGame)
		{
			EXPECT_EQ(result.Status, 0) << result.Output;
		}
		return result.Output;
	}

	TEST(JitBinary, TheBaseArchiveCompilesAndListsEveryFunction)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_jit_");
		const std::string log = RunTarvex(home, "-norun -dumpjit +vm_jit 1", false);
		std::ifstream file(home / "dumpjit.txt");
		std::stringstream text;
		text << file.rdbuf();
		const std::string listing = text.str();
		std::filesystem::remove_all(home);
		EXPECT_EQ(log.find("Unexpected JIT error"), std::string::npos) << log;
		size_t functions = 0, lines = 0;
		for (size_t at = 0; (at = listing.find("Function: ", at)) != std::string::npos; at++)
			functions++;
		for (size_t at = 0; (at = listing.find("; line ", at)) != std::string::npos; at++)
			lines++;
		EXPECT_GT(functions, 500u);
		EXPECT_GT(lines, 10 * functions);
		EXPECT_NE(listing.find("Function: PlayerPawn.BringUpWeapon"), std::string::npos);
	}

	// MAP01 and MAP12, the busiest map, with every monster awake: the recording made with the JIT
	// plays back to its own lines with the interpreter and with the JIT.
	TEST(JitBinary, AFightRecordedWithTheJitPlaysBackAlikeWithAndWithoutIt)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		for (const char *map : {"MAP01", "MAP12"})
		{
			SCOPED_TRACE(map);
			const std::filesystem::path home = testsupport::MakeHome("tarvex_jitdigest_");
			std::ofstream(home / "run.cfg") << "god\nwait 2100; quit\n";
			const std::string mods =
			    "-file '" TARVEX_SOURCE_DIR "/tests/game/digest_fixture' '" TARVEX_SOURCE_DIR
			    "/tests/game/wake_fixture' ";
			const std::string recorded =
			    RunTarvex(home, mods + "-skill 4 -rngseed 1 +map " + map +
			                        " +i_timescale 100000 -record fight -exec run.cfg +vm_jit 1");
			const std::string interpreted = RunTarvex(home, mods + "-timedemo fight.lmp +vm_jit 0");
			const std::string compiled = RunTarvex(home, mods + "-timedemo fight.lmp +vm_jit 1");
			std::filesystem::remove_all(home);
			const std::vector<std::string> a = DigestLines(interpreted), b = DigestLines(compiled),
			                               r = DigestLines(recorded);
			ASSERT_GE(a.size(), 50u) << interpreted;
			EXPECT_EQ(a, b);
			EXPECT_EQ(a[0].rfind(std::string("digest ") + map + " ", 0), 0u) << a[0];
			// The recording's own lines are the first of the playback's.
			ASSERT_LE(r.size(), a.size());
			EXPECT_TRUE(std::equal(r.begin(), r.end(), a.begin()));
		}
	}
} // namespace
