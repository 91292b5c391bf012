// The game's CVar hooks: when a latched CVar's new value waits for the next game, and the
// user-info CVars sent as net commands and read per player.
#include "cvarhooks.h"

#include "c_cvars.h"
#include "c_dispatch.h"
#include "player.h"
#include "userinfo.h"

namespace
{
	// Latched CVars wait for the next game except while the console or start-up runs.
	bool LatchWait(FBaseCVar *, UCVarValue, ECVarType)
	{
		return gamestate != GameState_FullConsole && gamestate != GameState_Startup;
	}
	const FCVarHooks EngineCVarHooks = {
	    .UserInfoChanged = UserInfo_SendChange, .GetUserCVar = UserInfo_GetUserCVar, .LatchWait = LatchWait};
} // namespace

void D_InstallCVarHooks()
{
	C_InstallCVarHooks(&EngineCVarHooks);
	PlayerUserInfoSerializer = UserInfo_SerializePlayer;
}
