// Tests of the call emitter (argument pushes, the variadic type list, direct, virtual and
// pointer calls, results with and without the JIT's full result set) and of the build queue
// (direct bodies, argument registers, the implicit return, error reports, -dumpdisasm).
#include <gtest/gtest.h>

#include <cstring>

#include "framework/console/cvars.h"
#include "describevarargs.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/sourcelocation.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "testscope.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmops.h"

// Decides how many results an emitted call names, so the tests set it before emitting.
EXTERN_CVAR(Bool, vm_jit);
EXTERN_CVAR(Bool, vm_jit_aot);

namespace
{
	struct Word
	{
		int op, a, b, c;
	};

	// Splits instruction i into its byte fields. A 16-bit operand such as a constant index has to
	// be read from build.Code[i] with VMDecodeBCu.
	Word At(const VMFunctionBuilder &build, unsigned i)
	{
		const uint32_t w = build.Code[i];
		return {VMDecodeOp(w), VMDecodeA(w), VMDecodeB(w), VMDecodeC(w)};
	}

	bool IsUsed(const VMRegisterPool &pool, int reg)
	{
		return (pool.Used[reg >> 5] >> (reg & 31)) & 1;
	}

	// Stand-ins for the compiler's expression nodes.
	struct IntNode : FxExpression
	{
		int Value;
		explicit IntNode(int v)
		    : FxExpression(ExprKind::Nop, FSourceLocation(FString("test.ks"), 3)), Value(v)
		{
		}
		ExpEmit Emit(VMFunctionBuilder *build) override
		{
			// The register is taken here and handed to the caller, which has to give it back once
			// the value is used.
			ExpEmit reg(build, REGT_INT);
			build->EmitLoadInt(reg.RegIndex, Value);
			return reg;
		}
	};

	struct NoValueNode : FxExpression
	{
		NoValueNode() : FxExpression(ExprKind::Nop, FSourceLocation(FString("test.ks"), 4)) {}
		// An empty ExpEmit has class REGT_NIL, which is how the emitter recognises an argument
		// without a value.
		ExpEmit Emit(VMFunctionBuilder *) override { return ExpEmit(); }
	};

	// The two aliases below name this same class, and gtest runs the suite set-up and tear-down
	// for each suite name, so the registry is started and stopped once for each of them.
	class TypesFixture : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }

		// The tests write to the global switch. Saving it here and restoring it in TearDown keeps
		// one test's setting from reaching the next.
		void SetUp() override { savedJit = vm_jit->GetValue(); }
		void TearDown() override { *vm_jit = savedJit; }

		// As a fixture member, it is created before each test's SetUp and destroyed after its
		// TearDown.
		FunctionScope scope;

		static PPrototype *Proto(std::initializer_list<PType *> rets,
		                         std::initializer_list<PType *> args = {})
		{
			TDynArray<PType *> r(rets), a(args);
			return NewPrototype(r, a);
		}

		bool savedJit = false;
	};

	using CallEmitter = TypesFixture;
	using BuildQueue = TypesFixture;
} // namespace

TEST_F(CallEmitter, IntConstantsUseParamiWithin24Bits)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	// The immediate push has a signed 24-bit operand, so it covers -8388608 to 8388607. The third
	// value is one too large and becomes a constant push.
	call.AddParameterIntConst(8388607);
	call.AddParameterIntConst(-8388608);
	call.AddParameterIntConst(8388608);
	EXPECT_EQ(call.Count(), 3u);
	ExpEmit result = call.EmitCall(&build);

	// Three pushes in argument order, then the call. The AddParameter calls above wrote nothing;
	// EmitCall writes it all.
	ASSERT_EQ(build.Code.Size(), 4u);
	EXPECT_EQ(build.Code[0], VMEncodeABC(OP_PARAMI, 8388607).word);
	EXPECT_EQ(build.Code[1], VMEncodeABC(OP_PARAMI, -8388608).word);
	Word konst = At(build, 2);
	EXPECT_EQ(konst.op, OP_PARAM);
	EXPECT_EQ(konst.a, REGT_INT | REGT_KONST);
	EXPECT_EQ(build.IntConstantList[VMDecodeBCu(build.Code[2])], 8388608);
	Word callw = At(build, 3);
	EXPECT_EQ(callw.op, OP_CALL_K);
	// A of the direct call is an index into the address pool, B the number of argument slots and C
	// the number of results.
	EXPECT_EQ(build.AddressConstantList[callw.a], callee);
	EXPECT_EQ(callw.b, 3);
	EXPECT_EQ(callw.c, 0);
	EXPECT_EQ(result.RegClass, REGT_NIL);
	EXPECT_EQ(build.MaxParam, 3);
	EXPECT_EQ(build.ActiveParam, 0);
}

