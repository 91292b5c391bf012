// The built tarvex on a private X server and lavapipe: the texture upscaler's settings reach the
// hardware scene. A room walled and floored with a speckled flat is shot as it is, again after
// hq2x is switched on and once more at the factor 4; the upscaled texels change what the walls
// and the floor show.
// Without that server the tests are skipped.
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
#include "skipunlessci.h"
#include "speckledroom.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	std::vector<uint8_t> Shot(const std::filesystem::path &file, int &w, int &h)
	{
		std::ifstream in(file, std::ios::binary);
		const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
		w = h = 0;
		return bytes.empty() ? bytes : testsupport::DecodeRgbPng(bytes, w, h);
	}
} // namespace

TEST(VulkanDeviceBinary, TheUpscalerChangesTheTexelsOfTheHardwareScenesWallsAndPlanes)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_upscaledscene_");
	ASSERT_TRUE(testsupport::WriteSpeckledRoomWad(home / "room.wad"));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 19", {{"plain", "wait 1"},
	                {"scaled", "gl_texture_hqresizemode 2; gl_texture_hqresizemult 2"},
	                {"fourfold", "gl_texture_hqresizemult 4"}});
	const testsupport::FCommandResult r =
	    testsupport::FProgramRun(
	        "-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 -height 200 "
	        "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
	        "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
	        "+gl_texture_filter 0 +wipetype 0 +map MAP01 -exec run.cfg")
	        .TimeLimit(120)
	        .Home(home)
	        .KeepDisplay()
	        .Environment("LP_NUM_THREADS=4")
	        .Run();
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0, h = 0, sw = 0, sh = 0, fw = 0, fh = 0;
	const std::vector<uint8_t> plain = Shot(home / "plain.png", w, h);
	const std::vector<uint8_t> scaled = Shot(home / "scaled.png", sw, sh);
	const std::vector<uint8_t> fourfold = Shot(home / "fourfold.png", fw, fh);
	ASSERT_GT(w, 0) << r.Output;
	ASSERT_EQ(sw, w);
	ASSERT_EQ(sh, h);
	ASSERT_EQ(fw, w);
	ASSERT_EQ(fh, h);
	// hq2x blends the speckles' edges into colours between the two; a new factor makes the
	// device textures again, and hq4x blends them otherwise.
	EXPECT_GT(testsupport::SpeckledPixelsApart(plain, scaled), w * h / 20) << "pixels hq2x changed";
	EXPECT_GT(testsupport::SpeckledPixelsApart(scaled, fourfold), w * h / 50) << "pixels hq4x changed";
	std::filesystem::remove_all(home);
}
