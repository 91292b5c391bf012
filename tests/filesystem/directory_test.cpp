// Folders mounted as resource files: the entries a scan makes (relative paths, lower case,
// sorted, junk and filtered files left out), the reader kinds, files that change or vanish after
// the scan, unreadable and empty folders, and reads from several threads.
#include <gtest/gtest.h>

#include <atomic>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

#include "resourcetest_helpers.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;

namespace
{
	// Googletest builds a new fixture for each test, so each one works in its own TempDir. The
	// message log is not a member and is shared by the tests.
	class DirectoryTest : public ::testing::Test
	{
	protected:
		TempDir Dir;

		// Without this, messages from an earlier test would upset checks such as "exactly one
		// message" or "no messages".
		void SetUp() override { Messages().clear(); }

		// The caller owns the result through the unique_ptr. A null filter means no filtering is
		// asked for.
		std::unique_ptr<FResourceFile> Open(const std::string &path, const ResourceFilter *filter = nullptr)
		{
			return std::unique_ptr<FResourceFile>(
			    FResourceFile::OpenDirectory(path.c_str(), filter, RecordMessage));
		}
	};

	// Names come back in table order and are not sorted here, so comparing the result with a list
	// checks the order of the entries too.
	std::vector<std::string> EntryNames(FResourceFile *file)
	{
		std::vector<std::string> names;
		for (uint32_t i = 0; i < file->EntryCount; i++)
		{
			names.push_back(file->Entries[i].FileName);
		}
		return names;
	}

	// Reads from the current position up to the reported length. A failed read with a negative
	// count is clamped to 0, because converting it to size_t would ask for a huge string. A short
	// read gives a shorter text, which the comparison then catches.
	std::string ReaderText(FileReader &reader)
	{
		std::string text(size_t(reader.GetLength()), 0);
		const int64_t got = reader.Read(text.data(), int64_t(text.size()));
		text.resize(size_t(std::max<int64_t>(got, 0)));
		return text;
	}
} // namespace

TEST_F(DirectoryTest, FilesBecomeSortedEntriesWithRelativeNames)
{
	Dir.File("mod/Maps/MAP01.wad", Bytes("PWAD-ish map"));
	Dir.File("mod/sounds/a.ogg", Bytes("OggS"));
	Dir.File("mod/notes.bak", Bytes("old"));
	// Capital Z (0x5A) sorts before 'e' (0x65), so finding this entry last shows that the order is
	// that of the lower-case names.
	Dir.File("mod/Zed.TXT", Bytes("last by name"));
	Dir.File("mod/empty.lmp", {});
	// Only files make entries, so an empty folder must leave no trace in the list.
	Dir.Folder("mod/sounds/nothing here");

	auto dir = Open((Dir.Path / "mod").string());
	ASSERT_NE(dir, nullptr);
	EXPECT_EQ(EntryNames(dir.get()),
	          (std::vector<std::string>{"empty.lmp", "maps/map01.wad", "sounds/a.ogg", "zed.txt"}));
	EXPECT_TRUE(Messages().empty());
	EXPECT_STREQ(dir->Hash, "");

	const struct
	{
		const char *Name;
		const char *Text;
	} expected[] = {{"empty.lmp", ""},
	                {"maps/map01.wad", "PWAD-ish map"},
	                {"sounds/a.ogg", "OggS"},
	                {"zed.txt", "last by name"}};
	for (const auto &c : expected)
	{
		SCOPED_TRACE(c.Name);
		const int index = dir->FindEntry(c.Name);
		// FindEntry gives -1 for an unknown name, so stop here before that is used as an index.
		ASSERT_GE(index, 0);
		const FResourceEntry &e = dir->Entries[index];
		EXPECT_EQ(e.Length, int64_t(strlen(c.Text)));
		EXPECT_EQ(e.CompressedSize, e.Length);
		EXPECT_EQ(e.Flags, EntryFlagFullPath);
		EXPECT_EQ(e.ResourceID, -1);
		EXPECT_EQ(e.Method, 0);
		EXPECT_EQ(EntryText(dir.get(), index), c.Text);
		for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
		{
			FileReader reader = dir->GetEntryReader(index, kind);
			ASSERT_TRUE(reader.isOpen());
			EXPECT_EQ(ReaderText(reader), c.Text);
		}
	}
	// Only the cached kind holds the file in memory.
	FileReader cached = dir->GetEntryReader(dir->FindEntry("zed.txt"), ReaderCached);
	// A non-null GetBuffer is what marks a reader over memory. The texts alone could not tell the
	// kinds apart, as the loop above got the same bytes from each.
	EXPECT_NE(cached.GetBuffer(), nullptr);
	FileReader shared = dir->GetEntryReader(dir->FindEntry("zed.txt"), ReaderShared);
	EXPECT_EQ(shared.GetBuffer(), nullptr);
}

