// DECORATE expressions and calls: operator precedence and the built-in functions resolved to
// constants, the argument kinds of action calls, jumps by offset, line specials as actions and
// the statements of anonymous blocks.
#include <gtest/gtest.h>

#include <strings.h>

#include <string>

#include "framework/compiler/assign.h"
#include "decoratetest.h"
#include "simulation/gamedata/decorate/statereferences.h"
#include "framework/compiler/statements.h"
#include "framework/scriptruntime/vm/vmbuilder.h"

using namespace DecorateTest;

namespace
{
	// Reads and resolves one expression in the fixture's scope; the node, or null.
	FxExpression *Resolved(const std::string &text)
	{
		// A namespace made for this call sits in front of the fixture's, so the expression finds
		// the fixture's symbols through the parent link. The caller owns the node that comes back
		// and deletes it.
		FFixture &f = Fixture();
		PNamespace ns(-1, nullptr);
		ns.Symbols.SetParent(&f.Unit.Namespace);
		FSnippet s(text);
		return DECORATE_ParseExpression(s.Scanner, f.Class, &ns);
	}

	// Reads one action call from a state line with the frame text `frames`; the builder already
	// holds `before` states.
	FxExpression *Action(const std::string &text, const char *frames = "A", int before = 0,
	                     FWorldService *world = &TestWorld)
	{
		// The bag outlives the call, so the caller can still look at the returned node while the
		// bag is there. The next call replaces it; on the first call the delete meets null and
		// does nothing.
		static FDefinitionBag *bag = nullptr;
		delete bag;
		bag = new FDefinitionBag;
		StartBag(*bag, Fixture().Class);
		// These filler states move the number of the line's first state: with before = 5 the
		// action belongs to state 5, and a jump offset counts from there.
		for (int i = 0; i < before; i++)
		{
			FState tmpl;
			bag->statedef.AddStates(&tmpl, "A", FSourceLocation());
		}
		FSnippet s(text);
		// DECORATE_ParseAction starts at a word that has already been read, so the action's name
		// must be fetched first.
		s.Scanner.MustGetString();
		WorldService.Install(world);
		// The service is global, so it is taken out again on every way out of the function: the
		// return, and also an error that unwinds the stack, as in the calls made under ErrorOf.
		struct FRestore
		{
			~FRestore() { WorldService.Install(nullptr); }
		} restore;
		return DECORATE_ParseAction(s.Scanner, FString(frames), *bag);
	}

	// The cast is unchecked: the caller must know that the node is a FunctionCall. Line specials
	// come back as other node kinds, and LineSpecialsBecomeSpecialCalls casts those itself.
	FxExpressionList &ArgumentsOf(FxExpression *call)
	{
		return static_cast<FxFunctionCall *>(call)->Arguments;
	}
} // namespace

TEST(DecorateExpressions, OperatorsBindByPrecedenceAndAssociateLeft)
{
	// Each text gives another value if it is grouped wrongly. 10 - 4 - 3 is 3 from the left but 9
	// from the right; 1 << 2 + 1 is 1 << 3 = 8, not 4 + 1 = 5; 1 | 2 ^ 3 is 1 | 1 = 1, while (1 |
	// 2) ^ 3 would be 0. The last case tells float from integer division: 7 / 2 * 2 in integers
	// would be 6.
	const struct
	{
		const char *Text;
		int Value;
	} cases[] = {
	    {"1 + 2 * 3", 7},
	    {"(1 + 2) * 3", 9},
	    {"10 - 4 - 3", 3},
	    {"100 / 10 / 5", 2},
	    {"7 % 4 * 2", 6},
	    {"1 << 2 + 1", 8},
	    {"-16 >> 2", -4},
	    {"-16 >>> 28", 15},
	    {"6 & 3 | 8", 10},
	    {"1 | 2 ^ 3", 1},
	    {"5 ^ 1 & 3", 4},
	    {"1 < 2 == 1", 1},
	    {"3 > 2 > 1", 0}, // (3 > 2) is true, and true is not above 1
	    {"1 || 0 && 0", 1},
	    {"0 && 1 || 1", 1},
	    {"2 + 3 == 5 && 4 >= 4", 1},
	    {"!0 + 1", 2},
	    {"~0", -1},
	    {"-5 + 2", -3},
	    {"1 ? 4 : 5", 4},
	    {"0 ? 4 : 1 ? 6 : 7", 6},
	    {"int(7.9)", 7},
	    {"int(true) + int(2.5)", 3},
	    {"bool(5) + 0", 1},
	    {"Min(4, 2, 9)", 2},
	    {"Max(4, 2, 9)", 9},
	    {"Clamp(15, 0, 10)", 10},
	    {"Clamp(-3, 0, 10)", 0},
	    {"Clamp(4, 0, 10)", 4},
	    {"Abs(-6)", 6},
	    {"int(float(7) / 2 * 2)", 7},
	};
	for (const auto &c : cases)
	{
		FxExpression *node = Resolved(c.Text);
		ASSERT_NE(node, nullptr) << c.Text << "\n" << Printed;
		// The check has to stand before the cast to FxConstant, which would not notice a node that
		// was left unfolded.
		ASSERT_TRUE(node->IsConstant()) << c.Text;
		EXPECT_EQ(static_cast<FxConstant *>(node)->GetValue().GetInt(), c.Value) << c.Text;
		delete node;
	}
}

