// The binary map readers and the side textures, over lumps built in the test: repairs and their
// messages, the errors that end a load, the two line and thing layouts, and the specials that
// reuse a side's texture names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/utility/services/textureservice.h"

namespace
{
	// Text gathers here over several loads within a test; SetUp empties it, and a test that checks
	// one load out of several clears it again itself.
	std::string Printed;

	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// The search moves on by one character after a hit, so overlapping hits count too: "aa" is
	// found twice in "aaa".
	int CountOf(const std::string &text, const std::string &what)
	{
		int n = 0;
		for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
			n++;
		return n;
	}

	// Little-endian records of the classic lumps.
	struct Lump
	{
		std::vector<uint8_t> bytes;

		// The low byte goes first and anything above 16 bits is dropped, so 0xffff and -1 write
		// the same two bytes, and -32768 becomes 00 80.
		Lump &S16(int v)
		{
			bytes.push_back(uint8_t(v));
			bytes.push_back(uint8_t(v >> 8));
			return *this;
		}
		Lump &U8(int v)
		{
			bytes.push_back(uint8_t(v));
			return *this;
		}
		// Short names are padded with zeros to eight bytes. A name of eight characters such as
		// STARTAN2 fills the field and has no terminating zero, so a reader must stop at eight by
		// itself.
		Lump &Name(const char *name)
		{
			char field[8] = {};
			memcpy(field, name, std::min<size_t>(strlen(name), 8));
			bytes.insert(bytes.end(), field, field + 8);
			return *this;
		}
		Lump &Vertex(int x, int y) { return S16(x).S16(y); }
		// One record is 26 bytes: two heights, two eight-byte names and three more numbers.
		Lump &Sector(int floor, int ceiling, const char *fflat, const char *cflat, int light, int special,
		             int tag)
		{
			return S16(floor).S16(ceiling).Name(fflat).Name(cflat).S16(light).S16(special).S16(tag);
		}
		// One record is 30 bytes, and its names stand in the order top, bottom, middle. Keep that
		// in mind when reading the tests, where the third name is the middle texture.
		Lump &Side(int xoff, int yoff, const char *top, const char *bottom, const char *mid, int sector)
		{
			return S16(xoff).S16(yoff).Name(top).Name(bottom).Name(mid).S16(sector);
		}
		// Seven 16-bit numbers make 14 bytes. A side number of 0xffff means that the line has no
		// side there.
		Lump &DoomLine(int v1, int v2, int flags, int special, int tag, int front, int back)
		{
			return S16(v1).S16(v2).S16(flags).S16(special).S16(tag).S16(front).S16(back);
		}
		// The special and its five arguments take one byte apiece, which makes a record of 16
		// bytes. Arguments left out by a test become 0 through the resize, and more than five
		// would be cut off.
		Lump &HexenLine(int v1, int v2, int flags, int special, std::vector<int> args, int front, int back)
		{
			S16(v1).S16(v2).S16(flags).U8(special);
			args.resize(5);
			for (int a : args)
				U8(a);
			return S16(front).S16(back);
		}
		Lump &DoomThing(int x, int y, int angle, int type, int flags)
		{
			return S16(x).S16(y).S16(angle).S16(type).S16(flags);
		}
		// One record is 20 bytes: seven 16-bit numbers, the special and five argument bytes,
		// padded with zeros as for the lines.
		Lump &HexenThing(int tid, int x, int y, int z, int angle, int type, int flags, int special,
		                 std::vector<int> args)
		{
			S16(tid).S16(x).S16(y).S16(z).S16(angle).S16(type).S16(flags).U8(special);
			args.resize(5);
			for (int a : args)
				U8(a);
			return *this;
		}
		const uint8_t *data() const { return bytes.data(); }
		size_t size() const { return bytes.size(); }
	};

	// Named wall textures and flats with fixed ids; "WATERMAP" is a colormap.
	class FakeTextures : public FNullTextureService
	{
	public:
		// Names are known for one usetype only: FLOOR4_8 is found for 2 and STARTAN2 for 1, and
		// asking the other way round falls through to the base class. "-" gives 0, which is no
		// texture rather than an unknown one.
		int CheckForTexture(const char *name, int usetype, int flags) override
		{
			if (strcmp(name, "-") == 0) return 0;
			if (usetype == 2 && strcmp(name, "FLOOR4_8") == 0) return 11;
			if (usetype == 2 && strcmp(name, "F_SKY1") == 0) return 12;
			if (usetype == 1 && strcmp(name, "STARTAN2") == 0) return 21;
			if (usetype == 1 && strcmp(name, "BROWN1") == 0) return 22;
			return FNullTextureService::CheckForTexture(name, usetype, flags);
		}
		// Tests recognise an unknown name by this 99 in its place, as no known name has that
		// number.
		int DefaultTexture() override { return 99; }
		// This has to equal the number that F_SKY1 gets above, or a sector with that ceiling would
		// not count as having a sky.
		int SkyFlat() override { return 12; }
		int FindColormapByName(const char *name) override { return strcmp(name, "WATERMAP") == 0 ? 3 : 0; }
		// Only the first byte of the table is looked at. A negative result stands for additive
		// translucency, so -200 is additive with an amount of 200.
		int GuessTranslucency(const uint8_t *table) override { return table[0] == 0xAD ? -200 : 128; }
	};

	class MapLumps : public ::testing::Test
	{
	protected:
		FakeTextures Textures;
		FLevelLocals Level;
		LevelInfo Info;
		// The loader writes into Level, and both last for the whole test, so a second load in one
		// test starts from what the first left behind.
		MapLoader Loader{&Level};
		MissingTextureTracker Missing;
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			TextureService.Install(&Textures);
			gameinfo = GameInfoStruct{};
			gameinfo.gametype = GAMETYPE_DOOM;
			Level.info = &Info;
			Level.maptype = MAPTYPE_DOOM;
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
		}
		void TearDown() override
		{
			// The hook, the texture service, gameinfo and DeveloperLevel are global and would
			// otherwise leak into the next test. The service must be taken out here because
			// Textures dies with the fixture.
			SetPrintStringHook(OldHook);
			TextureService.Install(nullptr);
			gameinfo = GameInfoStruct{};
			DeveloperLevel = 0;
		}

