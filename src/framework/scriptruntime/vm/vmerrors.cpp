// Script aborts and their "Called from" trace, the native entry that reports it, the VM time and
// call statistics with the "VM" statistics page, and the engine switches ("vmengine", vm_jit).
// vmcall.cpp counts VM time around calls from engine code; vmexec/ counts entries and frames.

#include "framework/scriptruntime/vm/vmerrors.h"

#include <cstring>
#include <strings.h>

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/scriptruntime/vm/jitservice.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"

namespace
{
	// The text colour escape of the error colour, in which abort messages are printed.
	constexpr const char *ColorError = "\034G";

	void PrintRestartNotice(FBaseCVar &)
	{
		Printf("You must restart Tarvex for this change to take effect.\n");
		Printf("This cvar is currently not saved. You must specify it on the command line.");
	}

	// Foundation code (the system-time natives) aborts scripts through this hook.
	[[noreturn]] void AbortFromFoundation(int reason, const char *message)
	{
		// The message is passed as an argument and not as the format, so percent signs in it are
		// printed as they are.
		if (message != nullptr) ThrowAbortException(reason, "%s", message);
		ThrowAbortException(reason, nullptr);
	}

	// A static object whose constructor sets the hook, so it is installed during static
	// initialisation without anyone calling a set-up function.
	struct InstallAbortHook
	{
		InstallAbortHook() { ScriptAbortHook = AbortFromFoundation; }
	} installAbortHook;
} // namespace

CUSTOM_CVAR(Bool, vm_jit, true, CVF_NoInitCall, nullptr)
{
	PrintRestartNotice(self);
}

CUSTOM_CVAR(Bool, vm_jit_aot, true, CVF_NoInitCall, nullptr)
{
	PrintRestartNotice(self);
}

FString VMAbortTrace;
double VMCycles[VMStatPeriods];
uint32_t VMCalls[VMStatPeriods];

// ---- aborts ----

CVMAbortException::CVMAbortException(int reason, const char *moreinfo, va_list ap)
{
	FString text = "VM execution aborted: ";
	if (reason != X_OTHER)
	{
		static const char *const reasons[] = {
		    nullptr,
		    "tried to read from address zero.",
		    "tried to write to address zero.",
		    "too many try-catch blocks.",
		    "array access out of bounds.",
		    "division by zero.",
		    "invalid self pointer.",
		    "string format failed.",
		};
		// Entry 0 is null and stands for X_OTHER, which does not get here. Reason 5 adds "division
		// by zero."; a number outside the table, say 12, adds "Unknown reason 12".
		if (reason > 0 && reason <= X_FORMAT_ERROR)
			text += reasons[reason];
		else
			text.AppendFormat("Unknown reason %d", reason);
		if (moreinfo != nullptr) text += ' ';
	}
	if (moreinfo != nullptr) text.VAppendFormat(moreinfo, ap);

	// Cuts the text to what Message holds with its terminator. Composed receives the same bytes,
	// so it may not be smaller than Message.
	size_t len = text.Length() < sizeof(Message) - 1 ? text.Length() : sizeof(Message) - 1;
	memcpy(Message, text.GetText(), len);
	Message[len] = 0;
	memcpy(Composed, Message, len + 1);

	// A new abort starts a new trace; with JIT code on the stack, its frames come first.
	if (vm_jit != nullptr && vm_jit->GetValue())
		VMAbortTrace = JitService->FormatStackTrace(1, false, -1);
	else
		VMAbortTrace = FString();
}

FString VMAbortTraceToPrint()
{
	constexpr int KeptAtEachEnd = 20;
	const char *const text = VMAbortTrace.GetText();
	TDynArray<size_t> lineStarts;
	for (size_t i = 0; text[i] != 0; i++)
		if (i == 0 || text[i - 1] == '\n') lineStarts.Push(i);
	const int lines = int(lineStarts.Size());
	// Up to 41 lines are returned whole, as shortening 41 would replace a single line by the
	// notice. Of 1000 lines the first 20 and the last 20 remain, with "... 960 more lines ..."
	// between them.
	if (lines <= KeptAtEachEnd * 2 + 1) return VMAbortTrace;
	const size_t headEnd = lineStarts[KeptAtEachEnd];
	const size_t tailStart = lineStarts[unsigned(lines - KeptAtEachEnd)];
	FString printed(text, headEnd);
	printed.AppendFormat("... %d more lines ...\n", lines - KeptAtEachEnd * 2);
	printed += text + tailStart;
	return printed;
}

void CVMAbortException::PrintMessageOnce()
{
	if (Message[0] != 0)
	{
		PrintfEx(PRINT_HIGHLIGHT | PRINT_NONOTIFY, "%s%s\n", ColorError, Message);
		Message[0] = 0;
	}
}

