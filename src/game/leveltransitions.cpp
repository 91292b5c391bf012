// Leaving a level: an exit asks the level to change; the change is stored and `gameaction` set to
// GameAction_Completed. The next tic finishes the level (statistics, hub records, travelling
// players), builds the transition sequence and, when that ends, enters the next level. A next map
// that is an end-of-game marker ends the game into the title cycle. Also the hub statistics and
// the players' travel between levels.
#include <cstdlib>
#include <cstring>

#include "game/bots.h"
#include "presentation/hud/automap.h"
#include "game/netgame.h"
#include "simulation/scriptbindings/eventhandlers.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/actors/playerpawn.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/gameflow.h"
#include "game/gameflowservices.h"
#include "presentation/menus/screenjobs.h"
#include "game/levelsnapshot.h"
#include "simulation/records/levellocals.h"
#include "game/internal/levelstatistics.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/records/player.h"
#include "framework/utility/printf.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/services/textureservice.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsstrings.h"
#include "framework/sound/soundengine.h"
#include "framework/music/musicplayer.h"
#include "framework/textures/texturemanager.h"
#include "simulation/world/sndseqnodes.h"
#include "game/conversation.h"
#include "game/framedisplay.h"
#include "game/iwads.h"

FString pendingmapname;
int pendingstartposition = 0;
int pendingchangeflags = 0;
int pendingskill = -1;
bool unloadingscripts = false;
int lastfinishmode = HubFinish_None;
WBStartStruct finishstats;

namespace
{
	constexpr uint32_t Level_NoIntermission = 0x1;
	constexpr uint32_t Level_ChangeMapCheat = 0x40000000;
	constexpr uint32_t Level2_AllowRespawn = 0x20000;
	constexpr uint32_t Level2_ResetInventory = 1u << 26;
	constexpr uint32_t Level2_ResetHealth = 1u << 27;
	constexpr uint32_t Level2_ForgetState = 1u << 31;
	constexpr uint32_t Level3_ExitNormal = 1u << 5;
	constexpr uint32_t Level3_ExitSecret = 1u << 6;
	constexpr uint32_t Compat2_MultiExit = 1u << 4;
	constexpr int SkillProperty_PlayerRespawn = 12;

	constexpr int TitlePatchUseType = 8; // a patch of the menus and screens

	TDynArray<FHubRecord> HubRecords;

	bool Deathmatch()
	{
		return G_IntCVar("deathmatch") != 0;
	}

	bool WantsIntermission(FLevelLocals *level, ClusterInfo *next, ClusterInfo *current)
	{
		const int always = G_IntCVar("sv_alwaystally");
		if (always == 2 || Deathmatch()) return true;
		if (always == 0 && (level->flags & Level_NoIntermission)) return false;
		return !(next == current && current != nullptr && (current->flags & CLUSTER_HUB) &&
		         !(current->flags & CLUSTER_ALLOWINTERMISSION));
	}

	int TitlePatchOf(const LevelInfo *info)
	{
		if (info == nullptr || info->TitlePatch.IsEmpty()) return -1;
		const int id = TextureService->CheckForTexture(info->TitlePatch.GetText(), TitlePatchUseType, 1);
		return id >= 1 ? id : -1;
	}

