// Mounting resource files into the lump directory: the list rules of Initialize, lump records made
// from entries (short names, namespaces, ids in names), embedded archives and their depth limit,
// the "after_iwad/" folder, the "-hashfiles" lines checked against Python's hashlib, and buffers.
#include <gtest/gtest.h>

#include <algorithm>
#include <bzlib.h>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <vector>
#include <zlib.h>

#include "lumpdir_helpers.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;
using namespace lumpdirtest;

namespace
{
	// Searches the log that the tests clear before a mount and that RecordMessage fills. The level
	// has to match exactly, while the text may hold more than the part asked for.
	bool HasMessageContaining(const std::string &part, int level)
	{
		for (const Message &m : Messages())
		{
			if (m.Level == level && m.Text.find(part) != std::string::npos) return true;
		}
		return false;
	}

	// Keeps the order of the given pairs, so a test can work out lump numbers from its own list.
	// The magic is a parameter because the tests of "after_iwad/" need an "IWAD" as main game
	// data.
	std::vector<uint8_t> WadWithLumps(const std::vector<std::pair<std::string, std::string>> &lumps,
	                                  const char *magic = "PWAD")
	{
		std::vector<WadLump> list;
		for (const auto &lump : lumps)
		{
			// The text goes in without a terminating zero, so "x" makes a lump of one byte.
			list.push_back({lump.first, Bytes(lump.second)});
		}
		return BuildWad(list, magic);
	}
} // namespace

//==========================================================================
// The path list
//==========================================================================

TEST(Mounting, NothingToMountGivesFalse)
{
	FileSystem fs;
	EXPECT_FALSE(fs.Initialize(TDynArray<FString>()));

	TempDir dir;
	const std::string missing = (dir.Path / "missing.wad").string();
	Messages().clear();
	// Two different missing paths, so the duplicate rule cannot be what leaves the directory
	// empty.
	EXPECT_FALSE(fs.Initialize(PathList({missing, missing + "2"}), nullptr, RecordMessage, true));
	EXPECT_EQ(fs.NumEntries, 0u);
	EXPECT_EQ(fs.Files.Size(), 0u);
	EXPECT_EQ(CountMessages(missing + ": File or Directory not found\n", 1), 1);
	// The reason line carries no path, so it is counted once for each of the two missing files,
	// while the line above it names its file and matches once.
	EXPECT_EQ(CountMessages("  No such file or directory\n", 1), 2);

	// A WAD without lumps is a file but still no lump.
	const std::string empty = dir.File("empty.wad", BuildWad({}));
	EXPECT_FALSE(fs.Initialize(PathList({empty})));
	EXPECT_EQ(fs.Files.Size(), 1u);
}

TEST(Mounting, DuplicatePathsAreMountedOnceUnlessAllowed)
{
	TempDir dir;
	const std::string wad = dir.File("a.wad", SimpleWad({"ONE", "TWO"}));
	FileSystem fs;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({wad, wad}), nullptr, RecordMessage, false));
	EXPECT_EQ(fs.Files.Size(), 1u);
	EXPECT_EQ(fs.NumEntries, 2u);
	// The count of one also shows that the dropped second path is not announced as added.
	EXPECT_EQ(CountMessages("adding " + wad + ", 2 lumps\n", 4), 1);

	// The same object is initialised again, with duplicates allowed this time. The counts start
	// anew: two files of two lumps give 4 entries, not 6.
	ASSERT_TRUE(fs.Initialize(PathList({wad, wad}), nullptr, nullptr, true));
	EXPECT_EQ(fs.Files.Size(), 2u);
	EXPECT_EQ(fs.NumEntries, 4u);
	// With the same name in both files the later one wins: ONE is lump 0 of file 0 and lump 2 of
	// file 1, and the look-up gives the second.
	EXPECT_EQ(fs.GetLumpFileIndex(fs.CheckNumForName("ONE")), 1);
}

// File numbers count what was mounted, not positions in the list. b.wad is third in the list but
// gets number 1, since gone.wad leaves no gap.
TEST(Mounting, MissingFilesTakeNoFileNumber)
{
	TempDir dir;
	const std::string a = dir.File("a.wad", SimpleWad({"ONE"}));
	const std::string b = dir.File("b.wad", SimpleWad({"TWO"}));
	FileSystem fs;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({a, (dir.Path / "gone.wad").string(), b}), nullptr, RecordMessage));
	ASSERT_EQ(fs.Files.Size(), 2u);
	EXPECT_EQ(fs.GetLumpFileIndex(fs.CheckNumForName("TWO")), 1);
	// The file is found by its bare name, without the folder it was mounted from.
	EXPECT_EQ(fs.FindResourceFile("b.wad"), 1);
}

TEST(Mounting, RunningOutOfFileDescriptorsIsReportedOnceWithTheFilesLeftOut)
{
	// Every mounted archive keeps its file open: "-file dir/*" past the descriptor limit failed
	// on each remaining file with its own two lines.
	TempDir dir;
	std::vector<std::string> paths;
	for (int i = 0; i < 400; i++)
		paths.push_back(
		    dir.File("f" + std::to_string(i) + ".wad", WadWithLumps({{"L" + std::to_string(i), "x"}})));

	// The limit belongs to the whole process, so it is kept here and put back after each mount.
	// Otherwise later tests would run with the lowered one.
	rlimit saved{};
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
	// Room for what the process has open now and 100 archives.
	int open = 0;
	// F_GETFD fails on a number that is not open, so the sum is the count of descriptors in use
	// among the first 4096.
	for (int fd = 0; fd < 4096; fd++)
		open += fcntl(fd, F_GETFD) != -1;
	// Two list lengths under the same limit: mounting stops at about the same file, but the number
	// of files reported as left out has to grow with the list.
	for (int count : {200, 400})
	{
		SCOPED_TRACE(count);
		FileSystem fs;
		Messages().clear();
		rlimit low = saved;
		// Lowering just the soft limit leaves the hard one alone, which is what allows the process
		// to raise it again without privileges.
		low.rlim_cur = rlim_t(open + 100);
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
		const bool mounted = fs.Initialize(
		    PathList(std::vector<std::string>(paths.begin(), paths.begin() + count)), nullptr, RecordMessage);
		// Restored before the result is looked at, because a failing ASSERT below leaves the test
		// at once and would keep the low limit in force.
		ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
		EXPECT_TRUE(mounted);
		// The bounds are loose on purpose: the limit is about 100 descriptors above those in use,
		// but the exact number of archives that fit depends on what else needs one during the
		// mount.
		ASSERT_GT(fs.Files.Size(), 50u);
		ASSERT_LT(fs.Files.Size(), 120u);
		// The archives mount in list order and contain no others, so the number of mounted files
		// is also the index of the first path that failed.
		const unsigned failed = fs.Files.Size();
		EXPECT_EQ(CountMessages(paths[failed] + ": Could not open file\n", 1), 1);
		EXPECT_EQ(CountMessages("  Too many open files\n", 1), 1);
		// The file that failed has its own lines and is not counted again. With 200 paths and 100
		// mounted, paths[100] fails and 200 - 100 - 1 = 99 are left.
		const unsigned left = unsigned(count) - failed - 1;
		EXPECT_EQ(CountMessages(
		              std::to_string(left) + " more files not mounted: no file descriptors are left\n", 1),
		          1);
		// One "adding" line for each mounted file, then three more: the file that could not be
		// opened, the reason, and the number left out. Any further line for a remaining file would
		// break this sum.
		EXPECT_EQ(Messages().size(), fs.Files.Size() + 3);
	}
}

