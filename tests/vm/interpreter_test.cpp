// Tests of the two interpreters: every case runs under the unchecked and the checked engine and
// must give the same result. Programs are written with the test assembler (vmtest_asm.h); the
// checked engine's consistency checks are death tests.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "vmtest_asm.h"
#include "vmtest_engines.h"

namespace
{

	using Engine = VMTestEngine;
	// Order matters: UncheckedEngineOnCodeTheBuilderNeverMakes takes Engines[0] as the unchecked
	// engine and feeds it code on which the checked one stops, and the random-program test indexes
	// entries 0 and 1 directly.
	constexpr const auto &Engines = VMTestEngines;
	std::string &Printed = VMTestPrinted;

	using InterpreterTest = VMPrintingTest;

	std::vector<VMValue> Ints(std::initializer_list<int> v)
	{
		std::vector<VMValue> out;
		for (int i : v)
		{
			out.emplace_back(i);
		}
		return out;
	}

	// The element type decides which kind of VMValue is built. A literal 0 in the braces becomes
	// 0.0 first, so Floats({r.X, 0}) gives two float arguments, where Ints would give integer
	// ones.
	std::vector<VMValue> Floats(std::initializer_list<double> v)
	{
		std::vector<VMValue> out;
		for (double d : v)
		{
			out.emplace_back(d);
		}
		return out;
	}

	// Builds the program afresh for the engine's entry point and calls it with one integer result
	// slot. args is taken by value, so a caller can reuse the same vector for many programs, as
	// LoadsAndStores does.
	int RunInt(const Engine &e, const VMTestProgram &p, std::vector<VMValue> args, int *count = nullptr)
	{
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		// A start value that no expected result equals, so a program that ends without writing its
		// result fails the comparison instead of passing by luck.
		int result = 0x5eed;
		VMReturn ret(&result);
		int n = VMCall(f, args.data(), int(args.size()), &ret, 1);
		if (count != nullptr)
		{
			*count = n;
		}
		return result;
	}

	double RunFloat(const Engine &e, const VMTestProgram &p, std::vector<VMValue> args)
	{
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		double result = -12345.0;
		// The pointer type given to VMReturn sets the register type of the slot. The checked
		// engine asserts that this equals the type in the RET instruction, so a program run
		// through here must return a float (RET type 1).
		VMReturn ret(&result);
		VMCall(f, args.data(), int(args.size()), &ret, 1);
		return result;
	}

	FString RunString(const Engine &e, const VMTestProgram &p, std::vector<VMValue> args)
	{
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		FString result = "unset";
		VMReturn ret(&result);
		VMCall(f, args.data(), int(args.size()), &ret, 1);
		return result;
	}

	// Runs a program that must abort; returns the printed message followed by the call trace.
	std::string RunAbort(const Engine &e, const VMTestProgram &p, std::vector<VMValue> args)
	{
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		// The buffer is shared by all tests and engines. Without the clear, text from an earlier
		// abort could satisfy the search for this one.
		Printed.clear();
		int result = 0;
		VMReturn ret(&result);
		try
		{
			VMCall(f, args.data(), int(args.size()), &ret, 1);
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
			// Message and trace come from two places: the exception prints the first into Printed,
			// and the trace is gathered in VMAbortTrace. The bar between them lets a test require
			// that the trace follows the message directly.
			return Printed + "|" + VMAbortTrace.GetText();
		}
		// Contains none of the fragments the callers search for, so a program that runs to its end
		// fails the test and shows this text.
		return "no abort";
	}

	// Both integer arguments are declared whatever the text uses, so callers pass two values and
	// find them in d0 and d1. Programs put their result in d2 and up, and konstd[0] is constant 0.
	VMTestProgram IntProgram(const std::string &text, std::vector<int> konstd = {})
	{
		VMTestProgram p;
		p.Text = text;
		p.KonstD = std::move(konstd);
		p.ArgTypes = {REGT_INT, REGT_INT};
		return p;
	}

	VMTestProgram FloatProgram(const std::string &text, std::vector<double> konstf = {})
	{
		VMTestProgram p;
		p.Text = text;
		p.KonstF = std::move(konstf);
		p.ArgTypes = {REGT_FLOAT, REGT_FLOAT};
		return p;
	}

} // namespace

// ---- encoding ----

TEST(InstructionWord, ByteLayoutAndWideViews)
{
	// The operands are opcode, A, B, C, stored in that order in bytes 0 to 3.
	VMOP lk = VMEncode(OP_LK, 5, 2, 1);
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&lk);
	EXPECT_EQ(bytes[0], 0x02);
	EXPECT_EQ(bytes[1], 0x05);
	EXPECT_EQ(bytes[2], 0x02);
	EXPECT_EQ(bytes[3], 0x01);
	// B and C read together as one 16-bit number with B as the low byte: 2 + 1 * 256 = 258. The
	// whole word likewise has the opcode in its lowest byte, which ties the layout to a
	// little-endian machine.
	EXPECT_EQ(lk.i16u, 258);
	EXPECT_EQ(lk.word, 0x01020502u);

	// The signed 24-bit operand fills the three bytes after the opcode, low byte first: -2 is
	// 0xFFFFFE, stored as FE FF FF. Reading it back must extend the sign.
	VMOP jmp = VMEncodeABC(OP_JMP, -2);
	const uint8_t *jb = reinterpret_cast<const uint8_t *>(&jmp);
	EXPECT_EQ(jb[0], 0x5C);
	EXPECT_EQ(jb[1], 0xFE);
	EXPECT_EQ(jb[2], 0xFF);
	EXPECT_EQ(jb[3], 0xFF);
	EXPECT_EQ(jmp.i24, -2);
	EXPECT_EQ(VMEncodeABC(OP_JMP, 0).word, 0x5Cu);

	// The same 16 bits have a signed and an unsigned view. LI uses the signed one, so 0xFFFF loads
	// -1, while TEST compares with the unsigned one.
	VMOP li = VMEncodeBC(OP_LI, 0, 0xFFFF);
	EXPECT_EQ(li.i16, -1);
	EXPECT_EQ(li.i16u, 65535);
}

TEST(OpcodeTable, NumberingNamesAndModes)
{
	struct Row
	{
		int Op;
		const char *Name;
		const char *Mnemonic;
		int Mode;
	};
	// Numbers and modes are written as literals on purpose of the check: inserting or removing an
	// opcode shifts the numbers after it, and the rows beyond that point then fail.
	const Row rows[] = {
	    {0, "NOP", "nop", 0x00bbb},
	    {5, "LKP", "lk", 0x09ee3},
	    {47, "LBIT", "lbit", 0x00d30},
	    {84, "CAST", "cast", 0x14d55},
	    {94, "PARAM", "param", 0x00011},
	    {97, "CALL_K", "call", 0x00dd9},
	    {101, "RET", "ret", 0x10eed},
	    {103, "THROW", "throw", 0x1200d},
	    {109, "CMPS", "cmps", 0x0055d},
	    {121, "ADDI", "addi", 0x00c00},
	    {160, "LT_KR", "blt", 0x0006f},
	    {199, "LEF_KR", "ble", 0x0017f},
	    {200, "NEGV2", "negv2", 0x00b44},
	    {211, "NEGV3", "negv3", 0x00b44},
	    {215, "CROSSV_RR", "crossv", 0x00444},
	    {223, "NEGV4", "negv4", 0x00b44},
	    {233, "EQV4_K", "beqv4", 0x00a4f},
	    {238, "SUBA", "sub", 0x00330},
	    {241, "NULLCHECK", "nullcheck", 0x00bb3},
	};
	for (const Row &r : rows)
	{
		SCOPED_TRACE(r.Name);
		EXPECT_STREQ(VMOpcodeNames[r.Op], r.Name);
		EXPECT_STREQ(VMOpcodeInfo[r.Op].Name, r.Mnemonic);
		EXPECT_EQ(VMOpcodeInfo[r.Op].Mode, r.Mode);
		EXPECT_EQ(VMFindOpcode(r.Name), r.Op);
	}
	EXPECT_EQ(VMFindOpcode("OP_JMP"), OP_JMP);
	// Besides the bare name, the lookup takes the OP_ prefix and the mnemonic. Several opcodes
	// share the mnemonic "lk", LKP (5) among them, and the lookup must settle on OP_LK, which is
	// 2.
	EXPECT_EQ(VMFindOpcode("lk"), OP_LK);
	EXPECT_EQ(VMFindOpcode("nosuchop"), -1);
	int lk = 0;
	for (int i = 0; i < NUM_OPS; i++)
	{
		lk += strcmp(VMOpcodeInfo[i].Name, "lk") == 0;
	}
	EXPECT_EQ(lk, 8);
	EXPECT_STREQ(VMFlopNames[FLOP_ACOS], "acos rad");
	EXPECT_STREQ(VMFlopNames[FLOP_ROUND], "round");
	// 0x58 is 0x08 | 0x10 | 0x40, the bits for two, three and four components. Added to the float
	// type 1 they give the RET types 9, 17 and 65 used in VectorOps.
	EXPECT_EQ(REGT_MULTIREG, 0x58);
}

TEST(TestAssembler, OperandLayouts)
{
	// A two-operand line puts its second number into the joined B and C field, so 258 must encode
	// as B = 2, C = 1. Lines with three operands fill A, B and C one by one, and JMP takes one
	// 24-bit number.
	EXPECT_EQ(VMAsmLine("LK 5 258").word, VMEncode(OP_LK, 5, 2, 1).word);
	EXPECT_EQ(VMAsmLine("JMP -2").word, VMEncodeABC(OP_JMP, -2).word);
	EXPECT_EQ(VMAsmLine("PARAM 1 300").word, VMEncodeBC(OP_PARAM, 1, 300).word);
	EXPECT_EQ(VMAsmLine("RET 0x80 4 0").word, VMEncode(OP_RET, 0x80, 4, 0).word);
	EXPECT_EQ(VMAsmLine("RETI 0x80 -7").word, VMEncodeBC(OP_RETI, 0x80, -7).word);
	EXPECT_EQ(VMAsmLine("ADD_RR 2 0 1").word, VMEncode(OP_ADD_RR, 2, 0, 1).word);
	EXPECT_THROW(VMAsmLine("FROB 1"), std::runtime_error);
}

// ---- integer arithmetic ----

