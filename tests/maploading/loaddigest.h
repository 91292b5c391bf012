// A digest of what the load driver derives after the nodes: side loops, map sections, sections,
// side segs, render subsectors, vertex sectors and transparent doors. Every pointer enters as the
// index of what it points at, so two loads agree exactly when they derived the same level. A
// recorded digest catches change, not correctness: it holds whatever the driver derived when it
// was taken.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <type_traits>

#include "simulation/records/levellocals.h"
#include "framework/utility/md5.h"

namespace loaddigest
{
	class FDigest
	{
	public:
		template <class T> void Add(const T &value)
		{
			static_assert(std::is_trivially_copyable_v<T>);
			Context.Update(reinterpret_cast<const uint8_t *>(&value), sizeof(value));
		}
		template <class T> void AddIndex(const T *element, const TDynArray<T> &array)
		{
			Add(element != nullptr ? int64_t(element - array.Data()) : int64_t(-1));
		}
		std::string Hex()
		{
			uint8_t digest[16];
			Context.Final(digest);
			char hex[33];
			for (int i = 0; i < 16; i++)
				snprintf(hex + 2 * i, 3, "%02x", digest[i]);
			return hex;
		}

	private:
		MD5Context Context;
	};

	inline std::string DerivedLevelDigest(const FLevelLocals &level)
	{
		FDigest d;
		const FSectionTable &table = level.sections;
		d.Add(level.mapSectionCount);
		for (const Side &side : level.sides)
		{
			d.Add(side.LeftNeighbour);
			d.Add(side.RightNeighbour);
			d.Add(side.sideSegCount);
			for (int i = 0; i < side.sideSegCount; i++)
				d.AddIndex<Seg>(side.sideSegs[i], level.segs);
		}
		for (const Seg &seg : level.segs)
		{
			d.AddIndex<Vertex>(seg.v1, level.vertexes);
			d.AddIndex<Vertex>(seg.v2, level.vertexes);
			d.AddIndex<Side>(seg.sidedef, level.sides);
			d.AddIndex<Seg>(seg.PartnerSeg, level.segs);
			d.AddIndex<Subsector>(seg.subsector, level.subsectors);
			d.Add(seg.sidefrac);
		}
		for (const Subsector &sub : level.subsectors)
		{
			// In the 16 bits the digests were recorded with: the numbers of real maps fit.
			d.Add(int16_t(sub.mapsection));
			d.Add(sub.hackFlags);
			d.AddIndex<Sector>(sub.sector, level.sectors);
			d.AddIndex<Sector>(sub.render_sector, level.sectors);
			d.AddIndex<FLevelSection>(sub.section, table.allSections);
		}
		for (const FLevelSection &section : table.allSections)
		{
			d.AddIndex<Sector>(section.sector, level.sectors);
			d.Add(section.mapsection);
			for (double bound : section.bounds)
				d.Add(bound);
			d.Add(section.edgeCount);
			for (uint32_t i = 0; i < section.edgeCount; i++)
			{
				const FSectionEdge &edge = section.edges[i];
				d.AddIndex<Vertex>(edge.start, level.vertexes);
				d.AddIndex<Vertex>(edge.end, level.vertexes);
				d.AddIndex<Side>(edge.side, level.sides);
				d.AddIndex<FSectionEdge>(edge.partner, table.allEdges);
			}
			d.Add(section.sideCount);
			for (uint32_t i = 0; i < section.sideCount; i++)
				d.AddIndex<Side>(section.sides[i], level.sides);
			d.Add(section.subsectorCount);
			for (uint32_t i = 0; i < section.subsectorCount; i++)
				d.AddIndex<Subsector>(section.subsectors[i], level.subsectors);
		}
		for (int32_t index : table.sectorSectionIndexes)
			d.Add(index);
		for (const Sector &sector : level.sectors)
		{
			d.Add(sector.renderSubsectorCount);
			for (int i = 0; i < sector.renderSubsectorCount; i++)
				d.AddIndex<Subsector>(sector.renderSubsectors[i], level.subsectors);
			d.Add(sector.transparentDoor);
			d.AddIndex<Sector>(sector.heightsec, level.sectors);
		}
		for (const Vertex &vertex : level.vertexes)
		{
			d.Add(vertex.sectorCount);
			for (int i = 0; i < vertex.sectorCount; i++)
				d.AddIndex<Sector>(vertex.sectorList[i], level.sectors);
		}
		return d.Hex();
	}
} // namespace loaddigest
