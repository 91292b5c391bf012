// The built tarvex on a private X server and lavapipe: a room of the lightmap thing under a sky
// ceiling is baked on the device from its first frames, and savelightmap writes the baked texels
// into the map's WAD: the floor and the wall facing the sun are lit, the wall facing away is dark.
// Without that server the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <zlib.h>

#include "commandrun.h"
#include "pngread.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "roommap.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	uint32_t Long(const uint8_t *p)
	{
		return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
	}

	float HalfToFloat(uint16_t h)
	{
		const int exponent = (h >> 10) & 31, mantissa = h & 1023;
		if (exponent == 0) return std::ldexp(float(mantissa), -24);
		if (exponent == 31) return INFINITY;
		return ((h & 0x8000) != 0 ? -1.0f : 1.0f) * std::ldexp(float(mantissa + 1024), exponent - 25);
	}

	// The LIGHTMAP lump of a PWAD, inflated; empty when there is none.
	std::vector<uint8_t> LightmapData(const std::filesystem::path &path)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(in)), {});
		if (wad.size() < 12) return {};
		const uint32_t count = Long(&wad[4]), directory = Long(&wad[8]);
		for (uint32_t i = 0; i < count && directory + 16 * (i + 1) <= wad.size(); i++)
		{
			const uint8_t *entry = &wad[directory + 16 * i];
			if (strncmp(reinterpret_cast<const char *>(entry + 8), "LIGHTMAP", 8) != 0) continue;
			std::vector<uint8_t> data(1 << 24);
			uLongf size = uLongf(data.size());
			if (uncompress(data.data(), &size, &wad[Long(entry)], Long(entry + 4)) != Z_OK) return {};
			data.resize(size);
			return data;
		}
		return {};
	}
	struct LumpTile
	{
		int Type = 0, Index = 0, Width = 0, Height = 0;
		uint32_t First = 0;
		float Origin[3] = {}, AxisU[3] = {}, AxisV[3] = {};
	};
	// The tile records of an inflated LIGHTMAP lump.
	std::vector<LumpTile> LumpTiles(const std::vector<uint8_t> &data)
	{
		std::vector<LumpTile> tiles(Long(&data[4]));
		for (size_t t = 0; t < tiles.size(); t++)
		{
			const uint8_t *record = &data[12 + 56 * t];
			LumpTile &tile = tiles[t];
			tile.Type = int(Long(record));
			tile.Index = int(Long(record + 4));
			tile.Width = record[12] | record[13] << 8;
			tile.Height = record[14] | record[15] << 8;
			tile.First = Long(record + 16);
			memcpy(tile.Origin, record + 20, 12);
			memcpy(tile.AxisU, record + 32, 12);
			memcpy(tile.AxisV, record + 44, 12);
		}
		return tiles;
	}
	// Red, green and blue of a tile's texel.
	std::array<float, 3> LumpTexel(const std::vector<uint8_t> &data, const LumpTile &tile, int x, int y)
	{
		const size_t texels = 12 + 56 * size_t(Long(&data[4]));
		std::array<float, 3> rgb;
		for (size_t c = 0; c < 3; c++)
		{
			uint16_t half;
			memcpy(&half, &data[texels + 2 * (tile.First + 3 * uint32_t(y * tile.Width + x) + c)], 2);
			rgb[c] = HalfToFloat(half);
		}
		return rgb;
	}

	// The room under a sky ceiling, the player at (192, 128) facing west; with the lightmap thing
	// when `lightmapped`.
	std::string SunlitRoom(bool lightmapped)
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 192, 128, 180}});
		const std::string doom = "namespace = \"doom\";";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		const std::string ceiling = "textureceiling = \"CEIL1_1\";";
		map.replace(map.find(ceiling), ceiling.size(), "textureceiling = \"F_SKY1\";");
		if (lightmapped)
			map += "thing { x = 128.0; y = 128.0; type = 9890; angle = 0; pitch = 60; skill1 = true; "
			       "skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// The screenshot the run left in its home, as RGB rows; empty when there is none.
	std::vector<uint8_t> Screenshot(const std::filesystem::path &home, int &w, int &h)
	{
		std::filesystem::path shot;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(home))
			if (entry.path().extension() == ".png") shot = entry.path();
		if (shot.empty()) return {};
		std::ifstream in(shot, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(bytes, w, h);
		std::filesystem::remove(shot);
		if (rgb.size() != size_t(w) * size_t(h) * 3 || w == 0) return {};
		return rgb;
	}

	// A named screenshot as RGB rows; empty when there is none.
	std::vector<uint8_t> ShotRgb(const std::filesystem::path &path, int &w, int &h)
	{
		std::ifstream in(path, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		w = h = 0;
		if (bytes.empty()) return {};
		std::vector<uint8_t> rgb = testsupport::DecodeRgbPng(bytes, w, h);
		if (rgb.size() != size_t(w) * size_t(h) * 3 || w == 0) return {};
		return rgb;
	}

	// The brightest channel of the screenshot's pixel half-way across and a quarter down: the far
	// wall, above the lightmap thing's marker.
	int WallBrightness(const std::filesystem::path &home)
	{
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = Screenshot(home, w, h);
		if (rgb.empty()) return -1;
		const size_t at = (size_t(h / 4) * size_t(w) + size_t(w / 2)) * 3;
		return std::max({int(rgb[at]), int(rgb[at + 1]), int(rgb[at + 2])});
	}

	// How often `text` stands in `output`.
	int Count(const std::string &output, const std::string &text)
	{
		int n = 0;
		for (size_t at = output.find(text); at != std::string::npos; at = output.find(text, at + 1))
			n++;
		return n;
	}
} // namespace

