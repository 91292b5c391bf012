// A demo's playback precaches only its sounds, the level the demo starts on too: the tarvex
// program's peak memory shows whether the level's textures were made before its first tic.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// The peak resident memory of one run in KiB, printed by a Python parent that runs nothing
	// else, so that no earlier run of this test program counts.
	long PeakKib(const std::filesystem::path &home, const std::string &args)
	{
		const std::string wrapper =
		    "python3 -c 'import resource, subprocess, sys; subprocess.run(sys.argv[1:], "
		    "stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL); "
		    "print(\"peak\", resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss)'";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound " + args).Home(home).Under(wrapper).Run();
		const size_t at = r.Output.find("peak ");
		EXPECT_EQ(r.Status, 0) << r.Output;
		return at == std::string::npos ? -1 : std::stol(r.Output.substr(at + 5));
	}

	TEST(DemoPrecacheBinary, ADemosFirstLevelIsEnteredWithoutMakingItsTextures)
	{
		TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_demoprecache_");
		std::ofstream(home / "q.cfg") << "wait 5; quit\n";
		const testsupport::FCommandResult recorded =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +map MAP01 -record one -exec q.cfg")
		        .Home(home)
		        .Run();
		ASSERT_EQ(recorded.Status, 0) << recorded.Output;
		ASSERT_TRUE(std::filesystem::exists(home / "one.lmp"));

		// The software renderer's true-colour textures of MAP01 are several megabytes; headless, the
		// hardware mode makes no textures, and the two runs are otherwise the same.
		const long software = PeakKib(home, "+vid_rendermode 1 -timedemo one.lmp -nodraw");
		const long hardware = PeakKib(home, "+vid_rendermode 4 -timedemo one.lmp -nodraw");
		ASSERT_GT(software, 0);
		ASSERT_GT(hardware, 0);
		EXPECT_LT(software, hardware + 3072)
		    << "the demo's level made its textures: " << software << " KiB against " << hardware << " KiB";
		std::filesystem::remove_all(home);
	}
} // namespace
