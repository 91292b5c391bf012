// The user folders under a temporary HOME: first-run creation, the move of an old folder, and
// the fatal errors when something other than a folder stands in the way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <cstddef>
#include <iterator>

#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/userpaths.h"

namespace
{

// Fatal errors set process-wide flags that are never cleared: raise them in a death-test child.
#define EXPECT_FATAL_MESSAGE(statement, message)                                                             \
	EXPECT_EXIT(                                                                                             \
	    {                                                                                                    \
		    try                                                                                              \
		    {                                                                                                \
			    statement;                                                                                   \
		    }                                                                                                \
		    catch (const CFatalError &fatal_)                                                                \
		    {                                                                                                \
			    fprintf(stderr, "fatal error: [%s]\n", fatal_.what());                                       \
			    _exit(std::string(fatal_.what()) == (message) ? 0 : 1);                                      \
		    }                                                                                                \
		    _exit(2);                                                                                        \
	    },                                                                                                   \
	    testing::ExitedWithCode(0), "")

	// Each test arranges files and folders under a temporary HOME, calls the path functions and
	// checks both the returned names and what now exists on disk. Mode condenses the disk check
	// into one number, with negative values for "nothing there" and "not a folder". Cases that end
	// in a fatal error, or that need renames to fail, run in a child process that reports through
	// its exit status, so their lasting effects do not reach the other tests.
	class UserPathsTest : public testing::Test
	{
	protected:
		void SetUp() override
		{
			const char *old = getenv("HOME");
			hadHome = old != nullptr;
			if (hadHome) savedHome = old;
			char pattern[] = "/tmp/tarvex-home-XXXXXX";
			ASSERT_NE(mkdtemp(pattern), nullptr);
			home = pattern;
			setenv("HOME", home.c_str(), 1);
		}

		void TearDown() override
		{
			std::error_code error;
			// Gives the owner full access again, since a folder without write or search permission
			// would keep remove_all from emptying it. The result is ignored because many tests
			// leave no .config.
			chmod((home + "/.config").c_str(), 0700);
			std::filesystem::remove_all(home, error);
			if (hadHome)
				setenv("HOME", savedHome.c_str(), 1);
			else
				unsetenv("HOME");
		}

		// Returns the permission bits of a folder, -1 if the path cannot be examined and -2 if it
		// is something other than a folder. A test for a value of at least 0 therefore means "is a
		// folder, whatever its permissions".
		static int Mode(const std::string &path)
		{
			struct stat info;
			if (stat(path.c_str(), &info) != 0) return -1;
			return S_ISDIR(info.st_mode) ? int(info.st_mode & 0777) : -2;
		}

		// The parent folder must already exist, because fopen does not create it. A failed
		// assertion leaves only this helper, not the calling test.
		static void WriteFile(const std::string &path, const char *text)
		{
			FILE *f = fopen(path.c_str(), "w");
			ASSERT_NE(f, nullptr) << path;
			fputs(text, f);
			fclose(f);
		}

		std::string home;
		std::string savedHome;
		bool hadHome = false;
	};

	TEST_F(UserPathsTest, FirstRunCreatesPrivateFoldersAndNamesTheConfigFile)
	{
		FString config = M_GetConfigPath();
		EXPECT_EQ(std::string(config.GetText()), home + "/.config/tarvex/tarvex.ini");
		EXPECT_EQ(Mode(home + "/.config"), 0700);
		EXPECT_EQ(Mode(home + "/.config/tarvex"), 0700);
		// A second call finds the folder and changes nothing.
		EXPECT_EQ(std::string(M_GetAutoexecPath().GetText()), home + "/.config/tarvex/autoexec.cfg");
	}

	TEST_F(UserPathsTest, ExistingConfigFolderIsKeptAndAnOldFolderMoved)
	{
		// Mode 0755 differs on purpose from the 0700 of a newly made folder, so the check below
		// shows that an existing .config keeps its permissions.
		ASSERT_EQ(mkdir((home + "/.config").c_str(), 0755), 0);
		ASSERT_EQ(mkdir((home + "/.tarvex").c_str(), 0755), 0);
		WriteFile(home + "/.tarvex/tarvex.ini", "[GlobalSettings]\n");

		FString config = M_GetConfigPath();
		EXPECT_EQ(std::string(config.GetText()), home + "/.config/tarvex/tarvex.ini");
		EXPECT_EQ(Mode(home + "/.config"), 0755);
		EXPECT_EQ(Mode(home + "/.tarvex"), -1);
		// The file was written in the old folder, so finding it at the new path shows that the
		// contents moved along.
		EXPECT_EQ(access(config.GetText(), R_OK), 0);
	}

	TEST_F(UserPathsTest, PlainFileNamedLikeTheOldFolderIsNotMovedIntoPlace)
	{
		WriteFile(home + "/.tarvex", "not a folder");
		// The returned name is not needed; the call is made for its side effect of preparing the
		// config folder.
		M_GetUserConfigPath("x");
		EXPECT_EQ(Mode(home + "/.config/tarvex"), 0700);
		// -2 means that the plain file is still there: it was neither moved nor deleted.
		EXPECT_EQ(Mode(home + "/.tarvex"), -2);
	}

	TEST_F(UserPathsTest, PlainFileInPlaceOfAFolderIsFatal)
	{
		ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
		WriteFile(home + "/.config/tarvex", "");
		// The parent is a proper folder here, so the error comes from the last level and names the
		// full path with a closing slash.
		EXPECT_FATAL_MESSAGE(M_GetConfigPath(), home + "/.config/tarvex/ must be a directory");
	}

