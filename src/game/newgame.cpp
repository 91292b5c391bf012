// New games and level entry: a new game is requested by storing its map and skill and setting
// `gameaction`; one tic later the ticker starts it. Every entry into a level, from a new game or
// a level change, ends in the same level-entry step: the MAPINFO settings are copied into the
// level, the banner is printed, the map is loaded, the players are placed and the travellers
// brought in. Also the console commands "map" and "open".
#include "presentation/swrenderer/swrenderer.h"
#include <cctype>
#include <strings.h>

#include "game/sessionanswers.h"
#include "game/bots.h"
#include "game/framedisplay.h"
#include "presentation/lightmaps/doomlevelmesh.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/hud/automap.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/gamedata/actors/nativestructs.h"
#include "presentation/hud/statusbar.h"
#include "presentation/renderview/viewsetup.h"
#include "framework/music/musicplayer.h"
#include "simulation/records/actor.h"
#include "framework/console/buttons.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/enginemain.h"
#include "framework/utility/engineerrors.h"
#include "game/gameflow.h"
#include "game/gameflowservices.h"
#include "presentation/menus/screenjobs.h"
#include "game/levelsnapshot.h"
#include "game/levelprecache.h"
#include "game/savegame.h"
#include "game/demo.h"
#include "game/ticrunner.h"
#include "simulation/records/levelflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/levelscriptservice.h"
#include "simulation/actors/lightsources.h"
#include "simulation/world/levelsky.h"
#include "framework/utility/random.h"
#include "simulation/maploading/mapdata.h"
#include "framework/console/output.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/particles.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "framework/sound/soundengine.h"
#include "framework/statusbar/basestatusbar.h"
#include "game/ticcmdbuilder.h"
#include "simulation/actors/sight.h"
#include "simulation/gamedata/statistics.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsstrings.h"

EXTERN_CVAR(Float, sv_gravity);
EXTERN_CVAR(Float, sv_aircontrol);
EXTERN_CVAR(Float, teamdamage);
EXTERN_CVAR(Bool, teamplay);

FString newgamemapname;
int newgameskill = -1;
bool multiplayernext = false;
int rememberedstartposition = 0;
bool savegamerestore = false;

namespace
{
	// Set only by "open": the next new game's map is a path the user typed. A map named by a
	// mod's definitions never opens a file on disk.
	bool newgamefromuser = false;
	// The demo file "recordmap" records the next new game into.
	FString recorddemoname;
} // namespace

namespace
{
	FNamedRNG pr_classchoice("RandomPlayerClassChoice");
	int32_t randomplayerclass[MAXPLAYERS];

	constexpr uint32_t Level2_SpawnWithWeaponRaised = 0x80;

	void SetIntCVar(const char *name, int value)
	{
		C_SetCVarFromString(name, FString::MakeFormatted("%d", value).GetText());
	}

	bool ModeWord(const char *word, bool set)
	{
		if (word == nullptr) return false;
		if (strcasecmp(word, "coop") == 0)
		{
			if (set) SetIntCVar("deathmatch", 0);
			return true;
		}
		if (strcasecmp(word, "dm") == 0)
		{
			if (set) SetIntCVar("deathmatch", 1);
			return true;
		}
		return false;
	}
} // namespace

int32_t *G_RandomPlayerClasses()
{
	return randomplayerclass;
}

int G_SkillCount()
{
	return int(SkillInfos.Size());
}

void G_DeferedInitNew(const char *mapname, int skill)
{
	newgamemapname = mapname;
	newgameskill = skill;
	newgamefromuser = false;
	ResolveWarpTransMapName(newgamemapname, true);
	gameaction = GameAction_NewGameNextTic;
}

