// The built tarvex on a private X server and lavapipe draws a camera texture that watches the
// player as the room is lit, not as the player's light amplifier shows it to him, and without
// the player's weapon, which is his own overlay. Without that server the test is skipped.
#include <gtest/gtest.h>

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

namespace
{
	// The middle of the wall the player faces (the room's third line, x = 512), which shows the
	// player's own view: rows 40 % to 52 % of the way down, columns 6 % to 50 % across, in a room
	// of `light` with the change `settle` and the arguments `options`.
	std::vector<uint8_t> CameraWall(const std::filesystem::path &home, int light, const std::string &settle,
	                                const std::string &options)
	{
		std::filesystem::create_directories(home / "mod");
		std::ofstream(home / "mod" / "ANIMDEFS") << "cameratexture AQPANL03 64 64\n";
		std::ofstream(home / "mod" / "KSCRIPT")
		    << "version \"4.13\"\n"
		       "class CameraTestStarter : TechPillar replaces TechPillar\n{\n"
		       "\tStates { Spawn: TNT1 A -1; Stop; }\n"
		       "\toverride void Tick()\n\t{\n\t\tSuper.Tick();\n"
		       "\t\tif (level.maptime == 1) TexMan.SetCameraToTexture(players[0].mo, \"AQPANL03\", 90);\n"
		       "\t}\n}\n";
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}, {48, 16, 480}});
		const std::string own = "lightlevel = 160;", side = "texturemiddle = \"STARTAN2\";";
		map.replace(map.find(own), own.size(), "lightlevel = " + std::to_string(light) + ";");
		size_t third = map.find(side);
		third = map.find(side, third + 1);
		third = map.find(side, third + 1);
		map.replace(third, side.size(), "texturemiddle = \"AQPANL03\";");
		EXPECT_TRUE(
		    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad", settle, "+crosshair 0 +gl_enhanced_nightvision 0 " + options, r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		const int h = w > 0 ? int(rgb.size() / 3 / size_t(w)) : 0;
		std::vector<uint8_t> wall;
		for (int y = h * 40 / 100; y < h * 52 / 100; y++)
			for (int x = w * 6 / 100; x < w / 2; x++)
				for (int c = 0; c < 3; c++)
					wall.push_back(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
		return wall;
	}

	double Mean(const std::vector<uint8_t> &values)
	{
		double sum = 0;
		for (uint8_t v : values)
			sum += v;
		return values.empty() ? 0.0 : sum / double(values.size());
	}
} // namespace

TEST(VulkanDeviceBinary, ACameraTextureWatchingThePlayerShowsTheRoomAsItIsLit)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwcamlight_");
	// In full light the wall shows the full-lit room; under the amplifier the player sees the dim
	// room full-lit too, but its camera the dim room as it is.
	const double full = Mean(CameraWall(home, 255, "wait 10", "+r_drawplayersprites 0"));
	const double amplified =
	    Mean(CameraWall(home, 48, "give PowerLightAmp; wait 10", "+r_drawplayersprites 0"));
	ASSERT_GT(full, 60.0) << "the wall shows nothing";
	EXPECT_LT(amplified, full * 0.6) << "the camera saw through the amplifier";
	if (!HasFailure()) std::filesystem::remove_all(home);
}

TEST(VulkanDeviceBinary, ACameraTextureWatchingThePlayerShowsNotHisWeapon)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwcamweapon_");
	// The raised pistol stands still at the foot of the player's screen; the wall's camera
	// pictures look the same with it as without it.
	const std::vector<uint8_t> without = CameraWall(home, 255, "wait 40", "+r_drawplayersprites 0");
	const std::vector<uint8_t> with = CameraWall(home, 255, "wait 40", "");
	ASSERT_FALSE(without.empty());
	ASSERT_EQ(with.size(), without.size());
	size_t apart = 0;
	for (size_t i = 0; i < with.size(); i += 3)
		apart += with[i] != without[i] || with[i + 1] != without[i + 1] || with[i + 2] != without[i + 2];
	EXPECT_EQ(apart, 0u) << "of " << with.size() / 3 << " pixels";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
