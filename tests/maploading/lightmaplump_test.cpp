// The LIGHTMAP lump reader and the level-mesh start: versions, empty and damaged lumps, tiles
// whose pixels reach too far, the sample distance, and the tile slots of sides and subsectors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <zlib.h>

#include "framework/console/cvars.h"
#include "simulation/maploading/lightmaplump.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "framework/utility/printf.h"
#include "declaredcvars.h"

// Builds LIGHTMAP lumps in memory, compresses them with zlib and hands them either straight to
// ReadLightmapLump or, through the reader of an opened map, to the MapLoader. What the loader
// prints is gathered by a hook in one shared string, which often is the only sign of whether a
// lump was read, so it has to be cleared between steps. The fixture installs the hook and
// afterwards resets the console variables that the tests change. The last test uses no lump and
// checks how tile slots are counted and laid out.
EXTERN_CVAR(Bool, genlightmaps);
EXTERN_CVAR(Bool, ignorelightmaplump);

namespace
{
	std::string Printed;

	// The first argument is ignored, so messages of every print level land in the same string in
	// the order they were printed.
	int Capture(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Writes the lowest byte first whatever the host's byte order: 0x40000000 becomes 00 00 00 40.
	void Put32(std::vector<uint8_t> &out, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(v >> (8 * i)));
	}
	void Put16(std::vector<uint8_t> &out, unsigned v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}

	// The fields stand in the order of the lump, but are written one at a time, so padding in this
	// struct does not matter. `offset` counts 16-bit values, not pixels or bytes.
	struct Tile
	{
		uint32_t type, index, control;
		uint16_t width, height;
		uint32_t offset;
	};

	// The decoded lump: header, tiles, then `pixels` pixels of three 16-bit values.
	std::vector<uint8_t> Decoded(uint32_t version, const std::vector<Tile> &tiles, uint32_t pixels,
	                             uint32_t claimedPixels)
	{
		// The header takes 12 bytes, a tile 56 and a pixel 6, so two tiles and four pixels make 12
		// + 112 + 24 = 148 bytes.
		std::vector<uint8_t> out;
		Put32(out, version);
		Put32(out, uint32_t(tiles.size()));
		// Kept apart from the number of pixels really written, so that a header can promise more
		// than follows.
		Put32(out, claimedPixels);
		for (const Tile &t : tiles)
		{
			Put32(out, t.type);
			Put32(out, t.index);
			Put32(out, t.control);
			Put16(out, t.width);
			Put16(out, t.height);
			Put32(out, t.offset);
			// The nine floats of the tile's transform are 0, 0.5 and so on up to 4.0, so each
			// shows its own position.
			for (int f = 0; f < 9; f++)
			{
				const float value = float(f) * 0.5f;
				uint32_t bits;
				memcpy(&bits, &value, 4);
				Put32(out, bits);
			}
		}
		for (uint32_t i = 0; i < pixels * 3; i++)
			Put16(out, i);
		return out;
	}

	std::vector<uint8_t> Compressed(const std::vector<uint8_t> &data)
	{
		// `size` first holds the largest size the result could need; `compress` then sets it to
		// the size used, and the buffer is cut to that. EXPECT is used because gtest's ASSERT
		// macros cannot stand in a function that returns a value.
		uLongf size = compressBound(uLong(data.size()));
		std::vector<uint8_t> out(size);
		EXPECT_EQ(compress(out.data(), &size, data.data(), uLong(data.size())), Z_OK);
		out.resize(size);
		return out;
	}

	class Lightmaps : public ::testing::Test
	{
	protected:
		FLevelLocals Level;
		// Keeps the address of Level. Each test gets a new fixture, so no level data carries over
		// from one test to the next.
		MapLoader Loader{&Level};
		PrintStringFunc OldHook = nullptr;

		void SetUp() override
		{
			// Comes first because the tests and TearDown write through the two console variables.
			testsupport::RegisterDeclaredCVarsOnce();
			Printed.clear();
			OldHook = SetPrintStringHook(Capture);
		}
		// Runs after a failed ASSERT too, so the hook and the switches do not leak into the next
		// test.
		void TearDown() override
		{
			SetPrintStringHook(OldHook);
			DeveloperLevel = 0;
			*genlightmaps = false;
			*ignorelightmaplump = false;
		}
	};
} // namespace

