// Script-to-script calls through the interpreter's own call sequence: deep recursion past the
// calls one interpreter run follows by itself, aborts and other exceptions unwinding such chains,
// string arguments and results along them, and frames too large to share a block.
#include <gtest/gtest.h>

#include <string>

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "vmtest_asm.h"
#include "vmtest_engines.h"

namespace
{

	using Engine = VMTestEngine;
	constexpr const auto &Engines = VMTestEngines;
	std::string &Printed = VMTestPrinted;

	using CallPathTest = VMPrintingTest;

	// count(n): n == 0 ? <leaf> : count(n - 1) + 1, calling itself through its first address constant.
	// The recursive CALL_K is instruction 5 (line 6), the leaf instruction 9 (line 10).
	VMScriptFunction *BuildCount(const Engine &e, const char *leaf, int numregf = 16)
	{
		VMTestProgram p;
		p.Name = "Test.Count";
		p.ArgTypes = {REGT_INT};
		p.KonstA = {nullptr};
		p.NumRegF = numregf;
		p.Text =
		    std::string(
		        "LI 1 0; EQ_R 1 0 1; JMP 6; ADDI 2 0 -1; PARAM 0 2; CALL_K 0 1 1; RESULT 0 0 3; ADDI 3 3 1;"
		        "RET 0x80 0 3;") +
		    leaf;
		VMScriptFunction *f = VMTestBuild(p, e.Entry);
		f->AddressConstants[0] = f;
		return f;
	}

	int CallCount(VMScriptFunction *f, int n)
	{
		VMValue arg(n);
		int result = -1;
		VMReturn ret(&result);
		EXPECT_EQ(VMCall(f, &arg, 1, &ret, 1), 1);
		return result;
	}

	int CountLines(const char *text, const std::string &line)
	{
		int count = 0;
		for (size_t at = std::string(text).find(line); at != std::string::npos;
		     at = std::string(text).find(line, at + 1))
		{
			count++;
		}
		return count;
	}

	TEST_F(CallPathTest, DeepRecursionGivesTheSameResultAndCountsEveryEntry)
	{
		for (const Engine &e : Engines)
		{
			SCOPED_TRACE(e.Name);
			VMScriptFunction *f = BuildCount(e, "RETI 0x80 0");
			for (int n : {0, 1, 15, 16, 17, 40, 63, 64, 65, 128, 129, 300})
			{
				uint32_t calls = VMCalls[0];
				EXPECT_EQ(CallCount(f, n), n);
				EXPECT_EQ(VMCalls[0], calls + uint32_t(n) + 1);
				EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
			}
		}
	}

	TEST_F(CallPathTest, AbortAtTheBottomOfADeepChainNamesEveryFrameAndPopsThem)
	{
		for (const Engine &e : Engines)
		{
			SCOPED_TRACE(e.Name);
			// The leaf divides by zero.
			VMScriptFunction *f = BuildCount(e, "LI 4 0; DIV_RR 5 0 4");
			for (int n : {3, 150})
			{
				VMValue arg(n);
				int result = 0;
				VMReturn ret(&result);
				Printed.clear();
				EXPECT_THROW(VMCall(f, &arg, 1, &ret, 1), CVMAbortException);
				// Printed once, by the innermost frame, however many frames it passed.
				EXPECT_EQ(Printed, "\034GVM execution aborted: division by zero.\n");
				const std::string leafLine = "Called from Test.Count at test.ks, line 11\n";
				const std::string callLine = "Called from Test.Count at test.ks, line 6\n";
				std::string expect = leafLine;
				for (int i = 0; i < n; i++)
				{
					expect += callLine;
				}
				EXPECT_EQ(std::string(VMAbortTrace.GetText()), expect);
				EXPECT_EQ(CountLines(VMAbortTrace.GetText(), "Called from"), n + 1);
				EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
				// The stack is usable again.
				VMScriptFunction *good = BuildCount(e, "RETI 0x80 7");
				EXPECT_EQ(CallCount(good, 20), 27);
			}
		}
	}

