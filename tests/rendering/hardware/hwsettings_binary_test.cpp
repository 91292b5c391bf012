// The built tarvex, headless: the hardware scene's wall and scene settings are console variables
// of the program with their defaults and take new values, and a map whose sides carry skew modes
// loads and runs in the hardware mode, its things under the perspective sprite clip at the end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testfiles.h"

namespace
{
	// One room, its walls' parts skewed by each mode.
	std::string SkewedRoom()
	{
		std::string map = "namespace = \"Korva\";\n";
		// The corners run clockwise seen from above, so the right-hand side of each line, which is
		// its front, faces into the room. Reversed, the one-sided walls would face outward.
		const int corners[4][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
			// The middle part takes modes 1 to 4, one for each wall, while top and bottom keep 2
			// and 1 on all four.
			map +=
			    "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; skew_middle = " + std::to_string(i + 1) +
			    "; skew_top = 2; skew_bottom = 1; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
		// The player 1 start, in the middle of the 256 by 256 room and present at each skill.
		map +=
		    "thing { x = 128.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		    "skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}
} // namespace

TEST(HardwareSettingsBinary, TheWallAndSceneSettingsAreConsoleVariablesAndASkewedMapRuns)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	// The process id keeps test processes that run at the same time out of each other's directory.
	const std::filesystem::path home =
	    std::filesystem::temp_directory_path() / ("tarvex_hwsettings_" + std::to_string(getpid()));
	std::filesystem::remove_all(home);
	std::filesystem::create_directories(home);
	ASSERT_TRUE(
	    testsupport::WriteWad(home / "skew.wad", {{"MAP01", ""}, {"TEXTMAP", SkewedRoom()}, {"ENDMAP", ""}}));
	// A bare name prints the variable's value, a name with an argument sets it. The wait after
	// gl_spriteclip lets the game run on with the new value before topskew is changed and read
	// back.
	std::ofstream(home / "s.cfg") << "wait 3; topskew; midskew; bottomskew; gl_mirrors; gl_mirror_envmap; "
	                                 "gl_seamless; gl_texture; gl_sort_textures; gl_mask_threshold; "
	                                 "gl_render_things; gl_bandedswlight; gl_usecolorblending; "
	                                 "r_spriteclipanamorphicminbias; r_debug_nolimitanamorphoses; "
	                                 "gl_spriteclip -1; wait 2; topskew 3; topskew; quit\n";
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun("-iwad '" + wad +
	                             "' -file skew.wad -nosound +vid_rendermode 4 +map MAP01 -exec s.cfg")
	        .Home(home)
	        .WadDir({})
	        .Run();
	std::filesystem::remove_all(home);
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The closing quote is part of each text, so "0" can't match "0.5". Both topskew entries must
	// appear, the default and the 3 set later.
	for (const char *shown :
	     {"\"topskew\" is \"0\" ", "\"midskew\" is \"0\" ", "\"bottomskew\" is \"0\" ",
	      "\"gl_mirrors\" is \"true\" ", "\"gl_mirror_envmap\" is \"true\" ", "\"gl_seamless\" is \"true\" ",
	      "\"gl_texture\" is \"true\" ", "\"gl_sort_textures\" is \"false\" ",
	      "\"gl_mask_threshold\" is \"0.5\" ", "\"gl_render_things\" is \"true\" ",
	      "\"gl_bandedswlight\" is \"false\" ", "\"gl_usecolorblending\" is \"true\" ",
	      "\"r_spriteclipanamorphicminbias\" is \"0.6\" ", "\"r_debug_nolimitanamorphoses\" is \"false\" ",
	      "\"topskew\" is \"3\" "})
		EXPECT_NE(r.Output.find(shown), std::string::npos) << shown << r.Output;
	EXPECT_NE(r.Output.find("MAP01 - "), std::string::npos) << r.Output;
	// This also covers gl_spriteclip, which is set but has no value in the list above.
	EXPECT_EQ(r.Output.find("Unknown command"), std::string::npos) << r.Output;
}
