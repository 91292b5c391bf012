// The play ticker: one tic of the primary level's world. Players think, thinkers run, the
// deathmatch time limit is checked and the level clocks count. A single-player game holds while
// a menu or the console is open, its sound paused and its actors' lights still refreshed.
#include <cmath>

#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorclassmemo.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/framedisplay.h"
#include "game/gameflow.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/particles.h"
#include "simulation/records/player.h"
#include "simulation/records/rendererservice.h"
#include "simulation/actors/playerthink.h"
#include "simulation/actors/psprites.h"
#include "framework/utility/printf.h"
#include "simulation/actors/sight.h"
#include "simulation/gamesound/soundstarts.h"
#include "framework/sound/soundengine.h"
#include "framework/utility/stringtable.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/world/sndseqnodes.h"
#include "presentation/hud/statusbar.h"
#include "presentation/renderview/viewsetup.h"

bool globalfreeze = false, freezerequest = false;

namespace
{
	constexpr double NeverSetViewZ = 3.4028234663852886e38;
} // namespace

int G_IntCVar(const char *name)
{
	FBaseCVar *var = FindConsoleVariable(name);
	return var != nullptr ? CVar_ToInt(var->GetValueAs(CVAR_Int), CVAR_Int) : 0;
}

bool P_CheckMenuPause()
{
	if (gamestate == GameState_TitleLevel) return false;
	// A menu that pauses, or the console down or coming down, holds a single-player world.
	const bool consoleOpen = ConsoleState == ConsoleDown || ConsoleState == ConsoleFalling;
	if ((menuactive == 0 || menuactive == 3) && !consoleOpen) return false;
	if (demoplayback || demorecording) return false;
	if (players[consoleplayer].viewz == NeverSetViewZ) return false;
	// A new game state not shown yet goes on until its first frame has been drawn.
	if (gamestate != wipe_from_state) return false;
	const bool keepMusic = (G_PrimaryLevel()->flags2 & LEVEL2_PAUSEMUSICINMENUS) == 0;
	S_PauseSound(keepMusic, false);
	return true;
}

bool P_IsMenuPaused()
{
	return !netgame && P_CheckMenuPause();
}

void P_RunTic()
{
	FLevelLocals *level = G_PrimaryLevel();
	// Paused or not, what the last tic moved is where frames start blending from.
	level->interpolator.UpdateInterpolations();
	// A world that holds is drawn as the last tic left it: blending from where things were would
	// swing them back and forth with the clock's fraction until the game goes on.
	FreezeInterpolation = true;
	if (paused != 0 || (!netgame && P_CheckMenuPause()))
	{
		level->Thinkers.RefreshMarkedLights(level);
		return;
	}
	FreezeInterpolation = false;

	if ((level->maptime & 3) == 0 && freezerequest)
	{
		freezerequest = false;
		globalfreeze = !globalfreeze;
		if (globalfreeze)
			level->frozen |= 2;
		else
			level->frozen &= ~2;
	}
	// The world moves: what a menu's pause held plays on, unless a player's time freezer holds it.
	bool freezerHeld = false;
	for (int i = 0; i < MAXPLAYERS; i++)
		freezerHeld |= playeringame[i] && players[i].timefreezer != 0;
	if (!freezerHeld) S_ResumeSound(false);

	FActorClassMemo memo;
	// In a level of one portal group every sector is in group 0: the walk need not wait for each
	// actor's sector to learn it.
	const bool oneGroup = level->Displacements.size <= 1;
	const auto keepLastPlace = [oneGroup](DThinker *t)
	{
		AActor *actor = static_cast<AActor *>(t);
		actor->Prev = actor->pos;
		actor->PrevPitch = actor->pitch;
		actor->PrevAngle = actor->angle;
		actor->PrevRoll = actor->roll;
		actor->PrevFOV = actor->player != nullptr ? actor->player->FOV : actor->CameraFOV;
		actor->PrevPortalGroup = !oneGroup && actor->CurSector != nullptr ? actor->CurSector->PortalGroup : 0;
	};
	// The walk meets every record of the level, few of which are still in the cache: the next
	// one's lines that the visit reads and writes are asked for while this one is copied.
	_Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"");
	static constexpr size_t lastPlaceLines[] = {0,
	                                            offsetof(AActor, pos),
	                                            offsetof(AActor, pitch),
	                                            offsetof(AActor, CurSector),
	                                            offsetof(AActor, player),
	                                            offsetof(AActor, Prev),
	                                            offsetof(AActor, PrevPortalGroup)};
	_Pragma("GCC diagnostic pop");
	level->Thinkers.ForEachActorFrom(
	    0, [&memo](const DThinker *t) { return memo.IsActor(t); }, keepLastPlace,
	    [](const DThinker *next) { PrefetchRecordLines(next, lastPlaceLines); });
	RendererService->EmptyInterpolationPath();

	ResetSightCounters(false);
	P_ResetLayerInterpolation();
	level->TickParticles();
	// Players think before the thinkers run, in player-number order. A player in the game
	// without a body, where the game has a player class to make one of, is one the map gave no
	// start: the think stops the game with that error. Without any player class (game data that
	// defines none is refused at start-up) nobody has a body and nothing thinks.
	const bool bodiesMade = GameBaseClasses.PlayerPawn != nullptr;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && (players[i].mo != nullptr || bodiesMade)) P_PlayerThink(&players[i]);
	}

	level->ClearSectorScrolls();
	level->localEventManager.WorldTick();
	level->Thinkers.RunThinkers(level);
	// Once a game tic, never once a frame: the nodes draw from a saved generator.
	S_UpdateActiveSequences(level);

	if (level->frozen == 0) level->CheckTimeLimit();

	level->time++;
	level->maptime++;
	level->totaltime++;

	if (const AActor *body = players[consoleplayer].mo)
	{
		const DVector3 &v = body->Vel;
		const double speed = std::sqrt(v.X * v.X + v.Y * v.Y + v.Z * v.Z);
		if (speed > level->MaxSpeed) level->MaxSpeed = speed;
		level->MeanSpeed += (speed - level->MeanSpeed) / level->maptime;
	}
	// Last, and only in a tic the world moved: a held world holds the bar's face and messages too.
	ST_Tick();
}
