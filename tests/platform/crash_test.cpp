// The crash catcher's pieces: signal descriptions, the debugger's command file, installation of
// the handlers, a crash in a thread holding a lock, and the log the reporter writes from a crash
// record. The whole path, a real signal ending in a log, is run against the tarvex program in
// tests/main.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <fcntl.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/platform/crashreport.h"

TEST(CrashCatcher, SignalsAreDescribedByTheirCode)
{
	struct Case
	{
		int Signal;
		bool Info;
		int Code;
		const char *Text;
	};
	const Case cases[] = {
	    {SIGSEGV, true, 1, "Address not mapped to object"},
	    {SIGSEGV, true, 2, "Invalid permissions for mapped object"},
	    {SIGSEGV, true, 3, "Segmentation fault"},
	    {SIGSEGV, false, 1, "Segmentation fault"},
	    {SIGILL, true, 1, "Illegal opcode"},
	    {SIGILL, true, 8, "Internal stack error"},
	    {SIGILL, true, 9, "Illegal instruction"},
	    {SIGFPE, true, 1, "Integer divide by zero"},
	    {SIGFPE, true, 8, "Subscript out of range"},
	    {SIGFPE, true, 0, "FPU exception"},
	    {SIGBUS, true, 3, "Object specific hardware error"},
	    {SIGBUS, false, 0, "System BUS error"},
	    {SIGTERM, true, 1, ""},
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(CrashCatcher_Describe(c.Signal, c.Info, c.Code), c.Text) << c.Signal << " " << c.Code;
	}
}

TEST(CrashCatcher, DebuggerCommandFileAttachesAndDetaches)
{
	char buffer[1024];
	std::string text = CrashCatcher_DebuggerCommands(4321, buffer, sizeof(buffer));
	EXPECT_EQ(text.rfind(
	              "attach 4321\nshell echo \"\"\nshell echo \"* Loaded Libraries\"\ninfo sharedlibrary\n", 0),
	          0u);
	EXPECT_NE(text.find("thread apply all backtrace full\ndetach\nquit\n"), std::string::npos);
	EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 18);
}

TEST(CrashCatcher, OnlyTheFourCrashSignalsAreInstalled)
{
	struct sigaction old[4];
	const int crash[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS};
	for (int i = 0; i < 4; i++)
		sigaction(crash[i], nullptr, &old[i]);

	int signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS, SIGPIPE};
	char name[] = "test_platform";
	char *argv[] = {name, nullptr};
	EXPECT_EQ(CrashCatcher_Install(1, argv, signals, 5, "unused.log", nullptr), -1);
	EXPECT_EQ(signals[4], 0);
	for (int i = 0; i < 4; i++)
	{
		EXPECT_EQ(signals[i], crash[i]);
		struct sigaction now;
		sigaction(crash[i], nullptr, &now);
		EXPECT_TRUE(now.sa_flags & SA_SIGINFO);
		EXPECT_TRUE(now.sa_flags & SA_ONSTACK);
		EXPECT_TRUE(now.sa_flags & SA_RESETHAND);
	}
	// Not this test program's business to report its own crashes.
	for (int i = 0; i < 4; i++)
		sigaction(crash[i], &old[i], nullptr);
	stack_t none = {};
	none.ss_flags = SS_DISABLE;
	sigaltstack(&none, nullptr);
}

