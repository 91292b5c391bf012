// Tests of the function builder: register allocation across bitmap words, constant pools and
// their sharing, the move of oversized constant operands into registers, argument-slot counting,
// the line table and the copy into a script function with its frame size.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// The four byte-sized fields of an instruction, widened to int so they compare with plain
	// literals. Operands of 16 or 24 bits span several fields, so the tests read those from the
	// raw word with VMDecodeBCs, VMDecodeBCu or VMDecodeABC.
	struct Word
	{
		int op, a, b, c;
	};

	Word Decode(uint32_t w)
	{
		return {VMDecodeOp(w), VMDecodeA(w), VMDecodeB(w), VMDecodeC(w)};
	}

	// The bitmap holds 32 registers per word: register 34 is bit 2 of word 1. The index is not
	// checked, so reg must lie in 0 to 255.
	bool IsUsed(const VMRegisterPool &pool, int reg)
	{
		return (pool.Used[reg >> 5] >> (reg & 31)) & 1;
	}

	// Sets the bits directly instead of going through Get, so MostUsed does not move. A MostUsed
	// checked after this call reflects the runs that Get handed out.
	void MarkUsed(VMRegisterPool &pool, int first, int count)
	{
		for (int r = first; r < first + count; ++r)
		{
			pool.Used[r >> 5] |= 1u << (r & 31);
		}
	}

	// A statement node that only carries a source line.
	struct LineNode : FxExpression
	{
		explicit LineNode(int line) : FxExpression(ExprKind::Nop, FSourceLocation(FString("test.ks"), line))
		{
		}
	};

	// Returns the message of the recoverable error that the callable raises, or an empty string
	// when it finishes normally. Exceptions of other types pass through and fail the test.
	std::string ErrorText(const std::function<void()> &what)
	{
		try
		{
			what();
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return "";
	}
} // namespace

// ---- register pools ----

TEST(RegisterPool, RejectsCountsOutsideOneToThirtyTwo)
{
	VMRegisterPool pool;
	EXPECT_EQ(pool.Get(0), -1);
	EXPECT_EQ(pool.Get(33), -1);
	EXPECT_EQ(pool.Get(-1), -1);
	// A refused request must leave no trace. A stray bit would leak a register, and a raised
	// MostUsed would enlarge the frame of the finished function.
	for (uint32_t word : pool.Used)
		EXPECT_EQ(word, 0u);
	EXPECT_EQ(pool.MostUsed, 0);
}

TEST(RegisterPool, RunCrossesIntoTheNextWord)
{
	VMRegisterPool pool;
	MarkUsed(pool, 0, 30);
	// Registers 30 and 31 are the last two bits of word 0, so a run of four needs 32 and 33 from
	// word 1 as well. Those are bits 0 and 1 there, hence 0x3 below.
	EXPECT_EQ(pool.Get(4), 30);
	for (int r = 30; r < 34; ++r)
		EXPECT_TRUE(IsUsed(pool, r)) << r;
	EXPECT_FALSE(IsUsed(pool, 34));
	EXPECT_EQ(pool.Used[1], 0x3u);
	// MostUsed is one past the highest register handed out: 30 + 4 = 34.
	EXPECT_EQ(pool.MostUsed, 34);
}

TEST(RegisterPool, SkipsHolesTooSmallForTheRun)
{
	VMRegisterPool pool;
	MarkUsed(pool, 0, 3);
	MarkUsed(pool, 4, 1); // register 3 is a one-register hole
	// The search starts at the lowest register but passes over 3, because 4 is taken; the first
	// pair is 5 and 6. The single request that follows still finds the hole at 3, and MostUsed
	// stays at 5 + 2 = 7.
	EXPECT_EQ(pool.Get(2), 5);
	EXPECT_EQ(pool.Get(1), 3);
	EXPECT_EQ(pool.MostUsed, 7);
}

