// The Freedoom maps with the nodes they ship: a reader of a WAD's Doom-format map lumps (lines,
// sides, vertices, sectors and the classic SEGS, SSECTORS and NODES) that fills a level the way
// the loaders do, for the steps that run after the nodes exist.
#pragma once

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "simulation/records/levellocals.h"

namespace sectiontest
{

	// Holds a whole WAD in memory and answers every query from that one buffer. The constructor
	// indexes the lumps and map names, and Load then turns one map's lumps into level records.
	// Load's order matters: each step stores pointers into arrays that earlier steps have already
	// sized, from vertices and sectors through sides, lines and segs to subsectors and nodes. The
	// addresses MapLump returns point into the same buffer, so they last no longer than this
	// object.
	class WadMaps
	{
	public:
		explicit WadMaps(const std::string &path)
		{
			// One read: the whole-process timings of the node builder go through here.
			std::ifstream file(path, std::ios::binary | std::ios::ate);
			if (!file) return;
			// Opening with ate leaves the position at the end, so tellg gives the file size; the
			// read needs the seek back to 0.
			Data.resize(size_t(file.tellg()));
			file.seekg(0);
			file.read(reinterpret_cast<char *>(Data.data()), std::streamsize(Data.size()));
			// A file too short for the 12-byte header leaves Lumps empty, as one that fails to
			// open does, and IsOpen then returns false.
			if (Data.size() < 12) return;
			const int32_t count = Read32(4), dir = Read32(8);
			for (int32_t i = 0; i < count; i++)
			{
				// Directory entries take 16 bytes: offset, size, then the name at byte 8. With dir
				// at 1000, entry 2 starts at 1032.
				const size_t at = size_t(dir) + size_t(i) * 16;
				// The ninth byte stays zero, so a name that fills all eight bytes is still
				// terminated.
				char name[9] = {};
				memcpy(name, &Data[at + 8], 8);
				Lumps.push_back({name, Read32(at), Read32(at + 4)});
			}
			// A map is known by the THINGS lump right after its marker, whatever the marker is
			// called.
			for (size_t i = 0; i + 1 < Lumps.size(); i++)
			{
				if (Lumps[i + 1].name == "THINGS") Maps.push_back(Lumps[i].name);
			}
		}

		bool IsOpen() const { return !Lumps.empty(); }

		// One lump of a map (its address and size), or null and 0 when the map lacks it.
		std::pair<const uint8_t *, size_t> MapLump(const std::string &map, const char *name) const
		{
			size_t first = 0;
			while (first < Lumps.size() && Lumps[first].name != map)
				first++;
			// Looks at no more than the 11 lumps after the marker, so a lump this map lacks is not
			// taken from a map further on. For an unknown map first equals Lumps.size() and the
			// loop does not run.
			for (size_t i = first + 1; i < first + 12 && i < Lumps.size(); i++)
			{
				if (Lumps[i].name == name) return {&Data[size_t(Lumps[i].offset)], size_t(Lumps[i].size)};
			}
			return {nullptr, 0};
		}
		const std::vector<std::string> &MapNames() const { return Maps; }

