// The built tarvex on a private X server and lavapipe: how the hardware renderer lights and fills
// walls. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The mean of each channel over the middle of the east wall the player faces: only wall,
	// none of the floor or ceiling.
	std::vector<double> WallMean(const std::vector<uint8_t> &rgb, int width)
	{
		const int height = int(rgb.size() / 3 / size_t(width));
		std::vector<double> sum(3, 0.0);
		int count = 0;
		for (int y = height * 42 / 100; y < height * 56 / 100; y++)
			for (int x = width * 40 / 100; x < width * 60 / 100; x++, count++)
				for (int c = 0; c < 3; c++)
					sum[size_t(c)] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c)];
		for (double &s : sum)
			s /= count;
		return sum;
	}
} // namespace

// The flash of a shot (the player's extra light) brightens the walls by `gl_weaponlight` light
// levels a step: a room of light 160 seen with extra light 2 shows its wall as a room of light
// 176 (160 + 8 x 2) seen without.
TEST(VulkanDeviceBinary, AWeaponFlashLightsTheWallsAsARaisedSectorLight)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_walllight_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	auto room = [](int light)
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 128}});
		const std::string key = "lightlevel = 160;";
		map.replace(map.find(key), key.size(), "lightlevel = " + std::to_string(light) + ";");
		return map;
	};
	auto shot = [&](const std::string &name, int light, int extra)
	{
		const std::string handler = "class FlashWatch : EventHandler\n{\n"
		                            "\toverride void WorldTick() { players[0].extralight = " +
		                            std::to_string(extra) + "; }\n}\n";
		EXPECT_TRUE(testsupport::WriteWad(home / (name + ".wad"),
		                                  {{"MAPINFO", "gameinfo { AddEventHandlers = \"FlashWatch\" }\n"},
		                                   {"KSCRIPT", "version \"4.13\"\n" + handler},
		                                   {"MAP01", ""},
		                                   {"TEXTMAP", room(light)},
		                                   {"ENDMAP", ""}}));
		testsupport::FCommandResult run;
		int width = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, name + ".wad", "wait 5", "+gl_texture_filter 0 +gl_multisample 1 +r_drawplayersprites 0",
		    run, &width);
		EXPECT_EQ(run.Status, 0) << run.Output;
		return rgb.empty() || width < 1 ? std::vector<double>() : WallMean(rgb, width);
	};
	const std::vector<double> plain = shot("plain", 160, 0);
	const std::vector<double> flashed = shot("flashed", 160, 2);
	const std::vector<double> raised = shot("raised", 176, 0);
	ASSERT_FALSE(plain.empty() || flashed.empty() || raised.empty()) << "pictures in " << home.string();
	std::printf("wall red at 160: %.1f, at 160 with extra light 2: %.1f, at 176: %.1f\n", plain[0],
	            flashed[0], raised[0]);
	EXPECT_GT(raised[0], plain[0] + 4) << "the fixture's lights do not differ";
	for (size_t c = 0; c < 3; c++)
		EXPECT_NEAR(flashed[c], raised[c], 1.5) << "channel " << c << ", pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A step onto a sloped floor (or under a sloped ceiling) whose side has no lower (upper) texture
