// Tests of the path and file helpers: the file-system tests and directory creation run in a
// fresh temporary directory, the text functions on tables of cases, and the expansions with
// environment variables and ProgramDir set by the test itself.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "framework/utility/files.h"
#include "framework/utility/md5.h"
#include "framework/utility/paths.h"

namespace
{
	// Copies by length rather than up to the first NUL, so results such as the single zero byte
	// from unescaping "\x" compare correctly.
	std::string S(const FString &s)
	{
		return std::string(s.GetText(), s.Length());
	}

	// Gives each test a directory of its own: SetUp creates it, Root holds its path without a
	// trailing slash, and TearDown deletes it with whatever the test left inside.
	class PathsFileSystem : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			const char *tmp = getenv("TMPDIR");
			// An empty TMPDIR counts as unset; used as it stands, it would put the directory at
			// the file-system root.
			std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/pathsXXXXXX";
			// mkdtemp overwrites the six X characters in place, so it needs the writable buffer,
			// and pattern holds the real name afterwards. If it fails, Root stays empty and gtest
			// skips the test body.
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			Root = pattern;
		}
		void TearDown() override
		{
			std::string cmd = "rm -rf '" + Root + "'";
			EXPECT_EQ(system(cmd.c_str()), 0);
		}
		// Takes a name relative to Root and returns the full path. Subdirectories in the name must
		// already exist, since opening a stream creates none.
		std::string Write(const std::string &name, const std::string &contents)
		{
			std::string path = Root + "/" + name;
			// The temporary stream is destroyed at the end of this statement, so the contents are
			// flushed and the file closed before the caller looks at it.
			std::ofstream(path, std::ios::binary) << contents;
			return path;
		}
		std::string Root;
	};

	// Sets an environment variable for the duration of a test and puts the old value back.
	class ScopedEnv
	{
	public:
		// A null value removes the variable for the duration of the test, which is different from
		// setting it to the empty text.
		ScopedEnv(const char *name, const char *value) : Name(name)
		{
			const char *old = getenv(name);
			HadOld = old != nullptr;
			// The text is copied before the environment changes, because setenv may invalidate the
			// pointer that getenv returned.
			if (HadOld) Old = old;
			if (value != nullptr)
				setenv(name, value, 1);
			else
				unsetenv(name);
		}
		~ScopedEnv()
		{
			if (HadOld)
				setenv(Name.c_str(), Old.c_str(), 1);
			else
				unsetenv(Name.c_str());
		}

	private:
		std::string Name, Old;
		// Tells a variable that was unset from one that was set but empty, as Old is empty in both
		// cases.
		bool HadOld;
	};

	class ScopedProgdir
	{
	public:
		// Old is initialised before the body runs, so it holds the previous global value, which
		// the destructor puts back even when an ASSERT leaves the test early.
		explicit ScopedProgdir(const char *dir) : Old(ProgramDir) { ProgramDir = dir; }
		~ScopedProgdir() { ProgramDir = Old; }

	private:
		FString Old;
	};
} // namespace

TEST_F(PathsFileSystem, ExistenceTests)
{
	const std::string file = Write("file.txt", "12345");
	const std::string missing = Root + "/missing";

	EXPECT_TRUE(FileExists(file.c_str()));
	EXPECT_FALSE(FileExists(Root.c_str()));
	EXPECT_FALSE(FileExists(missing.c_str()));
	EXPECT_FALSE(FileExists(""));
	EXPECT_FALSE(FileExists(nullptr));

	EXPECT_TRUE(DirExists(Root.c_str()));
	EXPECT_FALSE(DirExists(file.c_str()));
	EXPECT_FALSE(DirExists(""));
	EXPECT_FALSE(DirExists(nullptr));

	// The flag starts as the opposite of the expected answer before each checked call, so a call
	// that leaves it unwritten fails the test. A missing or empty path must clear it to false.
	bool isdir = true;
	EXPECT_TRUE(PathExists(file.c_str(), &isdir));
	EXPECT_FALSE(isdir);
	EXPECT_TRUE(PathExists(Root.c_str(), &isdir));
	EXPECT_TRUE(isdir);
	isdir = true;
	EXPECT_FALSE(PathExists(missing.c_str(), &isdir));
	EXPECT_FALSE(isdir);
	isdir = true;
	EXPECT_FALSE(PathExists("", &isdir));
	EXPECT_FALSE(isdir);
	EXPECT_TRUE(PathExists(file.c_str(), nullptr));

	EXPECT_TRUE(FileReadable(file.c_str()));
	EXPECT_FALSE(FileReadable(missing.c_str()));
	EXPECT_FALSE(FileReadable(""));
	EXPECT_FALSE(FileReadable(nullptr));
}

