// TryMove and CheckMove on small text maps loaded by the real loader: two rooms side by side
// sharing a two-sided wall, with the wall's flags and the second room's floor varied per case;
// and the `ffcf` trace of a body's floor search there.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "simulation/records/actor.h"
#include "simulation/actors/actormove.h"
#include "blockmaptest_helpers.h"
#include "framework/console/dispatch.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "movetest_helpers.h"
#include "simulation/records/levellocals.h"
#include "maptest_helpers.h"
#include "objtest_env.h"
#include "simulation/records/player.h"
#include "simulation/actors/positioncheck.h"
#include "testfiles.h"

namespace
{
	using blockmaptest::PlaceActor;
	using movetest::FMoveMap;

	// Room 0 is x 0..128 at floor 0, room 1 is x 128..256 at `floor`; both 128 deep, ceiling
	// 128. Line 0 is the shared wall, its front in room 0, carrying `wallKeys`.
	std::string TwoRooms(double floor, const std::string &wallKeys)
	{
		std::string text = "namespace = \"Korva\";\n";
		for (int x : {0, 128, 256})
			text += "vertex { x = " + std::to_string(x) + ".0; y = 0.0; } vertex { x = " + std::to_string(x) +
			        ".0; y = 128.0; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		        "\"FLAT\"; }\n";
		text += "sector { heightfloor = " + std::to_string(int(floor)) +
		        "; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = \"FLAT\"; }\n";
		text += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		for (int i = 0; i < 6; i++)
			text += "sidedef { sector = " + std::to_string(i < 3 ? 0 : 1) + "; texturemiddle = \"WALL\"; }\n";
		text +=
		    "linedef { v1 = 3; v2 = 2; sidefront = 0; sideback = 1; twosided = true; " + wallKeys + " }\n";
		// Room 0: bottom, left, top; room 1: bottom, right, top.
		text += "linedef { v1 = 2; v2 = 0; sidefront = 2; blocking = true; }\n";
		text += "linedef { v1 = 0; v2 = 1; sidefront = 3; blocking = true; }\n";
		text += "linedef { v1 = 1; v2 = 3; sidefront = 4; blocking = true; }\n";
		text += "linedef { v1 = 4; v2 = 2; sidefront = 5; blocking = true; }\n";
		text += "linedef { v1 = 5; v2 = 4; sidefront = 6; blocking = true; }\n";
		text += "linedef { v1 = 3; v2 = 5; sidefront = 7; blocking = true; }\n";
		return text;
	}

	// Across the wall: from room 0 to a point of room 1 whose box lies in room 1 alone.
	const DVector2 From(100, 64), Across(150, 64);

	TEST(TryMove, AStepOf24IsClimbedAndOneOf25Refused)
	{
		for (const auto &[floor, climbs] : {std::pair{24.0, true}, std::pair{25.0, false}})
		{
			FMoveMap map(TwoRooms(floor, ""));
			AActor *mover = map.Monster(From.X, From.Y);
			EXPECT_EQ(mover->TryMove(Across, 0), climbs) << floor;
			EXPECT_EQ(mover->pos.X, climbs ? Across.X : From.X);
			// The vertical move lifts it onto the step.
			EXPECT_EQ(mover->pos.Z, 0);
			EXPECT_EQ(mover->floorz, climbs ? floor : 0);
			EXPECT_FALSE(mover->flags6 & AF6_INTRYMOVE);
		}
	}

	TEST(TryMove, ALedgeIsRefusedAtDropoff0AndWalkedOffAt2WithTheTargetBelow)
	{
		FMoveMap map(TwoRooms(-40, ""));
		AActor *mover = map.Monster(From.X, From.Y);
		// Straddling the wall: the floor is still 0, the drop-off 40 below.
		const DVector2 edge(130, 64);
		EXPECT_FALSE(mover->TryMove(edge, 0));
		EXPECT_EQ(mover->pos.X, From.X);
		EXPECT_FALSE(mover->TryMove(edge, 2)) << "without a target at the foot";
		AActor *target = map.Actor(200, 64);
		EXPECT_EQ(target->pos.Z, -40);
		mover->target = target;
		EXPECT_TRUE(mover->TryMove(edge, 2));
		EXPECT_EQ(mover->dropoffz, -40);
		EXPECT_TRUE(mover->TryMove(DVector2(100, 64), 0)) << "back onto the high floor";
		mover->flags |= AF1_DROPOFF;
		mover->target = nullptr;
		EXPECT_TRUE(mover->TryMove(edge, 0)) << "DROPOFF walks off";
	}