	// Finishes the level and fills the statistics record; true when a statistics screen is due.
	bool PrepareCompletion(FLevelLocals *level, FString &nextmap, WBStartStruct &wbs)
	{
		if (level->info != nullptr && !(level->flags & Level_ChangeMapCheat))
			level->info->flags |= LEVEL_VISITED;
		wbs = WBStartStruct();
		wbs.finished_ep = level->cluster - 1;
		wbs.LName0 = TitlePatchOf(level->info);
		uint32_t thisLanguage = 0, nextLanguage = 0;
		// A script may have renamed the level; the language is that of the name MAPINFO gives.
		wbs.thisname = level->LevelName;
		if (level->info != nullptr) level->info->LookupLevelName(&thisLanguage);
		if (!(wbs.LName0 >= 1 && (level->flags3 & LEVEL3_TITLEPATCHOVERNAME)))
			wbs.thisauthor = level->AuthorName;
		wbs.current = level->MapName;
		LevelInfo *nextinfo =
		    G_IsEndSequence(nextmap.GetText()) ? nullptr : FindLevelInfo(nextmap.GetText(), false);
		if (Deathmatch() && G_IntCVar("sv_samelevel") != 0 && !(level->flags & Level_ChangeMapCheat))
		{
			wbs.next = wbs.current;
			wbs.nextname = wbs.thisname;
			wbs.nextauthor = wbs.thisauthor;
			wbs.LName1 = wbs.LName0;
		}
		else if (nextinfo != nullptr)
		{
			wbs.next = nextinfo->MapName;
			wbs.LName1 = TitlePatchOf(nextinfo);
			wbs.nextname = nextinfo->LookupLevelName(&nextLanguage);
			if (!(wbs.LName1 >= 1 && (nextinfo->flags3 & LEVEL3_TITLEPATCHOVERNAME)))
				wbs.nextauthor = nextinfo->AuthorName;
		}
		// An IWAD whose names are translated shows the translated name as text rather than its
		// own patch of the untranslated one; a mod's own patches stay.
		if (gameinfo.flags & GI_IGNORETITLEPATCHES)
		{
			auto ignore = [](int &patch, uint32_t language)
			{
				if (patch < 1 || language == LANGID_Default) return;
				FGameTexture *texture = TexMan.GetGameTexture(patch);
				if (texture != nullptr && !texture->IsFromUserFile()) patch = -1;
			};
			ignore(wbs.LName0, thisLanguage);
			ignore(wbs.LName1, nextLanguage);
		}
		FString resolved = wbs.next;
		ResolveWarpTransMapName(resolved, true);
		nextmap = resolved;
		wbs.next_ep = FindLevelInfo(wbs.next.GetText())->cluster - 1;
		wbs.totalkills = level->killed_monsters;
		wbs.maxkills = level->total_monsters;
		wbs.maxitems = level->total_items;
		wbs.maxsecret = level->total_secrets;
		wbs.maxfrags = 0;
		wbs.partime = level->partime * 35;
		wbs.sucktime = level->sucktime;
		wbs.pnum = consoleplayer;
		wbs.totaltime = level->totaltime;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			WBPlayerStruct &rec = wbs.plyr[i];
			rec.skills = players[i].killcount;
			rec.sitems = players[i].itemcount;
			rec.ssecret = players[i].secretcount;
			rec.stime = level->time;
			for (int j = 0; j < MAXPLAYERS; j++)
				rec.frags[j] = players[i].frags[j];
			rec.fragcount = players[i].fragcount;
		}

		ClusterInfo *current = FindClusterInfo(level->cluster);
		ClusterInfo *next = FindClusterInfo(wbs.next_ep + 1);
		int mode;
		if (current == next && !Deathmatch() && (current->flags & CLUSTER_HUB))
			mode = HubFinish_Same;
		else
			mode = (next->flags & CLUSTER_HUB) ? HubFinish_New : HubFinish_None;
		G_UpdateHubStatistics(level, mode, current, &wbs);
		// What the players drop or lose on the way out is not heard over the intermission.
		if (TheSoundEngine != nullptr) TheSoundEngine->BlockNewSounds(true);
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			if (playeringame[i]) CallPlayerFinishLevel(i, mode, pendingchangeflags);
		}
		if (TheSoundEngine != nullptr) TheSoundEngine->BlockNewSounds(false);
		if (mode == HubFinish_Same)
		{
			// Within a hub the level is kept for the return, unless it asks to be forgotten.
			if (level->flags2 & Level2_ForgetState)
			{
				if (level->info != nullptr) level->info->Snapshot.Clear();
			}
			else
			{
				// The strings only the sleeping level's scripts hold must outlive collections.
				if (FACSModuleSet *modules = ACS_FindLevelModules(level))
					modules->LockStrings(level->levelnum);
				G_SnapshotLevel(level);
			}
		}
		else
		{
			ClearLevelSnapshots();
			GlobalACSStrings.UnlockAll();
			// A hub entered from outside starts with world variables of its own.
			if (mode == HubFinish_New) P_ClearACSVars(false);
			level->time = level->maptime = 0;
			level->spawnindex = 0;
		}
		lastfinishmode = mode;
		return WantsIntermission(level, next, current);
	}

} // namespace

bool G_IsEndSequence(const char *mapname)
{
	return mapname != nullptr && strncmp(mapname, "enDSeQ", 6) == 0;
}

const char *FLevelLocals::GetSecretExitMapName()
{
	const FString &secret = NextSecretMap;
	if (!secret.IsEmpty() && (G_IsEndSequence(secret.GetText()) || MapExists(secret.GetText())))
		return secret.GetText();
	return NextMap.GetText();
}