		// A square room of four vertices, one sector, all its sides from the given lump.
		static Lump Square()
		{
			Lump v;
			// Going round from vertex 0, a line from 0 to 1 runs 64 units along x and one from 1
			// to 2 runs 64 units along y.
			return v.Vertex(0, 0).Vertex(64, 0).Vertex(64, 64).Vertex(0, 64);
		}
		static Lump OneSector(const char *ceiling = "FLOOR4_8", int special = 0)
		{
			Lump s;
			return s.Sector(0, 128, "FLOOR4_8", ceiling, 160, special, 0);
		}

		// The order matters: lines check their vertex numbers against the loaded vertexes, and
		// sides look up their sectors. The line reader also gets the byte size of the sidedef
		// lump, which is how it can judge side numbers before the sides are read.
		void LoadDoom(const Lump &vertexes, const Lump &sectors, const Lump &lines, const Lump &sides)
		{
			Loader.LoadVertexes(vertexes.data(), vertexes.size());
			Loader.LoadSectors(sectors.data(), sectors.size(), false, Missing);
			Loader.LoadLineDefs(lines.data(), lines.size(), sides.size());
			Loader.LoadSideDefs(sides.data(), sides.size(), false, Missing);
			Loader.FinishLoadingLineDefs();
		}
		// This keeps the order of LoadDoom. The map type is set first, and the sector and side
		// readers are told of the Hexen format through their flag.
		void LoadHexen(const Lump &vertexes, const Lump &sectors, const Lump &lines, const Lump &sides)
		{
			Level.maptype = MAPTYPE_HEXEN;
			Loader.LoadVertexes(vertexes.data(), vertexes.size());
			Loader.LoadSectors(sectors.data(), sectors.size(), true, Missing);
			Loader.LoadHexenLineDefs(lines.data(), lines.size(), sides.size());
			Loader.LoadSideDefs(sides.data(), sides.size(), true, Missing);
			Loader.FinishLoadingLineDefs();
		}

		// An empty result means that f ran to its end. Exceptions of other types are not caught
		// and fail the test.
		template <class F> std::string ErrorOf(F &&f)
		{
			try
			{
				f();
			}
			catch (const CRecoverableError &error)
			{
				return error.what();
			}
			return "";
		}
	};
} // namespace

TEST_F(MapLumps, VerticesTakeTheirPositionAndTooShortALumpIsNoMap)
{
	Lump v;
	// Two records and three stray bytes make 11 bytes, so the reader has to round down to 2
	// vertexes. The first record holds both ends of the signed 16-bit range.
	v.Vertex(-32768, 32767).Vertex(5, -7).U8(1).U8(2).U8(3);
	Loader.LoadVertexes(v.data(), v.size());
	ASSERT_EQ(Level.vertexes.Size(), 2u);
	EXPECT_EQ(Level.vertexes[0].p, DVector2(-32768, 32767));
	EXPECT_EQ(Level.vertexes[1].p, DVector2(5, -7));

	// Three bytes are less than one record, so they count as no vertexes, just like an empty lump.
	for (size_t size : {size_t(0), size_t(3)})
		EXPECT_EQ(ErrorOf([&] { Loader.LoadVertexes(v.data(), size); }), "Map has no vertices.") << size;
}

TEST_F(MapLumps, SectorsTakeHeightsPlanesLightAndFlats)
{
	Lump s;
	s.Sector(-16, 200, "FLOOR4_8", "NOSUCH", 144, 0, 0);
	Loader.LoadSectors(s.data(), s.size(), false, Missing);
	ASSERT_EQ(Level.sectors.Size(), 1u);
	ASSERT_EQ(Level.sectorExtras.Size(), 1u);
	const Sector &sec = Level.sectors[0];
	EXPECT_EQ(sec.Level, &Level);
	EXPECT_EQ(sec.e, &Level.sectorExtras[0]);
	EXPECT_EQ(sec.GetPlaneTexZ(SECTOR_FLOOR), -16);
	// The points are arbitrary: a plane made from a plain height is level, so it has the same z
	// everywhere.
	EXPECT_EQ(sec.floorplane.ZatPoint(100.0, 50.0), -16);
	EXPECT_EQ(sec.ceilingplane.ZatPoint(-3.0, 9.0), 200);
	EXPECT_EQ(sec.lightlevel, 144);
	EXPECT_EQ(sec.Flags & SECF_FLOORDROP, uint32_t(SECF_FLOORDROP));
	EXPECT_EQ(sec.GetTexture(SECTOR_FLOOR).GetIndex(), 11);
	EXPECT_EQ(sec.GetTexture(SECTOR_CEILING).GetIndex(), 99);
	EXPECT_EQ(Printed, "\x1cGUnknown ceiling texture '\x1cINOSUCH\x1cG' in sector 0\n");

	// A Hexen-format map's sectors keep their things when the floor drops.
	Loader.LoadSectors(s.data(), s.size(), true, Missing);
	EXPECT_EQ(Level.sectors[0].Flags & SECF_FLOORDROP, 0u);
}

