// The tarvex program and the window: under an X server of its own it opens its window on the
// display and draws through the Vulkan device made for it; without a display it never starts
// SDL's video.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "framework/utility/version.h"

namespace
{
	class WindowBinary : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
			TARVEX_REQUIRE(std::filesystem::exists(Wad), Wad << " is missing");
			Home = std::filesystem::temp_directory_path() / ("tarvex_window_" + std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home);
			std::ofstream(Home / "q.cfg") << "wait 3; quit\n";
		}
		void TearDown() override { std::filesystem::remove_all(Home); }

		testsupport::FCommandResult Run(const std::string &wrapper)
		{
			return testsupport::FProgramRun("-iwad '" + Wad + "' -nosound -exec q.cfg")
			    .Home(Home)
			    .KeepDisplay()
			    .WadDir({})
			    .Under(wrapper)
			    .Run();
		}

		std::string Wad;
		std::filesystem::path Home;
	};
} // namespace

// The same display with no Vulkan driver (the loader's only driver file missing): a line says why
// the window did not open, one more that there is no device, and the game runs on without a
// window's device, as it does with no display.
TEST_F(WindowBinary, WithADisplayTheWindowGetsTheVulkanDeviceAndWithNoDriverRunsHeadless)
{
	const auto r = Run("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh'");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Using video driver x11\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Creating window [1536x864] on adapter 0\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("Vulkan device: "), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("No render device for the window: running without one.\n"), std::string::npos)
	    << r.Output;

	std::ofstream(Home / "q.cfg") << "wait 3; map MAP01; wait 10; currentpos; quit\n";
	const auto none = Run("env VK_ICD_FILENAMES=/nonexistent/no_icd.json '" TARVEX_SOURCE_DIR
	                      "/tests/support/run-with-display.sh'");
	EXPECT_EQ(none.Status, 0) << none.Output;
	EXPECT_NE(none.Output.find("Creating window ["), std::string::npos) << none.Output;
	const size_t why = none.Output.find("The window could not be opened: ");
	ASSERT_NE(why, std::string::npos) << none.Output;
	EXPECT_NE(none.Output.compare(why, 33, "The window could not be opened: \n"), 0) << "the reason is empty";
	EXPECT_EQ(
	    testsupport::CountInOutput(none.Output, "No render device for the window: running without one.\n"),
	    1u)
	    << none.Output;
	EXPECT_EQ(none.Output.find("Vulkan device: "), std::string::npos) << none.Output;
	EXPECT_NE(none.Output.find("Current player position: ("), std::string::npos) << none.Output;
}

// The resolution menu's custom size starts at the size of the screen the device was made for.
TEST_F(WindowBinary, TheCustomResolutionStartsAtTheScreensSize)
{
	std::ofstream(Home / "q.cfg")
	    << "wait 3; menu_resolution_custom_width; menu_resolution_custom_height; quit\n";
	const auto r = Run("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh'");
	EXPECT_EQ(r.Status, 0) << r.Output;
	int width = 0, height = 0;
	const size_t at = r.Output.find("Resolution: ");
	ASSERT_NE(at, std::string::npos) << r.Output;
	ASSERT_EQ(sscanf(r.Output.c_str() + at, "Resolution: %d x %d", &width, &height), 2) << r.Output;
	EXPECT_NE(width, 640);
	EXPECT_NE(r.Output.find("\"menu_resolution_custom_width\" is \"" + std::to_string(width) + "\""),
	          std::string::npos)
	    << r.Output;
	EXPECT_NE(r.Output.find("\"menu_resolution_custom_height\" is \"" + std::to_string(height) + "\""),
	          std::string::npos)
	    << r.Output;
}

// With the game's title off the window keeps its own: the program and its version, and the
// build's extra text in brackets only when there is one (an empty pair read as a field left out).
TEST_F(WindowBinary, TheWindowsOwnTitleHasNoEmptyBrackets)
{
	std::ofstream(Home / "q.cfg") << "wait 3; echo ready\n";
	// Reads the title once the start-up is over, then ends the program it started.
	std::ofstream(Home / "title.sh")
	    << "\"$@\" > out.txt 2>&1 &\n"
	       "pid=$!\n"
	       "for i in $(seq 600); do grep -q '^ready' out.txt && break; sleep 0.1; done\n"
	       "win=$(timeout 30 xdotool search --sync --onlyvisible --class tarvex | head -1)\n"
	       "echo \"TITLE=[$(xdotool getwindowname \"$win\")]\"\n"
	       "kill $pid; wait $pid\n"
	       "cat out.txt\n";
	const auto r = testsupport::FProgramRun("-iwad '" + Wad + "' -nosound +vid_fullscreen 0 " +
	                                        "+i_friendlywindowtitle 0 -exec q.cfg")
	                   .Home(Home)
	                   .KeepDisplay()
	                   .WadDir({})
	                   .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh' bash title.sh")
	                   .TimeLimit(120)
	                   .Run();
	const std::string extra = GetVersionExtraString();
	const std::string title =
	    std::string("Tarvex ") + GetVersionString() + (extra.empty() ? "" : " (" + extra + ")");
	EXPECT_NE(r.Output.find("TITLE=[" + title + "]\n"), std::string::npos) << r.Output;
}

TEST_F(WindowBinary, WithoutADisplayNoVideoStarts)
{
	const auto r = Run("env -u DISPLAY -u WAYLAND_DISPLAY");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Using video driver"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Creating window"), std::string::npos) << r.Output;
}

