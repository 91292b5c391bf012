// The lump directory: look-ups by short name and namespace, by full name, by resource id, newest
// first across files; the Check/Find -1 and Get exception contracts; per-lump and per-file queries;
// reading, listing, editing; and readers used from several threads. Mounting is mount_test.cpp.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "lumpdir_helpers.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;
using namespace lumpdirtest;

namespace
{
	// The two literals join at compile time, so TARVEX_TEST_DATA_DIR has to expand to a string
	// literal. The tests also compare this exact text with GetResourceFileFullName, which must
	// hand back the path as it was given.
	const char *const Freedoom2 = TARVEX_TEST_DATA_DIR "/freedoom2.wad";

	// freedoom2.wad mounted once for the whole suite: look-ups do not change it.
	class Freedoom2Directory : public ::testing::Test
	{
	protected:
		// One mounted directory serves all tests of the suite, so a test here must not rename,
		// copy or clear lumps: the fixed numbers the others expect, such as 352 for PLAYPAL, would
		// depend on the order the tests run in.
		static FileSystem *fs;

		static void SetUpTestSuite()
		{
			fs = new FileSystem;
			ASSERT_TRUE(fs->InitializeSingleFile(Freedoom2));
		}
		static void TearDownTestSuite()
		{
			delete fs;
			fs = nullptr;
		}
	};
	FileSystem *Freedoom2Directory::fs = nullptr;

	// Runs the action and turns a FileSystemException into its message, so that a message can be
	// compared with EXPECT_EQ. A call that fails to throw shows up as a text mismatch with the
	// marker below, and an exception of another type passes through to the test framework.
	template <class F> std::string ThrownText(F &&action)
	{
		try
		{
			action();
		}
		catch (const FileSystemException &error)
		{
			return error.what();
		}
		return "(nothing thrown)";
	}

	// Two WADs, a zip and a folder mounted in that order, for the cross-file rules. The files are
	// written once; every test mounts them afresh.
	class MixedDirectory : public ::testing::Test
	{
	protected:
		static TempDir *dir;
		// The position in this vector becomes the file number in the mounted directory: 0 and 1
		// are the WADs, 2 the zip, 3 the folder. The tests rely on these numbers, so a new file
		// belongs at the end.
		static std::vector<std::string> paths;
		// Not static, unlike the paths: the framework builds a new fixture object for each test,
		// so the editing tests can rename lumps or clear the directory without touching the
		// others.
		FileSystem fs;

		static void SetUpTestSuite()
		{
			dir = new TempDir;
			// The vector is static and outlives the suite's tear-down. When the tests are repeated
			// in one process, set-up runs again, and without this the list would grow to eight
			// paths and the count of four in SetUp would fail.
			paths.clear();
			// TROOA1 lies between the sprite markers and so belongs to Sprites, while DSBAREL lies
			// outside them. PLAYPAL and COMMON come back in second.wad to test which file wins,
			// and LONGNAME fills all eight characters of a short name.
			paths.push_back(dir->File("first.wad", SimpleWad({"PLAYPAL", "DSBAREL", "S_START", "TROOA1",
			                                                  "S_END", "COMMON", "LONGNAME"})));
			paths.push_back(dir->File("second.wad", SimpleWad({"PLAYPAL", "COMMON"})));
			paths.push_back((dir->Path / "third.pk3").string());
			// Members are stored with different compression methods, so the look-up tests that
			// read text also cover unpacking. The two troo files differ in what precedes the last
			// dot, and the two readme files differ in extension alone.
			ASSERT_TRUE(MakeZip(*dir, paths.back(),
			                    {{"dsbarel.lmp", Bytes("zip-root"), "stored"},
			                     {"sprites/troo.png", Bytes("png"), "deflate"},
			                     {"sprites/troo.a.png", Bytes("apng"), "bzip2"},
			                     {"textures/sky/sky1.png", Bytes("zip-sky1"), "lzma"},
			                     {"textures/sky/sky2.png", Bytes("zip-sky2")},
			                     {"textures/wall.png", Bytes("wall")},
			                     {"maps/map01", Bytes("noext")},
			                     {"data/readme.txt", Bytes("readme")},
			                     {"data/readme.md", Bytes("readme-md")}}));
			paths.push_back(dir->Folder("fourth"));
			// The same full name as a zip member with other contents: the text that is read back
			// tells which of the two files answered.
			dir->File("fourth/textures/sky/sky1.png", Bytes("dir-sky1"));
			// The number in braces is taken out of the name and becomes the resource id: this file
			// is looked up as "sounds/door.ogg" with id 312.
			dir->File("fourth/sounds/door.{312}.ogg", Bytes("door"));
			dir->File("fourth/sounds/bell.{7}", Bytes("bell"));
			dir->File("fourth/dsbarel.lmp", Bytes("dir-root"));
		}
		static void TearDownTestSuite()
		{
			delete dir;
			dir = nullptr;
		}

		void SetUp() override
		{
			// A fatal failure in SetUp keeps the test body from running, so the tests can count on
			// four mounted files numbered 0 to 3.
			ASSERT_TRUE(fs.Initialize(PathList(paths)));
			ASSERT_EQ(fs.Files.Size(), 4u);
		}
	};
	TempDir *MixedDirectory::dir = nullptr;
	std::vector<std::string> MixedDirectory::paths;
} // namespace

