// Resolved calls of a native with optional arguments: placement of positional and named
// arguments per language version, the stored defaults of skipped and trailing slots, the
// argument-count errors, and out arguments written by the callee; run on both interpreters.
#include "framework/compiler/calls.h"

#include "bodytest.h"

namespace
{

	// Sum3(int a, int b = 2, int c = 3): a * 100 + b * 10 + c.
	int Sum3(VMValue *param, int numparam, VMReturn *ret, int numret)
	{
		// The decimal digits show which value landed in which slot: 1, 2, 3 give 123, while b and
		// c swapped would give 132. The numparam tests let the same routine back a function
		// declared with fewer parameters, as CallTestAllOptional does with one; slots past
		// numparam are not read.
		const int value =
		    param[0].i * 100 + (numparam > 1 ? param[1].i * 10 : 0) + (numparam > 2 ? param[2].i : 0);
		// A caller that wants no result passes numret 0, so ret is written only when there is a
		// slot for it, and the return value reports how many slots were filled.
		if (numret > 0) ret->SetInt(value);
		return numret > 0 ? 1 : 0;
	}

	// Answer(out int r): writes 42.
	int Answer(VMValue *param, int, VMReturn *, int)
	{
		*static_cast<int *>(param[0].a) = 42;
		// No return value is produced; the result travels only through the address in param[0], so
		// the parameter has to be declared with VARF_Out for the call to pass an address.
		return 0;
	}

	// Wraps a C++ routine as a function symbol with one variant, which call nodes can then resolve
	// against. flags and names run parallel to the parameters of proto and must have one entry per
	// parameter. defaults may stay empty when no parameter is optional, as for CallTestAnswer.
	PFunction *NativeSymbol(const char *name, VMNativeCallFunc routine, PPrototype *proto,
	                        TDynArray<uint32_t> flags, TDynArray<FName> names,
	                        std::initializer_list<int> defaults)
	{
		auto impl = new VMNativeFunction(routine, FName(name));
		impl->PrintableName = impl->QualifiedName = name;
		// The position in DefaultArgs is the parameter's position, which is why Sum passes a
		// leading 0 for its required first argument. The values are pushed as integer registers,
		// so this helper can only give defaults to int parameters.
		for (int d : defaults)
			impl->DefaultArgs.Push(VMTypedValue(VMValue(d), REGT_INT));
		auto func = new PFunction(nullptr, FName(name));
		func->AddVariant(proto, flags, names, impl, 0, 0);
		return func;
	}

	class Calls : public BodyTest
	{
	protected:
		void SetUp() override
		{
			BodyTest::SetUp();
			// The natives go with the test's function scope, so every test makes its own.
			{
				Sum = NativeSymbol("CallTestSum3", Sum3,
				                   Proto({BuiltinSInt32}, {BuiltinSInt32, BuiltinSInt32, BuiltinSInt32}),
				                   {0, VARF_Optional, VARF_Optional},
				                   {FName("ct_a"), FName("ct_b"), FName("ct_c")}, {0, 2, 3});
				Out = NativeSymbol("CallTestAnswer", Answer, Proto({}, {BuiltinSInt32}), {VARF_Out},
				                   {FName("ct_r")}, {});
			}
		}

		struct Arg
		{
			const char *Name; // null: positional
			int Value;
		};

		// Builds the body `return CallTestSum3(...)`. Arguments go into the list in the order
		// given, named ones wrapped in FxNamedNode and positional ones bare, because the rules
		// under test depend on that order.
		FxCompoundStatement *CallBody(std::initializer_list<Arg> args)
		{
			FxExpressionList list;
			for (const Arg &a : args)
			{
				FxExpression *value = new FxConstant(a.Value, TestPos());
				list.Push(a.Name != nullptr ? new FxNamedNode(FName(a.Name), value, TestPos()) : value);
			}
			auto body = new FxCompoundStatement(TestPos());
			body->Add(
			    new FxReturnStatement(new FxVMFunctionCall(nullptr, Sum, list, TestPos(), false), TestPos()));
			return body;
		}

