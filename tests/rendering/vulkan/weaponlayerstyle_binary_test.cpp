// The built tarvex on a private X server and lavapipe draws a weapon layer in the style and alpha
// its flags and the player's body give it, as the software renderer does: the layer's own alpha
// where it is forced, the body's translucency times the layer's alpha otherwise; and in the
// player's colours when it asks. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "weaponlayerstyles.h"

TEST(VulkanDeviceBinary, AWeaponLayerTakesTheAlphaAndColoursItsFlagsAndTheBodyGiveIt)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwlayerstyle_");
	// The middle of the view, without the layer and as each look draws it.
	auto middle = [&](const testsupport::FWeaponLayerLook &look)
	{
		testsupport::FCommandResult r;
		EXPECT_TRUE(testsupport::WriteWeaponLayerWad(home / "layer.wad", look));
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "layer.wad", "wait 5", "+crosshair 0 +color \"ff 00 00\"", r, &width);
		EXPECT_EQ(r.Status, 0) << r.Output;
		std::vector<double> pixel(3, 0);
		if (width > 0 && !rgb.empty())
		{
			const size_t height = rgb.size() / 3 / size_t(width);
			for (int c = 0; c < 3; c++)
				pixel[size_t(c)] = rgb[((height / 2) * size_t(width) + size_t(width) / 2) * 3 + size_t(c)];
		}
		else
			ADD_FAILURE() << "no shot: " << r.Output;
		return pixel;
	};
	testsupport::ExpectWeaponLayerShares(middle, 16);
	testsupport::ExpectWeaponLayerColours(middle);
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A weapon picture whose texels are all partly transparent is drawn blended over the view, not
// cut away by the mask threshold that pictures with hard edges take: the pistol's frame, green
// at 40 % alpha, covers the same place on the screen as an opaque green one does.
TEST(VulkanDeviceBinary, AWeaponPictureWithSoftEdgesIsNotCutAway)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_softweapon_");
	std::filesystem::create_directories(home / "mod/sprites");
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 128, 128, 0}})}, {"ENDMAP", ""}}));
	// The greenish pixels of a shot with the pistol's frame as a 64 x 64 green TGA of this alpha.
	auto greenish = [&](int alpha)
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 64, 0, 64, 0, 32, 0x28};
		for (int i = 0; i < 64 * 64; i++)
			tga += std::string{0, char(255), 0, char(alpha)};
		std::ofstream(home / "mod/sprites/PISGA0.tga", std::ios::binary) << tga;
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::HardwareShot(home, "room.wad mod", "wait 5", "+crosshair 0", r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		int count = 0;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			if (rgb[i + 1] > rgb[i] + 40 && rgb[i + 1] > rgb[i + 2] + 40) count++;
		return count;
	};
	const int opaque = greenish(255), soft = greenish(102);
	EXPECT_GT(opaque, 500);
	EXPECT_GE(soft, opaque * 9 / 10) << "opaque " << opaque << ", soft " << soft;
	if (!HasFailure()) std::filesystem::remove_all(home);
}
