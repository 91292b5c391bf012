// Entering and leaving a level: FLevelLocals::SetupLevel frees the old level, opens the map and
// runs the load driver; FreeLevel gives back everything a level owns; the start-up and shutdown
// steps of level data. Also the map debugging commands dumpgeometry and listmapsections.
#include "levelsetup.h"

#include <memory>

#include "c_dispatch.h"
#include "engineerrors.h"
#include "ffloorlists.h"
#include "i_time.h"
#include "levellocals.h"
#include "mapdata.h"
#include "maploader.h"
#include "mapstartservice.h"
#include "locks.h"
#include "printf.h"
#include "services/eventhandlerservice.h"
#include "secnode.h"
#include "terrain.h"

namespace
{
	template <class T> void ReleaseArray(TDynArray<T> &array)
	{
		array.Clear();
		array.ShrinkToFit();
	}
} // namespace

void FLevelLocals::SetupLevel(int position, bool newGame)
{
	(void)newGame;
	maptype = MAPTYPE_UNKNOWN;
	starttime = I_MillisecondsSinceFirstFrame();

	// Music, the mid-screen message and the view interpolations join when sound, the HUD and the
	// renderers exist.
	FreeLevel(true);

	std::unique_ptr<FOpenedMap> map = OpenMapData(MapName.GetText(), true, MapNameFromUser);
	if (map == nullptr) I_Error("Unable to open map '%s'\n", MapName.GetText());
	map->GetChecksum(md5);
	lumpnum = map->lumpnum;

	MapLoader loader(this);
	loader.LoadLevel(*map, MapName.GetText(), position);
	map.reset();
	MapStartService->SpawnSpecials(this);

	// Players, precaching and the automap are steps of the play simulation, the renderers and
	// the HUD; they run here once those exist.

	loadsectors = sectors;
	loadlines = lines;
	loadsides = sides;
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
	interpolator.ClearInterpolations();
	// Before the sectors go: the actors that stay lose their nodes in them.
	ReleaseLevelSecnodes(this);
	total_monsters = total_items = total_secrets = 0;
	// The next level counts its own: the intermission, the statistics and the kill-all exit read them.
	killed_monsters = found_items = found_secrets = 0;
	spawnindex = 0;
	ClearStartSpots();
	// Before the subsectors go: the render pieces stand in their lists.
	FreePolyobjects();
	healthGroups.Clear();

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
	FreeLevelDialogues(this);
	ResetPortals();
	translator = nullptr;
}

void FreeCurrentLevel(bool full)
{
	if (CurrentLevel != nullptr) CurrentLevel->FreeLevel(full);
}

void InitLevelTables()
{
	// The particle colour table joins here with the particles, ahead of the terrains.
	ParseTerrain();
	LockDef();
	// The player skins join here with the skin definitions, after the locks.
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
	// The view interpolations, the static event handlers, the status bar and the players' weapon
	// sprites are released around this once the renderers, the events, the HUD and the players
	// exist.
	FreeCurrentLevel(true);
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
