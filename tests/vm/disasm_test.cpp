// Golden listings of the disassembler: the instruction line layout (offset, encoding, mnemonic,
// operands, comment column), compare-and-jump pairs, the special operand rules of calls,
// parameters and returns, the constant blocks, the title, and the -dumpdisasm file writer.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "framework/utility/programargs.h"
#include "testscope.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmops.h"

namespace
{
	// Runs `write` on a stream that collects its output in memory and returns that output. The
	// callback must leave the stream open, because it is closed here.
	template <class F> std::string Capture(F &&write)
	{
		char *buffer = nullptr;
		size_t size = 0;
		FILE *out = open_memstream(&buffer, &size);
		write(out);
		// The buffer and size are final only after fclose, which must therefore come before they
		// are read. The buffer then belongs to the caller, hence the free.
		fclose(out);
		std::string text(buffer, size);
		free(buffer);
		return text;
	}

	// Lists the given words from offset 0. With no function there are no constant pools to read,
	// so constant operands print by index.
	std::string Listing(std::initializer_list<VMOP> code, VMScriptFunction *func = nullptr)
	{
		std::vector<VMOP> words(code);
		return Capture([&](FILE *out) { DumpInstructions(out, words.data(), int(words.size()), func); });
	}

	// The listing line of one instruction placed at index 4 (preceded by NOPs), without the NOPs.
	std::string LineAt4(std::initializer_list<VMOP> tail, VMScriptFunction *func = nullptr)
	{
		// Four instructions of 4 bytes each put the tail at offset 0x10, the "00000010:" searched
		// for below.
		std::vector<VMOP> words(4, VMEncode(OP_NOP, 0, 0, 0));
		words.insert(words.end(), tail);
		std::string all =
		    Capture([&](FILE *out) { DumpInstructions(out, words.data(), int(words.size()), func); });
		size_t pos = all.find("00000010:");
		// If that offset is not found the whole listing is returned, so the failed comparison
		// shows what was printed. Lines after the first tail instruction are kept too.
		return pos == std::string::npos ? all : all.substr(pos);
	}

	std::string Pad(int n)
	{
		return std::string(size_t(n), ' ');
	}

	// A function with the given pools, made through the builder.
	VMScriptFunction *MakeFunction(const std::function<void(VMFunctionBuilder &)> &fill)
	{
		VMFunctionBuilder build(0);
		fill(build);
		// Tests that need only constants emit no code; they get a single final return, so that the
		// function has a body.
		if (build.Code.Size() == 0)
		{
			build.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
		}
		// Every test that calls this opens a FunctionScope before it.
		auto func = new VMScriptFunction;
		build.MakeFunction(func);
		return func;
	}
} // namespace

// This line also gives the fixed columns that later tests cut out with substr: the offset takes 10
// characters, the encoding 9, the mnemonic starts at 19 and is padded to 8, and the operands start
// at 27. The encoding shows the opcode byte 6f, then A, B and C.
TEST(Disassembler, ThreeOperandLineLayout)
{
	// Operands "d3,d1,2" are 7 characters: the ';' stands after 22 more spaces at column 30.
	EXPECT_EQ(LineAt4({VMEncode(OP_SLL_RI, 3, 1, 2)}),
	          "00000010: 6f030102 sll     d3,d1,2" + Pad(22) + ";3,1,2\n");
}

TEST(Disassembler, CompareAndJumpShareOneLine)
{
	// The jump sits at 0x14 and counts from the instruction after it: 0x18 + 5 * 4 = 0x2c. The
	// comment column gives A, B and C of the comparison followed by the jump distance.
	EXPECT_EQ(LineAt4({VMEncode(OP_EQ_R, 1, 2, 3), VMEncodeABC(OP_JMP, 5)}),
	          "00000010: 9c010203 beq     d2,d3 => 0000002c" + Pad(12) + ";1,2,3,5\n");
	// With A at 0 the branch is taken when the comparison fails, so the mnemonic turns from beq to
	// bne.
	EXPECT_EQ(LineAt4({VMEncode(OP_EQ_R, 0, 2, 3), VMEncodeABC(OP_JMP, 5)}),
	          "00000010: 9c000203 bne     d2,d3 => 0000002c" + Pad(12) + ";0,2,3,5\n");
}

