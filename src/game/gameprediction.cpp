/*
 * Bundles the tic counters, the game mode flags and the local command ring into one input record
 * and runs the console player's prediction from it.
 */
#include "game/internal/gameprediction.h"

#include "game/netgame.h"
#include "simulation/records/player.h"
#include "simulation/actors/prediction.h"
#include "game/ticrunner.h"

void G_PredictConsolePlayer()
{
	// The number indexes players below, so one outside 0 to MAXPLAYERS - 1 predicts nothing.
	if (consoleplayer < 0 || consoleplayer >= MAXPLAYERS) return;
	FPredictionInput input;
	input.singletics = false; // every pass runs whole tics; there is no single-tic mode
	input.demoplayback = demoplayback;
	input.netgame = netgame;
	input.consoleplayer = consoleplayer;
	input.gametic = gametic;
	input.localtic = localtic;
	input.ring = localring;
	input.ringSize = LOCALCMDTICS;
	P_PredictPlayer(&players[consoleplayer], input);
}
