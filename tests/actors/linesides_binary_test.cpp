// The level's line-side tests as a mod's script sees them in the tarvex program: a point, a box
// around a point and an actor's box against the west wall of a room.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "modrun.h"
#include "roommap.h"

namespace
{
	class LineSidesBinary : public FModRunTest
	{
	};

	TEST_F(LineSidesBinary, PointsBoxesAndActorsFindTheirSideOfAWall)
	{
		TARVEX_REQUIRE(HaveIwad(), "freedoom2.wad is missing");
		// Line 0 is the west wall, from (0, 0) north to (0, 512), its front facing into the room;
		// the player (radius 16) stands at (64, 256).
		testsupport::WriteRoomMap(Home / "room.wad", 512, {{1, 64, 256, 0}});
		Write("MAPINFO", "GameInfo { AddEventHandlers = \"SideProbe\" }\n");
		Write("KSCRIPT", "version \"4.13\"\n"
		                 "class SideProbe : EventHandler { override void WorldTick() {\n"
		                 "if (level.maptime != 2) return; let l = level.Lines[0]; Actor mo = "
		                 "players[consoleplayer].mo;\n"
		                 "Console.Printf(\"points %d %d boxes %d %d %d actor %d\", "
		                 "level.PointOnLineSide((64, 256), l), level.PointOnLineSide((-10, 256), l, true), "
		                 "level.BoxOnLineSide((64, 256), 16, l), level.BoxOnLineSide((8, 256), 16, l), "
		                 "level.BoxOnLineSide((-40, 256), 16, l), level.ActorOnLineSide(mo, l)); } }\n");
		std::ofstream(Home / "run.cfg") << "wait 10; quit\n";
		const testsupport::FCommandResult r =
		    Run("'" + (Home / "room.wad").string() + "' -nosound +map MAP01 -exec run.cfg");
		EXPECT_EQ(r.Status, 0) << r.Output;
		EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
		EXPECT_NE(r.Output.find("points 0 1 boxes 0 -1 1 actor 0"), std::string::npos) << r.Output;
	}
} // namespace
