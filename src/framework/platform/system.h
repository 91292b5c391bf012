// Small operating-system services the engine reaches through the platform layer: the OS line in
// the log, the fatal-error box, the cycle-timer calibration, terminal output with colours and a
// status line, the clipboard, the working directory, a random seed and opening folders.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/systemclock.h"  // the cycle timer that I_CalibrateCPUTimer measures
#include "framework/launcher/offeredgame.h" // the games I_PickGame offers

// The last progress drawn by I_DrawStatusBar, redrawn after each terminal print.
extern int StatusPosition;
extern int StatusMaximum;

// The window title; null gives the program's own, "Tarvex <version> (<extra>)". Without a window
// (the headless device) the title is only kept in WindowTitle.
extern FString WindowTitle;
void I_SetWindowTitle(const char *title);

void I_DetectOS();
void I_ShowFatalError(const char *message);
bool I_ProgramExists(const char *name);
void I_CalibrateCPUTimer();

void I_PrintToTerminal(const char *text);
// Makes I_PrintToTerminal the console's terminal writer (TerminalService); called once at start-up.
void I_InstallTerminalWriter();
void I_ClearStatusLine();
void I_DrawStatusBar(int position, int maximum);
void I_UpdateStatusBar(int position, int maximum);

void I_PutInClipboard(const char *text);
FString I_GetFromClipboard();
void I_PutInPrimarySelection(const char *text);
FString I_GetFromPrimarySelection();
// Points the console's clipboard and selection at these.
void I_InstallClipboard();
FString I_GetCWD();
bool I_ChangeDirectory(const char *path);
uint32_t I_MakeRandomSeed();
void I_OpenShellFolder(const char *path);
// Runs `argv[0]` (searched on PATH, no shell) with the arguments exactly as given, its standard
// output on outFd when that is not negative, and waits for it: its wait status, or -1 when it
// could not be started.
int I_RunProgram(const char *const *argv, int outFd);
bool I_ReportConfigSaveFailure(const char *path);
// With showWindow and a display, the launcher's choice (-1 when the user exits); otherwise
// defaultIndex, untouched.
int I_PickGame(WadStuff *wads, int count, bool showWindow, int defaultIndex, int *autoloadFlags,
               FString *extraArgs);

// ---- the pure pieces behind the services above ----

// The PRETTY_NAME value of an os-release text (shell-style quoting undone, never executed);
// empty when the key is absent.
FString I_ParseOSRelease(const char *text);
// The distribution name from the first of the files that exists, then ", " and the uname part.
FString I_DescribeOS(const char *const *releaseFiles, int count);
// Terminal text with the colour escapes turned into ANSI sequences (`colors`) or removed.
FString I_FormatTerminalText(const char *text, bool colors, bool fourBit);
// The ANSI foreground sequence for a 0xRRGGBB colour.
FString I_AnsiColorSequence(uint32_t rgb, bool fourBit);
// The status-line drawing for a terminal of `rows` x `columns`; empty when it has no column.
FString I_FormatStatusBar(int rows, int columns, int position, int maximum);
