// The file search and the load list: the search order (program directory, the name itself, the
// configured directories, then the name with an extension), case correction, wildcard and
// directory additions, autoload sections and the console messages for what cannot be found.
#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/utility/configfile.h"
#include "framework/filesystem/filesearch.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "resourcetest_helpers.h"

using testsupport::Bytes;
using testsupport::TempDir;

namespace
{
	std::string Printed;

	int CapturePrint(int, const char *text)
	{
		Printed += text;
		return int(strlen(text));
	}

	// Captures the console output, and puts the working directory and ProgramDir back afterwards.
	class FileSearch : public ::testing::Test
	{
	protected:
		TempDir dir;
		FConfigFile config;
		TDynArray<FString> list;
		PrintStringFunc oldHook = nullptr;
		std::filesystem::path oldCwd;
		FString oldProgdir;

		void SetUp() override
		{
			Printed.clear();
			oldHook = SetPrintStringHook(CapturePrint);
			oldCwd = std::filesystem::current_path();
			oldProgdir = ProgramDir;
		}
		void TearDown() override
		{
			SetPrintStringHook(oldHook);
			std::filesystem::current_path(oldCwd);
			ProgramDir = oldProgdir;
		}

		std::string In(const std::string &relative) const { return (dir.Path / relative).string(); }

		void AddSearchDirectory(const std::string &path)
		{
			config.SelectSection("FileSearch.Directories", true);
			config.SetValue("Path", path.c_str(), true);
		}

		std::vector<std::string> Listed() const
		{
			std::vector<std::string> result;
			for (const FString &path : list)
			{
				result.push_back(path.GetText());
			}
			return result;
		}
	};

	std::string Found(const char *result)
	{
		return result ? result : "(null)";
	}
} // namespace

//==========================================================================
// FindFileInSearchPath
//==========================================================================

TEST_F(FileSearch, ConfiguredDirectoriesAreSearchedInOrderWithTheExtensionLast)
{
	dir.Folder("empty");
	const std::string doom2 = dir.File("iwads/doom2.wad", Bytes("IWAD"));
	dir.File("other/doom2.wad", Bytes("IWAD"));
	config.SelectSection("FileSearch.Directories", true);
	config.SetValue("Comment", In("other").c_str(), true); // only "Path" keys count
	config.SetValue("path", In("empty").c_str(), true);
	config.SetValue("Path", "$TARVEX_FSTEST_UNSET_VARIABLE", true); // expands to nothing: skipped
	config.SetValue("PATH", (In("iwads") + "/").c_str(), true);
	config.SetValue("Path", In("other").c_str(), true);

	// The configured trailing "/" is not doubled.
	EXPECT_EQ(Found(FindFileInSearchPath("doom2", ".wad", false, &config)), doom2);
	EXPECT_EQ(Found(FindFileInSearchPath("doom2.wad", nullptr, false, &config)), doom2);
	EXPECT_EQ(Found(FindFileInSearchPath("doom2", nullptr, false, &config)), "(null)");
	EXPECT_EQ(Found(FindFileInSearchPath("doom2", ".wad", false, nullptr)), "(null)");
	EXPECT_EQ(FindFileInSearchPath(nullptr, ".wad", false, &config), nullptr);
	EXPECT_EQ(FindFileInSearchPath("", ".wad", false, &config), nullptr);

	// The result lives in one buffer, which may be searched for again.
	const char *first = FindFileInSearchPath("doom2", ".wad", false, &config);
	EXPECT_EQ(Found(FindFileInSearchPath(first, nullptr, false, &config)), doom2);
}

TEST_F(FileSearch, TheProgramDirectoryWinsOverTheWorkingDirectory)
{
	const std::string program = dir.Folder("program");
	dir.File("program/base.pk3", Bytes("PK"));
	dir.File("work/base.pk3", Bytes("PK"));
	std::filesystem::current_path(In("work"));

	ProgramDir = (program + "/").c_str();
	EXPECT_EQ(Found(FindFileInSearchPath("base.pk3", nullptr, true, nullptr)), program + "/base.pk3");
	ProgramDir = program.c_str(); // a "/" is added only when missing
	EXPECT_EQ(Found(FindFileInSearchPath("base.pk3", nullptr, true, nullptr)), program + "/base.pk3");
	EXPECT_EQ(Found(FindFileInSearchPath("base.pk3", nullptr, false, nullptr)), "base.pk3");
	// A directory counts as found.
	dir.Folder("program/sub");
	EXPECT_EQ(Found(FindFileInSearchPath("sub", nullptr, true, nullptr)), program + "/sub");
	EXPECT_EQ(Found(FindFileInSearchPath("sub", nullptr, false, nullptr)), "(null)");
}