TEST_F(MapLumps, FadeColourComesFromOutsideFogFadeTableOrFade)
{
	struct Case
	{
		uint32_t outsidefog;
		bool fadetable;
		const char *ceiling;
		int special;
		uint32_t fade;
	};
	// An own fade table wins over the rest. Outside fog counts only if it is set and the sector is
	// outdoors, by its sky ceiling or by special 87; otherwise the level's fade is used, as in the
	// fourth row, which has fog but neither of the two.
	const Case cases[] = {
	    {0xff000000, false, "F_SKY1", 0, 0x123456},    // no outside fog: the level's fade
	    {0x00405060, false, "F_SKY1", 0, 0x405060},    // sky ceiling: outdoors
	    {0x00405060, false, "FLOOR4_8", 87, 0x405060}, // the outdoor special
	    {0x00405060, false, "FLOOR4_8", 0, 0x123456},
	    {0x00405060, true, "FLOOR4_8", 0, 0x939393}, // an own fade table
	};
	for (const Case &c : cases)
	{
		Info.outsidefog = c.outsidefog;
		// The level's fade colour, as entering the level copies it from MAPINFO's.
		Level.fadeto = 0xff123456;
		Level.flags = c.fadetable ? 8 : 0;
		const Lump s = OneSector(c.ceiling, c.special);
		Loader.LoadSectors(s.data(), s.size(), true, Missing);
		// The top byte does not reach the sector: a level fade of 0xff123456 arrives as 0x123456.
		EXPECT_EQ(Level.sectors[0].Colormap.FadeColor, c.fade) << c.ceiling << " " << c.special;
	}
}

TEST_F(MapLumps, LinesGetVerticesSidesAndSectors)
{
	Lump lines, sides;
	lines.DoomLine(0, 1, 1, 0, 0, 0, 0xffff).DoomLine(1, 2, 4, 0, 0, 1, 2).DoomLine(2, 3, 1, 0, 0, 3, 0xffff);
	sides.Side(8, 16, "-", "-", "STARTAN2", 0)
	    .Side(0, 0, "-", "-", "-", 0)
	    .Side(0, 0, "-", "-", "-", 0)
	    .Side(0, 0, "BROWN1", "-", "-", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	ASSERT_EQ(Level.lines.Size(), 3u);
	ASSERT_EQ(Level.sides.Size(), 4u);
	const Line &l1 = Level.lines[1];
	EXPECT_EQ(l1.v1, &Level.vertexes[1]);
	EXPECT_EQ(l1.v2, &Level.vertexes[2]);
	EXPECT_EQ(l1.delta, DVector2(0, 64));
	EXPECT_EQ(l1.sidedef[0], &Level.sides[1]);
	EXPECT_EQ(l1.sidedef[1], &Level.sides[2]);
	EXPECT_EQ(l1.frontsector, &Level.sectors[0]);
	EXPECT_EQ(l1.backsector, &Level.sectors[0]);
	EXPECT_EQ(Level.lines[0].backsector, nullptr);
	EXPECT_EQ(Level.sides[0].linedef, &Level.lines[0]);
	EXPECT_EQ(Level.sides[0].TexelLength, 64);
	// The sidedef has one pair of offsets, 8 and 16, while the side keeps offsets for its three
	// textures separately, so the pair is copied to them.
	EXPECT_EQ(Level.sides[0].textures[SIDE_BOTTOM].xOffset, 8);
	EXPECT_EQ(Level.sides[0].textures[SIDE_TOP].yOffset, 16);
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_MID).GetIndex(), 21);
	EXPECT_EQ(Level.sides[3].GetTexture(SIDE_TOP).GetIndex(), 22);
	EXPECT_EQ(Level.sides[3].GetTexture(SIDE_MID).GetIndex(), 0);
	// A "-" is no texture and must not be reported as unknown. The four sidedefs are used once
	// each, so there is no message about unused ones either.
	EXPECT_EQ(Printed, "");
	EXPECT_FALSE(Loader.ForceNodeBuild);
}

TEST_F(MapLumps, ATrailingPartialRecordIsIgnored)
{
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff).DoomLine(1, 2, 0, 0, 0, 0, 0xffff).U8(7);
	// Two records of 14 bytes and one stray byte.
	ASSERT_EQ(lines.size(), 29u);
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	EXPECT_EQ(Level.lines.Size(), 2u);
}

TEST_F(MapLumps, SharedSidedefsGiveOneSideEachAndUnusedOnesAreCounted)
{
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff)
	    .DoomLine(1, 2, 0, 0, 0, 0, 0xffff)
	    .DoomLine(2, 3, 0, 0, 0, 0, 0xffff);
	// Five sidedefs are written, but the three lines above all name sidedef 0.
	for (int i = 0; i < 5; i++)
		sides.Side(i, 0, "-", "-", "-", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	ASSERT_EQ(Level.sides.Size(), 3u);
	for (int i = 0; i < 3; i++)
	{
		// UDMFIndex keeps the number of the sidedef in the lump, so here three different sides
		// have the same one.
		EXPECT_EQ(Level.sides[i].UDMFIndex, 0);
		EXPECT_EQ(Level.sides[i].linedef, &Level.lines[i]);
	}
	// The count is sidedefs minus sides made, 5 - 3 = 2, although sidedefs 1 to 4 are not named by
	// a line at all.
	EXPECT_EQ(Printed, "Map has 2 unused sidedefs\n");
}

TEST_F(MapLumps, ZeroLengthLinesAreRemovedAndNamedByTheirLumpNumber)
{
	Lump v = Square();
	v.Vertex(64, 0); // vertex 4 lies on vertex 1
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff)
	    .DoomLine(1, 1, 0, 0, 0, 0, 0xffff)
	    .DoomLine(1, 4, 0, 0, 0, 0, 0xffff)
	    .DoomLine(2, 3, 0, 0, 0, 0x7fff, 0xffff);
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadDoom(v, OneSector(), lines, sides);
	ASSERT_EQ(Level.lines.Size(), 2u);
	EXPECT_EQ(Level.lines[1].v1, &Level.vertexes[2]);
	// A removal asks for a node build; the test with no such lines expects the flag to stay false.
	EXPECT_TRUE(Loader.ForceNodeBuild);
	EXPECT_EQ(Printed, "Removing 0-length line 1\nRemoving 0-length line 2\nLinedef 3 has a bad sidedef\n");
}

