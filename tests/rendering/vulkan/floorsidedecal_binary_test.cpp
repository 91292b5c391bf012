// The built tarvex on a private X server and lavapipe draws the chip a pistol shot leaves on a
// solid 3D floor's side, where the shot hit it. Without that server the test is skipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "privateserver.h"
#include "programshots.h"
#include "roommap.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

TEST(VulkanDeviceBinary, APistolShotLeavesAChipOnASolid3DFloorsSide)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_hwfloorsidedecal_");
	// The player stands in the west room at (128, 64) facing east; the east room beyond the line
	// at x 256, 128 away, holds a solid 3D floor from 16 to 112 (its control sector far off,
	// tagged 1), whose side faces the eye and fills the middle of the view. The first shot
	// marks that side with the base archive's chip where the shot's line meets it, in the
	// middle of the view; the puff is gone by the shot.
	std::string map = testsupport::TwoRoomTextMap("heightfloor = 0; heightceiling = 128;",
	                                              "heightfloor = 0; heightceiling = 128; id = 1;");
	map += "thing { x = 128.0; y = 64.0; type = 1; angle = 0; skill1 = true; skill2 = true; "
	       "skill3 = true; skill4 = true; skill5 = true; single = true; }\n";
	map += testsupport::SolidFloorControlSector(16, 112);
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad", {{"MAP01", ""}, {"TEXTMAP", map}, {"ENDMAP", ""}}));
	auto shot = [&](const std::string &settle)
	{
		testsupport::FCommandResult r;
		int w = 0;
		std::vector<uint8_t> rgb = testsupport::HardwareShot(home, "rooms.wad", settle,
		                                                     "+crosshair 0 +r_drawplayersprites 0", r, &w);
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_FALSE(rgb.empty()) << r.Output;
		return std::make_pair(rgb, w);
	};
	const auto [before, width] = shot("wait 30");
	const auto after = shot("wait 30; +attack; wait 2; -attack; wait 40").first;
	ASSERT_FALSE(before.empty());
	ASSERT_EQ(after.size(), before.size());
	const int height = int(before.size() / 3 / size_t(width));
	int changed = 0, left = width, right = -1, top = height, bottom = -1;
	for (int y = 0; y < height; y++)
		for (int x = 0; x < width; x++)
		{
			const size_t i = (size_t(y) * size_t(width) + size_t(x)) * 3;
			if (memcmp(&before[i], &after[i], 3) == 0) continue;
			changed++;
			left = std::min(left, x), right = std::max(right, x);
			top = std::min(top, y), bottom = std::max(bottom, y);
		}
	ASSERT_GT(changed, 4) << "no chip drawn";
	// A chip a few pixels across round the middle of the view, well inside the floor's side.
	EXPECT_LT(right - left, width / 10);
	EXPECT_LT(bottom - top, height / 10);
	EXPECT_LE(left, width / 2 + width / 20);
	EXPECT_GE(right, width / 2 - width / 20);
	EXPECT_LE(top, height / 2 + height / 10);
	EXPECT_GE(bottom, height / 2 - height / 10);
	if (!HasFailure()) std::filesystem::remove_all(home);
}
