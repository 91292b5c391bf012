// Every Freedoom and FreeDM map written as a Doom-namespace TEXTMAP from its binary lumps and read
// back: the text reader must give the vertices, sectors, lines, sides and things the binary data
// holds, and the same records the binary readers make of the lumps themselves.

#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstring>
#include <memory>
#include <string>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/maploader.h"
#include "maptest_helpers.h"
#include "textmapwriter.h"

namespace
{
	// Parses the written text into a fresh level and checks it against the lump structs
	// themselves, so the binary readers take no part here. An ASSERT that fails returns from this
	// function only: the rest of this map goes unchecked, but the calling loop carries on with the
	// next one.
	void CompareMap(const textmaptest::BinMap &bin)
	{
		// Failure messages below give only an index, so the trace adds the map's name to each of
		// them.
		SCOPED_TRACE(bin.name);
		std::string text = textmaptest::WriteTextMap(bin);
		FLevelLocals level;
		MapLoader loader(&level);
		MissingTextureTracker missing;
		try
		{
			// The capture lives inside the try block, so unwinding has already ended it when the
			// handler runs, and the comparisons run without it.
			maptest::PrintCapture quiet;
			loader.ParseTextMap(text.data(), text.size(), bin.name.c_str(), missing);
		}
		catch (const CRecoverableError &e)
		{
			FAIL() << e.what();
		}

		// Each array's size is asserted before its loop, since the loop indexes both sides with
		// the same counter.
		ASSERT_EQ(level.vertexes.Size(), bin.vertices.size());
		for (size_t i = 0; i < bin.vertices.size(); i++)
		{
			// ASSERT_EQ allows no tolerance, so a coordinate must survive being written as decimal
			// text and parsed again without any change.
			ASSERT_EQ(level.vertexes[i].p.X, bin.vertices[i].x) << "vertex " << i;
			ASSERT_EQ(level.vertexes[i].p.Y, bin.vertices[i].y) << "vertex " << i;
		}
		ASSERT_EQ(level.sectors.Size(), bin.sectors.size());
		for (size_t i = 0; i < bin.sectors.size(); i++)
		{
			const Sector &s = level.sectors[i];
			ASSERT_EQ(s.GetPlaneTexZ(SECTOR_FLOOR), bin.sectors[i].floor) << "sector " << i;
			ASSERT_EQ(s.GetPlaneTexZ(SECTOR_CEILING), bin.sectors[i].ceiling) << "sector " << i;
			// The sample point lies off the origin so that a tilted plane shows up. A plane right
			// at (0,0) but rising 1/16 per unit of x would be more than one unit off at x = 17.
			ASSERT_EQ(s.floorplane.ZatPoint(17.0, -3.0), bin.sectors[i].floor) << "sector " << i;
			ASSERT_EQ(s.ceilingplane.ZatPoint(17.0, -3.0), bin.sectors[i].ceiling) << "sector " << i;
			ASSERT_EQ(s.lightlevel, bin.sectors[i].light) << "sector " << i;
			ASSERT_EQ(s.special, bin.sectors[i].special) << "sector " << i;
			ASSERT_EQ(s.sectornum, int(i));
		}
		// Zero-length lines are dropped by both readers; lineMap says which binary line each is.
		ASSERT_EQ(level.lines.Size(), loader.lineMap.Size());
		// Counts side references, not binary sidedefs, because the reader makes a separate side
		// for each reference. One sidedef named by two lines adds two here.
		size_t sidesExpected = 0;
		for (unsigned i = 0; i < level.lines.Size(); i++)
		{
			const Line &l = level.lines[i];
			const textmaptest::BinLine &b = bin.lines[loader.lineMap[i]];
			// Comparing addresses works because vertices keep their binary order and number, as
			// the size check and loop above have established.
			ASSERT_EQ(l.v1, &level.vertexes[b.v1]) << "line " << i;
			ASSERT_EQ(l.v2, &level.vertexes[b.v2]) << "line " << i;
			// The mask keeps the nine low flag bits; anything above them is not compared.
			ASSERT_EQ(l.flags & 0x1ff, uint32_t(b.flags & 0x1ff)) << "line " << i;
			for (int s = 0; s < 2; s++)
			{
				const Side *side = l.sidedef[s];
				// A negative index and one past the last sidedef both mean no side. With 3
				// sidedefs, -1 and 3 must each give a null pointer, and neither is counted in
				// sidesExpected.
				if (b.side[s] < 0 || b.side[s] >= int(bin.sides.size()))
				{
					ASSERT_EQ(side, nullptr) << "line " << i;
					continue;
				}
				sidesExpected++;
				ASSERT_NE(side, nullptr) << "line " << i;
				const textmaptest::BinSide &bs = bin.sides[b.side[s]];
				ASSERT_EQ(side->linedef, &l);
				// A side's place in level.sides says nothing certain about its source, since
				// shared sidedefs are copied, so UDMFIndex must keep the number of the sidedef it
				// was made from.
				ASSERT_EQ(side->UDMFIndex, b.side[s]);
				ASSERT_EQ(side->textures[SIDE_MID].xOffset, bs.xoff) << "line " << i;
				ASSERT_EQ(side->textures[SIDE_TOP].yOffset, bs.yoff) << "line " << i;
				// A sector number past the end is expected to fall back to sector 0: with 5
				// sectors, a side naming sector 9 must point at sector 0.
				ASSERT_EQ(side->sector, &level.sectors[bs.sector < int(bin.sectors.size()) ? bs.sector : 0])
				    << "line " << i;
			}
			ASSERT_EQ(l.frontsector, l.sidedef[0] ? l.sidedef[0]->sector : nullptr);
		}
		ASSERT_EQ(level.sides.Size(), sidesExpected);
		ASSERT_EQ(loader.mapThings.Size(), bin.things.size());
		for (size_t i = 0; i < bin.things.size(); i++)
		{
			const MapThing &t = loader.mapThings[i];
			const textmaptest::BinThing &b = bin.things[i];
			ASSERT_EQ(t.pos.X, b.x) << "thing " << i;
			ASSERT_EQ(t.pos.Y, b.y) << "thing " << i;
			ASSERT_EQ(t.angle, b.angle) << "thing " << i;
			// The cast compares the value as an unsigned 16-bit number, so types above 32767 match
			// whatever the sign of EdNum.
			ASSERT_EQ(uint16_t(t.EdNum), b.type) << "thing " << i;
			// Three binary bits spread over five skills: bit 1 gives skills 1 and 2, bit 2 gives
			// skill 3, bit 4 gives skills 4 and 5. Flags 7 make 3 | 4 | 0x18 = 0x1f, and flags 5
			// make 0x1b.
			uint16_t skills = (b.flags & 1 ? 3 : 0) | (b.flags & 2 ? 4 : 0) | (b.flags & 4 ? 0x18 : 0);
			ASSERT_EQ(t.SkillFilter, skills) << "thing " << i;
			ASSERT_EQ((t.flags & MTF_AMBUSH) != 0, (b.flags & 8) != 0) << "thing " << i;
			// The binary bit is inverted: 16 set means the thing stays out of single player, so
			// flags 7 expect MTF_SINGLE and flags 23 expect it clear.
			ASSERT_EQ((t.flags & MTF_SINGLE) != 0, (b.flags & 16) == 0) << "thing " << i;
		}
	}