TEST(DecorateExpressions, BadTextsGiveTheirErrors)
{
	// The brackets are never closed, so the limit must strike on the way down. A parser that got
	// as far as the 1 would complain of the missing bracket instead.
	std::string deep;
	for (int i = 0; i < 500; i++)
		deep += "(";
	deep += "1";
	// A text that simply ends gives "Missing token", while a wrong token in the same place names
	// what was expected: compare "(1 + 2" with "(1 + 2;".
	const struct
	{
		std::string Text;
		const char *Message;
	} cases[] = {
	    {"1 + )", "Unexpected token ')'"},
	    {"- -1", "Unexpected token '-'"},
	    {"!!1", "Unexpected token '!'"},
	    {";", "Unexpected token ';'"},
	    {"Random(1)", "','"},
	    {"Clamp(1, 2)", "','"},
	    {"(1 + 2", "Missing token"},
	    {"(1 + 2;", "')'"},
	    {"state(\"Spawn\"", "Missing token"},
	    {deep, "Code nested too deeply"},
	    // Operands already read when the error comes are freed (the sanitizer build checks).
	    {"2 * user_x[Min(1, 2) | 3)", "']'"},
	    {"x ? Max(1, 2) ; 3", "':'"},
	};
	for (const auto &c : cases)
	{
		// If no error comes, the node is still freed, and the search for the message then fails
		// the case.
		const std::string error = ErrorOf([&] { delete Resolved(c.Text); });
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\n" << error;
	}
	// The nesting count starts afresh after the error.
	FxExpression *node = Resolved("((((1))))");
	ASSERT_NE(node, nullptr);
	delete node;
}

TEST(DecorateExpressions, UnresolvedTreesKeepTheNodesOfTheirText)
{
	// The kinds are those of the bare tree: Counter is still an Identifier here, not yet the
	// fixture's field. An empty state name is the exception to the function call, for it is a
	// constant straight from the parser.
	const struct
	{
		const char *Text;
		ExprKind Kind;
	} cases[] = {
	    {"Random(1, 6)", ExprKind::Random},
	    {"Random[Spread](1, 6)", ExprKind::Random},
	    {"FRandom(0.5, 1.5)", ExprKind::Random},
	    {"Random2(255)", ExprKind::Random2},
	    {"Random2()", ExprKind::Random2},
	    {"RandomPick(1, 5, 9)", ExprKind::RandomPick},
	    {"Counter", ExprKind::Identifier},
	    {"Counter[2]", ExprKind::ArrayElement},
	    {"Counter++", ExprKind::PostIncrDecr},
	    {"--Counter", ExprKind::PreIncrDecr},
	    {"Counter = 3", ExprKind::Assign},
	    {"Counter += 3", ExprKind::Assign},
	    {"Counter >>>= 1", ExprKind::Assign},
	    {"ATan2(1, 2)", ExprKind::ATan2},
	    {"A_Value(3)", ExprKind::FunctionCall},
	    {"SomethingElse(1, 2)", ExprKind::FunctionCall},
	    {"state(\"See\")", ExprKind::FunctionCall},
	    {"state(\"\")", ExprKind::Constant},
	    {"'aname'", ExprKind::Constant},
	};
	for (const auto &c : cases)
	{
		FSnippet s(c.Text);
		// Without a namespace the expression is read but not resolved, which is the difference
		// from Resolved above.
		FxExpression *node = DECORATE_ParseExpression(s.Scanner, Fixture().Class, nullptr);
		ASSERT_NE(node, nullptr) << c.Text;
		EXPECT_EQ(node->Kind, c.Kind) << c.Text;
		// This catches a parser that stops early: one that read "Counter++" as far as the name
		// would leave the ++ behind.
		EXPECT_FALSE(s.Scanner.GetToken()) << c.Text << ": text left after the expression";
		delete node;
	}
	// A compound assignment reads its left side through a self node linked back to it.
	FSnippet s("Counter *= 2");
	auto *assign = static_cast<FxAssign *>(DECORATE_ParseExpression(s.Scanner, Fixture().Class, nullptr));
	ASSERT_EQ(assign->Kind, ExprKind::Assign);
	auto *operation = static_cast<FxBinary *>(assign->Source);
	ASSERT_EQ(operation->LeftOperand->Kind, ExprKind::AssignSelf);
	EXPECT_EQ(static_cast<FxAssignSelf *>(operation->LeftOperand)->OwnerAssignment, assign);
	// The assigned value is a binary node of its own, self * 2, so it carries the plain operator
	// and not the token of the compound assignment.
	EXPECT_EQ(operation->Operator, '*');
	delete assign;
}