TEST(Disassembler, NegatedBranchNames)
{
	struct Case
	{
		int op;
		const char *name;
	} cases[] = {
	    {OP_LT_RR, "bge"},    {OP_LE_RR, "bgt"}, {OP_LTU_RR, "bgeu"}, {OP_LEU_RR, "bgtu"},
	    {OP_EQV3_R, "bnev3"}, {OP_EQA_R, "bne"}, {OP_LTF_RR, "bge"},
	};
	for (const Case &c : cases)
	{
		// A is 0 in every case, which asks for the negated name: "less than" prints as "greater or
		// equal".
		std::string line = Listing({VMEncode(c.op, 0, 1, 2), VMEncodeABC(OP_JMP, 0)});
		// Comparing all 8 characters of the padded column keeps "bge" from matching "bgeu".
		EXPECT_EQ(line.substr(19, 8), (std::string(c.name) + Pad(8)).substr(0, 8)) << line;
	}
}

TEST(Disassembler, CompareWithoutJumpIsFlagged)
{
	// A comparison needs a jump right after it. Here a NOP follows, so there is no target to work
	// out and a marker stands in its place.
	std::string text = Listing({VMEncode(OP_LT_RR, 1, 4, 5), VMEncode(OP_NOP, 0, 0, 0)});
	EXPECT_EQ(text.substr(0, text.find('\n', 40) + 1), "00000000: 9e010405 blt     d4,d5 => *!*!*!*\n");
	// The comment column continues on the next line.
	EXPECT_NE(text.find("\n" + Pad(12) + ";1,4,5\n"), std::string::npos) << text;
}

TEST(Disassembler, StringCompareMethodsAndOperands)
{
	FunctionScope scope;
	VMScriptFunction *func = MakeFunction([](VMFunctionBuilder &b) { b.GetConstantString("abc"); });
	// Method 2 (less than), B a constant, C a register, expected outcome 1, ignoring case.
	const int a = CMP_LT | CMP_BK | CMP_CHECK | CMP_APPROX;
	// The A byte is 0x2b, or 43. The method (2) shows in the mnemonic and the constant flag (8) in
	// the quoted operand, which leaves 33 as the first operand. The target is 8 + 1 * 4 = 0xc.
	std::string line = Listing({VMEncode(OP_CMPS, a, 0, 7), VMEncodeABC(OP_JMP, 1)}, func);
	EXPECT_EQ(line.substr(0, 50), "00000000: 6d2b0007 blt     33,\"abc\",s7 => 0000000c");
	// "Less or equal" with an expected outcome of 0 becomes bgt. No flag bits are left, so the
	// first operand is 0, and both strings are registers.
	std::string neg = Listing({VMEncode(OP_CMPS, CMP_LE, 1, 2), VMEncodeABC(OP_JMP, 1)});
	EXPECT_EQ(neg.substr(19, 16), "bgt     0,s1,s2 ");
}

TEST(Disassembler, JumpAndImmediateParam)
{
	// The 24-bit operand is stored low byte first, so -2 appears as feffff. The target is 4 - 2 *
	// 4 = -4, printed as fffffffc. The same kind of operand in parami is a plain number.
	std::string text = Listing({VMEncodeABC(OP_JMP, -2), VMEncodeABC(OP_PARAMI, -7)});
	EXPECT_EQ(text, "00000000: 5cfeffff jmp     fffffffc" + Pad(21) + ";-2\n" +
	                    "00000004: 5ff9ffff parami  -7" + Pad(27) + ";-7\n");
}

