// The level's corpse queue through the actions that state code calls, and the proximity
// natives: the oldest corpses go once the queue is full, a corpse leaves it without disturbing
// the others, and the count of actors nearby is the worker's.
#include <gtest/gtest.h>

#include <vector>

#include "actionfixture.h"
#include "framework/console/cvars.h"

namespace
{
	using namespace actiontest;

	using CorpseQueue = ActionTest;

	// Sets sv_corpsequeuesize for one test and puts it back after.
	class FQueueSize
	{
	public:
		explicit FQueueSize(int size) : Var(FindConsoleVariable("sv_corpsequeuesize"))
		{
			EXPECT_NE(Var, nullptr);
			if (Var == nullptr) return;
			Old = Var->GetValueAs(CVAR_Int).Int;
			Set(size);
		}
		~FQueueSize()
		{
			if (Var != nullptr) Set(Old);
		}
		void Set(int size)
		{
			UCVarValue v;
			v.Int = size;
			Var->SetValue(v, CVAR_Int);
		}

	private:
		FBaseCVar *Var;
		int Old = 0;
	};

	TEST_F(CorpseQueue, TheThirdCorpseOfAQueueOfTwoRemovesTheFirst)
	{
		FActionMap map(ActionMap);
		FQueueSize size(2);
		std::vector<AActor *> corpses;
		for (int i = 0; i < 3; i++)
		{
			corpses.push_back(map.Spawn("QueuedCorpse", 64 + 40 * i, 64));
			CallVoid(corpses.back(), "A_QueueCorpse");
		}
		EXPECT_TRUE(corpses[0]->IsDestroyed());
		EXPECT_FALSE(corpses[1]->IsDestroyed());
		EXPECT_FALSE(corpses[2]->IsDestroyed());
		ASSERT_EQ(map->CorpseQueue.Size(), 2u);
		EXPECT_EQ(map->CorpseQueue[0], corpses[1]);

		// Leaving keeps the order of the others; a corpse destroyed meanwhile is dropped when
		// the queue next makes room.
		AActor *fourth = map.Spawn("QueuedCorpse", 300, 64);
		CallVoid(corpses[1], "A_DeQueueCorpse");
		ASSERT_EQ(map->CorpseQueue.Size(), 1u);
		EXPECT_EQ(map->CorpseQueue[0], corpses[2]);
		CallVoid(fourth, "A_QueueCorpse");
		corpses[2]->Destroy();
		AActor *fifth = map.Spawn("QueuedCorpse", 340, 64);
		CallVoid(fifth, "A_QueueCorpse");
		EXPECT_FALSE(fourth->IsDestroyed()) << "the destroyed corpse made the room";
		EXPECT_FALSE(corpses[1]->IsDestroyed());

		// A size of 0 keeps no queue.
		size.Set(0);
		AActor *sixth = map.Spawn("QueuedCorpse", 380, 64);
		CallVoid(sixth, "A_QueueCorpse");
		EXPECT_FALSE(fourth->IsDestroyed());
		EXPECT_FALSE(fifth->IsDestroyed());
	}

	TEST_F(CorpseQueue, NoBlockingStopsBlockingAndEndsStealthAndTheConversation)
	{
		FActionMap map(ActionMap);
		AActor *a = map.Spawn("ActionProbe", 64, 64);
		a->flags |= AF1_STEALTH;
		a->Alpha = 0.25;
		a->visdir = -1;
		CallVoid(a, "A_NoBlocking", {VMValue(1)});
		EXPECT_FALSE(a->flags & AF1_SOLID);
		EXPECT_EQ(a->Alpha, 1);
		EXPECT_EQ(a->visdir, 0);
		EXPECT_EQ(a->Conversation, nullptr);
	}

	TEST_F(CorpseQueue, ProximityNativesCountAndCompareTheActorsNearby)
	{
		FActionMap map(ActionMap);
		AActor *self = map.Spawn("ActionProbe", 64, 64);
		map.Spawn("QueuedCorpse", 100, 64);
		map.Spawn("QueuedCorpse", 64, 120);
		map.Spawn("QueuedCorpse", 400, 400);
		PClassInfo *cls = PClassInfo::FindClass("QueuedCorpse");
		const VMValue type(static_cast<const void *>(cls));
		// class, distance, flags, ptr
		EXPECT_EQ(Call<int>(self, "CountProximity", {type, VMValue(100.0), VMValue(0), VMValue(0)}), 2);
		EXPECT_EQ(Call<int>(self, "CountProximity", {type, VMValue(1000.0), VMValue(0), VMValue(0)}), 3);
		// A pointer to nobody (the unset target) counts nothing.
		EXPECT_EQ(Call<int>(self, "CountProximity", {type, VMValue(1000.0), VMValue(0), VMValue(2)}), 0);
		// class, distance, count, flags, ptr: at least the count by default.
		EXPECT_EQ(
		    Call<int>(self, "CheckProximity", {type, VMValue(100.0), VMValue(2), VMValue(0), VMValue(0)}), 1);
		EXPECT_EQ(
		    Call<int>(self, "CheckProximity", {type, VMValue(100.0), VMValue(3), VMValue(0), VMValue(0)}), 0);
	}
} // namespace
