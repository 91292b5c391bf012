// The built tarvex on a private X server and lavapipe: which things the hardware renderer's
// sprite pass lets into the picture. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "../../models/modelwriters.h"
#include "programshots.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "kvxwriter.h"
#include "roommap.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// The shot once the level has run `settle`, without the player's weapon.
	std::vector<uint8_t> HardwareShot(const std::filesystem::path &home, const std::string &files,
	                                  const std::string &settle, testsupport::FCommandResult &run)
	{
		return testsupport::HardwareShot(home, files, settle, "+r_drawplayersprites 0", run);
	}
} // namespace

// A thing marked to show over part of the view's angles only (MASKROTATION) is drawn from inside
// its windows, by angle and by pitch, and from nowhere else.
TEST(VulkanDeviceBinary, AMaskedRotationThingShowsOnlyInsideItsVisibleAngles)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwmasked_");
	ASSERT_TRUE(testsupport::WriteWad(home / "masked.wad", testsupport::MaskedRotationLumps()));
	testsupport::FCommandResult run;
	const std::vector<uint8_t> rgb = HardwareShot(home, "masked.wad", "wait 5", run);
	std::filesystem::remove_all(home);
	ASSERT_EQ(run.Status, 0) << run.Output;
	ASSERT_FALSE(rgb.empty()) << run.Output;
	// Filtered texels blend at the edges: the thing's own colour within a little.
	auto count = [&](uint8_t index)
	{ return testsupport::CountColour(rgb, &playpal[3 * size_t(index)], 12); };
	EXPECT_GT(count(testsupport::MaskedShownIndex), 300) << "the thing whose window takes in the eye";
	EXPECT_LT(count(testsupport::MaskedTurnedAwayIndex), 20) << "the thing turned away";
	EXPECT_LT(count(testsupport::MaskedPitchIndex), 20) << "the thing seen from below its pitch window";
}

// A thing of the "Fogball" class is no sprite: the view collects it and the scene's shaders lay
// its colour over what the eye sees through it, thickest through its middle. A red ball hangs
// between the player and the wall ahead; a second run leaves its alpha at 0.
TEST(VulkanDeviceBinary, AFogballColoursWhatIsSeenThroughItsMiddle)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwfogball_");
	int red[2] = {};
	for (int shown : {0, 1})
	{
		SCOPED_TRACE(shown);
		std::string room = testsupport::RoomTextMap(256, {{1, 64, 128, 0}, {30095, 160, 128, 0}});
		// Red, 32 units round, at the eye's height.
		const std::string ball = "type = 30095;";
		room.replace(room.find(ball), ball.size(), "type = 30095; height = 41; arg0 = 255; arg3 = 32;");
		// The engine's own namespace, whose things have arguments.
		const std::string doom = "namespace = \"doom\";";
		room.replace(room.find(doom), doom.size(), "namespace = \"Korva\";");
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "fog.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", room},
		     {"ENDMAP", ""},
		     {"DECORATE", std::string("actor Fogball 30095\n{\n  +NOGRAVITY\n  +NOBLOCKMAP\n  Alpha ") +
		                      (shown ? "1" : "0") +
		                      "\n  States\n  {\n  Spawn:\n    TNT1 A -1\n    Stop\n  }\n}\n"}}));
		testsupport::FCommandResult run;
		const std::vector<uint8_t> rgb = HardwareShot(home, "fog.wad", "wait 5", run);
		ASSERT_EQ(run.Status, 0) << run.Output;
		ASSERT_FALSE(rgb.empty()) << run.Output;
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			red[shown] += rgb[i] > 200 && rgb[i + 1] < 50 && rgb[i + 2] < 50;
	}
	std::filesystem::remove_all(home);
	EXPECT_LT(red[0], 20) << "the room has no such red of its own";
	EXPECT_GT(red[1], 1000) << "the ball's red over the wall and floor behind it";
}

