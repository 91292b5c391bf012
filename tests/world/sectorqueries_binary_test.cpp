// Sector queries in the running program: a sector built with its floor above its ceiling carries
// the overlap mark from the start of the level.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commandrun.h"
#include "roommapprobe.h"
#include "skipunlessci.h"

TEST(SectorQueriesBinary, ASectorLoadedWithItsFloorAboveItsCeilingIsMarkedOverlapping)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// Room 0 (floor 0, ceiling 128) with the player, and apart from it room 1 whose floor (96)
	// lies above its ceiling (32).
	std::string map = "namespace = \"doom\";\n";
	const int corners[4][2] = {{0, 0}, {0, 128}, {128, 128}, {128, 0}};
	for (int room = 0; room < 2; room++)
		for (const auto &c : corners)
			map += "vertex { x = " + std::to_string(c[0] + room * 512) + ".0; y = " + std::to_string(c[1]) +
			       ".0; }\n";
	for (int room = 0; room < 2; room++)
	{
		for (int i = 0; i < 4; i++)
		{
			map += "linedef { v1 = " + std::to_string(room * 4 + i) +
			       "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
			       "; sidefront = " + std::to_string(room * 4 + i) + "; blocking = true; }\n";
			map += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN2\"; }\n";
		}
	}
	map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	map += "sector { heightfloor = 96; heightceiling = 32; texturefloor = \"FLOOR0_1\"; "
	       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	map += "thing { x = 64.0; y = 64.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 1) return;
		Console.Printf("overlapping: room %d, inverted room %d", (level.Sectors[0].MoreFlags & Sector.SECMF_OVERLAPPING) != 0,
		               (level.Sectors[1].MoreFlags & Sector.SECMF_OVERLAPPING) != 0);
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_overlapload_", map, probe, "wait 3");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("overlapping: room 0, inverted room 1\n"), std::string::npos) << r.Output;
}