TEST_F(CallEmitter, VariadicCallAppendsTheTypeList)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	// With this bit set, the emitter pushes the list of register types after the arguments. The
	// test above leaves it out and gets no list.
	callee->VarFlags = 0x80000;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	call.AddParameterIntConst(1);
	call.AddParameterStringConst("text");
	// The vector is one argument to the caller but takes three slots, so the slot count is 1 + 1 +
	// 3 = 5.
	ExpEmit vec(&build, REGT_FLOAT, 3);
	call.AddParameter(vec, false);
	call.EmitCall(&build);

	ASSERT_EQ(build.Code.Size(), 5u);
	Word v = At(build, 2);
	EXPECT_EQ(v.op, OP_PARAM);
	EXPECT_EQ(v.a, REGT_FLOAT | REGT_MULTIREG3);
	Word list = At(build, 3);
	EXPECT_EQ(list.op, OP_PARAM);
	EXPECT_EQ(list.a, REGT_POINTER | REGT_KONST);
	auto types = static_cast<const uint8_t *>(build.AddressConstantList[VMDecodeBCu(build.Code[3])]);
	// One byte per slot and not per argument: the integer, the string, then three floats for the
	// vector.
	const uint8_t expected[] = {0, 2, 1, 1, 1};
	EXPECT_EQ(memcmp(types, expected, 5), 0);
	Word callw = At(build, 4);
	EXPECT_EQ(callw.op, OP_CALL_K);
	EXPECT_EQ(callw.b, 6); // five slots and the list
	EXPECT_EQ(build.ActiveParam, 0);
	EXPECT_EQ(build.MaxParam, 6);
	EXPECT_EQ(build.Registers[REGT_FLOAT].Used[0], 0u); // the vector was given back
}

TEST_F(CallEmitter, ReferenceArgumentIsOneAddressSlot)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	callee->VarFlags = 0x80000;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	ExpEmit vec(&build, REGT_FLOAT, 3);
	// The second argument asks for the address instead of the value, so the three registers shrink
	// to a single slot.
	call.AddParameter(vec, true);
	EXPECT_EQ(call.Count(), 1u);
	call.EmitCall(&build);
	Word param = At(build, 0);
	EXPECT_EQ(param.a, REGT_FLOAT | REGT_ADDROF);
	ASSERT_EQ(call.VarargTypes.Size(), 1u);
	// The list has to describe what is pushed. That is an address, even though the register behind
	// it is a float.
	EXPECT_EQ(call.VarargTypes[0], REGT_POINTER);
	// Instruction 0 is the push, 1 the type list and 2 the call, which counts both slots.
	EXPECT_EQ(At(build, 2).b, 2);
	EXPECT_EQ(build.ActiveParam, 0);
}

