// The built tarvex on a private X server and lavapipe lights a wall's decal as the wall and the
// things of its room are lit: by the weapon's flash (with the player's extra light at 4, 32 light
// levels at the default gl_weaponlight of 8, a decal in a room of light 96 shows as in a room of
// light 128), in the room's sprite colour and, where the level asks for uncoloured sprite light,
// in grey light. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "extralightmod.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	struct FDecalRoom
	{
		int Light = 128;
		int ExtraLight = 0;
		std::string SectorKeys, MapInfo;
		bool Decal = true;
		// A text map of its own in place of the room, its player start 112 units west of a wall.
		std::string Map = "";
		// More things in the room.
		std::string Things = "";
		// More arguments for the program.
		std::string Options = "";
	};

	// The room of `room` in the engine's own namespace (which reads the sector colours), with
	// Freedoom's title graphic at half its size sprayed on the east wall 112 units before the
	// eye unless the room says not; an unseen thing holds the player's extra light. The shot's
	// RGB rows, its width in `width`.
	std::vector<uint8_t> DecalRoomShot(const std::filesystem::path &home, const FDecalRoom &room, int &width)
	{
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "decal.wad",
		    {{"DECALDEF", "decal LitChip\n{\n\tpic M_DOOM\n\tx-scale 0.5\n\ty-scale 0.5\n}\n"}}));
		testsupport::WriteExtraLightMod(home / "mod", room.ExtraLight);
		std::string map = room.Map;
		if (map.empty())
		{
			map = testsupport::RoomTextMap(512, {{1, 400, 256}, {48, 16, 480}});
			const std::string own = "lightlevel = 160;", doom = "namespace = \"doom\";";
			map.replace(map.find(own), own.size(),
			            "lightlevel = " + std::to_string(room.Light) + "; " + room.SectorKeys);
			map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
			map += room.Things;
		}
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}};
		if (!room.MapInfo.empty()) lumps.insert(lumps.begin(), {"MAPINFO", room.MapInfo});
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", lumps));
		testsupport::FCommandResult r;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "mod room.wad decal.wad", room.Decal ? "wait 5; spray LitChip; wait 10" : "wait 15",
		    "+crosshair 0 +r_drawplayersprites 0 " + room.Options, r, &width);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return rgb;
	}

	// The offsets of the decal's pixels: those the spray changed on the wall of `bare`.
	std::vector<size_t> DecalPixels(const std::vector<uint8_t> &bare, const std::vector<uint8_t> &sprayed)
	{
		std::vector<size_t> pixels;
		for (size_t i = 0; i + 2 < bare.size() && bare.size() == sprayed.size(); i += 3)
			if (memcmp(&bare[i], &sprayed[i], 3) != 0) pixels.push_back(i);
		return pixels;
	}

	// Those of `pixels` whose eight neighbours are decal pixels too: at the edges of the picture's
	// shapes the wall behind shows through its filtered texels.
	std::vector<size_t> InnerPixels(const std::vector<size_t> &pixels, int width)
	{
		const std::set<size_t> all(pixels.begin(), pixels.end());
		const long row = long(width) * 3;
		std::vector<size_t> inner;
		for (size_t i : pixels)
		{
			bool surrounded = true;
			for (long dy = -1; dy <= 1 && surrounded; dy++)
				for (long dx = -1; dx <= 1 && surrounded; dx++)
					surrounded = all.count(size_t(long(i) + dy * row + dx * 3)) != 0;
			if (surrounded) inner.push_back(i);
		}
		return inner;
	}

	int SamePixels(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b,
	               const std::vector<size_t> &at)
	{
		int same = 0;
		for (size_t i : at)
			same += a.size() == b.size() && memcmp(&a[i], &b[i], 3) == 0;
		return same;
	}
} // namespace