TEST_F(InterpreterTest, IntegerBinaryOps)
{
	struct Row
	{
		const char *Op;
		int X, Y, Expect;
	};
	// X arrives in d0 and Y in d1. Overflow wraps, and INT_MIN / -1 must give INT_MIN rather than
	// trap. Division truncates toward zero: 7 / -2 = -3, remainder 1. Shift counts use their low
	// five bits, so 33 shifts by 1. Unsigned forms read -1 as 4294967295, hence DIVU by 2 gives
	// 2147483647 and MINU of -1 and 1 gives 1.
	const Row rows[] = {
	    {"ADD_RR", INT_MAX, 1, INT_MIN},
	    {"SUB_RR", INT_MIN, 1, INT_MAX},
	    {"MUL_RR", 65536, 65536, 0},
	    {"DIV_RR", 7, -2, -3},
	    {"MOD_RR", 7, -2, 1},
	    {"MOD_RR", -7, 2, -1},
	    {"DIVU_RR", -1, 2, 2147483647},
	    {"MODU_RR", -1, 16, 15},
	    {"DIV_RR", INT_MIN, -1, INT_MIN},
	    {"MOD_RR", INT_MIN, -1, 0},
	    {"SLL_RR", 1, 33, 2},
	    {"SRA_RR", -8, 1, -4},
	    {"SRL_RR", -8, 1, 2147483644},
	    {"SRL_RR", -8, 33, 2147483644},
	    {"AND_RR", 0x0ff0, 0x00ff, 0x00f0},
	    {"OR_RR", 0x0ff0, 0x00ff, 0x0fff},
	    {"XOR_RR", 0x0ff0, 0x00ff, 0x0f0f},
	    {"MIN_RR", -1, 1, -1},
	    {"MAX_RR", -1, 1, 1},
	    {"MINU_RR", -1, 1, 1},
	    {"MAXU_RR", -1, 1, -1},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + " " + r.Op + " " + std::to_string(r.X) + " " +
			             std::to_string(r.Y));
			std::string op = std::string(r.Op);
			EXPECT_EQ(RunInt(e, IntProgram(op + " 2 0 1; RET 0x80 0 2"), Ints({r.X, r.Y})), r.Expect);
			// The same through the constant forms where they exist.
			std::string rk = op.substr(0, op.size() - 2) + "RK";
			// Dropping the last two letters turns ADD_RR into ADD_ and then ADD_RK. The lookup
			// returns -1 for a name without an opcode, and such a form is skipped.
			if (VMFindOpcode(rk.c_str()) >= 0)
			{
				// Y now comes from constant 0. Operand C is index 0, so a handler that read a
				// register instead would pick up X from d0.
				EXPECT_EQ(RunInt(e, IntProgram(rk + " 2 0 0; RET 0x80 0 2", {r.Y}), Ints({r.X, 0})),
				          r.Expect);
			}
			std::string kr = op.substr(0, op.size() - 2) + "KR";
			if (VMFindOpcode(kr.c_str()) >= 0)
			{
				// X now comes from constant 0 and d0 is passed as 0, so a handler that read
				// register B instead of constant B would compute with 0.
				EXPECT_EQ(RunInt(e, IntProgram(kr + " 2 0 1; RET 0x80 0 2", {r.X}), Ints({0, r.Y})),
				          r.Expect);
			}
		}
	}
}

TEST_F(InterpreterTest, IntegerImmediatesAndUnary)
{
	struct Row
	{
		const char *Text;
		int X, Expect;
	};
	// The row with JMP -4 is a counting loop: EQ_K with A = 0 takes the jump while d0 is not 0,
	// and -4 counted from the RET leads back to ADDI 2 2 1. Starting at d0 = 3 it makes three
	// passes and returns 3. In the IJMP rows d0 picks a jump from the table: 2 runs the third JMP,
	// whose offset 2 lands on RETI 102.
	const Row rows[] = {
	    {"LI 2 0xFFFF; RET 0x80 0 2", 0, -1},
	    {"LI 2 -32768; RET 0x80 0 2", 0, -32768},
	    {"ADDI 2 0 -1; RET 0x80 0 2", 10, 9},
	    {"ADDI 2 0 127; RET 0x80 0 2", 1, 128},
	    {"SLL_RI 2 0 4; RET 0x80 0 2", 3, 48},
	    {"SRA_RI 2 0 31; RET 0x80 0 2", INT_MIN, -1},
	    {"ABS 2 0; RET 0x80 0 2", -5, 5},
	    {"ABS 2 0; RET 0x80 0 2", INT_MIN, INT_MIN},
	    {"NEG 2 0; RET 0x80 0 2", 5, -5},
	    {"NOT 2 0; RET 0x80 0 2", 0, -1},
	    {"MOVE 2 0; RET 0x80 0 2", 77, 77},
	    {"RETI 0x80 -7", 0, -7},
	    // TEST skips the next instruction unless d[A] equals BC zero-extended.
	    {"TEST 0 1; RETI 0x80 10; RETI 0x80 20", 1, 10},
	    {"TEST 0 1; RETI 0x80 10; RETI 0x80 20", 2, 20},
	    {"TEST 0 0xFFFF; RETI 0x80 10; RETI 0x80 20", -1, 20},
	    {"TEST 0 0xFFFF; RETI 0x80 10; RETI 0x80 20", 65535, 10},
	    {"TESTN 0 1; RETI 0x80 10; RETI 0x80 20", -1, 10},
	    {"TESTN 0 1; RETI 0x80 10; RETI 0x80 20", 1, 20},
	    // JMP offsets count from the following instruction.
	    {"JMP 1; RETI 0x80 1; RETI 0x80 2", 0, 2},
	    {"JMP 0; RETI 0x80 1; RETI 0x80 2", 0, 1},
	    {"LI 2 0; ADDI 2 2 1; ADDI 0 0 -1; EQ_K 0 0 0; JMP -4; RET 0x80 0 2", 3, 3},
	    // IJMP through a table of jumps.
	    {"IJMP 0; JMP 2; JMP 2; JMP 2; RETI 0x80 100; RETI 0x80 101; RETI 0x80 102", 0, 100},
	    {"IJMP 0; JMP 2; JMP 2; JMP 2; RETI 0x80 100; RETI 0x80 101; RETI 0x80 102", 2, 102},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + ": " + r.Text);
			// Constant 0 is the zero that EQ_K compares with in the loop row; the other rows don't
			// read it.
			EXPECT_EQ(RunInt(e, IntProgram(r.Text, {0}), Ints({r.X, 0})), r.Expect);
		}
	}
}

// Compare-and-branch: the program returns 1 when the branch with CMP_CHECK set is taken.
static std::string Branch(const std::string &cmp)
{
	// A compare and the JMP after it form one unit: the JMP runs when the outcome matches bit 0 of
	// A and is stepped over otherwise. JMP 2 passes the LI and RET that return 0 and lands on LI 2
	// 1. The result goes to d2, so the compare may use any register before that.
	return cmp + "; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2";
}

TEST_F(InterpreterTest, IntegerCompares)
{
	struct Row
	{
		const char *Op;
		int X, Y, Expect;
	};
	const Row rows[] = {
	    {"EQ_R", 3, 3, 1},  {"EQ_R", 3, 4, 0},    {"LT_RR", -1, 0, 1},  {"LT_RR", 0, 0, 0},
	    {"LE_RR", 0, 0, 1}, {"LTU_RR", -1, 0, 0}, {"LTU_RR", 0, -1, 1}, {"LEU_RR", -1, -1, 1},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + " " + r.Op + " " + std::to_string(r.X) + " " +
			             std::to_string(r.Y));
			std::string op = r.Op;
			EXPECT_EQ(RunInt(e, IntProgram(Branch(op + " 1 0 1")), Ints({r.X, r.Y})), r.Expect);
			// With the expected-outcome bit clear the jump is taken on a false result.
			EXPECT_EQ(RunInt(e, IntProgram(Branch(op + " 0 0 1")), Ints({r.X, r.Y})), 1 - r.Expect);
			// LT_RR gives the base LT and from it LT_RK and LT_KR. Equality has its constant form
			// under the name EQ_K, and as the order of its operands makes no difference, a form
			// with the constant first is not tried.
			std::string base = op.substr(0, op.find('_'));
			std::string rk = base + (base == "EQ" ? "_K" : "_RK");
			EXPECT_EQ(RunInt(e, IntProgram(Branch(rk + " 1 0 0"), {r.Y}), Ints({r.X, 0})), r.Expect);
			if (base != "EQ")
			{
				EXPECT_EQ(RunInt(e, IntProgram(Branch(base + "_KR 1 0 1"), {r.X}), Ints({0, r.Y})), r.Expect);
			}
		}
	}
}

// ---- floats ----

TEST_F(InterpreterTest, FloatOps)
{
	struct Row
	{
		const char *Op;
		double X, Y, Expect;
	};
	// MODF takes the sign of the divisor, unlike MOD on integers: 7 - (-2) * floor(-3.5) = 7 - 8 =
	// -1, and -7.5 - 2 * floor(-3.75) = 0.5. ATAN2 gives degrees, so (1, 1) is 45.
	const Row rows[] = {
	    {"ADDF_RR", 1.5, 2.25, 3.75}, {"SUBF_RR", 1.5, 2.25, -0.75},  {"MULF_RR", 1.5, -2.0, -3.0},
	    {"DIVF_RR", 1.0, 4.0, 0.25},  {"MODF_RR", 7.0, -2.0, -1.0},   {"MODF_RR", -7.5, 2.0, 0.5},
	    {"MODF_RR", 7.5, 2.0, 1.5},   {"POWF_RR", 2.0, 10.0, 1024.0}, {"MINF_RR", 1.0, 2.0, 1.0},
	    {"MAXF_RR", 1.0, 2.0, 2.0},   {"ATAN2", 1.0, 1.0, 45.0},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + " " + r.Op + " " + std::to_string(r.X) + " " +
			             std::to_string(r.Y));
			std::string op = r.Op;
			EXPECT_DOUBLE_EQ(RunFloat(e, FloatProgram(op + " 2 0 1; RET 0x80 1 2"), Floats({r.X, r.Y})),
			                 r.Expect);
			// ATAN2 has no _RR ending, so the cut leaves ATA; neither ATARK nor ATAKR is found and
			// the constant forms are skipped for it.
			std::string base = op.substr(0, op.size() - 2);
			if (VMFindOpcode((base + "RK").c_str()) >= 0)
			{
				EXPECT_DOUBLE_EQ(
				    RunFloat(e, FloatProgram(base + "RK 2 0 0; RET 0x80 1 2", {r.Y}), Floats({r.X, 0})),
				    r.Expect);
			}
			if (VMFindOpcode((base + "KR").c_str()) >= 0)
			{
				EXPECT_DOUBLE_EQ(
				    RunFloat(e, FloatProgram(base + "KR 2 0 1; RET 0x80 1 2", {r.X}), Floats({0, r.Y})),
				    r.Expect);
			}
		}
		// MINF/MAXF pick the second operand when the comparison fails, so NaN is not symmetric.
		EXPECT_TRUE(std::isnan(RunFloat(e, FloatProgram("MINF_RR 2 0 1; RET 0x80 1 2"), Floats({1.0, NAN}))));
		// NaN < 1.0 is false, so the second operand, 1.0, is the result. With the operands swapped
		// the comparison fails too and the NaN comes through.
		EXPECT_EQ(RunFloat(e, FloatProgram("MINF_RR 2 0 1; RET 0x80 1 2"), Floats({NAN, 1.0})), 1.0);
		// FLOP 0 and 1 work on the sign bit.
		EXPECT_TRUE(std::signbit(RunFloat(e, FloatProgram("FLOP 2 0 1; RET 0x80 1 2"), Floats({0.0, 0}))));
		// The sign is tested with signbit because 0.0 == -0.0 holds, so a plain comparison could
		// not tell whether the operation did anything.
		EXPECT_FALSE(std::signbit(RunFloat(e, FloatProgram("FLOP 2 0 0; RET 0x80 1 2"), Floats({-0.0, 0}))));
		// A NaN divisor is not a division by zero.
		EXPECT_TRUE(std::isnan(RunFloat(e, FloatProgram("DIVF_RR 2 0 1; RET 0x80 1 2"), Floats({1.0, NAN}))));
	}
}

