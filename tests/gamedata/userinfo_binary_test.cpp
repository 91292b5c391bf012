// The tarvex program with player user info: the local settings become the console player's at
// the game's start (a change while playing travels as a net command, shown in-process).
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"

TEST(UserInfoBinary, TheLocalSettingsBecomeTheConsolePlayers)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_userinfo_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home);
	std::ofstream(home / "c.cfg") << "wait 2\nplayerinfo 0\nplayerinfo\nquit\n";
	const std::string cmd =
	    testsupport::FProgramRun(
	        "-iwad '" + wad + "' -nosound +map MAP01 +name Bob +autoaim 12 +i_timescale 100000 -exec c.cfg")
	        .Home(home)
	        .WadDir({})
	        .Command();
	const testsupport::FCommandResult result = testsupport::RunCommand(cmd);
	std::filesystem::remove_all(home);
	EXPECT_EQ(result.Status, 0) << result.Output;
	const std::string &out = result.Output;
	const size_t first = out.find("                Name: Bob\n");
	ASSERT_NE(first, std::string::npos) << out;
	EXPECT_NE(out.find("             autoaim: 12\n", first), std::string::npos) << out;
	EXPECT_NE(out.find("                Team: None (255)\n", first), std::string::npos) << out;
	EXPECT_NE(out.find("\n0. Bob\n", first), std::string::npos) << out;
}
