// The tarvex program saving and loading a level whose geometry scripts changed at run time: a
// sector link made by Sector_SetLink still moves the linked floor after the load.
#include <gtest/gtest.h>

#include "commandrun.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "testhome.h"
#include "roommap.h"

#include <filesystem>
#include <fstream>
#include <string>

namespace
{
	// The room tagged 1 and, apart from it, the closed control sector of its 3D floor, tagged 2.
	std::string TwoSectorMap()
	{
		std::string map = testsupport::FloorRoomTextMap();
		const std::string control = "lightlevel = 200; }";
		map.replace(map.find(control), control.size(), "lightlevel = 200; id = 2; }");
		return map;
	}

	const char *const Probe = R"(version "4.13"
class HeightProbe : StaticEventHandler
{
	override void NetworkProcess(ConsoleEvent e)
	{
		if (e.Name != "heights") return;
		Console.Printf("heights %d %d", int(Level.Sectors[0].floorplane.ZatPoint((64, 64))),
		               int(Level.Sectors[1].floorplane.ZatPoint((632, 32))));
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
	                                   {"TEXTMAP", TwoSectorMap()},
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
		    << "special Floor_LowerByValue 1 64 32; wait 35; netevent heights; wait 5; "
		       "quit\n";
		const testsupport::FCommandResult r =
		    testsupport::FProgramRun("-iwad freedoom2.wad -file rooms.wad -savedir saves +set sv_cheats 1 "
		                             "+map MAP01 -exec run.cfg")
		        .Home(home)
		        .Run();
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_NE(r.Output.find("heights -32 32"), std::string::npos) << r.Output;
	}
	std::filesystem::remove_all(home);
}