// A thing drawn for isometric views (ISOMETRICSPRITES) stands its picture at the front of its
// box: √2 radii nearer the eye, so it shows larger than the same thing without the flag by the
// ratio of the two distances.
TEST(VulkanDeviceBinary, AnIsometricSpriteIsDrawnItsRadiusTimesRootTwoNearerTheEye)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwiso_");
	// The player at (64, 256) looks east at the thing 256 units ahead, its radius 40.
	const double distance = 256, radius = 40;
	auto columns = [&](bool isometric)
	{
		const std::string decorate = std::string("actor IsoThing 30090\n{\n  Radius 40\n  Height 56\n") +
		                             (isometric ? "  +ISOMETRICSPRITES\n" : "") +
		                             "  States\n  {\n  Spawn:\n    TISO A -1 Bright\n    Stop\n  }\n}\n";
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "iso.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 256, 0}, {30090, 320, 256, 180}})},
		     {"ENDMAP", ""},
		     {"DECORATE", decorate},
		     {"S_START", ""},
		     {"TISOA0", testsupport::SolidPatch(64, 176)},
		     {"S_END", ""}}));
		testsupport::FCommandResult run;
		int w = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::HardwareShot(home, "iso.wad", "wait 5", "+r_drawplayersprites 0", run, &w);
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_FALSE(rgb.empty()) << run.Output;
		// The columns in which the thing's colour shows.
		int count = 0;
		for (int x = 0; w > 0 && x < w; x++)
		{
			bool shown = false;
			for (size_t y = 0; !shown && (y * size_t(w) + size_t(x)) * 3 + 2 < rgb.size(); y++)
			{
				const uint8_t *p = &rgb[(y * size_t(w) + size_t(x)) * 3];
				const uint8_t *c = &playpal[3 * 176];
				shown =
				    std::abs(p[0] - c[0]) <= 12 && std::abs(p[1] - c[1]) <= 12 && std::abs(p[2] - c[2]) <= 12;
			}
			count += shown;
		}
		return count;
	};
	const int plain = columns(false), iso = columns(true);
	std::filesystem::remove_all(home);
	ASSERT_GT(plain, 20);
	const double expected = distance / (distance - 1.41421354 * radius);
	EXPECT_NEAR(double(iso) / plain, expected, 0.06) << plain << " and " << iso << " columns";
}

// A view that keeps the camera's sector sees over every wall, yet only into the connected area
// the camera stands in: room A's east wall has no texture, and room C beyond it, joined to A by
// no line, does not show its red far wall through the gap.
TEST(VulkanDeviceBinary, AViewOverTheWallsShowsOnlyTheAreaItsCameraStandsIn)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwareas_");
	// A: x 0 to 256; C: x 600 to 856; both y 0 to 256.
	const int verts[][2] = {{0, 0},   {0, 256},   {256, 256}, {256, 0},
	                        {600, 0}, {600, 256}, {856, 256}, {856, 0}};
	std::string map = "namespace = \"Korva\";\n";
	for (const auto &v : verts)
		map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
	for (int i = 0; i < 2; i++)
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
	struct Wall
	{
		int v1, v2, sector;
		const char *texture;
	};
	const Wall walls[] = {{0, 1, 0, "STARTAN2"}, {1, 2, 0, "STARTAN2"}, {2, 3, 0, "-"},
	                      {3, 0, 0, "STARTAN2"}, {4, 5, 1, "REDWALL"},  {5, 6, 1, "REDWALL"},
	                      {6, 7, 1, "REDWALL"},  {7, 4, 1, "REDWALL"}};
	int sides = 0;
	for (const Wall &w : walls)
	{
		map +=
		    "sidedef { sector = " + std::to_string(w.sector) + "; texturemiddle = \"" + w.texture + "\"; }\n";
		map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
		       "; sidefront = " + std::to_string(sides++) + "; blocking = true; }\n";
	}
	map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	const std::string kscript = "version \"4.13\"\nclass OverTheWalls : EventHandler\n{\n"
	                            "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
	                            "\t\tplayers[consoleplayer].mo.SetViewPos((0, 0, 0), 8);\n\t}\n}\n";
	ASSERT_TRUE(testsupport::WriteWad(home / "areas.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", map},
	                                   {"ENDMAP", ""},
	                                   {"MAPINFO", "GameInfo { AddEventHandlers = \"OverTheWalls\" }\n"},
	                                   {"KSCRIPT", kscript},
	                                   {"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"},
	                                   {"P_START", ""},
	                                   {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
	                                   {"P_END", ""}}));
	testsupport::FCommandResult run;
	int w = 0;
	const std::vector<uint8_t> rgb =
	    testsupport::HardwareShot(home, "areas.wad", "wait 5", "+r_drawplayersprites 0", run, &w);
	std::filesystem::remove_all(home);
	ASSERT_EQ(run.Status, 0) << run.Output;
	ASSERT_GT(w, 0) << run.Output;
	const int h = int(rgb.size() / 3 / size_t(w));
	// The middle of the picture looks through A's open east wall at the eye's height.
	int red = 0, looked = 0;
	for (int y = h * 9 / 20; y < h * 11 / 20; y++)
		for (int x = w * 7 / 16; x < w * 9 / 16; x++, looked++)
		{
			const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
			red += p[0] > 100 && p[1] + p[2] < p[0] * 0.4;
		}
	ASSERT_GT(looked, 0);
	EXPECT_EQ(red, 0) << "room C's far wall drawn in a view from room A";
}