TEST_F(MapLumps, BadSidedefNumbersAreRepaired)
{
	// 100 sidedefs; a back side of 0x7fff is made from sidedef 0, a missing first side too.
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 5, 0x7fff).DoomLine(1, 2, 0, 0, 0, 0xffff, 0xffff);
	for (int i = 0; i < 100; i++)
		sides.Side(i, 0, "-", "-", "-", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	ASSERT_EQ(Level.sides.Size(), 3u);
	EXPECT_EQ(Level.sides[0].UDMFIndex, 5);
	EXPECT_EQ(Level.sides[1].UDMFIndex, 0);
	EXPECT_EQ(Level.sides[2].UDMFIndex, 0);
	// The repaired back side is a full side with a sector, so the line gains a back sector and
	// becomes two-sided.
	EXPECT_EQ(Level.lines[0].backsector, &Level.sectors[0]);
	// The sides yet to be repaired are already counted in 100 - 3 = 97, and that message comes
	// before those about the repairs.
	EXPECT_EQ(Printed,
	          "Map has 97 unused sidedefs\nLinedef 0 has a bad sidedef\nLine 1 has no first side.\n");
}

TEST_F(MapLumps, BrokenLineAndSideReferences)
{
	struct Case
	{
		Lump lines, sides;
		const char *error;
		const char *printed;
	};
	Lump badvertex, zerosides, okline, oneside, badsector;
	// Vertex 2 exists and only 9 is out of range, but the error names both.
	badvertex.DoomLine(0, 1, 0, 0, 0, 0, 0xffff).DoomLine(2, 9, 0, 0, 0, 0, 0xffff);
	okline.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
	oneside.Side(0, 0, "-", "-", "-", 0);
	badsector.Side(0, 0, "-", "-", "-", 40);
	// A bad vertex or an empty sidedef lump ends the load with an error, whereas a bad sector
	// number is only reported and repaired.
	Case cases[] = {
	    {badvertex, oneside, "Line 1 has invalid vertices: 2 and/or 9.\nThe map only contains 4 vertices.",
	     ""},
	    {okline, zerosides, "Map has no sidedefs.", ""},
	    {okline, badsector, "", "Sidedef 0 has a bad sector\n"},
	};
	for (Case &c : cases)
	{
		Printed.clear();
		EXPECT_EQ(ErrorOf([&] { LoadDoom(Square(), OneSector(), c.lines, c.sides); }), c.error);
		EXPECT_EQ(Printed, c.printed);
	}
	// This looks at the last case, where sector 40 does not exist and sector 0 took its place.
	EXPECT_EQ(Level.sides[0].sector, &Level.sectors[0]);
}

TEST_F(MapLumps, ALineWithoutFrontSectorIsReported)
{
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
	sides.Side(0, 0, "-", "-", "-", 0);
	Lump nosectors;
	// The repair for a bad sector number needs a sector to fall back on. With none in the map the
	// pointer stays null, and a second message tells of the line.
	LoadDoom(Square(), nosectors, lines, sides);
	EXPECT_EQ(Level.lines[0].frontsector, nullptr);
	EXPECT_EQ(Printed, "Sidedef 0 has a bad sector\nLine 0 has no front sector\n");
}

TEST_F(MapLumps, MapinfoLineFlagsReachEveryLine)
{
	// The lump's own flags are 0, so the three flags checked below can come only from these level
	// bits. They are set together, so the test does not show which bit gives which flag.
	Level.flags2 = 0x200 | 0x400 | 0x800;
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	EXPECT_EQ(Level.lines[0].flags, uint32_t(ML_CLIP_MIDTEX | ML_WRAP_MIDTEX | ML_CHECKSWITCHRANGE));
}

TEST_F(MapLumps, HexenLinesTakeSpecialArgumentsAndActivation)
{
	struct Case
	{
		int kind;
		uint32_t activation;
	};
	// The kind sits in bits 10 to 12 of the line flags. Kinds 0 to 2 give a single bit in turn,
	// and 3 and 7 give the same pair, 0x28.
	const Case cases[] = {{0, 1}, {1, 2}, {2, 4}, {3, 0x28}, {4, 0x10}, {6, 0x40}, {7, 0x28}};
	for (const Case &c : cases)
	{
		Lump lines, sides;
		lines.HexenLine(0, 1, 0x201 | (c.kind << 10), 80, {1, 2, 3, 4, 250}, 0, 0xffff);
		sides.Side(0, 0, "-", "-", "-", 0);
		LoadHexen(Square(), OneSector(), lines, sides);
		const Line &ld = Level.lines[0];
		EXPECT_EQ(ld.activation, c.activation) << c.kind;
		// The kind bits are taken out of the flags: kind 3 makes the raw value 0xe01, and 0x201 is
		// left.
		EXPECT_EQ(ld.flags, 0x201u) << c.kind;
		EXPECT_EQ(ld.special, 80);
		// Argument bytes are unsigned; read as signed, 250 would be -6.
		EXPECT_EQ(ld.args[4], 250);
	}
}

TEST_F(MapLumps, HexenLineIdentificationAddsFlagsAndDropsTheSpecial)
{
	Lump lines, sides;
	// Flags travel in the second argument for special 121 and in the fourth for 208. They are
	// shifted up by 16 bits, so 0x21 becomes 0x210000 and 2 becomes 0x20000.
	lines.HexenLine(0, 1, 0, 121, {7, 0x21, 0, 0, 1}, 0, 0xffff)
	    .HexenLine(1, 2, 0, 208, {0, 128, 0, 2, 0}, 0, 0xffff);
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadHexen(Square(), OneSector(), lines, sides);
	EXPECT_EQ(Level.lines[0].special, 0);
	EXPECT_EQ(Level.lines[0].flags, 0x210000u);
	// TranslucentLine: its fourth argument goes to the flags, its amount to the line itself.
	EXPECT_EQ(Level.lines[1].flags, 0x20000u);
	EXPECT_EQ(Level.lines[1].special, 0);
	EXPECT_DOUBLE_EQ(Level.lines[1].alpha, 128 / 255.0);

	// The Hexen-map compatibility bit keeps the flags as they are.
	Level.flags2 = LEVEL2_HEXENHACK;
	LoadHexen(Square(), OneSector(), lines, sides);
	// The special is still used up with the compatibility bit set; only its flags are left out.
	EXPECT_EQ(Level.lines[0].special, 0);
	EXPECT_EQ(Level.lines[0].flags, 0u);
}

