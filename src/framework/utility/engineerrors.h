// The engine's exceptions: CRecoverableError ends the current game and returns to the console,
// CFatalError ends the program; both are caught by the game loop. Other subsystems derive their
// own exceptions from CEngineError. Also the process-wide fatal-error flags.
#pragma once

#include <exception>

class CEngineError : public std::exception
{
public:
	CEngineError() noexcept { Message[0] = 0; }
	// Keeps at most 1023 characters of the text.
	explicit CEngineError(const char *message) noexcept;

	const char *what() const noexcept override { return Message; }

	char Message[1024];
};

class CRecoverableError : public CEngineError
{
public:
	using CEngineError::CEngineError;
};

class CFatalError : public CEngineError
{
public:
	using CEngineError::CEngineError;
};

// Set by the first fatal error and never cleared. While HasFatalError is set the console prints
// nothing; a ThrowFatalError that finds InFatalError set (any second one, even after the first
// was caught) ends the process at once through std::terminate.
extern bool HasFatalError;
extern bool InFatalError;

// Format (vsnprintf, cut to 1023 characters) and throw. ThrowFatalError also writes the message
// to the open console log file (printf.h) before throwing.
[[noreturn]] void ThrowRecoverableError(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void ThrowFatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));

// The short names: I_Error is ThrowRecoverableError, I_FatalError is ThrowFatalError.
[[noreturn]] void I_Error(const char *format, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void I_FatalError(const char *format, ...) __attribute__((format(printf, 1, 2)));
