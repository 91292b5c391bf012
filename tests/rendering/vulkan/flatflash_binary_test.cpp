// The built tarvex on a private X server and lavapipe lights the floor and the ceiling by the
// weapon's flash: with the player's extra light at 4 (32 light levels at the default
// gl_weaponlight of 8) a room of light 96 shows its floor and ceiling as a room of light 128 does.
// Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "extralightmod.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

TEST(VulkanDeviceBinary, TheWeaponsFlashLightsTheFloorAndTheCeiling)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwflatflash_");
	// An unseen thing holds the player's extra light where the test asks.
	auto shot = [&](int light, int extra)
	{
		testsupport::WriteExtraLightMod(home / "mod", extra);
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}, {48, 16, 480}});
		const std::string own = "lightlevel = 160;";
		map.replace(map.find(own), own.size(), "lightlevel = " + std::to_string(light) + ";");
		EXPECT_TRUE(
		    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(home, "mod room.wad", "wait 10",
		                                                     "+crosshair 0 +r_drawplayersprites 0", r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return std::make_pair(rgb, w);
	};
	const auto [dim, width] = shot(96, 0);
	const auto lit = shot(128, 0).first, flashed = shot(96, 4).first;
	ASSERT_FALSE(dim.empty());
	ASSERT_TRUE(lit.size() == dim.size() && flashed.size() == dim.size());
	const int height = int(dim.size() / 3 / size_t(width));
	// The ceiling over the far wall and the floor before it: rows above 30 % and below 62 % of the
	// view's height, in the columns from 30 % to 55 % of its width, clear of the near side wall.
	int pixels = 0, apart = 0, likeLit = 0, likeDim = 0;
	for (int y = 0; y < height; y++)
	{
		if (y >= height * 30 / 100 && y < height * 62 / 100) continue;
		for (int x = width * 30 / 100; x < width * 55 / 100; x++, pixels++)
		{
			const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
			apart += memcmp(&dim[i], &lit[i], 3) != 0;
			likeLit += memcmp(&flashed[i], &lit[i], 3) == 0;
			likeDim += memcmp(&flashed[i], &dim[i], 3) == 0;
		}
	}
	ASSERT_GT(apart, pixels / 2) << "lights 96 and 128 look alike";
	EXPECT_GE(likeLit, pixels * 99 / 100) << likeDim << " of " << pixels << " pixels as without the flash";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
