// Raising corpses in the damage tests' room: a raiser finds the corpse one step ahead and brings
// it back with its friendliness; a raiser facing nowhere, a corpse that refuses, and a corpse
// whose spot is taken stay down.
#include <gtest/gtest.h>

#include "framework/scriptruntime/objects/legacyrenderstyles.h"
#include "damagetest.h"

namespace
{
	using CorpseRaise = damagetest::FDamageTest;

	// The fixture parameter is unused. The check is an EXPECT because gtest's ASSERT macros return
	// without a value and cannot stand in a function that returns one.
	AActor *DeadCorpse(CorpseRaise *, AActor *corpse)
	{
		corpse->CallDamageMobj(nullptr, nullptr, 1000, NAME_None);
		EXPECT_TRUE(corpse->flags & AF1_CORPSE);
		return corpse;
	}

	TEST_F(CorpseRaise, TheRaiserBringsBackTheCorpseAheadAsItsAlly)
	{
		// The corpse lies 50 units east of the raiser. The direction 0 points east at it, 4 points
		// west away from it, and 8 is no direction at all.
		struct
		{
			const char *what;
			const char *corpseClass;
			int movedir;
			bool friendly;
			bool raised;
		} cases[] = {
		    {"ahead", "RaisedCorpse", 0, false, true},
		    {"ahead, raised as a friend", "RaisedCorpse", 0, true, true},
		    {"facing no direction", "RaisedCorpse", 8, false, false},
		    {"behind", "RaisedCorpse", 4, false, false},
		    {"a corpse that refuses", "Unraisable", 0, false, false},
		};
		for (const auto &c : cases)
		{
			AActor *corpse = DeadCorpse(this, Spawn(c.corpseClass, 300, 256));
			AActor *raiser = Spawn("Raiser", 250, 256);
			raiser->movedir = uint8_t(c.movedir);
			if (c.friendly) raiser->flags |= AF1_FRIENDLY;
			// One call does the search and the raising, so everything below can be checked without
			// ticking either actor.
			raiser->A_VileChase();
			EXPECT_EQ(corpse->health > 0, c.raised) << c.what;
			if (c.raised)
			{
				EXPECT_EQ(corpse->health, 40) << c.what;
				EXPECT_FALSE(corpse->flags & AF1_CORPSE) << c.what;
				EXPECT_EQ(corpse->curstate, State(corpse, "Raise")) << c.what;
				EXPECT_EQ(raiser->curstate, State(raiser, "Heal")) << c.what;
				EXPECT_EQ(bool(corpse->flags & AF1_FRIENDLY), c.friendly) << c.what;
				// Death cuts the height down, so 56 shows that raising restored the living height
				// and not just the health.
				EXPECT_EQ(corpse->Height, 56) << c.what;
			}
			// Both actors go before the next case, as a raised body left standing at this spot
			// would block the next corpse from rising.
			corpse->Destroy();
			raiser->Destroy();
		}
	}

	TEST_F(CorpseRaise, ACorpseWhoseSpotIsTakenCannotBeRaised)
	{
		AActor *corpse = DeadCorpse(this, Spawn("RaisedCorpse", 300, 256));
		EXPECT_TRUE(corpse->CanRaise());
		// Ten units from the corpse's centre is close enough for the two bodies to overlap, so the
		// spot that was free a moment ago is now taken.
		AActor *standing = Spawn("HurtPlain", 310, 256);
		EXPECT_FALSE(corpse->CanRaise());
		// The refusal has to leave the corpse as it was. The same corpse is raised successfully
		// below, with the blocker still in place.
		EXPECT_FALSE(corpse->RaiseActor(nullptr, 0));
		EXPECT_LE(corpse->health, 0);
		EXPECT_TRUE(corpse->flags & AF1_CORPSE) << "the failed check puts the corpse's flags back";
		EXPECT_TRUE(corpse->RaiseActor(nullptr, 0x2)) << "flag 0x2 skips the room check";
		EXPECT_GT(corpse->health, 0);
		standing->Destroy();
		EXPECT_EQ(corpse->GetRaiseState(), nullptr) << "a living actor has nothing to raise";
		// This corpse lies far from the other actors, so the refusal comes from the corpse itself
		// and not from a lack of room.
		AActor *unwilling = DeadCorpse(this, Spawn("Unraisable", 100, 100));
		EXPECT_FALSE(unwilling->RaiseActor(nullptr, 0)) << "the corpse is asked even without a raiser";
	}

	TEST_F(CorpseRaise, UnderTheOldGhostRuleACrushedCorpseRisesFlatAndSeeThrough)
	{
		Level->compatflags |= 0x2000000; // compat_vileghosts
		AActor *corpse = DeadCorpse(this, Spawn("RaisedCorpse", 300, 256));
		// Zero height is set by hand in place of a real crusher. Without the old rule, raising
		// would bring the height back to 56, as in the first test.
		corpse->Height = 0; // crushed
		AActor *raiser = Spawn("Raiser", 250, 256);
		raiser->movedir = 0;
		// This is an ASSERT because the checks that follow mean nothing unless the corpse was
		// found and raised.
		ASSERT_TRUE(raiser->A_CheckForResurrection(true, nullptr, FSoundIndex()));
		EXPECT_GT(corpse->health, 0);
		// The body is alive again but keeps its crushed height, and the half alpha and changed
		// render style mark it as a ghost.
		EXPECT_EQ(corpse->Height, 0);
		EXPECT_EQ(corpse->Alpha, 0.5);
		EXPECT_EQ(corpse->RenderStyle, LegacyRenderStyleTable[6]);
	}
} // namespace
