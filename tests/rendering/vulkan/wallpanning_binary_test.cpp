// The built tarvex on a private X server and lavapipe: how the hardware renderer lays a scaled
// wall texture's offsets. They count texels of the scaled texture, unless the level pans in map
// units (MAPINFO forceworldpanning), where they count map units; a wall panned by 40 texels at
// scale 2 looks as one panned by 20 map units in such a level. Without that server the test is
// skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The room of RoomTextMap in the engine's own namespace, the player at its west end facing the
	// east wall, whose side gets `eastSide`.
	std::string PannedRoom(const std::string &eastSide)
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 128}});
		map.replace(0, map.find('\n'), "namespace = \"Korva\";");
		const std::string side = "sidedef { sector = 0; texturemiddle = \"STARTAN2\";";
		size_t east = map.find(side);
		for (int i = 0; i < 2; i++)
			east = map.find(side, east + 1);
		map.insert(east + side.size(), " " + eastSide);
		return map;
	}
} // namespace

TEST(VulkanDeviceBinary, AScaledWallPansByTexelsUnlessTheLevelPansInMapUnits)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_wallpanning_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	const std::string scaled = "scalex_mid = 2.0; scaley_mid = 2.0; ";
	// MAP01 and MAP02 pan the same wall in texels, MAP03 by the same distance in map units.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "panned.wad",
	    {{"MAPINFO", "map MAP01 \"A\" { next = \"MAP02\" }\nmap MAP02 \"B\" { next = \"MAP03\" }\n"
	                 "map MAP03 \"C\" { forceworldpanning }\n"},
	     {"MAP01", ""},
	     {"TEXTMAP", PannedRoom(scaled)},
	     {"ENDMAP", ""},
	     {"MAP02", ""},
	     {"TEXTMAP", PannedRoom(scaled + "offsetx_mid = 40.0; offsety_mid = 24.0;")},
	     {"ENDMAP", ""},
	     {"MAP03", ""},
	     {"TEXTMAP", PannedRoom(scaled + "offsetx_mid = 20.0; offsety_mid = 12.0;")},
	     {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "stamp.wad", true));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5", {{"still", "wait 1"}, {"texels", "map MAP02; wait 5"}, {"units", "map MAP03; wait 5"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file panned.wad stamp.wad -nosound -width 320 "
	        "-height 200 +vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 "
	        "+gl_texture_filter 0 +gl_multisample 1 +gl_tonemap 0 +gl_bloom 0 +gl_fxaa 0 "
	        "+r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 +wipetype 0 "
	        "+map MAP01 -exec run.cfg")
	        .TimeLimit(300)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	int width = 0;
	const std::vector<uint8_t> still = testsupport::ReadShot(home, "still.png", &width);
	const std::vector<uint8_t> texels = testsupport::ReadShot(home, "texels.png");
	const std::vector<uint8_t> units = testsupport::ReadShot(home, "units.png");
	ASSERT_FALSE(still.empty() || texels.empty() || units.empty()) << r.Output;
	const double moved = testsupport::AgreeingShare(still, texels, width, 8),
	             share = testsupport::AgreeingShare(texels, units, width, 8);
	std::printf("unpanned against panned: %.2f %%, texels against map units: %.2f %%\n", moved * 100,
	            share * 100);
	// The offsets move the wall's picture at all; in map units they move it as far as in texels.
	EXPECT_LT(moved, 0.95) << "pictures in " << home.string();
	EXPECT_GE(share, 0.99) << "pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}
