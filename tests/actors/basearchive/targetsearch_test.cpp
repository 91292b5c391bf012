// The target searches beyond the player search: the hated-thing-id walk and its draw-limited
// sight checks, the friendly monsters' search for enemies, A_LookEx's see-state jump and
// A_Look2's fidgeting on a class whose state table is too short for it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "damagetest.h"
#include "framework/utility/random.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/actors/monsterai.h"

namespace
{
	using TargetSearch = damagetest::FDamageTest;

	// The chances a thing-id walk gets: the next "IGotHooky" draw, seen on a copy.
	int NextChances()
	{
		FSFMTGenerator copy = *FNamedRNG::FindOrCreate("IGotHooky");
		return int(copy.GenRand32() & 31) + 7;
	}

	TEST_F(TargetSearch, TheThingIdWalkGivesUpAfterItsDrawnChancesAndResumesThere)
	{
		AActor *hater = Spawn("HurtPlain", 40, 40);
		hater->TIDtoHate = 5;
		// Out of the hater's own block, and none of them can be seen.
		for (int i = 0; i < 80; i++)
		{
			AActor *m = Spawn("HurtPlain", 200 + (i % 10) * 30, 200 + (i / 10) * 30);
			m->flags8 |= AF8_MVISBLOCKED;
			m->ChangeTid(5);
		}
		std::vector<AActor *> chain;
		for (AActor *a = Level->TIDHash[5]; a != nullptr; a = a->TIDHashNext)
			if (a->tid == 5) chain.push_back(a);
		ASSERT_EQ(chain.size(), 80u);

		const int first = NextChances();
		EXPECT_FALSE(hater->LookForTID(false, nullptr));
		// n chances make n - 1 failed sight checks, the walk stopping at the next candidate.
		ASSERT_EQ(hater->LastLookActor, chain[first - 1]) << first;
		const int second = NextChances();
		EXPECT_FALSE(hater->LookForTID(false, nullptr));
		EXPECT_EQ(hater->LastLookActor, chain[first - 1 + second]) << first << " " << second;
		EXPECT_EQ(hater->target, nullptr);

		chain[first + second + 1]->flags8 &= ~AF8_MVISBLOCKED;
		EXPECT_TRUE(hater->LookForTID(false, nullptr));
		EXPECT_EQ(hater->target, chain[first + second + 1]);
	}

	TEST_F(TargetSearch, FriendlyMonstersFindHostileOnesAndOthersNeedToSeeFriends)
	{
		struct
		{
			const char *what;
			bool searcherFriendly, otherFriendly, seeFriends;
			bool found;
		} cases[] = {
		    {"a friend finds a hostile monster", true, false, false, true},
		    {"a friend passes over another friend", true, true, false, false},
		    {"a monster ignores friends", false, true, false, false},
		    {"a monster that sees friends finds one", false, true, true, true},
		};
		for (const auto &c : cases)
		{
			AActor *searcher = Spawn("HurtPlain", 100, 256);
			searcher->friendlyseeblocks = 10;
			AActor *other = Spawn("HurtPlain", 300, 256);
			if (c.searcherFriendly) searcher->flags |= AF1_FRIENDLY;
			if (c.otherFriendly) other->flags |= AF1_FRIENDLY;
			if (c.seeFriends) searcher->flags8 |= AF8_SEEFRIENDLYMONSTERS;
			EXPECT_EQ(searcher->LookForEnemies(true, nullptr), c.found) << c.what;
			EXPECT_EQ(searcher->target, c.found ? other : nullptr) << c.what;
			searcher->Destroy();
			other->Destroy();
		}
	}

	// The draws made from "SkipTarget" since `before`, a copy of the generator.
	int SkipTargetDrawsSince(FSFMTGenerator before)
	{
		const FSFMTGenerator &now = *FNamedRNG::FindOrCreate("SkipTarget");
		for (int n = 0; n < 100000; n++)
		{
			if (before.idx == now.idx && std::memcmp(before.state, now.state, sizeof(now.state)) == 0)
				return n;
			before.GenRand32();
		}
		return -1;
	}

