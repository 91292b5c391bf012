// The console's print path: one printed text at a time goes to the terminal, the scroll-back
// buffer, the notify lines and the log file, as its print-level word allows. printf.h's
// PrintString reaches C_PrintString through the hook C_InitConsole installs.
#include "framework/console/output.h"

#include <unistd.h>
#include <cstring>

#include <algorithm>

#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/fstring.h"
#include "framework/console/notifybuffer.h"
#include "framework/utility/paths.h"
#include "framework/console/scrollback.h"
#include "framework/utility/services/drawer2dservice.h"
#include "framework/utility/services/fontservice.h"
#include "framework/console/terminalservice.h"
#include "framework/utility/utf8.h"

int PrintColors[7] = {11, 5, 2, 3, 3, 11, 0};

const FPrintColorSetting PrintColorSettings[7] = {
    {"msg0color", 11}, {"msg1color", 5},    {"msg2color", 2},    {"msg3color", 3},
    {"msg4color", 3},  {"msgmidcolor", 11}, {"msgmidcolor2", 4},
};

int MessageLevel = 0;
bool ConsoleReady = false;
int ConsoleWidth = 0;
FConsoleScrollback *ConsoleScrollback = nullptr;
int ScrollbackLimit = -1;
int ConsoleTicks = 0;
FNotifyBufferBase *NotifyBuffer = nullptr;

EXTERN_CVAR(Int, developer);

static constexpr char ColorEscape = '\x1c';

void C_SetPrintColor(int entry, int value)
{
	if ((unsigned)entry >= 7)
	{
		return;
	}
	PrintColors[entry] = (unsigned)value >= 26 ? 0 : value;
}

void C_SetDeveloperLevel(int value)
{
	DeveloperLevel = value;
}

int C_DeveloperValue()
{
	return developer != nullptr ? *developer : DeveloperLevel;
}

// ---- terminal ----

// ANSI SGR parameters for the 26 colour ranges, from the nearest of the terminal's 16 colours.
static const char *const TerminalColors[26] = {
    "31", // A brick
    "33", // B tan
    "37", // C grey
    "32", // D green
    "33", // E brown
    "93", // F gold
    "91", // G red
    "34", // H blue
    "33", // I orange
    "97", // J white
    "93", // K yellow
    "0",  // L untranslated
    "30", // M black
    "94", // N light blue
    "93", // O cream
    "32", // P olive
    "32", // Q dark green
    "31", // R dark red
    "33", // S dark brown
    "35", // T purple
    "90", // U dark grey
    "96", // V cyan
    "96", // W ice
    "91", // X fire
    "94", // Y sapphire
    "36", // Z teal
};

static const char *TerminalColorFor(char code)
{
	int range;
	if (code >= 'A' && code <= 'Z')
		range = code - 'A';
	else if (code >= 'a' && code <= 'z')
		range = code - 'a';
	else if (code == '*')
		range = PrintColors[3];
	else if (code == '!')
		range = PrintColors[4];
	else
		return "0"; // "+", "-" and named colours: the terminal's own colour
	return (unsigned)range < 26 ? TerminalColors[range] : "0";
}

// Moves p, which points at the byte after an escape byte, past the escape's colour code; *code
// gets the code byte, or '[' for a bracketed colour name. False at an escape that ends the text.
static bool SkipColorCode(const char *&p, char *code)
{
	if (*p == 0)
	{
		return false;
	}
	*code = *p;
	if (*p == '[')
	{
		const char *end = strchr(p, ']');
		p = end != nullptr ? end + 1 : p + strlen(p);
	}
	else
	{
		p++;
	}
	return true;
}

int C_TerminalControlLength(const char *p)
{
	const unsigned char c = static_cast<unsigned char>(*p);
	if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0x7f) return 1;
	if (c == 0xc2 && static_cast<unsigned char>(p[1]) >= 0x80 && static_cast<unsigned char>(p[1]) <= 0x9f)
		return 2;
	return 0;
}