TEST_F(CallEmitter, ResultsFollowTheJitSwitch)
{
	auto callee = new VMScriptFunction;
	// Three results are declared but the call below asks for one. The difference is what the JIT
	// setting acts on.
	callee->Proto = Proto({BuiltinSInt32, BuiltinFloat64, BuiltinString});

	for (bool jit : {false, true})
	{
		*vm_jit = jit;
		// A new builder for each pass, so that the register checks at the end see one call's
		// effects.
		VMFunctionBuilder build(0);
		FunctionCallEmitter call(callee);
		call.AddReturn(REGT_INT);
		ExpEmit result = call.EmitCall(&build);

		Word callw = At(build, 0);
		EXPECT_EQ(callw.op, OP_CALL_K);
		// With the JIT on, the call names all three declared results; otherwise it names the one
		// requested.
		EXPECT_EQ(callw.c, jit ? 3 : 1);
		// One call plus one RESULT for each named result: 1 + 3 or 1 + 1.
		ASSERT_EQ(build.Code.Size(), jit ? 4u : 2u);
		Word r0 = At(build, 1);
		EXPECT_EQ(r0.op, OP_RESULT);
		EXPECT_EQ(r0.b, REGT_INT);
		// B of RESULT carries the register type and C the register that receives the value. It is
		// the register EmitCall returns, and it stays taken for the caller.
		EXPECT_EQ(r0.c, result.RegIndex);
		EXPECT_EQ(result.RegClass, REGT_INT);
		EXPECT_TRUE(IsUsed(build.Registers[REGT_INT], result.RegIndex));
		if (jit)
		{
			EXPECT_EQ(At(build, 2).b, REGT_FLOAT);
			EXPECT_EQ(At(build, 3).b, REGT_STRING);
			// The unwanted results' registers are free again.
			EXPECT_EQ(build.Registers[REGT_FLOAT].Used[0], 0u);
			EXPECT_EQ(build.Registers[REGT_STRING].Used[0], 0u);
			// The register is free again but must still count towards the frame, because the call
			// writes the unwanted result into it.
			EXPECT_EQ(build.Registers[REGT_FLOAT].MostUsed, 1);
		}
	}
}

TEST_F(CallEmitter, ResultsIntoAnArray)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	call.AddReturn(REGT_FLOAT, 3);
	call.AddReturn(REGT_POINTER);
	TDynArray<ExpEmit> results;
	// Given an array, EmitCall stores the results there in AddReturn order and returns an empty
	// ExpEmit instead.
	ExpEmit last = call.EmitCall(&build, &results);
	ASSERT_EQ(results.Size(), 2u);
	EXPECT_EQ(results[0].RegSpan, 3);
	// A result of three registers needs one RESULT instruction, with the span held in the type
	// flags.
	EXPECT_EQ(At(build, 1).b, REGT_FLOAT | REGT_MULTIREG3);
	EXPECT_EQ(At(build, 2).b, REGT_POINTER);
	EXPECT_EQ(last.RegClass, REGT_NIL);
}

TEST_F(CallEmitter, MoreResultsThanACallCarriesAreRejected)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	// The loop runs to MAX_RETURNS inclusive, which adds one result too many.
	for (int i = 0; i <= MAX_RETURNS; ++i)
		call.AddReturn(REGT_INT);
	std::string message;
	try
	{
		// Adding the results is accepted; the limit is enforced when the call is emitted.
		call.EmitCall(&build);
	}
	catch (const CRecoverableError &err)
	{
		message = err.what();
	}
	EXPECT_EQ(message, "Too many return values");
}

TEST_F(CallEmitter, VirtualCallLeavesNoRegisterBehind)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	callee->VirtualIndex = 7;
	VMFunctionBuilder build(1);
	ExpEmit self(&build, REGT_POINTER);
	FunctionCallEmitter call(callee);
	// Names the object whose table is searched. It does not pass the object, so self is pushed
	// separately on the next line.
	call.SetVirtualSelf(self.RegIndex);
	call.AddParameterPointer(self.RegIndex, false);
	call.EmitCall(&build);

	ASSERT_EQ(build.Code.Size(), 3u);
	Word param = At(build, 0);
	EXPECT_EQ(param.op, OP_PARAM);
	EXPECT_EQ(param.a, REGT_POINTER);
	Word vtbl = At(build, 1);
	// The table load comes after the pushes and directly before the call. B is the object's
	// register and C the slot, taken from the callee's VirtualIndex.
	EXPECT_EQ(vtbl.op, OP_VTBL);
	EXPECT_EQ(vtbl.b, self.RegIndex);
	EXPECT_EQ(vtbl.c, 7);
	Word callw = At(build, 2);
	EXPECT_EQ(callw.op, OP_CALL);
	// The call takes its callee from the register that the table load filled.
	EXPECT_EQ(callw.a, vtbl.a);
	EXPECT_EQ(callw.b, 1);
	// That register is a temporary and must be free after the call, while self belongs to the
	// caller and stays taken.
	EXPECT_FALSE(IsUsed(build.Registers[REGT_POINTER], vtbl.a));
	EXPECT_TRUE(IsUsed(build.Registers[REGT_POINTER], self.RegIndex));
}

