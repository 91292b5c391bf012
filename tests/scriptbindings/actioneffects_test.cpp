// Debris, bursts and the radius give from the natives state code calls: pieces in the class's
// own states, at least 25 chunks, and who is given what within a sphere or a cube.
#include <gtest/gtest.h>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/records/dthinker.h"

namespace
{
	using namespace actiontest;

	using ActionEffects = ActionTest;

	VMValue Cls(const char *name)
	{
		return VMValue(static_cast<const void *>(PClassInfo::FindClass(name)));
	}

	std::vector<AActor *> ActorsOf(FLevelLocals *level, const char *cls)
	{
		std::vector<AActor *> found;
		TThinkerIterator<AActor> it(level);
		while (AActor *mo = it.Next())
			if (!mo->IsDestroyed() && mo->GetClass() == PClassInfo::FindClass(cls)) found.push_back(mo);
		return found;
	}

	TEST_F(ActionEffects, DebrisMakesOnePiecePerDefaultHealthPointEachInItsOwnState)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 256, 100);
		CallVoid(self, "A_SpawnDebris", {Cls("DebrisPiece"), VMValue(0), VMValue(0.0), VMValue(0.0)});
		std::vector<AActor *> pieces = ActorsOf(map.Get(), "DebrisPiece");
		ASSERT_EQ(pieces.size(), 3u);
		const ActorInfo *info = PClassInfo::FindClass("DebrisPiece")->GetActorInfo();
		ASSERT_GE(info->NumOwnedStates, 3);
		// The thinker list holds the newest first or last; the states name which piece is which.
		int seen = 0;
		for (AActor *piece : pieces)
		{
			const ptrdiff_t index = piece->curstate - info->OwnedStates;
			ASSERT_TRUE(index >= 0 && index < 3);
			seen |= 1 << index;
			EXPECT_GE(piece->Vel.Z, 5) << "(b & 7) + 5 upwards";
			EXPECT_LE(piece->Vel.Z, 12);
			EXPECT_LE(std::fabs(piece->pos.X - 256), 8);
		}
		EXPECT_EQ(seen, 7);
		CallVoid(self, "A_SpawnDebris", {Cls("ActionMissile"), VMValue(0), VMValue(0.0), VMValue(0.0)});
		EXPECT_EQ(ActorsOf(map.Get(), "ActionMissile").size(), 100u) << "health 100: 100 pieces";
	}

	TEST_F(ActionEffects, AParticleStartsFromWhereTheSpawnersBobHasLiftedIt)
	{
		FActionMap map(ActionMap);
		map->InitParticles(16);
		AActor *self = map.Spawn("ActionProbe", 256, 100);
		self->pos.Z = 20;
		self->flags2 |= AF2_FLOATBOB;
		// Phase 16 of 64 is the top of the bob: 8 units up at strength 1.
		self->FloatBobPhase = 16;
		self->FloatBobFactor = 1;
		self->FloatBobStrength = 1;
		map->maptime = 0;
		for (const char *action : {"A_SpawnParticle", "A_SpawnParticleEx"})
		{
			std::vector<VMValue> args = {VMValue(0xff0000)};
			if (std::string(action) == "A_SpawnParticleEx") args.insert(args.end(), {VMValue(0), VMValue(0)});
			// flags, lifetime, size, angle, the three offsets
			args.insert(args.end(), {VMValue(0), VMValue(10), VMValue(4.0), VMValue(0.0), VMValue(0.0),
			                         VMValue(0.0), VMValue(10.0)});
			for (int i = 0; i < 6; i++)
				args.push_back(VMValue(0.0));
			args.insert(args.end(), {VMValue(1.0), VMValue(0.0), VMValue(0.0)});
			if (std::string(action) == "A_SpawnParticleEx")
				args.insert(args.end(), {VMValue(0.0), VMValue(0.0), VMValue(0.0)});
			CallVoid(self, action, args);
			ASSERT_NE(map->ActiveParticles, NO_PARTICLE) << action;
			EXPECT_DOUBLE_EQ(map->Particles[map->ActiveParticles].Pos.Z, 20 + 10 + 8) << action;
		}
	}

	// Pieces and chunks thrown over a linked portal land in the room it opens on, not behind its
	// wall.
	TEST_F(ActionEffects, DebrisAndChunksThrownOverAPortalLandInTheRoomBeyond)
	{
		FLinkedPortalServices services;
		FActionMap map(LinkedRoomsMap);
		ASSERT_TRUE(map->PortalBlockmap.hasLinkedPortals);
		const auto thrown = [&](const char *cls)
		{
			int beyond = 0;
			for (AActor *mo : ActorsOf(map.Get(), cls))
			{
				EXPECT_FALSE(mo->pos.X > 128 && mo->pos.X < 936) << cls << " at " << mo->pos.X;
				if (mo->pos.X >= 1000) beyond++;
			}
			return beyond;
		};
		// 100 pieces up to 8 to either side of a spawner 4 from the wall.
		AActor *self = map.Spawn("ActionProbe", 124, 64);
		CallVoid(self, "A_SpawnDebris", {Cls("ActionMissile"), VMValue(0), VMValue(0.0), VMValue(0.0)});
		EXPECT_GT(thrown("ActionMissile"), 0);
		// Chunks up to the radius to either side.
		AActor *burst = map.Spawn("ActionProbe", 120, 64);
		CallVoid(burst, "A_Burst", {Cls("BurstChunk")});
		EXPECT_GT(thrown("BurstChunk"), 0);
	}

	TEST_F(ActionEffects, ABurstOfASmallActorMakes25ChunksAndEndsIt)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 256, 100);
		self->radius = 4;
		self->Height = 56;
		CallVoid(self, "A_Burst", {Cls("BurstChunk")});
		EXPECT_EQ(ActorsOf(map.Get(), "BurstChunk").size(), 25u);
		EXPECT_TRUE(self->IsDestroyed());

		// Not a number for a size: the area counts as 0, still 25 chunks, no endless loop.
		AActor *odd = map.Spawn("ActionProbe", 400, 400);
		odd->radius = NAN;
		CallVoid(odd, "A_Burst", {Cls("BurstChunk")});
		EXPECT_EQ(ActorsOf(map.Get(), "BurstChunk").size(), 50u);
	}

	TEST_F(ActionEffects, ARadiusGiveChoosesByKindDistanceAndLimit)
	{
		FActionMap map(ActionMap);
		AActor *giver = map.Spawn("ActionProbe", 100, 100);
		AActor *monster = map.Spawn("ActionProbe", 200, 100);
		monster->flags3 |= AF3_ISMONSTER;
		AActor *far = map.Spawn("ActionProbe", 100, 400);
		far->flags3 |= AF3_ISMONSTER;
		auto give = [&](int flags, double distance, double mindist, int limit, const char *item = "GiftItem")
		{
			// item, distance, flags, amount, filter, species, minimum distance, limit
			return Call<int>(giver, "A_RadiusGive",
			                 {Cls(item), VMValue(distance), VMValue(flags), VMValue(2),
			                  VMValue(static_cast<const void *>(nullptr)), Name("None"), VMValue(mindist),
			                  VMValue(limit)});
		};
		EXPECT_EQ(give(4, 150, 0, 0), 1) << "the monster 100 away, not the one 300 away";
		EXPECT_EQ(monster->special1, 2);
		EXPECT_EQ(giver->special1, 0) << "the giver only with flag 1";
		EXPECT_EQ(give(4 | 1, 400, 0, 1), 1) << "limit 1";
		EXPECT_EQ(give(4, 400, 0, 0), 2);
		EXPECT_EQ(give(2, 400, 0, 0), 0) << "players only, and there are none";
		EXPECT_EQ(give(4, 150, 0, 0, "NoGift"), 0) << "not an inventory item";
		EXPECT_EQ(give(4, 0, 0, 0), 0);
		// A cube of 128 with a minimum of 64: 100 along x is not below the minimum on every axis.
		EXPECT_EQ(give(4 | 512, 128, 64, 0), 1);
		EXPECT_EQ(give(4, 128, 105, 0), 0)
		    << "inside the sphere's minimum (100 along x, 28 up to the middle)";
	}
} // namespace