		PFunction *Sum = nullptr, *Out = nullptr;
	};

	TEST_F(Calls, ArgumentsArePlacedByPositionNameAndDefault)
	{
		struct Case
		{
			const char *Name;
			std::initializer_list<Arg> Args;
			VersionInfo Version;
			int Expected; // -1: the compile fails with Message
			const char *Message;
		};
		// Worked sums: "named skips a slot" passes a = 1 and c = 7 and leaves b at its stored 2,
		// so 100 + 20 + 7 = 127. "named required at 4.13" passes a = 5 by name, and the defaults
		// make it 500 + 20 + 3 = 523. Two argument lists appear once at 4.13 and once at 4.12,
		// since there the version alone decides between success and an error.
		const Case cases[] = {
		    {"trailing defaults", {{nullptr, 1}}, {4, 13, 0}, 123, nullptr},
		    {"one default", {{nullptr, 1}, {nullptr, 4}}, {4, 13, 0}, 143, nullptr},
		    {"named skips a slot", {{nullptr, 1}, {"ct_c", 7}}, {4, 12, 0}, 127, nullptr},
		    {"named backwards at 4.13", {{nullptr, 1}, {"ct_c", 7}, {"ct_b", 4}}, {4, 13, 0}, 147, nullptr},
		    {"named backwards below 4.13",
		     {{nullptr, 1}, {"ct_c", 7}, {"ct_b", 4}},
		     {4, 12, 0},
		     -1,
		     "Named argument ct_b comes before current position in argument list."},
		    {"named required at 4.13", {{"ct_a", 5}}, {4, 13, 0}, 523, nullptr},
		    {"named required below 4.13",
		     {{"ct_a", 5}},
		     {4, 12, 0},
		     -1,
		     "Cannot use a named argument here - not all required arguments have been passed."},
		    {"unknown name", {{nullptr, 1}, {"ct_zz", 7}}, {4, 13, 0}, -1, "Named argument ct_zz not found."},
		    {"no arguments", {}, {4, 13, 0}, -1, "Insufficient arguments in call to CallTestSum3"},
		    {"too many",
		     {{nullptr, 1}, {nullptr, 2}, {nullptr, 3}, {nullptr, 4}},
		     {4, 13, 0},
		     -1,
		     "Too many arguments in call to CallTestSum3"},
		    {"required skipped",
		     {{"ct_b", 1}},
		     {4, 13, 0},
		     -1,
		     "Required argument ct_a has not been passed in call to CallTestSum3"},
		};
		const bool strict = ScriptStrictErrors;
		// The flag is global, so its old value is kept and put back after the loop. The failing
		// rows are expected to end in a null function with their message in VMTestPrinted.
		ScriptStrictErrors = false;
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.Name);
			// Cleared for every row, or a message left by an earlier row could satisfy the search
			// further down.
			VMTestPrinted.clear();
			VMScriptFunction *func = Compile(CallBody(c.Args), Proto({BuiltinSInt32}), {}, c.Version);
			// A negative number can serve as the failure marker because the sums expected of the
			// good rows are positive.
			if (c.Expected < 0)
			{
				EXPECT_EQ(func, nullptr);
				EXPECT_NE(VMTestPrinted.find(c.Message), std::string::npos) << VMTestPrinted;
				continue;
			}
			ASSERT_NE(func, nullptr) << VMTestPrinted;
			// The function is compiled once per row and then entered through each interpreter, so
			// a difference between the two results points at the interpreter and not at the
			// compile.
			for (const VMTestEngine &engine : VMTestEngines)
				EXPECT_EQ(Call<int>(func, engine.Entry), c.Expected) << engine.Name;
		}
		ScriptStrictErrors = strict;
	}

	TEST_F(Calls, OutArgumentsAreWrittenThroughTheVariable)
	{
		// { int x = 1; CallTestAnswer(x); return x; }
		auto body = new FxCompoundStatement(TestPos());
		// The variable starts at 1 so that a returned 42 can only come from the callee writing
		// through its address. Had the value been copied into the call, the function would still
		// return 1.
		body->Add(new FxLocalVariableDeclaration(BuiltinSInt32, FName("ct_x"), new FxConstant(1, TestPos()),
		                                         0, TestPos()));
		FxExpressionList args;
		args.Push(new FxLocalNamed("ct_x"));
		body->Add(new FxVMFunctionCall(nullptr, Out, args, TestPos(), false));
		body->Add(new FxReturnStatement(new FxLocalNamed("ct_x"), TestPos()));
		VMScriptFunction *func = Compile(body, Proto({BuiltinSInt32}));
		ASSERT_NE(func, nullptr) << VMTestPrinted;
		for (const VMTestEngine &engine : VMTestEngines)
			EXPECT_EQ(Call<int>(func, engine.Entry), 42) << engine.Name;

		// A constant is no place to write to.
		const bool strict = ScriptStrictErrors;
		ScriptStrictErrors = false;
		auto bad = new FxCompoundStatement(TestPos());
		FxExpressionList badargs;
		badargs.Push(new FxConstant(3, TestPos()));
		bad->Add(new FxVMFunctionCall(nullptr, Out, badargs, TestPos(), false));
		VMTestPrinted.clear();
		EXPECT_EQ(Compile(bad, Proto({})), nullptr);
		EXPECT_NE(VMTestPrinted.find("Argument must be a modifiable value"), std::string::npos)
		    << VMTestPrinted;
		ScriptStrictErrors = strict;
	}

	TEST_F(Calls, ABodyThatOnlyCallsANonVirtualFunctionIsThatFunction)
	{
		// Both callees get the same body, a lone return of a call without arguments, so the
		// different outcomes below come from the callee's parameter flags alone.
		auto forwardingBody = [](PFunction *callee)
		{
			FxExpressionList none;
			auto body = new FxCompoundStatement(TestPos());
			body->Add(new FxReturnStatement(new FxVMFunctionCall(nullptr, callee, none, TestPos(), false),
			                                TestPos()));
			return body;
		};
		// The calling function's symbol starts without an implementation, since it is its body
		// that AddFunction is about to receive. Its int return type matches that of both callees.
		auto caller = [](const char *name)
		{
			auto func = new PFunction(nullptr, FName(name));
			TDynArray<uint32_t> flags;
			TDynArray<FName> names;
			func->AddVariant(Proto({BuiltinSInt32}), flags, names, nullptr, 0, 0);
			return func;
		};
		// A callee whose arguments may all be left out replaces the body; one with a required
		// argument cannot, and the body is built.
		PFunction *all = NativeSymbol("CallTestAllOptional", Sum3, Proto({BuiltinSInt32}, {BuiltinSInt32}),
		                              {VARF_Optional}, {FName("ct_o")}, {4});
		PFunction *forwarder = caller("CallTestForwarder");
		VMFunction *direct =
		    FunctionBuildList.AddFunction(NamespaceManager.GlobalSymbols(), {4, 13, 0}, forwarder,
		                                  forwardingBody(all), "Forwarder", false, -1, 0, -1);
		// The pointers themselves are compared: the forwarder must get the native's own
		// implementation, not a new function that calls it and returns the same number.
		EXPECT_EQ(direct, all->Variants[0].Implementation);

		PFunction *other = caller("CallTestRequired");
		VMFunction *built = FunctionBuildList.AddFunction(NamespaceManager.GlobalSymbols(), {4, 13, 0}, other,
		                                                  forwardingBody(Sum), "Required", false, -1, 0, -1);
		EXPECT_NE(built, Sum->Variants[0].Implementation);
		// Works off what AddFunction queued, so the second body does not stay pending after this
		// test.
		FunctionBuildList.Build();
	}

} // namespace
