// Script aborts: the composed messages, printing them once, the "Called from" trace that native
// entries and script frames add while the abort unwinds, line look-up, and the VM statistics page,
// the "vmengine" command and the JIT CVars.

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "declaredcvars.h"

// Checks what an abort leaves in two shared places: the console output, which a print hook
// collects in Printed, and the global VMAbortTrace. The fixture resets both before each test and
// puts the old hook back afterwards. Tests that need just the message run a lambda through
// AbortMessage; those about printing catch the exception themselves and call PrintMessageOnce. The
// functions being entered are built by hand inside the tests. Tests that change the engine, the
// game state or a CVar restore the earlier value themselves, because the fixture does not.
EXTERN_CVAR(Bool, vm_jit);
EXTERN_CVAR(Bool, vm_jit_aot);

namespace
{
	struct PrintedLine
	{
		int Level;
		std::string Text;
	};
	std::vector<PrintedLine> Printed;

	int CapturePrint(int level, const char *text)
	{
		// Text is a std::string, so the line is copied here and stays valid if the caller reuses
		// its buffer.
		Printed.push_back({level, text});
		return int(strlen(text));
	}

	std::string AllPrinted()
	{
		std::string all;
		for (const PrintedLine &p : Printed)
			all += p.Text;
		return all;
	}

	// Throws and returns the exception's message.
	template <class F> std::string AbortMessage(F &&f)
	{
		// Only script aborts are caught; another exception type passes through and fails the test.
		// The message is copied into the returned string before the exception object goes away.
		try
		{
			f();
		}
		catch (const CVMAbortException &err)
		{
			return err.what();
		}
		// Matches no expected message, so a call that fails to abort shows up as a mismatch.
		return "(no abort)";
	}

	class VMErrorsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			// Taken before the test body builds its functions, so TearDown can cut the list back
			// to this length.
			FirstOwnFunction = AllVMFunctions.Size();
			OldHook = SetPrintStringHook(CapturePrint);
			Printed.clear();
			VMAbortTrace = "";
		}
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			AllVMFunctions.Resize(FirstOwnFunction);
		}
		unsigned FirstOwnFunction = 0;
		PrintStringFunc OldHook = nullptr;
	};

	// A plain char pointer: it can be added to a std::string directly, but joining it to a literal
	// needs std::string(Prefix) first.
	const char *const Prefix = "VM execution aborted: ";
} // namespace

TEST_F(VMErrorsTest, MessagesCombineTheReasonAndTheFormattedText)
{
	struct Case
	{
		int reason;
		const char *format; // with one %d taking 3, or null
		std::string expect;
	};
	// X_OTHER contributes no reason text. Where a reason and a formatted text are both present,
	// one space separates them; with a null format no trailing space remains. The numbers 9 and -1
	// have no text of their own and are reported by value.
	const Case cases[] = {
	    {X_OTHER, nullptr, ""},
	    {X_OTHER, "value %d", "value 3"},
	    {X_READ_NIL, nullptr, "tried to read from address zero."},
	    {X_WRITE_NIL, "at %d", "tried to write to address zero. at 3"},
	    {X_TOO_MANY_TRIES, nullptr, "too many try-catch blocks."},
	    {X_ARRAY_OUT_OF_BOUNDS, "Size = %d", "array access out of bounds. Size = 3"},
	    {X_DIVISION_BY_ZERO, nullptr, "division by zero."},
	    {X_BAD_SELF, nullptr, "invalid self pointer."},
	    {X_FORMAT_ERROR, nullptr, "string format failed."},
	    {9, "x", "Unknown reason 9 x"},
	    {-1, nullptr, "Unknown reason -1"},
	};
	for (const Case &c : cases)
	{
		// The 3 is passed even when the format is null or has no %d; it must then leave no mark on
		// the message.
		std::string msg = AbortMessage([&] { ThrowAbortException(c.reason, c.format, 3); });
		EXPECT_EQ(msg, Prefix + c.expect) << c.reason;
	}
}

