// The built tarvex on a private X server and lavapipe draws a weapon layer in the style and alpha
// its flags and the player's body give it, as the software renderer does: the layer's own alpha
// where it is forced, the body's translucency times the layer's alpha otherwise; and in the
// player's colours when it asks. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <filesystem>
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
