// The tic runner: NetUpdate builds local tic commands at the clock's rate and exchanges tic
// packets (netgame.h), TryRunTics runs every game tic that the clock made due and every node
// delivered, each through the game ticker G_RunTic (tests hand it a tic of their own); the consistency
// check that the ticker keeps per player and slot lives here beside the commands it guards.
#pragma once

#include <cstdint>

#include "simulation/records/gameglobals.h"
#include "simulation/records/usercmd.h"

struct player_t;

extern int32_t localtic;  // local tic commands built so far
extern int32_t dupfactor; // game tics per transmitted tic, 1 to 5; 0 until the network is set up

extern int32_t lastnetupdatetic;
extern int32_t skipcount;
extern int32_t runnertic, prevrunnertic;
extern int64_t lastadvancetic;
extern bool stalled;
extern int64_t ticstartus, lastticus;
extern int32_t arbitratortics, prevnodetics, delaybalance;
extern int32_t aheadflags[4];

// 36 transmitted tics of the largest dupfactor, 5.
constexpr int LOCALCMDTICS = 180;
extern TicCmd localring[LOCALCMDTICS];

// The consistency value this node computed per player and slot.
extern int16_t consistencytable[8][36];

// Set while the window has lost the input focus and sound is paused for it.
extern bool outsidepause;

// The runner's part of a game tic without the rest of the game: each player's commands of the
// tic (G_TakePlayerCommands) and the delayed console commands; the runner's tests run with it.
void D_RunEngineTic();

// Called by the main loop once per pass: runs every due tic, at least one, or returns when none
// is due (waiting for the next clock tic in wait mode, so it never spins then). Each tic is the
// game ticker's (G_RunTic), or `runTic`'s.
void TryRunTics();
void TryRunTics(void (*runTic)());
// Called when a level has been entered: with a window, the pass that runs the level's first tic
// stops after it, so the level is drawn at its start before the tics its load fell behind by.
void D_MarkLevelStart();
// Builds the local commands the clock has made due and exchanges packets.
void NetUpdate();
// What a frame needs of the network while it draws: a long frame must not stall the other nodes
// nor let the clock's tics go unbuilt, so the commands due so far are built and the packets keep
// flowing. The frame display's one call into the tic runner.
void Net_KeepAliveDuringFrame();
// Average delays in milliseconds and a severity 0 to 3.
int32_t GetLatency(int32_t *localdelay, int32_t *arbitratordelay);
// The mean delay of a player's node in milliseconds, as GetLatency measures it; 0 for a player
// number outside 0..7 or a node out of range.
int32_t GetPlayerDelay(int player);

// Wait mode: the runner sleeps until the next clock tic instead of returning at once. Set when
// frames are capped, focus is lost, the world holds under no animated menu, or no render device
// draws frames to interpolate.
bool TicRunner_WaitMode();

// The game ticker's handing over of the tic's commands (its per-player step): on the first tic
// of a dup group each player's net commands run, the player record takes its command of the
// tic's slot and, in a net game, the consistency value is checked and computed anew.
void G_TakePlayerCommands(uint32_t seed);
// The seed of the tic's consistency values: the named generators the simulation draws from.
uint32_t G_ConsistencySeed();
// The value of one player's state: the seed alone without a body.
int16_t G_ConsistencyValue(const player_t &player, uint32_t seed);
