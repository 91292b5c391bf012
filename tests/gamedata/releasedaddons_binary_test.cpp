// Released add-ons that once stopped at start-up for a base class or a name they take from the
// engine, started on freedoom2.wad's first map by the tarvex program: each loads without an error,
// its map runs and the items it derives from those classes work. An add-on whose file is not on
// the machine is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	const char *const AddonFolder = "/work/shared/addons/";

	// An add-on, what the run sets for it, the console commands that use what it brings once its map
	// runs (then the player's inventory is listed) and the lines of that list that show it worked:
	// each by its start and a text it holds.
	struct FReleasedAddon
	{
		const char *File;
		const char *Settings;
		const char *Commands;
		std::vector<std::pair<std::string, std::string>> Listed;
	};

	const FReleasedAddon ReleasedAddons[] = {
	    // Its carried teleporters, given at the start of the map to the count its setting asks
	    // for, are a stack of their own limit.
	    {"hellscape-navigator.pk3",
	     "+set m8f_hn_n_translocator 2",
	     "",
	     {{"m8f_hn_EntrywayTranslocator #", "(2/25)"}}},
	    // Three pieces given put its rifle together.
	    {"Trailblazer.pk3",
	     "+set sv_cheats 1",
	     "give NutcrackerPiece1; give NutcrackerPiece2; give NutcrackerPiece3; wait 5; ",
	     {{"Nutcracker #", "(1/1)"}, {"WeaponHolder #", "(1/1)"}}},
	};

	class ReleasedAddonBinary : public ::testing::TestWithParam<FReleasedAddon>
	{
	};

	// The listed line that begins with `start`, empty when there is none.
	std::string ListedLine(const std::string &output, const std::string &start)
	{
		const size_t at = output.find("    " + start);
		if (at == std::string::npos) return "";
		return output.substr(at, output.find('\n', at) - at);
	}

	TEST_P(ReleasedAddonBinary, StartsOnTheFirstMapWithoutAnErrorAndItsItemsWork)
	{
		const FReleasedAddon &c = GetParam();
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::string addon = std::string(AddonFolder) + c.File;
		if (!std::filesystem::exists(addon)) GTEST_SKIP() << addon << " is not on this machine";
		const std::filesystem::path home = testsupport::MakeHome("tarvex_releasedaddon_");
		std::ofstream(home / "run.cfg") << "wait 35; " << c.Commands << "printinv; echo the map ran; quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file '" + addon + "' " + c.Settings +
		                             " +map MAP01 -exec run.cfg")
		        .Home(home)
		        .TimeLimit(120)
		        .Run();
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("errors while"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("aborted"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("the map ran"), std::string::npos) << r.Output;
		for (const auto &[start, holds] : c.Listed)
			EXPECT_NE(ListedLine(r.Output, start).find(holds), std::string::npos) << start << "\n"
			                                                                      << r.Output;
	}

	INSTANTIATE_TEST_SUITE_P(Addons, ReleasedAddonBinary, ::testing::ValuesIn(ReleasedAddons),
	                         [](const ::testing::TestParamInfo<FReleasedAddon> &info)
	                         {
		                         std::string name;
		                         for (const char *c = info.param.File; *c != '.'; c++)
			                         if (isalnum(static_cast<unsigned char>(*c))) name += *c;
		                         return name;
	                         });
} // namespace
