// The built tarvex on a private X server and lavapipe: a text map's sector and side colours reach
// the hardware renderer's draws. In a bright room the floor takes the sector's floor colour, the
// ceiling its ceiling colour, and the wall ahead its middle part's own two colours, or the
// sector's wall colours, as a gradient, the upper one at the ceiling and the lower one at the
// floor; drawn by the BSP walk and from the level mesh alike. The colours also tell apart what a
// stacked floor shows of the far side. Without that server the tests are skipped.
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
	// A square room at light `light` (full by default), the player in its middle facing east.
	// `sectorKeys`, `eastSideKeys` and `eastLineKeys` are added to the sector and to the side and
	// line of the east wall.
	std::string ColouredRoom(const std::string &sectorKeys, const std::string &eastSideKeys,
	                         const std::string &eastLineKeys = "", int light = 255)
	{
		std::string map = "namespace = \"Korva\";\n";
		const int corners[4][2] = {{0, 0}, {0, 512}, {512, 512}, {512, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) + "; blocking = true; " +
			       (i == 2 ? eastLineKeys : std::string()) +
			       " }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; " +
			       (i == 2 ? eastSideKeys : std::string()) + " }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = " +
		       std::to_string(light) + "; " + sectorKeys + " }\n";
		map += "thing { x = 256.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// Room A (x 0 to 256) with the player at its west end facing east, open to P (x 256 to 512),
	// whose floor is a visual portal 2048 units east onto room B (x 2304 to 2560), red-floored.
	// The portal carries the eye into room C (x 2048 to 2288), blue-walled, whose east wall stands
	// between the displaced eye and B.
	std::string StackedFloorMap()
	{
		const int verts[][2] = {{0, 0},    {0, 512},    {256, 512},  {256, 0},    {512, 512},
		                        {512, 0},  {2048, 0},   {2048, 512}, {2288, 512}, {2288, 0},
		                        {2304, 0}, {2304, 512}, {2560, 512}, {2560, 0}};
		struct Wall
		{
			int v1, v2, front, back;
			const char *keys;
		};
		// Sectors: 0 A, 1 P, 2 C, 3 B.
		const Wall walls[] = {
		    {0, 1, 0, -1, ""},   {1, 2, 0, -1, ""},
		    {2, 3, 0, 1, ""},    {3, 0, 0, -1, ""},
		    {2, 4, 1, -1, ""},   {4, 5, 1, -1, "special = 57; arg0 = 1;"},
		    {5, 3, 1, -1, ""},   {6, 7, 2, -1, ""},
		    {7, 8, 2, -1, ""},   {8, 9, 2, -1, ""},
		    {9, 6, 2, -1, ""},   {10, 11, 3, -1, ""},
		    {11, 12, 3, -1, ""}, {12, 13, 3, -1, "special = 57; arg0 = 1; arg3 = 1;"},
		    {13, 10, 3, -1, ""},
		};
		const char *sectors[] = {"color_floor = 0x00FF00;", "id = 1;",
		                         "color_walltop = 0x0000FF; color_wallbottom = 0x0000FF;",
		                         "color_floor = 0xFF0000;"};
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (const char *keys : sectors)
			map += std::string("sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			                   "textureceiling = \"CEIL1_1\"; lightlevel = 255; ") +
			       keys + " }\n";
		int sides = 0;
		for (const Wall &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"" +
			       (w.back >= 0 ? "-" : "STARTAN2") + "\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + ";";
			if (w.back >= 0)
			{
				map += " sideback = " + std::to_string(sides++) + "; twosided = true;";
				map += " }\nsidedef { sector = " + std::to_string(w.back) + "; }\n";
				continue;
			}
			map += std::string(" blocking = true; ") + w.keys + " }\n";
		}
		map += "thing { x = 64.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	using testsupport::FMeanColour;
	// The mean colour of the rows from `top` to `bottom` (fractions of the height) over the middle half
	// of the screenshot `name` in `home`; all -1 when it is missing or unreadable.
	FMeanColour BandColour(const std::filesystem::path &home, const std::string &name, double top,
	                       double bottom)
	{
		return testsupport::MeanBandColour(home, name, top, bottom, 0.25, 0.75);
	}

	// The view of MAP01 in the hardware renderer, from the BSP walk ("walk.png") and then from
	// the level mesh ("mesh.png").
	testsupport::FCommandResult TakeShots(const std::filesystem::path &home, const std::string &settings = "")
	{
		if (!testsupport::WriteFrameGateWad(home / "gate.wad")) return {};
		std::ofstream(home / "run.cfg")
		    << testsupport::GatedShots("wait 19", {{"walk", "wait 1"}, {"mesh", "gl_levelmesh 1"}});
		return testsupport::FProgramRun(
		           std::string("-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 -height 200 "
		                       "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
		                       "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		                       "+wipetype 0 ") +
		           settings + " +map MAP01 -exec run.cfg")
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	}
} // namespace

TEST(VulkanDeviceBinary, SectorAndSideColoursTintTheHardwareScenesPlanesAndWalls)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_surfacecolours_");
	// The wall's gradient from the side's own colours, from the sector's wall colours, and from
	// own colours given the other way round and flipped; the ceiling green by its colour, or red
	// by a colorization that keeps only the red of its texels.
	const struct
	{
		const char *what, *sectorKeys, *sideKeys;
		bool redCeiling;
	} cases[] = {
	    {"the side's own colours", "color_ceiling = 0x00FF00;",
	     "useowncolors_mid = true; uppercolor_mid = 0x0000FF; lowercolor_mid = 0x00FF00;", false},
	    {"the sector's wall colours",
	     "color_ceiling = 0x00FF00; color_walltop = 0x0000FF; color_wallbottom = 0x00FF00;", "", false},
	    {"flipped", "colorization_ceiling = \"KeepRed\";",
	     "uppercolor_mid = 0x00FF00; lowercolor_mid = 0x0000FF; flipgradient_mid = true;", true},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.what);
		const std::string map =
		    ColouredRoom(std::string("color_floor = 0xFF0000; ") + c.sectorKeys, c.sideKeys);
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "room.wad", {{"MAP01", ""},
		                        {"TEXTMAP", map},
		                        {"ENDMAP", ""},
		                        {"GLDEFS", "colorization KeepRed\n{\n\tmodulatecolor \"ff 00 00\"\n}\n"}}));
		const testsupport::FCommandResult r = TakeShots(home);
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *shot : {"walk.png", "mesh.png"})
		{
			SCOPED_TRACE(shot);
			// The eye stands 41 units over the floor, 256 units from the wall, which fills the
			// rows between about a quarter and two thirds of the height.
			const FMeanColour floor = BandColour(home, shot, 0.85, 0.97);
			const FMeanColour ceiling = BandColour(home, shot, 0.03, 0.15);
			const FMeanColour wallTop = BandColour(home, shot, 0.27, 0.33);
			const FMeanColour wallBottom = BandColour(home, shot, 0.58, 0.63);
			ASSERT_GE(floor.r, 0) << r.Output;
			EXPECT_GT(floor.r, 30) << "the red floor";
			EXPECT_LT(floor.g + floor.b, floor.r * 0.2) << "the red floor";
			const double shown = c.redCeiling ? ceiling.r : ceiling.g;
			EXPECT_GT(shown, 30) << "the ceiling's colour";
			EXPECT_LT(ceiling.r + ceiling.g + ceiling.b - shown, shown * 0.2) << "the ceiling's colour";
			// The gradient: blue at the top of the wall, green at its foot, mixed in between.
			EXPECT_GT(wallTop.b, wallTop.g * 1.5) << "blue above";
			EXPECT_LT(wallTop.r, wallTop.b * 0.2) << "blue above";
			EXPECT_GT(wallBottom.g, wallBottom.b * 1.5) << "green below";
			EXPECT_LT(wallBottom.r, wallBottom.g * 0.2) << "green below";
		}
		std::filesystem::remove(home / "walk.png");
		std::filesystem::remove(home / "mesh.png");
	}
	std::filesystem::remove_all(home);
}

