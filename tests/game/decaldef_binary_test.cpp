// The decal library's start-up step: a broken DECALDEF in a -file stops start-up with the lump
// and line of the fault; a sound one is read and the run goes on.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "wadwriter.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
	// Runs the program on a WAD whose one lump is the given DECALDEF text. The home is made anew
	// for each call and removed before the return, so callers have only the exit status and the
	// output, with standard error merged in.
	commandrun::FCommandResult RunWithDecals(const std::string &decaldef)
	{
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_decaldef_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		// The search path names the variable that the command below sets to the test data
		// directory, which is where freedoom2.wad lies.
		std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
		wadwriter::WriteWad(home / "decals.wad", {{"DECALDEF", decaldef}});
		commandrun::FCommandResult r = commandrun::Run(
		    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
		    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
		    "' -iwad freedoom2.wad -file decals.wad -nosound -norun 2>&1");
		std::filesystem::remove_all(home);
		return r;
	}

	TEST(DecalDefBinary, ABrokenDecalDefStopsStartUpWithLumpAndLine)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");

		// The step's own message must appear, or the absence of an ID error would prove nothing.
		const commandrun::FCommandResult good = RunWithDecals("decal Scorch 12 { x-scale 0.5 }\n");
		EXPECT_NE(good.Output.find("DecalLibrary: Load decals.\n"), std::string::npos) << good.Output;
		EXPECT_EQ(good.Output.find("Decal ID"), std::string::npos) << good.Output;

		const commandrun::FCommandResult bad = RunWithDecals("decal Scorch { }\n\ndecal Splat 70000 { }\n");
		EXPECT_NE(bad.Status, 0) << bad.Output;
		EXPECT_NE(bad.Output.find("DECALDEF"), std::string::npos) << bad.Output;
		EXPECT_NE(bad.Output.find("line 3"), std::string::npos) << bad.Output;
		EXPECT_NE(bad.Output.find("Decal ID must be between 1 and 65535"), std::string::npos) << bad.Output;
	}
} // namespace