TEST(RegisterPool, CrossingBlockedInTheNextWordMovesOn)
{
	VMRegisterPool pool;
	MarkUsed(pool, 0, 30);
	MarkUsed(pool, 32, 1); // 30, 31 free but 32 taken: a run of 3 cannot start at 30
	// The search has to resume after the blocking register, which gives 33 to 35.
	EXPECT_EQ(pool.Get(3), 33);
}

TEST(RegisterPool, FullBankAndFullLastWord)
{
	VMRegisterPool pool;
	// Eight runs of 32 fill the bank exactly, starting at 0, 32 and so on up to 224.
	for (int i = 0; i < 8; ++i)
		EXPECT_EQ(pool.Get(32), i * 32);
	EXPECT_EQ(pool.MostUsed, 256);
	EXPECT_EQ(pool.Get(1), -1);

	VMRegisterPool tail;
	MarkUsed(tail, 0, 254);
	EXPECT_EQ(tail.Get(3), -1); // would run past register 255
	// Succeeds with the last two registers, which also shows that the failed request for three did
	// not claim them.
	EXPECT_EQ(tail.Get(2), 254);
}

TEST(RegisterPool, ReturnMarksDirtyAndReuseTakesItBack)
{
	VMRegisterPool pool;
	EXPECT_EQ(pool.Get(4), 0);
	// The arguments are the first register and the count, so this gives back 1 and 2 while 0 and 3
	// stay taken.
	pool.Return(1, 2);
	EXPECT_FALSE(IsUsed(pool, 1));
	EXPECT_FALSE(IsUsed(pool, 2));
	EXPECT_TRUE(pool.IsDirty(1));
	EXPECT_FALSE(pool.IsDirty(0));
	EXPECT_EQ(pool.MostUsed, 4); // never shrinks

	// Reuse claims one particular register that was given back earlier. It works once for 2; the
	// second try finds 2 in use again, and 0 was never returned. Register 1 is still free, so the
	// next Get finds it first.
	EXPECT_TRUE(pool.Reuse(2));
	EXPECT_FALSE(pool.Reuse(2));
	EXPECT_FALSE(pool.Reuse(0));
	EXPECT_EQ(pool.Get(1), 1);

	// A run given back across a word boundary clears both words.
	VMRegisterPool cross;
	MarkUsed(cross, 0, 40);
	// Returns 30 to 33: bits 30 and 31 leave word 0, which turns 0xFFFFFFFF into 0x3FFFFFFF, and
	// bits 0 and 1 leave word 1. Returned must record the same bits for the dirty check.
	cross.Return(30, 4);
	EXPECT_EQ(cross.Used[0], 0x3FFFFFFFu);
	EXPECT_EQ(cross.Used[1] & 0x3u, 0u);
	EXPECT_EQ(cross.Returned[1], 0x3u);
}

// ---- instruction emission ----

TEST(FunctionBuilder, LoadIntPicksImmediateOrConstant)
{
	// The two ends of the signed 16-bit range and their neighbours just outside. 32767 still fits
	// in the instruction, while 32768 has to go through the constant pool.
	struct Case
	{
		int value;
		int op;
	} cases[] = {{32767, OP_LI}, {-32768, OP_LI}, {32768, OP_LK}, {-32769, OP_LK}};
	for (const Case &c : cases)
	{
		VMFunctionBuilder build(0);
		build.EmitLoadInt(7, c.value);
		ASSERT_EQ(build.Code.Size(), 1u);
		Word w = Decode(build.Code[0]);
		EXPECT_EQ(w.op, c.op) << c.value;
		EXPECT_EQ(w.a, 7);
		if (c.op == OP_LI)
		{
			EXPECT_EQ(VMDecodeBCs(build.Code[0]), c.value);
			EXPECT_EQ(build.IntConstantList.Size(), 0u);
		}
		else
		{
			ASSERT_EQ(build.IntConstantList.Size(), 1u);
			EXPECT_EQ(build.IntConstantList[0], c.value);
			// The operand is now a pool index, and the first constant of a new builder has index
			// 0.
			EXPECT_EQ(VMDecodeBCu(build.Code[0]), 0);
		}
	}
}

