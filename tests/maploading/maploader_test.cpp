// The load driver on one-room maps built here: the format branches (Doom, Hexen), the node
// decision when a map has no node lumps, and what the driver itself leaves in the level.
#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/mapdata.h"
#include "maptest_helpers.h"

namespace
{
	// Low byte first, as WAD data is stored. 128 becomes 80 00 in hex, and -1 becomes FF FF, the
	// mark for no back side.
	void Put16(std::vector<uint8_t> &out, int value)
	{
		out.push_back(uint8_t(value));
		out.push_back(uint8_t(value >> 8));
	}
	// Names take exactly eight bytes, padded with zeros. A longer name is cut, which also keeps
	// the copy inside the buffer.
	void PutName(std::vector<uint8_t> &out, const char *name)
	{
		char padded[8] = {};
		memcpy(padded, name, std::min<size_t>(8, strlen(name)));
		out.insert(out.end(), padded, padded + 8);
	}

	// A 128-unit square room, one sector, one player start; Hexen-format lumps with `hexen`.
	std::vector<testsupport::WadLump> Room(bool hexen)
	{
		std::vector<uint8_t> vertexes, linedefs, sidedefs, sectors, things;
		// Clockwise, so that the front side of each line faces into the room.
		for (auto [x, y] : {std::pair{0, 0}, {0, 128}, {128, 128}, {128, 0}})
		{
			Put16(vertexes, x);
			Put16(vertexes, y);
		}
		for (int i = 0; i < 4; i++)
		{
			Put16(linedefs, i);
			Put16(linedefs, (i + 1) % 4);
			Put16(linedefs, 1); // impassable
			// The formats differ in record size: a Doom line has seven words, 14 bytes, while a
			// Hexen line has single bytes for special and arguments, 6 + 6 + 4 = 16.
			if (hexen)
			{
				for (int b = 0; b < 6; b++)
					linedefs.push_back(0); // special and five arguments
			}
			else
			{
				Put16(linedefs, 0);
				Put16(linedefs, 0);
			}
			Put16(linedefs, i);
			Put16(linedefs, -1);
			Put16(sidedefs, 0);
			Put16(sidedefs, 0);
			PutName(sidedefs, "-");
			PutName(sidedefs, "-");
			PutName(sidedefs, "STARTAN3");
			Put16(sidedefs, 0);
		}
		Put16(sectors, 0);
		Put16(sectors, 128);
		PutName(sectors, "FLOOR4_8");
		PutName(sectors, "CEIL3_5");
		Put16(sectors, 160);
		Put16(sectors, 0);
		Put16(sectors, 0);
		if (hexen) Put16(things, 0); // thing ID
		Put16(things, 64);
		Put16(things, 64);
		if (hexen) Put16(things, 0); // height
		Put16(things, 90);
		Put16(things, 1);
		Put16(things, 7);
		// With these six bytes a Hexen thing takes 20 bytes against 10 for a Doom one.
		if (hexen)
		{
			for (int b = 0; b < 6; b++)
				things.push_back(0);
		}
		// The broken-lump test picks LINEDEFS and VERTEXES by index, 2 and 4, so the order here
		// matters to it as well.
		std::vector<testsupport::WadLump> lumps = {{"MAP01", {}},          {"THINGS", things},
		                                           {"LINEDEFS", linedefs}, {"SIDEDEFS", sidedefs},
		                                           {"VERTEXES", vertexes}, {"SECTORS", sectors}};
		// The BEHAVIOR lump marks the map as Hexen format, so it must go with the longer records.
		if (hexen) lumps.push_back({"BEHAVIOR", maptest::Bytes("ACS")});
		return lumps;
	}

	struct FormatCase
	{
		bool Hexen;
		int MapType;
		bool DummySwitches;
	};

	TEST(LoadLevel, MapFormatsAndABuiltBspForAMapWithoutNodes)
	{
		maptest::EnsureCVars();
		for (const FormatCase &c :
		     {FormatCase{false, MAPTYPE_DOOM, true}, FormatCase{true, MAPTYPE_HEXEN, false}})
		{
			SCOPED_TRACE(c.Hexen ? "Hexen format" : "Doom format");
			testsupport::TempDir dir;
			maptest::Mount({dir.File("room.wad", testsupport::BuildWad(Room(c.Hexen)))});
			FLevelLocals level;
			level.MapName = "MAP01";
			level.flags2 = 0x4; // lax monster activation, not set by MAPINFO: dropped
			const int developer = DeveloperLevel;
			// Raised for the load only and put back right after, so other tests print as before.
			DeveloperLevel = 3;
			maptest::PrintCapture capture;
			level.SetupLevel(0, true);
			DeveloperLevel = developer;

			EXPECT_EQ(level.maptype, c.MapType);
			EXPECT_EQ((level.flags2 & 0x400000) != 0, c.DummySwitches);
			EXPECT_EQ(level.flags2 & 0x4, c.Hexen ? 0x4u : 0u);
			// The room has no node lumps, so this message shows that the nodes were built during
			// the load.
			EXPECT_NE(capture.Output().find("BSP generation took "), std::string::npos) << capture.Output();
			ASSERT_EQ(level.lines.Size(), 4u);
			ASSERT_GT(level.subsectors.Size(), 0u);
			maptest::ExpectLevelInvariants(level, "room");
			// A convex room may need no split and so have no nodes; then the head is null.
			// Otherwise it is the last node.
			EXPECT_EQ(level.gameHeadNode, level.nodes.Size() ? &level.nodes.Last() : nullptr);
			for (const Subsector &sub : level.subsectors)
			{
				EXPECT_GE(sub.bbox[BOXLEFT], 0);
				EXPECT_LE(sub.bbox[BOXRIGHT], 128);
				EXPECT_LE(sub.bbox[BOXLEFT], sub.bbox[BOXRIGHT]);
			}
			// The map is opened a second time to compute its checksum separately from the one the
			// load left in the level.
			uint8_t digest[16];
			std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", true);
			map->GetChecksum(digest);
			EXPECT_EQ(memcmp(digest, level.md5, 16), 0);
			level.FreeLevel(true);
			EXPECT_EQ(level.lines.Size(), 0u);
			EXPECT_EQ(level.vertexes.Size(), 0u);
			EXPECT_EQ(level.blockmapLump.Size(), 0u);
		}
	}

	TEST(LoadLevel, BrokenLumpsEndTheLoadWithARecoverableError)
	{
		maptest::EnsureCVars();
		std::vector<testsupport::WadLump> lumps = Room(false);
		// A Doom line takes 14 bytes, so 20 leaves one whole record and 6 bytes of the next. That
		// whole record names vertices 0 and 1, which are gone too.
		lumps[2].Data.resize(20); // LINEDEFS cut inside its second record
		lumps[4].Data.clear();    // and no vertices at all
		testsupport::TempDir dir;
		maptest::Mount({dir.File("broken.wad", testsupport::BuildWad(lumps))});
		FLevelLocals level;
		level.MapName = "MAP01";
		EXPECT_THROW(level.SetupLevel(0, true), CRecoverableError);
		// The exception leaves the level partly loaded, so it is freed here as after a full load.
		level.FreeLevel(true);
	}
} // namespace