TEST_F(CallEmitter, PointerCallLoadsTheImplementation)
{
	*vm_jit = false;
	TDynArray<uint32_t> flags;
	PFunctionPointer *fptr = NewFunctionPointer(Proto({BuiltinSInt32}), std::move(flags), -1);
	VMFunctionBuilder build(0);
	ExpEmit value(&build, REGT_POINTER);
	FunctionCallEmitter call(fptr);
	// For a pointer call this register holds the function value itself. It is not pushed, so the
	// call's B counts the float alone.
	call.SetVirtualSelf(value.RegIndex);
	call.AddParameterFloatConst(2.5);
	call.AddReturn(REGT_INT);
	call.EmitCall(&build);

	ASSERT_EQ(build.Code.Size(), 5u);
	Word p = At(build, 0);
	EXPECT_EQ(p.a, REGT_FLOAT | REGT_KONST);
	Word lp1 = At(build, 1), lp2 = At(build, 2), callw = At(build, 3);
	EXPECT_EQ(lp1.op, OP_LP);
	EXPECT_EQ(lp1.b, value.RegIndex);
	EXPECT_EQ(lp2.op, OP_LP);
	// Both loads use one temporary: the first fills it from the value, the second reads through it
	// and overwrites it with the callee.
	EXPECT_EQ(lp2.a, lp1.a);
	EXPECT_EQ(lp2.b, lp1.a);
	// The loads go through the first variant of the PFunction the value points to.
	auto probe = new PFunction(nullptr, FName("probe"));
	const char *base = reinterpret_cast<const char *>(probe);
	// C of a load is an index into the integer pool, where the byte offset is kept. A real object
	// is used to check that the offset leads to Variants.
	EXPECT_EQ(base + build.IntConstantList[lp1.c], reinterpret_cast<const char *>(&probe->Variants));
	// The second load reads 8 bytes into the first variant.
	EXPECT_EQ(build.IntConstantList[lp2.c], 8);
	EXPECT_EQ(callw.op, OP_CALL);
	EXPECT_EQ(callw.a, lp1.a);
	EXPECT_EQ(callw.b, 1);
	EXPECT_EQ(callw.c, 1);
	EXPECT_FALSE(IsUsed(build.Registers[REGT_POINTER], lp1.a));
}

TEST_F(CallEmitter, ExpressionArgumentsAndNonValues)
{
	*vm_jit = false;
	auto callee = new VMScriptFunction;
	VMFunctionBuilder build(0);
	FunctionCallEmitter call(callee);
	IntNode *five = new IntNode(5);
	NoValueNode *nothing = new NoValueNode;
	// The error counter is global and may already be above zero, so the check compares with its
	// value at this point.
	const int errors = ScriptErrorCount;
	call.AddParameter(&build, five);
	call.AddParameter(&build, nothing);
	EXPECT_EQ(ScriptErrorCount, errors + 1); // "Attempted to pass a non-value"
	// The value is computed before any PARAM is written.
	ASSERT_EQ(build.Code.Size(), 1u);
	// Computing arguments first matters for nested calls: an argument that is itself a call would
	// otherwise push its parameters among those of the outer one.
	EXPECT_EQ(At(build, 0).op, OP_LI);
	call.EmitCall(&build);
	Word p0 = At(build, 1), p1 = At(build, 2);
	EXPECT_EQ(p0.op, OP_PARAM);
	EXPECT_EQ(p0.a, REGT_INT);
	// The argument without a value still gets its push, with type REGT_NIL. The slot count stays
	// at 2, and arguments after it would keep their positions.
	EXPECT_EQ(p1.a, REGT_NIL);
	EXPECT_EQ(At(build, 3).b, 2);
	EXPECT_EQ(build.Registers[REGT_INT].Used[0], 0u);
	// The emitter does not take over the nodes, so the test deletes them.
	delete five;
	delete nothing;
}

