// Comparisons, short-circuit logic, concatenation and the conditional operator: folds agree with
// the emitted compare-and-branch code on both interpreters, conditions compile to one branch,
// chains flatten, and the messages of mixed signedness and incompatible operands.
#include <cmath>

#include "exprtest.h"
#include "framework/compiler/operators.h"
#include "framework/utility/scanner.h"

namespace
{

	// A table entry that can make its constant as often as needed. Trees are deleted after use and
	// a row needs several of them, so the rows hold plain values instead of nodes.
	struct Value
	{
		enum
		{
			Int,
			UInt,
			Float,
			Str
		} Kind;
		// Serves the Int, UInt and Float kinds alike. A double holds every 32-bit integer exactly,
		// so 4294967295.0 comes out as the largest unsigned value without loss.
		double Number;
		const char *Text = "";

		FxConstant *Make() const
		{
			switch (Kind)
			{
			case Int:
				return new FxConstant(int(int64_t(Number)), TestPos());
			case UInt:
				// The step through int64_t keeps the conversion defined for a negative Number as
				// well, which a direct cast from double to unsigned would not be.
				return new FxConstant(unsigned(int64_t(Number)), TestPos());
			case Float:
				return new FxConstant(Number, TestPos());
			default:
				return new FxConstant(Text, TestPos());
			}
		}
	};

	// Chooses the node class by operator. What is neither the three-way compare nor one of the
	// three equality operators falls through to FxCompareRel, so op has to be one of <, >, <= and
	// >= in that case.
	FxExpression *MakeCompare(int op, FxExpression *l, FxExpression *r)
	{
		if (op == TK_LtGtEq) return new FxLtGtEq(l, r);
		if (op == TK_Eq || op == TK_Neq || op == TK_ApproxEq) return new FxCompareEq(op, l, r);
		return new FxCompareRel(op, l, r);
	}

	using ComparisonTest = ExprTest;

