// Script aborts (CVMAbortException with its reason codes and the "Called from" trace) and the VM's
// time and call statistics. Natives, the interpreters and every subsystem that stops a script
// call ThrowAbortException; the handlers that catch it print the message and VMAbortTrace.
#pragma once

#include <cstdarg>
#include <cstdint>

#include "framework/utility/engineerrors.h"
#include "framework/utility/fstring.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/stats.h"

// Reasons of an abort; each but X_OTHER appends its fixed text to the message.
enum EVMAbortException : int
{
	X_OTHER = 0,
	X_READ_NIL = 1,
	X_WRITE_NIL = 2,
	X_TOO_MANY_TRIES = 3,
	X_ARRAY_OUT_OF_BOUNDS = 4,
	X_DIVISION_BY_ZERO = 5,
	X_BAD_SELF = 6,
	X_FORMAT_ERROR = 7,
};

class CVMAbortException : public CEngineError
{
public:
	// Composes "VM execution aborted: " with the reason's text and the formatted message, and
	// starts a new VMAbortTrace.
	CVMAbortException(int reason, const char *moreinfo, va_list ap) __attribute__((format(printf, 3, 0)));

	// Prints the message in the error colour unless it was printed already, then empties it, so
	// that nested handlers print it once.
	void PrintMessageOnce();

	// The composed message, kept when the printed one is emptied: for a report made after the
	// handlers on the way printed it (an abort that ends the start-up).
	char Composed[1024];
};

// The call chain of the abort in flight, one "Called from" line per frame it passed, innermost
// first.
extern FString VMAbortTrace;
// The trace as the handlers print it: a trace of thousands of lines (a recursion without end)
// keeps its innermost and outermost lines and says how many it leaves out between them.
FString VMAbortTraceToPrint();

[[noreturn]] void ThrowAbortException(int reason, const char *moreinfo, ...)
    __attribute__((format(printf, 2, 3)));
// Reason X_READ_NIL with "In function parameter %s"; natives pass the name in double quotes.
[[noreturn]] void ThrowNullParamError(const char *name);

// ---- statistics ----

// Rings of the last 10 periods; slot 0 is the current one. Each request of the "VM" statistics
// page closes a period.
constexpr int VMStatPeriods = 10;
extern double VMCycles[VMStatPeriods];  // seconds of VM time
extern uint32_t VMCalls[VMStatPeriods]; // script-function entries

// The VM clock in seconds: the engine's cycle timer (systemclock.h).
inline double VMClockSeconds()
{
	return I_CycleSeconds();
}

// Starting subtracts the current time from slot 0 of VMCycles, stopping adds it back, so slot 0
// accumulates the time between the two.
inline void VMCycleStart()
{
	VMCycles[0] -= VMClockSeconds();
}
inline void VMCycleStop()
{
	VMCycles[0] += VMClockSeconds();
}

// The "VM" statistics page, the only reader of VMCycles. Its object is visible here so that the
// call paths can test its Active flag with one load: the clock is read only while the page is
// shown, since two counter reads cost more than a short call itself. Each call site takes the
// flag once and uses it for both its start and its stop, so a page switched on or off in the
// middle of a call never leaves an unpaired clock read behind.
class FVMStatPage : public FStat
{
public:
	FVMStatPage() : FStat("VM") {}

	FString GetText() override { return GetStats(); }

	// Reports the last VMStatPeriods periods and closes the current one.
	FString GetStats();
};
extern FVMStatPage VMStatPage;

inline bool VMTimeIsKept()
{
	return __builtin_expect(VMStatPage.Active, false);
}

// 0 default (the checked engine), 1 unchecked, 2 checked; anything else changes nothing.
enum EVMEngine : int
{
	VMEngine_Default = 0,
	VMEngine_Unchecked = 1,
	VMEngine_Checked = 2,
};
void VMSelectEngine(int engine);