TEST_F(MapLumps, TranslucentLineAmountsFromArgumentsOrSavedAlpha)
{
	struct Case
	{
		// A value of -32768 means that no alpha was saved, and then the arguments decide. Any
		// other value replaces both arguments, and its sign says whether it is additive: 200 is
		// not, although the last case has 1 in the second of them.
		int alpha;
		int arg1, arg2;
		double amount;
		bool additive;
	};
	const Case cases[] = {{-32768, 51, 0, 51 / 255.0, false},
	                      {-32768, 51, 1, 51 / 255.0, true},
	                      {-100, 0, 0, 100 / 255.0, true},
	                      {200, 0, 1, 200 / 255.0, false}};
	for (const Case &c : cases)
	{
		Lump lines, sides;
		lines.HexenLine(0, 1, 0, 208, {0, c.arg1, c.arg2}, 0, 0xffff);
		sides.Side(0, 0, "-", "-", "-", 0);
		Level.maptype = MAPTYPE_HEXEN;
		// The two calls make two separate lumps, one for the address and one for the size. That
		// works because both have the same contents and live until the end of the statement.
		Loader.LoadVertexes(Square().data(), Square().size());
		Loader.LoadSectors(OneSector().data(), OneSector().size(), true, Missing);
		Loader.LoadHexenLineDefs(lines.data(), lines.size(), sides.size());
		Loader.LoadSideDefs(sides.data(), sides.size(), true, Missing);
		// The lines are finished one at a time here, since this call is the one that takes the
		// saved alpha as a parameter.
		Loader.FinishLoadingLineDef(&Level.lines[0], c.alpha);
		EXPECT_DOUBLE_EQ(Level.lines[0].alpha, c.amount) << c.alpha;
		EXPECT_EQ((Level.lines[0].flags & ML_ADDTRANS) != 0, c.additive) << c.alpha;
		EXPECT_EQ(Level.lines[0].special, 0);
	}
}

TEST_F(MapLumps, DoomThingFlagsConvert)
{
	struct Case
	{
		int game;
		int raw;
		uint16_t skills;
		uint32_t flags;
	};
	// These bits are on unless the raw flags take one away: in Doom, 0x10 clears 0x0100, 0x20
	// clears 0x0400 and 0x40 clears 0x0200.
	const uint32_t all = 0x07e0;
	const Case cases[] = {
	    {GAMETYPE_DOOM, 0x0107, 0x1f, all}, // the reserved bit hides 0x20/0x40/0x80
	    {GAMETYPE_DOOM, 0x01e0, 0x00, all},
	    {GAMETYPE_DOOM, 0x0010, 0x00, all & ~0x0100u},       // not in single player
	    {GAMETYPE_DOOM, 0x0028, 0x00, (all & ~0x0400u) | 8}, // ambush, not in deathmatch
	    {GAMETYPE_DOOM, 0x00c0, 0x00, (all & ~0x0200u) | 0x2000},
	    {GAMETYPE_DOOM, 0x0003, 0x07, all},
	    {GAMETYPE_STRIFE, 0x0108, 0x00, all | 0x0800 | 0x4000}, // translucent, standing, no ambush
	    {GAMETYPE_STRIFE, 0x0260, 0x00, all | 0x1000 | 0x0008 | 0x2000},
	    {GAMETYPE_STRIFE, 0x0010, 0x00, all & ~0x0100u},
	};
	// Strife reads the same raw bits differently: 0x08 is not ambush, and 0x20 sets the ambush bit
	// 0x0008 instead of clearing 0x0400.
	for (const Case &c : cases)
	{
		gameinfo.gametype = c.game;
		Lump things;
		things.DoomThing(-10, 20, 90, 3004, c.raw);
		Loader.LoadThings(things.data(), things.size());
		// The loader is reused for the cases, so a size of 1 also shows that a load replaces the
		// things of the load before.
		ASSERT_EQ(Loader.mapThings.Size(), 1u);
		const MapThing &mt = Loader.mapThings[0];
		// Three raw bits become five skills: 0x3 gives 0x07 and 0x7 gives 0x1f, so raw bit 0x4
		// stands for the two highest.
		EXPECT_EQ(mt.SkillFilter, c.skills) << std::hex << c.raw;
		EXPECT_EQ(mt.flags, c.flags) << std::hex << c.raw;
		// The Doom record has no height, so z is 0; likewise the class filter below lets
		// everything through.
		EXPECT_EQ(mt.pos, DVector3(-10, 20, 0));
		EXPECT_EQ(mt.angle, 90);
		EXPECT_EQ(mt.EdNum, 3004);
		EXPECT_EQ(mt.ClassFilter, 0xffff);
		EXPECT_EQ(mt.info, nullptr);
		EXPECT_EQ(mt.Alpha, -1.0);
	}
	// An empty thing lump is no error, unlike one without vertexes or sidedefs, and it clears the
	// thing left by the last case.
	Lump none;
	Loader.LoadThings(none.data(), none.size());
	EXPECT_EQ(Loader.mapThings.Size(), 0u);
}

