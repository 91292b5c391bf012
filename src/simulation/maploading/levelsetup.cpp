// Entering and leaving a level: FLevelLocals::SetupLevel frees the old level, opens the map and
// runs the load driver; FreeLevel gives back everything a level owns; the start-up and shutdown
// steps of level data. Also the map debugging commands dumpgeometry and listmapsections.
#include "simulation/maploading/levelsetup.h"

#include <memory>

#include "framework/console/dispatch.h"
#include "framework/utility/engineerrors.h"
#include "simulation/maploading/ffloorlists.h"
#include "framework/utility/systemclock.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/levelflowservice.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/gamedata/locks.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/eventhandlerservice.h"
#include "framework/utility/services/soundservice.h"
#include "framework/utility/services/statusbarservice.h"
#include "simulation/records/secnode.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/dmflags.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/dthinker.h"
#include "framework/utility/services/translationservice.h"
#include "simulation/gamedata/terrain.h"

namespace
{
	constexpr uint32_t Level2_RandomPlayerStarts = 0x1;
	constexpr uint32_t Level2_SpawnWithWeaponRaised = 0x80;

	template <class T> void ReleaseArray(TDynArray<T> &array)
	{
		array.Clear();
		array.ShrinkToFit();
	}

	// The players the map's own starts did not place: everybody in deathmatch and with random
	// starts, and in a new game whoever is still without a body. A pawn class that is not
	// friendly plays by deathmatch rules and goes to a deathmatch start wherever the map has one.
	void PlaceStartingPlayers(FLevelLocals *level, bool newGame)
	{
		const bool randomStarts = (level->flags2 & Level2_RandomPlayerStarts) != 0;
		const int spawnFlags = (level->flags2 & Level2_SpawnWithWeaponRaised) ? 2 : 0;
		static const FName nameDeathmatch("deathmatch");
		FBaseCVar *deathmatch = FindConsoleVariable(nameDeathmatch);
		if (deathmatch != nullptr && deathmatch->GetValueAs(CVAR_Int).Int != 0)
		{
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				if (!playeringame[i]) continue;
				players[i].mo = nullptr;
				LevelFlowService->DeathMatchSpawnPlayer(level, i);
			}
		}
		else if (randomStarts || newGame)
		{
			for (int i = 0; i < MAXPLAYERS; i++)
			{
				if (!playeringame[i]) continue;
				if (!randomStarts && (players[i].playerstate != PST_ENTER || players[i].mo != nullptr))
					continue;
				players[i].mo = nullptr;
				const PlayerStartSpot *start = LevelFlowService->PickPlayerStart(level, i, 0);
				// A map without a start for the player leaves it without a body; entering, it
				// would be reborn, and the level restarted, on every tic.
				if (start == nullptr)
					players[i].playerstate = PST_LIVE;
				else
					LevelFlowService->SpawnPlayer(level, start, i, spawnFlags);
			}
		}
		if (level->deathmatchstarts.Size() == 0) return;
		for (int i = 0; i < MAXPLAYERS; i++)
		{
			AActor *body = playeringame[i] ? AActor::Checked(players[i].mo) : nullptr;
			if (body == nullptr || (body->flags & AF1_FRIENDLY)) continue;
			LevelFlowService->DeathMatchSpawnPlayer(level, i);
			body->Destroy();
		}
	}

	int IntCVar(const char *name)
	{
		FBaseCVar *cvar = FindConsoleVariable(FName(name));
		return cvar != nullptr ? cvar->GetValueAs(CVAR_Int).Int : 0;
	}

	// A monster in an end-level damage sector can never be reached to be killed, so with
	// sv_nocountendmonst it does not keep the level's kill count from 100%.
	void UncountEndLevelMonsters(FLevelLocals *level)
	{
		if (!(uint32_t(IntCVar("dmflags2")) & DF2_NOCOUNTENDMONST)) return;
		TThinkerIterator<AActor> it(level);
		for (AActor *actor; (actor = it.Next()) != nullptr;)
		{
			const Sector *sector = actor->CurSector;
			if ((actor->flags & AF1_COUNTKILL) && sector != nullptr && sector->damageamount > 0 &&
			    (sector->Flags & (SECF_ENDGODMODE | SECF_ENDLEVEL)) == (SECF_ENDGODMODE | SECF_ENDLEVEL))
				actor->ClearCounters();
		}
	}

	// Swimming in a 3D floor rules the water of such a sector, so forcewater leaves its
	// height-transfer water alone.
	void MarkSwimmableHeightSectors(FLevelLocals *level)
	{
		for (Sector &sector : level->sectors)
		{
			if (sector.heightsec == nullptr || sector.e == nullptr) continue;
			for (const F3DFloor *floor : sector.e->ffloors)
			{
				if ((floor->flags & (FF_EXISTS | FF_SWIMMABLE)) == (FF_EXISTS | FF_SWIMMABLE))
				{
					sector.MoreFlags |= SECMF_IGNOREHEIGHTSEC;
					break;
				}
			}
		}
	}
} // namespace