// A view over the walls does not give away a secret not yet found: beyond the opening from room
// A lies room S, whose far wall is red; marked secret, S is not drawn.
TEST(VulkanDeviceBinary, AViewOverTheWallsLeavesAnUnfoundSecretOut)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwsecret_");
	auto redShown = [&](bool secret)
	{
		// A: x 0 to 256; S: x 256 to 512; both y 0 to 256, joined along x 256.
		const int verts[][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {512, 256}, {512, 0}};
		std::string map = "namespace = \"Korva\";\n";
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (int i = 0; i < 2; i++)
			map += std::string("sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
			                   "textureceiling = \"CEIL1_1\"; lightlevel = 255; ") +
			       (i == 1 && secret ? "special = 1024; " : "") + "}\n";
		struct Wall
		{
			int v1, v2, sector;
			const char *texture;
		};
		const Wall walls[] = {{0, 1, 0, "STARTAN2"}, {1, 2, 0, "STARTAN2"}, {3, 0, 0, "STARTAN2"},
		                      {2, 4, 1, "STARTAN2"}, {4, 5, 1, "REDWALL"},  {5, 3, 1, "STARTAN2"}};
		int sides = 0;
		for (const Wall &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w.sector) + "; texturemiddle = \"" + w.texture +
			       "\"; }\n";
			map += "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			       "; sidefront = " + std::to_string(sides++) + "; blocking = true; }\n";
		}
		map += "sidedef { sector = 0; }\nsidedef { sector = 1; }\n";
		map += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(sides) +
		       "; sideback = " + std::to_string(sides + 1) + "; twosided = true; }\n";
		map += "thing { x = 64.0; y = 128.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		const std::string kscript = "version \"4.13\"\nclass OverTheWalls : EventHandler\n{\n"
		                            "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
		                            "\t\tplayers[consoleplayer].mo.SetViewPos((0, 0, 0), 8);\n\t}\n}\n";
		EXPECT_TRUE(testsupport::WriteWad(home / "secret.wad",
		                                  {{"MAP01", ""},
		                                   {"TEXTMAP", map},
		                                   {"ENDMAP", ""},
		                                   {"MAPINFO", "GameInfo { AddEventHandlers = \"OverTheWalls\" }\n"},
		                                   {"KSCRIPT", kscript},
		                                   {"TEXTURES", "texture REDWALL, 64, 64 { patch REDPAT, 0, 0 }\n"},
		                                   {"P_START", ""},
		                                   {"REDPAT", testsupport::SolidPatch(64, 176, 0, 0)},
		                                   {"P_END", ""}}));
		testsupport::FCommandResult run;
		int w = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::HardwareShot(home, "secret.wad", "wait 5", "+r_drawplayersprites 0", run, &w);
		EXPECT_EQ(run.Status, 0) << run.Output;
		if (w <= 0) return -1;
		const int h = int(rgb.size() / 3 / size_t(w));
		// The middle of the picture looks through the opening at S's far wall.
		int red = 0;
		for (int y = h * 9 / 20; y < h * 11 / 20; y++)
			for (int x = w * 7 / 16; x < w * 9 / 16; x++)
			{
				const uint8_t *p = &rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
				red += p[0] > 100 && p[1] + p[2] < p[0] * 0.4;
			}
		return red;
	};
	const int plain = redShown(false), secret = redShown(true);
	std::filesystem::remove_all(home);
	EXPECT_GT(plain, 100) << "S's far wall, not secret";
	EXPECT_EQ(secret, 0) << "S's far wall drawn while S is an unfound secret";
}