TEST(DecorateExpressions, ArgumentsFollowTheDeclaredTypes)
{
	// A value is wrapped in a cast to its parameter's type even if it has that type already, as
	// the 3 in A_Add(3). A state parameter has four outcomes: a label is looked up by name, "None"
	// and 0 are a constant, a positive number is a state index, and an expression such as Counter
	// + 1 is left to run time.
	const struct
	{
		const char *Text;
		std::vector<ExprKind> Kinds; // of the arguments, in order
	} cases[] = {
	    {"A_Tick", {}},
	    {"A_Tick()", {}},
	    {"A_Add(3)", {ExprKind::IntCast}},
	    {"A_Add(3, 1 + 1, true)", {ExprKind::IntCast, ExprKind::FloatCast, ExprKind::BoolCast}},
	    {"A_Texts(\"Foo\")", {ExprKind::Constant}},
	    {"A_Texts(\"\", \"a\\nb\", \"none\")", {ExprKind::Constant, ExprKind::Constant, ExprKind::Constant}},
	    {"A_Noise(\"misc/sound\")", {ExprKind::Constant}},
	    {"A_Spawner(\"DecoFixture\")", {ExprKind::ClassTypeCast}},
	    {"A_Jumper(10, \"See\")", {ExprKind::IntCast, ExprKind::MultiNameState}},
	    {"A_Jumper(10, \"Super::Spawn.Sub\")", {ExprKind::IntCast, ExprKind::MultiNameState}},
	    {"A_Jumper(10, \"None\")", {ExprKind::IntCast, ExprKind::Constant}},
	    {"A_Jumper(10, 0)", {ExprKind::IntCast, ExprKind::Constant}},
	    {"A_Jumper(10, 2)", {ExprKind::IntCast, ExprKind::StateByIndex}},
	    {"A_Jumper(10, Counter + 1)", {ExprKind::IntCast, ExprKind::RuntimeStateIndex}},
	};
	for (const auto &c : cases)
	{
		FxExpression *call = Action(c.Text);
		ASSERT_EQ(call->Kind, ExprKind::FunctionCall) << c.Text;
		FxExpressionList &args = ArgumentsOf(call);
		// The count shows that optional arguments the text leaves out are not filled in: A_Add(3)
		// has one argument, not three. It also guards the indexing below.
		ASSERT_EQ(args.Size(), c.Kinds.size()) << c.Text;
		for (size_t i = 0; i < c.Kinds.size(); i++)
			EXPECT_EQ(args[unsigned(i)]->Kind, c.Kinds[i]) << c.Text << " argument " << i;
		delete call;
	}

	// The texts' values: an escape resolved in a String, the empty Name as None, colours.
	FxExpression *call = Action("A_Texts(\"\", \"a\\nb\", \"none\")");
	FxExpressionList &args = ArgumentsOf(call);
	EXPECT_EQ(static_cast<FxConstant *>(args[0])->GetValue().GetName(), NAME_None);
	EXPECT_STREQ(static_cast<FxConstant *>(args[1])->GetValue().GetString().GetText(), "a\nb");
	// The third parameter is a colour, where "none" and the empty text differ: -1 here, 0 in the
	// next call.
	EXPECT_EQ(static_cast<FxConstant *>(args[2])->GetValue().GetInt(), -1);
	delete call;
	call = Action("A_Texts(\"x\", \"\", \"\")");
	EXPECT_EQ(static_cast<FxConstant *>(ArgumentsOf(call)[2])->GetValue().GetInt(), 0);
	delete call;
}

