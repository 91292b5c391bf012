// Destructible lines and sector parts on a text map built here: damage, the activations it
// fires, health groups whose members all follow a hit, the groups built at load with their
// warnings, and the hitscan rules for walls and planes.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "framework/console/cvars.h"
#include "simulation/actors/destructible.h"
#include "game/gameserializer.h"
#include "simulation/records/healthgroup.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/linetrace.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"
#include "nametextures.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	struct FLineSpec
	{
		int health = 0, group = 0;
		const char *activation = ""; // "damagespecial" or "deathspecial"
		int special = 0, arg0 = 0, arg1 = 0;
	};

	// Sector 0, the room (id 7, light 160), holds sector 1, an inner square (id 5, light 100);
	// lines 0-3 are the room's walls, 4-7 the inner square's two-sided edges, front facing the room.
	std::string Fixture(const FLineSpec (&walls)[4], const std::string &innerKeys = "",
	                    const std::string &roomKeys = "")
	{
		std::string map = "namespace = \"Korva\";\n"
		                  "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                  "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                  "vertex { x = 128.0; y = 128.0; } vertex { x = 128.0; y = 256.0; }\n"
		                  "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 128.0; }\n"
		                  "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; lightlevel = 160; id = 7; " +
		                  roomKeys +
		                  " }\n"
		                  "sector { heightfloor = 32; heightceiling = 200; texturefloor = \"FLAT\"; "
		                  "textureceiling = \"FLAT\"; lightlevel = 100; id = 5; " +
		                  innerKeys + " }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n";
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		const int outer[4][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}};
		for (int i = 0; i < 4; i++)
		{
			const FLineSpec &w = walls[i];
			map += "linedef { v1 = " + std::to_string(outer[i][0]) + "; v2 = " + std::to_string(outer[i][1]) +
			       "; sidefront = " + std::to_string(i) +
			       "; blocking = true; health = " + std::to_string(w.health) +
			       "; healthgroup = " + std::to_string(w.group) + "; special = " + std::to_string(w.special) +
			       "; arg0 = " + std::to_string(w.arg0) + "; arg1 = " + std::to_string(w.arg1) + ";" +
			       (*w.activation ? std::string(" ") + w.activation + " = true;" : std::string()) + " }\n";
		}
		const int inner[4][2] = {{5, 4}, {4, 7}, {7, 6}, {6, 5}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(inner[i][0]) + "; v2 = " + std::to_string(inner[i][1]) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true; }\n";
		return map;
	}

	constexpr int kLightChangeToValue = 112;
	const FName kNone = NAME_None;

	TEST(DestructibleGeometry, GroupedLinesAllFollowAHitAndEachFiresItsOwnActivation)
	{
		// Line 0 lights the inner square, line 1 the room; the inner floor shares their group.
		const FLineSpec walls[4] = {{100, 1, "damagespecial", kLightChangeToValue, 5, 50},
		                            {100, 1, "damagespecial", kLightChangeToValue, 7, 70},
		                            {},
		                            {}};
		movetest::FMoveMap map(Fixture(walls, "healthfloor = 100; healthfloorgroup = 1;"));
		FLevelLocals *level = map.operator->();
		FHealthGroup *group = level->FindHealthGroup(1);
		ASSERT_NE(group, nullptr);
		EXPECT_EQ(group->lines.Size(), 2u);
		EXPECT_EQ(group->sectors.Size(), 1u);

		FDestructible::DamageLinedef(&level->lines[0], nullptr, 30, kNone, 0, DVector3(0, 100, 16), false);
		EXPECT_EQ(level->lines[0].health, 70);
		EXPECT_EQ(level->lines[1].health, 70);
		EXPECT_EQ(level->sectors[1].healthfloor, 70);
		EXPECT_EQ(group->health, 70);
		EXPECT_EQ(level->sectors[1].lightlevel, 50);
		EXPECT_EQ(level->sectors[0].lightlevel, 70);
		EXPECT_EQ(Line_GetHealth(&level->lines[1]), 70);

		// A negative or zero damage does nothing at all.
		FDestructible::DamageSector(&level->sectors[1], nullptr, -5, kNone, SECTOR_FLOOR, DVector3(), false);
		EXPECT_EQ(group->health, 70);
		// A part that is no part does nothing either.
		FDestructible::DamageSector(&level->sectors[1], nullptr, 5, kNone, 3, DVector3(), false);
		EXPECT_EQ(Sector_GetHealth(&level->sectors[1], 3), 0);
		EXPECT_EQ(group->health, 70);

		// Setting one member's health sets the whole group's, never below 0.
		Sector_SetHealth(&level->sectors[1], SECTOR_FLOOR, -20);
		EXPECT_EQ(level->lines[0].health, 0);
		EXPECT_EQ(level->lines[1].health, 0);
		Line_SetHealth(&level->lines[1], 40);
		EXPECT_EQ(level->sectors[1].healthfloor, 40);
		EXPECT_EQ(Sector_GetHealth(&level->sectors[1], SECTOR_FLOOR), 40);
	}

	TEST(DestructibleGeometry, ADeathOnlyLineFiresOnceWhenItsHealthReachesZero)
	{
		const FLineSpec walls[4] = {{50, 0, "deathspecial", kLightChangeToValue, 5, 200}, {}, {}, {}};
		movetest::FMoveMap map(Fixture(walls));
		FLevelLocals *level = map.operator->();
		Line *line = &level->lines[0];
		FDestructible::DamageLinedef(line, nullptr, 20, kNone, 0, DVector3(0, 100, 16), false);
		EXPECT_EQ(line->health, 30);
		EXPECT_EQ(level->sectors[1].lightlevel, 100);
		FDestructible::DamageLinedef(line, nullptr, INT_MAX, kNone, 0, DVector3(0, 100, 16), false);
		EXPECT_EQ(line->health, 0) << "a huge hit stops at 0";
		EXPECT_EQ(level->sectors[1].lightlevel, 200);
		EXPECT_EQ(line->special, 0) << "a special that does not repeat is spent";
	}

	TEST(DestructibleGeometry, GroupsWithMixedStartingHealthTakeTheHighestAndSayWhich)
	{
		const FLineSpec walls[4] = {{100, 3}, {150, 3}, {80, 0x20000000}, {}};
		movetest::FMoveMap map(Fixture(walls, "healthceiling = 60; healthceilinggroup = 3;"));
		FLevelLocals *level = map.operator->();
		maptest::PrintCapture capture;
		level->InitHealthGroups();
		const std::string out = capture.Output();
		EXPECT_NE(
		    out.find(
		        "\034GWarning: line 1 in health group 3 has different starting health (line health = 150, "
		        "group health = 100)\n"),
		    std::string::npos)
		    << out;
		EXPECT_NE(
		    out.find(
		        "\034GWarning: sector ceiling 1 in health group 3 has different starting health (ceiling "
		        "health = 60, group health = 150)\n"),
		    std::string::npos)
		    << out;
		EXPECT_NE(out.find("\034FHealth group 3 is using the highest found health value of 150"),
		          std::string::npos)
		    << out;
		EXPECT_EQ(level->FindHealthGroup(3)->health, 150);
		// A number among the explosion keys of ungrouped parts makes no group.
		EXPECT_EQ(level->FindHealthGroup(0x20000000), nullptr);
		EXPECT_NE(out.find("line 2 has health group 536870912"), std::string::npos) << out;
		FDestructible::DamageLinedef(&level->lines[2], nullptr, 30, kNone, 0, DVector3(), false);
		EXPECT_EQ(level->lines[2].health, 50);
	}

	TEST(DestructibleGeometry, HitscansDamageTheWallTheFacingPlaneAndTheSectorBehindATier)
	{
		const FLineSpec walls[4] = {{}, {}, {}, {}};
		movetest::FMoveMap map(
		    Fixture(walls, "healthceiling = 100; healthfloor = 100;", "healthfloor = 40;"));
		FLevelLocals *level = map.operator->();
		Line *edge = &level->lines[4];
		edge->health = 20;

		FTraceResults upper;
		upper.HitType = TRACE_HitWall;
		upper.Tier = TIER_Upper;
		upper.HitLine = edge;
		upper.Side = 0;
		upper.HitSector = &level->sectors[0];
		upper.HitPos = DVector3(128, 200, 220);
		FDestructible::GeometryLineAttack(upper, nullptr, 15, kNone);
		EXPECT_EQ(level->sectors[1].healthceiling, 85);
		EXPECT_EQ(level->sectors[1].healthfloor, 100);
		EXPECT_EQ(edge->health, 5);

		FTraceResults lower = upper;
		lower.Tier = TIER_Lower;
		lower.Side = 1; // from inside: there is no floor behind it to hit but the room's
		FDestructible::GeometryLineAttack(lower, nullptr, 15, kNone);
		EXPECT_EQ(level->sectors[0].healthfloor, 25);
		EXPECT_EQ(edge->health, 0);

		FTraceResults floor;
		floor.HitType = TRACE_HitFloor;
		floor.HitSector = &level->sectors[1];
		floor.HitPos = DVector3(200, 200, 32);
		FDestructible::GeometryLineAttack(floor, nullptr, 10, kNone);
		EXPECT_EQ(level->sectors[1].healthfloor, 90);

		// The horizon special makes a line invulnerable from both sides.
		level->lines[0].special = 9;
		level->lines[0].health = 10;
		FTraceResults wall;
		wall.HitType = TRACE_HitWall;
		wall.HitLine = &level->lines[0];
		FDestructible::GeometryLineAttack(wall, nullptr, 5, kNone);
		EXPECT_EQ(level->lines[0].health, 10);
		EXPECT_FALSE(FDestructible::CheckLinedefVulnerable(&level->lines[1], 1)) << "a one-sided line's back";
		EXPECT_TRUE(FDestructible::CheckSectorVulnerable(&level->sectors[0], 2));
	}
	// Counts the geometry events and halves the damage of the ones it sees.
	struct FHalvingHandlers : FNullEventHandlerService
	{
		int sectorEvents = 0, lineEvents = 0;
		int WorldSectorDamaged(FLevelLocals *, Sector *, AActor *, int damage, FName, int, double, double,
		                       double, bool) override
		{
			sectorEvents++;
			return damage / 2;
		}
		int WorldLineDamaged(FLevelLocals *, Line *, AActor *, int damage, FName, int, double, double, double,
		                     bool) override
		{
			lineEvents++;
			return damage == 7 ? -1 : damage / 2;
		}
		bool HearsGeometryDamage(FLevelLocals *) override { return true; }
	};

	struct FHandlersInstalled
	{
		explicit FHandlersInstalled(FEventHandlerService *h) { EventHandlerService.Install(h); }
		~FHandlersInstalled() { EventHandlerService.Install(nullptr); }
	};

	TEST(DestructibleGeometry, HandlersSeeOnlyTheMemberHitAndMayChangeOrCancelItsDamage)
	{
		const FLineSpec walls[4] = {{100, 1}, {100, 1}, {}, {}};
		movetest::FMoveMap map(Fixture(walls, "healthfloor = 100; healthfloorgroup = 1;"));
		FLevelLocals *level = map.operator->();
		FHalvingHandlers handlers;
		FHandlersInstalled installed(&handlers);
		FDestructible::DamageLinedef(&level->lines[0], nullptr, 30, kNone, 0, DVector3(0, 100, 16), false);
		EXPECT_EQ(handlers.lineEvents, 1);
		EXPECT_EQ(handlers.sectorEvents, 0);
		EXPECT_EQ(level->lines[1].health, 85);
		EXPECT_EQ(level->sectors[1].healthfloor, 85);
		FDestructible::DamageLinedef(&level->lines[1], nullptr, 7, kNone, 0, DVector3(), false);
		EXPECT_EQ(level->lines[1].health, 85) << "a negative answer cancels the hit";
		FDestructible::DamageSector(&level->sectors[1], nullptr, 20, kNone, SECTOR_FLOOR, DVector3(), false);
		EXPECT_EQ(handlers.sectorEvents, 1);
		EXPECT_EQ(level->lines[0].health, 75);
	}

	// A bomb standing at (x, y, z) of the fixture.
	AActor *Bomb(movetest::FMoveMap &map, double x, double y, double z)
	{
		AActor *bomb = map.Actor(x, y, 10, 10);
		bomb->pos.Z = z;
		return bomb;
	}

	TEST(DestructibleGeometry, AnExplosionHitsAGroupOnceFromItsNearestMember)
	{
		// Lines 0 (x = 0) and 1 (y = 512) share a group; the bomb is 40 units from line 0 and 112
		// from line 1, so the group takes 100 x (1 - 40/128) once, not a second blow from line 1.
		const FLineSpec walls[4] = {{100, 1}, {100, 1}, {}, {}};
		movetest::FMoveMap map(Fixture(walls));
		FLevelLocals *level = map.operator->();
		AActor *bomb = Bomb(map, 40, 400, 32);
		FDestructible::GeometryRadiusAttack(bomb, nullptr, 100, 128, kNone, 0);
		EXPECT_EQ(level->lines[0].health, 32);
		EXPECT_EQ(level->lines[1].health, 32);
		EXPECT_EQ(level->FindHealthGroup(1)->health, 32);
	}

	TEST(DestructibleGeometry, AnExplosionDamagesItsOwnSectorsPlanesByTheirDistance)
	{
		struct FCase
		{
			double z, full;
			int floor, ceiling;
		};
		// Floor at 0, ceiling at 256, reach 128: the nearer plane takes more; within the
		// full-damage distance a plane takes it all; past the reach nothing.
		const FCase cases[] = {
		    {32, 0, 100 - 75, 100},
		    {192, 0, 100, 100 - 50},
		    {32, 40, 0, 100},
		    {128, 0, 100, 100},
		};
		for (const FCase &c : cases)
		{
			const FLineSpec walls[4] = {{}, {}, {}, {}};
			movetest::FMoveMap map(Fixture(walls, "", "healthfloor = 100; healthceiling = 100;"));
			FLevelLocals *level = map.operator->();
			AActor *bomb = Bomb(map, 400, 400, c.z);
			AActor *shooter = map.Actor(450, 450);
			FDestructible::GeometryRadiusAttack(bomb, shooter, 100, 128, kNone, c.full);
			EXPECT_EQ(level->sectors[0].healthfloor, c.floor) << c.z << " " << c.full;
			EXPECT_EQ(level->sectors[0].healthceiling, c.ceiling) << c.z << " " << c.full;
		}
	}

	TEST(DestructibleGeometry, AWallBehindAStepIsShelteredAndTheBlastItselfIsScaledBySplashFactor)
	{
		// Line 2 (x = 512) lies 412 units past the bomb, across the inner square, whose floor
		// is 32 high: from 8 units up the step shelters it, from 100 up the blast reaches it.
		struct FCase
		{
			double z;
			bool bombIsSource;
			const char *factor;
			int health;
		};
		const FCase cases[] = {
		    {8, false, "1", 100},
		    {100, false, "1", 100 - 19},
		    {100, true, "2", 100 - 38},
		};
		for (const FCase &c : cases)
		{
			C_SetCVarFromString("splashfactor", c.factor);
			const FLineSpec walls[4] = {{}, {}, {100, 0}, {}};
			movetest::FMoveMap map(Fixture(walls));
			FLevelLocals *level = map.operator->();
			AActor *bomb = Bomb(map, 100, 192, c.z);
			AActor *shooter = map.Actor(60, 60);
			FDestructible::GeometryRadiusAttack(bomb, c.bombIsSource ? nullptr : shooter, 100, 512, kNone, 0);
			EXPECT_EQ(level->lines[2].health, c.health) << c.z;
		}
		C_SetCVarFromString("splashfactor", "1");
	}

	TEST(DestructibleGeometry, AnExplosionReachesTheStepFaceAndTheActorRadiusAttackCallsIt)
	{
		// From the room, the inner square's raised floor shows a face 32 high on its edges; the
		// bomb 24 units from the edge at x = 128 hits it there, and a wide full distance from a
		// script still gives full damage rather than a division by nothing.
		const FLineSpec walls[4] = {{}, {}, {}, {}};
		movetest::FMoveMap map(Fixture(walls, "healthfloor = 100;"));
		FLevelLocals *level = map.operator->();
		AActor *bomb = Bomb(map, 104, 192, 16);
		bomb->RadiusAttack(nullptr, 64, 128, kNone, 0, 0, NAME_None);
		EXPECT_EQ(level->sectors[1].healthfloor, 100 - 52);
		FDestructible::GeometryRadiusAttack(bomb, nullptr, 10, 128, kNone, 1000);
		EXPECT_EQ(level->sectors[1].healthfloor, 100 - 52 - 10);
		FDestructible::GeometryRadiusAttack(bomb, nullptr, 10, 128, kNone,
		                                    std::numeric_limits<double>::infinity());
		EXPECT_EQ(level->sectors[1].healthfloor, 100 - 52 - 20);
		FDestructible::GeometryRadiusAttack(nullptr, nullptr, 10, 128, kNone, 0);
		FDestructible::GeometryRadiusAttack(bomb, nullptr, 10, std::numeric_limits<double>::quiet_NaN(),
		                                    kNone, 0);
		EXPECT_EQ(level->sectors[1].healthfloor, 100 - 52 - 20);
	}
	// Records the damage of every line event, passing it on unchanged.
	struct FLineDamageRecorder : FNullEventHandlerService
	{
		std::vector<std::pair<int, int>> lineDamage; // line index, damage
		int WorldLineDamaged(FLevelLocals *, Line *line, AActor *, int damage, FName, int, double, double,
		                     double, bool) override
		{
			lineDamage.push_back({line->Index(), damage});
			return damage;
		}
		bool HearsGeometryDamage(FLevelLocals *) override { return true; }
	};

	TEST(DestructibleGeometry, AnExplosionTellsHandlersOfTheLinesPastItsReachWithNoDamage)
	{
		// From (200, 440) with reach 128 the blockmap gives line 0 (x = 0, 200 away) and line 1
		// (y = 512, 72 away): a handler hears of both, line 0 with damage 0; without one, only line
		// 1 is touched all the same.
		for (bool heard : {true, false})
		{
			const FLineSpec walls[4] = {{100}, {100}, {100}, {100}};
			movetest::FMoveMap map(Fixture(walls));
			FLevelLocals *level = map.operator->();
			FLineDamageRecorder recorder;
			FHandlersInstalled installed(heard
			                                 ? static_cast<FEventHandlerService *>(&recorder)
			                                 : static_cast<FEventHandlerService *>(&NullEventHandlerService));
			AActor *bomb = Bomb(map, 200, 440, 32);
			FDestructible::GeometryRadiusAttack(bomb, nullptr, 100, 128, kNone, 0);
			EXPECT_EQ(level->lines[0].health, 100) << heard;
			EXPECT_EQ(level->lines[1].health, 100 - 43) << heard;
			EXPECT_EQ(level->lines[2].health, 100) << heard;
			if (!heard) continue;
			const std::vector<std::pair<int, int>> expected = {{0, 0}, {1, 43}};
			std::vector<std::pair<int, int>> seen = recorder.lineDamage;
			std::sort(seen.begin(), seen.end());
			EXPECT_EQ(seen, expected);
		}
	}

	TEST(DestructibleGeometry, ASkyCeilingIgnoresHitscansButNotExplosions)
	{
		maptest::FNameTexturesInstalled textures;
		const FLineSpec walls[4] = {{}, {}, {}, {}};
		movetest::FMoveMap map(Fixture(walls, "", "healthceiling = 100;"));
		FLevelLocals *level = map.operator->();
		Sector *room = &level->sectors[0];
		ASSERT_GT(TextureService->SkyFlat(), 0);
		room->SetTexture(SECTOR_CEILING, FTexHandle(TextureService->SkyFlat()));
		FTraceResults up;
		up.HitType = TRACE_HitCeiling;
		up.HitSector = room;
		up.HitPos = DVector3(400, 400, 256);
		FDestructible::GeometryLineAttack(up, nullptr, 30, kNone);
		EXPECT_EQ(room->healthceiling, 100);
		AActor *bomb = Bomb(map, 400, 400, 192);
		FDestructible::GeometryRadiusAttack(bomb, map.Actor(450, 450), 100, 128, kNone, 0);
		EXPECT_EQ(room->healthceiling, 50);
	}
	TEST(DestructibleGeometry, ASavedGroupHealthGoesToItsGroupAndNumbersOfNoGroupArePassedOver)
	{
		const FLineSpec walls[4] = {{100, 1}, {100, 1}, {}, {}};
		movetest::FMoveMap map(Fixture(walls));
		FLevelLocals *level = map.operator->();
		std::string saved;
		{
			FDoomSerializer arc(level);
			ASSERT_TRUE(arc.OpenWriter(false));
			SerializeHealthGroups(arc, level);
			saved = arc.GetOutput();
			arc.Close();
		}
		EXPECT_NE(saved.find("\"healthgroups\""), std::string::npos) << saved;
		const std::string text =
		    "{\"healthgroups\":[{\"id\":1,\"health\":40},{\"id\":536870912,\"health\":5},"
		    "{\"id\":-3,\"health\":7},{\"id\":77,\"health\":9},{\"health\":2}]}";
		FDoomSerializer arc(level);
		ASSERT_TRUE(arc.OpenReader(text.c_str(), text.size()));
		SerializeHealthGroups(arc, level);
		arc.Close();
		EXPECT_EQ(level->FindHealthGroup(1)->health, 40);
		EXPECT_EQ(level->FindHealthGroup(77), nullptr) << "loading makes no group";
		EXPECT_EQ(level->FindHealthGroup(0), nullptr);
		EXPECT_EQ(level->healthGroups.CountUsed(), 1u);
	}
} // namespace

