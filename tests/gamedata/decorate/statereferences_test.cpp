// State references compiled by the real compiler and decoded by the state look-up: label texts
// (unscoped, dotted, scoped, Super), offsets from the running state (constant and run time), state
// pointers plus an integer, and A_Jump with several targets.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "gametest.h"
#include "framework/utility/random.h"
#include "framework/compiler/randombuiltins.h"
#include "simulation/gamedata/decorate/statereferences.h"

using namespace GameTest;

namespace
{
	// A class and the state text it is given. Entries are applied in list order, so a base class
	// is listed ahead of the child that inherits its labels.
	struct FClassStates
	{
		const char *Class;
		const char *States;
	};

	// Compiles the source, gives each listed class its defaults and states, then builds the
	// bodies (which is when label texts are looked up); the error count, the messages in Printed.
	int CompileWithStates(GameUnit &u, const std::string &source, std::initializer_list<FClassStates> states)
	{
		// Actor needs its record, defaults and a state before any class derived from it can be
		// given its own.
		PrepareActorRoot();
		WorldService.Install(&TestWorld);
		// This only compiles. The bodies wait for the build below, because a text such as
		// "StBase::Death" can be resolved only once the classes have their states.
		int errors = u.CompileSource("version \"4.13\"\n" + source);
		// Kept so that the build's messages can be appended. A test can then search one string
		// whichever of the two phases made the report.
		std::string printed = Printed;
		for (const FClassStates &s : states)
		{
			PClassInfo *cls = u.ClassOf(s.Class);
			EXPECT_NE(cls, nullptr) << s.Class;
			// EXPECT_NE records the failure but does not stop the function, so a missing class is
			// skipped here before it is used.
			if (cls == nullptr) continue;
			InitializeActorDefaults(cls);
			ActorTest::Define(cls, s.States);
		}
		{
			ObjTest::FCapture capture;
			// Zeroed so that only the errors of this build are added to the compile's count, and
			// zeroed again afterwards so that they do not leak into a later count.
			ScriptErrorCount = 0;
			FunctionBuildList.Build();
			errors += ScriptErrorCount;
			ScriptErrorCount = 0;
			printed += capture.Take();
		}
		WorldService.Install(nullptr);
		Printed = printed;
		return errors;
	}

	// States are numbered from 0 in the order the class's own text defines them, inherited ones
	// not included. The index must stay below the number of states the class was given.
	FState *OwnState(PClassInfo *cls, int index)
	{
		return cls->GetActorInfo()->OwnedStates + index;
	}

	// A value only known at run time, so that nothing folds it.
	class FxUnfolded : public FxExpression
	{
	public:
		// The node takes over the constant and copies its result type, so a cast sees the same
		// type as before, while its kind is Nop and not Constant. It starts out resolved.
		explicit FxUnfolded(FxConstant *value) : FxExpression(ExprKind::Nop, value->Position), Value(value)
		{
			ResultType = value->ResultType;
			Resolved = true;
		}
		~FxUnfolded() override { delete Value; }
		ExpEmit Emit(VMFunctionBuilder *build) override
		{
			return EmitLoadConstant(build, Value->Emit(build));
		}

		FxConstant *Value;
	};

	// The int a resolved expression evaluates to, emitted into a function of its own.
	int Evaluate(FxExpression *expr)
	{
		// Wraps the expression in a function without parameters that returns its value. The
		// expression must be resolved, not null, and int valued, since the result is read through
		// an int return slot.
		VMFunctionBuilder build(0);
		ExpEmit value = expr->Emit(&build);
		build.Emit(OP_RET, RET_FINAL, value.ParamFlags(), value.RegIndex);
		value.Free(&build);
		auto *func = new VMScriptFunction(FName("StateRef.Evaluate"));
		build.MakeFunction(func);
		func->PrintableName = "StateRef.Evaluate";
		int result = 0;
		VMReturn ret(&result);
		VMCall(func, nullptr, 0, &ret, 1);
		// The expression is consumed: callers must not use or delete the node after this call.
		delete expr;
		return result;
	}