	TEST_F(ComparisonTest, FoldsAgreeWithTheBranchesBothWays)
	{
		constexpr auto I = Value::Int;
		constexpr auto U = Value::UInt;
		constexpr auto F = Value::Float;
		constexpr auto S = Value::Str;
		struct Row
		{
			int Op;
			Value Left, Right;
			int Expected;
		};
		// Some rows catch a specific mix-up. 4294967295 > 1 would be false if read as signed,
		// where it is -1. "b" > "abc" shows that text is ordered by character, not by length. For
		// ~==, a difference of 1/131072, about 0.0000076, still counts as equal and 0.001 does
		// not, so the tolerance lies between them.
		const Row rows[] = {
		    {'<', {I, -1}, {I, 1}, 1},
		    {'>', {I, -1}, {I, 1}, 0},
		    {TK_Leq, {I, 2}, {I, 2}, 1},
		    {TK_Geq, {I, 1}, {I, 2}, 0},
		    {'>', {U, 4294967295.0}, {U, 1}, 1},
		    {'<', {F, 0.5}, {I, 1}, 1},
		    {'<', {F, NAN}, {F, 1}, 0},
		    {TK_Geq, {F, NAN}, {F, 1}, 1}, // "not less", as the instruction tests it
		    {'<', {S, 0, "abc"}, {S, 0, "abd"}, 1},
		    {'>', {S, 0, "b"}, {S, 0, "abc"}, 1},
		    {'<', {I, 64}, {S, 0, "A"}, 1}, // a one-character string is its character
		    {TK_Eq, {I, 65}, {S, 0, "A"}, 1},
		    {TK_Eq, {I, 3}, {F, 3.0}, 1},
		    {TK_Neq, {I, 3}, {I, 4}, 1},
		    {TK_Eq, {S, 0, "Abc"}, {S, 0, "abc"}, 0},
		    {TK_ApproxEq, {S, 0, "Abc"}, {S, 0, "abc"}, 1},
		    {TK_ApproxEq, {F, 1.0}, {F, 1.0 + 1.0 / 131072}, 1},
		    {TK_ApproxEq, {F, 1.0}, {F, 1.001}, 0},
		    {TK_LtGtEq, {I, 1}, {I, 2}, -1},
		    {TK_LtGtEq, {F, 2.5}, {F, 2.5}, 0},
		    {TK_LtGtEq, {I, 3}, {F, 2.5}, 1},
		};
		for (const Row &row : rows)
		{
			SCOPED_TRACE(testing::Message() << "op " << row.Op << " row " << (&row - rows));
			// Two constant operands must leave a constant, which gives the compile-time answer;
			// the loop below then holds the emitted code to the same number.
			FxExpression *folded = Resolve(MakeCompare(row.Op, row.Left.Make(), row.Right.Make()));
			ASSERT_NE(folded, nullptr) << VMTestPrinted;
			ASSERT_TRUE(folded->IsConstant());
			EXPECT_EQ(static_cast<FxConstant *>(folded)->Value.Int, row.Expected);
			delete folded;
			// A character constant only stands for its character while it is a constant.
			const bool keepRight = row.Left.Kind != S && row.Right.Kind == S;
			// Makes a new right operand on each call, since every resolved tree keeps and deletes
			// its own. With a number on the left and text on the right, as in 64 < "A", the text
			// stays a constant; otherwise it is hidden from the folder.
			auto right = [&]() -> FxExpression * {
				return keepRight ? static_cast<FxExpression *>(row.Right.Make())
				                 : new FxRuntimeValue(row.Right.Make());
			};
			for (const VMTestEngine &e : VMTestEngines)
			{
				SCOPED_TRACE(e.Name);
				// As a value, and, but for the three-way compare, as a condition.
				FxExpression *value =
				    Resolve(MakeCompare(row.Op, new FxRuntimeValue(row.Left.Make()), right()));
				ASSERT_NE(value, nullptr) << VMTestPrinted;
				VMScriptFunction *f = Build(value);
				EXPECT_EQ(Run<int>(f, e.Entry), row.Expected) << Disassemble(f);
				delete value;
				// The three-way compare yields -1, 0 or 1 and not a truth value, so it has no form
				// as a condition.
				if (row.Op == TK_LtGtEq) continue;
				FxExpression *cond =
				    Resolve(MakeCompare(row.Op, new FxRuntimeValue(row.Left.Make()), right()));
				ASSERT_NE(cond, nullptr);
				// The same comparison now steers a jump instead of filling a register. Code for
				// the two forms is emitted differently, and an inverted branch would show only
				// here.
				VMScriptFunction *g = BuildCondition(cond);
				EXPECT_EQ(Run<int>(g, e.Entry), row.Expected) << Disassemble(g);
				delete cond;
			}
		}
	}

	TEST_F(ComparisonTest, ConditionIsOneBranchAndItsJump)
	{
		// The left operand must be hidden from the compiler: with two constants the comparison
		// would fold and leave no branch to look at. The right one stays constant so that the
		// compare can take it straight from the constant table.
		FxExpression *cond = Resolve(new FxCompareRel('<', new FxRuntimeValue(new FxConstant(1, TestPos())),
		                                              new FxConstant(2, TestPos())));
		ASSERT_NE(cond, nullptr);
		VMScriptFunction *f = BuildCondition(cond);
		// The load of the operand, the compare with the constant, the jump, two returns.
		EXPECT_EQ(Opcodes(f), (std::vector<int>{OP_LK, OP_LT_RK, OP_JMP, OP_RETI, OP_RETI}))
		    << Disassemble(f);
		delete cond;
	}