TEST_F(PathsFileSystem, SizeAndTime)
{
	const std::string file = Write("five.bin", "12345");
	const int64_t before = static_cast<int64_t>(time(nullptr));

	int64_t size = -1, mtime = -1;
	ASSERT_TRUE(GetFileSizeAndTime(file.c_str(), &size, &mtime));
	EXPECT_EQ(size, 5);
	// The clock is read after the file was written and may differ slightly from the file system's
	// time, hence a tolerance of five seconds either way.
	EXPECT_LE(std::llabs(mtime - before), 5);
	EXPECT_TRUE(GetFileSizeAndTime(file.c_str(), nullptr, nullptr));

	// Failure must leave both outputs alone, unlike PathExists, which clears its flag. The value
	// -7 cannot be mistaken for a real size, and a directory counts as a failure here.
	size = mtime = -7;
	EXPECT_FALSE(GetFileSizeAndTime(Root.c_str(), &size, &mtime));
	EXPECT_FALSE(GetFileSizeAndTime((Root + "/none").c_str(), &size, &mtime));
	EXPECT_FALSE(GetFileSizeAndTime("", &size, &mtime));
	EXPECT_EQ(size, -7);
	EXPECT_EQ(mtime, -7);
}

TEST_F(PathsFileSystem, MakeDirectoriesCreatesEveryLevel)
{
	const std::string deep = Root + "/a/b/c";
	MakeDirectories(deep.c_str());
	EXPECT_TRUE(DirExists(deep.c_str()));
	struct stat info;
	ASSERT_EQ(stat((Root + "/a").c_str(), &info), 0);
	// The process mask can only be read by replacing it, so it is set to 0 and put straight back.
	// With a mask of 022 the expected mode is 0755, with 077 it is 0700.
	const mode_t mask = umask(0);
	umask(mask);
	EXPECT_EQ(info.st_mode & 0777, 0755u & ~mask);

	// Existing levels are fine, a trailing slash is fine.
	MakeDirectories((Root + "/a/b/d/").c_str());
	EXPECT_TRUE(DirExists((Root + "/a/b/d").c_str()));

	// A plain file in the way stops the walk silently.
	const std::string file = Write("blocker", "x");
	MakeDirectories((file + "/x/y").c_str());
	EXPECT_FALSE(PathExists((file + "/x").c_str()));
	EXPECT_TRUE(FileExists(file.c_str()));

	// No result to check: these inputs only have to return without crashing.
	MakeDirectories("/");
	MakeDirectories("");
	MakeDirectories(nullptr);
}

TEST_F(PathsFileSystem, RemoveFileAndDir)
{
	const std::string file = Write("gone.txt", "x");
	EXPECT_EQ(RemoveFile(file.c_str()), 0);
	EXPECT_FALSE(FileExists(file.c_str()));
	EXPECT_EQ(RemoveFile(file.c_str()), -1);

	const std::string dir = Root + "/d";
	MakeDirectories(dir.c_str());
	// Works only after MakeDirectories above, and makes the directory non-empty so that the first
	// RemoveDir has to fail.
	Write("d/inside", "x");
	EXPECT_EQ(RemoveDir(dir.c_str()), -1) << "a non-empty directory stays";
	EXPECT_EQ(RemoveFile((dir + "/inside").c_str()), 0);
	EXPECT_EQ(RemoveDir(dir.c_str()), 0);
	EXPECT_FALSE(DirExists(dir.c_str()));
}

