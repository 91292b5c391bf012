// The game flow with nothing going on, for the game flow's tests: player 0 alone and alive, no
// action pending, the full console, no exit stored and no body class for the spawn seam.
#pragma once

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/gameflow.h"
#include "simulation/records/player.h"

inline void ResetGameFlowState()
{
	playeringame[0] = true;
	players[0].playerstate = PST_LIVE;
	gameaction = GameAction_None;
	gamestate = GameState_FullConsole;
	pendingmapname = "";
	pendingchangeflags = 0;
	page_advance_requested = false;
	demo_queued = "";
	PlayerBodyClass = nullptr;
	C_RunCVarCallbacks();
}
