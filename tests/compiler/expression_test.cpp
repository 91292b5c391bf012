// The expression tree's shared interface: constants in the pools, the default condition jumps
// (strings by their length, constants loaded before they are tested), the compile context's
// version text and return-type merge, and resolving a resolved node.
#include "exprtest.h"

namespace
{

	using ExpressionTest = ExprTest;

	TEST_F(ExpressionTest, ConstantsOfEveryRegisterTypeRunOnBothEngines)
	{
		// Run stores e.Entry as the function's EntryPoint before the call, so this loop is what
		// selects the engine; the trace puts its name in any failure.
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			EXPECT_EQ(Run<int>(Build(Keep(new FxConstant(100000, TestPos()))), e.Entry), 100000);
			EXPECT_EQ(Run<double>(Build(Keep(new FxConstant(2.5, TestPos()))), e.Entry), 2.5);
			EXPECT_STREQ(Run<FString>(Build(Keep(new FxConstant("text", TestPos()))), e.Entry).GetText(),
			             "text");
			// A name used as a string operand is its text in the string pool.
			auto name = new FxConstant(FName("Imp"), TestPos());
			// This builder is never made into a function: only the operand that Emit returns and
			// the string pool are looked at, so nothing here is run.
			VMFunctionBuilder build(0);
			ExpEmit value = name->Emit(&build);
			EXPECT_EQ(value.RegClass, REGT_INT);
			const unsigned text = build.GetConstantString(name->Value.GetString());
			EXPECT_STREQ(build.StringConstantList[text].GetText(), "Imp");
			// The node was not handed to Keep, so it is freed here; doing both would delete it
			// twice in TearDown.
			delete name;
		}
	}

	TEST_F(ExpressionTest, StringConditionTestsTheLengthAndJumpsWhenEmpty)
	{
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			for (const char *text : {"", "abc"})
			{
				// The wrapper keeps the constant from being folded and deletes it in its
				// destructor, so only the wrapper goes to Keep.
				VMScriptFunction *f =
				    BuildCondition(Keep(new FxRuntimeValue(new FxConstant(text, TestPos()))));
				EXPECT_TRUE(HasSequence(f, {OP_LENS, OP_EQ_K, OP_JMP})) << Disassemble(f);
				EXPECT_EQ(Run<int>(f, e.Entry), *text != 0 ? 1 : 0) << '"' << text << '"';
				// Inverted, the jump is taken when the string is not empty.
				EXPECT_EQ(
				    Run<int>(BuildCondition(Keep(new FxRuntimeValue(new FxConstant(text, TestPos()))), true),
				             e.Entry),
				    *text != 0 ? 0 : 1);
			}
		}
	}

	TEST_F(ExpressionTest, ConstantConditionIsLoadedBeforeItIsTested)
	{
		struct Row
		{
			// A maker instead of a node: each engine's pass needs its own, since every node made
			// here is handed to Keep and deleted at the end of the test.
			FxConstant *(*Make)();
			int Expected;
		};
		const Row rows[] = {
		    {[] { return new FxConstant(0, TestPos()); }, 0},
		    {[] { return new FxConstant(7, TestPos()); }, 1},
		    {[] { return new FxConstant(0.0, TestPos()); }, 0},
		    {[] { return new FxConstant(0.5, TestPos()); }, 1},
		    {[] { return new FxConstant("", TestPos()); }, 0},
		    {[] { return new FxConstant("x", TestPos()); }, 1},
		    {[] { return new FxConstant(BuiltinNullPtr, static_cast<void *>(nullptr), TestPos()); }, 0},
		};
		for (const VMTestEngine &e : VMTestEngines)
		{
			SCOPED_TRACE(e.Name);
			for (const Row &row : rows)
			{
				// Without this, the warning of an earlier row would satisfy the search below even
				// if this row printed none.
				VMTestPrinted.clear();
				// The register a pool index would name holds something else: a stale 1.
				VMScriptFunction *f = BuildCondition(Keep(row.Make()));
				EXPECT_NE(VMTestPrinted.find("Conditional expression is constant"), std::string::npos);
				EXPECT_EQ(Run<int>(f, e.Entry), row.Expected) << Disassemble(f);
			}
		}
	}

	TEST_F(ExpressionTest, VersionTextNamesTheLanguageFrom23On)
	{
		// The decorate flag is false for every row, so the version alone decides the text: 2.3.0
		// is named as KScript, while 2.2.9, just below it, gives DECORATE.
		const struct
		{
			VersionInfo Version;
			const char *Text;
		} rows[] = {
		    {{4, 12, 0}, "KScript version 4.12.0"},
		    {{2, 3, 0}, "KScript version 2.3.0"},
		    {{2, 2, 9}, "DECORATE"},
		};
		for (const auto &row : rows)
		{
			FxCompileContext ctx(nullptr, static_cast<PContainerType *>(nullptr), false, row.Version);
			EXPECT_STREQ(ctx.VersionText.GetText(), row.Text);
			EXPECT_EQ(ctx.ActionStateIndex, -1);
			EXPECT_EQ(ctx.SourceLump, -1);
		}
	}

	TEST_F(ExpressionTest, ReturnTypesMergeOrMismatch)
	{
		// Builds a prototype with the given return types and no arguments. Merged is later
		// compared by pointer, so the test relies on equal type lists yielding the same prototype
		// object.
		auto proto = [](std::initializer_list<PType *> rets)
		{
			TDynArray<PType *> r, a;
			for (PType *t : rets)
				r.Push(t);
			return NewPrototype(r, a);
		};
		// Second is checked after First. An int followed by an int and a float merges to the
		// longer list, but nothing followed by an int is a mismatch. A translation id followed by
		// an int keeps the id at 4.10 and is refused at 4.12.
		const struct
		{
			VersionInfo Version;
			PPrototype *First, *Second, *Merged;
			bool Mismatch;
		} rows[] = {
		    {{4, 13, 0},
		     proto({BuiltinSInt32}),
		     proto({BuiltinSInt32, BuiltinFloat64}),
		     proto({BuiltinSInt32, BuiltinFloat64}),
		     false},
		    {{4, 13, 0}, proto({}), proto({BuiltinSInt32}), nullptr, true},
		    {{4, 13, 0}, proto({}), proto({}), proto({}), false},
		    {{4, 10, 0},
		     proto({BuiltinTranslationID}),
		     proto({BuiltinSInt32}),
		     proto({BuiltinTranslationID}),
		     false},
		    {{4, 12, 0}, proto({BuiltinTranslationID}), proto({BuiltinSInt32}), nullptr, true},
		    {{4, 13, 0}, proto({BuiltinSInt32}), proto({BuiltinString}), nullptr, true},
		};
		for (const auto &row : rows)
		{
			// SetUp zeroes the count once per test, not per row, so an error from one row would
			// otherwise be counted in the next.
			ScriptErrorCount = 0;
			VMTestPrinted.clear();
			FxCompileContext ctx(nullptr, static_cast<PContainerType *>(nullptr), false, row.Version);
			ctx.CheckReturn(row.First, TestPos());
			ctx.CheckReturn(row.Second, TestPos());
			EXPECT_EQ(ScriptErrorCount, row.Mismatch ? 1 : 0);
			EXPECT_EQ(VMTestPrinted.find("Return type mismatch") != std::string::npos, row.Mismatch)
			    << VMTestPrinted;
			// A null Merged marks a mismatch row, where the prototype left in the context is not
			// checked.
			if (row.Merged != nullptr)
			{
				EXPECT_EQ(ctx.ReturnPrototype, row.Merged);
			}
		}
	}

	TEST_F(ExpressionTest, ResolvingAResolvedNodeChangesNothing)
	{
		FxExpression *c = new FxConstant(3, TestPos());
		EXPECT_EQ(Resolve(c), c);
		// Resolve makes a new context for each call, so what marks the node as done has to be in
		// the node itself.
		EXPECT_EQ(Resolve(c), c);
		EXPECT_EQ(ScriptErrorCount + ScriptWarningCount, 0);
		EXPECT_EQ(c->Kind, ExprKind::Constant);
		delete c;
	}

} // namespace
