// The built tarvex on a private X server and lavapipe, drawing skies and sky boxes: a sky box
// seen in a reflective floor still reflects in its own reflective floor, a wall a map handed a
// sky box shows the box also when the scene is drawn from the level mesh, a sky moved from a
// line takes its y offset before the dome's repeat, a two-layer sky blends its front layer by
// its alpha, the dome's texture fades into its cap colour at the top, and a sky whose texture is
// animated shows the animation's current picture. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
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
#include "solidpng.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	const std::string Everyone =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";

	// Rooms of four one-sided walls each, written into one text map.
	struct SkyRoomsMap
	{
		std::string vertices, sectors, sides, lines, things;
		int vertexCount = 0, sectorCount = 0, sideCount = 0;

		// Walls west, north, east, south; `walls` gives each wall's extra line keys, `sideKeys`
		// its side's.
		void Room(int x0, int y0, int x1, int y1, const std::string &sectorKeys, const std::string &texture,
		          const std::vector<std::string> &walls = {}, const std::vector<std::string> &sideKeys = {})
		{
			const int first = vertexCount;
			for (const auto &[x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
				vertices += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
			vertexCount += 4;
			sectors +=
			    "sector { heightfloor = 0; heightceiling = 128; lightlevel = 255; " + sectorKeys + " }\n";
			for (int i = 0; i < 4; i++)
			{
				sides += "sidedef { sector = " + std::to_string(sectorCount) + "; texturemiddle = \"" +
				         texture + "\"; " + (size_t(i) < sideKeys.size() ? sideKeys[size_t(i)] : "") + " }\n";
				lines += "linedef { v1 = " + std::to_string(first + i) +
				         "; v2 = " + std::to_string(first + (i + 1) % 4) +
				         "; sidefront = " + std::to_string(sideCount++) + "; blocking = true; " +
				         (size_t(i) < walls.size() ? walls[size_t(i)] : "") + " }\n";
			}
			sectorCount++;
		}
		void Thing(int x, int y, int z, int type)
		{
			things += "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
			          ".0; z = " + std::to_string(z) + ".0; type = " + std::to_string(type) +
			          "; angle = 0; " + Everyone + " }\n";
		}
		std::string Text() const
		{
			return "namespace = \"Korva\";\n" + vertices + sectors + sides + lines + things;
		}
	};

	// Red and blue textures and flats the rooms are made of.
	std::vector<std::pair<std::string, std::string>> ColourLumps()
	{
		return {{"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"
		                     "texture BLUWALL, 64, 64 { patch BLUPAT, 0, 0 }\n"},
		        {"P_START", ""},
		        {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
		        {"BLUPAT", testsupport::SolidPatch(64, 200, 0, 0)},
		        {"P_END", ""},
		        {"F_START", ""},
		        {"REDFLAT", std::string(4096, char(176))},
		        {"F_END", ""}};
	}

	// The program on `home`'s rooms.wad (and the add-ons `more` names) in the hardware mode,
	// running its run.cfg.
	testsupport::FCommandResult RunRooms(const std::filesystem::path &home, const std::string &more = "")
	{
		return testsupport::FProgramRun(
		           "-iwad freedoom2.wad -file rooms.wad gate.wad " + more +
		           " -nosound -width 320 -height 200 "
		           "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
		           "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		           "+wipetype 0 +map MAP01 -exec run.cfg")
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	}

	bool WriteRooms(const std::filesystem::path &home,
	                const std::vector<std::pair<std::string, std::string>> &lumps)
	{
		return testsupport::WriteWad(home / "rooms.wad", lumps) &&
		       testsupport::WriteFrameGateWad(home / "gate.wad");
	}
} // namespace

// Room A has a reflective floor under the sky; the sky shows the default sky box, whose room has
// a reflective floor too. In A's reflection the sky shows that box again, and the box's own floor
// faces the box's camera there as anywhere: it is a reflection of its own inside the box's view
// (depth 3 of the portal tree gl_portalinfo prints), not left plain as if it faced away like the
// floors of a floor's reflection do.
TEST(VulkanDeviceBinary, ASkyBoxSeenInAReflectiveFloorStillReflectsInItsOwnFloor)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skyboxreflection_");
	SkyRoomsMap map;
	map.Room(0, 0, 256, 256, "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\"; floor_reflect = 1.0;",
	         "STARTAN2");
	map.Room(1024, 0, 1280, 256,
	         "texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; floor_reflect = 1.0;", "STARTAN2");
	map.Thing(128, 128, 0, 1);
	map.Thing(1152, 128, 64, 9080);
	ASSERT_TRUE(WriteRooms(home, {{"MAP01", ""}, {"TEXTMAP", map.Text()}, {"ENDMAP", ""}}));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"tree", "gl_portalinfo"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Processing Planemirror floor, depth = 1"), std::string::npos)
	    << "A's floor reflects\n"
	    << r.Output;
	EXPECT_NE(r.Output.find("Processing Planemirror floor, depth = 3"), std::string::npos)
	    << "the box's floor reflects in the box seen in A's reflection\n"
	    << r.Output;
	std::filesystem::remove_all(home);
}

// Room A's east wall is handed the sky box of room B, whose walls, floor and ceiling are red;
// the box's camera looks east too, at B's east wall. Drawn by the walk and from the level mesh,
// the middle of the view shows B's red, not A's wall texture or the clear colour.
TEST(VulkanDeviceBinary, AWallHandedASkyBoxShowsItAlsoFromTheLevelMesh)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skywallmesh_");
	constexpr int SetPortal = 57, Tag = 7;
	SkyRoomsMap map;
	// Sector_SetPortal: in the camera's room it makes the camera's box for tag 7 (type 2); on A's
	// east wall it hands that box to the wall itself (type 5).
	map.Room(0, 0, 512, 256, "texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\";", "STARTAN2",
	         {"", "",
	          "special = " + std::to_string(SetPortal) +
	              "; arg0 = 0; arg1 = 5; arg2 = 1; arg3 = " + std::to_string(Tag) + ";"});
	map.Room(2000, 0, 2256, 256, "texturefloor = \"REDFLAT\"; textureceiling = \"REDFLAT\";", "REDWALL",
	         {"special = " + std::to_string(SetPortal) + "; arg0 = " + std::to_string(Tag) +
	          "; arg1 = 2; arg2 = 1;"});
	map.Thing(64, 128, 0, 1);
	map.Thing(2128, 128, 64, 9083);
	std::vector<std::pair<std::string, std::string>> lumps = {
	    {"MAP01", ""}, {"TEXTMAP", map.Text()}, {"ENDMAP", ""}};
	for (const auto &lump : ColourLumps())
		lumps.push_back(lump);
	ASSERT_TRUE(WriteRooms(home, lumps));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 5", {{"walk", "gl_levelmesh 0"}, {"mesh", "gl_levelmesh 1"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	for (const char *shot : {"walk.png", "mesh.png"})
	{
		SCOPED_TRACE(shot);
		// The wall, 448 units ahead, fills the middle of the view from about 0.35 to 0.57 of
		// the height and 0.38 to 0.62 of the width.
		const testsupport::FMeanColour wall = testsupport::MeanBandColour(home, shot, 0.38, 0.54, 0.4, 0.6);
		ASSERT_GE(wall.r, 0) << r.Output;
		EXPECT_GT(wall.r, 150) << "B's red through the wall";
		EXPECT_LT(wall.g + wall.b, wall.r * 0.3) << "B's red, not A's wall";
	}
	std::filesystem::remove_all(home);
}

// A sky moved from a line's upper texture takes the line's y offset in rows of the texture,
// scaled with them by the dome's vertical repeat. The room's sky comes from its west wall: a
// tall texture (480 rows: green, red from row 180, blue from row 300) that the dome shows at half
// its height, moved down 240 rows. Straight ahead, between about 20 and 35 degrees up, the view
// shows green rows unmoved and red ones moved; an offset added after the repeat would move it
// twice as far, to the blue ones.
TEST(VulkanDeviceBinary, ATransferredSkysYOffsetMovesItBeforeItsRepeat)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skyyoffset_");
	constexpr int StaticInit = 190, TransferSky = 255, Tag = 3;
	SkyRoomsMap map;
	map.Room(0, 0, 512, 512,
	         "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\"; id = " + std::to_string(Tag) + ";",
	         "STARTAN2",
	         {"special = " + std::to_string(StaticInit) + "; arg0 = " + std::to_string(Tag) +
	          "; arg1 = " + std::to_string(TransferSky) + ";"},
	         {"texturetop = \"TALLSKY\"; offsety = 240;"});
	map.Thing(64, 256, 0, 1);
	// Eight rows of four 60-texel patches: rows 0 to 2 green, 3 and 4 red, 5 to 7 blue.
	std::string tallSky = "texture TALLSKY, 240, 480 {";
	for (int row = 0; row < 8; row++)
		for (int column = 0; column < 4; column++)
			tallSky += " patch " +
			           std::string(row < 3   ? "GRNPAT"
			                       : row < 5 ? "REDPAT"
			                                 : "BLUPAT") +
			           ", " + std::to_string(column * 60) + ", " + std::to_string(row * 60);
	tallSky += " }\n";
	const std::vector<std::pair<std::string, std::string>> lumps = {
	    {"MAP01", ""},
	    {"TEXTMAP", map.Text()},
	    {"ENDMAP", ""},
	    {"TEXTURES", tallSky},
	    {"P_START", ""},
	    {"GRNPAT", testsupport::SolidPatch(60, 112, 0, 0)},
	    {"REDPAT", testsupport::SolidPatch(60, 176, 0, 0)},
	    {"BLUPAT", testsupport::SolidPatch(60, 200, 0, 0)},
	    {"P_END", ""}};
	ASSERT_TRUE(WriteRooms(home, lumps));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"sky", "centerview"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	const testsupport::FMeanColour sky = testsupport::MeanBandColour(home, "sky.png", 0.06, 0.16, 0.3, 0.7);
	ASSERT_GE(sky.r, 0) << r.Output;
	EXPECT_GT(sky.r, 150) << "the red rows, moved by half the texture";
	EXPECT_LT(sky.g + sky.b, sky.r * 0.3) << "neither the rows unmoved nor the blue ones moved twice as far";
	std::filesystem::remove_all(home);
}