TEST_F(InterpreterTest, FloatComparesWithApproximation)
{
	struct Row
	{
		const char *Op;
		int Flags;
		double X, Y;
		int Expect;
	};
	// The tolerance is about 0.0000153. 1.0 and 1.00001 differ by less, so they count as equal and
	// approximate < is false; 1.0001 lies outside it, so they are unequal and < is true.
	// Approximate < asks whether x - y is below minus the tolerance. NaN compares false in the
	// exact forms.
	const Row rows[] = {
	    {"EQF_R", 0, 1.0, 1.00001, 0},
	    {"EQF_R", CMP_APPROX, 1.0, 1.00001, 1},
	    {"EQF_R", CMP_APPROX, 1.0, 1.0001, 0},
	    {"LTF_RR", 0, 1.0, 1.00001, 1},
	    {"LTF_RR", CMP_APPROX, 1.0, 1.00001, 0},
	    {"LTF_RR", CMP_APPROX, 1.0, 1.0001, 1},
	    {"LEF_RR", 0, 1.0, 1.0, 1},
	    // The approximate <= uses the negative epsilon too, so equal values are not <=.
	    {"LEF_RR", CMP_APPROX, 1.0, 1.0, 0},
	    {"LEF_RR", CMP_APPROX, 1.0, 1.0001, 1},
	    {"EQF_R", 0, NAN, NAN, 0},
	    {"LTF_RR", 0, NAN, 1.0, 0},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + " " + r.Op + " flags " + std::to_string(r.Flags));
			std::string op = r.Op;
			// Bit 0 asks for a jump on a true result, and CMP_APPROX is added to the same A
			// operand.
			std::string a = std::to_string(1 | r.Flags);
			EXPECT_EQ(RunInt(e, FloatProgram(Branch(op + " " + a + " 0 1")), Floats({r.X, r.Y})), r.Expect);
			std::string base = op.substr(0, op.find('_'));
			std::string rk = base + (base == "EQF" ? "_K" : "_RK");
			EXPECT_EQ(RunInt(e, FloatProgram(Branch(rk + " " + a + " 0 0"), {r.Y}), Floats({r.X, 0})),
			          r.Expect);
			if (base != "EQF")
			{
				EXPECT_EQ(
				    RunInt(e, FloatProgram(Branch(base + "_KR " + a + " 0 1"), {r.X}), Floats({0, r.Y})),
				    r.Expect);
			}
		}
	}
	// The value is 2 to the power -16, which a double holds exactly, so an exact comparison is
	// right here.
	EXPECT_EQ(VM_EPSILON, 1.52587890625e-05);
}

// ---- vectors ----

TEST_F(InterpreterTest, VectorOps)
{
	VMTestProgram p;
	// Eight float arguments put 1 to 8 into f0 to f7. The rows use these as their vectors and
	// write to f8 and up unless overlap is what they test.
	p.ArgTypes = {REGT_FLOAT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT,
	              REGT_FLOAT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT};
	const std::vector<VMValue> args = Floats({1, 2, 3, 4, 5, 6, 7, 8});
	struct Row
	{
		const char *Text;
		std::vector<double> Expect; // f8.. as returned by a vector result
	};
	// Operands name the first register of a vector: LENV2 8 2 reads f2 and f3, (3, 4), and gives
	// 5. In ADDV3_RR 1 0 1 the target overlaps both sources: (1, 2, 3) + (2, 3, 4) = (3, 5, 7).
	// Writing f1 before reading the rest would make the second component 3 + 3 = 6. Quaternions
	// keep w in the last register, so the last row loads i = (1, 0, 0, 0) and j = (0, 1, 0, 0).
	const Row rows[] = {
	    {"ADDV3_RR 8 0 4; RET 0x80 17 8", {6, 8, 10}},
	    {"SUBV2_RR 8 4 0; RET 0x80 9 8", {4, 4}},
	    {"NEGV4 8 0; RET 0x80 65 8", {-1, -2, -3, -4}},
	    {"DOTV3_RR 8 0 4; RET 0x80 1 8", {1 * 5 + 2 * 6 + 3 * 7}},
	    {"DOTV4_RR 8 0 4; RET 0x80 1 8", {1 * 5 + 2 * 6 + 3 * 7 + 4 * 8}},
	    {"CROSSV_RR 8 0 4; RET 0x80 17 8", {2 * 7 - 3 * 6, 3 * 5 - 1 * 7, 1 * 6 - 2 * 5}},
	    {"MULVF3_RR 8 0 7; RET 0x80 17 8", {8, 16, 24}},
	    {"DIVVF2_RR 8 0 7; RET 0x80 9 8", {0.125, 0.25}},
	    {"LENV2 8 2; RET 0x80 1 8", {5}},
	    {"LENV3 8 0; RET 0x80 1 8", {std::sqrt(14.0)}},
	    // Overlapping source and destination: all components are read first.
	    {"ADDV3_RR 1 0 1; RET 0x80 17 1", {3, 5, 7}},
	    {"MOVEV3 1 0; RET 0x80 17 1", {1, 2, 3}},
	    // Quaternions: i * j = k; rotating (1,0,0) by 90 degrees about z gives (0,1,0).
	    {"LKF 8 0; LKF 9 1; LKF 10 1; LKF 11 1; LKF 12 1; LKF 13 0; LKF 14 1; LKF 15 1; MULQQ_RR 0 8 12; RET "
	     "0x80 65 0",
	     {0, 0, 1, 0}},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + ": " + r.Text);
			p.Text = r.Text;
			p.KonstF = {1.0, 0.0};
			VMScriptFunction *f = VMTestBuild(p, e.Entry);
			double out[4] = {-1, -1, -1, -1};
			VMReturn ret(out);
			// A VMReturn made from a double pointer stands for one float. The type has to be
			// widened to the one in the program's final RET, read here from operand B of the last
			// instruction, because the checked engine asserts that the two are equal.
			ret.RegType = VM_UBYTE(VMAsmText(r.Text).back().b);
			VMValue argv[8];
			std::copy(args.begin(), args.end(), argv);
			// A vector fills one result slot, so the count is 1 however many components it has.
			EXPECT_EQ(VMCall(f, argv, 8, &ret, 1), 1);
			for (size_t i = 0; i < r.Expect.size(); i++)
			{
				EXPECT_DOUBLE_EQ(out[i], r.Expect[i]) << "component " << i;
			}
		}
		// Rotation: q = (0, 0, sin 45, cos 45), v = (1, 0, 0).
		const double h = std::sqrt(0.5);
		p.Text = "LKF 8 0; LKF 9 0; LKF 10 1; LKF 11 1; LKF 12 2; LKF 13 0; LKF 14 0; MULQV3_RR 0 8 12; RET "
		         "0x80 17 0";
		// The LKF operands in the text are indexes into this list, so its order matters: 0 is 0.0,
		// 1 is h, 2 is 1.0. That puts q into f8 to f11 and v into f12 to f14.
		p.KonstF = {0.0, h, 1.0};
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		double out[3];
		VMReturn ret(out);
		ret.RegType = REGT_FLOAT | REGT_MULTIREG3;
		// The values don't matter: the program loads each register it reads. The array is there
		// because the program still declares eight arguments.
		VMValue argv[8];
		VMCall(f, argv, 8, &ret, 1);
		// h is a rounded square root, so the rotated vector is compared with a small tolerance
		// instead of exactly.
		EXPECT_NEAR(out[0], 0.0, 1e-15);
		EXPECT_NEAR(out[1], 1.0, 1e-15);
		EXPECT_NEAR(out[2], 0.0, 1e-15);
	}
}

TEST_F(InterpreterTest, VectorCompares)
{
	VMTestProgram p;
	p.ArgTypes = {REGT_FLOAT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT};
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		p.Text = Branch("EQV2_R 1 0 2");
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 1, 2})), 1);
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 1, 2.00001})), 0);
		// 33 is 32 + 1, the approximate flag plus the expected-outcome bit. The difference of
		// 0.00001 is inside the tolerance, and 0.001 in the next call is not.
		p.Text = Branch("EQV2_R 33 0 2");
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 1, 2.00001})), 1);
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 1.001, 2})), 0);
		p.Text = Branch("EQV3_K 1 0 0");
		p.KonstF = {1, 2, 3};
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 3, 0})), 1);
		EXPECT_EQ(RunInt(e, p, Floats({1, 2, 4, 0})), 0);
		p.KonstF.clear();
	}
}

// ---- strings ----

TEST_F(InterpreterTest, StringOps)
{
	VMTestProgram p;
	// The programs refer to these by index. "abc" and "ABC" differ in case alone, and "abd" sorts
	// after "abc".
	p.KonstS = {"abc", "ABC", "abd"};
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		p.Text = "LKS 0 0; LKS 1 1; CONCAT 2 0 1; RET 0x80 2 2";
		EXPECT_STREQ(RunString(e, p, {}).GetText(), "abcABC");
		p.Text = "LKS 0 0; LKS 1 2; CONCAT 0 0 1; LENS 3 0; RET 0x80 0 3";
		EXPECT_EQ(RunInt(e, p, {}), 6);
		// CMPS: A = 0x21 compares ignoring case; B and C from the constant pool with 8 and 16.
		p.Text = Branch("CMPS 0x39 0 1");
		EXPECT_EQ(RunInt(e, p, {}), 1);
		// 0x19 is 0x39 without the 0x20 bit, so the same two constants are now compared with case
		// and differ.
		p.Text = Branch("CMPS 0x19 0 1");
		EXPECT_EQ(RunInt(e, p, {}), 0);
		p.Text = "LKS 0 0; LKS 1 1;" + Branch("CMPS 0x21 0 1");
		EXPECT_EQ(RunInt(e, p, {}), 1);
		// The bits next to the lowest choose the method: 0 for equal, 2 for less, 4 for less or
		// equal. 0x1B is 16 + 8 + 2 + 1, and 0x1D below is 16 + 8 + 4 + 1.
		p.Text = Branch("CMPS 0x1B 0 2"); // abc < abd
		EXPECT_EQ(RunInt(e, p, {}), 1);
		p.Text = Branch("CMPS 0x1B 2 0");
		EXPECT_EQ(RunInt(e, p, {}), 0);
		p.Text = Branch("CMPS 0x1D 0 0"); // abc <= abc
		EXPECT_EQ(RunInt(e, p, {}), 1);
		// MOVES must give s1 its own value: s0 is reloaded afterwards, and s1 still has to read
		// "abc".
		p.Text = "LKS 0 0; MOVES 1 0; LKS 0 1; RET 0x80 2 1";
		EXPECT_STREQ(RunString(e, p, {}).GetText(), "abc");
		// A string result straight from the constant pool.
		p.Text = "RET 0x80 6 2";
		// Type 6 is the string type 2 plus 4 for a constant, so the last operand is an index into
		// KonstS and not a register.
		EXPECT_STREQ(RunString(e, p, {}).GetText(), "abd");
	}
}