// A horizon line shows the sector's floor and ceiling running on to the horizon, in their colours.
TEST(VulkanDeviceBinary, AHorizonLineShowsTheSectorsPlanesInTheirColours)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_horizoncolours_");
	const std::string map =
	    ColouredRoom("color_floor = 0xFF0000; color_ceiling = 0x00FF00;", "", "special = 9;");
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	const testsupport::FCommandResult r = TakeShots(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	// Where the wall stood: the ceiling above the eye's height, the floor below it.
	const FMeanColour above = BandColour(home, "walk.png", 0.27, 0.33);
	const FMeanColour below = BandColour(home, "walk.png", 0.58, 0.63);
	ASSERT_GE(above.g, 0) << r.Output;
	EXPECT_GT(above.g, 30) << "the green ceiling";
	EXPECT_LT(above.r + above.b, above.g * 0.2) << "the green ceiling";
	EXPECT_GT(below.r, 30) << "the red floor";
	EXPECT_LT(below.g + below.b, below.r * 0.2) << "the red floor";
	std::filesystem::remove_all(home);
}

// A horizon line in a dark room whose floor GLDEFS made full-bright: the floor runs on to the
// horizon as bright as it lies at the player's feet, while the ceiling stays in the dark.
TEST(VulkanDeviceBinary, AFullBrightFlatShinesOnToTheHorizonOfADarkRoom)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_brighthorizon_");
	const std::string map = ColouredRoom("", "", "special = 9;", 0);
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", map},
	                                   {"ENDMAP", ""},
	                                   {"GLDEFS", "glow\n{\n\tflats\n\t{\n\t\tFLOOR0_1\n\t}\n}\n"}}));
	const testsupport::FCommandResult r = TakeShots(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	auto brightness = [](const FMeanColour &c) { return c.r + c.g + c.b; };
	for (const char *shot : {"walk.png", "mesh.png"})
	{
		SCOPED_TRACE(shot);
		const double near = brightness(BandColour(home, shot, 0.85, 0.97));
		const double horizonFloor = brightness(BandColour(home, shot, 0.58, 0.63));
		const double horizonCeiling = brightness(BandColour(home, shot, 0.27, 0.33));
		ASSERT_GE(near, 0) << r.Output;
		EXPECT_GT(near, 90) << "the full-bright floor at the feet";
		EXPECT_GT(horizonFloor, near * 0.6) << "the full-bright floor to the horizon";
		EXPECT_LT(horizonCeiling, near * 0.3) << "the ceiling in the dark";
	}
	std::filesystem::remove_all(home);
}

