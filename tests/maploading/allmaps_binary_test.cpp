// Every map of the three Freedoom WADs played in the running program on the easy, normal and
// hard skills: one process a WAD and skill goes through its maps with the `map` command, each map
// for ten seconds of game time with every monster set on the player (tests/game/wake_fixture).
// No map may fail to start, print an unknown thing, a script abort or an error.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace
{
	struct FGame
	{
		const char *Wad;
		const char *Extra; // FreeDM has only deathmatch starts
		std::vector<std::string> Maps;
	};

	std::vector<std::string> Numbered(int count)
	{
		std::vector<std::string> maps;
		for (int i = 1; i <= count; i++)
			maps.push_back((i < 10 ? "MAP0" : "MAP") + std::to_string(i));
		return maps;
	}

	std::vector<std::string> Episodes()
	{
		std::vector<std::string> maps;
		for (int e = 1; e <= 4; e++)
			for (int m = 1; m <= 9; m++)
				maps.push_back("E" + std::to_string(e) + "M" + std::to_string(m));
		return maps;
	}

	const FGame &GameOf(int index)
	{
		static const FGame games[] = {{"freedoom1.wad", "", Episodes()},
		                              {"freedoom2.wad", "", Numbered(32)},
		                              {"freedm.wad", " -deathmatch", Numbered(32)}};
		return games[index];
	}

	class AllMapsBinary : public ::testing::TestWithParam<std::tuple<int, int>>
	{
	};

	TEST_P(AllMapsBinary, EveryMapStartsAndPlaysWithoutAnErrorOrUnknownThing)
	{
		const FGame &game = GameOf(std::get<0>(GetParam()));
		const int skill = std::get<1>(GetParam());
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR "/") + game.Wad;
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_allmaps_");
		// Each line of an exec file waits from the start of the run.
		constexpr int TicsPerMap = 350;
		std::ofstream script(home / "run.cfg");
		for (size_t i = 1; i < game.Maps.size(); i++)
			script << "wait " << i * TicsPerMap << "; map " << game.Maps[i] << "\n";
		script << "wait " << game.Maps.size() * TicsPerMap << "; quit\n";
		script.close();
		const auto r =
		    testsupport::FProgramRun(std::string("-nosound -rngseed 1 -iwad ") + game.Wad + game.Extra +
		                             " -skill " + std::to_string(skill) +
		                             " -file '" TARVEX_SOURCE_DIR "/tests/game/wake_fixture' +map " +
		                             game.Maps[0] + " +i_timescale 100000 -exec run.cfg")
		        .TimeLimit(600)
		        .Home(home)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		for (const std::string &map : game.Maps)
			EXPECT_NE(r.Output.find("\n" + map + " - "), std::string::npos) << map << " did not start\n"
			                                                                << r.Output;
		for (const char *bad : {"aborted", "rror", "Script "})
			EXPECT_EQ(r.Output.find(bad), std::string::npos) << "\"" << bad << "\" in\n" << r.Output;
		size_t woken = 0;
		std::istringstream lines(r.Output);
		for (std::string line; std::getline(lines, line);)
		{
			// Freedoom's own marker 32000 has no class: it is reported, then left out by every
			// skill, as the original games do with a number they do not know.
			if (line.rfind("Unknown type ", 0) == 0)
			{
				EXPECT_EQ(line.rfind("Unknown type 32000 ", 0), 0u) << line;
			}
			woken += line.rfind("woken ", 0) == 0 && line != "woken 0";
		}
		// The monster code ran: most maps of the single-player games had monsters to wake.
		if (*game.Extra == 0)
		{
			EXPECT_GT(woken, game.Maps.size() / 2) << r.Output;
		}
	}

	INSTANTIATE_TEST_SUITE_P(Freedoom, AllMapsBinary,
	                         ::testing::Combine(::testing::Values(0, 1, 2), ::testing::Values(1, 3, 4)),
	                         [](const ::testing::TestParamInfo<std::tuple<int, int>> &info)
	                         {
		                         std::string wad = GameOf(std::get<0>(info.param)).Wad;
		                         wad = wad.substr(0, wad.find('.'));
		                         return wad + "_skill" + std::to_string(std::get<1>(info.param));
	                         });
} // namespace