// ---- memory ----

struct TestMemory
{
	// The negative values show whether a load extends the sign: the byte -2 reads as 254 through
	// LBU, and the half word -3 as 65533 through LHU.
	int8_t Byte = -2;
	// Bits 0 and 2 are set, so LBIT with mask 4 gives 1 and with mask 2 gives 0.
	uint8_t Bits = 0x05;
	int16_t Half = -3;
	int32_t Word = 123456;
	float Single = 1.5f;
	double Double = 2.25;
	double Vec[3] = {1, 2, 3};
	float FVec[3] = {4, 5, 6};
	FString Str = "hello";
	const char *CStr = "text";
	const char *NullCStr = nullptr;
	void *Ptr = nullptr;
};

TEST_F(InterpreterTest, LoadsAndStores)
{
	TestMemory mem;
	VMTestProgram p;
	p.ArgTypes = {REGT_POINTER};
	// Loads and stores address memory as the pointer in a0 plus one of these offsets, chosen by
	// index. The programs below use the positions 0 to 10 as numbers, so a new entry must not go
	// in between.
	p.KonstD = {int(offsetof(TestMemory, Byte)),   int(offsetof(TestMemory, Half)),
	            int(offsetof(TestMemory, Word)),   int(offsetof(TestMemory, Single)),
	            int(offsetof(TestMemory, Double)), int(offsetof(TestMemory, Vec)),
	            int(offsetof(TestMemory, FVec)),   int(offsetof(TestMemory, Str)),
	            int(offsetof(TestMemory, CStr)),   int(offsetof(TestMemory, NullCStr)),
	            int(offsetof(TestMemory, Ptr))};
	std::vector<VMValue> args = {VMValue(static_cast<void *>(&mem))};
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		p.Text = "LB 0 0 0; RET 0x80 0 0";
		EXPECT_EQ(RunInt(e, p, args), -2);
		p.Text = "LBU 0 0 0; RET 0x80 0 0";
		EXPECT_EQ(RunInt(e, p, args), 254);
		p.Text = "LH 0 0 1; RET 0x80 0 0";
		EXPECT_EQ(RunInt(e, p, args), -3);
		p.Text = "LHU 0 0 1; RET 0x80 0 0";
		EXPECT_EQ(RunInt(e, p, args), 65533);
		// LK puts offset 2 of the list into d1, and LW_R adds that register where LW would add a
		// constant.
		p.Text = "LK 1 2; LW_R 0 0 1; RET 0x80 0 0"; // offset from a register
		EXPECT_EQ(RunInt(e, p, args), 123456);
		p.Text = "LSP 0 0 3; RET 0x80 1 0";
		EXPECT_EQ(RunFloat(e, p, args), 1.5);
		p.Text = "LDP 0 0 4; RET 0x80 1 0";
		EXPECT_EQ(RunFloat(e, p, args), 2.25);
		p.Text = "LV3 0 0 5; ADDF_RR 0 0 1; ADDF_RR 0 0 2; RET 0x80 1 0";
		EXPECT_EQ(RunFloat(e, p, args), 6.0);
		p.Text = "LFV3 0 0 6; ADDF_RR 0 0 1; ADDF_RR 0 0 2; RET 0x80 1 0";
		EXPECT_EQ(RunFloat(e, p, args), 15.0);
		p.Text = "LS 0 0 7; RET 0x80 2 0";
		EXPECT_STREQ(RunString(e, p, args).GetText(), "hello");
		p.Text = "LCS 0 0 8; RET 0x80 2 0";
		EXPECT_STREQ(RunString(e, p, args).GetText(), "text");
		p.Text = "LCS 0 0 9; RET 0x80 2 0";
		// A null C string loads as an empty string and does not abort.
		EXPECT_STREQ(RunString(e, p, args).GetText(), "");
		// LBIT and SBIT take a bit mask in the place where other loads and stores take an offset.
		// The address of Bits is therefore made first with ADDA_RK from a twelfth entry, index 11.
		p.KonstD.push_back(0);
		p.Text = "ADDA_RK 1 0 11; LBIT 0 1 4; RET 0x80 0 0";
		p.KonstD.back() = int(offsetof(TestMemory, Bits));
		EXPECT_EQ(RunInt(e, p, args), 1);
		p.Text = "ADDA_RK 1 0 11; LBIT 0 1 2; RET 0x80 0 0";
		EXPECT_EQ(RunInt(e, p, args), 0);

		// Stores, then read back natively.
		p.Text = "LI 0 -1; SB 0 0 0; LI 0 0x1234; SH 0 0 1; LI 0 77; SW 0 0 2; RETI 0x80 0";
		RunInt(e, p, args);
		EXPECT_EQ(mem.Byte, -1);
		EXPECT_EQ(mem.Half, 0x1234);
		EXPECT_EQ(mem.Word, 77);
		// SSP narrows 0.1 to a float and SDP keeps the double, which is why the checks compare
		// with 0.1f and 0.1. LKF 1 and 2 complete the vector (0.1, 7, 8) that SV3 and SFV3 store.
		p.Text = "LKF 0 0; SSP 0 0 3; SDP 0 0 4; LKF 1 1; LKF 2 2; SV3 0 0 5; SFV3 0 0 6; RETI 0x80 0";
		p.KonstF = {0.1, 7.0, 8.0};
		RunInt(e, p, args);
		EXPECT_EQ(mem.Single, 0.1f);
		EXPECT_EQ(mem.Double, 0.1);
		EXPECT_EQ(mem.Vec[2], 8.0);
		EXPECT_EQ(mem.FVec[0], 0.1f);
		EXPECT_EQ(mem.FVec[1], 7.0f);
		p.Text = "LKS 0 0; SS 0 0 7; SP 0 0 10; RETI 0x80 0";
		p.KonstS = {"stored"};
		RunInt(e, p, args);
		EXPECT_STREQ(mem.Str.GetText(), "stored");
		EXPECT_EQ(mem.Ptr, &mem);
		// SBIT sets the masked bit when the register is 1 and clears it when it is 0: 0x05 with
		// 0x80 set is 0x85, and with 0x01 cleared 0x84. The other bits stay.
		p.Text = "ADDA_RK 1 0 11; LI 0 1; SBIT 1 0 0x80; LI 0 0; SBIT 1 0 0x01; RETI 0x80 0";
		RunInt(e, p, args);
		EXPECT_EQ(mem.Bits, 0x84);
		// The second engine must start from the same memory and pools. In particular the extra
		// offset has to go, so that the next push lands on index 11 again.
		mem = TestMemory();
		p.KonstF.clear();
		p.KonstS.clear();
		p.KonstD.pop_back();
	}
}

TEST_F(InterpreterTest, PointerArithmetic)
{
	char buffer[64];
	VMTestProgram p;
	p.ArgTypes = {REGT_POINTER, REGT_POINTER};
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		p.Text = "LI 0 40; ADDA_RR 2 0 0; SUBA 1 2 0; RET 0x80 0 1";
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(buffer)), VMValue(nullptr)}), 40);
		// A null base stays null whatever the offset.
		p.Text = "LI 0 40; ADDA_RR 2 1 0;" + Branch("EQA_R 1 2 1");
		// a2 is the null a1 plus 40. The compare with a1 succeeds, which shows that the offset was
		// not added.
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(buffer)), VMValue(nullptr)}), 1);
		p.Text = Branch("EQA_K 1 0 0");
		p.KonstA = {buffer};
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(buffer)), VMValue(nullptr)}), 1);
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(buffer + 1)), VMValue(nullptr)}), 0);
		p.KonstA.clear();
	}
}

// ---- aborts ----

TEST_F(InterpreterTest, AbortTexts)
{
	struct Row
	{
		const char *Text;
		int X, Y;
		const char *Message;
		int Line;
	};
	const Row rows[] = {
	    {"DIV_RR 2 0 1; RET 0x80 0 2", 1, 0, "VM execution aborted: division by zero.\n", 1},
	    {"NOP; MOD_RK 2 0 1; RET 0x80 0 2", 1, 0, "VM execution aborted: division by zero.\n", 2},
	    {"DIVU_KR 2 0 1; RET 0x80 0 2", 1, 0, "VM execution aborted: division by zero.\n", 1},
	    {"MODU_RR 2 0 1; RET 0x80 0 2", 1, 0, "VM execution aborted: division by zero.\n", 1},
	    {"LW 2 0 0; RET 0x80 0 2", 0, 0, "VM execution aborted: tried to read from address zero.\n", 1},
	    {"SW 0 0 0; RETI 0x80 0", 0, 0, "VM execution aborted: tried to write to address zero.\n", 1},
	    {"NULLCHECK 0; RETI 0x80 0", 0, 0, "VM execution aborted: tried to write to address zero.\n", 1},
	    {"CLSS 1 0; RETI 0x80 0", 0, 0, "VM execution aborted: tried to read from address zero.\n", 1},
	    {"BOUND_R 0 1; RETI 0x80 0", 5, 5,
	     "VM execution aborted: array access out of bounds. Size = 5, current index = 5\n\n", 1},
	    {"BOUND_R 0 1; RETI 0x80 0", -1, 0,
	     "VM execution aborted: array access out of bounds. Negative current index = -1\n\n", 1},
	    {"BOUND 0 3; RETI 0x80 0", -2, 0,
	     "VM execution aborted: array access out of bounds. Negative current index = -2\n\n", 1},
	    {"BOUND_K 0 0; RETI 0x80 0", 7, 0,
	     "VM execution aborted: array access out of bounds. Size = 7, current index = 7\n\n", 1},
	    {"NOP; NOP; THROW 2 4", 0, 0, "VM execution aborted: array access out of bounds.\n", 3},
	    {"THROW 2 9", 0, 0, "VM execution aborted: Unknown reason 9\n", 1},
	};
	for (const Engine &e : Engines)
	{
		for (const Row &r : rows)
		{
			SCOPED_TRACE(std::string(e.Name) + ": " + r.Text);
			VMTestProgram p;
			p.Text = r.Text;
			// Constant 0 is the size for BOUND_K and the dividend for DIVU_KR; constant 1 is the
			// zero divisor of MOD_RK. LW and SW use constant 0 as their offset too, so the null
			// test must look at the base pointer: the sum would be 7, not zero.
			p.KonstD = {7, 0};
			p.ArgTypes = {REGT_INT, REGT_INT, REGT_POINTER};
			std::string out = RunAbort(e, p, {VMValue(r.X), VMValue(r.Y), VMValue(nullptr)});
			std::string expect = std::string(r.Message) + "|Called from Test.Func at test.ks, line " +
			                     std::to_string(r.Line) + "\n";
			// A search instead of an equality, because the printed text has a prefix before the
			// message.
			EXPECT_NE(out.find(expect), std::string::npos) << out;
		}
	}
	// In-bounds indexes pass, including the last one.
	for (const Engine &e : Engines)
	{
		VMTestProgram p = IntProgram("BOUND_R 0 1; BOUND 0 5; RETI 0x80 1");
		EXPECT_EQ(RunInt(e, p, Ints({4, 5})), 1);
		EXPECT_EQ(RunInt(e, p, Ints({0, 5})), 1);
	}
}

