// What the tarvex program prints for a player: the banner, the start-up on a window of its own X
// server without a sound card, and the first level with a secret where the player starts. No line
// may be an empty field, a raw text id, a warning about a picture nobody asked for, a size that is
// not the window's, or another library's noise.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	std::string FirstLine(const std::string &text)
	{
		return text.substr(0, text.find('\n'));
	}
} // namespace

TEST(StartupTextsBinary, AWindowWithoutASoundCardStartsWithOnlyTheEnginesOwnLines)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_startuptexts_");
	std::ofstream(home / "run.cfg") << "wait 3; quit\n";
	// The ALSA library with a configuration of the test's own that names no device: the sound
	// card is missing whatever the machine has, and each of the library's probes fails.
	std::ofstream(home / "alsa.conf") << "\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + wad + "' -exec run.cfg")
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .SoundDrivers("alsa")
	        .Environment("ALSA_CONFIG_PATH='" + (home / "alsa.conf").string() + "'")
	        .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh' --screen 1024x576x24")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;

	const std::string banner = FirstLine(r.Output);
	EXPECT_EQ(banner.rfind("Tarvex ", 0), 0u) << banner;
	EXPECT_NE(banner.find(" - SDL version"), std::string::npos) << banner;
	EXPECT_EQ(banner.find("-  -"), std::string::npos) << banner;
	EXPECT_EQ(r.Output.find("Unknown texture"), std::string::npos) << r.Output;
	// The window covers the screen (fullscreen is the default).
	EXPECT_NE(r.Output.find("Resolution: 1024 x 576\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("ALSA lib"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("AL lib:"), std::string::npos) << r.Output;
	EXPECT_EQ(testsupport::CountInOutput(r.Output, "Sound init failed. Using nosound.\n"), 1u) << r.Output;
	std::filesystem::remove_all(home);
}

TEST(StartupTextsBinary, Map07sStartInASecretShowsTheSecretNoticeNotItsId)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_secrettext_");
	std::ofstream(home / "run.cfg") << "wait 3; map MAP07; wait 60; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + wad + "' -nosound -exec run.cfg")
	        .Home(home)
	        .KeepDisplay()
	        .WadDir({})
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("MAP07 - "), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("SECRETMESSAGE"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("You have found a secret area!\n"), std::string::npos) << r.Output;
	std::filesystem::remove_all(home);
}
