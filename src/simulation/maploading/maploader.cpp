// The load driver: MapLoader::LoadLevel runs every loader of this folder in its fixed order, with
// the branches between map formats and node sources. The steps other subsystems own (scripts,
// things, 3D floors, portals, the level mesh, renderers) are reached through their services
// where they run.
#include "simulation/maploading/maploader.h"

#include <cmath>

#include "simulation/records/actor.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/utility/systemclock.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/records/fragglescriptservice.h"
#include "simulation/records/dthinker.h"
#include "simulation/records/levelmeshservice.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/maploading/nodebuild/nodebuild.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/maploading/xlat.h"

CVAR(Bool, gennodes, false, 0, "build every map's nodes instead of reading its node lumps");

namespace
{
	// Editor-number specials of the polyobject things: the anchor, then three kinds of start spot.
	constexpr int SpecialPolyAnchor = 11;
	constexpr int SpecialPolySpawnHurt = 14;
} // namespace

void MapLoader::LoadLevel(FOpenedMap &map, const char *lumpname, int position)
{
	// The level mesh's updater stays the null updater until the end: the loaders' many texture
	// and plane notifications then cost nothing, and the mesh of the level before hears nothing.
	ResetLevelMeshUpdater();

	for (int i = 0; i < 3; i++)
	{
		Level->lightmapSunColor[i] = gameinfo.defaultSunColor[i];
		Level->lightmapSunDirection[i] = gameinfo.defaultSunDirection[i];
	}
	Level->lightmapSampleDistance = uint16_t(gameinfo.defaultLightmapSampleDistance);
	Level->lightmapsEnabled = gameinfo.forceEnableLightmaps;

	if (map.HasBehavior)
	{
		// Hexen format: the BEHAVIOR lump is the level's own ACS module.
		Level->maptype = MAPTYPE_HEXEN;
		const FileData behavior = map.Read(MAPLUMP_BEHAVIOR);
		LevelScriptService->LoadModules(Level, behavior.bytes(), behavior.size(), map.lumpnum);
	}
	else
	{
		// Libraries reach every map, the Doom-format ones too.
		LevelScriptService->LoadModules(Level, nullptr, 0, map.lumpnum);
		const char *translator = LineTranslatorName(Level->info);
		if (translator != nullptr && *translator != 0) Level->translator = LoadLineTranslator(translator);
		Level->maptype = MAPTYPE_DOOM;
	}
	if (map.isText) Level->maptype = MAPTYPE_UDMF;
	// Before the lines are translated: a map with scripts may exchange two line types.
	FragglescriptService->LoadLevelScript(Level, map.lumpnum);

	ForceNodeBuild = gennodes != nullptr && *gennodes;
	const FName checksumName = CheckCompatibility(map);
	if (Level->ForcedMapFixFlags & MAPFIX_REBUILDNODES) ForceNodeBuild = true;
	LoadConversations(map, lumpname);

	// MAPINFO's lax monster activation only counts for Hexen maps unless MAPINFO asked for it;
	// Doom-format switches flip even when their tag finds no sector, as the original game did.
	if (!(map.HasBehavior && !map.isText) && !(Level->flags2 & LEVEL2_LAXACTIVATIONMAPINFO))
	{
		Level->flags2 &= ~LEVEL2_LAXMONSTERACTIVATION;
	}
	if (!map.HasBehavior && !map.isText) Level->flags2 |= LEVEL2_DUMMYSWITCHES;

	MissingTextureTracker missingTextures;

	if (map.isText)
	{
		ParseTextMap(&map, missingTextures);
	}
	else
	{
		LoadVertexes(&map);
		LoadSectors(&map, missingTextures);
		if (map.HasBehavior)
			LoadHexenLineDefs(&map);
		else
			LoadLineDefs(&map);
		LoadSideDefs(&map, missingTextures);
		FinishLoadingLineDefs();
		if (map.HasBehavior)
			LoadHexenThings(&map);
		else
			LoadThings(&map);
	}

	SetElementIndexes();
	RunLevelPostProcessors(checksumName);
	if (RebuildNodesRequested) ForceNodeBuild = true;

	LoopSidedefs(true);
	ReportMissingTextures(missingTextures);

	// The BSP: stock, extended, compressed or GL nodes, else the node builder.
	bool loadedNodes = false;
	// Nodes the renderer could not use as they were: the side loops run again late.
	bool redoSideLoops = false;
	if (!ForceNodeBuild)
	{
		uint32_t id = 0;
		if (FileReader *fr =
		        ExtendedNodeSignature(map, map.HasData(MAPLUMP_NODES) ? MAPLUMP_NODES : MAPLUMP_SSECTORS, id))
		{
			loadedNodes = LoadExtendedNodes(*fr, id);
		}
		else if (!map.isText &&
		         (map.HasData(MAPLUMP_SEGS) || map.HasData(MAPLUMP_SSECTORS) || map.HasData(MAPLUMP_NODES)))
		{
			const bool wide = map.HasData(MAPLUMP_NODES) && NodesLumpIsWide(map.Reader(MAPLUMP_NODES));
			loadedNodes = LoadSubsectors(&map, wide) && LoadNodes(&map, wide) && LoadSegs(&map, wide);
		}
	}
	if (!loadedNodes && !ForceNodeBuild)
	{
		loadedNodes = LoadGLNodes(&map) && !ForceNodeBuild;
		if (loadedNodes) redoSideLoops = true;
	}
	if (!loadedNodes) ForceNodeBuild = true;

	for (unsigned i = 0; i < Level->sides.Size(); i++)
		Level->sides[i].sidenum = int32_t(i);
	TDynArray<int> oldVertexTable;
	if (ForceNodeBuild)
	{
		oldVertexTable = BuildNodes();
		redoSideLoops = true;
	}
	else
	{
		FixSameSectorSegSides();
	}
	if (PrepareRenderNodes(&map, ForceNodeBuild, ForceNodeBuild ? buildTime : 0)) redoSideLoops = true;
	// Vertex heights name map vertices by number, whichever step replaced the vertex array.
	if (oldVertexTable.Size() == 0) oldVertexTable = std::move(vertexRenumbering);

	Level->gameHeadNode = Level->gameNodes.Size() > 0 ? &Level->gameNodes.Last()
	                      : Level->nodes.Size() > 0   ? &Level->nodes.Last()
	                                                  : nullptr;

	LoadBlockMap(map);
	LoadReject(map, false);
	P_GroupLines(false);
	FloodZones();
	AssignRenderSectors();

	LinkUnpairedMinisegs();
	FillHoles();
	// The walk trees copy the nodes' subsector pointers, which the holes' new subsectors move.
	Level->BuildWalkNodes();

	SetElementIndexes();

	for (auto &corpse : Level->corpseQueue)
	{
		corpse = nullptr;
	}
	Level->corpseQueueSlot = 0;
	Level->CorpseQueue.Clear();

	Level->CreateSections();
	{
		MapThing *things = mapThings.Size() ? mapThings.Data() : nullptr;
		SetSlopes(things, things + mapThings.Size(), oldVertexTable.Size() ? oldVertexTable.Data() : nullptr);
	}
	CopySlopes();
	Spawn3DFloors();

	SpawnThings(position);
	if (!map.HasBehavior && !map.isText) FixTeleportDestinations();

	for (auto &sec : Level->sectors)
	{
		if (sec.floorplane.isSlope()) sec.reflect[SECTOR_FLOOR] = 0;
		if (sec.ceilingplane.isSlope()) sec.reflect[SECTOR_CEILING] = 0;
		// Planes built crossed (deep water and similar tricks) are known before any of them moves.
		sec.CheckOverlap();
	}
	// Every side facing a sector of the line lists takes the sector's colours. The line lists hold
	// each line under its front and its back sector, so walking the lines in order marks the same
	// sides without chasing every sector's list across the whole line array.
	for (Line &line : Level->lines)
	{
		if (line.frontsector != nullptr && line.sidedef[0] != nullptr)
			line.sidedef[0]->Flags |= WALLF_EXTCOLOR;
		if (line.backsector != nullptr && line.sidedef[1] != nullptr)
			line.sidedef[1]->Flags |= WALLF_EXTCOLOR;
	}

	for (auto &node : Level->nodes)
	{
		const double dx = node.dx / 65536., dy = node.dy / 65536.;
		node.len = float(sqrt(dx * dx + dy * dy));
	}

	InitRenderInfo();

	if (redoSideLoops) LoopSidedefs(false);
	SpawnPolyobjects();
	Level->InitHealthGroups();

	InitLevelMesh(&map);

	for (auto &sub : Level->subsectors)
	{
		sub.bbox[BOXTOP] = sub.bbox[BOXRIGHT] = -GEOMETRY_BOX_EMPTY;
		sub.bbox[BOXBOTTOM] = sub.bbox[BOXLEFT] = GEOMETRY_BOX_EMPTY;
		for (uint32_t i = 0; i < sub.numlines; i++)
		{
			const Seg &seg = sub.firstline[i];
			if (seg.v1 == nullptr || seg.v2 == nullptr) continue;
			sub.AddToBox(seg.v1->p);
			sub.AddToBox(seg.v2->p);
		}
	}
}

