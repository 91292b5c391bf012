// The level settings that a switch changes while a level runs, from the tarvex program on
// Freedoom 2's MAP01: "gl_lights" drops and rebuilds the lights the actors carry, except in a
// level lit by a lightmap, whose dynamic part those lights are.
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
	// The number of dynamic lights of each "listlights" summary the run printed.
	std::vector<int> LightCounts(const std::string &gameinfo)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_levelsettings_");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / "fixture/MAPINFO") << "gameinfo\n{\n" << gameinfo << "}\n";
		std::ofstream(home / "run.cfg")
		    << "wait 5; listlights; gl_lights 0; wait 2; listlights; gl_lights 1; wait 2; listlights; quit\n";
		const std::string output = testsupport::FixtureMap01Run("", home).Run().Output;
		std::filesystem::remove_all(home);
		std::vector<int> counts;
		std::istringstream in(output);
		for (std::string line; std::getline(in, line);)
			if (line.find(" dynamic lights, ") != std::string::npos) counts.push_back(std::stoi(line));
		return counts;
	}

	TEST(LevelSettingsBinary, TheLightSwitchLeavesALightmappedLevelsLights)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
		const std::vector<int> plain = LightCounts("");
		ASSERT_EQ(plain.size(), 3u);
		EXPECT_GT(plain[0], plain[1]);
		EXPECT_EQ(plain[0], plain[2]);
		const std::vector<int> lightmapped = LightCounts("\tforceenablelightmaps = true\n");
		ASSERT_EQ(lightmapped.size(), 3u);
		EXPECT_EQ(lightmapped, std::vector<int>(3, plain[0]));
	}
} // namespace
