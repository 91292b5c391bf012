// The shadow check on a small text map (two rooms with a step between them that a trace at eye
// height cannot pass), the extra result of TestMobjZ, and a blocked monster's use of the lines
// it touched, all through the natives' VM entries.
#include <gtest/gtest.h>

#include <string>

#include "simulation/records/actor.h"
#include "simulation/records/levellocals.h"
#include "movetest_helpers.h"
#include "simulation/actors/positioncheck.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

// Drives three actor natives through their VM function pointers with hand-built argument arrays,
// and compares the return slots with tables of expected values. Two functions write the maps as
// text, and each test loads one through FMoveMap, places actors on it and sets their flags or
// touched lines directly before the call. The tests of line use share CrossedSpecialLines, a list
// that lives outside the maps, so they also check that the native leaves it empty. Every test runs
// InitNativeTables before it builds a map or makes a call.
extern VMFunction *AActor_PerformShadowChecks_VMPtr;
extern VMFunction *AActor_TestMobjZ_VMPtr;
extern VMFunction *AActor_CheckMonsterUseSpecials_VMPtr;

namespace
{
	// Room A (x 0..256) and room C (x 320..576), floors 0, with the raised floor of B (128)
	// between them.
	std::string StepMap()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 320.0; y = 256.0; } vertex { x = 320.0; y = 0.0; }\n"
		       "vertex { x = 576.0; y = 256.0; } vertex { x = 576.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 128; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n" // 0: A's walls
		       "sidedef { sector = 0; }\n"                           // 1: A towards B
		       "sidedef { sector = 1; texturebottom = \"WALL\"; }\n" // 2: B towards A
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n" // 3: B's walls
		       "sidedef { sector = 1; texturebottom = \"WALL\"; }\n" // 4: B towards C
		       "sidedef { sector = 2; }\n"                           // 5: C towards B
		       "sidedef { sector = 2; texturemiddle = \"WALL\"; }\n" // 6: C's walls
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 1; sideback = 2; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 3; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 4; sideback = 5; twosided = true; }\n"
		       "linedef { v1 = 4; v2 = 6; sidefront = 6; blocking = true; }\n"
		       "linedef { v1 = 6; v2 = 7; sidefront = 6; blocking = true; }\n"
		       "linedef { v1 = 7; v2 = 5; sidefront = 6; blocking = true; }\n";
	}

	struct FShadowResult
	{
		bool blocked;
		AActor *blocker;
		// Expected values show what it holds without a blocker: the other's own
		// ShadowPenaltyFactor, or 1.0 when there is no other.
		double factor;
	};

	// Runs the native from a point 32 units above self's position, which is lower than the step of
	// 128. `results` is how many return slots are offered, and the VM must report that same number
	// back. Slots beyond it keep their starting values, so with results = 1 only `blocked` means
	// anything.
	FShadowResult ShadowCheck(AActor *self, AActor *other, int results = 3)
	{
		const DVector3 eye = self->pos + DVector3(0, 0, 32);
		VMValue params[5] = {VMValue(static_cast<const void *>(self)),
		                     VMValue(static_cast<const void *>(other)), VMValue(eye.X), VMValue(eye.Y),
		                     VMValue(eye.Z)};
		// Starts at a value that is neither true nor false, so that a slot the native never wrote
		// cannot pass for an answer; the comparison with 1 at the end turns it into false.
		int blocked = -1;
		void *blocker = nullptr;
		double factor = -1;
		VMReturn ret[3] = {VMReturn(&blocked), VMReturn(&blocker), VMReturn(&factor)};
		EXPECT_EQ(VMCall(AActor_PerformShadowChecks_VMPtr, params, 5, ret, results), results);
		return {blocked == 1, static_cast<AActor *>(blocker), factor};
	}

	TEST(ActorCollisionNatives, ShadowChecksFindTheBlockerInTheLineOfAimButNotBehindAWall)
	{
		InitNativeTables();
		movetest::FMoveMap map(StepMap());
		AActor *self = map.Actor(50, 128);
		AActor *near = map.Actor(200, 128);     // in room A
		AActor *far = map.Actor(450, 128);      // in room C, behind the step
		AActor *blockerA = map.Actor(120, 128); // between self and near
		AActor *blockerC = map.Actor(400, 128); // between the step and far
		// Four different factors let the result tell whose penalty was taken: 0.5 can only come
		// from blockerA, 0.125 only from far. All are exact in binary, so they can be compared
		// with EXPECT_EQ.
		near->ShadowPenaltyFactor = 0.25;
		far->ShadowPenaltyFactor = 0.125;
		blockerA->ShadowPenaltyFactor = 0.5;
		blockerC->ShadowPenaltyFactor = 0.75;
		// Angle 0 looks along +X, and every actor stands at y = 128, so the cases without an other
		// still have blockerA straight ahead.
		self->angle = 0;
		self->pitch = 0;

		struct Case
		{
			const char *what;
			AActor *other;
			// Given to both near and far, whichever of them the case aims at.
			uint32_t otherShadow;          // flags: SHADOW on the other
			uint32_t selfFlags9;           // DOSHADOWBLOCK, SHADOWAIM
			uint32_t selfFlags6;           // SEEINVISIBLE
			uint32_t blockerA9, blockerC9; // SHADOWBLOCK on the blockers
			FShadowResult expected;
		} cases[] = {
		    {"no other, no DOSHADOWBLOCK", nullptr, 0, 0, 0, AF9_SHADOWBLOCK, 0, {false, nullptr, 1.0}},
		    {"a SHADOW other and nothing blocking between", near, AF1_SHADOW, 0, 0, 0, 0, {true, near, 0.25}},
		    {"a SHADOWBLOCK actor between",
		     near,
		     AF1_SHADOW,
		     0,
		     0,
		     AF9_SHADOWBLOCK,
		     0,
		     {true, blockerA, 0.5}},
		    {"the blocker behind the wall is not seen",
		     far,
		     AF1_SHADOW,
		     0,
		     0,
		     0,
		     AF9_SHADOWBLOCK,
		     {true, far, 0.125}},
		    {"an other without SHADOW, no DOSHADOWBLOCK",
		     near,
		     0,
		     0,
		     0,
		     AF9_SHADOWBLOCK,
		     0,
		     {false, nullptr, 0.25}},
		    {"DOSHADOWBLOCK finds the blocker for a plain other",
		     near,
		     0,
		     AF9_DOSHADOWBLOCK,
		     0,
		     AF9_SHADOWBLOCK,
		     0,
		     {true, blockerA, 0.5}},
		    {"no other: along the facing",
		     nullptr,
		     0,
		     AF9_DOSHADOWBLOCK,
		     0,
		     AF9_SHADOWBLOCK,
		     0,
		     {true, blockerA, 0.5}},
		    {"SEEINVISIBLE sees through shadows",
		     near,
		     AF1_SHADOW,
		     0,
		     AF6_SEEINVISIBLE,
		     AF9_SHADOWBLOCK,
		     0,
		     {false, nullptr, 0.25}},
		    {"unless it aims at shadows",
		     near,
		     AF1_SHADOW,
		     AF9_SHADOWAIM,
		     AF6_SEEINVISIBLE,
		     AF9_SHADOWBLOCK,
		     0,
		     {true, blockerA, 0.5}},
		};
		// The flags of the last case stay set after the loop, and the single-result check below
		// depends on them: near still has SHADOW and blockerA SHADOWBLOCK, so that check expects
		// true. A case added at the end must leave a blocked result too.
		for (const Case &c : cases)
		{
			// Only the SHADOW bit is exchanged here, since `flags` holds other bits the actors
			// need. The flags6 and flags9 words are replaced whole, so nothing carries over from
			// the case before.
			near->flags = (near->flags & ~AF1_SHADOW) | c.otherShadow;
			far->flags = (far->flags & ~AF1_SHADOW) | c.otherShadow;
			self->flags9 = c.selfFlags9;
			self->flags6 = c.selfFlags6;
			blockerA->flags9 = c.blockerA9;
			blockerC->flags9 = c.blockerC9;
			const FShadowResult got = ShadowCheck(self, c.other);
			EXPECT_EQ(got.blocked, c.expected.blocked) << c.what;
			EXPECT_EQ(got.blocker, c.expected.blocker) << c.what;
			EXPECT_EQ(got.factor, c.expected.factor) << c.what;
		}
		// Asked for one result, only the first is written.
		EXPECT_TRUE(ShadowCheck(self, near, 1).blocked);

		// TestMobjZ's second result is the actor in the way, asked for or not.
		const double z = self->pos.Z;
		// Puts self exactly onto near, so the two are sure to overlap. Both are then made SOLID,
		// so that near can stand in self's way.
		self->pos = near->pos;
		self->flags |= AF1_SOLID;
		near->flags |= AF1_SOLID;
		VMValue params[2] = {VMValue(static_cast<const void *>(self)), VMValue(0)};
		int fits = -1;
		void *onmobj = nullptr;
		VMReturn ret[2] = {VMReturn(&fits), VMReturn(&onmobj)};
		EXPECT_EQ(VMCall(AActor_TestMobjZ_VMPtr, params, 2, ret, 2), 2);
		EXPECT_EQ(fits, 0);
		EXPECT_EQ(onmobj, near);
		// The array still has two slots, but the count passed is 1, and the native must report one
		// result rather than two.
		EXPECT_EQ(VMCall(AActor_TestMobjZ_VMPtr, params, 2, ret, 1), 1);
		// x and y are the ones self was created with; only z had to be saved, because the map
		// chose it.
		self->pos = DVector3(50, 128, z);
	}

	// One room whose west and north walls, used, set the light of sectors 1 and 2 (two rooms
	// beyond the east wall).
	std::string DoorSwitches()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 256.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "vertex { x = 1000.0; y = 256.0; } vertex { x = 1000.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 0; id = 1; texturefloor = \"FLAT\"; "
		       "textureceiling = \"FLAT\"; }\n"
		       "sector { heightfloor = 0; heightceiling = 0; id = 2; texturefloor = \"FLAT\"; "
		       "textureceiling = \"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 2; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; special = 112; arg0 = 1; arg1 = "
		       "160; "
		       " playeruse = true; monsteruse = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; special = 112; arg0 = 2; arg1 = "
		       "160; "
		       " playeruse = true; monsteruse = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 2; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 4; sidefront = 2; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 6; sidefront = 2; blocking = true; }\n"
		       "linedef { v1 = 6; v2 = 7; sidefront = 2; blocking = true; }\n"
		       "linedef { v1 = 7; v2 = 5; sidefront = 2; blocking = true; }\n";
	}

	// Fills the touched list by hand instead of moving the monster, then reads the result as bits:
	// 1 for the blocking line, 2 for another line, so both together give 1 + 2 = 3.
	TEST(ActorCollisionNatives, AMonsterUsesTheLinesItTouchedAndTellsWhichActivated)
	{
		InitNativeTables();
		struct Case
		{
			const char *what;
			bool blockingTouched, otherTouched;
			int expected;
		} cases[] = {
		    {"only the blocking line", true, false, 1},
		    {"only another line", false, true, 2},
		    {"both", true, true, 3},
		};
		for (const Case &c : cases)
		{
			// A fresh map each time, so that each line's special is there to use.
			movetest::FMoveMap map(DoorSwitches());
			// In the north-west corner, 24 units from the west wall (x = 0) and 256 - 232 = 24
			// from the north wall, so both switches are beside it.
			AActor *monster = map.Monster(24, 232);
			// Without this permission the result would be 0 whatever was touched, as the next test
			// shows.
			monster->flags4 |= AF4_CANUSEWALLS;
			Line *west = &map->lines[0], *north = &map->lines[1];
			// The call below passes null for the reference line, so this field alone decides which
			// touched line counts as the blocking one.
			monster->BlockingLine = west;
			if (c.blockingTouched) CrossedSpecialLines.SpecHit().push_back({west, {}, {}});
			if (c.otherTouched) CrossedSpecialLines.SpecHit().push_back({north, {}, {}});
			VMValue params[2] = {VMValue(static_cast<const void *>(monster)),
			                     VMValue(static_cast<const void *>(nullptr))};
			int result = -1;
			VMReturn ret(&result);
			VMCall(AActor_CheckMonsterUseSpecials_VMPtr, params, 2, &ret, 1);
			EXPECT_EQ(result, c.expected)
			    << c.what << ": the blocking line is the reference without one given";
			// The list outlives the map of this round while its entries point at that map's lines,
			// so one left behind would reach the next case as a stale pointer.
			EXPECT_TRUE(CrossedSpecialLines.SpecHit().empty()) << c.what;
		}
	}

	// Each case expects 0 for a different cause, and the list must be emptied even though nothing
	// was activated; otherwise the lines would still be there for the next call.
	TEST(ActorCollisionNatives, AMonsterThatMayNotUseLinesEmptiesTheTouchedList)
	{
		InitNativeTables();
		// One map serves all the cases, because its lines have no special that a use could spend.
		movetest::FMoveMap map(StepMap());
		AActor *monster = map.Monster(50, 128);
		Line *wall = &map->lines[0];
		struct Case
		{
			const char *what;
			// The NOTRIGGER case grants both wall permissions, so that flag alone can explain its
			// 0. The last case grants them without NOTRIGGER, which leaves the missing specials as
			// the cause.
			uint32_t flags2, flags4, flags6;
		} cases[] = {
		    {"NOTRIGGER", AF2_CANPUSHWALLS, AF4_CANUSEWALLS, AF6_NOTRIGGER},
		    {"neither CANUSEWALLS nor CANPUSHWALLS", 0, 0, 0},
		    {"lines without specials do nothing", AF2_CANPUSHWALLS, AF4_CANUSEWALLS, 0},
		};
		for (const Case &c : cases)
		{
			monster->flags2 = c.flags2;
			monster->flags4 = c.flags4;
			monster->flags6 = c.flags6;
			// The first entry is also the reference line passed to the call and the second is not,
			// so both kinds of touched line are covered.
			CrossedSpecialLines.SpecHit().push_back({wall, {}, {}});
			CrossedSpecialLines.SpecHit().push_back({&map->lines[1], {}, {}});
			VMValue params[2] = {VMValue(static_cast<const void *>(monster)),
			                     VMValue(static_cast<const void *>(wall))};
			// Starts at -1 so that the expected 0 has to be written by the native.
			int result = -1;
			VMReturn ret(&result);
			VMCall(AActor_CheckMonsterUseSpecials_VMPtr, params, 2, &ret, 1);
			EXPECT_EQ(result, 0) << c.what;
			EXPECT_TRUE(CrossedSpecialLines.SpecHit().empty()) << c.what;
		}
	}
} // namespace