void G_DeferedInitNew(const FNewGameStartup *startup)
{
	if (startup->hasPlayerClass) C_SetCVarFromString("playerclass", startup->PlayerClass.GetText());
	if (startup->Episode < 0 || unsigned(startup->Episode) >= EpisodeInfos.Size()) return;
	G_DeferedInitNew(EpisodeInfos[startup->Episode].MapName.GetText(), startup->Skill);
	lastfinishmode = HubFinish_None;
	const FCutsceneDef &intro = EpisodeInfos[startup->Episode].Intro;
	if (intro.video.IsEmpty() && intro.function.IsEmpty()) return;
	ScreenJob_NewSequence();
	if (!G_CreateCutscene(intro, nullptr)) return;
	// The new game starts when the intro ends; an intro with nothing to show leaves the request
	// as it was made.
	G_PlayScreenJobs([](bool) { gameaction = GameAction_NewGameNextTic; });
}

void G_NewGameAction()
{
	G_ResetForNewGame();
	playeringame[consoleplayer] = true;
	if (newgameskill != -1) ForceSkillCVar(newgameskill);
	G_PrimaryLevel()->MapNameFromUser = newgamefromuser;
	G_BeginNewGame(newgamemapname.GetText(), false);
	gameaction = GameAction_None;
}

void G_RecordGameAction()
{
	G_CheckDemoStatus();
	G_RecordDemo(recorddemoname.GetText());
	G_WriteDemoHeader(newgamemapname.GetText());
	G_NewGameAction();
}

void G_ResetForNewGame()
{
	FLevelLocals *level = G_PrimaryLevel();
	level->Thinkers.Thinkers[STAT_TRAVELLING].DestroyThinkers();
	level->Thinkers.FreshThinkers[STAT_TRAVELLING].DestroyThinkers();
	ClearLevelSnapshots();
	// A demo left for a new game must not leave its settings and its players' names behind.
	G_EndDemoForNewGame();
	netgame = false;
	multiplayer = multiplayernext;
	multiplayernext = false;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		player_t &p = players[i];
		const FString name = p.UserName;
		const int userclass = p.UserPlayerClass;
		const uint32_t chase = p.cheats & 0x20;
		const bool controller = p.settings_controller;
		p = player_t();
		p.playernum = i;
		p.UserName = name;
		p.UserPlayerClass = userclass;
		p.cheats = chase;
		p.settings_controller = controller;
		p.playerstate = PST_DEAD;
		playeringame[i] = false;
	}
	// A death in the new game must not bring back the savegame of the old one.
	lastsavegamefile = "";
	consoleplayer = 0;
	pendingskill = -1;
}