TEST_F(DirectoryTest, JunkNamesAreSkippedWhereverTheMarkerStands)
{
	// The marker is tried in the middle of a name, at its end, in upper case and inside a
	// subfolder.
	for (const char *name :
	     {"readme.cache.txt", "a.ORIG", "b.bak.wad", "sub/x.cache", "keep.txt", "orig.txt", "bakery.txt"})
	{
		Dir.File(std::string("junk/") + name, Bytes("x"));
	}
	auto dir = Open((Dir.Path / "junk").string());
	ASSERT_NE(dir, nullptr);
	// "bakery.txt" and "orig.txt" hold no ".bak" or ".orig".
	EXPECT_EQ(EntryNames(dir.get()), (std::vector<std::string>{"bakery.txt", "keep.txt", "orig.txt"}));
	EXPECT_TRUE(Messages().empty());
}

TEST_F(DirectoryTest, FileFilterSeesLowerCaseNamesAndFullPaths)
{
	Dir.File("f/Read.TXT", Bytes("r"));
	Dir.File("f/sub/notes.txt", Bytes("n"));
	Dir.File("f/sub/Map.wad", Bytes("m"));
	std::vector<std::pair<std::string, std::string>> seen;
	ResourceFilter filter;
	filter.FileFilter = [&](const char *name, const char *fullpath)
	{
		// The name is the last path component in lower case, while the full path keeps the case
		// found on disk.
		seen.emplace_back(name, fullpath);
		const size_t n = strlen(name);
		// Returning false drops the file. The length test keeps the pointer from landing before
		// the start of a name under four characters; for "read.txt" n is 8 and the comparison
		// starts at offset 4.
		return !(n >= 4 && strcmp(name + n - 4, ".txt") == 0);
	};
	auto dir = Open((Dir.Path / "f").string(), &filter);
	ASSERT_NE(dir, nullptr);
	EXPECT_EQ(EntryNames(dir.get()), std::vector<std::string>{"sub/map.wad"});
	const std::string base = (Dir.Path / "f").string() + "/";
	// This pins the order of the calls as well, and shows that files the filter turns down were
	// still offered to it.
	EXPECT_EQ(seen,
	          (std::vector<std::pair<std::string, std::string>>{{"read.txt", base + "Read.TXT"},
	                                                            {"map.wad", base + "sub/Map.wad"},
	                                                            {"notes.txt", base + "sub/notes.txt"}}));
}

