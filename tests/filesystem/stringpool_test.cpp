// The small services of the resource file library: the string pool, directory scanning and the
// path tests, member-name conversions to UTF-8, and the recursive mutex.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <utf8proc.h>

#include "framework/filesystem/dirscan.h"
#include "framework/filesystem/recursivemutex.h"
#include "resourcetest_helpers.h"
#include "framework/filesystem/stringpool.h"
#include "syscallwait.h"
#include "framework/filesystem/unicodenames.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;

// Sizes are rounded up to a multiple of eight, so the 1-byte and the 3-byte request both take
// eight. The pointer differences hold only in this order of calls, because each is measured
// against the small request before it.
TEST(StringPool, AllocRoundsUpAndBumpsInBlocks)
{
	StringPool pool(false);
	EXPECT_EQ(pool.BlockSize, 10240u);
	char *a = static_cast<char *>(pool.Alloc(1));
	char *b = static_cast<char *>(pool.Alloc(3));
	EXPECT_EQ(b - a, 8); // one byte takes eight
	EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 8, 0u);
	ASSERT_NE(pool.TopBlock, nullptr);
	const auto firstBlock = pool.TopBlock;
	// BlockSize counts the block's own header: the 10240 bytes run from the header's first byte to
	// BlockEnd.
	EXPECT_EQ(pool.TopBlock->BlockEnd - reinterpret_cast<char *>(pool.TopBlock), 10240);

	// A large request gets a block of its own, exactly its size plus the header.
	char *large = static_cast<char *>(pool.Alloc(20000));
	ASSERT_NE(pool.TopBlock, firstBlock);
	// 20000 is already a multiple of eight, so nothing is added for rounding: 20000 + 32 bytes of
	// header = 20032.
	EXPECT_EQ(pool.TopBlock->BlockEnd - reinterpret_cast<char *>(pool.TopBlock), 20032);
	EXPECT_EQ(large, reinterpret_cast<char *>(pool.TopBlock) + 32);
	// The request fills its block to the last byte, which leaves the top block with no room for
	// the next Alloc.
	EXPECT_EQ(pool.TopBlock->FreePos, pool.TopBlock->BlockEnd);
	// Writes to every byte asked for, so a block that was too short would be overrun here.
	memset(large, 0x55, 20000);

	// The older block still has room, so the next small request comes from it.
	char *c = static_cast<char *>(pool.Alloc(5));
	// The top block is now the full one, yet c follows b directly: b's three bytes took eight and
	// the search went back to the first block.
	EXPECT_EQ(c - b, 8);

	const char *copy = pool.Strdup("hello");
	EXPECT_STREQ(copy, "hello");
	// A null source gives an empty string, not a null pointer, so callers can use the result
	// unchecked.
	EXPECT_STREQ(pool.Strdup(nullptr), "");
	pool.FreeAll();
	// Every pointer handed out above is dead from here on. With no top block left, the next
	// request has to start a new one.
	EXPECT_EQ(pool.TopBlock, nullptr);
	EXPECT_STREQ(pool.Strdup("again"), "again"); // usable after freeing
}

// The first argument is the allocator object that the LZMA callbacks receive. It is null here, so
// neither function may depend on it, and freeing null has to be harmless.
TEST(StringPool, LzmaAllocatorPair)
{
	void *p = LzmaAlloc(nullptr, 64);
	ASSERT_NE(p, nullptr);
	memset(p, 1, 64);
	LzmaFree(nullptr, p);
	LzmaFree(nullptr, nullptr);
}

TEST(DirectoryScan, RecursiveListingInAlphasortOrder)
{
	TempDir dir;
	dir.File("a.txt", Bytes("12345"));
	dir.File("sub/b.txt", Bytes("xy"));
	dir.File("maps/x.wad", Bytes("w"));
	dir.File("c.wad", Bytes("wad"));

	std::vector<DirectoryEntry> list;
	ASSERT_TRUE(ScanDirectory(list, dir.Path.c_str(), "*"));
	std::vector<std::string> relative;
	for (const DirectoryEntry &e : list)
		relative.push_back(e.RelativePath);
	// Files and folders are sorted together by name, and a folder's contents follow it directly.
	// The checks by index below (0, 2 and 5) depend on this order.
	EXPECT_EQ(relative,
	          (std::vector<std::string>{"a.txt", "c.wad", "maps", "maps/x.wad", "sub", "sub/b.txt"}));

	// This reference points into the vector and is valid only until list.clear() below.
	const DirectoryEntry &a = list[0];
	EXPECT_EQ(a.EntryName, "a.txt");
	EXPECT_EQ(a.FullPath, dir.Path.string() + "/a.txt");
	EXPECT_EQ(a.Size, 5u);
	EXPECT_FALSE(a.IsDirectory);
	EXPECT_TRUE(list[2].IsDirectory);
	// A folder reports size 0, whatever its files hold.
	EXPECT_EQ(list[2].Size, 0u);
	EXPECT_EQ(list[5].FullPath, dir.Path.string() + "/sub/b.txt");
	EXPECT_EQ(list[5].EntryName, "b.txt");

	// Without subdirectories; and with a path that already ends in '/'.
	list.clear();
	// The last argument turns off the descent: the folders are still listed, their contents are
	// not.
	ASSERT_TRUE(ScanDirectory(list, (dir.Path.string() + "/").c_str(), "*", true));
	relative.clear();
	for (const DirectoryEntry &e : list)
		relative.push_back(e.RelativePath);
	EXPECT_EQ(relative, (std::vector<std::string>{"a.txt", "c.wad", "maps", "sub"}));
}

