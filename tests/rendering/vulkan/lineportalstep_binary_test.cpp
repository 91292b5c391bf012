// The built tarvex on a private X server and lavapipe: a line-to-line portal whose exit line is
// two-sided shows, through the portal, the step that line's back side makes up into the room
// beyond it, as a player standing behind the exit line sees it, and not the clear colour; drawn
// by the BSP walk and from the level mesh alike. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bandcolour.h"
#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// Room A (x 0 to 256, floor 0, ceiling 128), the player at its west end facing east; its east
	// wall is a visual line portal onto the exit line at x 1280, which runs north so that the
	// view comes out of it eastwards, without a turn, 1024 units east of where it went in. The
	// exit line is two-sided: behind it room C (x 1024 to 1280, as high as A), before it room B
	// (x 1280 to 1536) with its floor at 32 and its ceiling at 96. The exit line's side in C
	// carries upper and lower textures, tinted red by C's wall colours; nothing else in view is
	// red.
	std::string StepThroughPortalMap()
	{
		const int verts[][2] = {{0, 0},      {0, 256},    {256, 256}, {256, 0},    {1024, 0},
		                        {1024, 256}, {1280, 256}, {1280, 0},  {1536, 256}, {1536, 0}};
		struct Wall
		{
			int v1, v2, front, back;
			const char *keys;
		};
		// Sectors: 0 A, 1 C, 2 B.
		const Wall walls[] = {
		    {0, 1, 0, -1, ""}, {1, 2, 0, -1, ""},       {2, 3, 0, -1, "special = 156; arg0 = 1;"},
		    {3, 0, 0, -1, ""}, {4, 5, 1, -1, ""},       {5, 6, 1, -1, ""},
		    {7, 4, 1, -1, ""}, {7, 6, 2, 1, "id = 1;"}, {6, 8, 2, -1, ""},
		    {8, 9, 2, -1, ""}, {9, 7, 2, -1, ""},
		};
		const char *sectors[] = {"heightfloor = 0; heightceiling = 128;",
		                         "heightfloor = 0; heightceiling = 128; color_walltop = 0xFF0000; "
		                         "color_wallbottom = 0xFF0000;",
		                         "heightfloor = 32; heightceiling = 96;"};
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (const char *keys : sectors)
			map += std::string("sector { ") + keys +
			       " texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		int sides = 0;
		for (const Wall &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"" +
			       (w.back >= 0 ? "-" : "STARTAN2") + "\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + "; " + w.keys;
			if (w.back >= 0)
			{
				map += " sideback = " + std::to_string(sides++) + "; twosided = true; }\n";
				map += "sidedef { sector = " + std::to_string(w.back) +
				       "; texturetop = \"STARTAN2\"; texturebottom = \"STARTAN2\"; }\n";
				continue;
			}
			map += " blocking = true; }\n";
		}
		map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	using testsupport::FMeanColour;
	// The mean colour of the rows from `top` to `bottom` (fractions of the height) over the middle third
	// of the screenshot `name` in `home`; all -1 when it is missing or unreadable.
	FMeanColour BandColour(const std::filesystem::path &home, const std::string &name, double top,
	                       double bottom)
	{
		return testsupport::MeanBandColour(home, name, top, bottom, 1.0 / 3, 2.0 / 3);
	}
} // namespace

TEST(VulkanDeviceBinary, ALinePortalShowsTheStepItsExitLinesBackSideMakesIntoTheRoomBeyond)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_portalstep_");
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad",
	                                  {{"MAP01", ""}, {"TEXTMAP", StepThroughPortalMap()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	// The walk's wall processing on its worker thread and on the walking thread, and the scene
	// drawn from the level mesh.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5",
	    {{"worker", "gl_multithread 1"}, {"onethread", "gl_multithread 0"}, {"mesh", "gl_levelmesh 1"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *shot : {"worker.png", "onethread.png", "mesh.png"})
	{
		SCOPED_TRACE(shot);
		// The eye stands 41 units over A's floor, 192 units before the portal, which fills the
		// rows between about a seventh and two thirds of the height; B's opening behind the exit
		// line, from 32 to 96, leaves a band of the step below it (from about 0.54 of the height)
		// and one above it (to about 0.27).
		const FMeanColour upper = BandColour(home, shot, 0.17, 0.24);
		const FMeanColour opening = BandColour(home, shot, 0.36, 0.5);
		const FMeanColour lower = BandColour(home, shot, 0.57, 0.64);
		ASSERT_GE(opening.r, 0) << r.Output;
		EXPECT_GT(opening.r + opening.g + opening.b, 90) << "room B through the portal";
		for (const auto &[what, band] : {std::pair{"upper", upper}, std::pair{"lower", lower}})
		{
			SCOPED_TRACE(what);
			EXPECT_GT(band.r, 30) << "the step drawn, not the clear colour";
			EXPECT_LT(band.g + band.b, band.r * 0.4) << "the exit line's side in C, tinted red";
		}
	}
	std::filesystem::remove_all(home);
}