TEST(Paths, SlashesAndAbsolute)
{
	// An array rather than a pointer to a literal, because the conversion writes into the text.
	char text[] = "a\\b\\c/d";
	ToForwardSlashes(text);
	EXPECT_STREQ(text, "a/b/c/d");
	FString s("\\x\\y");
	ToForwardSlashes(s);
	EXPECT_EQ(S(s), "/x/y");

	EXPECT_TRUE(IsAbsolutePath("/usr"));
	EXPECT_FALSE(IsAbsolutePath("usr/"));
	EXPECT_FALSE(IsAbsolutePath(""));
}

TEST(Paths, AddExtensionIfMissing)
{
	struct Case
	{
		const char *path;
		// Says whether a backslash separates directories too. In "dir.x\name" it decides the
		// result: as an ordinary character it leaves ".x\name" looking like an extension, so
		// nothing is added; as a separator it leaves "name" without one.
		bool backslash;
		const char *expected;
	} cases[] = {
	    {"maps/e1m1", false, "maps/e1m1.wad"},
	    {"maps.d/e1m1", false, "maps.d/e1m1.wad"},
	    {"e1m1.WAD", false, "e1m1.WAD"},
	    {"", false, ".wad"},
	    {"x", false, "x.wad"},
	    {"dir.x\\name", false, "dir.x\\name"},
	    {"dir.x\\name", true, "dir.x\\name.wad"},
	    {".wad", false, ".wad.wad"}, // the first character is never taken as the dot
	};
	for (const auto &c : cases)
	{
		FString path(c.path);
		AddExtensionIfMissing(path, ".wad", c.backslash);
		EXPECT_EQ(S(path), c.expected) << c.path;
	}
}

TEST(Paths, DirectoryAndFileParts)
{
	struct Case
	{
		const char *path;
		bool backslash;
		// The directory part keeps its final slash. A slash that is the last character does not
		// separate anything, so "a/b/" splits into "a/" and "b/", and "/" is all base. Only the
		// last dot starts the extension, and splitExt omits that dot.
		const char *dir, *base, *baseKeep, *splitBase, *splitExt;
	} cases[] = {
	    {"dir/archive.tar.bz2", false, "dir/", "archive.tar", "archive.tar.bz2", "archive.tar", "bz2"},
	    {"a/b/", false, "a/", "b/", "b/", "b/", ""},
	    {"noslash.txt", false, "", "noslash", "noslash.txt", "noslash", "txt"},
	    {"/root", false, "/", "root", "root", "root", ""},
	    {"/", false, "", "/", "/", "/", ""},
	    {"a\\b.c", false, "", "a\\b", "a\\b.c", "a\\b", "c"},
	    {"a\\b.c", true, "a\\", "b", "b.c", "b", "c"},
	    {"x.d/file", false, "x.d/", "file", "file", "file", ""},
	    {"", false, "", "", "", "", ""},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(S(PathDirectoryPart(c.path, c.backslash)), c.dir) << c.path;
		EXPECT_EQ(S(PathFileBase(c.path, false, c.backslash)), c.base) << c.path;
		EXPECT_EQ(S(PathFileBase(c.path, true, c.backslash)), c.baseKeep) << c.path;
		// Prefilled so that a part which should be empty has to be cleared, not merely left alone.
		FString dir("junk"), base("junk"), ext("junk");
		SplitPathParts(c.path, dir, base, ext, c.backslash);
		EXPECT_EQ(S(dir), c.dir) << c.path;
		EXPECT_EQ(S(base), c.splitBase) << c.path;
		EXPECT_EQ(S(ext), c.splitExt) << c.path;
	}
}