TEST(Mounting, AFolderAndAPlainFileMountToo)
{
	TempDir dir;
	const std::string folder = dir.Folder("mod");
	dir.File("mod/mapinfo.txt", Bytes("map MAP01"));
	dir.File("mod/graphics/title.png", Bytes("png"));
	const std::string plain = dir.File("extra/DECORATE.Txt", Bytes("actor X {}"));
	FileSystem fs;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({folder, plain}), nullptr, RecordMessage));
	EXPECT_EQ(CountMessages("adding " + folder + ", 2 lumps\n", 4), 1);
	// A folder is mounted as file 0 but has no single file behind it, so there is no reader to
	// hand out.
	EXPECT_EQ(fs.GetResourceFileReader(0), nullptr);
	EXPECT_EQ(LumpText(fs, fs.CheckNumForName("MAPINFO")), "map MAP01");
	// A folder's lumps are named after it as an archive's are after the archive.
	EXPECT_EQ(fs.GetLumpFullPath(fs.CheckNumForName("MAPINFO")), FString("mod:mapinfo.txt"));
	EXPECT_EQ(fs.CheckNumForName("TITLE", Graphics), fs.CheckNumForFullName("graphics/title.png"));
	// A file no container format takes is one lump named after it.
	const int decorate = fs.CheckNumForFullName("decorate.txt");
	EXPECT_EQ(fs.GetLumpFileIndex(decorate), 1);
	// The short name is the file name in upper case without its extension. The folder "extra"
	// appears in neither name.
	EXPECT_STREQ(fs.GetLumpName(decorate), "DECORATE");
	EXPECT_EQ(LumpText(fs, decorate), "actor X {}");
}

TEST(Mounting, ARestartStartsFromAnEmptyDirectory)
{
	TempDir dir;
	const std::string a = dir.File("a.wad", SimpleWad({"ONE"}));
	const std::string b = dir.File("b.wad", SimpleWad({"TWO", "THREE"}));
	FileSystem fs;
	ASSERT_TRUE(fs.Initialize(PathList({a})));
	// The second call replaces the directory instead of adding to it. THREE is therefore lump 1,
	// where appending behind ONE would have made it lump 2.
	ASSERT_TRUE(fs.Initialize(PathList({b})));
	EXPECT_EQ(fs.Files.Size(), 1u);
	EXPECT_EQ(fs.NumEntries, 2u);
	EXPECT_EQ(fs.CheckNumForName("ONE"), -1);
	EXPECT_EQ(fs.CheckNumForName("THREE"), 1);
}

// Damaged archives: the formats refuse them, and the file is mounted whole as one lump.
TEST(Mounting, ALyingDirectoryIsNoHugeAllocation)
{
	TempDir dir;
	std::vector<uint8_t> wad = SimpleWad({"ONE", "TWO"});
	// The count is the second field of the WAD header, at byte 4. At 16 bytes for each directory
	// entry this value claims about 32 GiB, and being the largest positive 32-bit number it is not
	// caught by a test for negative counts.
	Put32(wad, 4, 0x7FFFFFFF, false); // lump count
	const std::string path = dir.File("liar.wad", wad);
	FileSystem fs;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({path}), nullptr, RecordMessage));
	EXPECT_EQ(fs.NumEntries, 1u);
	// The single lump covers the whole file, header and directory included, so its length is that
	// of the file on disk.
	EXPECT_EQ(fs.GetLumpLength(0), int(wad.size()));
}

TEST(Mounting, PostProcessingRunsOnceAndMayLookUpAndEdit)
{
	TempDir dir;
	const std::string wad = dir.File("a.wad", SimpleWad({"ONE", "TWO"}));
	FileSystem fs;
	ResourceFilter filter;
	int calls = 0;
	// Starts at -2 because a failed look-up gives -1. The final value then tells "never called"
	// from "called but not found".
	int found = -2;
	// The callback runs inside Initialize and uses the same file system object, so look-ups by
	// name have to work before Initialize returns.
	filter.PostProcess = [&]
	{
		calls++;
		found = fs.CheckNumForName("TWO");
		// The rename has to reach the full name look-up as well. The last check finds the new name
		// at number 1, so the lump keeps its place.
		fs.RenameFile(found, "renamed/two.lmp");
	};
	ASSERT_TRUE(fs.Initialize(PathList({wad}), &filter));
	EXPECT_EQ(calls, 1);
	EXPECT_EQ(found, 1);
	EXPECT_EQ(fs.CheckNumForFullName("renamed/two.lmp"), 1);
}

//==========================================================================
// Lump records from entries
//==========================================================================

