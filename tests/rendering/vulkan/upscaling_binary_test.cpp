// The built tarvex on a private X server and lavapipe: the texture upscaler's settings reach the
// hardware scene. A room walled and floored with a speckled flat is shot as it is and again
// after hq2x is switched on, or after nearest doubling gives way to hq2x; the texels converted
// anew change what the walls and the floor show.
// Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "pngread.h"
#include "privateserver.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	// The 512-unit room with the flat "SPECKLE" on every wall and both planes, at full light, the
	// player in its middle facing east.
	std::string SpeckledRoom()
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 256, 256}});
		for (const std::string name : {"STARTAN2", "FLOOR0_1", "CEIL1_1"})
			for (size_t at; (at = map.find(name)) != std::string::npos;)
				map.replace(at, name.size(), "SPECKLE");
		map.replace(map.find("lightlevel = 160;"), 17, "lightlevel = 255;");
		return map;
	}

	// 64 x 64 palette indices, each pixel one of two far-apart colours picked by a fixed
	// sequence, so that every scaler has edges to work on.
	std::string SpeckledFlat()
	{
		std::string pixels(4096, '\0');
		uint32_t seed = 12345;
		for (char &p : pixels)
		{
			seed = seed * 1103515245u + 12345u;
			p = char((seed >> 16) & 1 ? 176 : 200);
		}
		return pixels;
	}

	std::vector<uint8_t> Shot(const std::filesystem::path &file, int &w, int &h)
	{
		std::ifstream in(file, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		w = h = 0;
		return bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
	}

	// The room shot once and again after `change`, started with `settings`; the two
	// pictures' RGB bytes, of one size, or empty ones after a failure the test has reported.
	struct FShots
	{
		std::vector<uint8_t> First, Second;
		int Width = 0, Height = 0;
	};
	FShots ShootRoomTwice(const std::string &settings, const std::string &change)
	{
		FShots shots;
		const std::filesystem::path home = testsupport::MakeHome("tarvex_upscaledscene_");
		EXPECT_TRUE(testsupport::WriteWad(home / "room.wad", {{"MAP01", ""},
		                                                      {"TEXTMAP", SpeckledRoom()},
		                                                      {"ENDMAP", ""},
		                                                      {"F_START", ""},
		                                                      {"SPECKLE", SpeckledFlat()},
		                                                      {"F_END", ""}}));
		EXPECT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
		std::ofstream(home / "run.cfg")
		    << testsupport::GatedShots("wait 19", {{"first", "wait 1"}, {"second", change}});
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun(
		        "-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 -height 200 "
		        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
		        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		        "+gl_texture_filter 0 +wipetype 0 " +
		        settings + " +map MAP01 -exec run.cfg")
		        .TimeLimit(120)
		        .Home(home)
		        .KeepDisplay()
		        .Environment("LP_NUM_THREADS=4")
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		int w = 0, h = 0;
		shots.First = Shot(home / "first.png", shots.Width, shots.Height);
		shots.Second = Shot(home / "second.png", w, h);
		EXPECT_GT(shots.Width, 0) << r.Output;
		if (w != shots.Width || h != shots.Height || shots.Width == 0)
			shots.First.clear(), shots.Second.clear();
		std::filesystem::remove_all(home);
		return shots;
	}

	// The pixels whose red or blue moved by more than 24 between the two shots.
	int ChangedPixels(const FShots &shots)
	{
		int changed = 0;
		for (size_t i = 0; i + 2 < shots.First.size(); i += 3)
			changed += std::abs(int(shots.First[i]) - int(shots.Second[i])) +
			               std::abs(int(shots.First[i + 2]) - int(shots.Second[i + 2])) >
			           24;
		return changed;
	}
} // namespace

TEST(VulkanDeviceBinary, TheUpscalerChangesTheTexelsOfTheHardwareScenesWallsAndPlanes)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const FShots shots = ShootRoomTwice("", "gl_texture_hqresizemode 2; gl_texture_hqresizemult 2");
	ASSERT_FALSE(shots.First.empty());
	// hq2x blends the speckles' edges into colours between the two.
	EXPECT_GT(ChangedPixels(shots), shots.Width * shots.Height / 20)
	    << "pixels of " << shots.Width * shots.Height << " that the upscaled texels changed";
}

// Textures already uploaded through one upscaler are converted again when another is chosen:
// nearest doubling keeps the speckles' two colours, hq2x then blends their edges.
TEST(VulkanDeviceBinary, ChoosingAnotherUpscalerConvertsTheUploadedTexturesAgain)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const FShots shots =
	    ShootRoomTwice("+gl_texture_hqresizemode 6 +gl_texture_hqresizemult 2", "gl_texture_hqresizemode 2");
	ASSERT_FALSE(shots.First.empty());
	EXPECT_GT(ChangedPixels(shots), shots.Width * shots.Height / 20)
	    << "pixels of " << shots.Width * shots.Height << " that the other upscaler changed";
}