static void BeginNewGame(const char *mapname, bool titleLevel, bool keepDemoPlayback)
{
	FLevelLocals *level = G_PrimaryLevel();
	FString map = mapname != nullptr ? mapname : "";
	// The engine-wide handlers hear the old game's level go, as at any level change.
	if (level->sectors.Size() > 0) EngineEventManager.WorldUnloaded(FString());
	C_ApplyLatchedCVars();
	if (!savegamerestore)
	{
		ClearHubRecords();
		ClearLevelSnapshots();
		ClearDeferredScripts();
		P_ClearACSVars(true);
		for (LevelInfo &info : LevelInfos)
			info.flags &= ~LEVEL_VISITED;
		LevelInfo *info = FindLevelInfo(map.GetText());
		if (info != nullptr && info->RedirectType != NAME_None) info = info->CheckLevelRedirect();
		if (info != nullptr && !info->MapName.IsEmpty()) map = info->MapName;
	}
	if (G_SkillCount() > 0) ClampSkillCVar();
	// A latched skill set by the clamp waits no longer than the game it was set for.
	C_ApplyLatchedCVars();
	globalfreeze = freezerequest = false;
	level->Thinkers.Thinkers[STAT_STATIC].DestroyThinkers();
	level->Thinkers.FreshThinkers[STAT_STATIC].DestroyThinkers();
	if (paused)
	{
		paused = 0;
		S_ResumeSound(false);
	}
	// A title level shows the plain bar: the game's own would draw a player's state over it.
	ST_CreateStatusBar(titleLevel);
	ViewSizeChanged = true;

	if (!MapExists(map.GetText(), level->MapNameFromUser)) I_Error("Could not find map %s\n", map.GetText());

	if (!savegamerestore)
	{
		// A demo or a network game keeps the seed it carries; every game starts its generators
		// from the seed, or the ones scripts made after start-up would keep their first seed while
		// a demo's playback reseeds them all.
		if (!netgame && !demorecording && !demoplayback)
			rngseed = use_staticrng ? staticrngseed : rngseed + 1;
		FNamedRNG::ReseedAll();
		level->time = level->maptime = level->totaltime = level->spawnindex = 0;
		const bool dmGame = multiplayer && G_IntCVar("deathmatch") != 0;
		const unsigned classes = PlayerClasses.Size();
		if (!dmGame)
		{
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				int choice = players[i].UserPlayerClass;
				if ((choice < 0 || !playeringame[i]) && classes > 0)
					choice = int((pr_classchoice.GenRand32() & 255) % classes);
				if (choice < 0) choice = 0;
				randomplayerclass[i] = choice;
				players[i].CurrentPlayerClass = choice;
				players[i].cls = nullptr;
			}
		}
		for (int i = 0; i < MAXPLAYERS; i++)
			players[i].playerstate = PST_ENTER;
		StartStatisticsForNewGame(map.GetText());
	}
	// A demo that starts its level again (a death in single player, a reloaded savegame) goes on
	// playing: only the demo's own end leaves the playback.
	if (!keepDemoPlayback) demoplayback = false;
	// A new game opens on the view, whatever the last one showed.
	if (automapVisible) AM_Deactivate();
	userstartedgame = !titleLevel;
	paused = 0;
	viewactive = true;
	if (titleLevel)
		gamestate = GameState_TitleLevel;
	else if (gamestate != GameState_Startup)
		gamestate = GameState_Level;
	G_EnterLevel(map, 0, false, !savegamerestore);
	if (!savegamerestore && gameinfo.gametype == GAMETYPE_STRIFE)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
			if (playeringame[i]) players[i].SetLogText("$TXT_FINDHELP");
	}
}

void G_BeginNewGame(const char *mapname, bool titleLevel)
{
	BeginNewGame(mapname, titleLevel, false);
}

void G_BeginNewGameKeepingDemo(const char *mapname)
{
	BeginNewGame(mapname, false, true);
}

void G_EnterLevel(const FString &mapname, int position, bool autosave, bool newGame)
{
	const int before = gamestate;
	G_PrimaryLevel()->EnterLevel(mapname, position, autosave, newGame);
	// A level entered from a level keeps the game state the display last saw, so the wipe would
	// be skipped: the display is told that the state changed.
	if (wipe_from_state == GameState_Level) wipe_from_state = -1;
	if (gamestate != GameState_TitleLevel) gamestate = GameState_Level;
	gameaction = GameAction_None;
	ButtonTable.ResetButtonStates();
	G_ClearPendingInput();
	paused = 0;
	if (demoplayback || before == GameState_Startup || before == GameState_TitleLevel) C_HideConsole();
	// What was printed before (the start-up log, the last level's messages) is not the new
	// level's news.
	C_ClearNotify();
	// The window's title and the rich presence name the level now entered.
	I_SetWindowTitleFromGame();
}