TEST(Disassembler, ReturnForms)
{
	// The top bit of A marks the last return value and the rest is its index. A lone first value,
	// 0x80, prints without either; 0x81 prints index 1 and the final mark.
	EXPECT_EQ(Listing({VMEncode(OP_RET, 0x80, REGT_INT, 2)}),
	          "00000000: 65800002 ret     d2" + Pad(27) + ";128,0,2\n");
	EXPECT_EQ(Listing({VMEncode(OP_RET, 0x81, REGT_INT, 2)}),
	          "00000000: 65810002 ret     1,d2 [final]" + Pad(17) + ";129,0,2\n");
	// A return of nothing has no operand, though the comment column still shows all three bytes.
	EXPECT_EQ(Listing({VMEncode(OP_RET, 0x80, REGT_NIL, 0)}),
	          "00000000: 65808000 ret     " + Pad(29) + ";128,128,0\n");
	// The immediate takes B and C together, low byte first: -5 is 0xfffb and shows as 251,255, and
	// 300 is 0x012c and shows as 44,1.
	EXPECT_EQ(Listing({VMEncodeBC(OP_RETI, 0x80, -5)}),
	          "00000000: 6680fbff reti    -5" + Pad(27) + ";128,251,255\n");
	EXPECT_EQ(Listing({VMEncodeBC(OP_RETI, 0x02, 300)}),
	          "00000000: 66022c01 reti    2,300" + Pad(24) + ";2,44,1\n");
}

TEST(Disassembler, ParameterDescriptors)
{
	FunctionScope scope;
	VMScriptFunction *func = MakeFunction(
	    [](VMFunctionBuilder &b)
	    {
		    // Each pool counts from 0, so index 0 means 1234 in an integer parameter and the start
		    // of the three floats in a float one.
		    b.GetConstantInt(1234);
		    double v[] = {1, 2, 3};
		    b.AllocConstantsFloat(3, v);
	    });
	// The suffix after the point is the number of registers in a vector, and a constant vector
	// prints its values. An integer with a multi-register flag has no such form and falls back to
	// its raw fields.
	struct Case
	{
		VMOP op;
		const char *operands;
		const char *name;
	} cases[] = {
	    {VMEncodeBC(OP_PARAM, REGT_NIL, 0), "nil", "param"},
	    {VMEncodeBC(OP_PARAM, REGT_INT, 300), "d300", "param"},
	    {VMEncodeBC(OP_PARAM, REGT_STRING | REGT_ADDROF, 4), "s4", "parama"},
	    {VMEncodeBC(OP_PARAM, REGT_INT | REGT_KONST, 0), "1234", "param"},
	    {VMEncodeBC(OP_PARAM, REGT_FLOAT | REGT_MULTIREG3, 6), "v6.3", "param"},
	    {VMEncodeBC(OP_PARAM, REGT_FLOAT | REGT_MULTIREG4, 2), "v2.4", "param"},
	    {VMEncodeBC(OP_PARAM, REGT_FLOAT | REGT_KONST | REGT_MULTIREG, 0), "(1.000000,2.000000,3.000000)",
	     "param"},
	    {VMEncodeBC(OP_PARAM, REGT_INT | REGT_MULTIREG2, 9), "param[t=0,r,m,n=9]", "param"},
	    {VMEncode(OP_RESULT, 0, REGT_FLOAT | REGT_MULTIREG2, 3), "v3.2", "result"},
	};
	for (const Case &c : cases)
	{
		std::string line = Listing({c.op}, func);
		EXPECT_EQ(line.substr(19, 8), (std::string(c.name) + Pad(8)).substr(0, 8));
		EXPECT_EQ(line.substr(27, strlen(c.operands)), c.operands) << line;
		// The blank after the operands proves that nothing follows them; without this check "d300"
		// would also match "d3000".
		EXPECT_EQ(line[27 + strlen(c.operands)], ' ') << line;
	}
	// Without a function the constant prints by its index.
	EXPECT_EQ(Listing({VMEncodeBC(OP_PARAM, REGT_INT | REGT_KONST, 0)}).substr(27, 4), "kd0 ");
}

