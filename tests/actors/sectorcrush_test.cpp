// Plane moves re-fit the actors they touch: a lowering lift carries what stands on it (and a
// player's view with it), a crusher reports that its victim does not fit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/world/playsimservice.h"
#include "testfiles.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/sectoreffects.h"

namespace
{
	// One 256-square room, floor 0, ceiling 128.
	std::string Room()
	{
		// The vertices run clockwise, so the front side of each wall (its right-hand side) faces
		// into the room. All four walls share sidedef 0.
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	// Keeps the service installed for one scope. Each test declares it before its FRoom, so it is
	// destroyed after the room and is still installed while the room's actors are destroyed.
	struct FPlaySim
	{
		FPlaySim() { Actors_InstallPlaySimService(); }
		~FPlaySim() { PlaySimService.Install(nullptr); }
	};

	class FRoom
	{
	public:
		FRoom()
		{
			ObjTest::EnsureObjectModel();
			maptest::EnsureCVars();
			Wad = Dir.File("room.wad",
			               testsupport::BuildWad(
			                   {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(Room())}, {"ENDMAP", {}}}));
			maptest::Mount({Wad});
			Level = std::make_unique<FLevelLocals>();
			// SetupLevel is given no map name, so the name has to be in place before the call.
			Level->MapName = "MAP01";
			Level->SetupLevel(0, true);
		}
		~FRoom()
		{
			// The actors go first, while the level they are linked into still exists.
			for (AActor *a : Actors)
				a->Destroy();
			Level->FreeLevel(true);
		}
		AActor *Monster(double x, double y, double z)
		{
			AActor *a = blockmaptest::PlaceActor(*Level, x, y, 20, true);
			a->flags |= AF1_SOLID | AF1_SHOOTABLE;
			a->flags3 |= AF3_ISMONSTER;
			a->MaxStepHeight = 24;
			a->pos.Z = z;
			// Placement knows nothing of z, so the floor and ceiling are looked up again once the
			// height is set.
			a->FindFloorCeiling();
			Actors.push_back(a);
			return a;
		}
		Sector &sector() { return Level->sectors[0]; }
		FLevelLocals *operator->() { return Level.get(); }

	private:
		// Declared first and so destroyed last: the directory holding the mounted wad outlives the
		// level.
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
		std::vector<AActor *> Actors;
	};

	TEST(SectorHeight, ALiftLoweringBy8CarriesAMonsterOnItButNotOne20Above)
	{
		FPlaySim service;
		FRoom room;
		AActor *standing = room.Monster(64, 64, 0);
		AActor *above = room.Monster(192, 192, 20);
		// A floor plane at height h has D = -h, so 64 means -64. One call moves by the speed of 8
		// only, from 0 to -8.
		EXPECT_EQ(room.sector().MoveFloor(8, 64, -1, -1, false), MOVE_Moved)
		    << "the destination is a plane D: height -64";
		EXPECT_EQ(room.sector().floorplane.ZatPoint(64.0, 64.0), -8);
		EXPECT_EQ(standing->pos.Z, -8);
		EXPECT_EQ(standing->floorz, -8);
		// It was not resting on the old floor at 0, so its height stays and only its floorz
		// follows the plane.
		EXPECT_EQ(above->pos.Z, 20);
		EXPECT_EQ(above->floorz, -8);
	}

	// A floor that jumps down 8 takes the player's body along with its view in the same tic,
	// marked so that the renderer does not slide it down.
	TEST(SectorHeight, AnInstantDropCarriesThePlayersViewAndIsNotInterpolated)
	{
		FPlaySim service;
		FRoom room;
		AActor *body = room.Monster(64, 64, 0);
		player_t &p = players[2];
		p.mo = body;
		p.viewz = 41;
		body->player = &p;
		body->Prev.Z = 0;
		// The plane is moved by hand first; the call below then re-fits the actors to it and is
		// told the distance, -8.
		room.sector().floorplane.SetAtHeight(-8, 0);
		P_ChangeSectorHeight(&room.sector(), -1, 0, false, true, -8);
		EXPECT_EQ(body->pos.Z, -8);
		EXPECT_EQ(p.viewz, 33);
		// The previous height drops too, leaving no distance to interpolate over.
		EXPECT_EQ(body->Prev.Z, -8);
		EXPECT_TRUE(body->renderflags & ARF1_NOINTERPOLATE);
		// The players array is global: the links between body and slot are cut before the room
		// destroys the body, and the number wiped by the reset is put back.
		body->player = nullptr;
		p = player_t();
		p.playernum = 2;
	}

	TEST(SectorHeight, ARisingFloorLiftsAndACrusherReportsNoFitEveryTic)
	{
		FPlaySim service;
		FRoom room;
		AActor *monster = room.Monster(64, 64, 0);
		room.sector().MoveFloor(8, -64, -1, 1, false);
		EXPECT_EQ(monster->pos.Z, 8);
		// Lowering the ceiling onto the 56-high monster standing at 8: it does not fit at 60.
		for (int tic = 0; tic < 4; tic++)
		{
			room->maptime = tic;
			// A fresh record each tic, so nofit cannot be left over from the last one. The gap is
			// 60 - 8 = 52, less than 56.
			PlaneChange change{&room.sector(), 4, 10, false, false, false};
			room.sector().ceilingplane.SetAtHeight(60, 1);
			CeilingLowerActor(monster, &change);
			EXPECT_TRUE(change.nofit) << tic;
			EXPECT_EQ(monster->pos.Z, 8) << "kept on its floor";
		}
		// The loop left the ceiling at 60 with the monster still under it, so kind 1 reports the
		// misfit while kind 7 does not.
		EXPECT_TRUE(P_ChangeSectorHeight(&room.sector(), 10, 1, false, false, -4));
		EXPECT_FALSE(P_ChangeSectorHeight(&room.sector(), 10, 7, false, false, -4)) << "an unknown kind fits";
	}
} // namespace