// "~" reaches the user's home directory in the search path; the path back to the test's folder
// goes up from the home directory, so nothing is written there.
TEST_F(FileSearch, AHomeRelativeSearchDirectoryIsExpandedButNotInAutoloadSections)
{
	const struct passwd *pw = getpwuid(getuid());
	ASSERT_NE(pw, nullptr);
	char home[PATH_MAX];
	ASSERT_NE(realpath(pw->pw_dir, home), nullptr);
	std::string up = "~";
	for (const char *p = home; *p; p++)
	{
		if (*p == '/' && p[1] != 0) up += "/..";
	}
	if (std::string(home) == "/") up = "~/";
	const std::string wads = up + dir.Path.string() + "/wads";
	const std::string wad = dir.File("wads/found.wad", Bytes("PWAD"));
	AddSearchDirectory(wads);
	const std::string result = Found(FindFileInSearchPath("found.wad", nullptr, false, &config));
	EXPECT_TRUE(std::filesystem::equivalent(result, wad)) << result;

	config.SelectSection("Doom.Autoload", true);
	config.SetValue("Path", (wads + "/found.wad").c_str(), true);
	AddSectionPaths(list, "Doom.Autoload", ".wad", &config);
	EXPECT_TRUE(list.IsEmpty());
}

//==========================================================================
// AddFileToLoadList
//==========================================================================

TEST_F(FileSearch, TheCaseOfAFileNameIsCorrected)
{
	const std::string e1 = dir.File("maps/e1.wad", Bytes("PWAD"));
	EXPECT_TRUE(AddFileToLoadList(list, In("maps/E1.WAD").c_str(), false, -1, nullptr));
	EXPECT_EQ(Listed(), std::vector<std::string>({e1}));

	// A bare name is looked for in the working directory.
	std::filesystem::current_path(In("maps"));
	EXPECT_TRUE(AddFileToLoadList(list, "E1.Wad", false, -1, nullptr));
	EXPECT_EQ(Listed().back(), "./e1.wad");
	EXPECT_TRUE(Printed.empty());
}

TEST_F(FileSearch, MissingDirectoriesAndFilesAreReported)
{
	std::filesystem::current_path(dir.Path);
	EXPECT_FALSE(AddFileToLoadList(list, "nodir/x.wad", true, -1, nullptr));
	EXPECT_EQ(Printed, "Can't open directory 'nodir'\n");

	Printed.clear();
	dir.Folder("maps");
	EXPECT_FALSE(AddFileToLoadList(list, "maps/none.wad", false, -1, nullptr));
	EXPECT_EQ(Printed, "");
	EXPECT_FALSE(AddFileToLoadList(list, "maps/none.wad", true, -1, nullptr));
	EXPECT_EQ(Printed, "Can't find 'maps/none.wad'\n");
	EXPECT_FALSE(AddFileToLoadList(list, "", true, -1, nullptr));
	EXPECT_FALSE(AddFileToLoadList(list, nullptr, true, -1, nullptr));
	EXPECT_TRUE(list.IsEmpty());
}

// A "-file" name that is not where it was given is looked for in the search directories.
TEST_F(FileSearch, CheckedFilesAreFoundInTheSearchDirectories)
{
	const std::string wad = dir.File("wads/mymod.wad", Bytes("PWAD"));
	AddSearchDirectory(In("wads"));
	dir.Folder("work");
	std::filesystem::current_path(In("work"));
	EXPECT_TRUE(AddFileToLoadList(list, "mymod", true, -1, &config));
	EXPECT_EQ(Listed(), std::vector<std::string>({wad}));
	// Unchecked, or with the case wrong in the search directory, it is not found.
	EXPECT_FALSE(AddFileToLoadList(list, "mymod", false, -1, &config));
	EXPECT_EQ(Printed, "");
	EXPECT_FALSE(AddFileToLoadList(list, "MYMOD.WAD", true, -1, &config));
	EXPECT_EQ(Printed, "Can't find 'MYMOD.WAD'\n");
}