TEST(Disassembler, ConstantOperandsByValue)
{
	FunctionScope scope;
	VMScriptFunction *func = MakeFunction(
	    [](VMFunctionBuilder &b)
	    {
		    b.GetConstantInt(-99);
		    b.GetConstantFloat(0.5);
		    b.GetConstantString("abcdefghijklmnopqrstuvwxyz0123456789");
	    });
	// Index 0 is used for all three constants: the opcode decides whether the integer, float or
	// string pool is read.
	EXPECT_EQ(Listing({VMEncode(OP_ADD_RK, 1, 2, 0)}, func).substr(27, 10), "d1,d2,-99 ");
	EXPECT_EQ(Listing({VMEncode(OP_ADDF_RK, 1, 2, 0)}, func).substr(27, 14), "f1,f2,0.500000");
	// Operands show at most 27 characters of a string constant.
	EXPECT_EQ(Listing({VMEncodeBC(OP_LKS, 3, 0)}, func).substr(27, 33),
	          "s3,\"abcdefghijklmnopqrstuvwxyz0\";"); // longer operands: the ; follows at once
	EXPECT_EQ(Listing({VMEncodeBC(OP_LI, 3, -1)}).substr(27, 6), "d3,-1 ");
	// An index past the pool prints as an index rather than reading beyond it.
	EXPECT_EQ(Listing({VMEncodeBC(OP_LK, 3, 9)}, func).substr(27, 7), "d3,kd9 ");
}

TEST(Disassembler, CallsCastsAndFloatFunctions)
{
	FunctionScope scope;
	// Only its address and its printable name are used; it never gets any code.
	VMScriptFunction *callee = new VMScriptFunction;
	callee->PrintableName = "Actor.Tick";
	VMScriptFunction *func = MakeFunction([&](VMFunctionBuilder &b) { b.GetConstantAddress(callee); });
	std::string call = Listing({VMEncode(OP_CALL_K, 0, 2, 1)}, func);
	char head[64];
	// The address differs from run to run, so the expected text is built with it.
	snprintf(head, sizeof(head), "call    [%p],2,1", static_cast<void *>(callee));
	EXPECT_EQ(call.substr(19, strlen(head)), head);
	// The name of a constant callee goes at the end of the comment column, after the three operand
	// bytes.
	EXPECT_NE(call.find(";0,2,1  [Actor.Tick]\n"), std::string::npos) << call;

	// The cast decides the register letters: an integer to a float is f from d, a string to a bool
	// is d from s. A cast without known letters prints $ and its number.
	EXPECT_EQ(Listing({VMEncode(OP_CAST, 1, 2, CAST_I2F)}).substr(19, 14), "cast    f1,d2 ");
	EXPECT_EQ(Listing({VMEncode(OP_CASTB, 1, 2, CASTB_S)}).substr(19, 14), "castb   d1,s2 ");
	EXPECT_EQ(Listing({VMEncode(OP_CAST, 1, 2, CAST_TID2S)}).substr(19, 17), "cast    $1,$2,20 ");
	EXPECT_EQ(Listing({VMEncode(OP_FLOP, 1, 2, FLOP_SQRT)}).substr(19, 23), "flop    f1,f2,5 [sqrt] ");
	// A function number without a name prints as the bare number, with no brackets.
	EXPECT_EQ(Listing({VMEncode(OP_FLOP, 1, 2, 30)}).substr(19, 17), "flop    f1,f2,30 ");
	// The first operand decides how the rest is read: here a plain number, and with 0 in the next
	// line an address register.
	EXPECT_EQ(Listing({VMEncodeBC(OP_THROW, 2, 4)}).substr(19, 13), "throw   2,4  ");
	EXPECT_EQ(Listing({VMEncode(OP_THROW, 0, 5, 0)}).substr(19, 13), "throw   0,a5 ");
	EXPECT_EQ(Listing({VMEncode(OP_MOVEF, 3, 4, 0)}).substr(19, 14), "mov     f3,f4 ");
}

TEST(Disassembler, ConstantBlocksInFourColumns)
{
	FunctionScope scope;
	VMScriptFunction *func = MakeFunction(
	    [](VMFunctionBuilder &b)
	    {
		    for (int i = 0; i < 5; ++i)
			    b.GetConstantInt(10 + i);
		    b.GetConstantString("a string longer than twenty-seven characters");
	    });
	std::string text = Capture([&](FILE *out) { DumpConstants(out, func); });
	// Integer cells are padded to 20 characters. Five values in four columns need two rows, and
	// cells run down before they run across, so 0 and 1 share the first column. Strings take a
	// line each and are not cut, unlike in operands.
	auto cell = [](const char *s) { return (std::string(s) + Pad(20)).substr(0, 20); };
	EXPECT_EQ(text, "\nConstant integers:\n" + cell("  0. 10") + cell("  2. 12") + cell("  4. 14") + "\n" +
	                    cell("  1. 11") + cell("  3. 13") + "\n" + "\nConstant strings:\n" +
	                    "  0. a string longer than twenty-seven characters\n");
}