// A moving thing whose centre is at the eye is left out when it is a picture, which would fill
// the screen, but not when its definitions draw it as a model: the model keeps its own shape. A
// thing rising slowly from the player's own spot carries a magenta box in front of the eye.
TEST(VulkanDeviceBinary, AMovingThingAtTheEyeIsStillDrawnAsItsModel)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hweyemodel_");
	// The box lies 48 to 80 units ahead of the thing's origin, 64 wide, 16 to 64 high: across the
	// eye's line of sight. Every corner samples the middle of the magenta skin.
	const int ahead[2] = {48, 80}, across[2] = {-32, 32}, up[2] = {16, 64};
	const std::vector<uint8_t> md3 =
	    modelwriters::WriteMD3({"still"}, {modelwriters::BoxSurface("skin.tga", ahead, across, up)});
	std::filesystem::create_directories(home / "mod/models");
	std::ofstream(home / "mod/models/box.md3", std::ios::binary)
	    .write(reinterpret_cast<const char *>(md3.data()), std::streamsize(md3.size()));
	{
		std::string tga = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 0, 8, 0, 24, 0x20};
		for (int i = 0; i < 64; i++)
			tga += std::string("\xff\x00\xff", 3);
		std::ofstream(home / "mod/models/skin.tga", std::ios::binary) << tga;
	}
	std::ofstream(home / "mod/MODELDEF")
	    << "model EyeRiser { path \"models\" model 0 \"box.md3\" skin 0 \"skin.tga\"\n"
	       "frame BAR1 A 0 \"still\" }\n";
	// Not solid, so that it shares the player's spot; its speed is set again every tic, so that
	// it is moving in every frame the view draws.
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "eye.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 256, 0}, {30091, 64, 256, 0}})},
	     {"ENDMAP", ""},
	     {"DECORATE",
	      "actor EyeRiser 30091\n{\n  Radius 16\n  Height 56\n  +NOGRAVITY\n  +NOBLOCKMAP\n"
	      "  States\n  {\n  Spawn:\n    BAR1 A 1 Bright A_ChangeVelocity(0, 0, 0.01, CVF_REPLACE)\n"
	      "    Loop\n  }\n}\n"}}));
	testsupport::FCommandResult run;
	const std::vector<uint8_t> rgb = HardwareShot(home, "eye.wad mod", "wait 5", run);
	std::filesystem::remove_all(home);
	ASSERT_EQ(run.Status, 0) << run.Output;
	ASSERT_FALSE(rgb.empty()) << run.Output;
	int magenta = 0;
	for (size_t i = 0; i + 2 < rgb.size(); i += 3)
		magenta += rgb[i] > 100 && rgb[i + 2] > 100 && rgb[i + 1] < 40 && std::abs(rgb[i] - rgb[i + 2]) < 30;
	EXPECT_GT(magenta, 320 * 200 / 10) << "the model before the eye";
}