TEST(Mounting, RecordsGetShortNamesNamespacesAndIdsFromMemberNames)
{
	TempDir dir;
	const std::string zip = (dir.Path / "names.pk3").string();
	// The names cover the namespace folders, mixed case, '^' in a name, more than one dot, and
	// names longer than the eight characters of a short name.
	ASSERT_TRUE(MakeZip(dir, zip,
	                    {{"sounds/door.{312}.ogg", Bytes("a")},
	                     {"sprites/troo^1.png", Bytes("b")},
	                     {"hires/a^b.png", Bytes("c")},
	                     {"maps/e1m1.wad", Bytes("d")},
	                     {"mapinfo.txt", Bytes("e")},
	                     {"longfilename.txt", Bytes("f")},
	                     {"Flats/Floor.png", Bytes("g")},
	                     {"colormaps/x.lmp", Bytes("h")},
	                     {"acs/x.o", Bytes("i")},
	                     {"textures/x.png", Bytes("j")},
	                     {"voices/x.ogg", Bytes("k")},
	                     {"voxels/x^y.kvx", Bytes("l")},
	                     {"patches/x.png", Bytes("m")},
	                     {"graphics/x.png", Bytes("n")},
	                     {"music/x.ogg", Bytes("o")},
	                     {"other/sub/x.png", Bytes("p")},
	                     {"a.b.c", Bytes("q")}}));
	const std::string folder = dir.Folder("loose");
	// The same path as the first zip member. The two do not collide, because the folder's lump
	// loses its ".{312}" group and becomes "sounds/door.ogg", while the zip's keeps it.
	dir.File("loose/sounds/door.{312}.ogg", Bytes("door"));
	// An id too large for 32 bits wraps around instead of being refused: 99999999999 - 23 *
	// 4294967296 = 1215752191. The group is removed from the name all the same.
	dir.File("loose/sounds/huge.{99999999999}.ogg", Bytes("huge"));
	// The letter makes the group no number, so it stays part of the name and gives no id.
	dir.File("loose/sounds/notid.{12a}.ogg", Bytes("x"));
	dir.File("loose/maps/lost.{5}.wad", Bytes("x"));

	FileSystem fs;
	ASSERT_TRUE(fs.Initialize(PathList({zip, folder})));

	struct Case
	{
		const char *FullName;
		const char *ShortName;
		int Namespace;
		// The zip's lumps have 0 here. The folder's lumps have the number from their name, or -1
		// if none was taken.
		int ResourceId;
	};
	// Short names are made by dropping the folder and the last extension, turning to upper case
	// and cutting at eight characters. So "door.{312}.ogg" becomes "DOOR.{31" and "a.b.c" becomes
	// "A.B". In the sprite, hires and voxel cases '^' stands for a backslash, which a file name
	// cannot easily carry.
	const Case cases[] = {
	    // Zip members carry resource id 0, so the name keeps its ".{id}" group.
	    {"sounds/door.{312}.ogg", "DOOR.{31", Sounds, 0},
	    {"sprites/troo^1.png", "TROO\\1", Sprites, 0},
	    {"hires/a^b.png", "A\\B", Hires, 0},
	    {"voxels/x^y.kvx", "X\\Y", Voxels, 0},
	    {"maps/e1m1.wad", "E1M1", NoNamespace, 0},
	    {"mapinfo.txt", "MAPINFO", Global, 0},
	    {"longfilename.txt", "LONGFILE", Global, 0},
	    {"flats/floor.png", "FLOOR", Flats, 0},
	    {"colormaps/x.lmp", "X", Colormaps, 0},
	    {"acs/x.o", "X", Acs, 0},
	    {"textures/x.png", "X", Textures, 0},
	    {"voices/x.ogg", "X", Voices, 0},
	    {"patches/x.png", "X", Patches, 0},
	    {"graphics/x.png", "X", Graphics, 0},
	    {"music/x.ogg", "X", Music, 0},
	    {"other/sub/x.png", "X", NoNamespace, 0},
	    {"a.b.c", "A.B", Global, 0},
	    // Folder entries carry none: the id comes from the name, which loses the group.
	    {"sounds/door.ogg", "DOOR", Sounds, 312},
	    {"sounds/huge.ogg", "HUGE", Sounds, int32_t(uint32_t(99999999999ull))},
	    {"sounds/notid.{12a}.ogg", "NOTID.{1", Sounds, -1},
	    // Outside the namespace folders the name is not looked at.
	    {"maps/lost.{5}.wad", "LOST.{5}", NoNamespace, -1},
	};
	for (const Case &c : cases)
	{
		const int lump = fs.CheckNumForFullName(c.FullName);
		// A missing lump ends the test here, before -1 is used as a lump number in the calls
		// below.
		ASSERT_GE(lump, 0) << c.FullName;
		EXPECT_STREQ(fs.GetLumpName(lump), c.ShortName) << c.FullName;
		EXPECT_EQ(fs.GetLumpNamespace(lump), c.Namespace) << c.FullName;
		EXPECT_EQ(fs.GetLumpResourceId(lump), c.ResourceId) << c.FullName;
	}
	// Looking up by short name must lead to the same lump as the full name, and needs the
	// backslash form together with the namespace.
	EXPECT_EQ(fs.CheckNumForName("TROO\\1", Sprites), fs.CheckNumForFullName("sprites/troo^1.png"));
	EXPECT_EQ(fs.CheckNumForName("E1M1", NoNamespace), fs.CheckNumForFullName("maps/e1m1.wad"));
	// The extension is given without its dot. The zip's door sound has id 0, so the folder's lump
	// is the one that matches 312.
	EXPECT_EQ(fs.FindResourceById(312, "ogg"), fs.CheckNumForFullName("sounds/door.ogg"));
}

// 7z members carry no resource id either, so the name's ".{id}" group gives one.
TEST(Mounting, SevenZipMembersTakeTheirIdFromTheName)
{
	TempDir dir;
	dir.File("content/sounds/door.{312}.ogg", Bytes("door"));
	dir.File("content/mapinfo.txt", Bytes("info"));
	// The archive lies beside "content" and not in it, so it does not get packed into itself.
	const std::string archive = (dir.Path / "sounds.7z").string();
	// Changing into the folder first makes the member names relative, as in
	// "sounds/door.{312}.ogg". The test needs the 7zz program on the search path and fails at the
	// next check without it.
	const std::string command = "cd '" + (dir.Path / "content").string() + "' && 7zz a -bd -bso0 -t7z '" +
	                            archive + "' . > /dev/null";
	ASSERT_EQ(std::system(command.c_str()), 0);
	FileSystem fs;
	ASSERT_TRUE(fs.InitializeSingleFile(archive.c_str()));
	const int door = fs.CheckNumForFullName("sounds/door.ogg");
	ASSERT_GE(door, 0);
	EXPECT_EQ(fs.GetLumpResourceId(door), 312);
	EXPECT_STREQ(fs.GetLumpName(door), "DOOR");
	EXPECT_EQ(LumpText(fs, door), "door");
	// The look-up by id and extension has to agree with the one by name.
	EXPECT_EQ(fs.GetResource(312, "ogg"), door);
}

TEST(Mounting, WadLumpsKeepTheirMarkerNamespaces)
{
	FileSystem fs;
	ASSERT_TRUE(fs.InitializeSingleFile(TARVEX_TEST_DATA_DIR "/freedoom1.wad"));
	// The sprite is asked for in its own namespace. The last check of this test asks for the same
	// name without one and finds nothing.
	const int sprite = fs.CheckNumForName("TROOA1", Sprites);
	ASSERT_GE(sprite, 0);
	// A WAD lump has just a short name. With false as second argument the call gives null for such
	// a lump rather than falling back to that name.
	EXPECT_STREQ(fs.GetLumpFullName(sprite, false), nullptr);
	EXPECT_TRUE(fs.GetLumpFlags(sprite) & EntryFlagShortName);
	// WAD lumps report -1, unlike zip members, which report 0.
	EXPECT_EQ(fs.GetLumpResourceId(sprite), -1);
	EXPECT_EQ(fs.GetLumpNamespace(fs.CheckNumForName("E1M1")), Global);
	EXPECT_EQ(fs.CheckNumForName("TROOA1"), -1);
}

//==========================================================================
// Archives inside archives
//==========================================================================