TEST_F(InterpreterTest, FloatDivisionByZeroAborts)
{
	for (const Engine &e : Engines)
	{
		for (const char *op : {"DIVF_RR", "MODF_RR"})
		{
			SCOPED_TRACE(std::string(e.Name) + " " + op);
			// -0.0 compares equal to 0.0, so both signs must count as a zero divisor.
			for (double zero : {0.0, -0.0})
			{
				std::string out =
				    RunAbort(e, FloatProgram(std::string(op) + " 2 0 1; RET 0x80 1 2"), Floats({5.0, zero}));
				EXPECT_NE(out.find("VM execution aborted: division by zero.\n"), std::string::npos) << out;
			}
		}
	}
}

TEST_F(InterpreterTest, RegistersWrittenBeforeAnAbortKeepTheirValues)
{
	int target = 0;
	for (const Engine &e : Engines)
	{
		// Reset for each engine, or the 9 stored by the first would hide a missing store in the
		// second.
		target = 0;
		VMTestProgram p;
		p.ArgTypes = {REGT_POINTER, REGT_INT};
		p.Text = "LI 1 9; SW 0 1 0; DIV_RR 1 1 0; RETI 0x80 0";
		p.KonstD = {0};
		// d0 is 0: the store happens, then the division aborts.
		std::string out = RunAbort(e, p, {VMValue(static_cast<void *>(&target)), VMValue(0)});
		EXPECT_NE(out.find("division by zero."), std::string::npos);
		EXPECT_EQ(target, 9);
	}
}

TEST_F(InterpreterTest, AddressOfVectorArgumentIsRefused)
{
	for (const Engine &e : Engines)
	{
		// Each value is the address-of bit 0x20 plus the float type 1 plus one vector size bit:
		// 0x08, 0x10 or 0x40. The refusal is a CRecoverableError, caught here by that type, and
		// not the abort exception RunAbort handles.
		for (int type : {0x29, 0x31, 0x61})
		{
			VMTestProgram p;
			p.Text = "PARAM " + std::to_string(type) + " 0; RETI 0x80 0";
			VMScriptFunction *f = VMTestBuild(p, e.Entry);
			try
			{
				VMCall(f, nullptr, 0, nullptr, 0);
				ADD_FAILURE() << "no error for type " << type;
			}
			catch (CRecoverableError &err)
			{
				EXPECT_STREQ(err.what(), "REGT_ADDROF not implemented for vectors\n");
			}
		}
	}
}

// ---- returns ----

TEST_F(InterpreterTest, ReturnIndexesAndCounts)
{
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.Text = "LI 0 42; RET 0x83 0 0";
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		int r[5] = {-1, -1, -1, -1, -1};
		VMReturn rets[5] = {&r[0], &r[1], &r[2], &r[3], &r[4]};
		// In RET 0x83 the high bit marks the last result and the low bits are its index, 3. With
		// two slots offered that index does not fit: nothing is written, yet the count is 2. With
		// five slots the count is 3 + 1 = 4, and the slots before it stay as they were.
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 2), 2);
		EXPECT_EQ(r[0], -1);
		EXPECT_EQ(r[1], -1);
		EXPECT_EQ(r[3], -1);
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 5), 4);
		EXPECT_EQ(r[3], 42);

		// Several results, the last one final; a nil return ends at once with 0 results.
		p.Text = "LI 0 1; LI 1 2; RET 0 0 0; RETI 1 -5; RET 0x82 0 1";
		// Results 0 and 1 are written without the 0x80 bit, so execution goes on to the next
		// instruction; RET 0x82 writes result 2 and ends the call.
		f = VMTestBuild(p, e.Entry);
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 3), 3);
		EXPECT_EQ(r[0], 1);
		EXPECT_EQ(r[1], -5);
		EXPECT_EQ(r[2], 2);
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 0), 0);

		p.Text = "LI 0 1; RET 0 0x80 0; RETI 0x80 3";
		f = VMTestBuild(p, e.Entry);
		r[0] = -1;
		// Type 0x80 in operand B is the nil return. It ends the function although A lacks the
		// final bit, so the RETI after it does not run and the slot stays untouched.
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 1), 0);
		EXPECT_EQ(r[0], -1);
	}
}

// ---- calls ----

namespace
{

	// Follows the rule for native functions: write no more results than the caller offers and
	// return how many were written. ScriptToNativeWithTwoResults calls it both for two results and
	// for the sum alone.
	int NativeSumProduct(VMValue *param, int numparam, VMReturn *ret, int numret)
	{
		EXPECT_EQ(numparam, 2);
		const int x = param[0].i, y = param[1].i;
		if (numret > 0)
		{
			ret[0].SetInt(x + y);
		}
		if (numret > 1)
		{
			ret[1].SetInt(x * y);
		}
		return numret < 2 ? numret : 2;
	}

	int NativeAbort(VMValue *, int, VMReturn *, int)
	{
		ThrowAbortException(X_OTHER, "native says no");
	}

	// Reads every kind of argument slot the PARAM forms produce.
	int NativeArgs(VMValue *param, int numparam, VMReturn *ret, int numret)
	{
		// Eight PARAM instructions make nine slots, because a two-component vector takes one slot
		// per component.
		EXPECT_EQ(numparam, 9);
		FString text;
		text.Format("%d %d %g %g %g %s %s %d %d", param[0].i, param[1].i, param[2].f, param[3].f, param[4].f,
		            param[5].sp->GetText(), param[6].sp->GetText(), param[7].a == nullptr,
		            *static_cast<int *>(param[8].a));
		*static_cast<int *>(param[8].a) = 99; // writes through the address-of argument
		if (numret > 0)
		{
			ret[0].SetString(text);
		}
		return numret > 0 ? 1 : 0;
	}

	VMNativeFunction *MakeNative(VMNativeCallFunc routine, const char *name)
	{
		VMNativeFunction *n = new VMNativeFunction(routine, FName(name));
		n->VarFlags |= 8; // native
		// This is the name the abort trace prints for a native frame, which has no source file or
		// line.
		n->PrintableName = name;
		return n;
	}

	VMTestProgram FibProgram()
	{
		VMTestProgram p;
		p.Name = "Test.Fib";
		p.ArgTypes = {REGT_INT};
		// The compare jumps when d0 < 2, and JMP 10 lands on the last RET, which returns n itself.
		// Otherwise fib(n - 1) goes to d3 and fib(n - 2) to d4. This works because each call has
		// registers of its own: d0 and d3 are still intact after the nested calls.
		p.Text = "LI 1 2;"
		         "LT_RR 1 0 1;" // n < 2: return n
		         "JMP 10;"
		         "ADDI 2 0 -1;"
		         "PARAM 0 2;"
		         "CALL_K 0 1 1;"
		         "RESULT 0 0 3;"
		         "ADDI 2 0 -2;"
		         "PARAM 0 2;"
		         "CALL_K 0 1 1;"
		         "RESULT 0 0 4;"
		         "ADD_RR 3 3 4;"
		         "RET 0x80 0 3;"
		         "RET 0x80 0 0";
		// Placeholder for the function's own address, which is not known until it is built. The
		// caller must fill in AddressConstants[0] before the first call, as CALL_K 0 takes its
		// target from there.
		p.KonstA = {nullptr};
		return p;
	}

} // namespace

TEST_F(InterpreterTest, ScriptToScriptRecursion)
{
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMScriptFunction *fib = VMTestBuild(FibProgram(), e.Entry);
		fib->AddressConstants[0] = fib;
		for (auto [n, expect] :
		     std::vector<std::pair<int, int>>{{0, 0}, {1, 1}, {2, 1}, {10, 55}, {20, 6765}})
		{
			int result = -1;
			VMReturn ret(&result);
			VMValue arg(n);
			EXPECT_EQ(VMCall(fib, &arg, 1, &ret, 1), 1);
			EXPECT_EQ(result, expect) << "fib(" << n << ")";
		}
		// The thread's frame stack is empty again.
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	}
}

TEST_F(InterpreterTest, ScriptToNativeWithTwoResults)
{
	VMNativeFunction *native = MakeNative(NativeSumProduct, "Test.SumProduct");
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		// The RESULT instructions after a CALL are its data: they say which registers receive the
		// results, in order, and the call reads them and continues behind them. Here d2 = 6 + 7
		// and d3 = 6 * 7.
		VMTestProgram p = IntProgram(
		    "PARAM 0 0; PARAM 0 1; CALL_K 0 2 2; RESULT 0 0 2; RESULT 0 0 3; SUB_RR 4 2 3; RET 0x80 0 4");
		p.KonstA = {native};
		EXPECT_EQ(RunInt(e, p, Ints({6, 7})), 13 - 42);
		// Through a register instead of a constant, with immediate and constant arguments.
		p.Text = "LKP 0 0; PARAMI -3; PARAM 4 0; CALL 0 2 1; RESULT 0 0 2; RET 0x80 0 2";
		// PARAMI passes -3 from the instruction itself and PARAM 4 passes constant 0, so the sum
		// is -3 + 10 = 7. The count of 1 in this CALL asks for the sum alone.
		p.KonstD = {10};
		EXPECT_EQ(RunInt(e, p, Ints({0, 0})), 7);
	}
}

