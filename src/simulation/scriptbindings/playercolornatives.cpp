// The colour a player is shown in, from the game's user info (which lies above the bindings and
// answers through FLevelFlowService).
#include "simulation/records/levelflowservice.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "simulation/records/player.h"

static int PlayerInfo_GetDisplayColor(player_t *self)
{
	return LevelFlowService->GetDisplayColor(int(self - players));
}

DEFINE_NATIVE_METHOD(_PlayerInfo, GetDisplayColor, PlayerInfo_GetDisplayColor);
