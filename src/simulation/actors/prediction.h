// Client prediction of the console player: after the confirmed tics have run, the commands this
// node has built but the others have not yet confirmed are played ahead on the player's body so
// the view answers the input at once; before the next confirmed tic everything is put back
// exactly, so that the confirmed game stays the same on every node.
#pragma once

#include <cstdint>

#include "simulation/records/usercmd.h"
#include "framework/utility/vectors.h"

struct player_t;

// What the tic runner knows and the play simulation does not: the game's modes, the tic
// counters and the ring of locally built commands.
struct FPredictionInput
{
	bool singletics = false;
	bool demoplayback = false;
	bool netgame = false;
	int consoleplayer = 0;
	int32_t gametic = 0;  // the next confirmed tic to run
	int32_t localtic = 0; // local commands built so far
	const TicCmd *ring = nullptr;
	int ringSize = 0;
};

// Saves the player and its body, then runs the unconfirmed local commands on them. Refuses
// quietly (the player stays unpredicted) when there is nothing to predict.
void P_PredictPlayer(player_t *player, const FPredictionInput &input);
// Puts the predicted player and body back as they were after the last confirmed tic; nothing
// when no player is being predicted.
void P_UnPredictPlayer();
// Forgets the previous prediction (the rubber-band correction has nothing to compare with).
void P_ResetPrediction();

// The previous prediction, for the correction and for tests.
extern int32_t LastPredictedTic;
// Where the body stood at the end of the previous prediction, and its sector's portal group.
extern DVector3 LastPredictedPosition;
extern int32_t LastPredictedPortalGroup;