TEST_F(MapLumps, HexenThingsKeepTheirFieldsAndMaskTheirFlags)
{
	Lump things;
	things.HexenThing(12, 1, 2, 24, 180, 3001, 0xffff, 80, {1, 2, 3, 4, 5});
	Loader.LoadHexenThings(things.data(), things.size());
	ASSERT_EQ(Loader.mapThings.Size(), 1u);
	const MapThing &mt = Loader.mapThings[0];
	EXPECT_EQ(mt.thingid, 12);
	EXPECT_EQ(mt.pos, DVector3(1, 2, 24));
	EXPECT_EQ(mt.angle, 180);
	EXPECT_EQ(mt.special, 80);
	EXPECT_EQ(mt.args[4], 5);
	EXPECT_EQ(mt.SkillFilter, 0x1f);
	EXPECT_EQ(mt.ClassFilter, 7);
	// The skill bits 0x07 and the class bits 0xe0 move to the two filters: 0xffff without them is
	// 0xff18.
	EXPECT_EQ(mt.flags, 0xff18u);

	Level.flags2 = LEVEL2_HEXENHACK;
	Loader.LoadHexenThings(things.data(), things.size());
	// The compatibility bit also drops the bits from 0x0800 upwards, so 0xff18 becomes 0x0718.
	EXPECT_EQ(Loader.mapThings[0].flags, 0x0718u);
}

TEST_F(MapLumps, StrifeLaserOffsetIsAddedOncePerSide)
{
	gameinfo.gametype = GAMETYPE_STRIFE;
	Lump lines, sides;
	lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff)
	    .DoomLine(1, 2, 0, 0, 0, 0, 0xffff)
	    .DoomLine(2, 3, 0, 0, 0, 1, 0xffff);
	sides.Side(0, 10, "-", "-", "LASERB01", 0).Side(0, 10, "-", "-", "laserb01", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	// Sides 0 and 1 come from the same sidedef, and both must read 10 + 102 = 112. Adding the
	// offset again for the shared record would give 214.
	EXPECT_EQ(Level.sides[0].textures[SIDE_MID].yOffset, 112);
	EXPECT_EQ(Level.sides[1].textures[SIDE_MID].yOffset, 112);
	// The lower-case name is left at 10, so the comparison minds the case.
	EXPECT_EQ(Level.sides[2].textures[SIDE_MID].yOffset, 10);
}

// ---- side textures ----

TEST_F(MapLumps, MissingTexturesAreReportedTwentyTimesThenSummarised)
{
	Lump lines, sides;
	for (int i = 0; i < 25; i++)
		lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
	// All 25 lines share this one sidedef, which gives 25 uses of the unknown name.
	sides.Side(0, 0, "-", "-", "NOPE", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	EXPECT_EQ(CountOf(Printed, "Unknown middle texture '\x1cINOPE\x1cG' on first side of linedef"), 20);
	// Side 24 is past the limit for messages, but it still gets the default texture.
	EXPECT_EQ(Level.sides[24].GetTexture(SIDE_MID).GetIndex(), 99);
	Printed.clear();
	Loader.ReportMissingTextures(Missing);
	// The tracker counted every use: 25 less the 20 already reported leaves 5.
	EXPECT_EQ(Printed, "\x1cGMissing texture '\x1cINOPE\x1cG' is used 5 more times\n");
}

TEST_F(MapLumps, AnUnknownTextureOnABackSideNamesTheSecondSide)
{
	Lump lines, sides;
	for (int i = 0; i < 7; i++)
		lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
	// The seven lines before it use up sides 0 to 6, so the back side is number 8. The message has
	// to name linedef 7 and not the side.
	lines.DoomLine(1, 2, 4, 0, 0, 0, 1);
	sides.Side(0, 0, "-", "-", "-", 0).Side(0, 0, "-", "-", "GONE", 0);
	LoadDoom(Square(), OneSector(), lines, sides);
	EXPECT_EQ(Printed, "\x1cGUnknown middle texture '\x1cIGONE\x1cG' on second side of linedef 7\n");
}

TEST_F(MapLumps, StaticInitColoursFromSideNames)
{
	struct Case
	{
		const char *name;
		bool fog;
		bool valid;
		uint32_t colour;
		int texture; // after the call; -1 = left alone
	};
	// The letter after the six digits is a factor from A = 0 to Z = 25, scaled to 255 and put in
	// the top byte: Z gives 0xff, and C gives 2 * 255 / 25 = 20, or 0x14. Without '#' the name is
	// plain hex, valid only if six digits are read; 80FG40 stops at G with 0x80f.
	const Case cases[] = {
	    {"#FF000", false, false, 0, 0},            // too short: no colour, texture cleared
	    {"#FF0000Z", false, true, 0xffff0000, -1}, // factor 25
	    {"#FF0000", false, false, 0, -1},          // no factor: no light colour
	    {"#00FF00", true, true, 0x00ff00, -1},     // but a fade colour
	    {"#0G0000C", false, true, 0x14000000, -1}, // non-hex reads as 0; factor 2
	    {"#123456!", false, false, 0, -1},         // below A: factor 0
	    {"80FF40", false, true, 0x80ff40, -1},
	    {"80FG40", false, false, 0x80f, -1},
	    {"A", false, false, 0xa, -1},
	    {"STARTAN2", false, false, 0, 21},
	};
	for (const Case &c : cases)
	{
		Side side;
		// Starting from 55 tells a texture left alone from one that was cleared to 0 or looked up.
		side.SetTexture(SIDE_TOP, FTexHandle(55));
		uint32_t colour = 0;
		// This starts as true so that a false afterwards must have been written by the call.
		bool valid = true;
		Loader.SetTextureOrColor(&side, SIDE_TOP, &colour, c.name, &valid, c.fog);
		EXPECT_EQ(valid, c.valid) << c.name;
		// For an invalid '#' name the colour is left unchecked, since the caller is told not to
		// use it.
		if (c.valid || c.name[0] != '#')
		{
			EXPECT_EQ(colour, c.colour) << c.name;
		}
		EXPECT_EQ(side.GetTexture(SIDE_TOP).GetIndex(), c.texture == -1 ? 55 : c.texture) << c.name;
	}
}

TEST_F(MapLumps, TransferHeightsReadsColormapsOrHexNumbers)
{
	Lump lines, sides;
	lines.HexenLine(0, 1, 0, 209, {1, 0}, 0, 0xffff);
	// One name of each sort: the top is a hex number, the bottom a colormap and the middle a real
	// texture.
	sides.Side(0, 0, "00FF00", "WATERMAP", "STARTAN2", 0);
	LoadHexen(Square(), OneSector(), lines, sides);
	const Sector &sec = Level.sectors[0];
	EXPECT_EQ(sec.bottommap, 3);
	// A name used as a colormap or number leaves its texture at 0. It must not be reported as
	// unknown, which the empty output at the end confirms.
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_BOTTOM).GetIndex(), 0);
	EXPECT_EQ(sec.midmap, 0);
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_MID).GetIndex(), 21);
	EXPECT_EQ(sec.topmap, 0x00ff00);
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_TOP).GetIndex(), 0);
	EXPECT_EQ(Printed, "");
}

