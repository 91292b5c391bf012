// Opening map data: the classic lump order, text maps, where a map name is found (lump label,
// "maps/" archive entry, "file:" path) and the map checksum, on WADs built here.
#include <gtest/gtest.h>

#include "framework/utility/engineerrors.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/maploaderservice.h"
#include "maptest_helpers.h"
#include "framework/utility/md5.h"

namespace
{
	using maptest::Bytes;
	using maptest::WadLump;

	// The contents are made from the name, such as "THINGS-data", so a test can tell which lump a
	// reader is open on and can work out the bytes a checksum should cover.
	std::vector<WadLump> Lumps(std::initializer_list<const char *> names)
	{
		std::vector<WadLump> lumps;
		for (const char *name : names)
			lumps.push_back({name, Bytes(std::string(name) + "-data")});
		return lumps;
	}

	// The length is capped at 8, so a name that fills all eight characters, such as SIDEDEFS,
	// reads correctly even with no zero after it.
	std::string SlotName(const FOpenedMap &map, int slot)
	{
		return std::string(map.MapLumps[slot].Name, strnlen(map.MapLumps[slot].Name, 8));
	}

	// An empty result means only that nothing was thrown: a map that opened and a null return both
	// give it. Exceptions of other types pass through and fail the test.
	std::string ErrorOf(const char *mapname, bool justcheck)
	{
		try
		{
			OpenMapData(mapname, justcheck);
		}
		catch (const CRecoverableError &err)
		{
			return err.what();
		}
		return "";
	}

	// One WAD layout and what must come of it. Found is judged with just-check on and Error with
	// it off, because the same gap in the lumps gives null in the first mode and an exception in
	// the second.
	struct ClassicCase
	{
		const char *What;
		std::vector<const char *> Names; // after the label MAP01
		bool Found;
		std::string Error;      // with just-check off
		// The list is exact: slots from 1 up that are not in it must be closed.
		std::vector<int> Slots; // slots that must hold a reader
		bool Behavior;
	};