// A two-layer sky lays its first sky over its second, blended by the first one's alpha: a red
// picture of half alpha over a blue one shows as purple, not as the red alone.
TEST(VulkanDeviceBinary, ATwoLayerSkysFrontLayerIsBlendedByItsAlpha)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_doublesky_");
	SkyRoomsMap map;
	map.Room(0, 0, 512, 512, "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\";", "STARTAN2");
	map.Thing(64, 256, 0, 1);
	ASSERT_TRUE(WriteRooms(home, {{"MAPINFO", "map MAP01 \"Room\"\n{\n\tsky1 = \"SKYFRONT\"\n"
	                                          "\tsky2 = \"SKYBACK\"\n\tdoublesky\n}\n"},
	                              {"MAP01", ""},
	                              {"TEXTMAP", map.Text()},
	                              {"ENDMAP", ""}}));
	const std::filesystem::path skies = home / "skies" / "textures";
	std::filesystem::create_directories(skies);
	std::ofstream(skies / "skyfront.png", std::ios::binary)
	    << testsupport::SolidPng(256, 128, 255, 0, 0, 128);
	std::ofstream(skies / "skyback.png", std::ios::binary) << testsupport::SolidPng(256, 128, 0, 0, 255);
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"sky", "centerview"}});
	const testsupport::FCommandResult r = RunRooms(home, "skies");
	ASSERT_EQ(r.Status, 0) << r.Output;
	// Below the dome's top row of strips, where both layers fade into their caps.
	const testsupport::FMeanColour sky = testsupport::MeanBandColour(home, "sky.png", 0.2, 0.3, 0.2, 0.8);
	ASSERT_GE(sky.r, 0) << r.Output;
	EXPECT_NEAR(sky.r, 128, 40) << "half the front layer's red";
	EXPECT_NEAR(sky.b, 127, 40) << "half the back layer's blue through it";
	EXPECT_LT(sky.g, 30);
	std::filesystem::remove_all(home);
}