TEST_F(InterpreterTest, ParamForms)
{
	VMNativeFunction *native = MakeNative(NativeArgs, "Test.Args");
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.Text =
		    "LI 0 5; LKF 0 0; LKF 1 1; LKS 0 0; LI 1 4;"
		    "PARAM 0 0; PARAM 4 0; PARAM 1 0; PARAM 9 0; PARAM 2 0; PARAM 6 1; PARAM 0x80 0; PARAM 0x20 1;"
		    "CALL_K 0 9 1; RESULT 0 2 0; CAST 3 1 1; CONCAT 0 0 3; RET 0x80 2 0";
		p.KonstD = {11};
		p.KonstF = {1.5, 2.5};
		p.KonstS = {"reg", "konst"};
		p.KonstA = {native};
		FString out = RunString(e, p, {});
		// The native prints d1 as 4 through its address and then writes 99 there. The script turns
		// d1 into text after the call and appends it, so the ending 499 is "4" followed by "99"
		// and proves that the write reached the caller's register.
		EXPECT_STREQ(out.GetText(), "5 11 1.5 1.5 2.5 reg konst 1 499");
	}
}

TEST_F(InterpreterTest, MultipleResultsFromScript)
{
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram callee;
		callee.Name = "Test.Pair";
		callee.ArgTypes = {REGT_INT};
		// Returns n + 1, "two" and 0.5 as results 0, 1 and 2, one of each register type, with the
		// 0x80 bit on the last.
		callee.Text = "ADDI 1 0 1; LKS 0 0; LKF 0 0; RET 0 0 1; RET 1 2 0; RET 0x82 1 0";
		callee.KonstS = {"two"};
		callee.KonstF = {0.5};
		VMScriptFunction *pair = VMTestBuild(callee, e.Entry);
		VMTestProgram p;
		// The RESULT lines send the three results to d5, s3 and f2. Doubling s3 gives "twotwo",
		// whose length 6 is added to the 42 in d5, so the first result is 48.
		p.Text = "LI 0 41; PARAM 0 0; CALL_K 0 1 3; RESULT 0 0 5; RESULT 0 2 3; RESULT 0 1 2; CONCAT 3 3 3;"
		         "LENS 6 3; ADD_RR 5 5 6; CAST 7 2 4; RET 0 0 5; RET 0x81 2 3";
		p.KonstA = {pair};
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		int i = 0;
		FString s;
		VMReturn rets[2] = {&i, &s};
		EXPECT_EQ(VMCall(f, nullptr, 0, rets, 2), 2);
		EXPECT_EQ(i, 42 + 6);
		EXPECT_STREQ(s.GetText(), "twotwo");
	}
}

TEST_F(InterpreterTest, AbortThroughNativeAndScriptFrames)
{
	VMNativeFunction *native = MakeNative(NativeAbort, "Test.NativeAbort");
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram inner;
		inner.Name = "Test.Inner";
		inner.Text = "NOP; CALL_K 0 0 0; RETI 0x80 0";
		inner.KonstA = {native};
		VMScriptFunction *innerf = VMTestBuild(inner, e.Entry);
		VMTestProgram outer;
		outer.Text = "CALL_K 0 0 0; RETI 0x80 0";
		outer.KonstA = {innerf};
		std::string out = RunAbort(e, outer, {});
		EXPECT_EQ(
		    out, std::string("\034G") +
		             "VM execution aborted: native says no\n|Called from Test.NativeAbort\n"
		             "Called from Test.Inner at test.ks, line 2\nCalled from Test.Func at test.ks, line 1\n");
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	}
}

namespace
{
	// Count(n) calls itself n times, one call deeper each time, and returns n.
	VMTestProgram CountProgram()
	{
		VMTestProgram p;
		p.Name = "Test.Count";
		p.ArgTypes = {REGT_INT};
		// JMP 6 lands on the last RET once d0 is below 1. Above that, each level adds 1 to the
		// result of the level under it, so a wrong or lost level changes the final number.
		p.Text = "LI 1 1;"
		         "LT_RR 1 0 1;" // n < 1: return n
		         "JMP 6;"
		         "ADDI 2 0 -1;"
		         "PARAM 0 2;"
		         "CALL_K 0 1 1;"
		         "RESULT 0 0 3;"
		         "ADDI 3 3 1;"
		         "RET 0x80 0 3;"
		         "RET 0x80 0 0";
		p.KonstA = {nullptr};
		return p;
	}

	// A script function calling a native that calls it again: a recursion the calls from script
	// code do not count.
	VMFunction *Reentered = nullptr;
	int NativeReenter(VMValue *, int, VMReturn *, int)
	{
		VMCall(Reentered, nullptr, 0, nullptr, 0);
		return 0;
	}
} // namespace

TEST_F(InterpreterTest, ARecursionAbortsAtTheSameCallDepthInEveryEngine)
{
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMScriptFunction *count = VMTestBuild(CountProgram(), e.Entry);
		count->AddressConstants[0] = count;
		// The engine's call of Count(n) is not counted, the n calls below it are.
		int result = -1;
		VMReturn ret(&result);
		// Count(n) makes n nested calls, so this argument reaches the limit exactly and must still
		// work; one more must be refused.
		VMValue deepest(VMMaxCallDepth);
		EXPECT_EQ(VMCall(count, &deepest, 1, &ret, 1), 1);
		EXPECT_EQ(result, VMMaxCallDepth);
		Printed.clear();
		VMValue tooDeep(VMMaxCallDepth + 1);
		try
		{
			VMCall(count, &tooDeep, 1, &ret, 1);
			ADD_FAILURE() << "no abort";
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
		}
		EXPECT_EQ(Printed,
		          "\034GVM execution aborted: Calls nest more than 10000 deep: the call of Test.Count "
		          "is refused.\n");
		// Every frame and count is undone: a deep recursion runs again.
		EXPECT_EQ(VMCallDepth, 0);
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
		// Runs the deepest permitted recursion again after the abort. Had the unwinding left part
		// of the depth counted, this call would now go over the limit.
		EXPECT_EQ(VMCall(count, &deepest, 1, &ret, 1), 1);
		EXPECT_EQ(result, VMMaxCallDepth);
	}
}

TEST_F(InterpreterTest, ARecursionThroughANativeAbortsBeforeTheMachineStackRunsOut)
{
	VMNativeFunction *native = MakeNative(NativeReenter, "Test.Reenter");
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.Name = "Test.Again";
		p.Text = "CALL_K 0 0 0; RETI 0x80 0";
		p.KonstA = {native};
		// The native finds its target through this global, so it must be set before the call. Each
		// round then passes from script to native to VMCall and uses more machine stack.
		Reentered = VMTestBuild(p, e.Entry);
		Printed.clear();
		try
		{
			VMCall(Reentered, nullptr, 0, nullptr, 0);
			ADD_FAILURE() << "no abort";
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
		}
		// The wording differs from the call-depth message, so this also shows that the stack check
		// is the one that stopped the recursion.
		EXPECT_EQ(Printed,
		          "\034GVM execution aborted: Calls nest too deep for the machine stack: the call of "
		          "Test.Again is refused.\n");
		EXPECT_EQ(VMCallDepth, 0);
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	}
}

// ---- the checked engine stops on broken code; the unchecked one does what it documents ----

namespace
{

	void RunChecked(const VMTestProgram &p)
	{
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		int r = 0;
		VMReturn ret(&r);
		VMCall(f, nullptr, 0, &ret, 1);
	}

} // namespace

TEST(CheckedEngineDeathTest, StopsOnBrokenCode)
{
	// In this style the death test starts the test program anew for the child process, so the
	// engine's state there does not depend on threads of the parent. The crash leaves the parent
	// process untouched.
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	struct Row
	{
		const char *Text;
		const char *Assertion; // regular expression
	};
	// The patterns match the text of the engine's own assertions, so rewording a condition there
	// means changing it here. MOVEV3 0 14 reads registers 14, 15 and 16, and the last of them is
	// the one that fails.
	const Row rows[] = {
	    {"LI 16 1; RETI 0x80 0", "\\(unsigned\\)\\(a\\) < f->NumRegD"},
	    {"MOVE 0 16; RETI 0x80 0", "\\(unsigned\\)\\(\\(pc\\[0\\]\\.b\\)\\) < f->NumRegD"},
	    {"MOVEV3 0 14; RETI 0x80 0", "\\(unsigned\\)\\(\\(pc\\[0\\]\\.b\\) ?\\+ ?2\\) < f->NumRegF"},
	    {"LK 0 5; RETI 0x80 0",
	     "sfunc != NULL && \\(unsigned\\)\\(\\(pc\\[0\\]\\.i16u\\)\\) < sfunc->NumKonstD"},
	    {"EQ_R 1 0 0; NOP; RETI 0x80 0", "pc\\[1\\]\\.op == OP_JMP"},
	    {"SLL_RI 0 0 32; RETI 0x80 0", "C <= 31"},
	    {"RESULT 0 0 0; RETI 0x80 0", "Assertion `0' failed"},
	    {"CMPS 0x7 0 0; JMP 0; RETI 0x80 0", "method == CMP_LE"},
	    {"PARAM 0 0; PARAM 0 0; RETI 0x80 0", "f->NumParam < sfunc->MaxParam"},
	    {"PARAM 0x13 0; RETI 0x80 0", "Assertion `0' failed"},
	    {"PARAM 17 0; RETI 0x80 0", "f->NumParam < sfunc->MaxParam - 2"},
	    {"CALL_K 0 1 0; RETI 0x80 0", "B <= f->NumParam"},
	    {"LFP 0; RETI 0x80 0", "sfunc->ExtraSpace > 0"},
	    {"CAST 0 0 21; RETI 0x80 0", "DoCast.*Assertion `0' failed"},
	    {"FLOP 0 0 24; RETI 0x80 0", "DoFLOP.*Assertion `0' failed"},
	    {"RET 0x80 1 0", "\\(regtype & ~REGT_KONST\\) == ret->RegType"},
	};
	for (const Row &r : rows)
	{
		SCOPED_TRACE(r.Text);
		VMTestProgram p;
		p.Text = r.Text;
		// With room for one argument the second PARAM already overflows, and the three-component
		// PARAM 17 cannot fit at all.
		p.MaxParam = 1;
		// Gives CALL_K an entry at index 0. The argument count is checked before the callee is
		// used, so null is enough.
		p.KonstA = {nullptr};
		EXPECT_DEATH(RunChecked(p), r.Assertion);
	}
	VMTestProgram p;
	p.Text = "LI 16 1; RETI 0x80 0";
	EXPECT_DEATH(RunChecked(p),
	             "src/framework/scriptruntime/vm/vmexec/internal/vmexec_body\\.h:[0-9]+: static int "
	             "VMExec_Checked::ExecScriptFunc\\(VMFrameStack\\*, VMReturn\\*, int\\): Assertion");
}

