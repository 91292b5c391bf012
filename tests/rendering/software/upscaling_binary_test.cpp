// The built tarvex without a display: the texture upscaler's settings reach the software scene,
// whether they are given at start-up or changed while the level is shown. A room walled and
// floored with a speckled flat is shot plain, after hq2x is switched on and after the factor
// becomes 4; the last picture is the one a start-up at that factor draws.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "speckledroom.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	testsupport::FCommandResult RunRoom(const std::filesystem::path &home, const std::string &settings)
	{
		return testsupport::FProgramRun("-iwad freedoom2.wad -file room.wad gate.wad -nosound -width 320 "
		                                "-height 200 +vid_rendermode 1 +screenblocks 12 "
		                                "+r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		                                "+wipetype 0 " +
		                                settings + " +map MAP01 -exec run.cfg")
		    .Home(home)
		    .Run();
	}
} // namespace

TEST(SoftwareRendererBinary, UpscalingSettingsReachTheSoftwareSceneAtStartAndWhileItIsShown)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swupscaled_");
	ASSERT_TRUE(testsupport::WriteSpeckledRoomWad(home / "room.wad"));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots(
	    "wait 1", {{"plain", "wait 1"},
	               {"twice", "gl_texture_hqresizemode 2; gl_texture_hqresizemult 2"},
	               {"fourfold", "gl_texture_hqresizemult 4"}});
	testsupport::FCommandResult r = RunRoom(home, "+gl_texture_hqresizemode 0 +gl_texture_hqresizemult 1");
	ASSERT_EQ(r.Status, 0) << r.Output;
	int w = 0;
	const std::vector<uint8_t> plain = testsupport::ReadShot(home, "plain.png", &w);
	const std::vector<uint8_t> twice = testsupport::ReadShot(home, "twice.png");
	const std::vector<uint8_t> fourfold = testsupport::ReadShot(home, "fourfold.png");
	ASSERT_EQ(w, 320) << r.Output;
	ASSERT_EQ(twice.size(), plain.size()) << r.Output;
	ASSERT_EQ(fourfold.size(), plain.size()) << r.Output;
	const int pixels = int(plain.size() / 3);
	// hq2x blends the speckles' edges into colours between the two, and hq4x blends them again.
	EXPECT_GT(testsupport::SpeckledPixelsApart(plain, twice), pixels / 20) << "pixels hq2x changed";
	EXPECT_GT(testsupport::SpeckledPixelsApart(twice, fourfold), pixels / 50)
	    << "pixels hq4x changed from hq2x";

	// A start at the factor the run ended with draws what the change drew.
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 1", {{"started", "wait 1"}});
	r = RunRoom(home, "+gl_texture_hqresizemode 2 +gl_texture_hqresizemult 4");
	ASSERT_EQ(r.Status, 0) << r.Output;
	const std::vector<uint8_t> started = testsupport::ReadShot(home, "started.png");
	ASSERT_EQ(started.size(), plain.size()) << r.Output;
	EXPECT_EQ(testsupport::SpeckledPixelsApart(started, fourfold), 0);
	std::filesystem::remove_all(home);
}

// An upscaled sky keeps its layout: its column position counts texels, so an hq2x sky shows the
// same clouds across the view as the plain one, only smoother, in both software modes.
TEST(SoftwareRendererBinary, AnUpscaledSkyShowsTheSameStretchOfSkyAsThePlainOne)
{
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_swupscaledsky_");
	// A wide, low room open to the sky: the sky fills the upper part of the view.
	std::string map = testsupport::RoomTextMap(2048, {{1, 64, 1024, 0}});
	for (const auto &[from, to] :
	     {std::pair<std::string, std::string>{"textureceiling = \"CEIL1_1\"", "textureceiling = \"F_SKY1\""},
	      {"heightceiling = 128", "heightceiling = 48"}})
		map.replace(map.find(from), from.size(), to);
	ASSERT_TRUE(testsupport::WriteWad(home / "sky.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	ASSERT_TRUE(testsupport::WriteFrameGateWad(home / "gate.wad"));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 1", {{"sky", "wait 1"}});
	for (const char *mode : {"0", "1"})
	{
		SCOPED_TRACE(std::string("vid_rendermode ") + mode);
		std::vector<uint8_t> shots[2];
		for (int upscaled = 0; upscaled < 2; upscaled++)
		{
			const testsupport::FCommandResult r =
			    testsupport::FProgramRun(
			        std::string("-iwad freedoom2.wad -file sky.wad gate.wad -nosound -width 320 -height 200 "
			                    "+screenblocks 12 +r_drawplayersprites 0 +con_notifylines 0 "
			                    "+screenshot_quiet 1 +wipetype 0 +vid_rendermode ") +
			        mode +
			        (upscaled ? " +gl_texture_hqresizemode 2 +gl_texture_hqresizemult 2"
			                    " +gl_texture_hqresize_targets 7"
			                  : " +gl_texture_hqresizemode 0") +
			        " +map MAP01 -exec run.cfg")
			        .Home(home)
			        .Run();
			ASSERT_EQ(r.Status, 0) << r.Output;
			shots[upscaled] = testsupport::ReadShot(home, "sky.png");
			ASSERT_EQ(shots[upscaled].size(), size_t(320 * 200 * 3)) << r.Output;
		}
		// The top 80 rows are sky. Smoothing moves the channels by a few steps; a sky stretched
		// to twice its width moves them by tens.
		const size_t skyBytes = size_t(320 * 80 * 3);
		long difference = 0;
		for (size_t i = 0; i < skyBytes; i++)
			difference += std::abs(int(shots[0][i]) - int(shots[1][i]));
		EXPECT_LT(double(difference) / double(skyBytes), 8.0);
	}
	std::filesystem::remove_all(home);
}
