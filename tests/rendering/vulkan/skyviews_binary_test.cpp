// The built tarvex on a private X server and lavapipe, drawing skies and sky boxes: a sky box
// seen in a reflective floor still reflects in its own reflective floor. Without that server the
// tests are skipped.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "commandrun.h"
#include "framegate.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

namespace
{
	const std::string Everyone =
	    "skill1 = true; skill2 = true; skill3 = true; skill4 = true; skill5 = true; single = true;";

	// Rooms of four one-sided walls each, written into one text map.
	struct SkyRoomsMap
	{
		std::string vertices, sectors, sides, lines, things;
		int vertexCount = 0, sectorCount = 0, sideCount = 0;

		// Walls west, north, east, south; `walls` gives each wall's extra line keys.
		void Room(int x0, int y0, int x1, int y1, const std::string &sectorKeys, const std::string &texture,
		          const std::vector<std::string> &walls = {})
		{
			const int first = vertexCount;
			for (const auto &[x, y] : {std::pair{x0, y0}, {x0, y1}, {x1, y1}, {x1, y0}})
				vertices += "vertex { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) + ".0; }\n";
			vertexCount += 4;
			sectors +=
			    "sector { heightfloor = 0; heightceiling = 128; lightlevel = 255; " + sectorKeys + " }\n";
			for (int i = 0; i < 4; i++)
			{
				sides += "sidedef { sector = " + std::to_string(sectorCount) + "; texturemiddle = \"" +
				         texture + "\"; }\n";
				lines += "linedef { v1 = " + std::to_string(first + i) +
				         "; v2 = " + std::to_string(first + (i + 1) % 4) +
				         "; sidefront = " + std::to_string(sideCount++) + "; blocking = true; " +
				         (size_t(i) < walls.size() ? walls[size_t(i)] : "") + " }\n";
			}
			sectorCount++;
		}
		void Thing(int x, int y, int z, int type)
		{
			things += "thing { x = " + std::to_string(x) + ".0; y = " + std::to_string(y) +
			          ".0; z = " + std::to_string(z) + ".0; type = " + std::to_string(type) +
			          "; angle = 0; " + Everyone + " }\n";
		}
		std::string Text() const
		{
			return "namespace = \"Korva\";\n" + vertices + sectors + sides + lines + things;
		}
	};

	// The program on `home`'s rooms.wad in the hardware mode, running its run.cfg.
	testsupport::FCommandResult RunRooms(const std::filesystem::path &home)
	{
		return testsupport::FProgramRun(
		           "-iwad freedoom2.wad -file rooms.wad gate.wad -nosound -width 320 -height 200 "
		           "+vid_rendermode 4 +vid_fullscreen 0 +screenblocks 12 +gl_bloom 0 +gl_fxaa 0 "
		           "+gl_tonemap 0 +r_drawplayersprites 0 +con_notifylines 0 +screenshot_quiet 1 "
		           "+wipetype 0 +map MAP01 -exec run.cfg")
		    .TimeLimit(120)
		    .Home(home)
		    .KeepDisplay()
		    .Environment("LP_NUM_THREADS=4")
		    .Run();
	}

	bool WriteRooms(const std::filesystem::path &home,
	                const std::vector<std::pair<std::string, std::string>> &lumps)
	{
		return testsupport::WriteWad(home / "rooms.wad", lumps) &&
		       testsupport::WriteFrameGateWad(home / "gate.wad");
	}
} // namespace

// Room A has a reflective floor under the sky; the sky shows the default sky box, whose room has
// a reflective floor too. In A's reflection the sky shows that box again, and the box's own floor
// faces the box's camera there as anywhere: it is a reflection of its own inside the box's view
// (depth 3 of the portal tree gl_portalinfo prints), not left plain as if it faced away like the
// floors of a floor's reflection do.
TEST(VulkanDeviceBinary, ASkyBoxSeenInAReflectiveFloorStillReflectsInItsOwnFloor)
{
	if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
	TARVEX_REQUIRE(std::filesystem::exists(TARVEX_TEST_DATA_DIR "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_skyboxreflection_");
	SkyRoomsMap map;
	map.Room(0, 0, 256, 256, "texturefloor = \"FLOOR0_1\"; textureceiling = \"F_SKY1\"; floor_reflect = 1.0;",
	         "STARTAN2");
	map.Room(1024, 0, 1280, 256,
	         "texturefloor = \"FLOOR0_1\"; textureceiling = \"CEIL1_1\"; floor_reflect = 1.0;", "STARTAN2");
	map.Thing(128, 128, 0, 1);
	map.Thing(1152, 128, 64, 9080);
	ASSERT_TRUE(WriteRooms(home, {{"MAP01", ""}, {"TEXTMAP", map.Text()}, {"ENDMAP", ""}}));
	std::ofstream(home / "run.cfg") << testsupport::GatedShots("wait 5", {{"tree", "gl_portalinfo"}});
	const testsupport::FCommandResult r = RunRooms(home);
	ASSERT_EQ(r.Status, 0) << r.Output;
	ASSERT_NE(r.Output.find("Processing Planemirror floor, depth = 1"), std::string::npos)
	    << "A's floor reflects\n"
	    << r.Output;
	EXPECT_NE(r.Output.find("Processing Planemirror floor, depth = 3"), std::string::npos)
	    << "the box's floor reflects in the box seen in A's reflection\n"
	    << r.Output;
	std::filesystem::remove_all(home);
}
