// The network progress forwarders (startupscreen.h).
#include "framework/utility/startupscreen.h"

// Passes each network start-up call on to the current screen, testing the pointer anew every time
// because it is null until one is set.
FStartupScreen *StartupScreen;

void StartupNetInit(const char *message, int numplayers)
{
	if (StartupScreen != nullptr) StartupScreen->NetInit(message, numplayers);
}

void StartupNetProgress(int count)
{
	if (StartupScreen != nullptr) StartupScreen->NetProgress(count);
}

bool StartupNetLoop(bool (*callback)(void *), void *userdata)
{
	// Without a screen the callback is never run.
	return StartupScreen != nullptr && StartupScreen->NetLoop(callback, userdata);
}

void StartupNetDone()
{
	if (StartupScreen != nullptr) StartupScreen->NetDone();
}