//==========================================================================
// freedoom2.wad
//==========================================================================

TEST_F(Freedoom2Directory, EveryLumpIsNumberedInFileOrder)
{
	EXPECT_EQ(fs->NumEntries, 3649u);
	EXPECT_EQ(fs->GetFirstLumpOfFile(0), 0);
	// The last lump is inclusive: 3648 - 0 + 1 gives the count of 3649 checked next.
	EXPECT_EQ(fs->GetLastLumpOfFile(0), 3648);
	EXPECT_EQ(fs->GetLumpCountOfFile(0), 3649);
	EXPECT_STREQ(fs->GetResourceFileName(0), "freedoom2.wad");
	EXPECT_STREQ(fs->GetResourceFileFullName(0), Freedoom2);
	EXPECT_NE(fs->GetResourceFileReader(0), nullptr);
	// A file is found by its bare name, whatever the case, or by the full path it was mounted
	// with.
	EXPECT_EQ(fs->FindResourceFile("FREEDOOM2.WAD"), 0);
	EXPECT_EQ(fs->FindResourceFile(Freedoom2), 0);
	EXPECT_EQ(fs->FindResourceFile("freedoom1.wad"), -1);
}

// A name matches only in the namespace asked for: TROOA1 is lump 1754 in Sprites but -1 in Global.
// Case does not matter, and all eight characters count, so PLAYPALX does not match PLAYPAL.
TEST_F(Freedoom2Directory, ShortNamesAreFoundWithinTheirNamespace)
{
	struct Case
	{
		const char *Name;
		int Namespace;
		int Expected;
	};
	const Case cases[] = {
	    {"PLAYPAL", Global, 352},  {"playpal", Global, 352},  {"MAP01", Global, 0},
	    {"TROOA1", Sprites, 1754}, {"TROOA1", Global, -1},    {"FLOOR0_1", Flats, 3510},
	    {"FLOOR0_1", Global, -1},  {"DSPISTOL", Sounds, 366}, {"D_RUNNIN", Music, 583},
	    {"NOSUCH", Global, -1},    {"PLAYPALX", Global, -1},  {"", Global, -1},
	};
	for (const Case &c : cases)
	{
		EXPECT_EQ(fs->CheckNumForName(c.Name, c.Namespace), c.Expected) << c.Name << " in " << c.Namespace;
	}
	EXPECT_EQ(fs->CheckNumForName(nullptr), -1);
	EXPECT_EQ(fs->GetNumForName("PLAYPAL"), 352);
	EXPECT_EQ(fs->GetLumpNamespace(1754), Sprites);
	EXPECT_STREQ(fs->GetLumpName(352), "PLAYPAL");
	EXPECT_TRUE(fs->CheckLumpName(352, "playpal"));
	EXPECT_FALSE(fs->CheckLumpName(352, "PLAYPA"));
	EXPECT_STREQ(fs->GetLumpFullName(352), "PLAYPAL");
	// A WAD lump has no path of its own. By default the short name stands in for it, as in the
	// check above; with false the caller gets a null pointer and has to be ready for it.
	EXPECT_EQ(fs->GetLumpFullName(352, false), nullptr);
	EXPECT_EQ(fs->GetLumpFullPath(352), FString("freedoom2.wad:PLAYPAL"));
	EXPECT_EQ(fs->GetLumpLength(352), 10752);
}

TEST_F(Freedoom2Directory, RepeatedNamesGiveTheNewestAndIterateInOrder)
{
	// Each of the 32 maps has a THINGS lump.
	const int newest = fs->CheckNumForName("THINGS");
	int cursor = 0;
	std::vector<int> found;
	// FindLump starts at the cursor and leaves it one past the lump it found, so the same variable
	// can be passed again unchanged. THINGS is first found at 1, right behind MAP01 at 0, and the
	// cursor becomes 2.
	for (int lump; (lump = fs->FindLump("things", &cursor)) >= 0;)
	{
		found.push_back(lump);
		EXPECT_EQ(cursor, lump + 1);
	}
	ASSERT_EQ(found.size(), 32u);
	EXPECT_EQ(found.front(), 1);
	EXPECT_EQ(found.back(), newest);
	// The search that found nothing moved the cursor to the end, so asking again gives -1 at once
	// instead of starting over from the first lump.
	EXPECT_EQ(cursor, int(fs->NumEntries));
	EXPECT_EQ(fs->FindLump("THINGS", &cursor), -1);
	EXPECT_EQ(cursor, int(fs->NumEntries));

	// The list has no count and ends at the null pointer. With the cursor at 300, PLAYPAL at 352
	// is still ahead, and the last argument receives its place in the list, 1.
	const char *const names[] = {"NOSUCH", "playpal", nullptr};
	cursor = 300;
	int which = -1;
	EXPECT_EQ(fs->FindLumpAnyOf(names, &cursor, false, &which), 352);
	EXPECT_EQ(which, 1);
}

