// Tests of compiled code calling natives' direct forms with their arguments in machine
// registers: every call must answer as the checked interpreter's call through the VM wrapper
// does (results, results by pointer, a null self's abort, a native's abort with its "Called
// from" lines through simple and full frames), and a call whose signature is not the direct
// form's exact machine signature keeps the wrapper.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/jit/jit.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/utility/engineerrors.h"
#include "testscope.h"
#include "vmtest_asm.h"
#include "vmtest_engines.h"

namespace
{
	// The object the method tests pass as self. Tag is its only state, so a wrong pointer or
	// register shows up in the number a native returns.
	struct FJitThing
	{
		int Tag;
	};

	// The weights give each argument its own decimal place, so swapped or lost arguments change
	// the answer: 5, -3 and -7 give 500 - 30 - 7 = 463.
	int JitDirectAdd(int a, int b, int c)
	{
		return a * 100 + b * 10 + c;
	}

	// The row 1.5, 0.1, 3.0 gives about 1.2. In the row with 1e300 and 1e10 the product overflows,
	// so the result is minus infinity and must match to the bit.
	double JitDirectMix(double x, double y, double z)
	{
		return x - y * z;
	}

	// Returns the quotient and writes the remainder through the result pointer, both truncated
	// toward zero. 437 gives 43 and 7, which the calling script joins as 43 * 1000 + 7 = 43007;
	// -95 gives -9 and -5, joined as -9005.
	int JitDirectSplit(int x, TNativeResult<int> rest)
	{
		*rest = x % 10;
		return x / 10;
	}

	void JitDirectGreet(const FString &who, TNativeResult<FString> greeting)
	{
		// Appends, so a result string that did not start empty would show.
		greeting->AppendFormat("hi %s", who.GetText());
	}

	int JitDirectTag(FJitThing *self)
	{
		return self->Tag;
	}

	// Changes the caller's register and returns a number made from the new value, so the script
	// can see both effects. With 4, the register becomes 5 and the result is 15; the script
	// returns 5 * 100 + 15 = 515.
	int JitDirectBump(int *v)
	{
		return ++*v * 3;
	}

	// More arguments than the code generator passes in a machine call.
	int JitDirectMany(int a, int b, int c, int d, int e, int f, int g, int h, int i, int j, int k, int l,
	                  int m, int n, int o, int p, int q)
	{
		// The first sixteen arguments alternate in sign and the last is scaled by 1000. Called
		// with 3 and -9 in turn and then the constant -7, this is 8 * (3 + 9) - 7000 = -6904.
		return a - b + c - d + e - f + g - h + i - j + k - l + m - n + o - p + q * 1000;
	}

	// Throws an engine error rather than a VM abort for a nonzero v. Zero returns normally, so one
	// compiled function can be run both ways.
	int JitDirectThrow(int v)
	{
		if (v != 0) ThrowRecoverableError("recoverable %d", v);
		return 0;
	}

	int JitDirectFail(int v)
	{
		if (v < 0) ThrowAbortException(X_OTHER, "direct %d", v);
		return v + 1;
	}

	// Natives whose parameters and results are not their slots' machine forms: compiled code
	// calls their converting thunks, which must convert as the wrapper does.
	FString JitDirectDescribe(bool b, float f, FName n, int8_t c, FString s, DVector2 v)
	{
		FString text;
		// %a prints a float exactly, so a lost narrowing from double to float changes the text.
		// The integers show their conversion too: as an int8_t, 300 is 44 and -129 is 127.
		text.Format("b=%d f=%a n=%s c=%d s=%s v=%a,%a", int(b), double(f), n.GetChars(), int(c), s.GetText(),
		            v.X, v.Y);
		return text;
	}

	bool JitDirectNear(FJitThing *self, TNotNull<FJitThing, "other"> other, const DVector3 &at)
	{
		// With Tag 42 on both sides the sum is 84. The row 80, 1, 3 compares it with 83 and gives
		// true; 80, 2, 3 compares it with 86 and gives false.
		return self->Tag + other->Tag > at.X + at.Y * at.Z;
	}

	float JitDirectHalf(float x)
	{
		// The rows need real narrowing to single precision: 0.1 is rounded, 1e300 is beyond a
		// float's range, and 3e-45 becomes two units of the smallest subnormal, so that half of it
		// is still not zero.
		return x / 2;
	}

	FName JitDirectNameOf(int i)
	{
		// A name comes back to the script as an integer register, which is why the case using this
		// native reads an IntResult.
		return i == 0 ? FName(NAME_None) : FName("JitDirectProbe");
	}

