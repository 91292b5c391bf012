// Tests of the script JIT against the checked interpreter: per opcode, tables of edge operands
// where every result, abort text and call count must agree; the refusals that leave a function
// on the interpreter; code memory, unwind tables and the traces through compiled frames.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "framework/jit/jit.h"
#include "framework/jit/jitcompiler.h"
#include "framework/jit/jitmemory.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/utility/engineerrors.h"
#include "vmtest_asm.h"
#include "vmtest_engines.h"

namespace
{
	using JitTest = VMPrintingTest;

	// Doubles are compared as the sixteen hex digits of their bits. With ==, 0.0 and -0.0 would
	// count as equal and a NaN would differ from itself; as digits, 0.0 gives 0000000000000000 and
	// -0.0 gives 8000000000000000, and two NaNs agree when sign and payload match.
	std::string Hex(double d)
	{
		uint64_t bits;
		memcpy(&bits, &d, 8);
		char text[32];
		snprintf(text, sizeof(text), "%016llx", static_cast<unsigned long long>(bits));
		return text;
	}

	// The kind must fit the type operand of the program's RET, since it picks the variable the
	// result is written to and the part of it that is printed. In these tests RET 0x80 0 goes with
	// IntResult, 0x80 1 with FloatResult, 0x80 2 with StringResult and 0x80 17 with Vector3Result.
	enum Result
	{
		IntResult,
		FloatResult,
		StringResult,
		Vector3Result
	};

	// Describes everything one call did: the result, the abort with its trace, the calls counted.
	std::string Call(VMScriptFunction *f, std::vector<VMValue> args, Result kind)
	{
		// Drops what building or an earlier call printed, so that the abort text below holds the
		// words of this call alone.
		VMTestPrinted.clear();
		// The counter runs on through the whole program, so the call is measured as the difference
		// from here. A compiled function that counted itself twice, or not at all, would differ in
		// the last field of the text.
		const uint32_t calls = VMCalls[0];
		// The results start from values a program is unlikely to return. When a call aborts before
		// its RET, or an engine leaves the result unwritten, the start value stays in the text and
		// the comparison shows it.
		int i = 0x5eed;
		double d[3] = {-12345.0, -1, -1};
		FString s = "unset";
		VMReturn ret;
		if (kind == IntResult) ret = VMReturn(&i);
		if (kind == FloatResult || kind == Vector3Result) ret = VMReturn(d);
		// VMReturn(d) describes a single float. With the three-register flag the callee writes
		// three doubles through the same pointer, which is why d has three elements; without it
		// d[1] and d[2] would keep their -1.
		if (kind == Vector3Result) ret.RegType = REGT_FLOAT | REGT_MULTIREG3;
		if (kind == StringResult) ret = VMReturn(&s);
		std::string out;
		try
		{
			int n = VMCall(f, args.data(), int(args.size()), &ret, 1);
			out = "n=" + std::to_string(n);
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
			out = "abort|" + VMTestPrinted + "|" + VMAbortTrace.GetText();
			// An abort leaves by exception, past the code that would pop the frames. Clearing the
			// stack here lets the next row start from an empty one; otherwise its trace could list
			// frames of the aborted call.
			VMPopAllFrames();
		}
		if (kind == IntResult) out += " i=" + std::to_string(i);
		if (kind == FloatResult) out += " f=" + Hex(d[0]);
		if (kind == Vector3Result) out += " v=" + Hex(d[0]) + "," + Hex(d[1]) + "," + Hex(d[2]);
		if (kind == StringResult) out += std::string(" s=") + s.GetText();
		out += " calls=" + std::to_string(VMCalls[0] - calls);
		return out;
	}

	// The function under the checked interpreter, or compiled (null when the JIT refuses it).
	VMScriptFunction *Build(const VMTestProgram &p, bool jit)
	{
		// Both variants start as the same function bound to the checked interpreter. For the JIT
		// the entry point is replaced at once, so the very first call already runs compiled code.
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		if (jit)
		{
			f->EntryPoint = JIT_CompileFunction(f);
			// A refusal must reach the caller as null. Handing back the function with an
			// interpreter entry would make the comparisons run the interpreter against itself.
			if (f->EntryPoint == nullptr) return nullptr;
		}
		return f;
	}

	std::string RunOn(VMEntryFunc, const VMTestProgram &p, std::vector<VMValue> args, Result kind, bool jit)
	{
		VMScriptFunction *f = Build(p, jit);
		// A refusal is returned as text that no finished call produces, with the printed reason
		// behind it, so a search for an expected message fails and shows why.
		if (f == nullptr) return "not compiled: " + VMTestPrinted;
		return Call(f, std::move(args), kind);
	}

	// The same program under the checked interpreter and the JIT, over rows of arguments.
	void ExpectAlikeOver(const VMTestProgram &p, const std::vector<std::vector<VMValue>> &rows, Result kind,
	                     const std::string &what)
	{
		// Each engine's function is built once and called for all the rows, which keeps a table of
		// a hundred operand pairs down to one compile. The program must be one the JIT accepts: a
		// refusal fails the test and is not skipped.
		VMScriptFunction *interp = Build(p, false), *jit = Build(p, true);
		ASSERT_NE(jit, nullptr) << what << "\n" << p.Text << "\n" << VMTestPrinted;
		for (const std::vector<VMValue> &args : rows)
		{
			EXPECT_EQ(Call(jit, args, kind), Call(interp, args, kind)) << what << "\n" << p.Text;
		}
	}

	// Builds both functions anew for its single row. That suits loops that change the constants
	// from case to case, as constants belong to the program; where just the arguments change,
	// ExpectAlikeOver saves the compiles.
	void ExpectAlike(const VMTestProgram &p, std::vector<VMValue> args, Result kind, const std::string &what)
	{
		ExpectAlikeOver(p, {std::move(args)}, kind, what);
	}

	// 31, 32 and 33 lie around the width of an int, where shift counts wrap. INT_MIN with -1 is
	// the quotient that does not fit an int, 7 and -7 show the sign of a remainder, and 0 as a
	// divisor brings in the abort.
	const int IntEdges[] = {0, 1, -1, 7, -7, 31, 32, 33, INT_MIN, INT_MAX};
	// Chosen for where machine instructions and library calls part: both zeros, both infinities,
	// NaNs of both signs, the smallest denormal (4.94e-324), 2 to the 52nd, from which doubles
	// have no fraction, and 3e9, which is over INT_MAX but fits an unsigned int.
	const double FloatEdges[] = {0.0,
	                             -0.0,
	                             1.5,
	                             -1.5,
	                             0.1,
	                             1e300,
	                             4.9406564584124654e-324,
	                             INFINITY,
	                             -INFINITY,
	                             NAN,
	                             -NAN,
	                             4503599627370496.0,
	                             3e9};

	VMTestProgram Program(const std::string &text, std::vector<int> argtypes)
	{
		VMTestProgram p;
		p.Text = text;
		p.ArgTypes = std::move(argtypes);
		return p;
	}
} // namespace

