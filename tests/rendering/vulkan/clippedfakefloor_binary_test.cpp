// The built tarvex on a private X server and lavapipe: a sector whose fake floor comes from a
// Transfer_Heights control sector with plane clipping (flag 4) shows that floor only where it
// lies above its own floor and below its ceiling. A fake floor below the sector's own floor is
// not taken: the sector keeps its floor and its flat. The player stands in the sector, facing a
// wall; the floor height seen is measured from the picture, from the rows where the wall meets
// the ceiling and the floor. Without that server the test is skipped.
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
	constexpr double EyeHeight = 41, CeilingHeight = 128, WallDistance = 320;

	// A room 384 x 512 (tag 1), floor 0 and ceiling 128, its floor OWNF, and the player at
	// (64, 256) facing the east wall; far away, a closed control sector with its floor at
	// `fakeFloor` (flat FAKEF) and the room's ceiling, whose first line gives the room its
	// heights with plane clipping.
	std::string ClippedTransferRoom(int fakeFloor)
	{
		std::string map = "namespace = \"Korva\";\n";
		const int corners[8][2] = {{0, 0},       {0, 512},     {384, 512},   {384, 0},
		                           {2000, 2000}, {2000, 2064}, {2064, 2064}, {2064, 2000}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int box = 0; box < 2; box++)
			for (int i = 0; i < 4; i++)
			{
				const int v = box * 4;
				map += "linedef { v1 = " + std::to_string(v + i) +
				       "; v2 = " + std::to_string(v + (i + 1) % 4) +
				       "; sidefront = " + std::to_string(v + i) + "; blocking = true;" +
				       (box == 1 && i == 0 ? " special = 209; arg0 = 1; arg1 = 4;" : "") + " }\n";
				map += "sidedef { sector = " + std::to_string(box) + "; texturemiddle = \"WALLB\"; }\n";
			}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"OWNF\"; "
		       "textureceiling = \"CEILF\"; lightlevel = 255; id = 1; }\n";
		map += "sector { heightfloor = " + std::to_string(fakeFloor) +
		       "; heightceiling = 128; texturefloor = \"FAKEF\"; textureceiling = \"CEILF\"; "
		       "lightlevel = 255; }\n";
		map += "thing { x = 64.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// A 64 x 64 picture of one colour as a 32-bit TGA.
	std::string SolidTga(uint8_t r, uint8_t g, uint8_t b)
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 0x28};
		for (int i = 0; i < 64 * 64; i++)
			tga += std::string{char(b), char(g), char(r), char(0xff)};
		return tga;
	}

	enum class EHue
	{
		Other,
		Red,
		Green,
		Blue
	};

	EHue HueOf(const uint8_t *p)
	{
		auto leads = [&](int c) { return p[c] > 120 && p[(c + 1) % 3] < 80 && p[(c + 2) % 3] < 80; };
		if (leads(0)) return EHue::Red;
		if (leads(1)) return EHue::Green;
		if (leads(2)) return EHue::Blue;
		return EHue::Other;
	}

	// The room with its control sector's floor at `fakeFloor`, shot: the floor must be seen at
	// `expectedFloor`, in `floorHue`.
	void ExpectFloorSeen(int fakeFloor, double expectedFloor, EHue floorHue)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_clippedfakefloor_");
		std::filesystem::create_directories(home / "mod/flats");
		std::filesystem::create_directories(home / "mod/textures");
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", ClippedTransferRoom(fakeFloor)}, {"ENDMAP", ""}}));
		std::ofstream(home / "mod/flats/OWNF.tga", std::ios::binary) << SolidTga(255, 0, 0);
		std::ofstream(home / "mod/flats/FAKEF.tga", std::ios::binary) << SolidTga(0, 255, 0);
		std::ofstream(home / "mod/flats/CEILF.tga", std::ios::binary) << SolidTga(128, 128, 128);
		std::ofstream(home / "mod/textures/WALLB.tga", std::ios::binary) << SolidTga(0, 0, 255);
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "room.wad mod", "wait 19", "+r_drawplayersprites 0 +crosshair 0", r, &w);
		ASSERT_EQ(r.Status, 0) << r.Output;
		ASSERT_FALSE(rgb.empty()) << r.Output;
		const int h = int(rgb.size() / 3 / size_t(w));
		// A column right of the middle, clear of a crosshair: the wall's rows run from `top` to
		// `bottom`, the floor's from below it to the last row.
		const int x = w / 2 + w / 8;
		auto hue = [&](int y) { return HueOf(&rgb[(size_t(y) * size_t(w) + size_t(x)) * 3]); };
		int top = -1, bottom = -1;
		for (int y = 0; y < h; y++)
			if (hue(y) == EHue::Blue)
			{
				if (top < 0) top = y;
				bottom = y;
			}
		ASSERT_GE(top, 0) << "no wall in the column";
		// The column's hues, for a failure's message.
		std::string column;
		for (int y = 0; y < h; y++)
			column += " RGB"[int(hue(y))];
		// The wall faces the view squarely, so its rows follow from its distance alone: the rows
		// from the view's centre up to its top stand for the ceiling's height over the eyes, those
		// down to its bottom for the eyes' height over the floor drawn.
		const double centre = h / 2.0;
		const double rowsPerUnit = (centre - top) / (CeilingHeight - EyeHeight);
		const double seenFloor = EyeHeight - (bottom + 1 - centre) / rowsPerUnit;
		EXPECT_NEAR(seenFloor, expectedFloor, 6) << "wall rows " << top << " to " << bottom << ": " << column;
		// A 90-degree view, its rows stretched by at most the classic 1.2.
		EXPECT_GE(rowsPerUnit * WallDistance, w * 0.45) << column;
		EXPECT_LE(rowsPerUnit * WallDistance, w * 0.65) << column;
		int floorRows = 0, wrong = 0;
		for (int y = bottom + 3; y < h; y++)
		{
			floorRows++;
			if (hue(y) != floorHue) wrong++;
		}
		EXPECT_GT(floorRows, h / 4);
		EXPECT_EQ(wrong, 0) << "of " << floorRows << " floor rows below row " << bottom << ": " << column;
		std::filesystem::remove_all(home);
	}

} // namespace

TEST(VulkanDeviceBinary, AClippedFakeFloorBelowTheSectorsOwnFloorIsNotTaken)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	ExpectFloorSeen(-64, 0, EHue::Red);
}

TEST(VulkanDeviceBinary, AClippedFakeFloorBetweenTheSectorsPlanesIsTaken)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	ExpectFloorSeen(16, 16, EHue::Green);
}
