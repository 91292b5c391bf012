// Map compatibility: reading the table (shared checksums, replaced entries, letter case, the
// three words, malformed checksums), applying an entry to a real map with its developer log,
// and the `hiddencompatflags` command.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <filesystem>
#include <map>
#include <string>

#include "framework/console/cvars.h"
#include "simulation/maploading/compatibility.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/maploading/maploader.h"
#include "objtest_env.h"
#include "framework/utility/printf.h"
#include "testfiles.h"

namespace
{
	// Runs compatibility tables through the real file system, reader and map loader. Mount puts
	// the base resources, an optional WAD and an optional table in a temporary directory into
	// fileSystem and empties CompatibilityTable; LoadError then reads the table and hands back any
	// script error as text. The last test first learns a map's checksum from the developer log,
	// then writes a table for that checksum and mounts again. The file system, the table,
	// DeveloperLevel and CurrentLevel are globals, so each test has to mount what it needs before
	// reading.
	const std::filesystem::path SourceRoot = std::filesystem::path(TARVEX_SOURCE_DIR);

	// Mixes letter case on purpose: a table below names the same checksum with the cases swapped.
	const char *const ChecksumA = "0123456789abcdef0123456789ABCDEF";
	const char *const ChecksumB = "FFEEDDCCBBAA99887766554433221100";

	FMD5Holder Key(const std::string &hex)
	{
		FMD5Holder key;
		uint8_t bytes[16];
		// Two digits make one byte, in written order, so "0123" gives 0x01, 0x23. Upper and lower
		// case give the same key.
		for (int i = 0; i < 16; i++)
			bytes[i] = uint8_t(std::stoi(hex.substr(2 * i, 2), nullptr, 16));
		memcpy(key.Words, bytes, 16);
		return key;
	}

	class Compatibility : public ::testing::Test
	{
	protected:
		testsupport::TempDir dir;

		// Returns nothing because ASSERT_TRUE can only be used in a void function. The table's
		// directory is added last, after the base resources and the WAD.
		void Mount(const std::string &table, const char *wad = nullptr)
		{
			TDynArray<FString> files;
			files.Push(FString((SourceRoot / "resources" / "tarvex").string().c_str()));
			if (wad != nullptr) files.Push(FString(wad));
			if (!table.empty())
			{
				dir.File("mod/compatibility.txt", testsupport::Bytes(table));
				files.Push(FString((dir.Path / "mod").string().c_str()));
			}
			ASSERT_TRUE(fileSystem.Initialize(files));
			// Entries read under an earlier mount would otherwise still be found after the new
			// one.
			CompatibilityTable.Clear();
		}

		// The script error a table gives, "" when it reads.
		std::string LoadError(const std::string &table)
		{
			Mount(table);
			try
			{
				LoadCompatibilityTable();
			}
			catch (const CRecoverableError &err)
			{
				return err.what();
			}
			return "";
		}
	};
} // namespace

TEST_F(Compatibility, EntriesShareWordsAndLaterOnesReplace)
{
	// The first block gives its words to both checksums; the second names only A again.
	ASSERT_EQ(LoadError(std::string(ChecksumA) + " " + ChecksumB +
	                    "\n{\n vileghosts floormove rebuildnodes\n}\n" +
	                    "0123456789ABCDEF0123456789abcdef { shorttex NOMIRRORS }\n"),
	          "");
	// Three checksums are written but two are distinct, so the repeated one must not add an entry.
	ASSERT_EQ(CompatibilityTable.CountUsed(), 2u);
	const MapCompatFlags *a = CompatibilityTable.CheckKey(Key(ChecksumA));
	const MapCompatFlags *b = CompatibilityTable.CheckKey(Key(ChecksumB));
	ASSERT_NE(a, nullptr);
	ASSERT_NE(b, nullptr);
	// The second entry names A in other letter case: it replaces A's words, B keeps the first.
	EXPECT_EQ(a->CompatFlags[0], 0x1u);
	// Replaced, not merged: keeping the first block's bits would give 0x2 here and 0x2000001 in
	// word 0.
	EXPECT_EQ(a->CompatFlags[1], 0u);
	EXPECT_EQ(a->CompatFlags[2], 0x1000u);
	EXPECT_EQ(b->CompatFlags[0], 0x2000000u);
	EXPECT_EQ(b->CompatFlags[1], 0x2u);
	EXPECT_EQ(b->CompatFlags[2], 0x20u);
}