// With r_showhitbox a thing shows its box in the colour its kind gives, also when it is drawn as a
// model and when the sector's fog would tint what stands in it: a solid thing that nothing shoots
// has a green one. The thing's frames are a small voxel cube of blue, or a blue picture, well
// inside its 24-unit radius, so the box's edges stand apart from it.
TEST(VulkanDeviceBinary, AThingShowsItsHitBoxInItsOwnColourWithTheSetting)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hitbox_");
	struct Case
	{
		const char *what;
		bool model;
		bool fog;
	};
	const Case cases[] = {
	    {"a model", true, false},
	    {"a model in fog", true, true},
	    {"a picture in fog", false, true},
	};
	const uint8_t green[3] = {0, 255, 0};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.what);
		std::string map = testsupport::RoomTextMap(1024, {{1, 64, 512, 0}, {30093, 640, 512, 0}});
		// Thick red fog in a dim room.
		if (c.fog)
		{
			const std::string light = "lightlevel = 160;";
			map.replace(map.find(light), light.size(), "lightlevel = 96; fadecolor = 16711680;");
			const std::string doom = "namespace = \"doom\";";
			map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		}
		std::vector<std::pair<std::string, std::string>> lumps = {
		    {"MAP01", ""},
		    {"TEXTMAP", map},
		    {"ENDMAP", ""},
		    {"DECORATE", "actor HitBoxCube 30093\n{\n  Radius 24\n  Height 48\n  +SOLID\n  States\n  {\n"
		                 "  Spawn:\n    HBXC A -1\n    Stop\n  }\n}\n"},
		    {"S_START", ""},
		    {"HBXCA0", testsupport::SolidPatch(8, 200)},
		    {"S_END", ""}};
		if (c.model)
		{
			lumps.push_back({"VOXELDEF", "HBXC = \"hbxcube\" { overridepalette }\n"});
			lumps.push_back({"VX_START", ""});
			lumps.push_back({"HBXCUBE", testsupport::KvxFile({testsupport::KvxCube(8, 200)})});
			lumps.push_back({"VX_END", ""});
		}
		ASSERT_TRUE(testsupport::WriteWad(home / "box.wad", lumps));
		int shown[2] = {};
		for (int setting = 0; setting < 2; setting++)
		{
			testsupport::FCommandResult run;
			const std::vector<uint8_t> rgb = testsupport::HardwareShot(
			    home, "box.wad", "wait 5", "+r_drawplayersprites 0 +r_showhitbox " + std::to_string(setting),
			    run);
			ASSERT_EQ(run.Status, 0) << run.Output;
			ASSERT_FALSE(rgb.empty()) << run.Output;
			shown[setting] = testsupport::CountColour(rgb, green, 40);
		}
		EXPECT_EQ(shown[0], 0) << "no box without the setting";
		EXPECT_GT(shown[1], 20) << "the box";
	}
	std::filesystem::remove_all(home);
}

// A thing that shines by itself (a bright frame) still stands in its sector's coloured fog, as
// thick as the sector's own light makes it: a bright blue picture far down a dim room in red fog
// shows fogged, while in the same room without fog it shows its own blue.
TEST(VulkanDeviceBinary, ABrightThingIsFoggedAsItsSectorInColouredFog)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_brightfog_");
	int ownBlue[2] = {};
	for (int fog = 0; fog < 2; fog++)
	{
		std::string map = testsupport::RoomTextMap(1024, {{1, 64, 512, 0}, {30094, 640, 512, 0}});
		const std::string light = "lightlevel = 160;";
		map.replace(map.find(light), light.size(),
		            fog ? "lightlevel = 96; fadecolor = 16711680;" : "lightlevel = 96;");
		const std::string doom = "namespace = \"doom\";";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "bright.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", map},
		     {"ENDMAP", ""},
		     {"DECORATE", "actor BrightBlock 30094\n{\n  Radius 16\n  Height 64\n  States\n  {\n"
		                  "  Spawn:\n    HBRT A -1 Bright\n    Stop\n  }\n}\n"},
		     {"S_START", ""},
		     {"HBRTA0", testsupport::SolidPatch(64, 200)},
		     {"S_END", ""}}));
		testsupport::FCommandResult run;
		const std::vector<uint8_t> rgb = HardwareShot(home, "bright.wad", "wait 5", run);
		ASSERT_EQ(run.Status, 0) << run.Output;
		ASSERT_FALSE(rgb.empty()) << run.Output;
		ownBlue[fog] = testsupport::CountColour(rgb, &playpal[3 * 200], 30);
	}
	std::filesystem::remove_all(home);
	EXPECT_GT(ownBlue[0], 100) << "the picture in its own colour without fog";
	EXPECT_LT(ownBlue[1], ownBlue[0] / 10) << "fogged in the red fog";
}