TEST(CrashCatcher, TheReportCarriesTheSignalTheSystemAndTheEnginesText)
{
	auto dir = std::filesystem::temp_directory_path() / ("tarvex_crash_report_" + std::to_string(getpid()));
	std::filesystem::create_directories(dir);
	std::string log = (dir / "crash.log").string();

	FCrashRecord record = {};
	record.Signal = SIGSEGV;
	record.ProcessId = 0; // no process to attach to or kill
	record.HasSignalInfo = 1;
	int code = 1;
	void *address = reinterpret_cast<void *>(0x10);
	memcpy(record.SignalInfo + 8, &code, sizeof(code));
	memcpy(record.SignalInfo + 16, &address, sizeof(address));
	memset(record.Text, 'y', sizeof(record.Text)); // unterminated: the reporter terminates it
	memcpy(record.Text, "Engine text", 11);
	record.Text[11] = '\n';

	EXPECT_EQ(CrashCatcher_Report(record, log.c_str(), false), 0);
	std::ifstream in(log);
	std::stringstream s;
	s << in.rdbuf();
	std::string text = s.str();
	EXPECT_EQ(
	    text.rfind("*** Fatal Error ***\nAddress not mapped to object (signal 11)\nAddress: 0x10\n\nSystem: ",
	               0),
	    0u)
	    << text;
	EXPECT_NE(text.find("\nEngine text\n"), std::string::npos) << text.substr(0, 300);
	EXPECT_EQ(text.find("gdb"), std::string::npos);
	EXPECT_LT(text.size(), 4096u + 400u);

	// A log that cannot be created ends the reporter with status 1.
	EXPECT_EQ(CrashCatcher_Report(record, (dir / "no/such/dir/crash.log").string().c_str(), false), 1);
	std::filesystem::remove_all(dir);
}

namespace
{
	pthread_mutex_t ForkHandlerLock = PTHREAD_MUTEX_INITIALIZER;
	void TakeForkHandlerLock()
	{
		pthread_mutex_lock(&ForkHandlerLock);
	}

	pthread_t CrashingThread;
	void *SendTheCrash(void *)
	{
		usleep(20000);
		pthread_kill(CrashingThread, SIGSEGV);
		return nullptr;
	}

	// Crashes a copy of this program in a thread that holds a lock a fork may take (the heap's, or
	// one a fork handler takes) and says how the copy ended: "segv" when the crash ended it, "hang"
	// when it was still there after 10 s. The reporter cannot be started (no such program), which
	// the handler must outlive.
	std::string CrashHoldingALock(bool heap)
	{
		pid_t pid = fork();
		if (pid == 0)
		{
			int signals[] = {SIGSEGV};
			char name[] = "/nonexistent/tarvex-reporter";
			char *argv[] = {name, nullptr};
			CrashCatcher_Install(1, argv, signals, 1, "unused.log", nullptr);
			// Silences "Failed to exec debug process".
			if (int null = open("/dev/null", O_WRONLY); null >= 0) dup2(null, STDERR_FILENO);
			if (!heap)
			{
				// A library's fork handler wants a lock the crashed thread holds.
				pthread_atfork(TakeForkHandlerLock, nullptr, nullptr);
				pthread_mutex_lock(&ForkHandlerLock);
				raise(SIGSEGV);
				_exit(3);
			}
			// Blocks too large for the per-thread cache are taken and given back under the heap's
			// lock, where the crash finds this thread nearly every time.
			CrashingThread = pthread_self();
			pthread_t sender;
			pthread_create(&sender, nullptr, SendTheCrash, nullptr);
			for (;;)
			{
				void *volatile block = malloc(5000);
				free(block);
			}
		}
		if (pid < 0) return "no fork";
		for (int i = 0; i < 1000; i++)
		{
			int status = 0;
			if (waitpid(pid, &status, WNOHANG) == pid)
				return WIFSIGNALED(status) && WTERMSIG(status) == SIGSEGV ? "segv" : "other";
			usleep(10000);
		}
		kill(pid, SIGKILL);
		waitpid(pid, nullptr, 0);
		return "hang";
	}
} // namespace

// The handler's fork must not wait for a lock the crashed thread holds: the heap's, or one a
// library's fork handler takes; the crash ends the process even when the reporter cannot start.
TEST(CrashCatcher, ACrashHoldingAForkLockStillEndsTheProcess)
{
	EXPECT_EQ(CrashHoldingALock(false), "segv");
	for (int i = 0; i < 10; i++)
		EXPECT_EQ(CrashHoldingALock(true), "segv") << "crash " << i << " in the heap";
}