// shows the front room's flat on its face (the flats beyond cannot fill it, as they do between
// level planes): the picture is the one the same step gives with that flat named as its texture.
TEST(VulkanDeviceBinary, AStepAtASlopeWithoutItsTextureShowsTheFrontRoomsFlat)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_slopestep_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	struct FCase
	{
		const char *name;
		// The east room: its floor rises eastwards from 16 at the joining line, or its ceiling
		// falls from 112 there (0.28 x -/+ 0.96 z ... = 0).
		const char *east;
		const char *texture;
	};
	const FCase cases[] = {
	    {"lower",
	     "heightfloor = 16; heightceiling = 128; floorplane_a = 0.28; floorplane_b = 0.0; floorplane_c = "
	     "-0.96; "
	     "floorplane_d = -56.32;",
	     "texturebottom = \"FLOOR0_1\"; "},
	    {"upper",
	     "heightfloor = 0; heightceiling = 112; ceilingplane_a = -0.28; ceilingplane_b = 0.0; "
	     "ceilingplane_c = -0.96; ceilingplane_d = 179.2;",
	     "texturetop = \"CEIL1_1\"; "},
	};
	for (const FCase &c : cases)
	{
		auto shot = [&](const std::string &name, const std::string &texture, int *width)
		{
			std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;", c.east);
			const std::string west = "sidedef { sector = 0; }\nsidedef { sector = 1;";
			map.replace(map.find(west), west.size(),
			            "sidedef { sector = 0; " + texture + "}\nsidedef { sector = 1;");
			map +=
			    "thing { x = 64; y = 64; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
			    "skill4 = true; skill5 = true; single = true; }\n";
			EXPECT_TRUE(testsupport::WriteWad(home / (name + ".wad"),
			                                  {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
			testsupport::FCommandResult run;
			std::vector<uint8_t> rgb = testsupport::HardwareShot(
			    home, name + ".wad", "wait 5",
			    "+gl_texture_filter 0 +gl_multisample 1 +r_drawplayersprites 0", run, width);
			EXPECT_EQ(run.Status, 0) << run.Output;
			return rgb;
		};
		int width = 0;
		const std::vector<uint8_t> missing = shot(std::string(c.name) + "_missing", "", &width);
		const std::vector<uint8_t> named = shot(std::string(c.name) + "_named", c.texture, nullptr);
		ASSERT_FALSE(missing.empty() || named.empty()) << c.name << ": pictures in " << home.string();
		const double share = testsupport::AgreeingShare(missing, named, width, 4);
		std::printf("%s: without the texture against the flat named: %.2f %% alike\n", c.name, share * 100);
		EXPECT_GE(share, 0.995) << c.name << ": pictures in " << home.string();
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A lamp before a polyobject lights its face as it lights a wall of the room standing where the
// polyobject stands: polyobject sides are linked to no light of their own, so they take the lights
// of the room around them.
TEST(VulkanDeviceBinary, ALampLightsAPolyobjectsFaceAsAWallInItsPlace)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_polylight_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	// A dark 512-square room, the player at its west side facing east, a red lamp 34 units before
	// a 32-square block at (300, 256): a polyobject drawn around (1000, 100) and placed there by
	// its start spot, or four walls of the room around a hole there.
	auto room = [](bool polyobject, bool lamp)
	{
		std::string m = "namespace = \"Korva\";\n";
		const int box[4][2] = {{-16, -16}, {16, -16}, {16, 16}, {-16, 16}};
		const int centre[2] = {polyobject ? 1000 : 300, polyobject ? 100 : 256};
		for (const auto &v : {std::array<int, 2>{0, 0}, {0, 512}, {512, 512}, {512, 0}})
			m += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (const auto &c : box)
			m += "vertex { x = " + std::to_string(centre[0] + c[0]) +
			     ".0; y = " + std::to_string(centre[1] + c[1]) + ".0; }\n";
		m += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; textureceiling = "
		     "\"CEIL1_1\"; lightlevel = 96; }\n";
		for (int i = 0; i < 8; i++)
			m += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		for (int i = 0; i < 4; i++)
			m += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			     "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		// Counter-clockwise: each side faces out of the block.
		for (int k = 0; k < 4; k++)
			m += "linedef { v1 = " + std::to_string(4 + k) + "; v2 = " + std::to_string(4 + (k + 1) % 4) +
			     "; sidefront = " + std::to_string(4 + k) + "; blocking = true;" +
			     (polyobject && k == 0 ? " special = 1; arg0 = 1;" : "") + " }\n";
		m += "thing { x = 64.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		     "skill4 = true; skill5 = true; single = true; }\n";
		if (polyobject)
			m += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
			     "thing { x = 300.0; y = 256.0; type = 9301; angle = 1; }\n";
		if (lamp)
			m += "thing { x = 250.0; y = 256.0; height = 48.0; type = 9800; arg0 = 255; arg1 = 0; arg2 = 0; "
			     "arg3 = 64; skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
			     "single = true; }\n";
		return m;
	};
	// The mean colour of the block's face in the middle of the picture.
	auto face = [&](const std::string &name, bool polyobject, bool lamp)
	{
		EXPECT_TRUE(testsupport::WriteWad(
		    home / (name + ".wad"), {{"MAP01", ""}, {"TEXTMAP", room(polyobject, lamp)}, {"ENDMAP", ""}}));
		testsupport::FCommandResult run;
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, name + ".wad", "wait 5",
		    "+gl_texture_filter 0 +gl_multisample 1 +r_drawplayersprites 0 +gl_lights 1", run, &width);
		EXPECT_EQ(run.Status, 0) << run.Output;
		std::vector<double> mean(3, 0.0);
		if (rgb.empty() || width < 1) return std::vector<double>();
		const int height = int(rgb.size() / 3 / size_t(width));
		int count = 0;
		for (int y = height * 42 / 100; y < height * 58 / 100; y++)
			for (int x = width * 48 / 100; x < width * 52 / 100; x++, count++)
				for (size_t c = 0; c < 3; c++)
					mean[c] += rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + c];
		for (double &m : mean)
			m /= count;
		return mean;
	};
	const std::vector<double> dark = face("dark", true, false);
	const std::vector<double> wall = face("wall", false, true);
	const std::vector<double> poly = face("poly", true, true);
	ASSERT_FALSE(dark.empty() || wall.empty() || poly.empty()) << "pictures in " << home.string();
	std::printf("face red without the lamp %.1f, the wall's %.1f, the polyobject's %.1f\n", dark[0], wall[0],
	            poly[0]);
	EXPECT_GT(wall[0], dark[0] + 20) << "the lamp does not light the wall; pictures in " << home.string();
	for (size_t c = 0; c < 3; c++)
		EXPECT_NEAR(poly[c], wall[c], 3.0) << "channel " << c << ", pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A middle texture on a line into a room of lower ceiling, where the line has no upper texture,
// shows up to the higher ceiling: a texture pegged to the floor, taller than the opening, looks as
// it does when both ceilings are as high (it hides the room beyond). The eye is over the lower
// ceiling, where no plane carried over from the other room stands in front of the line.
TEST(VulkanDeviceBinary, AMiddleTextureWithoutAnUpperPartReachesTheHigherCeiling)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_tallmiddle_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	auto shot = [&](const std::string &name, int eastCeiling, int *width)
	{
		std::string map = testsupport::TwoRoomTextMap(
		    "heightfloor = 64; heightceiling = 160;",
		    "heightfloor = 64; heightceiling = " + std::to_string(eastCeiling) + ";");
		const std::string west = "sidedef { sector = 0; }\nsidedef { sector = 1;";
		map.replace(map.find(west), west.size(),
		            "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\nsidedef { sector = 1;");
		const std::string joined = "twosided = true;";
		map.replace(map.rfind(joined), joined.size(), "twosided = true; dontpegbottom = true;");
		map += "thing { x = 64; y = 64; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
		       "skill4 = true; skill5 = true; single = true; }\n";
		EXPECT_TRUE(
		    testsupport::WriteWad(home / (name + ".wad"), {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult run;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, name + ".wad", "wait 5", "+gl_texture_filter 0 +gl_multisample 1 +r_drawplayersprites 0",
		    run, width);
		EXPECT_EQ(run.Status, 0) << run.Output;
		std::filesystem::copy_file(home / "shot.png", home / (name + ".png"),
		                           std::filesystem::copy_options::overwrite_existing);
		return rgb;
	};
	int width = 0;
	const std::vector<uint8_t> lower = shot("lower", 96, &width);
	const std::vector<uint8_t> level = shot("level", 160, nullptr);
	ASSERT_FALSE(lower.empty() || level.empty()) << "pictures in " << home.string();
	const double share = testsupport::AgreeingShare(lower, level, width, 4);
	std::printf("under a lower back ceiling against under a level one: %.2f %% alike\n", share * 100);
	EXPECT_GE(share, 0.995) << "pictures in " << home.string();
	if (!HasFailure()) std::filesystem::remove_all(home);
}

// A one-sided wall a map hands a sky box (Sector_SetPortal of kind 5, "copy to line") shows the
// box from floor to ceiling in place of its texture: the middle of the wall ahead is what the
// box's camera sees from its own room, not the wall's texture.
TEST(VulkanDeviceBinary, AWallGivenASkyBoxShowsTheBoxsViewInPlaceOfItsTexture)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skywall_");
	// Room A (x 0 to 256) with the player, its east wall in STARTAN2; room B (x 1000 to 1256),
	// walled in another texture, holds the box's camera 64 units from its west wall, at the eye's
	// height, facing east as the player does, 192 units from the east wall as the player is from
	// A's.
	auto map = [](bool wallGetsBox, bool playerInB)
	{
		std::string text = "namespace = \"Korva\";\n";
		for (int room = 0; room < 2; room++)
			for (const auto &[x, y] : {std::pair{0, 0}, {0, 256}, {256, 256}, {256, 0}})
				text += "vertex { x = " + std::to_string(room * 1000 + x) + ".0; y = " + std::to_string(y) +
				        ".0; }\n";
		for (int room = 0; room < 2; room++)
		{
			text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			        "textureceiling = \"CEIL1_1\"; lightlevel = 192; }\n";
			for (int i = 0; i < 4; i++)
			{
				const int n = room * 4 + i;
				std::string keys;
				// The camera's room names the box's tag; A's east wall takes the box of that tag.
				if (room == 1 && i == 0) keys = " special = 57; arg0 = 1; arg1 = 2;";
				if (room == 0 && i == 2 && wallGetsBox) keys = " special = 57; arg1 = 5; arg3 = 1;";
				text += "linedef { v1 = " + std::to_string(n) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(n) + "; blocking = true;" + keys + " }\n";
				text += std::string("sidedef { sector = ") + std::to_string(room) + "; texturemiddle = \"" +
				        (room == 0 ? "STARTAN2" : "BROWN1") + "\"; }\n";
			}
		}
		const char *every = " skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; "
		                    "single = true; coop = true; dm = true; }\n";
		text += std::string("thing { x = ") + (playerInB ? "1064" : "64") +
		        "; y = 128; type = 1; angle = 0;" + every;
		text += std::string("thing { x = 1064; y = 128; height = 41; type = 9083; angle = 0;") + every;
		return text;
	};
	auto wall = [&](bool wallGetsBox, bool playerInB)
	{
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "skywall.wad", {{"MAP01", ""}, {"TEXTMAP", map(wallGetsBox, playerInB)}, {"ENDMAP", ""}}));
		testsupport::FCommandResult run;
		int width = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::HardwareShot(home, "skywall.wad", "wait 5", "+r_drawplayersprites 0", run, &width);
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_GT(width, 0) << run.Output;
		return width > 0 ? WallMean(rgb, width) : std::vector<double>(3, 0.0);
	};
	const std::vector<double> plain = wall(false, false), boxed = wall(true, false), inB = wall(false, true);
	std::filesystem::remove_all(home);
	auto distance = [](const std::vector<double> &a, const std::vector<double> &b)
	{ return std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]); };
	ASSERT_GT(distance(plain, inB), 30) << "the two rooms' walls look alike";
	EXPECT_LT(distance(boxed, inB), 12) << "the wall shows what the camera sees";
	EXPECT_GT(distance(boxed, plain), 30) << "the wall's own texture is gone";
}