	DVector3 JitDirectLift(double x, TNativeResult<int> sign)
	{
		*sign = x < 0 ? -1 : 1;
		// Three floating-point values are returned while the sign goes out through a pointer. For
		// 1.5 they are (1.5, 3, -1.5) with sign 1; for -2.0 they are (-2, -4, 2) with sign -1.
		return DVector3(x, x * 2, -x);
	}
} // namespace

// Each definition provides the _VMPtr that the programs below load as their call target. The class
// and method names given here also reach the abort trace, where FJitDirect and Fail print as
// "JitDirect.Fail".
DEFINE_NATIVE_STATIC(FJitDirect, Add, JitDirectAdd);
DEFINE_NATIVE_STATIC(FJitDirect, Mix, JitDirectMix);
DEFINE_NATIVE_STATIC(FJitDirect, Split, JitDirectSplit);
DEFINE_NATIVE_STATIC(FJitDirect, Greet, JitDirectGreet);
DEFINE_NATIVE_METHOD(FJitDirect, Tag, JitDirectTag);
DEFINE_NATIVE_STATIC(FJitDirect, Fail, JitDirectFail);
DEFINE_NATIVE_STATIC(FJitDirect, Bump, JitDirectBump);
DEFINE_NATIVE_STATIC(FJitDirect, Many, JitDirectMany);
DEFINE_NATIVE_STATIC(FJitDirect, Throw, JitDirectThrow);
DEFINE_NATIVE_STATIC(FJitDirect, Describe, JitDirectDescribe);
DEFINE_NATIVE_METHOD(FJitDirect, Near, JitDirectNear);
DEFINE_NATIVE_STATIC(FJitDirect, Half, JitDirectHalf);
DEFINE_NATIVE_STATIC(FJitDirect, NameOf, JitDirectNameOf);
DEFINE_NATIVE_STATIC(FJitDirect, Lift, JitDirectLift);

namespace
{
	class JitDirectCalls : public VMPrintingTest
	{
	protected:
		static void SetUpTestSuite() { StartTestRegistry(); }
		static void TearDownTestSuite() { StopTestRegistry(); }
	};

	enum Result
	{
		IntResult,
		FloatResult,
		StringResult
	};

	VMValue NameValue(const char *name)
	{
		// Scripts hold a name in an integer register as its index, so a name argument is passed as
		// that index.
		return VMValue(int(FName(name).GetIndex()));
	}

	// The result of one call, or its abort with the message and trace.
	std::string Call(VMScriptFunction *f, std::vector<VMValue> args, Result kind)
	{
		// Printed text gathers across calls, so it is emptied first; otherwise an abort's text
		// would include an earlier call's output.
		VMTestPrinted.clear();
		// The starting values are unlikely results, so a return slot nobody wrote stays
		// recognizable. 0x5eed is 24301, the number the abort test expects to find untouched.
		int i = 0x5eed;
		double d = -12345.0;
		FString s = "unset";
		VMReturn ret = kind == IntResult ? VMReturn(&i) : kind == FloatResult ? VMReturn(&d) : VMReturn(&s);
		std::string out;
		try
		{
			out = "n=" + std::to_string(VMCall(f, args.data(), int(args.size()), &ret, 1));
		}
		catch (CVMAbortException &err)
		{
			err.PrintMessageOnce();
			out = "abort|" + VMTestPrinted + "|" + VMAbortTrace.GetText();
			// The frames an abort leaves on the thread's stack must go before the next call, or
			// they would show up in its trace.
			VMPopAllFrames();
		}
		if (kind == IntResult) out += " i=" + std::to_string(i);
		if (kind == FloatResult)
		{
			// The bits are compared rather than the printed number, because std::to_string rounds
			// to six decimals and would hide small differences.
			uint64_t bits;
			memcpy(&bits, &d, 8);
			out += " f=" + std::to_string(bits);
		}
		if (kind == StringResult) out += std::string(" s=") + s.GetText();
		return out;
	}

	// Builds a program whose constants sit at fixed places: the callee is address constant 0,
	// "abc" string constant 0 and -7 integer constant 0. The callee may also be a script function,
	// as in the nested abort test. MaxParam leaves room for the seventeen-argument call.
	VMTestProgram Program(const std::string &text, std::vector<int> argtypes, VMFunction *native, bool full)
	{
		VMTestProgram p;
		p.Text = text;
		p.ArgTypes = std::move(argtypes);
		p.KonstA = {native};
		p.KonstS = {"abc"};
		p.KonstD = {-7};
		p.MaxParam = 20;
		if (!full) p.NumRegS = 0;
		return p;
	}