TEST(VulkanDeviceBinary, ALightmappedRoomIsBakedOnTheDeviceAndSavedWithItsTexels)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapbake_");
	const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
	std::filesystem::create_directories(mapFile.parent_path());
	// The sun stands high in the west (the thing looks down at 60 degrees, along +x): the floor
	// and the wall at x = 256, which faces west, are in it; the wall at x = 0 faces away. The
	// player looks at that wall.
	std::string map = SunlitRoom(true);
	testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "lm_blur 0; wait 20; savelightmap; wait 2; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
	                   .TimeLimit(120)
	                   .Home(home)
	                   .KeepDisplay()
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("Saving LIGHTMAP lump into mod/maps/MAP01.wad\n"), std::string::npos) << r.Output;

	const std::vector<uint8_t> data = LightmapData(mapFile);
	ASSERT_GE(data.size(), 12u) << r.Output;
	ASSERT_EQ(Long(&data[0]), 3u);
	const uint32_t tiles = Long(&data[4]), texels = Long(&data[8]);
	ASSERT_EQ(data.size(), 12u + 56u * tiles + 6u * texels);
	// Per tile kind: its brightest texel (red). The mesh's tiles: the four walls (middle parts of
	// sides 0 to 3) and the floor; the sky ceiling has none.
	float floorLight = 0, sunWall = 0, shadeWall = 0;
	int floors = 0;
	for (uint32_t t = 0; t < tiles; t++)
	{
		const uint8_t *record = &data[12 + 56 * t];
		const int type = int(Long(record)), index = int(Long(record + 4));
		const int width = record[12] | record[13] << 8, height = record[14] | record[15] << 8;
		const uint32_t first = Long(record + 16);
		float brightest = 0;
		for (int i = 0; i < width * height; i++)
		{
			uint16_t red;
			memcpy(&red, &data[12 + 56 * tiles + 2 * (first + 3 * uint32_t(i))], 2);
			brightest = std::max(brightest, HalfToFloat(red));
		}
		if (type == 5)
		{
			floors++;
			floorLight = std::max(floorLight, brightest);
		}
		// Side 0 runs from (0, 0) to (0, 256): the wall at x = 0. Side 2 is the one at x = 256.
		if (type == 1 && index == 2) sunWall = brightest;
		if (type == 1 && index == 0) shadeWall = brightest;
	}
	EXPECT_GT(floors, 0);
	EXPECT_GT(floorLight, 0.5f) << "the floor under the sun: colour 1 at sin(60°)";
	EXPECT_LT(floorLight, 1.0f);
	EXPECT_GT(sunWall, 0.2f) << "the wall facing the sun";
	EXPECT_LT(shadeWall, 0.01f) << "the wall facing away from the sun";
	std::filesystem::remove_all(home);
}

// The hardware scene draws the baked light: the wall the sun does not reach is black where the
// same room without lightmaps shows it in its sector's light.
TEST(VulkanDeviceBinary, TheHardwareSceneDrawsAWallInItsBakedLight)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	auto wall = [](bool lightmapped)
	{
		const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapview_");
		const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
		std::filesystem::create_directories(mapFile.parent_path());
		testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", SunlitRoom(lightmapped)}, {"ENDMAP", ""}});
		std::ofstream(home / "run.cfg") << "wait 35; screenshot; wait 5; quit\n";
		const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +vid_rendermode 4 "
		                                        "+screenblocks 12 +map MAP01 -exec run.cfg")
		                   .TimeLimit(120)
		                   .Home(home)
		                   .KeepDisplay()
		                   .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		const int brightness = WallBrightness(home);
		std::filesystem::remove_all(home);
		return brightness;
	};
	const int plain = wall(false), baked = wall(true);
	EXPECT_GT(plain, 40) << "the wall in its sector's light";
	EXPECT_GE(baked, 0) << "no screenshot";
	EXPECT_LT(baked, 8) << "the wall the sun does not reach, in its baked light";
}