TEST(DirectoryScan, PatternsFilterDirectoriesToo)
{
	TempDir dir;
	dir.File("c.wad", Bytes("wad"));
	dir.File("maps/x.wad", Bytes("w"));
	std::vector<DirectoryEntry> list;
	// The pattern is applied to folder names as well. "maps" does not match "*.wad", so it is not
	// entered and maps/x.wad stays out although its own name would match.
	ASSERT_TRUE(ScanDirectory(list, dir.Path.c_str(), "*.wad"));
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].RelativePath, "c.wad");

	// A backslash in the pattern is an ordinary character.
	list.clear();
	// No entry bears that name with the backslash in it, so the scan reports false and adds
	// nothing.
	EXPECT_FALSE(ScanDirectory(list, dir.Path.c_str(), "\\c.wad"));
	EXPECT_TRUE(list.empty());
}

TEST(DirectoryScan, FailuresAndUnreadableEntries)
{
	// The list starts with one entry so that a failed scan which cleared or extended it would be
	// noticed.
	std::vector<DirectoryEntry> list(1);
	EXPECT_FALSE(ScanDirectory(list, "/nonexistent/tarvex/dir", "*"));
	EXPECT_FALSE(ScanDirectory(list, "", "*"));
	EXPECT_EQ(list.size(), 1u); // left as it was

	TempDir dir;
	const std::string link = (dir.Path / "dangling").string();
	// The link's target does not exist, so neither size nor type can be read through it. The entry
	// is still listed, as an empty non-folder.
	ASSERT_EQ(symlink("/nonexistent/tarvex/target", link.c_str()), 0);
	list.clear();
	ASSERT_TRUE(ScanDirectory(list, dir.Path.c_str(), "*"));
	ASSERT_EQ(list.size(), 1u);
	EXPECT_EQ(list[0].EntryName, "dangling");
	EXPECT_EQ(list[0].Size, 0u);
	EXPECT_FALSE(list[0].IsDirectory);
}

TEST(DirectoryScan, PathTests)
{
	TempDir dir;
	const std::string file = dir.File("f.txt", Bytes("x"));
	// Starts as the opposite of the expected answer, so the check below proves that the flag was
	// written.
	bool isdir = true;
	EXPECT_TRUE(DirEntryExists(file.c_str(), &isdir));
	EXPECT_FALSE(isdir);
	EXPECT_TRUE(DirEntryExists(dir.Path.c_str(), &isdir));
	EXPECT_TRUE(isdir);
	// The flag is still true from the folder before, so this shows that a failed lookup resets it.
	EXPECT_FALSE(DirEntryExists((dir.Path / "missing").c_str(), &isdir));
	EXPECT_FALSE(isdir);
	// The flag argument may be left out, and null or empty paths simply do not exist.
	EXPECT_FALSE(DirEntryExists(nullptr));
	EXPECT_FALSE(DirEntryExists(""));

	dir.Folder("sub");
	// The expected path is built on the folder's own canonical form, because the temporary folder
	// may itself be reached through a symbolic link.
	const std::string canonical = CanonicalPath(dir.Path.c_str());
	EXPECT_EQ(CanonicalPath((dir.Path.string() + "/./sub/../f.txt").c_str()), canonical + "/f.txt");
	// A path that cannot be resolved comes back unchanged, with its ".." still in it.
	EXPECT_EQ(CanonicalPath("/nonexistent/tarvex/../x"), "/nonexistent/tarvex/../x");
}

TEST(UnicodeNames, NormalizeUtf8)
{
	// Covers composing and case folding at once: "e" followed by the combining accent CC 81
	// becomes the single character C3 A9, and the sharp s C3 9F folds to "ss". The caller releases
	// the result with free().
	char *folded = NormalizeUtf8("Cafe\xCC\x81 STRASSE \xC3\x9F");
	ASSERT_NE(folded, nullptr);
	EXPECT_STREQ(folded, "caf\xC3\xA9 strasse ss");
	free(folded);
	// A lone E9 is an accented letter in Latin-1 but an incomplete sequence in UTF-8, so the
	// answer is null and not a guess.
	EXPECT_EQ(NormalizeUtf8("CAF\xE9"), nullptr);
	EXPECT_EQ(NormalizeUtf8("\xED\xA0\x80"), nullptr); // an encoded surrogate is not UTF-8
}