// Lists each variadic argument by the register type the emitted type list gives it.
static FString EmitProbe_Join(FNativeVarArgs args)
{
	// The last parameter is the type list itself, so it is left out of the count.
	return DescribeVarargs(args.Params, args.Count - 1, args.Types());
}
DEFINE_NATIVE_STATIC_VM_ONLY(FEmitProbe, Join, EmitProbe_Join);

TEST_F(CallEmitter, EmittedVariadicCallRunsInTheInterpreter)
{
	*vm_jit = false;
	VMFunction *join = FEmitProbe_Join_VMPtr;
	ASSERT_NE(join, nullptr);
	// The native function outlives this test. The bit is added here and has to be cleared again at
	// the end.
	join->VarFlags |= 0x80000;

	VMFunctionBuilder build(0);
	ExpEmit vec(&build, REGT_FLOAT, 3);
	double components[] = {1, 2, 3};
	// The three components get consecutive pool indexes, so register vec.RegIndex + i is loaded
	// from constant first + i.
	const unsigned first = build.AllocConstantsFloat(3, components);
	for (int i = 0; i < 3; ++i)
		build.EmitBC(OP_LKF, vec.RegIndex + i, first + i);
	FunctionCallEmitter call(join);
	// 9000000 is above 8388607, so this run also covers an integer passed from the constant pool.
	call.AddParameterIntConst(9000000);
	call.AddParameterFloatConst(0.25);
	call.AddParameterStringConst("txt");
	call.AddParameter(vec, false);
	call.AddReturn(REGT_STRING);
	ExpEmit result = call.EmitCall(&build);
	build.Emit(OP_RET, RET_FINAL, REGT_STRING, result.RegIndex);

	auto func = new VMScriptFunction(FName("EmitProbe"));
	func->PrintableName = "Test.EmitProbe";
	build.MakeFunction(func);
	FString out;
	VMReturn ret(&out);
	// VMCall returns the number of results it stored, one here, and writes the string through ret
	// into out.
	EXPECT_EQ(VMCall(func, nullptr, 0, &ret, 1), 1);
	// A letter gives the type and the value follows. The vector arrives as three separate floats
	// because its slots are listed one by one.
	EXPECT_STREQ(out.GetText(), "i9000000 f0.25 stxt f1 f2 f3 ");
	join->VarFlags &= ~0x80000u;
}

// ---- build queue ----

namespace
{
	struct DirectBody : FxExpression
	{
		VMFunction *Direct;
		bool *Destroyed;
		DirectBody(VMFunction *direct, bool *destroyed)
		    : FxExpression(ExprKind::Nop, FSourceLocation()), Direct(direct), Destroyed(destroyed)
		{
		}
		// The flag lets the test see that the queue deletes a body it does not need to build.
		~DirectBody() override { *Destroyed = true; }
		VMFunction *DirectCallTarget(PFunction *, const VersionInfo &) override { return Direct; }
	};

	// Records what the build queue gave it; emits `Words` instructions of LI.
	struct RecordingBody : FxExpression
	{
		int Words = 0;
		bool Returns = false;
		bool BadRegister = false;
		// May be null when a test does not care about argument registers; Resolve then records
		// nothing.
		TDynArray<int> *ArgRegs;
		RecordingBody(TDynArray<int> *args, int line = 7)
		    : FxExpression(ExprKind::Nop, FSourceLocation(FString("recorded.ks"), line)), ArgRegs(args)
		{
		}
		FxExpression *Resolve(FxCompileContext &ctx) override
		{
			if (ArgRegs != nullptr)
			{
				// The queue resolves the body again inside the wrapper that adds the final return.
				ArgRegs->Clear();
				// The registers are read during Resolve, so the queue must have assigned them
				// before it resolves the body.
				for (FxLocalVariableDeclaration *arg : ctx.ArgumentDeclarations)
					ArgRegs->Push(arg->Register);
			}
			return this;
		}
		// Has to agree with Emit, which writes a final RET under the same flag. The queue relies
		// on this answer when it decides whether to add a return.
		bool AlwaysReturns() override { return Returns; }
		ExpEmit Emit(VMFunctionBuilder *build) override
		{
			for (int i = 0; i < Words; ++i)
				build->EmitLoadInt(0, i);
			// 300 does not fit the eight-bit A field, so Emit raises an error halfway through the
			// function.
			if (BadRegister) build->Emit(OP_MOVE, 300, 0, 0);
			if (Returns) build->Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
			return ExpEmit();
		}
	};

