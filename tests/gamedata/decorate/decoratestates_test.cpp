// DECORATE state blocks read into a class's states: frame lines with durations and keywords,
// labels and flow words, qualifiers, the errors of each, and actions queued and run.
#include <gtest/gtest.h>

#include <string>

#include "decoratetest.h"
#include "simulation/gamedata/actors/statelights.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

using namespace DecorateTest;

namespace
{
	// A new class below the fixture with the state block `block` (the text after "states"),
	// finished and installed; the queued actions are built. What was printed lands in `messages`.
	PClassInfo *DefineStates(const char *name, const std::string &block, std::string *messages = nullptr,
	                         int defaultUsage = -1)
	{
		// The class has the parent's size and so adds no fields; Counter, Sum and the test actions
		// come from the fixture.
		PClassInfo *parent = Fixture().Class;
		PClassInfo *cls = parent->CreateDerivedClass(FName(name), parent->Size);
		// A fatal ASSERT returns without a value and cannot be used in a function that returns a
		// pointer. The failure is recorded here instead, and the callers stop on the null.
		EXPECT_NE(cls, nullptr) << name;
		if (cls == nullptr) return nullptr;
		// The defaults must exist before the states are installed, since InstallStates is handed
		// them below.
		InitializeActorDefaults(cls);
		// -1 leaves the class's usage alone. 0 is a real value, tested as the class that says
		// nothing.
		if (defaultUsage >= 0) cls->GetActorInfo()->DefaultStateUsage = uint8_t(defaultUsage);
		// The capture starts before the block is read, so it holds the warnings of the parser as
		// well as those of the build.
		ObjTest::FCapture capture;
		FDefinitionBag bag;
		StartBag(bag, cls);
		FSnippet s(block);
		DECORATE_ParseStates(s.Scanner, cls, bag);
		EXPECT_TRUE(s.Scanner.Escape) << "escape processing is back on after the block";
		EXPECT_FALSE(s.Scanner.GetString()) << name << ": text left after the block";
		// Reading the block only queued its actions. The states are finished and installed first,
		// and then the queue is built into the functions that the tests run.
		bag.statedef.FinishStates(cls);
		bag.statedef.InstallStates(cls, reinterpret_cast<DObject *>(cls->Defaults));
		// The count is global: it is cleared so that the check below sees the errors of this
		// build, and cleared again afterwards so that none reach the next test.
		ScriptErrorCount = 0;
		WorldService.Install(&TestWorld);
		FunctionBuildList.Build();
		WorldService.Install(nullptr);
		const std::string printed = capture.Take();
		EXPECT_EQ(ScriptErrorCount, 0) << name << "\n" << printed;
		// A caller that takes the messages judges their warnings itself.
		if (messages == nullptr)
		{
			EXPECT_EQ(printed.find("warning"), std::string::npos) << name << "\n" << printed;
		}
		ScriptErrorCount = 0;
		if (messages != nullptr) *messages = printed;
		return cls;
	}

	// The index is not checked here, so a caller has to keep below OwnCount, and most tests assert
	// that count first.
	const FState &Own(PClassInfo *cls, int index)
	{
		return cls->GetActorInfo()->OwnedStates[index];
	}

	int OwnCount(PClassInfo *cls)
	{
		return cls->GetActorInfo()->NumOwnedStates;
	}

	// The index of a state among the class's own states, -1 for null, -2 for another class's.
	int IndexOf(PClassInfo *cls, const FState *state)
	{
		// Subtracting pointers has a meaning only inside one array, so ownership is asked before
		// the index is worked out.
		if (state == nullptr) return -1;
		const ActorInfo *info = cls->GetActorInfo();
		return info->OwnsState(state) ? int(state - info->OwnedStates) : -2;
	}

