// Helpers for the node-builder tests and benchmarks: levels built from vertex and line lists, a
// minimal reader of a WAD's Doom-format map lumps (geometry and the stock nodes), the GL-node
// invariants, and point location through either tree.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "levellocals.h"
#include "nodebuild/nodebuild.h"

namespace nodebuildtest
{

	// The vertex numbers index the vertex list given to MakeLevel. A wall with nothing behind it
	// has back = -1 and so gets a single side.
	struct LineSpec
	{
		int v1, v2;
		int front, back; // sector numbers; -1 for no side
		int special = 0;
		int arg0 = 0;
	};

	// A level holding only what the builder reads.
	inline void MakeLevel(FLevelLocals &level, const std::vector<std::pair<double, double>> &verts,
	                      const std::vector<LineSpec> &lines, int numSectors)
	{
		// Each array reaches its final size before a pointer into it is taken, because lines and
		// sides hold raw pointers and a later resize could move the elements.
		level.vertexes.Resize(unsigned(verts.size()));
		for (unsigned i = 0; i < verts.size(); i++)
			level.vertexes[i].p = {verts[i].first, verts[i].second};
		level.sectors.Resize(unsigned(numSectors));
		for (int i = 0; i < numSectors; i++)
			level.sectors[unsigned(i)].sectornum = i;
		// One side per sector number that is not negative: a two-sided line and three one-sided
		// ones give 2 + 3 = 5 sides.
		unsigned numSides = 0;
		for (const LineSpec &l : lines)
			numSides += (l.front >= 0) + (l.back >= 0);
		level.sides.Resize(numSides);
		level.lines.Resize(unsigned(lines.size()));
		unsigned side = 0;
		for (unsigned i = 0; i < lines.size(); i++)
		{
			const LineSpec &spec = lines[i];
			Line &l = level.lines[i];
			l.linenum = int(i);
			l.v1 = &level.vertexes[unsigned(spec.v1)];
			l.v2 = &level.vertexes[unsigned(spec.v2)];
			l.special = spec.special;
			l.args[0] = spec.arg0;
			const int secs[2] = {spec.front, spec.back};
			for (int s = 0; s < 2; s++)
			{
				// Side numbers run in line order, front before back. A skipped side uses up no
				// number, which keeps this count in step with the total computed above.
				if (secs[s] < 0) continue;
				Side &sd = level.sides[side];
				sd.sidenum = int(side);
				sd.sector = &level.sectors[unsigned(secs[s])];
				sd.linedef = &l;
				l.sidedef[s] = &sd;
				side++;
			}
			l.frontsector = spec.front >= 0 ? &level.sectors[unsigned(spec.front)] : nullptr;
			l.backsector = spec.back >= 0 ? &level.sectors[unsigned(spec.back)] : nullptr;
		}
	}

	// The input borrows the level's own arrays, so the level must outlive it and must not be
	// resized while it is in use. The bounds come last, once the arrays and counts are set.
	inline FNodeBuilderInput MakeInput(FLevelLocals &level)
	{
		FNodeBuilderInput in;
		in.Vertices = level.vertexes.Data();
		in.NumVertices = int(level.vertexes.Size());
		in.Sides = level.sides.Data();
		in.NumSides = int(level.sides.Size());
		in.Lines = level.lines.Data();
		in.NumLines = int(level.lines.Size());
		in.ComputeBounds();
		return in;
	}

	// BuildNodes fills this by position, so the order of the fields must match its return
	// statement.
	struct BuildFigures
	{
		unsigned segs = 0, nodes = 0, leaves = 0, depth = 0;
	};

	// The driver's calling order for a full GL build.
	inline BuildFigures BuildNodes(FLevelLocals &level, const TDynArray<FPolySpot> &starts = {},
	                               const TDynArray<FPolySpot> &anchors = {})
	{
		FNodeBuilderInput in = MakeInput(level);
		FNodeBuilder builder(in, starts, anchors, true);
		builder.ExtractLevel(&level);
		// The seg count comes from the level and is read after extraction; the other figures come
		// from the builder itself.
		return {level.segs.Size(), builder.NumNodes(), builder.NumLeaves(), builder.TreeDepth()};
	}

	// The stock tree of a Doom-format map, as its lumps hold it.
	struct StockNodes
	{
		struct Node
		{
			double x, y, dx, dy;
			// With bit 0x8000 set, the low 15 bits are a subsector number; otherwise the value is
			// a node index. 0x8005 is subsector 5, 0x0005 is node 5.
			uint16_t children[2];
		};
		std::vector<Node> nodes;
		std::vector<int> subsectorSector; // sector of each subsector, from its first seg
		// Stays false when LoadStockNodes finds no stock tree it can read. Check it before calling
		// StockSectorAt, which needs at least one node.
		bool valid = false;
	};