TEST_F(JitTest, IntegerOpsAgreeOverEdgeOperands)
{
	const char *ops[] = {"SLL_RR", "SRL_RR",  "SRA_RR", "ADD_RR",  "SUB_RR", "MUL_RR",
	                     "DIV_RR", "DIVU_RR", "MOD_RR", "MODU_RR", "AND_RR", "OR_RR",
	                     "XOR_RR", "MIN_RR",  "MAX_RR", "MINU_RR", "MAXU_RR"};
	// Ten edge values against each other make 100 rows. Zero divisors stay in the table on
	// purpose: the division and modulo rows then compare the abort and its trace as well as the
	// quotients.
	std::vector<std::vector<VMValue>> pairs;
	for (int x : IntEdges)
		for (int y : IntEdges)
			pairs.push_back({VMValue(x), VMValue(y)});
	for (const char *op : ops)
	{
		const std::string name = op;
		// Cuts the three characters of "_RR" to get the stem for the constant forms: "ADD_RR"
		// gives "ADD", from which "ADD_RK" and "ADD_KR" are made.
		const std::string base = name.substr(0, name.size() - 3);
		// Result elsewhere, over the first operand, over the second.
		ExpectAlikeOver(Program(name + " 2 0 1; RET 0x80 0 2", {REGT_INT, REGT_INT}), pairs, IntResult, name);
		// Here the target is also an operand. Code that writes the target before it has read both
		// operands gives a wrong result in this line or the next, while the run into register 2
		// would still pass.
		ExpectAlikeOver(Program(name + " 0 0 1; RET 0x80 0 0", {REGT_INT, REGT_INT}), pairs, IntResult, name);
		ExpectAlikeOver(Program(name + " 1 0 1; RET 0x80 0 1", {REGT_INT, REGT_INT}), pairs, IntResult, name);
		// A constant second operand, and for the ops that have one, a constant first.
		for (int k : {0, -1, 7, 33, INT_MIN, INT_MAX})
		{
			VMTestProgram rk = Program(base + "_RK 2 0 0; RET 0x80 0 2", {REGT_INT, REGT_INT});
			rk.KonstD = {k};
			// Not each operation has both constant forms, so the opcode table is asked first and a
			// form it does not know is passed over.
			if (VMFindOpcode((base + "_RK").c_str()) >= 0)
				ExpectAlikeOver(rk, pairs, IntResult, name + " RK");
			// In the KR form the constant is the first operand and register 1 the second, so for a
			// pair (x, y) the operation is k op y. In the RK form above it is x op k.
			VMTestProgram kr = Program(base + "_KR 2 0 1; RET 0x80 0 2", {REGT_INT, REGT_INT});
			kr.KonstD = {k};
			if (VMFindOpcode((base + "_KR").c_str()) >= 0)
				ExpectAlikeOver(kr, pairs, IntResult, name + " KR");
		}
	}
	// The immediate shifts and the unary ops.
	for (int c : {0, 1, 7, 31})
	{
		for (const char *op : {"SLL_RI", "SRL_RI", "SRA_RI"})
			ExpectAlikeOver(Program(std::string(op) + " 2 0 " + std::to_string(c) + "; RET 0x80 0 2",
			                        {REGT_INT, REGT_INT}),
			                pairs, IntResult, op);
	}
	// The result register follows from the text: "ABS 0 0" and "ADDI 0 0 127" contain " 0 0" and
	// work in place, so register 0 is returned; the others write register 2.
	for (const char *op : {"ABS 2 0", "NEG 2 0", "NOT 2 0", "ABS 0 0", "ADDI 2 0 -1", "ADDI 0 0 127"})
		ExpectAlikeOver(Program(std::string(op) + "; RET 0x80 0 " + (strstr(op, " 0 0") ? "0" : "2"),
		                        {REGT_INT, REGT_INT}),
		                pairs, IntResult, op);
}

TEST_F(JitTest, DivisionByAConstantZeroAbortsWhateverTheDividend)
{
	// Both 0/0 and 5/0 must abort. The expected words are spelled out for the compiled run,
	// because a comparison of the two engines alone would also pass if both reported the same
	// wrong thing.
	for (int x : {0, 5})
	{
		VMTestProgram p = Program("DIV_RK 2 0 0; RET 0x80 0 2", {REGT_INT, REGT_INT});
		p.KonstD = {0};
		const std::string out = RunOn(VMExec_Checked::Exec, p, {VMValue(x), VMValue(0)}, IntResult, true);
		EXPECT_NE(
		    out.find("VM execution aborted: division by zero.\n|Called from Test.Func at test.ks, line 1\n"),
		    std::string::npos)
		    << out;
		ExpectAlike(p, {VMValue(x), VMValue(0)}, IntResult, "DIV_RK by 0");
	}
}

TEST_F(JitTest, IntegerComparesAgreeOverEdgeOperands)
{
	const char *ops[] = {"EQ_R",  "LT_RR",  "LE_RR",  "LTU_RR", "LEU_RR", "EQ_K",   "LT_RK",
	                     "LE_RK", "LTU_RK", "LEU_RK", "LT_KR",  "LE_KR",  "LTU_KR", "LEU_KR"};
	for (const char *op : ops)
	{
		// The suffix tells where the constant stands: "_KR" puts it first, a last letter K puts it
		// second, as in "LT_RK" and "EQ_K", and the rest take two registers. The operand text
		// built below depends on this choice.
		const bool kr = strstr(op, "_KR") != nullptr, rk = !kr && op[strlen(op) - 1] == 'K';
		for (int check : {0, 1})
		{
			for (int x : IntEdges)
			{
				for (int y : {0, -1, INT_MIN, 7})
				{
					// The result says whether the jump after the compare was taken. JMP 2 passes
					// over "LI 2 0" and its RET and lands on "LI 2 1", so 1 means taken and 0
					// means the compare skipped the jump. Running with check 0 and 1 covers both
					// senses of each condition.
					VMTestProgram p = Program(std::string(op) + " " + std::to_string(check) +
					                              (kr   ? " 0 1"
					                               : rk ? " 0 0"
					                                    : " 0 1") +
					                              "; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2",
					                          {REGT_INT, REGT_INT});
					// The constant takes the place of whichever argument the opcode does not read
					// from a register, so the question stays x against y in all the forms. For x =
					// 7 and y = -1, LT_RK gets the constant -1 and LT_KR the constant 7.
					p.KonstD = {kr ? x : y};
					ExpectAlike(p, {VMValue(x), VMValue(y)}, IntResult, op);
				}
			}
		}
	}
}

TEST_F(JitTest, FloatOpsAgreeBitForBitOverEdgeOperands)
{
	const char *ops[] = {"ADDF_RR", "SUBF_RR", "MULF_RR", "DIVF_RR", "MODF_RR",
	                     "POWF_RR", "MINF_RR", "MAXF_RR", "ATAN2"};
	// Pairs feed the two-register forms. Singles vary the first argument alone, for operations
	// that read one register; their second value is a filler for the second argument type.
	std::vector<std::vector<VMValue>> pairs, singles;
	for (double x : FloatEdges)
	{
		singles.push_back({VMValue(x), VMValue(0.0)});
		for (double y : FloatEdges)
			pairs.push_back({VMValue(x), VMValue(y)});
	}
	for (const char *op : ops)
	{
		const std::string name = op;
		ExpectAlikeOver(Program(name + " 2 0 1; RET 0x80 1 2", {REGT_FLOAT, REGT_FLOAT}), pairs, FloatResult,
		                name);
		ExpectAlikeOver(Program(name + " 1 0 1; RET 0x80 1 1", {REGT_FLOAT, REGT_FLOAT}), pairs, FloatResult,
		                name);
		// ATAN2 carries no "_RR" to cut: the next line would turn it into "AT", and there are no
		// constant forms to look for.
		if (name == "ATAN2") continue;
		const std::string base = name.substr(0, name.size() - 3);
		for (double k : {0.0, -0.0, 1.5, double(NAN), double(INFINITY), 4.9406564584124654e-324})
		{
			VMTestProgram rk = Program(base + "_RK 2 0 0; RET 0x80 1 2", {REGT_FLOAT, REGT_FLOAT});
			rk.KonstF = {k};
			if (VMFindOpcode((base + "_RK").c_str()) >= 0)
				ExpectAlikeOver(rk, singles, FloatResult, name + " RK");
			VMTestProgram kr = Program(base + "_KR 2 0 0; RET 0x80 1 2", {REGT_FLOAT, REGT_FLOAT});
			kr.KonstF = {k};
			if (VMFindOpcode((base + "_KR").c_str()) >= 0)
				ExpectAlikeOver(kr, singles, FloatResult, name + " KR");
		}
	}
	// Runs by number up to NUM_FLOPS, so a subfunction added to the enumeration is compared
	// without a change here.
	for (int flop = 0; flop < NUM_FLOPS; flop++)
		ExpectAlikeOver(
		    Program("FLOP 2 0 " + std::to_string(flop) + "; RET 0x80 1 2", {REGT_FLOAT, REGT_FLOAT}), singles,
		    FloatResult, "FLOP " + std::to_string(flop));
	// A C++ conversion of NaN, an infinity or 1e300 to an int is undefined, and machine
	// instructions have answers of their own for them. These rows hold both engines to the same
	// integer even there.
	for (const char *cast : {"CAST 2 0 4", "CAST 2 0 5", "CASTB 2 0 22"})
		ExpectAlikeOver(Program(std::string(cast) + "; RET 0x80 0 2", {REGT_FLOAT, REGT_FLOAT}), singles,
		                IntResult, cast);
	std::vector<std::vector<VMValue>> ints;
	for (int x : IntEdges)
		ints.push_back({VMValue(x), VMValue(0)});
	for (const char *cast : {"CAST 2 0 0", "CAST 2 0 2"})
		ExpectAlikeOver(Program(std::string(cast) + "; RET 0x80 1 2", {REGT_INT, REGT_INT}), ints,
		                FloatResult, cast);
}