	// Makes a symbol with a single variant. The prototype may be null, which leaves the function's
	// type undecided.
	PFunction *MakeSymbol(const char *name, PPrototype *proto, TDynArray<uint32_t> argflags = {},
	                      TDynArray<FName> argnames = {})
	{
		auto func = new PFunction(nullptr, FName(name));
		func->AddVariant(proto, argflags, argnames, nullptr, 0, 0);
		return func;
	}

	VersionInfo NoVersion = {0, 0, 0};
} // namespace

TEST_F(BuildQueue, BodyThatOnlyCallsAnotherFunctionIsThatFunction)
{
	auto other = new VMScriptFunction;
	bool destroyed = false;
	PFunction *sym = MakeSymbol("Relay", Proto({}));
	const unsigned queued = FunctionBuildList.mItems.Size();
	VMFunction *result = FunctionBuildList.AddFunction(
	    nullptr, NoVersion, sym, new DirectBody(other, &destroyed), "Test.Relay", false, -1, 0, -1);
	// The caller gets the target itself. No new function is made, and the unchanged queue size
	// shows that nothing waits to be built.
	EXPECT_EQ(result, other);
	EXPECT_TRUE(destroyed);
	EXPECT_EQ(FunctionBuildList.mItems.Size(), queued);
}

TEST_F(BuildQueue, BuildsArgumentsImplicitReturnAndRegisterTypes)
{
	*vm_jit = false;
	// Flags and names run parallel to the prototype's arguments, one entry for each. The third is
	// an out argument, so it arrives as an address and not as an integer.
	TDynArray<uint32_t> flags = {0, 0, VARF_Out, 0};
	TDynArray<FName> names = {FName("a"), FName("v"), FName("o"), FName("f")};
	PFunction *sym =
	    MakeSymbol("Build1", Proto({}, {BuiltinSInt32, BuiltinVector3, BuiltinSInt32, BuiltinFloat64}),
	               std::move(flags), std::move(names));
	TDynArray<int> argregs;
	auto body = new RecordingBody(&argregs);
	body->Words = 2;
	VMFunction *made =
	    FunctionBuildList.AddFunction(nullptr, NoVersion, sym, body, "Test.Build1", false, -1, 0, -1);
	auto sfunc = static_cast<VMScriptFunction *>(made);
	// The implementation is set as soon as the function is queued. Other code can refer to it
	// before Build has filled in its instructions.
	EXPECT_EQ(sym->Variants[0].Implementation, made);
	EXPECT_STREQ(made->PrintableName, "Test.Build1");
	EXPECT_EQ(made->Name, FName("Build1"));
	EXPECT_EQ(sfunc->Code, nullptr); // no code before Build

	FunctionBuildList.Build();
	EXPECT_EQ(FunctionBuildList.mItems.Size(), 0u);

	// int a -> d0, vector v -> f0..f2, out int -> a0, float f -> f3.
	ASSERT_EQ(argregs.Size(), 4u);
	// Numbering starts at 0 in each bank, which is why the first three arguments all get register
	// 0. The last float follows the vector's three registers and gets 3.
	EXPECT_EQ(argregs[0], 0);
	EXPECT_EQ(argregs[1], 0);
	EXPECT_EQ(argregs[2], 0);
	EXPECT_EQ(argregs[3], 3);
	// Counts registers and not arguments: 1 + 3 + 1 + 1 = 6.
	EXPECT_EQ(sfunc->NumArgRegs, 6);

	// Two loads, then the implicit final return.
	ASSERT_EQ(sfunc->CodeSize, 3);
	EXPECT_EQ(sfunc->Code[2].word, 0x00808065u);
	EXPECT_EQ(sfunc->SourceFile, FString("recorded.ks"));
	ASSERT_NE(sfunc->RegTypes, nullptr);
	// One entry per argument register in declaration order, so the vector appears as three floats
	// and the out argument as a pointer.
	const uint8_t regtypes[] = {REGT_INT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT, REGT_POINTER, REGT_FLOAT};
	EXPECT_EQ(memcmp(sfunc->RegTypes, regtypes, 6), 0);
}