TEST_F(Compatibility, MalformedEntriesAreScriptErrors)
{
	// The first checksum has 31 digits and the second has 32 with a 'g' among them. In the third,
	// an unknown word ends the list of flags, so the reader complains about the missing brace.
	const std::pair<std::string, const char *> cases[] = {
	    {"0123456789abcdef0123456789abcde { }", "MD5 signature must be exactly 32 characters long"},
	    {"0123456789abcdef0123456789abcdeg { }", "MD5 signature must be a hexadecimal value"},
	    {std::string(ChecksumA) + " { stairs bogus }", "Expected '}', got 'bogus'."},
	};
	for (const auto &[table, message] : cases)
	{
		SCOPED_TRACE(table);
		const std::string error = LoadError(table);
		// Looks for the message inside the error, which may hold more text around it.
		EXPECT_NE(error.find(message), std::string::npos) << error;
	}
}

TEST_F(Compatibility, TheBaseArchiveTableReadsEmpty)
{
	EXPECT_EQ(LoadError(""), "");
	EXPECT_EQ(CompatibilityTable.CountUsed(), 0u);
}

TEST_F(Compatibility, AListedMapGetsItsWordsAndTheLogShowsItsChecksum)
{
	const std::string wad = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	TARVEX_REQUIRE(std::filesystem::exists(wad), "no " << wad);
	const int savedDeveloper = DeveloperLevel;
	DeveloperLevel = 3;

	// Unlisted: only the checksum is logged.
	Mount("", wad.c_str());
	std::string checksum;
	{
		// The scope ends this level, loader and capture before the second pass creates its own.
		FLevelLocals level;
		level.MapName = "MAP01";
		level.maptype = MAPTYPE_DOOM;
		MapLoader loader(&level);
		std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", false);
		ASSERT_NE(map, nullptr);
		ObjTest::FCapture capture;
		loader.ApplyMapCompatibility(*map);
		const std::string printed = capture.Take();
		// 6 characters of label, 32 digits and a newline make 39. It is an ASSERT because the
		// substr calls below depend on that length.
		ASSERT_EQ(printed.size(), strlen("MD5 = ") + 32 + 1) << printed;
		EXPECT_EQ(printed.substr(0, 6), "MD5 = ");
		EXPECT_EQ(printed.back(), '\n');
		checksum = printed.substr(6, 32);
		EXPECT_EQ(checksum.find_first_not_of("0123456789ABCDEF"), std::string::npos);
		EXPECT_EQ(level.ForcedCompatFlags | level.ForcedCompatFlags2 | level.ForcedMapFixFlags, 0u);
	}

	// Listed (in lower case): the words are forced, logged and shown by hiddencompatflags.
	std::string lower = checksum;
	// The cast matters because tolower is undefined for negative char values.
	for (char &c : lower)
		c = char(tolower((unsigned char)c));
	// Nothing here calls LoadCompatibilityTable, and Mount has just emptied the table, so the
	// words must be read from the file on the way to being applied.
	Mount(lower + " { stairs trace teleport rebuildnodes }\n", wad.c_str());
	FLevelLocals level;
	level.MapName = "MAP01";
	level.maptype = MAPTYPE_DOOM;
	MapLoader loader(&level);
	std::unique_ptr<FOpenedMap> map = OpenMapData("MAP01", false);
	ASSERT_NE(map, nullptr);
	ObjTest::FCapture capture;
	const FName name = loader.ApplyMapCompatibility(*map);
	// The four keywords fill three words: two bits in the first and one in each of the others.
	EXPECT_EQ(capture.Take(),
	          "MD5 = " + checksum + ", cflags = 00002002, cflags2 = 00000020, bflags = 00000020\n");
	EXPECT_EQ(level.ForcedCompatFlags, 0x2002u);
	EXPECT_EQ(level.ForcedCompatFlags2, 0x20u);
	EXPECT_EQ(level.ForcedMapFixFlags, 0x20u);
	// Masked because only the forced bits are being checked; the level may have others set.
	EXPECT_EQ(level.compatflags & 0x2002u, 0x2002u);
	// The checksum's name exists only when something created it.
	EXPECT_EQ(name, FName(checksum.c_str(), true));
	DeveloperLevel = savedDeveloper;

	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = nullptr;
	EXPECT_EQ(ObjTest::RunCommand("hiddencompatflags"), "No level loaded\n");
	CurrentLevel = &level;
	EXPECT_EQ(ObjTest::RunCommand("hiddencompatflags"), "MAP01: 00002002 00000020 00000020\n");
	// The local level is about to be destroyed, so the global must not keep pointing at it.
	CurrentLevel = saved;
}