void G_ChangeLevel(FLevelLocals *level, const char *levelname, int position, int flags, int nextSkill)
{
	if (unloadingscripts)
	{
		Printf("\x1cGUnloading scripts cannot exit the level again.\n");
		return;
	}
	if (gameaction == GameAction_Completed && !(level->compatflags2 & Compat2_MultiExit)) return;

	FString nextmap;
	LevelInfo *nextinfo = nullptr;
	if (levelname == nullptr || *levelname == 0)
	{
		if (G_IsEndSequence(level->NextMap.GetText()))
			nextmap = level->NextMap;
		else
			nextmap.Format("enDSeQ%04x", unsigned(gameinfo.defaultendsequence.GetIndex()) & 0xffff);
	}
	else if (G_IsEndSequence(levelname))
	{
		nextmap = levelname;
	}
	else
	{
		FString name = levelname;
		ResolveWarpTransMapName(name, true);
		nextinfo = FindLevelInfo(name.GetText(), false);
		if (nextinfo != nullptr)
		{
			if (LevelInfo *redirect = nextinfo->CheckLevelRedirect()) nextinfo = redirect;
		}
		nextmap = nextinfo != nullptr ? nextinfo->MapName : name;
	}
	if (nextSkill != -1) pendingskill = nextSkill < G_SkillCount() ? nextSkill : -1;
	if (flags & CLF_NoIntermission) level->flags |= Level_NoIntermission;

	ClusterInfo *current = FindClusterInfo(level->cluster);
	level->MusicVolume = 1.0f;
	S_SetMusicVolume(1.0f);
	pendingstartposition = position;
	if (nextinfo != nullptr)
	{
		ClusterInfo *next = FindClusterInfo(nextinfo->cluster);
		if (next != current || !(current->flags & CLUSTER_HUB))
		{
			if (G_IntCVar("sv_pistolstart") != 0)
			{
				flags |= CLF_ResetInventory | CLF_ResetHealth;
			}
			else
			{
				if (nextinfo->flags2 & Level2_ResetInventory) flags |= CLF_ResetInventory;
				if (nextinfo->flags2 & Level2_ResetHealth) flags |= CLF_ResetHealth;
			}
		}
	}
	pendingchangeflags = flags;

	unloadingscripts = true;
	LevelScriptService->StartTypedScripts(level, LevelScript_Unloading, nullptr, false, 0, true);
	level->localEventManager.WorldUnloaded(nextmap);
	EngineEventManager.WorldUnloaded(nextmap);
	unloadingscripts = false;
	ChangeLevelStatistics(nextmap.GetText(), level);
	if (current != nullptr && (current->flags & CLUSTER_HUB))
	{
		ClusterInfo *next = nextinfo != nullptr ? FindClusterInfo(nextinfo->cluster) : nullptr;
		if (!WantsIntermission(level, next, current)) nowipe_frames = 35;
		D_OneShotPicture = "TELEICON";
	}

	const bool respawns = multiplayer || (level->flags2 & Level2_AllowRespawn) ||
	                      G_IntCVar("sv_singleplayerrespawn") != 0 ||
	                      G_SkillPropertyInt(SkillProperty_PlayerRespawn) != 0;
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &p = players[i];
		if (p.crouchfactor != 1.0)
		{
			p.crouching = p.crouchdir = 0;
			p.crouchviewdelta = 0;
			p.crouchfactor = 1.0;
			p.crouchoffset = 0;
			p.viewheight = p.mo != nullptr ? P_PawnDouble(p.mo, "ViewHeight", 0) : 0;
		}
		if (respawns && !Deathmatch() && p.playerstate == PST_DEAD)
		{
			p.playerstate = PST_REBORN;
			p.cls = nullptr;
			if (p.mo != nullptr && p.mo->special1 > 2) p.mo->special1 = 0;
			level->DoReborn(i);
		}
	}
	gameaction = GameAction_Completed;
	pendingmapname = nextmap;
}

void G_ExitLevel(FLevelLocals *level, int position, bool keepFacing)
{
	level->flags3 |= Level3_ExitNormal;
	G_ChangeLevel(level, level->NextMap.GetText(), position, keepFacing ? CLF_KeepFacing : 0, -1);
}

