// The game ticker: one game tic of the whole game. It settles departing and reborn players, runs
// the pending game actions until none is left, hands the players their commands, and ticks what
// the game state calls for. Requests made anywhere else only store their arguments and set
// `gameaction`, so that every node carries them out at the same point of the same tic.
#include <cmath>

#include "actor.h"
#include "c_cvars.h"
#include "c_dispatch.h"
#include "engineerrors.h"
#include "gameflow.h"
#include "i_time.h"
#include "levellocals.h"
#include "m_random.h"
#include "output.h"
#include "player.h"
#include "printf.h"

int gameaction = GameAction_None;
int gametic = 0;
bool demoplayback = false, demorecording = false;
bool userstartedgame = false;
int paused = 0;
bool viewactive = true;
FString pendingscreenshot;
void (*G_PlayerTicCommands)(int player, int slot, bool runNetCommands) = nullptr;

namespace
{
	FLevelLocals TheLevel;

	// Angles and positions become 32-bit values the same way on every machine: through 64 bits,
	// wrapping, a value that is not finite (or too large for 64 bits) counting as 0.
	uint32_t WrapToUint32(double value)
	{
		if (!std::isfinite(value) || std::fabs(value) >= 9.2e18) return 0;
		return uint32_t(uint64_t(int64_t(value)));
	}

	uint32_t AngleToBinary(double degrees)
	{
		const double scaled = std::nearbyint(degrees * (4294967296.0 / 360.0));
		return WrapToUint32(scaled);
	}

	void FullConsoleStep()
	{
		const int previous = gamestate;
		if (hud_hidden) D_ToggleHud();
		page_advance_requested = false;
		gamestate = GameState_FullConsole;
		if (previous != GameState_Startup)
		{
			FLevelLocals *level = G_PrimaryLevel();
			level->Music = "";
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
		case GameAction_RecordGame:
			G_NewGameAction();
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
			break;
		case GameAction_TitleLoop:
			D_StartTitleCycle();
			break;
		case GameAction_ScreenShot:
			// Screenshots need a render device; the request is dropped with its name.
			pendingscreenshot = "";
			gameaction = GameAction_None;
			break;
		case GameAction_AutoSave:
		case GameAction_SaveGame:
		case GameAction_LoadGame:
		case GameAction_LoadGameHidden:
		case GameAction_LoadGamePlayDemo:
		case GameAction_LoadGameKeepDemo:
		case GameAction_PlayDemo:
		case GameAction_ToggleMap:
		case GameAction_EndConversations:
			// Savegames, demos, the automap and conversations come with their subsystems; until
			// then their requests are taken off the slot.
			DebugPrintf(2, "Game action %d is not available yet\n", gameaction);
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

uint32_t G_ConsistencySeed()
{
	static FNamedRNG *const generators[] = {
	    FNamedRNG::FindOrCreate("SpawnActor"),
	    FNamedRNG::FindOrCreate("ACS"),
	    FNamedRNG::FindOrCreate("Chase"),
	    FNamedRNG::FindOrCreate("ActorTakeDamage"),
	};
	uint32_t seed = 0;
	for (FNamedRNG *rng : generators)
		seed += rng->state[0] + rng->state[2];
	return seed;
}

int16_t G_ConsistencyValue(int player, uint32_t seed)
{
	const AActor *body = players[player].mo;
	if (body == nullptr) return int16_t(seed);
	const double sum = body->pos.Y + body->pos.X + body->pos.Z;
	const uint32_t position = WrapToUint32(std::trunc(sum * 257));
	uint32_t value = AngleToBinary(body->pitch) + AngleToBinary(body->angle) + seed + position;
	value ^= uint32_t(players[player].health);
	return int16_t(value & 0xffff);
}

int16_t consistencytable[MAXPLAYERS][36];

void G_CheckConsistency(int player, int slot, int dupfactor, int16_t received, uint32_t seed)
{
	if (!netgame || demoplayback) return;
	if (dupfactor < 1) dupfactor = 1;
	if (gametic % dupfactor != 0) return;
	// 36 slots of dupfactor tics each: before they have all been filled once, a slot holds no
	// value of this node to compare with. In 64 bits, as a large dupfactor would overflow.
	const int64_t warmup = int64_t(dupfactor) * 36;
	if (gametic > warmup && consistencytable[player][slot] != received)
	{
		players[player].inconsistent = int32_t(gametic - warmup);
	}
	consistencytable[player][slot] = G_ConsistencyValue(player, seed);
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
		if (players[i].playerstate == PST_GONE) G_PlayerLeaveGame(i);
		if (players[i].playerstate == PST_REBORN || players[i].playerstate == PST_ENTER)
		{
			G_DoReborn(level, i);
		}
	}

	while (gameaction != GameAction_None)
	{
		if (!RunGameAction()) break;
	}

	const int slot = gametic % 36;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		if (G_PlayerTicCommands != nullptr) G_PlayerTicCommands(i, slot, true);
	}

	C_RunDelayedCommands();

	switch (gamestate)
	{
	case GameState_Level:
	case GameState_TitleLevel:
		P_RunTic();
		break;
	case GameState_TitlePage:
		D_TickPageTimer();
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
}

void G_ErrorCleanup()
{
	G_ResetForNewGame();
	playeringame[0] = true;
	players[0].playerstate = PST_LIVE;
	gameaction = GameAction_FullConsole;
}

// The loop stays this small so that the tic runner can take its place: one game tic per clock
// tic, the title cycle stepped when it asks, errors reported and the game ended.
void G_RunLocalTics()
{
	// A time scale given on the command line was set while start-up held the CVar callbacks
	// back; the clock takes it now.
	if (FBaseCVar *scale = FindConsoleVariable("i_timescale"))
	{
		const double value = CVar_ToFloat(scale->GetValueAs(CVAR_Float), CVAR_Float);
		if (value != TimeScale) I_SetTimeScale(value);
	}
	int lasttic = I_TicCount(GameTicRate);
	for (;;)
	{
		// Every tic the clock made due runs, so a late wake-up catches up instead of losing time.
		const int now = I_WaitForNextTic(lasttic, GameTicRate);
		if (now <= lasttic)
		{
			// A frozen clock makes no tics: wait a refresh rather than spin.
			I_WaitRefreshes(1);
			continue;
		}
		const int due = now - lasttic;
		lasttic = now;
		for (int tic = 0; tic < due; tic++)
		{
			try
			{
				if (page_advance_requested) D_AdvancePageCycle();
				C_Ticker();
				G_RunTic();
				gametic++;
			}
			catch (const CRecoverableError &error)
			{
				if (*error.what() != 0) PrintfEx(PRINT_HIGHLIGHT | PRINT_NONOTIFY, "\n%s\n", error.what());
				G_ErrorCleanup();
			}
		}
	}
}
