// The start-up screen's network progress operations and the free functions that forward to them.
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

// The graphical start screen: the game's start picture in a window, its progress bar and status
// lines. The base operations do nothing, so that a screen shows only what it has a place for.
class FStartScreen
{
public:
	virtual ~FStartScreen() = default;

	// Draws the screen; `force` draws it even when nothing changed. True when it was drawn.
	virtual bool Render(bool /*force*/ = false) { return false; }
	// Advances the progress bar by `advance` steps; true when it moved.
	virtual bool Progress(int /*advance*/ = 1) { return false; }
	// The big line naming what loads now, in palette colour `colour`.
	virtual void LoadingStatus(const char * /*text*/, int /*colour*/) {}
	// A line under it naming a game setting of the start.
	virtual void AppendStatusLine(const char * /*text*/) {}
};

// The graphical start screen for a progress bar of `maxProgress` steps; null when the program
// has no window system to show one in (the terminal build), and the start-up then goes without.
FStartScreen *CreateStartScreen(int maxProgress);
// The graphical start screen of this start-up; null when there is none.
extern FStartScreen *StartScreen;

// The start-up screen in use; set by the platform layer while start-up runs.
extern FStartupScreen *StartupScreen;

// Without a start-up screen these do nothing and StartupNetLoop answers false.
void StartupNetInit(const char *message, int numplayers);
void StartupNetProgress(int count);
bool StartupNetLoop(bool (*callback)(void *), void *userdata);
void StartupNetDone();