TEST_F(Freedoom2Directory, ReadingMatchesTheFileBytes)
{
	const std::vector<uint8_t> wad = ReadBytes(Freedoom2);
	// The expected bytes are worked out from the file itself, not through the code under test. A
	// WAD header holds the directory's offset in bytes 8 to 11, low byte first.
	const uint32_t dir =
	    uint32_t(wad[8]) | uint32_t(wad[9]) << 8 | uint32_t(wad[10]) << 16 | uint32_t(wad[11]) << 24;
	// Directory records are 16 bytes long and begin with the lump's offset, so the record of lump
	// 352 starts 5632 bytes into the directory.
	const uint8_t *record = &wad[dir + 16 * 352];
	const uint32_t offset = uint32_t(record[0]) | uint32_t(record[1]) << 8 | uint32_t(record[2]) << 16 |
	                        uint32_t(record[3]) << 24;

	FileData data = fs->ReadFile(352);
	ASSERT_EQ(data.size(), 10752u);
	EXPECT_EQ(memcmp(data.data(), &wad[offset], 10752), 0);

	// W_ReadFile is given no buffer size, so the caller must provide room for the whole lump, here
	// the 10752 bytes GetLumpLength reports.
	std::vector<uint8_t> buffer(10752);
	fs->W_ReadFile(352, buffer.data());
	EXPECT_EQ(memcmp(buffer.data(), &wad[offset], 10752), 0);

	FileReader reader = fs->OpenFileReader(352);
	ASSERT_TRUE(reader.isOpen());
	EXPECT_EQ(reader.GetLength(), 10752);
	reader.Seek(100, 0);
	EXPECT_EQ(reader.ReadUInt8(), wad[offset + 100]);
}

// Worker threads may open lumps while the main thread reads others: each gets the right bytes.
TEST_F(Freedoom2Directory, LumpsReadFromSeveralThreadsAtOnce)
{
	// Filled by one thread before the others start and only read afterwards, so the workers can
	// share it without a lock.
	std::vector<std::vector<uint8_t>> expected(fs->NumEntries);
	for (uint32_t i = 0; i < fs->NumEntries; i++)
	{
		FileData data = fs->ReadFile(int(i));
		expected[i].assign(data.bytes(), data.bytes() + data.size());
	}
	// Seven loops may add to this at the same moment, hence the atomic. It is compared once, after
	// the threads have ended.
	std::atomic<int> mismatches{0};
	auto work = [&](int start, int kind)
	{
		// Starts 0 to 6 with a step of 7 split the lumps without overlap: start 0 takes 0, 7, 14
		// and so on up to 3647. The six threads and the direct call with 6 together read every
		// lump once.
		for (uint32_t i = uint32_t(start); i < fs->NumEntries; i += 7)
		{
			FileReader reader = fs->OpenFileReader(int(i), kind, 0);
			std::vector<uint8_t> got(expected[i].size());
			// For an empty lump neither an open reader nor a read is asked for; the empty buffer
			// then equals the empty expectation and is not counted.
			if (!got.empty() &&
			    (!reader.isOpen() || reader.Read(got.data(), int64_t(got.size())) != int64_t(got.size())))
			{
				mismatches++;
			}
			else if (got != expected[i])
			{
				mismatches++;
			}
		}
	};
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; t++)
	{
		// Six threads and t % 3 give reader kinds 0, 1 and 2 two threads each, so threads compete
		// both within a kind and across kinds.
		threads.emplace_back(work, t, t % 3);
	}
	work(6, ReaderShared); // the file-system thread through the file's own reader meanwhile
	for (std::thread &thread : threads)
	{
		// The workers hold references to locals of this test, so they must end before it returns.
		// Destroying a thread that has not been joined would also terminate the program.
		thread.join();
	}
	EXPECT_EQ(mismatches.load(), 0);
}

//==========================================================================
// Failures: -1 from Check and Find, exceptions from Get
//==========================================================================

TEST_F(Freedoom2Directory, GetOperationsThrowWithTheirMessages)
{
	// The Get calls throw where the Check calls return -1, and the message names the function and
	// what was asked for. The texts are compared in full, so rewording one means changing it here
	// too.
	EXPECT_EQ(ThrownText([&] { fs->GetNumForName("NOSUCH"); }), "GetNumForName: NOSUCH not found!");
	EXPECT_EQ(ThrownText([&] { fs->GetNumForFullName("maps/none.wad"); }),
	          "GetNumForFullName: maps/none.wad not found!");
	EXPECT_EQ(ThrownText([&] { fs->GetResource(5, "ogg"); }), "GetResource: 5 of type ogg not found!");
	EXPECT_EQ(ThrownText([&] { fs->GetShortName(-1); }), "GetShortName: Invalid index");
	EXPECT_EQ(ThrownText([&] { fs->GetShortName(3649); }), "GetShortName: Invalid index");
	EXPECT_EQ(ThrownText([&] { fs->ReadFile(3649); }), "ReadFile: 3649 >= NumEntries");
	// The message shows -1 as an unsigned 32-bit number, 4294967295. Seen that way, a negative
	// index is also covered by the "at or past NumEntries" condition the message states.
	EXPECT_EQ(ThrownText([&] { fs->OpenFileReader(-1); }), "OpenFileReader: 4294967295 >= NumEntries");
	EXPECT_EQ(ThrownText([&] { fs->RenameFile(5000, "x"); }), "RenameFile: Invalid index");
	EXPECT_STREQ(fs->GetShortName(0), "MAP01");
}