TEST(Mounting, AnEmbeddedWadMountsRightAfterItsContainer)
{
	TempDir dir;
	const std::string inner =
	    dir.File("src/inner.wad", WadWithLumps({{"PLAYPAL", "inner-pal"}, {"E1M1", "map"}}));
	const std::string outer = (dir.Path / "outer.pk3").string();
	// The same WAD is stored twice, at the top level and under "maps/", so that only its place can
	// decide whether it is mounted.
	ASSERT_TRUE(MakeZip(dir, outer,
	                    {{"inner.wad", ReadBytes(inner)},
	                     {"readme.txt", Bytes("hello")},
	                     {"maps/side.wad", ReadBytes(inner)}}));
	const std::string after = dir.File("after.wad", WadWithLumps({{"LAST", "last"}}));

	// Archives are searched for embedded WADs when opened with a filter, as start-up always does.
	ResourceFilter filter;
	FileSystem fs;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({outer, after}), &filter, RecordMessage));
	ASSERT_EQ(fs.Files.Size(), 3u);
	// An embedded file is named by its container's full path, a colon and the member name. The
	// messages use the same form.
	EXPECT_EQ(std::string(fs.GetResourceFileFullName(1)), outer + ":inner.wad");
	EXPECT_EQ(CountMessages("adding " + outer + ":inner.wad, 2 lumps\n", 4), 1);
	EXPECT_EQ(fs.GetResourceFileFullName(2), after);

	// The container's lumps (the embedded one blank), then the WAD's, then the next file's.
	EXPECT_EQ(fs.GetLumpCountOfFile(0), 3);
	EXPECT_EQ(fs.GetFirstLumpOfFile(1), 3);
	const int palette = fs.CheckNumForName("PLAYPAL");
	EXPECT_EQ(palette, 3);
	EXPECT_EQ(fs.GetLumpFileIndex(palette), 1);
	EXPECT_EQ(LumpText(fs, palette), "inner-pal");
	// Here the outer archive appears by its bare name, without the folder it lies in, followed by
	// each level down to the lump.
	EXPECT_EQ(fs.GetLumpFullPath(palette), FString("outer.pk3:inner.wad:PLAYPAL"));
	// Once mounted, the WAD can no longer be found as a member. Lump 0 still exists, but with an
	// empty name.
	EXPECT_EQ(fs.CheckNumForFullName("inner.wad"), -1);
	EXPECT_STREQ(fs.GetLumpName(0), "");
	EXPECT_EQ(fs.GetFirstLumpOfFile(2), 5);
	// A WAD in a folder not named after the archive is just a member.
	EXPECT_GE(fs.CheckNumForFullName("maps/side.wad"), 0);
}

// The zip format gets no automatic mounting as a top level WAD does here: the filter has to list
// the name.
TEST(Mounting, AnArchiveNamedForEmbeddingMountsInsideItsContainer)
{
	TempDir dir;
	const std::string inner = (dir.Path / "inner.pk3").string();
	ASSERT_TRUE(MakeZip(dir, inner, {{"textures/in.png", Bytes("inside")}}));
	const std::string outer = (dir.Path / "outer.pk3").string();
	ASSERT_TRUE(MakeZip(dir, outer,
	                    {{"inner.pk3", ReadBytes(inner), "stored"}, {"textures/out.png", Bytes("outside")}}));

	ResourceFilter filter;
	// Written in upper case while the member is in lower case, so the comparison has to ignore
	// case.
	filter.EmbeddedNames = {"INNER.PK3"};
	FileSystem fs;
	ASSERT_TRUE(fs.Initialize(PathList({outer}), &filter));
	ASSERT_EQ(fs.Files.Size(), 2u);
	EXPECT_EQ(std::string(fs.GetResourceFileFullName(1)), outer + ":inner.pk3");
	// The lump belongs to the inner archive, file 1, although its bytes lie inside the outer one.
	EXPECT_EQ(fs.GetLumpFileIndex(fs.CheckNumForFullName("textures/in.png")), 1);
	EXPECT_EQ(LumpText(fs, fs.CheckNumForFullName("textures/in.png")), "inside");
}

// An archive nested in itself over and over stops at the depth limit with a message.
TEST(Mounting, NestingStopsAtTheDepthLimit)
{
	TempDir dir;
	const std::string top = (dir.Path / "nest.pk3").string();
	// The script builds from the inside out: level 12 has no archive in it, and each further round
	// wraps the previous result until level 0 is written. That makes 13 levels, more than the
	// limit lets through.
	ASSERT_TRUE(RunPython(dir,
	                      "import sys, zipfile, io\n"
	                      "data = None\n"
	                      "for level in range(12, -1, -1):\n"
	                      "    buffer = io.BytesIO()\n"
	                      "    with zipfile.ZipFile(buffer, 'w') as z:\n"
	                      "        z.writestr('level%02d.txt' % level, 'level %d' % level)\n"
	                      "        if data is not None:\n"
	                      "            z.writestr('inner.pk3', data)\n"
	                      "    data = buffer.getvalue()\n"
	                      "open(sys.argv[1], 'wb').write(data)\n",
	                      "'" + top + "'"));
	ResourceFilter filter;
	filter.EmbeddedNames = {"inner.pk3"};
	FileSystem fs;
	Messages().clear();
	// Reaching the limit is reported but does not make the mount fail: what lies above it stays
	// usable.
	ASSERT_TRUE(fs.Initialize(PathList({top}), &filter, RecordMessage));
	EXPECT_EQ(fs.Files.Size(), 9u); // the archive and eight levels inside it
	EXPECT_GE(fs.CheckNumForFullName("level08.txt"), 0);
	// level08.txt comes from the deepest archive that is mounted. The inner.pk3 beside it is left
	// closed, so nothing from level 9 down has a record.
	EXPECT_EQ(fs.CheckNumForFullName("level09.txt"), -1);
	EXPECT_TRUE(HasMessageContaining("nested more than 8 deep", int(FSMessageLevel::Error)));
}

//==========================================================================
// after_iwad/
//==========================================================================