	std::string ErrorOfBlock(const std::string &block)
	{
		FFixture &f = Fixture();
		// The counter runs on through all calls, which gives each broken class a name of its own:
		// DecoBad1, DecoBad2 and so on.
		static int counter = 0;
		FString name;
		name.Format("DecoBad%d", ++counter);
		PClassInfo *cls = f.Class->CreateDerivedClass(FName(name.GetText()), f.Class->Size);
		InitializeActorDefaults(cls);
		FDefinitionBag bag;
		StartBag(bag, cls);
		FSnippet s(block);
		// Nothing is finished, installed or built here, because the block is expected to stop at
		// its error.
		const std::string error = ErrorOf([&] { DECORATE_ParseStates(s.Scanner, cls, bag); });
		// The actions queued before the error belong to states that were never installed.
		FunctionBuildList.mItems.Clear();
		return error;
	}
} // namespace

TEST(DecorateStates, FrameLinesGiveStatesWithTheirDurationsAndKeywords)
{
	PClassInfo *cls = DefineStates("DecoFrames",
	                               "{\n"
	                               "Spawn:\n"
	                               "  POSS AB 10\n"
	                               "  Loop\n"
	                               "See:\n"
	                               "  POSS C random(20, 5)\n"
	                               "  POSS D -7 Bright Fast\n"
	                               "  POSS E 40000 Slow CanRaise Bright\n"
	                               "  POSS F 3 Offset(4, -6) Light(\"LAMP1\", \"LAMP2\")\n"
	                               "  POSS G RANDOM(-9, 2)\n"
	                               "  Stop\n"
	                               "}\n",
	                               nullptr, SUF_ACTOR);
	ASSERT_NE(cls, nullptr);
	ASSERT_EQ(OwnCount(cls), 7);
	const struct
	{
		// A random duration is kept as its lower end and a width, whichever order the two stand
		// in: random(20, 5) is 5 and 15. Durations are held between -1 and 32767, so -7 becomes -1
		// and 40000 becomes 32767. The limit comes before the width: RANDOM(-9, 2) is -1 with a
		// width of 2 - -1 = 3.
		int Tics, TicRange;
		uint16_t Flags;
		int Frame;
		int Next; // index, -1 for a stop
	} expected[] = {
	    {10, 0, 0, 0, 1},
	    {10, 0, 0, 1, 0},
	    {5, 15, 0, 2, 3},
	    {-1, 0, STF_FULLBRIGHT | STF_FAST, 3, 4},
	    {32767, 0, STF_SLOW | STF_CANRAISE | STF_FULLBRIGHT, 4, 5},
	    {3, 0, 0, 5, 6},
	    {-1, 3, 0, 6, -1},
	};
	for (int i = 0; i < 7; i++)
	{
		const FState &s = Own(cls, i);
		EXPECT_EQ(s.Tics, expected[i].Tics) << i;
		EXPECT_EQ(s.TicRange, expected[i].TicRange) << i;
		// The whole flag word is compared, so a keyword that leaks from one line to the next fails
		// as surely as one that is lost.
		EXPECT_EQ(s.StateFlags, expected[i].Flags) << i;
		EXPECT_EQ(s.Frame, expected[i].Frame) << i;
		EXPECT_EQ(IndexOf(cls, s.NextState), expected[i].Next) << i;
		EXPECT_EQ(s.sprite, FindOrAddSprite("POSS", false)) << i;
		EXPECT_EQ(s.UseFlags, SUF_ACTOR) << i;
	}
	// Offset(4, -6) has no fields of its own name: its two numbers are kept in Misc1 and Misc2.
	EXPECT_EQ(Own(cls, 5).Misc1, 4);
	EXPECT_EQ(Own(cls, 5).Misc2, -6);
	const TDynArray<FName> lights = GetStateLights(&Own(cls, 5));
	ASSERT_EQ(lights.Size(), 2u);
	EXPECT_EQ(lights[0], FName("LAMP1"));
	EXPECT_EQ(lights[1], FName("LAMP2"));
	// The line before the one with the lights has none, so the names belong to their state and not
	// to the class.
	EXPECT_EQ(GetStateLights(&Own(cls, 4)).Size(), 0u);
	EXPECT_EQ(IndexOf(cls, cls->FindStateByString("See")), 2);
}

