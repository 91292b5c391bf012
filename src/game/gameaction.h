// The pending game action: a deferred request that the game ticker carries out at its fixed point
// of the next tic, in the same order on every node.
#pragma once

#include <cstdint>

#include "simulation/records/gameglobals.h" // gameaction

enum EGameAction : int32_t
{
	GameAction_None = 0,
	GameAction_Reserved1,
	GameAction_NewGame,
	GameAction_NewGameNextTic,
	GameAction_RecordGame,
	GameAction_LoadGame,
	GameAction_LoadGameHidden,
	GameAction_LoadGamePlayDemo,
	GameAction_LoadGameKeepDemo,
	GameAction_SaveGame,
	GameAction_AutoSave,
	GameAction_PlayDemo,
	GameAction_Completed,
	GameAction_Reserved13,
	GameAction_WorldDone,
	GameAction_ScreenShot,
	GameAction_ToggleMap,
	GameAction_FullConsole,
	GameAction_EndConversations,
	GameAction_StartLockedCutscene,
	GameAction_StartCutscene,
	GameAction_TitleLoop,
};