TEST_F(Freedoom2Directory, BadNumbersGiveTheDocumentedAnswers)
{
	// One below the first lump, one past the last (the numbers end at 3648) and one far out of
	// range.
	for (int bad : {-1, 3649, 1 << 30})
	{
		EXPECT_EQ(fs->GetLumpLength(bad), -1);
		EXPECT_EQ(fs->GetLumpFlags(bad), 0);
		EXPECT_EQ(fs->GetLumpName(bad), nullptr);
		EXPECT_FALSE(fs->CheckLumpName(bad, "MAP01"));
		EXPECT_EQ(fs->GetLumpFullName(bad), nullptr);
		EXPECT_EQ(fs->GetLumpNamespace(bad), 0);
		EXPECT_EQ(fs->GetLumpResourceId(bad), -1);
		EXPECT_EQ(fs->GetLumpExtension(bad), nullptr);
		EXPECT_EQ(fs->GetLumpFileIndex(bad), -1);
		EXPECT_TRUE(fs->GetLumpFullPath(bad).IsEmpty());
	}
	// Only file 0 is mounted. Zero as first or last lump is no sign of an error by itself, since
	// file 0 also starts at lump 0; a count of 0 tells the bad number apart.
	for (int bad : {-1, 1})
	{
		EXPECT_EQ(fs->GetResourceFileName(bad), nullptr);
		EXPECT_EQ(fs->GetResourceFileFullName(bad), nullptr);
		EXPECT_EQ(fs->GetResourceFileReader(bad), nullptr);
		EXPECT_EQ(fs->GetFirstLumpOfFile(bad), 0);
		EXPECT_EQ(fs->GetLastLumpOfFile(bad), 0);
		EXPECT_EQ(fs->GetLumpCountOfFile(bad), 0);
	}
	int cursor = 5000;
	EXPECT_EQ(fs->FindLump("MAP01", &cursor), -1);
	EXPECT_EQ(cursor, 5000); // a cursor past the end is left alone
	// A negative cursor counts as the start, so MAP01 at lump 0 is found. Without a cursor there
	// is no place to search from, and the answer is -1.
	cursor = -20;
	EXPECT_EQ(fs->FindLump("MAP01", &cursor), 0);
	EXPECT_EQ(fs->FindLump("MAP01", nullptr), -1);
}

// Look-ups must cope with a directory that has never been mounted: Check and Find give -1 and the
// folder listing 0, while Get and Read still throw. The same has to hold after an Initialize with
// no files.
TEST(LumpDirectory, AnEmptyDirectoryAnswersEveryLookUpWithoutBuckets)
{
	FileSystem fs;
	EXPECT_EQ(fs.NumEntries, 0u);
	EXPECT_EQ(fs.IwadFirstFile, -1);
	EXPECT_EQ(fs.IwadLastFile, -1);
	EXPECT_EQ(fs.CheckNumForName("PLAYPAL"), -1);
	EXPECT_EQ(fs.CheckNumForNameInFile("PLAYPAL", 0, 0), -1);
	EXPECT_EQ(fs.CheckNumForFullName("a/b.txt", true), -1);
	EXPECT_EQ(fs.CheckNumForFullNameInFile("a/b.txt", 0), -1);
	const char *const ext[] = {"png"};
	EXPECT_EQ(fs.FindLumpWithExtensions("a", ext, 1), -1);
	EXPECT_EQ(fs.FindResourceById(1, "ogg"), -1);
	int cursor = 0;
	EXPECT_EQ(fs.FindLump("A", &cursor), -1);
	TDynArray<FolderEntry> list;
	EXPECT_EQ(fs.GetFilesInFolder("a", list, false), 0u);
	EXPECT_THROW(fs.GetNumForName("A"), FileSystemException);
	EXPECT_THROW(fs.ReadFile(0), FileSystemException);

	// After an Initialize that found nothing the directory is just as empty.
	EXPECT_FALSE(fs.Initialize(TDynArray<FString>()));
	EXPECT_EQ(fs.CheckNumForName("PLAYPAL"), -1);
}

//==========================================================================
// Several files: newest first, namespaces, full names, resource ids
//==========================================================================

TEST_F(MixedDirectory, LaterFilesWinAndIterationGoesOldestFirst)
{
	// The last argument true confines the search to file 0. Without it the file number is an upper
	// limit, and the files before it are searched as well.
	const int older = fs.CheckNumForNameInFile("PLAYPAL", Global, 0, true);
	const int newer = fs.CheckNumForName("PLAYPAL");
	EXPECT_EQ(fs.GetLumpFileIndex(older), 0);
	EXPECT_EQ(fs.GetLumpFileIndex(newer), 1);
	EXPECT_EQ(LumpText(fs, newer), "PLAYPAL.");

	// FindLump walks up the lump numbers and so meets the older PLAYPAL first, the reverse of
	// CheckNumForName, which returns the newest.
	int cursor = 0;
	EXPECT_EQ(fs.FindLump("PLAYPAL", &cursor), older);
	EXPECT_EQ(fs.FindLump("PLAYPAL", &cursor), newer);
	EXPECT_EQ(fs.FindLump("PLAYPAL", &cursor), -1);
	EXPECT_EQ(cursor, int(fs.NumEntries));

	// Restricted to a file: exact, or that file and the ones before it.
	EXPECT_EQ(fs.CheckNumForNameInFile("COMMON", Global, 0),
	          fs.CheckNumForNameInFile("COMMON", Global, 0, true));
	// The folder, file 3, has no COMMON, so the search goes back to the one in file 1. Asked for
	// file 3 exactly, it gives -1, and a file number of -1 sets no limit at all.
	EXPECT_EQ(fs.CheckNumForNameInFile("COMMON", Global, 3), fs.CheckNumForName("COMMON"));
	EXPECT_EQ(fs.CheckNumForNameInFile("COMMON", Global, 3, true), -1);
	EXPECT_EQ(fs.CheckNumForNameInFile("PLAYPAL", Global, -1), newer);
}

