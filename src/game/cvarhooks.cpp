// The game's CVar hooks: when a latched CVar's new value waits for the next game, the user-info
// CVars sent as net commands and read per player, and the server CVars whose changes travel as
// net commands so that every node changes them in the same tic.
#include "game/cvarhooks.h"

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/gameflow.h"
#include "simulation/records/gameglobals.h"
#include "game/levelsnapshot.h"
#include "game/netcommands.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/userinfo.h"

#include <cstring>

namespace
{
	// Latched CVars wait for the next game except while the console or start-up runs.
	bool LatchWait(FBaseCVar *, UCVarValue, ECVarType)
	{
		return gamestate != GameState_FullConsole && gamestate != GameState_Startup;
	}

	// Values that come from start-up, a demo's header or a savegame are the same on every node
	// already: they change where they are. A savegame's settings are read before the restore of
	// its level begins, while it is still only being loaded.
	bool ServerCVarChangesLocally()
	{
		return gamestate == GameState_Startup || demoplayback || savegamerestore || savegameloading;
	}

	// True when the change was refused: only setting controllers change a network game's rules.
	bool RefusedServerChange(FBaseCVar *var, bool silent)
	{
		if (!netgame || unsigned(consoleplayer) >= MAXPLAYERS || players[consoleplayer].settings_controller)
			return false;
		if (!silent) Printf("Only setting controllers can change server CVAR %s\n", var->GetName());
		var->SetFlags(var->GetFlags() & ~CVF_UnsafeSet);
		return true;
	}

	const FCVarHooks EngineCVarHooks = {.UserInfoChanged = UserInfo_SendChange,
	                                    .ServerInfoSet = ServerCVar_SendChange,
	                                    .ServerBitSet = ServerCVar_SendFlagChange,
	                                    .GetUserCVar = UserInfo_GetUserCVar,
	                                    .LatchWait = LatchWait};
} // namespace

bool ServerCVar_SendChange(FBaseCVar *var, UCVarValue value, ECVarType type)
{
	if (ServerCVarChangesLocally()) return false;
	if (RefusedServerChange(var, false)) return true;
	// Creation caps a server CVar's name at what the six length bits hold.
	const size_t length = strlen(var->GetName());
	// A colour travels as its number; bit and field types never reach here (their int CVar does).
	const int wire = type == CVAR_Bool ? 0 : type == CVAR_Float ? 2 : type == CVAR_String ? 3 : 1;
	Net_WriteInt8(NetServerCVarChanged);
	Net_WriteInt8(wire << 6 | int(length));
	Net_WriteBytes(reinterpret_cast<const uint8_t *>(var->GetName()), int(length));
	switch (wire)
	{
	case 0:
		Net_WriteInt8(value.Bool);
		break;
	case 1:
		Net_WriteInt32(value.Int);
		break;
	case 2:
		Net_WriteFloat(value.Float);
		break;
	default:
		Net_WriteString(value.String != nullptr ? value.String : "");
		break;
	}
	return true;
}

bool ServerCVar_SendFlagChange(FIntCVar *var, int32_t bitnum, bool bitval, bool silent)
{
	if (ServerCVarChangesLocally()) return false;
	if (RefusedServerChange(var, silent)) return true;
	const size_t length = strlen(var->GetName());
	Net_WriteInt8(NetServerCVarFlag);
	Net_WriteInt8(int(length));
	Net_WriteBytes(reinterpret_cast<const uint8_t *>(var->GetName()), int(length));
	Net_WriteInt8((bitnum & 31) | (bitval ? 0x20 : 0));
	return true;
}

void D_InstallCVarHooks()
{
	C_InstallCVarHooks(&EngineCVarHooks);
	PlayerUserInfoSerializer = UserInfo_SerializePlayer;
}