TEST_F(FileSearch, FilesAreInsertedAtTheIndexOrAppended)
{
	const std::string a = dir.File("a.wad", Bytes("A"));
	const std::string b = dir.File("b.wad", Bytes("B"));
	const std::string c = dir.File("c.wad", Bytes("C"));
	ASSERT_TRUE(AddFileToLoadList(list, a.c_str(), true, -1, nullptr));
	ASSERT_TRUE(AddFileToLoadList(list, b.c_str(), true, -1, nullptr));
	ASSERT_TRUE(AddFileToLoadList(list, c.c_str(), true, 0, nullptr));
	EXPECT_EQ(Listed(), std::vector<std::string>({c, a, b}));
	// An index past the end appends rather than leaving empty places.
	ASSERT_TRUE(AddFileToLoadList(list, a.c_str(), true, 10, nullptr));
	EXPECT_EQ(Listed(), std::vector<std::string>({c, a, b, a}));
}

//==========================================================================
// Wildcards, sections and directories
//==========================================================================

TEST_F(FileSearch, WildcardsAddEveryMatchInAlphabeticalOrder)
{
	dir.File("mods/b.wad", Bytes("B"));
	dir.File("mods/a.wad", Bytes("A"));
	dir.File("mods/c.txt", Bytes("C"));
	dir.Folder("mods/d.wad");
	AddWildcardFiles(list, In("mods/*.wad").c_str(), ".wad", nullptr);
	EXPECT_EQ(Listed(), std::vector<std::string>({In("mods/a.wad"), In("mods/b.wad"), In("mods/d.wad")}));

	list.Clear();
	AddWildcardFiles(list, In("missing/*.wad").c_str(), ".wad", nullptr);
	AddWildcardFiles(list, In("mods/*.pk3").c_str(), ".wad", nullptr);
	AddWildcardFiles(list, nullptr, ".wad", nullptr);
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(Printed, "");

	// A name the search finds is added alone, extension supplied.
	AddWildcardFiles(list, In("mods/a").c_str(), ".wad", nullptr);
	EXPECT_EQ(Listed(), std::vector<std::string>({In("mods/a.wad")}));
}

TEST_F(FileSearch, SectionPathsKeepTheConfigurationPosition)
{
	const std::string a = dir.File("auto/a.wad", Bytes("A"));
	const std::string b = dir.File("search/b.wad", Bytes("B"));
	const std::string c = dir.File("auto/c.pk3", Bytes("C"));
	AddSearchDirectory(In("search"));
	setenv("TARVEX_FSTEST_AUTO", In("auto").c_str(), 1);
	config.SelectSection("Global.Autoload", true);
	config.SetValue("Path", "$TARVEX_FSTEST_AUTO/a.wad", true);
	config.SetValue("Other", In("auto/c.pk3").c_str(), true);
	config.SetValue("path", "b", true); // found through the search directories
	config.SetValue("Path", (In("auto") + "/*.pk3").c_str(), true);

	AddSectionPaths(list, "Global.Autoload", ".wad", &config);
	EXPECT_EQ(Listed(), std::vector<std::string>({a, b, c}));

	list.Clear();
	AddSectionPaths(list, "NoSuch.Autoload", ".wad", &config);
	AddSectionPaths(list, "Global.Autoload", ".wad", nullptr);
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(config.LookupSection("NoSuch.Autoload"), nullptr);
	unsetenv("TARVEX_FSTEST_AUTO");
}

TEST_F(FileSearch, DirectoryWadsAreTheWadFilesOfOneFolder)
{
	dir.File("wads/b.wad", Bytes("B"));
	dir.File("wads/a.wad", Bytes("A"));
	dir.File("wads/upper.WAD", Bytes("U"));
	dir.File("wads/readme.txt", Bytes("R"));
	dir.File("wads/sub/deep.wad", Bytes("D"));
	dir.Folder("wads/folder.wad");
	AddDirectoryWads(list, In("wads").c_str(), nullptr);
	EXPECT_EQ(Listed(), std::vector<std::string>({In("wads/a.wad"), In("wads/b.wad")}));
	AddDirectoryWads(list, In("none").c_str(), nullptr);
	EXPECT_EQ(list.Size(), 2u);
}
