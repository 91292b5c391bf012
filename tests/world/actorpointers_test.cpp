// Actor pointer selection: the pointer fields with destroyed actors cleared, the player bodies,
// the friend player (out-of-range numbers name nobody), the fall-back to the actor itself, and
// the loop checks of target and master chains.
#include <gtest/gtest.h>

#include "simulation/records/actor.h"
#include "simulation/world/actorpointers.h"
#include "simulation/records/levellocals.h"
#include "objtest_env.h"
#include "simulation/records/player.h"

namespace
{
	// Each test gets a fresh level and actor list, but the players array is global and outlives
	// the fixture, so whatever a test puts there has to be taken out again.
	class ActorPointers : public ::testing::Test
	{
	protected:
		void TearDown() override
		{
			// Tests destroy some actors themselves, and those are skipped here. The list holds
			// plain pointers, so even a destroyed actor's memory must still be there when
			// IsDestroyed() reads it.
			for (AActor *a : Made)
				if (!a->IsDestroyed()) a->Destroy();
			players[0].mo = nullptr;
		}
		AActor *Make(uint32_t flags = 0)
		{
			// The object model has to be up before the class can create an instance.
			ObjTest::EnsureObjectModel();
			auto *a = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			a->Level = &Level;
			// Level has no map loaded, so the actors are flagged to stay out of the sector and
			// blockmap lists.
			a->flags = flags | AF1_NOSECTOR | AF1_NOBLOCKMAP;
			a->target = a->master = a->tracer = nullptr;
			a->player = nullptr;
			a->FriendPlayer = 0;
			Made.push_back(a);
			return a;
		}

		FLevelLocals Level;
		std::vector<AActor *> Made;
	};
} // namespace

TEST_F(ActorPointers, FieldsPlayersAndTheActorItself)
{
	AActor *self = Make(), *other = Make(), *gone = Make();
	self->master = other;
	self->tracer = other;
	// Set before the Destroy() below, so that self is left holding a pointer to a destroyed actor.
	self->target = gone;
	gone->Destroy();
	EXPECT_EQ(self->GetPointer(AAPTR_TARGET), nullptr);
	EXPECT_EQ(self->target, nullptr) << "a destroyed target is cleared where it is met";
	EXPECT_EQ(self->GetPointer(AAPTR_MASTER), other);
	EXPECT_EQ(self->GetPointer(AAPTR_TRACER), other);
	EXPECT_EQ(self->GetPointer(AAPTR_DEFAULT), self);
	EXPECT_EQ(self->GetPointer(AAPTR_NULL), nullptr);
	EXPECT_EQ(self->GetPointer(AAPTR_PLAYER_GETTARGET), self) << "no player: the plain cases, then itself";

	AActor *body = Make();
	// Only the player's side of the link is set: body->player stays null, and the player selector
	// still finds the body through mo.
	players[0].mo = body;
	EXPECT_EQ(self->GetPointer(AAPTR_PLAYER1), body);
	EXPECT_EQ(self->GetPointer(AAPTR_PLAYER1 << 1), nullptr) << "player 2 is not in the game";
	// Without an origin actor a player can still be selected through the level, while a field such
	// as target has no actor to be read from and gives null.
	EXPECT_EQ(SelectActorPointer(&Level, nullptr, AAPTR_PLAYER1), body);
	EXPECT_EQ(SelectActorPointer(&Level, nullptr, AAPTR_TARGET), nullptr);

	EXPECT_EQ(self->GetPointer(AAPTR_FRIENDPLAYER), nullptr) << "FriendPlayer 0 names nobody";
	// FriendPlayer counts from one: 1 names players[0], which leaves 0 free for nobody.
	self->FriendPlayer = 1;
	EXPECT_EQ(self->GetPointer(AAPTR_FRIENDPLAYER), body);
	// The value is printed as int because a uint8_t would stream as a character.
	for (uint8_t beyond : {9, 200, 255})
	{
		self->FriendPlayer = beyond;
		EXPECT_EQ(self->GetPointer(AAPTR_FRIENDPLAYER), nullptr) << int(beyond);
	}
	EXPECT_EQ(self->GetPointer(AAPTR_GET_LINETARGET), nullptr) << "nothing to aim at";
}

TEST_F(ActorPointers, APlayersConversationPartnerIsItsOwnUntilItIsGone)
{
	AActor *body = Make(), *npc = Make(), *plain = Make();
	body->player = &players[0];
	players[0].mo = body;
	EXPECT_EQ(body->GetPointer(AAPTR_PLAYER_GETCONVERSATION), nullptr) << "nobody to talk to";
	players[0].ConversationNPC = npc;
	EXPECT_EQ(body->GetPointer(AAPTR_PLAYER_GETCONVERSATION), npc);
	EXPECT_EQ(plain->GetPointer(AAPTR_PLAYER_GETCONVERSATION), plain) << "no player: the actor itself";
	npc->Destroy();
	EXPECT_EQ(body->GetPointer(AAPTR_PLAYER_GETCONVERSATION), nullptr);
	EXPECT_EQ(players[0].ConversationNPC, nullptr) << "a destroyed partner is cleared";
	// Unlinks the body from the global player before TearDown destroys it.
	body->player = nullptr;
}

TEST_F(ActorPointers, AssigningPointersChecksTheirChains)
{
	AActor *a = Make(AF1_MISSILE), *b = Make(AF1_MISSILE);
	// Half of the loop is already there, so pointing a at b would close it.
	b->target = a;
	AssignActorPointer(a, AAPTR_TARGET, b, 0);
	EXPECT_EQ(a->target, nullptr) << "a missile chain A -> B -> A";
	AssignActorPointer(a, AAPTR_TARGET, b, PTROP_UNSAFETARGET);
	EXPECT_EQ(a->target, b) << "flag 1 keeps the loop";

	AActor *shooter = Make(), *m = Make(AF1_MISSILE);
	AssignActorPointer(m, AAPTR_TARGET, shooter, 0);
	EXPECT_EQ(m->target, shooter) << "a chain ending in a non-missile is no loop";

	// Plain actors this time: a master loop is caught without the missile flag that the target
	// chain above depends on.
	AActor *x = Make(), *y = Make(), *z = Make();
	y->master = z;
	z->master = x;
	AssignActorPointer(x, AAPTR_MASTER, y, 0);
	EXPECT_EQ(x->master, nullptr) << "x -> y -> z -> x";
	AssignActorPointer(x, AAPTR_MASTER, y, PTROP_UNSAFEMASTER);
	EXPECT_EQ(x->master, y);
	// Opens the loop kept by the unsafe assignment, so the chain becomes x -> y -> z -> dead. The
	// next check has to walk as far as z to meet the destroyed actor.
	z->master = nullptr;
	AActor *dead = Make();
	z->master = dead;
	dead->Destroy();
	AssignActorPointer(x, AAPTR_MASTER, y, 0);
	EXPECT_EQ(x->master, y);
	EXPECT_EQ(z->master, nullptr) << "the link to a destroyed actor on the chain is cleared";

	AssignActorPointer(x, AAPTR_TRACER, z, 0);
	EXPECT_EQ(x->tracer, z);
	// This selector must leave the target alone, which is still null from Make().
	AssignActorPointer(x, 16, a, 0);
	EXPECT_EQ(x->target, nullptr);
}