TEST(FunctionBuilder, RetIntImmediateAndConstant)
{
	VMFunctionBuilder build(0);
	build.EmitRetInt(0, true, 5);
	build.EmitRetInt(1, false, 40000);
	// The final flag is 0x80 in A, combined with the result number, here 0. 5 fits the immediate
	// form, but 40000 is above 32767, so the second return is a RET whose C names an integer
	// constant.
	EXPECT_EQ(build.Code[0], VMEncodeBC(OP_RETI, 0x80, 5).word);
	Word w = Decode(build.Code[1]);
	EXPECT_EQ(w.op, OP_RET);
	EXPECT_EQ(w.a, 1);
	EXPECT_EQ(w.b, REGT_INT | REGT_KONST);
	EXPECT_EQ(build.IntConstantList[w.c], 40000);
}

TEST(FunctionBuilder, WideConstantOperandMovesIntoATemporary)
{
	VMFunctionBuilder build(0);
	// The ExpEmit temporaries end on these two lines, but their registers stay taken. The builder
	// must therefore pick a third one for the moved constant.
	const int dst = ExpEmit(&build, REGT_INT).RegIndex;
	const int src = ExpEmit(&build, REGT_INT).RegIndex;
	// C has eight bits, so index 300 cannot be encoded. Emit first writes a load of constant 300
	// into a temporary, then the register form of the addition with that temporary as C.
	const size_t pos = build.Emit(OP_ADD_RK, dst, src, 300);
	ASSERT_EQ(build.Code.Size(), 2u);
	// The returned position is that of the requested instruction and not of the load before it. A
	// caller that patches the result later would otherwise overwrite the load.
	EXPECT_EQ(pos, 1u);

	Word load = Decode(build.Code[0]);
	EXPECT_EQ(load.op, OP_LK);
	EXPECT_EQ(VMDecodeBCu(build.Code[0]), 300);
	const int temp = load.a;
	EXPECT_NE(temp, dst);
	EXPECT_NE(temp, src);

	Word add = Decode(build.Code[1]);
	EXPECT_EQ(add.op, OP_ADD_RR);
	EXPECT_EQ(add.a, dst);
	EXPECT_EQ(add.b, src);
	EXPECT_EQ(add.c, temp);
	EXPECT_FALSE(IsUsed(build.Registers[REGT_INT], temp)); // given back at once
}

TEST(FunctionBuilder, WideCalleeConstantBecomesRegisterCall)
{
	VMFunctionBuilder build(0);
	build.EmitABC(OP_PARAMI, 1);
	// The callee's index sits in A, where 300 does not fit either. An address load goes in between
	// the push and the call, and the call switches to the form that takes its callee from a
	// register. The argument count is unaffected: one pushed, one consumed.
	build.Emit(OP_CALL_K, 300, 1, 0);
	ASSERT_EQ(build.Code.Size(), 3u);
	Word load = Decode(build.Code[1]);
	EXPECT_EQ(load.op, OP_LKP);
	Word call = Decode(build.Code[2]);
	EXPECT_EQ(call.op, OP_CALL);
	EXPECT_EQ(call.a, load.a);
	EXPECT_EQ(build.ActiveParam, 0);
	EXPECT_EQ(build.MaxParam, 1);
}