void G_SecretExitLevel(FLevelLocals *level, int position)
{
	level->flags3 |= Level3_ExitSecret;
	G_ChangeLevel(level, level->GetSecretExitMapName(), position, 0, -1);
}

void G_WorldDone(FLevelLocals *level)
{
	(void)level;
	gameaction = GameAction_WorldDone;
}

void G_DoCompleted()
{
	gameaction = GameAction_None;
	if (gamestate == GameState_TitlePage || gamestate == GameState_FullConsole ||
	    gamestate == GameState_Startup)
		return;
	FLevelLocals *level = G_PrimaryLevel();
	if (gamestate == GameState_TitleLevel)
	{
		level->MapNameFromUser = false;
		G_EnterLevel(pendingmapname, pendingstartposition, false, false);
		viewactive = true;
		pendingstartposition = 0;
		return;
	}
	if (automapVisible) AM_Deactivate();
	P_ClearConversationMenu();
	BotManager().RememberBotsForNextLevel();
	FString next = pendingmapname;
	const bool intermission = PrepareCompletion(level, next, finishstats);
	// The level's sounds end with it; its sequences would start them again.
	if (TheSoundEngine != nullptr) TheSoundEngine->StopAllChannels();
	S_ClearLevelSequences(level);
	const bool endgame = G_IsEndSequence(pendingmapname.GetText());
	// The screens are made here, the statistics first: each takes its copy of the records, which
	// the next exit fills again while these may still be shown.
	DStatusScreen *statusscreen = intermission ? ScreenJob_StartStatusScreen(finishstats) : nullptr;
	FTextScreenDesc text;
	DIntermissionController *textscreen =
	    level->BuildExitTextScreen(&text) ? ScreenJob_CreateTextScreen(text) : nullptr;
	LevelInfo *nextinfo = nullptr;
	if (intermission && !endgame) nextinfo = FindLevelInfo(pendingmapname.GetText(), false);
	G_BuildMapTransition(level->info, nextinfo, textscreen, statusscreen,
	                     [endgame](bool)
	                     {
		                     if (endgame)
		                     {
			                     D_StartTitleCycle();
			                     return;
		                     }
		                     G_WorldDone(G_PrimaryLevel());
		                     // Deathmatch bots stay for the intermission's scores, then join the
		                     // next level through the queue; the arbitrator keeps their teams and
		                     // the queue's length.
		                     if (Deathmatch())
			                     BotManager().RemoveAllBots(G_PrimaryLevel(),
			                                                consoleplayer != Net_Arbitrator);
	                     });
}

void G_ContinueToNextLevel()
{
	FLevelLocals *level = G_PrimaryLevel();
	gamestate = GameState_Level;
	if (pendingmapname.IsEmpty())
	{
		Printf("No next map specified.\n");
		pendingmapname = level->MapName;
	}
	level->PrepareTravel();
	// The next map comes from the definitions or a script, never from what the user typed.
	level->MapNameFromUser = false;
	G_EnterLevel(pendingmapname, pendingstartposition, true, false);
	viewactive = true;
	pendingstartposition = 0;
	gameaction = GameAction_None;
}

// ---- travelling players ----

void FLevelLocals::PrepareTravel()
{
	if (Deathmatch()) return;
	BotManager().SuspendForTravel();
	for (int i = 0; i < MAXPLAYERS; i++)
	{
		if (!playeringame[i]) continue;
		player_t &p = players[i];
		p.camera = nullptr;
		AActor *body = p.mo;
		if (body == nullptr || p.health <= 0) continue;
		body->UnlinkFromWorld();
		// Out of the ID hash while between maps, keeping the number for the next one.
		const int tid = body->tid;
		body->ChangeTid(0);
		body->tid = tid;
		body->ChangeStatNum(STAT_TRAVELLING);
		// Light records belong to the level being left; the next level builds them again.
		body->DeleteAttachedLights();
		for (AActor **link = &body->Inv; *link != nullptr; link = &(*link)->Inv)
		{
			AActor *item = *link;
			// A destroyed item ends the chain that travels.
			if (item->IsDestroyed())
			{
				*link = nullptr;
				break;
			}
			item->ChangeStatNum(STAT_TRAVELLING);
			item->UnlinkFromWorld();
			item->DeleteAttachedLights();
		}
	}
}