FString C_TerminalText(const char *text, bool colored)
{
	FString out;
	bool changed = false;
	const char *p = text;
	while (*p != 0)
	{
		if (*p != ColorEscape)
		{
			const char *start = p;
			int control = 0;
			while (*p != 0 && *p != ColorEscape && (control = C_TerminalControlLength(p)) == 0)
				p++;
			out.AppendRange(start, p - start);
			p += control;
			continue;
		}
		p++;
		char code;
		if (!SkipColorCode(p, &code))
		{
			break;
		}
		if (colored)
		{
			out += "\033[0;";
			out += code == '[' ? "0" : TerminalColorFor(code);
			out += 'm';
			changed = true;
		}
	}
	if (changed)
	{
		out += "\033[0m";
	}
	return out;
}

void FNullTerminalService::Print(const char *text)
{
	static const bool colored = isatty(fileno(stdout)) != 0;
	fputs(C_TerminalText(text, colored).GetText(), stdout);
	fflush(stdout);
}

// ---- console set-up ----

void C_InitConsole(int width, int height, bool ready)
{
	(void)height;
	ConsoleReady = ready;
	ConsoleWidth = width - 16;
	// The console font's "M" sets the columns; 8 pixels a character before the fonts are loaded.
	const int charWidth = ActiveConsoleFont != nullptr ? FontService->CharWidth(ActiveConsoleFont, 'M') : 8;
	ConsoleInput.Columns = std::max(1, ConsoleWidth / std::max(1, charWidth));
	if (ConsoleScrollback == nullptr)
	{
		ConsoleScrollback = new FConsoleScrollback;
	}
	SetPrintStringHook(C_PrintString);
}

void C_DeleteScrollback()
{
	delete ConsoleScrollback;
	ConsoleScrollback = nullptr;
}

void C_SetNotifyBuffer(FNotifyBufferBase *buffer)
{
	NotifyBuffer = buffer;
}

// ---- printing ----

int C_PrintString(int printlevel, const char *text)
{
	if (HasFatalError || ConsoleScrollback == nullptr || text == nullptr || *text == 0)
	{
		return 0;
	}
	int level = printlevel & PRINT_LEVELMASK;
	int count = 0;

	// The conversion buffer is shared by the whole program and any destination may convert
	// again, so the converted text is copied before it goes anywhere.
	FString converted;
	if (level == PRINT_LOGONLY)
	{
		if (Logfile == nullptr)
		{
			return 0;
		}
		converted = StringToUTF8(text, &count);
	}
	else
	{
		converted = StringToUTF8(text, &count);
		TerminalService->Print(converted.GetText());
		ConsoleScrollback->AddText(level, converted.GetText());
		if (ConsoleReady && Drawer2DService->ScreenExists() && !(printlevel & PRINT_NONOTIFY) &&
		    NotifyBuffer != nullptr && level >= MessageLevel)
		{
			NotifyBuffer->Print(printlevel, converted);
		}
	}
	if (Logfile != nullptr && !(printlevel & PRINT_NOLOG))
	{
		WriteLogLine(Logfile, converted.GetText());
	}
	return count;
}

void AddToScrollback(int level, const char *text)
{
	if (ConsoleScrollback == nullptr || text == nullptr || *text == 0)
	{
		return;
	}
	FString converted = StringToUTF8(text);
	ConsoleScrollback->AddText(level, converted.GetText());
}

void WriteLogLine(FILE *stream, const char *text)
{
	if (stream == nullptr || text == nullptr)
	{
		return;
	}
	fputs(C_TerminalText(text, false).GetText(), stream);
	fflush(stream);
}

void C_Echo(int argc, const char *const *argv)
{
	for (int i = 1; i < argc; i++)
	{
		FString arg = UnescapeString(argv[i]);
		Printf("%s%s", arg.GetText(), i == argc - 1 ? "\n" : " ");
	}
}