	TEST_F(UserPathsTest, PlainFileInPlaceOfDotConfigIsFatal)
	{
		WriteFile(home + "/.config", "");
		// One level higher the message contains the literal text $HOME, not the temporary path.
		EXPECT_FATAL_MESSAGE(M_GetConfigPath(), "$HOME/.config must be a directory");
	}

	TEST_F(UserPathsTest, UncreatableDotConfigIsFatalWithTheSystemText)
	{
		// A HOME that does not exist cannot receive .config.
		setenv("HOME", (home + "/missing").c_str(), 1);
		// The parent of .config does not exist, so creation fails with ENOENT and the message ends
		// with the system's text for it. HOME itself is not created on the way.
		EXPECT_FATAL_MESSAGE(M_GetConfigPath(),
		                     std::string("Failed to create $HOME/.config directory:\n") + strerror(ENOENT));
	}

	// Makes every rename of this process fail with EXDEV, as a move onto another file system
	// does (a ~/.config that links to another disk): a failure that binds the superuser too, whom
	// folder permissions do not stop.
	bool FailEveryRename()
	{
		// Loads the architecture first, because system call numbers mean something only for one
		// architecture; any other is let through. Then the call number is compared. A match jumps
		// over the remaining comparisons and the allow line to the final EXDEV line: 3
		// instructions from rename, 2 from renameat, 1 from renameat2. Adding or removing a
		// comparison means recounting these jumps.
		sock_filter filter[] = {
		    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
		    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
		    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
		    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rename, 3, 0),
		    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat, 2, 0),
		    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_renameat2, 1, 0),
		    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
		    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EXDEV),
		};
		sock_fprog program = {static_cast<unsigned short>(std::size(filter)), filter};
		// The order matters: without privileges the kernel accepts a filter only after
		// no-new-privileges is set. Neither setting can be undone, so call this only in a process
		// that is about to exit.
		return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
		       prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
	}

	// The child's exit status tells the outcomes apart: 3 if the filter could not be installed, 2
	// if no error was thrown, 1 if the message or the folders are wrong, and 0 on success. Success
	// requires that the old folder is still in place and no new one was made, so a failed move
	// loses nothing.
	TEST_F(UserPathsTest, FailedMoveOfTheOldFolderIsRecoverable)
	{
		ASSERT_EQ(mkdir((home + "/.config").c_str(), 0700), 0);
		ASSERT_EQ(mkdir((home + "/.tarvex").c_str(), 0700), 0);
		const std::string expected = "Failed to move old tarvex directory (" + home +
		                             "/.tarvex/) to new location (" + home + "/.config/tarvex/).";
		// The renames fail in a child process only, which reports through its exit status.
		EXPECT_EXIT(
		    {
			    if (!FailEveryRename()) _exit(3);
			    try
			    {
				    M_GetConfigPath();
				    _exit(2);
			    }
			    catch (const CRecoverableError &error)
			    {
				    fprintf(stderr, "error: [%s]\n", error.what());
				    _exit(std::string(error.what()) == expected && Mode(home + "/.tarvex") == 0700 &&
				                  Mode(home + "/.config/tarvex") == -1
				              ? 0
				              : 1);
			    }
		    },
		    testing::ExitedWithCode(0), "");
	}

	TEST_F(UserPathsTest, FolderNames)
	{
		struct Case
		{
			// The four functions share one signature without arguments, so a single loop can call
			// them through a pointer.
			FString (*get)();
			const char *tail;
		};
		// Each of these names ends in a slash, so a file name can be appended directly; the app
		// data and cache paths tested below have none.
		const Case cases[] = {
		    {M_GetScreenshotsPath, "/.config/tarvex/screenshots/"},
		    {M_GetSavegamesPath, "/.config/tarvex/savegames/"},
		    {M_GetDocumentsPath, "/.config/tarvex/"},
		    {M_GetDemoPath, "/.config/tarvex/demo/"},
		};
		for (const Case &c : cases)
		{
			EXPECT_EQ(std::string(c.get().GetText()), home + c.tail);
		}
		// These name folders without making them.
		EXPECT_EQ(Mode(home + "/.config"), -1);
	}

	TEST_F(UserPathsTest, AppDataAndCacheAreMadeOnlyWhenAsked)
	{
		EXPECT_EQ(std::string(M_GetAppDataPath(false).GetText()), home + "/.config/tarvex");
		// The cache lies under a different folder from the other paths, so making one does not
		// make the other and both are checked.
		EXPECT_EQ(std::string(M_GetCachePath(false).GetText()), home + "/.config/korva/cache");
		EXPECT_EQ(Mode(home + "/.config"), -1);
		M_GetAppDataPath(true);
		M_GetCachePath(true);
		// Accepts any permissions but still requires a folder, because Mode answers negatively for
		// everything else.
		EXPECT_GE(Mode(home + "/.config/tarvex"), 0);
		EXPECT_GE(Mode(home + "/.config/korva/cache"), 0);
	}

	TEST_F(UserPathsTest, NormalizedPath)
	{
		ASSERT_EQ(mkdir((home + "/a").c_str(), 0700), 0);
		// Going into "a", back out and in again, with a "." and a closing slash, reduces to the
		// plain path without the slash.
		EXPECT_EQ(std::string(M_GetNormalizedPath((home + "/a/../a/./").c_str()).GetText()), home + "/a");
		// A path that does not exist gives an empty string, so callers must check for that before
		// using the result.
		EXPECT_TRUE(M_GetNormalizedPath((home + "/nothing").c_str()).IsEmpty());
	}

} // namespace
