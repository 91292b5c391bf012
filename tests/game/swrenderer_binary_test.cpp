// The software renderer's console commands reach the built program: its light tables are made at
// start-up, so testcolor and testfade answer in a running game.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "commandrun.h"
#include "skipunlessci.h"

// Runs the built program through a shell in a throwaway home directory, with a written config and
// a command script, then judges it by its exit status and captured text.
TEST(SoftwareRendererBinary, LightTableCommandsRunInTheProgram)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// The process id keeps test processes that run at the same time out of each other's
	// directories.
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_swcommands_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home / ".config/tarvex");
	// Each stream is a temporary, so its file is flushed and closed at the semicolon, before the
	// program starts.
	std::ofstream(home / ".config/tarvex/tarvex.ini") << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n";
	std::ofstream(home / "s.cfg")
	    << "wait 3; testcolor; testfade; testcolor ffffff 300; clearwallcycles; quit\n";
	const testsupport::FCommandResult r = testsupport::RunCommand(
	    "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + home.string() +
	    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
	    "' -iwad freedoom2.wad -nosound +map MAP01 -exec s.cfg 2>&1");
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The script first gives both commands no arguments, so their usage lines show that they were
	// found and ran.
	EXPECT_NE(r.Output.find("testcolor <color> [desaturation]"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("testfade <color>"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Unknown command"), std::string::npos) << r.Output;
}
