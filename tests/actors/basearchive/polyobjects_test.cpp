// Polyobjects on a text map built here: spawning from start spots and anchors, sliding and
// turning through the actions, actors in the way blocked, pushed and crushed, doors that swing
// and close, and the saved pose.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "presentation/hud/automap.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "presentation/renderview/polyobjpieces.h"
#include "simulation/records/actor.h"
#include "blockmaptest_helpers.h"
#include "simulation/records/compatflags.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/world/playsimservice.h"
#include "simulation/actors/polyobjactors.h"
#include "simulation/world/polyobjects.h"
#include "testfiles.h"
#include "simulation/actors/sectorcrush.h"
#include "spawntest.h"
#include "simulation/gamedata/thingnumbers.h"

namespace
{
	// One polyobject for PolyMap. The tests fill it by position, so a new field belongs at the
	// end, with a default, or the existing braces change their meaning.
	struct FPolySpec
	{
		int tag;
		double anchorX, anchorY; // the outline is the 32-square around the anchor
		double spotX, spotY;
		int spotType;        // 9301..9303
		// With the crushing spot types the health sets the crush: 1.0 gives 3, 0 gives 1000000 and
		// -25 gives 25.
		double health = 1.0; // of the start spot
		// With 1 a single line of the outline carries the special; with 5 all four lines carry it,
		// together with their order number.
		int startSpecial = 1;
		// The tag of the polyobject that moves the opposite way, or 0 for none. It is written to
		// arg1 for special 1 and to arg2 for special 5.
		int mirror = 0;
		// Written for special 1 alone; the spawning test uses it as the sound sequence.
		int arg2 = 0;
	};

	// A 512-square room, floor 0, ceiling 128, and each polyobject's 32-square outline facing
	// out, somewhere east of the room where the start spots move it in from.
	std::string PolyMap(const std::vector<FPolySpec> &polys, bool withAnchors = true)
	{
		// The room's corners run clockwise, so the front sides of its walls face inward. They take
		// vertices 0 to 3, and the outlines follow from vertex 4 on.
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n";
		for (const FPolySpec &p : polys)
		{
			const double l = p.anchorX - 16, r = p.anchorX + 16, b = p.anchorY - 16, t = p.anchorY + 16;
			// Counter-clockwise, so that the front sides face out.
			for (auto [x, y] : {std::pair{l, b}, std::pair{r, b}, std::pair{r, t}, std::pair{l, t}})
				map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		}
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
		// Sidedef 0 is shared by the four walls of the room, so the outlines begin at sidedef 1.
		int side = 1;
		for (unsigned i = 0; i < polys.size(); i++)
		{
			const FPolySpec &p = polys[i];
			// Four vertices for the room and four for each earlier polyobject: the second one
			// starts at vertex 8 and uses 8 to 11. This must match the order in which the vertices
			// were written above.
			const int v = 4 + int(i) * 4;
			for (int k = 0; k < 4; k++)
			{
				map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
				map += "linedef { v1 = " + std::to_string(v + k) +
				       "; v2 = " + std::to_string(v + (k + 1) % 4) +
				       "; sidefront = " + std::to_string(side++) + "; blocking = true;";
				// Marking the first line is enough for this special: the spawning test still finds
				// all four sides in the polyobject.
				if (k == 0 && p.startSpecial == 1)
					map += " special = 1; arg0 = " + std::to_string(p.tag) +
					       "; arg1 = " + std::to_string(p.mirror) + "; arg2 = " + std::to_string(p.arg2) +
					       ";";
				// The order numbers in arg1 start at 1, not 0.
				if (p.startSpecial == 5)
					map += " special = 5; arg0 = " + std::to_string(p.tag) +
					       "; arg1 = " + std::to_string(k + 1) + "; arg2 = " + std::to_string(p.mirror) + ";";
				map += " }\n";
			}
		}
		// The things keep the order of `polys`, which the test of the spawning order relies on.
		// Anchor and start spot are paired by the tag in their angle.
		for (const FPolySpec &p : polys)
		{
			if (withAnchors)
				map += "thing { x = " + std::to_string(p.anchorX) + "; y = " + std::to_string(p.anchorY) +
				       "; type = 9300; angle = " + std::to_string(p.tag) + "; }\n";
			map += "thing { x = " + std::to_string(p.spotX) + "; y = " + std::to_string(p.spotY) +
			       "; type = " + std::to_string(p.spotType) + "; angle = " + std::to_string(p.tag) +
			       "; health = " + std::to_string(p.health) + "; }\n";
		}
		return map;
	}

