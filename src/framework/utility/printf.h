// The engine's printf-style output functions and the print-level word they carry. The console
// (src/framework/console/output.cpp) installs the real output routine at start-up through
// SetPrintStringHook; until it does, printing goes nowhere. Formatting is FString's.
#pragma once

#include <cstdarg>
#include <cstdio>

// The print-level word: the low ten bits are the level, the bits above are options.
enum
{
	PRINT_LEVELMASK = 0x3FF,
	PRINT_NONOTIFY = 0x400, // keep the text off the notify lines
	PRINT_NOLOG = 0x800,    // keep the text out of the log file

	PRINT_DEFAULT = 2, // the level of Printf and DebugPrintf
	PRINT_LOGONLY = 5, // the log file and nowhere else
	PRINT_ECHO = 127,  // the echo of a command line typed into the console
	PRINT_HIGHLIGHT = 200,
};

// The open log file, or null. Not owned here: the "logfile" command and the start-up log open and
// close it; the fatal-error path writes its last words to it.
extern FILE *Logfile;

// The value of the "developer" CVar, kept here as a plain integer so that subsystem 1 can gate
// script messages on it; the CVar's change callback stores into it. 0 at start.
extern int DeveloperLevel;

// Reads the "developer" CVar itself, for DebugPrintf. The callback's copy above lags behind while
// start-up holds change callbacks back, and the messages of mounting the game's files come then.
// The program installs it at its start; without it DebugPrintf reads DeveloperLevel.
using DeveloperLevelFunc = int (*)();
void SetDeveloperLevelSource(DeveloperLevelFunc func);

// The one routine that outputs text (see the console's output.cpp for what it does). Receives the
// full print-level word and a NUL-terminated text; returns the characters printed, 0 for none.
using PrintStringFunc = int (*)(int printlevel, const char *text);

// Installs the output routine; null returns to printing nothing. Called by the console when it is
// set up; returns the routine that was installed before.
PrintStringFunc SetPrintStringHook(PrintStringFunc func);

// Outputs text at a print-level word through the installed routine; 0 when none is installed.
int PrintString(int printlevel, const char *text);

int VPrintf(int printlevel, const char *format, va_list args) __attribute__((format(printf, 2, 0)));
int PrintfEx(int printlevel, const char *format, ...) __attribute__((format(printf, 2, 3)));
// PrintfEx at level 2.
int Printf(const char *format, ...) __attribute__((format(printf, 1, 2)));
// Prints at level 2 when DeveloperLevel is at least the given level; otherwise formats nothing
// and returns 0.
int DebugPrintf(int level, const char *format, ...) __attribute__((format(printf, 2, 3)));