TEST(Mounting, AfterIwadLumpsMoveBehindTheMainGameData)
{
	TempDir dir;
	const std::string base = (dir.Path / "base.pk3").string();
	// The second member spells the folder with capitals and has to move all the same.
	ASSERT_TRUE(MakeZip(dir, base,
	                    {{"after_iwad/maps/x.wad", Bytes("moved")},
	                     {"After_Iwad/textures/t.png", Bytes("tex")},
	                     {"other.txt", Bytes("stays")}}));
	const std::string iwad =
	    dir.File("game.wad", WadWithLumps({{"PLAYPAL", "iwad"}, {"T", "iwad-t"}}, "IWAD"));
	const std::string late = (dir.Path / "late.pk3").string();
	ASSERT_TRUE(MakeZip(dir, late, {{"after_iwad/late.txt", Bytes("late")}}));
	const std::string pwad = dir.File("mod.wad", WadWithLumps({{"MODLUMP", "mod"}}));

	FileSystem fs;
	// Both positions have to be set before Initialize, which does the moving. In the list the
	// missing file is at 1 and the IWAD at 2, yet the IWAD ends up as file number 1.
	fs.IwadFirstFile = 1;
	fs.IwadLastFile = 2; // list positions: a missing file before the IWAD takes no file number
	ASSERT_TRUE(fs.Initialize(PathList({base, (dir.Path / "missing.wad").string(), iwad, late, pwad})));
	ASSERT_EQ(fs.Files.Size(), 4u);

	// base: 3 lumps, game.wad: 2, then the two moved ones as lumps of game.wad.
	const int moved = fs.CheckNumForFullName("maps/x.wad");
	// The numbers are 0 to 2 for base.pk3, 3 and 4 for game.wad, 5 and 6 for the moved lumps, 7
	// for late.pk3 and 8 for mod.wad.
	EXPECT_EQ(moved, 5);
	EXPECT_EQ(fs.GetLumpFileIndex(moved), 1);
	// Namespace and short name are those of the path without "after_iwad/", as if the lump had
	// been called "maps/x.wad" from the start.
	EXPECT_EQ(fs.GetLumpNamespace(moved), NoNamespace);
	EXPECT_STREQ(fs.GetLumpName(moved), "X");
	// The record now counts as part of game.wad, but reading it still has to fetch the bytes from
	// base.pk3.
	EXPECT_EQ(LumpText(fs, moved), "moved");
	const int texture = fs.CheckNumForFullName("textures/t.png");
	EXPECT_EQ(texture, 6);
	// The IWAD has a lump T too, outside this namespace. Asking in Textures gives the moved one.
	EXPECT_EQ(fs.CheckNumForName("T", Textures), texture);
	EXPECT_EQ(LumpText(fs, texture), "tex");

	// The old records are blank: no look-up finds them, the numbers stay.
	EXPECT_EQ(fs.CheckNumForFullName("after_iwad/maps/x.wad"), -1);
	EXPECT_STREQ(fs.GetLumpName(0), "");
	EXPECT_STREQ(fs.GetLumpFullName(0, false), nullptr);
	EXPECT_EQ(LumpText(fs, fs.CheckNumForFullName("other.txt")), "stays");

	// Files after the main game data keep their folder.
	EXPECT_GE(fs.CheckNumForFullName("after_iwad/late.txt"), 0);
	EXPECT_EQ(fs.CheckNumForFullName("late.txt"), -1);
	// late.pk3 starts at 7 and not at 5, because the moved lumps were put in before the files that
	// follow the main game data.
	EXPECT_EQ(fs.GetFirstLumpOfFile(2), 7);
	EXPECT_EQ(fs.GetLumpFileIndex(fs.CheckNumForName("MODLUMP")), 3);
}

TEST(Mounting, WithoutTheIwadNumbersNothingMoves)
{
	TempDir dir;
	const std::string base = (dir.Path / "base.pk3").string();
	ASSERT_TRUE(MakeZip(dir, base, {{"after_iwad/x.txt", Bytes("x")}}));
	FileSystem fs;
	// Only the last position is given and the first keeps its initial value. The folder then stays
	// part of the name, and no second record is made.
	fs.IwadLastFile = 0;
	ASSERT_TRUE(fs.Initialize(PathList({base})));
	EXPECT_GE(fs.CheckNumForFullName("after_iwad/x.txt"), 0);
	EXPECT_EQ(fs.NumEntries, 1u);
}

//==========================================================================
// -hashfiles
//==========================================================================

TEST(Mounting, HashLinesListEmbeddedFilesBeforeTheirContainer)
{
	TempDir dir;
	// Each lump's contents are also written as a loose file, so that Python can hash them without
	// having to read the archives.
	const std::string pal = dir.File("src/pal", Bytes("palette!"));
	const std::string map = dir.File("src/map", Bytes("e1m1 data"));
	const std::string inner =
	    dir.File("src/inner.wad", WadWithLumps({{"PLAYPAL", "palette!"}, {"E1M1", "e1m1 data"}}));
	const std::string readme = dir.File("src/readme", Bytes("read me"));
	const std::string info = dir.File("src/info", std::vector<uint8_t>(5000, 'i'));
	const std::string zip = (dir.Path / "hashed.pk3").string();
	// The members are not given in name order and use different compression. The expected lines
	// list maps/info.txt before readme.txt, and their hashes are those of the unpacked contents.
	ASSERT_TRUE(MakeZip(dir, zip,
	                    {{"readme.txt", ReadBytes(readme)},
	                     {"inner.wad", ReadBytes(inner), "stored"},
	                     {"maps/info.txt", ReadBytes(info), "bzip2"}}));
	const std::string folder = dir.Folder("loose");
	const std::string note = dir.File("loose/note.txt", Bytes("note"));

	// The results come back in the order of this list, and the expected text below uses them by
	// index in the same order, from the embedded WAD at 0 to the folder's note at 6.
	const std::vector<std::string> md5 = PythonMD5(dir, {inner, pal, map, zip, info, readme, note});
	ASSERT_EQ(md5.size(), 7u);

	const std::string out = (dir.Path / "fileinfo.txt").string();
	FILE *hashfile = fopen(out.c_str(), "w");
	ASSERT_NE(hashfile, nullptr);
	ResourceFilter filter;
	FileSystem fs;
	// The hash file is opened and closed by the caller. Initialize only writes to it.
	ASSERT_TRUE(fs.Initialize(PathList({zip, folder}), &filter, nullptr, false, hashfile));
	// Closing writes out what is still buffered. Reading the file back before that could give a
	// part of the text or nothing.
	fclose(hashfile);

	const std::string in = zip + ":inner.wad";
	// Each file has a line of its own followed by its lumps. WAD lumps appear in lower case, the
	// folder has a fixed text where an archive has hash and size, and inner.wad has no lump line
	// under the zip because its record there is blank.
	const std::string expected =
	    "file: " + in + ", hash: " + md5[0] + ", size: " + std::to_string(ReadBytes(inner).size()) + "\n" +
	    "file: " + in + ", lump: playpal, hash: " + md5[1] + ", size: 8\n" + "file: " + in +
	    ", lump: e1m1, hash: " + md5[2] + ", size: 9\n" + "file: " + zip + ", hash: " + md5[3] +
	    ", size: " + std::to_string(ReadBytes(zip).size()) + "\n" + "file: " + zip +
	    ", lump: maps/info.txt, hash: " + md5[4] + ", size: 5000\n" + "file: " + zip +
	    ", lump: readme.txt, hash: " + md5[5] + ", size: 7\n" + "file: " + folder +
	    ", Directory structure\n" + "file: " + folder + ", lump: note.txt, hash: " + md5[6] + ", size: 4\n";
	EXPECT_EQ(ReadText(out), expected);
}

