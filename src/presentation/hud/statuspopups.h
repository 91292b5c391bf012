// What the status bar lays over everything else at the end of a frame: the log and subtitle
// popup, the network game's "Out of sync with:" and "Waiting for:" lines, and the warning over a
// demo recorded by another version.
#pragma once

struct player_t;

// The version of the demo being played back, set by the demo player; 0 when none plays.
extern int ST_PlayingDemoVersion;

// The popup of the player's log text when `requested` (the bar asked for it and its script leaves
// it to the engine), or of the subtitle while one is shown.
void ST_DrawLog(const player_t *player, bool requested);
// Both network lines at the top of the screen, in a network game only.
void ST_DrawNetLines();
// The warning, while a demo of a version other than this build's plays.
void ST_DrawDemoWarning(int statusBarTop);
