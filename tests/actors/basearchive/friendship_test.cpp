// Who fights whom: teams, friendship and hostility of FRIENDLY actors under each game mode,
// species from the class tree, and the kill count that moves with copied friendliness.
#include <gtest/gtest.h>

#include "damagetest.h"

namespace
{
	using damagetest::FDamageTest;
	using Friendship = FDamageTest;

	TEST_F(Friendship, CooperativePlayersAreTeammatesOnlyWhenBothOrNeitherAreFriendly)
	{
		AActor *a = Pawn(0), *b = Pawn(1, 300, 300);
		EXPECT_TRUE(a->isTeammate(b));
		b->flags &= ~AF1_FRIENDLY;
		EXPECT_FALSE(a->isTeammate(b));
		a->flags &= ~AF1_FRIENDLY;
		EXPECT_TRUE(a->isTeammate(b));
		EXPECT_FALSE(a->isTeammate(nullptr));
	}

	TEST_F(Friendship, FriendlyMonstersOfTwoPlayersByGameMode)
	{
		Pawn(0);
		Pawn(1, 300, 300);
		AActor *m1 = Spawn("HurtTarget", 200, 200), *m2 = Spawn("HurtTarget", 300, 200);
		m1->flags |= AF1_FRIENDLY;
		m2->flags |= AF1_FRIENDLY;
		m1->FriendPlayer = 1;
		m2->FriendPlayer = 2;
		struct
		{
			bool deathmatch;
			bool friends, hostile;
		} cases[] = {{false, true, false}, {true, false, true}};
		for (const auto &c : cases)
		{
			spawntest::SetGame(3, c.deathmatch, true);
			EXPECT_EQ(m1->isFriend(m2), c.friends) << c.deathmatch;
			EXPECT_EQ(m1->isHostile(m2), c.hostile) << c.deathmatch;
		}
		// The same player's monsters stay friends in deathmatch.
		m2->FriendPlayer = 1;
		EXPECT_TRUE(m1->isFriend(m2));
		EXPECT_FALSE(m1->isHostile(m2));
		spawntest::SetGame(3, false, false);
	}

	TEST_F(Friendship, OnlyOneFriendlySideMakesHostility)
	{
		AActor *a = Spawn("HurtTarget", 200, 200), *b = Spawn("HurtTarget", 300, 200);
		EXPECT_FALSE(a->isHostile(b)); // infighting decides between two monsters
		EXPECT_FALSE(a->isFriend(b));
		a->flags |= AF1_FRIENDLY;
		EXPECT_TRUE(a->isHostile(b));
		EXPECT_TRUE(b->isHostile(a));
		b->flags |= AF1_FRIENDLY;
		EXPECT_FALSE(a->isHostile(b));
		EXPECT_TRUE(a->isFriend(b));
	}

	TEST_F(Friendship, SpeciesIsTheTopOfTheMonsterChain)
	{
		struct
		{
			const char *cls, *species;
		} cases[] = {{"KinGrandChild", "KinBase"},
		             {"KinChild", "KinBase"},
		             {"MonsterOfPlain", "MonsterOfPlain"},
		             {"PlainParent", "PlainParent"}};
		for (const auto &c : cases)
		{
			AActor *a = Spawn(c.cls);
			EXPECT_EQ(a->GetSpecies(), FName(c.species)) << c.cls;
			EXPECT_EQ(a->Species, FName(c.species)) << "stored on first ask";
		}
	}

	TEST_F(Friendship, CopyingFriendlinessTakesTheMonsterOutOfTheKillTotal)
	{
		AActor *monster = Spawn("HurtTarget");
		AActor *ally = Spawn("HurtTarget", 300, 300);
		ally->flags |= AF1_FRIENDLY;
		ally->FriendPlayer = 2;
		ally->flags4 |= AF4_NOHATEPLAYERS;
		const int total = Level->total_monsters;
		monster->CopyFriendliness(ally, false);
		EXPECT_EQ(Level->total_monsters, total - 1);
		EXPECT_TRUE(monster->flags & AF1_FRIENDLY);
		EXPECT_EQ(monster->FriendPlayer, 2);
		EXPECT_TRUE(monster->flags4 & AF4_NOHATEPLAYERS);
		// And back: an unfriendly source puts it into the total again (beside the new source).
		AActor *foe = Spawn("HurtTarget", 100, 300);
		monster->CopyFriendliness(foe, false);
		EXPECT_EQ(Level->total_monsters, total + 1);
		EXPECT_FALSE(monster->flags & AF1_FRIENDLY);
	}

	TEST_F(Friendship, SearchesRefuseFriendsAndTheSearcherItself)
	{
		AActor *pawn = Pawn(0);
		AActor *monster = Spawn("HurtTarget");
		AActor *ally = Spawn("HurtTarget", 300, 300);
		ally->flags |= AF1_FRIENDLY;
		EXPECT_TRUE(monster->IsAcceptableTarget(pawn));
		EXPECT_TRUE(monster->IsAcceptableTarget(ally));
		EXPECT_FALSE(monster->IsAcceptableTarget(monster));
		EXPECT_FALSE(ally->IsAcceptableTarget(pawn));
		EXPECT_TRUE(ally->IsAcceptableTarget(monster));
		monster->flags7 |= AF7_NEVERTARGET;
		EXPECT_FALSE(ally->IsAcceptableTarget(monster));
	}

	// A local game with bots is as cooperative as a network one: a friendly monster of one
	// player, and a player's own seeking missile, leave the other players alone, even when the
	// players' class is not FRIENDLY.
	TEST_F(Friendship, SearchesInALocalCooperativeGameLeaveTheOtherPlayersAlone)
	{
		AActor *own = Pawn(0), *bot = Pawn(1, 300, 300);
		own->flags &= ~AF1_FRIENDLY;
		bot->flags &= ~AF1_FRIENDLY;
		AActor *ally = Spawn("HurtTarget", 200, 128);
		ally->flags |= AF1_FRIENDLY;
		ally->FriendPlayer = 1;
		AActor *seeker = Spawn("HurtTarget", 128, 200);
		seeker->flags |= AF1_MISSILE;
		seeker->target = own;
		struct
		{
			bool multiplayer, deathmatch;
			bool hunted;
		} cases[] = {{false, false, true}, {true, false, false}, {true, true, true}};
		for (const auto &c : cases)
		{
			spawntest::SetGame(3, c.deathmatch, false);
			multiplayer = c.multiplayer;
			EXPECT_EQ(ally->IsAcceptableTarget(bot), c.hunted) << c.multiplayer << c.deathmatch;
			EXPECT_EQ(seeker->IsAcceptableTarget(bot), c.hunted) << c.multiplayer << c.deathmatch;
		}
		spawntest::SetGame(3, false, false);
	}
} // namespace