TEST_F(MapLumps, Set3DFloorTopNameIsTheAlpha)
{
	Lump lines, sides;
	lines.HexenLine(0, 1, 0, 160, {1, 0}, 0, 0xffff).HexenLine(1, 2, 0, 160, {1, 0}, 1, 0xffff);
	sides.Side(0, 0, "#128", "-", "STARTAN2", 0).Side(0, 0, "BROWN1", "-", "-", 0);
	LoadHexen(Square(), OneSector(), lines, sides);
	// The alpha is stored as a negative texture number, which cannot be mistaken for a texture. A
	// name without '#', as on side 1, is looked up as usual.
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_TOP).GetIndex(), -128);
	EXPECT_EQ(Level.sides[0].GetTexture(SIDE_MID).GetIndex(), 21);
	EXPECT_EQ(Level.sides[1].GetTexture(SIDE_TOP).GetIndex(), 22);
}

TEST_F(MapLumps, TranslucentLineMiddleNameNamesATranslucencyTable)
{
	testsupport::TempDir dir;
	// A translucency table has 256 * 256 = 65536 bytes. The small lump is there to show that a
	// lump of another size is not taken for one.
	std::vector<uint8_t> half(65536, 0x11), additive(65536, 0xAD), small(1000, 0);
	const std::string wad = dir.File(
	    "tables.wad", testsupport::BuildWad(
	                      {{"FIRST", {1}}, {"TRANHALF", half}, {"TRANADD", additive}, {"TRANSMAL", small}}));
	TDynArray<FString> files;
	files.Push(FString(wad.c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	DeveloperLevel = 3;

	struct Case
	{
		const char *middle;
		bool doomFormat;
		int alpha;
		int texture;
		const char *printed;
	};
	// The printed percentage is the amount out of 255: 128 gives 50 and 200 gives 78. The name
	// tranmap is accepted without such a lump and leaves the alpha alone. In the last two cases
	// the name is treated as a texture, through the wrong size or the other format.
	const Case cases[] = {
	    {"TRANHALF", true, 128, 0, "TRANHALF appears to be translucency 128 (50%)\n"},
	    {"TRANADD", true, -200, 0, "TRANADD appears to be additive translucency 200 (78%)\n"},
	    {"tranmap", true, -32768, 0, ""},
	    {"TRANSMAL", true, -32768, 99,
	     "\x1cGUnknown middle texture '\x1cITRANSMAL\x1cG' on first side of linedef 0\n"},
	    {"TRANHALF", false, -32768, 99,
	     "\x1cGUnknown middle texture '\x1cITRANHALF\x1cG' on first side of linedef 0\n"},
	};
	for (const Case &c : cases)
	{
		Lump lines, sides;
		lines.DoomLine(0, 1, 0, 0, 0, 0, 0xffff);
		sides.Side(0, 0, "STARTAN2", "BROWN1", c.middle, 0);
		Loader.LoadVertexes(Square().data(), Square().size());
		Loader.LoadSectors(OneSector().data(), OneSector().size(), false, Missing);
		Loader.LoadLineDefs(lines.data(), lines.size(), sides.size());
		// Only messages from the call under test should remain, and the tracker is emptied so that
		// earlier cases do not count towards its limit.
		Printed.clear();
		Missing.Clear();
		int16_t alpha = -32768;
		// The order here is top, middle, bottom, unlike the sidedef record, where the middle name
		// comes last.
		const char *const names[3] = {"STARTAN2", c.middle, "BROWN1"};
		Loader.ProcessSideTextures(c.doomFormat, &Level.sides[0], &Level.sectors[0], names, 208, 0, &alpha,
		                           Missing);
		EXPECT_EQ(alpha, c.alpha) << c.middle;
		EXPECT_EQ(Level.sides[0].GetTexture(SIDE_MID).GetIndex(), c.texture) << c.middle;
		EXPECT_EQ(Level.sides[0].GetTexture(SIDE_TOP).GetIndex(), 21) << c.middle;
		EXPECT_EQ(Level.sides[0].GetTexture(SIDE_BOTTOM).GetIndex(), 22) << c.middle;
		EXPECT_EQ(Printed, c.printed) << c.middle;
	}
	// The file system lets go of the wad while its temporary directory still exists; dir is
	// removed only when the test returns.
	fileSystem.Clear();
}

// ---- specials that reach other lines and sectors by tag ----

TEST_F(MapLumps, SectorTagsAndHexenLineIDsReachTheTagDirectory)
{
	Lump sectors, lines, sides;
	// Tag 0 means untagged, so sector 0 must have no entry, while sector 1 is found under 9.
	sectors.Sector(0, 128, "FLOOR4_8", "FLOOR4_8", 160, 0, 0)
	    .Sector(0, 128, "FLOOR4_8", "FLOOR4_8", 160, 0, 9);
	lines
	    .HexenLine(0, 1, 0, 121, {7, 0, 0, 0, 1}, 0, 0xffff) // ID 7 + 256
	    .HexenLine(1, 2, 0, 1, {1, 0, 0, 44}, 0, 0xffff)     // Polyobj_StartLine: argument 3
	    .HexenLine(2, 3, 0, 181, {0, 0, 12}, 0, 0xffff)      // Plane_Align: argument 2
	    .HexenLine(3, 0, 0, 190, {13, 2}, 0, 0xffff)         // Static_Init other than 3: none
	    .HexenLine(3, 1, 0, 80, {14}, 0, 0xffff);            // no ID argument
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadHexen(Square(), sectors, lines, sides);
	const FTagDirectory &tags = Level.tags;
	EXPECT_TRUE(tags.SectorHasTag(1, 9));
	EXPECT_FALSE(tags.SectorHasTags(0));
	// The fifth argument of special 121 is the high byte of the ID: 7 + 1 * 256 = 263.
	EXPECT_EQ(tags.GetFirstLineID(0), 7 + 256);
	EXPECT_EQ(tags.GetFirstLineID(1), 44);
	EXPECT_EQ(tags.GetFirstLineID(2), 12);
	EXPECT_EQ(tags.CountLineIDs(3), 0);
	EXPECT_EQ(tags.CountLineIDs(4), 0);

	// A compatibility entry can take Plane_Align's ID away.
	FLevelLocals fresh;
	fresh.ForcedMapFixFlags = 0x200;
	fresh.maptype = MAPTYPE_HEXEN;
	// A separate level is needed because IDs entered by the first load would still be in the other
	// level's tags.
	MapLoader loader(&fresh);
	loader.LoadVertexes(Square().data(), Square().size());
	loader.LoadSectors(sectors.data(), sectors.size(), true, Missing);
	loader.LoadHexenLineDefs(lines.data(), lines.size(), sides.size());
	EXPECT_EQ(fresh.tags.CountLineIDs(2), 0);
}

TEST_F(MapLumps, TranslucentLineWithAnIDChangesEveryLineOfThatID)
{
	Lump lines, sides;
	lines.HexenLine(0, 1, 0, 121, {5}, 0, 0xffff)
	    .HexenLine(1, 2, 0, 121, {6}, 0, 0xffff)
	    .HexenLine(2, 3, 0, 121, {5}, 0, 0xffff)
	    .HexenLine(3, 0, 0, 208, {5, 128, 1}, 0, 0xffff);
	sides.Side(0, 0, "-", "-", "-", 0);
	LoadHexen(Square(), OneSector(), lines, sides);
	EXPECT_DOUBLE_EQ(Level.lines[0].alpha, 128 / 255.0);
	EXPECT_NE(Level.lines[0].flags & ML_ADDTRANS, 0u);
	EXPECT_DOUBLE_EQ(Level.lines[1].alpha, 1.0);
	EXPECT_DOUBLE_EQ(Level.lines[2].alpha, 128 / 255.0);
	// The TranslucentLine carries the ID it names, so it is changed too, and loses its special.
	EXPECT_DOUBLE_EQ(Level.lines[3].alpha, 128 / 255.0);
	EXPECT_EQ(Level.lines[3].special, 0);
}

TEST_F(MapLumps, StaticInitColoursReachEverySectorOfTheTag)
{
	Lump sectors, lines, sides;
	sectors.Sector(0, 128, "FLOOR4_8", "FLOOR4_8", 160, 0, 3)
	    .Sector(0, 128, "FLOOR4_8", "FLOOR4_8", 160, 0, 4)
	    .Sector(0, 128, "FLOOR4_8", "FLOOR4_8", 160, 0, 3);
	// The first argument is the tag and the second the kind. Kind 1 reads the side's names as
	// colours; kind 2 does not.
	lines.HexenLine(0, 1, 0, 190, {3, 1}, 0, 0xffff).HexenLine(1, 2, 0, 190, {4, 2}, 1, 0xffff);
	// Both sides lie in sector 1, which has tag 4. The colours must therefore follow the line's
	// tag 3 to sectors 0 and 2 and not the side's own sector.
	sides.Side(0, 0, "#FF0000Z", "#00FF00", "-", 1).Side(0, 0, "#0000FFZ", "#FFFFFF", "-", 1);
	LoadHexen(Square(), sectors, lines, sides);
	for (unsigned s : {0u, 2u})
	{
		EXPECT_EQ(Level.sectors[s].Colormap.LightColor, 0xff0000u) << s;
		// The Z of the top name is the factor 255, split off from the light colour; the bottom
		// name gives the fade.
		EXPECT_EQ(Level.sectors[s].Colormap.BlendFactor, 255) << s;
		EXPECT_EQ(Level.sectors[s].Colormap.FadeColor, 0x00ff00u) << s;
	}
	// Static_Init of another kind does not read its side's names as colours.
	EXPECT_EQ(Level.sectors[1].Colormap.LightColor, 0xffffffu);
	// Here #0000FFZ was looked up as a wall texture, and being unknown it got the default.
	EXPECT_EQ(Level.sides[1].GetTexture(SIDE_TOP).GetIndex(), 99);
}

TEST_F(MapLumps, AnEdfThingTakesItsRecordNamedByTheFlags)
{
	MapThingTypeEntry entry;
	entry.Special = 25;
	// The table is global, so the entry is removed right after the load, before a check can end
	// the test.
	EditorNumberTable.Insert(4321, entry);
	Lump things;
	// The flags field of such a thing is the record number, so this 7 asks for record 7 and does
	// not choose skills.
	things.DoomThing(0, 0, 0, 4321, 7);
	Loader.LoadThings(things.data(), things.size());
	EditorNumberTable.Remove(4321);
	// With no EDF lump there is no record 7: the thing is made a nothing.
	EXPECT_EQ(Printed, "EDF Mapthing record 7 not found\n");
	EXPECT_EQ(Loader.mapThings[0].EdNum, 0);
}