namespace
{
	// The script hook an item or a pawn runs once it has arrived; the base classes' own bodies
	// are empty, so only an override is called.
	void CallTravelled(DObject *object)
	{
		static const FName travelled("Travelled");
		if (VMFunction *func = ScriptVirtualOverride(object, travelled))
		{
			VMValue params[1] = {VMValue(static_cast<const void *>(object))};
			VMCall(func, params, 1, nullptr, 0);
		}
	}

	// Where the stand-in body found its place: the travelling body takes it over whole.
	void TakePlaceOf(AActor *pawn, const AActor *standin, bool keepFacing)
	{
		if (!keepFacing)
		{
			pawn->angle = standin->angle;
			pawn->pitch = standin->pitch;
			pawn->roll = standin->roll;
		}
		pawn->pos = standin->pos;
		pawn->Vel = standin->Vel;
		pawn->CurSector = standin->CurSector;
		pawn->floorz = standin->floorz;
		pawn->ceilingz = standin->ceilingz;
		pawn->dropoffz = standin->dropoffz;
		pawn->floorpic = standin->floorpic;
		pawn->floorterrain = standin->floorterrain;
		pawn->ceilingpic = standin->ceilingpic;
		pawn->floorsector = standin->floorsector;
		pawn->ceilingsector = standin->ceilingsector;
		pawn->Floorclip = standin->Floorclip;
		pawn->waterlevel = standin->waterlevel;
		pawn->waterdepth = standin->waterdepth;
	}
} // namespace

int FLevelLocals::CompleteTravel()
{
	int failed = 0;
	FThinkerList &list = Thinkers.Thinkers[STAT_TRAVELLING];
	TDynArray<AActor *> travellers;
	if (!list.IsEmpty())
	{
		for (DThinker *t = list.GetHead(); t != nullptr && t != list.Sentinel; t = t->NextThinker)
		{
			if (t->IsKindOf(RUNTIME_CLASS(AActor)) && static_cast<AActor *>(t)->player != nullptr)
				travellers.Push(static_cast<AActor *>(t));
		}
	}
	const bool hasmap = sectors.Size() > 0;
	const bool keepFacing = (pendingchangeflags & CLF_KeepFacing) != 0;
	for (AActor *pawn : travellers)
	{
		pawn->ChangeStatNum(STAT_PLAYER);
		const int num = int(pawn->player - players);
		player_t &p = players[num];
		// The body this level made for the player, if any; the traveller is not one of them.
		AActor *old = p.mo != pawn ? AActor::Checked(p.mo) : nullptr;
		p.mo = old;
		const PlayerStartSpot *start = PickPlayerStart(num, 0);
		if (start == nullptr)
		{
			if (old != nullptr)
			{
				Printf("\x1cGNo player %d start to travel to!\n", num + 1);
				pawn->pos = old->pos;
			}
			else if (failed == 0)
			{
				failed = num + 1;
			}
		}
		else
		{
			LastPlayerSpawn[num].Spawned = true;
			LastPlayerSpawn[num].x = start->pos.X;
			LastPlayerSpawn[num].y = start->pos.Y;
			LastPlayerSpawn[num].angle = start->angle;
		}

		// A stand-in body spawned at the start finds the place (floor, sector, water) that the
		// travelling body takes over.
		AActor *standin = SpawnPlayer(start, num, 1);
		if (standin != nullptr)
		{
			TakePlaceOf(pawn, standin, keepFacing);
		}
		else if (start != nullptr)
		{
			// Without a pawn class to stand in, the start itself gives the place.
			pawn->pos = DVector3(start->pos.X, start->pos.Y, pawn->pos.Z);
			if (!keepFacing) pawn->angle = start->angle;
			pawn->Vel = DVector3(0, 0, 0);
			if (hasmap)
			{
				pawn->FindFloorCeiling();
				pawn->pos.Z = pawn->floorz;
			}
		}
		else if (failed == 0 && hasmap)
		{
			pawn->FindFloorCeiling();
		}

		pawn->target = nullptr;
		pawn->lastenemy = nullptr;
		p.mo = pawn;
		p.camera = pawn;
		p.playerstate = PST_LIVE;
		p.viewheight = P_PawnDouble(pawn, "ViewHeight", p.viewheight);
		pawn->flags2 &= ~AF2_BLASTED;

		if (old != nullptr)
		{
			AActor::ReplacePawnReferences(old, pawn, false);
			old->player = nullptr;
			old->Destroy();
		}
		if (standin != nullptr)
		{
			// Whoever the stand-in's spawn gave it to looks at the traveller instead.
			AActor::ReplacePawnReferences(standin, pawn, false);
			standin->player = nullptr;
			standin->Destroy();
		}

		// Into the new map's sector lists and blockmap.
		if (hasmap) pawn->LinkToWorld(nullptr);
		pawn->ResetInterpolation();
		pawn->PrevFOV = p.FOV;
		pawn->AddToHash();
		if (pawn->SpawnState != nullptr) pawn->SetState(pawn->SpawnState);
		p.SendPitchLimits();

		for (AActor **link = &pawn->Inv; *link != nullptr; link = &(*link)->Inv)
		{
			AActor *item = *link;
			if (item->IsDestroyed())
			{
				*link = nullptr;
				break;
			}
			item->ChangeStatNum(STAT_INVENTORY);
			if (hasmap)
			{
				item->LinkToWorld(nullptr);
				item->FindFloorCeiling(1);
			}
			CallTravelled(item);
		}
		if (ForcedMapFixFlags & MAPFIX_RESETPLAYERSPEED)
		{
			if (const auto *defaults = reinterpret_cast<const AActor *>(pawn->GetClass()->Defaults))
				pawn->Speed = defaults->Speed;
		}
		CallTravelled(pawn);
	}
	// The bots' minds travelled beside their bodies; they leave the travelling list before what
	// is left on it (the bodies nobody claimed) is destroyed.
	BotManager().ResumeAfterTravel();
	Thinkers.Thinkers[STAT_TRAVELLING].DestroyThinkers();
	Thinkers.FreshThinkers[STAT_TRAVELLING].DestroyThinkers();
	return failed;
}