TEST(DecorateStates, LabelsAndFlowWords)
{
	PClassInfo *cls = DefineStates("DecoFlow", "{\n"
	                                           "Spawn: Idle:\n"
	                                           "  TNT1 A 1\n"
	                                           "  TNT1 B 1\n"
	                                           "  Goto See + 2\n"
	                                           "See:\n"
	                                           "  TNT1 CDE 2\n"
	                                           "  Wait\n"
	                                           "Death.Fire:\n"
	                                           "  TNT1 F 1\n"
	                                           "  Fail\n"
	                                           "Pain: Goto Super::Spawn\n"
	                                           "Melee: Stop\n"
	                                           "Missile:\n"
	                                           "  TNT1 G 1\n"
	                                           "  Goto Spawn\n"
	                                           "}\n");
	ASSERT_NE(cls, nullptr);
	// A and B are 0 and 1, CDE are 2 to 4, F is 5 and G is 6. Pain and Melee go straight to a flow
	// word and add no state.
	ASSERT_EQ(OwnCount(cls), 7);
	EXPECT_EQ(IndexOf(cls, cls->FindStateByString("Spawn")), 0);
	EXPECT_EQ(IndexOf(cls, cls->FindStateByString("Idle")), 0);
	// The offset counts from the label's state: See is 2, so See + 2 is 4, the E of the CDE line.
	EXPECT_EQ(IndexOf(cls, Own(cls, 1).NextState), 4); // See+2
	// Wait stays on the last state of its line. A Loop here would go back to See, state 2.
	EXPECT_EQ(IndexOf(cls, Own(cls, 4).NextState), 4); // Wait
	EXPECT_EQ(IndexOf(cls, cls->FindStateByString("Death.Fire")), 5);
	EXPECT_EQ(IndexOf(cls, Own(cls, 5).NextState), 5); // Fail
	// A label followed directly by Stop leads to no state, and IndexOf gives -1 for null.
	EXPECT_EQ(IndexOf(cls, cls->FindStateByString("Melee", true)), -1);
	EXPECT_EQ(IndexOf(cls, Own(cls, 6).NextState), 0);
	// The parent's Spawn state: a state of the fixture's parent, not of this class.
	const FState *pain = cls->FindStateByString("Pain", true);
	ASSERT_NE(pain, nullptr);
	// The pointers are compared directly because IndexOf answers -2 for any state of another class
	// and could not tell which one it is.
	EXPECT_EQ(pain, Fixture().Class->FindStateByString("Spawn"));
}

TEST(DecorateStates, NoDelayOnlyRightAfterSpawn)
{
	std::string messages;
	// Taking the messages turns off the check in DefineStates that no warning was printed, which
	// this block would fail.
	PClassInfo *cls = DefineStates("DecoNoDelay",
	                               "{\n"
	                               "Spawn:\n"
	                               "  TNT1 A 1 NoDelay\n"
	                               "  TNT1 B 1 NODELAY\n"
	                               "  Stop\n"
	                               "}\n",
	                               &messages);
	ASSERT_NE(cls, nullptr);
	EXPECT_EQ(Own(cls, 0).StateFlags & STF_NODELAY, STF_NODELAY);
	// The late keyword is dropped and not merely reported: the second state does not get the flag.
	EXPECT_EQ(Own(cls, 1).StateFlags & STF_NODELAY, 0);
	EXPECT_NE(
	    messages.find(
	        "Script warning, \"snippet\" line 4:\n\x1cINODELAY may only be used immediately after Spawn:"),
	    std::string::npos)
	    << messages;
	EXPECT_EQ(messages.find("Script error"), std::string::npos) << messages;
}

