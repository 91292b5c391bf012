// The leveled script-message reporter of FSourceLocation and the colour-string hex parser.
// Verbose levels are gated on DeveloperLevel (printf.h), which the "developer" CVar keeps.
#include "framework/utility/sourcelocation.h"
#include "framework/utility/scanner.h"

#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"

// Turns a message level into one of five ways of showing it, then prints, counts or throws. Report
// settles the level first, against the two strict flags and DeveloperLevel, so a level that is
// gated off returns before any text is formatted. ParseHexNumber sends a bad digit through Report
// as a counted warning when it has a location, and to plain Printf, uncounted, when it has none.
int ScriptWarningCount = 0;
int ScriptErrorCount = 0;
bool ScriptStrictErrors = false;
bool ScriptStrictDeclarations = false;

namespace
{
	enum class EShownAs
	{
		Warning,
		Error,
		Message,
		PlainMessage,
		Raise,
	};
}

void FSourceLocation::Report(int level, const char *format, ...) const
{
	EShownAs shown;
	switch (level)
	{
	case MSG_Warning:
		shown = EShownAs::Warning;
		break;
	case MSG_Fatal:
		shown = EShownAs::Raise;
		break;
	case MSG_Error:
		shown = ScriptStrictErrors ? EShownAs::Raise : EShownAs::Error;
		break;
	// ScriptStrictErrors matters here only once ScriptStrictDeclarations is set: with the first
	// flag alone this level is still a warning, with both it raises.
	case MSG_OptionalError:
		if (!ScriptStrictDeclarations)
		{
			shown = EShownAs::Warning;
		}
		else
		{
			shown = ScriptStrictErrors ? EShownAs::Raise : EShownAs::Error;
		}
		break;
	case MSG_DebugWarning:
		if (DeveloperLevel < 1) return;
		shown = EShownAs::Warning;
		break;
	case MSG_DebugWarning2:
		if (DeveloperLevel < 2) return;
		shown = EShownAs::Warning;
		break;
	case MSG_DebugMessage:
		if (DeveloperLevel < 3) return;
		shown = EShownAs::Message;
		break;
	case MSG_LogMessage:
		shown = EShownAs::PlainMessage;
		break;
	case MSG_DebugLogMessage:
		if (DeveloperLevel < 3) return;
		shown = EShownAs::PlainMessage;
		break;
	case MSG_Message:
		shown = EShownAs::Message;
		break;
	default:
		return;
	}

	FString message;
	if (format == nullptr)
	{
		message = "Bad syntax.";
	}
	else
	{
		va_list args;
		va_start(args, format);
		message.VFormat(format, args);
		va_end(args);
	}

	const char *file = FileName.GetChars();
	static const char layout[] = "%sScript %s, \"%s\" line %d:\n%s%s\n";
	switch (shown)
	{
	// There is no break, so the throw has to leave the function; coming back would run on into the
	// warning case. A raised error is not added to ScriptErrorCount.
	case EShownAs::Raise:
		ThrowRecoverableError("Script error, \"%s\" line %d:\n%s\n", file, Line, message.GetText());
	case EShownAs::Warning:
		ScriptWarningCount++;
		PrintfEx(PRINT_DEFAULT, layout, "\x1cI", "warning", file, Line, "\x1cI", message.GetText());
		break;
	case EShownAs::Error:
		ScriptErrorCount++;
		PrintfEx(PRINT_DEFAULT, layout, "\x1cG", "error", file, Line, "\x1cG", message.GetText());
		break;
	case EShownAs::Message:
		PrintfEx(PRINT_DEFAULT, layout,
		         "\x1c"
		         "D",
		         "message", file, Line,
		         "\x1c"
		         "D",
		         message.GetText());
		break;
	case EShownAs::PlainMessage:
		PrintfEx(PRINT_LOGONLY, layout, "", "message", file, Line, "", message.GetText());
		break;
	}
}

int ParseHexNumber(const char *text, const FSourceLocation *location)
{
	if (text == nullptr)
	{
		return 0;
	}
	uint32_t value = 0;
	for (const char *p = text; *p != 0; p++)
	{
		int digit;
		char c = *p;
		if (c >= '0' && c <= '9')
			digit = c - '0';
		else if (c >= 'a' && c <= 'f')
			digit = c - 'a' + 10;
		else if (c >= 'A' && c <= 'F')
			digit = c - 'A' + 10;
		else
		{
			if (location != nullptr)
			{
				location->Report(MSG_Warning, "Bad hex number: %s", text);
			}
			else
			{
				Printf("Bad hex number: %s\n", text);
			}
			// Digits already read are dropped too: "12G" gives 0, not 0x12.
			return 0;
		}
		// Unsigned, so high digits shift out without overflow: "1F" gives 1, then 16 + 15 = 31,
		// and "123456789" ends as 0x23456789.
		value = (value << 4) + (uint32_t)digit;
	}
	return (int)value;
}

FSourceLocation::FSourceLocation(FScriptScanner &sc)
    : FileName(sc.SourceName.GetText()), Line(sc.GetMessageLine())
{
}

FSourceLocation &FSourceLocation::operator=(FScriptScanner &sc)
{
	FileName = FName(sc.SourceName.GetText());
	Line = sc.GetMessageLine();
	return *this;
}
