// Released add-ons that once stopped at start-up for a base class or a name they take from the
// engine, started on freedoom2.wad's first map by the tarvex program: each loads without an error
// and its map runs. An add-on whose file is not on the machine is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const AddonFolder = "/work/shared/addons/";

	class ReleasedAddonBinary : public ::testing::TestWithParam<const char *>
	{
	};

	TEST_P(ReleasedAddonBinary, StartsOnTheFirstMapWithoutAnError)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::string addon = std::string(AddonFolder) + GetParam();
		if (!std::filesystem::exists(addon)) GTEST_SKIP() << addon << " is not on this machine";
		const std::filesystem::path home = testsupport::MakeHome("tarvex_releasedaddon_");
		std::ofstream(home / "run.cfg") << "wait 35; echo the map ran; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file '" + addon +
		                             "' +map MAP01 -exec run.cfg")
		        .Home(home)
		        .TimeLimit(120)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("errors while"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("the map ran"), std::string::npos) << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(Addons, ReleasedAddonBinary,
	                         ::testing::Values("hellscape-navigator.pk3", "Trailblazer.pk3"),
	                         [](const ::testing::TestParamInfo<const char *> &info)
	                         {
		                         std::string name;
		                         for (const char *c = info.param; *c != '.'; c++)
			                         if (isalnum(static_cast<unsigned char>(*c))) name += *c;
		                         return name;
	                         });
} // namespace