void MapLoader::SetElementIndexes()
{
	for (unsigned i = 0; i < Level->vertexes.Size(); i++)
		Level->vertexes[i].index = int32_t(i);
	for (unsigned i = 0; i < Level->lines.Size(); i++)
		Level->lines[i].linenum = int32_t(i);
	for (unsigned i = 0; i < Level->sides.Size(); i++)
		Level->sides[i].sidenum = int32_t(i);
	for (unsigned i = 0; i < Level->segs.Size(); i++)
		Level->segs[i].segnum = int32_t(i);
	for (unsigned i = 0; i < Level->subsectors.Size(); i++)
		Level->subsectors[i].subsectornum = int32_t(i);
	for (unsigned i = 0; i < Level->nodes.Size(); i++)
		Level->nodes[i].nodenum = int32_t(i);
}

TDynArray<int> MapLoader::BuildNodes()
{
	for (auto &line : Level->lines)
		line.UpdateDeltaAndBox();
	const uint64_t start = I_ClockMilliseconds();
	TDynArray<FPolySpot> spots, anchors;
	GetPolySpots(spots, anchors);

	FNodeBuilderInput input;
	input.Vertices = Level->vertexes.Data();
	input.NumVertices = int(Level->vertexes.Size());
	input.Sides = Level->sides.Data();
	input.NumSides = int(Level->sides.Size());
	input.Lines = Level->lines.Data();
	input.NumLines = int(Level->lines.Size());
	input.ComputeBounds();

	FNodeBuilder builder(input, spots, anchors, true);
	builder.ExtractLevel(Level);
	const uint64_t elapsed = I_ClockMilliseconds() - start;
	DebugPrintf(3, "BSP generation took %.3f sec (%d segs)\n", double(elapsed) * 0.001,
	            int(Level->segs.Size()));
	buildTime = int(elapsed);
	return builder.TakeVertexRemap();
}

