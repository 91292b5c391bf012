// The built tarvex on a private X server and lavapipe: an add-on's GLDEFS brightmap reaches the
// hardware renderer's draws. A room at light 0 is all but black; with its wall texture's own
// picture as the texture's brightmap, the wall ahead shows its texels again, drawn by the BSP walk
// and from the level mesh alike. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// A dark square room of STARTAN2 walls, the player in its middle facing east.
	std::string DarkRoom()
	{
		std::string map = "namespace = \"Korva\";\n";
		const int corners[4][2] = {{0, 0}, {0, 512}, {512, 512}, {512, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) +
			       "; blocking = true; }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 0; }\n";
		map += "thing { x = 256.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// The mean of all channels over the middle quarter of the screenshot `name` in `home`, -1
	// when it is missing or unreadable.
	double MiddleBrightness(const std::filesystem::path &home, const std::string &name)
	{
		std::ifstream in(home / name, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
		if (w == 0 || rgb.size() != size_t(w) * size_t(h) * 3) return -1;
		double sum = 0;
		int count = 0;
		for (int y = h * 3 / 8; y < h * 5 / 8; y++)
			for (int x = w * 3 / 8; x < w * 5 / 8; x++, count++)
				for (int c = 0; c < 3; c++)
					sum += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
		return count > 0 ? sum / (3.0 * count) : -1;
	}
} // namespace

TEST(VulkanDeviceBinary, AnAddOnsBrightmapLightsItsTexturesTexelsInADarkRoom)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_brightmap_");
	ASSERT_TRUE(
	    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", DarkRoom()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteWad(home / "bright.wad",
	                                  {{"GLDEFS", "brightmap texture STARTAN2\n{\n\tmap STARTAN2\n}\n"}}));
	std::ofstream(home / "run.cfg")
	    << "wait 20; screenshot shot; wait 4; gl_levelmesh 1; wait 10; screenshot mesh; wait 4; quit\n";
	double brightness[2] = {}, meshBrightness[2] = {};
	for (int withBrightmap = 0; withBrightmap < 2; withBrightmap++)
	{
		const std::string files = withBrightmap ? "room.wad bright.wad" : "room.wad";
		const testsupport::FCommandResult r = testsupport::RunCommand(
		    "cd '" + home.string() + "' && HOME='" + home.string() +
		    "' DOOMWADDIR='" TARVEX_TEST_DATA_DIR "' LP_NUM_THREADS=4 timeout 120 '" TARVEX_BINARY
		    "' -iwad freedoom2.wad -file " +
		    files +
		    " -nosound -width 320 -height 200 +vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 "
		    "+gl_bloom 0 +gl_fxaa 0 +gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 "
		    "+screenshot_quiet 1 +wipetype 0 +map MAP01 -exec run.cfg 2>&1");
		ASSERT_EQ(r.Status, 0) << r.Output;
		brightness[withBrightmap] = MiddleBrightness(home, "shot.png");
		meshBrightness[withBrightmap] = MiddleBrightness(home, "mesh.png");
		ASSERT_GE(brightness[withBrightmap], 0) << r.Output;
		ASSERT_GE(meshBrightness[withBrightmap], 0) << r.Output;
		std::filesystem::remove(home / "shot.png");
		std::filesystem::remove(home / "mesh.png");
	}
	std::filesystem::remove_all(home);
	EXPECT_LT(brightness[0], 16) << "the dark room";
	EXPECT_GT(brightness[1], brightness[0] + 24) << "the brightmapped wall";
	EXPECT_LT(meshBrightness[0], 16) << "the dark room from the level mesh";
	EXPECT_GT(meshBrightness[1], meshBrightness[0] + 24) << "the brightmapped wall from the level mesh";
}