// On a device that has baked the room, the first invalidatelightmap of a frame marks every tile
// and a second one in that frame none; once the next frames have baked them again, all of them
// are marked again. Bakes go a frame at a time and tics on the clock: two seconds leave a loaded
// machine, whose lavapipe frames can each take longer than ten tics, the frames to bake in.
TEST(VulkanDeviceBinary, ABakedRoomHasEveryTileMarkedOnceInAFrameAndAgainAfterItsRebake)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapmark_");
	const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
	std::filesystem::create_directories(mapFile.parent_path());
	testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", SunlitRoom(true)}, {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg")
	    << "wait 20; invalidatelightmap; invalidatelightmap; wait 70; invalidatelightmap; wait 2; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
	                   .TimeLimit(120)
	                   .Home(home)
	                   .KeepDisplay()
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	// The room's tiles: four walls and the floor, the sky ceiling having none.
	const size_t first = r.Output.find("Marked 5 out of 5 tiles for update.\n");
	ASSERT_NE(first, std::string::npos) << r.Output;
	const std::string none = "Marked 0 out of 5 tiles for update.\n";
	const std::string next = "Marked 5 out of 5 tiles for update.\n";
	EXPECT_EQ(r.Output.find("Marked ", first + 1), r.Output.find(none)) << r.Output;
	EXPECT_EQ(Count(r.Output, none), 1) << r.Output;
	EXPECT_EQ(Count(r.Output, next), 2) << "baked again in the frames after: " << r.Output;
	std::filesystem::remove_all(home);
}

// The validation layer through the Vulkan loader, as a developer turns it on: while the room is
// baked again and again, first in the rasterised view, then drawn from the level mesh and then
// with the view traced through the mesh, it reports nothing. The mesh's picture agrees with the
// rasterised one on 99 % of its pixels; the traced picture shows the wall ahead in grey and the
// sky above it in the viewer's sky blue.
TEST(VulkanDeviceBinary, TheValidationLayerReportsNothingWhileTheRoomBakesAndTheViewIsTraced)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	TARVEX_REQUIRE(
	    std::filesystem::exists("/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json"),
	    "the Vulkan validation layer is not installed");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_lightmapvalidate_");
	const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
	std::filesystem::create_directories(mapFile.parent_path());
	testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", SunlitRoom(true)}, {"ENDMAP", ""}});
	// Ten bakes in each mode, 30 tics apart, each mode's picture shot at its end.
	std::string script = "wait 20; ";
	const char *modes[][2] = {
	    {"gl_raytrace 0", "raster"}, {"gl_levelmesh 1", "mesh"}, {"gl_levelmesh 0; gl_raytrace 1", "traced"}};
	for (const auto &[mode, shot] : modes)
	{
		script += std::string(mode) + "; ";
		for (int i = 0; i < 10; i++)
			script += "invalidatelightmap; wait 30; ";
		script += std::string("screenshot ") + shot + "; wait 5; ";
	}
	script += "quit\n";
	std::ofstream(home / "run.cfg") << script;
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +vid_rendermode 4 "
	                                        "+vk_debug 1 +screenblocks 12 +map MAP01 -exec run.cfg")
	                   .TimeLimit(600)
	                   .Home(home)
	                   .KeepDisplay()
	                   .Environment("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation")
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(Count(r.Output, "Marked 5 out of 5 tiles for update.\n"), 30) << "every bake done " << r.Output;
	EXPECT_EQ(r.Output.find("[vulkan"), std::string::npos) << r.Output;
	EXPECT_EQ(r.Output.find("Validation"), std::string::npos) << r.Output;

	// The mesh draws the room in its baked light as the rasterised view does: within 8 a channel
	// for the texel boundaries its float vertices move.
	int w = 0, h = 0, mw = 0, mh = 0;
	const std::vector<uint8_t> raster = ShotRgb(home / "raster.png", w, h);
	const std::vector<uint8_t> mesh = ShotRgb(home / "mesh.png", mw, mh);
	ASSERT_FALSE(raster.empty()) << "no rasterised shot";
	ASSERT_EQ(mesh.size(), raster.size()) << "no level-mesh shot of the same size";
	size_t agree = 0;
	for (size_t i = 0; i < raster.size(); i += 3)
		agree += std::abs(int(raster[i]) - int(mesh[i])) <= 8 &&
		         std::abs(int(raster[i + 1]) - int(mesh[i + 1])) <= 8 &&
		         std::abs(int(raster[i + 2]) - int(mesh[i + 2])) <= 8;
	EXPECT_GE(agree * 100, raster.size() / 3 * 99) << agree << " of " << raster.size() / 3 << " pixels agree";

	const std::vector<uint8_t> rgb = ShotRgb(home / "traced.png", w, h);
	ASSERT_FALSE(rgb.empty()) << "no traced shot";
	auto pixel = [&](int x, int y)
	{
		const size_t at = (size_t(y) * size_t(w) + size_t(x)) * 3;
		return std::array<int, 3>{rgb[at], rgb[at + 1], rgb[at + 2]};
	};
	// The player faces the wall at x = 0 squarely: its middle is nearly white, and grey.
	const auto wall = pixel(w / 2, h / 4), sky = pixel(w / 2, h / 20);
	EXPECT_GT(wall[0], 180);
	EXPECT_NEAR(wall[1], wall[0], 2);
	EXPECT_NEAR(wall[2], wall[0], 2);
	EXPECT_GT(sky[2], sky[0] + 60) << "sky blue above the wall";
	std::filesystem::remove_all(home);
}