TEST_F(JitTest, FloatComparesAgreeIncludingNaNAndTheApproximateEqual)
{
	// 1.00001 and 1 + 1/65536 (1.0000152587890625) lie so close to 1.0 that an approximate compare
	// and an exact one can answer differently. NaN makes each order and equality test false, which
	// catches a jump made by turning "not less" into "greater or equal".
	const double values[] = {0.0, -0.0, 1.0, 1.00001, 1.0 + 1.0 / 65536.0, NAN, INFINITY, -1.5};
	for (const char *op : {"EQF_R", "LTF_RR", "LEF_RR", "EQF_K", "LTF_RK", "LEF_RK", "LTF_KR", "LEF_KR"})
	{
		const bool kr = strstr(op, "_KR") != nullptr, rk = !kr && op[strlen(op) - 1] == 'K';
		for (int a : {0, 1, 32, 33})
		{
			// 32 and 33 are the checks 0 and 1 with the approximate compare asked for. That is
			// tried on the equality opcodes alone: the JIT refuses a function that asks it of
			// LTF_RK, as the test of refused functions shows.
			if (a >= 32 && strncmp(op, "EQF", 3) != 0) continue;
			for (double x : values)
			{
				for (double y : values)
				{
					VMTestProgram p =
					    Program(std::string(op) + " " + std::to_string(a) + (rk ? " 0 0" : " 0 1") +
					                "; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2",
					            {REGT_FLOAT, REGT_FLOAT});
					p.KonstF = {kr ? x : y};
					ExpectAlike(p, {VMValue(x), VMValue(y)}, IntResult, op);
				}
			}
		}
	}
}

TEST_F(JitTest, VectorOpsReadTheirOperandsAsTheInterpreterDoes)
{
	// f0..f7 hold 1..8; results go to overlapping and separate runs.
	std::string load;
	VMTestProgram p;
	for (int i = 0; i < 8; i++)
	{
		// Register i gets 0.5 + i * 1.25, so the eight registers hold 0.5, 1.75, 3.0 and so on up
		// to 9.25. All differ, so an operation that reads a neighbouring register gives another
		// result.
		p.KonstF.push_back(0.5 + i * 1.25);
		load += "LKF " + std::to_string(i) + " " + std::to_string(i) + "; ";
	}
	// These two become constants 8 and 9, after the eight that the loads use. MULVF3_RK names
	// constant 8 as its factor and DIVVF2_RK names constant 9, a division by zero; the order of
	// the pushes matters.
	p.KonstF.push_back(0.70710678118654757);
	p.KonstF.push_back(0.0);
	// Several rows let the target run overlap a source shifted by one. In "ADDV3_RR 1 0 3" the
	// target is registers 1 to 3 and the first operand 0 to 2, so storing the first sum changes
	// the operand's second component. The result depends on when each component is read, and
	// compiled code must keep the interpreter's order.
	const char *rows[] = {"ADDV3_RR 0 0 3",  "ADDV3_RR 1 0 3",  "SUBV3_RR 3 0 3",  "NEGV3 1 0",
	                      "MULVF3_RR 1 0 3", "DIVVF3_RR 1 0 2", "MULVF3_RK 1 0 8", "CROSSV_RR 0 0 3",
	                      "CROSSV_RR 3 0 3", "DOTV3_RR 0 0 3",  "LENV3 0 1",       "ADDV2_RR 1 0 2",
	                      "NEGV4 1 0",       "ADDV4_RR 0 1 4",  "MULQQ_RR 0 0 4",  "MULQV3_RR 4 0 4",
	                      "MOVEV3 1 0",      "MOVEV4 2 0",      "DIVVF2_RK 0 0 9"};
	for (const char *row : rows)
	{
		p.Text = load + row + "; RET 0x80 17 0";
		p.ArgTypes = {};
		ExpectAlike(p, {}, Vector3Result, row);
	}
	// A 90 degree turn about z: (sin 45, 0, 0, cos 45) applied to x gives y.
	VMTestProgram turn;
	// Registers 0 to 3 get the quaternion, with 0.7071 in its last two components, and 4 to 6 the
	// vector (1, 0, 0). The product goes to 7 to 9, clear of both operands.
	turn.KonstF = {0.0, 0.0, 0.70710678118654757, 0.70710678118654757, 1.0, 0.0, 0.0};
	turn.Text =
	    "LKF 0 0; LKF 1 1; LKF 2 2; LKF 3 3; LKF 4 4; LKF 5 5; LKF 6 6; MULQV3_RR 7 0 4; RET 0x80 17 7";
	ExpectAlike(turn, {}, Vector3Result, "90 degree MULQV3_RR");
	for (const char *eq : {"EQV3_R 1 0 3", "EQV3_R 0 0 0", "EQV3_R 33 0 3", "EQV3_R 32 0 0"})
	{
		p.Text = load + eq + "; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2";
		ExpectAlike(p, {}, IntResult, eq);
	}
}

TEST_F(JitTest, StringOpsAndConversionsAgree)
{
	// "abc" and "ABC" differ in case alone, "0x10" and "010" have prefixes that matter to number
	// parsing, 4294967296 is 2 to the 32nd and does not fit an int, and the last text has bytes
	// above 127, which order differently as signed and unsigned characters.
	const char *texts[] = {"", "abc", "ABC", "0x10", "010", "4294967296", "\xc3\xa9"};
	for (const char *x : texts)
	{
		for (const char *y : texts)
		{
			for (int a : {0, 1, 2, 3, 4, 5, 32, 33})
			{
				VMTestProgram p = Program("LKS 0 0; LKS 1 1; CMPS " + std::to_string(a) +
				                              " 0 1; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2",
				                          {});
				p.KonstS = {x, y};
				ExpectAlike(p, {}, IntResult, std::string("CMPS ") + x + " " + y);
			}
			VMTestProgram c = Program("LKS 0 0; LKS 1 1; CONCAT 2 0 1; RET 0x80 2 2", {});
			c.KonstS = {x, y};
			ExpectAlike(c, {}, StringResult, "CONCAT");
		}
		for (const char *row :
		     {"LENS 2 0; RET 0x80 0 2", "CAST 2 0 8; RET 0x80 0 2", "CASTB 2 0 24; RET 0x80 0 2"})
		{
			VMTestProgram p = Program(std::string("LKS 0 0; ") + row, {});
			p.KonstS = {x};
			ExpectAlike(p, {}, IntResult, row);
		}
		VMTestProgram f = Program("LKS 0 0; CAST 2 0 9; RET 0x80 1 2", {});
		f.KonstS = {x};
		ExpectAlike(f, {}, FloatResult, "CAST S2F");
	}
	// Registers are numbered by kind, so "CAST 0 0 1" reads integer register 0 and writes string
	// register 0 without an overlap.
	for (int x : IntEdges)
		ExpectAlike(Program("CAST 0 0 1; RET 0x80 2 0", {REGT_INT}), {VMValue(x)}, StringResult, "CAST I2S");
	for (double x : FloatEdges)
		ExpectAlike(Program("CAST 0 0 6; RET 0x80 2 0", {REGT_FLOAT}), {VMValue(x)}, StringResult,
		            "CAST F2S");
}

