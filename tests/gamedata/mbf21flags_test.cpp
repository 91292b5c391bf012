// The MBF21 flag operations on a live actor: DeHackEd bit numbers against the engine's flags,
// values and the level's kill total.
#include <gtest/gtest.h>

#include <functional>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/actorflagdefs.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/dehacked/mbf21flags.h"
#include "objtest_env.h"

namespace
{
	// Runs the MBF21 add, check and remove calls on a bare actor and reads the results back from
	// its fields. FTestActor creates the actor with known start values and deletes it at the end
	// of its scope, so a test begins with a new one. The calls take two words of bits, the
	// DeHackEd flags first and the MBF21 flags second. The tests go from empty and ignored bits,
	// through a table of single bits, to the two cases where the state before the call matters:
	// the missile chance multiplier and the level's monster count.
	struct FTestActor
	{
		AActor *Actor;
		FTestActor()
		{
			ObjTest::EnsureObjectModel();
			SortActorFlagLists();
			Actor = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			Actor->Release();
			Actor->flags = 0;
			Actor->health = 100;
			Actor->Alpha = 1;
			Actor->Gravity = 1;
			Actor->missilechancemult = 1;
			Actor->MinMissileChance = 200;
		}
		~FTestActor() { delete Actor; }
		AActor *operator->() const { return Actor; }
	};

	TEST(Mbf21Flags, NoBitsAlwaysPassAndHighSecondBitsAreIgnored)
	{
		FTestActor a;
		EXPECT_TRUE(MBF21_CheckFlags(a.Actor, 0, 0));
		// 0xFFF80000 is bits 19 to 31 of the second word. Adding them changes nothing, and asking
		// for them passes just as asking for no bits does.
		MBF21_AddFlags(a.Actor, 0, int(0xFFF80000u));
		EXPECT_EQ(a->flags, 0u);
		EXPECT_TRUE(MBF21_CheckFlags(a.Actor, 0, int(0xFFF80000u)));
		EXPECT_FALSE(MBF21_CheckFlags(a.Actor, 2, 0));
	}

	TEST(Mbf21Flags, RowsSetClearAndTest)
	{
		struct Case
		{
			int flags, flags2;
			// `set` is asked after the add and `cleared` after the remove. Some rows look at
			// different flag names in the two, so that one bit is seen to drive several engine
			// flags.
			std::function<bool(AActor *)> set, cleared;
		} cases[] = {
		    {2, 0, [](AActor *x) { return (x->flags & AF1_SOLID) != 0; },
		     [](AActor *x) { return (x->flags & AF1_SOLID) == 0; }},
		    {1 << 16, 0,
		     [](AActor *x) { return (x->flags & AF1_MISSILE) && CheckActorFlagByName(x, "NOTELEPORT"); },
		     [](AActor *x)
		     { return !(x->flags & AF1_MISSILE) && !CheckActorFlagByName(x, "ACTIVATEIMPACT"); }},
		    {1 << 26, 0, [](AActor *x) { return x->Translation.index() == (3 << 16); },
		     [](AActor *x) { return x->Translation.index() == 0; }},
		    {1 << 29, 0,
		     [](AActor *x) { return x->BounceFlags == 0x4102F && CheckActorFlagByName(x, "VULNERABLE"); },
		     [](AActor *x) { return x->BounceFlags == 0 && !CheckActorFlagByName(x, "DONTHARMCLASS"); }},
		    {1 << 31, 0, [](AActor *x) { return x->Alpha == 0.5; },
		     [](AActor *x) { return x->Alpha == 1.0; }},
		    {0, 1, [](AActor *x) { return x->Gravity == 0.125; },
		     [](AActor *x) { return x->Gravity == 1.0; }},
		    {0, 1 << 5, [](AActor *x) { return x->MinMissileChance == 160; },
		     [](AActor *x) { return x->MinMissileChance == 200; }},
		    {0, 1 << 9,
		     [](AActor *x)
		     { return CheckActorFlagByName(x, "BOSS") && CheckActorFlagByName(x, "NORADIUSDMG"); },
		     [](AActor *x)
		     { return !CheckActorFlagByName(x, "BOSS") && !CheckActorFlagByName(x, "NORADIUSDMG"); }},
		    {0, 1 << 18, [](AActor *x) { return CheckActorFlagByName(x, "FULLVOLDEATH") != 0; },
		     [](AActor *x) { return !CheckActorFlagByName(x, "FULLVOLSEE"); }},
		};
		for (const Case &c : cases)
		{
			// A new actor per row, because `cleared` compares with the constructor's values, such
			// as Gravity 1.0 and MinMissileChance 200.
			FTestActor a;
			MBF21_AddFlags(a.Actor, c.flags, c.flags2);
			EXPECT_TRUE(c.set(a.Actor)) << c.flags << " " << c.flags2;
			EXPECT_TRUE(MBF21_CheckFlags(a.Actor, c.flags, c.flags2)) << c.flags << " " << c.flags2;
			MBF21_RemoveFlags(a.Actor, c.flags, c.flags2);
			EXPECT_TRUE(c.cleared(a.Actor)) << c.flags << " " << c.flags2;
			EXPECT_FALSE(MBF21_CheckFlags(a.Actor, c.flags, c.flags2)) << c.flags << " " << c.flags2;
		}
	}

	TEST(Mbf21Flags, MissileChanceMultiplierSteps)
	{
		FTestActor a;
		MBF21_AddFlags(a.Actor, 0, 1 << 6);
		EXPECT_EQ(a->missilechancemult, 0.5);
		// The bit is not a plain halving: 1 becomes 0.5, a second add leaves 0.5 alone, yet 0.125
		// still goes down to 0.0625.
		MBF21_AddFlags(a.Actor, 0, 1 << 6);
		EXPECT_EQ(a->missilechancemult, 0.5);
		a->missilechancemult = 0.125;
		MBF21_AddFlags(a.Actor, 0, 1 << 6);
		EXPECT_EQ(a->missilechancemult, 0.0625);
	}

	TEST(Mbf21Flags, KillTotalFollowsCountkillAndFriendly)
	{
		FLevelLocals level;
		FTestActor a;
		a->Level = &level;
		MBF21_AddFlags(a.Actor, 1 << 22, 0);
		EXPECT_EQ(level.total_monsters, 1);
		// Already counted: no second count.
		MBF21_AddFlags(a.Actor, 1 << 22, 0);
		EXPECT_EQ(level.total_monsters, 1);
		// Bit 30 takes the counted actor out of the total. Bit 22 stays set, so removing bit 30
		// below counts it again.
		MBF21_AddFlags(a.Actor, 1 << 30, 0);
		EXPECT_EQ(level.total_monsters, 0);
		EXPECT_TRUE(CheckActorFlagByName(a.Actor, "NOBLOCKMONST"));
		MBF21_RemoveFlags(a.Actor, 1 << 30, 0);
		EXPECT_EQ(level.total_monsters, 1);
		// The level is a local of this test, so the actor lets go of it before it is deleted.
		a->Level = nullptr;
	}
} // namespace