	// As own states of StBase these are 0 Spawn, 1 Death, 2 Pain and 3 Pain.Fire, the indices the
	// tests pass to OwnState.
	const char *const BaseStates = "Spawn:\nTNT1 A 1\nLoop\nDeath:\nTNT1 B 1\nStop\nPain:\nTNT1 C 1\nStop\n"
	                               "Pain.Fire:\nTNT1 D 1\nStop\n";
	// The child redefines Death as its own states 0 and 1. It has no Pain, so a look-up of
	// Pain.Fire in the child has to reach the base's state 3.
	const char *const ChildStates = "Death:\nTNT1 E 1\nTNT1 F 1\nStop\n";
} // namespace

// Covers the ranges a label value can fall in here: 0 is no state, values from 1 to below
// 0x10000000 are entries for dotted texts, and 0x10000000 plus a name index is a single unscoped
// name.
TEST(StateReferences, LabelTextsBecomeLabelValuesTheLookUpDecodes)
{
	GameUnit u;
	ASSERT_EQ(CompileWithStates(u,
	                            "class StBase : Actor {}\n"
	                            "class StChild : StBase\n{\n"
	                            "\tstatic StateLabel Single() { return \"Death\"; }\n"
	                            "\tstatic StateLabel DottedA() { return \"Pain.Fire\"; }\n"
	                            "\tstatic StateLabel DottedB() { return \"Pain.Fire\"; }\n"
	                            "\tstatic StateLabel Scoped() { return \"StBase::Death\"; }\n"
	                            "\tstatic StateLabel FromSuper() { return \"Super::Death\"; }\n"
	                            "\tstatic StateLabel ScopeOnly() { return \"StBase::\"; }\n"
	                            "\tstatic StateLabel Nothing() { return null; }\n"
	                            "\tstatic StateLabel Pass(StateLabel l) { return l; }\n"
	                            "}\n",
	                            {{"StBase", BaseStates}, {"StChild", ChildStates}}),
	          0)
	    << Printed;
	PClassInfo *base = u.ClassOf("StBase"), *child = u.ClassOf("StChild");
	auto value = [&](const char *function) { return RunGame(Method(u, "StChild", function), {}); };

	// One unscoped name is looked up at run time in the actor's own class.
	const int single = value("Single");
	EXPECT_EQ(single, 0x10000000 + FName("Death").GetIndex());
	// The same value gives different states for different classes: Death is state 0 of the child's
	// own and state 1 of the base's.
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(single, child), OwnState(child, 0));
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(single, base), OwnState(base, 1));
	// Each dotted occurrence has an entry of its own.
	const int dottedA = value("DottedA"), dottedB = value("DottedB");
	EXPECT_NE(dottedA, dottedB);
	EXPECT_GE(dottedA, 1);
	// Staying below 0x10000000 keeps these entries apart from the values that carry a name index.
	EXPECT_LT(dottedA, 0x10000000);
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(dottedA, child), OwnState(base, 3));
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(dottedB, child), OwnState(base, 3));
	// A scoped label is the scope's state, whatever class runs it.
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(value("Scoped"), child), OwnState(base, 1));
	// Super is taken from the class that contains the function, StChild, so this is StBase's Death
	// and not the child's override.
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(value("FromSuper"), child), OwnState(base, 1));
	// A scope with nothing after it gives the same 0 as null. The wholly empty text is an error
	// instead, as the next test shows.
	EXPECT_EQ(value("ScopeOnly"), 0);
	EXPECT_EQ(value("Nothing"), 0);
	EXPECT_EQ(RunGame(Method(u, "StChild", "Pass"), {VMValue(single)}), single);
}

// No case is given states of its own, so the reports come from resolving the scope, the text or
// the index. StE3 does not derive from Actor, which makes even Actor a foreign scope for it.
TEST(StateReferences, LabelTextsReportTheirErrors)
{
	const struct
	{
		const char *Source;
		const char *Message;
	} cases[] = {
	    {"class StE1 : Actor { static StateLabel F() { return \"Nope::Spawn\"; } }",
	     "Unknown class 'Nope' in state label"},
	    {"class StE2a : Actor {}\nclass StE2 : Actor { static StateLabel F() { return \"StE2a::Spawn\"; } }",
	     "'StE2a' is not an ancestor of 'StE2'"},
	    {"class StE3 { static StateLabel F() { return \"Actor::Spawn\"; } }",
	     "'Actor' is not an ancestor of 'StE3'"},
	    {"class StE4 : Actor { static StateLabel F() { return \"\"; } }", "State jump to empty label."},
	    {"class StE5 : Actor { static StateLabel F() { return 1; } }",
	     "State jumps with index can only be used in anonymous state functions."},
	    // Only a warning in DECORATE without strict declarations; KScript is always strict.
	    {"class StE6 : Actor { static StateLabel F() { return \"StE6::Missing\"; } }",
	     "Unknown state jump destination"},
	};
	for (const auto &c : cases)
	{
		GameUnit u;
		EXPECT_GT(CompileWithStates(u, c.Source, {}), 0) << c.Source;
		EXPECT_NE(Printed.find(c.Message), std::string::npos) << c.Source << "\n" << Printed;
	}
}