// The dome's texture fades into the cap colour over its top row of strips: a sky striped red and
// blue in its first 32 rows (its caps purple, their mean) shows the stripes faded toward purple
// at the top of the view, about 30 degrees up, and stronger lower down, toward the fade's end.
TEST(VulkanDeviceBinary, ASkyFadesIntoItsCapColourAtTheTopOfTheDome)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skyfade_");
	SkyRoomsMap map;
	map.Room(0, 0, 512, 512, "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\";", "STARTAN2");
	map.Thing(64, 256, 0, 1);
	// 8-texel stripes, red and blue in turn, over the first 32 rows; green below.
	std::string stripes = "texture STRIPSKY, 256, 128 {";
	for (int row = 0; row < 4; row++)
		for (int column = 0; column < 32; column++)
			stripes += " patch " + std::string(column % 2 ? "BLUPAT" : "REDPAT") + ", " +
			           std::to_string(column * 8) + ", " + std::to_string(row * 8);
	for (int row = 1; row < 4; row++)
		for (int column = 0; column < 8; column++)
			stripes += " patch GRNPAT, " + std::to_string(column * 32) + ", " + std::to_string(row * 32);
	stripes += " }\n";
	ASSERT_TRUE(WriteRooms(home, {{"MAPINFO", "map MAP01 \"Room\"\n{\n\tsky1 = \"STRIPSKY\"\n}\n"},
	                              {"MAP01", ""},
	                              {"TEXTMAP", map.Text()},
	                              {"ENDMAP", ""},
	                              {"TEXTURES", stripes},
	                              {"P_START", ""},
	                              {"REDPAT", testsupport::SolidPatch(8, 176, 0, 0)},
	                              {"BLUPAT", testsupport::SolidPatch(8, 200, 0, 0)},
	                              {"GRNPAT", testsupport::SolidPatch(32, 112, 0, 0)},
	                              {"P_END", ""}}));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"sky", "centerview"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	std::ifstream in(home / "sky.png", std::ios::binary);
	const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
	int w = 0, h = 0;
	const std::vector<uint8_t> rgb = bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
	ASSERT_EQ(rgb.size(), size_t(w) * size_t(h) * 3) << r.Output;
	// The spread of red along a row between the stripes, in the middle of the view.
	auto redSpread = [&](double y)
	{
		int low = 255, high = 0;
		for (int x = w * 3 / 10; x < w * 7 / 10; x++)
		{
			const int red = rgb[(size_t(int(h * y)) * size_t(w) + size_t(x)) * 3];
			low = std::min(low, red), high = std::max(high, red);
		}
		return high - low;
	};
	EXPECT_LT(redSpread(0.02), 180) << "the stripes faded toward their mean at the top";
	EXPECT_GT(redSpread(0.02), 30) << "but not gone";
	EXPECT_GT(redSpread(0.1), redSpread(0.02) + 40) << "and stronger lower down";
	std::filesystem::remove_all(home);
}