	TEST_F(ComparisonTest, SignednessWarnings)
	{
		const struct
		{
			// A function that builds the tree, not the tree itself, because resolving uses it up;
			// the first row is built a second time below for the old language version.
			FxExpression *(*Make)();
			const char *Message;
		} rows[] = {
		    {[]
		     {
			     return static_cast<FxExpression *>(new FxCompareRel(
			         '<', new FxRuntimeValue(new FxConstant(5u, TestPos())), new FxConstant(-1, TestPos())));
		     },
		     "Comparison of unsigned value with negative constant"},
		    {[]
		     {
			     // 3000000000 lies above 2147483647, the largest int, so no signed value can equal
			     // it. That is why the constant gets a message of its own, while the third row,
			     // with no constant to judge, gets the general one.
			     return static_cast<FxExpression *>(
			         new FxCompareRel('<', new FxRuntimeValue(new FxConstant(5, TestPos())),
			                          new FxConstant(3000000000u, TestPos())));
		     },
		     "Comparison of signed value with out of range unsigned constant"},
		    {[]
		     {
			     return static_cast<FxExpression *>(
			         new FxCompareRel('<', new FxRuntimeValue(new FxConstant(5, TestPos())),
			                          new FxRuntimeValue(new FxConstant(5u, TestPos()))));
		     },
		     "Comparison between signed and unsigned value"},
		};
		for (const auto &row : rows)
		{
			VMTestPrinted.clear();
			ScriptWarningCount = 0;
			FxExpression *e = Resolve(row.Make());
			ASSERT_NE(e, nullptr);
			// Exactly one warning is expected: the special cases with a constant must not be
			// followed by the general signedness message.
			EXPECT_EQ(ScriptWarningCount, 1);
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
			delete e;
		}
		// Before 4.9 nothing is said.
		VMTestPrinted.clear();
		ScriptWarningCount = 0;
		// The same operands that warned above, now resolved as a 4.8 script.
		FxExpression *old = Resolve(rows[0].Make(), {4, 8, 0});
		EXPECT_EQ(ScriptWarningCount, 0);
		delete old;
	}

	TEST_F(ComparisonTest, IncompatibleOperands)
	{
		// "AB" has two characters, so the rule that lets "A" stand for 65 does not apply. ~== is
		// refused for two ints, although floats and texts may use it, and <>= takes no text, not
		// even of one character. The last row has a number and a text as its branches, which share
		// no type.
		const struct
		{
			FxExpression *(*Make)();
			const char *Message;
		} rows[] = {
		    {[]
		     {
			     return MakeCompare(TK_Eq, new FxRuntimeValue(new FxConstant(1, TestPos())),
			                        new FxConstant("AB", TestPos()));
		     },
		     "Incompatible operands for == comparison"},
		    {[]
		     {
			     return MakeCompare(TK_ApproxEq, new FxRuntimeValue(new FxConstant(1, TestPos())),
			                        new FxRuntimeValue(new FxConstant(2, TestPos())));
		     },
		     "Incompatible operands for ~== comparison"},
		    {[]
		     { return MakeCompare(TK_LtGtEq, new FxConstant("a", TestPos()), new FxConstant(1, TestPos())); },
		     "<>= expects two numeric operands"},
		    {[]
		     {
			     return static_cast<FxExpression *>(
			         new FxConditional(new FxRuntimeValue(new FxConstant(1, TestPos())),
			                           new FxConstant("a", TestPos()), new FxConstant(1, TestPos())));
		     },
		     "Incompatible types for ?: operator"},
		};
		for (const auto &row : rows)
		{
			VMTestPrinted.clear();
			EXPECT_EQ(Resolve(row.Make()), nullptr);
			EXPECT_NE(VMTestPrinted.find(row.Message), std::string::npos) << VMTestPrinted;
		}
	}

