// The game flow above the play simulation: the game ticker and its deferred game actions, the play
// ticker, player starts and rebirth, new games and level entry, level exits and travel, the title
// page cycle and the level object's support. The game state enumeration is in dispatch.h,
// where the console reads it.
#pragma once

#include <cstdint>
#include <functional>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"

#include "game/gameaction.h"
#include "game/mainloop.h"
#include "game/netcommands.h"
#include "game/netgame.h"
#include "game/ticrunner.h"
#include "simulation/records/levelendstats.h"

struct FLevelLocals;
struct PlayerStartSpot;
struct LevelInfo;
struct ClusterInfo;
class AActor;
class PClassInfo;
class DObject;

// ---- the game ticker (gameticker.cpp); the actions are gameaction.h's ----

extern bool userstartedgame;
extern int paused; // 0, or the pausing player's number plus one
// The player's view is shown (false under the full-screen automap): the automap's own flag,
// which the game flow sets again when a game or a level starts.
extern bool viewVisible;
inline bool &viewactive = viewVisible;
extern FString pendingscreenshot;

// The one level object of the run; CurrentLevel points at it once the game has started.
FLevelLocals *G_PrimaryLevel();
// The same object without making it current: before any map is loaded the commands that need a
// level still find none.
FLevelLocals *G_PrimaryLevelObject();

// One game tic of the whole game: the tic runner runs it.
void G_RunTic();
void G_ScreenShot(const char *name);

// ---- play ticker (playticker.cpp) ----
// An integer CVar's value by name, 0 when it does not exist: the game rules the game flow reads
// belong to several units.
int G_IntCVar(const char *name);
extern bool globalfreeze, freezerequest;
extern int menuactive;
void P_RunTic();
bool P_CheckMenuPause();
bool P_IsMenuPaused();

// ---- player starts and rebirth (playerstarts.cpp) ----
void PlayerLeaveGame(int playernum);
// Runs the pawn class's script "PlayerFinishLevel" (pawn, hub mode, change flags) for a player
// leaving a level: it applies the change's inventory and health resets.
void CallPlayerFinishLevel(int playernum, int mode, int flags);
double NearestLivePlayerDistance(const PlayerStartSpot &start);
// What the spawn seam was last asked for, per player: the start (type 0 when none) and the body.
struct FSpawnRecord
{
	bool Spawned = false;
	double x = 0, y = 0;
	int16_t angle = 0;
};
extern FSpawnRecord LastPlayerSpawn[8];
// The class the spawn seam gives bodies of; null spawns no bodies.
extern PClassInfo *PlayerBodyClass;

// ---- new games and level entry (newgame.cpp) ----
extern FString newgamemapname;
extern int newgameskill;
extern bool multiplayernext;
extern int rememberedstartposition;
extern bool savegamerestore;
void G_DeferedInitNew(const char *mapname, int skill = -1);
// The new-game menu's request: an episode and a skill, and the player class when one is given.
struct FNewGameStartup
{
	bool hasPlayerClass = false;
	FString PlayerClass;
	int32_t Episode = 0;
	int32_t Skill = 0;
};
void G_DeferedInitNew(const FNewGameStartup *startup);
void G_NewGameAction();
// The record-game step: a demo of the name "recordmap" stored is started on its map, then the
// new game begins as G_NewGameAction does.
void G_RecordGameAction();
void G_ResetForNewGame();
void G_BeginNewGame(const char *mapname, bool titleLevel);
// G_BeginNewGame that leaves a demo's playback on: the level restarted after a death, a
// savegame reloaded.
void G_BeginNewGameKeepingDemo(const char *mapname);
void G_EnterLevel(const FString &mapname, int position, bool autosave, bool newGame);
int G_SkillCount();

// ---- level transitions and travel (leveltransitions.cpp) ----
enum EChangeLevelFlags
{
	CLF_KeepFacing = 1,
	CLF_ResetInventory = 2,
	CLF_NoMonsters = 4,
	CLF_NoIntermission = 16,
	CLF_ResetHealth = 32,
	CLF_PreRaiseWeapon = 64,
	CLF_NoAutosave = 128,
};
enum EHubFinish
{
	HubFinish_Same = 0,
	HubFinish_New = 1,
	HubFinish_None = 2,
};
extern FString pendingmapname;
extern int pendingstartposition, pendingchangeflags, pendingskill;
extern bool unloadingscripts;
extern int lastfinishmode;
// True when the name is an end-of-game marker ("enDSeQ" and the sequence in hexadecimal).
bool G_IsEndSequence(const char *mapname);
void G_ChangeLevel(FLevelLocals *level, const char *levelname, int position, int flags, int nextSkill);
void G_ExitLevel(FLevelLocals *level, int position, bool keepFacing);
void G_SecretExitLevel(FLevelLocals *level, int position);
void G_DoCompleted();
void G_ContinueToNextLevel();
void G_WorldDone(FLevelLocals *level);