TEST_F(MixedDirectory, LaterNamespacesTakeLumpsOutsideMarkersButNotArchiveRoots)
{
	const int wadlump = fs.CheckNumForNameInFile("DSBAREL", Global, 0, true);
	const int ziproot = fs.CheckNumForFullNameInFile("dsbarel.lmp", 2);
	const int dirroot = fs.CheckNumForFullName("dsbarel.lmp");
	// Lump numbers rise with the mounting order, WAD, zip, folder. Checking that first makes sure
	// the three DSBAREL lumps are different ones and that a larger number means newer.
	ASSERT_GE(wadlump, 0);
	ASSERT_GT(ziproot, wadlump);
	ASSERT_GT(dirroot, ziproot);
	EXPECT_EQ(fs.GetLumpNamespace(ziproot), Global);
	EXPECT_TRUE(fs.GetLumpFlags(ziproot) & EntryFlagFullPath);

	// The sounds namespace accepts the WAD lump outside markers, not the archive members.
	EXPECT_EQ(fs.CheckNumForName("DSBAREL", Sounds), wadlump);
	// The global namespace takes all three, the newest first.
	EXPECT_EQ(fs.CheckNumForName("DSBAREL", Global), dirroot);
	// With the limit at file 2 the folder's lump is out of reach, so the zip's is the newest one
	// left.
	EXPECT_EQ(fs.CheckNumForNameInFile("DSBAREL", Global, 2), ziproot);
	// Namespaces up to 12 never fall back to the global one.
	EXPECT_EQ(fs.CheckNumForName("DSBAREL", Sprites), -1);
}

TEST_F(MixedDirectory, ShortNameRulesForLongNames)
{
	const int longname = fs.CheckNumForName("LONGNAME");
	ASSERT_GE(longname, 0);
	// Nine characters with a "." or "/" are no short name; without them the first 8 count.
	EXPECT_EQ(fs.CheckNumForName("LONGNAMES"), longname);
	// Eleven characters are cut to "longname". "LONGNAME.X" would be cut to the same eight
	// letters, but its dot makes it a file name and the look-up refuses it.
	EXPECT_EQ(fs.CheckNumForName("longnameXYZ"), longname);
	EXPECT_EQ(fs.CheckNumForName("LONGNAME.X"), -1);
	EXPECT_EQ(fs.CheckNumForName("LONGNAM/XY"), -1);
	// The in-file form cuts without looking for "." or "/".
	EXPECT_EQ(fs.CheckNumForNameInFile("LONGNAME.X", Global, 0), longname);
	int cursor = 0;
	EXPECT_EQ(fs.FindLump("longnamexx", &cursor), longname);
}