void ThrowAbortException(int reason, const char *moreinfo, ...)
{
	va_list ap;
	va_start(ap, moreinfo);
	CVMAbortException err(reason, moreinfo, ap);
	va_end(ap);
	throw err;
}

void ThrowNullParamError(const char *name)
{
	ThrowAbortException(X_READ_NIL, "In function parameter %s", name);
}

void VMScriptFunction::ThrowAbortAt(const VMOP *pc, int reason, const char *moreinfo, ...)
{
	va_list ap;
	va_start(ap, moreinfo);
	CVMAbortException err(reason, moreinfo, ap);
	va_end(ap);
	// Must come after the exception is constructed, because the constructor starts the trace anew
	// and would discard this line.
	VMAbortTrace.AppendFormat("Called from %s at %s, line %d\n",
	                          PrintableName != nullptr ? PrintableName : Name.GetChars(),
	                          SourceFile.GetText(), PCToLine(pc));
	throw err;
}

int VMScriptFunction::PCToLine(const VMOP *pc)
{
	if (LineCount == 0 || LineTable == nullptr) return -1;
	if (LineCount == 1) return LineTable[0].LineNumber;

	ptrdiff_t index = pc - Code;
	// Entries are expected in ascending instruction order; the wanted one is the last that does
	// not start after pc. With entries at 0, 4 and 9, instruction 6 stops at the third and takes
	// the line of the second. A function without a table gives -1.
	for (uint32_t i = 1; i < LineCount; i++)
	{
		if (LineTable[i].InstructionIndex > index) return LineTable[i - 1].LineNumber;
	}
	return LineTable[LineCount - 1].LineNumber;
}

int VMNativeFunction::NativeEntry(VMFunction *func, VMValue *params, int numparams, VMReturn *ret, int numret)
{
	auto native = static_cast<VMNativeFunction *>(func);
	try
	{
		// Time in engine code is not VM time.
		if (VMTimeIsKept())
		{
			// The caller's VM clock is running at this point, so it is stopped for the duration of
			// the native and started again for the script code that follows.
			VMCycleStop();
			int written = native->NativeRoutine(params, numparams, ret, numret);
			VMCycleStart();
			return written;
		}
		return native->NativeRoutine(params, numparams, ret, numret);
	}
	catch (CVMAbortException &err)
	{
		// Prints the message at the innermost handler, adds this native to the trace and rethrows,
		// so that the frames further out can append their own lines.
		err.PrintMessageOnce();
		VMAbortTrace.AppendFormat("Called from %s\n", native->PrintableName != nullptr
		                                                  ? native->PrintableName
		                                                  : native->Name.GetChars());
		throw;
	}
}

// ---- statistics ----

FString FVMStatPage::GetStats()
{
	double total = 0, peak = 0;
	uint32_t calls = 0;
	for (int i = 0; i < VMStatPeriods; i++)
	{
		total += VMCycles[i] * 1000;
		if (VMCycles[i] * 1000 > peak) peak = VMCycles[i] * 1000;
		calls += VMCalls[i];
	}
	// Moves from the oldest slot down, so each value is copied before it is overwritten; the last
	// period drops out and slot 0 starts empty.
	for (int i = VMStatPeriods - 1; i > 0; i--)
	{
		VMCycles[i] = VMCycles[i - 1];
		VMCalls[i] = VMCalls[i - 1];
	}
	VMCycles[0] = 0;
	VMCalls[0] = 0;

	FString out;
	out.Format("VM time in last 10 tics: %f ms, %d calls, peak = %f ms", total, int(calls), peak);
	return out;
}

FVMStatPage VMStatPage;

// ---- engine selection ----

void VMSelectEngine(int engine)
{
	switch (engine)
	{
	case VMEngine_Default:
	case VMEngine_Checked:
		VMEngineEntry = VMExec_Checked::Exec;
		break;
	case VMEngine_Unchecked:
		VMEngineEntry = VMExec_Unchecked::Exec;
		break;
	// An unknown number leaves the current engine entry in place.
	default:
		break;
	}
}

CCMD(vmengine)
{
	if (argv.argc() == 2)
	{
		const char *which = argv[1];
		if (strcasecmp(which, "default") == 0)
		{
			VMSelectEngine(VMEngine_Default);
			return;
		}
		if (strcasecmp(which, "checked") == 0)
		{
			VMSelectEngine(VMEngine_Checked);
			return;
		}
		if (strcasecmp(which, "unchecked") == 0)
		{
			VMSelectEngine(VMEngine_Unchecked);
			return;
		}
	}
	Printf("Usage: vmengine <default|checked|unchecked>\n");
}