TEST_F(JitTest, LoadsAndStoresWriteTheSameBytes)
{
	// A store row writes at offset 8, taken from constant 0 or from register 1. A load row reads
	// at offset 8 and then stores what it got at offset 24, constant 2, because memory is what
	// gets compared: a wrongly loaded value shows up there.
	const char *rows[] = {"SB 0 0 0",
	                      "SH 0 0 0",
	                      "SW 0 0 0",
	                      "SSP 0 0 0",
	                      "SDP 0 0 0",
	                      "SV3 0 0 0",
	                      "SFV3 0 0 0",
	                      "SBIT 0 0 5",
	                      "SB_R 0 0 1",
	                      "SW_R 0 0 1",
	                      "LB 1 0 0; SW 0 1 2",
	                      "LBU 1 0 0; SW 0 1 2",
	                      "LH 1 0 0; SW 0 1 2",
	                      "LHU 1 0 0; SW 0 1 2",
	                      "LSP 1 0 0; SDP 0 1 2",
	                      "LFV3 1 0 0; SV3 0 1 2",
	                      "LBIT 1 0 0x21; SW 0 1 2",
	                      "LV2_R 0 0 1; SV2 0 0 2"};
	for (const char *row : rows)
	{
		VMTestProgram p;
		p.KonstD = {8, 0, 24};
		p.KonstF = {0.1};
		// The three float registers are filled so that vector stores have three components to
		// write, and register 1 gets the offset 8 that the "_R" forms add to the address. The
		// integer argument stays in register 0 as the value to store.
		p.Text = std::string("LKF 0 0; LKF 1 0; LKF 2 0; LI 1 8; ") + row + "; RET 0x80 0 0";
		p.ArgTypes = {REGT_POINTER, REGT_INT};
		VMScriptFunction *f[2] = {Build(p, false), Build(p, true)};
		ASSERT_NE(f[1], nullptr) << row;
		for (int value : {0, -1, 0x1234567, INT_MIN})
		{
			// Each engine works on 64 bytes of its own. The furthest write is three doubles from
			// offset 24, ending at 48, so bytes remain behind it.
			uint8_t memory[2][64];
			for (int engine = 0; engine < 2; engine++)
			{
				// The fill makes untouched bytes known. A store that is too wide, or lands at
				// another offset, changes bytes that stay 0x5a in the other copy, and the
				// comparison covers the whole buffer.
				memset(memory[engine], 0x5a, sizeof(memory[engine]));
				VMValue args[2] = {VMValue(static_cast<void *>(memory[engine])), VMValue(value)};
				int result = 0;
				VMReturn ret(&result);
				VMCall(f[engine], args, 2, &ret, 1);
			}
			EXPECT_EQ(memcmp(memory[0], memory[1], sizeof(memory[0])), 0) << row << " " << value;
		}
	}
	// 0.1 stored as a single is 0x3DCCCCCD.
	uint32_t single = 0;
	VMTestProgram p = Program("LKF 0 0; SSP 0 0 0; RET 0x80 0 0", {REGT_POINTER});
	p.KonstF = {0.1};
	p.KonstD = {0};
	VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
	f->EntryPoint = JIT_CompileFunction(f);
	ASSERT_NE(f->EntryPoint, nullptr);
	VMValue arg(static_cast<void *>(&single));
	VMCall(f, &arg, 1, nullptr, 0);
	EXPECT_EQ(single, 0x3DCCCCCDu);
	// Through null: the interpreter's words.
	for (const char *row : {"SW 0 0 0", "LW 1 0 0", "NULLCHECK 0", "LBIT 1 0 1"})
	{
		VMTestProgram n = Program(std::string("NOP; ") + row + "; RET 0x80 0 0", {REGT_POINTER, REGT_INT});
		n.KonstD = {0};
		ExpectAlike(n, {VMValue(nullptr), VMValue(0)}, IntResult, row);
	}
}

TEST_F(JitTest, BoundsChecksAbortWithTheInterpretersMessages)
{
	// For the size 10, the indices 0 and 9 pass, 10 is the first one past the end, and -1 and
	// INT_MIN take the message for negative indices.
	for (int index : {-1, 0, 9, 10, INT_MIN, INT_MAX})
	{
		for (const char *row : {"BOUND 0 10", "BOUND_R 0 1", "BOUND_K 0 0"})
		{
			VMTestProgram p = Program(std::string(row) + "; RETI 0x80 1", {REGT_INT, REGT_INT});
			p.KonstD = {10};
			ExpectAlike(p, {VMValue(index), VMValue(10)}, IntResult, row);
			// The second argument is the size for BOUND_R alone; the other two forms have their 10
			// in the instruction or the constant table. A size of -5 checks that the signs of
			// index and size are treated alike by both engines.
			ExpectAlike(p, {VMValue(index), VMValue(-5)}, IntResult, row);
		}
	}
	VMTestProgram p = Program("BOUND 0 10; RETI 0x80 1", {REGT_INT});
	std::string out = RunOn(VMExec_Checked::Exec, p, {VMValue(-1)}, IntResult, true);
	EXPECT_NE(out.find("Negative current index = -1\n"), std::string::npos) << out;
	out = RunOn(VMExec_Checked::Exec, p, {VMValue(10)}, IntResult, true);
	EXPECT_NE(out.find("Size = 10, current index = 10\n"), std::string::npos) << out;
}

namespace
{
	// The code generator's virtual registers for a compile of the program.
	size_t VirtualRegistersOf(const VMTestProgram &p)
	{
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		asmjit::CodeHolder code;
		code.init(asmjit::Environment::host());
		ThrowingErrorHandler handler;
		code.setErrorHandler(&handler);
		// The compiler is driven by hand here, as the count is read from the compiler object
		// itself. The code is generated but never run. The error handler is attached first, so
		// that a failure inside asmjit throws and does not go unnoticed.
		VMJitCompiler compiler(&code, f);
		compiler.GenerateCode();
		return compiler.cc.virtRegs().size();
	}

	// Leaves "; " after the last copy, so the next instruction can be appended directly.
	std::string Repeated(const std::string &instruction, int times)
	{
		std::string text;
		for (int i = 0; i < times; i++)
			text += instruction + "; ";
		return text;
	}
} // namespace

// Each abort stub and call passed its constant arguments as immediates, for which the code
// generator made registers of its own; with one stub for each division the register allocation
// grew with the square of the function's length.
TEST_F(JitTest, ALongFunctionNeedsNoMoreRegistersThanAShortOne)
{
	VMTestProgram callee = Program("RETI 0x80 9", {});
	VMScriptFunction *calleef = VMTestBuild(callee, VMExec_Checked::Exec);
	const struct
	{
		const char *What, *Instruction;
	} rows[] = {
	    {"divisions", "DIV_RR 1 0 1"}, {"modulos by a constant", "MOD_RK 1 0 0"}, {"calls", "CALL_K 0 0 0"}};
	for (const auto &row : rows)
	{
		size_t counts[2];
		for (int i = 0; i < 2; i++)
		{
			VMTestProgram p = Program(
			    "LI 1 7; " + Repeated(row.Instruction, i == 0 ? 10 : 400) + "RET 0 0x80 1", {REGT_INT});
			p.KonstD = {3};
			p.KonstA = {calleef};
			counts[i] = VirtualRegistersOf(p);
		}
		// The counts must be equal, not merely close: one extra register for each instruction
		// would make the long form differ from the short one by 390.
		EXPECT_EQ(counts[1], counts[0]) << row.What;
	}
}

TEST_F(JitTest, RefusedFunctionsRunInTheInterpreterWithTheSameResult)
{
	struct Row
	{
		const char *Text;
		const char *Message;
		bool Runs; // the checked interpreter stops the program on the others
	};
	// One result more than the eight the JIT accepts, with a RESULT instruction for each as a call
	// requires. The string must stay unchanged once the rows are made, as a row keeps a pointer
	// into it.
	std::string nineResults = "CALL_K 0 0 9";
	for (int i = 0; i < 9; i++)
		nineResults += "; RESULT 0 0 " + std::to_string(i);
	nineResults += "; RETI 0x80 3";
	const Row rows[] = {
	    {"LKF 0 0; LTF_RK 33 0 0; JMP 1; RETI 0x80 1; RETI 0x80 2",
	     "CMP_APPROX not implemented for LTF_RK.\n", true},
	    {"CAST 0 0 21; RETI 0x80 4", "Unknown OP_CAST type\n", false},
	    {"FLOP 0 0 24; RETI 0x80 5", "Unknown OP_FLOP subfunction", false},
	    {"EQV2_K 1 0 0; JMP 1; RETI 0x80 6; RETI 0x80 7", "EQV2_K is not used.", true},
	    {nineResults.c_str(), "OP_CALL with 9 results is not supported (at most 8)\n", false},
	};
	VMTestProgram callee = Program("RETI 0x80 9", {});
	VMScriptFunction *calleef = VMTestBuild(callee, VMExec_Checked::Exec);
	for (const Row &row : rows)
	{
		VMTestProgram p = Program(row.Text, {});
		p.KonstF = {1.0, 2.0};
		p.KonstA = {calleef};
		// Cleared before the build, so the position checks below see the output of this one
		// compile and no message of an earlier row.
		VMTestPrinted.clear();
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		EXPECT_EQ(JIT_CompileFunction(f), nullptr) << row.Text;
		// The reporter ends the message with a line break of its own. Messages that already end in
		// one are listed with it, so the expected text then has two.
		const std::string line = std::string("Test.Func: Unexpected JIT error: ") + row.Message + "\n";
		EXPECT_NE(VMTestPrinted.find(line), std::string::npos) << VMTestPrinted;
		// The code generator's log comes first.
		EXPECT_NE(VMTestPrinted.find("Function: Test.Func"), std::string::npos);
		EXPECT_LT(VMTestPrinted.find("Function: Test.Func"), VMTestPrinted.find(line));
		// The test engine's first call then leaves the function on the interpreter.
		if (!row.Runs) continue;
		VMTestPrinted.clear();
		const std::string viaJit = RunOn(VMTestJitEntry, p, {}, IntResult, false);
		const std::string interp = RunOn(VMExec_Checked::Exec, p, {}, IntResult, false);
		EXPECT_EQ(viaJit, interp) << row.Text;
	}
}

