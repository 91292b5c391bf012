// Storage nodes and blocks with locals: bodies built by hand, compiled through the build queue
// (arguments, extra stack space, the implicit return) and run on both interpreters. Locals,
// vector components, out arguments, globals with folded member and element offsets, array
// bounds at compile and run time, console variables (in place, and by look-up for those the
// console can delete), struct locals destroyed at the block's end and by a return, and the
// declaration errors.
#include "framework/compiler/variables.h"

#include "framework/console/cvars.h"
#include "bodytest.h"
#include "framework/compiler/operators.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmnatives.h"

namespace
{

	FxReturnStatement *Return(FxExpression *value)
	{
		return new FxReturnStatement(value, TestPos());
	}

	// The line matters only to the tests that look for a position in a message; elsewhere the
	// default of 1 will do. Without an initializer the declaration gets a null expression.
	FxLocalVariableDeclaration *Local(PType *type, const char *name, FxExpression *init = nullptr,
	                                  int line = 1)
	{
		return new FxLocalVariableDeclaration(type, FName(name), init, 0, TestPos(line));
	}

	// A struct with a native constructor and destructor that count their calls.
	int Constructed = 0;
	int Destroyed = 0;
	// Both callbacks return 0 because they hand no results back to the VM. They only count, so a
	// test must set the counters to zero before each run it wants to measure.
	int CountConstruct(VMValue *, int, VMReturn *, int)
	{
		++Constructed;
		return 0;
	}
	int CountDestroy(VMValue *, int, VMReturn *, int)
	{
		++Destroyed;
		return 0;
	}

	// The values all differ, so a wrong element offset gives a wrong number instead of passing by
	// chance.
	int32_t GlobalInts[4] = {10, 20, 30, 40};
	// The double after a 32-bit integer forces padding on the usual 64-bit platforms, so Second is
	// found only if the script struct aligns its fields as C++ does.
	struct GlobalPair
	{
		int32_t First;
		double Second;
	} GlobalStruct = {7, 2.5};

	class Variables : public BodyTest
	{
	protected:
		void SetUp() override { BodyTest::SetUp(); }

		// The native address is stored where a field normally keeps its offset. A member or
		// element offset can thus simply be added to it, which is what the folding test relies on.
		PField *GlobalField(PType *type, void *address)
		{
			return new PField(NAME_None, type, 0, reinterpret_cast<size_t>(address));
		}
	};