TEST(DecorateExpressions, JumpOffsetsCountFromTheLinesFirstState)
{
	FxExpression *call = Action("A_Jumper(10, 2)", "A", 5);
	auto *jump = static_cast<FxStateByIndex *>(ArgumentsOf(call)[1]);
	ASSERT_EQ(jump->Kind, ExprKind::StateByIndex);
	// The five filler states are 0 to 4, so the line's state is 5 and the jump goes to 5 + 2 = 7.
	EXPECT_EQ(jump->Index, 7);
	delete call;
	// A number too large for any class stays a number the build refuses, not an overflow.
	call = Action("A_Jumper(10, 2147483647)", "A", 5);
	// 5 + 2147483647 does not fit a 32-bit int, so the index stays at the largest value instead of
	// wrapping to a negative one.
	EXPECT_EQ(static_cast<FxStateByIndex *>(ArgumentsOf(call)[1])->Index, 0x7fffffff);
	delete call;
}

TEST(DecorateExpressions, CallsThatBreakTheRulesAreRefused)
{
	// The argument count of a special is judged at two places. Teleport with four values is read
	// to its end and then found to exceed its own maximum; with six, reading stops after the fifth
	// and misses the bracket. The names in several messages are in lower case, whatever the text
	// wrote.
	const struct
	{
		const char *Text;
		// "AB" makes two states out of one line, and those share one action, so a single offset
		// could not stand for a jump from both.
		const char *Frames;
		const char *Message;
	} cases[] = {
	    {"A_Tick(1)", "A", "You cannot pass parameters to 'A_Tick'"},
	    {"A_Tick(", "A", "You cannot pass parameters to 'A_Tick'"},
	    {"A_Add", "A", "Missing token"},
	    {"A_Add 1", "A", "'('"},
	    {"A_Add(1, 2, 3, 4)", "A", "')'"},
	    {"A_Jumper(10, 2)", "AB",
	     "You cannot use state jumps commands with a jump offset on multistate definitions"},
	    {"A_Jumper(10, -1)", "A", "Negative jump offsets are not allowed"},
	    {"A_Jumper(10, \"*\")", "A", "Invalid state name '*'"},
	    {"A_Nothing", "A", "Invalid parameter 'a_nothing'"},
	    {"Counter", "A", "Invalid parameter 'counter'"},
	    {"Door_Open(1)", "A", "Too few arguments to door_open"},
	    {"Teleport(1, 2, 3, 4)", "A", "Too many arguments to teleport"},
	    {"Teleport(1, 2, 3, 4, 5, 6)", "A", "')'"},
	};
	for (const auto &c : cases)
	{
		const std::string error = ErrorOf([&] { delete Action(c.Text, c.Frames); });
		EXPECT_NE(error.find(c.Message), std::string::npos) << c.Text << "\n" << error;
	}
	// A jump of 0 is the null label also on a line of several frames.
	FxExpression *call = Action("A_Jumper(10, 0)", "AB");
	EXPECT_EQ(ArgumentsOf(call)[1]->Kind, ExprKind::Constant);
	delete call;
}

namespace
{
	// The test world's specials and one that takes all five arguments.
	struct FFiveArgumentWorld : FTestWorld
	{
		// The return value is the special's number, and the two references receive the least and
		// the most arguments it takes. Other names go to the base world, so Door_Open and Teleport
		// keep working.
		int FindLineSpecialByName(const char *name, int &minargs, int &maxargs) override
		{
			if (strcasecmp(name, "All_Five") != 0)
				return FTestWorld::FindLineSpecialByName(name, minargs, maxargs);
			minargs = 0;
			maxargs = 5;
			return 90;
		}
	};
} // namespace