TEST_F(MixedDirectory, FullNamesWithAndWithoutExtension)
{
	const int troo = fs.CheckNumForFullName("sprites/troo.png");
	const int trooa = fs.CheckNumForFullName("sprites/troo.a.png");
	ASSERT_GE(troo, 0);
	ASSERT_GE(trooa, 0);
	// One leading "/" is dropped and case is ignored, so all three spellings give the same lump.
	EXPECT_EQ(fs.CheckNumForFullName("/sprites/troo.png"), troo);
	EXPECT_EQ(fs.CheckNumForFullName("SPRITES/TROO.PNG"), troo);
	// Only what follows the last dot counts as extension. "troo.a.png" without it is "troo.a", so
	// "sprites/troo" finds troo.png and never troo.a.png.
	EXPECT_EQ(fs.CheckNumForFullName("sprites/troo", false, 0, true), troo);
	EXPECT_EQ(fs.CheckNumForFullName("sprites/troo", false, 0, false), -1);
	EXPECT_EQ(fs.CheckNumForFullName("sprites/troo.a", false, 0, true), trooa);
	// A name without extension matches itself with ignore extension too.
	EXPECT_EQ(fs.CheckNumForFullName("maps/map01", false, 0, true), fs.CheckNumForFullName("maps/map01"));
	// The short-name fall-back only for short names without "." or "/".
	EXPECT_EQ(fs.CheckNumForFullName("PLAYPAL", true), fs.CheckNumForName("PLAYPAL"));
	EXPECT_EQ(fs.CheckNumForFullName("PLAYPAL", false), -1);
	// The namespace matters for the short-name fall-back: TROOA1 is no full name here and is then
	// looked up among the sprites.
	EXPECT_EQ(fs.CheckNumForFullName("TROOA1", true, Sprites), fs.CheckNumForName("TROOA1", Sprites));
	EXPECT_EQ(fs.CheckNumForFullName("PLAYPAL.", true), -1);
	EXPECT_EQ(fs.CheckNumForFullName(nullptr, true), -1);

	// The folder's sky1.png is newer than the zip's.
	const int sky = fs.CheckNumForFullName("textures/sky/sky1.png");
	EXPECT_EQ(fs.GetLumpFileIndex(sky), 3);
	EXPECT_EQ(LumpText(fs, sky), "dir-sky1");
	EXPECT_EQ(LumpText(fs, fs.CheckNumForFullNameInFile("textures/sky/sky1.png", 2)), "zip-sky1");
	// Unlike CheckNumForFullName, the in-file form keeps the leading "/", and no lump is named
	// that way.
	EXPECT_EQ(fs.CheckNumForFullNameInFile("/textures/sky/sky1.png", 2), -1);

	// No preference among the extensions: the newest lump wins (readme.txt sorts last).
	const char *const extensions[] = {"MD", "txt"};
	// "txt" wins although "MD" comes first in the list, and the upper-case "MD" still matches
	// "md". The last argument is the number of extensions to use, so with 1 the next check
	// considers "MD" alone.
	const int readme = fs.FindLumpWithExtensions("data/readme", extensions, 2);
	EXPECT_EQ(fs.GetLumpFullName(readme), std::string("data/readme.txt"));
	EXPECT_EQ(fs.FindLumpWithExtensions("/data/readme", extensions, 1),
	          fs.CheckNumForFullName("data/readme.md"));
	EXPECT_EQ(fs.FindLumpWithExtensions("data/read", extensions, 2), -1);

	int cursor = 0;
	EXPECT_EQ(fs.FindLumpFullName("sprites/troo", &cursor, true), troo);
	// The cursor now stands behind troo.png. troo.a.png must not be reported as a second match for
	// "sprites/troo".
	EXPECT_EQ(fs.FindLumpFullName("sprites/troo", &cursor, true), -1);
	cursor = 0;
	EXPECT_EQ(fs.FindLumpFullName("SPRITES/TROO.A.PNG", &cursor), trooa);

	EXPECT_STREQ(fs.GetLumpExtension(troo), "png");
	// A valid lump without an extension gives an empty string; a null pointer is kept for bad lump
	// numbers.
	EXPECT_STREQ(fs.GetLumpExtension(fs.CheckNumForFullName("maps/map01")), "");
	EXPECT_STREQ(fs.GetLumpExtension(fs.CheckNumForName("PLAYPAL")), "");
	EXPECT_EQ(fs.GetLumpFullPath(troo), FString("third.pk3:sprites/troo.png"));
}

TEST_F(MixedDirectory, ResourceIdsFromNamesAndTheirLookUp)
{
	const int door = fs.CheckNumForFullName("sounds/door.ogg");
	ASSERT_GE(door, 0);
	EXPECT_EQ(fs.GetLumpResourceId(door), 312);
	EXPECT_STREQ(fs.GetLumpName(door), "DOOR");
	// The namespace comes from the "sounds" folder, and the short name is the file name without
	// folder, id or extension, in capitals.
	EXPECT_EQ(fs.GetLumpNamespace(door), Sounds);
	EXPECT_EQ(fs.FindResourceById(312, "ogg"), door);
	EXPECT_EQ(fs.FindResourceById(312, "OGG", 0), door); // file number 0 searches every file
	EXPECT_EQ(fs.FindResourceById(312, "ogg", 3), door);
	// The file lies in the folder, file 3, so a search limited to file 2 does not see it.
	EXPECT_EQ(fs.FindResourceById(312, "ogg", 2), -1);
	EXPECT_EQ(fs.FindResourceById(312, "wav"), -1);
	EXPECT_EQ(fs.FindResourceById(-1, "ogg"), -1);
	EXPECT_EQ(fs.FindResourceById(312, nullptr), -1);
	EXPECT_EQ(fs.GetResource(312, "ogg"), door);

	// An id at the end of the name leaves no extension behind.
	const int bell = fs.CheckNumForFullName("sounds/bell");
	EXPECT_EQ(fs.GetLumpResourceId(bell), 7);
	EXPECT_EQ(fs.FindResourceById(7, ""), -1);
}

TEST_F(MixedDirectory, FolderListingNamesEachFileOnceSorted)
{
	TDynArray<FolderEntry> list;
	// The folder name may use backslashes and any case, and needs no closing slash. sky1.png
	// exists in both the zip and the folder but is listed once, with the newer lump, so two names
	// remain.
	ASSERT_EQ(fs.GetFilesInFolder("Textures\\Sky", list, false), 2u);
	EXPECT_STREQ(list[0].Name, "textures/sky/sky1.png");
	EXPECT_EQ(list[0].Lump, fs.CheckNumForFullName("textures/sky/sky1.png"));
	EXPECT_EQ(fs.GetLumpFileIndex(list[0].Lump), 3);
	EXPECT_STREQ(list[1].Name, "textures/sky/sky2.png");

	// Only the newest file that has anything there.
	ASSERT_EQ(fs.GetFilesInFolder("textures/sky/", list, true), 1u);
	EXPECT_STREQ(list[0].Name, "textures/sky/sky1.png");

	// Sub-folders are included: the two files of textures/sky come first, then textures/wall.png,
	// in order of their names.
	ASSERT_EQ(fs.GetFilesInFolder("textures", list, false), 3u);
	EXPECT_STREQ(list[2].Name, "textures/wall.png");
	EXPECT_EQ(fs.GetFilesInFolder("nothing", list, false), 0u);
	// The three entries of the previous listing are gone, so the list is emptied even when the
	// folder holds nothing.
	EXPECT_EQ(list.Size(), 0u);
}

