// Sight in the running program: a look along a block diagonal out past the edge of the blockmap.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "commandrun.h"
#include "roommapprobe.h"
#include "skipunlessci.h"

TEST(SightBinary, ALookThroughTheBlockmapsCornerOutOfTheMapEndsQuietly)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// A room standing on one corner: the blockmap's origin (0, 0) lies in the void beside it. A
	// look at 45 degrees from (40, 40) to (-40, -40) passes exactly through that corner, where the
	// blocks on both sides of it lie off the map.
	std::string map = "namespace = \"doom\";\n";
	for (const char *v :
	     {"x = 0.0; y = 128.0;", "x = 128.0; y = 256.0;", "x = 256.0; y = 128.0;", "x = 128.0; y = 0.0;"})
		map += std::string("vertex { ") + v + " }\n";
	for (int i = 0; i < 4; i++)
	{
		map += "linedef { v1 = " + std::to_string(i) + "; v2 = " + std::to_string((i + 1) % 4) +
		       "; sidefront = " + std::to_string(i) + "; blocking = true; }\n";
		map += "sidedef { sector = 0; texturemiddle = \"STARTAN2\"; }\n";
	}
	map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
	       "textureceiling = \"CEIL1_1\"; lightlevel = 160; }\n";
	map += "thing { x = 128.0; y = 128.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
	       "skill4 = true; skill5 = true; single = true; }\n";
	const std::string probe = R"(class Probe : EventHandler
{
	override void WorldTick()
	{
		if (level.maptime != 2) return;
		let looker = Actor.Spawn("Column", (40, 40, 0));
		let beyond = Actor.Spawn("Column", (-40, -40, 0));
		let near = Actor.Spawn("Column", (20, 20, 0));
		Console.Printf("beyond the corner %d, before it %d", looker.CheckSight(beyond), looker.CheckSight(near));
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_sightcorner_", map, probe, "wait 5");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_NE(r.Output.find("beyond the corner 1, before it 1\n"), std::string::npos) << r.Output;
}
