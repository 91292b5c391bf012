// The built tarvex on a private X server and lavapipe: a thing drawn as a model takes the lights of
// every section it reaches, not only those of the section its centre stands in. Without that
// server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "../../models/modelwriters.h"
#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// Room A (x 0 to 256) and room B (x 256 to 512), y 0 to 512, dim, joined by an open line.
	std::string TwoSectionsMap(const std::string &things)
	{
		std::string map = "namespace = \"Korva\";\n";
		const int vertices[][2] = {{0, 0}, {0, 512}, {256, 512}, {256, 0}, {512, 512}, {512, 0}};
		for (const auto &v : vertices)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (int i = 0; i < 2; i++)
			map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			       "textureceiling = \"CEIL1_1\"; lightlevel = 96; }\n";
		struct Wall
		{
			int v1, v2, sector;
		};
		const Wall walls[] = {{0, 1, 0}, {1, 2, 0}, {3, 0, 0}, {2, 4, 1}, {4, 5, 1}, {5, 3, 1}};
		int sides = 0;
		for (const Wall &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w.sector) + "; texturemiddle = \"STARTAN2\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + "; blocking = true; }\n";
		}
		map += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
		map += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(sides) +
		       "; sideback = " + std::to_string(sides + 1) + "; twosided = true; }\n";
		return map + things;
	}

	std::string Thing(int x, int y, int type, int angle, const std::string &keys = "")
	{
		return "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
		       ".0; type = " + std::to_string(type) + "; angle = " + std::to_string(angle) +
		       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = "
		       "true; " +
		       keys + " }\n";
	}
} // namespace

// The model's centre stands in A, 24 units from the open line; its white box reaches 40 to 104
// units east of it, into B. A red light of radius 32 in B, 74 units from the line, reaches no
// part of A, but it reaches the box, whose south face it stands before. From B, looking north at
// that face, the face is red.
TEST(VulkanDeviceBinary, AModelTakesTheLightsOfASectionItReachesButItsCentreDoesNot)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_modelsectionlights_");
	const int ahead[2] = {40, 104}, across[2] = {-32, 32}, up[2] = {0, 64};
	const std::vector<uint8_t> md3 =
	    modelwriters::WriteMD3({"still"}, {modelwriters::BoxSurface("skin.tga", ahead, across, up)});
	std::filesystem::create_directories(home / "mod/models");
	std::ofstream(home / "mod/models/box.md3", std::ios::binary)
	    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
		for (int i = 0; i < 64; i++)
			tga += std::string("\xff\xff\xff", 3);
		std::ofstream(home / "mod/models/skin.tga", std::ios::binary) << tga;
	}
	std::ofstream(home / "mod/MODELDEF")
	    << "model WideBox { path \"models\" model 0 \"box.md3\" skin 0 \"skin.tga\"\n"
	       "frame BAR1 A 0 \"still\" }\n";
	constexpr int PointLight = 9800;
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "rooms.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP",
	      TwoSectionsMap(Thing(300, 24, 1, 90) + Thing(232, 128, 30092, 0) +
	                     Thing(330, 70, PointLight, 0, "arg0 = 255; arg1 = 0; arg2 = 0; arg3 = 32;"))},
	     {"ENDMAP", ""},
	     {"DECORATE", "actor WideBox 30092\n{\n  Radius 64\n  Height 64\n  +NOGRAVITY\n  +NOBLOCKMAP\n"
	                  "  States\n  {\n  Spawn:\n    BAR1 A -1\n    Stop\n  }\n}\n"}}));
	testsupport::FCommandResult run;
	int width = 0;
	const std::vector<uint8_t> rgb =
	    testsupport::HardwareShot(home, "rooms.wad mod", "wait 5", "+r_drawplayersprites 0", run, &width);
	ASSERT_EQ(run.Status, 0) << run.Output;
	ASSERT_FALSE(rgb.empty()) << run.Output;
	const int height = int(rgb.size() / 3 / size_t(width));
	// The face fills the middle of the view.
	double sum[3] = {};
	int count = 0;
	for (int y = height * 2 / 5; y < height * 3 / 5; y++)
		for (int x = width * 2 / 5; x < width * 3 / 5; x++, count++)
			for (int c = 0; c < 3; c++)
				sum[c] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
	const double r = sum[0] / count, g = sum[1] / count, b = sum[2] / count;
	EXPECT_GT(r, (g + b) / 2 + 40) << "the face lit red: " << r << " " << g << " " << b;
	std::filesystem::remove_all(home);
}
