// The game flow with nothing going on, for the game flow's tests: player 0 alone and alive, the
// players under their default names, no action pending, the full console, no level entered, no
// exit stored, no body class for the spawn seam, no string table (the keys stand for their
// texts) and the game's definitions at their defaults (no status bar class of a game).
#pragma once

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/gameflow.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "stringtablereset.h"

inline void ResetGameFlowState()
{
	playeringame[0] = true;
	players[0].playerstate = PST_LIVE;
	for (player_t &player : players)
		player.UserName = player_t().UserName;
	gameaction = GameAction_None;
	gamestate = GameState_FullConsole;
	G_PrimaryLevel()->MapName = "";
	pendingmapname = "";
	pendingchangeflags = 0;
	page_advance_requested = false;
	demo_queued = "";
	PlayerBodyClass = nullptr;
	gameinfo = GameInfoStruct();
	testsupport::ForgetStringTable();
	C_RunCVarCallbacks();
}