extern WBStartStruct finishstats;

// The screens between levels (transitionscreens.cpp). A transition the screen-job runner has
// nothing to show for runs its completion at once; otherwise the completion runs when the
// sequence ends (G_FinishScreenJob, through the net command that ends it on every node).
using FTransitionDone = std::function<void(bool)>;
class DIntermissionController;
class DStatusScreen;
struct FCutsceneDef;
// The screens are the exit text's controller and the statistics screen (each may be null); the
// sequence owns them.
void G_BuildMapTransition(LevelInfo *from, LevelInfo *to, DIntermissionController *textscreen,
                          DStatusScreen *statusscreen, FTransitionDone completion);
void G_FinishScreenJob();
// Enters the cutscene state for a sequence the screen-job runner started from a definition.
void G_StartCutsceneState(bool locked);
// Ends a sequence without its completion: after an error the game it belonged to is gone, and a
// late end command must not carry that game on.
void G_DropScreenJobs();
// Plays what the runner holds, the completion running at its end; with nothing to play the
// runner is dropped and the completion never runs.
void G_PlayScreenJobs(FTransitionDone completion);
// Adds a map's or a cluster's cutscene; true when the definition was handled (something added,
// or "none").
bool G_CreateCutscene(const FCutsceneDef &def, LevelInfo *level);
// The sound a cutscene's movie plays with: the named one, else the one of its resource id.
int G_CutsceneSound(const FCutsceneDef &def);
// The script type a two-argument cutscene function must take second: a pointer to the struct
// "MapRecord", the script side of a map definition. Stored by G_InitMapRecordType once the
// scripts are compiled; null before.
class PType;
extern PType *MapRecordPointerType;
void G_InitMapRecordType();
// The intermission an end-of-game marker names; the game's default one for a marker that names
// nothing.
FName G_EndSequenceName(const char *marker);
void G_StartSlideshow(FLevelLocals *level, FName which);

// ---- hub statistics ----
struct FHubRecord
{
	int32_t levelnum = 0;
	int32_t totalkills = 0, maxkills = 0, maxitems = 0, maxsecret = 0, maxfrags = 0;
	WBPlayerStruct plyr[8];
};
void G_UpdateHubStatistics(FLevelLocals *level, int mode, ClusterInfo *cluster, WBStartStruct *wbs);
void ClearHubRecords();
unsigned HubRecordCount();
TDynArray<FHubRecord> &G_HubRecords();

// ---- the game flow's part of a savegame (gameflowsave.cpp) ----
class FSerializer;
void SerializeHubInfo(FSerializer &arc);
void G_WriteVisitedLevels(FSerializer &arc);
void G_ReadVisitedLevels(FSerializer &arc);
// The stored level snapshots as savegame members "map01.map.json" (and the default entry's as
// ".mapd.json"); the buffers stay the levels' own.
struct FCompressedBuffer;
namespace FileSys
{
	class FResourceFile;
}
void G_CollectLevelSnapshots(TDynArray<FString> &names, TDynArray<FCompressedBuffer> &buffers);
// Drops every stored snapshot, then takes the savegame's members as the levels' snapshots.
void G_LoadLevelSnapshots(FileSys::FResourceFile *archive);
// The level scripts queued for other levels; a map the definitions do not know is the
// recoverable error "Unknown map '%s' in savegame".
void G_WriteDeferredScripts(FSerializer &arc);
void G_ReadDeferredScripts(FSerializer &arc);
// The class numbers drawn for players of a "random" class, per slot.
int32_t *G_RandomPlayerClasses();

// ---- title page cycle (titlecycle.cpp) ----
extern int page_sequence, page_timer;
extern FString page_name;     // the page shown; empty for none
extern FString page_subtitle; // the string-table key of the page's subtitle; empty for none
extern FString demo_queued;   // the demo the cycle asked to play last
extern FString advisory_name; // the advisory picture over the title page; empty for none
// Draws the page of the cycle on Screen2D: black, the page over the whole screen, its subtitle
// and the advisory picture.
void D_DrawPage();
void D_AdvancePageCycle();
void D_StrifeIntroPage();
void D_TickPageTimer();
void D_RequestPageAdvance();
void D_StartTitleCycle();
void D_OnCutsceneDone();

// ---- the level object (levelobject.cpp) ----
void G_MarkLevelObjects(FLevelLocals *level);
// Installs the game flow: the tic runner's game ticker and title-cycle step, the script
// bindings' way to the level exits and start choices (levelflowservice.h), and the primary
// level's references as roots of the collector.
void G_InstallGameFlow();
// 1 when every monster fights every other, -1 when none does, else the skill's rule.
int G_GetInfighting(FLevelLocals *level);
// Whether the point lies inside the map: in a subsector, not behind one of its one-sided walls,
// and between the floor and the ceiling there.
bool G_IsPointInLevel(FLevelLocals *level, double x, double y, double z);
void G_SpawnAutosaver(FLevelLocals *level);
