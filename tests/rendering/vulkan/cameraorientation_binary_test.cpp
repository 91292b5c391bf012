// The built tarvex on a private X server and lavapipe shows a camera texture the right way up on
// a wall and on a floor: placed where a flat of the same size is, the camera's picture (a white
// ceiling above, a black floor below) lies as that flat's picture of white rows above black ones
// does. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "camerarooms.h"
#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The player's picture, looking north from the middle of the south end of a room whose floor
	// and north wall show `surface`; a second room to the east has a white ceiling and a black
	// floor, and its camera, looking north too, is bound to the camera texture CAMVIEW.
	std::vector<uint8_t> View(const std::filesystem::path &home, const std::string &surface, int &width)
	{
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod" / "ANIMDEFS") << "cameratexture CAMVIEW 64 64\n";
		std::ofstream(home / "mod" / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class CameraTestStarter : TechPillar replaces TechPillar\n{\n"
		       "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		       "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		       "\t\tif (level.maptime == 1)\n\t\t{\n"
		       "\t\t\tlet cam = Actor.Spawn(\"MapSpot\", (1280, 64, 32));\n"
		       "\t\t\tcam.angle = 90;\n"
		       "\t\t\tTexMan.SetCameraToTexture(cam, \"CAMVIEW\", 90);\n"
		       "\t\t}\n\t}\n}\n";
		std::string map = "namespace = \"doom\";\n";
		map += testsupport::CameraRoom(0, 0, 0, 0, surface, "CEIL1_1", surface);
		map += testsupport::CameraRoom(1024, 1, 4, 4, "CAMBLACK", "CAMWHITE");
		const auto thing = [](int x, int y, int type, int angle)
		{
			return "thing { x = " + std::to_string(x) + "; y = " + std::to_string(y) +
			       "; type = " + std::to_string(type) + "; angle = " + std::to_string(angle) +
			       "; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
			       "single = true; coop = true; dm = true; }\n";
		};
		map += thing(256, 64, 1, 90) + thing(48, 480, 48, 0);
		// 64 x 64 flats in the Doom palette: 0 black, 4 white, 96 grey. The reference has white
		// rows above, grey ones across the middle and black ones below, as the camera sees its
		// room: the ceiling above the far wall, the floor below it.
		std::string reference;
		for (int row = 0; row < 64; row++)
			reference += std::string(64, row < 27 ? '\x04' : row < 37 ? '\x60' : '\0');
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", {{"MAP01", ""},
		                                                      {"TEXTMAP", map},
		                                                      {"ENDMAP", ""},
		                                                      {"FF_START", ""},
		                                                      {"CAMWHITE", std::string(4096, '\x04')},
		                                                      {"CAMBLACK", std::string(4096, '\0')},
		                                                      {"CAMREF", reference},
		                                                      {"FF_END", ""}}));
		testsupport::FCommandResult r;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad", "wait 10", "+crosshair 0 +r_drawplayersprites 0", r, &width);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return rgb;
	}

	// The correlation of the two pictures' brightness over rows `top` to `bottom` (in hundredths
	// of the height): near 1 where the same pattern lies the same way, negative where it is turned
	// over.
	double Correlation(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int w, int top,
	                   int bottom)
	{
		const int h = int(a.size() / 3 / size_t(w));
		double sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0, n = 0;
		for (int y = h * top / 100; y < h * bottom / 100; y++)
			for (int x = 0; x < w; x++)
			{
				const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
				const double va = a[at] + a[at + 1] + a[at + 2], vb = b[at] + b[at + 1] + b[at + 2];
				sa += va, sb += vb, saa += va * va, sbb += vb * vb, sab += va * vb, n++;
			}
		const double cov = sab / n - sa / n * sb / n;
		const double da = saa / n - sa / n * sa / n, db = sbb / n - sb / n * sb / n;
		return da > 0 && db > 0 ? cov / std::sqrt(da * db) : 0.0;
	}
} // namespace

TEST(VulkanDeviceBinary, ACameraTextureLiesTheRightWayUpOnAWallAndOnAFloor)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwcamupright_");
	int w = 0, refWidth = 0;
	const std::vector<uint8_t> camera = View(home, "CAMVIEW", w);
	const std::vector<uint8_t> reference = View(home, "CAMREF", refWidth);
	ASSERT_FALSE(camera.empty());
	ASSERT_EQ(camera.size(), reference.size());
	ASSERT_EQ(w, refWidth);
	// The north wall spans about rows 36 % to 56 % of the picture, the floor the rows below it.
	EXPECT_GT(Correlation(camera, reference, w, 38, 55), 0.5) << "the wall's camera picture";
	EXPECT_GT(Correlation(camera, reference, w, 62, 100), 0.5) << "the floor's camera picture";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