TEST(FunctionBuilder, OperandsThatCannotBeMovedAreRejected)
{
	// 300 and 256 do not fit an eight-bit field. An operand can be moved into a register when the
	// opcode has a matching register form and the constant's index fits the load; each row breaks
	// one of these conditions.
	struct Case
	{
		int op, a, b, c;
	} cases[] = {
	    {OP_ADD_RR, 0, 1, 300},   // no constant form at all
	    {OP_ADD_RK, 0, 300, 1},   // the constant operand is C, not B
	    {OP_ADD_RK, 0, 1, 32768}, // beyond what a 16-bit load can name
	    {OP_MOVE, 256, 1, 0},
	};
	for (const Case &c : cases)
	{
		VMFunctionBuilder build(0);
		EXPECT_EQ(ErrorText([&] { build.Emit(c.op, c.a, c.b, c.c); }), "Register limit exceeded") << c.op;
	}
}

TEST(FunctionBuilder, ParamCountsFollowVectorFlags)
{
	VMFunctionBuilder build(0);
	build.EmitBC(OP_PARAM, REGT_FLOAT | REGT_MULTIREG4, 0);
	EXPECT_EQ(build.ActiveParam, 4);
	build.EmitBC(OP_PARAM, REGT_FLOAT | REGT_MULTIREG3, 0);
	build.EmitBC(OP_PARAM, REGT_FLOAT | REGT_MULTIREG2, 0);
	// An immediate push takes one slot, so the total is 4 + 3 + 2 + 1 = 10.
	build.EmitABC(OP_PARAMI, -3);
	EXPECT_EQ(build.ActiveParam, 10);
	// The call consumes the ten slots named in B. ActiveParam returns to zero, while MaxParam
	// keeps the peak because the frame is sized from it.
	build.Emit(OP_CALL_K, 0, 10, 0);
	EXPECT_EQ(build.ActiveParam, 0);
	EXPECT_EQ(build.MaxParam, 10);
	// Two active slots stay below the earlier peak of ten, so the maximum must not change.
	build.ParamChange(2);
	EXPECT_EQ(build.MaxParam, 10);
	EXPECT_EQ(VMDecodeABC(build.Code[3]), -3);
}

TEST(FunctionBuilder, BackpatchWritesRelativeJumps)
{
	VMFunctionBuilder build(0);
	// The NOPs hold the places that the patches turn into jumps.
	const size_t fwd = build.Emit(OP_NOP, 0, 0, 0);
	build.Emit(OP_NOP, 0, 0, 0);
	build.Emit(OP_NOP, 0, 0, 0);
	// Offsets count from the instruction after the jump. The jump is at 0 and the target is the
	// next free position, 3, so the offset is 3 - 1 = 2.
	build.BackpatchToHere(fwd);
	EXPECT_EQ(build.Code[fwd], VMEncodeABC(OP_JMP, 2).word);
	const size_t back = build.Emit(OP_NOP, 0, 0, 0);
	// The jump is at 3 and the target is 1: 1 - 4 = -3.
	build.Backpatch(back, 1);
	EXPECT_EQ(VMDecodeABC(build.Code[back]), -3);

	TDynArray<size_t> list;
	list.Push(build.Emit(OP_NOP, 0, 0, 0));
	list.Push(build.Emit(OP_NOP, 0, 0, 0));
	// The jumps at 4 and 5 share the target 6, which gives offsets 1 and 0.
	build.BackpatchListToHere(list);
	EXPECT_EQ(VMDecodeABC(build.Code[list[0]]), 1);
	EXPECT_EQ(VMDecodeABC(build.Code[list[1]]), 0);
}

// ---- constants ----