	// Whether the compiled function makes a direct call: its entry is then the stub of the
	// helper that gives the body its site slot, not the body itself.
	bool EnteredThroughAHelper(VMScriptFunction *f)
	{
		// An entry address that JIT_FindCode does not know answers false, the same as a body
		// entered directly.
		VMJitCodeInfo info;
		return JIT_FindCode(reinterpret_cast<const void *>(f->EntryPoint), info) &&
		       info.Start != reinterpret_cast<const uint8_t *>(f->EntryPoint);
	}

	// d0 and d1 in turn, then a constant.
	std::string SeventeenParams()
	{
		// Sixteen register parameters alternate between two integers and the constant comes last,
		// matching the sign pattern and the scaled last argument of JitDirectMany.
		std::string text;
		for (int k = 0; k < 16; k++)
			text += "PARAM 0 " + std::to_string(k % 2) + "; ";
		return text + "PARAM 4 0; ";
	}

	struct FCase
	{
		const char *What;
		std::string Text;
		std::vector<int> ArgTypes;
		VMFunction *Native;
		Result Kind;
		// The rows run in order on the same pair of functions, so a row placed after an aborting
		// one also shows that the abort left the function usable.
		std::vector<std::vector<VMValue>> Rows;
		// The expected kind of call. It is compared with the compiled entry for simple frames
		// only; full frames are judged by their answers.
		bool Direct;
	};
} // namespace

