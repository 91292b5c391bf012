// The screen-job runner: the sequence of screens a level exit, a slideshow or `testfinale` plays,
// each job an intermission controller or the statistics screen. It fills
// the game flow's screen-job service; the game ticks it, hands it input and draws it.
#pragma once

struct InputEventData;
class DIntermissionController;
class DStatusScreen;

// How many jobs wait, the running one included (for the tests).
int ScreenJob_Count();
// The running job's controller, or null.
DIntermissionController *ScreenJob_CurrentController();
// The running job's statistics screen, or null.
DStatusScreen *ScreenJob_CurrentStatusScreen();

// Fills the screen-job service slot.
void ScreenJob_InstallService();
