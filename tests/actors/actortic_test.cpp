// The actor tic with movement still to come: the state countdown, freezing, the frozen level,
// trails' rhythm, fading, a frozen actor's model animation, an actor left without a state,
// position and velocity left alone, and a seeded run that replays to the same digest.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "simulation/records/actortickservice.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "framework/utility/random.h"
#include "objtest_env.h"

namespace
{
	// Scope guard that keeps the actor tick service installed for one test. Each user declares it
	// first, so it is destroyed last, after the local level, and Install(nullptr) then keeps the
	// service from reaching the next test.
	struct FTickService
	{
		FTickService() { Actors_InstallTickService(); }
		~FTickService() { ActorTickService.Install(nullptr); }
	};

	// SUF_ACTOR is needed because SetState destroys an actor entering a state without it. A range
	// adds a random 0 to range tics, so Usable(3, next, 2) lasts 3, 4 or 5.
	FState Usable(int tics, FState *next = nullptr, uint16_t range = 0)
	{
		FState state;
		state.Tics = int16_t(tics);
		state.TicRange = range;
		state.NextState = next;
		state.UseFlags = SUF_ACTOR;
		state.sprite = 10;
		return state;
	}

	// The actor is made directly and only pointed at the level, not handed to its thinker lists,
	// so the tests call Tick and Destroy themselves.
	AActor *NewActor(FLevelLocals *level)
	{
		ObjTest::EnsureObjectModel();
		auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
		a->Level = level;
		// The level in these tests has no map loaded, so the actor is kept out of sector and
		// blockmap links.
		a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		return a;
	}

	TEST(ActorTic, TheStateCountsDownAndTheNextStateFollows)
	{
		FTickService service;
		FLevelLocals level;
		FState states[2];
		states[1] = Usable(-1);
		states[0] = Usable(2, &states[1]);
		AActor *a = NewActor(&level);
		a->Vel = DVector3(3, 4, 5);
		a->pos = DVector3(10, 20, 30);
		ASSERT_TRUE(a->SetState(&states[0]));
		// The count goes from 2 to 1 here; the second tic uses it up and enters states[1] at once,
		// with its -1.
		a->Tick();
		EXPECT_EQ(a->curstate, &states[0]);
		EXPECT_EQ(a->tics, 1);
		a->Tick();
		EXPECT_EQ(a->curstate, &states[1]);
		EXPECT_EQ(a->tics, -1);
		// A duration of -1 means forever: another tic must not count it down.
		a->Tick();
		EXPECT_EQ(a->tics, -1);
		// No movement yet: the actor stays put and keeps its velocity.
		EXPECT_EQ(a->pos, DVector3(10, 20, 30));
		EXPECT_EQ(a->Vel, DVector3(3, 4, 5));
		a->Destroy();
	}

	TEST(ActorTic, FreezingHoldsTheStateAndAFrozenLevelStopsAllButTheTimeproof)
	{
		FTickService service;
		FLevelLocals level;
		FState state = Usable(5);
		AActor *a = NewActor(&level);
		ASSERT_TRUE(a->SetState(&state));
		// Two tics use up the freeze while the state stays at 5; the third is the first to count,
		// giving 4.
		a->freezetics = 2;
		a->Tick();
		a->Tick();
		EXPECT_EQ(a->freezetics, 0u);
		EXPECT_EQ(a->tics, 5);
		a->Tick();
		EXPECT_EQ(a->tics, 4);

		level.frozen = 1;
		// The held tic leaves tics at 4 but still shows in special2, which becomes 1.
		a->flags6 |= AF6_BOSSCUBE;
		a->Tick();
		EXPECT_EQ(a->tics, 4);
		EXPECT_EQ(a->special2, 1);
		a->flags5 |= AF5_NOTIMEFREEZE;
		a->Tick();
		EXPECT_EQ(a->tics, 3);
		a->Destroy();
	}

	TEST(ActorTic, AFrozenLevelHoldsBotsAlwaysAndPlayersUnlessTheyFreezeTime)
	{
		FTickService service;
		FLevelLocals level;
		FState state = Usable(5);
		AActor *body = NewActor(&level);
		ASSERT_TRUE(body->SetState(&state));
		player_t player;
		body->player = &player;
		// A player is held only with bit 0x1 set and no timefreezer of its own; a bot is held
		// under either frozen value, and its timefreezer does not help.
		struct
		{
			const char *what;
			uint32_t frozen;
			bool bot;
			int timefreezer;
			bool held;
		} cases[] = {
		    {"a player in a level frozen without bit 0x1", 2, false, 0, false},
		    {"a player in a level frozen with bit 0x1", 1, false, 0, true},
		    {"a player freezing time for the others", 1, false, 1, false},
		    {"a bot in a level frozen without bit 0x1", 2, true, 0, true},
		    {"a bot freezing time", 1, true, 1, true},
		    {"a player in a level that is not frozen", 0, false, 0, false},
		};
		for (const auto &c : cases)
		{
			level.frozen = c.frozen;
			// The tic only needs a live object here to take the player for a bot, so a plain
			// DObject will do.
			DObject *bot = c.bot ? new DObject : nullptr;
			player.Bot = bot;
			player.timefreezer = c.timefreezer;
			// The body is shared by the cases, so each compares with the count the one before
			// left.
			const int before = body->tics;
			body->Tick();
			EXPECT_EQ(body->tics, c.held ? before : before - 1) << c.what;
			// The state has no next state, so letting the count run out would destroy the body
			// midway through the table.
			if (body->tics <= 1) body->tics = 5;
			player.Bot = nullptr;
			if (bot != nullptr) bot->Destroy();
		}
		// A bot whose object is gone no longer counts.
		DObject *gone = new DObject;
		gone->Destroy();
		player.Bot = gone;
		// With 2 a live bot would be held and a player would not, so the count going down proves
		// the destroyed bot is ignored.
		level.frozen = 2;
		const int before = body->tics;
		body->Tick();
		EXPECT_EQ(body->tics, before - 1);
		EXPECT_EQ(player.Bot, nullptr);
		// The player is a local, so the body lets go of it before being destroyed.
		body->player = nullptr;
		body->Destroy();
	}