	// Past the edges of a small grid every further ring of a friend's search asks the border
	// blocks again: a hostile monster there that fights a healthy friend costs one more
	// "SkipTarget" draw per ring.
	TEST_F(TargetSearch, AFriendsSearchPastTheGridAsksTheBorderAgainOnEveryRing)
	{
		AActor *searcher = Spawn("HurtPlain", 200, 200);
		searcher->flags |= AF1_FRIENDLY;
		// In the bottom row away from its corners, which a ring visits once; unseen, so that no
		// draw ends the search.
		AActor *hostile = Spawn("HurtPlain", 200, 24);
		hostile->flags8 |= AF8_MVISBLOCKED;
		AActor *fought = Spawn("HurtPlain", 400, 400);
		fought->flags |= AF1_FRIENDLY;
		fought->flags3 &= ~AF3_ISMONSTER; // no candidate itself
		hostile->target = fought;
		fought->target = hostile;
		const int covering = std::max(Level->blockmapWidth, Level->blockmapHeight);
		ASSERT_GE(Level->blockmapWidth, 3);
		int draws[2];
		for (int i = 0; i < 2; i++)
		{
			searcher->friendlyseeblocks = covering + i;
			const FSFMTGenerator before = *FNamedRNG::FindOrCreate("SkipTarget");
			EXPECT_FALSE(searcher->LookForEnemies(true, nullptr));
			draws[i] = SkipTargetDrawsSince(before);
		}
		// Ring 1 already reaches the bottom row: one draw on each ring.
		EXPECT_EQ(draws[0], covering);
		EXPECT_EQ(draws[1], draws[0] + 1);

		// A search as wide as a mod may ask still ends, after a thousand and more repeats.
		searcher->friendlyseeblocks = 2147483647;
		const FSFMTGenerator before = *FNamedRNG::FindOrCreate("SkipTarget");
		EXPECT_FALSE(searcher->LookForEnemies(true, nullptr));
		const int huge = SkipTargetDrawsSince(before);
		EXPECT_GT(huge, 1000);
		EXPECT_LE(huge, covering + 1024);
	}

	TEST_F(TargetSearch, LookExJumpsToTheSeeStateAndAMissingOneRemovesTheActor)
	{
		AActor *pawn = Pawn(0, 300, 256);
		AActor *seeless = Spawn("SeeLess", 100, 256);
		seeless->angle = 0;
		seeless->A_LookEx(0x20, 0, 0, 0, 0, nullptr);
		EXPECT_EQ(seeless->target, pawn) << "no jump asked for";
		EXPECT_FALSE(seeless->IsDestroyed());
		seeless->target = nullptr;
		seeless->A_LookEx(0, 0, 0, 0, 0, nullptr);
		EXPECT_TRUE(seeless->IsDestroyed()) << "mods rely on the missing see state ending the actor";

		AActor *chaser = Spawn("Chaser", 100, 200);
		chaser->angle = 180;
		chaser->A_LookEx(0, 0, 0, 0, 0, nullptr);
		EXPECT_EQ(chaser->target, nullptr) << "fov 0 is 180 degrees: the player behind is not seen";
		chaser->A_LookEx(0, 0, 0, 0, 360, nullptr);
		EXPECT_EQ(chaser->target, pawn);
		EXPECT_EQ(chaser->curstate, chaser->SeeState);
	}

	TEST_F(TargetSearch, Look2FidgetsOnlyWithinTheClassStates)
	{
		rngseed = 99;
		FNamedRNG::ReseedAll();
		AActor *fidgeter = Spawn("Fidgeter", 100, 256);
		FState *spawn = fidgeter->SpawnState;
		int fidgets = 0;
		for (int i = 0; i < 400; i++)
		{
			fidgeter->SetState(spawn, true);
			fidgeter->A_Look2();
			ASSERT_FALSE(fidgeter->IsDestroyed()) << i;
			ASSERT_TRUE(fidgeter->curstate == spawn || fidgeter->curstate == spawn + 1) << i;
			fidgets += fidgeter->curstate == spawn + 1;
		}
		EXPECT_GT(fidgets, 0) << "the one state after Spawn is still entered";
	}

	// Heretic's rule: with the single player dead, monsters its body can see turn on monsters
	// of another species, and never on their own.
	TEST_F(TargetSearch, WithThePlayerDeadHereticMonstersTurnOnOtherSpecies)
	{
		rngseed = 7;
		FNamedRNG::ReseedAll();
		gameinfo.gametype = GAMETYPE_HERETIC;
		AActor *body = Pawn(0, 256, 100);
		players[0].health = 0;
		body->health = 0;
		AActor *searcher = Spawn("HurtPlain", 100, 256);
		AActor *kin = Spawn("HurtPlain", 200, 300);
		EXPECT_FALSE(searcher->LookForPlayers(true, nullptr)) << "only its own kind in sight";
		EXPECT_EQ(searcher->target, nullptr);
		std::vector<AActor *> others;
		for (int i = 0; i < 4; i++)
			others.push_back(Spawn("Chaser", 400, 120 + i * 80));
		EXPECT_TRUE(searcher->LookForPlayers(true, nullptr));
		EXPECT_NE(searcher->target, kin);
		EXPECT_EQ(searcher->target->GetClass(), others[0]->GetClass());
		gameinfo.gametype = GAMETYPE_DOOM;
		searcher->target = nullptr;
		EXPECT_FALSE(searcher->LookForPlayers(true, nullptr)) << "Doom's monsters just stop";
		gameinfo.gametype = 0;
	}
} // namespace
