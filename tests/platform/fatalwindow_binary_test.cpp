// A fatal error of the tarvex program shown to the user: with a display and no kdialog, GTK's
// window (or, where GTK cannot start, SDL's message box) carries the error until it is closed
// (Escape here, sent by xdotool) and the program then ends with its error status; without a
// display the text goes to standard error.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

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
			// A configuration that searches only the test's folder: on a machine with an IWAD
			// installed, the chooser would otherwise fall back to it and no error would come.
			Home = testsupport::MakeHome("tarvex_fatalbox_");
			std::filesystem::create_directories(Home / "nobin");
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		std::filesystem::path Home;
	};
} // namespace

namespace
{
	// Runs tarvex with a missing game on a private X server with nothing on its PATH (so no
	// kdialog takes the message), waits for the window whose name begins with `title`, and once it
	// has held the program for a moment, sends Escape to it. `env` goes before the program.
	testsupport::FCommandResult RunUntilEscape(const std::filesystem::path &home, const std::string &env,
	                                           const std::string &title)
	{
		std::ofstream(home / "run.sh")
		    << "cd '" << home.string() << "'\n"
		    << "HOME='" << home.string() << "' DOOMWADDIR='" << home.string() << "' PATH='"
		    << (home / "nobin").string() << "' " << env << " '" TARVEX_BINARY
		    << "' -iwad nosuch.wad -nosound > out.txt 2>&1 &\n"
		    << "pid=$!\n"
		    << "box=''\n"
		    << "for i in $(seq 150); do box=$(xwininfo -root -tree | grep '\"" << title
		    << "' | awk '{print $1}' | head -1); [ -n \"$box\" ] && break; sleep 0.2; done\n"
		    << "echo \"box=$box\"\n"
		    << "sleep 0.5\n"
		    << "kill -0 $pid && echo waiting\n"
		    << "grep -oE 'libgtk-(3|x11-2\\.0)\\.so[.0-9]*' /proc/$pid/maps | sort -u | sed 's/^/mapped=/'\n"
		    << "xdotool windowfocus --sync \"$box\" 2>/dev/null; xdotool key Escape\n"
		    << "for i in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done\n"
		    << "kill -0 $pid 2>/dev/null && { echo still-running; kill $pid; }\n"
		    << "wait $pid; echo \"status=$?\"\n";
		return testsupport::RunCommand("timeout 90 '" TARVEX_SOURCE_DIR
		                               "/tests/support/run-with-display.sh' sh '" +
		                               (home / "run.sh").string() + "' 2>&1");
	}
} // namespace

// GTK's window comes first: "Fatal error" holds the program until Escape closes it.
TEST_F(FatalWindowBinary, AMissingGameShowsItsErrorInGtksWindowThatEscapeCloses)
{
	const auto r = RunUntilEscape(Home, "", "Fatal error\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("box=\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("waiting\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("still-running\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("status=255\n"), std::string::npos) << r.Output;
	std::ifstream in(Home / "out.txt");
	const std::string out((std::istreambuf_iterator<char>(in)), {});
	EXPECT_NE(out.find("Cannot find a game IWAD"), std::string::npos) << out;
	EXPECT_NE(r.Output.find("mapped=libgtk-3.so"), std::string::npos) << r.Output;
}

// A library named like GTK 3 that lacks its functions is passed over, and GTK 2 builds the window.
TEST_F(FatalWindowBinary, WithGtk3UnusableGtk2ShowsTheWindow)
{
	TARVEX_REQUIRE(testsupport::RunCommand("ldconfig -p | grep -q libgtk-x11-2.0.so.0").Status == 0,
	               "GTK 2 is not installed: run tools/install-deps.sh");
	const auto r = RunUntilEscape(Home, "LD_LIBRARY_PATH='" TARVEX_FAKE_GTK3_DIR "'", "Fatal error\"");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("box=\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("waiting\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("still-running\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("status=255\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("mapped=libgtk-x11-2.0.so"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("mapped=libgtk-3.so"), std::string::npos) << r.Output;
}

// Where GTK cannot start (here told to use a Wayland server there is none of), SDL's message box
// named after the program carries the error instead.
TEST_F(FatalWindowBinary, WithoutGtkTheErrorShowsInSdlsBoxThatEscapeCloses)
{
	const auto r = RunUntilEscape(Home, "GDK_BACKEND=wayland", "Tarvex ");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("box=\n"), std::string::npos) << r.Output;
	// The box held the program until it was closed.
	EXPECT_NE(r.Output.find("waiting\n"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("still-running\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("status=255\n"), std::string::npos) << r.Output;
	std::ifstream in(Home / "out.txt");
	const std::string out((std::istreambuf_iterator<char>(in)), {});
	EXPECT_NE(out.find("Cannot find a game IWAD"), std::string::npos) << out;
}

TEST_F(FatalWindowBinary, WithoutADisplayTheErrorGoesToStandardErrorAndTheProgramEnds)
{
	const auto r = testsupport::RunCommand(
	    "cd '" + Home.string() + "' && timeout 60 env -u DISPLAY -u WAYLAND_DISPLAY HOME='" + Home.string() +
	    "' DOOMWADDIR='" + Home.string() + "' PATH='" + (Home / "nobin").string() +
	    "' '" TARVEX_BINARY "' -iwad nosuch.wad -nosound 2>&1 >/dev/null");
	EXPECT_EQ(r.Status, 255) << r.Output;
	EXPECT_NE(r.Output.find("Cannot find a game IWAD"), std::string::npos) << r.Output;
}
