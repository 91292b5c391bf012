// A rising floor lifts what stands on the actors it lifts, when those may be stood on; a crate
// that may not be lifted holds the floor back.
#include <gtest/gtest.h>

#include "simulation/records/actor.h"
#include "movetest_helpers.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/sectoreffects.h"

namespace
{
	using movetest::FMoveMap;

	// One square sector. The points run clockwise, so the front of each wall, on its right, faces
	// into the room.
	const char *Room =
	    "namespace = \"Korva\";\n"
	    "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
	    "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
	    "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"F\"; textureceiling = "
	    "\"F\"; }\n"
	    "sidedef { sector = 0; texturemiddle = \"W\"; }\n"
	    "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
	    "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
	    "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
	    "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";

	// Installs the global play simulation service for the length of a test and takes it out again
	// even when an assertion ends the test early.
	struct FPlaySim
	{
		FPlaySim() { Actors_InstallPlaySimService(); }
		~FPlaySim() { PlaySimService.Install(nullptr); }
	};

	TEST(StackedPush, ARisingFloorLiftsATowerOfPassableMonsters)
	{
		FPlaySim service;
		FMoveMap map(Room);
		AActor *tower[3];
		for (int i = 0; i < 3; i++)
		{
			tower[i] = map.Monster(128, 128);
			tower[i]->flags2 |= AF2_CANPASS;
			tower[i]->Mass = 100;
			// Feet at 0, 56 and 112, each monster standing on the head of the one below.
			tower[i]->pos.Z = 56.0 * i;
		}
		// The destination is a plane distance, the negated height: -8 is a floor at 8. A speed of
		// 8 gets there in one call.
		EXPECT_EQ(map->sectors[0].MoveFloor(8, -8, -1, 1, false), MOVE_PastDestination);
		EXPECT_EQ(tower[0]->pos.Z, 8);
		// Each monster rises by the floor's 8 units: 56 to 64 here, 112 to 120 for the top one.
		EXPECT_NEAR(tower[1]->pos.Z, 64, 1e-4);
		EXPECT_NEAR(tower[2]->pos.Z, 120, 1e-4);
	}

	TEST(StackedPush, AHeavierCrateOnTopHoldsTheFloorBack)
	{
		FPlaySim service;
		FMoveMap map(Room);
		AActor *below = map.Monster(128, 128);
		below->flags2 |= AF2_CANPASS;
		below->Mass = 100;
		AActor *crate = map.Actor(128, 128);
		crate->flags |= AF1_SOLID | AF1_SHOOTABLE;
		crate->flags2 |= AF2_CANPASS;
		// Ten times the mass of the monster that would have to carry it up.
		crate->Mass = 1000;
		crate->pos.Z = 56;
		map->sectors[0].MoveFloor(8, -8, -1, 1, false);
		EXPECT_EQ(map->sectors[0].floorplane.ZatPoint(128.0, 128.0), 0) << "the move is undone";
		// The monster may already have been raised when the crate refuses, so its height is
		// checked as well as the floor's.
		EXPECT_EQ(below->pos.Z, 0);
		EXPECT_EQ(crate->pos.Z, 56);
	}
} // namespace
