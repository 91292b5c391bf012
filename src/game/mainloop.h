// The main loop: after start-up each pass reads input, runs the due game tics (ticrunner.h) and
// draws one frame (framedisplay.h), until "debug_restart" asks D_EngineMain for a new game pass.
// Errors a pass throws end the current game, not the program: D_ErrorCleanup puts the game back
// into a neutral state and the loop goes on.
#pragma once

#include <cstdint>

extern bool singletic_mode;         // one tic per pass, whatever the clock says (timed demos)
extern bool restart_requested;      // set by "debug_restart"; the loop returns after the pass
extern bool page_advance_requested; // the title page cycle advances at the next tic
extern bool hud_hidden;

// Runs passes until a restart is requested. Exceptions other than the recoverable, file-system
// and script-abort errors pass out to D_EngineMain.
void D_RunMainLoop();
// One pass inside the loop's error guard; true when the loop is to return for a restart. Its
// tics are the game ticker's, or `runTic`'s.
bool D_RunMainLoopPass();
bool D_RunMainLoopPass(void (*runTic)());
void D_ErrorCleanup();
// Tears down what start-up built, so that D_EngineMain can run it again.
void D_RestartCleanup();
void D_ToggleHud();
// The console's notice of its new state (EConsoleState): a console coming down shows a hidden
// HUD again.
void D_OnConsoleStateChange(int state);
// The console key on the title page: the game goes to the full-screen console at its next tic.
void D_RequestFullConsole();