TEST_F(JitDirectCalls, AnswerAsTheWrapperDoesOverEveryArgumentAndResultKind)
{
	static FJitThing thing{42};
	// A case changes one thing about the call: how an argument is passed, how a result comes back,
	// or what makes the wrapper necessary. Fail runs 5, -2 and 6 so that an abort lies between two
	// good calls, and Near has one row with only the second pointer null and one with both null.
	const FCase cases[] = {
	    {"ints, an immediate and a constant",
	     "PARAM 0 0; PARAMI -3; PARAM 4 0; CALL_K 0 3 1; RESULT 0 0 2; RET 0x80 0 2",
	     {REGT_INT},
	     FJitDirect_Add_VMPtr,
	     IntResult,
	     {{VMValue(5)}, {VMValue(-1)}},
	     true},
	    {"a three-vector takes three slots",
	     "PARAM 17 0; CALL_K 0 3 1; RESULT 0 1 3; RET 0x80 1 3",
	     {REGT_FLOAT, REGT_FLOAT, REGT_FLOAT},
	     FJitDirect_Mix_VMPtr,
	     FloatResult,
	     {{VMValue(1.5), VMValue(0.1), VMValue(3.0)}, {VMValue(-0.0), VMValue(1e300), VMValue(1e10)}},
	     true},
	    {"a second result by pointer",
	     "PARAM 0 0; CALL_K 0 1 2; RESULT 0 0 1; RESULT 0 0 2; LI 4 1000; MUL_RR 3 1 4; ADD_RR 3 3 2; "
	     "RET 0x80 0 3",
	     {REGT_INT},
	     FJitDirect_Split_VMPtr,
	     IntResult,
	     {{VMValue(437)}, {VMValue(-95)}},
	     true},
	    {"a string first result by pointer",
	     "LKS 0 0; MOVES 1 0; PARAM 6 0; CALL_K 0 1 1; RESULT 0 2 1; RET 0x80 2 1",
	     {},
	     FJitDirect_Greet_VMPtr,
	     StringResult,
	     {{}},
	     true},
	    {"the argument's register receives the string: the wrapper keeps it",
	     "LKS 1 0; PARAM 2 1; CALL_K 0 1 1; RESULT 0 2 1; RET 0x80 2 1",
	     {},
	     FJitDirect_Greet_VMPtr,
	     StringResult,
	     {{}},
	     false},
	    {"a method's self, live and null",
	     "PARAM 3 0; CALL_K 0 1 1; RESULT 0 0 0; RET 0x80 0 0",
	     {REGT_POINTER},
	     FJitDirect_Tag_VMPtr,
	     IntResult,
	     {{VMValue(&thing)}, {VMValue(nullptr)}},
	     true},
	    {"a native's abort",
	     "NOP; PARAM 0 0; CALL_K 0 1 1; RESULT 0 0 1; RET 0x80 0 1",
	     {REGT_INT},
	     FJitDirect_Fail_VMPtr,
	     IntResult,
	     {{VMValue(5)}, {VMValue(-2)}, {VMValue(6)}},
	     true},
	    {"results the script drops: the wrapper keeps the call",
	     "PARAM 0 0; CALL_K 0 1 0; RET 0x80 0 0",
	     {REGT_INT},
	     FJitDirect_Fail_VMPtr,
	     IntResult,
	     {{VMValue(-2)}, {VMValue(3)}},
	     false},
	    {"an address-of argument: the wrapper keeps the call",
	     "PARAM 32 0; CALL_K 0 1 1; RESULT 0 0 1; LI 3 100; MUL_RR 2 0 3; ADD_RR 2 2 1; RET 0x80 0 2",
	     {REGT_INT},
	     FJitDirect_Bump_VMPtr,
	     IntResult,
	     {{VMValue(4)}},
	     false},
	    {"a bool, float, name, narrow integer, string and vector by value, a string returned",
	     "LKS 0 0; PARAM 0 0; PARAM 1 0; PARAM 0 1; PARAM 0 2; PARAM 2 0; PARAM 9 1; CALL_K 0 7 1; "
	     "RESULT 0 2 1; RET 0x80 2 1",
	     {REGT_INT, REGT_FLOAT, REGT_INT, REGT_INT, REGT_FLOAT, REGT_FLOAT},
	     FJitDirect_Describe_VMPtr,
	     StringResult,
	     {{VMValue(2), VMValue(0.1), NameValue("JitDirectProbe"), VMValue(300), VMValue(-0.0),
	       VMValue(1e300)},
	      {VMValue(0), VMValue(1e300), NameValue("None"), VMValue(-129), VMValue(3.5), VMValue(-7.25)}},
	     true},
	    {"a not-null pointer and a three-vector by reference, a bool returned",
	     "PARAM 3 0; PARAM 3 1; PARAM 17 0; CALL_K 0 5 1; RESULT 0 0 0; RET 0x80 0 0",
	     {REGT_POINTER, REGT_POINTER, REGT_FLOAT, REGT_FLOAT, REGT_FLOAT},
	     FJitDirect_Near_VMPtr,
	     IntResult,
	     {{VMValue(&thing), VMValue(&thing), VMValue(80.0), VMValue(1.0), VMValue(3.0)},
	      {VMValue(&thing), VMValue(&thing), VMValue(80.0), VMValue(2.0), VMValue(3.0)},
	      {VMValue(&thing), VMValue(nullptr), VMValue(1.0), VMValue(1.0), VMValue(1.0)},
	      {VMValue(nullptr), VMValue(nullptr), VMValue(1.0), VMValue(1.0), VMValue(1.0)}},
	     true},
	    {"a float in and out",
	     "PARAM 1 0; CALL_K 0 1 1; RESULT 0 1 0; RET 0x80 1 0",
	     {REGT_FLOAT},
	     FJitDirect_Half_VMPtr,
	     FloatResult,
	     {{VMValue(0.1)}, {VMValue(1e300)}, {VMValue(-0.0)}, {VMValue(3e-45)}},
	     true},
	    {"a name returned",
	     "PARAM 0 0; CALL_K 0 1 1; RESULT 0 0 0; RET 0x80 0 0",
	     {REGT_INT},
	     FJitDirect_NameOf_VMPtr,
	     IntResult,
	     {{VMValue(0)}, {VMValue(5)}},
	     true},
	    {"a vector returned before a second result: the vector",
	     "PARAM 1 0; CALL_K 0 1 2; RESULT 0 17 1; RESULT 0 0 0; RET 0x80 1 3",
	     {REGT_FLOAT},
	     FJitDirect_Lift_VMPtr,
	     FloatResult,
	     {{VMValue(1.5)}, {VMValue(-2.0)}},
	     true},
	    {"a vector returned before a second result: the second",
	     "PARAM 1 0; CALL_K 0 1 2; RESULT 0 17 1; RESULT 0 0 0; RET 0x80 0 0",
	     {REGT_FLOAT},
	     FJitDirect_Lift_VMPtr,
	     IntResult,
	     {{VMValue(1.5)}, {VMValue(-2.0)}},
	     true},
	    {"seventeen arguments: the wrapper keeps the call",
	     SeventeenParams() + "CALL_K 0 17 1; RESULT 0 0 2; RET 0x80 0 2",
	     {REGT_INT, REGT_INT},
	     FJitDirect_Many_VMPtr,
	     IntResult,
	     {{VMValue(3), VMValue(-9)}},
	     false},
	};
	for (const FCase &c : cases)
	{
		for (bool full : {false, true})
		{
			// String registers make a full frame.
			const bool strings = c.Kind == StringResult;
			// A string result needs a string register, which the simple variant does not have, so
			// these cases run with full frames only.
			if (strings && !full) continue;
			SCOPED_TRACE(std::string(c.What) + (full ? ", full frame" : ", simple frame"));
			ASSERT_NE(c.Native, nullptr);
			const VMTestProgram p = Program(c.Text, c.ArgTypes, c.Native, full);
			// Two functions are built from one program because compiling replaces the entry point:
			// one keeps the checked interpreter as the reference, the other gets the machine code.
			VMScriptFunction *interp = VMTestBuild(p, VMExec_Checked::Exec);
			VMScriptFunction *jit = VMTestBuild(p, VMExec_Checked::Exec);
			jit->EntryPoint = JIT_CompileFunction(jit);
			ASSERT_NE(jit->EntryPoint, nullptr) << VMTestPrinted;
			if (!full)
			{
				EXPECT_EQ(EnteredThroughAHelper(jit), c.Direct);
			}
			for (const std::vector<VMValue> &args : c.Rows)
				EXPECT_EQ(Call(jit, args, c.Kind), Call(interp, args, c.Kind));
		}
	}
}