// A light placed to be baked: the floor under it takes its colour, fading with the distance, and
// the floor beyond its reach and the walls it does not reach stay dark. The ceiling is no sky, so
// nothing but the light lights the room.
TEST(VulkanDeviceBinary, ABakedLightLightsTheFloorUnderItAndNotBeyondItsReach)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_bakedlight_");
	const std::filesystem::path mapFile = home / "mod" / "maps" / "MAP01.wad";
	std::filesystem::create_directories(mapFile.parent_path());
	std::string map = testsupport::RoomTextMap(512, {{1, 400, 256, 180}});
	const std::string doom = "namespace = \"doom\";";
	map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
	const std::string everywhere =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
	    "single = true; }\n";
	map += "thing { x = 256.0; y = 256.0; type = 9890; " + everywhere;
	// Orange, reaching twice its radius of 96: 192 units.
	map += "thing { x = 128.0; y = 128.0; height = 48.0; type = 9897; arg0 = 255; arg1 = 128; arg2 = 0; "
	       "arg3 = 96; " +
	       everywhere;
	testsupport::WriteWad(mapFile, {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}});
	std::ofstream(home / "run.cfg") << "lm_blur 0; wait 20; savelightmap; wait 2; quit\n";
	const auto r = testsupport::FProgramRun("-nosound -iwad freedoom2.wad -file mod +map MAP01 -exec run.cfg")
	                   .TimeLimit(120)
	                   .Home(home)
	                   .KeepDisplay()
	                   .Run();
	EXPECT_EQ(r.Status, 0) << r.Output;
	const std::vector<uint8_t> data = LightmapData(mapFile);
	ASSERT_GE(data.size(), 12u) << r.Output;
	const std::vector<LumpTile> tiles = LumpTiles(data);
	const LumpTile *floor = nullptr;
	float nearWall = 0, farWall = 0;
	for (const LumpTile &tile : tiles)
	{
		if (tile.Type == 5) floor = &tile;
		float brightest = 0;
		for (int y = 0; y < tile.Height; y++)
			for (int x = 0; x < tile.Width; x++)
				brightest = std::max(brightest, LumpTexel(data, tile, x, y)[0]);
		// Side 0 is the wall at x = 0, 128 units from the light; side 2 the one at x = 512.
		if (tile.Type == 1 && tile.Index == 0) nearWall = brightest;
		if (tile.Type == 1 && tile.Index == 2) farWall = brightest;
	}
	ASSERT_NE(floor, nullptr) << r.Output;
	ASSERT_GT(floor->AxisU[0], 0.0f);
	ASSERT_GT(floor->AxisV[1], 0.0f);
	// The texel of a floor point: the tile runs along x and y from its origin.
	auto at = [&](float wx, float wy)
	{
		const int x = int((wx - floor->Origin[0]) * floor->AxisU[0]);
		const int y = int((wy - floor->Origin[1]) * floor->AxisV[1]);
		return LumpTexel(data, *floor, std::clamp(x, 0, floor->Width - 1),
		                 std::clamp(y, 0, floor->Height - 1));
	};
	const std::array<float, 3> under = at(128, 128), beyond = at(400, 400);
	// 48 units below a light of reach 192: (1 - 48 / 192) of its colour.
	EXPECT_GT(under[0], 0.6f) << r.Output;
	EXPECT_LT(under[0], 0.8f);
	EXPECT_NEAR(under[1] / under[0], 128.0f / 255.0f, 0.05f) << "the light's colour";
	EXPECT_LT(under[2], 0.01f);
	EXPECT_LT(beyond[0], 0.002f) << "the floor beyond the light's reach";
	EXPECT_GT(nearWall, 0.05f) << "the wall within its reach";
	EXPECT_LT(farWall, 0.002f) << "the wall beyond its reach";
	std::filesystem::remove_all(home);
}