namespace
{
	// A bouncing missile against the room's wall at x = 0, whose damage activation raises the
	// inner square's light by 10 each time the wall is hurt: a wall damaged twice by one hit
	// would show 120.
	TEST(DestructibleGeometry, ABouncingMissileDamagesAWallOncePerHit)
	{
		struct FCase
		{
			int wallHealth, bouncecount;
			int light;  // the inner square's light after the hit
			bool stops; // velocity and bounce count gone, the missile ended
			int bouncesLeft;
		};
		const FCase cases[] = {
		    {1000, 3, 110, true, 0},  // a damaged wall ends a counted bouncer: once, not again
		    {1000, 0, 110, false, 0}, // an endless bouncer damages it and flies on
		    {0, 3, 100, false, 2},    // a wall without health is bounced off and counted
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.wallHealth * 10 + c.bouncecount);
			const FLineSpec walls[4] = {{c.wallHealth, 0, "damagespecial", 110, 5, 10}, {}, {}, {}};
			movetest::FMoveMap map(Fixture(walls));
			FLevelLocals *level = map.operator->();
			AActor *ball = map.Actor(20, 300, 8, 8);
			ball->pos.Z = 16;
			ball->flags |= AF1_MISSILE;
			ball->BounceFlags = ABF_BOUNCEONWALLS;
			ball->bouncecount = c.bouncecount;
			ball->Damage = 1;
			ball->Vel = DVector3(-10, 0, 0);
			ball->BlockingLine = &level->lines[0];
			EXPECT_TRUE(ball->BounceWall());
			EXPECT_EQ(level->sectors[1].lightlevel, c.light);
			if (c.wallHealth > 0)
			{
				EXPECT_LT(level->lines[0].health, c.wallHealth);
				EXPECT_GE(level->lines[0].health, c.wallHealth - 8) << "one roll of 1..8";
			}
			if (c.stops)
				EXPECT_TRUE(ball->IsDestroyed() || (ball->Vel.X == 0 && ball->bouncecount == 0));
			else
			{
				EXPECT_GT(ball->Vel.X, 0) << "reflected off the wall";
				EXPECT_EQ(ball->bouncecount, c.bouncesLeft);
			}
		}
	}

	TEST(DestructibleGeometry, ABouncingMissileDamagesTheFloorItBouncesOffAndACountedOneStops)
	{
		const FLineSpec walls[4] = {{}, {}, {}, {}};
		for (const int bounces : {0, 3})
		{
			movetest::FMoveMap map(Fixture(walls, "", "healthfloor = 1000;"));
			FLevelLocals *level = map.operator->();
			AActor *ball = map.Actor(400, 400, 8, 8);
			ball->flags |= AF1_MISSILE;
			ball->BounceFlags = ABF_BOUNCEONFLOORS;
			ball->bouncecount = bounces;
			ball->bouncefactor = 1;
			ball->Damage = 1;
			ball->Vel = DVector3(0, 0, -10);
			ball->BlockingFloor = &level->sectors[0];
			ball->BouncePlane(level->sectors[0].floorplane);
			const int health = level->sectors[0].healthfloor;
			EXPECT_TRUE(health < 1000 && health >= 992) << health;
			if (bounces == 0)
				EXPECT_GT(ball->Vel.Z, 0) << "an endless bouncer comes back up";
			else
				EXPECT_TRUE(ball->IsDestroyed() || (ball->Vel.Z == 0 && ball->bouncecount == 0));
		}
	}
} // namespace