TEST_F(VMErrorsTest, NullParameterNamesTheParameter)
{
	EXPECT_EQ(AbortMessage([] { ThrowNullParamError("\"self\""); }),
	          std::string(Prefix) + "tried to read from address zero. In function parameter \"self\"");
}

TEST_F(VMErrorsTest, LongMessagesAreCutAtTheBuffer)
{
	std::string longText(3000, 'x');
	std::string msg = AbortMessage([&] { ThrowAbortException(X_OTHER, "%s", longText.c_str()); });
	// 1023 characters plus the terminator make 1024. The prefix takes 22 of them, which leaves
	// room for 1001 of the 3000 x's.
	EXPECT_EQ(msg.size(), 1023u);
	EXPECT_EQ(msg.substr(0, strlen(Prefix)), Prefix);
}

TEST_F(VMErrorsTest, PercentSignsInAbortTextStayVerbatim)
{
	try
	{
		// The percent signs arrive as an argument, not as the format. They must survive twice:
		// when the message is composed and again when it is printed, where using the message as a
		// format would read an argument for %d that nobody passed.
		ThrowAbortException(X_OTHER, "%s", "100% sure %d");
	}
	catch (CVMAbortException &err)
	{
		EXPECT_STREQ(err.what(), "VM execution aborted: 100% sure %d");
		err.PrintMessageOnce();
	}
	EXPECT_EQ(AllPrinted(), "\034GVM execution aborted: 100% sure %d\n");
}

TEST_F(VMErrorsTest, MessageIsPrintedOnceOffTheNotifyLines)
{
	try
	{
		ThrowAbortException(X_DIVISION_BY_ZERO, nullptr);
	}
	catch (CVMAbortException &err)
	{
		err.PrintMessageOnce();
		// The first call empties the message, so this one has nothing left to print and what()
		// returns an empty string.
		err.PrintMessageOnce();
		EXPECT_STREQ(err.what(), "");
	}
	ASSERT_EQ(Printed.size(), 1u);
	EXPECT_EQ(Printed[0].Level, 1224);
	EXPECT_EQ(Printed[0].Text, "\034GVM execution aborted: division by zero.\n");
}

namespace
{
	// Native functions are plain function pointers and cannot capture, so CallingNative finds its
	// callee here. It points at a local of the test below and must be set before the outer
	// function is entered.
	VMNativeFunction *InnerNative;

	int ThrowingNative(VMValue *, int, VMReturn *, int)
	{
		ThrowAbortException(X_OTHER, "inner failed");
	}

	int CallingNative(VMValue *, int, VMReturn *, int)
	{
		// Calling through EntryPoint, not ThrowingNative directly, gives the inner function an
		// entry of its own, which adds its line to the trace.
		return InnerNative->EntryPoint(InnerNative, nullptr, 0, nullptr, 0);
	}
} // namespace

TEST_F(VMErrorsTest, AbortThroughTwoNativeEntriesPrintsOnceAndTracesInnermostFirst)
{
	VMNativeFunction inner(ThrowingNative, FName("Inner"));
	inner.PrintableName = "Thing.Inner [Native]";
	VMNativeFunction outer(CallingNative, FName("Outer"));
	outer.PrintableName = "Thing.Outer [Native]";
	InnerNative = &inner;

	// The new abort must discard this text; otherwise it would stand ahead of the Inner line in
	// the expected trace.
	VMAbortTrace = "left over from an earlier abort\n";
	try
	{
		// The exception passes Inner's entry first and Outer's second, and each appends one line.
		// The message is printed at the first and is empty by the time it reaches the second.
		outer.EntryPoint(&outer, nullptr, 0, nullptr, 0);
		FAIL() << "no abort";
	}
	catch (CVMAbortException &err)
	{
		// The handler prints only what is left: the message went out at the first entry.
		err.PrintMessageOnce();
	}
	EXPECT_EQ(AllPrinted(), "\034GVM execution aborted: inner failed\n");
	EXPECT_STREQ(VMAbortTrace.GetText(),
	             "Called from Thing.Inner [Native]\nCalled from Thing.Outer [Native]\n");
}