// The integer counts states, not bytes: it must be scaled by the size of a state record, both when
// it is a literal and when it arrives as a parameter.
TEST(StateReferences, StatePointersPlusAnIntegerStepOverWholeRecords)
{
	GameUnit u;
	ASSERT_EQ(CompileWithStates(u,
	                            "class StPtr : Actor\n{\n"
	                            "\tstatic State Step(State s, int n) { return s + n; }\n"
	                            "\tstatic State Two(State s) { return s + 2; }\n"
	                            "}\n",
	                            {{"StPtr", "Spawn:\nTNT1 ABCD 1\nStop\n"}}),
	          0)
	    << Printed;
	PClassInfo *cls = u.ClassOf("StPtr");
	auto call = [&](const char *function, std::vector<VMValue> params)
	{
		FState *result = nullptr;
		VMReturn ret(reinterpret_cast<void **>(&result));
		VMCall(Method(u, "StPtr", function), params.data(), int(params.size()), &ret, 1);
		return result;
	};
	EXPECT_EQ(call("Two", {VMValue(static_cast<void *>(OwnState(cls, 0)))}), OwnState(cls, 2));
	// From state 1, two records on is state 3, the last of the four.
	EXPECT_EQ(call("Step", {VMValue(static_cast<void *>(OwnState(cls, 1))), VMValue(2)}), OwnState(cls, 3));
	// Subtraction and a constant state are left to the compiler, which refuses them.
	GameUnit v;
	EXPECT_GT(
	    CompileWithStates(v, "class StPtrBad : Actor { static State F(State s) { return s - 1; } }", {}), 0);
	EXPECT_NE(Printed.find("Incompatible operands for subtraction"), std::string::npos) << Printed;
}