TEST_F(DirectoryTest, EmptyAndUnreadableFolders)
{
	auto empty = Open(Dir.Folder("empty"));
	ASSERT_NE(empty, nullptr);
	EXPECT_EQ(empty->EntryCount, 0u);
	EXPECT_TRUE(Messages().empty());

	const std::string missing = (Dir.Path / "missing").string();
	auto none = Open(missing);
	// A folder that cannot be scanned still yields an object, only without entries; the message is
	// the sole sign of failure.
	ASSERT_NE(none, nullptr);
	EXPECT_EQ(none->EntryCount, 0u);
	ASSERT_EQ(Messages().size(), 1u);
	EXPECT_EQ(Messages()[0].Level, 1);
	EXPECT_EQ(Messages()[0].Text, "Could not scan '" + missing + "/': No such file or directory\n");
	EXPECT_FALSE(none->GetEntryReader(0).isOpen());

	// A plain file is no folder either.
	Messages().clear();
	const std::string file = Dir.File("plain.txt", Bytes("text"));
	auto notfolder = Open(file);
	ASSERT_NE(notfolder, nullptr);
	EXPECT_EQ(notfolder->EntryCount, 0u);
	EXPECT_EQ(CountMessages("Could not scan '" + file + "/': Not a directory\n", 1), 1);

	// An empty path is not the root folder.
	Messages().clear();
	// Adding the trailing slash to an empty path would give "/", so a scan here could run over the
	// whole file system.
	auto nothing = Open("");
	ASSERT_NE(nothing, nullptr);
	EXPECT_EQ(nothing->EntryCount, 0u);
	EXPECT_EQ(Messages().size(), 1u);
}

TEST_F(DirectoryTest, PathGetsOneTrailingSlash)
{
	Dir.File("s/a.txt", Bytes("a"));
	const std::string path = (Dir.Path / "s").string();
	auto without = Open(path);
	auto with = Open(path + "/");
	ASSERT_NE(without, nullptr);
	ASSERT_NE(with, nullptr);
	EXPECT_EQ(std::string(without->FileName), path + "/");
	EXPECT_EQ(std::string(with->FileName), path + "/");
	EXPECT_EQ(EntryText(without.get(), 0), "a");
	EXPECT_EQ(EntryText(with.get(), 0), "a");
}

TEST_F(DirectoryTest, FolderPathThatRepeatsTheFileName)
{
	// The base path is cut where the relative path last occurs in the full path.
	Dir.File("a/a/a", Bytes("innermost"));
	auto dir = Open((Dir.Path / "a" / "a").string());
	ASSERT_NE(dir, nullptr);
	ASSERT_EQ(dir->EntryCount, 1u);
	EXPECT_STREQ(dir->Entries[0].FileName, "a");
	// "a" occurs several times in the full path. Reading the text back shows that base path and
	// entry name still join up to the innermost file.
	EXPECT_EQ(EntryText(dir.get(), 0), "innermost");
}

TEST_F(DirectoryTest, FilesThatChangeOrVanishAfterTheScan)
{
	const std::string grows = Dir.File("c/grows.txt", Bytes("short"));
	const std::string goes = Dir.File("c/goes.txt", Bytes("here now"));
	auto dir = Open((Dir.Path / "c").string());
	ASSERT_NE(dir, nullptr);
	// Both indices are looked up before the files change and stay valid, since the table is not
	// rebuilt.
	const int g = dir->FindEntry("grows.txt");
	const int v = dir->FindEntry("goes.txt");
	ASSERT_GE(g, 0);
	ASSERT_GE(v, 0);

	Dir.File("c/grows.txt", Bytes("short and now longer"));
	ASSERT_EQ(unlink(goes.c_str()), 0);

	// The readers cover the file as it is; the entry keeps its old length.
	for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
	{
		SCOPED_TRACE(kind);
		FileReader reader = dir->GetEntryReader(g, kind);
		ASSERT_TRUE(reader.isOpen());
		EXPECT_EQ(ReaderText(reader), "short and now longer");
		EXPECT_FALSE(dir->GetEntryReader(v, kind).isOpen());
	}
	EXPECT_EQ(dir->Entries[g].Length, 5);
	// Reading through the entry stops at the 5 bytes recorded by the scan, though the file now
	// holds 20.
	EXPECT_EQ(EntryText(dir.get(), g), "short");
	EXPECT_TRUE(dir->Read(v).empty());
	// EntryCount is one past the last index, so this must give a closed reader.
	EXPECT_FALSE(dir->GetEntryReader(dir->EntryCount).isOpen());
}