TEST_F(MixedDirectory, ReadersByName)
{
	FileReader reader = fs.OpenFileReaderByName("/textures/wall.png");
	ASSERT_TRUE(reader.isOpen());
	// One byte more than is read, all set to zero, so the four characters end in a NUL and can be
	// compared as a string.
	char text[5] = {};
	EXPECT_EQ(reader.Read(text, 4), 4);
	EXPECT_STREQ(text, "wall");
	// An unknown name gives a reader that is not open instead of an exception, so callers have to
	// test isOpen before reading.
	EXPECT_FALSE(fs.OpenFileReaderByName("textures/none.png").isOpen());

	for (bool cached : {false, true})
	{
		FileReader own = fs.OpenIndependentReaderByName("sprites/troo.a.png", cached);
		ASSERT_TRUE(own.isOpen());
		EXPECT_EQ(own.GetLength(), 4);
		char data[5] = {};
		own.Read(data, 4);
		EXPECT_STREQ(data, "apng");
	}
	EXPECT_FALSE(fs.OpenIndependentReaderByName(nullptr).isOpen());
}

// A lump whose reader delivers less than its length: W_ReadFile says so, ReadFile returns what came.
TEST(LumpDirectory, ShortReadsThrowFromW_ReadFile)
{
	TempDir dir;
	std::vector<uint8_t> big(100000, 'x');
	// Mounting reads the lump directory while the file is still whole. The 12-byte header and the
	// 8 bytes of FIRST put SECOND at offset 20, so after the cut at most 49980 of its 100000 bytes
	// are left.
	const std::string path = dir.File("short.wad", BuildWad({{"FIRST", Bytes("12345678")}, {"SECOND", big}}));
	FileSystem fs;
	ASSERT_TRUE(fs.InitializeSingleFile(path.c_str()));
	// SECOND starts at offset 20; the file is cut in its middle after mounting.
	std::filesystem::resize_file(path, 50000);
	std::vector<uint8_t> buffer(100000);
	fs.W_ReadFile(0, buffer.data());
	const std::string text = ThrownText([&] { fs.W_ReadFile(1, buffer.data()); });
	// The number of bytes that arrived is not fixed here, so just the text before and after it is
	// compared. rfind with position 0 tests whether the message starts with the phrase.
	EXPECT_EQ(text.rfind("W_ReadFile: only read ", 0), 0u) << text;
	EXPECT_NE(text.find(" of 100000 on 'SECOND'\n"), std::string::npos) << text;
	EXPECT_LT(fs.ReadFile(1).size(), 100000u);
}

//==========================================================================
// Editing
//==========================================================================

TEST_F(MixedDirectory, PathlessCopiesAndRenamesAreSeenAtOnce)
{
	const uint32_t before = fs.NumEntries;
	const int wall = fs.CheckNumForFullName("textures/wall.png");
	// A failed copy must add nothing; the count below would otherwise be two higher instead of
	// one.
	EXPECT_FALSE(fs.CreatePathlessCopy("textures/none.png", 1));
	ASSERT_TRUE(fs.CreatePathlessCopy("textures\\wall.png", 77));
	EXPECT_EQ(fs.NumEntries, before + 1);
	const int copy = fs.CheckNumForFullName("wall.png");
	// The copy is appended, so its number is the old NumEntries and the existing lump numbers stay
	// valid.
	EXPECT_EQ(copy, int(before));
	EXPECT_EQ(fs.GetLumpResourceId(copy), 77);
	EXPECT_EQ(LumpText(fs, copy), "wall");
	EXPECT_EQ(fs.CheckNumForFullName("textures/wall.png"), wall);
	// The copy's full-path bit is toggled off, so later namespaces accept it as a WAD lump.
	EXPECT_FALSE(fs.GetLumpFlags(copy) & EntryFlagFullPath);

	// A name without folder only gets its bit toggled.
	const int root = fs.CheckNumForFullName("dsbarel.lmp");
	ASSERT_TRUE(fs.CreatePathlessCopy("dsbarel.lmp", 5));
	// No second lump is made for a name that has no folder. The folder's own DSBAREL loses its
	// full-path bit, and the Sounds look-up, which gave the WAD lump before, now gives this newer
	// one.
	EXPECT_EQ(fs.NumEntries, before + 1);
	EXPECT_FALSE(fs.GetLumpFlags(root) & EntryFlagFullPath);
	EXPECT_EQ(fs.CheckNumForName("DSBAREL", Sounds), root);

	// The lump keeps its number under the new name. Both look-ups below work without another
	// mount, so the name index has to follow the change at once.
	fs.RenameFile(wall, "textures/renamed.png");
	EXPECT_EQ(fs.CheckNumForFullName("textures/renamed.png"), wall);
	EXPECT_EQ(fs.CheckNumForFullName("textures/wall.png"), -1);

	fs.SetLumpNamespace(wall, Patches);
	EXPECT_EQ(fs.GetLumpNamespace(wall), Patches);
	// A negative number and the first one past the end: both calls have to return without an
	// exception, which would fail the test.
	fs.SetLumpNamespace(-5, Patches);
	fs.SetLumpNamespace(int(fs.NumEntries), Patches);
}

