// Render information derived once per level from the nodes and the sections: side segs, render
// subsectors and hacks, map sections, vertex sectors and transparent doors.
#include "maploader.h"
#include "renderinfo.h"

void MapLoader::InitRenderInfo()
{
	PrepareSideSegs();
	PrepareSectorSubsectors();
	InitVertexSectors();
	MarkPortalAreas(Level);
}

void MapLoader::PrepareSideSegs() {}

void MapLoader::PrepareSectorSubsectors() {}

void MapLoader::InitVertexSectors() {}

void MapLoader::SpreadRenderHack(Subsector *) {}

void MapLoader::NumberMapSections() {}

void MapLoader::CheckTransparentDoor(Sector &) {}
