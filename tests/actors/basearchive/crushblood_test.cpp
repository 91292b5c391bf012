// A crusher's bite: every fourth tic it hurts what it holds, and a bleeding victim leaves its
// blood at its middle, flung sideways by no more than 16 a tic; one that does not bleed or takes
// no harm leaves none.
#include <gtest/gtest.h>

#include <cmath>

#include "damagetest.h"
#include "simulation/records/dthinker.h"
#include "simulation/actors/sectorcrush.h"

namespace
{
	using CrushBlood = damagetest::FDamageTest;

	int CountOf(FLevelLocals *level, PClassInfo *cls, AActor **last = nullptr)
	{
		int n = 0;
		TThinkerIterator<AActor> it(level);
		while (AActor *a = it.Next())
		{
			if (a->GetClass() != cls) continue;
			n++;
			if (last != nullptr) *last = a;
		}
		return n;
	}

	TEST_F(CrushBlood, ABleedingVictimLeavesBloodAndAProtectedOneNone)
	{
		PClassInfo *blood = PClassInfo::FindClass("Blood");
		ASSERT_NE(blood, nullptr);
		struct
		{
			const char *what;
			uint32_t flags1, flags2;
			int maptime, health, bloods;
		} cases[] = {
		    {"bleeds", 0, 0, 8, 90, 1},
		    {"off the fourth tic", 0, 0, 9, 100, 0},
		    {"NOBLOOD", AF1_NOBLOOD, 0, 8, 90, 0},
		    {"INVULNERABLE", 0, AF2_INVULNERABLE, 8, 100, 0},
		};
		for (const auto &c : cases)
		{
			Level->maptime = c.maptime;
			AActor *victim = Spawn("Chaser");
			victim->flags |= c.flags1;
			victim->flags2 |= c.flags2;
			const int before = CountOf(Level, blood);
			PlaneChange change{&Level->sectors[0], 4, 10, false, false, false};
			CrushThing(victim, &change);
			EXPECT_TRUE(change.nofit) << c.what;
			EXPECT_EQ(victim->health, c.health) << c.what;
			AActor *drop = nullptr;
			EXPECT_EQ(CountOf(Level, blood, &drop) - before, c.bloods) << c.what;
			if (c.bloods > 0 && drop != nullptr)
			{
				EXPECT_DOUBLE_EQ(drop->pos.X, victim->pos.X);
				EXPECT_LE(std::fabs(drop->Vel.X), 255 / 16.0);
				EXPECT_LE(std::fabs(drop->Vel.Y), 255 / 16.0);
			}
			victim->Destroy();
		}
	}
} // namespace
