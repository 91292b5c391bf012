// The game-flow side of the game's sound engine, kept with the game flow it reads.
#pragma once

// The window's focus (1 gained, 0 lost): outside a net game with i_pauseinbackground the
// background pause follows it; sound pauses without the focus unless i_soundinbackground.
void S_SetSoundPaused(int state);

// Fills the sound, music and reverb slots with the game's sound engine and music player, and
// points the window's focus and the reverb editor's refusals at the game.
void S_InstallSoundService();