//==========================================================================
// Buffers and single files
//==========================================================================

TEST(Mounting, ABufferBecomesAOneLumpFileVisibleAtOnce)
{
	TempDir dir;
	const std::string wad = dir.File("a.wad", SimpleWad({"ONE"}));
	FileSystem fs;
	ASSERT_TRUE(fs.InitializeSingleFile(wad.c_str()));
	const char text[] = "generated";
	// The length is 9, so the terminating zero of the array stays out of the lump. The file keeps
	// the name as given, while the lump is named without the folders.
	const int lump = fs.AddFromBuffer("made/up/Note.TXT", text, 9);
	// The returned value is the new lump's number: ONE from the WAD is 0, so this is 1. No new
	// Initialize is needed to look it up.
	EXPECT_EQ(lump, 1);
	EXPECT_EQ(fs.CheckNumForFullName("note.txt"), lump);
	EXPECT_EQ(fs.CheckNumForName("NOTE"), lump);
	EXPECT_EQ(fs.GetLumpFileIndex(lump), 1);
	EXPECT_STREQ(fs.GetResourceFileFullName(1), "made/up/Note.TXT");
	EXPECT_EQ(fs.GetFirstLumpOfFile(1), 1);
	EXPECT_EQ(fs.GetLumpResourceId(lump), -1);
	EXPECT_EQ(LumpText(fs, lump), "generated");

	// A null pointer with a length above zero gives a lump of that many zero bytes, which can be
	// read like any other.
	const int zeros = fs.AddFromBuffer("zeros.bin", nullptr, 4);
	EXPECT_EQ(LumpText(fs, zeros), std::string(4, '\0'));
	const int nothing = fs.AddFromBuffer("empty.bin", nullptr, 0);
	EXPECT_EQ(fs.GetLumpLength(nothing), 0);
	// A negative length is refused with -1 and adds nothing. The count below is therefore 4: the
	// WAD and the three buffers that were accepted.
	EXPECT_EQ(fs.AddFromBuffer("bad.bin", text, -1), -1);
	EXPECT_EQ(fs.Files.Size(), 4u);
}

TEST(Mounting, EmptyPathsAreReportedLikeMissingFiles)
{
	FileSystem fs;
	Messages().clear();
	EXPECT_FALSE(fs.Initialize(PathList({""}), nullptr, RecordMessage));
	// The message starts with the colon because the path in front of it is empty.
	EXPECT_EQ(CountMessages(": File or Directory not found\n", 1), 1);
	EXPECT_FALSE(fs.InitializeSingleFile(nullptr));
}

//==========================================================================
// Errors that name their source
//==========================================================================

TEST(Mounting, DecompressionErrorsNameTheArchiveTheMemberAndTheLump)
{
	TempDir dir;
	const std::string zip = (dir.Path / "broken.pk3").string();
	std::vector<uint8_t> text;
	// The remainder keeps the index within the ten characters of the text and never reaches its
	// terminating zero.
	for (int i = 0; i < 4000; i++)
		text.push_back(uint8_t("imp demon\n"[i % 10]));
	ASSERT_TRUE(MakeZip(dir, zip, {{"good.txt", text, "deflate"}, {"bad.txt", text, "deflate"}}));
	// Invalid deflate block types in place of the second member's data.
	std::vector<uint8_t> bytes = ReadBytes(zip);
	const std::string all(bytes.begin(), bytes.end());
	// The first match is the name in the member's local header, since the central directory with
	// its own copy lies at the end of the archive.
	const size_t name = all.find("bad.txt");
	ASSERT_NE(name, std::string::npos);
	// The name has 7 characters and the packed data starts right after it. In 0xFF the two bits of
	// the block type are both set, a value that deflate reserves.
	for (size_t i = name + 7; i < name + 7 + 16; i++)
		bytes[i] = 0xFF;
	dir.File("broken.pk3", bytes);

	FileSystem fs;
	// The mount succeeds, because the central directory is intact and the member is not unpacked
	// yet.
	ASSERT_TRUE(fs.Initialize(PathList({zip})));
	const int lump = fs.CheckNumForFullName("bad.txt");
	ASSERT_GE(lump, 0);
	const std::string expected = zip + ": bad.txt (lump " + std::to_string(lump) + "): Corrupt zlib stream";
	try
	{
		fs.ReadFile(lump);
		ADD_FAILURE() << "no error";
	}
	catch (const FileSys::FileSystemException &error)
	{
		// rfind with position 0 tests whether the message starts with the expected text, so more
		// detail may follow it.
		EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
	}
	try
	{
		// For a cached reader the error has to come from opening it, before anything is read from
		// it.
		fs.OpenFileReader(lump, FileSys::ReaderCached, 0);
		ADD_FAILURE() << "no error";
	}
	catch (const FileSys::FileSystemException &error)
	{
		EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
	}
}

TEST(Mounting, EmbeddedArchivesThatWouldExpandPastTheBudgetAreNotMounted)
{
	// A small archive whose second embedded WAD claims 1.5 GB: with nothing to stop it, the
	// mount reads it whole. The claim is refused before anything is decompressed.
	TempDir dir;
	const std::string zip = (dir.Path / "bomb.pk3").string();
	const std::vector<uint8_t> wad = SimpleWad({"ONE"});
	ASSERT_TRUE(
	    MakeZip(dir, zip, {{"a.wad", wad, "bzip2"}, {"b.wad", wad, "bzip2"}, {"c.wad", wad, "bzip2"}}));
	std::vector<uint8_t> bytes = ReadBytes(zip);
	const std::vector<uint8_t> central = {'P', 'K', 1, 2};
	// These four bytes start each record of the central directory. The first match belongs to
	// a.wad, and the next search begins behind it so as not to find it again.
	auto at = std::search(bytes.begin(), bytes.end(), central.begin(), central.end());
	ASSERT_NE(at, bytes.end());
	at = std::search(at + 4, bytes.end(), central.begin(), central.end()); // b.wad's record
	ASSERT_NE(at, bytes.end());
	const uint32_t claimed = 1500u * 1000 * 1000;
	// The unpacked size is at byte 24 of the record, lowest byte first. The claim of 1500000000
	// bytes is above the limit of 1073741824 named in the message.
	for (int i = 0; i < 4; i++)
		at[24 + i] = uint8_t(claimed >> (8 * i));
	dir.File("bomb.pk3", bytes);

	FileSystem fs;
	ResourceFilter filter;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({zip}), &filter, RecordMessage));
	EXPECT_EQ(CountMessages(zip + ":b.wad: not mounted, " + zip +
	                            " would expand its embedded archives to more than 1073741824 bytes\n",
	                        2),
	          1);
	EXPECT_EQ(CountMessages("adding " + zip + ":a.wad, 1 lumps\n"), 1);
	// c.wad comes after the refused member and is still mounted, so one refusal does not end the
	// search through the archive.
	EXPECT_EQ(CountMessages("adding " + zip + ":c.wad, 1 lumps\n"), 1);
	// The zip itself, a.wad and c.wad.
	EXPECT_EQ(fs.Files.Size(), 3u);
}