	struct WadMap
	{
		std::vector<uint8_t> things, linedefs, sidedefs, vertexes, segs, ssectors, nodes, sectors;
	};

	// A file that cannot be opened gives an empty vector, which WadDirectory turns into an empty
	// directory.
	inline std::vector<uint8_t> ReadFileBytes(const std::string &path)
	{
		std::ifstream f(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
	}

	inline uint32_t Le32(const uint8_t *p)
	{
		// The top byte is widened to unsigned first, since as an int a value such as 0x80 shifted
		// by 24 would land in the sign bit.
		return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
	}
	inline int16_t Le16(const uint8_t *p)
	{
		// Signed, for coordinates: the bytes FF FF read as -1 here but as 65535 in LeU16, which
		// serves for indices and for the "no side" value.
		return int16_t(p[0] | (p[1] << 8));
	}
	inline uint16_t LeU16(const uint8_t *p)
	{
		return uint16_t(p[0] | (p[1] << 8));
	}

	struct WadLump
	{
		std::string name;
		uint32_t pos, size;
	};

	// The header holds the entry count at byte 4 and the directory offset at byte 8. Each 16-byte
	// entry is position, size and name. A directory cut short by the end of the file yields just
	// the entries that fit.
	inline std::vector<WadLump> WadDirectory(const std::vector<uint8_t> &wad)
	{
		std::vector<WadLump> dir;
		if (wad.size() < 12) return dir;
		uint32_t count = Le32(&wad[4]), offset = Le32(&wad[8]);
		for (uint32_t i = 0; i < count && offset + 16 * (i + 1) <= wad.size(); i++)
		{
			const uint8_t *e = &wad[offset + 16 * i];
			// An eight-letter name such as LINEDEFS fills its field with no terminator, so the
			// ninth zero byte ends the string.
			char name[9] = {};
			memcpy(name, e + 8, 8);
			dir.push_back({name, Le32(e), Le32(e + 4)});
		}
		return dir;
	}

	// The names of the maps in a WAD (a marker followed by THINGS).
	inline std::vector<std::string> WadMapNames(const std::vector<uint8_t> &wad)
	{
		std::vector<std::string> names;
		auto dir = WadDirectory(wad);
		// Written as i + 1 < size because size - 1 would wrap round for an empty directory.
		for (size_t i = 0; i + 1 < dir.size(); i++)
			if (dir[i + 1].name == "THINGS") names.push_back(dir[i].name);
		return names;
	}

	// Uses the first marker with this name and returns false if there is none. True means just
	// that the marker was found: a lump that is absent leaves its vector as it was.
	inline bool ReadWadMap(const std::vector<uint8_t> &wad, const std::string &mapName, WadMap &map)
	{
		auto dir = WadDirectory(wad);
		for (size_t i = 0; i < dir.size(); i++)
		{
			if (dir[i].name != mapName) continue;
			// The window is the eleven entries after the marker, enough for the ten standard
			// lumps. They are matched by name, so their order does not matter, and others such as
			// BLOCKMAP are dropped.
			for (size_t j = i + 1; j < dir.size() && j < i + 12; j++)
			{
				std::vector<uint8_t> bytes(wad.begin() + dir[j].pos, wad.begin() + dir[j].pos + dir[j].size);
				const std::string &n = dir[j].name;
				std::vector<uint8_t> *target = n == "THINGS"     ? &map.things
				                               : n == "LINEDEFS" ? &map.linedefs
				                               : n == "SIDEDEFS" ? &map.sidedefs
				                               : n == "VERTEXES" ? &map.vertexes
				                               : n == "SEGS"     ? &map.segs
				                               : n == "SSECTORS" ? &map.ssectors
				                               : n == "NODES"    ? &map.nodes
				                               : n == "SECTORS"  ? &map.sectors
				                                                 : nullptr;
				if (target != nullptr) *target = std::move(bytes);
			}
			return true;
		}
		return false;
	}

	// Fills the level's vertices, sectors, sides and lines from a Doom-format map.
	inline void LoadDoomMap(FLevelLocals &level, const WadMap &map)
	{
		// The divisors are the record sizes in bytes. Integer division ignores an incomplete last
		// record: 9 bytes of vertices count as 2.
		unsigned nv = unsigned(map.vertexes.size() / 4), nl = unsigned(map.linedefs.size() / 14);
		unsigned ns = unsigned(map.sidedefs.size() / 30), nsec = unsigned(map.sectors.size() / 26);
		level.vertexes.Resize(nv);
		for (unsigned i = 0; i < nv; i++)
			level.vertexes[i].p = {double(Le16(&map.vertexes[i * 4])),
			                       double(Le16(&map.vertexes[i * 4 + 2]))};
		level.sectors.Resize(nsec);
		for (unsigned i = 0; i < nsec; i++)
			level.sectors[i].sectornum = int(i);
		level.sides.Resize(ns);
		for (unsigned i = 0; i < ns; i++)
		{
			level.sides[i].sidenum = int(i);
			unsigned sec = LeU16(&map.sidedefs[i * 30 + 28]);
			// The sector number is the last field of the record; one that is out of range falls
			// back to sector 0.
			level.sides[i].sector = sec < nsec ? &level.sectors[sec] : &level.sectors[0];
		}
		level.lines.Resize(nl);
		for (unsigned i = 0; i < nl; i++)
		{
			const uint8_t *p = &map.linedefs[i * 14];
			Line &l = level.lines[i];
			l.linenum = int(i);
			// The modulo folds a bad vertex number back into range: with 100 vertices, 103 becomes
			// 3.
			l.v1 = &level.vertexes[LeU16(p) % nv];
			l.v2 = &level.vertexes[LeU16(p + 2) % nv];
			l.special = LeU16(p + 6);
			uint16_t s[2] = {LeU16(p + 10), LeU16(p + 12)};
			for (int k = 0; k < 2; k++)
			{
				// 0xffff marks a missing side, and a number past the last sidedef is treated the
				// same way. If several lines share a sidedef, its linedef ends up as the last of
				// them.
				if (s[k] != 0xffff && s[k] < ns)
				{
					l.sidedef[k] = &level.sides[s[k]];
					level.sides[s[k]].linedef = &l;
				}
			}
			l.frontsector = l.sidedef[0] ? l.sidedef[0]->sector : nullptr;
			l.backsector = l.sidedef[1] ? l.sidedef[1]->sector : nullptr;
		}
	}

	inline StockNodes LoadStockNodes(const WadMap &map)
	{
		StockNodes stock;
		size_t nn = map.nodes.size() / 28, nss = map.ssectors.size() / 4, nsegs = map.segs.size() / 12;
		// Nodes in the extended XNOD format have another layout, so they are turned down here and
		// valid stays false.
		if (nn == 0 || nss == 0 || nsegs == 0 || memcmp(map.nodes.data(), "XNOD", 4) == 0) return stock;
		for (size_t i = 0; i < nn; i++)
		{
			// Bytes 8 to 23 hold the two child bounding boxes, which point location does not need.
			const uint8_t *p = &map.nodes[i * 28];
			stock.nodes.push_back({double(Le16(p)),
			                       double(Le16(p + 2)),
			                       double(Le16(p + 4)),
			                       double(Le16(p + 6)),
			                       {LeU16(p + 24), LeU16(p + 26)}});
		}
		size_t nl = map.linedefs.size() / 14;
		for (size_t i = 0; i < nss; i++)
		{
			// The sector is found by following first seg, linedef, sidedef, sector. A link that is
			// out of range leaves -1, which is still pushed so that the index remains the
			// subsector number.
			uint16_t first = LeU16(&map.ssectors[i * 4 + 2]);
			int sector = -1;
			if (first < nsegs)
			{
				const uint8_t *seg = &map.segs[first * 12];
				uint16_t line = LeU16(seg + 6), side = LeU16(seg + 8);
				if (line < nl)
				{
					uint16_t sd = LeU16(&map.linedefs[line * 14 + 10 + (side ? 2 : 0)]);
					if (sd != 0xffff && sd * 30u + 30 <= map.sidedefs.size())
						sector = LeU16(&map.sidedefs[sd * 30 + 28]);
				}
			}
			stock.subsectorSector.push_back(sector);
		}
		stock.valid = true;
		return stock;
	}

	// Front (0) or back (1) of a partition, as the game's point location decides it.
	inline int PointOnSide(double x, double y, double nx, double ny, double ndx, double ndy)
	{
		// For a partition at the origin running east (1, 0), the point (0, -1) gives -1 >= 0, so
		// front, and (0, 1) gives back. A point exactly on the line counts as back, in both trees
		// alike.
		return (y - ny) * ndx >= (x - nx) * ndy ? 1 : 0;
	}

	inline int StockSectorAt(const StockNodes &stock, double x, double y)
	{
		// The root is the last node of the array; the walk goes down from there until a child is a
		// subsector.
		unsigned node = unsigned(stock.nodes.size() - 1);
		for (;;)
		{
			const StockNodes::Node &n = stock.nodes[node];
			uint16_t child = n.children[PointOnSide(x, y, n.x, n.y, n.dx, n.dy)];
			if (child & 0x8000)
			{
				unsigned ss = child & 0x7fff;
				return ss < stock.subsectorSector.size() ? stock.subsectorSector[ss] : -1;
			}
			node = child;
		}
	}

	inline const Subsector *BuiltSubsectorAt(const FLevelLocals &level, double x, double y)
	{
		// Without nodes there is no partition to test, so the first subsector is the answer.
		if (level.nodes.IsEmpty()) return &level.subsectors[0];
		const BspNode *node = &level.nodes.Last();
		for (;;)
		{
			// Built nodes store 16.16 fixed point, so 98304 stands for 1.5. The child must be
			// tested as a subsector before it is cast to a node, as the same pointer serves for
			// both.
			void *child = node->children[PointOnSide(x, y, node->x / 65536.0, node->y / 65536.0,
			                                         node->dx / 65536.0, node->dy / 65536.0)];
			if (BspNode::IsSubsector(child)) return BspNode::ToSubsector(child);
			node = static_cast<const BspNode *>(child);
		}
	}

	// The sector a built subsector lies in: that of its first seg with a side.
	inline int BuiltSubsectorSector(const Subsector &sub)
	{
		// Segs without a side run along partitions rather than lines and name no sector, so they
		// are passed over.
		for (uint32_t i = 0; i < sub.numlines; i++)
			if (sub.firstline[i].sidedef != nullptr) return sub.firstline[i].sidedef->sector->sectornum;
		return -1;
	}

	// Whether a point lies inside the subsector's closed ring, at least `margin` from every edge.
	inline bool InsideRing(const Subsector &sub, double x, double y, double margin)
	{
		for (uint32_t i = 0; i < sub.numlines; i++)
		{
			const Seg &s = sub.firstline[i];
			double dx = s.v2->p.X - s.v1->p.X, dy = s.v2->p.Y - s.v1->p.Y;
			double len = std::sqrt(dx * dx + dy * dy);
			// A seg of no length has no direction, and the division below would have a zero
			// divisor.
			if (len == 0) continue;
			// Inside is on the right of every seg.
			double cross = ((x - s.v1->p.X) * dy - (y - s.v1->p.Y) * dx) / len;
			// The value is the signed distance from the edge's line. For a seg from (0, 0) to (0,
			// 10), the point (3, 5) gives 3: it passes a margin of 1 and fails one of 4.
			if (cross < margin) return false;
		}
		return true;
	}

	// What the GL-node invariants found wrong; empty when the level is sound.
	inline std::string CheckGLInvariants(const FLevelLocals &level)
	{
		std::string errors;
		auto fail = [&](const std::string &what)
		{
			// Stops adding once the text reaches 2000 characters, so a badly broken level still
			// gives a readable report, and one that is not empty.
			if (errors.size() < 2000) errors += what + "\n";
		};
		const Seg *base = level.segs.Data();
		for (unsigned i = 0; i < level.subsectors.Size(); i++)
		{
			const Subsector &sub = level.subsectors[i];
			if (sub.numlines == 0)
			{
				fail("subsector " + std::to_string(i) + " has no segs");
				// An empty ring must be skipped, as numlines is the divisor in the wrap-around
				// below.
				continue;
			}
			for (uint32_t j = 0; j < sub.numlines; j++)
			{
				// The modulo pairs the last seg with the first, so the ring has to close. Vertices
				// are compared by address: two at the same position still count as a break.
				const Seg &a = sub.firstline[j], &b = sub.firstline[(j + 1) % sub.numlines];
				if (a.v2 != b.v1)
					fail("subsector " + std::to_string(i) + " ring breaks after seg " +
					     std::to_string(&a - base));
			}
		}
		for (unsigned i = 0; i < level.segs.Size(); i++)
		{
			const Seg &s = level.segs[i];
			// A seg without a partner passes. Otherwise the link must be mutual and the two must
			// share their vertices in opposite order.
			if (s.PartnerSeg != nullptr &&
			    (s.PartnerSeg->PartnerSeg != &s || s.PartnerSeg->v1 != s.v2 || s.PartnerSeg->v2 != s.v1))
				fail("seg " + std::to_string(i) + " has a partner that does not mirror it");
		}
		// Every side is covered by its segs: their lengths add up to the line's.
		std::vector<double> covered(level.sides.Size(), 0.0);
		// Pieces of a split line add up on their side: 48 and 80 cover a line of 128.
		for (const Seg &s : level.segs)
			if (s.sidedef != nullptr) covered[unsigned(s.sidedef->sidenum)] += (s.v2->p - s.v1->p).Length();
		for (const Line &l : level.lines)
		{
			double len = (l.v2->p - l.v1->p).Length();
			// The tolerance absorbs rounding at split points and grows with length: 0.0228 for a
			// line of 128. Too much coverage fails just as too little does.
			for (const Side *sd : l.sidedef)
				if (sd != nullptr && std::fabs(covered[unsigned(sd->sidenum)] - len) > 0.01 + len * 1e-4)
					fail("side " + std::to_string(sd->sidenum) + " covered " +
					     std::to_string(covered[unsigned(sd->sidenum)]) + " of " + std::to_string(len));
		}
		return errors;
	}

} // namespace nodebuildtest
