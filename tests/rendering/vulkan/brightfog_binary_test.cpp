// The built tarvex on a private X server and lavapipe lights a fogged room in full under a level's
// bright fog in the software-style light mode: with a fog of its own density (which the room's
// light does not change) a room of light 64 shows its walls, floor and ceiling as a room of light
// 255 does, while without bright fog it stays darker. The classic light mode, which has no
// software light level, is left as it was. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

TEST(VulkanDeviceBinary, BrightFogLightsWhatItCoversInTheSoftwareLightMode)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwbrightfog_");
	// A room with a blue fog of density 200, lit at `light`; MAPINFO gives bright fog or not.
	auto shot = [&](int light, bool brightfog, int lightmode)
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}});
		const std::string doom = "namespace = \"doom\";", own = "lightlevel = 160;";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		map.replace(map.find(own), own.size(),
		            "lightlevel = " + std::to_string(light) + "; fadecolor = 128; fogdensity = 200;");
		const std::string mapinfo =
		    std::string("map MAP01 \"Room\"\n{\n\tbrightfog = ") + (brightfog ? "1" : "0") + "\n}\n";
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "room.wad", {{"MAPINFO", mapinfo}, {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "room.wad", "wait 10",
		    "+crosshair 0 +r_drawplayersprites 0 +gl_lightmode " + std::to_string(lightmode), r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return std::make_pair(rgb, w);
	};
	// The far wall with the ceiling above it and the floor before it: the columns from 30 % to
	// 55 % of the view's width, clear of the near side wall.
	auto compare = [](const std::vector<uint8_t> &a, const std::vector<uint8_t> &b, int width)
	{
		const int height = int(a.size() / 3 / size_t(width));
		int pixels = 0, same = 0;
		for (int y = 0; y < height; y++)
			for (int x = width * 30 / 100; x < width * 55 / 100; x++, pixels++)
			{
				const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
				same += memcmp(&a[i], &b[i], 3) == 0;
			}
		return std::make_pair(same, pixels);
	};
	// gl_lightmode 1: the software-style mode (8).
	const auto [full, width] = shot(255, false, 1);
	const auto dim = shot(64, false, 1).first, bright = shot(64, true, 1).first;
	ASSERT_FALSE(full.empty());
	ASSERT_TRUE(dim.size() == full.size() && bright.size() == full.size());
	const auto [dimLikeFull, pixels] = compare(dim, full, width);
	ASSERT_LT(dimLikeFull, pixels / 2) << "lights 64 and 255 look alike in the fog";
	EXPECT_GE(compare(bright, full, width).first, pixels * 99 / 100)
	    << "of " << pixels << " pixels, bright fog at light 64 is not the room at light 255";
	// gl_lightmode 0: the classic dark mode (2), which bright fog leaves alone.
	const auto classicDim = shot(64, false, 0).first, classicBright = shot(64, true, 0).first;
	ASSERT_TRUE(classicDim.size() == full.size() && classicBright.size() == full.size());
	EXPECT_EQ(compare(classicBright, classicDim, width).first, pixels);
	if (!HasFailure()) std::filesystem::remove_all(home);
}