	// The same map through the binary readers and through the text reader: the records both fill
	// from the classic fields must agree.
	void CompareWithBinaryReaders(const textmaptest::BinMap &bin)
	{
		SCOPED_TRACE(bin.name);
		// Each reader fills its own level, so pointers from the two can't be compared directly;
		// the checks below turn them into indexes first.
		FLevelLocals binLevel, textLevel;
		MapLoader binLoader(&binLevel), textLoader(&textLevel);
		MissingTextureTracker missing;
		std::string text = textmaptest::WriteTextMap(bin);
		try
		{
			maptest::PrintCapture quiet;
			// Lines refer to vertices and sides refer to sectors, so those load first, and
			// FinishLoadingLineDefs runs once the sides are in. LoadLineDefs takes only the byte
			// size of the sidedef lump, not its contents. The text reader does all of this in one
			// call.
			binLoader.LoadVertexes(bin.vertexesLump.data(), bin.vertexesLump.size());
			binLoader.LoadSectors(bin.sectorsLump.data(), bin.sectorsLump.size(), false, missing);
			binLoader.LoadLineDefs(bin.linedefsLump.data(), bin.linedefsLump.size(), bin.sidedefsLump.size());
			binLoader.LoadSideDefs(bin.sidedefsLump.data(), bin.sidedefsLump.size(), false, missing);
			binLoader.FinishLoadingLineDefs();
			binLoader.LoadThings(bin.thingsLump.data(), bin.thingsLump.size());
			textLoader.ParseTextMap(text.data(), text.size(), bin.name.c_str(), missing);
		}
		catch (const CRecoverableError &e)
		{
			FAIL() << e.what();
		}

		ASSERT_EQ(textLevel.vertexes.Size(), binLevel.vertexes.Size());
		for (unsigned i = 0; i < binLevel.vertexes.Size(); i++)
		{
			ASSERT_EQ(textLevel.vertexes[i].p, binLevel.vertexes[i].p) << "vertex " << i;
		}
		ASSERT_EQ(textLevel.sectors.Size(), binLevel.sectors.Size());
		for (unsigned i = 0; i < binLevel.sectors.Size(); i++)
		{
			const Sector &t = textLevel.sectors[i], &b = binLevel.sectors[i];
			for (int plane : {SECTOR_FLOOR, SECTOR_CEILING})
			{
				ASSERT_EQ(t.GetPlaneTexZ(plane), b.GetPlaneTexZ(plane)) << "sector " << i;
				ASSERT_EQ(t.GetTexture(plane).GetIndex(), b.GetTexture(plane).GetIndex()) << "sector " << i;
			}
			ASSERT_EQ(t.floorplane.normal, b.floorplane.normal) << "sector " << i;
			ASSERT_EQ(t.floorplane.D, b.floorplane.D) << "sector " << i;
			ASSERT_EQ(t.ceilingplane.normal, b.ceilingplane.normal) << "sector " << i;
			ASSERT_EQ(t.ceilingplane.D, b.ceilingplane.D) << "sector " << i;
			ASSERT_EQ(t.lightlevel, b.lightlevel) << "sector " << i;
			ASSERT_EQ(t.Flags, b.Flags) << "sector " << i;
			ASSERT_EQ(t.Colormap.LightColor, b.Colormap.LightColor) << "sector " << i;
			ASSERT_EQ(t.Colormap.FadeColor, b.Colormap.FadeColor) << "sector " << i;
			// The pointer must lead into the text level's own sectorExtras, so it is checked
			// against that array and not against the binary level.
			ASSERT_EQ(t.e, &textLevel.sectorExtras[i]);
		}
		ASSERT_EQ(textLevel.lines.Size(), binLevel.lines.Size());
		ASSERT_EQ(textLevel.sides.Size(), binLevel.sides.Size());
		for (unsigned i = 0; i < binLevel.lines.Size(); i++)
		{
			const Line &t = textLevel.lines[i], &b = binLevel.lines[i];
			// Subtracting the array's start turns each pointer into a vertex number, which is the
			// same in both levels.
			ASSERT_EQ(t.v1 - textLevel.vertexes.Data(), b.v1 - binLevel.vertexes.Data()) << "line " << i;
			ASSERT_EQ(t.v2 - textLevel.vertexes.Data(), b.v2 - binLevel.vertexes.Data()) << "line " << i;
			ASSERT_EQ(t.flags & 0x1ff, b.flags & 0x1ff) << "line " << i;
			ASSERT_EQ(t.delta, b.delta) << "line " << i;
			ASSERT_EQ(t.alpha, b.alpha) << "line " << i;
			// Gives -1 for a missing sector, so a one-sided line agrees when both readers leave
			// the pointer null.
			auto sectorIndex = [](const Sector *s, const FLevelLocals &level)
			{ return s != nullptr ? s - level.sectors.Data() : -1; };
			ASSERT_EQ(sectorIndex(t.frontsector, textLevel), sectorIndex(b.frontsector, binLevel))
			    << "line " << i;
			ASSERT_EQ(sectorIndex(t.backsector, textLevel), sectorIndex(b.backsector, binLevel))
			    << "line " << i;
			for (int s = 0; s < 2; s++)
			{
				// Both must be present or both absent. After this check and the skip below it, the
				// two dereferences have something to point at.
				ASSERT_EQ(t.sidedef[s] == nullptr, b.sidedef[s] == nullptr) << "line " << i;
				if (b.sidedef[s] == nullptr) continue;
				const Side &ts = *t.sidedef[s], &bs = *b.sidedef[s];
				ASSERT_EQ(ts.linedef, &t);
				ASSERT_EQ(ts.TexelLength, bs.TexelLength) << "line " << i;
				for (int part : {SIDE_TOP, SIDE_MID, SIDE_BOTTOM})
				{
					ASSERT_EQ(ts.textures[part].xOffset, bs.textures[part].xOffset) << "line " << i;
					ASSERT_EQ(ts.textures[part].yOffset, bs.textures[part].yOffset) << "line " << i;
					ASSERT_EQ(ts.GetTexture(part).GetIndex(), bs.GetTexture(part).GetIndex()) << "line " << i;
				}
			}
		}
		ASSERT_EQ(textLoader.mapThings.Size(), binLoader.mapThings.Size());
		for (unsigned i = 0; i < binLoader.mapThings.Size(); i++)
		{
			const MapThing &t = textLoader.mapThings[i], &b = binLoader.mapThings[i];
			ASSERT_EQ(t.pos, b.pos) << "thing " << i;
			ASSERT_EQ(t.angle, b.angle) << "thing " << i;
			ASSERT_EQ(t.EdNum, b.EdNum) << "thing " << i;
			ASSERT_EQ(t.info, b.info) << "thing " << i;
			ASSERT_EQ(t.SkillFilter, b.SkillFilter) << "thing " << i;
			// Only these four bits are compared; a difference in another thing flag goes
			// unreported.
			const uint32_t modes = MTF_AMBUSH | MTF_SINGLE | MTF_COOPERATIVE | MTF_DEATHMATCH;
			ASSERT_EQ(t.flags & modes, b.flags & modes) << "thing " << i;
		}
	}
} // namespace

