// The software renderer draws a weapon layer in the style and alpha its flags and the player's
// body give it: the layer's own alpha where it is forced, the body's translucency times the
// layer's alpha otherwise; and in the player's colours when it asks. Taken headless in the
// true-colour mode, drawn straight into the view.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "programshots.h"
#include "skipunlessci.h"
#include "testhome.h"
#include "weaponlayerstyles.h"

TEST(SoftwareRendererBinary, AWeaponLayerTakesTheAlphaAndColoursItsFlagsAndTheBodyGiveIt)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swlayerstyle_");
	// The player is red, for the layers drawn in its colours.
	const std::string args = "+vid_rendermode 1 +crosshair 0 +r_noaccel 1 +color \"ff 00 00\"";
	// The middle of the view, without the layer and as each look draws it.
	auto middle = [&](const testsupport::FWeaponLayerLook &look)
	{
		testsupport::FCommandResult r;
		EXPECT_TRUE(testsupport::WriteWeaponLayerWad(home / "layer.wad", look));
		const std::vector<uint8_t> rgb = testsupport::SoftwareShot(home, "layer.wad", args, r);
		EXPECT_EQ(rgb.size(), size_t(320 * 200 * 3)) << r.Output;
		std::vector<double> pixel(3, 0);
		if (rgb.size() == size_t(320 * 200 * 3))
			for (int c = 0; c < 3; c++)
				pixel[size_t(c)] = rgb[size_t(100 * 320 + 160) * 3 + size_t(c)];
		return pixel;
	};
	testsupport::ExpectWeaponLayerShares(middle, 12);
	testsupport::ExpectWeaponLayerColours(middle);
	{
		// The blur sphere's wearer sees its weapon fuzzy: the scene behind it, at most darkened,
		// with no trace of the square's green.
		testsupport::FWeaponLayerLook blurred{"a blurred body's layer", 0, 1, 1};
		blurred.Blurred = true;
		const std::vector<double> scene = middle({"no layer", 0, 1, 1, false});
		const std::vector<double> seen = middle(blurred);
		for (size_t k = 0; k < 3; k++)
			EXPECT_LE(seen[k], scene[k] + 12) << "channel " << k << " shows the square through the fuzz";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