// Names of ASCII alone take a short way; it must give what utf8proc gives for every character.
TEST(UnicodeNames, AsciiNamesFoldAsUtf8procFoldsThem)
{
	// Code 0 is left out because it would end the string.
	std::string every;
	for (int c = 1; c < 128; c++)
		every += char(c);
	// The last name holds the neighbours of the letter ranges: '@' before 'A', '[' after 'Z', '`'
	// before 'a' and '{' after 'z'. A range check that is off by one would change one of them.
	for (const std::string &name :
	     {every, std::string("MAPS/MAP01.WAD"), std::string("a"), std::string("Z@[`{")})
	{
		utf8proc_uint8_t *want = nullptr;
		// NULLTERM makes utf8proc stop at the zero byte and ignore the length of 0. It allocates
		// the result itself, and a negative return value is an error.
		ASSERT_GE(utf8proc_map(reinterpret_cast<const utf8proc_uint8_t *>(name.c_str()), 0, &want,
		                       utf8proc_option_t(UTF8PROC_NULLTERM | UTF8PROC_STABLE | UTF8PROC_COMPOSE |
		                                         UTF8PROC_CASEFOLD)),
		          0);
		char *got = NormalizeUtf8(name.c_str());
		ASSERT_NE(got, nullptr);
		EXPECT_STREQ(got, reinterpret_cast<const char *>(want)) << name;
		free(got);
		free(want);
	}
}

TEST(UnicodeNames, Utf16AndCodePage437)
{
	struct Case
	{
		std::vector<uint16_t> In;
		std::string Out;
	};
	// Inputs end with a zero unit. The pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
	// 0x1F600, four bytes in UTF-8. A surrogate without its partner becomes U+FFFD (EF BF BD), and
	// the unit after it is kept.
	const Case cases[] = {
	    {{0xD83D, 0xDE00, 0}, "\xF0\x9F\x98\x80"},
	    {{0xD83D, 'A', 0},
	     "\xEF\xBF\xBD"
	     "A"},
	    {{0xDE00, 'b', 0},
	     "\xEF\xBF\xBD"
	     "b"},
	    {{0xD83D, 0}, "\xEF\xBF\xBD"},
	    {{'M', 0x00E9, 0x20AC, 0}, "M\xC3\xA9\xE2\x82\xAC"},
	    {{0}, ""},
	};
	// Old contents show that the converter replaces the buffer and does not append to it.
	std::vector<char> out = {'j', 'u', 'n', 'k'};
	for (const Case &c : cases)
	{
		Utf16ToUtf8(c.In.data(), out);
		ASSERT_FALSE(out.empty());
		EXPECT_EQ(out.back(), 0);
		EXPECT_EQ(std::string(out.data()), c.Out);
		// The terminating zero is part of the vector, hence one more than the text.
		EXPECT_EQ(out.size(), c.Out.size() + 1);
	}

	// The literal is split because "\x81A" would read the A as another hex digit. The three high
	// bytes become u umlaut, sharp s and a black square.
	Cp437ToUtf8("\x81"
	            "A\xE1\xFE",
	            out);
	EXPECT_EQ(std::string(out.data()), "\xC3\xBC"
	                                   "A\xC3\x9F\xE2\x96\xA0");

	out.clear();
	// AppendUtf8 adds to the buffer without a terminator, so the text is built from the range
	// below. The three values are a lone surrogate, the last one-byte character and the highest
	// code point.
	AppendUtf8(0xDC00, out);
	AppendUtf8(0x7F, out);
	AppendUtf8(0x10FFFF, out);
	EXPECT_EQ(std::string(out.begin(), out.end()), "\xEF\xBF\xBD\x7F\xF4\x8F\xBF\xBF");
}

TEST(RecursiveMutexTest, HolderMayLockAgainOthersWait)
{
	RecursiveMutex *mutex = RecursiveMutexCreate();
	RecursiveMutexLock(mutex);
	RecursiveMutexLock(mutex);
	std::atomic<int> state{0}; // 1 waiting for the lock, 2 holding it
	std::atomic<long> thread{0};
	std::thread other(
	    [&]()
	    {
		    // The id has to be stored before state becomes 1, because the main thread reads it as
		    // soon as it sees the state change.
		    thread = long(syscall(SYS_gettid));
		    state = 1;
		    RecursiveMutexLock(mutex);
		    state = 2;
		    RecursiveMutexUnlock(mutex);
	    });
	while (state == 0)
		std::this_thread::yield();
	// Undoes one of the two locks; the mutex must stay with this thread.
	RecursiveMutexUnlock(mutex);
	// Once the other thread sleeps in the kernel on the lock, it can only be woken by the last
	// unlock.
	EXPECT_TRUE(WaitUntilInSystemCall("/proc/self/task/" + std::to_string(thread), SYS_futex));
	EXPECT_EQ(state, 1); // still held once
	RecursiveMutexUnlock(mutex);
	other.join();
	EXPECT_EQ(state, 2);
	RecursiveMutexDestroy(mutex);
	// Destroying null is allowed.
	RecursiveMutexDestroy(nullptr);
}
