// The built tarvex on a private X server and lavapipe lights a wall's decal by the weapon's flash
// as it lights the wall: with the player's extra light at 4 (32 light levels at the default
// gl_weaponlight of 8) a decal in a room of light 96 shows as it does in a room of light 128.
// Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

TEST(VulkanDeviceBinary, TheWeaponsFlashLightsAWallsDecal)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwdecalflash_");
	// Freedoom's title graphic at half its size, sprayed on the east wall 112 units before the
	// eye; an unseen thing holds the player's extra light where the test asks.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "decal.wad",
	    {{"DECALDEF", "decal FlashChip\n{\n\tpic M_DOOM\n\tx-scale 0.5\n\ty-scale 0.5\n}\n"}}));
	auto shot = [&](int light, int extra, bool decal)
	{
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod" / "KSCRIPT") << "version \"4.13\"\n"
		                                           "class FlashHolder : TechPillar replaces TechPillar\n{\n"
		                                           "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		                                           "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		                                           "\t\tplayers[0].extralight = "
		                                        << extra << ";\n\t}\n}\n";
		std::string map = testsupport::RoomTextMap(512, {{1, 400, 256}, {48, 16, 480}});
		const std::string own = "lightlevel = 160;";
		map.replace(map.find(own), own.size(), "lightlevel = " + std::to_string(light) + ";");
		EXPECT_TRUE(
		    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad decal.wad", decal ? "wait 5; spray FlashChip; wait 10" : "wait 15",
		    "+crosshair 0 +r_drawplayersprites 0", r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return std::make_pair(rgb, w);
	};
	const auto [bare, width] = shot(128, 0, false);
	const auto lit = shot(128, 0, true).first, dim = shot(96, 0, true).first,
	           flashed = shot(96, 4, true).first;
	ASSERT_FALSE(bare.empty());
	ASSERT_TRUE(lit.size() == bare.size() && dim.size() == bare.size() && flashed.size() == bare.size());
	// The decal's pixels: those the spray changed on the wall.
	int pixels = 0, apart = 0, likeLit = 0, likeDim = 0;
	for (size_t i = 0; i < bare.size(); i += 3)
	{
		if (memcmp(&bare[i], &lit[i], 3) == 0) continue;
		pixels++;
		apart += memcmp(&dim[i], &lit[i], 3) != 0;
		likeLit += memcmp(&flashed[i], &lit[i], 3) == 0;
		likeDim += memcmp(&flashed[i], &dim[i], 3) == 0;
	}
	ASSERT_GT(pixels, 500) << "no decal drawn";
	ASSERT_GT(apart, pixels / 2) << "lights 96 and 128 look alike on the decal";
	EXPECT_GE(likeLit, pixels * 99 / 100) << likeDim << " of " << pixels << " pixels as without the flash";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