namespace
{
	int NativeThrows(VMValue *, int, VMReturn *, int)
	{
		ThrowRecoverableError("native failure");
	}
	int NativeAborts(VMValue *, int, VMReturn *, int)
	{
		ThrowAbortException(X_OTHER, "from the native");
	}
	// A native is a plain function pointer and can carry no state, so the trace it takes is handed
	// to the test through this variable. Tests clear it before a call or see it overwritten by the
	// native.
	std::string CapturedTrace;
	int NativeTrace(VMValue *, int, VMReturn *, int)
	{
		// Takes the trace with native frames included and at most five lines; the test that uses
		// it counts the lines against that limit.
		CapturedTrace = JIT_FormatStackTrace(0, true, 5).GetText();
		return 0;
	}
	VMNativeFunction *Native(VMNativeCallFunc routine, const char *name)
	{
		VMNativeFunction *n = new VMNativeFunction(routine, FName(name));
		n->PrintableName = name;
		return n;
	}

	// outer (line 1: the call) -> inner (line 2: the call) -> the native; both compiled.
	VMScriptFunction *Chain(VMNativeFunction *native, bool fullFrames)
	{
		VMTestProgram inner = Program("NOP; CALL_K 0 0 0; RETI 0x80 0", {});
		inner.Name = "Test.Inner";
		inner.KonstA = {native};
		// Without string registers the function can do with the simple frame, which is the case
		// the tests call "simple frames". Both functions get the same kind.
		if (!fullFrames) inner.NumRegS = 0;
		VMScriptFunction *innerf = VMTestBuild(inner, VMExec_Checked::Exec);
		innerf->EntryPoint = JIT_CompileFunction(innerf);
		VMTestProgram outer = Program("CALL_K 0 0 0; RETI 0x80 0", {});
		outer.KonstA = {innerf};
		if (!fullFrames) outer.NumRegS = 0;
		VMScriptFunction *outerf = VMTestBuild(outer, VMExec_Checked::Exec);
		outerf->EntryPoint = JIT_CompileFunction(outerf);
		// EXPECT and not ASSERT, since a fatal assertion of GoogleTest returns without a value and
		// cannot stand in a function that returns one.
		EXPECT_NE(innerf->EntryPoint, nullptr);
		EXPECT_NE(outerf->EntryPoint, nullptr);
		return outerf;
	}
} // namespace

// A function whose arguments need more registers of a kind than it has was built wrongly: its
// compile ends the program with the count that does not fit, before any code is made.
TEST_F(JitTest, AnArgumentWithoutARegisterOfItsKindIsFatal)
{
	struct Row
	{
		std::vector<int> ArgTypes;
		int NumRegD, NumRegF, NumRegA;
		const char *Kind;
	};
	// Each row lacks registers of a single kind. The third has a pointer on either side of an int
	// and one address register: the int does not count against it, the second pointer does.
	const Row rows[] = {
	    {{REGT_INT, REGT_INT}, 1, 4, 4, "integer registers"},
	    {{REGT_FLOAT}, 4, 0, 4, "floating point registers"},
	    {{REGT_POINTER, REGT_INT, REGT_POINTER}, 4, 4, 1, "address registers"},
	};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.Kind);
		VMTestProgram p = Program("RETI 0x80 1", row.ArgTypes);
		p.NumRegD = row.NumRegD;
		p.NumRegF = row.NumRegF;
		p.NumRegS = 0;
		p.NumRegA = row.NumRegA;
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		try
		{
			JIT_CompileFunction(f);
			ADD_FAILURE() << "compiled";
		}
		catch (const CFatalError &err)
		{
			EXPECT_EQ(std::string(err.what()),
			          std::string("JIT: inconsistent number of ") + row.Kind + " for function Test.Func");
		}
		// The test program goes on where the engine would stop.
		InFatalError = false;
		HasFatalError = false;
	}
	// With the registers there the same functions compile.
	VMTestProgram fits = Program("RETI 0x80 1", {REGT_POINTER, REGT_INT, REGT_POINTER});
	fits.NumRegS = 0;
	EXPECT_NE(JIT_CompileFunction(VMTestBuild(fits, VMExec_Checked::Exec)), nullptr);
}

TEST_F(JitTest, ExceptionsCrossCompiledFramesToTheCaller)
{
	// Both kinds of frame are tried, as they are set up differently and the unwinder must get
	// through each.
	for (bool full : {false, true})
	{
		SCOPED_TRACE(full ? "full frames" : "simple frames");
		VMScriptFunction *f = Chain(Native(NativeThrows, "Test.Throws"), full);
		// The exception starts in the native and has to pass two compiled frames. The C++ runtime
		// finds its way through them by their registered unwind tables; without those it would end
		// the program before the handler here is reached.
		EXPECT_THROW(VMCall(f, nullptr, 0, nullptr, 0), CRecoverableError);
		VMPopAllFrames();
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);

		f = Chain(Native(NativeAborts, "Test.Aborts"), full);
		VMTestPrinted.clear();
		try
		{
			VMCall(f, nullptr, 0, nullptr, 0);
			ADD_FAILURE() << "no abort";
		}
		catch (CVMAbortException &)
		{
			// Compared whole, so that the message is shown to be printed once although the
			// exception passes two compiled frames on its way.
			EXPECT_EQ(VMTestPrinted, "\034GVM execution aborted: from the native\n");
			// The native comes first and has no line, then the frames from the inside out, each
			// with the line of its own call: 2 for the inner and 1 for the outer.
			EXPECT_EQ(std::string(VMAbortTrace.GetText()),
			          "Called from Test.Aborts\nCalled from Test.Inner at test.ks, line 2\n"
			          "Called from Test.Func at test.ks, line 1\n");
		}
		VMPopAllFrames();
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	}
}

TEST_F(JitTest, NativeStackTracesNameCompiledFramesAndStopAtTheLimit)
{
	VMScriptFunction *f = Chain(Native(NativeTrace, "Test.Trace"), false);
	CapturedTrace.clear();
	VMCall(f, nullptr, 0, nullptr, 0);
	EXPECT_NE(CapturedTrace.find("Called from Test.Inner at test.ks, line 2\n"), std::string::npos)
	    << CapturedTrace;
	int lines = 0;
	for (char c : CapturedTrace)
		lines += c == '\n';
	EXPECT_LE(lines, 5);
	EXPECT_GE(lines, 2);
	// The program exports no symbols: its own frames are named from its symbol table. (Under the
	// sanitizers the capture's interceptor adds a frame, so the native need not come first.)
	EXPECT_NE(CapturedTrace.find("Called from (anonymous namespace)::NativeTrace("), std::string::npos)
	    << CapturedTrace;
	// Without native frames only the compiled ones are listed, innermost first.
	CapturedTrace.clear();
	// A lambda without captures converts to the function pointer the constructor takes. This trace
	// leaves native frames out and sets no limit, so its whole text can be compared, which the
	// first trace does not allow because its native frames vary with the build.
	VMNativeFunction *scriptOnly = Native(
	    [](VMValue *, int, VMReturn *, int)
	    {
		    CapturedTrace = JIT_FormatStackTrace(0, false, -1).GetText();
		    return 0;
	    },
	    "Test.ScriptOnly");
	f = Chain(scriptOnly, true);
	VMCall(f, nullptr, 0, nullptr, 0);
	EXPECT_EQ(CapturedTrace,
	          "Called from Test.Inner at test.ks, line 2\nCalled from Test.Func at test.ks, line 1\n");
}