// The level's sky is a red texture that ANIMDEFS turns blue after its first tic: the sky the
// view shows, above the walls, is blue.
TEST(VulkanDeviceBinary, AnAnimatedSkyShowsItsAnimationsCurrentPicture)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_animatedsky_");
	SkyRoomsMap map;
	map.Room(0, 0, 512, 512, "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\";", "STARTAN2");
	map.Thing(64, 256, 0, 1);
	std::vector<std::pair<std::string, std::string>> lumps = {
	    {"MAPINFO", "map MAP01 \"Room\"\n{\n\tsky1 = \"REDWALL\"\n}\n"},
	    {"MAP01", ""},
	    {"TEXTMAP", map.Text()},
	    {"ENDMAP", ""},
	    {"ANIMDEFS", "texture REDWALL\n\tpic REDWALL tics 1\n\tpic BLUWALL tics 100000\n"}};
	for (const auto &lump : ColourLumps())
		lumps.push_back(lump);
	ASSERT_TRUE(WriteRooms(home, lumps));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"sky", "centerview"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	// The sky fills the rows above about a third of the height.
	const testsupport::FMeanColour sky = testsupport::MeanBandColour(home, "sky.png", 0.02, 0.15, 0.2, 0.8);
	ASSERT_GE(sky.b, 0) << r.Output;
	EXPECT_GT(sky.b, 150) << "the animation's blue picture";
	EXPECT_LT(sky.r + sky.g, sky.b * 0.3) << "not the red it started with";
	std::filesystem::remove_all(home);
}
