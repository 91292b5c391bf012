// The movement actions called as natives the way state code calls them: weaving out and back,
// facing the way of movement, recoil, the respawn that needs room, and the floor height beside
// the actor.
#include <gtest/gtest.h>

#include <cmath>

#include "actionfixture.h"
#include "worldtest_helpers.h"
#include "simulation/scriptbindings/spotstate.h"

namespace
{
	using namespace actiontest;

	using ActionMovement = ActionTest;

	TEST_F(ActionMovement, AWeaveGoesSidewaysAndComesBackAfterAFullTurn)
	{
		FActionMap map(ActionMap);
		AActor *mover = map.Spawn("ActionProbe", 256, 100, 0);
		mover->flags &= ~AF1_SOLID;
		const DVector3 start = mover->pos;
		double furthest = 0;
		for (int i = 0; i < 32; i++)
		{
			CallVoid(mover, "A_Weave", {VMValue(2), VMValue(0), VMValue(2.0), VMValue(0.0)});
			EXPECT_NEAR(mover->pos.X, start.X, 1e-9) << "sideways only";
			furthest = std::max(furthest, mover->pos.Y - start.Y);
		}
		EXPECT_NEAR(furthest, 16.0, 1e-9) << "8 times the distance at the quarter turn";
		EXPECT_NEAR(mover->pos.Y, start.Y, 1e-9);
		EXPECT_EQ(mover->WeaveIndexXY, 0) << "the index runs modulo 64";
		mover->WeaveIndexXY = 5;
		CallVoid(mover, "A_Weave", {VMValue(2), VMValue(0), VMValue(NAN), VMValue(0.0)});
		EXPECT_EQ(mover->WeaveIndexXY, 5) << "a distance that is not a number moves nothing";
	}

	// An actor that interacts with nothing is not moved by a try of the move: its weave over a
	// linked portal still carries it into the room beyond.
	TEST_F(ActionMovement, AWeaveWithoutInteractionCrossesALinkedPortal)
	{
		FLinkedPortalServices services;
		FActionMap map(LinkedRoomsMap);
		// Facing south, the weave's side is east: a quarter turn at distance 2 is 16 units.
		AActor *mover = map.Spawn("ActionProbe", 120, 64, 270);
		mover->flags &= ~AF1_SOLID;
		mover->flags5 |= AF5_NOINTERACTION;
		CallVoid(mover, "A_Weave", {VMValue(16), VMValue(0), VMValue(2.0), VMValue(0.0)});
		EXPECT_NEAR(mover->pos.X, 1008, 1e-9);
		EXPECT_NEAR(mover->pos.Y, 64, 1e-9);
	}

	TEST_F(ActionMovement, FacingTheMovementTurnsWithinItsLimitsAndLevelsAStillActor)
	{
		FActionMap map(ActionMap);
		AActor *mover = map.Spawn("ActionProbe", 256, 100, 30);
		mover->pitch = 20;
		// offset, angle limit, pitch limit, flags, ptr
		EXPECT_TRUE(Call<int>(mover, "A_FaceMovementDirection",
		                      {VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(0), VMValue(0)}));
		EXPECT_EQ(mover->angle, 30) << "no horizontal movement, no turn";
		EXPECT_EQ(mover->pitch, 0);
		mover->Vel = DVector3(0, 10, 0);
		EXPECT_TRUE(Call<int>(mover, "A_FaceMovementDirection",
		                      {VMValue(0.0), VMValue(20.0), VMValue(0.0), VMValue(0), VMValue(0)}));
		EXPECT_NEAR(mover->angle, 50, 1e-6) << "turned by the limit towards 90";
		EXPECT_FALSE(Call<int>(mover, "A_FaceMovementDirection",
		                       {VMValue(0.0), VMValue(0.0), VMValue(0.0), VMValue(5), VMValue(0)}));

		mover->angle = 0;
		mover->Vel = DVector3(0, 0, 0);
		CallVoid(mover, "A_Recoil", {VMValue(4.0)});
		EXPECT_NEAR(mover->Vel.X, -4, 1e-9);
		EXPECT_NEAR(mover->Vel.Y, 0, 1e-9);
	}

	TEST_F(ActionMovement, ARespawnOnAnOccupiedSpotFailsAndLeavesTheActorNonSolid)
	{
		FActionMap map(ActionMap);
		AActor *corpse = map.Spawn("ActionProbe", 400, 400);
		corpse->SpawnPoint = DVector3(100, 100, 0);
		corpse->flags &= ~AF1_SOLID;
		corpse->health = -5;
		AActor *blocker = map.Spawn("ActionProbe", 110, 100);
		CallVoid(corpse, "A_Respawn", {VMValue(0)});
		EXPECT_FALSE(corpse->flags & AF1_SOLID);
		EXPECT_EQ(corpse->health, -5);
		blocker->Destroy();
		const int monsters = map->total_monsters;
		corpse->flags |= AF1_COUNTKILL;
		CallVoid(corpse, "A_Respawn", {VMValue(0)});
		EXPECT_TRUE(corpse->flags & AF1_SOLID);
		EXPECT_EQ(corpse->health, 100);
		EXPECT_EQ(corpse->pos.X, 100);
		EXPECT_EQ(map->total_monsters, monsters) << "the class does not count as a kill";
	}