TEST_F(Lightmaps, AVersion3LumpGivesItsTilesAndPixels)
{
	const std::vector<uint8_t> lump =
	    Compressed(Decoded(3, {{1, 7, 0xffffffff, 2, 2, 0}, {2, 3, 4, 2, 2, 9}}, 4, 4));
	LightmapLumpData data;
	DeveloperLevel = 5;
	ASSERT_TRUE(ReadLightmapLump(lump.data(), lump.size(), data));
	EXPECT_EQ(Printed, "LoadLightmap: Tiles: 2, Pixels: 4\n");
	ASSERT_EQ(data.Tiles.Size(), 2u);
	EXPECT_EQ(data.Tiles[0].Type, 1u);
	EXPECT_EQ(data.Tiles[0].Index, 7u);
	EXPECT_EQ(data.Tiles[0].ControlSector, 0xffffffffu);
	EXPECT_EQ(data.Tiles[0].Width, 2);
	EXPECT_FLOAT_EQ(data.Tiles[0].Transform[8], 4.0f);
	// Offset 0 plus 2 x 2 pixels of three values ends at 12, exactly the number there are, and
	// still counts as in range. A tile that reaches further is only marked; the lump as a whole is
	// accepted.
	EXPECT_TRUE(data.Tiles[0].PixelsInRange);
	// Offset 9 plus 2 x 2 pixels of three values reaches past the 12 values there are.
	EXPECT_FALSE(data.Tiles[1].PixelsInRange);
	ASSERT_EQ(data.Pixels.Size(), 12u);
	// Every value was written as its own index, so the last one shows that none was lost or
	// shifted.
	EXPECT_EQ(data.Pixels[11], 11);
}

TEST_F(Lightmaps, LumpsThatCannotBeReadAreRefused)
{
	struct Case
	{
		const char *what;
		std::vector<uint8_t> lump;
		const char *printed;
	};
	std::vector<uint8_t> damaged = Compressed(Decoded(3, {{1, 1, 0, 1, 1, 0}}, 1, 1));
	// Two neighbouring bytes in the middle are changed, which leaves the start of the stream
	// intact, so the damage lies past the zlib header.
	damaged[damaged.size() / 2] ^= 0x5a;
	damaged[damaged.size() / 2 + 1] ^= 0xa5;
	// Both version cases also have no tiles, yet expect a message, so the version has to be judged
	// before emptiness. The false claim of 0x40000000 pixels would need 6 GiB at six bytes each, a
	// size that does not fit in 32 bits.
	const Case cases[] = {
	    {"old version", Compressed(Decoded(2, {}, 0, 0)),
	     "LoadLightmap: This is an old unsupported version of the lightmap lump. Please rebuild the map with "
	     "a "
	     "newer version of kdray.\n"},
	    {"new version", Compressed(Decoded(4, {}, 0, 0)),
	     "LoadLightmap: unsupported lightmap lump version\n"},
	    {"no tiles", Compressed(Decoded(3, {}, 4, 4)), ""},
	    {"no pixels", Compressed(Decoded(3, {{1, 1, 0, 1, 1, 0}}, 0, 0)), ""},
	    {"pixels claimed but missing", Compressed(Decoded(3, {{1, 1, 0, 1, 1, 0}}, 1, 0x40000000)), ""},
	    {"not a zlib stream", std::vector<uint8_t>(40, 0x33), ""},
	    {"damaged stream", damaged, ""},
	    {"empty", {}, ""},
	};
	for (const Case &c : cases)
	{
		Printed.clear();
		LightmapLumpData data;
		EXPECT_FALSE(ReadLightmapLump(c.lump.data(), c.lump.size(), data)) << c.what;
		EXPECT_EQ(Printed, c.printed) << c.what;
	}
}

TEST_F(Lightmaps, SampleDistanceIsClampedOnlyWithALump)
{
	const std::vector<uint8_t> lump = Compressed(Decoded(3, {{1, 1, 0, 1, 1, 0}}, 1, 1));
	struct Case
	{
		bool withLump;
		uint16_t before, after;
	};
	// With a lump the distance is held between 4 and 64; without one, even 2 and 100 stay as they
	// are.
	const Case cases[] = {{true, 2, 4}, {true, 100, 64}, {true, 16, 16}, {false, 2, 2}, {false, 100, 100}};
	for (const Case &c : cases)
	{
		FOpenedMap map;
		if (c.withLump) map.MapLumps[MAPLUMP_LIGHTMAP].Reader.OpenMemory(lump.data(), int64_t(lump.size()));
		// Level is shared by all the cases, so both values are set anew for each.
		Level.lightmapsEnabled = true;
		Level.lightmapSampleDistance = c.before;
		Loader.InitLevelMesh(&map);
		EXPECT_EQ(Level.lightmapSampleDistance, c.after) << c.before << " " << c.withLump;
	}
}

