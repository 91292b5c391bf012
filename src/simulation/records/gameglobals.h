// The game flow's shared variables: who plays, at which machine, which tic runs and what the
// game does next. The game flow sets them; they live with the records so that every layer and
// the scripts (as globals) can read them, whichever libraries a program links.
#pragma once

#include <cstdint>
#include <cstdio>

extern int32_t Net_Arbitrator; // the player who controls the settings
extern bool netgame;           // a game over the network
extern bool multiplayer;       // more than one player (or a bot)
extern bool playeringame[8];   // the players in the game
extern int32_t consoleplayer;  // the player at this machine
extern bool demoplayback;      // a demo is played back
extern int32_t gametic;        // the next game tic to run
extern int32_t gameaction;     // the pending game action (the game flow's GameAction_)
// This machine's looking gathered since its last tic command (2^32 a turn): the command
// builder keeps it, scripts read it to draw a view that answers the mouse before its tic.
extern int32_t LocalViewPitch;
// The network and prediction debug output that -debugfile opens; null when not asked for.
extern FILE *debugfile;