TEST(StateReferences, OffsetsFromTheRunningStateOfAnAnonymousFunction)
{
	GameUnit u;
	ASSERT_EQ(CompileWithStates(u, "class StIdx : Actor { void F() {} }",
	                            {{"StIdx", "Spawn:\nTNT1 ABCDEFGHIJ 1\nStop\n"}}),
	          0)
	    << Printed;
	PClassInfo *cls = u.ClassOf("StIdx");
	// F is an ordinary method. It only supplies the owning class, and the state index passed to
	// the context is what makes the code count as an anonymous state function.
	PFunction *func = FunctionSymbol(u, "StIdx", "F");
	ASSERT_NE(func, nullptr);
	const FSourceLocation pos(FString("index.ks"), 1);
	auto context = [&](int stateIndex, int stateCount, bool decorate = false)
	{
		return new FxCompileContext(NamespaceManager.GlobalSymbols(), func, nullptr, decorate, stateIndex,
		                            stateCount, -1, {4, 13, 0});
	};
	auto cast = [&](FxExpression *operand, FxCompileContext *ctx)
	{
		// Resolve may hand back a different node or null, so only its result is kept. The context
		// is deleted here, which is why each call needs a fresh one.
		FxExpression *result = (new FxTypeCast(operand, BuiltinStateLabel, false))->Resolve(*ctx);
		delete ctx;
		return result;
	};

	// A constant offset is the stored state so many records on.
	ObjTest::FCapture capture;
	ScriptErrorCount = 0;
	// The running state is 7 and the offset 1, so the folded label must decode to state 8.
	FxExpression *one = cast(new FxConstant(1, pos), context(7, 1));
	ASSERT_NE(one, nullptr);
	ASSERT_TRUE(one->IsConstant());
	EXPECT_EQ(PClassInfo::FindStateByLabelIndex(static_cast<FxConstant *>(one)->Value.GetInt(), cls),
	          OwnState(cls, 8));
	delete one;

	// Run-time offsets are clamped to 0..32767 and packed with the running state's entry.
	for (const auto &[offset, clamped] : {std::pair{2, 2}, std::pair{40000, 32767}, std::pair{-3, 0}})
	{
		FxExpression *node = cast(new FxUnfolded(new FxConstant(offset, pos)), context(7, 1));
		ASSERT_NE(node, nullptr);
		const int label = Evaluate(node);
		// A run-time offset is marked by the sign bit, which sets it apart from the other label
		// values, all of them zero or positive.
		EXPECT_LT(label, 0) << offset;
		// Bits 16 to 30 hold the offset, whose largest value is therefore 32767. The low 16 bits
		// are left for the running state's entry.
		EXPECT_EQ((label >> 16) & 0x7fff, clamped) << offset;
		if (offset == 2)
		{
			// Only offset 2 is looked up: 7 + 2 = 9 is the last of the class's ten states, while 7
			// + 32767 would lie far beyond them.
			EXPECT_EQ(PClassInfo::FindStateByLabelIndex(label, cls), OwnState(cls, 9));
		}
	}
	// A label value cast to a label, even in an anonymous function, is no offset.
	FxExpression *label = cast(new FxUnfolded(new FxConstant(BuiltinStateLabel, 5, pos)), context(7, 1));
	ASSERT_NE(label, nullptr);
	// The 5 comes through unchanged. Treated as an offset it would have been packed into a
	// negative value.
	EXPECT_EQ(Evaluate(label), 5);
	EXPECT_EQ(ScriptErrorCount, 0) << capture.Take();

	// DECORATE's runtime offset 0 is no state; everywhere else an offset must be positive.
	FxCompileContext *decorate = context(7, 1, true);
	FxExpression *zero = (new FxRuntimeStateIndex(new FxConstant(0, pos)))->Resolve(*decorate);
	delete decorate;
	ASSERT_NE(zero, nullptr);
	EXPECT_EQ(static_cast<FxConstant *>(zero)->Value.GetInt(), 0);
	delete zero;

	// Each operand is created with the table and used up by its one cast. The third row fails
	// because 7 + 5 = 12 and the class has only states 0 to 9; the last has state index -1,
	// meaning no anonymous function.
	const struct
	{
		FxExpression *Operand;
		int StateIndex, StateCount;
		const char *Message;
	} errors[] = {
	    {new FxConstant(1, pos), 7, 2, "State jumps with index cannot be used on multistate definitions"},
	    {new FxConstant(0, pos), 7, 1, "State index must be positive"},
	    {new FxConstant(5, pos), 7, 1, "StIdx: Attempt to jump to non existing state index 12"},
	    {new FxConstant(1, pos), -1, 0,
	     "State jumps with index can only be used in anonymous state functions."},
	};
	for (const auto &e : errors)
	{
		ScriptErrorCount = 0;
		EXPECT_EQ(cast(e.Operand, context(e.StateIndex, e.StateCount)), nullptr) << e.Message;
		// Exactly one report is expected, so a failed cast must not set off further errors.
		EXPECT_EQ(ScriptErrorCount, 1) << e.Message;
		const std::string printed = capture.Take();
		EXPECT_NE(printed.find(e.Message), std::string::npos) << printed;
	}
	FxCompileContext *plain = context(7, 1);
	ScriptErrorCount = 0;
	EXPECT_EQ((new FxRuntimeStateIndex(new FxConstant("text", pos)))->Resolve(*plain), nullptr);
	delete plain;
	EXPECT_NE(capture.Take().find("Numeric type expected"), std::string::npos);
	// The error just provoked was intended, so the count is cleared before other tests run.
	ScriptErrorCount = 0;
}