		// Fills the level from the map's lumps; segs of both sides of a line that run between the
		// same two vertices become partners, as far as the classic nodes have them.
		void Load(const std::string &map, FLevelLocals &level) const
		{
			auto lump = [&](const char *name) { return MapLump(map, name); };
			level.MapName = map.c_str();
			level.maptype = MAPTYPE_DOOM;

			auto [vdata, vsize] = lump("VERTEXES");
			// A lump that is absent has size 0, so its array becomes empty and its loop is
			// skipped; the later lumps work the same way.
			level.vertexes.Resize(unsigned(vsize / 4));
			for (unsigned i = 0; i < level.vertexes.Size(); i++)
			{
				level.vertexes[i].set(S16(vdata + i * 4), S16(vdata + i * 4 + 2));
				level.vertexes[i].index = int(i);
			}

			auto [sdata, ssize] = lump("SECTORS");
			level.sectors.Resize(unsigned(ssize / 26));
			// Sized before the loop because each sector keeps the address of its element.
			level.sectorExtras.Resize(level.sectors.Size());
			for (unsigned i = 0; i < level.sectors.Size(); i++)
			{
				const uint8_t *p = sdata + i * 26;
				Sector &s = level.sectors[i];
				s.sectornum = int(i);
				s.Level = &level;
				s.e = &level.sectorExtras[i];
				s.floorplane.SetAtHeight(S16(p), 0);
				s.ceilingplane.SetAtHeight(S16(p + 2), 1);
				s.SetPlaneTexZ(SECTOR_FLOOR, S16(p));
				s.SetPlaneTexZ(SECTOR_CEILING, S16(p + 2));
				s.SetTexture(SECTOR_FLOOR, FTexHandle(TextureNumber(p + 4)));
				s.SetTexture(SECTOR_CEILING, FTexHandle(TextureNumber(p + 12)));
				s.lightlevel = S16(p + 20);
			}

			auto [sidata, sisize] = lump("SIDEDEFS");
			level.sides.Resize(unsigned(sisize / 30));
			for (unsigned i = 0; i < level.sides.Size(); i++)
			{
				const uint8_t *p = sidata + i * 30;
				Side &side = level.sides[i];
				side.sidenum = int(i);
				// Walls record only whether a texture is there: a name starting with '-' gives 0,
				// any other gives 1, so two different wall textures compare equal here.
				side.SetTexture(SIDE_TOP, FTexHandle(p[4] == '-' ? 0 : 1));
				side.SetTexture(SIDE_BOTTOM, FTexHandle(p[12] == '-' ? 0 : 1));
				side.SetTexture(SIDE_MID, FTexHandle(p[20] == '-' ? 0 : 1));
				side.sector = &level.sectors[U16(p + 28)];
			}

			auto [ldata, lsize] = lump("LINEDEFS");
			level.lines.Resize(unsigned(lsize / 14));
			std::vector<std::vector<int>> linesOfSector(level.sectors.Size());
			for (unsigned i = 0; i < level.lines.Size(); i++)
			{
				const uint8_t *p = ldata + i * 14;
				Line &line = level.lines[i];
				line.linenum = int(i);
				line.v1 = &level.vertexes[U16(p)];
				line.v2 = &level.vertexes[U16(p + 2)];
				line.flags = U16(p + 4);
				line.UpdateDeltaAndBox();
				for (int k = 0; k < 2; k++)
				{
					const uint16_t sidenum = U16(p + 10 + k * 2);
					// 0xffff marks a side the line does not have.
					if (sidenum == 0xffff) continue;
					line.sidedef[k] = &level.sides[sidenum];
					line.sidedef[k]->linedef = &line;
				}
				line.frontsector = line.sidedef[0] != nullptr ? line.sidedef[0]->sector : nullptr;
				line.backsector = line.sidedef[1] != nullptr ? line.sidedef[1]->sector : nullptr;
				if (line.frontsector != nullptr) linesOfSector[line.frontsector->sectornum].push_back(int(i));
				// A line with the same sector on both sides is listed once for it.
				if (line.backsector != nullptr && line.backsector != line.frontsector)
					linesOfSector[line.backsector->sectornum].push_back(int(i));
			}
			size_t refs = 0;
			for (const auto &list : linesOfSector)
				refs += list.size();
			// The full size is set before any address is taken, since growing the buffer could
			// move it. Lists of 4 and 3 lines give 7 entries, the second sector's starting at 4.
			level.sectorLineBuffer.Resize(unsigned(refs));
			size_t at = 0;
			for (unsigned i = 0; i < level.sectors.Size(); i++)
			{
				level.sectors[i].Lines = level.sectorLineBuffer.Data() + at;
				level.sectors[i].linecount = int(linesOfSector[i].size());
				for (int line : linesOfSector[i])
					level.sectorLineBuffer[unsigned(at++)] = &level.lines[unsigned(line)];
			}

			auto [gdata, gsize] = lump("SEGS");
			level.segs.Resize(unsigned(gsize / 12));
			std::map<std::pair<int, int>, int> segByEnds;
			for (unsigned i = 0; i < level.segs.Size(); i++)
			{
				const uint8_t *p = gdata + i * 12;
				Seg &seg = level.segs[i];
				seg.segnum = int(i);
				seg.v1 = &level.vertexes[U16(p)];
				seg.v2 = &level.vertexes[U16(p + 2)];
				Line &line = level.lines[U16(p + 6)];
				// Nonzero means the seg runs along the back of its line, so the front and back
				// sectors swap.
				const int side = U16(p + 8) != 0;
				seg.linedef = &line;
				seg.sidedef = line.sidedef[side];
				seg.frontsector = side ? line.backsector : line.frontsector;
				seg.backsector = side ? line.frontsector : line.backsector;
				// A later seg with the same two ends replaces the earlier one.
				segByEnds[{U16(p), U16(p + 2)}] = int(i);
			}
			for (unsigned i = 0; i < level.segs.Size(); i++)
			{
				Seg &seg = level.segs[i];
				// Overlapping lines give several segs between one pair of vertices: only the last of
				// each direction is paired, so that partners stay mutual.
				auto partner = segByEnds.find({seg.v2->index, seg.v1->index});
				// If segs 3 and 8 both run from vertex 5 to 6 and seg 11 from 6 to 5, the map
				// holds 8 for (5, 6). Two-sided segs 8 and 11 then name each other, and 3 gets no
				// partner.
				if (partner != segByEnds.end() && seg.backsector != nullptr &&
				    segByEnds[{seg.v1->index, seg.v2->index}] == int(i))
					seg.PartnerSeg = &level.segs[unsigned(partner->second)];
			}

			auto [bdata, bsize] = lump("SSECTORS");
			level.subsectors.Resize(unsigned(bsize / 4));
			for (unsigned i = 0; i < level.subsectors.Size(); i++)
			{
				Subsector &sub = level.subsectors[i];
				sub.subsectornum = int(i);
				sub.numlines = U16(bdata + i * 4);
				sub.firstline = &level.segs[U16(bdata + i * 4 + 2)];
				// The sector comes from the first seg alone; the subsector's segs lie
				// consecutively from there.
				sub.sector = sub.render_sector = sub.firstline->frontsector;
				for (uint32_t k = 0; k < sub.numlines; k++)
				{
					sub.firstline[k].subsector = &sub;
					sub.AddToBox(sub.firstline[k].v1->p);
					sub.AddToBox(sub.firstline[k].v2->p);
				}
			}

			auto [ndata, nsize] = lump("NODES");
			level.nodes.Resize(unsigned(nsize / 28));
			for (unsigned i = 0; i < level.nodes.Size(); i++)
			{
				const uint8_t *p = ndata + i * 28;
				BspNode &node = level.nodes[i];
				node.nodenum = int(i);
				// Whole map units become 16.16 fixed point: 64 is stored as 4194304, and even
				// -32768 still fits 32 bits.
				node.x = S16(p) * 65536;
				node.y = S16(p + 2) * 65536;
				node.dx = S16(p + 4) * 65536;
				node.dy = S16(p + 6) * 65536;
				for (int k = 0; k < 2; k++)
				{
					// The high bit tells the kinds apart: 0x8005 is subsector 5, 0x0005 is node 5.
					// A child node may still be unfilled, as only its address is taken.
					const uint16_t child = U16(p + 24 + k * 2);
					node.children[k] = (child & 0x8000)
					                       ? BspNode::FromSubsector(&level.subsectors[child & 0x7fff])
					                       : static_cast<void *>(&level.nodes[child]);
				}
			}
		}