TEST(CheckedEngineDeathTest, CalleeResultCountMustMatch)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	VMTestProgram callee;
	// A nil return delivers 0 results while the caller's CALL_K asks for 1, which is the mismatch
	// the assertion reports.
	callee.Text = "RET 0x80 0x80 0";
	VMScriptFunction *c = VMTestBuild(callee, VMExec_Checked::Exec);
	VMTestProgram p;
	p.Text = "CALL_K 0 0 1; RESULT 0 0 0; RET 0x80 0 0";
	p.KonstA = {c};
	EXPECT_DEATH(
	    RunChecked(p),
	    "numret1 == C && \"Number of parameters returned differs from what was expected by the caller\"");
}

TEST_F(InterpreterTest, UncheckedEngineOnCodeTheBuilderNeverMakes)
{
	const Engine &e = Engines[0];
	// An executed RESULT is a NOP; CMPS method 6 compares as <=; an unknown PARAM type counts a slot.
	EXPECT_EQ(RunInt(e, IntProgram("RESULT 0 0 0; RETI 0x80 3"), Ints({0, 0})), 3);
	VMTestProgram p;
	p.KonstS = {"a"};
	// 0x1F is 16 + 8 + 6 + 1, so both operands are the constant "a". Equal strings satisfy <=, and
	// the branch is taken.
	p.Text = Branch("CMPS 0x1F 0 0");
	EXPECT_EQ(RunInt(e, p, {}), 1);
	VMNativeFunction *native = MakeNative(NativeSumProduct, "Test.SumProduct");
	p.Text = "PARAM 0x13 0; PARAMI 4; CALL_K 0 2 1; RESULT 0 0 0; RET 0x80 0 0";
	p.KonstA = {native};
	// The uncounted slot keeps the zero of the fresh frame: 0 + 4.
	EXPECT_EQ(RunInt(e, p, {}), 4);
	// An unknown cast kind does nothing; an unknown float function gives 0.
	p.Text = "LI 0 5; CAST 0 0 21; RET 0x80 0 0";
	EXPECT_EQ(RunInt(e, p, {}), 5);
	p.Text = "LKF 0 0; FLOP 0 0 30; RET 0x80 1 0";
	p.KonstF = {2.0};
	EXPECT_EQ(RunFloat(e, p, {}), 0.0);
}

// ---- random programs: both engines must agree ----

namespace
{

	// Straight-line integer and float arithmetic with forward branches, always well-formed: registers
	// within the counts, no division (its zero check is tested above), every compare followed by a
	// jump that lands inside the program.
	std::string RandomProgram(std::mt19937 &rng)
	{
		// The table sizes are repeated as plain numbers in the pick calls below; a new entry needs
		// its number raised as well, or it is not drawn.
		static const char *const intops[] = {"ADD_RR", "SUB_RR", "MUL_RR", "AND_RR",  "OR_RR",
		                                     "XOR_RR", "MIN_RR", "MAX_RR", "MINU_RR", "MAXU_RR",
		                                     "SLL_RR", "SRL_RR", "SRA_RR"};
		static const char *const intunary[] = {"ABS", "NEG", "NOT", "MOVE"};
		static const char *const fltops[] = {"ADDF_RR", "SUBF_RR", "MULF_RR", "MINF_RR", "MAXF_RR", "ATAN2"};
		static const char *const cmps[] = {"EQ_R", "LT_RR", "LE_RR", "LTU_RR", "LEU_RR"};
		static const char *const fcmps[] = {"EQF_R", "LTF_RR", "LEF_RR"};
		// Gives a number from 0 to n - 1; n must be positive.
		auto pick = [&](int n) { return int(rng() % unsigned(n)); };
		const int length = 20 + pick(40);
		std::vector<std::string> lines;
		while (int(lines.size()) < length)
		{
			const int remaining = length - int(lines.size());
			const std::string r1 = std::to_string(pick(8)), r2 = std::to_string(pick(8)),
			                  r3 = std::to_string(pick(8));
			switch (pick(9))
			{
			case 0:
			case 1:
				lines.push_back(std::string(intops[pick(13)]) + " " + r1 + " " + r2 + " " + r3);
				break;
			case 2:
				lines.push_back(std::string(intunary[pick(4)]) + " " + r1 + " " + r2);
				break;
			case 3:
				// The range is -128 to 127, which is what the signed 8-bit immediate of ADDI
				// holds.
				lines.push_back("ADDI " + r1 + " " + r2 + " " + std::to_string(pick(256) - 128));
				break;
			case 4:
				lines.push_back(std::string(fltops[pick(6)]) + " " + r1 + " " + r2 + " " + r3);
				break;
			case 5:
				lines.push_back("CAST " + r1 + " " + r2 + " " + (pick(2) ? "0" : "4"));
				break;
			case 6:
				lines.push_back("FLOP " + r1 + " " + r2 + " " + std::to_string(pick(NUM_FLOPS)));
				break;
			case 7:
			case 8:
				// A compare needs its JMP right after it and then a line to land on. Near the end
				// the case adds nothing and the loop draws again.
				if (remaining > 3)
				{
					const bool f = pick(2);
					const int flags = pick(2) | (f && pick(2) ? CMP_APPROX : 0);
					lines.push_back(std::string(f ? fcmps[pick(3)] : cmps[pick(5)]) + " " +
					                std::to_string(flags) + " " + r2 + " " + r3);
					// After this pair remaining - 2 lines are still to come, so the largest offset
					// reaches the last of them: with 4 remaining it is 0 or 1. Jumps go forward
					// and stay in front of the folding code, so the program ends and the fold
					// runs.
					lines.push_back("JMP " + std::to_string(pick(remaining - 2)));
				}
				break;
			}
		}
		// Fold every register into the results so that no difference goes unseen.
		std::string text;
		for (const std::string &l : lines)
		{
			text += l + ";";
		}
		for (int i = 1; i < 8; i++)
		{
			text += "XOR_RR 0 0 " + std::to_string(i) + ";ADDF_RR 0 0 " + std::to_string(i) + ";";
		}
		return text + "RET 0 0 0; RET 0x81 1 0";
	}

} // namespace

TEST_F(InterpreterTest, RandomProgramsAgreeOnBothEngines)
{
	// A fixed seed makes each run test the same programs; a failure also prints the program text.
	std::mt19937 rng(20261226);
	for (int n = 0; n < 400; n++)
	{
		VMTestProgram p;
		p.Text = RandomProgram(rng);
		// Must cover the registers RandomProgram picks from, 0 to 7.
		p.NumRegD = 8;
		p.NumRegF = 8;
		p.ArgTypes = {REGT_INT, REGT_INT, REGT_INT, REGT_INT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT};
		// The first four fill d0 to d3 and the rest f0 to f3; the remaining registers start with
		// what the new frame holds. The array is built once per program, so both engines get the
		// same input.
		VMValue args[8] = {VMValue(int(rng())),
		                   VMValue(int(rng() % 100)),
		                   VMValue(-int(rng() % 40)),
		                   VMValue(int(rng())),
		                   VMValue(double(int(rng() % 2000) - 1000) / 7.0),
		                   VMValue(0.5),
		                   VMValue(-3.25),
		                   VMValue(1e9)};
		int ri[2];
		double rf[2];
		for (int e = 0; e < 2; e++)
		{
			VMScriptFunction *f = VMTestBuild(p, Engines[e].Entry);
			VMReturn rets[2] = {&ri[e], &rf[e]};
			ASSERT_EQ(VMCall(f, args, 8, rets, 2), 2) << p.Text;
		}
		ASSERT_EQ(ri[0], ri[1]) << p.Text;
		// NaN is unequal to itself, so two agreeing NaN results need this way out. A NaN from one
		// engine alone still fails.
		if (!(std::isnan(rf[0]) && std::isnan(rf[1])))
		{
			ASSERT_EQ(rf[0], rf[1]) << p.Text;
		}
	}
}

// ---- objects and classes ----

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"

namespace
{

	struct TestClasses
	{
		// GrandChild derives from Child, and Child from Root. Other derives from Root directly, so
		// casts between it and Child must fail.
		PClassInfo *Root, *Child, *GrandChild, *Other;
	};

	// The registry runs for this suite only: its shutdown releases the class types and every VM
	// function, which the tests would otherwise leave behind.
	class InterpreterObjectTest : public InterpreterTest
	{
	protected:
		static void SetUpTestSuite()
		{
			// A null class means the registry is not running yet. The shutdown flag is cleared
			// before the start so that the registry does not take itself to be closing down.
			if (RUNTIME_CLASS(DObject) == nullptr)
			{
				PClassInfo::bShutdown = false;
				PClassInfo::StaticInit();
			}
			TestClasses &t = Stored();
			t.Root = RUNTIME_CLASS(DObject);
			t.Child = t.Root->CreateDerivedClass(FName("VMTestChild"), t.Root->Size);
			t.GrandChild = t.Child->CreateDerivedClass(FName("VMTestGrandChild"), t.Root->Size);
			t.Other = t.Root->CreateDerivedClass(FName("VMTestOther"), t.Root->Size);
		}
		static void TearDownTestSuite()
		{
			// After this the class pointers in Stored() are dead; SetUpTestSuite fills them again
			// before tests of this suite use them.
			PClassInfo::StaticShutdown();
			GC::DeletePinSentinel();
			PClassInfo::bShutdown = false;
		}
		static TestClasses &Stored()
		{
			static TestClasses classes;
			return classes;
		}
		static const TestClasses &Classes() { return Stored(); }
	};

} // namespace

TEST_F(InterpreterObjectTest, ClassesAndDynamicCasts)
{
	const TestClasses &c = Classes();
	DObject *obj = c.GrandChild->CreateNew();
	ASSERT_NE(obj, nullptr);
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.ArgTypes = {REGT_POINTER, REGT_POINTER};
		p.KonstA = {c.Child, c.Other, c.Root};
		// Runs one program on up to two pointers. The result starts as a non-null value, so an
		// expected null must have been written by the program.
		auto run = [&](const std::string &text, void *a0, void *a1 = nullptr)
		{
			p.Text = text;
			VMScriptFunction *f = VMTestBuild(p, e.Entry);
			void *result = reinterpret_cast<void *>(1);
			VMReturn ret(&result);
			VMValue args[2] = {VMValue(a0), VMValue(a1)};
			VMCall(f, args, 2, &ret, 1);
			return result;
		};
		EXPECT_EQ(run("CLSS 2 0; RET 0x80 3 2", obj), c.GrandChild);
		EXPECT_EQ(run("META 2 0; RET 0x80 3 2", obj), static_cast<void *>(c.GrandChild->Meta));
		EXPECT_EQ(run("DYNCAST_K 2 0 0; RET 0x80 3 2", obj), obj);
		EXPECT_EQ(run("DYNCAST_K 2 0 2; RET 0x80 3 2", obj), obj);
		EXPECT_EQ(run("DYNCAST_K 2 0 1; RET 0x80 3 2", obj), nullptr);
		EXPECT_EQ(run("DYNCAST_K 2 0 0; RET 0x80 3 2", nullptr), nullptr);
		EXPECT_EQ(run("DYNCAST_R 2 0 1; RET 0x80 3 2", obj, c.GrandChild), obj);
		EXPECT_EQ(run("DYNCAST_R 2 0 1; RET 0x80 3 2", obj, c.Other), nullptr);
		// DYNCASTC takes a class where DYNCAST takes an object: GrandChild derives from Child and
		// passes, Root does not and gives null.
		EXPECT_EQ(run("DYNCASTC_K 2 0 0; RET 0x80 3 2", c.GrandChild), c.GrandChild);
		EXPECT_EQ(run("DYNCASTC_K 2 0 0; RET 0x80 3 2", c.Root), nullptr);
		EXPECT_EQ(run("DYNCASTC_R 2 0 1; RET 0x80 3 2", c.Child, c.Root), c.Child);
		EXPECT_EQ(run("DYNCASTC_R 2 0 1; RET 0x80 3 2", nullptr, c.Root), nullptr);
	}
	obj->Destroy();
}

