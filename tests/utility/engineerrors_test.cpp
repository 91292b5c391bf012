// The engine's exceptions and throw functions: messages cut to 1023 characters, the fatal path's
// log line and its flags, and the immediate end of the process on a second fatal error. Every
// fatal error is raised in a death-test child (see fatalerror_check.h).
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "framework/utility/engineerrors.h"
#include "fatalerror_check.h"
#include "framework/utility/printf.h"

namespace
{
	// A file that cannot be opened reads as empty text, so a missing log shows up as a failed
	// comparison in the caller.
	std::string ReadFile(const char *path)
	{
		std::string text;
		if (FILE *f = fopen(path, "rb"))
		{
			char buf[4096];
			size_t n;
			while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
			{
				text.append(buf, n);
			}
			fclose(f);
		}
		return text;
	}

	struct TempFile
	{
		// mkstemp overwrites the six X characters in place, so the template has to be a writable
		// array.
		char Path[64] = "/tmp/tarvex_errors_XXXXXX";
		// Just the name is wanted: the descriptor is closed at once and the death-test child opens
		// the file again by path.
		TempFile() { close(mkstemp(Path)); }
		~TempFile() { unlink(Path); }
	};
} // namespace

TEST(EngineErrors, RecoverableErrorCarriesTheFormattedMessage)
{
	try
	{
		ThrowRecoverableError("Unknown map '%s' (%d)", "E1M10", 42);
		FAIL() << "did not throw";
	}
	catch (const CRecoverableError &err)
	{
		EXPECT_STREQ(err.what(), "Unknown map 'E1M10' (42)");
		// Both sides are char pointers, so this compares addresses: what() has to return the
		// Message buffer itself.
		EXPECT_EQ(err.what(), err.Message);
	}
	EXPECT_THROW(I_Error("%s", "x"), CRecoverableError);
	// Both kinds are engine errors and standard exceptions, and a recoverable one is not fatal.
	EXPECT_THROW(ThrowRecoverableError("x"), CEngineError);
	EXPECT_THROW(ThrowRecoverableError("x"), std::exception);
	try
	{
		ThrowRecoverableError("x");
	}
	catch (const CFatalError &)
	{
		FAIL() << "caught as fatal";
	}
	catch (const CRecoverableError &)
	{
	}
	// Fatal errors are raised in child processes, so their flags stay out of this process.
	EXPECT_FALSE(HasFatalError);
}

TEST(EngineErrors, MessagesKeepAtMost1023Characters)
{
	const std::string longtext(3000, 'q');
	try
	{
		ThrowRecoverableError("%s", longtext.c_str());
	}
	catch (const CEngineError &err)
	{
		EXPECT_EQ(std::string(err.what()), longtext.substr(0, 1023));
	}
	CFatalError direct(longtext.c_str());
	EXPECT_EQ(std::string(direct.what()), longtext.substr(0, 1023));
	// Exactly 1023 characters is the longest text that survives whole.
	CRecoverableError exact(longtext.substr(0, 1023).c_str());
	EXPECT_EQ(strlen(exact.what()), 1023u);
	EXPECT_STREQ(CEngineError().what(), "");
}

TEST(EngineErrorsDeathTest, FatalErrorSetsTheFlagsAndThrows)
{
	EXPECT_EXIT(
	    {
		    Logfile = nullptr;
		    try
		    {
			    // No log is open here, and the flags and the throw have to work without one.
			    ThrowFatalError("Bad %s: %d", "lump", 7);
		    }
		    catch (const CFatalError &err)
		    {
			    // Exit code 0 means flags and text are right, 1 that one of them is wrong, and 2
			    // that nothing was thrown.
			    _exit(HasFatalError && InFatalError && strcmp(err.what(), "Bad lump: 7") == 0 ? 0 : 1);
		    }
		    _exit(2);
	    },
	    testing::ExitedWithCode(0), "");
	EXPECT_FATAL_ERROR(I_FatalError("short %s", "name"), "short name");
}

TEST(EngineErrorsDeathTest, FatalErrorWritesTheCutMessageToTheLog)
{
	// The child leaves through _exit, which runs no destructors, so the file is still there for
	// the parent to read.
	TempFile log;
	const std::string longtext(1500, 'z');
	EXPECT_EXIT(
	    {
		    Logfile = fopen(log.Path, "w");
		    try
		    {
			    // _exit does not flush stdio buffers either, so the log text has to reach the file
			    // before the exception is caught.
			    ThrowFatalError("%s", longtext.c_str());
		    }
		    catch (const CFatalError &err)
		    {
			    _exit(strlen(err.what()) == 1023 ? 0 : 1);
		    }
		    _exit(2);
	    },
	    testing::ExitedWithCode(0), "");
	EXPECT_EQ(ReadFile(log.Path), "\n**** DIED WITH FATAL ERROR:\n" + longtext.substr(0, 1023) + "\n");
}

TEST(EngineErrorsDeathTest, SecondFatalErrorEndsTheProcessWithoutThrowing)
{
	TempFile log;
	EXPECT_EXIT(
	    {
		    Logfile = fopen(log.Path, "w");
		    try
		    {
			    ThrowFatalError("first");
		    }
		    catch (const CFatalError &)
		    {
		    }
		    try
		    {
			    // Codes 3 and 4 tell a second throw from a plain return. Neither is accepted, as
			    // the child has to die by SIGABRT.
			    ThrowFatalError("second");
		    }
		    catch (...)
		    {
			    _exit(3);
		    }
		    _exit(4);
	    },
	    testing::KilledBySignal(SIGABRT), "");
	// The second message leaves no trace in the log.
	EXPECT_EQ(ReadFile(log.Path), "\n**** DIED WITH FATAL ERROR:\nfirst\n");
}
