// The tarvex program on freedoom2 MAP01: the level comes with its automap, `togglemap` opens and
// closes it through the game action in the tic, and the mark commands reach it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	TEST(AutomapBinary, ToggleMapOpensAndClosesTheLevelsMapAndMarksReachIt)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home = testsupport::MakeHome("tarvex_automap_");
		std::ofstream(home / "map.cfg") << "developer 2; am_overlay 1; am_markfont SmallFont; wait 3; "
		                                   "togglemap; wait 2; am_setmark; am_setmark; togglemap; wait 2; "
		                                   "togglemap; wait 2; quit\n";
		const std::string cmd = "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
		                        home.string() +
		                        "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
		                        "' -iwad freedoom2.wad -nosound +map MAP01 -exec map.cfg 2>&1";
		const testsupport::FCommandResult r = testsupport::RunCommand(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		const size_t over = r.Output.find("Automap over the view");
		const size_t full = r.Output.find("Automap full screen");
		const size_t off = r.Output.find("Automap off");
		ASSERT_NE(over, std::string::npos) << r.Output;
		ASSERT_NE(full, std::string::npos) << r.Output;
		ASSERT_NE(off, std::string::npos) << r.Output;
		EXPECT_LT(over, full);
		EXPECT_LT(full, off);
		// The two marks print the game's marked-spot text with their slots, on the lines after
		// the map opened (the words are the game's own, so only the slots are checked).
		std::istringstream lines(r.Output.substr(over));
		std::string line, first, second;
		std::getline(lines, line);
		std::getline(lines, first);
		std::getline(lines, second);
		EXPECT_EQ(first.substr(first.size() > 2 ? first.size() - 2 : 0), " 0") << r.Output;
		EXPECT_EQ(second.substr(second.size() > 2 ? second.size() - 2 : 0), " 1") << r.Output;
	}
} // namespace