TEST(FunctionBuilder, ConstantsAreShared)
{
	VMFunctionBuilder build(0);
	EXPECT_EQ(build.GetConstantString("hello"), 0u);
	EXPECT_EQ(build.GetConstantString("world"), 1u);
	// This text is put together at run time, so sharing has to compare contents and not buffers.
	EXPECT_EQ(build.GetConstantString(FString("hel") + "lo"), 0u);
	EXPECT_EQ(build.GetConstantInt(7), build.GetConstantInt(7));
	// Texts equal up to a zero byte are different constants; the same bytes again share.
	EXPECT_EQ(build.GetConstantString(FString("ab\0cd", 5)), 2u);
	EXPECT_EQ(build.GetConstantString(FString("ab\0cde", 6)), 3u);
	EXPECT_EQ(build.GetConstantString(FString("ab\0xy", 5)), 4u);
	EXPECT_EQ(build.GetConstantString(FString("ab\0cde", 6)), 3u);
	int a = 1, b = 2;
	// Addresses start at 0 although five strings exist by now: the index spaces of the constant
	// kinds are separate, and the opcode or operand flags decide which one is meant.
	EXPECT_EQ(build.GetConstantAddress(&a), 0u);
	EXPECT_EQ(build.GetConstantAddress(&b), 1u);
	EXPECT_EQ(build.GetConstantAddress(&a), 0u);

	// 0.0 and -0.0 compare equal and share; a NaN never matches itself.
	EXPECT_EQ(build.GetConstantFloat(0.0), 0u);
	EXPECT_EQ(build.GetConstantFloat(-0.0), 0u);
	EXPECT_EQ(build.GetConstantFloat(NAN), 1u);
	EXPECT_EQ(build.GetConstantFloat(NAN), 2u);
	EXPECT_EQ(build.GetConstantFloat(1.5), 3u);
	EXPECT_EQ(build.GetConstantFloat(1.5), 3u);
}

TEST(FunctionBuilder, ConstantBlocksAppendAndRemap)
{
	VMFunctionBuilder build(0);
	int values[] = {5, 5};
	EXPECT_EQ(build.GetConstantInt(9), 0u);
	// A block keeps its duplicates, because callers reach its elements as the returned index plus
	// an offset. The pool becomes 9, 5, 5 and the block starts at 1.
	EXPECT_EQ(build.AllocConstantsInt(2, values), 1u);
	EXPECT_EQ(build.IntConstantList.Size(), 3u);
	// Both 1 and 2 hold 5, and the lookup names the later one.
	EXPECT_EQ(build.GetConstantInt(5), 2u);
	EXPECT_EQ(build.GetConstantIntValue(1), 5);
	// Index 3 is past the end of the pool and yields 0.
	EXPECT_EQ(build.GetConstantIntValue(3), 0);

	FString strings[] = {"x", "y"};
	// Block entries also take part in sharing, so asking for "y" afterwards finds the second
	// element.
	EXPECT_EQ(build.AllocConstantsString(2, strings), 0u);
	EXPECT_EQ(build.GetConstantString("y"), 1u);
	double floats[] = {1.0, 2.0, 3.0};
	EXPECT_EQ(build.AllocConstantsFloat(3, floats), 0u);
	EXPECT_EQ(build.GetConstantFloat(2.0), 1u);
}

// ---- line table ----

TEST(FunctionBuilder, LineTableKeepsOneEntryPerPosition)
{
	VMFunctionBuilder build(0);
	LineNode outer(10), first(11), second(12), inner(20);

	build.BeginStatement(&outer);
	build.Emit(OP_NOP, 0, 0, 0);
	// Two statements starting at the same position: the second one's line wins.
	build.BeginStatement(&first);
	build.EndStatement();
	build.BeginStatement(&second);
	build.Emit(OP_NOP, 0, 0, 0);
	build.BeginStatement(&inner);
	build.Emit(OP_NOP, 0, 0, 0);
	build.EndStatement(); // back in `second` at position 3
	build.EndStatement(); // back in `outer` at position 3 (replaces the entry above)
	build.Emit(OP_NOP, 0, 0, 0);
	build.EndStatement();

	ASSERT_EQ(build.LineEntries.Size(), 4u);
	// Pairs of instruction index and source line. An entry holds until the next one starts, so the
	// last pair puts instruction 3 back on the outer line.
	const int expected[][2] = {{0, 10}, {1, 12}, {2, 20}, {3, 10}};
	for (unsigned i = 0; i < 4; ++i)
	{
		EXPECT_EQ(build.LineEntries[i].InstructionIndex, expected[i][0]) << i;
		EXPECT_EQ(build.LineEntries[i].LineNumber, expected[i][1]) << i;
	}
	EXPECT_EQ(build.StatementStack.Size(), 0u);
}

