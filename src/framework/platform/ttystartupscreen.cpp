// The terminal start-up screen (ttystartupscreen.h).
#include "framework/platform/ttystartupscreen.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/select.h>
#include <unistd.h>

#include "framework/platform/system.h"

namespace
{
	// The attributes to put back, shared with the exit and signal paths; restored at most once
	// per raw-mode spell.
	termios PendingRestore;
	volatile sig_atomic_t RestorePending = 0;
	bool ExitHooksInstalled = false;

	void RestoreNow()
	{
		if (RestorePending)
		{
			tcsetattr(STDIN_FILENO, TCSANOW, &PendingRestore);
			RestorePending = 0;
		}
	}

	void RestoreAtSignal(int signal)
	{
		RestoreNow();
		std::signal(signal, SIG_DFL);
		raise(signal);
	}

	// A run in the background of its terminal (started with '&', or under a supervisor in its own
	// process group) would be stopped by the terminal at the first mode change or read; it leaves
	// the terminal alone and waits on the network only.
	bool OwnsTerminalInput()
	{
		return !isatty(STDIN_FILENO) || tcgetpgrp(STDIN_FILENO) == getpgrp();
	}

	void InstallExitHooks()
	{
		if (ExitHooksInstalled) return;
		ExitHooksInstalled = true;
		atexit(RestoreNow);
		for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT})
		{
			struct sigaction old;
			if (sigaction(sig, nullptr, &old) == 0 && old.sa_handler == SIG_DFL)
				std::signal(sig, RestoreAtSignal);
		}
	}
} // namespace

FTTYStartupScreen::FTTYStartupScreen(int maxProgress) : stepCount(maxProgress) {}

FTTYStartupScreen::~FTTYStartupScreen()
{
	I_ClearStatusLine();
	if (rawMode)
	{
		RestoreTerminal();
		fputs("\n", stdout);
	}
}

void FTTYStartupScreen::RestoreTerminal()
{
	if (RestorePending) tcsetattr(STDIN_FILENO, TCSANOW, &savedTerminal);
	RestorePending = 0;
	rawMode = false;
}

void FTTYStartupScreen::Progress()
{
	if (stepDone < stepCount) stepDone++;
	I_UpdateStatusBar(stepDone, stepCount);
}

void FTTYStartupScreen::NetInit(const char *message, int numplayers)
{
	if (!rawMode)
	{
		I_ClearStatusLine();
		fputs("Press 'Q' to abort network game synchronization.", stderr);
		if (OwnsTerminalInput() && tcgetattr(STDIN_FILENO, &savedTerminal) == 0)
		{
			PendingRestore = savedTerminal;
			RestorePending = 1;
			InstallExitHooks();
			termios raw = savedTerminal;
			raw.c_lflag &= ~(ECHO | ICANON);
			tcsetattr(STDIN_FILENO, TCSANOW, &raw);
		}
		rawMode = true;
	}
	fprintf(stderr, numplayers == 1 ? "\n%s." : "\n%s: ", message);
	fflush(stderr);
	netText = message;
	netTotal = numplayers;
	netCount = 0;
	NetProgress(1);
}

FString FTTYStartupScreen::FormatNetProgress(const char *text, int count, int total)
{
	FString out;
	if (total == 0)
	{
		out.Format("\r%s: %c", text, "|/-\\"[count & 3]);
	}
	else if (total != 1)
	{
		out.Format("\r%s: ", text);
		for (int i = 0; i < count; i++)
			out += '.';
		// The counter stays in one column: fewer dots, more spaces before it.
		const int width = total - count + 1;
		out.AppendFormat("%*c[%2d/%2d]", width > 0 ? width : 1, ' ', count, total);
	}
	return out;
}

void FTTYStartupScreen::NetProgress(int count)
{
	if (count == 0)
		netCount++;
	else if (count > 0)
		netCount = count;
	if (netTotal == 1) return;
	fputs(FormatNetProgress(netText != nullptr ? netText : "", netCount, netTotal).GetText(), stderr);
	fflush(stderr);
}

void FTTYStartupScreen::NetDone()
{
	I_ClearStatusLine();
	if (rawMode)
	{
		RestoreTerminal();
		fputs("\n", stdout);
	}
}

bool FTTYStartupScreen::NetLoop(bool (*callback)(void *), void *userdata)
{
	bool watchInput = OwnsTerminalInput();
	for (;;)
	{
		timeval wait{0, 500000};
		fd_set readable;
		FD_ZERO(&readable);
		if (watchInput) FD_SET(STDIN_FILENO, &readable);
		const int ready = select(watchInput ? 1 : 0, &readable, nullptr, nullptr, &wait);
		if (ready < 0) continue;
		if (ready > 0)
		{
			char key = 0;
			const ssize_t got = read(STDIN_FILENO, &key, 1);
			if (got == 0)
				watchInput = false;
			else if (got == 1 && (key == 'q' || key == 'Q'))
			{
				// The start-up goes on without the network game: the terminal echoes again before
				// the line that says so, so that no one reading it meets a terminal still raw.
				if (rawMode) RestoreTerminal();
				fputs("\nNetwork game synchronization aborted.", stderr);
				return false;
			}
			continue;
		}
		if (callback(userdata))
		{
			fputs("\n", stderr);
			return true;
		}
	}
}

FStartupScreen *I_TerminalStartupScreen(int maxProgress)
{
	static FTTYStartupScreen screen(maxProgress);
	return &screen;
}
