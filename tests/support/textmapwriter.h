// Test and benchmark helpers for text maps: a classic WAD's map lumps read straight from the file,
// decoded into plain records, and written back as a Doom-namespace TEXTMAP; and a generated grid
// map of any size. Deliberately independent of the engine's own readers, so that comparisons
// between the two catch faults in either.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace textmaptest
{
	struct WadLump
	{
		std::string name;
		std::vector<uint8_t> data;
	};

	inline uint32_t Get32(const uint8_t *p)
	{
		// The top byte is widened to unsigned before its shift, since a byte of 128 or more moved
		// up by 24 would not fit a signed int.
		return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24);
	}
	inline int16_t Get16(const uint8_t *p)
	{
		// The cast to 16 bits brings the sign back: the bytes F0 FF give 0xFFF0, which is -16.
		return int16_t(p[0] | (p[1] << 8));
	}

	// The lumps of a WAD file in directory order; empty when the file cannot be read.
	inline std::vector<WadLump> ReadWad(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
		std::vector<WadLump> lumps;
		// Shorter than the 12-byte header, which is also how a file that could not be opened looks
		// here.
		if (file.size() < 12) return lumps;
		uint32_t count = Get32(&file[4]), dir = Get32(&file[8]);
		for (uint32_t i = 0; i < count && dir + 16 * (i + 1) <= file.size(); i++)
		{
			const uint8_t *e = &file[dir + 16 * i];
			uint32_t pos = Get32(e), size = Get32(e + 4);
			WadLump lump;
			// A name using all 8 bytes has no terminator, so the length is bounded.
			lump.name.assign(reinterpret_cast<const char *>(e + 8),
			                 strnlen(reinterpret_cast<const char *>(e + 8), 8));
			// The sum is taken in 64 bits so that it cannot wrap. A lump reaching past the end of
			// the file stays in the list with empty data, which keeps the others at their
			// positions; DoomMaps finds maps by position.
			if (uint64_t(pos) + size <= file.size())
				lump.data.assign(file.begin() + pos, file.begin() + pos + size);
			lumps.push_back(std::move(lump));
		}
		return lumps;
	}

	struct BinVertex
	{
		int x, y;
	};
	struct BinLine
	{
		// Vertex and side numbers are indices into the same BinMap; a side of -1 means there is
		// none.
		int v1, v2, flags, special, tag, side[2];
	};
	struct BinSide
	{
		int xoff, yoff, sector;
		std::string top, bottom, mid;
	};
	struct BinSector
	{
		int floor, ceiling, light, special, tag;
		std::string floorpic, ceilingpic;
	};
	struct BinThing
	{
		int x, y, angle, type, flags;
	};

	struct BinMap
	{
		std::string name;
		std::vector<BinVertex> vertices;
		std::vector<BinLine> lines;
		std::vector<BinSide> sides;
		std::vector<BinSector> sectors;
		std::vector<BinThing> things;
		// The lumps as they are in the WAD, for the binary readers.
		std::vector<uint8_t> thingsLump, linedefsLump, sidedefsLump, vertexesLump, sectorsLump;
	};

	inline std::string Name8(const uint8_t *p)
	{
		return std::string(reinterpret_cast<const char *>(p), strnlen(reinterpret_cast<const char *>(p), 8));
	}

	// Every Doom-format map of the WAD: a label followed by THINGS, LINEDEFS, SIDEDEFS, VERTEXES.
	inline std::vector<BinMap> DoomMaps(const std::vector<WadLump> &lumps)
	{
		std::vector<BinMap> maps;
		// A label needs ten lumps after it, the number a classic map has from THINGS to BLOCKMAP,
		// so a map at the very end of the WAD still qualifies.
		for (size_t i = 0; i + 10 < lumps.size(); i++)
		{
			if (lumps[i + 1].name != "THINGS" || lumps[i + 2].name != "LINEDEFS") continue;
			BinMap map;
			map.name = lumps[i].name;
			auto lump = [&](const char *name) -> const std::vector<uint8_t> &
			{
				// Looks at most eleven lumps past the label. With ten lumps to a map the eleventh
				// is the next map's label, so that map's THINGS, at i + 12, is out of reach.
				for (size_t j = i + 1; j < i + 12 && j < lumps.size(); j++)
					if (lumps[j].name == name) return lumps[j].data;
				// Static, because the lambda returns a reference that has to outlive the call. A
				// map lacking a lump so gets an empty one and no records from it.
				static const std::vector<uint8_t> none;
				return none;
			};
			map.thingsLump = lump("THINGS");
			map.linedefsLump = lump("LINEDEFS");
			map.sidedefsLump = lump("SIDEDEFS");
			map.vertexesLump = lump("VERTEXES");
			map.sectorsLump = lump("SECTORS");
			const auto &v = lump("VERTEXES");
			// Records are 4 bytes, and an incomplete one at the end is ignored: 10 bytes give 2
			// vertices. The loops below do the same with their own record sizes.
			for (size_t p = 0; p + 4 <= v.size(); p += 4)
				map.vertices.push_back({Get16(&v[p]), Get16(&v[p + 2])});
			const auto &l = lump("LINEDEFS");
			for (size_t p = 0; p + 14 <= l.size(); p += 14)
			{
				// Going through uint16_t keeps large indices positive: 0x9C40 reads as 40000, not
				// -25536.
				auto u16 = [&](size_t o) { return int(uint16_t(Get16(&l[p + o]))); };
				int s0 = u16(10), s1 = u16(12);
				// 0xFFFF is the binary format's mark for no side and becomes -1, which
				// WriteTextMap tests for.
				map.lines.push_back({u16(0),
				                     u16(2),
				                     u16(4),
				                     u16(6),
				                     u16(8),
				                     {s0 == 0xFFFF ? -1 : s0, s1 == 0xFFFF ? -1 : s1}});
			}
			const auto &s = lump("SIDEDEFS");
			// Each record is 30 bytes: two offsets, three 8-byte names from byte 4 on, and the
			// sector at byte 28. The sector is unsigned, the offsets signed.
			for (size_t p = 0; p + 30 <= s.size(); p += 30)
				map.sides.push_back({Get16(&s[p]), Get16(&s[p + 2]), int(uint16_t(Get16(&s[p + 28]))),
				                     Name8(&s[p + 4]), Name8(&s[p + 12]), Name8(&s[p + 20])});
			const auto &c = lump("SECTORS");
			// Each record is 26 bytes. The names sit between the heights and the light level in
			// the lump, but come last in BinSector, hence the jump from byte 2 to byte 20 and back
			// to 4.
			for (size_t p = 0; p + 26 <= c.size(); p += 26)
				map.sectors.push_back({Get16(&c[p]), Get16(&c[p + 2]), Get16(&c[p + 20]), Get16(&c[p + 22]),
				                       Get16(&c[p + 24]), Name8(&c[p + 4]), Name8(&c[p + 12])});
			const auto &t = lump("THINGS");
			for (size_t p = 0; p + 10 <= t.size(); p += 10)
				map.things.push_back({Get16(&t[p]), Get16(&t[p + 2]), Get16(&t[p + 4]),
				                      int(uint16_t(Get16(&t[p + 6]))), Get16(&t[p + 8])});
			maps.push_back(std::move(map));
		}
		return maps;
	}

	// Puts a backslash before quotes and backslashes, so a texture name containing either, such as
	// one with a backslash in the middle, does not end or alter the string.
	inline std::string Quoted(const std::string &s)
	{
		std::string out = "\"";
		for (char c : s)
		{
			if (c == '"' || c == '\\') out += '\\';
			out += c;
		}
		return out + "\"";
	}

	// The map as a Doom-namespace TEXTMAP: the binary fields under their keys, nothing else.
	inline std::string WriteTextMap(const BinMap &map)
	{
		std::string out = "namespace = \"Doom\";\n";
		// Only an estimate to save reallocations; the string grows past it if needed.
		out.reserve(map.lines.size() * 200 + map.sides.size() * 120);
		char buf[256];
		for (const BinThing &t : map.things)
		{
			snprintf(buf, sizeof buf, "thing\n{\nx = %d.000;\ny = %d.000;\nangle = %d;\ntype = %d;\n", t.x,
			         t.y, t.angle, t.type);
			out += buf;
			// The low three bits cover five skills: 1 stands for skills 1 and 2, 2 for skill 3,
			// and 4 for skills 4 and 5.
			if (t.flags & 1) out += "skill1 = true;\nskill2 = true;\n";
			if (t.flags & 2) out += "skill3 = true;\n";
			if (t.flags & 4) out += "skill4 = true;\nskill5 = true;\n";
			if (t.flags & 8) out += "ambush = true;\n";
			// These three bits exclude a thing from a game mode, while the text keys include it,
			// so the key is written when the bit is clear. Flags of 7 give all five skills plus
			// single, dm and coop.
			if (!(t.flags & 16)) out += "single = true;\n";
			if (!(t.flags & 32)) out += "dm = true;\n";
			if (!(t.flags & 64)) out += "coop = true;\n";
			out += "}\n\n";
		}
		for (const BinVertex &v : map.vertices)
		{
			snprintf(buf, sizeof buf, "vertex\n{\nx = %d.000;\ny = %d.000;\n}\n\n", v.x, v.y);
			out += buf;
		}
		// The position in the array is the bit number: flags of 5 have bits 0 and 2 set and write
		// blocking and twosided. Bits from 9 up are not written.
		static const char *const lineFlags[] = {"blocking",   "blockmonsters", "twosided",
		                                        "dontpegtop", "dontpegbottom", "secret",
		                                        "blocksound", "dontdraw",      "mapped"};
		for (const BinLine &l : map.lines)
		{
			snprintf(buf, sizeof buf, "linedef\n{\nv1 = %d;\nv2 = %d;\nsidefront = %d;\n", l.v1, l.v2,
			         l.side[0]);
			out += buf;
			// Sides below 0 and zero specials and tags are left out, as absent keys carry the same
			// meaning.
			if (l.side[1] >= 0) out += "sideback = " + std::to_string(l.side[1]) + ";\n";
			if (l.special) out += "special = " + std::to_string(l.special) + ";\n";
			if (l.tag) out += "arg0 = " + std::to_string(l.tag) + ";\n";
			for (int b = 0; b < 9; b++)
				if (l.flags & (1 << b)) out += std::string(lineFlags[b]) + " = true;\n";
			out += "}\n\n";
		}
		for (const BinSide &s : map.sides)
		{
			snprintf(buf, sizeof buf, "sidedef\n{\noffsetx = %d;\noffsety = %d;\nsector = %d;\n", s.xoff,
			         s.yoff, s.sector);
			out += buf;
			// "-" is the binary format's name for no texture, so its key is omitted. The sectors'
			// flats below are written whatever their name.
			if (s.top != "-") out += "texturetop = " + Quoted(s.top) + ";\n";
			if (s.bottom != "-") out += "texturebottom = " + Quoted(s.bottom) + ";\n";
			if (s.mid != "-") out += "texturemiddle = " + Quoted(s.mid) + ";\n";
			out += "}\n\n";
		}
		for (const BinSector &c : map.sectors)
		{
			snprintf(buf, sizeof buf, "sector\n{\nheightfloor = %d;\nheightceiling = %d;\nlightlevel = %d;\n",
			         c.floor, c.ceiling, c.light);
			out += buf;
			out += "texturefloor = " + Quoted(c.floorpic) + ";\ntextureceiling = " + Quoted(c.ceilingpic) +
			       ";\n";
			if (c.special) out += "special = " + std::to_string(c.special) + ";\n";
			if (c.tag) out += "id = " + std::to_string(c.tag) + ";\n";
			out += "}\n\n";
		}
		return out;
	}

	// A grid of n x n square sectors, each with its own four vertices... shared along edges: the
	// (n+1)^2 vertices, 2n(n+1) lines and as many sides as a real map of that size.
	inline BinMap GridMap(int n)
	{
		BinMap map;
		map.name = "GRID";
		// Row by row, so vertex (x, y) has index y * (n + 1) + x, which `vert` relies on. With n =
		// 2, (1, 2) is vertex 7.
		for (int y = 0; y <= n; y++)
			for (int x = 0; x <= n; x++)
				map.vertices.push_back({x * 64 - 16000, y * 64 - 16000});
		// Sector (x, y) has index y * n + x, which the line loops compute again. Ceilings run from
		// 128 to 191, so neighbouring sectors differ in height.
		for (int y = 0; y < n; y++)
			for (int x = 0; x < n; x++)
				map.sectors.push_back({0, 128 + (x + y) % 64, 160, 0, 0, "FLAT1", "CEIL1"});
		auto vert = [n](int x, int y) { return y * (n + 1) + x; };
		// A negative `back` gives a one-sided line with flags 1 and a WALL middle texture;
		// otherwise flags are 4 and only the back side is textured. The side numbers are taken
		// before each push, so they match the positions in `map.sides`.
		auto addLine = [&](int v1, int v2, int front, int back)
		{
			int s0 = int(map.sides.size());
			map.sides.push_back({0, 0, front, "-", "-", back < 0 ? "WALL" : "-"});
			int s1 = -1;
			if (back >= 0)
			{
				s1 = int(map.sides.size());
				map.sides.push_back({0, 0, back, "UPPER", "LOWER", "-"});
			}
			map.lines.push_back({v1, v2, back >= 0 ? 4 : 1, 0, 0, {s0, s1}});
		};
		// Lines on the outer edge, where y is 0 or n, get a back of -1, and the vertical lines
		// below follow the same rule for x. With n = 2 that makes 12 lines, 4 of them inner, and
		// so 16 sides.
		for (int y = 0; y <= n; y++)
			for (int x = 0; x < n; x++)
				addLine(vert(x, y), vert(x + 1, y), y < n ? y * n + x : (y - 1) * n + x,
				        y > 0 && y < n ? (y - 1) * n + x : -1);
		for (int x = 0; x <= n; x++)
			for (int y = 0; y < n; y++)
				addLine(vert(x, y + 1), vert(x, y), x < n ? y * n + x : y * n + x - 1,
				        x > 0 && x < n ? y * n + x - 1 : -1);
		// Every seventh sector gets a thing at its centre, 32 units in from its corner at -16000.
		// With n = 3 these are sectors 0 and 7, the latter at x = 1, y = 2, so at (-15904,
		// -15840).
		for (int i = 0; i < n * n; i += 7)
			map.things.push_back({(i % n) * 64 - 15968, (i / n) * 64 - 15968, 90, 3004, 7});
		return map;
	}
} // namespace textmaptest