// Compares reader with reader, while the next test compares the text reader with the raw lump
// data. An error shared by both readers would pass here and can only show there.
TEST(TextMapDifferential, EveryFreedoomMapMatchesTheBinaryReaders)
{
	int maps = 0;
	for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		auto lumps = textmaptest::ReadWad(std::string(TARVEX_TEST_DATA_DIR) + "/" + file);
		for (const auto &map : textmaptest::DoomMaps(lumps))
		{
			CompareWithBinaryReaders(map);
			maps++;
		}
	}
	TARVEX_REQUIRE(maps > 0, "no Freedoom WADs in " << TARVEX_TEST_DATA_DIR);
	// The count covers all three WADs together, so one missing file or one skipped map fails the
	// test even when every compared map agrees.
	EXPECT_EQ(maps, 100);
}

TEST(TextMapDifferential, EveryFreedoomMapReadsBackFromText)
{
	int maps = 0;
	for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
	{
		auto lumps = textmaptest::ReadWad(std::string(TARVEX_TEST_DATA_DIR) + "/" + file);
		// A WAD that gives no lumps is passed over here; the total checked after the loop still
		// notices its maps are gone.
		if (lumps.empty()) continue;
		for (const auto &map : textmaptest::DoomMaps(lumps))
		{
			CompareMap(map);
			maps++;
		}
	}
	TARVEX_REQUIRE(maps > 0, "no Freedoom WADs in " << TARVEX_TEST_DATA_DIR);
	EXPECT_EQ(maps, 100);
}

// The grid is generated in code, so this comparison needs none of the WAD files.
TEST(TextMapDifferential, GeneratedGridReadsBack)
{
	CompareMap(textmaptest::GridMap(12));
}
