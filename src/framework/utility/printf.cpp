// The print functions of subsystem 1: formatting with FString, then hand-off to the output
// routine the console installs (printf.h). Nothing here knows where the text ends up.
#include "framework/utility/printf.h"

#include "framework/utility/fstring.h"

// Each print function formats its arguments into a temporary FString and passes the text through
// PrintString to one installed function pointer, whose return value travels back to the caller.
// The variadic functions differ in the level word they pass on, and DebugPrintf first compares the
// developer level and may stop there.
FILE *Logfile = nullptr;
int DeveloperLevel = 0;

static PrintStringFunc PrintStringHook = nullptr;
static DeveloperLevelFunc DeveloperLevelSource = nullptr;

void SetDeveloperLevelSource(DeveloperLevelFunc func)
{
	DeveloperLevelSource = func;
}

PrintStringFunc SetPrintStringHook(PrintStringFunc func)
{
	PrintStringFunc old = PrintStringHook;
	PrintStringHook = func;
	return old;
}

int PrintString(int printlevel, const char *text)
{
	// A null text is dropped here, so an installed routine does not have to expect one.
	if (PrintStringHook == nullptr || text == nullptr)
	{
		return 0;
	}
	return PrintStringHook(printlevel, text);
}

int VPrintf(int printlevel, const char *format, va_list args)
{
	FString outline;
	outline.VFormat(format, args);
	// The text belongs to the local outline and dies on return, so a routine that wants to keep it
	// must copy it.
	return PrintString(printlevel, outline.GetText());
}

int PrintfEx(int printlevel, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int count = VPrintf(printlevel, format, args);
	va_end(args);
	return count;
}

int Printf(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	int count = VPrintf(PRINT_DEFAULT, format, args);
	va_end(args);
	return count;
}

int DebugPrintf(int level, const char *format, ...)
{
	// The level is fetched anew for each call, so a change counts from the next message on. With a
	// developer level of 1, a level 1 message passes and a level 2 message stops before
	// formatting.
	const int developer = DeveloperLevelSource != nullptr ? DeveloperLevelSource() : DeveloperLevel;
	if (developer < level)
	{
		return 0;
	}
	va_list args;
	va_start(args, format);
	int count = VPrintf(PRINT_DEFAULT, format, args);
	va_end(args);
	return count;
}