	// Kept targets are kept each on its own: one pointing at the respawned actor itself goes
	// while the other stays; without the flag both go, with what it last heard.
	TEST_F(ActionMovement, ARespawnKeepingTargetsDropsOnlyTheOneThatIsItself)
	{
		FActionMap map(ActionMap);
		AActor *corpse = map.Spawn("ActionProbe", 400, 400);
		AActor *enemy = map.Spawn("ActionProbe", 600, 600);
		corpse->SpawnPoint = DVector3(100, 100, 0);
		for (const int flags : {2, 0})
		{
			corpse->health = -5;
			corpse->target = enemy;
			corpse->lastenemy = corpse;
			corpse->LastHeard = enemy;
			CallVoid(corpse, "A_Respawn", {VMValue(flags)});
			EXPECT_EQ(corpse->health, 100) << flags;
			EXPECT_EQ(corpse->target, flags ? enemy : nullptr) << flags;
			EXPECT_EQ(corpse->lastenemy, nullptr) << flags;
			EXPECT_EQ(corpse->LastHeard, flags ? enemy : nullptr) << flags;
		}
	}

	TEST_F(ActionMovement, TheFloorAndCeilingBesideTheActor)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 100, 100, 90);
		map->sectors[0].floorplane.SetAtHeight(8, 0);
		// x, y, angle, flags, ptr: 40 ahead of an actor facing 90 is (100, 140).
		EXPECT_EQ(Call<double>(probe, "GetZAt",
		                       {VMValue(40.0), VMValue(0.0), VMValue(0.0), VMValue(0), VMValue(0)}),
		          8);
		EXPECT_EQ(Call<double>(probe, "GetZAt",
		                       {VMValue(40.0), VMValue(0.0), VMValue(0.0), VMValue(4), VMValue(0)}),
		          128);
		EXPECT_EQ(Call<double>(probe, "GetZAt",
		                       {VMValue(40.0), VMValue(0.0), VMValue(0.0), VMValue(0), VMValue(1)}),
		          0)
		    << "no actor, no height";
		EXPECT_EQ(
		    Call<double>(probe, "GetZAt", {VMValue(NAN), VMValue(0.0), VMValue(0.0), VMValue(1), VMValue(0)}),
		    0);
	}

	// Over a 3D floor the height beside the actor is the 3D floor's top or bottom nearest it;
	// without 3D floors it is the lowest floor or highest ceiling there, and with portals left out
	// too the sector's own plane.
	TEST_F(ActionMovement, TheHeightBesideTheActorTakesThe3DFloorsThere)
	{
		constexpr int Sector_Set3DFloor = 160;
		// Room 1 (x 128 to 256) holds a solid 3D floor from 64 to 80 modelled on room 2.
		worldtest::WallSpecial wall{.wall = 2, .special = Sector_Set3DFloor, .args = {1, 1, 0, 255, 0}};
		FActionMap map(worldtest::RowMap(
		    {{}, {.ceiling = 160, .tag = 1}, {.floor = 64, .ceiling = 80, .tag = 2}, {}}, {wall}));
		AActor *probe = map.Spawn("ActionProbe", 160, 64);
		ASSERT_NE(probe, nullptr);
		struct FCase
		{
			double z;
			int flags;
			double expected;
		} cases[] = {
		    {100, 0, 80}, {100, 4, 160}, {0, 0, 0},    {0, 4, 64},
		    {100, 32, 0}, {0, 36, 160},  {100, 48, 0}, {0, 52, 160},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(testing::Message() << "z " << c.z << " flags " << c.flags);
			probe->pos.Z = c.z;
			// The point is given absolutely: (192, 64), in room 1.
			EXPECT_EQ(
			    Call<double>(probe, "GetZAt",
			                 {VMValue(192.0), VMValue(64.0), VMValue(0.0), VMValue(1 | c.flags), VMValue(0)}),
			    c.expected);
		}
	}

	// The floor's own portal decides whether the actor stands on it; the sector's flags do not,
	// so a sector that ends god mode still kills, and a passable floor portal takes nothing.
	TEST_F(ActionMovement, TheTerrainCheckSkipsAPassableFloorPortalNotASectorEndingGodMode)
	{
		FActionMap map(ActionMap);
		Sector &sec = map->sectors[0];
		sec.damageamount = 1000000;
		sec.Flags |= SECF_ENDGODMODE;
		AActor *victim = map.Spawn("ActionProbe", 100, 100);
		ASSERT_EQ(victim->CurSector, &sec);
		const int health = victim->health;
		CallVoid(victim, "A_CheckTerrain", {});
		EXPECT_LE(victim->health, health - 999) << "the instant death of the sector";

		sec.Flags &= ~SECF_ENDGODMODE;
		sec.planes[SECTOR_FLOOR].Flags |= PLANEF_LINKED;
		AActor *passer = map.Spawn("ActionProbe", 400, 400);
		const int passerHealth = passer->health;
		CallVoid(passer, "A_CheckTerrain", {});
		EXPECT_EQ(passer->health, passerHealth) << "a floor the actor may pass through is not stood on";
		sec.planes[SECTOR_FLOOR].Flags |= PLANEF_NOPASS;
		CallVoid(passer, "A_CheckTerrain", {});
		EXPECT_LE(passer->health, passerHealth - 999) << "a portal that blocks is a floor";
	}
} // namespace

