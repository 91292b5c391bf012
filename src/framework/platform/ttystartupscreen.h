// The start-up screen of a terminal: the start-up progress as a bar on the terminal's last line,
// the network synchronisation progress on standard error, and 'Q' to abort the wait. The
// terminal goes into raw mode for the wait and is put back on every way out: the wait's end, the
// screen's end, the process's exit and the termination signals.
#pragma once

#include <termios.h>

#include "framework/utility/fstring.h"
#include "framework/utility/startupscreen.h"

class FTTYStartupScreen : public FStartupScreen
{
public:
	explicit FTTYStartupScreen(int maxProgress);
	~FTTYStartupScreen() override;

	void Progress() override;
	void NetInit(const char *message, int numplayers) override;
	void NetProgress(int count) override;
	void NetDone() override;
	bool NetLoop(bool (*callback)(void *), void *userdata) override;

	// The progress line NetProgress prints for a state, without the flush.
	static FString FormatNetProgress(const char *text, int count, int total);

private:
	void RestoreTerminal();

	int stepCount;
	int stepDone = 0;
	bool rawMode = false;
	int netTotal = 0;
	int netCount = 0;
	const char *netText = nullptr;
	termios savedTerminal{};
};

// The terminal start-up screen of this run, made on first use with `maxProgress` steps; later
// calls give the same screen.
FStartupScreen *I_TerminalStartupScreen(int maxProgress = 0);