	// Installs what the map loader needs to spawn polyobjects and takes it out again. The tests
	// declare it before their FPolyLevel, so it is destroyed after the level and the services are
	// still there while the level is freed.
	struct FServices
	{
		FServices()
		{
			Actors_InstallPlaySimService();
			Actors_InstallPolyobjService();
			for (int i = 0; i < 4; i++)
			{
				MapThingTypeEntry entry;
				// Thing types 9300 to 9303 get the specials 11 to 14 in the same order, the anchor
				// first.
				entry.Special = int16_t(11 + i);
				EditorNumberTable[9300 + i] = entry;
			}
		}
		// The services and the number table are global, so whatever the constructor put in must
		// come out before the next test.
		~FServices()
		{
			PlaySimService.Install(nullptr);
			PolyobjActorService.Install(nullptr);
			for (int i = 0; i < 4; i++)
				EditorNumberTable.Remove(9300 + i);
		}
	};

	// A level loaded from a text map through a real archive in a temporary directory. It owns the
	// level and destroys the actors made through Thing and Spawned, so a test must not destroy
	// those itself.
	class FPolyLevel
	{
	public:
		explicit FPolyLevel(const std::string &textmap)
		{
			ObjTest::EnsureObjectModel();
			// The interpolation lists are collector roots only once the world service is in, as
			// at start-up: without it a level's polyobject interpolations would be collected
			// while the level still lists them.
			World_InstallService();
			maptest::EnsureCVars();
			Wad = Dir.File("poly.wad",
			               testsupport::BuildWad(
			                   {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(textmap)}, {"ENDMAP", {}}}));
			maptest::Mount({Wad});
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			// The capture spans the setup alone, so `Printed` holds what the loader said about
			// this map and nothing from the mounting before it.
			maptest::PrintCapture capture;
			Level->SetupLevel(0, true);
			Printed = capture.Output();
		}
		~FPolyLevel()
		{
			// The actors go first, while the level in which they are linked still exists.
			for (AActor *a : Actors)
				a->Destroy();
			Level->FreeLevel(true);
		}
		// The flags are added to those the helper gives, and the floor and ceiling are looked up
		// again afterwards. The result is a plain actor, unlike Spawned, which takes a class.
		AActor *Thing(double x, double y, uint32_t flags, double radius = 20)
		{
			AActor *a = blockmaptest::PlaceActor(*Level, x, y, radius, true);
			a->flags |= flags;
			a->health = 100;
			a->FindFloorCeiling();
			Actors.push_back(a);
			return a;
		}
		// A fixture class's actor, with a radius of its own.
		AActor *Spawned(const char *cls, double x, double y, double radius)
		{
			AActor *a =
			    AActor::Spawn(Level.get(), PClassInfo::FindClass(cls), DVector3(x, y, ONFLOORZ), false);
			// The radius decides which blocks an actor is linked into, so it is changed between
			// unlinking and linking. Setting it in place would leave links that belong to the old
			// radius.
			a->UnlinkFromWorld(nullptr);
			a->radius = radius;
			a->LinkToWorld(nullptr);
			a->health = 100;
			Actors.push_back(a);
			return a;
		}
		// Ticks the polyobject's action until it is gone or `limit` tics have passed.
		int RunAction(Polyobj *po, int limit)
		{
			// The pointer is read afresh on each pass because the action clears it when it ends,
			// which may happen inside its own Tick. A return value equal to `limit` can mean that
			// the action is still running, as with an endless rotation.
			int tics = 0;
			while (po->specialdata != nullptr && tics < limit)
			{
				po->specialdata->Tick();
				tics++;
			}
			return tics;
		}
		FLevelLocals *operator->() { return Level.get(); }
		FLevelLocals *get() { return Level.get(); }
		std::string Printed;

