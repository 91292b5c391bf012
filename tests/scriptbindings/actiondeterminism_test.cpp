// The randomised actions replayed: 50 actors making random choices among them every tic give
// the same positions, velocities and states from the same seed, and others from another seed.
#include <gtest/gtest.h>

#include <cstring>

#include "actionfixture.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/random.h"

namespace
{
	using namespace actiontest;

	using ActionDeterminism = ActionTest;

	uint64_t Mix(uint64_t hash, double value)
	{
		uint64_t bits;
		std::memcpy(&bits, &value, sizeof bits);
		return (hash ^ bits) * 1099511628211ull;
	}

	// The digest of every actor after `tics` tics from `seed`, in thinker order.
	uint64_t RunWalkers(uint32_t seed, int tics)
	{
		FActionMap map(ActionMap);
		rngseed = seed;
		FNamedRNG::ReseedAll();
		for (int i = 0; i < 50; i++)
			map.Spawn("RandomWalker", 40 + (i % 10) * 44, 40 + (i / 10) * 32, i * 7.5);
		for (int t = 0; t < tics; t++)
		{
			map->Thinkers.RunThinkers(map.Get());
			map->time++;
			map->maptime++;
		}
		uint64_t hash = 14695981039346656037ull;
		int count = 0;
		TThinkerIterator<AActor> it(map.Get());
		while (AActor *mo = it.Next())
		{
			hash = Mix(hash, mo->pos.X);
			hash = Mix(hash, mo->pos.Y);
			hash = Mix(hash, mo->pos.Z);
			hash = Mix(hash, mo->Vel.X);
			hash = Mix(hash, mo->Vel.Y);
			hash = Mix(hash, mo->angle);
			hash = Mix(hash, double(mo->health));
			hash = Mix(hash, double(mo->curstate != nullptr ? mo->curstate->Tics : -2));
			count++;
		}
		EXPECT_GT(count, 50) << "the walkers spawned debris";
		return hash;
	}

	TEST_F(ActionDeterminism, TheSameSeedReplaysTheSameGameAndAnotherSeedDoesNot)
	{
		const uint64_t first = RunWalkers(1234, 60);
		EXPECT_EQ(RunWalkers(1234, 60), first);
		EXPECT_NE(RunWalkers(4321, 60), first);
	}
} // namespace