void FLevelLocals::CopyLevelInfo()
{
	gravity = *sv_gravity;
	aircontrol = *sv_aircontrol;
	teamdamage = *::teamdamage;
	// The last map's marks went with its thinkers, uncounted: a count kept on would have the
	// decal limit take this map's marks away early.
	ImpactDecalCount = 0;
	frozen = 0;
	flags = flags2 = flags3 = 0;
	tvxflags = 0;
	info = FindLevelInfo(MapName.GetText());
	FromSnapshot = false;
	airsupply = info->airsupply * 35;
	if (info->gravity != 0) gravity = info->gravity == 1.7976931348623157e308 ? 0 : info->gravity;
	if (info->aircontrol != 0) aircontrol = info->aircontrol;
	if (info->teamdamage != 0) teamdamage = info->teamdamage;
	UpdateAirFriction();
	partime = info->partime;
	fadeto = info->fadecolor;
	// A map's own fade table fogs it like a fade colour does, so the renderers must know of it.
	if (fadeto == 0 && info->FadeTable.Left(8).CompareNoCase("COLORMAP") != 0) flags |= LEVEL_HASFADETABLE;
	sucktime = info->sucktime;
	cluster = info->cluster;
	const ClusterInfo *clusterinfo = FindClusterInfo(info->cluster);
	clusterflags = clusterinfo != nullptr ? clusterinfo->flags : 0;
	flags |= info->flags;
	flags2 |= info->flags2;
	flags3 |= info->flags3;
	tvxflags |= info->tvxflags;
	levelnum = info->levelnum;
	Music = info->Music;
	musicorder = info->musicorder;
	MusicVolume = 1.0f;
	LevelName = info->LookupLevelName();
	NextMap = info->NextMap;
	NextSecretMap = info->NextSecretMap;
	F1Pic = info->F1Pic;
	AuthorName = info->AuthorName;
	deathsequence = info->deathsequence;
	fogdensity = info->fogdensity;
	outsidefogdensity = info->outsidefogdensity;
	skyfog = info->skyfog;
	skytexture1 = LookupSkyTexture(info->SkyPic1.GetText());
	skytexture2 = LookupSkyTexture(info->SkyPic2.GetText());
	skyScrollSpeed[0] = info->skyspeed1;
	skyScrollSpeed[1] = info->skyspeed2;
	R_InitSkyMap(this);
	pixelstretch = info->pixelstretch;
	brightfog = info->brightfog >= 0 ? info->brightfog : int8_t(G_IntCVar("gl_brightfog"));
	lightadditivesurfaces = info->lightadditivesurfaces >= 0 ? info->lightadditivesurfaces
	                                                         : int8_t(G_IntCVar("gl_lightadditivesurfaces"));
	notexturefill = info->notexturefill >= 0 ? info->notexturefill : int8_t(G_IntCVar("gl_notexturefill"));
	ApplyCompatibility();
	ApplyCompatibility2();
}