	TEST(ActorTic, AnActorWithoutAStateIsReportedAndRemoved)
	{
		FTickService service;
		FLevelLocals level;
		// SetState is deliberately not called, which leaves the actor without a current state.
		AActor *a = NewActor(&level);
		a->pos = DVector3(1.5, -2, 0);
		ObjTest::FCapture capture;
		a->Tick();
		const std::string expected = std::string("Actor of type ") + a->GetClass()->TypeName.GetChars() +
		                             " at (1.500000,-2.000000) left without a state\n";
		EXPECT_NE(capture.Take().find(expected), std::string::npos);
		EXPECT_TRUE(a->IsDestroyed());
	}

	// In a frozen level a model animation that runs apart from the states is held where it is:
	// its start moves on a tic with every frozen tic, unless it is not playing.
	TEST(ActorTic, AFrozenActorsDecoupledAnimationWaitsWithIt)
	{
		FTickService service;
		FLevelLocals level;
		level.frozen = 1;
		FState state = Usable(-1);
		AActor *a = NewActor(&level);
		ASSERT_TRUE(a->SetState(&state));
		a->flags9 |= AF9_DECOUPLEDANIMATIONS;
		auto *data = new DActorModelData;
		a->modelData = data;
		data->curAnim.flags = 0;
		data->curAnim.startTic = 10;
		a->Tick();
		a->Tick();
		EXPECT_EQ(data->curAnim.startTic, 12);
		data->curAnim.flags = 1;
		a->Tick();
		EXPECT_EQ(data->curAnim.startTic, 12) << "an animation that is not playing";
		// The test destroys the model data itself, so the actor must drop its pointer first.
		a->modelData = nullptr;
		data->Destroy();
		a->Destroy();
	}

	TEST(ActorTic, TrailsKeepTheirRhythmAndPulsingFades)
	{
		FTickService service;
		FLevelLocals level;
		FState state = Usable(-1);
		AActor *rocket = NewActor(&level), *grenade = NewActor(&level);
		rocket->effects = AEF_ROCKETTRAIL | AEF_VISIBILITYPULSE;
		rocket->Alpha = 1;
		grenade->effects = AEF_GRENADETRAIL;
		ASSERT_TRUE(rocket->SetState(&state));
		ASSERT_TRUE(grenade->SetState(&state));
		std::vector<int> rocketCounts, grenadeCounts;
		// Nine tics take both counters past their return to 0, the slower one at the eighth.
		for (int i = 0; i < 9; i++)
		{
			rocket->Tick();
			grenade->Tick();
			rocketCounts.push_back(rocket->smokecounter);
			grenadeCounts.push_back(grenade->smokecounter);
		}
		// A puff every 4th and every 8th tic, where the counter returns to 0.
		EXPECT_EQ(rocketCounts, (std::vector<int>{1, 2, 3, 0, 1, 2, 3, 0, 1}));
		EXPECT_EQ(grenadeCounts, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 0, 1}));
		// The pulse starts downward and takes 1/32 a tic: 1 - 9/32 = 0.71875.
		EXPECT_DOUBLE_EQ(rocket->Alpha, 1 - 9.0 / 32);
		rocket->Destroy();
		grenade->Destroy();
	}

	// Each tic's states and tics of every actor, folded into one number.
	uint64_t SeededRunDigest(uint32_t seed, int tics)
	{
		FTickService service;
		// The seed must be set before ReseedAll, and both before the first SetState, which already
		// draws random durations.
		rngseed = seed;
		FNamedRNG::ReseedAll();
		FLevelLocals level;
		static FState states[4];
		states[0] = Usable(3, &states[1], 2);
		states[1] = Usable(0, &states[2]);
		states[2] = Usable(1, &states[3], 5);
		states[3] = Usable(2, &states[0], 1);
		std::vector<AActor *> actors;
		for (int i = 0; i < 64; i++)
		{
			ObjTest::EnsureObjectModel();
			// Unlike NewActor, this registers the actor with the level, so that RunThinkers
			// reaches it.
			auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			EXPECT_TRUE(a->SetState(&states[i % 4]));
			actors.push_back(a);
		}
		uint64_t digest = 1469598103934665603ull;
		for (int t = 0; t < tics; t++)
		{
			level.Thinkers.RunThinkers(&level);
			level.time++;
			level.maptime++;
			for (const AActor *a : actors)
			{
				// The state's index, not its address, goes in, so the digest does not depend on
				// memory layout. Adding 1 makes the forever value 0: state 2 with 4 tics left
				// gives 2005.
				const uint64_t value = uint64_t(a->curstate - states) * 1000 + uint64_t(a->tics + 1);
				// Multiplying after each xor makes the order of the values count, not just their
				// set.
				digest = (digest ^ value) * 1099511628211ull;
			}
		}
		level.Thinkers.DestroyAllThinkers(true);
		return digest;
	}

	TEST(ActorTic, ASeededRunReplaysToTheSameDigest)
	{
		const uint64_t first = SeededRunDigest(12345, 350);
		EXPECT_EQ(SeededRunDigest(12345, 350), first);
		// A different seed must change the digest, or the equality above could hold without any
		// random draw reaching it.
		EXPECT_NE(SeededRunDigest(54321, 350), first);
	}
} // namespace
