// The built tarvex on a private X server and lavapipe: an add-on's material layers reach the
// hardware renderer's draws. A room at light 0 is all but black; with its wall texture's own
// picture as the texture's brightmap, the wall ahead shows its texels again, drawn by the BSP walk
// and from the level mesh alike. A black detail map darkens a lit wall the same way. Without that
// server the tests are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "programshots.h"
#include "skipunlessci.h"
#include "solidpng.h"
#include "testfiles.h"
#include "testhome.h"
#include "thingpictures.h"

namespace
{
	// A square room of STARTAN2 walls at this light, the player in its middle facing east.
	std::string DarkRoom(int light = 0)
	{
		std::string map = "namespace = \"Korva\";\n";
		const int corners[4][2] = {{0, 0}, {0, 512}, {512, 512}, {512, 0}};
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0]) + ".0; y = " + std::to_string(c[1]) + ".0; }\n";
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
			       "; sidefront = " + std::to_string(i) +
			       "; blocking = true; }\nsidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		       "textureceiling = \"CEIL1_1\"; lightlevel = " +
		       std::to_string(light) + "; }\n";
		map += "thing { x = 256.0; y = 256.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
		       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
		return map;
	}

	// The mean of all channels over the middle quarter of the screenshot `name` in `home`, -1
	// when it is missing or unreadable.
	double MiddleBrightness(const std::filesystem::path &home, const std::string &name)
	{
		std::ifstream in(home / name, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
		if (w == 0 || rgb.size() != size_t(w) * size_t(h) * 3) return -1;
		double sum = 0;
		int count = 0;
		for (int y = h * 3 / 8; y < h * 5 / 8; y++)
			for (int x = w * 3 / 8; x < w * 5 / 8; x++, count++)
				for (int c = 0; c < 3; c++)
					sum += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)];
		return count > 0 ? sum / (3.0 * count) : -1;
	}
	// The middle brightness of the view of MAP01 with these files, drawn by the BSP walk and then
	// from the level mesh; -1 for a missing shot.
	struct FShots
	{
		double Walk = -1, Mesh = -1;
		std::string Output;
		int Status = -1;
	};
	FShots TakeShots(const std::filesystem::path &home, const std::string &files)
	{
		// The mesh's picture is of the first frame drawn after the switch.
		if (!testsupport::WriteFrameGateWad(home / "gate.wad")) return {};
		std::ofstream(home / "run.cfg")
		    << testsupport::GatedShots("wait 19", {{"shot", "wait 1"}, {"mesh", "gl_levelmesh 1"}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file " + files + " gate.wad" +
		        " -nosound -width 320 -height 200 +vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 "
		        "+gl_bloom 0 +gl_fxaa 0 +gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 "
		        "+screenshot_quiet 1 +wipetype 0 +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .Environment("LP_NUM_THREADS=4")
		        .Run();
		FShots shots;
		shots.Output = r.Output;
		shots.Status = r.Status;
		shots.Walk = MiddleBrightness(home, "shot.png");
		shots.Mesh = MiddleBrightness(home, "mesh.png");
		std::filesystem::remove(home / "shot.png");
		std::filesystem::remove(home / "mesh.png");
		return shots;
	}

} // namespace

TEST(VulkanDeviceBinary, AnAddOnsBrightmapLightsItsTexturesTexelsInADarkRoom)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_brightmap_");
	ASSERT_TRUE(
	    testsupport::WriteWad(home / "room.wad", {{"MAP01", ""}, {"TEXTMAP", DarkRoom()}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteWad(home / "bright.wad",
	                                  {{"GLDEFS", "brightmap texture STARTAN2\n{\n\tmap STARTAN2\n}\n"}}));
	double brightness[2] = {}, meshBrightness[2] = {};
	for (int withBrightmap = 0; withBrightmap < 2; withBrightmap++)
	{
		const FShots shots = TakeShots(home, withBrightmap ? "room.wad bright.wad" : "room.wad");
		ASSERT_EQ(shots.Status, 0) << shots.Output;
		ASSERT_GE(shots.Walk, 0) << shots.Output;
		ASSERT_GE(shots.Mesh, 0) << shots.Output;
		brightness[withBrightmap] = shots.Walk;
		meshBrightness[withBrightmap] = shots.Mesh;
	}
	std::filesystem::remove_all(home);
	EXPECT_LT(brightness[0], 16) << "the dark room";
	EXPECT_GT(brightness[1], brightness[0] + 24) << "the brightmapped wall";
	EXPECT_LT(meshBrightness[0], 16) << "the dark room from the level mesh";
	EXPECT_GT(meshBrightness[1], meshBrightness[0] + 24) << "the brightmapped wall from the level mesh";
}

// A detail map multiplies the picture by twice its texels: a black one takes a lit wall's texels
// away, a mid-grey one (128) leaves them nearly as they were. The auto-material folder of an
// add-on gives it, drawn by the BSP walk and from the level mesh alike.
TEST(VulkanDeviceBinary, AnAddOnsDetailMapDarkensOrKeepsItsTexturesTexels)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_detailmap_");
	ASSERT_TRUE(testsupport::WriteWad(home / "room.wad",
	                                  {{"MAP01", ""}, {"TEXTMAP", DarkRoom(255)}, {"ENDMAP", ""}}));
	const struct
	{
		const char *folder;
		uint8_t grey;
	} detailMaps[] = {{"black", 0}, {"grey", 128}};
	for (const auto &d : detailMaps)
	{
		const std::filesystem::path folder = home / d.folder / "materials" / "detailmaps" / "auto";
		std::filesystem::create_directories(folder);
		std::ofstream(folder / "startan2.png", std::ios::binary)
		    << testsupport::SolidPng(8, 8, d.grey, d.grey, d.grey);
	}
	double brightness[3] = {}, meshBrightness[3] = {};
	const char *const files[3] = {"room.wad", "room.wad black", "room.wad grey"};
	for (int i = 0; i < 3; i++)
	{
		const FShots shots = TakeShots(home, files[i]);
		ASSERT_EQ(shots.Status, 0) << shots.Output;
		ASSERT_GE(shots.Walk, 0) << shots.Output;
		ASSERT_GE(shots.Mesh, 0) << shots.Output;
		brightness[i] = shots.Walk;
		meshBrightness[i] = shots.Mesh;
	}
	std::filesystem::remove_all(home);
	EXPECT_GT(brightness[0], 40) << "the lit wall";
	EXPECT_LT(brightness[1], 8) << "under a black detail map";
	EXPECT_NEAR(brightness[2], brightness[0], 6) << "under a mid-grey detail map";
	EXPECT_GT(meshBrightness[0], 40) << "the lit wall from the level mesh";
	EXPECT_LT(meshBrightness[1], 8) << "under a black detail map from the level mesh";
	EXPECT_NEAR(meshBrightness[2], meshBrightness[0], 6) << "under a mid-grey detail map from the level mesh";
}

// A thing's brightmap is its own picture's light whatever colours the thing is drawn in: a
// picture of a near-black colour that the thing's translation turns white stays unlit in a dark
// room, as its brightmap is that near-black picture, untranslated. A white brightmap of its own
// lights the same thing.
TEST(VulkanDeviceBinary, ATranslatedThingsBrightmapKeepsItsOwnColours)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "freedoom2.wad is missing");
	const std::vector<uint8_t> playpal = testsupport::ReadWadLump(wad, "PLAYPAL");
	ASSERT_GE(playpal.size(), 768u);
	// Index 7 is near black and index 4 white in the game's palette.
	ASSERT_LT(playpal[3 * 7], 16);
	ASSERT_EQ(playpal[3 * 4], 255);
	const std::filesystem::path home = testsupport::MakeHome("tarvex_brightmaptranslation_");
	// The thing stands 96 units ahead of the player, its picture over the middle of the view.
	std::string room = DarkRoom();
	room += "thing { x = 352.0; y = 256.0; type = 30091; angle = 180; skill1 = true; skill2 = true; "
	        "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	auto middleRed = [&](const char *brightmap)
	{
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "thing.wad",
		    {{"MAP01", ""},
		     {"TEXTMAP", room},
		     {"ENDMAP", ""},
		     {"DECORATE", "actor DarkThing 30091\n{\n  Translation \"7:7=4:4\"\n  States\n  {\n  Spawn:\n"
		                  "    TBRT A -1\n    Stop\n  }\n}\n"},
		     {"GLDEFS", std::string("brightmap sprite TBRTA0\n{\n\tmap ") + brightmap + "\n}\n"},
		     {"S_START", ""},
		     {"TBRTA0", testsupport::SolidPatch(96, 7, 48, 96)},
		     {"TBRTB0", testsupport::SolidPatch(96, 4, 48, 96)},
		     {"S_END", ""}}));
		testsupport::FCommandResult run;
		int w = 0;
		const std::vector<uint8_t> rgb =
		    testsupport::HardwareShot(home, "thing.wad", "wait 5", "+r_drawplayersprites 0", run, &w);
		EXPECT_EQ(run.Status, 0) << run.Output;
		EXPECT_GT(w, 0) << run.Output;
		const int h = w > 0 ? int(rgb.size() / 3 / size_t(w)) : 0;
		double sum = 0;
		int count = 0;
		for (int y = h * 3 / 8; y < h * 5 / 8; y++)
			for (int x = w * 3 / 8; x < w * 5 / 8; x++, count++)
				sum += rgb[(size_t(y) * size_t(w) + size_t(x)) * 3];
		return count > 0 ? sum / count : -1.0;
	};
	const double lit = middleRed("TBRTB0"), own = middleRed("TBRTA0");
	std::filesystem::remove_all(home);
	EXPECT_GT(lit, 150) << "the translated thing under a white brightmap";
	EXPECT_GE(own, 0);
	EXPECT_LT(own, 40) << "the thing lit by its brightmap's translated colours";
}