// ---- hub statistics ----

void G_UpdateHubStatistics(FLevelLocals *level, int mode, ClusterInfo *cluster, WBStartStruct *wbs)
{
	if (cluster != nullptr && (cluster->flags & CLUSTER_HUB))
	{
		FHubRecord *record = nullptr;
		for (FHubRecord &r : HubRecords)
		{
			if (r.levelnum == level->levelnum) record = &r;
		}
		if (record == nullptr) record = &HubRecords[HubRecords.Push(FHubRecord())];
		record->levelnum = level->levelnum;
		record->totalkills = wbs->totalkills;
		record->maxkills = wbs->maxkills;
		record->maxitems = wbs->maxitems;
		record->maxsecret = wbs->maxsecret;
		record->maxfrags = wbs->maxfrags;
		for (int i = 0; i < MAXPLAYERS; i++)
			record->plyr[i] = wbs->plyr[i];
		if (!multiplayer && !Deathmatch())
		{
			record->plyr[0].skills = level->killed_monsters;
			record->plyr[0].sitems = level->found_items;
			record->plyr[0].ssecret = level->found_secrets;
		}
		if (mode == HubFinish_Same) return;
		wbs->totalkills = level->killed_monsters;
		wbs->maxkills = wbs->maxitems = wbs->maxsecret = 0;
		for (int i = 0; i < MAXPLAYERS; i++)
			wbs->plyr[i].skills = wbs->plyr[i].sitems = wbs->plyr[i].ssecret = 0;
		for (const FHubRecord &r : HubRecords)
		{
			wbs->maxkills += r.maxkills;
			wbs->maxitems += r.maxitems;
			wbs->maxsecret += r.maxsecret;
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				wbs->plyr[i].skills += r.plyr[i].skills;
				wbs->plyr[i].sitems += r.plyr[i].sitems;
				wbs->plyr[i].ssecret += r.plyr[i].ssecret;
			}
		}
		if (!cluster->ClusterName.IsEmpty())
		{
			if (cluster->flags & CLUSTER_LOOKUPCLUSTERNAME)
			{
				wbs->thisname = GStringTable.GetString(cluster->ClusterName.GetText());
			}
			else
			{
				wbs->thisname = cluster->ClusterName;
				wbs->thisauthor = "";
			}
			wbs->LName0 = -1;
		}
		HubRecords.Clear();
	}
	else if (mode != HubFinish_Same)
	{
		HubRecords.Clear();
	}
}

void ClearHubRecords()
{
	HubRecords.Clear();
}

TDynArray<FHubRecord> &G_HubRecords()
{
	return HubRecords;
}

unsigned HubRecordCount()
{
	return HubRecords.Size();
}
