// Destructible lines and sector parts on a text map built here: damage, the activations it
// fires, health groups whose members all follow a hit, the groups built at load with their
// warnings, and the hitscan rules for walls and planes.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "destructible.h"
#include "healthgroup.h"
#include "levellocals.h"
#include "linetrace.h"
#include "maptest_helpers.h"
#include "movetest_helpers.h"

namespace
{
	// Filled by position in the tests, so the field order matters: {50, 0, "deathspecial", 112, 5,
	// 200} is health 50, no group, then the activation, the special and its two arguments. An
	// empty {} gives a plain wall without health.
	struct FLineSpec
	{
		int health = 0, group = 0;
		// Written into the map as a key, so it must be spelled as the map format spells it. ""
		// writes no key; null is not allowed, since Fixture reads the first character.
		const char *activation = ""; // "damagespecial" or "deathspecial"
		int special = 0, arg0 = 0, arg1 = 0;
	};

	// Sector 0, the room (id 7, light 160), holds sector 1, an inner square (id 5, light 100);
	// lines 0-3 are the room's walls, 4-7 the inner square's two-sided edges, front facing the room.
	std::string Fixture(const FLineSpec (&walls)[4], const std::string &innerKeys = "",
	                    const std::string &roomKeys = "")
	{
		// The extra keys are pasted inside the sector blocks as they stand, so each needs its own
		// closing semicolon. The inner square's floor at 32 and ceiling at 200 stand inside the
		// room's 0 to 256, which gives its edges both a lower and an upper tier.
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
		// One pair per inner edge, after the four wall sides: edge i has its front at side 4 + 2i
		// and its back at 5 + 2i, so edge 3 uses 10 and 11. The linedefs below count on this
		// order.
		for (int i = 0; i < 4; i++)
			map += "sidedef { sector = 0; } sidedef { sector = 1; }\n";
		// A line's front is on its right. Walking the walls clockwise turns their fronts into the
		// room.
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
		// Walked the other way round from the walls, so that the fronts look out of the square:
		// edge 0 runs down from (128, 256) to (128, 128) with the room on its right.
		const int inner[4][2] = {{5, 4}, {4, 7}, {7, 6}, {6, 5}};
		for (int i = 0; i < 4; i++)
			map += "linedef { v1 = " + std::to_string(inner[i][0]) + "; v2 = " + std::to_string(inner[i][1]) +
			       "; sidefront = " + std::to_string(4 + 2 * i) +
			       "; sideback = " + std::to_string(5 + 2 * i) + "; twosided = true; }\n";
		return map;
	}

	// Takes a sector id and a light level: arguments 5 and 50 set the inner square's light to 50.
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
		// The level belongs to the map object, so this pointer is good only while `map` lives.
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
		// A group at 0 can be raised again, and the change travels from line to sector as well as
		// from sector to line.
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
		// Still the light the fixture gave: damage that leaves health, here 50 - 20 = 30, does not
		// set off a death activation.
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
		// Loading the map has built the groups already; they are built again here so that the
		// warnings fall inside the capture, which must exist first. The expected numbers also need
		// the members to keep their own starting health after the first pass.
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
		// An octal escape ends after three digits, so the F is a character of its own; a
		// hexadecimal escape would swallow it.
		EXPECT_NE(out.find("\034FHealth group 3 is using the highest found health value of 150"),
		          std::string::npos)
		    << out;
		EXPECT_EQ(level->FindHealthGroup(3)->health, 150);
		// A number among the explosion keys of ungrouped parts makes no group.
		EXPECT_EQ(level->FindHealthGroup(0x20000000), nullptr);
		EXPECT_NE(out.find("line 2 has health group 536870912"), std::string::npos) << out;
		// The refused group number does not protect the line: it takes damage alone, 80 - 30 = 50.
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
		// The fixture writes no health for the inner edges, so it is set after loading, outside
		// any group.
		edge->health = 20;

		// The trace is filled in by hand instead of being shot. Height 220 lies between the inner
		// ceiling at 200 and the room's at 256, on the upper tier of the edge at x = 128. Seen
		// from side 0 the sector behind is the inner one, so its ceiling and the edge each lose
		// 15, and its floor nothing.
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

		// The copy keeps the edge, already down to 5, so the same 15 stops at 0. From side 1 the
		// sector behind is the room, whose floor goes from 40 to 25.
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
		// Counted from a full 100: the lower-tier shot went to the room's floor, not this one.
		EXPECT_EQ(level->sectors[1].healthfloor, 90);

		// The horizon special makes a line invulnerable from both sides.
		level->lines[0].special = 9;
		// Health is given so that the special alone can explain the missing damage; otherwise 5
		// would be left.
		level->lines[0].health = 10;
		FTraceResults wall;
		wall.HitType = TRACE_HitWall;
		wall.HitLine = &level->lines[0];
		FDestructible::GeometryLineAttack(wall, nullptr, 5, kNone);
		EXPECT_EQ(level->lines[0].health, 10);
		EXPECT_FALSE(FDestructible::CheckLinedefVulnerable(&level->lines[1], 1)) << "a one-sided line's back";
		// The room has a health key for its floor alone, so a part can count as vulnerable without
		// having any health.
		EXPECT_TRUE(FDestructible::CheckSectorVulnerable(&level->sectors[0], 2));
	}
} // namespace