TEST(VulkanDeviceBinary, TheWeaponsFlashLightsAWallsDecal)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwdecalflash_");
	// Drawn by the BSP walk and from the level mesh, which keeps its decals from frame to frame.
	for (const char *options : {"", "+gl_levelmesh 1"})
	{
		SCOPED_TRACE(options);
		int width = 0;
		auto room = [&](int light, int extra, bool decal)
		{
			FDecalRoom r{light, extra, "", "", decal};
			r.Options = options;
			return DecalRoomShot(home, r, width);
		};
		const std::vector<uint8_t> bare = room(128, 0, false), lit = room(128, 0, true);
		const std::vector<uint8_t> dim = room(96, 0, true), flashed = room(96, 4, true);
		const std::vector<size_t> decal = InnerPixels(DecalPixels(bare, lit), width);
		ASSERT_GT(decal.size(), 500u) << "no decal drawn";
		const int pixels = int(decal.size());
		ASSERT_LT(SamePixels(dim, lit, decal), pixels / 2) << "lights 96 and 128 look alike on the decal";
		EXPECT_GE(SamePixels(flashed, lit, decal), pixels * 99 / 100)
		    << SamePixels(flashed, dim, decal) << " of " << pixels << " pixels as without the flash";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A red light (0xff4040) under "nocoloredspritelighting" lights the decal as a grey light of
// (2 x (255 + 64 + 64) + 765) / 9 = 170 does; a green sprite colour tints it as a green light does.
// The walls around differ, so only the decal's pixels away from its shapes' edges are compared.
TEST(VulkanDeviceBinary, AWallsDecalTakesItsRoomsSpriteLight)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwdecalcolour_");
	int width = 0;
	const std::vector<uint8_t> bare = DecalRoomShot(home, {128, 0, "", "", false}, width);
	const std::vector<uint8_t> white = DecalRoomShot(home, {128, 0, "", "", true}, width);
	const std::vector<size_t> decal = InnerPixels(DecalPixels(bare, white), width);
	ASSERT_GT(decal.size(), 500u) << "no decal drawn";
	const int pixels = int(decal.size());
	struct FCase
	{
		const char *name;
		FDecalRoom room, like;
	};
	const FCase cases[] = {
	    {"in red light without coloured sprite light",
	     {128, 0, "lightcolor = 16728128;", "map MAP01 \"Room\"\n{\n\tnocoloredspritelighting\n}\n", true},
	     {128, 0, "lightcolor = 11184810;", "", true}},
	    {"in a green sprite colour",
	     {128, 0, "color_sprites = 4259648;", "", true},
	     {128, 0, "lightcolor = 4259648;", "", true}},
	};
	for (const FCase &c : cases)
	{
		SCOPED_TRACE(c.name);
		const std::vector<uint8_t> seen = DecalRoomShot(home, c.room, width);
		const std::vector<uint8_t> like = DecalRoomShot(home, c.like, width);
		ASSERT_LT(SamePixels(like, white, decal), pixels / 2) << "the reference light leaves the decal white";
		EXPECT_GE(SamePixels(seen, like, decal), pixels * 99 / 100)
		    << SamePixels(seen, white, decal) << " of " << pixels << " pixels as in white light";
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// Under a solid 3D floor (96 to 112) whose control sector has light 160, in a room of light 64,
// the decal takes the light the floor casts down: it shows as it does under such a floor in a
// room of light 160, and not as under a floor of light 64.
TEST(VulkanDeviceBinary, AWallsDecalUnderA3DFloorTakesTheLightItCasts)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwdecalband_");
	// The east room of two holds the floor, its player start facing the east wall.
	auto rooms = [](int light, int floorLight, bool decal)
	{
		FDecalRoom room;
		room.Decal = decal;
		std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
		                                              "heightfloor = 0; heightceiling = 128; id = 1;");
		map += "thing { x = 400.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		const std::string own = "lightlevel = 160;";
		for (size_t at = map.find(own); at != std::string::npos; at = map.find(own, at + 1))
			map.replace(at, own.size(), "lightlevel = " + std::to_string(light) + ";");
		std::string floor = testsupport::SolidFloorControlSector(96, 112);
		floor.replace(floor.find(own), own.size(), "lightlevel = " + std::to_string(floorLight) + ";");
		room.Map = map + floor;
		return room;
	};
	int width = 0;
	const std::vector<uint8_t> bare = DecalRoomShot(home, rooms(160, 160, false), width);
	const std::vector<uint8_t> lit = DecalRoomShot(home, rooms(160, 160, true), width);
	const std::vector<size_t> decal = DecalPixels(bare, lit);
	ASSERT_GT(decal.size(), 500u) << "no decal drawn";
	const int pixels = int(decal.size());
	const std::vector<uint8_t> dim = DecalRoomShot(home, rooms(64, 64, true), width);
	ASSERT_LT(SamePixels(dim, lit, decal), pixels / 2) << "lights 64 and 160 look alike on the decal";
	const std::vector<uint8_t> shaded = DecalRoomShot(home, rooms(64, 160, true), width);
	EXPECT_GE(SamePixels(shaded, lit, decal), pixels * 99 / 100)
	    << SamePixels(shaded, dim, decal) << " of " << pixels << " pixels as in the room's own light";
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A red lamp 24 units before the east wall, at the decal's height, lights the decal as it lights
// the wall around it: most of the decal's pixels are redder than without the lamp.
TEST(VulkanDeviceBinary, AWallsDecalTakesTheDynamicLightsOfItsWall)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwdecallamp_");
	int width = 0;
	FDecalRoom dark;
	dark.Light = 96;
	FDecalRoom bare = dark;
	bare.Decal = false;
	FDecalRoom lamp = dark;
	lamp.Things = "thing { x = 488.0; y = 256.0; height = 24.0; type = 9800; arg0 = 255; arg1 = 0; arg2 = 0; "
	              "arg3 = 96; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
	              "single = true; }\n";
	const std::vector<uint8_t> without = DecalRoomShot(home, bare, width);
	const std::vector<uint8_t> plain = DecalRoomShot(home, dark, width);
	const std::vector<size_t> decal = InnerPixels(DecalPixels(without, plain), width);
	ASSERT_GT(decal.size(), 500u) << "no decal drawn";
	const std::vector<uint8_t> lit = DecalRoomShot(home, lamp, width);
	ASSERT_EQ(lit.size(), plain.size());
	int redder = 0;
	for (size_t i : decal)
		redder += lit[i] >= plain[i] + 16;
	// The darkest texels, and those farthest from the lamp, gain less.
	EXPECT_GE(redder, int(decal.size()) * 3 / 4) << "of " << decal.size() << " pixels of the decal";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
