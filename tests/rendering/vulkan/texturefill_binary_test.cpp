// The built tarvex on a private X server and lavapipe fills the gap a missing lower texture
// leaves at a step with the floor beyond it, and the gap a missing upper texture leaves under a
// lower ceiling with that ceiling, unless the level asks for missing textures to be left
// unfilled (MAPINFO "notexturefill", or gl_notexturefill where the map leaves it unset).
// Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// A shot of the two rooms of `west` and `east` from the west room's player start, 41 over
	// its floor 192 units before the joining line, looking east at the line.
	std::pair<std::vector<uint8_t>, int> RoomsShot(const std::filesystem::path &home, const std::string &west,
	                                               const std::string &east, const std::string &mapinfo,
	                                               const std::string &options)
	{
		const std::string map =
		    testsupport::TwoRoomTextMap(west, east) +
		    "thing { x = 64.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		    "skill4 = true; skill5 = true; single = true; coop = true; dm = true; }\n";
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}};
		if (!mapinfo.empty()) lumps.insert(lumps.begin(), {"MAPINFO", mapinfo});
		EXPECT_TRUE(testsupport::WriteWad(home / "rooms.wad", lumps));
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "rooms.wad", "wait 10", "+crosshair 0 +r_drawplayersprites 0 " + options, r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return {rgb, w};
	}

	// The pixels that are black, each channel below 8 (the clear colour of a view that draws
	// nothing there), in the middle tenth of the columns and the rows that heights `low` to
	// `high` on the joining line cover, two rows at each edge left out. The view keeps the
	// vertical field of a 4:3 screen (a focal length of 2/3 of the height) stretched by the
	// pixel ratio of 1.2, so a height z lies (41 - z) / 192 of that below the middle.
	int DarkOnTheLine(const std::vector<uint8_t> &rgb, int width, double low, double high, int &pixels)
	{
		const int height = int(rgb.size() / 3 / size_t(width));
		const double focal = 1.2 * height * 2 / 3;
		const int top = height / 2 + int(std::ceil(focal * (41 - high) / 192)) + 2;
		const int bottom = height / 2 + int(std::floor(focal * (41 - low) / 192)) - 2;
		int dark = 0;
		pixels = 0;
		for (int y = top; y < bottom; y++)
			for (int x = width * 45 / 100; x < width * 55 / 100; x++, pixels++)
			{
				const uint8_t *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
				dark += p[0] < 8 && p[1] < 8 && p[2] < 8;
			}
		return dark;
	}
} // namespace

// The gap a missing upper texture leaves under a lower ceiling beyond is closed with that
// ceiling, as the column renderer flooded it.
TEST(VulkanDeviceBinary, AMissingUpperTextureIsFilledWithTheCeilingBeyond)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwupperfill_");
	struct FCase
	{
		const char *name, *options;
		bool filled;
	};
	const FCase cases[] = {{"by default", "", true}, {"with gl_notexturefill", "+gl_notexturefill 1", false}};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto [rgb, width] = RoomsShot(home, "heightfloor = 0; heightceiling = 128;",
		                                    "heightfloor = 0; heightceiling = 96;", "", c.options);
		if (rgb.empty() || width <= 0) continue;
		int pixels = 0;
		const int dark = DarkOnTheLine(rgb, width, 96, 128, pixels);
		ASSERT_GT(pixels, 100);
		if (c.filled)
			EXPECT_EQ(dark, 0) << "of " << pixels << " pixels of the gap over the line";
		else
			EXPECT_EQ(dark, pixels);
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, AMissingLowerTextureIsFilledUnlessTheLevelSaysNot)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwtexturefill_");
	// The line's lower part, whose texture is missing, is the step up to the east room's floor
	// at 32.
	struct FCase
	{
		const char *name, *mapinfo, *options;
		bool filled;
	};
	const FCase cases[] = {
	    {"by default", "", "", true},
	    {"with the map's notexturefill", "map MAP01 \"Rooms\"\n{\n\tnotexturefill\n}\n", "", false},
	    {"with gl_notexturefill", "", "+gl_notexturefill 1", false},
	    {"with gl_notexturefill where the map fills", "map MAP01 \"Rooms\"\n{\n\tnotexturefill = 0\n}\n",
	     "+gl_notexturefill 1", true},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto [rgb, width] = RoomsShot(home, "heightfloor = 0; heightceiling = 128;",
		                                    "heightfloor = 32; heightceiling = 128;", c.mapinfo, c.options);
		if (rgb.empty() || width <= 0) continue;
		int pixels = 0;
		const int dark = DarkOnTheLine(rgb, width, 0, 32, pixels);
		ASSERT_GT(pixels, 100);
		if (c.filled)
			EXPECT_EQ(dark, 0) << "of " << pixels << " pixels of the step's face";
		else
			EXPECT_EQ(dark, pixels);
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
