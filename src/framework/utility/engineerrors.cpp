// The engine's exceptions and the two throw functions (engineerrors.h). The fatal path leaves
// its last words in the console log file (printf.h) before throwing.
#include "framework/utility/engineerrors.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "framework/utility/printf.h"

bool HasFatalError;
bool InFatalError;

CEngineError::CEngineError(const char *message) noexcept
{
	size_t len = strnlen(message, sizeof(Message) - 1);
	memcpy(Message, message, len);
	Message[len] = 0;
}

// Step one of every fatal error: a second one ends the process on the spot, since there is no
// sane state left to report from (it usually comes from the clean-up the first one set off).
static void EnterFatalError()
{
	HasFatalError = true;
	if (InFatalError)
	{
		std::terminate();
	}
	InFatalError = true;
}

[[noreturn]] static void FinishFatalError(const char *text)
{
	if (Logfile != nullptr)
	{
		fprintf(Logfile, "\n**** DIED WITH FATAL ERROR:\n%s\n", text);
		fflush(Logfile);
	}
	throw CFatalError(text);
}

// vsnprintf cuts the text to what the message buffer keeps.
#define FORMAT_MESSAGE(text, format)                                                                         \
	char text[1024];                                                                                         \
	va_list args;                                                                                            \
	va_start(args, format);                                                                                  \
	vsnprintf(text, sizeof(text), format, args);                                                             \
	va_end(args)

void ThrowRecoverableError(const char *format, ...)
{
	FORMAT_MESSAGE(text, format);
	throw CRecoverableError(text);
}

void I_Error(const char *format, ...)
{
	FORMAT_MESSAGE(text, format);
	throw CRecoverableError(text);
}

void ThrowFatalError(const char *format, ...)
{
	EnterFatalError();
	FORMAT_MESSAGE(text, format);
	FinishFatalError(text);
}

void I_FatalError(const char *format, ...)
{
	EnterFatalError();
	FORMAT_MESSAGE(text, format);
	FinishFatalError(text);
}