// Water for every height-transfer sector that has none of its own, as if each were a water zone.
CUSTOM_CVAR(Bool, forcewater, false, CVF_ServerInfo | CVF_NoInitCall,
            "make every height-transfer sector water")
{
	if (gamestate != GameState_Level || CurrentLevel == nullptr) return;
	for (Sector &sector : CurrentLevel->sectors)
	{
		Sector *control = sector.heightsec;
		if ((sector.MoreFlags & SECMF_IGNOREHEIGHTSEC) || control == nullptr ||
		    (control->MoreFlags & SECMF_UNDERWATER))
			continue;
		if (self)
			control->MoreFlags |= SECMF_FORCEDUNDERWATER;
		else
			control->MoreFlags &= uint16_t(~SECMF_FORCEDUNDERWATER);
	}
}

void FLevelLocals::SetupLevel(int position, bool newGame)
{
	maptype = MAPTYPE_UNKNOWN;
	starttime = I_MillisecondsSinceFirstFrame();
	if (!LevelFlowService->RestoringSavegame())
	{
		for (player_t &player : players)
			player.killcount = player.itemcount = player.secretcount = 0;
	}
	// The map's starts give the bodies anew; a body of the last level is gone with it.
	for (player_t &player : players)
		player.mo = nullptr;
	// Translations the last level's scripts made are that level's own.
	constexpr int TranslationsOfLevelScripts = 4;
	TranslationService->ClearTable(TranslationsOfLevelScripts);
	// No view has this height, so the first frame computes the view afresh.
	players[consoleplayer].viewz = 3.4028234663852886e38;

	// The game flow reloads the level's sound definitions, stops paused music, starts the
	// level's song, clears the mid-screen message and the view interpolations before it comes
	// here: they belong to the layers above.
	FreeLevel(true);

	std::unique_ptr<FOpenedMap> map = OpenMapData(MapName.GetText(), true, MapNameFromUser);
	if (map == nullptr) I_Error("Unable to open map '%s'\n", MapName.GetText());
	EventHandlerService->InitLevelHandlers(this, newGame);
	map->GetChecksum(md5);
	lumpnum = map->lumpnum;

	MapLoader loader(this);
	loader.DeferTransparentDoors = true;
	loader.LoadLevel(*map, MapName.GetText(), position);
	map.reset();
	MapStartService->SpawnSpecials(this);
	loader.CheckTransparentDoors();
	PlaceStartingPlayers(this, newGame);
	UncountEndLevelMonsters(this);
	// A saved game or a hub return brings its scripts' state with it.
	const bool hasSnapshot = info != nullptr && !info->Snapshot.IsEmpty();
	if (!LevelFlowService->RestoringSavegame() && !hasSnapshot) FragglescriptService->StartLevelScript(this);

	SoundService->PrecacheLevelSounds(this);
	// Precaching the textures and the automap are steps of the renderers and the HUD; the game
	// flow runs them once this returns.

	MarkSwimmableHeightSectors(this);
	loadsectors = sectors;
	loadlines = lines;
	loadsides = sides;
	ApplyPointOnLineCompat(true);
}