TEST(FunctionBuilder, SameLineAddsNoEntry)
{
	VMFunctionBuilder build(0);
	LineNode a(5), b(5);
	build.BeginStatement(&a);
	build.Emit(OP_NOP, 0, 0, 0);
	build.EndStatement();
	build.BeginStatement(&b);
	build.Emit(OP_NOP, 0, 0, 0);
	build.EndStatement();
	ASSERT_EQ(build.LineEntries.Size(), 1u);
	EXPECT_EQ(build.LineEntries[0].LineNumber, 5);
}

// ---- the finished function ----

TEST(FunctionBuilder, MakeFunctionCopiesEverything)
{
	FunctionScope scope;
	VMFunctionBuilder build(1);
	LineNode stmt(42);
	build.BeginStatement(&stmt);
	// The spans 3, 2, 1 and 4 differ, so counts mixed up between the banks would show in the
	// checks below.
	ExpEmit d(&build, REGT_INT, 3);
	ExpEmit f(&build, REGT_FLOAT, 2);
	ExpEmit s(&build, REGT_STRING);
	ExpEmit a(&build, REGT_POINTER, 4);
	build.EmitLoadInt(d.RegIndex, 100000);
	build.EmitBC(OP_LKF, f.RegIndex, build.GetConstantFloat(2.5));
	build.EmitBC(OP_LKS, s.RegIndex, build.GetConstantString("text"));
	// The builder's own address serves as a pointer that is easy to recognise. The code is copied
	// and compared here but not run, so the call through this constant is harmless.
	build.EmitBC(OP_LKP, a.RegIndex, build.GetConstantAddress(&build));
	build.EmitBC(OP_PARAM, REGT_INT, d.RegIndex);
	build.EmitBC(OP_PARAM, REGT_INT, d.RegIndex);
	build.Emit(OP_CALL_K, 0, 2, 0);
	build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	build.EndStatement();

	VMScriptFunction &func = *new VMScriptFunction; // in the class-data arena, listed in AllVMFunctions
	build.MakeFunction(&func);
	ASSERT_EQ(func.CodeSize, 8);
	EXPECT_EQ(memcmp(func.Code, build.Code.Data(), 8 * sizeof(VMOP)), 0);
	EXPECT_EQ(func.NumRegD, 3);
	EXPECT_EQ(func.NumRegF, 2);
	EXPECT_EQ(func.NumRegS, 1);
	EXPECT_EQ(func.NumRegA, 4);
	EXPECT_EQ(func.MaxParam, 2);
	ASSERT_EQ(func.NumKonstD, 1);
	EXPECT_EQ(func.IntConstants[0], 100000);
	ASSERT_EQ(func.NumKonstF, 1);
	EXPECT_EQ(func.FloatConstants[0], 2.5);
	ASSERT_EQ(func.NumKonstS, 1);
	EXPECT_STREQ(func.StringConstants[0].GetText(), "text");
	ASSERT_EQ(func.NumKonstA, 1);
	EXPECT_EQ(func.AddressConstants[0], &build);
	ASSERT_EQ(func.LineCount, 1u);
	EXPECT_EQ(func.LineTable[0].LineNumber, 42);
	// A fixed 32 bytes, then 8 for each of the 2 parameter slots, 2 float, 1 string and 4 address
	// registers, then 4 for each of the 3 integer registers: 32 + 72 + 12 = 116.
	EXPECT_EQ(func.FrameSize, 32u + 8 * (2 + 2 + 1 + 4) + 4 * 3);
}