namespace
{
	using namespace actiontest;

	TEST_F(ActionMovement, AWarpGoesToAPointerOrAThingIdAndJumpsOnlyWhenItWorked)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 64, 64);
		AActor *master = map.Spawn("ActionProbe", 100, 400);
		self->master = master;
		// AAPTR_MASTER is 4; WARPF_ABSOLUTEANGLE (2) keeps the offset along the map's x axis.
		EXPECT_EQ(Call<int>(self, "WarpTo", {VMValue(4), VMValue(40.0), VMValue(2)}), 1);
		EXPECT_DOUBLE_EQ(self->pos.X, 140);
		EXPECT_DOUBLE_EQ(self->pos.Y, 400);

		AActor *spot = map.Spawn("ActionProbe", 400, 100);
		spot->flags &= ~AF1_SOLID;
		spot->ChangeTid(57);
		self->master = nullptr;
		FState *yes = self->GetClass()->FindStateByString("Yes");
		// WARPF_USETID (0x2000): the destination is the first actor of thing id 57.
		EXPECT_EQ(Call<void *>(self, "WarpJump", {VMValue(57), VMValue(-40.0), VMValue(0x2000 | 2)}), yes);
		EXPECT_DOUBLE_EQ(self->pos.X, 360);
		EXPECT_DOUBLE_EQ(self->pos.Y, 100);

		// Nothing to warp to: no move, no jump, no success.
		EXPECT_EQ(Call<void *>(self, "WarpJump", {VMValue(4), VMValue(0.0), VMValue(0)}), nullptr);
		EXPECT_EQ(Call<int>(self, "WarpTo", {VMValue(99), VMValue(0.0), VMValue(0x2000)}), 0);
		EXPECT_DOUBLE_EQ(self->pos.X, 360);
		// Across the wall of the pillar in the middle: refused.
		AActor *pillar = map.Spawn("ActionProbe", 200, 256);
		self->master = pillar;
		EXPECT_EQ(Call<int>(self, "WarpTo", {VMValue(4), VMValue(46.0), VMValue(2)}), 0);
		EXPECT_DOUBLE_EQ(self->pos.X, 360);
	}
} // namespace

namespace
{
	using namespace actiontest;

	// A_Teleport goes to a listed spot of the class beyond the minimum distance, and finds none in a
	// level that lists no spots, or none of that class.
	TEST_F(ActionMovement, ATeleportGoesToAListedSpotOfTheClass)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 64, 64);
		AActor *spot = map.Spawn("TeleportSpot", 400, 100, 90);
		const VMValue spotClass(static_cast<const void *>(spot->GetClass()));
		const VMValue probeClass(static_cast<const void *>(self->GetClass()));
		// TF_NOJUMP (512): the boolean answers.
		EXPECT_EQ(Call<int>(self, "TeleportTo", {spotClass, VMValue(512)}), 0) << "no spot state";
		EXPECT_EQ(GetSpotState(self->Level, false), nullptr) << "a teleport makes none";
		EXPECT_DOUBLE_EQ(self->pos.X, 64);

		GetSpotState(self->Level, true)->AddSpot(spot);
		EXPECT_EQ(Call<int>(self, "TeleportTo", {probeClass, VMValue(512)}), 0) << "no spot of that class";
		EXPECT_EQ(Call<int>(self, "TeleportTo", {spotClass, VMValue(512)}), 1);
		EXPECT_DOUBLE_EQ(self->pos.X, 400);
		EXPECT_DOUBLE_EQ(self->pos.Y, 100);
		EXPECT_EQ(self->angle, 90) << "the spot's angle";
		EXPECT_EQ(Call<int>(self, "TeleportTo", {spotClass, VMValue(512)}), 0) << "closer than the minimum";
	}
} // namespace