void FLevelLocals::ClearLevelArrays()
{
	for (auto &sub : subsectors)
	{
		for (FSubsectorCoverage &coverage : sub.portalcoverage)
			coverage = FSubsectorCoverage{};
	}
}

void FLevelLocals::FreeLevel(bool full)
{
	LevelsFreed++;
	EventHandlerService->LevelFreed(this);
	Thinkers.DestroyAllThinkers(full);
	// After the thinkers: the scripts stopped with the script thinker point into the modules.
	ScriptModules.reset();
	ACSThinker = nullptr;
	FraggleThinker = nullptr;
	interpolator.ClearInterpolations();
	LevelCameraTextures(this).Clear();
	// Before the polyobjects and sectors the nodes play on go.
	if (ClearLevelSequencesHook != nullptr) ClearLevelSequencesHook(this);
	// Before the sectors go: the actors that stay lose their nodes in them.
	ReleaseLevelSecnodes(this);
	total_monsters = total_items = total_secrets = 0;
	// The next level counts its own: the intermission, the statistics and the kill-all exit read them.
	killed_monsters = found_items = found_secrets = 0;
	spawnindex = 0;
	ClearStartSpots();
	healthGroups.Clear();
	HasHeightSecs = false;
	// A map without custom keys must not answer with the last map's.
	for (auto &table : userKeyTables)
		table.Clear();

	ClearLevelArrays();
	// A reloaded level must not find the last one's tags and IDs.
	tags.Clear();

	Free3DFloors(this);
	ffloorControlTargets.Clear();
	ReleaseArray(sectors);
	ReleaseArray(sectorExtras);
	ReleaseArray(sectorLineBuffer);
	ReleaseArray(lines);
	ReleaseArray(sides);
	ReleaseArray(segs);
	ReleaseArray(loadsectors);
	ReleaseArray(loadlines);
	ReleaseArray(loadsides);
	// The vertices', sides' and sectors' render lists are slices of these.
	ReleaseArray(sideSegBuffer);
	ReleaseArray(renderSubsectorBuffer);
	ReleaseArray(vertexSectorBuffer);
	ReleaseArray(vertexHeightBuffer);
	ReleaseArray(vertexes);
	ReleaseArray(nodes);
	ReleaseArray(gameNodes);
	ReleaseArray(subsectors);
	ReleaseArray(gameSubsectors);
	gameHeadNode = nullptr;
	ReleaseArray(gameWalkNodes);
	ReleaseArray(renderWalkNodes);
	ReleaseArray(RenderLeafBoxes);
	gameWalkHead = renderWalkHead = nullptr;
	gameWalkGrid = FWalkGrid();
	renderWalkGrid = FWalkGrid();
	ReleaseArray(rejectMatrix);
	ReleaseArray(zones);
	ReleaseArray(blockmapLump);
	blockmapOffsets = nullptr;
	blockmapWidth = blockmapHeight = 0;
	ReleaseArray(blockLinks);
	ReleaseArray(Polyobjects);
	ReleaseArray(PolyBlockMap);
	polyBlockLinkPool.clear();
	ReleaseArray(lightmapTileIndexes);
	P_FreeConversations(this);
	ResetPortals();
	translator = nullptr;
}

void FreeCurrentLevel(bool full)
{
	// The channels name the level's actors and sectors: they end before those go.
	SoundService->StopAllSounds();
	if (CurrentLevel != nullptr) CurrentLevel->FreeLevel(full);
}

void InitLevelTables()
{
	// The game flow packs the particle colours just before and reads the player skins just
	// after: both belong to the layers above.
	ParseTerrain();
	LockDef();
}

