// A fatal error of the tarvex program shown to the user: with a display and no kdialog, a
// message box carries the error until it is closed (Escape here, sent by xdotool) and the
// program then ends with its error status; without a display the text goes to standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"

namespace
{
	class FatalWindowBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(
			    testsupport::RunCommand("command -v xdotool >/dev/null && command -v xwininfo >/dev/null")
			            .Status == 0,
			    "xdotool and x11-utils are not installed: run tools/install-deps.sh");
			Home = std::filesystem::temp_directory_path() / ("tarvex_fatalbox_" + std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home / "nobin");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		std::filesystem::path Home;
	};
} // namespace

TEST_F(FatalWindowBinary, AMissingGameShowsItsErrorInABoxThatEscapeCloses)
{
	// The program's PATH holds nothing, so no kdialog can take the message.
	std::ofstream(Home / "run.sh") << "cd '" << Home.string() << "'\n"
	                               << "HOME='" << Home.string() << "' PATH='" << (Home / "nobin").string()
	                               << "' '" TARVEX_BINARY "' -iwad nosuch.wad -nosound > out.txt 2>&1 &\n"
	                               << "pid=$!\n"
	                               << "box=''\n"
	                               << "for i in $(seq 100); do box=$(xwininfo -root -tree | grep '\"Tarvex ' "
	                                  "| awk '{print $1}' | head -1); "
	                                  "[ -n \"$box\" ] && break; sleep 0.2; done\n"
	                               << "echo \"box=$box\"\n"
	                               << "sleep 0.5\n"
	                               << "kill -0 $pid && echo waiting\n"
	                               << "xdotool key --window \"$box\" Escape\n"
	                               << "wait $pid; echo \"status=$?\"\n";
	const auto r =
	    testsupport::RunCommand("timeout 90 '" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh' sh '" +
	                            (Home / "run.sh").string() + "' 2>&1");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("box=\n"), std::string::npos) << r.Output;
	// The box held the program until it was closed.
	EXPECT_NE(r.Output.find("waiting\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("status=255\n"), std::string::npos) << r.Output;
	std::ifstream in(Home / "out.txt");
	const std::string out((std::istreambuf_iterator<char>(in)), {});
	EXPECT_NE(out.find("Cannot find a game IWAD"), std::string::npos) << out;
}

TEST_F(FatalWindowBinary, WithoutADisplayTheErrorGoesToStandardErrorAndTheProgramEnds)
{
	const auto r = testsupport::RunCommand("cd '" + Home.string() +
	                                       "' && timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY HOME='" +
	                                       Home.string() + "' PATH='" + (Home / "nobin").string() +
	                                       "' '" TARVEX_BINARY "' -iwad nosuch.wad -nosound 2>&1 >/dev/null");
	EXPECT_EQ(r.Status, 255) << r.Output;
	EXPECT_NE(r.Output.find("Cannot find a game IWAD"), std::string::npos) << r.Output;
}
