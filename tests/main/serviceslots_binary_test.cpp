// The tarvex program's start-up, seen through its service slots: the slots that no provider has
// filled once start-up is done are the subsystems not built yet. The list shrinks as they land;
// a slot that falls back to null (a start-up step lost) or one filled without this list being
// updated fails here.
#include <gtest/gtest.h>

#include <unistd.h>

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

	// The names the start-up report lists under its heading.
	std::vector<std::string> ReportedNullSlots(const std::string &output, bool &found)
	{
		const std::string heading = "Service slots still null after start-up: ";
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
} // namespace

TEST(ServiceSlotsBinary, TheSlotsLeftNullAfterStartUpAreTheSubsystemsNotBuiltYet)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_serviceslots_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home / ".config/tarvex");
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad freedoom2.wad -nosound +set developer 1 -norun").Home(home).Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 1337 % 256) << r.Output;
	bool found = false;
	const std::vector<std::string> names = ReportedNullSlots(r.Output, found);
	ASSERT_TRUE(found) << r.Output;
	EXPECT_EQ(names, ExpectedNullSlots)
	    << "a subsystem's provider was installed or lost: update the list here and the seams table of "
	       "docs/architecture.md";
}
