// The state-flow actions from script code: A_Jump's draws from "CustomJump" as a script's own
// random[CustomJump] predicts them, inventory state chains and how they end, A_SetTics from a
// weapon layer, the argument countdown, and the null self every action refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "actionfixture.h"
#include "simulation/gamedata/actors/actionfunctions.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "maptest_helpers.h"
#include "simulation/records/player.h"
#include "simulation/records/psprite.h"
#include "framework/scriptruntime/vm/vmerrors.h"

namespace
{
	using namespace actiontest;

	// Checks the actions that steer states by calling them through the VM and comparing what they
	// return, draw, print and leave changed. Jumps are predicted by drawing from the same
	// generator with the same seed in script, while inventory chains count their calls in a script
	// field that the test resets and reads back. Cases outside the normal path get as much
	// attention: a chain nested too deeply, a caller that is not an actor state, an argument out
	// of range and a null self. State shared beyond a test's map, such as players[0], is put back
	// by hand.
	class ActionFlow : public ActionTest
	{
	protected:
		static FState *StateOf(PClassInfo *cls, const char *label)
		{
			const FName name(label);
			return cls->FindState(1, &name, true);
		}
	};

	TEST_F(ActionFlow, AJumpDrawsOneByteBelowChanceToJumpAndNoneAt256)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		FState *yes = StateOf(probe->GetClass(), "Yes");
		// Checked first because a missing label would make yes null, and a jump could then no
		// longer be told from no jump below.
		ASSERT_NE(yes, nullptr);
		struct Case
		{
			int chance;
			bool draws;
		} cases[] = {{256, false}, {1000, false}, {255, true}, {128, true}, {1, true}, {0, true}, {-5, true}};
		for (int seed = 1; seed <= 40; seed++)
		{
			// Each of these script methods seeds the generator itself, so the order of the calls
			// in this loop does not affect the bytes.
			const int first = Call<int>(probe, "JumpByte", {VMValue(seed)});
			const int second = Call<int>(probe, "SecondByte", {VMValue(seed)});
			ASSERT_TRUE(first >= 0 && first <= 255);
			for (const Case &c : cases)
			{
				void *state = Call<void *>(probe, "JumpWith", {VMValue(seed), VMValue(c.chance)});
				// Chance 128 jumps on byte 127 but not on 128, and chance 255 misses on byte 255
				// alone. Chances 0 and -5 cannot jump, yet they still use up a byte.
				const bool jumps = !c.draws || first < c.chance;
				EXPECT_EQ(state, jumps ? yes : nullptr) << "seed " << seed << " chance " << c.chance;
				// The script's next draw shows whether the jump took one.
				EXPECT_EQ(Call<int>(probe, "ByteAfterJump", {VMValue(seed), VMValue(c.chance)}),
				          c.draws ? second : first)
				    << "seed " << seed << " chance " << c.chance;
			}
		}
	}

	TEST_F(ActionFlow, AJumpToAMissingLabelGivesNoStateAndSeveralLabelsPickOne)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		EXPECT_EQ(Call<void *>(probe, "JumpToNowhere"), nullptr);
		FState *yes = StateOf(probe->GetClass(), "Yes");
		FState *death = StateOf(probe->GetClass(), "Death");
		bool sawYes = false, sawDeath = false;
		for (int seed = 1; seed <= 32; seed++)
		{
			void *s = Call<void *>(probe, "JumpOfTwo", {VMValue(seed)});
			EXPECT_TRUE(s == yes || s == death);
			sawYes |= s == yes;
			sawDeath |= s == death;
		}
		EXPECT_TRUE(sawYes && sawDeath);
	}

	class StateChains : public ActionFlow
	{
	protected:
		struct Run
		{
			bool result;
			int calls;
			std::string printed;
		};

		Run Chain(const char *label, PClassInfo *from = nullptr)
		{
			// Reset here so that calls counts this run alone, although the item is shared by all
			// cases of a test.
			Field<int>(Item, "calls") = 0;
			FState *start = StateOf(from != nullptr ? from : Item->GetClass(), label);
			EXPECT_NE(start, nullptr) << label;
			VMFunction *func = Method(Item->GetClass(), "CallStateChain");
			EXPECT_NE(func, nullptr);
			VMValue params[3] = {VMValue(static_cast<const void *>(Item)),
			                     VMValue(static_cast<const void *>(Owner)),
			                     VMValue(static_cast<const void *>(start))};
			// Starts at -1 so that a result the VM did not write reads as true and fails the cases
			// that expect false.
			int result = -1;
			VMReturn ret(&result);
			maptest::PrintCapture capture;
			VMCall(func, params, 3, &ret, 1);
			return {result != 0, Field<int>(Item, "calls"), capture.Output()};
		}

		void SetUp() override
		{
			ActionFlow::SetUp();
			Map = std::make_unique<FActionMap>(ActionMap);
			Owner = Map->Spawn("ActionProbe", 64, 64);
			Item = Map->Spawn("ChainItem", 128, 64);
			ASSERT_TRUE(Owner != nullptr && Item != nullptr);
		}
		void TearDown() override
		{
			// The map goes before the game is released, the reverse of SetUp. Owner and Item point
			// into it and are dangling from here on.
			Map.reset();
			ActionFlow::TearDown();
		}

		std::unique_ptr<FActionMap> Map;
		AActor *Owner = nullptr;
		AActor *Item = nullptr;
	};

	// One success does not stop a chain: OneTrue runs Fail, Pass and Fail, hence 3 calls. Jumper
	// counts GoFalsy and then the Fail it leads to, hence 2.
	TEST_F(StateChains, AChainIsTrueWhenOneStateSucceedsAndEndsAtALoopOrAnUnflaggedState)
	{
		struct Case
		{
			const char *label;
			bool result;
			int calls;
		} cases[] = {
		    {"AllFalse", false, 2},
		    {"OneTrue", true, 3},
		    {"NoAction", false, 0},
		    // A state that waits on itself would run forever: the chain gives up with false.
		    {"SelfLoop", false, 1},
		    // The action's own success does not count once it chose the next state.
		    {"Jumper", false, 2},
		};
		FState *before = Item->curstate;
		for (const Case &c : cases)
		{
			const Run run = Chain(c.label);
			EXPECT_EQ(run.result, c.result) << c.label;
			EXPECT_EQ(run.calls, c.calls) << c.label;
			EXPECT_EQ(Item->curstate, before) << c.label << ": the item's own state comes back";
		}

		// Takes the start state from the probe's class instead of the item's, so the chain meets a
		// state that was not written for inventory use.
		const Run unflagged = Chain("Spawn", Owner->GetClass());
		EXPECT_FALSE(unflagged.result);
		EXPECT_EQ(unflagged.printed,
		          "\034GState ActionProbe.0 not flagged for use in CustomInventory state chains.\n");
	}

	TEST_F(StateChains, ChainsNestedTooDeeplyAbortAndPutEverythingBack)
	{
		FState *before = Item->curstate;
		bool aborted = false;
		std::string printed;
		try
		{
			maptest::PrintCapture capture;
			try
			{
				Chain("Deep");
			}
			catch (const CVMAbortException &)
			{
				// Chain's own capture is gone once the exception leaves it, so the text is read
				// from the outer capture, which lives only until this block is left.
				printed = capture.Output();
				throw;
			}
		}
		catch (const CVMAbortException &)
		{
			aborted = true;
		}
		EXPECT_NE(printed.find("Inventory state chains nested more than 64 deep in ChainItem"),
		          std::string::npos)
		    << printed;
		EXPECT_NE(std::string(VMAbortTrace.GetText()).find("in inventory state chain in ChainItem\n"),
		          std::string::npos)
		    << VMAbortTrace.GetText();
		EXPECT_TRUE(aborted);
		// Each level's Recurse adds one before it starts the next chain. Chains 1 to 64 each get
		// that far and the 65th is refused, which leaves 64.
		EXPECT_EQ(Field<int>(Item, "calls"), 64);
		EXPECT_EQ(Item->curstate, before);
		// The nesting count came back too: a plain chain runs as before.
		EXPECT_TRUE(Chain("OneTrue").result);
	}

	TEST_F(ActionFlow, ASetTicsFromAWeaponLayerChangesOnlyThatLayer)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		player_t &player = players[0];
		// players[0] is global, so a copy taken before any change is written back at the end for
		// later tests.
		player_t saved = player;
		player.mo = probe;
		player.ReadyWeapon = probe;
		probe->player = &player;
		DPSprite *layer = player.GetPSprite(1);
		ASSERT_NE(layer, nullptr);
		layer->Tics = 9;
		probe->tics = 7;
		VMFunction *settics = Method(probe->GetClass(), "A_SetTics");
		ASSERT_NE(settics, nullptr);
		struct Case
		{
			int kind, layer;
			int actorTics, layerTics;
		} cases[] = {{STATE_Psprite, 1, 7, 3},
		             {STATE_Psprite, 5, 7, 9},
		             {STATE_StateChain, 1, 7, 9},
		             {STATE_Actor, 0, 3, 9}};
		for (const Case &c : cases)
		{
			probe->tics = 7;
			layer->Tics = 9;
			FStateParamInfo info{probe->curstate, c.kind, c.layer};
			VMValue params[4] = {VMValue(static_cast<const void *>(probe)),
			                     VMValue(static_cast<const void *>(probe)),
			                     VMValue(static_cast<const void *>(&info)), VMValue(3)};
			VMCall(settics, params, 4, nullptr, 0);
			EXPECT_EQ(probe->tics, c.actorTics) << c.kind;
			EXPECT_EQ(layer->Tics, c.layerTics) << c.kind;
		}
		// Done before the saved copy goes back, while player still leads to the layer fetched
		// after that copy was taken.
		player.DestroyPSprites();
		probe->player = nullptr;
		player = saved;
	}

	TEST_F(ActionFlow, ACountdownFiresOnceWhenItsArgumentPassesZero)
	{
		FActionMap map(ActionMap);
		AActor *probe = map.Spawn("ActionProbe", 64, 64);
		VMFunction *countdown = Method(probe->GetClass(), "A_CountdownArg");
		ASSERT_NE(countdown, nullptr);
		auto call = [&](int argnum)
		{
			VMValue params[3] = {VMValue(static_cast<const void *>(probe)), VMValue(argnum), VMValue(0)};
			VMCall(countdown, params, 3, nullptr, 0);
		};
		probe->args[0] = 2;
		call(5);
		call(-1);
		EXPECT_EQ(probe->args[0], 2) << "only arguments 0 to 4 count";
		// A count of 2 goes to 1 and then 0 without effect; the third call takes it to -1 and
		// fires.
		call(0);
		call(0);
		EXPECT_GT(probe->health, 0);
		call(0);
		EXPECT_LE(probe->health, 0) << "a shootable actor takes its full health on the third call";
		EXPECT_EQ(probe->args[0], -1);
		probe->args[1] = INT32_MIN;
		call(1);
		EXPECT_EQ(probe->args[1], INT32_MIN) << "the lowest count stays rather than wrap round";
	}

	TEST_F(ActionFlow, EveryActionRefusesANullSelfBeforeDoingAnything)
	{
		FActionMap map(ActionMap);
		const char *const names[] = {"A_Jump",
		                             "A_SetHealth",
		                             "A_SetSize",
		                             "A_Log",
		                             "A_PlaySoundEx",
		                             "CheckLOF",
		                             "A_SetUserVar",
		                             "A_FadeOut",
		                             "CheckIfSeen",
		                             "A_CountdownArg",
		                             "A_DamageSelf",
		                             "A_Weave",
		                             "A_Burst",
		                             "A_RadiusGive",
		                             "GetZAt",
		                             "A_RearrangePointers",
		                             "A_CustomMeleeAttack",
		                             "A_BulletAttack",
		                             "A_SpawnProjectile",
		                             "A_MonsterRefire",
		                             "A_WolfAttack",
		                             "A_CustomRailgun",
		                             "A_ChangeModel",
		                             "SetAnimation",
		                             "ResetModelFlags"};
		for (const char *name : names)
		{
			VMFunction *func = Method(RUNTIME_CLASS(AActor), name);
			ASSERT_NE(func, nullptr) << name;
			VMValue params[24] = {};
			FString empty;
			for (VMValue &v : params)
				v.sp = &empty;
			params[0] = VMValue(nullptr);
			std::string message;
			try
			{
				// At least 12 arguments are passed, or the prototype's number if larger, so params
				// must have room for the longest list among these actions.
				const int count = func->Proto != nullptr ? int(func->Proto->ArgumentTypes.Size()) : 12;
				VMCall(func, params, std::max(count, 12), nullptr, 0);
			}
			catch (const CVMAbortException &e)
			{
				message = e.what();
			}
			// The message must name self, which shows that no other argument was refused first. If
			// nothing is thrown it stays empty and the check fails.
			EXPECT_NE(message.find("In function parameter \"self\""), std::string::npos)
			    << name << ": " << message;
		}
	}
} // namespace
