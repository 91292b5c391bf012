// The script, game and exit specials: starting and stopping level scripts, leaving the level,
// the autosave request, the next level's skill and the level's fog. Scripts start through the
// level script service, FraggleScript's through its own.

#include <cstdint>

#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/gamedata/locks.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelscriptservice.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/services/netcommandservice.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/world/specialhandlers.h"

namespace
{
	constexpr int GAME_Strife = 8;
	constexpr int32_t GameAction_SaveGame = 9;

	const char *SecretExitMapName(FLevelLocals *level)
	{
		return level->NextSecretMap.IsEmpty() ? level->NextMap.GetText() : level->NextSecretMap.GetText();
	}
} // namespace

namespace
{
	// The map a script special names: 0 is this level's own, any other number the map of that
	// level number; null when no map has the number.
	const char *ScriptMapName(FLevelLocals *level, int mapnum)
	{
		if (mapnum == 0) return level->MapName.GetText();
		const LevelInfo *info = FindLevelByNum(mapnum);
		return info != nullptr ? info->MapName.GetText() : nullptr;
	}

	// Start flags of the level script service: the back side, always, run at once.
	constexpr int StartBackSide = 1, StartAlways = 2, StartRunNow = 4;

	int StartScript(FLevelLocals *level, Line *line, AActor *it, bool backSide, int script, const char *map,
	                const int32_t *args, int argc, int flags)
	{
		return LevelScriptService->StartLineScript(level, script, map, it, line, false, args, argc,
		                                           flags | (backSide ? StartBackSide : 0));
	}
} // namespace

LINE_SPECIAL_HANDLER(ACS_Execute)
{
	const char *map = ScriptMapName(level, arg1);
	if (map == nullptr) return 0;
	const int32_t args[3] = {arg2, arg3, arg4};
	return StartScript(level, ln, it, backSide, arg0, map, args, 3, 0);
}

LINE_SPECIAL_HANDLER(ACS_ExecuteAlways)
{
	const char *map = ScriptMapName(level, arg1);
	if (map == nullptr) return 0;
	const int32_t args[3] = {arg2, arg3, arg4};
	return StartScript(level, ln, it, backSide, arg0, map, args, 3, StartAlways);
}

LINE_SPECIAL_HANDLER(ACS_ExecuteWithResult)
{
	const int32_t args[4] = {arg1, arg2, arg3, arg4};
	return StartScript(level, ln, it, backSide, arg0, level->MapName.GetText(), args, 4,
	                   StartAlways | StartRunNow);
}

LINE_SPECIAL_HANDLER(ACS_LockedExecute)
{
	if (arg4 != 0 && !CheckKeys(it, arg4, true, false)) return 0;
	const char *map = ScriptMapName(level, arg1);
	if (map == nullptr) return 0;
	const int32_t args[3] = {arg2, arg3, 0};
	return StartScript(level, ln, it, backSide, arg0, map, args, 3, 0);
}

LINE_SPECIAL_HANDLER(ACS_LockedExecuteDoor)
{
	if (arg4 != 0 && !CheckKeys(it, arg4, false, false)) return 0;
	const char *map = ScriptMapName(level, arg1);
	if (map == nullptr) return 0;
	const int32_t args[3] = {arg2, arg3, 0};
	return StartScript(level, ln, it, backSide, arg0, map, args, 3, 0);
}

void FLevelLocals::SuspendScript(int script, const char *map)
{
	LevelScriptService->SuspendScript(this, script, map);
}

void FLevelLocals::TerminateScript(int script, const char *map)
{
	LevelScriptService->TerminateScript(this, script, map);
}

// Suspending and ending report success whether or not a script ran.
LINE_SPECIAL_HANDLER(ACS_Suspend)
{
	if (const char *map = ScriptMapName(level, arg1)) level->SuspendScript(arg0, map);
	return 1;
}

LINE_SPECIAL_HANDLER(ACS_Terminate)
{
	if (const char *map = ScriptMapName(level, arg1)) level->TerminateScript(arg0, map);
	return 1;
}

LINE_SPECIAL_HANDLER(FS_Execute)
{
	if (ln != nullptr && backSide && arg1 != 0) return 0;
	if (arg2 != 0 && !CheckKeys(it, arg2, arg3 != 0, false)) return 0;
	return FragglescriptService->RunScript(level, arg0, it) ? 1 : 0;
}

LINE_SPECIAL_HANDLER(Exit_Normal)
{
	if (!level->CheckExit(it, level->NextMap.GetText())) return 0;
	LevelFlowService->ExitLevel(level, arg0, false);
	return 1;
}

LINE_SPECIAL_HANDLER(Exit_Secret)
{
	if (!level->CheckExit(it, SecretExitMapName(level))) return 0;
	LevelFlowService->SecretExitLevel(level, arg0);
	return 1;
}

LINE_SPECIAL_HANDLER(Teleport_NewMap)
{
	if (backSide && GameSessionService->GameType() != GAME_Strife) return 0;
	LevelInfo *info = FindLevelByNum(arg0);
	if (info == nullptr || !level->CheckExit(it, info->MapName.GetText())) return 0;
	LevelFlowService->ChangeLevel(level, info->MapName.GetText(), arg1, arg2 != 0 ? 1 : 0, -1);
	return 1;
}

LINE_SPECIAL_HANDLER(Teleport_EndGame)
{
	if (backSide || !level->CheckExit(it, nullptr)) return 0;
	LevelFlowService->ChangeLevel(level, nullptr, 0, 0, -1);
	return 1;
}

LINE_SPECIAL_HANDLER(Autosave)
{
	if (LevelFlowService->PendingGameAction() == GameAction_SaveGame) return 1;
	// A save the map asks for is no mere hint: the next autosave goes to a slot of its own.
	if (level != nullptr) level->flags2 &= ~LEVEL2_NOAUTOSAVEHINT;
	const uint8_t command = NetCheckAutosave;
	NetCommandService->WriteCommand(&command, 1);
	return 1;
}

LINE_SPECIAL_HANDLER(ChangeSkill)
{
	LevelFlowService->SetNextSkill(uint32_t(arg0) < SkillInfos.Size() ? arg0 : -1);
	return 1;
}

LINE_SPECIAL_HANDLER(SetGlobalFogParameter)
{
	switch (arg0)
	{
	case 0:
		level->fogdensity = arg1 >> 1;
		return 1;
	case 1:
		level->outsidefogdensity = arg1 >> 1;
		return 1;
	case 2:
		level->skyfog = arg1;
		return 1;
	default:
		return 0;
	}
}