// Only a dot inside the last component counts, and not one that begins it: "dir/.profile" and
// "dir.d/file" stay whole, while "a." loses its bare dot.
TEST(Paths, RemoveExtension)
{
	struct Case
	{
		const char *path, *expected;
	} cases[] = {
	    {"", ""},
	    {"file.wad", "file"},
	    {"dir/file.tar.gz", "dir/file.tar"},
	    {".profile", ".profile"},
	    {"dir/.profile", "dir/.profile"},
	    {"dir.d/file", "dir.d/file"},
	    {"a.", "a"},
	    {"x", "x"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(S(RemoveExtension(c.path)), c.expected) << c.path;
	}
}

// Each ".." cancels the name before it, and one with nothing left to cancel stays: in "a/../../x"
// the first removes "a" and the second remains, giving "../x". Backslashes become slashes, a
// leading "." is kept, and doubled slashes are not merged.
TEST(Paths, NormalizePath)
{
	struct Case
	{
		const char *path, *expected;
	} cases[] = {
	    {"a/./b/../c", "a/c"},
	    {"a/b/../../c", "c"},
	    {"../x", "../x"},
	    {"a/../../x", "../x"},
	    {"a\\b\\..\\c", "a/c"},
	    {"/usr//lib/./x", "/usr//lib/x"},
	    {"./a/.", "./a"},
	    {"a/b/c/../../d", "a/d"},
	    {"/a/..", "/"},
	    // The root is not a name that ".." could cancel, and neither is ".".
	    {"/../x", "/../x"},
	    {"./../x", "./../x"},
	    {"a//../b", "a//../b"}, // "a//.." is "a/..": the empty component is no name either
	    {"", ""},
	};
	for (const auto &c : cases)
	{
		FString path(c.path);
		NormalizePath(path);
		EXPECT_EQ(S(path), c.expected) << c.path;
	}
}

// Matching ignores case and must cover the whole text, so "abc" does not match "abcd". A star may
// have to try later positions: for "*a*b" on "xaxaxb" the second star must run past "xax" to reach
// the final b.
TEST(Paths, MatchWildcard)
{
	struct Case
	{
		const char *pattern, *text;
		bool expected;
	} cases[] = {
	    {"*", "", true},
	    {"*", "anything at all", true},
	    {"e?m*", "E1M1", true},
	    {"e?m*", "e2m10", true},
	    {"e?m?", "e1m", false},
	    {"a*b", "axxb", true},
	    {"a*b", "axx", false},
	    {"a*", "a", true},
	    {"", "", true},
	    {"", "x", false},
	    {"abc", "ABC", true},
	    {"abc", "abcd", false},
	    {"*.WAD", "doom2.wad", true},
	    {"*.wad", "doom2.wad.bak", false},
	    {"*a*b", "xaxaxb", true},
	    {"?", "", false},
	    // The character after a star is looked for literally.
	    {"*?", "abc", false},
	    {"*?", "ab?", true},
	    {"*/*.exe", "dir/sub/x.EXE", true},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(MatchWildcard(c.pattern, c.text), c.expected) << c.pattern << " vs " << c.text;
	}
	// A null pattern or text counts as a match, whereas an empty pattern matches only an empty
	// text.
	EXPECT_TRUE(MatchWildcard(nullptr, "x"));
	EXPECT_TRUE(MatchWildcard("x", nullptr));
}

TEST(Paths, MatchWildcardManyStarsStaysFast)
{
	// Naive backtracking needs astronomically many steps for this; it must answer at once.
	const std::string text(400, 'a');
	const auto start = std::chrono::steady_clock::now();
	// The text contains no b, so a matcher that retries every star would go through all the ways
	// of sharing out the letters before giving up.
	EXPECT_FALSE(MatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*b", text.c_str()));
	EXPECT_TRUE(MatchWildcard("*a*a*a*a*a*a*a*a*a*a*a*a*", text.c_str()));
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
}

TEST(Paths, Unescape)
{
	struct Case
	{
		const char *text;
		// Held as std::string with explicit lengths because some results contain zero bytes. Hex
		// escapes take at most two digits, so "\x414" is 0x41 and then "4"; octal ones take at
		// most three, so "\1234" is 0123, the letter S, and then "4". Octal 777 exceeds a byte and
		// keeps its low eight bits, 0xff.
		std::string expected;
	} cases[] = {
	    {"a\\x41b", "aAb"},
	    {"\\101", "A"},
	    {"\\x4g", std::string("\x04g")},
	    {"trail\\", "trail"},
	    {"\\a\\b\\c\\f\\n\\r\\t\\v\\?", "\a\b\x1c\f\n\r\t\v?"},
	    {"\\\\ and \\\"", "\\ and \""},
	    {"\\x", std::string(1, '\0')},
	    {"\\xZ", std::string("\0Z", 2)},
	    {"\\X7f", "\x7f"},
	    {"\\x414", "A4"},
	    {"\\0", std::string(1, '\0')},
	    {"\\777", std::string(1, '\xff')},
	    {"\\1234", "S4"},
	    {"\\8", "8"},
	    {"line\\\nnext", "linenext"},
	    {"plain", "plain"},
	    {"", ""},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(S(UnescapeString(c.text)), c.expected) << c.text;
		std::string buffer(c.text);
		buffer.push_back('\0');
		// Escapes never come out longer than they were written, so the result fits in the same
		// buffer. The returned length is needed because the result may contain zero bytes, and the
		// terminator must move to the new end.
		const size_t len = UnescapeInPlace(buffer.data());
		EXPECT_EQ(std::string(buffer.data(), len), c.expected) << c.text;
		EXPECT_EQ(buffer[len], '\0');
	}
	EXPECT_EQ(UnescapeString(nullptr).Length(), 0u);
	EXPECT_EQ(UnescapeInPlace(nullptr), 0u);
}

TEST(Paths, ExpandVariables)
{
	ScopedEnv home("HOME", "/home/tester");
	ScopedEnv wads("DOOMWADDIR", "/usr/share/games/doom");
	ScopedEnv unset("TARVEX_SURELY_UNSET_VARIABLE", nullptr);
	ScopedEnv empty("TARVEX_EMPTY_VARIABLE", "");
	// The trailing slash is deliberate test data: expansion pastes the value unchanged, so
	// "$PROGDIR/lib" comes out with two slashes.
	ScopedProgdir dir("/opt/tarvex/");

	struct Case
	{
		// PROGDIR is recognised in any case, but environment names must match exactly. Unset and
		// empty variables both expand to nothing. A dollar sign with no name after it stays, so in
		// "a$$HOME" the first is literal and the second begins the variable.
		const char *text, *expected;
	} cases[] = {
	    {"plain/path", "plain/path"},
	    {"$HOME/.config", "/home/tester/.config"},
	    {"$DOOMWADDIR", "/usr/share/games/doom"},
	    {"$DOOMWADDIR/doom2.wad:$HOME", "/usr/share/games/doom/doom2.wad:/home/tester"},
	    {"$PROGDIR/lib", "/opt/tarvex//lib"},
	    {"$progdir", "/opt/tarvex/"},
	    {"$ProgDir_x", ""}, // the name runs on through "_x"
	    {"$", "$"},
	    {"$%", "$%"},
	    {"a$$HOME", "a$/home/tester"},
	    {"x$TARVEX_SURELY_UNSET_VARIABLE/y", "x/y"},
	    {"x$TARVEX_EMPTY_VARIABLE/y", "x/y"},
	    {"$home", ""}, // environment names are case-sensitive
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(S(ExpandVariables(c.text)), c.expected) << c.text;
	}
	EXPECT_EQ(S(ExpandVariables(nullptr)), "");
}

TEST(Paths, ExpandPath)
{
	// The home directory comes from the password database, not from $HOME.
	ScopedEnv home("HOME", "/not/the/real/home");
	ScopedEnv wads("DOOMWADDIR", "/wads");
	const struct passwd *pw = getpwuid(getuid());
	ASSERT_NE(pw, nullptr);
	// Copied at once, because getpwuid returns static storage that a later password look-up, such
	// as one for "~user", may overwrite.
	const std::string realHome = pw->pw_dir;
	const std::string user = pw->pw_name;

	EXPECT_EQ(S(ExpandPath("~")), realHome);
	EXPECT_EQ(S(ExpandPath("~/x")), realHome + "/x");
	EXPECT_EQ(S(ExpandPath("~/$DOOMWADDIR")), realHome + "//wads");
	EXPECT_EQ(S(ExpandPath(("~" + user + "/y").c_str())), realHome + "/y");
	EXPECT_EQ(S(ExpandPath(("~" + user).c_str())), realHome);
	// An unknown user leaves the tilde text as written, yet variables in the rest are still
	// expanded.
	EXPECT_EQ(S(ExpandPath("~nosuchuser_tarvex/x/$DOOMWADDIR")), "~nosuchuser_tarvex/x//wads");
	EXPECT_EQ(S(ExpandPath("$HOME/a")), "/not/the/real/home/a");
	// A tilde means a home directory only as the first character.
	EXPECT_EQ(S(ExpandPath("a/~")), "a/~");
	EXPECT_EQ(S(ExpandPath("")), "");
	EXPECT_EQ(S(ExpandPath(nullptr)), "");
}

TEST(Paths, SmallTexts)
{
	char *copy = DupString("hello");
	EXPECT_STREQ(copy, "hello");
	// The caller owns the copy and must release it with delete[]; a null source also yields an
	// allocated, empty text.
	delete[] copy;
	copy = DupString(nullptr);
	EXPECT_STREQ(copy, "");
	delete[] copy;

	EXPECT_TRUE(IsNumericString("0123"));
	// The test looks only at which characters occur: digits and minus signs anywhere pass, and so
	// does the empty text, so a true answer does not promise a parsable number.
	EXPECT_TRUE(IsNumericString("-1-2"));
	EXPECT_TRUE(IsNumericString(""));
	EXPECT_FALSE(IsNumericString("12a"));
	EXPECT_FALSE(IsNumericString("1.5"));
	EXPECT_FALSE(IsNumericString("+1"));

	char name[9];
	// The ninth byte is a guard: UpperCopy8 must fill exactly eight, padding short names with
	// zeros, and never touch it.
	memset(name, '#', sizeof(name));
	UpperCopy8(name, "e1m1");
	EXPECT_EQ(std::string(name, 8), std::string("E1M1\0\0\0\0", 8));
	EXPECT_EQ(name[8], '#');
	UpperCopy8(name, "longlumpname");
	EXPECT_EQ(std::string(name, 8), "LONGLUMP");
	EXPECT_EQ(name[8], '#') << "no terminator for names of 8 characters or more";
	UpperCopy8(name, nullptr);
	EXPECT_EQ(std::string(name, 8), std::string(8, '\0'));
}

TEST(Paths, FormattersAndTables)
{
	const GUID guid = {0x12345678, 0x9abc, 0xdef0, {0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef}};
	char buffer[64];
	EXPECT_EQ(FormatGUID(buffer, sizeof(buffer), guid), 38);
	EXPECT_STREQ(buffer, "{12345678-9abc-def0-0123-456789abcdef}");
	char small[10];
	// The return value is the full length, 32 digits plus four hyphens and two braces, even when
	// the buffer is too small. Ten bytes hold nine characters and the terminator.
	EXPECT_EQ(FormatGUID(small, sizeof(small), guid), 38);
	EXPECT_STREQ(small, "{12345678");

	const char *now = CurrentTimeString();
	ASSERT_EQ(strlen(now), 19u) << now;
	for (int i = 0; i < 19; i++)
	{
		// Zero marks a position that must hold a digit; the other positions spell the layout
		// "YYYY-MM-DD hh:mm:ss", 19 characters long.
		const char expectedSeparator = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : 0;
		if (expectedSeparator != 0)
			EXPECT_EQ(now[i], expectedSeparator) << now;
		else
			EXPECT_TRUE(now[i] >= '0' && now[i] <= '9') << now;
	}

	// Both 0 and 1 read as "OK", and codes below -6 fall back to their decimal text.
	struct Case
	{
		int code;
		const char *text;
	} cases[] = {
	    {0, "OK"},
	    {1, "OK"},
	    {-1, "Errno"},
	    {-2, "Stream Error"},
	    {-3, "Data Error"},
	    {-4, "Memory Error"},
	    {-5, "Buffer Error"},
	    {-6, "Version Error"},
	    {-7, "-7"},
	    {-100, "-100"},
	};
	for (const auto &c : cases)
	{
		EXPECT_EQ(S(ZLibErrorString(c.code)), c.text) << c.code;
	}
}

TEST(Paths, BoxCorners)
{
	// The three minima come first, then the three maxima. All six values differ, so a swapped axis
	// or bound shows up in the result.
	const float box[6] = {1, 2, 3, 10, 20, 30};
	float corners[24];
	BoxCorners(box, corners);
	// Eight x, y, z triples: four corners at the minimum y, then the same x and z sequence at the
	// maximum y.
	const float expected[24] = {
	    10, 2, 3, 10, 2, 30, 1, 2, 30, 1, 2, 3, 10, 20, 3, 10, 20, 30, 1, 20, 30, 1, 20, 3,
	};
	for (int i = 0; i < 24; i++)
	{
		EXPECT_EQ(corners[i], expected[i]) << "index " << i;
	}
}

TEST(Paths, MD5UpdateFromReader)
{
	std::string data;
	for (int i = 0; i < 20000; i++)
		data.push_back(static_cast<char>(i * 7));
	// Computes the reference digest from memory in a single Update, against which the reader's
	// version is compared.
	auto digestOf = [](const uint8_t *bytes, size_t n)
	{
		MD5Context md5;
		md5.Update(bytes, n);
		uint8_t digest[16];
		md5.Final(digest);
		return std::string(reinterpret_cast<char *>(digest), 16);
	};
	// Starts reading at skip and hashes at most count bytes from there, so the result should equal
	// digestOf over the same range.
	auto digestFromReader = [&](int64_t skip, int64_t count)
	{
		FileReader reader;
		reader.OpenMemory(data.data(), static_cast<int64_t>(data.size()));
		reader.Seek(skip, 0);
		MD5Context md5;
		MD5UpdateFromReader(reader, md5, count);
		uint8_t digest[16];
		md5.Final(digest);
		return std::string(reinterpret_cast<char *>(digest), 16);
	};
	const uint8_t *bytes = reinterpret_cast<const uint8_t *>(data.data());

	EXPECT_EQ(digestFromReader(0, 20000), digestOf(bytes, 20000));
	EXPECT_EQ(digestFromReader(100, 9000), digestOf(bytes + 100, 9000));
	// A count of zero must leave the context untouched, which gives the digest of empty input.
	EXPECT_EQ(digestFromReader(0, 0), digestOf(bytes, 0));
	// More than there is: what there is, and no endless walk over a huge count.
	EXPECT_EQ(digestFromReader(19000, INT64_MAX), digestOf(bytes + 19000, 1000));
}