TEST(Mounting, LocalHeaderAndCrcFailuresNameTheLump)
{
	TempDir dir;
	const std::string zip = (dir.Path / "damaged.pk3").string();
	// Stored members keep their contents unchanged in the archive, so a single byte of the data
	// can be altered directly.
	ASSERT_TRUE(MakeZip(dir, zip,
	                    {{"good.txt", Bytes("sound data"), "stored"},
	                     {"header.txt", Bytes("header data"), "stored"},
	                     {"crc.txt", Bytes("checked data"), "stored"}}));
	std::vector<uint8_t> bytes = ReadBytes(zip);
	const std::string all(bytes.begin(), bytes.end());
	// The first copy of each name is the local header's; the central directory keeps its own.
	bytes[all.find("header.txt")] = 'H';
	bytes[all.find("crc.txt") + 7] = 'C'; // the first byte of the stored data
	dir.File("damaged.pk3", bytes);

	FileSystem fs;
	// Both kinds of damage pass unnoticed here. They come to light when the member is opened or
	// read.
	ASSERT_TRUE(fs.Initialize(PathList({zip})));
	const struct
	{
		const char *Member;
		const char *Error;
	} cases[] = {
	    {"header.txt", "the local header does not match the central directory"},
	    {"crc.txt", "CRC-32 mismatch"},
	};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Member);
		const int lump = fs.CheckNumForFullName(c.Member);
		ASSERT_GE(lump, 0);
		const std::string expected =
		    zip + ": " + c.Member + " (lump " + std::to_string(lump) + "): " + c.Error;
		// A whole read, a cached reader, and a buffer filled through a streamed reader.
		for (int kind : {-1, int(FileSys::ReaderCached), -2})
		{
			try
			{
				if (kind == -1)
					fs.ReadFile(lump);
				else if (kind == -2)
				{
					// W_ReadFile fills memory of the caller, which has to hold the whole lump, so
					// the size comes from GetLumpLength.
					std::vector<uint8_t> buffer(size_t(fs.GetLumpLength(lump)));
					fs.W_ReadFile(lump, buffer.data());
				}
				else
					fs.OpenFileReader(lump, kind, 0);
				ADD_FAILURE() << "no error";
			}
			catch (const FileSys::FileSystemException &error)
			{
				EXPECT_EQ(std::string(error.what()).rfind(expected, 0), 0u) << error.what();
			}
		}
	}
	EXPECT_EQ(fs.ReadFile(fs.CheckNumForFullName("good.txt")).size(), 10u);

	// A streamed reader of the damaged member: the error comes with the read that reaches its end,
	// in any pieces and after a look back, and with the whole read's text.
	const int crc = fs.CheckNumForFullName("crc.txt");
	std::string whole;
	try
	{
		fs.ReadFile(crc);
	}
	catch (const FileSys::FileSystemException &error)
	{
		whole = error.what();
		// Cuts off the archive and lump names in front, because the streamed reader's error is
		// compared as a whole and starts with the mismatch itself.
		whole = whole.substr(whole.find("CRC-32 mismatch"));
	}
	// Opening succeeds, unlike with the cached reader: the checksum can be judged only when the
	// last byte has gone by.
	FileReader reader = fs.OpenFileReader(crc, FileSys::ReaderShared, 0);
	ASSERT_TRUE(reader.isOpen());
	char piece[5] = {};
	EXPECT_EQ(reader.Read(piece, 5), 5);
	// The member has 12 bytes. The first read covers 0 to 4, the second covers 2 to 6 after the
	// step back, and the third takes 7 to 11 and reaches the end. Bytes read twice must not enter
	// the checksum twice, or the error text would differ from that of the whole read.
	reader.Seek(2, 0);
	EXPECT_EQ(reader.Read(piece, 5), 5);
	try
	{
		reader.Read(piece, 5);
		ADD_FAILURE() << "no error";
	}
	catch (const FileSys::FileSystemException &error)
	{
		EXPECT_EQ(error.what(), whole);
	}
	// The sound member streams to its end without one.
	FileReader good = fs.OpenFileReader(fs.CheckNumForFullName("good.txt"), FileSys::ReaderShared, 0);
	char sound[10];
	// Exactly the length of the member, so this read also reaches the end and has its checksum
	// compared.
	EXPECT_EQ(good.Read(sound, 10), 10);
}

