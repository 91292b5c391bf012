// The game ticker: one game tic of the whole game. It settles departing and reborn players, runs
// the pending game actions until none is left, hands the players their commands, and ticks what
// the game state calls for. Requests made anywhere else only store their arguments and set
// `gameaction`, so that every node carries them out at the same point of the same tic.
#include "framework/utility/services/menuservice.h"
#include <cmath>

#include "game/bots.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/hud/automap.h"
#include "simulation/records/actor.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/conversation.h"
#include "framework/utility/engineerrors.h"
#include "game/gameflow.h"
#include "game/screenshot.h"
#include "game/gameflowservices.h"
#include "presentation/menus/screenjobs.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/random.h"
#include "framework/console/output.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "game/savegame.h"
#include "game/demo.h"
#include "framework/music/musicplayer.h"
#include "simulation/gamesound/doomsoundengine.h"

bool userstartedgame = false;
int paused = 0;
FString pendingscreenshot;

namespace
{
	FLevelLocals TheLevel;

	void FullConsoleStep()
	{
		const int previous = gamestate;
		if (hud_hidden) D_ToggleHud();
		if (demoplayback) G_CheckDemoStatus();
		Net_QuitGame();
		page_advance_requested = false;
		// The console comes down over the whole screen with the state, not at the next toggle.
		C_FullConsole();
		if (previous != GameState_Startup)
		{
			FLevelLocals *level = G_PrimaryLevel();
			level->Music = "";
			// The game's song and sounds end with it.
			S_ReloadLevelSoundDefinitions(level);
			S_StopMusic(true);
			AM_Destroy(level);
			DestroyLevelMesh();
			HW_DestroyLevelShadowTree();
			level->FreeLevel(false);
		}
		gameaction = GameAction_None;
	}

	// One pending action; false when it was 3, which waits for the next tic.
	bool RunGameAction()
	{
		switch (gameaction)
		{
		case GameAction_NewGameNextTic:
			gameaction = GameAction_NewGame;
			return false;
		case GameAction_NewGame:
			G_NewGameAction();
			break;
		case GameAction_RecordGame:
			G_RecordGameAction();
			break;
		case GameAction_Completed:
			G_DoCompleted();
			break;
		case GameAction_WorldDone:
			G_ContinueToNextLevel();
			break;
		case GameAction_FullConsole:
			FullConsoleStep();
			break;
		case GameAction_StartLockedCutscene:
			gamestate = GameState_LockedCutscene;
			gameaction = GameAction_None;
			C_HideConsole();
			break;
		case GameAction_StartCutscene:
			gamestate = GameState_Cutscene;
			gameaction = GameAction_None;
			// A cutscene started from the full console must not play under it (the console
			// would take its keys).
			C_HideConsole();
			break;
		case GameAction_TitleLoop:
			D_StartTitleCycle();
			break;
		case GameAction_ScreenShot:
			gameaction = GameAction_None;
			M_ScreenShot(pendingscreenshot.GetText());
			pendingscreenshot = "";
			break;
		case GameAction_AutoSave:
			G_DoAutoSave();
			gameaction = GameAction_None;
			break;
		case GameAction_SaveGame:
			G_SaveGameAction();
			break;
		case GameAction_LoadGame:
		case GameAction_LoadGameHidden:
		case GameAction_LoadGameKeepDemo:
			G_ReadSavegame();
			break;
		case GameAction_LoadGamePlayDemo:
			G_ReadSavegame();
			G_DoPlayDemo();
			break;
		case GameAction_PlayDemo:
			G_DoPlayDemo();
			break;
		case GameAction_EndConversations:
			P_EndAllConversations();
			gameaction = GameAction_None;
			break;
		case GameAction_ToggleMap:
			static_assert(GameAction_ToggleMap == 16, "the automap's command asks for action 16");
			AM_ToggleMap();
			gameaction = GameAction_None;
			break;
		default:
			// No requester stores anything else; should a value ever be there, it must not hold
			// the action loop forever.
			DebugPrintf(1, "Unknown game action %d dropped\n", gameaction);
			gameaction = GameAction_None;
			break;
		}
		return true;
	}
} // namespace

FLevelLocals *G_PrimaryLevel()
{
	if (CurrentLevel == nullptr) CurrentLevel = &TheLevel;
	return CurrentLevel;
}

FLevelLocals *G_PrimaryLevelObject()
{
	return &TheLevel;
}

void G_ScreenShot(const char *name)
{
	if (gameaction != GameAction_None) return;
	pendingscreenshot = name != nullptr ? name : "";
	gameaction = GameAction_ScreenShot;
}

void G_RunTic()
{
	FLevelLocals *level = G_PrimaryLevel();

	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		if (players[i].playerstate == PST_GONE) PlayerLeaveGame(i);
		if (players[i].playerstate == PST_REBORN || players[i].playerstate == PST_ENTER)
		{
			level->DoReborn(i);
		}
	}

	while (gameaction != GameAction_None)
	{
		if (!RunGameAction()) break;
		// An action may have changed the state the console's height depends on.
		C_AdjustConsoleBottom();
	}

	// The bots decide before the tic's commands are handed out, so that theirs are among them.
	BotManager().Tick(level);
	G_TakePlayerCommands(G_ConsistencySeed());
	level->localEventManager.UiTick();

	C_RunDelayedCommands();
	MenuService->Ticker();

	switch (gamestate)
	{
	case GameState_Level:
	case GameState_TitleLevel:
		P_RunTic();
		if (DAutomap *map = AM_PrimaryAutomap()) map->TickMap();
		break;
	case GameState_TitlePage:
		D_TickPageTimer();
		break;
	case GameState_LockedCutscene:
	case GameState_Cutscene:
		// The end travels as a net command, so every node leaves the sequence at the same tic.
		if (ScreenJob_TickSequence()) Net_WriteInt8(NetEndScreenJob);
		break;
	case GameState_Startup:
		if (gameaction == GameAction_None)
		{
			gamestate = GameState_FullConsole;
			gameaction = GameAction_FullConsole;
		}
		break;
	default:
		break;
	}
	level->localEventManager.PostUiTick();
}