TEST_F(BuildQueue, ErrorsAreReportedPerFunction)
{
	*vm_jit = false;
	const bool strict = ScriptStrictErrors;
	// A global setting, switched off for this build and put back right after it.
	ScriptStrictErrors = false;
	const int errors = ScriptErrorCount;

	// An unnamed symbol whose body returns without deciding a prototype.
	PFunction *anon = MakeSymbol("", nullptr);
	auto noproto = new RecordingBody(nullptr);
	// The body writes its own return, so the queue adds none. With no prototype on the symbol
	// either, there is nothing to give the function its type.
	noproto->Returns = true;
	VMFunction *f1 =
	    FunctionBuildList.AddFunction(nullptr, NoVersion, anon, noproto, "Anon.Func", false, -1, 0, -1);

	PFunction *bad = MakeSymbol("Bad", Proto({}));
	auto badbody = new RecordingBody(nullptr);
	badbody->BadRegister = true;
	VMFunction *f2 =
	    FunctionBuildList.AddFunction(nullptr, NoVersion, bad, badbody, "Test.Bad", false, -1, 0, -1);

	PFunction *good = MakeSymbol("Good", Proto({}));
	auto goodbody = new RecordingBody(nullptr);
	goodbody->Returns = true;
	VMFunction *f3 =
	    FunctionBuildList.AddFunction(nullptr, NoVersion, good, goodbody, "Test.Good", false, -1, 0, -1);

	FunctionBuildList.Build();
	ScriptStrictErrors = strict;

	// The missing prototype and the bad register count once each, and the good function adds
	// nothing.
	EXPECT_EQ(ScriptErrorCount, errors + 2);
	EXPECT_EQ(static_cast<VMScriptFunction *>(f1)->Code, nullptr);
	EXPECT_EQ(static_cast<VMScriptFunction *>(f2)->Code, nullptr);
	// Built after the two failures, which shows that an error ends the function it occurs in and
	// not the whole build.
	ASSERT_NE(static_cast<VMScriptFunction *>(f3)->Code, nullptr);
	// Just the body's own RET: a body that always returns gets no second one.
	EXPECT_EQ(static_cast<VMScriptFunction *>(f3)->CodeSize, 1);
	// These errors were intended, so the global counter goes back to its earlier value.
	ScriptErrorCount = errors;
}

TEST_F(BuildQueue, DumpDisasmWritesFilteredListing)
{
	*vm_jit = false;
	std::string text;
	{
		// The filter ignores case: "foo" selects Thing.Foo and leaves out Thing.Bar.
		DisasmDumpScope dump("tarvex_buildq_", "foo");
		auto b1 = new RecordingBody(nullptr);
		b1->Returns = true;
		FunctionBuildList.AddFunction(nullptr, NoVersion, MakeSymbol("Foo", Proto({})), b1, "Thing.Foo",
		                              false, -1, 0, -1);
		auto b2 = new RecordingBody(nullptr);
		b2->Words = 1;
		FunctionBuildList.AddFunction(nullptr, NoVersion, MakeSymbol("Bar", Proto({})), b2, "Thing.Bar",
		                              false, -1, 0, -1);
		FunctionBuildList.Build();
		// The listing has to be read after Build has written it and before the dump scope closes.
		text = dump.Listing();
	}

	EXPECT_NE(text.find(" Thing.Foo "), std::string::npos) << text;
	EXPECT_EQ(text.find("Thing.Bar"), std::string::npos) << text;
	// The totals cover the listed function alone. Thing.Bar has a load and the implicit return, so
	// including it would give 12 code bytes.
	EXPECT_NE(text.find("\n4 code bytes\n4 data bytes\n"), std::string::npos)
	    << text; // one word, one line entry
}