	// TELEPORT lifts the step rule alone: a ledge still holds the mover back.
	TEST(TryMove, ATeleportingMoverClimbsAnyStepButStillStopsAtALedge)
	{
		// Onto a step of 40 in the next room; up to the edge of a drop of 40 (straddling the wall).
		for (const auto &[floor, to, moves] :
		     {std::tuple{40.0, Across, true}, std::tuple{-40.0, DVector2(130, 64), false}})
		{
			FMoveMap map(TwoRooms(floor, ""));
			AActor *mover = map.Monster(From.X, From.Y);
			mover->flags |= AF1_TELEPORT;
			EXPECT_EQ(mover->TryMove(to, 0), moves) << floor;
			EXPECT_EQ(mover->pos.X, moves ? to.X : From.X) << floor;
		}
	}

	TEST(TryMove, RailingsRaiseTheFloorBy32AndCompatRailingOnlyFromTheLowSide)
	{
		{
			FMoveMap map(TwoRooms(0, "jumpover = true;"));
			AActor *mover = map.Monster(From.X, From.Y);
			const DVector2 onLine(128, 64);
			// Dropoff 1: the raised floor would otherwise be a drop-off of 32 for a monster.
			EXPECT_FALSE(mover->TryMove(onLine, 1));
			mover->MaxStepHeight = 32;
			EXPECT_TRUE(mover->TryMove(onLine, 1));
			EXPECT_EQ(mover->floorz, 32);
		}
		{
			FMoveMap map(TwoRooms(8, "jumpover = true;"));
			AActor *mover = map.Monster(From.X, From.Y);
			const DVector2 onLine(128, 64);
			EXPECT_FALSE(mover->TryMove(onLine, 1)) << "40 above the feet";
			map->compatflags2 |= 0x400; // compat_railing
			EXPECT_TRUE(mover->TryMove(onLine, 1)) << "the raised floor is not the mover's own";
			EXPECT_EQ(mover->floorz, 8);
		}
	}

	enum EMoverKind
	{
		Monster,
		Player,
		AsPlayer, // a monster with BLOCKASPLAYER
		Floater,
		Missile,
	};

	TEST(TryMove, EachBlockingFlagStopsItsMovers)
	{
		struct FCase
		{
			const char *keys;
			bool blocks[5]; // monster, player, as-player, floater, missile
		};
		const FCase cases[] = {
		    {"", {false, false, false, false, false}},
		    {"blocking = true;", {true, true, true, true, false}},
		    {"blockmonsters = true;", {true, false, true, true, false}},
		    {"blocklandmonsters = true;", {true, false, true, false, false}},
		    {"blockplayers = true;", {false, true, true, false, false}},
		    {"blockfloaters = true;", {false, false, false, true, false}},
		    {"blockprojectiles = true;", {false, false, false, false, true}},
		    {"blockeverything = true;", {true, true, true, true, true}},
		};
		for (const FCase &c : cases)
			for (int kind = Monster; kind <= Missile; kind++)
			{
				FMoveMap map(TwoRooms(0, c.keys));
				AActor *mover = map.Monster(From.X, From.Y);
				if (kind == Player)
				{
					// A player's pawn passes monster-blocking lines by the flag its class has.
					mover->player = &players[0];
					mover->flags3 |= AF3_NOBLOCKMONST;
				}
				if (kind == AsPlayer) mover->flags8 |= AF8_BLOCKASPLAYER;
				if (kind == Floater) mover->flags |= AF1_FLOAT | AF1_NOGRAVITY;
				if (kind == Missile)
				{
					mover->flags = (mover->flags & ~AF1_SOLID) | AF1_MISSILE | AF1_NOGRAVITY;
					mover->flags3 &= ~AF3_ISMONSTER;
				}
				const DVector2 onLine(128, 64);
				EXPECT_EQ(!mover->TryMove(onLine, 0), c.blocks[kind]) << c.keys << " mover kind " << kind;
				if (c.blocks[kind])
				{
					EXPECT_EQ(mover->BlockingLine, &map->lines[0]) << c.keys;
				}
			}
	}

	TEST(TryMove, CompatNoMbf21LiftsTheNewFlagsOnDoomFormatMapsOnly)
	{
		for (const char *keys : {"blocklandmonsters = true;", "blockplayers = true;"})
		{
			FMoveMap map(TwoRooms(0, keys));
			AActor *mover = map.Monster(From.X, From.Y);
			mover->flags8 |= AF8_BLOCKASPLAYER;
			map->compatflags2 |= 0x4000; // compat_nombf21
			EXPECT_FALSE(mover->CheckPosition(DVector2(128, 64))) << keys << " on a text map";
			map->maptype = MAPTYPE_DOOM;
			EXPECT_TRUE(mover->CheckPosition(DVector2(128, 64))) << keys << " on a Doom-format map";
		}
	}

