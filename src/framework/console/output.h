// Console output: the real PrintString behind printf.h's print functions, sending each text to
// the terminal (terminalservice.h), the scroll-back buffer (scrollback.h), the notify lines
// (notifybuffer.h) and the log file; the print-level colour table and the plain values of the output CVars.
#pragma once

#include <cstdio>

#include "framework/utility/fstring.h"
#include "framework/utility/printf.h"

class FConsoleScrollback;
class FNotifyBufferBase;

// Colour ranges by print level: entries 0 to 4 for levels 0 to 4, 5 and 6 the two colours of
// mid-screen messages. Entry 3 also serves the "*" colour code, entry 4 the "!" code.
extern int PrintColors[7];

// The CVars that feed PrintColors, in entry order, with their defaults. The table above starts
// out with these values except entry 6, which is 0 until the callbacks first run.
struct FPrintColorSetting
{
	const char *Name;
	int Default;
};
extern const FPrintColorSetting PrintColorSettings[7];

// Change callback body of the msgNcolor CVars: stores the value in the entry, or 0 when the value
// taken as unsigned is not a colour range (26 or more). Entries outside the table are ignored.
void C_SetPrintColor(int entry, int value);

// Value of "msg": the lowest print level that reaches the notify lines. 0 at start.
extern int MessageLevel;
// Change callback body of "developer": the value read by script messages.
void C_SetDeveloperLevel(int value);
// The "developer" CVar's value as it stands, callbacks run or not: what DebugPrintf reads.
int C_DeveloperValue();

// The console's state read by the print path. Set up by C_InitConsole / C_SetNotifyBuffer.
extern bool ConsoleReady;                     // the console is set up for a real screen
extern int ConsoleWidth;                      // text area width in pixels
extern FConsoleScrollback *ConsoleScrollback; // null until the console is first set up
extern FNotifyBufferBase *NotifyBuffer;       // the game's notify buffer, null until installed
extern int ScrollbackLimit;                   // "con_buffersize": logical lines kept, negative for all
extern int ConsoleTicks;                      // tics counted by C_Ticker

// The bytes of a terminal control at p (a C0 or C1 control, C1 also as UTF-8, or DEL, but not a
// tab or a line end), 0 when there is none. Printed text comes from other machines too (a peer's
// prints and chat, player names), and a control of its own could move the cursor, retitle the
// window or make the terminal answer back: what goes to the terminal or a log leaves them out.
int C_TerminalControlLength(const char *p);
// The text with every colour escape and terminal control removed, or the escapes turned into
// ANSI colour sequences when colored.
FString C_TerminalText(const char *text, bool colored);

// Sets the console up for a screen of that size and creates the scroll-back buffer the first time;
// printing reaches its destinations only from then on. ready tells whether the screen is real.
void C_InitConsole(int width, int height, bool ready);
// Deletes the scroll-back buffer at console shutdown; printing stops again.
void C_DeleteScrollback();
void C_SetNotifyBuffer(FNotifyBufferBase *buffer);
// Once per game tic: counts the tic, trims the scroll-back buffer to "con_buffersize" lines when
// that is above 0 (so a long run does not keep every line it printed), slides the console panel
// and ages the notify lines.
void C_Ticker();

// Puts the console up at once unless the game state is the full-screen console.
void C_HideConsole();

// The console's output routine (installed as printf.h's PrintString hook): returns the number of
// characters of the text after conversion to UTF-8, or 0 when nothing was printed.
int C_PrintString(int printlevel, const char *text);

// Adds a text to the scroll-back buffer only, at the level as given; nothing when there is none.
void AddToScrollback(int level, const char *text);

// Writes text to a stream without its colour escapes and flushes the stream.
void WriteLogLine(FILE *stream, const char *text);

// Body of the "echo" command: prints arguments 1 to argc-1, unescaped, separated by blanks and
// ended by a line break; each argument is a print of its own.
void C_Echo(int argc, const char *const *argv);