TEST_F(Lightmaps, ALumpWithoutLightmapsEnabledIsReportedAndNotRead)
{
	// An old version is used on purpose: reading it would print the version message, so its
	// absence shows that the lump was left alone.
	const std::vector<uint8_t> lump = Compressed(Decoded(2, {}, 0, 0));
	FOpenedMap map;
	map.MapLumps[MAPLUMP_LIGHTMAP].Reader.OpenMemory(lump.data(), int64_t(lump.size()));
	*genlightmaps = true; // asks for baking only where a map has no lump
	Loader.InitLevelMesh(&map);
	EXPECT_FALSE(Level.lightmapsEnabled);
	EXPECT_EQ(Printed,
	          "InitLevelMesh: The level contains LIGHTMAP, but no KDRayInfo thing was detected in the "
	          "level.\n");

	// Enabled, the same old lump is read and refused; ignorelightmaplump keeps it unread.
	Level.lightmapsEnabled = true;
	Printed.clear();
	Loader.InitLevelMesh(&map);
	EXPECT_NE(Printed.find("old unsupported version"), std::string::npos);
	*ignorelightmaplump = true;
	Printed.clear();
	// The result would be false for this lump even if it were read; only the empty output shows
	// that it was not.
	EXPECT_FALSE(Loader.LoadLightmap(&map));
	EXPECT_EQ(Printed, "");
}

TEST_F(Lightmaps, GenlightmapsEnablesLightmapsOfAMapWithoutLump)
{
	FOpenedMap map;
	*genlightmaps = true;
	Loader.InitLevelMesh(&map);
	EXPECT_TRUE(Level.lightmapsEnabled);
}

TEST_F(Lightmaps, SidesAndSubsectorsGetTileSlotsPerThreeDFloor)
{
	Level.sectors.Resize(2);
	Level.sectorExtras.Resize(2);
	for (unsigned i = 0; i < 2; i++)
		Level.sectors[i].e = &Level.sectorExtras[i];
	// Only the number of 3D floors counts here, so null entries are enough.
	Level.sectorExtras[1].ffloors.Push(nullptr);
	Level.sectorExtras[1].ffloors.Push(nullptr);
	Level.sides.Resize(2);
	Level.sides[0].sector = &Level.sectors[0];
	Level.sides[1].sector = &Level.sectors[1];
	Level.subsectors.Resize(2);
	// The subsectors lie in the sectors in reverse order, so taking a subsector's number for its
	// sector's would give wrong counts.
	Level.subsectors[0].sector = &Level.sectors[1];
	Level.subsectors[1].sector = &Level.sectors[0];
	Level.lines.Resize(1);
	Level.lines[0].sidedef[0] = &Level.sides[1];
	Level.lines[0].LightmapSampleDistance[0] = 8;
	Level.lines[0].LightmapSampleDistance[1] = 16;
	Level.lines[0].LightmapSampleDistance[2] = 32;
	Level.sides[1].textures[SIDE_MID].LightmapSampleDistance = 5;

	FOpenedMap map;
	Loader.InitLevelMesh(&map);
	// A side gets four slots plus one for each 3D floor of its sector, 4 + 0 and 4 + 2; a
	// subsector's floor and ceiling get one each plus the same extra, 1 + 2 = 3.
	EXPECT_EQ(Level.sides[0].numLightmapTiles, 4);
	EXPECT_EQ(Level.sides[1].numLightmapTiles, 6);
	EXPECT_EQ(Level.subsectors[0].numLightmapTilesFloor, 3);
	EXPECT_EQ(Level.subsectors[0].numLightmapTilesCeiling, 3);
	EXPECT_EQ(Level.subsectors[1].numLightmapTilesFloor, 1);
	ASSERT_EQ(Level.lightmapTileIndexes.Size(), 4u + 6 + 6 + 2);
	// One array holds all the slots: the sides first, at 0 and 4, then each subsector's floor
	// followed by its ceiling, at 10, 13, 16 and 17.
	int32_t *base = Level.lightmapTileIndexes.Data();
	EXPECT_EQ(Level.sides[1].lightmapTiles, base + 4);
	EXPECT_EQ(Level.subsectors[0].lightmapTilesFloor, base + 10);
	EXPECT_EQ(Level.subsectors[0].lightmapTilesCeiling, base + 13);
	EXPECT_EQ(Level.subsectors[1].lightmapTilesCeiling, base + 17);
	for (int32_t index : Level.lightmapTileIndexes)
		EXPECT_EQ(index, -1);

	// The line's sample distances fill the parts of its sides that have none.
	EXPECT_EQ(Level.sides[1].textures[SIDE_TOP].LightmapSampleDistance, 8);
	EXPECT_EQ(Level.sides[1].textures[SIDE_MID].LightmapSampleDistance, 5);
	EXPECT_EQ(Level.sides[1].textures[SIDE_BOTTOM].LightmapSampleDistance, 32);
	// Side 0 belongs to no line, so there is no distance for it to take over.
	EXPECT_EQ(Level.sides[0].textures[SIDE_TOP].LightmapSampleDistance, 0);
}
