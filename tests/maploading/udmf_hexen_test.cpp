// A Hexen-format map and the same map written as a Hexen-namespace TEXTMAP: the text reader must
// make the records the binary Hexen readers make, specials, arguments, activation, thing IDs,
// heights and class and mode filters included. The map uses only what the original Hexen format
// has: the namespace keeps none of the engine's additions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "maptest_helpers.h"

namespace
{
	// One row for both writers: BinaryLumps packs it and HexenTextMap spells it out. `front` and
	// `back` are sidedef numbers, and a `back` of -1 means one-sided.
	struct HexLine
	{
		int v1, v2, flags, special, args[5], front, back;
	};
	// The members up to `flags` stand in the order of the binary record, where they take 16 bits
	// each; `special` and the five arguments take one byte each.
	struct HexThing
	{
		int tid, x, y, z, angle, type, flags, special, args[5];
	};

	// Two rooms side by side joined by a door line, with things of every mode and class mix.
	const int Vertices[][2] = {{0, 0}, {0, 128}, {128, 128}, {128, 0}, {256, 128}, {256, 0}};
	// Flags: 0x200 repeat, activation in 0x1c00 (1 use, 2 monster cross, 3 impact, 5 projectile
	// cross). The engine's own additions to the binary format have no key in this namespace.
	const HexLine Lines[] = {
	    {0, 1, 1, 0, {0, 0, 0, 0, 0}, 0, -1},
	    {1, 2, 1, 0, {0, 0, 0, 0, 0}, 1, -1},
	    {3, 0, 1, 70, {7, 0, 0, 0, 0}, 2, -1},
	    {2, 3, 4 | 0x200 | (1 << 10), 12, {3, 16, 150, 0, 0}, 3, 4},
	    {2, 4, 1 | (3 << 10), 80, {1, 0, 2, 3, 4}, 5, -1},
	    {4, 5, 1 | (5 << 10), 74, {255, 1, 2, 3, 4}, 6, -1},
	    {5, 3, 1 | (2 << 10) | 0x200, 11, {5, 32, 0, 0, 0}, 7, -1},
	};
	// Indexed by sidedef number together with SideSectors. Both writers loop to a literal 8 and
	// Lines uses each of the sidedefs 0 to 7 once, so a new side means changing both arrays, both
	// loops and a line.
	const char *const SideTextures[8] = {"WALL1", "WALL2", "WALL3", "DOOR1",
	                                     "DOOR2", "WALL4", "WALL5", "WALL6"};
	// Sides 0 to 3 belong to the first room and 4 to 7 to the second. The door line has side 3 in
	// front and side 4 behind, which is what joins the two.
	const int SideSectors[8] = {0, 0, 0, 0, 1, 1, 1, 1};
	const int SectorValues[2][4] = {{0, 128, 160, 0}, {8, 120, 192, 26}}; // floor, ceiling, light, special
	// The first thing has every skill, class and mode bit; the second has a height, a special and
	// arguments; the third has a negative ID, to show that the sign survives 16 bits.
	const HexThing Things[] = {
	    {0, 64, 64, 0, 90, 1, 0x7 | 0x20 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400, 0, {0, 0, 0, 0, 0}},
	    {17, 192, 64, 24, 180, 3004, 0x2 | 0x8 | 0x20 | 0x400, 80, {9, 1, 0, 0, 0}},
	    {-3, 100, 30, 0, 45, 9001, 0x1 | 0x10 | 0x80 | 0x200, 0, {0, 0, 0, 0, 0}},
	};

	// Stores the low 16 bits, low byte first. A missing back side of -1 becomes FF FF, and the
	// thing ID -3 becomes FD FF.
	void Put16(std::vector<uint8_t> &out, int v)
	{
		out.push_back(uint8_t(v & 0xff));
		out.push_back(uint8_t((v >> 8) & 0xff));
	}
	void PutName(std::vector<uint8_t> &out, const char *name)
	{
		// A name field is exactly 8 bytes: shorter names are padded with zeros, longer ones are
		// cut, and a name of 8 characters has no terminator.
		char buf[8] = {};
		memcpy(buf, name, std::min<size_t>(strlen(name), 8));
		out.insert(out.end(), buf, buf + 8);
	}

	struct Lumps
	{
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors, things;
	};