TEST(FunctionBuilder, ExtraSpaceFollowsTheRoundedFrame)
{
	FunctionScope scope;
	VMFunctionBuilder build(0);
	ExpEmit d(&build, REGT_INT); // 32 + 4 = 36, rounded to 48
	build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	VMScriptFunction &func = *new VMScriptFunction; // in the class-data arena, listed in AllVMFunctions
	// Must be set before MakeFunction, which works out the frame size: 48 + 24 = 72.
	func.ExtraSpace = 24;
	build.MakeFunction(&func);
	EXPECT_EQ(func.FrameSize, 48u + 24);
}

TEST(FunctionBuilder, RegisterCountOf256IsRejected)
{
	FunctionScope scope;
	// A bank using register 255 needs a count of 256, which would wrap to 0 in the function's
	// byte-sized counts and give a frame too small for the code.
	VMFunctionBuilder build(0);
	build.Registers[REGT_FLOAT].MostUsed = 0;
	for (int i = 0; i < 8; ++i)
		build.Registers[REGT_FLOAT].Get(32);
	build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	VMScriptFunction &func = *new VMScriptFunction; // in the class-data arena, listed in AllVMFunctions
	EXPECT_EQ(ErrorText([&] { build.MakeFunction(&func); }), "Register limit exceeded");
	// The limit is checked before any code is attached, so a rejected function keeps its null
	// Code.
	EXPECT_EQ(func.Code, nullptr);

	VMFunctionBuilder ok(0);
	for (int i = 0; i < 7; ++i)
		ok.Registers[REGT_INT].Get(32);
	// 7 * 32 + 31 = 255, the largest count a byte can hold.
	ok.Registers[REGT_INT].Get(31); // registers 0 to 254
	VMScriptFunction &func2 = *new VMScriptFunction;
	ok.MakeFunction(&func2);
	EXPECT_EQ(func2.NumRegD, 255);
}

TEST(FunctionBuilder, PoolBeyondSixteenBitIndexesIsRejected)
{
	FunctionScope scope;
	VMFunctionBuilder build(0);
	// One entry more than 65535. Equal values do not help, since a block is appended without
	// sharing; the append itself succeeds and MakeFunction raises the error.
	std::vector<int> values(65536, 1);
	build.AllocConstantsInt(unsigned(values.size()), values.data());
	build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	VMScriptFunction &func = *new VMScriptFunction;
	EXPECT_EQ(ErrorText([&] { build.MakeFunction(&func); }), "Register limit exceeded");
}

TEST(FunctionBuilder, FullBankRaisesInsteadOfWrapping)
{
	VMFunctionBuilder build(0);
	for (int i = 0; i < 8; ++i)
		build.Registers[REGT_STRING].Get(32);
	// Get answers -1 on a full bank. ExpEmit has to turn that into an error, or the -1 would
	// travel on as a register number.
	EXPECT_EQ(ErrorText([&] { ExpEmit e(&build, REGT_STRING); }), "Register limit exceeded");
}

TEST(ExpEmitTest, ParamFlagsAndFree)
{
	VMFunctionBuilder build(0);
	ExpEmit vec(&build, REGT_FLOAT, 3);
	EXPECT_EQ(vec.ParamFlags(), REGT_FLOAT | REGT_MULTIREG3);
	ExpEmit konst(5, REGT_INT, true);
	EXPECT_EQ(konst.ParamFlags(), REGT_INT | REGT_KONST);
	ExpEmit fixed(&build, REGT_POINTER);
	// Free leaves a pinned register taken, whereas the unpinned vector below gives back all three
	// of its registers.
	fixed.Pinned = true;
	fixed.Free(&build);
	EXPECT_TRUE(IsUsed(build.Registers[REGT_POINTER], fixed.RegIndex));
	vec.Free(&build);
	EXPECT_EQ(build.Registers[REGT_FLOAT].Used[0], 0u);
	ExpEmit nothing;
	nothing.Free(&build); // no value, no bank: nothing happens
	EXPECT_EQ(nothing.RegClass, REGT_NIL);
}