TEST_F(DirectoryTest, FilesOf2GiBAndMoreAreIgnored)
{
	const std::string big = Dir.File("big/huge.bin", {});
	Dir.File("big/small.bin", Bytes("s"));
	// Sparse: no disk space is used.
	ASSERT_EQ(truncate(big.c_str(), off_t(2147483648LL)), 0);
	// The size is 2^31, one more than a signed 32-bit integer can hold, so this is the smallest
	// file that must be left out.
	auto dir = Open((Dir.Path / "big").string());
	ASSERT_NE(dir, nullptr);
	EXPECT_EQ(EntryNames(dir.get()), std::vector<std::string>{"small.bin"});
	EXPECT_EQ(CountMessages(big + " is larger than 2GB and will be ignored\n", 2), 1);
}

TEST_F(DirectoryTest, FolderFilesAreFinishedLikeArchives)
{
	// With a filter the folder's content goes through the same finishing as an archive's.
	Dir.File("fin/filter/doom/x.txt", Bytes("doom only"));
	Dir.File("fin/filter/heretic/y.txt", Bytes("heretic only"));
	Dir.File("fin/a.txt", Bytes("a"));
	ResourceFilter filter;
	filter.GameFilters = {"doom.id.doom2"};
	auto dir = Open((Dir.Path / "fin").string(), &filter);
	ASSERT_NE(dir, nullptr);
	// "filter/doom/" matches the first part of "doom.id.doom2", so its file appears with that
	// prefix removed; the heretic file matches nothing and is dropped.
	const int x = dir->FindEntry("x.txt");
	ASSERT_GE(x, 0);
	EXPECT_EQ(EntryText(dir.get(), x), "doom only");
	EXPECT_EQ(dir->FindEntry("filter/heretic/y.txt"), -1);
	EXPECT_EQ(EntryText(dir.get(), dir->FindEntry("a.txt")), "a");
}

TEST_F(DirectoryTest, EntriesReadFromSeveralThreads)
{
	std::vector<std::string> texts;
	for (int i = 0; i < 16; i++)
	{
		// Length and letter both depend on i (i = 2 gives 1074 times 'c'), so bytes from a wrong
		// file cannot pass.
		texts.push_back(std::string(1000 + 37 * i, char('a' + i)));
		// Starting at 100 keeps the numbers three digits long, so name order equals number order
		// and entry i belongs to texts[i]. With plain numbers "f10" would sort before "f2".
		Dir.File("t/f" + std::to_string(100 + i) + ".txt", Bytes(texts.back()));
	}
	auto dir = Open((Dir.Path / "t").string());
	ASSERT_NE(dir, nullptr);
	ASSERT_EQ(dir->EntryCount, 16u);
	std::atomic<int> failures{0};
	std::vector<std::thread> threads;
	for (int t = 0; t < 6; t++)
	{
		// t is copied because the loop goes on changing it; the rest is captured by reference and
		// must outlive the threads.
		threads.emplace_back(
		    [&, t]
		    {
			    for (uint32_t n = 0; n < 48; n++)
			    {
				    // Threads start at different entries. Each passes every entry three times,
				    // with a new reader kind each time: thread 0 meets entry 0 at n = 0, 16 and
				    // 32, which gives kinds 0, 1 and 2.
				    const uint32_t i = (n + t) % 16;
				    FileReader reader = dir->GetEntryReader(i, int(n % 3));
				    if (!reader.isOpen() || ReaderText(reader) != texts[i]) failures++;
				    if (EntryText(dir.get(), i) != texts[i]) failures++;
			    }
		    });
	}
	for (std::thread &t : threads)
	{
		// Joining must come before the counter is checked and the captured locals go away;
		// destroying a thread that is still joinable ends the program.
		t.join();
	}
	EXPECT_EQ(failures.load(), 0);
}