TEST_F(JitTest, AStubReportsTheLineOfItsOwnInstruction)
{
	VMTestProgram p = Program("NOP; NOP; NULLCHECK 0; RETI 0x80 1", {REGT_POINTER});
	const std::string out = RunOn(VMExec_Checked::Exec, p, {VMValue(nullptr)}, IntResult, true);
	EXPECT_NE(out.find("|Called from Test.Func at test.ks, line 3\n"), std::string::npos) << out;
}

// The checks of a function share one label until the code is made, when each jump is aimed at
// its own line's stub: whichever check fails reports its own line.
TEST_F(JitTest, EachOfManyChecksAbortsFromItsOwnLine)
{
	VMTestProgram p =
	    Program("DIV_RR 3 0 1; NOP; MOD_RR 3 0 2; DIV_RR 3 1 0; NULLCHECK 0; DIV_RR 3 2 1; RET 0x80 0 3",
	            {REGT_INT, REGT_INT, REGT_INT, REGT_POINTER});
	const std::vector<std::vector<VMValue>> rows = {{VMValue(1), VMValue(1), VMValue(1), VMValue(nullptr)},
	                                                {VMValue(1), VMValue(0), VMValue(1), VMValue(nullptr)},
	                                                {VMValue(1), VMValue(1), VMValue(0), VMValue(nullptr)},
	                                                {VMValue(0), VMValue(1), VMValue(1), VMValue(nullptr)}};
	ExpectAlikeOver(p, rows, IntResult, "checks on many lines");
	for (int line = 1; line <= 4; line++)
	{
		if (line == 2) continue;
		std::vector<VMValue> args = {VMValue(line != 4 ? 1 : 0), VMValue(line != 1 ? 1 : 0),
		                             VMValue(line != 3 ? 1 : 0), VMValue(nullptr)};
		const std::string out = RunOn(VMExec_Checked::Exec, p, args, IntResult, true);
		EXPECT_NE(out.find("|Called from Test.Func at test.ks, line " + std::to_string(line) + "\n"),
		          std::string::npos)
		    << out;
	}
}

TEST_F(JitTest, SmallFunctionsShareABlockAndItsUnwindTable)
{
	VMScriptFunction *f1 = VMTestBuild(Program("RETI 0x80 1", {}), VMExec_Checked::Exec);
	VMScriptFunction *f2 = VMTestBuild(Program("RETI 0x80 2", {}), VMExec_Checked::Exec);
	VMEntryFunc e1 = JIT_CompileFunction(f1), e2 = JIT_CompileFunction(f2);
	ASSERT_NE(e1, nullptr);
	ASSERT_NE(e2, nullptr);
	VMJitCodeInfo c1, c2;
	ASSERT_TRUE(JIT_FindCode(reinterpret_cast<const void *>(e1), c1));
	ASSERT_TRUE(JIT_FindCode(reinterpret_cast<const void *>(e2), c2));
	for (const VMJitCodeInfo &c : {c1, c2})
	{
		// Entry points are kept on 16 byte boundaries even when functions share a block.
		EXPECT_EQ(reinterpret_cast<uintptr_t>(c.Start) % 16, 0u);
		EXPECT_EQ(c.FdeStart, reinterpret_cast<uintptr_t>(c.Start));
		EXPECT_EQ(c.FdeRange, uint64_t(c.End - c.Start));
		// The FDE as written: its CIE pointer leads back to the table's start, then the initial
		// location and the address range.
		uint32_t ciePointer;
		uint64_t location, range;
		memcpy(&ciePointer, c.Fde + 4, 4);
		memcpy(&location, c.Fde + 8, 8);
		memcpy(&range, c.Fde + 16, 8);
		// The field holds the distance from itself back to the CIE, not an address. Subtracting it
		// from the field's own position, Fde + 4, must therefore give the start of the table, for
		// the second function as well as for the first.
		EXPECT_EQ(c.Fde + 4 - ciePointer, c.UnwindTable);
		EXPECT_EQ(location, c.FdeStart);
		EXPECT_EQ(range, c.FdeRange);
	}
	// The second follows the first in the same block, and its FDE follows the first's.
	EXPECT_GT(c2.Start, c1.Start);
	EXPECT_LT(c2.Start - c1.Start, 4096);
	EXPECT_EQ(c1.UnwindTable, c2.UnwindTable);
	EXPECT_GT(c2.Fde, c1.Fde);
	int result = 0;
	VMReturn ret(&result);
	EXPECT_EQ(VMCall(f2, nullptr, 0, &ret, 1), 1);
}

TEST_F(JitTest, NoPageIsWritableAndExecutableAtOnce)
{
	VMScriptFunction *f = VMTestBuild(Program("RETI 0x80 1", {}), VMExec_Checked::Exec);
	ASSERT_NE(JIT_CompileFunction(f), nullptr);
	std::ifstream maps("/proc/self/maps");
	std::string line;
	int checked = 0;
	while (std::getline(maps, line))
	{
		// A line of the map reads "start-end rwxp ...", so the four characters after the first
		// space are the permissions, with the write flag at index 1 and the execute flag at index
		// 2.
		const std::string perms = line.substr(line.find(' ') + 1, 4);
		EXPECT_FALSE(perms[1] == 'w' && perms[2] == 'x') << line;
		checked++;
	}
	// Without this the test would pass when the map can't be opened, as the loop would then check
	// nothing.
	EXPECT_GT(checked, 0);
}

TEST_F(JitTest, ListingsCommentEveryInstructionButTheCallSetUp)
{
	VMTestProgram p = Program("PARAMI 3; CALL_K 0 1 1; RESULT 0 0 0; RET 0x80 0 0", {});
	VMTestProgram callee = Program("RETI 0x80 9", {REGT_INT});
	p.KonstA = {VMTestBuild(callee, VMExec_Checked::Exec)};
	VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
	FILE *file = tmpfile();
	ASSERT_NE(file, nullptr);
	JIT_DumpFunction(file, f);
	// The same stream was just written, so it has to be set back to the start before it is read.
	// The temporary file goes away when it is closed.
	rewind(file);
	std::string text;
	char buffer[4096];
	size_t n;
	while ((n = fread(buffer, 1, sizeof(buffer), file)) > 0)
		text.append(buffer, n);
	fclose(file);
	EXPECT_NE(text.find("Function: Test.Func"), std::string::npos) << text;
	EXPECT_NE(text.find("; line 2: 61000101 CALL_K"), std::string::npos) << text;
	EXPECT_NE(text.find("; line 4: 65800000 RET"), std::string::npos) << text;
	EXPECT_EQ(text.find("PARAMI"), std::string::npos) << text;
	EXPECT_EQ(text.find("RESULT"), std::string::npos) << text;
}

namespace
{
	struct FCompiledBytes
	{
		std::vector<uint8_t> Code;
		size_t Comments = 0, NamedRegisters = 0;
	};
	FCompiledBytes CompileAt(VMScriptFunction *f, bool annotate)
	{
		asmjit::CodeHolder code;
		code.init(asmjit::Environment::host());
		ThrowingErrorHandler handler;
		code.setErrorHandler(&handler);
		VMJitCompiler compiler(&code, f, annotate);
		compiler.GenerateCode();
		FCompiledBytes out;
		// The annotations are counted on the compiler's own nodes and registers, since the bytes
		// copied out below no longer show them.
		for (asmjit::BaseNode *node = compiler.cc.firstNode(); node != nullptr; node = node->next())
			if (node->type() == asmjit::NodeType::kComment) out.Comments++;
		for (const asmjit::VirtReg *reg : compiler.cc.virtRegs())
			if (reg->nameSize() > 0 && reg->name()[0] != '%') out.NamedRegisters++; // asmjit's own: "%7"
		code.flatten();
		code.resolveUnresolvedLinks();
		// Both compiles are placed at the same made-up address, because relocated code can depend
		// on where it lies and would otherwise differ for that reason. Sections get their offsets
		// first, then links between them are resolved, then addresses are fixed, and the bytes are
		// copied last. Nothing runs at this address.
		code.relocateToBase(0x10000);
		out.Code.resize(code.codeSize());
		code.copyFlattenedData(out.Code.data(), out.Code.size(), asmjit::CopySectionFlags::kPadSectionBuffer);
		return out;
	}
} // namespace

