// The use key on a small map: two rooms joined by a closed door whose faces carry Door_Raise.
// Using opens it from the front, through a solid thing, and from the back only when the line
// allows it; a thing that answers the use ends the search before the door. Puzzle items and
// the touch of a special thing are tested on the same map.
#include <gtest/gtest.h>

#include "simulation/world/doors.h"
#include "simulation/world/lineactivation.h"
#include "simulation/actors/playerthink.h"
#include "simulation/actors/thingspecials.h"
#include "usetest.h"
#include "simulation/actors/uselines.h"

namespace
{
	using UseLines = usetest::FMapTest;

	// Room A (x 0..256), the closed door sector 7 (x 256..288), room B (x 288..512). The door's
	// faces point out into the rooms, so room A sees the near face's front and room B the far
	// face's back.
	usetest::FMapText DoorMap()
	{
		usetest::FMapText m;
		const int a0 = m.Vertex(0, 0), a1 = m.Vertex(0, 256), d0 = m.Vertex(256, 256), d1 = m.Vertex(256, 0);
		const int e0 = m.Vertex(288, 256), e1 = m.Vertex(288, 0), b0 = m.Vertex(512, 256),
		          b1 = m.Vertex(512, 0);
		const int roomA = m.Sector(0, 128), door = m.Sector(0, 0, 7), roomB = m.Sector(0, 128);
		const std::string raise = "special = 12; arg0 = 7; arg1 = 16; arg2 = 150; playeruse = true; "
		                          "repeatspecial = true;";
		m.Line(a0, a1, roomA);
		m.Line(a1, d0, roomA);
		m.Line(d1, a0, roomA);
		m.Line(d0, d1, roomA, door, raise);
		m.Line(d0, e0, door);
		m.Line(e1, d1, door);
		m.Line(e0, e1, door, roomB, raise);
		m.Line(e0, b0, roomB);
		m.Line(b0, b1, roomB);
		m.Line(b1, e1, roomB);
		return m;
	}

	bool DoorOpening(FLevelLocals *level)
	{
		TThinkerIterator<DDoor> it(level);
		return it.Next() != nullptr;
	}

	TEST_F(UseLines, TheUseKeyReachesTheDoorAheadOnlyWhereTheRulesLetIt)
	{
		struct
		{
			const char *what;
			double x, angle;
			const char *blocker; // a thing between the player and the door
			bool useBack;        // the far face also allows use from its back
			bool opens;
		} cases[] = {
		    {"front face", 200, 0, nullptr, false, true},
		    {"through a solid monster", 200, 0, "HurtPlain", false, true},
		    {"a thing that takes the use", 200, 0, "UseStopper", false, false},
		    {"back face without use-back", 330, 180, nullptr, false, false},
		    {"back face with use-back", 330, 180, nullptr, true, true},
		};
		for (const auto &c : cases)
		{
			Load(DoorMap());
			Line &farFace = Level->lines[6];
			ASSERT_EQ(farFace.special, 12);
			if (c.useBack) farFace.activation |= SPAC_UseBack;
			AActor *pawn = Pawn(0, c.x, 128);
			pawn->angle = c.angle;
			AActor *blocker = nullptr;
			if (c.blocker != nullptr) blocker = Spawn(c.blocker, c.x + (c.angle == 0 ? 34 : -34), 128);
			players[0].UseLines();
			EXPECT_EQ(DoorOpening(Level), c.opens) << c.what;
			if (blocker != nullptr && !c.opens)
			{
				EXPECT_EQ(*static_cast<int *>(blocker->GetScriptVariable(FName("uses"), nullptr)), 1)
				    << c.what;
			}
		}
	}