	// Packs the tables into Hexen's fixed-size records: 16 bytes a line, 30 a side, 26 a sector
	// and 20 a thing. The readers find fields by position, so the order of the calls is the format
	// itself.
	Lumps BinaryLumps()
	{
		Lumps l;
		for (const auto &v : Vertices)
			Put16(l.vertexes, v[0]), Put16(l.vertexes, v[1]);
		for (const HexLine &ln : Lines)
		{
			Put16(l.linedefs, ln.v1);
			Put16(l.linedefs, ln.v2);
			Put16(l.linedefs, ln.flags);
			// Specials and arguments get a single byte, so table values must stay within 0 to 255;
			// one line's first argument sits at 255 to test the upper end.
			l.linedefs.push_back(uint8_t(ln.special));
			for (int a : ln.args)
				l.linedefs.push_back(uint8_t(a));
			Put16(l.linedefs, ln.front);
			Put16(l.linedefs, ln.back);
		}
		for (int s = 0; s < 8; s++)
		{
			// Offsets s and 2 * s tell sides and axes apart. Side 3 gets 3 and 6, so swapped axes
			// or a side taken from the wrong record would show.
			Put16(l.sidedefs, s);
			Put16(l.sidedefs, 2 * s);
			// The record holds the upper, lower and middle names in that order; the dashes leave
			// the first two without a texture.
			PutName(l.sidedefs, "-");
			PutName(l.sidedefs, "-");
			PutName(l.sidedefs, SideTextures[s]);
			Put16(l.sidedefs, SideSectors[s]);
		}
		for (const auto &c : SectorValues)
		{
			Put16(l.sectors, c[0]);
			Put16(l.sectors, c[1]);
			PutName(l.sectors, "FLOOR1");
			PutName(l.sectors, "CEIL1");
			Put16(l.sectors, c[2]);
			Put16(l.sectors, c[3]);
			Put16(l.sectors, 0);
		}
		for (const HexThing &t : Things)
		{
			// The list follows the record's field order, so rearranging it would change the lump.
			for (int v : {t.tid, t.x, t.y, t.z, t.angle, t.type, t.flags})
				Put16(l.things, v);
			l.things.push_back(uint8_t(t.special));
			for (int a : t.args)
				l.things.push_back(uint8_t(a));
		}
		return l;
	}

	// The same map in the Hexen namespace, every binary field under its key.
	std::string HexenTextMap()
	{
		// Lines come before the sidedefs they name, and sidedefs before their sectors, so the text
		// also requires the reader to resolve references after reading every block.
		std::string out = "namespace = \"Hexen\";\n";
		auto flag = [&out](bool on, const char *key)
		{
			// False flags are left out instead of written as false, so the match also depends on
			// the reader's defaults.
			if (on) out += std::string(key) + " = true;\n";
		};
		auto args = [&out](const int(&a)[5])
		{
			// Zero arguments are left out in the same way and must read back as 0.
			for (int i = 0; i < 5; i++)
				if (a[i] != 0) out += "arg" + std::to_string(i) + " = " + std::to_string(a[i]) + ";\n";
		};
		for (const HexThing &t : Things)
		{
			out += "thing\n{\n";
			if (t.tid != 0) out += "id = " + std::to_string(t.tid) + ";\n";
			out += "x = " + std::to_string(t.x) + ".0;\ny = " + std::to_string(t.y) + ".0;\n";
			if (t.z != 0) out += "height = " + std::to_string(t.z) + ".0;\n";
			out += "angle = " + std::to_string(t.angle) + ";\ntype = " + std::to_string(t.type) + ";\n";
			// One binary bit stands for two skills at either end, so skill flags of 0x7 write all
			// five keys.
			flag(t.flags & 1, "skill1"), flag(t.flags & 1, "skill2"), flag(t.flags & 2, "skill3");
			flag(t.flags & 4, "skill4"), flag(t.flags & 4, "skill5");
			flag(t.flags & 8, "ambush"), flag(t.flags & 0x10, "dormant");
			flag(t.flags & 0x20, "class1"), flag(t.flags & 0x40, "class2"), flag(t.flags & 0x80, "class3");
			flag(t.flags & 0x100, "single"), flag(t.flags & 0x200, "coop"), flag(t.flags & 0x400, "dm");
			if (t.special != 0) out += "special = " + std::to_string(t.special) + ";\n";
			args(t.args);
			out += "}\n";
		}
		for (const auto &v : Vertices)
			out += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		// Indexed by the three-bit activation number. There are six names but eight possible
		// values, so a line in the table must not use 6 or 7; the present ones use 0, 1, 2, 3 and
		// 5.
		static const char *const activation[] = {"playercross", "playeruse",  "monstercross",
		                                         "impact",      "playerpush", "missilecross"};
		// The order is that of the flag bits, from bit 0 for blocking to bit 8 for mapped. The
		// door's flag value 4 is bit 2 and so writes twosided.
		static const char *const lineFlags[] = {"blocking",   "blockmonsters", "twosided",
		                                        "dontpegtop", "dontpegbottom", "secret",
		                                        "blocksound", "dontdraw",      "mapped"};
		for (const HexLine &l : Lines)
		{
			out += "linedef\n{\nv1 = " + std::to_string(l.v1) + ";\nv2 = " + std::to_string(l.v2) +
			       ";\nsidefront = " + std::to_string(l.front) + ";\n";
			if (l.back >= 0) out += "sideback = " + std::to_string(l.back) + ";\n";
			for (int b = 0; b < 9; b++)
				flag(l.flags & (1 << b), lineFlags[b]);
			flag(l.flags & 0x200, "repeatspecial");
			// For the door, 4 | 0x200 | 0x400 is 0x604; shifted right by 10 that leaves 1, which
			// is playeruse.
			const int kind = (l.flags >> 10) & 7;
			flag(true, activation[kind]);
			// A binary impact line is hit by shots and by projectiles alike.
			flag(kind == 3, "missilecross");
			if (l.special != 0) out += "special = " + std::to_string(l.special) + ";\n";
			args(l.args);
			out += "}\n";
		}
		for (int s = 0; s < 8; s++)
		{
			out += "sidedef { offsetx = " + std::to_string(s) + "; offsety = " + std::to_string(2 * s) +
			       "; texturemiddle = \"" + SideTextures[s] +
			       "\"; sector = " + std::to_string(SideSectors[s]) + "; }\n";
		}
		for (const auto &c : SectorValues)
		{
			out += "sector { heightfloor = " + std::to_string(c[0]) +
			       "; heightceiling = " + std::to_string(c[1]) + "; lightlevel = " + std::to_string(c[2]) +
			       "; texturefloor = \"FLOOR1\"; textureceiling = \"CEIL1\";";
			if (c[3] != 0) out += " special = " + std::to_string(c[3]) + ";";
			out += " }\n";
		}
		return out;
	}
} // namespace

