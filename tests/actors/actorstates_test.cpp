// The state machine: entering states, their durations under the speed rules, zero-tic chains,
// the states an action returns, the unusable and null states that end an actor, and a chain
// that loops forever.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "simulation/gamedata/actors/actionfunctions.h"
#include "simulation/records/actor.h"
#include "simulation/actors/actorstates.h"
#include "objtest_env.h"
#include "simulation/gamedata/actors/states.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"

namespace
{
	AActor *NewActor()
	{
		ObjTest::EnsureObjectModel();
		return static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
	}

	FState Usable(int tics, FState *next = nullptr, uint16_t flags = 0)
	{
		FState state;
		state.Tics = int16_t(tics);
		state.NextState = next;
		state.StateFlags = flags;
		state.UseFlags = SUF_ACTOR;
		state.sprite = 10;
		return state;
	}

	// The action the tests give a state: counts its calls and returns `JumpTarget`.
	int ActionCalls = 0;
	FState *JumpTarget = nullptr;
	int CountAndJump(VMValue *, int, VMReturn *ret, int numret)
	{
		ActionCalls++;
		if (numret > 0) ret->SetPointer(JumpTarget);
		return numret > 0 ? 1 : 0;
	}
	VMFunction *JumpAction()
	{
		static VMNativeFunction *func = []
		{
			ObjTest::EnsureObjectModel();
			auto *f = new VMNativeFunction(CountAndJump, FName("CountAndJump"));
			TDynArray<PType *> returns, arguments;
			returns.Push(BuiltinState);
			f->Proto = NewPrototype(returns, arguments);
			f->ImplicitArgs = 0;
			return f;
		}();
		return func;
	}

	TEST(SetState, ANullStateDestroysTheActor)
	{
		AActor *a = NewActor();
		EXPECT_FALSE(a->SetState(nullptr));
		EXPECT_TRUE(a->IsDestroyed());
		EXPECT_EQ(a->curstate, nullptr);
	}

	TEST(SetState, AStateNotForActorsIsReportedAndEndsTheActor)
	{
		AActor *a = NewActor();
		FState state = Usable(3);
		state.UseFlags = SUF_WEAPON;
		const std::string tail = std::string(" in ") + a->GetClass()->TypeName.GetChars() +
		                         " not flagged for use as an actor sprite\n";
		ObjTest::FCapture capture;
		EXPECT_FALSE(a->SetState(&state));
		const std::string text = capture.Take();
		EXPECT_NE(text.find("\x1cGState "), std::string::npos) << text;
		EXPECT_NE(text.find(tail), std::string::npos) << text;
		EXPECT_TRUE(a->IsDestroyed());
		EXPECT_EQ(a->curstate, nullptr);
	}

	TEST(SetState, DurationsFollowTheRandomRangeAndTheSpeedRules)
	{
		struct Case
		{
			const char *what;
			int tics;
			uint16_t stateFlags;
			uint32_t flags5;
			int expected;
		} cases[] = {
		    {"plain", 5, 0, 0, 5},
		    {"forever", -1, 0, 0, -1},
		    {"fast state, normal speed", 5, STF_FAST, 0, 5},
		    {"ALWAYSFAST: 5 becomes 3", 5, STF_FAST, AF5_ALWAYSFAST, 3},
		    {"ALWAYSFAST: 1 stays 1", 1, STF_FAST, AF5_ALWAYSFAST, 1},
		    {"ALWAYSFAST over NEVERFAST", 8, STF_FAST, AF5_ALWAYSFAST | AF5_NEVERFAST, 4},
		    {"ALWAYSFAST leaves a state without bFast", 5, 0, AF5_ALWAYSFAST, 5},
		    {"NEVERFAST alone", 5, STF_FAST, AF5_NEVERFAST, 5},
		    {"slow state without a slow skill", 5, STF_SLOW, 0, 5},
		};
		for (const Case &c : cases)
		{
			AActor *a = NewActor();
			a->flags5 = c.flags5;
			FState state = Usable(c.tics, nullptr, c.stateFlags);
			EXPECT_TRUE(a->SetState(&state)) << c.what;
			EXPECT_EQ(a->tics, c.expected) << c.what;
			EXPECT_EQ(a->curstate, &state) << c.what;
			a->Destroy();
		}

		// Tics 3 with a range of 2: 3, 4 or 5, each of them.
		AActor *a = NewActor();
		FState ranged = Usable(3);
		ranged.TicRange = 2;
		std::set<int> seen;
		for (int i = 0; i < 200; i++)
		{
			ASSERT_TRUE(a->SetState(&ranged));
			seen.insert(a->tics);
		}
		EXPECT_EQ(seen, (std::set<int>{3, 4, 5}));
		a->Destroy();
	}