TEST(Disassembler, TitleRuns)
{
	FunctionScope scope;
	VMScriptFunction *func =
	    MakeFunction([](VMFunctionBuilder &b) { b.Emit(OP_RET, RET_FINAL, REGT_NIL, 0); });
	std::string empty = Capture([&](FILE *out) { DumpFunctionDisassembly(out, func, "", 0); });
	// One line break, then 38 signs, two blanks and 38 signs: 79 characters with no title between
	// the runs.
	EXPECT_EQ(empty.substr(0, 79), "\n" + std::string(38, '=') + "  " + std::string(38, '='));
	// A title wider than that line still keeps three signs on either side: 1 + 3 + 1 + 80 + 1 + 3
	// = 89 characters.
	std::string name(80, 'x');
	std::string longname = Capture([&](FILE *out) { DumpFunctionDisassembly(out, func, name.c_str(), 80); });
	EXPECT_EQ(longname.substr(0, 89), "\n=== " + name + " ===");
	EXPECT_NE(
	    empty.find(
	        "\nInteger regs: 0    Float regs: 0    Address regs: 0    String regs: 0  \nStack size: 0\n"),
	    std::string::npos)
	    << empty;
	EXPECT_NE(empty.find("\nDisassembly @ "), std::string::npos);
	EXPECT_NE(empty.find("00000000: 65808000 ret"), std::string::npos);
}

TEST(Disassembler, DumperWritesFilteredFunctionsAndTotals)
{
	FunctionScope scope;
	VMScriptFunction *func = MakeFunction(
	    [](VMFunctionBuilder &b)
	    {
		    // One integer of 4 bytes and one float of 8 make 12 data bytes per function written,
		    // and the single return makes 4 code bytes.
		    b.GetConstantInt(70000);
		    b.GetConstantFloat(1.0);
		    b.Emit(OP_RET, RET_FINAL, REGT_NIL, 0);
	    });

	std::string text;
	{
		// The filter ignores case and matches anywhere in the name: "FOO" lets through
		// Thing.FooBar and Foo.Tick but not Thing.Other.
		DisasmDumpScope dump("tarvex_disasm_", "FOO");
		{
			// The dumper goes out of scope before the listing is read, so the totals checked below
			// have to be in the file by then.
			VMDisassemblyDumper dumper(false);
			ASSERT_NE(dumper.dump, nullptr);
			dumper.Write(func, "Thing.FooBar");
			dumper.Write(func, "Thing.Other");
			dumper.Write(func, "Foo.Tick");
		}
		text = dump.Listing();
	}

	EXPECT_NE(text.find(" Thing.FooBar "), std::string::npos);
	EXPECT_NE(text.find(" Foo.Tick "), std::string::npos);
	EXPECT_EQ(text.find("Thing.Other"), std::string::npos);
	// Two functions of one instruction, each with one int and one float constant.
	EXPECT_NE(text.find("\n*************************************************************************\n8 code "
	                    "bytes\n24 data bytes\n"),
	          std::string::npos)
	    << text;
}

TEST(Disassembler, DumperIsOffWithoutTheOption)
{
	// The arguments are global to the program, so they are saved here and put back at the end for
	// the tests that follow.
	const TDynArray<FString> savedArgs = ProgramArgs.Argv;
	const char *argv[] = {"tarvex"};
	ProgramArgs.SetArgs(1, const_cast<char **>(argv));
	VMDisassemblyDumper dumper(true);
	EXPECT_EQ(dumper.dump, nullptr);
	dumper.Write(nullptr, "anything"); // nothing open: nothing touched
	dumper.Flush();
	ProgramArgs.Argv = savedArgs;
}