TEST_F(VMErrorsTest, OtherExceptionsPassNativeEntriesUntouched)
{
	// The explicit int return type is needed: a body that only throws would deduce void, and the
	// lambda would not convert to the native function's pointer type.
	VMNativeFunction native([](VMValue *, int, VMReturn *, int) -> int { throw CRecoverableError("plain"); },
	                        FName("Plain"));
	native.PrintableName = "Plain [Native]";
	EXPECT_THROW(native.EntryPoint(&native, nullptr, 0, nullptr, 0), CRecoverableError);
	EXPECT_STREQ(VMAbortTrace.GetText(), "");
	EXPECT_TRUE(Printed.empty());
}

TEST_F(VMErrorsTest, NativeEntryPassesResultsThrough)
{
	VMNativeFunction native(
	    [](VMValue *param, int, VMReturn *ret, int numret)
	    {
		    // A caller that wants no result passes numret 0; ret must not be touched then, and the
		    // count returned is 0.
		    if (numret < 1) return 0;
		    ret[0].SetFloat(param[0].f * 2);
		    return 1;
	    },
	    FName("Double"));
	VMValue param(1.25);
	double out = 0;
	VMReturn ret(&out);
	EXPECT_EQ(native.EntryPoint(&native, &param, 1, &ret, 1), 1);
	// An exact comparison is fine because 1.25 and 2.5 are both exact in binary.
	EXPECT_EQ(out, 2.5);
}

TEST_F(VMErrorsTest, LinesComeFromTheLineTable)
{
	VMScriptFunction f(FName("Lines"));
	f.AllocCode(20, 0, 0, 0, 0, 2);
	// Each entry pairs the index of its first instruction with a source line and holds until the
	// next entry starts. Indices 3 and 9 therefore give 100, while 10, the first index of the
	// second entry, already gives 120.
	f.LineTable[0] = {0, 100};
	f.LineTable[1] = {10, 120};
	EXPECT_EQ(f.PCToLine(f.Code + 3), 100);
	EXPECT_EQ(f.PCToLine(f.Code + 9), 100);
	EXPECT_EQ(f.PCToLine(f.Code + 10), 120);
	EXPECT_EQ(f.PCToLine(f.Code + 12), 120);

	VMScriptFunction one(FName("One"));
	one.AllocCode(4, 0, 0, 0, 0, 1);
	one.LineTable[0] = {0, 7};
	EXPECT_EQ(one.PCToLine(one.Code + 3), 7);

	VMScriptFunction none(FName("None"));
	none.AllocCode(4, 0, 0, 0, 0, 0);
	// With an empty line table there is no line to report, and -1 stands for that.
	EXPECT_EQ(none.PCToLine(none.Code + 1), -1);
}

TEST_F(VMErrorsTest, AbortAtAnInstructionStartsTheTraceWithItsLine)
{
	VMScriptFunction f(FName("Run"));
	f.PrintableName = "Thing.Run";
	f.SourceFile = "kscript/thing.ks";
	f.AllocCode(8, 0, 0, 0, 0, 2);
	f.LineTable[0] = {0, 12};
	f.LineTable[1] = {5, 14};

	VMAbortTrace = "stale\n";
	std::string msg = AbortMessage([&] { f.ThrowAbortAt(f.Code + 6, X_ARRAY_OUT_OF_BOUNDS, "Index %d", 8); });
	EXPECT_EQ(msg, std::string(Prefix) + "array access out of bounds. Index 8");
	EXPECT_STREQ(VMAbortTrace.GetText(), "Called from Thing.Run at kscript/thing.ks, line 14\n");

	VMScriptFunction bare(FName("Bare"));
	bare.PrintableName = "Bare";
	bare.AllocCode(1, 0, 0, 0, 0, 0);
	// AbortMessage serves only to swallow the exception here. No source file was set and there is
	// no line table, hence the empty file name and line -1 below.
	AbortMessage([&] { bare.ThrowAbortAt(bare.Code, X_OTHER, nullptr); });
	EXPECT_STREQ(VMAbortTrace.GetText(), "Called from Bare at , line -1\n");
}