	TEST_F(Variables, LocalsTakeTemporariesAndCopyVariables)
	{
		// int a = 6; int b = a; int c = a * b + 0; return c + b;
		auto body = new FxCompoundStatement(TestPos());
		body->Add(Local(BuiltinSInt32, "a", new FxConstant(6, TestPos())));
		body->Add(Local(BuiltinSInt32, "b", new FxLocalNamed("a")));
		// The first factor is the function's argument. For 5 this gives 5 * 6 + 6 = 36 in c, and
		// adding b in the return makes 42.
		body->Add(Local(BuiltinSInt32, "c",
		                new FxAddSub('+', new FxMulDiv('*', new FxArgument(0), new FxLocalNamed("b")),
		                             new FxLocalNamed("a"))));
		body->Add(Return(new FxAddSub('+', new FxLocalNamed("c"), new FxLocalNamed("b"))));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}, {BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			EXPECT_EQ(Call<int>(func, engine.Entry, {VMValue(5)}), 5 * 6 + 6 + 6);
		}
		// The constant comes from the int pool, the copy of a variable is a move, the product's
		// temporary becomes c without one.
		EXPECT_TRUE(HasSequence(func, {OP_LK, OP_MOVE})) << Disassemble(func);
		const std::vector<int> ops = Opcodes(func);
		// Only "b = a" needs a move, since a stays alive and b must have a register of its own. A
		// second move would mean that the sum was copied into c instead of its temporary being
		// taken over.
		EXPECT_EQ(std::count(ops.begin(), ops.end(), int(OP_MOVE)), 1) << Disassemble(func);
	}

	TEST_F(Variables, VectorComponentsAndOutArguments)
	{
		// (Vector3 v, out int o, out Vector3 w): return v.y + o + w.z
		PField *y = static_cast<PField *>(BuiltinVector3->Symbols.FindSymbol(FName("Y"), false));
		// The field is looked up in either case, and the asserts below stop the test before a
		// missing one is used.
		if (y == nullptr) y = static_cast<PField *>(BuiltinVector3->Symbols.FindSymbol(FName("y"), false));
		PField *z = static_cast<PField *>(BuiltinVector3->Symbols.FindSymbol(FName("Z"), false));
		if (z == nullptr) z = static_cast<PField *>(BuiltinVector3->Symbols.FindSymbol(FName("z"), false));
		ASSERT_NE(y, nullptr);
		ASSERT_NE(z, nullptr);
		auto body = new FxCompoundStatement(TestPos());
		body->Add(Return(new FxAddSub(
		    '+', new FxAddSub('+', new FxStructMember(new FxArgument(0), y, TestPos()), new FxArgument(1)),
		    new FxStructMember(new FxArgument(2), z, TestPos()))));
		// The flags stand in the order of the arguments: the vector is passed by value, the other
		// two by address.
		VMScriptFunction *func =
		    Compile(body, Proto({BuiltinFloat64}, {BuiltinVector3, BuiltinSInt32, BuiltinVector3}),
		            {0, VARF_Out, VARF_Out});
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			int o = 100;
			double w[3] = {1, 2, 3000};
			// Five values serve three arguments: the vector by value takes one per component, an
			// out argument one address each. The sum is 20 + 100 + 3000 = 3120, and the numbers
			// are chosen so that picking another component changes it.
			EXPECT_EQ(Call<double>(func, engine.Entry,
			                       {VMValue(1.0), VMValue(20.0), VMValue(3.0), VMValue(&o), VMValue(w)}),
			          20.0 + 100 + 3000);
		}
	}

	TEST_F(Variables, GlobalMembersAndConstantElementsFoldIntoOneLoad)
	{
		auto pair = NewStruct(FName("VarTestPair"), nullptr);
		PField *first = pair->AddField(FName("First"), BuiltinSInt32);
		PField *second = pair->AddField(FName("Second"), BuiltinFloat64);
		// The struct's address is that of a C++ object, so the script's layout must agree with the
		// compiler's before the offset can be used to read it.
		ASSERT_EQ(second->Offset, offsetof(GlobalPair, Second));
		PArray *ints = NewArray(BuiltinSInt32, 4);

		struct Case
		{
			const char *Name;
			std::function<FxExpression *()> Make;
			double Expected;
		};
		const Case cases[] = {
		    {"struct member",
		     [&]
		     {
			     return new FxStructMember(new FxGlobalVariable(GlobalField(pair, &GlobalStruct), TestPos()),
			                               second, TestPos());
		     },
		     2.5},
		    {"int member",
		     [&]
		     {
			     return new FxStructMember(new FxGlobalVariable(GlobalField(pair, &GlobalStruct), TestPos()),
			                               first, TestPos());
		     },
		     7},
		    {"constant element",
		     [&]
		     {
			     // Element 3 of 32-bit integers lies 3 * 4 = 12 bytes behind the array's start.
			     // Both are known when compiling, so the index leaves no code behind.
			     return new FxArrayElement(new FxGlobalVariable(GlobalField(ints, GlobalInts), TestPos()),
			                               new FxConstant(3, TestPos()));
		     },
		     40},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			// Resolving may return another node than the one passed in: the member and element
			// accesses come back as plain global variables. From here on only the returned pointer
			// is used and deleted.
			FxExpression *node = Resolve(c.Make());
			ASSERT_NE(node, nullptr) << VMTestPrinted;
			EXPECT_EQ(node->Kind, ExprKind::GlobalVariable);
			VMScriptFunction *func = Build(node);
			// One address constant, one load, the return.
			EXPECT_EQ(func->CodeSize, 3) << Disassemble(func);
			for (const VMTestEngine &engine : VMTestEngines)
			{
				// The call must ask for the type the function returns. Expected is a double for
				// all cases, so the integer ones are cast back before comparing.
				if (node->ResultType == BuiltinFloat64)
					EXPECT_EQ(Run<double>(func, engine.Entry), c.Expected);
				else
					EXPECT_EQ(Run<int>(func, engine.Entry), int(c.Expected));
			}
			delete node;
		}
	}

	TEST_F(Variables, ArrayIndexIsCheckedAtCompileAndRunTime)
	{
		PArray *ints = NewArray(BuiltinSInt32, 4);
		// Index 4 is the first one past an array of four. A failed resolve gives null, which
		// leaves nothing to delete here.
		FxExpression *bad = Resolve(new FxArrayElement(
		    new FxGlobalVariable(GlobalField(ints, GlobalInts), TestPos()), new FxConstant(4, TestPos())));
		EXPECT_EQ(bad, nullptr);
		EXPECT_NE(VMTestPrinted.find("Array index out of bounds"), std::string::npos) << VMTestPrinted;

		FxExpression *notArray =
		    Resolve(new FxArrayElement(new FxConstant(1, TestPos()), new FxConstant(0, TestPos())));
		EXPECT_EQ(notArray, nullptr);
		EXPECT_NE(VMTestPrinted.find("'[]' can only be used with arrays."), std::string::npos)
		    << VMTestPrinted;

		// return ints[i]: a variable index is bounded and scaled by a shift.
		auto body = new FxCompoundStatement(TestPos());
		body->Add(Return(new FxArrayElement(new FxGlobalVariable(GlobalField(ints, GlobalInts), TestPos()),
		                                    new FxArgument(0))));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}, {BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		// The bound check must come before the shift, because it compares the index in elements;
		// after the shift the register holds a byte offset, four times as large.
		EXPECT_TRUE(HasSequence(func, {OP_BOUND, OP_SLL_RI})) << Disassemble(func);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			SCOPED_TRACE(engine.Name);
			for (int i = 0; i < 4; ++i)
				EXPECT_EQ(Call<int>(func, engine.Entry, {VMValue(i)}), GlobalInts[i]);
			// One index just past the end and one below zero, so that both sides of the range are
			// checked.
			for (int i : {4, -1})
			{
				// The VM reports the abort on the console and unwinds the script.
				VMTestPrinted.clear();
				// The catch is empty on purpose: the message printed by the abort decides the
				// test, whether or not the exception comes through the entry point.
				try
				{
					Call<int>(func, engine.Entry, {VMValue(i)});
				}
				catch (const CVMAbortException &)
				{
				}
				EXPECT_NE(VMTestPrinted.find("VM execution aborted: array access out of bounds."),
				          std::string::npos)
				    << "index " << i << ": " << VMTestPrinted;
			}
		}
	}

	TEST_F(Variables, ConsoleVariablesReadInPlaceOrByLookup)
	{
		// The flag and the mask below have no value of their own but show bits of this variable.
		// In 0x1234 the bit 0x4 is set, so the flag reads 1; the mask 0xF0 leaves 0x30, which
		// shifted down to its lowest bit reads 3.
		auto intvar = new FIntCVar("vartest_int", 0x1234, 0);
		auto flag = new FFlagCVar("vartest_flag", *intvar, 0x4);
		auto mask = new FMaskCVar("vartest_mask", *intvar, 0xF0);
		auto floatvar = new FFloatCVar("vartest_float", 0, nullptr, nullptr, 0.5f);
		// Created from the console: "unset" deletes it while compiled code may still read it.
		auto userset = new FStringCVar("vartest_user", "first", CVF_Created | CVF_Unsettable);

		struct Case
		{
			FBaseCVar *Var;
			double Expected;
		};
		const Case cases[] = {{intvar, 0x1234}, {flag, 1}, {mask, 3}, {floatvar, 0.5}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Var->GetName());
			FxExpression *node = Resolve(new FxCVar(c.Var, TestPos()));
			ASSERT_NE(node, nullptr);
			VMScriptFunction *func = Build(node);
			for (const VMTestEngine &engine : VMTestEngines)
			{
				if (node->ResultType == BuiltinFloat64)
					EXPECT_EQ(Run<double>(func, engine.Entry), c.Expected);
				else
					EXPECT_EQ(Run<int>(func, engine.Entry), int(c.Expected));
			}
			delete node;
		}

		FxExpression *node = Resolve(new FxCVar(userset, TestPos()));
		ASSERT_NE(node, nullptr);
		VMScriptFunction *func = Build(node);
		// A load through a constant address would mean that the variable's address was built into
		// the code, and that address is no longer valid once the variable is deleted below.
		EXPECT_FALSE(HasSequence(func, {OP_LKP, OP_LS})) << Disassemble(func);
		for (const VMTestEngine &engine : VMTestEngines)
		{
			EXPECT_EQ(Run<FString>(func, engine.Entry), FString("first"));
		}
		// The function is not compiled again after this. The same code now finds no variable of
		// that name and must give an empty string.
		delete userset;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			EXPECT_EQ(Run<FString>(func, engine.Entry), FString());
		}
		delete node;
		// The flag and the mask were made on top of intvar, so they go before it.
		delete mask;
		delete flag;
		delete floatvar;
		delete intvar;
	}

	TEST_F(Variables, StructLocalsAreDestroyedAtBlockEndAndByReturn)
	{
		auto st = NewStruct(FName("VarTestCounted"), nullptr);
		st->AddField(FName("Text"), BuiltinString);
		auto ctor = new VMNativeFunction(CountConstruct, FName("CountConstruct"));
		auto dtor = new VMNativeFunction(CountDestroy, FName("CountDestroy"));
		ctor->PrintableName = ctor->QualifiedName = "Counted.Construct";
		dtor->PrintableName = dtor->QualifiedName = "Counted.Destroy";
		// The functions are set on the type directly, so declaring a local of it must produce a
		// call to each without any script source.
		st->Constructor = ctor;
		st->Destructor = dtor;

		struct Case
		{
			const char *Name;
			int Argument;
			int Expected;
		};
		// { Counted a; { Counted b; if-less early exit: return arg; } }: the inner return must
		// destroy both, the fall-through end of each block destroys its own.
		const Case cases[] = {{"return from the inner block", 3, 3}};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			auto inner = new FxCompoundStatement(TestPos());
			// b lives in the inner block while a of the outer block is still alive, so the return
			// leaves two scopes at once.
			inner->Add(Local(st, "b"));
			inner->Add(Return(new FxArgument(0)));
			auto body = new FxCompoundStatement(TestPos());
			body->Add(Local(st, "a"));
			body->Add(inner);
			VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}, {BuiltinSInt32}));
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			for (const VMTestEngine &engine : VMTestEngines)
			{
				// Reset for each engine; otherwise the second run would count 4 instead of 2.
				Constructed = Destroyed = 0;
				EXPECT_EQ(Call<int>(func, engine.Entry, {VMValue(c.Argument)}), c.Expected);
				EXPECT_EQ(Constructed, 2);
				EXPECT_EQ(Destroyed, 2);
			}
		}

		// A block that ends normally destroys its local once; the final return finds none alive.
		auto inner = new FxCompoundStatement(TestPos());
		inner->Add(Local(st, "c"));
		auto body = new FxCompoundStatement(TestPos());
		body->Add(inner);
		body->Add(Return(new FxConstant(1, TestPos())));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}, {BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
		{
			Constructed = Destroyed = 0;
			EXPECT_EQ(Call<int>(func, engine.Entry, {VMValue(0)}), 1);
			// One construction and one destruction: a second destruction would mean that the
			// return still took c for alive after its block had ended.
			EXPECT_EQ(Constructed, 1);
			EXPECT_EQ(Destroyed, 1);
		}
	}

	TEST_F(Variables, DeclarationErrors)
	{
		struct Case
		{
			const char *Name;
			std::function<FxExpression *()> Make;
			const char *Message;
		};
		const Case cases[] = {
		    {"duplicate",
		     []
		     {
			     auto b = new FxCompoundStatement(TestPos());
			     b->Add(Local(BuiltinSInt32, "vt_dup", nullptr, 3));
			     b->Add(Local(BuiltinSInt32, "vt_dup", nullptr, 4));
			     return b;
		     },
		     "line 4:\n\034GLocal variable vt_dup already defined"},
		    {"original",
		     []
		     {
			     auto b = new FxCompoundStatement(TestPos());
			     b->Add(Local(BuiltinSInt32, "vt_dup", nullptr, 3));
			     b->Add(Local(BuiltinSInt32, "vt_dup", nullptr, 4));
			     return b;
		     },
		     "line 3:\n\034GOriginal definition is here "},
		    {"too big",
		     []
		     {
			     auto b = new FxCompoundStatement(TestPos());
			     // The limit applies to the sum. The first array takes 100000 * 4 = 400000 bytes
			     // and fits into 512 * 1024 = 524288; with the second one's 160000 the total is
			     // 560000, so the message names big, the variable that crosses the limit.
			     b->Add(Local(NewArray(BuiltinSInt32, 100000), "small"));
			     b->Add(Local(NewArray(BuiltinSInt32, 40000), "big"));
			     return b;
		     },
		     "VarTest.Body exceeds max. allowed size of 512kb for local variables at variable big"},
		    {"let without value",
		     []
		     {
			     auto b = new FxCompoundStatement(TestPos());
			     // Without an initializer there is no expression the type could be taken from.
			     b->Add(Local(BuiltinAuto, "v"));
			     return b;
		     },
		     "Automatic type deduction requires an initializer for variable v"},
		    {"initialised array",
		     []
		     {
			     auto b = new FxCompoundStatement(TestPos());
			     b->Add(Local(NewArray(BuiltinSInt32, 2), "arr", new FxConstant(1, TestPos())));
			     return b;
		     },
		     "Cannot initialize non-scalar variable arr here"},
		};
		// The setting outlives this test, so its value is kept and put back after the loop.
		const bool strict = ScriptStrictErrors;
		ScriptStrictErrors = false;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			VMTestPrinted.clear();
			// A body with an error yields no function at all, so null is checked along with the
			// message.
			EXPECT_EQ(Compile(c.Make(), Proto({})), nullptr);
			EXPECT_NE(VMTestPrinted.find(c.Message), std::string::npos) << VMTestPrinted;
		}
		ScriptStrictErrors = strict;

		// The same name in an inner block hides the outer one; a let widens a bool to int.
		auto inner = new FxCompoundStatement(TestPos());
		// The inner x is 2 and the true in w counts as 1, so the result is 3. If the name reached
		// the outer x, it would be 2.
		inner->Add(Local(BuiltinSInt32, "x", new FxConstant(2, TestPos())));
		inner->Add(Local(BuiltinAuto, "w", new FxConstant(true, TestPos())));
		inner->Add(Return(new FxAddSub('+', new FxLocalNamed("x"), new FxLocalNamed("w"))));
		auto body = new FxCompoundStatement(TestPos());
		body->Add(Local(BuiltinSInt32, "x", new FxConstant(1, TestPos())));
		body->Add(inner);
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
			EXPECT_EQ(Call<int>(func, engine.Entry), 3);
	}

	TEST_F(Variables, ReusedRegisterOfUninitialisedLocalIsCleared)
	{
		// { { int a = arg + 1; } int b; return b; } gives 0 although b gets a's register.
		auto inner = new FxCompoundStatement(TestPos());
		// With the argument 41 this leaves 42 in the register. Once the block has ended the
		// register is free for b, so a b that was not cleared would return 42.
		inner->Add(
		    Local(BuiltinSInt32, "a", new FxAddSub('+', new FxArgument(0), new FxConstant(1, TestPos()))));
		auto body = new FxCompoundStatement(TestPos());
		body->Add(inner);
		body->Add(Local(BuiltinSInt32, "b"));
		body->Add(Return(new FxLocalNamed("b")));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}, {BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		// The zero must be loaded by an instruction of its own, since the declaration of b has no
		// initializer that would write the register.
		EXPECT_TRUE(HasSequence(func, {OP_LI})) << Disassemble(func);
		for (const VMTestEngine &engine : VMTestEngines)
			EXPECT_EQ(Call<int>(func, engine.Entry, {VMValue(41)}), 0);
	}

} // namespace
