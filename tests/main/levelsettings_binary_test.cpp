// The level settings that a switch changes while a level runs, from the tarvex program on
// Freedoom 2's MAP01: "gl_lights" drops and rebuilds the lights the actors carry, except in a
// level lit by a lightmap, whose dynamic part those lights are; a lowered "sv_corpsequeuesize"
// takes the oldest corpses off the map at once.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "eventprobe.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	// Three corpses (map spots, of which the map has none) queued at the level's first tic; a line
	// whenever their number changes.
	const char *const CorpseProbe = R"(version "4.13"
class CorpseProbe : EventHandler
{
	int Seen;
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (mo == null) return;
		if (level.maptime == 1)
		{
			for (int i = 1; i <= 3; i++)
			{
				let body = Actor.Spawn("MapSpot", mo.pos + (0, 0, 8 * i));
				if (body != null) body.A_QueueCorpse();
			}
		}
		int bodies = 0;
		let it = ThinkerIterator.Create("MapSpot");
		while (it.Next() != null)
			bodies++;
		if (bodies != Seen) Console.Printf("probe bodies %d", bodies);
		Seen = bodies;
	}
}
)";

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

	TEST(LevelSettingsBinary, ALoweredCorpseLimitTakesTheOldestCorpsesAtOnce)
	{
		TARVEX_REQUIRE(testsupport::HaveFreedoom2Wad(), "freedoom2.wad is missing");
		struct
		{
			const char *Script;
			const char *Last; // the last count the run printed
		} cases[] = {
		    {"wait 5; sv_corpsequeuesize 1; wait 80; quit", "probe bodies 1"},
		    {"wait 5; sv_corpsequeuesize 0; wait 80; quit", "probe bodies 3"},
		    {"wait 85; quit", "probe bodies 3"},
		};
		for (const auto &c : cases)
		{
			SCOPED_TRACE(c.Script);
			const std::string output =
			    testsupport::RunEventProbe("tarvex_levelsettings_", CorpseProbe, "CorpseProbe", c.Script, "");
			const size_t last = output.rfind("probe bodies ");
			ASSERT_NE(last, std::string::npos) << output;
			EXPECT_EQ(output.substr(last, output.find('\n', last) - last), c.Last) << output;
		}
	}
} // namespace