FileReader *MapLoader::ExtendedNodeSignature(FOpenedMap &map, int slot, uint32_t &id)
{
	static const struct
	{
		const char *Name;
		int Slot;
	} Signatures[] = {{"XNOD", MAPLUMP_NODES},    {"ZNOD", MAPLUMP_NODES},    {"XGLN", MAPLUMP_SSECTORS},
	                  {"ZGLN", MAPLUMP_SSECTORS}, {"XGL2", MAPLUMP_SSECTORS}, {"ZGL2", MAPLUMP_SSECTORS},
	                  {"XGL3", MAPLUMP_SSECTORS}, {"ZGL3", MAPLUMP_SSECTORS}};
	if (!map.HasData(slot)) return nullptr;
	FileReader &fr = map.Reader(slot);
	char signature[4];
	fr.Seek(0, 0);
	if (fr.Read(signature, 4) != 4) return nullptr;
	for (const auto &known : Signatures)
	{
		if (known.Slot != slot || memcmp(signature, known.Name, 4) != 0) continue;
		id = uint8_t(signature[0]) | uint8_t(signature[1]) << 8 | uint8_t(signature[2]) << 16 |
		     uint32_t(uint8_t(signature[3])) << 24;
		return &fr;
	}
	return nullptr;
}

void MapLoader::FixSameSectorSegSides()
{
	// A line with the same sector on both faces: its loaded segs may name either side, so take
	// the one whose start the seg is nearer to.
	for (auto &seg : Level->segs)
	{
		Line *line = seg.linedef;
		if (line == nullptr || line->sidedef[1] == nullptr || line->frontsector != line->backsector) continue;
		const DVector2 start = seg.v1->p - line->v1->p, end = seg.v2->p - line->v1->p;
		seg.sidedef = start.LengthSquared() > end.LengthSquared() ? line->sidedef[1] : line->sidedef[0];
	}
}

void MapLoader::GetPolySpots(TDynArray<FPolySpot> &spots, TDynArray<FPolySpot> &anchors)
{
	for (const MapThing &thing : mapThings)
	{
		if (thing.info == nullptr) continue;
		const int special = thing.info->Special;
		if (special < SpecialPolyAnchor || special > SpecialPolySpawnHurt) continue;
		const FPolySpot spot{int16_t(thing.angle), fixed_t(thing.pos.X * 65536),
		                     fixed_t(thing.pos.Y * 65536)};
		(special == SpecialPolyAnchor ? anchors : spots).Push(spot);
	}
}

void MapLoader::SpawnThings(int position)
{
	TDynArray<AActor *> spawned;
	MapThingService->SpawnThingsListed(Level, mapThings, position, spawned);
	for (unsigned i = 0; i < spawned.Size(); i++)
	{
		if (spawned[i] == nullptr || spawned[i]->IsDestroyed()) continue;
		if (const int32_t *first = thingUserDataIndex.CheckKey(i)) SetThingUserVariables(spawned[i], *first);
	}
}

// A Doom teleport line of tag 0 sends things to a spot in an untagged sector. Such spots take
// thing ID 1 and the untagged teleport lines aim at it, since tag 0 names no sector.
void MapLoader::FixTeleportDestinations()
{
	constexpr int SpecialTeleport = 70, SpecialTeleportNoFog = 71, SpecialZombieChanger = 39;
	PClassInfo *destClass = PClassInfo::FindClass("TeleportDest");
	if (destClass == nullptr) return;
	bool renumbered = false;
	FThinkerIterator it(Level, destClass);
	while (DThinker *thinker = it.Next())
	{
		auto *spot = static_cast<AActor *>(thinker);
		if (spot->CurSector == nullptr || Level->tags.SectorHasTags(spot->CurSector)) continue;
		spot->ChangeTid(1);
		renumbered = true;
	}
	if (!renumbered) return;
	for (Line &line : Level->lines)
	{
		const bool thingTeleport =
		    (line.special == SpecialTeleport || line.special == SpecialZombieChanger) && line.args[1] == 0;
		if (thingTeleport || (line.special == SpecialTeleportNoFog && line.args[2] == 0)) line.args[0] = 1;
	}
}
