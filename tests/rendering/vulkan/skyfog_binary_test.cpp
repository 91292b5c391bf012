// The built tarvex on a private X server and lavapipe lays a level's sky fog over the sky of a
// fogged sector, except in a full-bright view (a light amplifier's), which shows the sky as it
// is. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <cstring>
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

TEST(VulkanDeviceBinary, AFullBrightViewShowsTheSkyWithoutItsFog)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwskyfog_");
	// A room under the sky with a red fade colour, the level's sky fog at `skyfog` (none for 0);
	// the sky over the far wall: rows above 25 % of the view's height, columns 30 % to 55 %.
	auto sky = [&](int skyfog, const std::string &settle)
	{
		std::string map = testsupport::RoomTextMap(512, {{1, 64, 64}});
		const std::string doom = "namespace = \"doom\";", ceiling = "textureceiling = \"CEIL1_1\";";
		map.replace(map.find(doom), doom.size(), "namespace = \"Korva\";");
		map.replace(map.find(ceiling), ceiling.size(), "textureceiling = \"F_SKY1\"; fadecolor = 16711680;");
		std::string mapinfo = "map MAP01 \"Room\"\n{\n\tsky1 = \"SKY1\"\n";
		if (skyfog > 0) mapinfo += "\tskyfog = " + std::to_string(skyfog) + "\n";
		mapinfo += "}\n";
		EXPECT_TRUE(testsupport::WriteWad(
		    home / "room.wad", {{"MAPINFO", mapinfo}, {"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
		testsupport::FCommandResult r;
		int w = 0;
		const std::vector<uint8_t> rgb = testsupport::HardwareShot(
		    home, "room.wad", settle, "+crosshair 0 +r_drawplayersprites 0 +gl_enhanced_nightvision 0", r,
		    &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		const int h = w > 0 ? int(rgb.size() / 3 / size_t(w)) : 0;
		std::vector<uint8_t> part;
		for (int y = 0; y < h / 4; y++)
			for (int x = w * 30 / 100; x < w * 55 / 100; x++)
				for (int c = 0; c < 3; c++)
					part.push_back(rgb[(size_t(y) * size_t(w) + size_t(x)) * 3 + size_t(c)]);
		return part;
	};
	const std::vector<uint8_t> clear = sky(0, "wait 10"), fogged = sky(128, "wait 10");
	const std::vector<uint8_t> amplified = sky(128, "give PowerLightAmp; wait 10");
	ASSERT_FALSE(clear.empty());
	ASSERT_TRUE(fogged.size() == clear.size() && amplified.size() == clear.size());
	size_t reddened = 0, apart = 0;
	for (size_t i = 0; i < clear.size(); i += 3)
	{
		reddened += fogged[i] > clear[i] + 20;
		apart += memcmp(&amplified[i], &clear[i], 3) != 0;
	}
	ASSERT_GT(reddened * 2, clear.size() / 3) << "the sky fog does not show";
	EXPECT_EQ(apart, 0u) << "of " << clear.size() / 3 << " pixels";
	if (!HasFailure()) std::filesystem::remove_all(home);
}