	TEST(SetState, ZeroTicChainsEndAtTheFirstStateWithADuration)
	{
		FState states[4];
		states[3] = Usable(7);
		states[2] = Usable(0, &states[3]);
		states[1] = Usable(0, &states[2]);
		states[0] = Usable(0, &states[1]);
		states[1].ActionFunc = JumpAction();
		JumpTarget = nullptr;

		// Without actions the chain is walked and nothing runs.
		ActionCalls = 0;
		AActor *a = NewActor();
		EXPECT_TRUE(a->SetState(&states[0], true));
		EXPECT_EQ(a->curstate, &states[3]);
		EXPECT_EQ(a->tics, 7);
		EXPECT_EQ(ActionCalls, 0);

		// With them the action runs once and, returning no state, the chain goes on.
		EXPECT_TRUE(a->SetState(&states[0]));
		EXPECT_EQ(a->curstate, &states[3]);
		EXPECT_EQ(ActionCalls, 1);

		// A zero-tic chain ending in a null state destroys the actor.
		states[3] = Usable(0, nullptr);
		EXPECT_FALSE(a->SetState(&states[0], true));
		EXPECT_TRUE(a->IsDestroyed());
	}

	TEST(SetState, AReturnedStateIsEnteredInPlaceOfTheNextState)
	{
		FState target[2];
		target[1] = Usable(4);
		target[0] = Usable(0, &target[1]);
		FState after = Usable(9);
		FState start = Usable(2, &after);
		start.ActionFunc = JumpAction();
		JumpTarget = &target[0];
		ActionCalls = 0;

		AActor *a = NewActor();
		EXPECT_TRUE(a->SetState(&start));
		// The jump zeroes the tics; the zero-tic target then leads on to its own next state.
		EXPECT_EQ(a->curstate, &target[1]);
		EXPECT_EQ(a->tics, 4);
		EXPECT_EQ(ActionCalls, 1);

		// A jump to a state with a duration stops there.
		JumpTarget = &target[1];
		EXPECT_TRUE(a->SetState(&start));
		EXPECT_EQ(a->curstate, &target[1]);
		EXPECT_EQ(a->tics, 4);
		a->Destroy();
	}

	// The actor stays in the loop's state for good, so the chain is not entered again each tic.
	TEST(SetState, AZeroTicLoopLeavesTheActorInItForGoodWithAMessage)
	{
		FState loop[2];
		loop[0] = Usable(0, &loop[1]);
		loop[1] = Usable(0, &loop[0]);
		AActor *a = NewActor();
		ObjTest::FCapture capture;
		EXPECT_TRUE(a->SetState(&loop[0]));
		EXPECT_EQ(a->tics, -1);
		EXPECT_NE(capture.Take().find("chains more than 10000 zero-tic states"), std::string::npos);
		a->Destroy();
	}

	TEST(SetState, SpriteAndFrameFollowTheStateUnlessItKeepsThem)
	{
		AActor *a = NewActor();
		FState first = Usable(1);
		first.sprite = 20;
		first.Frame = 3;
		ASSERT_TRUE(a->SetState(&first));
		EXPECT_EQ(a->sprite, 20);
		EXPECT_EQ(a->frame, 3);
		FState keepBoth = Usable(1);
		keepBoth.sprite = 1;
		keepBoth.Frame = 5;
		ASSERT_TRUE(a->SetState(&keepBoth));
		EXPECT_EQ(a->sprite, 20);
		EXPECT_EQ(a->frame, 3);
		FState keepSprite = Usable(1);
		keepSprite.sprite = 2;
		keepSprite.Frame = 6;
		ASSERT_TRUE(a->SetState(&keepSprite));
		EXPECT_EQ(a->sprite, 20);
		EXPECT_EQ(a->frame, 6);
		FState sameFrame = Usable(1, nullptr, STF_SAMEFRAME | STF_FULLBRIGHT);
		sameFrame.sprite = 30;
		sameFrame.Frame = 1;
		ASSERT_TRUE(a->SetState(&sameFrame));
		EXPECT_EQ(a->sprite, 30);
		EXPECT_EQ(a->frame, 6);
		EXPECT_NE(a->renderflags & ARF1_FULLBRIGHT, 0u);
		ASSERT_TRUE(a->SetState(&first));
		EXPECT_EQ(a->renderflags & ARF1_FULLBRIGHT, 0u);
		a->Destroy();
	}

	TEST(InStateSequence, FollowsOnlyLinksToTheNextArrayElement)
	{
		FState states[4];
		states[0].NextState = &states[1];
		states[1].NextState = &states[2];
		states[2].NextState = &states[0];
		EXPECT_TRUE(InStateSequence(&states[2], &states[0]));
		EXPECT_TRUE(InStateSequence(&states[0], &states[0]));
		EXPECT_FALSE(InStateSequence(&states[3], &states[0]));
		EXPECT_FALSE(InStateSequence(&states[0], &states[1]));
		EXPECT_FALSE(InStateSequence(&states[0], nullptr));
	}
} // namespace
