// Morphing's engine step: the swaps it refuses, a monster's morph and unmorph with its hunter
// following the new form, and a player moved to a new pawn; plain actors refuse Morph.
#include <gtest/gtest.h>

#include "damagetest.h"
#include "simulation/actors/morphing.h"

namespace
{
	using Morphing = damagetest::FDamageTest;

	// Each refused pair must also leave the first actor's alternative null, so a refusal cannot
	// half link two forms. The rows share one set of actors: a swap that went through by mistake
	// would change what the later rows start from.
	TEST_F(Morphing, SwapsBetweenTheWrongKindsAreRefused)
	{
		AActor *pawn = Pawn(0);
		AActor *monster = Spawn("HurtPlain", 200, 200);
		AActor *form = Spawn("MorphForm", 300, 200);
		AActor *newPawn = Spawn("MorphPawn", 300, 300);
		// The line below writes the pawn through the address of the script variable Owner, which
		// makes the item owned without any pickup.
		AActor *item = Spawn("SpawnItem", 100, 300);
		*static_cast<AActor **>(item->GetScriptVariable(FName("Owner"), nullptr)) = pawn;
		struct
		{
			const char *what;
			AActor *from, *to;
		} cases[] = {
		    {"into nothing", monster, nullptr},
		    {"into itself", monster, monster},
		    {"a player's pawn into a monster", pawn, form},
		    {"a monster into a player pawn", monster, newPawn},
		    {"an owned item", item, form},
		    {"into an owned item", form, item},
		    {"into a form with a player", monster, pawn},
		};
		for (const auto &c : cases)
		{
			EXPECT_FALSE(c.from->MorphInto(c.to)) << c.what;
			EXPECT_EQ(c.from->alternative, nullptr) << c.what;
		}
		// Without a player, an actor that does not override the virtual call gets false even for a
		// morph class that exists.
		EXPECT_FALSE(
		    CallMorph(nullptr, monster, nullptr, PClassInfo::FindClass("MorphForm"), 0, 0, nullptr, nullptr))
		    << "a plain actor has no morph of its own";
		EXPECT_FALSE(CallUnmorph(nullptr, monster, 0, false));
		EXPECT_FALSE(CallMorph(nullptr, nullptr, nullptr, nullptr, 0, 0, nullptr, nullptr));
	}

	// The swap and its undoing are the same call with the two forms exchanged.
	TEST_F(Morphing, AMorphedMonsterIsHuntedInItsNewFormAndUnmorphsBack)
	{
		AActor *monster = Spawn("HurtPlain", 200, 200);
		AActor *form = Spawn("MorphForm", 200, 200);
		AActor *hunter = Spawn("HurtPlain", 400, 400);
		hunter->target = monster;
		ASSERT_TRUE(monster->MorphInto(form));
		EXPECT_TRUE(monster->flags & AF1_UNMORPHED);
		EXPECT_EQ(monster->alternative, form);
		EXPECT_EQ(form->alternative, monster);
		EXPECT_EQ(hunter->target, form);
		// The target here is fresh, so the refusal comes from the monster being stowed away.
		EXPECT_FALSE(monster->MorphInto(Spawn("MorphForm", 300, 300))) << "the stowed form cannot morph";
		AActor *other = Spawn("MorphForm", 100, 100);
		EXPECT_FALSE(form->MorphInto(other)) << "a morphed form goes back only to its own other form";
		// This succeeds where the call with `other` failed because `monster` is the form's
		// recorded alternative.
		ASSERT_TRUE(form->MorphInto(monster));
		EXPECT_FALSE(monster->flags & AF1_UNMORPHED);
		EXPECT_EQ(monster->alternative, nullptr);
		EXPECT_EQ(form->alternative, nullptr);
		EXPECT_EQ(hunter->target, monster);
	}

	TEST_F(Morphing, APlayerMovesToItsNewPawn)
	{
		AActor *pawn = Pawn(0);
		AActor *newPawn = Spawn("MorphPawn", 300, 300);
		AActor *hunter = Spawn("HurtPlain", 400, 400);
		hunter->target = pawn;
		// The player's link to its pawn and the pawn's link to its player must move together, and
		// the old pawn must lose its player.
		ASSERT_TRUE(pawn->MorphInto(newPawn));
		EXPECT_EQ(players[0].mo, newPawn);
		EXPECT_EQ(newPawn->player, &players[0]);
		EXPECT_EQ(pawn->player, nullptr);
		EXPECT_EQ(hunter->target, newPawn);
		ASSERT_TRUE(newPawn->MorphInto(pawn));
		EXPECT_EQ(players[0].mo, pawn);
		EXPECT_EQ(pawn->player, &players[0]);
	}
} // namespace
