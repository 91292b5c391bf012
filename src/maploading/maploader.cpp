// The load driver: MapLoader::LoadLevel runs every loader of this folder in its fixed order, with
// the branches between map formats and node sources. The steps of subsystems that do not exist
// yet (scripts, things, 3D floors, portals, the level mesh, renderers) are marked where they run.
#include "maploader.h"

#include <cmath>

#include "levelinfo.h"
#include "gameinfo.h"
#include "mapdata.h"

void MapLoader::LoadLevel(FOpenedMap &map, const char *lumpname, int position)
{
	(void)lumpname;

	// The level mesh's updater stays the null updater until the end: the loaders' many texture
	// and plane notifications then cost nothing. (No level mesh exists yet.)

	Level->lightmapSunColor[0] = Level->lightmapSunColor[1] = Level->lightmapSunColor[2] = 1.f;
	Level->lightmapSunDirection[0] = 0.45f;
	Level->lightmapSunDirection[1] = 0.3f;
	Level->lightmapSunDirection[2] = 0.9f;
	Level->lightmapSampleDistance = 8;
	Level->lightmapsEnabled = false;

	if (map.HasBehavior)
	{
		// Hexen format: the BEHAVIOR lump becomes the level's ACS module once level scripts exist.
		Level->maptype = MAPTYPE_HEXEN;
	}
	else
	{
		Level->maptype = MAPTYPE_DOOM;
	}
	if (map.isText) Level->maptype = MAPTYPE_UDMF;

	// Geometry and things.
	if (map.isText)
	{
		// The text map reader.
	}
	else
	{
		// The binary lumps.
	}

	SetElementIndexes();

	// The BSP: stock, extended, compressed or GL nodes, else the node builder.

	Level->gameHeadNode = Level->gameNodes.Size() > 0 ? &Level->gameNodes.Last()
	                      : Level->nodes.Size() > 0   ? &Level->nodes.Last()
	                                                  : nullptr;

	SetElementIndexes();

	for (auto &corpse : Level->corpseQueue)
	{
		corpse = nullptr;
	}
	Level->corpseQueueSlot = 0;

	SpawnThings(position);
	if (!map.HasBehavior && !map.isText) FixTeleportDestinations();

	for (auto &sec : Level->sectors)
	{
		if (sec.floorplane.isSlope()) sec.reflect[SECTOR_FLOOR] = 0;
		if (sec.ceilingplane.isSlope()) sec.reflect[SECTOR_CEILING] = 0;
		for (int i = 0; i < sec.linecount; i++)
		{
			Line *line = sec.Lines[i];
			if (line->frontsector == &sec && line->sidedef[0] != nullptr)
				line->sidedef[0]->Flags |= WALLF_EXTCOLOR;
			if (line->backsector == &sec && line->sidedef[1] != nullptr)
				line->sidedef[1]->Flags |= WALLF_EXTCOLOR;
		}
	}

	for (auto &node : Level->nodes)
	{
		const double dx = node.dx / 65536., dy = node.dy / 65536.;
		node.len = float(sqrt(dx * dx + dy * dy));
	}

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

void MapLoader::SpawnThings(int position)
{
	(void)position;
}

void MapLoader::FixTeleportDestinations() {}
