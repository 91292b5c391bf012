// The invariants the renderers rely on in a level's sections and render information, checked
// by the tests that run the steps after the nodes on whole maps.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "simulation/records/levellocals.h"

namespace sectiontest
{

	// Walks a level whose sections and render information are already built and reports each
	// broken link under the map's name. CheckSections follows the table from sectors to sections
	// to edges, subsectors and sides, then comes back from the subsectors; CheckRenderInfo does
	// the like for segs, subsectors and vertices. Both add up the entries they visit and compare
	// the sum with the size of the whole, so a lost entry shifts a total. A failed ASSERT leaves
	// only the function it stands in, and the caller goes on.
	inline void CheckSections(FLevelLocals &level, const std::string &map)
	{
		const FSectionTable &table = level.sections;
		ASSERT_GT(table.allSections.Size(), 0u) << map;
		uint32_t edges = 0, sectionsOfSectors = 0;
		for (unsigned i = 0; i < level.sectors.Size(); i++)
		{
			const int first = table.firstSectionOfSector[i], count = table.sectionCountOfSector[i];
			sectionsOfSectors += uint32_t(count);
			for (int k = 0; k < count; k++)
				EXPECT_EQ(table.allSections[unsigned(first + k)].sector, &level.sectors[i]) << map;
		}
		EXPECT_EQ(sectionsOfSectors, table.allSections.Size()) << map;
		for (const FLevelSection &section : table.allSections)
		{
			// Sections own consecutive runs of allEdges in table order, so the running sum gives
			// each first edge: after sections of 8 and 4 edges the third starts at index 12.
			ASSERT_EQ(section.edges, table.allEdges.Data() + edges) << map;
			edges += section.edgeCount;
			for (uint32_t k = 0; k < section.edgeCount; k++)
			{
				const FSectionEdge &edge = section.edges[k];
				EXPECT_EQ(edge.section, &section) << map;
				if (edge.partner != nullptr)
				{
					EXPECT_EQ(edge.partner->partner, &edge) << map;
					// Partners run in opposite directions. Positions are compared, not vertex
					// pointers, so two vertices at one place still match.
					EXPECT_EQ(edge.partner->start->p, edge.end->p) << map;
				}
			}
			for (uint32_t k = 0; k < section.subsectorCount; k++)
				EXPECT_EQ(section.subsectors[k]->section, &section) << map;
			for (uint32_t k = 0; k < section.sideCount; k++)
				EXPECT_EQ(section.sides[k]->linedef->frontsector, section.sides[k]->linedef->backsector)
				    << map;
		}
		EXPECT_EQ(edges, table.allEdges.Size()) << map;
		for (const Subsector &sub : level.subsectors)
		{
			ASSERT_NE(sub.section, nullptr) << map;
			EXPECT_EQ(sub.section->sector, sub.render_sector) << map << " subsector " << sub.subsectornum;
		}
	}

	inline void CheckRenderInfo(FLevelLocals &level, const std::string &map)
	{
		int sided = 0, placed = 0;
		for (const Seg &seg : level.segs)
			sided += seg.sidedef != nullptr;
		for (const Side &side : level.sides)
		{
			placed += side.sideSegCount;
			for (int k = 0; k < side.sideSegCount; k++)
			{
				EXPECT_EQ(side.sideSegs[k]->sidedef, &side) << map;
				if (k > 0)
				{
					// The slack lets segs that all but coincide swap order through rounding.
					EXPECT_GE(side.sideSegs[k]->sidefrac + 1.f / 131072, side.sideSegs[k - 1]->sidefrac)
					    << map;
				}
			}
		}
		EXPECT_EQ(sided, placed) << map;
		int rendered = 0;
		for (const Sector &sector : level.sectors)
		{
			rendered += sector.renderSubsectorCount;
			for (int k = 0; k < sector.renderSubsectorCount; k++)
				EXPECT_EQ(sector.renderSubsectors[k]->render_sector, &sector) << map;
		}
		EXPECT_EQ(rendered, int(level.subsectors.Size())) << map;
		EXPECT_GE(level.mapSectionCount, 1) << map;
		for (const Subsector &sub : level.subsectors)
		{
			// Numbering starts at 1, so a subsector left at 0 fails.
			EXPECT_GE(sub.mapsection, 1) << map;
			EXPECT_LE(sub.mapsection, level.mapSectionCount) << map;
		}
		for (const Vertex &v : level.vertexes)
			EXPECT_TRUE(v.sectorCount == 0 || v.sectorCount >= 2) << map;
	}

} // namespace sectiontest
