// The crash catcher: on a segmentation fault, illegal instruction, floating-point exception or
// bus error the crashed process hands a fixed record to a fresh copy of the executable (started
// with "--cc-handle-crash"), which writes the crash log, adds a debugger backtrace and shows it.
#pragma once

#include <cstddef>
#include <cstdint>

// Writes the engine's own crash text between textStart and textEnd; returns its length. Called
// inside the signal handler.
using FCrashInfoCallback = long (*)(char *textStart, char *textEnd);

// Installs the handler for each listed signal (only 4, 7, 8 and 11 are accepted; a rejected or
// failed entry is set to 0 and the result is -1, else 0). With exactly the one argument
// "--cc-handle-crash" it runs the reporter instead and never returns.
int CrashCatcher_Install(int argc, char **argv, int *signals, unsigned count, const char *logFile,
                         FCrashInfoCallback callback);

// ---- the reporter's pieces, exposed for tests ----

// The record the crashed process writes to the reporter's standard input.
struct FCrashRecord
{
	int32_t Signal;
	int32_t ProcessId;
	int32_t HasSignalInfo;
	int32_t Padding;
	uint8_t SignalInfo[128];
	char Text[4096];
};
static_assert(sizeof(FCrashRecord) == 4240, "the crash record is a fixed wire format");

// The description of a signal, refined by its code when the record has signal information.
const char *CrashCatcher_Describe(int signal, bool hasInfo, int code);
// The debugger's command file for the crashed process.
const char *CrashCatcher_DebuggerCommands(int pid, char *buffer, size_t size);
// Runs the reporter on a record already read: the log file gets the report (with the system
// line and, when gdb exists, the backtrace); `showDialog` then offers it in a message program.
// Returns the reporter's exit status.
int CrashCatcher_Report(const FCrashRecord &record, const char *logFile, bool showDialog);
