// The tarvex program in the 8-bit software mode: a game saved on freedoom2's MAP01 carries a
// 216 x 162 paletted picture of the view, not the 1 x 1 stand-in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	namespace fs = std::filesystem;

	uint32_t Big32(const std::string &b, size_t at)
	{
		return uint32_t(uint8_t(b[at])) << 24 | uint32_t(uint8_t(b[at + 1])) << 16 |
		       uint32_t(uint8_t(b[at + 2])) << 8 | uint32_t(uint8_t(b[at + 3]));
	}

	TEST(SavePictureBinary, TheSoftwareModeSavesAPalettedPictureOfTheView)
	{
		TARVEX_REQUIRE(fs::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"), "freedoom2.wad is missing");
		char pattern[] = "/tmp/tarvex-savepic-XXXXXX";
		ASSERT_NE(mkdtemp(pattern), nullptr);
		const std::string home = pattern;
		fs::create_directories(home + "/.config/tarvex");
		std::ofstream(home + "/.config/tarvex/tarvex.ini")
		    << "[IWADSearch.Directories]\nPath=$DOOMWADDIR\n[FileSearch.Directories]\nPath=$DOOMWADDIR\n";
		std::ofstream(home + "/s.cfg") << "wait 100; save s\nwait 150; quit\n";
		const auto run =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad +i_timescale 100000 -savedir S +vid_rendermode 0 +map MAP01 -exec s.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .Run();
		EXPECT_NE(run.Output.find("Game saved."), std::string::npos) << run.Output;
		const auto picture = testsupport::RunCommand("cd '" + home + "/S' && unzip -p s.kds savepic.png");
		const std::string &png = picture.Output;
		ASSERT_GT(png.size(), 33u);
		ASSERT_EQ(png.compare(12, 4, "IHDR"), 0);
		EXPECT_EQ(Big32(png, 16), 216u);
		EXPECT_EQ(Big32(png, 20), 162u);
		EXPECT_EQ(uint8_t(png[24]), 8); // bits per pixel
		EXPECT_EQ(uint8_t(png[25]), 3); // paletted
		// A drawn view compresses far worse than a flat picture.
		EXPECT_GT(png.size(), 4000u);
		fs::remove_all(home);
	}

	// The palette of the software mode's saved picture (PLTE), or empty.
	std::string SavedPalette(const std::string &commands)
	{
		const fs::path home = testsupport::MakeHome("tarvex_savepicblend_");
		std::ofstream(home / "s.cfg") << commands << "; wait 5; save s\nwait 30; quit\n";
		const auto run = testsupport::FProgramRun("-iwad freedoom2.wad -nosound -savedir S +vid_rendermode 0 "
		                                          "+map MAP01 -exec s.cfg")
		                     .TimeLimit(120)
		                     .Home(home)
		                     .Run();
		EXPECT_NE(run.Output.find("Game saved."), std::string::npos) << run.Output;
		const auto picture =
		    testsupport::RunCommand("cd '" + (home / "S").string() + "' && unzip -p s.kds savepic.png");
		fs::remove_all(home);
		const std::string &png = picture.Output;
		const size_t at = png.find("PLTE");
		if (at < 4 || at == std::string::npos || Big32(png, at - 4) != 768 || png.size() < at + 4 + 768)
			return std::string();
		return png.substr(at + 4, 768);
	}

	// The picture is saved as the screen shows the view: under the radiation suit's green blend
	// the palette's black (entry 0) turns green, while the indices stay the view's.
	TEST(SavePictureBinary, TheSoftwareModesSavedPictureTakesTheViewsBlend)
	{
		TARVEX_REQUIRE(fs::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"), "freedoom2.wad is missing");
		const std::string plain = SavedPalette("wait 1");
		const std::string green = SavedPalette("give PowerIronFeet");
		ASSERT_EQ(plain.size(), 768u);
		ASSERT_EQ(green.size(), 768u);
		EXPECT_EQ(uint8_t(plain[1]), 0) << "the unblended black";
		EXPECT_GT(uint8_t(green[1]), 20) << "the blend's green";
		EXPECT_EQ(uint8_t(green[0]), 0);
		EXPECT_EQ(uint8_t(green[2]), 0);
	}
} // namespace
