// Statistics pages and system time. FStat pages are named diagnostic texts that subsystems define
// at file scope; the "stat" command switches them and the frame drawer draws the active ones in the
// lower left corner through FStatDrawer, which the 2D layer implements. System time gives scripts
// the wall-clock time and a checked strftime, and lets "setdate" pretend another date. The console
// commands themselves are in console/foundationcommands.cpp.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"

// What drawing the pages needs from the 2D layer.
class FStatDrawer
{
public:
	virtual ~FStatDrawer() = default;
	virtual int GetWidth() = 0;
	virtual int GetHeight() = 0;
	// The console text scale for the CVar "con_scale".
	virtual int GetTextScale() = 0;
	// The height of the font "NewConsoleFont".
	virtual int GetFontHeight() = 0;
	// The text in "NewConsoleFont" and text colour 3 on a virtual screen of the given size, with
	// the aspect ratio kept.
	virtual void DrawText(int x, int y, const char *text, int virtualWidth, int virtualHeight) = 0;
};

class FStat
{
public:
	// Pushes the page at the head of the list: the list order is the reverse of construction.
	// The name is not copied.
	explicit FStat(const char *name);
	virtual ~FStat();
	FStat(const FStat &) = delete;
	FStat &operator=(const FStat &) = delete;

	// The page's current text, lines separated by "\n".
	virtual FString GetText() = 0;

	// The first page of that name, letter case ignored, or null.
	static FStat *Find(const char *name);
	// Both print "Unknown stat: %s\n" when there is no such page.
	static void ToggleByName(const char *name);
	static void SetActiveByName(const char *name, bool active);
	void ToggleActive() { Active = !Active; }
	static void ListAll();
	// Once per frame: the first active page of the list stands lowest, later ones stack above.
	static void DrawActive(FStatDrawer *drawer);
	static FStat *First();

	FStat *Next;
	const char *Name;
	bool Active = false;
};

// The frame drawer's time for the frame being drawn, in seconds, from its start to the drawing of
// the pages, which show it.
extern double FrameDrawSeconds;

// The body of the "stat" console command; argv[0] is the command's name.
void StatCommand(int argc, const char *const *argv);

// ---- system time ----

// How a native aborts the calling script: the script VM installs its abort here at start-up.
// While none is installed, or if it returns, the abort is a CRecoverableError with the message.
extern void (*ScriptAbortHook)(int reason, const char *message);

// The natives Now and Format of the script struct "_SystemTime".
// Seconds since 1970 plus the "setdate" offset, cut to 32 bits; -1 when the clock fails.
int SystemTime_Now();
// strftime of the local time of the timestamp; only whole conversions of a fixed set of letters
// are allowed, anything else aborts the script (reason 7) naming the bad specifier. Empty when
// the conversion or the formatting fails.
FString SystemTime_Format(const char *format, int timestamp);

// The bodies of "getdate" and "setdate"; argv[0] is the command's name.
void GetDateCommand();
void SetDateCommand(int argc, const char *const *argv);