TEST_F(InterpreterObjectTest, VirtualCalls)
{
	const TestClasses &c = Classes();
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram body;
		body.ArgTypes = {REGT_POINTER};
		body.Text = "RETI 0x80 77";
		VMScriptFunction *base = VMTestBuild(body, e.Entry);
		// Compares the class of the object passed as self with GrandChild: a match jumps to RETI
		// 88, anything else returns 0. The result 88 thus proves both that the override ran and
		// that self arrived.
		body.Text =
		    "CLSS 1 0; LKP 2 0; EQA_R 1 1 2; JMP 1; RETI 0x80 0; RETI 0x80 88"; // override: checks self
		body.KonstA = {c.GrandChild};
		VMScriptFunction *over = VMTestBuild(body, e.Entry);
		// Slot 0 still holds the function built for the previous engine, so both tables are
		// emptied and refilled on each pass.
		c.Child->Virtuals.Clear();
		c.Child->Virtuals.Push(base);
		c.GrandChild->Virtuals.Clear();
		c.GrandChild->Virtuals.Push(over);

		VMTestProgram p;
		p.ArgTypes = {REGT_POINTER};
		// VTBL fetches slot 0 from the class of the object in a0, PARAM 3 passes the object
		// itself, and CALL goes through the register a1.
		p.Text = "VTBL 1 0 0; PARAM 3 0; CALL 1 1 1; RESULT 0 0 0; RET 0x80 0 0";
		DObject *child = c.Child->CreateNew();
		DObject *grand = c.GrandChild->CreateNew();
		// Other must have an empty table here for the abort to come. With a filled table an index
		// past its end is an assertion in the checked engine, as
		// CheckedEngineStopsOnAVirtualIndexOutOfRange shows.
		DObject *other = c.Other->CreateNew();
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(child))}), 77);
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(grand))}), 88);
		std::string out = RunAbort(e, p, {VMValue(static_cast<void *>(other))});
		EXPECT_NE(
		    out.find(
		        "VM execution aborted: Attempted to call an invalid virtual function in class VMTestOther\n"),
		    std::string::npos)
		    << out;
		out = RunAbort(e, p, {VMValue(nullptr)});
		EXPECT_NE(out.find("VM execution aborted: tried to read from address zero.\n"), std::string::npos)
		    << out;
		child->Destroy();
		grand->Destroy();
		other->Destroy();
	}
}

TEST_F(InterpreterObjectTest, ObjectReadAndWriteBarriers)
{
	const TestClasses &c = Classes();
	struct Holder
	{
		// The one field lies at offset 0, which is the constant 0 that LO and SO add to the
		// pointer.
		DObject *Field = nullptr;
	} holder;
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.ArgTypes = {REGT_POINTER, REGT_POINTER};
		p.KonstD = {0};
		DObject *obj = c.Child->CreateNew();
		holder.Field = obj;
		p.Text = "LO 2 0 0; RET 0x80 3 2";
		void *result = nullptr;
		VMReturn ret(&result);
		VMValue args[2] = {VMValue(static_cast<void *>(&holder)), VMValue(nullptr)};
		VMCall(VMTestBuild(p, e.Entry), args, 2, &ret, 1);
		EXPECT_EQ(result, obj);
		obj->Destroy();
		// A pointer to a destroyed object reads as null and is cleared in place.
		result = obj;
		VMCall(VMTestBuild(p, e.Entry), args, 2, &ret, 1);
		EXPECT_EQ(result, nullptr);
		EXPECT_EQ(holder.Field, nullptr);

		// Storing a white object while the collector propagates grays it.
		DObject *white = c.Child->CreateNew();
		ASSERT_TRUE(GC::IsWhite(white));
		p.Text = "SO 0 1 0; RETI 0x80 0";
		args[1] = VMValue(static_cast<void *>(white));
		// The collector's state and gray list are global. They are saved because the test sets the
		// state by hand, and the store below puts an object on the list.
		const int savedState = GC::State;
		DObject *savedGray = GC::Gray;
		VMCall(VMTestBuild(p, e.Entry), args, 2, nullptr, 0); // paused: no barrier
		EXPECT_TRUE(GC::IsWhite(white));
		GC::State = GC::GCS_Propagate;
		VMCall(VMTestBuild(p, e.Entry), args, 2, nullptr, 0);
		EXPECT_EQ(holder.Field, white);
		EXPECT_FALSE(GC::IsWhite(white));
		EXPECT_EQ(GC::Gray, white);
		// Takes the object off the gray list before it is destroyed, so that the list does not
		// keep a pointer to it. The state goes back as well, and the next line makes the object
		// white again.
		GC::Gray = savedGray;
		GC::State = savedState;
		white->ObjectFlags |= GC::CurrentWhite & OF_WhiteBits;
		holder.Field = nullptr;
		white->Destroy();
	}
}

TEST_F(InterpreterObjectTest, CheckedEngineStopsOnAVirtualIndexOutOfRange)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	const TestClasses &c = Classes();
	VMTestProgram body;
	body.Text = "RETI 0x80 1";
	c.Other->Virtuals.Clear();
	c.Other->Virtuals.Push(VMTestBuild(body, VMExec_Checked::Exec));
	DObject *other = c.Other->CreateNew();
	VMTestProgram p;
	p.ArgTypes = {REGT_POINTER};
	p.Text = "VTBL 1 0 1; RETI 0x80 0";
	VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
	VMValue arg(static_cast<void *>(other));
	EXPECT_DEATH(VMCall(f, &arg, 1, nullptr, 0), "C < p->Virtuals.Size\\(\\)");
	// VirtualCalls depends on Other having no virtual functions, so the slot added here must be
	// removed again.
	c.Other->Virtuals.Clear();
	other->Destroy();
}

#include "framework/scriptruntime/objects/scopebarrier.h"
#include "framework/scriptruntime/objects/types.h"

TEST_F(InterpreterObjectTest, ScopeCheckBeforeACall)
{
	const TestClasses &c = Classes();
	ASSERT_NE(c.Other->VMType, nullptr);
	DObject *obj = c.Other->CreateNew();
	VMTestProgram body;
	// The function is not executed: SCOPE checks the call and does not make it. Its name appears
	// in the abort message, and which engine it was built for makes no difference.
	body.Name = "VMTestOther.Tick";
	VMScriptFunction *tick = VMTestBuild(body, VMExec_Unchecked::Exec);
	const uint32_t saved = c.Other->VMType->ScopeFlags;
	// Marks the whole class as belonging to the play side, which is what makes a call of Tick from
	// the UI side fail. The old flags are put back at the end, since the class is shared by the
	// suite.
	c.Other->VMType->ScopeFlags = ScopeBarrier_ObjectFlagForSide(Side_Play);
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.ArgTypes = {REGT_POINTER};
		p.KonstA = {tick};
		// B is the calling side plus one.
		p.Text = "SCOPE 0 " + std::to_string(Side_Play + 1) + " 0; RETI 0x80 1";
		EXPECT_EQ(RunInt(e, p, {VMValue(static_cast<void *>(obj))}), 1);
		p.Text = "SCOPE 0 " + std::to_string(Side_UI + 1) + " 0; RETI 0x80 1";
		std::string out = RunAbort(e, p, {VMValue(static_cast<void *>(obj))});
		const std::string expect = std::string("VM execution aborted: Cannot call ") +
		                           ScopeBarrier_SideName(Side_Play) + " function VMTestOther.Tick from " +
		                           ScopeBarrier_SideName(Side_UI) + " context\n";
		EXPECT_NE(out.find(expect), std::string::npos) << out;
		out = RunAbort(e, p, {VMValue(nullptr)});
		EXPECT_NE(out.find("tried to read from address zero."), std::string::npos) << out;
	}
	c.Other->VMType->ScopeFlags = saved;
	obj->Destroy();
}

TEST_F(InterpreterTest, IndexedConstantsMovesAndExtraSpace)
{
	int marker;
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		VMTestProgram p;
		p.KonstD = {10, 20, 30};
		p.KonstF = {0.5, 1.5};
		p.KonstS = {"zero", "one"};
		p.KonstA = {nullptr, &marker};
		// The _R forms add a register and an immediate to get the index: d1 + 1 = 2 selects 30.
		// The programs below do the same for floats, strings and addresses.
		p.Text = "LI 1 1; LK_R 2 1 1; RET 0x80 0 2";
		EXPECT_EQ(RunInt(e, p, {}), 30);
		p.Text = "LI 1 1; LKF_R 2 1 0; MOVEF 3 2; RET 0x80 1 3";
		EXPECT_EQ(RunFloat(e, p, {}), 1.5);
		p.Text = "LI 1 0; LKS_R 2 1 1; RET 0x80 2 2";
		EXPECT_STREQ(RunString(e, p, {}).GetText(), "one");
		p.Text = "LI 1 0; LKP_R 2 1 1; MOVEA 3 2;" + Branch("EQA_K 1 3 1");
		EXPECT_EQ(RunInt(e, p, {}), 1);
		// LFP gives the frame's extra area: 16-byte aligned, writable, and zeroed at entry.
		p.ExtraSpace = 16;
		// The first load must see 0 and the second the 7 just stored, so the sum is 7 if the area
		// was zeroed at entry and can be written.
		p.Text = "LFP 0; LW 1 0 0; LI 2 7; SW 0 2 0; LW 3 0 0; ADD_RR 1 1 3; RET 0x80 0 1";
		p.KonstD = {0};
		EXPECT_EQ(RunInt(e, p, {}), 7);
		// Two LFP in one call must give the same address, so their difference is 0.
		p.Text = "LFP 0; LFP 1; SUBA 2 0 1; RET 0x80 0 2";
		EXPECT_EQ(RunInt(e, p, {}), 0);
	}
}