TEST_F(MixedDirectory, ClearEmptiesEverythingButTheIwadNumbers)
{
	// Values different from the initial -1, so the checks at the end can tell "left alone" from
	// "reset".
	fs.IwadFirstFile = 1;
	fs.IwadLastFile = 2;
	fs.Clear();
	EXPECT_EQ(fs.NumEntries, 0u);
	EXPECT_EQ(fs.Files.Size(), 0u);
	EXPECT_EQ(fs.Lumps.Size(), 0u);
	EXPECT_EQ(fs.Pool, nullptr);
	EXPECT_EQ(fs.CheckNumForName("PLAYPAL"), -1);
	EXPECT_EQ(fs.IwadFirstFile, 1);
	EXPECT_EQ(fs.IwadLastFile, 2);
}

//==========================================================================
// The global directory
//==========================================================================

// Constructed during static initialisation, so usable from any unit's static initialiser.
struct UsesDirectoryAtStartUp
{
	uint32_t Seen;
	// In a constructed directory this is 0 plus -1, or 4294967295 as unsigned. Were the global
	// still just zeroed memory, both numbers would be 0 and so would the sum, which the test below
	// would notice.
	UsesDirectoryAtStartUp() : Seen(fileSystem.NumEntries + uint32_t(fileSystem.IwadFirstFile)) {}
};
static UsesDirectoryAtStartUp StartUpUser;

TEST(GlobalFileSystem, ExistsBeforeStaticInitialisersAndMountsLikeAnyOther)
{
	EXPECT_EQ(StartUpUser.Seen, uint32_t(-1));
	ASSERT_TRUE(fileSystem.InitializeSingleFile(Freedoom2));
	EXPECT_EQ(fileSystem.CheckNumForName("PLAYPAL"), 352);
	// The global directory outlives this test, so it is emptied here to keep freedoom2.wad from
	// showing up in later tests of the same process.
	fileSystem.Clear();
	EXPECT_EQ(fileSystem.NumEntries, 0u);
}

// Both Freedoom IWADs mount and every lump reads back exactly the bytes its directory entry names.
TEST(LumpDirectory, EveryLumpOfBothFreedoomIwadsReadsBack)
{
	for (const char *path : {TARVEX_TEST_DATA_DIR "/freedoom1.wad", TARVEX_TEST_DATA_DIR "/freedoom2.wad"})
	{
		TARVEX_REQUIRE(std::filesystem::exists(path), path << " not downloaded");
		const std::vector<uint8_t> wad = ReadBytes(path);
		auto le32 = [&](size_t at)
		{
			return uint32_t(wad[at]) | uint32_t(wad[at + 1]) << 8 | uint32_t(wad[at + 2]) << 16 |
			       uint32_t(wad[at + 3]) << 24;
		};
		// A WAD header holds the number of lumps at byte 4 and the offset of the directory at byte
		// 8.
		const uint32_t count = le32(4), dir = le32(8);

		FileSystem fs;
		ASSERT_TRUE(fs.InitializeSingleFile(path)) << path;
		ASSERT_EQ(fs.NumEntries, count) << path;
		for (uint32_t lump = 0; lump < count; lump++)
		{
			// Each 16-byte record starts with the lump's offset, followed by its size four bytes
			// later.
			const uint32_t offset = le32(dir + 16 * lump), size = le32(dir + 16 * lump + 4);
			FileData data = fs.ReadFile(int(lump));
			ASSERT_EQ(data.size(), size) << path << " lump " << lump;
			// An empty lump's offset need not point at a byte inside the file, so it must not be
			// used as an index. Its size of 0 has already been checked.
			if (size > 0)
			{
				ASSERT_EQ(memcmp(data.data(), &wad[offset], size), 0) << path << " lump " << lump;
			}
		}
	}
}

// A lump read as text, whole or up to its first NUL; bad numbers read as nothing.
TEST(LumpDirectory, ReadLumpAsStringKeepsOrCutsAtTheFirstNul)
{
	TempDir dir;
	// The explicit length of 9 (four letters, the NUL, four letters) keeps the second half; built
	// from the literal alone, the string would end at "text".
	const std::string body("text\0more", 9);
	const std::string path = dir.File("text.wad", BuildWad({{"TEXTLUMP", Bytes(body)}}));

	// ReadLumpAsString takes no directory and reads from the global one, so the file is mounted
	// there and cleared again at the end.
	ASSERT_TRUE(fileSystem.InitializeSingleFile(path.c_str()));
	int lump = fileSystem.CheckNumForName("TEXTLUMP");
	ASSERT_GE(lump, 0);
	FString whole = ReadLumpAsString(lump, false);
	EXPECT_EQ(whole.Length(), 9u);
	EXPECT_EQ(memcmp(whole.GetText(), body.data(), 9), 0);
	EXPECT_STREQ(ReadLumpAsString(lump, true).GetText(), "text");
	EXPECT_TRUE(ReadLumpAsString(-1, false).IsEmpty());
	// The WAD holds a single lump, so lump + 1 is the first number past the end.
	EXPECT_TRUE(ReadLumpAsString(lump + 1, true).IsEmpty());
	fileSystem.Clear();
}