TEST_F(WindowBinary, TheScreenAndRendererCommandsAnswerOnTheHeadlessDevice)
{
	std::ofstream(Home / "q.cfg")
	    << "wait 3; clean; vid_setsize 800; vid_showcurrentscaling; vid_gamma 3.9; bumpgamma; "
	       "shaderenable foo 1; listuniforms; vid_maxfps 20; vid_maxfps; quit\n";
	const auto r = Run("env -u DISPLAY -u WAYLAND_DISPLAY");
	EXPECT_EQ(r.Status, 0) << r.Output;
	for (const char *text :
	     {"CleanXfac: ", "Usage: vid_setsize width height\n", "Current vid_scalefactor: 1.000000\n",
	      "Real resolution: 0 x 0\n", "Gamma correction level 4\n", "No shader named 'foo' found\n",
	      "Usage: listuniforms [name]\n", "\"vid_maxfps\" is \"35\""})
		EXPECT_NE(r.Output.find(text), std::string::npos) << text << "\n" << r.Output;
}

// A restart from inside a level keeps the window's device, which must let go of the level's
// mesh before the level goes. The second pass runs the exec file again from its start, so its own
// restart comes at twice the first one's tic: after this pass has quit.
TEST_F(WindowBinary, ARestartFromALevelGoesOnDrawing)
{
	std::ofstream(Home / "q.cfg") << "wait 30; debug_restart -iwad \"" + Wad +
	                                     "\"; wait 50; echo second pass; quit\n";
	const auto r =
	    testsupport::FProgramRun("-iwad '" + Wad + "' -nosound +vid_fullscreen 0 +map MAP01 -exec q.cfg")
	        .Home(Home)
	        .KeepDisplay()
	        .WadDir({})
	        .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh'")
	        .TimeLimit(120)
	        .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Fatal Error"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("\nsecond pass\n"), std::string::npos) << r.Output;
}

// A restart that brings another palette keeps the device, whose palette tone map must follow the
// new palette. Every colour of the new one is pure green, so a fresh map draws the view in green
// and black alone; the last game's map would keep Freedoom's greens, which all carry some red.
TEST_F(WindowBinary, ARestartWithAnotherPaletteRemapsThePaletteToneMap)
{
	std::string green;
	for (int i = 0; i < 256; i++)
		green += std::string("\x00\xff\x00", 3);
	ASSERT_TRUE(testsupport::WriteWad(Home / "green.wad", {{"PLAYPAL", green}}));
	// The second pass runs the file again from its start: its own restart comes after the shot.
	std::ofstream(Home / "q.cfg")
	    << "wait 100; debug_restart -iwad \"" + Wad +
	           "\" -file green.wad; wait 110; map MAP01; wait 180; screenshot after; "
	           "wait 185; quit\n";
	const auto r = testsupport::FProgramRun("-iwad '" + Wad +
	                                        "' -nosound +vid_fullscreen 0 +screenblocks 12 +gl_tonemap 5 "
	                                        "+screenshot_quiet 1 +wipetype 0 +map MAP01 -exec q.cfg")
	                   .Home(Home)
	                   .KeepDisplay()
	                   .WadDir({})
	                   .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh'")
	                   .TimeLimit(120)
	                   .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::ifstream in(Home / "after.png", std::ios::binary);
	const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
	ASSERT_GT(w, 0) << r.Output;
	ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3) << r.Output;
	size_t reddish = 0;
	for (size_t i = 0; i < rgb.size(); i += 3)
		reddish += rgb[i] > 16;
	EXPECT_EQ(reddish, 0u) << "of " << w * h << " pixels";
}

// What re-fits itself to a new screen size (a script status bar, its HUD messages, the choice of
// the small or the big crosshair) measures the screen as it is now, not as the last frame had it.
TEST_F(WindowBinary, AStatusBarRefittedToANewWindowSizeMeasuresTheNewScreen)
{
	std::filesystem::create_directories(Home / "mod");
	std::ofstream(Home / "mod" / "MAPINFO") << "gameinfo\n{\n\tstatusbarclass = \"MeasuringBar\"\n}\n";
	std::ofstream(Home / "mod" / "KSCRIPT") << R"(version "4.13"
class MeasuringBar : DoomStatusBar
{
	override void ScreenSizeChanged()
	{
		Super.ScreenSizeChanged();
		Console.Printf("refitted at %dx%d", Screen.GetWidth(), Screen.GetHeight());
	}
}
)";
	std::ofstream(Home / "q.cfg") << "wait 5; echo resizing; vid_setsize 800 600\nwait 10; quit\n";
	const auto r = testsupport::FProgramRun("-iwad '" + Wad + "' -file '" + (Home / "mod").string() +
	                                        "' -nosound +vid_fullscreen 0 +map MAP01 -exec q.cfg")
	                   .Home(Home)
	                   .KeepDisplay()
	                   .WadDir({})
	                   .Under("'" TARVEX_SOURCE_DIR "/tests/support/run-with-display.sh'")
	                   .TimeLimit(120)
	                   .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The window opens at four fifths of the 1920 x 1080 screen, so 800 x 600 is a change.
	ASSERT_NE(r.Output.find("Resolution: 1536 x 864\n"), std::string::npos) << r.Output;
	const size_t at = r.Output.find("\nresizing\n");
	ASSERT_NE(at, std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("refitted at 800x600", at), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("refitted at 1536x864", at), std::string::npos) << r.Output;
}
