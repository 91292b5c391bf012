// The program-exit event raised by "quit" and "exit", and the start-up log. The commands
// themselves (utilitycommands.cpp) register from static initialisers; the engine's main function
// catches CExitEvent and the start-up code calls StartLogFile for "+logfile" and its own log.
#pragma once

#include <cstdint>
#include <exception>

// Thrown to end the program: it passes through the command executor and every caller up to the
// main function, which returns ExitCode as the program's exit status.
class CExitEvent : public std::exception
{
public:
	explicit CExitEvent(int32_t code) noexcept : ExitCode(code) {}
	~CExitEvent() override = default;

	const char *what() const noexcept override { return "The game wants to exit"; }

	int32_t ExitCode;
};

// The exit screen "quit" shows before the program ends (the game's ENDOOM page); its result is
// the exit status. Null: none.
extern int (*ExitScreenHook)();

// Opens the path ("a" when append is set, else "w") as the console's log file and prints
// "Log started: <time>" or "Could not start log"; Logfile is null when the open failed. A log
// already open is closed first, silently, so that a second call cannot leak its stream.
void StartLogFile(const char *path, bool append);
