// The tarvex program with a monster class of a fixture folder on MAP01: the summon, kill and
// remove commands reach the running game (the class is known, a bare remove prints its usage,
// kill monsters goes out as a net command and the game runs on to its statistics and the quit).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"

namespace
{
	TEST(KillCommandsBinary, BareRemovePrintsItsUsageAndKillMonstersRunsOn)
	{
		const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
		TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
		const std::filesystem::path home =
		    std::filesystem::temp_directory_path() / ("tarvex_kill_" + std::to_string(getpid()));
		std::filesystem::remove_all(home);
		std::filesystem::create_directories(home / ".config/tarvex");
		std::filesystem::create_directories(home / "fixture");
		std::ofstream(home / ".config/tarvex/tarvex.ini")
		    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home / "fixture/KSCRIPT")
		    << "version \"4.13\"\n"
		       "class TestBiter : Actor\n"
		       "{\n"
		       "\tDefault { Health 20; Radius 20; Height 56; Speed 8; HitObituary \"%o was bitten.\"; "
		       "+SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
		       "\tStates { Spawn: TROO A 10 A_Look; Loop; See: TROO A 3 A_Chase; Loop; }\n"
		       "}\n";
		std::ofstream(home / "run.cfg")
		    << "wait 3; summon TestBiter; remove; kill monsters; wait 3; printstats; quit\n";
		const std::string cmd = "cd '" + home.string() + "' && env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
		                        home.string() +
		                        "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' timeout 60 '" TARVEX_BINARY
		                        "' -iwad freedoom2.wad -file fixture -nosound +map MAP01 "
		                        "-exec run.cfg 2>&1";
		const commandrun::FCommandResult r = commandrun::Run(cmd);
		std::filesystem::remove_all(home);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("Usage: remove <actor class name>"), std::string::npos) << r.Output;
		EXPECT_EQ(r.Output.find("Unknown actor"), std::string::npos) << r.Output;
	}
} // namespace
