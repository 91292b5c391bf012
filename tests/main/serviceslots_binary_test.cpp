// The tarvex program's start-up, seen through its service slots: the slots that no provider has
// filled once start-up is done are the subsystems not built yet. The list shrinks as they land;
// a slot that falls back to null (a start-up step lost) or one filled without this list being
// updated fails here. The same report names every virtual an installed provider leaves to its
// null answer and every hook entry or global hook left unset: those must be the ones
// tools/seam-defaults.txt gives a reason for.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "skipunlessci.h"

namespace
{
	// The slots still on their null implementation, in the order the report gives them.
	const std::vector<std::string> ExpectedNullSlots = {
	    "LevelMeshUpdates",
	    "LightmapScripts",
	};

	// The names the start-up report lists under a heading.
	std::vector<std::string> ReportedNames(const std::string &output, const std::string &heading, bool &found)
	{
		std::vector<std::string> names;
		const size_t at = output.find(heading);
		found = at != std::string::npos;
		if (!found) return names;
		std::istringstream lines(output.substr(output.find('\n', at) + 1));
		std::string line;
		while (std::getline(lines, line) && line.rfind("  ", 0) == 0)
			names.push_back(line.substr(2));
		return names;
	}

	// The seams tools/seam-defaults.txt allows, in its order.
	std::vector<std::string> AllowedSeamDefaults()
	{
		std::ifstream list(std::string(TARVEX_SOURCE_DIR) + "/tools/seam-defaults.txt");
		std::vector<std::string> names;
		std::string line;
		while (std::getline(list, line))
			if (!line.empty() && line[0] != '#') names.push_back(line.substr(0, line.find(' ')));
		return names;
	}

	// The output of `tarvex -norun` at developer 1, in a home of its own.
	testsupport::FCommandResult StartUpReport()
	{
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_serviceslots_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +set developer 1 -norun").Home(home).Run();
		std::filesystem::remove_all(home);
		return r;
	}
} // namespace

TEST(ServiceSlotsBinary, TheSlotsLeftNullAfterStartUpAreTheSubsystemsNotBuiltYet)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const testsupport::FCommandResult r = StartUpReport();
	EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
	bool found = false;
	const std::vector<std::string> names =
	    ReportedNames(r.Output, "Service slots still null after start-up: ", found);
	ASSERT_TRUE(found) << r.Output;
	EXPECT_EQ(names, ExpectedNullSlots)
	    << "a subsystem's provider was installed or lost: update the list here and the seams table of "
	       "docs/architecture.md";
}

TEST(ServiceSlotsBinary, EverySeamLeftAtItsDefaultAfterStartUpHasItsReason)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::vector<std::string> allowed = AllowedSeamDefaults();
	ASSERT_FALSE(allowed.empty()) << "tools/seam-defaults.txt is missing";
	const testsupport::FCommandResult r = StartUpReport();
	EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
	bool found = false;
	const std::vector<std::string> names =
	    ReportedNames(r.Output, "Seams at their defaults after start-up: ", found);
	ASSERT_TRUE(found) << r.Output;
	for (const std::string &name : names)
		EXPECT_NE(std::find(allowed.begin(), allowed.end(), name), allowed.end())
		    << name
		    << " answers with its null default in the shipped program: install its provider, "
		       "or give the reason in tools/seam-defaults.txt";
	for (const std::string &name : allowed)
		EXPECT_NE(std::find(names.begin(), names.end(), name), names.end())
		    << name << " is provided now: drop its line from tools/seam-defaults.txt";
}