TEST(DecorateStates, QualifiersSetTheUsage)
{
	// Qualifiers replace the class's default and are not added to it: (Actor) on a class with
	// SUF_ITEM gives SUF_ACTOR alone. Several qualifiers are joined, and neither their case nor
	// blanks around them matter.
	const struct
	{
		const char *Block;
		int Default;
		uint8_t Usage;
	} cases[] = {
	    {"(Actor) {\nSpawn: TNT1 A 1\nStop\n}", SUF_ITEM, SUF_ACTOR},
	    {"(weapon, overlay) {\nSpawn: TNT1 A 1\nStop\n}", SUF_ACTOR, SUF_WEAPON | SUF_OVERLAY},
	    {"( Item ) {\nSpawn: TNT1 A 1\nStop\n}", SUF_ACTOR, SUF_ITEM},
	    // Without qualifiers the class's default usage.
	    {"{\nSpawn: TNT1 A 1\nStop\n}", SUF_ITEM | SUF_ACTOR, SUF_ITEM | SUF_ACTOR},
	    // A class that says nothing has an actor's states.
	    {"{\nSpawn: TNT1 A 1\nStop\n}", 0, SUF_ACTOR},
	};
	int n = 0;
	for (const auto &c : cases)
	{
		FString name;
		name.Format("DecoUsage%d", n++);
		PClassInfo *cls = DefineStates(name.GetText(), c.Block, nullptr, c.Default);
		ASSERT_NE(cls, nullptr);
		EXPECT_EQ(Own(cls, 0).UseFlags, c.Usage) << c.Block;
	}
}

TEST(DecorateStates, BadBlocksGiveTheirErrors)
{
	// The search is case-sensitive, and the messages differ in this: Goto, Stop and Loop are told
	// in capitals although the blocks write them otherwise, while wait and Fail appear as written.
	// The sprite name is tried on both sides of its length, with three characters and with five.
	const struct
	{
		const char *Block;
		const char *Message;
	} cases[] = {
	    {"(Monster) { }", "Unknown state block qualifier Monster"},
	    {"{ Goto Spawn }", "GOTO before first state"},
	    {"{ Stop }", "STOP before first state"},
	    {"{ Loop }", "LOOP before first state"},
	    {"{ wait }", "wait before first state"},
	    {"{ Fail }", "Fail before first state"},
	    {"{ Spawn: POS A 1 }", "Sprite names must be exactly 4 characters"},
	    {"{ Spawn: POSSE A 1 }", "Sprite names must be exactly 4 characters"},
	    {"{ Spawn: POSS \"A!\" 1\n}", "Invalid frame character string 'A!'"},
	    {"{ Spawn: POSS A 1 A_Nothing }", "Invalid parameter 'a_nothing'"},
	    {"{ Spawn: POSS AB 1 A_Jumper(1, 1) }",
	     "You cannot use state jumps commands with a jump offset on multistate definitions"},
	    {"{ Spawn: POSS A random(1) }", "','"},
	    {"{ Spawn: POSS A 1 Offset(1) }", "','"},
	};
	for (const auto &c : cases)
	{
		const std::string error = ErrorOfBlock(c.Block);
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Block << "\n" << error;
	}
}

TEST(DecorateStates, ActionsAreQueuedPerLineAndRun)
{
	PClassInfo *cls = DefineStates("DecoActions", "{\n"
	                                              "Spawn:\n"
	                                              "  TNT1 A 1 A_Tick\n"
	                                              "  TNT1 BC 1 A_Add(2 + 3)\n"
	                                              "  TNT1 D 1\n"
	                                              "  {\n"
	                                              "    A_Add(1);\n"
	                                              "    if (Sum > 100) { A_Add(1000); }\n"
	                                              "    else { A_Tick(); }\n"
	                                              "  }\n"
	                                              "  TNT1 E 1 { return A_Value(Random(4, 4) + 3); }\n"
	                                              "  TNT1 F 1 Bright A_Jumper(256, 1)\n"
	                                              "  TNT1 G 1 Fast\n"
	                                              "  Stop\n"
	                                              "}\n");
	ASSERT_NE(cls, nullptr);
	ASSERT_EQ(OwnCount(cls), 7);
	// Both states of a line share its one function.
	EXPECT_EQ(Own(cls, 1).ActionFunc, Own(cls, 2).ActionFunc);
	EXPECT_NE(Own(cls, 0).ActionFunc, Own(cls, 1).ActionFunc);
	EXPECT_EQ(Own(cls, 6).ActionFunc, nullptr);
	// The keyword after the action belongs to the next line: F is still bright, G fast.
	EXPECT_EQ(Own(cls, 5).StateFlags, STF_FULLBRIGHT);
	EXPECT_EQ(Own(cls, 6).StateFlags, STF_FAST);

	// The actions run on the class's defaults, so these pointers see each change at once. The
	// values add up from one run to the next, and the order of the runs below matters.
	int *counter = IntField(cls, cls->Defaults, "Counter");
	int *sum = IntField(cls, cls->Defaults, "Sum");
	ASSERT_NE(counter, nullptr);
	ASSERT_NE(sum, nullptr);
	*counter = *sum = 0;
	RunAction(&Own(cls, 0), cls);
	EXPECT_EQ(*counter, 1);
	RunAction(&Own(cls, 1), cls);
	// A_Add(2 + 3) adds 5. One run calls the function once, although two states share it.
	EXPECT_EQ(*sum, 5);
	RunAction(&Own(cls, 3), cls);
	// The block adds 1 to make 6, finds that 6 is not above 100 and so takes the else, whose
	// A_Tick raises Counter to 2.
	EXPECT_EQ(*sum, 6);
	EXPECT_EQ(*counter, 2);
	RunAction(&Own(cls, 4), cls);
	RunAction(&Own(cls, 5), cls);
	// E returns a value and F is a jump; neither touches Sum.
	EXPECT_EQ(*sum, 6);
	*counter = *sum = 0;
}