TEST(DecorateExpressions, LineSpecialsBecomeSpecialCalls)
{
	// The world may live on the stack because Action takes it out of the global service before it
	// returns.
	FFiveArgumentWorld world;
	// The trailing comma of the last case is accepted because the fifth value is the limit. After
	// fewer values a comma promises another one, so "All_Five(1, 2,)" is among the errors below.
	const struct
	{
		const char *Text;
		int Special;
	} cases[] = {
	    {"Door_Open(1, 2)", 10}, {"door_open(4, 2, 3)", 10},      {"Teleport", 70},
	    {"Teleport()", 70},      {"All_Five(7, 2, 3, 4, 5)", 90}, {"All_Five(8, 2, 3, 4, 5,)", 90},
	};
	for (const auto &c : cases)
	{
		FxExpression *call = Action(c.Text, "A", 0, &world);
		ASSERT_NE(call, nullptr) << c.Text;
		// A special may come back as either of two nodes, and the number sits elsewhere in each:
		// in the first argument of a function call, or in the node's own Special field.
		if (call->Kind == ExprKind::VMFunctionCall)
		{
			// A_CallSpecial(special, arguments...).
			FxExpressionList &args = static_cast<FxVMFunctionCall *>(call)->Arguments;
			EXPECT_EQ(static_cast<FxConstant *>(args[0])->GetValue().GetInt(), c.Special) << c.Text;
		}
		else
		{
			ASSERT_EQ(call->Kind, ExprKind::ActionSpecialCall) << c.Text;
			EXPECT_EQ(static_cast<FxActionSpecialCall *>(call)->Special, c.Special) << c.Text;
		}
		delete call;
	}
	const struct
	{
		const char *Text;
		const char *Message;
	} errors[] = {
	    // The sixth value is not read: the ")" is missing where it stands.
	    {"All_Five(1, 2, 3, 4, 5, 6)", "')'"},
	    {"All_Five(1, 2,)", "Unexpected token ')'"},
	    // A name the table marks as not callable is no special: it must then be a function.
	    {"NotCallable(1)", "Invalid parameter 'notcallable'"},
	};
	for (const auto &e : errors)
	{
		const std::string error = ErrorOf([&] { delete Action(e.Text, "A", 0, &world); });
		EXPECT_NE(error.find(e.Message), std::string::npos) << e.Text << "\n" << error;
	}
}

TEST(DecorateExpressions, BlocksReportWhetherTheyEndWithAReturn)
{
	const struct
	{
		const char *Text;
		// An if counts when each of its branches returns and there is an else: one branch with
		// A_Tick in it is enough to make the answer false. The conditions are not evaluated for
		// this, so if (1) is treated like any other. A loop does not count even with a return in
		// its body.
		bool EndsWithReturn;
		unsigned Statements; // 0: no block at all
	} cases[] = {
	    {"A_Tick", true, 0},
	    {"{ A_Tick; }", false, 1},
	    {"{ A_Tick(); return; }", true, 2},
	    {"{ return A_Value(2); }", true, 1},
	    {"{ }", false, 0},
	    {"{ if (Counter > 1) { return; } }", false, 1},
	    {"{ if (Counter > 1) { return; } else { A_Tick; } }", false, 1},
	    {"{ if (Counter > 1) { return; } else { return; } }", true, 1},
	    {"{ if (1) { return; } else if (2) { return; } else { return; } }", true, 1},
	    {"{ if (1) { return; } else if (2) { A_Tick; } else { return; } }", false, 1},
	    {"{ while (Counter < 3) { A_Tick; return; } }", false, 1},
	    {"{ do { A_Tick; } while (Counter < 3); }", false, 1},
	    {"{ for (Counter = 0; Counter < 3; Counter++) { A_Tick; } }", false, 1},
	    {"{ for (;;) { break; } for (;;) { continue; } }", false, 2},
	    {"{ Sum = 1; Sum += 2; }", false, 2},
	};
	for (const auto &c : cases)
	{
		FDefinitionBag bag;
		StartBag(bag, Fixture().Class);
		FSnippet s(c.Text);
		s.Scanner.MustGetString();
		// The flag starts with the wrong answer, so a parser that never sets it fails the case.
		bool endswithret = !c.EndsWithReturn;
		FxExpression *code = DECORATE_ParseActions(s.Scanner, FString("A"), bag, endswithret);
		EXPECT_EQ(endswithret, c.EndsWithReturn) << c.Text;
		// Two cases have a count of 0: the bare "A_Tick", which becomes a return statement, and "{
		// }", which gives no node at all. The brace tells them apart.
		if (c.Statements == 0 && c.Text[0] == '{')
		{
			EXPECT_EQ(code, nullptr) << c.Text;
			continue;
		}
		ASSERT_NE(code, nullptr) << c.Text;
		if (c.Statements == 0)
		{
			EXPECT_EQ(code->Kind, ExprKind::ReturnStatement) << c.Text;
		}
		else
		{
			ASSERT_EQ(code->Kind, ExprKind::Sequence) << c.Text;
			// The count covers the block's own statements, not nested ones: an if with its else is
			// one, and two for loops are two.
			EXPECT_EQ(static_cast<FxSequence *>(code)->Statements.Size(), c.Statements) << c.Text;
		}
		EXPECT_FALSE(s.Scanner.GetString()) << c.Text << ": text left after the block";
		delete code;
	}
}