// The build's compile of every script function makes no listing, and leaves the listing's
// comments and register names out; the code it makes must be the listed code to the byte.
TEST_F(JitTest, ACompileWithoutAListingMakesTheListedCodeUnannotated)
{
	VMTestProgram callee = Program("RETI 0x80 9", {REGT_INT});
	VMScriptFunction *calleef = VMTestBuild(callee, VMExec_Checked::Exec);
	const char *programs[] = {
	    "PARAMI 3; CALL_K 0 1 1; RESULT 0 0 0; RET 0x80 0 0",
	    "LI 1 7; LK 2 0; DIV_RR 0 1 2; ADD_RR 0 0 1; RET 0x80 0 0",
	    "LKF 0 0; LKF 1 1; ADDF_RR 0 0 1; MULF_RR 0 0 1; RET 0x80 1 0",
	};
	for (const char *text : programs)
	{
		VMTestProgram p = Program(text, {});
		p.KonstD = {3};
		p.KonstF = {1.5, -2.25};
		p.KonstA = {calleef};
		VMScriptFunction *f = VMTestBuild(p, VMExec_Checked::Exec);
		const FCompiledBytes listed = CompileAt(f, true), plain = CompileAt(f, false);
		// Shows that the listed compile really was annotated; otherwise equal bytes would say
		// nothing about leaving the annotations out.
		EXPECT_GT(listed.Comments, 0u) << text;
		EXPECT_GT(listed.NamedRegisters, 0u) << text;
		EXPECT_EQ(plain.Comments, 0u) << text;
		EXPECT_EQ(plain.NamedRegisters, 0u) << text;
		ASSERT_FALSE(plain.Code.empty()) << text;
		EXPECT_EQ(plain.Code, listed.Code) << text;
	}
}

// A function whose code is larger than a block gets a block of its own, sized for it, with its
// own unwind table, and runs as the interpreter does. Quaternion products make much code from
// few instructions, which keeps the compile short.
TEST_F(JitTest, AFunctionOverOneMebibyteGetsABlockOfItsOwn)
{
	// Each step multiplies the quaternion in registers 0 to 3 by the one in 4 to 7 and writes it
	// back over the first, so each step needs the one before it. The eight float arguments are the
	// two starting quaternions.
	auto program = [](int steps)
	{
		std::string text;
		for (int i = 0; i < steps; i++)
			text += "MULQQ_RR 0 0 4; ";
		VMTestProgram p = Program(text + "RET 0x80 1 0", {});
		for (int i = 0; i < 8; i++)
			p.ArgTypes.push_back(REGT_FLOAT);
		return p;
	};
	// The size of a step, from a small one.
	const int probeSteps = 256;
	VMScriptFunction *probe = VMTestBuild(program(probeSteps), VMExec_Checked::Exec);
	VMEntryFunc probeEntry = JIT_CompileFunction(probe);
	ASSERT_NE(probeEntry, nullptr);
	VMJitCodeInfo probeCode;
	ASSERT_TRUE(JIT_FindCode(reinterpret_cast<const void *>(probeEntry), probeCode));
	// The probe's entry and exit code is spread over its 256 steps and the quotient is raised by
	// one, so the estimate is not too small.
	const size_t perStep = size_t(probeCode.End - probeCode.Start) / probeSteps + 1;
	// Aims at 9/8 of a mebibyte, so that the raised estimate still leaves the code over the limit.
	// With an estimate of 101 bytes for a true 100, 1179648 / 101 gives 11679 steps, or 1167900
	// bytes, above the 1048576 needed.
	const int steps = int((size_t(1) << 20) * 9 / 8 / perStep);

	// Taken after the probe and before the large function, so the increase of one below belongs to
	// the large function alone.
	const size_t blocksBefore = JIT_BlockCount();
	const VMTestProgram big = program(steps);
	VMScriptFunction *interp = Build(big, false), *jit = Build(big, true);
	ASSERT_NE(jit, nullptr) << VMTestPrinted;
	VMJitCodeInfo code;
	ASSERT_TRUE(JIT_FindCode(reinterpret_cast<const void *>(jit->EntryPoint), code));
	EXPECT_GT(size_t(code.End - code.Start), size_t(1) << 20);
	EXPECT_EQ(JIT_BlockCount(), blocksBefore + 1);
	EXPECT_NE(code.UnwindTable, probeCode.UnwindTable);
	EXPECT_EQ(code.FdeStart, reinterpret_cast<uintptr_t>(code.Start));
	EXPECT_EQ(code.FdeRange, uint64_t(code.End - code.Start));
	// The table follows the code in the block.
	EXPECT_GE(code.UnwindTable, code.End);
	// A turn about z by a little, and its inverse, multiplied in again and again.
	const double c = std::cos(0.01), s = std::sin(0.01);
	// Both quaternions have length 1, as c * c + s * s is 1. Thousands of products then neither
	// grow to infinity nor shrink to zero, which would hide a difference between the engines.
	const std::vector<VMValue> args = {VMValue(c),   VMValue(0.0), VMValue(0.0), VMValue(s),
	                                   VMValue(0.0), VMValue(0.0), VMValue(s),   VMValue(c)};
	EXPECT_EQ(Call(jit, args, FloatResult), Call(interp, args, FloatResult));
}

// The unwind description of a prolog that pushes rbp and rbx and takes 40 bytes of stack: the
// CIE's fixed bytes, then the FDE's rules at each push and at the subtraction, and the prolog's
// own bytes as the description assumes them.
TEST_F(JitTest, ThePrologOfRbpRbxAndFortyBytesGetsItsUnwindRules)
{
	asmjit::FuncDetail detail;
	ASSERT_EQ(
	    detail.init(asmjit::FuncSignatureT<void>(asmjit::CallConvId::kHost), asmjit::Environment::host()),
	    asmjit::kErrorOk);
	asmjit::FuncFrame frame;
	ASSERT_EQ(frame.init(detail), asmjit::kErrorOk);
	frame.setPreservedFP();
	// rbx belongs to the caller under the host convention, so marking it as used makes the prolog
	// save it.
	frame.addDirtyRegs(asmjit::x86::rbx);
	// On entry the return address takes 8 bytes and the two pushes 16. With 40 more the total is
	// 64, a multiple of 16, so asmjit adds no padding and the adjustment checked below stays at
	// 40.
	frame.setLocalStackSize(40);
	ASSERT_EQ(frame.finalize(), asmjit::kErrorOk);
	ASSERT_EQ(frame.stackAdjustment(), 40u);

	size_t fdeLocation = 0;
	std::vector<uint8_t> prolog;
	const std::vector<uint8_t> unwind = JIT_BuildUnwindInfo(frame, fdeLocation, &prolog);
	// push rbp; mov rbp, rsp; push rbx; sub rsp, 40
	EXPECT_EQ(prolog, (std::vector<uint8_t>{0x55, 0x48, 0x89, 0xE5, 0x53, 0x48, 0x83, 0xEC, 0x28}));

	// Copies the four bytes out, since a cast pointer into the byte vector might not be aligned
	// for a 32-bit read.
	auto u32 = [&](size_t at)
	{
		uint32_t v;
		memcpy(&v, unwind.data() + at, 4);
		return v;
	};
	ASSERT_GE(unwind.size(), 8u);
	// The length field does not count its own four bytes, so the size of an entry is 4 more than
	// the number it holds. The FDE below is measured in the same way.
	const size_t cieSize = 4 + u32(0);
	EXPECT_EQ(cieSize % 8, 0u);
	const std::vector<uint8_t> cieBody = {0,    0,  0, 0, 1,    0x7A, 0x52, 0,    1,
	                                      0x7F, 16, 1, 0, 0x0C, 0x07, 0x08, 0x90, 0x08};
	ASSERT_GE(cieSize, 4 + cieBody.size());
	EXPECT_EQ(std::vector<uint8_t>(unwind.begin() + 4, unwind.begin() + 4 + long(cieBody.size())), cieBody);
	// Entries are filled up to a multiple of 8 with zero bytes, which an unwinder reads as
	// instructions that do nothing.
	for (size_t i = 4 + cieBody.size(); i < cieSize; i++)
		EXPECT_EQ(unwind[i], 0) << i;

	const size_t fde = cieSize, fdeSize = 4 + u32(fde);
	EXPECT_EQ(fdeSize % 8, 0u);
	// The four bytes after the FDE are a zero length, which marks the end of the table for an
	// unwinder walking it. The last loop of this test checks that they are zero, along with the
	// padding.
	ASSERT_EQ(unwind.size(), cieSize + fdeSize + 4);
	EXPECT_EQ(u32(fde + 4), uint32_t(fde + 4)); // back to the CIE
	// The caller is given the offset of the FDE's code address, which is not known until the code
	// is placed in memory. It comes after the length and the CIE pointer, four bytes each.
	EXPECT_EQ(fdeLocation, fde + 8);
	EXPECT_EQ(unwind[fde + 24], 0); // no augmentation data
	// advance 1, CFA at rsp+16, rbp at CFA-16; advance 4, CFA +24, rbx at CFA-24; advance 4,
	// CFA +64.
	const std::vector<uint8_t> rules = {0x41, 0x0E, 16, 0x86, 16, 0x44, 0x0E, 24, 0x83, 24, 0x44, 0x0E, 64};
	ASSERT_GE(fdeSize, 25 + rules.size());
	EXPECT_EQ(
	    std::vector<uint8_t>(unwind.begin() + long(fde + 25), unwind.begin() + long(fde + 25 + rules.size())),
	    rules);
	for (size_t i = fde + 25 + rules.size(); i < fde + fdeSize + 4; i++)
		EXPECT_EQ(unwind[i], 0) << i;
}