TEST(DecorateStates, TheBlockOfAnActionMayStartOnTheNextLine)
{
	PClassInfo *cls = DefineStates("DecoNextLine", "{\n"
	                                               "Spawn:\n"
	                                               "  TNT1 A 1 Bright\n"
	                                               "  {\n"
	                                               "    A_Tick;\n"
	                                               "  }\n"
	                                               "  TNT1 B 1\n"
	                                               "  Stop\n"
	                                               "}\n");
	ASSERT_NE(cls, nullptr);
	ASSERT_EQ(OwnCount(cls), 2);
	// The line break does not end the state's line when a brace follows, so the block belongs to
	// A. B, which comes after it, has no action.
	EXPECT_NE(Own(cls, 0).ActionFunc, nullptr);
	EXPECT_EQ(Own(cls, 1).ActionFunc, nullptr);
}

TEST(DecorateStates, StateCodeReturnsWhatItsReturnStatementsGive)
{
	PClassInfo *cls = DefineStates("DecoReturns", "{\n"
	                                              "Spawn:\n"
	                                              "  TNT1 A 1 A_Go(\"Spawn\")\n"
	                                              "  TNT1 B 1 A_Tick\n"
	                                              "  TNT1 C 1 { return A_Value(3); }\n"
	                                              "  TNT1 D 1 { A_Tick; }\n"
	                                              "  Stop\n"
	                                              "}\n");
	ASSERT_NE(cls, nullptr);
	// A single call returns what the action returns: a state for a jump, nothing for A_Tick.
	const struct
	{
		int State;
		// The type comes from the code, not from the called action alone: a block without a return
		// gives nothing, and one that returns A_Value(3) gives an int.
		PType *Returns; // null: nothing
	} cases[] = {{0, BuiltinState}, {1, nullptr}, {2, BuiltinSInt32}, {3, nullptr}};
	for (const auto &c : cases)
	{
		const VMFunction *f = Own(cls, c.State).ActionFunc;
		ASSERT_NE(f, nullptr) << c.State;
		ASSERT_NE(f->Proto, nullptr) << c.State;
		if (c.Returns == nullptr)
		{
			EXPECT_EQ(f->Proto->ReturnTypes.Size(), 0u) << c.State;
		}
		else
		{
			// The size is asserted first because the next line reads element 0.
			ASSERT_EQ(f->Proto->ReturnTypes.Size(), 1u) << c.State;
			EXPECT_EQ(f->Proto->ReturnTypes[0], c.Returns) << c.State;
		}
	}
	// The declared type is not the whole proof, so the block is also run, and the 3 given to
	// A_Value comes back through the return.
	EXPECT_EQ(RunAction(&Own(cls, 2), cls), 3);
}