	TEST(TryMove, MissilesClimbNoStepUnlessStepMissileOrFloorHugger)
	{
		for (const auto &[flags6, flags3, climbs] :
		     {std::tuple{0u, 0u, false}, std::tuple{uint32_t(AF6_STEPMISSILE), 0u, true},
		      std::tuple{0u, uint32_t(AF3_FLOORHUGGER), true}})
		{
			FMoveMap map(TwoRooms(8, ""));
			AActor *missile = map.Actor(From.X, From.Y, 8, 8);
			missile->flags |= AF1_MISSILE | AF1_NOGRAVITY;
			missile->flags6 |= flags6;
			missile->flags3 |= flags3;
			missile->Vel.Z = -2;
			EXPECT_EQ(missile->TryMove(Across, 0), climbs) << flags6 << " " << flags3;
			if (climbs)
			{
				EXPECT_EQ(missile->pos.Z, 8);
			}
			if (flags6 & AF6_STEPMISSILE)
			{
				EXPECT_EQ(missile->Vel.Z, 0) << "landing on the step";
			}
		}
	}

	// A stepping missile that bounces on floors bounces off the step it lands on.
	TEST(TryMove, ABouncingStepMissileBouncesOffTheStep)
	{
		FMoveMap map(TwoRooms(8, ""));
		AActor *missile = map.Actor(From.X, From.Y, 8, 8);
		missile->flags |= AF1_MISSILE | AF1_NOGRAVITY;
		missile->flags6 |= AF6_STEPMISSILE;
		missile->BounceFlags |= ABF_BOUNCEONFLOORS;
		missile->bouncefactor = 0.5;
		missile->Vel.Z = -2;
		EXPECT_TRUE(missile->TryMove(Across, 0));
		EXPECT_EQ(missile->pos.Z, 8);
		EXPECT_GT(missile->Vel.Z, 0) << "off the step";
	}

	TEST(TryMove, ACanPassPlayerStepsOntoA16UnitBox)
	{
		for (bool canpass : {false, true})
		{
			FMoveMap map(TwoRooms(0, ""));
			AActor *box = map.Actor(150, 64, 16, 16);
			box->flags |= AF1_SOLID;
			AActor *pawn = map.Monster(100, 64);
			pawn->player = &players[0];
			if (canpass) pawn->flags2 |= AF2_CANPASS;
			FCheckPosition tm;
			EXPECT_FALSE(pawn->CheckPosition(DVector2(130, 64), tm));
			EXPECT_EQ(pawn->BlockingMobj, box);
			EXPECT_EQ(pawn->TryMove(DVector2(130, 64), 0), canpass);
			EXPECT_EQ(pawn->pos.X, canpass ? 130 : 100);
		}
	}

	// What a move hands to the line's special, heard where the special would start: the event
	// handlers' say before a special runs, which stops it. The line takes every kind of crossing
	// and pushing from its front side only, so what is heard is the kind and side the move gave.
	struct FActivation
	{
		int line, kind;
		AActor *actor;
		bool operator==(const FActivation &) const = default;
	};
	std::vector<FActivation> Activations;
	const std::string TakesEveryKindFromTheFront =
	    " playercross = true; monstercross = true; anycross = true;"
	    " missilecross = true; playerpush = true; monsterpush = true;"
	    " monsteractivate = true; firstsideonly = true;"
	    " repeatspecial = true;";
	struct FRecordActivations : FNullEventHandlerService
	{
		FRecordActivations()
		{
			Activations.clear();
			EventHandlerService.Install(this);
		}
		~FRecordActivations() { EventHandlerService.Install(nullptr); }
		void WorldLinePreActivated(FLevelLocals *, Line *line, AActor *activator, int type,
		                           bool *shouldActivate) override
		{
			Activations.push_back({line->Index(), type, activator});
			*shouldActivate = false;
		}
	};