void FLevelLocals::EnterLevel(const FString &mapname, int position, bool autosave, bool newGame)
{
	MapName = mapname;
	if (pendingskill >= 0)
	{
		ForceSkillCVar(pendingskill);
		pendingskill = -1;
	}
	if (position == -1)
		position = rememberedstartposition;
	else
		rememberedstartposition = position;
	CopyLevelInfo();
	// Every node enters the level with the same definitions: the setting is each node's own to make,
	// not a server change, which a guest would be refused and the players' spawns would miss.
	if (teamplay != nullptr && (flags2 & (LEVEL2_TEAMPLAYON | LEVEL2_TEAMPLAYOFF)))
		teamplay->ForceSet(UCVarValue{.Bool = !(flags2 & LEVEL2_TEAMPLAYOFF)}, CVAR_Bool);

	FString upper = MapName;
	upper.ToUpper();
	PrintfEx(PRINT_DEFAULT | 1024, "\n\x1c-%s\n\n\x1c+%s - %s\n\n",
	         "----------------------------------------", upper.GetText(), LevelName.GetText());

	const bool dm = G_IntCVar("deathmatch") != 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (playeringame[i] && (players[i].playerstate == PST_DEAD || dm)) players[i].playerstate = PST_ENTER;
		for (int32_t &frags : players[i].frags)
			frags = 0;
		if (G_IntCVar("sv_keepfrags") == 0 && (dm || G_IntCVar("alwaysapplydmflags") != 0))
			players[i].fragcount = 0;
	}

	maptime = 0;
	if (pendingchangeflags & CLF_NoMonsters)
		flags2 |= LEVEL2_NOMONSTERS;
	else
		flags2 &= ~LEVEL2_NOMONSTERS;
	if (pendingchangeflags & CLF_PreRaiseWeapon) flags2 |= Level2_SpawnWithWeaponRaised;
	// The engine-wide handlers hear of a new game before its first map is set up; the level's own
	// hear it from the set-up, once they exist.
	if (newGame) EngineEventManager.NewGame();

	// Starts come from the map's things; a fresh load must not find the last map's.
	ClearStartSpots();
	for (FSpawnRecord &record : LastPlayerSpawn)
		record = FSpawnRecord();
	// A volume the last level's scripts set is theirs; a saved game brings its own.
	if (!savegamerestore) SetMusicVolume(MusicVolume);
	// The level's own sound definitions come first: its song plays with what they say of it.
	SoundService->ReloadLevelSoundDefinitions(this);
	// Music paused with the last level would otherwise resume, unasked, over the new one.
	S_StopMusicIfPaused();
	// A level coming back from its snapshot, or from a savegame, brings its own song.
	if (!savegamerestore && !(info != nullptr && !info->Snapshot.IsEmpty() && info->isValid())) SetMusic();
	// The last level's message and view paths point into what is about to be freed.
	StatusBarService->MidPrint(nullptr);
	R_ClearViewInterpolations();
	InitParticles();
	// Before the map's things spawn: the static event handlers hear them only in the current level.
	CurrentLevel = this;
	SetupLevel(position, newGame);
	// The level's geometry is final: the level mesh is built from it (and replaces the last map's).
	// A run that never draws (-nodraw, or no window) needs neither the mesh nor the lights' shadow
	// tree: they are what the hardware renderer reads, the simulation reads neither, and on a big
	// map they are most of the load's time and memory. Nor does a software mode, which draws from
	// the map itself: there the first hardware frame makes them (D_MakeHardwareLevelData), should
	// the player switch. A level with lightmaps keeps its mesh without a window unless -nodraw is
	// given: the lightmap commands and scripts act on it. Other commands that read the mesh build
	// it when asked.
	const bool hardwareDraws = !nodrawers && D_HasRenderDevice() && !D_SoftwareModeActive();
	if (hardwareDraws || (!nodrawers && lightmapsEnabled))
		CreateLevelMesh(this);
	else
		DestroyLevelMesh();
	if (hardwareDraws)
		HW_CreateLevelShadowTree(this);
	else
		HW_DestroyLevelShadowTree();
	// The level's fog is known now: the software light tables take it.
	if (SWRenderer != nullptr) SWRenderer->ApplyLevelColormap(this);
	// The textures the level shows are read before its first frame rather than during it.
	PrecacheLevelTextures(this);
	// Before a snapshot is read back: it brings the automap's marks and scale.
	AM_Create(this);
	if (dm || newGame) BotManager().StartLevel();
	if (dm) AnnounceLevelStart();
	ResetSightCounters(true);
	// A level of the hub seen before comes back as it was left. Its pointers to the players' own
	// CVars point at them again at once, since the players never left; a savegame's wait until its
	// players are read.
	if (info != nullptr && !info->Snapshot.IsEmpty())
	{
		if (!savegamerestore) ClearDeferredUserCVarPointers();
		FromSnapshot = G_UnSnapshotLevel(this, !savegamerestore);
		if (!savegamerestore) ResolveDeferredUserCVarPointers();
	}
	// Every actor's lights, the map's light things' own included.
	RecreateAllAttachedLights(this);

	const int failed = CompleteTravel();
	if (!FromSnapshot)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i]) continue;
			if (AActor *body = AActor::Checked(players[i].mo)) body->TelefragBlockers(!dm);
		}
	}
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		AActor *camera = AActor::Checked(players[i].camera);
		if (camera == nullptr || camera->player != nullptr) players[i].camera = players[i].mo;
	}
	// A restored savegame's handlers heard their players enter when the game was played; the
	// load must not run a mod's welcome again. The players enter before the world is reported
	// loaded, so a handler's WorldLoaded finds them in.
	if (!savegamerestore)
	{
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (!playeringame[i]) continue;
			localEventManager.PlayerEntered(i, FromSnapshot && lastfinishmode == HubFinish_Same);
			if (FromSnapshot)
				LevelScriptService->StartTypedScripts(this, LevelScript_Return, players[i].mo, true, 0,
				                                      false);
		}
	}
	if (FromSnapshot)
		LevelScriptService->StartTypedScripts(this, LevelScript_Reopen, nullptr, false, 0, false);
	StatusBarService->CallAttachToPlayer(consoleplayer);
	EngineEventManager.WorldLoaded();
	localEventManager.WorldLoaded();
	LevelScriptService->DoDeferredScripts(this);
	if (autosave && !(pendingchangeflags & CLF_NoAutosave) && !(tvxflags & LEVELTVX_NOAUTOSAVEONENTER) &&
	    G_IntCVar("disableautosave") < 1 && !savegamerestore)
	{
		G_SpawnAutosaver(this);
	}
	D_MarkLevelStart();
	if (failed > 0) I_Error("no start for player %d found.", failed);
}