TEST_F(JitDirectCalls, AnAbortInADirectCallNamesTheNativeAndEveryCompiledCaller)
{
	for (bool full : {false, true})
	{
		SCOPED_TRACE(full ? "full frames" : "simple frames");
		VMTestProgram inner = Program("NOP; PARAM 0 0; CALL_K 0 1 1; RESULT 0 0 1; RET 0x80 0 1", {REGT_INT},
		                              FJitDirect_Fail_VMPtr, full);
		inner.Name = "Test.Inner";
		VMScriptFunction *innerf = VMTestBuild(inner, VMExec_Checked::Exec);
		innerf->EntryPoint = JIT_CompileFunction(innerf);
		ASSERT_NE(innerf->EntryPoint, nullptr);
		// The callee constant is the compiled inner function, so the abort has to pass through two
		// compiled frames. This program keeps its default name, which the trace prints as
		// Test.Func.
		VMTestProgram outer =
		    Program("PARAM 0 0; CALL_K 0 1 1; RESULT 0 0 1; RET 0x80 0 1", {REGT_INT}, innerf, full);
		VMScriptFunction *outerf = VMTestBuild(outer, VMExec_Checked::Exec);
		outerf->EntryPoint = JIT_CompileFunction(outerf);
		ASSERT_NE(outerf->EntryPoint, nullptr);
		// The trace runs from the native outwards to the outermost caller. The final 24301 is the
		// 0x5eed that Call stored beforehand: an aborted call writes no result.
		EXPECT_EQ(Call(outerf, {VMValue(-4)}, IntResult),
		          "abort|\034GVM execution aborted: direct -4\n|Called from JitDirect.Fail [Native]\n"
		          "Called from Test.Inner at test.ks, line 3\nCalled from Test.Func at test.ks, line 2\n"
		          " i=24301");
		// The slot is cleared after each call: a later abort of another kind adds no native line.
		EXPECT_EQ(Call(outerf, {VMValue(8)}, IntResult), "n=1 i=9");
		// The stack must be empty after both kinds of ending: the normal return gave back its own
		// frames, and Call dropped those of the abort.
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
	}
}

TEST_F(JitDirectCalls, AnEngineErrorFromADirectCallCrossesCompiledFramesToTheCaller)
{
	for (bool full : {false, true})
	{
		SCOPED_TRACE(full ? "full frame" : "simple frame");
		// This error is not a CVMAbortException, so Call would not catch it; the test therefore
		// uses VMCall itself and then clears the frames as Call does.
		VMScriptFunction *f = VMTestBuild(Program("PARAM 0 0; CALL_K 0 1 1; RESULT 0 0 1; RET 0x80 0 1",
		                                          {REGT_INT}, FJitDirect_Throw_VMPtr, full),
		                                  VMExec_Checked::Exec);
		f->EntryPoint = JIT_CompileFunction(f);
		ASSERT_NE(f->EntryPoint, nullptr);
		std::vector<VMValue> args = {VMValue(3)};
		EXPECT_THROW(VMCall(f, args.data(), 1, nullptr, 0), CRecoverableError);
		VMPopAllFrames();
		EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
		// The same compiled function runs again after the exception. Its result 0 replaces the
		// 0x5eed preset in Call, so a result that was never written would be noticed.
		args[0] = VMValue(0);
		EXPECT_EQ(Call(f, args, IntResult), "n=1 i=0");
	}
}