	TEST(OpenMapData, ClassicLumpOrder)
	{
		// Slots follow the lump order, so leaving out SEGS, SSECTORS and NODES leaves 5 to 7
		// closed while SECTORS still lands in 8. After SCRIPTS nothing more is taken, so the
		// REJECT behind it leaves slot 9 closed. A bare label is no map but no error either,
		// unlike a label whose required lumps break off.
		const ClassicCase cases[] = {
		    {"no node lumps",
		     {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"},
		     true,
		     "",
		     {1, 2, 3, 4, 8},
		     false},
		    {"SIDEDEFS skipped",
		     {"THINGS", "LINEDEFS", "VERTEXES", "SECTORS"},
		     false,
		     "'SIDEDEFS' not found in MAP01\n",
		     {},
		     false},
		    {"SCRIPTS ends the map",
		     {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS", "SSECTORS", "NODES", "SECTORS", "SCRIPTS",
		      "REJECT"},
		     true,
		     "",
		     {1, 2, 3, 4, 5, 6, 7, 8},
		     false},
		    {"BEHAVIOR after REJECT",
		     {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS", "REJECT", "BEHAVIOR", "LIGHTMAP"},
		     true,
		     "",
		     {1, 2, 3, 4, 8, 9, 11, 13},
		     true},
		    {"nothing after the label", {}, false, "", {}, false},
		    {"SECTORS missing",
		     {"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "NODES"},
		     false,
		     "'SECTORS' not found in MAP01\n",
		     {},
		     false},
		};
		for (const ClassicCase &c : cases)
		{
			SCOPED_TRACE(c.What);
			testsupport::TempDir dir;
			std::vector<WadLump> lumps = Lumps({"MAP01"});
			for (const char *name : c.Names)
				lumps.push_back({name, Bytes(std::string(name) + "-data")});
			// Another file's lumps never join a map that ends its own file.
			const std::string first = dir.File("first.wad", testsupport::BuildWad(lumps));
			// In the "SECTORS missing" case the very next lump in mount order is this file's
			// SECTORS, so a search that ran past the end of first.wad would wrongly find a
			// complete map.
			const std::string second =
			    dir.File("second.wad", testsupport::BuildWad(Lumps({"SECTORS", "REJECT"})));
			maptest::Mount({first, second});

			std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", true);
			// This must be an ASSERT: the checks below dereference the map when one is expected.
			ASSERT_EQ(map != nullptr, c.Found);
			EXPECT_EQ(ErrorOf("MAP01", false), c.Error);
			if (!c.Found) continue;
			EXPECT_TRUE(map->InWad);
			EXPECT_FALSE(map->isText);
			EXPECT_EQ(map->HasBehavior, c.Behavior);
			EXPECT_EQ(SlotName(*map, 0), "MAP01");
			// Slot 0 holds the label and is checked by name above, so the loop starts at 1.
			for (int slot = 1; slot < MAPLUMP_COUNT; slot++)
			{
				const bool expected = std::find(c.Slots.begin(), c.Slots.end(), slot) != c.Slots.end();
				EXPECT_EQ(map->Reader(slot).isOpen(), expected) << "slot " << slot;
			}
			// The data is compared by its size, as lump contents carry no terminating zero.
			FileData things = map->Read(MAPLUMP_THINGS);
			EXPECT_EQ(std::string(static_cast<const char *>(things.data()), things.size()), "THINGS-data");
			EXPECT_EQ(SlotName(*map, MAPLUMP_SECTORS), "SECTORS");
		}
	}

	// Also asks for the map in lower case, so finding the label must not depend on case.
	TEST(OpenMapData, TextMapTakesItsLumpsUpToENDMAP)
	{
		testsupport::TempDir dir;
		const std::string wad = dir.File(
		    "text.wad",
		    testsupport::BuildWad(Lumps({"MAP01", "TEXTMAP", "ZNODES", "KNODES", "REJECT", "BLOCKMAP",
		                                 "DIALOGUE", "BEHAVIOR", "LIGHTMAP", "ENDMAP", "THINGS"})));
		maptest::Mount({wad});
		std::unique_ptr<FOpenedMap> map = OpenMapData("map01", false);
		ASSERT_NE(map, nullptr);
		EXPECT_TRUE(map->isText);
		EXPECT_TRUE(map->HasBehavior);
		for (int slot : {MAPLUMP_TEXTMAP, MAPLUMP_KNODES, MAPLUMP_REJECT, MAPLUMP_BLOCKMAP, MAPLUMP_DIALOGUE,
		                 MAPLUMP_BEHAVIOR, MAPLUMP_LIGHTMAP})
		{
			EXPECT_TRUE(map->Reader(slot).isOpen()) << "slot " << slot;
		}
		for (int slot : {MAPLUMP_LINEDEFS, MAPLUMP_SIDEDEFS, MAPLUMP_VERTEXES, MAPLUMP_SEGS, MAPLUMP_NODES,
		                 MAPLUMP_SECTORS})
		{
			EXPECT_FALSE(map->Reader(slot).isOpen()) << "slot " << slot;
		}
		// Both ZNODES and KNODES are in the map, and this slot must end up holding KNODES.
		EXPECT_EQ(SlotName(*map, MAPLUMP_KNODES), "KNODES");
	}

	// In a classic map just-check turns a missing lump into a null result. Here the exception
	// comes in both modes, so a caller that only checks must still be ready for it.
	TEST(OpenMapData, TextMapWithoutENDMAPIsAnErrorEvenWhenOnlyChecking)
	{
		testsupport::TempDir dir;
		const std::string wad =
		    dir.File("text.wad", testsupport::BuildWad(Lumps({"MAP01", "TEXTMAP", "BEHAVIOR"})));
		maptest::Mount({wad});
		EXPECT_EQ(ErrorOf("MAP01", true), "Invalid map definition for MAP01");
		EXPECT_EQ(ErrorOf("MAP01", false), "Invalid map definition for MAP01");
	}

	// The lumps in b.wad would complete the map if the two files were read as one run. The result
	// is null and not an exception, even with just-check off.
	TEST(OpenMapData, LabelAtTheEndOfItsFileIsNoMap)
	{
		testsupport::TempDir dir;
		const std::string first = dir.File("a.wad", testsupport::BuildWad(Lumps({"MAP01"})));
		const std::string second = dir.File(
		    "b.wad", testsupport::BuildWad(Lumps({"THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"})));
		maptest::Mount({first, second});
		EXPECT_EQ(OpenMapData("MAP01", false), nullptr);
		EXPECT_FALSE(MapExists("MAP01"));
		EXPECT_FALSE(MapExists("MAP02"));

		// The MAPINFO reader knows only the lump until map loading answers it.
		EXPECT_TRUE(MapLoaderService->MapExists("MAP01"));
		// From here on the service answers by the map's lumps and not by the label alone, so the
		// same question now gives false.
		MapLoading_InstallService();
		EXPECT_FALSE(MapLoaderService->MapExists("MAP01"));
		// The service outlives this test, so it is taken out again; otherwise tests that run later
		// would get the map loader's answer.
		MapLoaderService.Install(nullptr);
	}

	// The label is the caller's choice, so that slot 0 shows which WAD a map was opened from.
	std::vector<uint8_t> MapWad(const char *label)
	{
		return testsupport::BuildWad(Lumps({label, "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"}));
	}

	TEST(OpenMapData, TheLaterOfLabelAndArchiveEntryWins)
	{
		testsupport::TempDir dir;
		const std::string zip = (dir.Path / "maps.zip").string();
		// The labels inside differ from the entry names on purpose: an entry is found by its own
		// name, whatever the WAD in it calls the map. One entry is compressed and one stored, so
		// both ways of reading are used.
		ASSERT_TRUE(testsupport::MakeZip(dir, zip,
		                                 {{"maps/MAP01.wad", MapWad("ZIPMAP"), "deflate"},
		                                  {"maps/LONGMAPNAME.map", MapWad("LONGMAP"), "stored"}}));
		const std::string pwad = dir.File("late.wad", MapWad("MAP01"));

		maptest::Mount({zip, pwad});
		std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", false);
		ASSERT_NE(map, nullptr);
		EXPECT_TRUE(map->InWad);
		EXPECT_EQ(map->resource, nullptr);
		EXPECT_EQ(map->lumpnum, fileSystem.CheckNumForName("MAP01"));

		// The same two files in the other order, so mount order alone decides between label and
		// entry.
		maptest::Mount({pwad, zip});
		map = OpenMapData("MAP01", false);
		ASSERT_NE(map, nullptr);
		EXPECT_FALSE(map->InWad);
		EXPECT_NE(map->resource, nullptr);
		EXPECT_EQ(map->lumpnum, fileSystem.CheckNumForFullName("maps/map01.wad"));
		EXPECT_EQ(SlotName(*map, 0), "ZIPMAP");
		EXPECT_TRUE(map->Reader(MAPLUMP_SECTORS).isOpen());

		// Nine characters and more are never lump labels, but archive entries may have them.
		map = OpenMapData("LONGMAPNAME", false);
		ASSERT_NE(map, nullptr);
		EXPECT_EQ(SlotName(*map, 0), "LONGMAP");
	}

	// The third argument is what admits "file:" names; without it the same name gives null.
	TEST(OpenMapData, FilePathsOnlyWhenTheUserNamedThem)
	{
		testsupport::TempDir dir;
		const std::string wad = dir.File("own.wad", MapWad("E1M1"));
		const std::string notwad = dir.File("own.txt", Bytes("this is no wad at all"));
		// The mounted file holds no map, so whatever opens below must come from the path itself.
		maptest::Mount({dir.File("empty.wad", testsupport::BuildWad(Lumps({"PLAYPAL"})))});

		const std::string name = "file:" + wad;
		EXPECT_EQ(OpenMapData(name.c_str(), true), nullptr);
		std::unique_ptr<FOpenedMap> map = OpenMapData(name.c_str(), true, true);
		ASSERT_NE(map, nullptr);
		// The map is not part of the mounted files, so it has no lump number.
		EXPECT_EQ(map->lumpnum, -1);
		EXPECT_EQ(SlotName(*map, 0), "E1M1");
		EXPECT_TRUE(map->Reader(MAPLUMP_VERTEXES).isOpen());
		// A file that is no WAD and a path that does not exist both give null here, not an
		// exception.
		EXPECT_EQ(OpenMapData(("file:" + notwad).c_str(), true, true), nullptr);
		EXPECT_EQ(OpenMapData(("file:" + wad + ".missing").c_str(), true, true), nullptr);
	}

	// The text "no map" can never equal a digest, so comparing it with a real MD5 fails visibly.
	std::string Checksum(const std::vector<WadLump> &lumps)
	{
		testsupport::TempDir dir;
		maptest::Mount({dir.File("sum.wad", testsupport::BuildWad(lumps))});
		std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", false);
		if (map == nullptr) return "no map";
		uint8_t digest[16];
		map->GetChecksum(digest);
		char hex[33];
		// Each call writes two digits and a zero that the next pair overwrites: byte 10 becomes
		// "0A". After 16 bytes that is 32 digits and the final zero, which fills hex exactly.
		for (int i = 0; i < 16; i++)
			snprintf(hex + 2 * i, 3, "%02X", digest[i]);
		return hex;
	}

	TEST(OpenMapData, ChecksumCoversTheMapButNotItsNodesRejectOrBlockmap)
	{
		const std::vector<WadLump> base =
		    Lumps({"MAP01", "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SECTORS"});
		std::vector<WadLump> nodes = Lumps({"MAP01", "THINGS", "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
		                                    "SSECTORS", "NODES", "SECTORS", "REJECT", "BLOCKMAP"});
		std::vector<WadLump> behavior = base;
		behavior.push_back({"BEHAVIOR", Bytes("ACS")});
		std::vector<WadLump> vertexes = base;
		// Index 4 is VERTEXES and index 1 below is THINGS, as in the order of base.
		vertexes[4].Data = Bytes("other vertexes");
		std::vector<WadLump> things = base;
		things[1].Data = Bytes("other things");

		// The digest is the MD5 of label, THINGS, LINEDEFS, SIDEDEFS and SECTORS in a row.
		testsupport::TempDir dir;
		const std::string joined =
		    dir.File("joined", Bytes("MAP01-dataTHINGS-dataLINEDEFS-dataSIDEDEFS-dataSECTORS-data"));
		// This anchors the comparisons below: once base is known to give a real digest, equal
		// results cannot both be "no map".
		EXPECT_EQ(Checksum(base), testsupport::PythonMD5(dir, {joined})[0]);
		EXPECT_EQ(Checksum(nodes), Checksum(base));
		EXPECT_EQ(Checksum(vertexes), Checksum(base));
		EXPECT_NE(Checksum(behavior), Checksum(base));
		EXPECT_NE(Checksum(things), Checksum(base));

		const std::vector<WadLump> text = Lumps({"MAP01", "TEXTMAP", "ENDMAP"});
		const std::string textmap = dir.File("textmap", Bytes("TEXTMAP-data"));
		// For a text map only the TEXTMAP contents count, not the label or ENDMAP.
		EXPECT_EQ(Checksum(text), testsupport::PythonMD5(dir, {textmap})[0]);
	}

	// The number passed in is the position reached so far and the result is the new one. From 4,
	// NODES gives 7 because the rows between may be left out. A result of -1 means the lump does
	// not continue the map, and -2 that a required row was passed over, as with SIDEDEFS from 1,
	// where LINEDEFS is due.
	TEST(MatchMapLump, PositionsAndSkippedRequiredRows)
	{
		EXPECT_EQ(MatchMapLump("MAP01", 0, "THINGS", false), 1);
		EXPECT_EQ(MatchMapLump("MAP01", 4, "NODES", false), 7);
		EXPECT_EQ(MatchMapLump("MAP01", 4, "SECTORS", false), 8);
		// Positions count rows of the order and are not always slots: LIGHTMAP is row 12, yet its
		// reader sits in slot 13 in the classic cases above.
		EXPECT_EQ(MatchMapLump("MAP01", 8, "LIGHTMAP", false), 12);
		EXPECT_EQ(MatchMapLump("MAP01", 8, "SCRIPTS", false), -1);
		EXPECT_EQ(MatchMapLump("MAP01", 8, "SECTORS", false), -1);
		EXPECT_EQ(MatchMapLump("MAP01", 1, "SIDEDEFS", false), -2);
		EXPECT_EQ(MatchMapLump("MAP01", 0, "THINGSX", false), -2);
		// With the last argument true, the case that gave -2 throws instead.
		EXPECT_THROW(MatchMapLump("E1M1", 1, "SIDEDEFS", true), CRecoverableError);
	}
} // namespace
