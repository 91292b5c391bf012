// What stopped a move, as scripts read it in the running program: a player pushed into a wall
// finds that wall in MovementBlockingLine, a missile flown into it in BlockingLine, an actor
// thrown up finds the ceiling's sector in BlockingCeiling and one thrown down finds the floor's
// in BlockingFloor; Blocking3DFloor compiles beside them.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "roommap.h"
#include "roommapprobe.h"
#include "skipunlessci.h"

TEST(BlockingFieldsBinary, ScriptsReadTheWallAndPlanesThatStoppedAMove)
{
	TARVEX_REQUIRE(std::filesystem::exists(std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad"),
	               "freedoom2.wad is missing");
	// The room (sector 0, 512 wide, its east wall at x 512 line 2) has a solid 3D floor from 64
	// to 80. The balls report in their own tic, since the next tic clears what stopped them.
	const std::string probe = R"(class BlockBall : Actor
{
	Default { Radius 8; Height 16; +NOGRAVITY; +NOBLOCKMAP; }
	States { Spawn: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		if (BlockingCeiling != null)
			Console.Printf("up: ceiling %d 3dfloor %d", BlockingCeiling.Index(),
			               Blocking3DFloor != null ? Blocking3DFloor.Index() : -1);
		if (BlockingFloor != null) Console.Printf("down: floor %d", BlockingFloor.Index());
	}
}

class WallBall : Actor
{
	Default { Radius 8; Height 16; Speed 30; Projectile; }
	States { Spawn: TNT1 A -1; Stop; Death: TNT1 A -1; Stop; }
	override void Tick()
	{
		Super.Tick();
		if (BlockingLine != null) Console.Printf("missile: line %d", BlockingLine.Index());
	}
}

class Probe : EventHandler
{
	override void WorldTick()
	{
		let mo = players[0].mo;
		if (level.maptime == 5)
		{
			mo.SetOrigin((490, 256, 0), false);
			mo.Vel = (20, 0, 0);
			Actor.Spawn("BlockBall", (128, 128, 0)).Vel = (0, 0, 20);
			Actor.Spawn("BlockBall", (128, 384, 30)).Vel = (0, 0, -20);
			Actor.Spawn("WallBall", (400, 128, 20)).Vel = (30, 0, 0);
		}
		if (level.maptime == 6 && mo.MovementBlockingLine != null)
			Console.Printf("wall: %d", mo.MovementBlockingLine.Index());
	}
}
)";
	const auto r = testsupport::RunMapWithProbe("tarvex_blockingfields_", testsupport::FloorRoomTextMap(),
	                                            probe, "wait 12");
	EXPECT_EQ(r.Status, 0) << r.Output;
	EXPECT_EQ(r.Output.find("Script error"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("wall: 2\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("missile: line 2\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("up: ceiling 0 3dfloor -1\n"), std::string::npos) << r.Output;
	EXPECT_NE(r.Output.find("down: floor 0\n"), std::string::npos) << r.Output;
}
