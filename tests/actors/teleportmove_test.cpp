// Teleport moves ignore walls and kill or yield to the actors at the destination; a fresh
// missile that cannot start where it was spawned explodes, vanishes or, ripping, goes on.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "movetest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/world/playsimservice.h"

namespace
{
	using movetest::FMoveMap;

	// Two rooms side by side, split by a solid wall from (256,0) to (256,256) whose two faces
	// carry `special`.
	std::string TwoRooms(int special = 0)
	{
		// Sector 0 (floor 0) fills x 0 to 256 and sector 1 (floor 16) x 256 to 512. The divide is
		// two one-sided lines over the same vertices in opposite directions: 2 to 3 runs south
		// with its front to the west room, 3 to 2 runs north with its front to the east room. No
		// line has two sides, so there is no opening between the rooms and an actor can change
		// sector only by teleporting.
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 256.0; }\n"
		       "vertex { x = 256.0; y = 256.0; } vertex { x = 256.0; y = 0.0; }\n"
		       "vertex { x = 512.0; y = 256.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sector { heightfloor = 16; heightceiling = 128; texturefloor = \"FLAT\"; textureceiling = "
		       "\"FLAT\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"WALL\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"WALL\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; special = " +
		       std::to_string(special) +
		       "; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 2; sidefront = 1; blocking = true; special = " +
		       std::to_string(special) +
		       "; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	// Stands in as the play service for as long as it lives, then puts the null service back, so a
	// test needs one declared only where damage matters. It notes who was hit and with which
	// damage type but does nothing to the target: a "killed" victim is still there afterwards.
	struct FDamageRecorder : FNullPlaySimService
	{
		std::vector<std::pair<AActor *, FName>> Hits;
		FDamageRecorder() { PlaySimService.Install(this); }
		~FDamageRecorder() override { PlaySimService.Install(nullptr); }
		int DamageMobj(AActor *target, AActor *, AActor *, int damage, FName mod, int) override
		{
			Hits.push_back({target, mod});
			return damage;
		}
	};

	TEST(TeleportMove, WallsDoNotMatterAndThePlanesAreTheDestinations)
	{
		FMoveMap map(TwoRooms());
		AActor *a = map.Actor(128, 128);
		// The z given is the floor of sector 1, 16, and floorz and floorsector must follow from
		// the new position, not from the room the actor left.
		ASSERT_TRUE(a->TeleportMove(DVector3(384, 128, 16), false));
		EXPECT_EQ(a->pos, DVector3(384, 128, 16));
		EXPECT_EQ(a->floorz, 16);
		EXPECT_EQ(a->floorsector, &map->sectors[1]);
		EXPECT_TRUE(a->renderflags & ARF1_NOINTERPOLATE);
		// Straddling the dividing wall is no reason to refuse.
		EXPECT_TRUE(a->TeleportMove(DVector3(256, 128, 16), false));
		// This call only asks whether the move would succeed. It answers true, yet x is still 256
		// from the move before and not 128.
		EXPECT_TRUE(a->TeleportMove(DVector3(128, 128, 0), false, false));
		EXPECT_EQ(a->pos.X, 256) << "without modifyactor the actor stays";
	}

	TEST(TeleportMove, StompersKillAndOthersAreRefusedUnlessTheVictimAlwaysDies)
	{
		FMoveMap map(TwoRooms());
		FDamageRecorder damage;
		struct
		{
			// The first two fields are reasons for the mover to kill: its own stomp flag or the
			// level's flag. Without either the move is refused. The victim's flags come after:
			// AF6_NOTELEFRAG defeats a stomper, and AF7_ALWAYSTELEFRAG wins over both that
			// protection and a mover with no right to kill.
			bool stomper, monstersTelefrag;
			uint32_t victimFlags6, victimFlags7;
			bool arrives;
		} cases[] = {
		    {true, false, 0, 0, true},
		    {false, false, 0, 0, false},
		    {false, true, 0, 0, true},
		    {true, false, AF6_NOTELEFRAG, 0, false},
		    {false, false, AF6_NOTELEFRAG, AF7_ALWAYSTELEFRAG, true},
		};
		for (const auto &c : cases)
		{
			damage.Hits.clear();
			// Assigned and not or-ed in, so the level flag set for the third case is gone again in
			// the fourth.
			map->flags = c.monstersTelefrag ? uint32_t(LEVEL_MONSTERSTELEFRAG) : 0u;
			AActor *victim = map.Monster(384, 128);
			victim->flags6 |= c.victimFlags6;
			victim->flags7 |= c.victimFlags7;
			AActor *mover = map.Monster(128, 128);
			if (c.stomper) mover->flags2 |= AF2_TELESTOMP;
			// The mover arrives 12 north of the victim, so the two overlap without sharing a
			// position.
			EXPECT_EQ(mover->TeleportMove(DVector3(384, 140, 16), false), c.arrives);
			EXPECT_EQ(mover->pos.X, c.arrives ? 384 : 128);
			// A refused move must hit nobody: the right to telefrag is settled before damage is
			// dealt.
			ASSERT_EQ(damage.Hits.size(), c.arrives ? 1u : 0u);
			if (c.arrives)
			{
				EXPECT_EQ(damage.Hits[0].first, victim);
				EXPECT_EQ(damage.Hits[0].second, NAME_Telefrag);
			}
			// The recorder leaves the victim alive at the destination, where it would be hit or
			// block again in the next case.
			victim->Destroy();
			mover->Destroy();
		}
	}

