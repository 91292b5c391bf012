// The level's sections: each a connected area of one sector, drawn and lit as one polygon with
// holes. The section builder (sections.cpp) fills the table once per level after the nodes and
// their miniseg repairs exist; the renderers and the portal-area marking read it.
#pragma once

#include <cstdint>

#include "framework/utility/dynarray.h"

struct Vertex;
struct Side;
struct Sector;
struct Subsector;
struct FLevelSection;

// One boundary edge of a section.
struct FSectionEdge
{
	Vertex *start = nullptr, *end = nullptr;
	FSectionEdge *partner = nullptr; // the neighbouring section's edge along the same seg pair
	FLevelSection *section = nullptr;
	Side *side = nullptr; // null for an edge made from a miniseg
};

// Portal-area marks of a section.
enum ESectionFlags : int16_t
{
	SECTION_CEILINGPORTALAREA = 1,
	SECTION_FLOORPORTALAREA = 2,
};

struct FLevelSection
{
	// Slices of the table's arrays; a section's edges hold its loops one after another.
	FSectionEdge *edges = nullptr;
	uint32_t edgeCount = 0;
	Side **sides = nullptr; // sides of lines inside the section with its sector on both sides
	uint32_t sideCount = 0;
	Subsector **subsectors = nullptr;
	uint32_t subsectorCount = 0;
	Sector *sector = nullptr;
	void *rendererData = nullptr;           // the renderers' own; nothing here reads it
	double bounds[4] = {};                  // minx, miny, maxx, maxy of the edges' ends
	int32_t rendererIndex = -1;             // the renderers' own; nothing here reads it
	struct FLightNode *lighthead = nullptr; // the dynamic lights that reach the section
	int32_t validcount = 0;
	int16_t mapsection = 0;
	int16_t flags = 0;
};

struct FSectionTable
{
	TDynArray<FSectionEdge> allEdges;
	TDynArray<FLevelSection> allSections;
	TDynArray<Side *> allSides;
	TDynArray<Subsector *> allSubsectors;
	// 2 x sector count: first the index of each sector's first section, then each one's count.
	// A sector's sections are consecutive in allSections.
	TDynArray<int32_t> sectorSectionIndexes;
	int32_t *firstSectionOfSector = nullptr;
	int32_t *sectionCountOfSector = nullptr;

	void Clear()
	{
		allEdges.Clear();
		allSections.Clear();
		allSides.Clear();
		allSubsectors.Clear();
		sectorSectionIndexes.Clear();
		firstSectionOfSector = sectionCountOfSector = nullptr;
	}
	FLevelSection *SectionsOfSector(int sectornum, int &count)
	{
		count = sectionCountOfSector[sectornum];
		return count > 0 ? &allSections[firstSectionOfSector[sectornum]] : nullptr;
	}
};