namespace
{
	// Writes the low byte first, as zip and WAD files need it whatever the machine's own order.
	void Put16(std::vector<uint8_t> &out, uint32_t v)
	{
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	// Appends at the end, unlike the four-argument Put32 used above, which overwrites at a given
	// offset. The number of arguments picks between them.
	void Put32(std::vector<uint8_t> &out, uint32_t v)
	{
		Put16(out, v & 0xFFFF);
		Put16(out, v >> 16);
	}

	// A bzip2 member made of pieces, each repeated: large runs of zeros compress to almost
	// nothing without ever being in memory whole.
	struct Bzip2Member
	{
		std::string Name;
		// The pieces are joined in order. Repeating one costs no memory: a string of 1 MiB with
		// the count 72 stands for 72 MiB.
		std::vector<std::pair<std::string, size_t>> Pieces; // bytes, times
		std::vector<uint8_t> Packed;
		uint32_t Crc = 0;
		// Length before compression, while Packed has the length after it. The zip headers need
		// both.
		uint64_t Size = 0;

		// Feeds the pieces through one compression stream and works out checksum and length on the
		// way. To be run once for each member, since another run would append to Packed and go on
		// counting in Crc and Size.
		void Pack()
		{
			bz_stream bz{};
			ASSERT_EQ(BZ2_bzCompressInit(&bz, 9, 0, 0), BZ_OK);
			std::vector<char> out(1 << 20);
			// Calls the compressor until the step is complete, emptying the output buffer each
			// time. A BZ_RUN step ends when the input is used up, even if output is still held
			// back inside. BZ_FINISH goes on until the stream's end is reported, or the member
			// would be cut short.
			auto drain = [&](int action)
			{
				int ret;
				do
				{
					bz.next_out = out.data();
					bz.avail_out = unsigned(out.size());
					ret = BZ2_bzCompress(&bz, action);
					// avail_out is what remained free, so the difference is the part that was
					// filled in this round.
					Packed.insert(Packed.end(), out.data(), out.data() + (out.size() - bz.avail_out));
				} while (bz.avail_in > 0 || (action == BZ_FINISH && ret != BZ_STREAM_END));
			};
			for (const auto &[bytes, times] : Pieces)
			{
				for (size_t t = 0; t < times; t++)
				{
					// Continues from the checksum so far, over the bytes before compression. That
					// is why Crc has to start at 0.
					Crc = uint32_t(crc32_z(Crc, reinterpret_cast<const Bytef *>(bytes.data()), bytes.size()));
					Size += bytes.size();
					// The library's input pointer is not const, but the compressor only reads from
					// it.
					bz.next_in = const_cast<char *>(bytes.data());
					bz.avail_in = unsigned(bytes.size());
					drain(BZ_RUN);
				}
			}
			drain(BZ_FINISH);
			BZ2_bzCompressEnd(&bz);
		}
	};

	// Lays out each member as local header, name and data, then the whole central directory, then
	// the end record. The list is not const because the members are packed here.
	std::vector<uint8_t> ZipOfBzip2Members(std::vector<Bzip2Member> &members)
	{
		std::vector<uint8_t> zip, central;
		for (Bzip2Member &m : members)
		{
			m.Pack();
			// Taken before the header is written, since the central directory has to point at the
			// start of the local header.
			const uint32_t offset = uint32_t(zip.size());
			// The fields from the needed version to the length of the extra field are the same in
			// both headers, so one loop writes them to both. With the additions for the central
			// record the headers come to 30 and 46 bytes before the name.
			for (std::vector<uint8_t> *out : {&zip, &central})
			{
				const bool isCentral = out == &central;
				Put32(*out, isCentral ? 0x02014b50 : 0x04034b50);
				if (isCentral) Put16(*out, 46);
				Put16(*out, 46);
				Put16(*out, 0);
				Put16(*out, 12); // bzip2
				Put32(*out, 0);  // time and date
				Put32(*out, m.Crc);
				Put32(*out, uint32_t(m.Packed.size()));
				Put32(*out, uint32_t(m.Size));
				Put16(*out, uint32_t(m.Name.size()));
				Put16(*out, 0);
				if (isCentral)
				{
					Put32(*out, 0); // comment, disk
					Put16(*out, 0); // internal attributes
					Put32(*out, 0);
					Put32(*out, offset);
				}
				out->insert(out->end(), m.Name.begin(), m.Name.end());
			}
			// The data follows the local copy of the name only. It has to be added before the next
			// member takes its offset.
			zip.insert(zip.end(), m.Packed.begin(), m.Packed.end());
		}
		// Noted before the directory is appended, because the end record stores where it begins.
		const uint32_t centralOffset = uint32_t(zip.size());
		zip.insert(zip.end(), central.begin(), central.end());
		Put32(zip, 0x06054b50);
		Put32(zip, 0);
		// The count is written twice: entries on this disk and entries in total, which agree in an
		// archive of one part.
		Put16(zip, uint32_t(members.size()));
		Put16(zip, uint32_t(members.size()));
		Put32(zip, uint32_t(central.size()));
		Put32(zip, centralOffset);
		Put16(zip, 0);
		return zip;
	}

	// On Linux ru_maxrss is in units of 1024 bytes. It is the highest value so far and never
	// falls, so a difference shows growth beyond the earlier peak and not the memory in use now.
	int64_t PeakResidentBytes()
	{
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		return int64_t(usage.ru_maxrss) * 1024;
	}
} // namespace

TEST(Mounting, LargeCompressedEmbeddedArchivesAreReadAsStreams)
{
	// A real WAD of 72 MiB (a big lump of zeros, a small one, the directory at the end) and
	// 80 MiB of zeros named like a WAD, both bzip2 members of a pk3 of a few kilobytes.
	const size_t bigLump = size_t(72) << 20;
	const std::string text = "the lump after the zeros";
	std::vector<uint8_t> head{'P', 'W', 'A', 'D'};
	Put32(head, 2);
	// The directory lies behind the 12 bytes of header and both lumps: 12 + 75497472 + 24 =
	// 75497508. A reader has to get through the whole stream to reach it.
	Put32(head, uint32_t(12 + bigLump + text.size()));
	std::vector<uint8_t> directory;
	// An entry has the lump's offset, its length and a name of eight bytes filled up with zeros.
	Put32(directory, 12);
	Put32(directory, uint32_t(bigLump));
	directory.insert(directory.end(), {'Z', 'E', 'R', 'O', 'S', 0, 0, 0});
	Put32(directory, uint32_t(12 + bigLump));
	Put32(directory, uint32_t(text.size()));
	directory.insert(directory.end(), {'A', 'F', 'T', 'E', 'R', 0, 0, 0});
	const std::string zeros(1 << 20, '\0');
	std::vector<Bzip2Member> members(2);
	members[0].Name = "big.wad";
	// The order has to match the offsets written above: header, 72 times 1 MiB of zeros, the text,
	// the directory.
	members[0].Pieces = {{std::string(head.begin(), head.end()), 1},
	                     {zeros, bigLump / zeros.size()},
	                     {text, 1},
	                     {std::string(directory.begin(), directory.end()), 1}};
	members[1].Name = "bomb.wad";
	members[1].Pieces = {{zeros, 80}};
	TempDir dir;
	const std::string zip = dir.File("streams.pk3", ZipOfBzip2Members(members));
	ASSERT_LT(ReadBytes(zip).size(), 100'000u);

	// Taken after the archive has been built, so that the memory used for building it is already
	// part of the peak.
	const int64_t before = PeakResidentBytes();
	FileSystem fs;
	ResourceFilter filter;
	Messages().clear();
	ASSERT_TRUE(fs.Initialize(PathList({zip}), &filter, RecordMessage));
	// Neither member was held whole: the peak grew by far less than either.
	EXPECT_LT(PeakResidentBytes() - before, int64_t(48) << 20);

	const int after = fs.CheckNumForName("AFTER");
	// The text lies behind all the zeros, so finding and reading it shows that the directory and
	// the end of the stream were reached correctly.
	ASSERT_GE(after, 0);
	FileData data = fs.ReadFile(after);
	EXPECT_EQ(std::string(static_cast<const char *>(data.data()), data.size()), text);
	EXPECT_EQ(fs.GetLumpLength(fs.CheckNumForName("ZEROS")), int64_t(bigLump));
	// Reading back behind the window starts the stream again and gives the same bytes.
	FileReader reader = fs.OpenFileReader(fs.CheckNumForName("ZEROS"), ReaderShared, 0);
	ASSERT_TRUE(reader.isOpen());
	ASSERT_EQ(reader.Seek(int64_t(bigLump) - 4, 0), 0);
	// Filled with ones, so a read that leaves the array untouched is not taken for zeros.
	char tail[4] = {1, 1, 1, 1};
	EXPECT_EQ(reader.Read(tail, 4), 4);
	EXPECT_EQ(memcmp(tail, "\0\0\0\0", 4), 0);
	FileData again = fs.ReadFile(after);
	EXPECT_EQ(std::string(static_cast<const char *>(again.data()), again.size()), text);
}
