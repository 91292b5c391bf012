// Poison: what a poisonous hit stores on a monster and how its own tic deals it, and what a
// player's record takes and how one poison step hurts the body.
#include <gtest/gtest.h>

#include "damagetest.h"

namespace
{
	using Poison = damagetest::FDamageTest;

	TEST_F(Poison, AMonsterTakesItsPoisonAtThePeriodUntilTheDurationRunsOut)
	{
		// The two clocks are moved by hand because the loop ticks the victim alone. Sixty tics
		// would leave room for six steps at a period of 10, so health stopping at 100 - 3 * 5 = 85
		// shows that the duration of 3 ends the poison.
		AActor *victim = Spawn("HurtPlain", 200, 200);
		AActor *poisoner = Spawn("HurtPlain", 300, 300);
		victim->PoisonMobj(poisoner, poisoner, 5, 3, 10, NAME_None);
		for (int tic = 0; tic < 60; tic++)
		{
			victim->Tick();
			Level->time++;
			Level->maptime++;
		}
		EXPECT_EQ(victim->health, 85) << "three steps of five";
		EXPECT_EQ(victim->PoisonDurationReceived, 0);
		EXPECT_EQ(victim->PoisonDamageReceived, 0);
	}

	TEST_F(Poison, RepeatedPoisonReplacesUnlessTheInflictorAddsUp)
	{
		AActor *victim = Spawn("HurtPlain", 200, 200);
		AActor *inflictor = Spawn("HurtPlain", 300, 300);
		victim->PoisonMobj(inflictor, nullptr, 4, 10, 5, NAME_None);
		victim->PoisonMobj(inflictor, nullptr, 3, 7, 5, NAME_None);
		EXPECT_EQ(victim->PoisonDamageReceived, 3);
		EXPECT_EQ(victim->PoisonDurationReceived, 7);
		// Both flags sit on the inflictor, not on the victim. The third hit then adds to what the
		// second one stored: 3 + 3 = 6 damage and 7 + 7 = 14 duration.
		inflictor->flags6 |= AF6_ADDITIVEPOISONDAMAGE | AF6_ADDITIVEPOISONDURATION;
		victim->PoisonMobj(inflictor, nullptr, 3, 7, 5, NAME_None);
		EXPECT_EQ(victim->PoisonDamageReceived, 6);
		EXPECT_EQ(victim->PoisonDurationReceived, 14);
	}

	TEST_F(Poison, APlayerTakesPoisonUpToAHundredUnlessProtected)
	{
		AActor *pawn = Pawn(0);
		AActor *inflictor = Spawn("HurtPlain", 300, 300);
		inflictor->DamageType = FName("Fire");
		struct
		{
			uint32_t cheats;
			uint32_t flags5;
			int poison;
			bool taken;
			int count;
		} cases[] = {
		    {0, 0, 30, true, 30},           {0, 0, 90, true, 100},           {CF_GODMODE, 0, 30, false, 0},
		    {CF_GODMODE2, 0, 30, false, 0}, {0, AF5_NODAMAGE, 30, false, 0}, {0, 0, 0, true, 0},
		};
		for (const auto &c : cases)
		{
			players[0].poisoncount = 0;
			players[0].cheats = c.cheats;
			pawn->flags5 = c.flags5;
			const int before = players[0].poisoncount;
			EXPECT_EQ(players[0].PoisonPlayer(inflictor, inflictor, c.poison), c.taken) << c.poison;
			// The call above started from zero and could not reach the cap. Starting again from 30
			// makes the sum 120, which must stop at 100.
			if (c.poison == 90)
			{
				players[0].poisoncount = 30;
				players[0].PoisonPlayer(inflictor, inflictor, c.poison);
			}
			// A count of 0 in the table means that the hit leaves the count as it was before the
			// call.
			EXPECT_EQ(players[0].poisoncount, c.count > 0 ? c.count : before) << c.poison;
		}
		EXPECT_EQ(players[0].poisontype, FName("Fire"));
		EXPECT_EQ(players[0].poisonpaintype, FName("Fire")) << "no pain type: the damage type";
		EXPECT_EQ(players[0].poisoner, inflictor);
	}

	TEST_F(Poison, APoisonStepHurtsTheBodyAndKillsItAtTheEnd)
	{
		AActor *pawn = Pawn(0);
		AActor *source = Spawn("HurtPlain", 300, 300);
		players[0].PoisonDamage(source, 30, false);
		EXPECT_EQ(pawn->health, 70);
		EXPECT_EQ(players[0].health, 70);
		EXPECT_EQ(players[0].attacker, source);
		players[0].cheats = CF_GODMODE;
		players[0].PoisonDamage(source, 30, false);
		EXPECT_EQ(pawn->health, 70) << "god mode keeps poison out";
		players[0].cheats = 0;
		players[0].PoisonDamage(source, 100, false);
		EXPECT_LE(pawn->health, 0);
		// The player's copy of the health stops at 0, while the body's own may fall below it.
		EXPECT_EQ(players[0].health, 0);
		// The full damage of the killing step is kept here, not the 70 points of health it took
		// away.
		EXPECT_EQ(pawn->special1, 100);
		const int after = pawn->health;
		players[0].PoisonDamage(source, 10, false);
		EXPECT_EQ(pawn->health, after) << "a dead body takes no more";
	}

	TEST_F(Poison, PoisonPainComesAtMostOnceEverySixtyFourTics)
	{
		AActor *pawn = Spawn("PainPawn", 128, 128);
		// Both copies of the health are raised so that 192 steps of one point do not kill the
		// body.
		pawn->health = players[0].health = 1000;
		players[0].mo = pawn;
		pawn->player = &players[0];
		FState *pain = State(pawn, "Pain");
		ASSERT_NE(pain, nullptr);
		int pains = 0;
		// Starting at 1 keeps tic 0, itself a multiple of 64, out of the count.
		for (Level->time = 1; Level->time <= 192; Level->time++)
		{
			players[0].PoisonDamage(nullptr, 1, true);
			if (pawn->curstate == pain) pains++;
			// Leaving the pain state after each tic keeps one pain from being counted again on the
			// next.
			pawn->SetState(pawn->SpawnState);
		}
		EXPECT_EQ(pains, 3) << "at 64, 128 and 192";
		EXPECT_EQ(pawn->health, 1000 - 192);
	}
} // namespace