		// The map things' positions.
		std::vector<std::pair<double, double>> ThingPositions(const std::string &map) const
		{
			std::vector<std::pair<double, double>> out;
			size_t first = 0;
			while (first < Lumps.size() && Lumps[first].name != map)
				first++;
			if (first + 1 >= Lumps.size() || Lumps[first + 1].name != "THINGS") return out;
			const uint8_t *p = &Data[size_t(Lumps[first + 1].offset)];
			// Records are 10 bytes and an incomplete last one is dropped: 25 bytes give two
			// positions.
			for (int32_t i = 0; i + 10 <= Lumps[first + 1].size; i += 10)
				out.push_back({S16(p + i), S16(p + i + 2)});
			return out;
		}

	private:
		struct LumpEntry
		{
			std::string name;
			int32_t offset, size;
		};
		std::vector<uint8_t> Data;
		std::vector<LumpEntry> Lumps;
		std::vector<std::string> Maps;

		int32_t Read32(size_t at) const
		{
			// Little-endian. The top byte is shifted as unsigned because a value of 0x80 or more
			// would not fit a signed int.
			return int32_t(Data[at] | (Data[at + 1] << 8) | (Data[at + 2] << 16) |
			               (uint32_t(Data[at + 3]) << 24));
		}
		// The same bytes ff ff read as -1 here and as 65535 through U16, which is why coordinates
		// use this one and indices the other.
		static int16_t S16(const uint8_t *p) { return int16_t(p[0] | (p[1] << 8)); }
		static uint16_t U16(const uint8_t *p) { return uint16_t(p[0] | (p[1] << 8)); }
		// Flats get a number of their own per name, so equal names compare equal.
		int TextureNumber(const uint8_t *name) const
		{
			std::string key(reinterpret_cast<const char *>(name),
			                strnlen(reinterpret_cast<const char *>(name), 8));
			// Numbers start at 1 in order of first sight, so no flat gets 0; a name seen before
			// keeps its number.
			auto [it, added] = FlatNumbers.try_emplace(key, int(FlatNumbers.size()) + 1);
			return it->second;
		}
		// Mutable because the const Load adds to it; the numbers carry over from one loaded map to
		// the next.
		mutable std::map<std::string, int> FlatNumbers;
	};

} // namespace sectiontest