	TEST_F(UseLines, TheUseButtonOpensTheDoorOncePerPress)
	{
		Load(DoorMap());
		AActor *pawn = Pawn(0, 200, 128);
		pawn->angle = 0;
		players[0].cmd.ucmd.buttons = 0x2;
		P_CheckUse(pawn);
		ASSERT_TRUE(DoorOpening(Level));
		Sector *door = &Level->sectors[1];
		for (int i = 0; i < 20; i++)
			door->ceilingdata->Tick();
		EXPECT_GT(door->ceilingplane.ZatPoint(272, 128), 0) << "the door rises";
		EXPECT_TRUE(players[0].usedown);
		players[0].cmd.ucmd.buttons = 0;
		P_CheckUse(pawn);
		EXPECT_FALSE(players[0].usedown);
	}

	TEST_F(UseLines, WallsBlockTheUseButOpenLinesAndSpecialLinesDoNot)
	{
		Load(DoorMap());
		AActor *pawn = Pawn(0, 200, 128);
		// Into the closed door; along room A towards its open far end; into room A's west wall.
		EXPECT_FALSE(pawn->CheckUseBlocked(DVector2(200, 128), DVector2(270, 128)))
		    << "the door line has a special and is passed over";
		EXPECT_FALSE(pawn->CheckUseBlocked(DVector2(200, 128), DVector2(200, 200)));
		EXPECT_TRUE(pawn->CheckUseBlocked(DVector2(100, 128), DVector2(-20, 128)));
	}

	TEST_F(UseLines, AThingWithAUseSpecialRunsItAndClearsIt)
	{
		Load(DoorMap());
		Level->lines[3].special = 0; // only the thing can open the door now
		AActor *pawn = Pawn(0, 200, 128);
		pawn->angle = 0;
		AActor *thing = Spawn("HurtPlain", 236, 128);
		thing->flags5 |= AF5_USESPECIAL;
		thing->activationtype = THINGSPEC_ClearSpecial;
		thing->special = 12;
		thing->args[0] = 7;
		thing->args[1] = 16;
		players[0].UseLines();
		EXPECT_TRUE(DoorOpening(Level));
		EXPECT_EQ(thing->special, 0);
	}

	TEST_F(UseLines, APuzzleItemFitsOnlyItsOwnLineFromTheFront)
	{
		struct
		{
			int number;
			double x, angle;
			bool fits;
		} cases[] = {{3, 200, 0, true}, {4, 200, 0, false}, {3, 330, 180, false}};
		for (const auto &c : cases)
		{
			Load(DoorMap());
			for (int i : {3, 6})
			{
				Level->lines[i].special = 129;
				Level->lines[i].args[0] = 3;
			}
			AActor *pawn = Pawn(0, c.x, 128);
			pawn->angle = c.angle;
			EXPECT_EQ(pawn->UsePuzzleItem(c.number), c.fits) << c.number << " " << c.x;
			EXPECT_EQ(Level->lines[c.x < 256 ? 3 : 6].special, c.fits ? 0 : 129) << c.number << " " << c.x;
		}
	}

	TEST_F(UseLines, ATouchReachesTheThingOnlyWhenTheTwoMeet)
	{
		struct
		{
			const char *what;
			double thingZ;
			int toucherHealth;
			bool touched;
		} cases[] = {
		    {"level", 0, 100, true},
		    {"at the toucher's top", 56, 100, true},
		    {"above the toucher", 57, 100, false},
		    {"32 below the feet", -32, 100, true},
		    {"further below", -33, 100, false},
		    {"a dead toucher", 0, 0, false},
		};
		Load(DoorMap());
		for (const auto &c : cases)
		{
			AActor *toucher = Spawn("HurtPlain", 100, 128);
			toucher->Height = 56;
			toucher->health = c.toucherHealth;
			AActor *thing = Spawn("TouchCounter", 100, 128);
			thing->pos.Z = toucher->pos.Z + c.thingZ;
			TouchSpecialThing(thing, toucher);
			EXPECT_EQ(*static_cast<int *>(thing->GetScriptVariable(FName("touches"), nullptr)),
			          c.touched ? 1 : 0)
			    << c.what;
			toucher->Destroy();
			thing->Destroy();
		}
	}
} // namespace