	TEST_F(CallPathTest, OtherExceptionsPopTheChainWithoutTraceLines)
	{
		for (const Engine &e : Engines)
		{
			SCOPED_TRACE(e.Name);
			// The leaf passes the address of a float vector, which the interpreter refuses.
			VMScriptFunction *f = BuildCount(e, "PARAM 41 0");
			VMAbortTrace = "untouched";
			VMValue arg(25);
			int result = 0;
			VMReturn ret(&result);
			EXPECT_THROW(VMCall(f, &arg, 1, &ret, 1), CRecoverableError);
			EXPECT_STREQ(VMAbortTrace.GetText(), "untouched");
			EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
		}
	}

	TEST_F(CallPathTest, StringArgumentsAndResultsAlongAChain)
	{
		for (const Engine &e : Engines)
		{
			SCOPED_TRACE(e.Name);
			// grow(n, s): n == 0 ? s : grow(n - 1, s + "x")
			VMTestProgram p;
			p.Name = "Test.Grow";
			p.ArgTypes = {REGT_INT, REGT_STRING};
			p.KonstS = {"x"};
			p.KonstA = {nullptr};
			p.Text = "LI 1 0; EQ_R 1 0 1; JMP 8; ADDI 2 0 -1; LKS 2 0; CONCAT 1 0 2; PARAM 0 2; PARAM 2 1;"
			         "CALL_K 0 2 1; RESULT 0 2 3; RET 0x80 2 3; RET 0x80 2 0";
			VMScriptFunction *f = VMTestBuild(p, e.Entry);
			f->AddressConstants[0] = f;
			for (int n : {0, 5, 150})
			{
				FString start = "a";
				VMValue args[2] = {VMValue(n), VMValue(&start)};
				FString result;
				VMReturn ret(&result);
				EXPECT_EQ(VMCall(f, args, 2, &ret, 1), 1);
				EXPECT_EQ(std::string(result.GetText()), "a" + std::string(size_t(n), 'x'));
				EXPECT_STREQ(start.GetText(), "a");
				EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
			}
		}
	}

	TEST_F(CallPathTest, FramesThatEachNeedTheirOwnBlock)
	{
		for (const Engine &e : Engines)
		{
			SCOPED_TRACE(e.Name);
			// 255 float registers make a frame of over 2 KB: every call of the chain starts a block.
			VMScriptFunction *f = BuildCount(e, "RETI 0x80 0", 255);
			for (int round = 0; round < 2; round++)
			{
				EXPECT_EQ(CallCount(f, 150), 150);
				EXPECT_EQ(VMGetThreadFrameStack()->TopFrame(), nullptr);
			}
		}
	}

} // namespace

TEST_F(CallPathTest, ASingleArgumentOfEachKindReachesTheCallee)
{
	// outer(x) = inner(x), inner(x) = x: the call inside passes one argument of the kind.
	static int anchor;
	for (const Engine &e : Engines)
	{
		SCOPED_TRACE(e.Name);
		for (int type : {int(REGT_INT), int(REGT_FLOAT), int(REGT_POINTER)})
		{
			SCOPED_TRACE(type);
			const std::string t = std::to_string(type);
			VMTestProgram in;
			in.Name = "Test.Inner";
			in.ArgTypes = {type};
			in.Text = "RET 0x80 " + t + " 0";
			VMScriptFunction *inner = VMTestBuild(in, e.Entry);
			VMTestProgram out;
			out.Name = "Test.Outer";
			out.ArgTypes = {type};
			out.KonstA = {inner};
			out.Text = "PARAM " + t + " 0; CALL_K 0 1 1; RESULT 0 " + t + " 1; RET 0x80 " + t + " 1";
			VMScriptFunction *outer = VMTestBuild(out, e.Entry);

			int i = 0;
			double d = 0;
			void *a = nullptr;
			VMValue arg = type == REGT_INT     ? VMValue(-123456)
			              : type == REGT_FLOAT ? VMValue(2.75)
			                                   : VMValue(&anchor);
			VMReturn ret = type == REGT_INT ? VMReturn(&i) : type == REGT_FLOAT ? VMReturn(&d) : VMReturn(&a);
			EXPECT_EQ(VMCall(outer, &arg, 1, &ret, 1), 1);
			EXPECT_EQ(i, type == REGT_INT ? -123456 : 0);
			EXPECT_EQ(d, type == REGT_FLOAT ? 2.75 : 0.0);
			EXPECT_EQ(a, type == REGT_POINTER ? &anchor : nullptr);
		}
	}
}