	TEST_F(ComparisonTest, LogicalChainsFlattenAndConstantsDecide)
	{
		// True exactly when v is positive. The value is hidden from the compiler, so the operand
		// cannot fold and the logic node has to deal with it.
		auto cond = [](int v)
		{
			return new FxCompareRel('>', new FxRuntimeValue(new FxConstant(v, TestPos())),
			                        new FxConstant(0, TestPos()));
		};
		FxExpression *chain = Resolve(
		    new FxBinaryLogical(TK_AndAnd, new FxBinaryLogical(TK_AndAnd, cond(1), cond(2)), cond(3)));
		ASSERT_NE(chain, nullptr);
		ASSERT_EQ(chain->Kind, ExprKind::BinaryLogical);
		// The inner && was merged into the outer one. Without flattening the node would have two
		// operands, the first being another logical node.
		EXPECT_EQ(static_cast<FxBinaryLogical *>(chain)->Operands.Size(), 3u);
		delete chain;

		for (const VMTestEngine &e : VMTestEngines)
		{
			for (int a : {0, 1})
				for (int b : {0, 1})
				{
					// Both operators run over the four combinations of inputs, so every way a
					// short circuit can end is taken on each interpreter.
					for (int op : {TK_AndAnd, TK_OrOr})
					{
						FxExpression *l = Resolve(new FxBinaryLogical(op, cond(a), cond(b)));
						ASSERT_NE(l, nullptr);
						EXPECT_EQ(Run<int>(Build(l), e.Entry), op == TK_AndAnd ? (a && b) : (a || b));
						delete l;
					}
				}
		}

		// A constant false decides '&&': the other operand is dropped unevaluated.
		FxExpression *never =
		    Resolve(new FxBinaryLogical(TK_AndAnd, cond(1), new FxConstant(false, TestPos())));
		ASSERT_NE(never, nullptr);
		ASSERT_TRUE(never->IsConstant());
		EXPECT_EQ(static_cast<FxConstant *>(never)->Value.Int, 0);
		delete never;
		FxExpression *alone =
		    Resolve(new FxBinaryLogical(TK_AndAnd, cond(1), new FxConstant(true, TestPos())));
		ASSERT_NE(alone, nullptr);
		// A constant true adds nothing to &&, so the logical node disappears and the comparison
		// itself is left, which is of kind Binary.
		EXPECT_EQ(alone->Kind, ExprKind::Binary);
		delete alone;
	}

	TEST_F(ComparisonTest, ConcatenationFoldsTextAndConvertsOthersAtRunTime)
	{
		// A name and a text are both known while compiling, so they join without code, the name
		// contributing its own spelling.
		FxExpression *folded =
		    Resolve(new FxConcat(new FxConstant(FName("Imp"), TestPos()), new FxConstant("Ball", TestPos())));
		ASSERT_NE(folded, nullptr);
		ASSERT_TRUE(folded->IsConstant());
		EXPECT_STREQ(static_cast<FxConstant *>(folded)->Value.String.GetText(), "ImpBall");
		delete folded;
		for (const VMTestEngine &e : VMTestEngines)
		{
			FxExpression *mixed = Resolve(new FxConcat(new FxConstant("n=", TestPos()),
			                                           new FxRuntimeValue(new FxConstant(-5, TestPos()))));
			ASSERT_NE(mixed, nullptr);
			EXPECT_STREQ(Run<FString>(Build(mixed), e.Entry).GetText(), "n=-5");
			delete mixed;
			// The operand is the largest unsigned value. Converted as a signed int it would read
			// "-1", so the expected digits show that the conversion follows the operand's type.
			FxExpression *unsig = Resolve(new FxConcat(
			    new FxRuntimeValue(new FxConstant(4294967295u, TestPos())), new FxConstant("", TestPos())));
			ASSERT_NE(unsig, nullptr);
			EXPECT_STREQ(Run<FString>(Build(unsig), e.Entry).GetText(), "4294967295");
			delete unsig;
		}
	}

	TEST_F(ComparisonTest, ConditionalPicksAndWidens)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			for (int c : {0, 1})
			{
				FxExpression *pick =
				    Resolve(new FxConditional(new FxRuntimeValue(new FxConstant(c, TestPos())),
				                              new FxConstant(2, TestPos()), new FxConstant(0.5, TestPos())));
				ASSERT_NE(pick, nullptr);
				// The branches are the int 2 and the float 0.5, and the condition is unknown while
				// compiling. Both branches therefore widen to one type, and picking the int gives
				// 2.0.
				EXPECT_EQ(pick->ResultType, BuiltinFloat64);
				EXPECT_EQ(Run<double>(Build(pick), e.Entry), c ? 2.0 : 0.5);
				delete pick;
			}
		}
		// A constant condition keeps the chosen value's own type.
		FxExpression *fixed = Resolve(new FxConditional(
		    new FxConstant(true, TestPos()), new FxConstant(2, TestPos()), new FxConstant(0.5, TestPos())));
		ASSERT_NE(fixed, nullptr);
		// With the condition known the other branch is dropped before any widening, so the 2 stays
		// an int although a float stood beside it.
		EXPECT_EQ(fixed->ResultType, BuiltinSInt32);
		delete fixed;
	}

} // namespace