// A stacked floor shows the room its shape covers on the far side, though the displaced eye stands
// in another room whose wall lies between it and that room; with the worker and without.
TEST(VulkanDeviceBinary, AStackedFloorShowsTheCoveredRoomBehindTheWallOfTheDisplacedEyesRoom)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_stackedfloor_");
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad",
	                                  {{"MAP01", ""}, {"TEXTMAP", StackedFloorMap()}, {"ENDMAP", ""}}));
	for (const char *threads : {"0", "1"})
	{
		SCOPED_TRACE(std::string("gl_multithread ") + threads);
		const testsupport::FCommandResult r = TakeShots(home, std::string("+gl_multithread ") + threads);
		ASSERT_EQ(r.Status, 0) << r.Output;
		for (const char *shot : {"walk.png", "mesh.png"})
		{
			SCOPED_TRACE(shot);
			// P's floor lies from 192 to 448 units ahead of the eye, 41 units over it: the rows
			// from about 0.59 to 0.70 of the height. Through the portal they show B's red floor,
			// where C's blue east wall would stand if the eye's own room hid B.
			const FMeanColour floor = BandColour(home, shot, 0.61, 0.68);
			ASSERT_GE(floor.r, 0) << r.Output;
			EXPECT_GT(floor.r, 30) << "B's red floor through the portal";
			EXPECT_LT(floor.g + floor.b, floor.r * 0.2) << "B's red floor through the portal";
			// A's own green floor nearer the feet.
			const FMeanColour near = BandColour(home, shot, 0.85, 0.97);
			EXPECT_GT(near.g, 30) << "A's green floor";
			EXPECT_LT(near.r + near.b, near.g * 0.2) << "A's green floor";
			std::filesystem::remove(home / shot);
		}
	}
	std::filesystem::remove_all(home);
}