	TEST(TryMove, CrossedSpecialLinesFireOnceWithTheKindOfTheMover)
	{
		struct FCase
		{
			int special;
			bool player;
			uint32_t flags2;
			int kind;
		};
		const FCase cases[] = {
		    {80, true, 0, SPAC_Cross},
		    {80, false, 0, SPAC_AnyCross},
		    {80, false, AF2_ACTIVATEMCROSS, SPAC_MCross},
		    {80, false, AF2_ACTIVATEPCROSS, SPAC_PCross},
		    {70, false, 0, SPAC_MCross},  // Teleport
		    {215, false, 0, SPAC_MCross}, // Teleport_Line
		};
		for (const FCase &c : cases)
		{
			FMoveMap map(
			    TwoRooms(0, "special = " + std::to_string(c.special) + ";" + TakesEveryKindFromTheFront));
			FRecordActivations record;
			AActor *mover = map.Monster(120, 64);
			if (c.player) mover->player = &players[0];
			mover->flags2 |= c.flags2;
			ASSERT_TRUE(mover->TryMove(DVector2(126, 64), 0));
			EXPECT_TRUE(Activations.empty()) << "touching is not crossing";
			ASSERT_TRUE(mover->TryMove(DVector2(132, 64), 0));
			ASSERT_TRUE(mover->TryMove(DVector2(138, 64), 0));
			EXPECT_EQ(Activations, (std::vector<FActivation>{{0, c.kind, mover}})) << c.special;
			// Back over (the back side takes nothing), then over again from the front.
			ASSERT_TRUE(mover->TryMove(DVector2(120, 64), 0));
			Activations.clear();
			mover->flags6 |= AF6_NOTRIGGER;
			ASSERT_TRUE(mover->TryMove(DVector2(138, 64), 0));
			EXPECT_TRUE(Activations.empty()) << "NOTRIGGER";
		}
	}

	TEST(TryMove, PushingAWallActivatesItsPushSpecialWithCanPushWalls)
	{
		// A one-sided wall with a special: room 0's left wall is line 2.
		std::string text = TwoRooms(0, "");
		const std::string left = "linedef { v1 = 0; v2 = 1; sidefront = 3; blocking = true; }";
		text.replace(text.find(left), left.size(),
		             "linedef { v1 = 0; v2 = 1; sidefront = 3; special = 80;" + TakesEveryKindFromTheFront +
		                 " }");
		FMoveMap map(text);
		FRecordActivations record;
		AActor *mover = map.Monster(40, 64);
		EXPECT_FALSE(mover->TryMove(DVector2(10, 64), 0));
		EXPECT_TRUE(Activations.empty());
		mover->flags2 |= AF2_CANPUSHWALLS;
		EXPECT_FALSE(mover->TryMove(DVector2(10, 64), 0));
		EXPECT_EQ(Activations, (std::vector<FActivation>{{2, SPAC_Push, mover}}));
	}

	TEST(CheckMove, IgnoreActorsSucceedsOnASpotTakenOnlyByAnActor)
	{
		FMoveMap map(TwoRooms(0, ""));
		AActor *other = map.Monster(150, 64);
		AActor *mover = map.Monster(100, 64);
		EXPECT_FALSE(mover->CheckMove(DVector2(140, 64)));
		EXPECT_TRUE(mover->CheckMove(DVector2(140, 64), IgnoreActors));
		EXPECT_EQ(mover->pos.X, 100) << "CheckMove does not move";
		EXPECT_FALSE(mover->CheckMove(DVector2(245, 64), IgnoreActors)) << "a wall still blocks";
		(void)other;
	}

	// The floor search of the first player's body, traced once: the planes it starts from, the
	// wall its box touches and the raised floor it takes from the room beyond.
	TEST(FfcfCommand, TracesTheFirstPlayersFloorSearchOnce)
	{
		FMoveMap map(TwoRooms(16, ""));
		AActor *body = map.Actor(120, 64);
		AActor *const previous = players[0].mo;
		const int previousState = gamestate;
		players[0].mo = body;
		gamestate = GameState_Level; // during start-up the command would wait for its end
		std::string traced;
		{
			maptest::PrintCapture capture;
			C_DoCommand("ffcf");
			traced = capture.Output();
		}
		players[0].mo = previous;
		gamestate = previousState;
		EXPECT_EQ(traced.find("Starting with ceilingz = 128.000000, floorz = "), 0u) << traced;
		EXPECT_NE(traced.find("Hit line 0 at position 120.000000,64.000000, group "), std::string::npos)
		    << traced;
		EXPECT_NE(traced.find("Adjust floorz to 16.000000\n"), std::string::npos) << traced;
		EXPECT_EQ(body->floorz, 16);

		// The trace was for that one call: the next search is silent.
		maptest::PrintCapture capture;
		body->FindFloorCeiling();
		EXPECT_EQ(capture.Output(), "");
	}
} // namespace
