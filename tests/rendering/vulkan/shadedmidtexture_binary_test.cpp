// The built tarvex on a private X server and lavapipe: a two-sided line's middle texture whose
// visible rows lie in two bands with empty rows between them is drawn band by band, but not when
// an add-on gives it a shader of its own, which may show texels anywhere on the wall. Here the
// shader paints every texel green: the whole wall turns green, the empty rows included. Without
// that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// A bright room, the player in its middle facing east, and 64 units ahead of the player a
	// free-standing two-sided line across the view with BANDS as its middle texture on both sides.
	std::string RoomWithFence()
	{
		std::string map = "namespace = \"Korva\";\n";
		const int corners[6][2] = {{0, 0}, {0, 512}, {512, 512}, {512, 0}, {320, 128}, {320, 384}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) +
			       "; blocking = true; }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		map += "linedef { v1 = 4; v2 = 5; sidefront = 4; sideback = 5; twosided = true; }\n"
		       "sidedef { sector = 0; texturemiddle = \"BANDS\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"BANDS\"; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		map += "thing { x = 256.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// A 64 x 128 picture, top row first, as a 32-bit TGA: rows 0-31 and 96-127 opaque red, the
	// 64 rows between them fully transparent, so that they are two bands far apart.
	std::string BandsTga()
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, char(128), 0, 32, 0x28};
		for (int y = 0; y < 128; y++)
			for (int x = 0; x < 64; x++)
				tga += y < 32 || y >= 96 ? std::string("\x00\x00\xff\xff", 4) : std::string(4, '\0');
		return tga;
	}
} // namespace

TEST(VulkanDeviceBinary, AMiddleTextureWithAShaderOfItsOwnIsDrawnWholeNotBandByBand)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_shadedbands_");
	std::filesystem::create_directories(home / "mod/textures");
	std::filesystem::create_directories(home / "mod/shaders");
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad",
	                                  {{"MAP01", ""}, {"TEXTMAP", RoomWithFence()}, {"ENDMAP", ""}}));
	std::ofstream(home / "mod/textures/BANDS.tga", std::ios::binary) << BandsTga();
	std::ofstream(home / "mod/shaders/green.fp")
	    << "vec4 ProcessTexel()\n{\n\treturn vec4(0.0, 1.0, 0.0, 1.0);\n}\n";
	std::ofstream(home / "mod/GLDEFS") << "hardwareshader texture BANDS { shader \"shaders/green.fp\" }\n";
	testsupport::FCommandResult r;
	int w = 0;
	const std::vector<uint8_t> rgb =
	    testsupport::HardwareShot(home, "room.wad mod", "wait 19", "+r_drawplayersprites 0", r, &w);
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_FALSE(rgb.empty()) << r.Output;
	const int h = int(rgb.size() / 3 / size_t(w));
	// Down the middle column: the green rows, and the rows between the first and the last of them
	// that are not green (the empty rows, when the wall is drawn band by band).
	int first = -1, last = -1, green = 0;
	auto isGreen = [&](int y)
	{
		const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(w / 2)) * 3];
		return p[1] > 150 && p[0] < 80 && p[2] < 80;
	};
	for (int y = 0; y < h; y++)
		if (isGreen(y))
		{
			if (first < 0) first = y;
			last = y;
			green++;
		}
	ASSERT_GE(first, 0) << "no green in the middle column";
	EXPECT_GE(green, (last - first + 1) * 95 / 100)
	    << "green rows " << green << " between rows " << first << " and " << last;
	// The wall stands 64 units ahead and is 128 high: it covers much of the column.
	EXPECT_GT(last - first + 1, h / 3);
	std::filesystem::remove_all(home);
}

// A texture's shader reads the time since its level began: on the second map, entered seconds
// after the first frame, the clock starts again. The shader paints the fence green while its
// clock is under 2.5 seconds and red after, and the shot is taken about a second into the
// second map, four seconds after the first frame.
TEST(VulkanDeviceBinary, AShadersClockStartsAgainWithEachLevel)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_shaderclock_");
	std::filesystem::create_directories(home / "mod/textures");
	std::filesystem::create_directories(home / "mod/shaders");
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad", {{"MAP01", ""},
	                                                      {"TEXTMAP", RoomWithFence()},
	                                                      {"ENDMAP", ""},
	                                                      {"MAP02", ""},
	                                                      {"TEXTMAP", RoomWithFence()},
	                                                      {"ENDMAP", ""}}));
	std::ofstream(home / "mod/textures/BANDS.tga", std::ios::binary) << BandsTga();
	std::ofstream(home / "mod/shaders/clock.fp")
	    << "vec4 ProcessTexel()\n{\n\treturn timer < 2.5 ? vec4(0.0, 1.0, 0.0, 1.0) : vec4(1.0, 0.0, 0.0, "
	       "1.0);\n}\n";
	std::ofstream(home / "mod/GLDEFS") << "hardwareshader texture BANDS { shader \"shaders/clock.fp\" }\n";
	testsupport::FCommandResult r;
	int w = 0;
	const std::vector<uint8_t> rgb = testsupport::HardwareShot(
	    home, "room.wad mod", "wait 105; map MAP02; wait 40", "+r_drawplayersprites 0", r, &w);
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_FALSE(rgb.empty()) << r.Output;
	const int h = int(rgb.size() / 3 / size_t(w));
	int green = 0, red = 0;
	for (int y = 0; y < h; y++)
	{
		const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(w / 2)) * 3];
		if (p[1] > 150 && p[0] < 80 && p[2] < 80) green++;
		if (p[0] > 150 && p[1] < 80 && p[2] < 80) red++;
	}
	EXPECT_GT(green, h / 3) << "green rows " << green << ", red rows " << red;
	EXPECT_EQ(red, 0);
	std::filesystem::remove_all(home);
}
