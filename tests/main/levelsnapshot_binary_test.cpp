// The tarvex program saving and loading a level whose geometry scripts changed at run time: a
// sector link made by Sector_SetLink still moves the linked floor after the load.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	// Two rooms side by side, the player's tagged 1 and its neighbour tagged 2, both floors at 0.
	std::string TwoRoomMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const int verts[][2] = {{0, 0}, {0, 256}, {256, 256}, {256, 0}, {512, 256}, {512, 0}};
		for (const auto &v : verts)
			text += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		for (int tag = 1; tag <= 2; tag++)
			text += "sector { heightfloor = 0; heightceiling = 192; texturefloor = \"FLOOR0_1\"; "
			        "textureceiling = \"CEIL1_1\"; lightlevel = 160; id = " +
			        std::to_string(tag) + "; }\n";
		const int walls[][3] = {{0, 1, 0}, {1, 2, 0}, {3, 0, 0}, {2, 4, 1}, {4, 5, 1}, {5, 3, 1}};
		int side = 0;
		for (const auto &w : walls)
		{
			text += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"STARTAN2\"; }\n";
			text += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			        "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
		}
		text += "sidedef { sector = 0; texturebottom = \"STARTAN2\"; }\n"
		        "sidedef { sector = 1; texturebottom = \"STARTAN2\"; }\n";
		text += "linedef { v1 = 2; v2 = 3; sidefront = " + std::to_string(side) +
		        "; sideback = " + std::to_string(side + 1) + "; twosided = true; }\n";
		text += "thing { x = 64.0; y = 128.0; type = 1; skill1 = true; skill2 = true; skill3 = true; "
		        "skill4 = true; skill5 = true; single = true; }\n";
		return text;
	}

	const char *const Probe = R"(version "4.13"
class HeightProbe : StaticEventHandler
{
	override void NetworkProcess(ConsoleEvent e)
	{
		if (e.Name != "heights") return;
		Console.Printf("heights %d %d", int(Level.Sectors[0].floorplane.ZatPoint((64, 128))),
		               int(Level.Sectors[1].floorplane.ZatPoint((384, 128))));
	}
}
)";
} // namespace

// The link is made after the map loaded, so only the savegame can bring it back.
TEST(LevelSnapshotBinary, ASectorLinkMadeAtRunTimeSurvivesASaveAndLoad)
{
	const std::string wad = TARVEX_TEST_DATA_DIR "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), wad << " is missing");
	const std::filesystem::path home = testsupport::MakeHome("tarvex_snapshotlink_");
	ASSERT_TRUE(testsupport::WriteWad(home / "rooms.wad",
	                                  {{"MAP01", ""},
	                                   {"TEXTMAP", TwoRoomMap()},
	                                   {"ENDMAP", ""},
	                                   {"KSCRIPT", Probe},
	                                   {"MAPINFO", "gameinfo { AddEventHandlers = \"HeightProbe\" }\n"}}));
	const struct
	{
		const char *Name;
		const char *Between;
	} cases[] = {{"unbroken", ""}, {"loaded", "save s1; wait 10; load s1; wait 10; "}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::ofstream(home / "run.cfg")
		    << "wait 3; special Sector_SetLink 1 2 0 1; wait 5; " << c.Between
		    << "special Floor_RaiseByValue 1 64 32; wait 35; netevent heights; wait 5; "
		       "quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file rooms.wad -savedir saves +set sv_cheats 1 "
		                             "+map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("heights 32 32"), std::string::npos) << r.Output;
	}
	std::filesystem::remove_all(home);
}