// Starts a new game on a map, optionally as a cooperative or deathmatch game.
CCMD(map)
{
	if (netgame)
	{
		Printf("Use \x1c+changemap\x1c- instead. \x1c+Map\x1c- is for single-player only.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: map <map name> [coop|dm]\n");
		return;
	}
	try
	{
		FString name = argv[1];
		if (name.Compare("*") == 0) name = G_PrimaryLevel()->MapName;
		if (!MapExists(name.GetText()))
		{
			Printf("No map %s\n", name.GetText());
			return;
		}
		if (argv.argc() > 2 && ModeWord(argv[2], true)) multiplayernext = true;
		G_DeferedInitNew(name.GetText(), -1);
	}
	catch (const CRecoverableError &error)
	{
		Printf("%s", error.what());
	}
}

// A new game on a map, recorded into a demo; only the user may name the file it writes.
UNSAFE_CCMD(recordmap)
{
	if (netgame)
	{
		Printf("You cannot record a new game while in a netgame.\n");
		return;
	}
	if (argv.argc() < 3)
	{
		Printf("Usage: recordmap <filename> <map name> [coop|dm]\n");
		return;
	}
	try
	{
		FString name = argv[2];
		if (name.Compare("*") == 0) name = G_PrimaryLevel()->MapName;
		if (!MapExists(name.GetText()))
		{
			Printf("No map %s\n", name.GetText());
			return;
		}
		if (argv.argc() > 3 && ModeWord(argv[3], true)) multiplayernext = true;
		G_DeferedInitNew(name.GetText(), -1);
		recorddemoname = argv[1];
		gameaction = GameAction_RecordGame;
	}
	catch (const CRecoverableError &error)
	{
		Printf("%s", error.what());
	}
}

// The same for a map file on disk; only a name the user typed may be a path.
UNSAFE_CCMD(open)
{
	if (netgame)
	{
		Printf("You cannot use open in multiplayer games.\n");
		return;
	}
	if (argv.argc() < 2)
	{
		Printf("Usage: open <map file> [coop|dm]\n");
		return;
	}
	FString name = FString("file:") + argv[1];
	if (!MapExists(name.GetText(), true))
	{
		Printf("No map %s\n", name.GetText());
		return;
	}
	if (argv.argc() > 2 && ModeWord(argv[2], true)) multiplayernext = true;
	newgamefromuser = true;
	newgamemapname = name;
	newgameskill = -1;
	gameaction = GameAction_NewGameNextTic;
}