TEST_F(VMErrorsTest, FoundationAbortsBecomeScriptAborts)
{
	// Fatal on failure, since the next statement calls through this pointer.
	ASSERT_NE(ScriptAbortHook, nullptr);
	// The hook's text is already final: %Q must come out unchanged and not be taken as a format.
	EXPECT_EQ(AbortMessage([] { ScriptAbortHook(X_FORMAT_ERROR, "bad %Q"); }),
	          std::string(Prefix) + "string format failed. bad %Q");
}

TEST_F(VMErrorsTest, StatisticsPageReportsTenPeriodsAndClosesOne)
{
	FStat *page = FStat::Find("VM");
	ASSERT_NE(page, nullptr);
	// Earlier tests in the same process may have left times and calls in these slots.
	for (int i = 0; i < VMStatPeriods; i++)
	{
		VMCycles[i] = 0;
		VMCalls[i] = 0;
	}
	// Times are kept in seconds and shown in milliseconds: 0.002 and 0.004 add up to 6 ms, with
	// the larger one as the peak.
	VMCycles[0] = 0.002;
	VMCalls[0] = 5;
	VMCycles[9] = 0.004; // the oldest period, dropped by this request
	VMCalls[9] = 1;
	EXPECT_STREQ(page->GetText().GetText(),
	             "VM time in last 10 tics: 6.000000 ms, 6 calls, peak = 4.000000 ms");
	// Asking for the text also moves every period up one slot and opens an empty slot 0, so
	// reading the page changes the state that the next request reports.
	EXPECT_EQ(VMCycles[0], 0.0);
	EXPECT_EQ(VMCalls[0], 0u);
	EXPECT_EQ(VMCycles[1], 0.002);
	EXPECT_EQ(VMCalls[1], 5u);

	EXPECT_STREQ(page->GetText().GetText(),
	             "VM time in last 10 tics: 2.000000 ms, 5 calls, peak = 2.000000 ms");
	// Ten more requests are enough to push the 2 ms period out of the last slot.
	for (int i = 0; i < VMStatPeriods; i++)
		page->GetText();
	EXPECT_STREQ(page->GetText().GetText(),
	             "VM time in last 10 tics: 0.000000 ms, 0 calls, peak = 0.000000 ms");
}

TEST_F(VMErrorsTest, VmengineWithoutAKnownEngineShowsItsUsage)
{
	VMEntryFunc before = VMEngineEntry;
	// During start-up commands are held back; run them at once as in a game.
	auto savedState = gamestate;
	gamestate = GameState_Level;
	// A missing argument, an unknown name and a surplus argument are each refused, and the engine
	// stays as it was.
	for (const char *line : {"vmengine", "vmengine fast", "vmengine checked extra"})
	{
		Printed.clear();
		C_DoCommand(line);
		EXPECT_EQ(AllPrinted(), "Usage: vmengine <default|checked|unchecked>\n") << line;
		EXPECT_EQ(VMEngineEntry, before) << line;
	}
	// The checks above are EXPECTs, which do not leave the function on failure, so this restore is
	// still reached. An ASSERT there could skip it.
	gamestate = savedState;
}

TEST_F(VMErrorsTest, JitSwitchesNeedARestart)
{
	C_RunCVarCallbacks(); // the engine turns change callbacks on after start-up
	for (FBoolCVar *var : {vm_jit, vm_jit_aot})
	{
		ASSERT_NE(var, nullptr);
		EXPECT_TRUE(var->GetDefault());
		bool saved = var->GetValue();
		var->SetValue("true"); // whatever earlier tests left, start from the default
		// Drops whatever the change to true printed, so that only the change to false is compared.
		Printed.clear();
		var->SetValue("false");
		EXPECT_EQ(AllPrinted(), "You must restart Tarvex for this change to take effect.\n"
		                        "This cvar is currently not saved. You must specify it on the command line.")
		    << var->GetName();
		var->SetValue(saved ? "true" : "false");
	}
	Printed.clear();
}