// A solid wall sprite standing flush with a wall (a poster on it) is drawn over the wall, not lost
// behind it: its blue picture shows at the east wall the player faces, and so it does a little
// off the wall.
TEST(VulkanDeviceBinary, ASolidWallSpriteFlushWithAWallShowsOverIt)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_wallposter_");
	int shown[2] = {};
	for (int flush = 0; flush < 2; flush++)
	{
		const double x = flush ? 512 : 504;
		ASSERT_TRUE(testsupport::WriteWad(
		    home / "poster.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", testsupport::RoomTextMap(512, {{1, 64, 256, 0}, {30098, x, 256, 0}})},
		     {"ENDMAP", ""},
		     {"DECORATE", "actor WallPoster 30098\n{\n  Radius 1\n  Height 64\n  +NOGRAVITY\n  +NOBLOCKMAP\n"
		                  "  +WALLSPRITE\n  States\n  {\n  Spawn:\n    HPST A -1\n    Stop\n  }\n}\n"},
		     {"S_START", ""},
		     {"HPSTA0", testsupport::SolidPatch(64, 200)},
		     {"S_END", ""}}));
		testsupport::FCommandResult run;
		const std::vector<uint8_t> rgb = HardwareShot(home, "poster.wad", "wait 5", run);
		ASSERT_EQ(run.Status, 0) << run.Output;
		ASSERT_FALSE(rgb.empty()) << run.Output;
		// The picture's blue, as the room's light dims it.
		for (size_t i = 0; i + 2 < rgb.size(); i += 3)
			shown[flush] += rgb[i + 2] > 100 && rgb[i] < 40 && rgb[i + 1] < 40;
	}
	std::filesystem::remove_all(home);
	EXPECT_GT(shown[0], 300) << "off the wall";
	EXPECT_GT(shown[1], shown[0] * 9 / 10) << "flush with the wall";
}

// An orthographic view looks along one direction everywhere: a thing off to the side shows the
// rotation that faces that direction, not the one that faces the eye's point. The thing stands
// turned 170 degrees, so seen straight along the view it shows its front (palette index 176),
// and seen from the eye, 24 degrees off the view's line, its second rotation (200).
TEST(VulkanDeviceBinary, AnOrthographicViewShowsEveryThingTheRotationFacingItsDirection)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwortho_");
	constexpr uint8_t front = 176, side = 200;
	const std::string decorate = "actor OrthoThing 30096\n{\n  Radius 16\n  Height 56\n"
	                             "  States\n  {\n  Spawn:\n    TROT A -1 Bright\n    Stop\n  }\n}\n";
	// The eye 512 units behind the player, an orthographic box of that size round it.
	const std::string kscript = "version \"4.13\"\nclass OrthoView : EventHandler\n{\n"
	                            "\toverride void WorldLoaded(WorldEvent e)\n\t{\n"
	                            "\t\tplayers[consoleplayer].mo.SetViewPos((-512, 0, 0), 16);\n\t}\n}\n";
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "ortho.wad",
	    {{"MAP01", ""},
	     {"TEXTMAP", testsupport::RoomTextMap(1024, {{1, 600, 512, 0}, {30096, 650, 762, 170}})},
	     {"ENDMAP", ""},
	     {"MAPINFO", "GameInfo { AddEventHandlers = \"OrthoView\" }\n"},
	     {"KSCRIPT", kscript},
	     {"DECORATE", decorate},
	     {"S_START", ""},
	     {"TROTA1", testsupport::SolidPatch(32, front)},
	     {"TROTA2A8", testsupport::SolidPatch(32, side)},
	     {"TROTA3A7", testsupport::SolidPatch(32, side)},
	     {"TROTA4A6", testsupport::SolidPatch(32, side)},
	     {"TROTA5", testsupport::SolidPatch(32, side)},
	     {"S_END", ""}}));
	testsupport::FCommandResult run;
	const std::vector<uint8_t> rgb = HardwareShot(home, "ortho.wad", "wait 5", run);
	ASSERT_EQ(run.Status, 0) << run.Output;
	ASSERT_FALSE(rgb.empty()) << run.Output;
	auto count = [&](uint8_t index)
	{ return testsupport::CountColour(rgb, &playpal[3 * size_t(index)], 12); };
	EXPECT_GT(count(front), 50) << "the rotation facing the view's direction";
	EXPECT_LT(count(side), 10) << "the rotation facing the eye's point";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