TEST(StateReferences, AJumpWithSeveralTargetsBecomesOneRandomPick)
{
	GameUnit u;
	ASSERT_EQ(CompileWithStates(u, "class StJump : Actor { void F() {} }", {}), 0) << Printed;
	PFunction *caller = FunctionSymbol(u, "StJump", "F");
	PClassInfo *actor = PClassInfo::FindClass(NAME_Actor);
	// The callee only needs its name and class for the rewrite.
	PFunction jump(actor->VMType, FName("A_Jump"));
	// Called with the same shape of arguments as A_Jump, to show that the rewrite depends on the
	// callee's name.
	PFunction other(actor->VMType, FName("A_JumpIf"));
	const FSourceLocation pos(FString("jump.ks"), 1);
	auto call = [&](PFunction *callee, std::initializer_list<const char *> targets)
	{
		FxExpressionList args;
		// Argument 0 is not a target. Targets start at index 1, where the tests look for the pick.
		args.Push(new FxConstant(256, pos));
		for (const char *t : targets)
			args.Push(new FxConstant(t, pos));
		return new FxVMFunctionCall(nullptr, callee, args, pos, false);
	};
	FxCompileContext ctx(NamespaceManager.GlobalSymbols(), caller, nullptr, false, -1, 0, -1, {4, 13, 0});

	FxVMFunctionCall *three = call(&jump, {"Spawn", "Death", "Pain"});
	ASSERT_TRUE(CheckAJumpArguments(three, ctx));
	// Four arguments become two: the first one and a single pick that holds all three targets.
	ASSERT_EQ(three->Arguments.Size(), 2u);
	FxExpression *pick = three->Arguments[1];
	ASSERT_EQ(pick->Kind, ExprKind::RandomPick);
	EXPECT_EQ(pick->ResultType, BuiltinStateLabel);
	// The generator is found by name, so comparing pointers proves that the pick draws from the
	// shared "CustomJump" generator.
	EXPECT_EQ(static_cast<FxRandomPick *>(pick)->Generator, FNamedRNG::FindOrCreate("CustomJump"));
	EXPECT_EQ(static_cast<FxRandomPick *>(pick)->Choices.Size(), 3u);
	// The choices are the targets as labels: here the three unscoped names.
	auto named = [](const char *label) { return 0x10000000 + FName(label).GetIndex(); };
	// A set ignores the order of the choices but would also hide a duplicate, which the size check
	// above rules out.
	std::set<int> choices;
	for (FxExpression *choice : static_cast<FxRandomPick *>(pick)->Choices)
	{
		ASSERT_TRUE(choice->IsConstant());
		choices.insert(static_cast<FxConstant *>(choice)->Value.GetInt());
	}
	EXPECT_EQ(choices, (std::set<int>{named("Spawn"), named("Death"), named("Pain")}));
	delete three;

	// One target, or another function, is left alone.
	for (FxVMFunctionCall *untouched : {call(&jump, {"Pain"}), call(&other, {"Spawn", "Death"})})
	{
		const unsigned count = untouched->Arguments.Size();
		// True means that no error was found, not that the call was rewritten.
		EXPECT_TRUE(CheckAJumpArguments(untouched, ctx));
		EXPECT_EQ(untouched->Arguments.Size(), count);
		// The target is still the plain constant it was built with, not wrapped in a pick.
		EXPECT_EQ(untouched->Arguments[1]->Kind, ExprKind::Constant);
		delete untouched;
	}
}

TEST(StateReferences, AJumpWithMoreTargetsThanThePickHoldsIsRefused)
{
	GameUnit u;
	ASSERT_EQ(CompileWithStates(u, "class StJumpMany : Actor { void F() {} }", {}), 0) << Printed;
	PFunction *caller = FunctionSymbol(u, "StJumpMany", "F");
	PFunction jump(PClassInfo::FindClass(NAME_Actor)->VMType, FName("A_Jump"));
	const FSourceLocation pos(FString("jump.ks"), 1);
	FxCompileContext ctx(NamespaceManager.GlobalSymbols(), caller, nullptr, false, -1, 0, -1, {4, 13, 0});
	FxExpressionList args;
	args.Push(new FxConstant(128, pos));
	// One target more than the limit: 65536 where 65535 are allowed, the two numbers the report
	// must show.
	for (unsigned i = 0; i < MaxRandomPickChoices + 1; i++)
		args.Push(new FxConstant("Spawn", pos));
	FxVMFunctionCall *call = new FxVMFunctionCall(nullptr, &jump, args, pos, false);
	std::string printed;
	{
		ObjTest::FCapture capture;
		EXPECT_FALSE(CheckAJumpArguments(call, ctx));
		printed = capture.Take();
	}
	EXPECT_NE(printed.find("Too many choices for a random pick (65536, at most 65535)"), std::string::npos)
	    << printed;
	// A refused call is not freed by the check, so the test still owns it.
	delete call;
}