TEST_F(VMErrorsTest, VmengineSelectsTheEngineForFunctionsNotYetEntered)
{
	VMEntryFunc before = VMEngineEntry;
	auto savedState = gamestate;
	gamestate = GameState_Level;
	struct Case
	{
		const char *line;
		VMEntryFunc expect;
	};
	// From the second line on, each command asks for a different engine than the one before it, so
	// a command that did nothing would be noticed. The upper-case line shows that case is ignored.
	const Case cases[] = {
	    {"vmengine unchecked", VMExec_Unchecked::Exec},
	    {"vmengine checked", VMExec_Checked::Exec},
	    {"vmengine UNCHECKED", VMExec_Unchecked::Exec},
	    {"vmengine default", VMExec_Checked::Exec},
	};
	for (const Case &c : cases)
	{
		Printed.clear();
		C_DoCommand(c.line);
		EXPECT_EQ(VMEngineEntry, c.expect) << c.line;
		EXPECT_TRUE(Printed.empty()) << c.line;
	}
	VMSelectEngine(1);
	EXPECT_EQ(VMEngineEntry, &VMExec_Unchecked::Exec);
	// The number 5 must leave the unchecked engine, chosen by 1 just before, in force.
	VMSelectEngine(5);
	EXPECT_EQ(VMEngineEntry, &VMExec_Unchecked::Exec);
	gamestate = savedState;
	VMEngineEntry = before;
}

namespace
{
	// A reading of the VM clock between two readings of the monotonic clock. One the scheduler
	// interrupted (the two more than 20 µs apart) is taken again, so that the comparison below
	// holds however busy the machine is.
	struct ClockReading
	{
		double Vm;
		std::chrono::steady_clock::time_point Before, After;
	};
	ClockReading ReadClocks()
	{
		ClockReading r;
		// If no attempt is quick enough, the last one is used. Its bracket still encloses the VM
		// reading, so the bounds derived from it hold but are wider.
		for (int attempt = 0; attempt < 10000; attempt++)
		{
			r.Before = std::chrono::steady_clock::now();
			r.Vm = VMClockSeconds();
			r.After = std::chrono::steady_clock::now();
			if (r.After - r.Before < std::chrono::microseconds(20)) break;
		}
		return r;
	}
	double Seconds(std::chrono::steady_clock::duration d)
	{
		// Converts from the clock's own tick unit, which differs between standard libraries, to
		// fractional seconds.
		return std::chrono::duration<double>(d).count();
	}
} // namespace

TEST_F(VMErrorsTest, VMClockKeepsPaceWithTheMonotonicClock)
{
	const ClockReading first = ReadClocks();
	// Twenty milliseconds dwarf the 20 µs a reading may take, which keeps the two bounds close
	// together.
	while (std::chrono::steady_clock::now() - first.After < std::chrono::milliseconds(20))
		std::this_thread::yield();
	const ClockReading last = ReadClocks();
	// The VM clock's interval lies between the shortest and the longest monotonic one the
	// readings allow; the margin is for the cycle timer's calibration only.
	const double vm = last.Vm - first.Vm;
	// Each VM reading lies somewhere between its Before and After, so the shortest possible
	// interval runs from the first After to the last Before, and the longest from the first Before
	// to the last After. With a 20 ms gap and 10 µs brackets, 19 ms to about 21.02 ms is accepted.
	EXPECT_GE(vm, Seconds(last.Before - first.After) * 0.95);
	EXPECT_LE(vm, Seconds(last.After - first.Before) * 1.05);
}
