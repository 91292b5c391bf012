// KDEM demos: recording a game's input, playing it back through the same simulation, and timed
// playback. The tic runner calls the per-tic body functions directly.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "simulation/records/usercmd.h"

// Set by "stop": the recording ends at the next tic it would write.
extern bool stopdemorequest;
// One demo was asked for by name (playdemo, timedemo, -playdemo): its end goes to the console.
extern bool singledemo;
extern bool timingdemo;
// The demo was named by "-playdemo" or "-timedemo": a run that cannot play it through ends the
// program with a failing status, so that scripts can tell.
extern bool commandlinedemo;

// The error recovery's word that the running or starting demo failed; ends the program when
// the demo came from the command line and is no longer playing.
void G_DemoFailed();

// Prepares a recording into name (".lmp" added when it has no extension).
void G_RecordDemo(const char *name);
// Everything up to the open body; null map: the current level's.
void G_WriteDemoHeader(const char *map);
void G_DeferedPlayDemo(const char *name);
// Playback one tic per pass, ending the program with the measured rate.
void G_TimeDemo(const char *name);
// The play-demo game action: reads the named lump or file, then starts its playback.
void G_DoPlayDemo();
// The demo bytes to play, and the start of their playback (header, then the game it starts).
void G_SetDemoBytes(const uint8_t *bytes, size_t size);
void G_StartDemoPlayback();
// True while a demo's playback enters its first level: the new game clears `demoplayback` until
// the level is in, and a demo's levels precache only their sounds.
bool G_EnteringDemoLevel();
// True on failure, after printing why; fills the map the demo starts on (empty: its savegame).
bool G_ReadDemoHeader(FString &mapname);
// Ends a playing or a recording demo; true when the title cycle was asked to go on.
bool G_CheckDemoStatus();
// A new game begun during playback: the demo ends without a word, its CVars give way to the
// user's again and the players take the local user info.
void G_EndDemoForNewGame();
void G_ReadDemoTic(UserCmd *cmd, int player);
void G_WriteDemoTic(TicCmd *newcmd, int player, int slot);
