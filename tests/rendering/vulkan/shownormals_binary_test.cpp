// The built tarvex on a private X server and lavapipe: `gl_shownormals` shows the scene's normals
// in place of its picture, with or without ambient occlusion. Without that server the test is
// skipped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

// In a square room, facing its east wall: the wall's normal points at the eye, (0, 0, 1) in view
// space, and the floor's straight up, (0, 1, 0); stored as n / 2 + 1/2 they show as (128, 128,
// 255) and (128, 255, 128), whatever the occlusion's own debug view.
TEST(VulkanDeviceBinary, ShowNormalsDrawsTheViewSpaceNormalsOfTheScene)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_shownormals_");
	std::ofstream(home / ".config/tarvex/tarvex.ini", std::ios::app)
	    << "[GlobalSettings]\nvid_fullscreen=false\n";
	ASSERT_TRUE(testsupport::WriteWad(
	    home / "room.wad",
	    {{"MAP01", ""}, {"TEXTMAP", testsupport::RoomTextMap(256, {{1, 64, 128}})}, {"ENDMAP", ""}}));
	const struct
	{
		const char *settings;
	} cases[] = {
	    {"+gl_ssao 0 +gl_ssao_debug 0"}, {"+gl_ssao 2 +gl_ssao_debug 0"}, {"+gl_ssao 1 +gl_ssao_debug 2"}};
	for (const auto &c : cases)
	{
		testsupport::FCommandResult run;
		int width = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "room.wad", "wait 5",
		    std::string("+gl_texture_filter 0 +gl_multisample 1 +r_drawplayersprites 0 +gl_shownormals 1 ") +
		        c.settings,
		    run, &width);
		ASSERT_EQ(run.Status, 0) << c.settings << "\n" << run.Output;
		ASSERT_FALSE(rgb.empty() || width < 1) << c.settings << "\n" << run.Output;
		const int height = int(rgb.size() / 3 / size_t(width));
		auto at = [&](int x, int y, int channel)
		{ return int(rgb[(size_t(y) * size_t(width) + size_t(x)) * 3 + size_t(channel)]); };
		const int wall[3] = {128, 128, 255}, floor[3] = {128, 255, 128};
		for (int ch = 0; ch < 3; ch++)
		{
			EXPECT_NEAR(at(width / 2, height / 2, ch), wall[ch], 4)
			    << c.settings << ": the wall, channel " << ch;
			EXPECT_NEAR(at(width / 2, height * 95 / 100, ch), floor[ch], 4)
			    << c.settings << ": the floor, channel " << ch;
		}
	}
	if (!HasFailure()) std::filesystem::remove_all(home);
}
