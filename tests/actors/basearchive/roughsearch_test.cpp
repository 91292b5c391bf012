// The rough target search over blockmap rings in one open room: the searcher's own block
// first, then the nearest ring, the ring limit, the refusals of the target rules and of the
// seeking, front and field-of-view options, and the script native.
#include <gtest/gtest.h>

#include "damagetest.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmnatives.h"

extern VMFunction *AActor_RoughMonsterSearch_VMPtr;

namespace
{
	class RoughSearch : public damagetest::FDamageTest
	{
	protected:
		// A target in the middle of block (bx, by), well inside it.
		AActor *InBlock(int bx, int by, double ox = 64, double oy = 64)
		{
			return Spawn("HurtTarget", Level->blockmapOrigin.X + 128.0 * bx + ox,
			             Level->blockmapOrigin.Y + 128.0 * by + oy);
		}
	};

	TEST_F(RoughSearch, TheOwnBlockComesFirstThenTheNearestRingUpToTheLimit)
	{
		ASSERT_GE(Level->blockmapWidth, 4);
		ASSERT_GE(Level->blockmapHeight, 4);
		AActor *self = InBlock(0, 0, 30, 30);
		AActor *far = InBlock(3, 0);  // ring 3
		AActor *near = InBlock(1, 1); // ring 1, spawned after the far one
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), near);
		EXPECT_EQ(self->RoughMonsterSearch(0, false, false, 0), nullptr);
		AActor *mate = InBlock(0, 0, 95, 95); // shares the searcher's block
		EXPECT_EQ(self->RoughMonsterSearch(0, false, false, 0), mate);
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), mate);
		mate->Destroy();
		near->Destroy();
		EXPECT_EQ(self->RoughMonsterSearch(2, false, false, 0), nullptr);
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), far);
	}

	TEST_F(RoughSearch, FriendsAndWhatCannotBeShotAreSkippedForTheNextCandidate)
	{
		AActor *self = InBlock(0, 0);
		AActor *ally = InBlock(1, 0);
		AActor *wall = InBlock(0, 1);
		AActor *foe = InBlock(2, 2);
		self->flags |= AF1_FRIENDLY;
		ally->flags |= AF1_FRIENDLY;
		wall->flags &= ~AF1_SHOOTABLE;
		foe->flags &= ~AF1_FRIENDLY;
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), foe);
		foe->flags |= AF1_FRIENDLY;
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), nullptr);
		wall->flags |= AF1_SHOOTABLE;
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), wall);
	}

	TEST_F(RoughSearch, OnlySeekableAsksWhetherTheSearcherMaySeekTheCandidate)
	{
		AActor *self = InBlock(0, 0);
		AActor *hidden = InBlock(1, 0);
		AActor *shadow = InBlock(0, 1);
		AActor *plain = InBlock(2, 2);
		hidden->flags5 |= AF5_CANTSEEK;
		shadow->flags |= AF1_SHADOW;
		EXPECT_EQ(self->RoughMonsterSearch(3, false, false, 0), hidden);
		EXPECT_EQ(self->RoughMonsterSearch(3, true, false, 0), shadow);
		self->flags2 |= AF2_DONTSEEKINVISIBLE;
		EXPECT_EQ(self->RoughMonsterSearch(3, true, false, 0), plain);
		plain->flags5 |= AF5_CANTSEEK;
		EXPECT_EQ(self->RoughMonsterSearch(3, true, false, 0), nullptr);
	}

	TEST_F(RoughSearch, FrontOnlyKeepsToWhatLiesAheadAndTheFovToItsCone)
	{
		AActor *self = InBlock(1, 1);
		struct
		{
			int bx, by;
			double yaw;
			bool front;
		} cases[] = {
		    {2, 1, 0, true},  {2, 1, 180, false}, {0, 1, 0, false},   {0, 1, 180, true},
		    {1, 2, 90, true}, {1, 2, 270, false}, {1, 0, 270, true},  {1, 0, 90, false},
		    {2, 2, 0, true},  {2, 2, 225, false}, {0, 2, -45, false}, {2, 0, -45, true},
		};
		for (const auto &c : cases)
		{
			AActor *target = InBlock(c.bx, c.by);
			self->angle = c.yaw;
			EXPECT_EQ(self->RoughMonsterSearch(1, false, true, 0), c.front ? target : nullptr)
			    << c.bx << "," << c.by << " yaw " << c.yaw;
			EXPECT_EQ(self->RoughMonsterSearch(1, false, false, 0), target) << "without the option";
			target->Destroy();
		}
		// The target 45 degrees off the facing: outside a 30-degree cone, inside a 50-degree
		// one; a zero field of view does not test at all.
		AActor *diagonal = InBlock(2, 2);
		self->angle = 0;
		EXPECT_EQ(self->RoughMonsterSearch(1, false, false, 30), nullptr);
		EXPECT_EQ(self->RoughMonsterSearch(1, false, false, 50), diagonal);
		EXPECT_EQ(self->RoughMonsterSearch(1, false, false, 0), diagonal);
	}

	TEST_F(RoughSearch, TheNativeAnswersThroughTheVM)
	{
		InitNativeTables();
		AActor *self = InBlock(0, 0);
		AActor *target = InBlock(1, 1);
		VMValue args[5] = {VMValue(static_cast<const void *>(self)), VMValue(2), VMValue(0), VMValue(0),
		                   VMValue(0.0)};
		void *found = nullptr;
		VMReturn ret(&found);
		EXPECT_EQ(VMCall(AActor_RoughMonsterSearch_VMPtr, args, 5, &ret, 1), 1);
		EXPECT_EQ(found, target);
	}
} // namespace