void ShutdownLevel()
{
	if (CurrentLevel != nullptr)
	{
		// Level changes keep the static thinkers; at shutdown they go first, so that nothing of
		// theirs outlives the level they stand in.
		CurrentLevel->Thinkers.Thinkers[STAT_STATIC].DestroyThinkers();
		CurrentLevel->Thinkers.FreshThinkers[STAT_STATIC].DestroyThinkers();
	}
	// The game flow clears the view interpolations before this and shuts the static event
	// handlers down around it: both belong to the layers above.
	FreeCurrentLevel(true);
	// The status bar and the players' weapon layers are objects no level holds: left alive they
	// would outlive the classes they were made of, which a restart or the end of the program
	// takes down next.
	StatusBarService->ClearStatusBar();
	for (player_t &player : players)
		player.DestroyPSprites();
}

// The render BSP sector by sector, for comparing node builds; the bulk goes to the log only.
CCMD(dumpgeometry)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr || level->sectors.Size() == 0)
	{
		Printf("No level loaded.\n");
		return;
	}
	Printf("Geometry for %s\n", level->MapName.GetText());
	for (auto &sector : level->sectors)
	{
		PrintfEx(PRINT_LOGONLY, "Sector %d\n", sector.sectornum);
		for (int i = 0; i < sector.renderSubsectorCount; i++)
		{
			const Subsector *sub = sector.renderSubsectors[i];
			PrintfEx(PRINT_LOGONLY, "    Subsector %d - real sector = %d - %s\n", sub->subsectornum,
			         sub->sector != nullptr ? sub->sector->sectornum : -1,
			         (sub->hackFlags & RENDERHACK_AREA) ? "hacked" : "");
			for (uint32_t j = 0; j < sub->numlines; j++)
			{
				const Seg &seg = sub->firstline[j];
				if (seg.linedef != nullptr)
				{
					PrintfEx(PRINT_LOGONLY,
					         "      (%4.4f, %4.4f), (%4.4f, %4.4f) - seg %d, linedef %d, side %d",
					         seg.v1->p.X, seg.v1->p.Y, seg.v2->p.X, seg.v2->p.Y, seg.segnum,
					         seg.linedef->linenum, seg.linedef->sidedef[0] == seg.sidedef ? 0 : 1);
				}
				else
				{
					PrintfEx(PRINT_LOGONLY, "      (%4.4f, %4.4f), (%4.4f, %4.4f) - seg %d, miniseg",
					         seg.v1->p.X, seg.v1->p.Y, seg.v2->p.X, seg.v2->p.Y, seg.segnum);
				}
				if (seg.PartnerSeg != nullptr)
				{
					const Subsector *partnersub = seg.PartnerSeg->subsector;
					const Sector *rendersec = partnersub != nullptr ? partnersub->render_sector : nullptr;
					const Sector *realsec = seg.PartnerSeg->frontsector;
					PrintfEx(PRINT_LOGONLY, ", back sector = %d, real back sector = %d",
					         rendersec != nullptr ? rendersec->sectornum : -1,
					         realsec != nullptr ? realsec->sectornum : -1);
				}
				else if (seg.backsector != nullptr)
				{
					PrintfEx(PRINT_LOGONLY, ", back sector = %d (no partnerseg)", seg.backsector->sectornum);
				}
				PrintfEx(PRINT_LOGONLY, "\n");
			}
		}
	}
}

// The first subsector of each of the first hundred map sections.
CCMD(listmapsections)
{
	FLevelLocals *level = CurrentLevel;
	if (level == nullptr || level->sectors.Size() == 0)
	{
		Printf("No level loaded.\n");
		return;
	}
	Printf("Map sections for %s:\n", level->MapName.GetText());
	for (int section = 0; section < 100; section++)
	{
		for (const auto &sub : level->subsectors)
		{
			if (sub.mapsection != section) continue;
			// A section whose first subsector opens with a miniseg has no line of its own.
			const Line *line = sub.numlines > 0 ? sub.firstline[0].linedef : nullptr;
			Printf("Mapsection %d, sector %d, line %d\n", section,
			       sub.render_sector != nullptr ? sub.render_sector->sectornum : -1,
			       line != nullptr ? line->linenum : -1);
			break;
		}
	}
}