TEST(TextMapDifferential, AHexenMapMatchesItsHexenNamespaceText)
{
	const Lumps bin = BinaryLumps();
	const std::string text = HexenTextMap();
	FLevelLocals binLevel, textLevel;
	// The lump readers are called directly, with no level set-up before them, so the map type has
	// to be set by hand.
	binLevel.maptype = MAPTYPE_HEXEN;
	MapLoader binLoader(&binLevel), textLoader(&textLevel);
	MissingTextureTracker missing;
	try
	{
		maptest::PrintCapture quiet;
		binLoader.LoadVertexes(bin.vertexes.data(), bin.vertexes.size());
		// The true passed here and to LoadSideDefs is false in the comparison of Doom maps;
		// together with the Hexen line and thing readers it is what sets this load apart.
		binLoader.LoadSectors(bin.sectors.data(), bin.sectors.size(), true, missing);
		binLoader.LoadHexenLineDefs(bin.linedefs.data(), bin.linedefs.size(), bin.sidedefs.size());
		binLoader.LoadSideDefs(bin.sidedefs.data(), bin.sidedefs.size(), true, missing);
		binLoader.FinishLoadingLineDefs();
		binLoader.LoadHexenThings(bin.things.data(), bin.things.size());
		textLoader.ParseTextMap(text.data(), text.size(), "HEXFIX", missing);
	}
	catch (const CRecoverableError &e)
	{
		FAIL() << e.what();
	}

	ASSERT_EQ(textLevel.vertexes.Size(), binLevel.vertexes.Size());
	for (unsigned i = 0; i < binLevel.vertexes.Size(); i++)
		EXPECT_EQ(textLevel.vertexes[i].p, binLevel.vertexes[i].p) << "vertex " << i;

	ASSERT_EQ(textLevel.sectors.Size(), binLevel.sectors.Size());
	for (unsigned i = 0; i < binLevel.sectors.Size(); i++)
	{
		const Sector &t = textLevel.sectors[i], &b = binLevel.sectors[i];
		EXPECT_EQ(t.GetPlaneTexZ(SECTOR_FLOOR), b.GetPlaneTexZ(SECTOR_FLOOR)) << "sector " << i;
		EXPECT_EQ(t.GetPlaneTexZ(SECTOR_CEILING), b.GetPlaneTexZ(SECTOR_CEILING)) << "sector " << i;
		EXPECT_EQ(t.lightlevel, b.lightlevel) << "sector " << i;
		EXPECT_EQ(t.special, b.special) << "sector " << i;
	}
	// Two loads that both lost the special would still agree, so a literal from the table pins it.
	EXPECT_EQ(binLevel.sectors[1].special, 26);

	ASSERT_EQ(textLevel.lines.Size(), binLevel.lines.Size());
	ASSERT_EQ(textLevel.sides.Size(), binLevel.sides.Size());
	for (unsigned i = 0; i < binLevel.lines.Size(); i++)
	{
		const Line &t = textLevel.lines[i], &b = binLevel.lines[i];
		EXPECT_EQ(t.v1 - textLevel.vertexes.Data(), b.v1 - binLevel.vertexes.Data()) << "line " << i;
		EXPECT_EQ(t.v2 - textLevel.vertexes.Data(), b.v2 - binLevel.vertexes.Data()) << "line " << i;
		EXPECT_EQ(t.special, b.special) << "line " << i;
		for (int a = 0; a < 5; a++)
			EXPECT_EQ(t.args[a], b.args[a]) << "line " << i << " arg " << a;
		EXPECT_EQ(t.activation, b.activation) << "line " << i;
		// Bits 0x1c00 are left out of the mask, because activation is compared through its own
		// field.
		const uint32_t kept = 0x1ff | ML_REPEAT_SPECIAL;
		EXPECT_EQ(t.flags & kept, b.flags & kept) << "line " << i;
		// The activation number has moved to `activation`, so its bits must not remain in the
		// flags of either level.
		EXPECT_EQ(t.flags & ML_SPAC_MASK, 0u) << "line " << i;
		EXPECT_EQ(b.flags & ML_SPAC_MASK, 0u) << "line " << i;
		for (int s = 0; s < 2; s++)
		{
			ASSERT_EQ(t.sidedef[s] == nullptr, b.sidedef[s] == nullptr) << "line " << i;
			if (b.sidedef[s] == nullptr) continue;
			EXPECT_EQ(t.sidedef[s]->sector - textLevel.sectors.Data(),
			          b.sidedef[s]->sector - binLevel.sectors.Data());
			EXPECT_EQ(t.sidedef[s]->textures[SIDE_MID].xOffset, b.sidedef[s]->textures[SIDE_MID].xOffset);
			EXPECT_EQ(t.sidedef[s]->textures[SIDE_MID].yOffset, b.sidedef[s]->textures[SIDE_MID].yOffset);
		}
	}
	// The door is used repeatedly.
	EXPECT_EQ(binLevel.lines[3].special, 12);
	EXPECT_NE(binLevel.lines[3].activation, 0u);
	EXPECT_NE(binLevel.lines[3].flags & ML_REPEAT_SPECIAL, 0u);
	EXPECT_NE(binLevel.lines[3].activation, binLevel.lines[4].activation);

	ASSERT_EQ(textLoader.mapThings.Size(), binLoader.mapThings.Size());
	for (unsigned i = 0; i < binLoader.mapThings.Size(); i++)
	{
		const MapThing &t = textLoader.mapThings[i], &b = binLoader.mapThings[i];
		EXPECT_EQ(t.thingid, b.thingid) << "thing " << i;
		EXPECT_EQ(t.pos, b.pos) << "thing " << i;
		EXPECT_EQ(t.angle, b.angle) << "thing " << i;
		EXPECT_EQ(t.EdNum, b.EdNum) << "thing " << i;
		EXPECT_EQ(t.special, b.special) << "thing " << i;
		for (int a = 0; a < 5; a++)
			EXPECT_EQ(t.args[a], b.args[a]) << "thing " << i << " arg " << a;
		EXPECT_EQ(t.SkillFilter, b.SkillFilter) << "thing " << i;
		EXPECT_EQ(t.ClassFilter, b.ClassFilter) << "thing " << i;
		const uint32_t modes = MTF_AMBUSH | MTF_DORMANT | MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
		EXPECT_EQ(t.flags & modes, b.flags & modes) << "thing " << i;
	}
	EXPECT_EQ(binLoader.mapThings[1].thingid, 17);
	EXPECT_EQ(binLoader.mapThings[1].pos.Z, 24);
	// The lump holds FD FF here, so the ID must be read as signed; unsigned it would be 65533.
	EXPECT_EQ(binLoader.mapThings[2].thingid, -3);
}

// Found by fuzzing: an empty lump has no text at all, not even a buffer, and must still read as
// an empty map rather than stepping past a null pointer.
TEST(TextMapScanner, AnEmptyLumpWithoutABufferReadsAsAnEmptyMap)
{
	FLevelLocals level;
	MapLoader loader(&level);
	MissingTextureTracker missing;
	// The handler only records the refusal, so the checks after it can still look at the level.
	bool refused = false;
	try
	{
		maptest::PrintCapture quiet;
		loader.ParseTextMap(nullptr, 0, "EMPTY", missing);
	}
	catch (const CRecoverableError &)
	{
		refused = true;
	}
	EXPECT_TRUE(refused);
	EXPECT_EQ(level.lines.Size(), 0u);
}