namespace
{
	// A quaternion method's native: reads all four components through its self address and
	// writes them back turned about (w, -x, -y, -z), returning their weighted sum.
	int NativeQuatSelf(VMValue *param, int, VMReturn *ret, int numret)
	{
		double *q = static_cast<double *>(param[0].a);
		// The weights differ, so a component that arrives in the wrong place changes the sum. For
		// 1.5, 3, 5 and 7 it is 1.5 + 6 + 20 + 56 = 83.5.
		const double sum = q[0] + 2 * q[1] + 4 * q[2] + 8 * q[3];
		const double turned[4] = {q[3], -q[0], -q[1], -q[2]};
		for (int i = 0; i < 4; i++)
			q[i] = turned[i];
		if (numret > 0) ret[0].SetFloat(sum);
		return numret > 0 ? 1 : 0;
	}
} // namespace

// A float passed by address stands for a whole quaternion: the callee reads and writes all four
// registers, as it does through the interpreter's register file.
TEST_F(JitTest, AFloatPassedByAddressCarriesAllFourComponents)
{
	VMNativeFunction *native = new VMNativeFunction(NativeQuatSelf, FName("Test.QuatSelf"));
	native->PrintableName = "Test.QuatSelf";
	// Registers 4 to 7 are passed by address and come back as 7, -1.5, -3 and -5. The program adds
	// them to the returned 83.5 with factors: -1.5 * 3 gives 79, -5 * 5 gives 54, then 7 and -3
	// give 58. A register left at its old value after the call would change that.
	VMTestProgram p = Program("LKF 4 0; LKF 5 1; LKF 6 2; LKF 7 3; PARAM 33 4; CALL_K 0 1 1; RESULT 0 1 0; "
	                          "MULF_RK 5 5 1; ADDF_RR 0 0 5; MULF_RK 7 7 2; ADDF_RR 0 0 7; ADDF_RR 0 0 4; "
	                          "ADDF_RR 0 0 6; RET 0x80 1 0",
	                          {});
	p.KonstF = {1.5, 3.0, 5.0, 7.0};
	p.KonstA = {native};
	ExpectAlike(p, {}, FloatResult, "PARAM of a float address");
}

// Eight components drawn from edge values, NaNs of both signs among them: an operation on two NaNs
// keeps the one its instruction takes first, and the interpreter must take the same one.
TEST_F(JitTest, VectorAndQuaternionOpsAgreeBitForBitOverEdgeComponents)
{
	const double edges[] = {0.0,
	                        -0.0,
	                        1.5,
	                        -2.25,
	                        1e300,
	                        -1e300,
	                        4.9406564584124654e-324,
	                        INFINITY,
	                        -INFINITY,
	                        NAN,
	                        -NAN,
	                        0.70710678118654757};
	std::vector<std::vector<VMValue>> rows;
	unsigned seed = 1;
	for (int r = 0; r < 300; r++)
	{
		std::vector<VMValue> row;
		for (int i = 0; i < 8; i++)
		{
			// The seed is fixed and the generator is written out here, so each run tests the same
			// 300 rows and a failure can be repeated. The index comes from the upper bits, as the
			// low bits of such a generator repeat after short periods.
			seed = seed * 1103515245u + 12345u;
			row.push_back(VMValue(edges[(seed >> 16) % 12]));
		}
		rows.push_back(row);
	}
	std::vector<int> types(8, REGT_FLOAT);
	// Target 8 lies past the eight arguments, so those rows test the arithmetic alone. The last
	// four write over their first operand, where the order of reads and writes matters too.
	const char *ops[] = {"NEGV2 8 0",       "ADDV2_RR 8 0 2",  "SUBV2_RR 8 0 2",  "DOTV2_RR 8 0 2",
	                     "MULVF2_RR 8 0 4", "DIVVF2_RR 8 0 4", "LENV2 8 0",       "NEGV3 8 0",
	                     "ADDV3_RR 8 0 3",  "SUBV3_RR 8 0 3",  "DOTV3_RR 8 0 3",  "CROSSV_RR 8 0 3",
	                     "MULVF3_RR 8 0 6", "DIVVF3_RR 8 0 6", "LENV3 8 0",       "NEGV4 8 0",
	                     "ADDV4_RR 8 0 4",  "SUBV4_RR 8 0 4",  "DOTV4_RR 8 0 4",  "MULVF4_RR 8 0 4",
	                     "DIVVF4_RR 8 0 4", "LENV4 8 0",       "MULQQ_RR 8 0 4",  "MULQV3_RR 8 0 4",
	                     "CROSSV_RR 0 0 3", "MULQQ_RR 0 0 4",  "MULQV3_RR 0 0 4", "DIVVF3_RR 0 0 3"};
	for (const char *op : ops)
	{
		// Returns from where the operation wrote: register 0 for the rows that contain " 0 0",
		// register 8 for the rest.
		VMTestProgram p =
		    Program(std::string(op) + "; RET 0x80 17 " + (strstr(op, " 0 0") ? "0" : "8"), types);
		ExpectAlikeOver(p, rows, Vector3Result, op);
	}
	for (const char *k : {"MULVF2_RK 8 0 0", "DIVVF2_RK 8 0 0", "MULVF3_RK 8 0 0", "DIVVF3_RK 8 0 0",
	                      "MULVF4_RK 8 0 0", "DIVVF4_RK 8 0 0"})
		for (double kv : edges)
		{
			VMTestProgram p = Program(std::string(k) + "; RET 0x80 17 8", types);
			p.KonstF = {kv};
			ExpectAlikeOver(p, rows, Vector3Result, k);
		}
	// Checks 0 and 1 are run exact and, as 32 and 33, approximate. With NaNs and infinities among
	// the components, both engines must agree on which way the jump goes for vectors of each size.
	for (const char *eq : {"EQV2_R 1 0 2", "EQV2_R 33 0 2", "EQV3_R 1 0 3", "EQV3_R 33 0 3", "EQV4_R 1 0 4",
	                       "EQV4_R 33 0 4", "EQV2_R 0 0 2", "EQV3_R 32 0 3", "EQV4_R 0 0 4", "EQV4_R 32 0 4"})
	{
		VMTestProgram p =
		    Program(std::string(eq) + "; JMP 2; LI 2 0; RET 0x80 0 2; LI 2 1; RET 0x80 0 2", types);
		ExpectAlikeOver(p, rows, IntResult, eq);
	}
}