	private:
		// Declared before `Level`, so the directory is removed only after the level is gone.
		testsupport::TempDir Dir;
		std::string Wad;
		std::unique_ptr<FLevelLocals> Level;
		std::vector<AActor *> Actors;
	};

	// Copies the positions, so that a pose taken before a move can be compared with the one after
	// it.
	std::vector<DVector2> Pose(const Polyobj *po)
	{
		std::vector<DVector2> out;
		for (const Vertex *v : po->Vertices)
			out.push_back(v->p);
		return out;
	}

	TEST(PolyobjectSpawning, StartSpotsCountFromTheLastThingAndCrushFollowsHealth)
	{
		FServices services;
		FPolyLevel level(PolyMap({{7, 1000, 100, 100, 100, 9302, 1.0},
		                          {3, 1000, 200, 200, 100, 9302, 0.0},
		                          {5, 1000, 300, 300, 100, 9303, -25.0}}));
		ASSERT_EQ(level->Polyobjects.Size(), 3u);
		// The things were written as 7, 3, 5, and the list comes out the other way round.
		EXPECT_EQ(level->Polyobjects[0].tag, 5);
		EXPECT_EQ(level->Polyobjects[1].tag, 3);
		EXPECT_EQ(level->Polyobjects[2].tag, 7);
		EXPECT_EQ(level->Polyobjects[0].crush, 25);
		EXPECT_TRUE(level->Polyobjects[0].bHurtOnTouch);
		EXPECT_EQ(level->Polyobjects[1].crush, 1000000);
		EXPECT_EQ(level->Polyobjects[2].crush, 3);
		const Polyobj *seven = level->GetPolyobj(7);
		ASSERT_NE(seven, nullptr);
		EXPECT_EQ(seven->Sidedefs.Size(), 4u);
		EXPECT_EQ(seven->Vertices.Size(), 4u);
		EXPECT_EQ(seven->StartSpot, DVector2(100, 100));
		EXPECT_EQ(seven->CenterSpot, DVector2(100, 100)) << "the anchor was the outline's centre";
		for (const Side *side : seven->Sidedefs)
			EXPECT_TRUE(side->Flags & WALLF_POLYOBJ);
		// Exactly the subsectors holding segs of polyobject sides are marked.
		int marked = 0;
		for (const Subsector &sub : level->subsectors)
		{
			bool holdsPoly = false;
			for (const Seg &seg : level->segs)
				if (seg.subsector == &sub && seg.sidedef != nullptr && (seg.sidedef->Flags & WALLF_POLYOBJ))
					holdsPoly = true;
			EXPECT_EQ((sub.flags & SUBSECTOR_POLYOBJECT) != 0, holdsPoly) << &sub - level->subsectors.Data();
			// Adds 1 for a marked subsector. The check after the loop keeps the test from passing
			// on a map where no subsector holds a polyobject at all.
			marked += holdsPoly;
		}
		EXPECT_GT(marked, 0);
		// The specials that mark an outline are used up by the spawning and must not stay on the
		// lines, where they could be taken for something to activate.
		for (const Line &line : level->lines)
			EXPECT_TRUE(line.special != 1 && line.special != 5) << line.linenum;
		// Linked into the block of its spot.
		const int col = int((100 - level->blockmapOrigin.X) / 128),
		          row = int((100 - level->blockmapOrigin.Y) / 128);
		// The block map is stored row by row, with blocks 128 units wide. A block holds a chain of
		// links, so the polyobject may stand anywhere in it.
		const FPolyBlockLink *link = level->PolyBlockMap[unsigned(row * level->blockmapWidth + col)];
		bool found = false;
		for (; link != nullptr; link = link->next)
			if (link->polyobj == seven) found = true;
		EXPECT_TRUE(found);
	}

	TEST(PolyobjectSpawning, ReportsMissingAnchorsOrderZeroAndSequenceOutOfRange)
	{
		FServices services;
		{
			FPolyLevel level(PolyMap({{4, 1000, 100, 100, 100, 9301}}, false));
			// The octal escape ends after three digits, so the G behind it is a letter of its own
			// and part of the expected text. The number at the end is the tag.
			EXPECT_NE(level.Printed.find("\034GPO_Init: StartSpot located without an Anchor point: 4\n"),
			          std::string::npos)
			    << level.Printed;
		}
		{
			FPolySpec spec{2, 1000, 100, 100, 100, 9301};
			// Too large for a sequence number; the polyobject must fall back to 0 instead of
			// keeping it.
			spec.arg2 = 5000;
			FPolyLevel level(PolyMap({spec}));
			EXPECT_EQ(level->GetPolyobj(2)->seqType, 0);
			EXPECT_EQ(level->GetPolyobj(2)->crush, 0) << "a plain start spot never crushes";
		}
		{
			// The outline is now given by four numbered lines, and the list of sides must follow
			// those numbers from 1 to 4.
			FPolySpec spec{6, 1000, 100, 100, 100, 9301};
			spec.startSpecial = 5;
			FPolyLevel level(PolyMap({spec}));
			const Polyobj *po = level->GetPolyobj(6);
			ASSERT_NE(po, nullptr);
			EXPECT_EQ(po->Sidedefs.Size(), 4u) << "explicit lines in their order";
			EXPECT_EQ(po->Sidedefs[0]->linedef->args[1], 1);
			EXPECT_EQ(po->Sidedefs[3]->linedef->args[1], 4);
		}
	}

	TEST(PolyobjectMovement, MoveGoesSixteenSixteenEightAndRotationsReturnExactly)
	{
		FServices services;
		FPolyLevel level(PolyMap({{1, 1000, 100, 200, 200, 9301}}));
		Polyobj *po = level->GetPolyobj(1);
		ASSERT_NE(po, nullptr);
		// Forty units at 16 a tic leave 8 for the last step, so the spot goes from 200 to 216, 232
		// and 240 without overshooting.
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 16, 0, 40, false));
		EXPECT_FALSE(EV_MovePoly(level.get(), nullptr, 1, 16, 0, 40, false)) << "busy";
		std::vector<double> xs;
		while (po->specialdata != nullptr)
		{
			po->specialdata->Tick();
			xs.push_back(po->StartSpot.X);
		}
		EXPECT_EQ(xs, (std::vector<double>{216, 232, 240}));
		// The first vertex is the south-west corner, 16 units west of the spot, and must have
		// moved along with it.
		EXPECT_EQ(po->Vertices[0]->p.X, 240 - 16);

		// The poses are compared without a tolerance, so a turn there and back may not leave even
		// a rounding error.
		const std::vector<DVector2> before = Pose(po);
		EXPECT_TRUE(po->Rotate(90));
		EXPECT_NE(Pose(po), before);
		EXPECT_TRUE(po->Rotate(-90));
		EXPECT_EQ(Pose(po), before);
		EXPECT_EQ(po->Angle, 0);

		// Byte angle 0 turns a full circle; 255 turns for ever.
		EXPECT_TRUE(EV_RotatePoly(level.get(), nullptr, 1, 64, 0, 1, false));
		EXPECT_EQ(static_cast<DPolyAction *>(po->specialdata)->dist, 360);
		// Speed 64 turns 11.25 degrees a tic, and 360 / 11.25 = 32. The angle then reads 360; it
		// is not wrapped back to 0.
		EXPECT_EQ(level.RunAction(po, 1000), 32);
		EXPECT_EQ(po->Angle, 360);
		EXPECT_TRUE(EV_RotatePoly(level.get(), nullptr, 1, 64, 255, -1, false));
		// The 100 tics are the limit given here, not the end of the turn, so the action is still
		// there for EV_StopPoly to remove.
		EXPECT_EQ(level.RunAction(po, 100), 100);
		EXPECT_TRUE(EV_StopPoly(level.get(), 1));
		EXPECT_EQ(po->specialdata, nullptr);

		maptest::PrintCapture capture;
		EXPECT_FALSE(EV_RotatePoly(level.get(), nullptr, 9, 8, 64, 1, false));
		EXPECT_EQ(capture.Output(), "EV_RotatePoly: Invalid polyobj num: 9\n");
	}

	TEST(PolyobjectMovement, MirrorsMoveOppositeAndALoopMovesEachOnce)
	{
		FServices services;
		FPolySpec a{1, 1000, 100, 200, 100, 9301};
		// The two name each other as mirrors. Following the chain without a stop would come back
		// to the first and go round again.
		a.mirror = 2;
		FPolySpec b{2, 1000, 200, 200, 300, 9301};
		b.mirror = 1;
		FPolyLevel level(PolyMap({a, b}));
		// A single tic of 8 units: the first goes north from 100 to 108, its mirror south from 300
		// to 292. Moving either one twice would show in these numbers.
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 8, 90, 8, false));
		Polyobj *p1 = level->GetPolyobj(1), *p2 = level->GetPolyobj(2);
		level.RunAction(p1, 10);
		level.RunAction(p2, 10);
		EXPECT_EQ(p1->StartSpot, DVector2(200, 108));
		EXPECT_EQ(p2->StartSpot.Y, 292);
		// The cosine of the reversed direction need not come out as exactly 0, hence the tolerance
		// in X.
		EXPECT_NEAR(p2->StartSpot.X, 200, 1e-9);
	}

	TEST(PolyobjectMovement, AnActorAgainstAWallBlocksASliderAndIsPushedAndCrushedEachTic)
	{
		spawntest::EnsureGame();
		FServices services;
		// The polyobject's east face at 456; the monster's box 488..512 touches the east wall and
		// lies between the polyobject's north and south faces, so only the east face meets it.
		FPolyLevel level(PolyMap({{1, 1000, 100, 440, 256, 9302}}));
		Polyobj *po = level->GetPolyobj(1);
		AActor *monster = level.Spawned("HurtTarget", 500, 256, 12);
		// Speed 40 would give a force of 40 / 8 = 5, so the cap of 4 applies.
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 40, 0, 80, false));
		for (int tic = 1; tic <= 3; tic++)
		{
			po->specialdata->Tick();
			EXPECT_EQ(po->StartSpot.X, 440) << "blocked, tic " << tic;
			EXPECT_EQ(monster->health, 100 - 3 * tic) << "crush 3 each tic";
			// The monster itself is not ticked, so nothing uses up its velocity and the pushes add
			// up to 4, 8 and 12.
			EXPECT_EQ(monster->Vel.X, 4.0 * tic) << "force speed/8, at most 4";
			EXPECT_EQ(monster->Vel.Y, 0);
		}

		// A lamp in the same place blocks without being pushed or hurt.
		monster->UnlinkFromWorld(nullptr);
		// Taken out of the world and no longer solid, the monster cannot block in place of the
		// lamp.
		monster->flags &= ~AF1_SOLID;
		AActor *lamp = level.Thing(500, 256, AF1_SOLID, 12);
		po->specialdata->Tick();
		EXPECT_EQ(po->StartSpot.X, 440);
		EXPECT_EQ(lamp->Vel.X, 0);
		EXPECT_EQ(lamp->health, 100);
		lamp->flags &= ~AF1_SOLID;
		po->specialdata->Tick();
		// One whole step of 40 from 440. The blocked tics neither ended the action nor used up its
		// distance.
		EXPECT_EQ(po->StartSpot.X, 480) << "nothing solid in the way";
		// Pairs with the EnsureGame at the top of the test.
		spawntest::ReleaseGame();
	}

	TEST(PolyobjectMovement, AMovingPolyobjectIsDrawnBlendedAndTooFastAMoveIsNotSmoothed)
	{
		FServices services;
		FPolyLevel level(PolyMap({{1, 1000, 100, 200, 200, 9301}}));
		Polyobj *po = level->GetPolyobj(1);
		const double x0 = po->Vertices[0]->p.X;
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 16, 0, 64, false));
		ASSERT_NE(po->interpolation, nullptr);
		EXPECT_EQ(po->interpolation->refcount, 1);
		// Records the position before the tic; the blend below runs from this position to the one
		// after the tic, so the order of the two calls matters.
		level->interpolator.UpdateInterpolations();
		po->specialdata->Tick();
		// A quarter of the step of 16 is 4, so the centre is drawn at 204. This writes into the
		// real vertices, which is why they must be restored before the simulation goes on.
		level->interpolator.DoInterpolations(0.25);
		EXPECT_EQ(po->Vertices[0]->p.X, x0 + 4);
		EXPECT_EQ(po->CenterSpot.X, 204);
		level->interpolator.RestoreInterpolations();
		EXPECT_EQ(po->Vertices[0]->p.X, x0 + 16);
		EXPECT_EQ(po->CenterSpot.X, 216);
		// Three of the four steps are left; when the last is done, the action gives up its
		// reference.
		level.RunAction(po, 10);
		EXPECT_EQ(po->interpolation->refcount, 0) << "released when the move ended";

		// 30 units at 16 a tic: the reference goes at once.
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 16, 0, 30, false));
		// The action holds no reference, yet the polyobject still has its interpolation object,
		// now with a count of 0.
		EXPECT_EQ(static_cast<DPolyAction *>(po->specialdata)->interpolation, nullptr);
		EXPECT_EQ(po->interpolation->refcount, 0);
	}

	TEST(PolyobjectMovement, ADoorSwingsOpenWaitsAndCloses)
	{
		FServices services;
		FPolyLevel level(PolyMap({{1, 1000, 100, 200, 200, 9301}}));
		Polyobj *po = level->GetPolyobj(1);
		const std::vector<DVector2> closed = Pose(po);
		// Speed 64 (8 x 1.40625 degrees a tic... times 64/8), 90 degrees, 10 tics of wait.
		EXPECT_EQ(ExecuteSpecial(level.get(), 7, nullptr, nullptr, false, 1, 64, 64, 10, 0), 1);
		EXPECT_EQ(ExecuteSpecial(level.get(), 7, nullptr, nullptr, false, 1, 64, 64, 10, 0), 0)
		    << "a second door on a running one starts nothing";
		const DPolyDoor *door = static_cast<const DPolyDoor *>(po->specialdata);
		// 64 * 1.40625 / 8 = 11.25 degrees a tic. The angle of 64 is a byte angle, a quarter of
		// 256, and so 90 degrees.
		EXPECT_EQ(door->speed, 11.25);
		EXPECT_EQ(door->totaldist, 90);
		const int tics = level.RunAction(po, 1000);
		// Eight steps of 11.25 degrees open the door, ten tics pass in waiting and eight more
		// steps close it.
		EXPECT_EQ(tics, 8 + 10 + 8);
		EXPECT_EQ(po->Angle, 0);
		EXPECT_EQ(Pose(po), closed);
		EXPECT_FALSE(po->bBlocked);

		// A sliding door that never closes stays open and refuses plain specials.
		EXPECT_TRUE(EV_OpenPolyDoor(level.get(), nullptr, 1, 16, 90, -1, 32, PODOOR_SLIDE));
		// The slide takes two steps of 16 towards 90 degrees, which is north, from 200 to 232. The
		// limit keeps the loop finite whatever the door does after that.
		level.RunAction(po, 100);
		EXPECT_EQ(po->StartSpot, DVector2(200, 232));
		EXPECT_TRUE(po->bBlocked);
		EXPECT_FALSE(EV_MovePoly(level.get(), nullptr, 1, 8, 0, 8, false));
		EXPECT_TRUE(EV_MovePoly(level.get(), nullptr, 1, 8, 0, 8, true)) << "override";
	}

	// A 512-square room cut at x = 256 into sector 0 (west) and sector 1 (east), the cut being
	// the one partition; a 32-square polyobject whose anchor at (1000, 100) lands on (spotX, 200).
	std::string SplitRoomPolyMap(double spotX)
	{
		std::string map = "namespace = \"Korva\";\n";
		// Vertices 0 to 3 are the corners of the room, 4 and 5 the ends of the cut, and 6 to 9 the
		// outline around its anchor. The tables below refer to them by these numbers.
		const double verts[][2] = {{0, 0},     {0, 512},  {512, 512}, {512, 0},    {256, 0},
		                           {256, 512}, {984, 84}, {1016, 84}, {1016, 116}, {984, 116}};
		for (const auto &v : verts)
			map += "vertex { x = " + std::to_string(v[0]) + "; y = " + std::to_string(v[1]) + "; }\n";
		map += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n";
		// Start vertex, end vertex and sector. The south and north walls are split at x = 256, so
		// each half belongs to its own sector.
		const int walls[][3] = {{0, 1, 0}, {1, 5, 0}, {5, 2, 1}, {2, 3, 1}, {3, 4, 1}, {4, 0, 0}};
		int side = 0;
		for (const auto &w : walls)
		{
			map += "sidedef { sector = " + std::to_string(w[2]) + "; texturemiddle = \"WALL\"; }\n";
			map += "linedef { v1 = " + std::to_string(w[0]) + "; v2 = " + std::to_string(w[1]) +
			       "; sidefront = " + std::to_string(side++) + "; blocking = true; }\n";
		}
		// The cut runs from south to north, so its front is the east side: sidedef 6 must name
		// sector 1 and sidedef 7 sector 0.
		map += "sidedef { sector = 1; } sidedef { sector = 0; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 6; sideback = 7; twosided = true; }\n";
		// Sidedefs 0 to 5 belong to the walls, 6 and 7 to the cut.
		side = 8;
		for (int k = 0; k < 4; k++)
		{
			map += "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n";
			map += "linedef { v1 = " + std::to_string(6 + k) + "; v2 = " + std::to_string(6 + (k + 1) % 4) +
			       "; sidefront = " + std::to_string(side++) + "; blocking = true;" +
			       (k == 0 ? " special = 1; arg0 = 1;" : "") + " }\n";
		}
		map += "thing { x = 1000.0; y = 100.0; type = 9300; angle = 1; }\n"
		       "thing { x = " +
		       std::to_string(spotX) + "; y = 200.0; type = 9301; angle = 1; }\n";
		return map;
	}

	struct FPieceSummary
	{
		int pieces = 0;
		// Indexed by sector number, so it fits only maps with two sectors.
		double length[2] = {}; // the seg lengths standing in sector 0 and in sector 1
		bool linked = true;    // every piece is in its subsector's list
	};

	// Walks two chains: `snext` joins the pieces of one polyobject, `pnext` those standing in one
	// subsector. With no pieces `linked` stays true, so the callers check the count as well.
	FPieceSummary Pieces(const Polyobj *po)
	{
		FPieceSummary out;
		for (const FPolyPiece *piece = PolyobjPieces.OfPolyobj(po->Level, po); piece != nullptr;
		     piece = piece->snext)
		{
			out.pieces++;
			bool found = false;
			for (const FPolyPiece *p = PolyobjPieces.InSubsector(po->Level, piece->subsector); p != nullptr;
			     p = p->pnext)
				found |= p == piece;
			out.linked &= found && piece->poly == po;
			for (const FPolySeg &seg : piece->segs)
				out.length[piece->subsector->sector->sectornum] += (seg.end - seg.start).Length();
		}
		return out;
	}

	TEST(PolyobjectPieces, AnOutlineIsCutAtThePartitionUnlessItsEdgeIsFlushWithIt)
	{
		FServices services;
		struct FCase
		{
			double left; // the outline's west edge; it is 32 wide
			int pieces;
			// Together these make the 4 * 32 = 128 units of the outline. With the west edge at
			// 250, 32 + 6 + 6 = 44 lie west of the partition and 32 + 26 + 26 = 84 east of it.
			double west, east;
		} cases[] = {
		    {250, 2, 44, 84},      // the cut leaves its west side and 6 units of each long side west
		    {256.25, 1, 0, 128},   // flush within 0.3125: one piece east
		    {256.3125, 1, 0, 128}, // exactly 0.3125 away
		    {300, 1, 0, 128},      // clear of the partition
		};
		for (const FCase &c : cases)
		{
			// The start spot is the centre of the outline, 16 units east of its west edge.
			FPolyLevel level(SplitRoomPolyMap(c.left + 16));
			Polyobj *po = level->GetPolyobj(1);
			ASSERT_NE(po, nullptr);
			// Without a node there is no partition to cut at, and the piece counts would prove
			// nothing.
			ASSERT_GT(level->nodes.Size(), 0u);
			PolyobjPieces.Cut(po->Level, po);
			const FPieceSummary got = Pieces(po);
			EXPECT_EQ(got.pieces, c.pieces) << c.left;
			EXPECT_TRUE(got.linked) << c.left;
			EXPECT_NEAR(got.length[0], c.west, 1e-9) << c.left;
			EXPECT_NEAR(got.length[1], c.east, 1e-9) << c.left;
			// After a move the next frame throws the pieces away and unlinks them, then cuts
			// them again.
			Subsector *sub = PolyobjPieces.OfPolyobj(po->Level, po)->subsector;
			// The move runs along the partition, so the distance to it stays the same and the new
			// cut must give the same number of pieces.
			EXPECT_TRUE(po->Move(DVector2(0, 8)));
			// With false the stale pieces are only dropped, which lets the empty state be seen;
			// with true they are cut again as well.
			PolyobjPieces.Update(po->Level, false);
			EXPECT_EQ(PolyobjPieces.OfPolyobj(po->Level, po), nullptr);
			EXPECT_EQ(PolyobjPieces.InSubsector(po->Level, sub), nullptr);
			PolyobjPieces.Update(po->Level, true);
			EXPECT_EQ(Pieces(po).pieces, c.pieces) << c.left;
		}
	}

	TEST(PolyobjectPieces, AreCutAgainOnlyAfterAShapeChangeAndNeverAnsweredForAnotherLevel)
	{
		FServices services;
		// The first outline reaches from 300 to 332 and is clear of the partition; the second,
		// from 250 to 282, crosses it. The differing counts tell the two levels apart although
		// both polyobjects have tag 1.
		FPolyLevel first(SplitRoomPolyMap(316));
		FPolyLevel second(SplitRoomPolyMap(266));
		Polyobj *one = first->GetPolyobj(1), *two = second->GetPolyobj(1);
		ASSERT_NE(one, nullptr);
		ASSERT_NE(two, nullptr);
		PolyobjPieces.Update(one->Level, true);
		ASSERT_EQ(Pieces(one).pieces, 1);
		// The other level's frame: the first level's pieces go, its own are cut.
		PolyobjPieces.Update(two->Level, true);
		EXPECT_EQ(PolyobjPieces.OfPolyobj(one->Level, one), nullptr);
		const FPieceSummary got = Pieces(two);
		EXPECT_EQ(got.pieces, 2);
		EXPECT_TRUE(got.linked);
		// An unchanged shape keeps its pieces from frame to frame; a changed one loses them.
		const FPolyPiece *kept = PolyobjPieces.OfPolyobj(two->Level, two);
		// The same address shows that the piece was kept and not replaced by an equal one.
		PolyobjPieces.Update(two->Level, true);
		EXPECT_EQ(PolyobjPieces.OfPolyobj(two->Level, two), kept);
		// Marking the shape is enough to lose the pieces; nothing has to move.
		two->MarkShapeChanged();
		PolyobjPieces.Update(two->Level, false);
		EXPECT_EQ(PolyobjPieces.OfPolyobj(two->Level, two), nullptr);
		// The piece store is shared by the tests, while both levels end with this scope.
		PolyobjPieces.Forget();
	}

	TEST(PolyobjectPieces, ThePiecesGrowTheNodeBoxesOnlyToTheirOwnExtent)
	{
		FServices services;
		// 496..528 by 184..216: 16 units out past the room's east wall.
		FPolyLevel level(SplitRoomPolyMap(512));
		Polyobj *po = level->GetPolyobj(1);
		ASSERT_NE(po, nullptr);
		std::vector<std::array<float, 8>> before;
		for (const BspNode &node : level->nodes)
		{
			std::array<float, 8> boxes;
			// Flattens the two boxes of a node into one row, so that side k of a child is found at
			// child * 4 + k.
			memcpy(boxes.data(), node.bbox, sizeof(node.bbox));
			before.push_back(boxes);
		}
		PolyobjPieces.Cut(po->Level, po);
		const FNodeBoxes *boxes = PolyobjPieces.NodeBoxesFor(po->Level);
		ASSERT_NE(boxes, nullptr);
		// In the order of the box indices, since it is read with the same k as the boxes.
		const float extent[4] = {216, 184, 496, 528}; // top, bottom, left, right
		int grown = 0;
		for (unsigned n = 0; n < level->nodes.Size(); n++)
		{
			// The drawing's copy grows; the level's nodes stay as the map gave them.
			EXPECT_EQ(memcmp(before[n].data(), level->nodes[n].bbox, sizeof(level->nodes[n].bbox)), 0) << n;
			for (int child = 0; child < 2; child++)
			{
				for (int k = 0; k < 4; k++)
				{
					const float was = before[n][child * 4 + k],
					            now = boxes->ChildBox(&level->nodes[n], child)[k];
					if (now == was) continue;
					// A box only widens, and then exactly to the piece that stands in it.
					EXPECT_TRUE(k == BOXTOP || k == BOXRIGHT ? now > was : now < was) << n << " " << k;
					// Left and bottom grow downwards, so the extent is their lower bound; for top
					// and right it is the upper bound. A right side of 512, for example, may
					// become 528 but no more.
					if (k == BOXLEFT)
						EXPECT_GE(now, extent[k]) << n;
					else if (k == BOXBOTTOM)
						EXPECT_GE(now, extent[k]) << n;
					else
						EXPECT_LE(now, extent[k]) << n;
					grown++;
				}
			}
		}
		// Unchanged sides are skipped above, so without this count a drawing copy that never grew
		// would pass.
		EXPECT_GT(grown, 0) << "the outline stands outside every box the map gave";
		po->MarkShapeChanged();
		PolyobjPieces.Update(po->Level, false);
		EXPECT_EQ(PolyobjPieces.OfPolyobj(po->Level, po), nullptr);
	}

	TEST(PolyobjectPieces, WithTheCompatibilityFlagTheWholeOutlineStandsInTheCentreSubsector)
	{
		FServices services;
		FPolyLevel level(SplitRoomPolyMap(292));
		Polyobj *po = level->GetPolyobj(1);
		ASSERT_NE(po, nullptr);
		// Set before the cut, which is where the flag takes effect.
		level->compatflags |= COMPATF_POLYOBJ;
		PolyobjPieces.Cut(po->Level, po);
		const FPolyPiece *piece = PolyobjPieces.OfPolyobj(po->Level, po);
		ASSERT_NE(piece, nullptr);
		EXPECT_EQ(piece->snext, nullptr);
		EXPECT_EQ(piece->subsector, po->CenterSubsector);
		// The four sides of the outline, none of them split.
		EXPECT_EQ(piece->segs.Size(), 4u);
	}

	// The automap's inspection outline of a subsector shows, in red, the parts of the polyobjects
	// that stand in it: every red line lies on the polyobject's outline.
	TEST(PolyobjectMovement, TheAutomapsInspectionOutlineShowsThePolyobjectInItsSubsector)
	{
		FServices services;
		FPolyLevel level(PolyMap({{1, 1000, 100, 200, 200, 9301}}));
		ASSERT_EQ(level->Polyobjects.Size(), 1u);
		const Polyobj &po = level->Polyobjects[0];
		ASSERT_NE(po.CenterSubsector, nullptr);
		DAutomap map(level.get());
		map.frame_w = map.frame_h = 1000;
		// The window shows 1000 map units on 1000 pixels, so x is the same on the map and on the
		// screen, and y is only turned over.
		map.win_x2 = map.win_y2 = map.win_w = map.win_h = 1000;
		map.scale_mtof = 1;
		FBaseCVar *show = FindConsoleVariable("am_showsubsector");
		show->SetValue(std::to_string(po.CenterSubsector->Index()).c_str());
		FDrawList2D list;
		list.Begin(1000, 1000);
		map.DrawInspectionOutline(list);
		// The variable is global, so it is reset as soon as the drawing is done, before any check
		// below.
		show->ResetToDefault();
		// Screen points back on the map: the frame's rows count down from its top.
		const auto onOutline = [&](const F2DVertex &v)
		{
			const DVector2 p(v.x, 1000 - v.y);
			for (const Line *line : po.Linedefs)
			{
				const DVector2 a = line->v1->p, d = line->v2->p - a;
				const DVector2 r = p - a;
				// Finds the nearest point of the line, held between its ends. On the side from
				// (184, 184) to (216, 184), the point (200, 185) gives t = 16 * 32 / 1024 = 0.5
				// and a distance of 1, which is within the 1.5 allowed.
				const double t = std::clamp((r.X * d.X + r.Y * d.Y) / (d.X * d.X + d.Y * d.Y), 0.0, 1.0);
				if ((a + d * t - p).Length() < 1.5) return true;
			}
			return false;
		};
		int red = 0;
		// A command owns a run of vertices in the shared list. The mask drops the alpha, so red
		// counts at any opacity.
		for (const F2DCommand &cmd : list.Commands)
			for (int v = cmd.VertIndex; v < cmd.VertIndex + cmd.VertCount; v++)
				if ((list.Vertices[unsigned(v)].color0 & 0xffffff) == 0xff0000)
				{
					red++;
					EXPECT_TRUE(onOutline(list.Vertices[unsigned(v)]))
					    << list.Vertices[unsigned(v)].x << "," << list.Vertices[unsigned(v)].y;
				}
		// Without any red vertex the loop would have checked nothing.
		EXPECT_GT(red, 0);
	}
} // namespace