	TEST(TeleportMove, ANonSolidPickupStompingOntoAMonsterNeitherKillsNorIsBlocked)
	{
		FMoveMap map(TwoRooms());
		FDamageRecorder damage;
		map.Monster(384, 128);
		AActor *item = map.Actor(128, 128);
		item->flags |= AF1_SHOOTABLE;
		// The same flag lets the monster in the first case of the previous test kill. Here it must
		// not be enough, and the move still succeeds on top of the monster.
		item->flags2 |= AF2_TELESTOMP;
		EXPECT_TRUE(item->TeleportMove(DVector3(384, 128, 16), false));
		EXPECT_TRUE(damage.Hits.empty());
	}

	TEST(TeleportMove, TelefragBlockersSparesPlayersWhenAsked)
	{
		FMoveMap map(TwoRooms());
		FDamageRecorder damage;
		AActor *monster = map.Monster(128, 128);
		AActor *other = map.Monster(140, 128);
		other->player = &players[1];
		AActor *body = map.Monster(130, 120);
		body->player = &players[0];
		// Both other actors overlap the body: the monster is 2 and 8 away on the two axes, the
		// second player 10 and 8. With true only the monster is hit; with false both are, and the
		// body never counts itself.
		body->TelefragBlockers(true);
		ASSERT_EQ(damage.Hits.size(), 1u);
		EXPECT_EQ(damage.Hits[0].first, monster);
		damage.Hits.clear();
		body->TelefragBlockers(false);
		EXPECT_EQ(damage.Hits.size(), 2u);
		// The player slots are global and outlive the map, so the actors are cut loose from them
		// before the map goes.
		other->player = body->player = nullptr;
	}

	FState *Flying()
	{
		// One state shared by every missile here; it is static because actors keep pointing to it
		// after this function returns. Tics of -1 make it last for good, and SUF_ACTOR marks it as
		// usable by an actor.
		static FState flying;
		flying.Tics = -1;
		flying.UseFlags = SUF_ACTOR;
		flying.sprite = 10;
		return &flying;
	}

	AActor *FreshMissile(FMoveMap &map, double x, double y, const DVector3 &vel)
	{
		AActor *a = map.Actor(x, y, 8, 8);
		a->flags |= AF1_MISSILE | AF1_NOGRAVITY;
		EXPECT_TRUE(a->SetState(Flying()));
		a->pos.Z = 32;
		a->Vel = vel;
		return a;
	}

	TEST(MissileSpawn, AZeroSpeedMissileStaysWhereItWasSpawned)
	{
		FMoveMap map(TwoRooms());
		AActor *a = FreshMissile(map, 100, 100, {0, 0, 0});
		EXPECT_TRUE(a->CheckMissileSpawn(20));
		EXPECT_EQ(a->pos, DVector3(100, 100, 32));
		// The missiles of this test stand in rows 40 apart in y, so that none of them meets
		// another when it is checked.
		AActor *b = FreshMissile(map, 100, 140, {24, 0, 0});
		EXPECT_TRUE(b->CheckMissileSpawn(20));
		EXPECT_EQ(b->pos.X, 112) << "halved once: 12 already lies within 20";
		AActor *d = FreshMissile(map, 100, 60, {24, 0, 0});
		EXPECT_TRUE(d->CheckMissileSpawn(10));
		EXPECT_EQ(d->pos.X, 106) << "halved until the step is inside the shooter: 12, then 6";
		// A NaN compares false with every number, so a loop that halves the step until it is below
		// the limit would never see that happen. The expected result is success with no movement.
		AActor *c = FreshMissile(map, 100, 180, {std::nan(""), 0, 0});
		EXPECT_TRUE(c->CheckMissileSpawn(20)) << "a velocity that is no number gives no advance";
		EXPECT_EQ(c->pos.X, 100);
	}

	TEST(MissileSpawn, ARipperInsideAnActorGoesOnUnlessTheActorCannotBeRipped)
	{
		FMoveMap map(TwoRooms());
		for (const bool dontrip : {false, true})
		{
			// Missile and monster share the same x and y, and the missile has no speed, so the
			// overlap alone decides the outcome and no advance can carry it clear.
			AActor *monster = map.Monster(128, 128);
			if (dontrip) monster->flags5 |= AF5_DONTRIP;
			AActor *a = FreshMissile(map, 128, 128, {0, 0, 0});
			a->flags2 |= AF2_RIPPER;
			EXPECT_EQ(a->CheckMissileSpawn(0), !dontrip);
			// Without a death state an exploded missile is gone.
			EXPECT_EQ(a->IsDestroyed(), dontrip);
			// In the second round the failed spawn has already destroyed the missile; only the
			// survivor of the first round has to be removed here.
			if (!a->IsDestroyed()) a->Destroy();
			monster->Destroy();
		}
	}

	TEST(MissileSpawn, AMissileSpawnedAgainstAHorizonLineVanishes)
	{
		FMoveMap map(TwoRooms(9));
		// Only 6 units from the dividing wall, whose two faces both carry the special passed to
		// TwoRooms. The missile is expected to be destroyed and the check to return false.
		AActor *a = FreshMissile(map, 250, 128, {0, 0, 0});
		EXPECT_FALSE(a->CheckMissileSpawn(0));
		EXPECT_TRUE(a->IsDestroyed());
	}
} // namespace