// An animated flat and an animated wall texture show the frame their animation is at: a room
// floored in NUKAGE1 and walled in SLADRIP1 (both animated in the game's ANIMATED list) looks
// different over a second of play, as the software renderer's does; a room of still textures does
// not. Texture animations run on the presentation's clock, not on tics, so one run takes a shot
// after each of five changes, each of a frame drawn after its wait: over the second they span the
// animations step several times, and some shot must differ from the first, whatever pace a
// loaded machine draws at.
TEST(VulkanDeviceBinary, AnimatedFlatsAndWallsShowTheirAnimationsFrame)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwanimated_");
	constexpr int Shots = 5;
	// The largest change of the floor (the lower fifth of the view) and of the wall ahead between
	// the first shot and each later one.
	auto changes = [&](bool animated)
	{
		std::string map = testsupport::RoomTextMap(256, {{1, 64, 128}});
		if (animated)
		{
			for (const auto &[from, to] :
			     {std::pair<std::string, std::string>{"texturefloor = \"FLOOR0_1\";",
			                                          "texturefloor = \"NUKAGE1\";"},
			      {"texturemiddle = \"STARTAN2\";", "texturemiddle = \"SLADRIP1\";"}})
				for (size_t at = map.find(from); at != std::string::npos; at = map.find(from, at + to.size()))
					map.replace(at, from.size(), to);
		}
		EXPECT_TRUE(
		    testsupport::WriteWad(home / "anim.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		EXPECT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::vector<std::pair<std::string, std::string>> steps;
		for (int k = 0; k < Shots; k++)
			steps.push_back({"shot" + std::to_string(k) + ".png", k == 0 ? "wait 1" : "wait 9"});
		std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 2", steps);
		const testsupport::FCommandResult run =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file anim.wad gate.wad -nosound -width 320 -height 200 +vid_rendermode "
		        "4 "
		        "+vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 +gl_tonemap 0 +con_notifylines 0 "
		        "+screenshot_quiet 1 +wipetype 0 +r_drawplayersprites 0 +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .Environment("LP_NUM_THREADS=4")
		        .Run();
		EXPECT_EQ(run.Status, 0) << run.Output;
		std::vector<uint8_t> shots[Shots];
		int width = 0;
		for (int k = 0; k < Shots; k++)
			shots[k] = testsupport::ReadShot(home, "shot" + std::to_string(k) + ".png", &width);
		std::array<double, 2> most = {0, 0};
		for (int k = 1; k < Shots; k++)
		{
			if (width <= 0 || shots[0].empty() || shots[k].size() != shots[0].size())
				return std::array<double, 2>{-1, -1};
			const int height = int(shots[0].size() / 3 / size_t(width));
			std::array<double, 2> change = {0, 0};
			for (int y = 0; y < height; y++)
				for (int x = 0; x < width; x++)
				{
					const bool floor = y >= height * 80 / 100;
					const bool wall = y >= height * 42 / 100 && y < height * 56 / 100;
					if (!floor && !wall) continue;
					for (int c = 0; c < 3; c++)
					{
						const size_t at = (size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(c);
						change[floor ? 0 : 1] += std::abs(int(shots[0][at]) - int(shots[k][at]));
					}
				}
			for (int part = 0; part < 2; part++)
				most[size_t(part)] = std::max(most[size_t(part)], change[size_t(part)]);
		}
		return most;
	};
	const std::array<double, 2> still = changes(false), moving = changes(true);
	std::filesystem::remove_all(home);
	EXPECT_EQ(still[0], 0) << "a still floor stays as it was";
	EXPECT_EQ(still[1], 0) << "a still wall stays as it was";
	EXPECT_GT(moving[0], 1000) << "the animated floor moved on";
	EXPECT_GT(moving[1], 1000) << "the animated wall moved on";
}
