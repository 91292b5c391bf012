// The start-up screen's network progress operations and the free functions that forward to them
// (the graphical start screens are drawing2d's, framework/drawing2d/startscreen.h).
// The network start-up of the game flow reports through the forwarders, so it does not care which
// kind of start-up screen (terminal or graphical) the platform layer put up. FStartupScreen here is
// the base those screens derive from; its network operations do nothing.
#pragma once

class FStartupScreen
{
public:
	virtual ~FStartupScreen() = default;

	// One step of the start-up's progress.
	virtual void Progress() {}
	virtual void NetInit(const char * /*message*/, int /*numplayers*/) {}
	virtual void NetProgress(int /*count*/) {}
	// Runs until the callback answers true (done) or the screen gives up; false when it gives up.
	virtual bool NetLoop(bool (* /*callback*/)(void *), void * /*userdata*/) { return false; }
	virtual void NetDone() {}
};

// The start-up screen in use; set by the platform layer while start-up runs.
extern FStartupScreen *StartupScreen;

// Without a start-up screen these do nothing and StartupNetLoop answers false.
void StartupNetInit(const char *message, int numplayers);
void StartupNetProgress(int count);
bool StartupNetLoop(bool (*callback)(void *), void *userdata);
void StartupNetDone();
