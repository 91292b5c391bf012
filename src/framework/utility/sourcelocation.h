// FSourceLocation: a script's name and a line, kept by parsers for messages they report later,
// and the leveled message reporter with the warning and error counts the script compiler and
// the actor-definition loader share. Output goes through printf.h; fatal levels raise.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

// The message levels of FSourceLocation::Report.
enum ESourceMessageLevel
{
	MSG_Warning = 0,         // counted warning
	MSG_Fatal = 1,           // raises a recoverable error
	MSG_Error = 2,           // counted error; raises while ScriptStrictErrors is set
	MSG_OptionalError = 3,   // a warning, or an error while ScriptStrictDeclarations is set
	MSG_DebugWarning = 4,    // counted warning at developer level 1 and above
	MSG_DebugWarning2 = 5,   // counted warning at developer level 2 and above
	MSG_DebugMessage = 6,    // message at developer level 3 and above
	MSG_LogMessage = 7,      // plain message to the log only
	MSG_DebugLogMessage = 8, // plain message to the log only, at developer level 3 and above
	MSG_Message = 9,         // message
};

// Shared with the script compiler and the actor-definition loader (main thread only).
extern int ScriptWarningCount;        // every counted warning
extern int ScriptErrorCount;          // every counted error
extern bool ScriptStrictErrors;       // level-2 errors raise instead of being counted
extern bool ScriptStrictDeclarations; // the compiler's copy of "strictdecorate"

class FScriptScanner;

class FSourceLocation
{
public:
	FSourceLocation() = default;
	FSourceLocation(const FString &fileName, int line) : FileName(fileName.GetText()), Line(line) {}
	// The scanner's source name and the line its messages name (after an UnGet, the line of the
	// token handed back).
	explicit FSourceLocation(FScriptScanner &sc);
	FSourceLocation &operator=(FScriptScanner &sc);

	// Reports one message at a level of ESourceMessageLevel; a null format stands for
	// "Bad syntax.". Raises CRecoverableError for the fatal levels; unknown levels do nothing.
	void Report(int level, const char *format, ...) const __attribute__((format(printf, 3, 4)));

	FName FileName;
	int Line = 0;
};

// The value of a hexadecimal text (32-bit, so only the last eight digits count); 0 for an empty
// text, and 0 with a "Bad hex number" warning (through the location when one is given) for a
// character that is not a hexadecimal digit.
int ParseHexNumber(const char *text, const FSourceLocation *location = nullptr);
