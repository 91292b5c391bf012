// Effects never change the game: a fight of attack actions (rails among them, their puffs
// bursting into particles) gives the same state digests with decals and particles off and with
// them at their largest.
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
	std::map<int, std::string> Digests(const std::string &output)
	{
		std::map<int, std::string> lines;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.rfind("digest MAP01 ", 0) == 0) lines[std::atoi(line.c_str() + 13)] = line;
		return lines;
	}

	TEST(EffectsDigestBinary, AFightHasOneDigestWithEffectsOnAndOff)
	{
		TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
		               "freedoom2.wad is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_effectsdigest_");
		// The player fires too, so that bullets reach the walls.
		std::ofstream(home / "run.cfg") << "wait 1; +attack; wait 400; -attack; countdecals; quit\n";
		std::ofstream(home / "count.cfg") << "wait 200; countdecals\n";
		auto fight = [&](const std::string &settings)
		{
			return testsupport::FProgramRun(
			           "-iwad freedoom2.wad -file '" TARVEX_SOURCE_DIR
			           "/tests/game/digest_fixture' '" TARVEX_SOURCE_DIR
			           "/tests/game/actionfight_fixture' '" TARVEX_SOURCE_DIR
			           "/tests/game/effectsdigest_fixture' -nosound -rngseed 1 +i_timescale 100000 " +
			           settings)
			    .TimeLimit(120)
			    .Home(home)
			    .Run();
		};
		const testsupport::FCommandResult on = fight(
		    "+set cl_maxdecals 1024 +set cl_spreaddecals 1 +set r_particles 1 +set r_maxparticles "
		    "65535 +set gl_lights 1 +set cl_pufftype 2 +set cl_bloodtype 1 +set r_rail_spiralsparsity 1 "
		    "+set r_rail_trailsparsity 1 +map MAP01 -record fight -exec run.cfg");
		// The same fight without effects is the recording played back with them off: a live game's
		// key commands land after the command builder's lead, which follows the machine's pace.
		const testsupport::FCommandResult off =
		    fight("+set cl_maxdecals 0 +set cl_spreaddecals 0 +set r_particles 0 +set r_maxparticles 100 "
		          "+set gl_lights 0 +set cl_pufftype 0 +set cl_bloodtype 0 +set r_rail_spiralsparsity 0 "
		          "+set r_rail_trailsparsity 0 -timedemo fight.lmp -exec count.cfg");
		std::filesystem::remove_all(home);
		ASSERT_EQ(off.Status, 0) << off.Output;
		ASSERT_EQ(on.Status, 0) << on.Output;
		// The fight's bullets leave marks only with decals on.
		EXPECT_NE(off.Output.find("Counted 0 impact decals"), std::string::npos) << off.Output;
		EXPECT_EQ(on.Output.find("Counted 0 impact decals"), std::string::npos) << on.Output;
		const auto a = Digests(off.Output), b = Digests(on.Output);
		ASSERT_GE(b.size(), 8u) << off.Output;
		// The playback prints one more line, at the tic the recording stopped.
		for (const auto &[tic, line] : b)
		{
			if (a.count(tic))
			{
				EXPECT_EQ(line, a.at(tic)) << tic;
			}
		}
		EXPECT_GE(a.size() + 1, b.size());
	}
} // namespace
