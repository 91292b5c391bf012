// The crash catcher (crashreport.h). The signal handler only fills a static record and forks a copy of
// the executable as the reporter, since nearly nothing is safe inside a handler (the fork itself is
// the bare system call: the library's fork takes the heap's and stdio's locks and runs other
// libraries' fork handlers, any of which the crashed thread may be holding); the reporter,
// a normal process, writes the log, attaches gdb for the backtrace, kills the crashed process
// and shows the log. Every helper program is started without a shell, its arguments passed as
// they are.
#include "framework/platform/crashreport.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "framework/platform/system.h"

namespace
{
	constexpr const char *HandleCrashArg = "--cc-handle-crash";

	// All static: the crashed stack may be unusable.
	FCrashRecord CrashRecord;
	char ExecutablePath[4096];
	FCrashInfoCallback CrashCallback = nullptr;
	// A handler's frame holds the full vector register state (several kilobytes with AVX-512) and the
	// engine's text is formatted with vsnprintf on top of it: 8 KB was barely enough, and running
	// past the end of a static stack overwrites whatever lies before it unnoticed.
	alignas(16) char AltStack[65536];

	void WriteAll(int fd, const void *data, size_t length)
	{
		const char *p = static_cast<const char *>(data);
		while (length > 0)
		{
			ssize_t n = write(fd, p, length);
			if (n < 0)
			{
				if (errno == EINTR) continue;
				return;
			}
			p += n;
			length -= size_t(n);
		}
	}

	void WriteText(const char *text)
	{
		WriteAll(STDERR_FILENO, text, strlen(text));
	}

	void CrashHandler(int signal, siginfo_t *info, void *)
	{
		// A setuid program must not start anything with the rights it dropped.
		if (getuid() == geteuid())
		{
			WriteText("\n\n*** Fatal Error ***\n");
			int fds[2];
			if (pipe(fds) != 0)
			{
				WriteText("!!! Failed to create pipe\n");
			}
			else
			{
				CrashRecord.Signal = signal;
				CrashRecord.ProcessId = int32_t(getpid());
				CrashRecord.HasSignalInfo = info != nullptr ? 1 : 0;
				if (info != nullptr)
				{
					memcpy(CrashRecord.SignalInfo, info,
					       sizeof(CrashRecord.SignalInfo) < sizeof(*info) ? sizeof(CrashRecord.SignalInfo)
					                                                      : sizeof(*info));
				}
				if (CrashCallback != nullptr)
				{
					CrashCallback(CrashRecord.Text, CrashRecord.Text + sizeof(CrashRecord.Text));
				}
				pid_t child = _Fork();
				if (child < 0)
				{
					WriteText("!!! Failed to fork debug process\n");
					close(fds[0]);
					close(fds[1]);
				}
				else if (child == 0)
				{
					dup2(fds[0], STDIN_FILENO);
					close(fds[0]);
					close(fds[1]);
					execl(ExecutablePath, ExecutablePath, HandleCrashArg, (char *)nullptr);
					WriteText("!!! Failed to exec debug process\n");
					// Not _exit: before every call of a function that never returns, the address
					// sanitizer's build reads the process's memory map, which allocates, and in a
					// child forked while the crashed thread held the allocator's lock that waits
					// forever (the orphan then held the test's output open). The system call ends
					// the child without it.
					syscall(SYS_exit_group, 1);
					__builtin_unreachable();
				}
				else
				{
					prctl(PR_SET_PTRACER, child, 0, 0, 0);
					WriteAll(fds[1], &CrashRecord, sizeof(CrashRecord));
					close(fds[0]);
					close(fds[1]);
					// Waits until the reporter has exited or been killed; a mere stop is waited out.
					for (;;)
					{
						int status = 0;
						if (waitpid(child, &status, 0) < 0)
						{
							if (errno == EINTR) continue;
							break;
						}
						if (WIFEXITED(status) || WIFSIGNALED(status)) break;
					}
				}
			}
		}
		// The handler was reset on delivery: this ends the process with the same signal.
		raise(signal);
	}

	// Starts the program with its output going to `outFd` (or inherited with -1) and waits for it.
	[[noreturn]] void RunReporter(const char *logFile)
	{
		FCrashRecord record;
		size_t got = 0;
		while (got < sizeof(record))
		{
			ssize_t n = read(STDIN_FILENO, reinterpret_cast<char *>(&record) + got, sizeof(record) - got);
			if (n < 0 && errno == EINTR) continue;
			if (n <= 0) break;
			got += size_t(n);
		}
		if (got != sizeof(record))
		{
			fprintf(stderr, "!!! Failed to retrieve info from crashed process\n");
			exit(1);
		}
		exit(CrashCatcher_Report(record, logFile, true));
	}
} // namespace

const char *CrashCatcher_Describe(int signal, bool hasInfo, int code)
{
	const char *name = "";
	switch (signal)
	{
	case SIGSEGV:
		name = "Segmentation fault";
		break;
	case SIGILL:
		name = "Illegal instruction";
		break;
	case SIGFPE:
		name = "FPU exception";
		break;
	case SIGBUS:
		name = "System BUS error";
		break;
	default:
		return name;
	}
	if (!hasInfo) return name;
	static const char *const segv[] = {"Address not mapped to object",
	                                   "Invalid permissions for mapped object"};
	static const char *const ill[] = {"Illegal opcode",    "Illegal operand",     "Illegal addressing mode",
	                                  "Illegal trap",      "Privileged opcode",   "Privileged register",
	                                  "Coprocessor error", "Internal stack error"};
	static const char *const fpe[] = {"Integer divide by zero",           "Integer overflow",
	                                  "Floating point divide by zero",    "Floating point overflow",
	                                  "Floating point underflow",         "Floating point inexact result",
	                                  "Floating point invalid operation", "Subscript out of range"};
	static const char *const bus[] = {"Invalid address alignment", "Non-existent physical address",
	                                  "Object specific hardware error"};
	auto pick = [&](const char *const *table, int count)
	{ return code >= 1 && code <= count ? table[code - 1] : name; };
	switch (signal)
	{
	case SIGSEGV:
		return pick(segv, 2);
	case SIGILL:
		return pick(ill, 8);
	case SIGFPE:
		return pick(fpe, 8);
	default:
		return pick(bus, 3);
	}
}

const char *CrashCatcher_DebuggerCommands(int pid, char *buffer, size_t size)
{
	snprintf(buffer, size,
	         "attach %d\n"
	         "shell echo \"\"\n"
	         "shell echo \"* Loaded Libraries\"\n"
	         "info sharedlibrary\n"
	         "shell echo \"\"\n"
	         "shell echo \"* Threads\"\n"
	         "info threads\n"
	         "shell echo \"\"\n"
	         "shell echo \"* FPU Status\"\n"
	         "info float\n"
	         "shell echo \"\"\n"
	         "shell echo \"* Registers\"\n"
	         "info registers\n"
	         "shell echo \"\"\n"
	         "shell echo \"* Backtrace\"\n"
	         "thread apply all backtrace full\n"
	         "detach\n"
	         "quit\n",
	         pid);
	return buffer;
}

int CrashCatcher_Report(const FCrashRecord &recordIn, const char *logFile, bool showDialog)
{
	FCrashRecord record = recordIn;
	record.Text[sizeof(record.Text) - 1] = 0;
	int code = 0;
	void *address = nullptr;
	if (record.HasSignalInfo)
	{
		memcpy(&code, record.SignalInfo + 8, sizeof(code));
		memcpy(&address, record.SignalInfo + 16, sizeof(address));
	}
	const char *description = CrashCatcher_Describe(record.Signal, record.HasSignalInfo != 0, code);

	fprintf(stderr, "%s (signal %i)\n", description, record.Signal);
	if (record.HasSignalInfo) fprintf(stderr, "Address: %p\n", address);
	fputc('\n', stderr);
	if (logFile == nullptr)
	{
		return 0;
	}

	FILE *log = fopen(logFile, "w");
	if (log == nullptr)
	{
		fprintf(stderr, "!!! Could not create %s following signal\n", logFile);
		return 1;
	}
	fprintf(stderr, "Generating %s and killing process %d, please wait... ", logFile, record.ProcessId);
	fprintf(log, "*** Fatal Error ***\n%s (signal %i)\n", description, record.Signal);
	if (record.HasSignalInfo) fprintf(log, "Address: %p\n", address);
	fputc('\n', log);
	fflush(log);

	// The system line, as "uname -a" reports it.
	fputs("System: ", log);
	fflush(log);
	const char *uname[] = {"uname", "-a", nullptr};
	if (I_RunProgram(uname, fileno(log)) < 0) fputc('\n', log);
	fputc('\n', log);
	fflush(log);
	fputs(record.Text, log);
	fputc('\n', log);
	fflush(log);

	if (record.ProcessId > 0)
	{
		char name[] = "gdb-respfile-XXXXXX";
		int fd = mkstemp(name);
		if (fd < 0)
		{
			fputs("!!! Could not create gdb command file\n", log);
		}
		else
		{
			char commands[1024];
			CrashCatcher_DebuggerCommands(record.ProcessId, commands, sizeof(commands));
			if (write(fd, commands, strlen(commands)) < 0)
			{
				fputs("!!! Could not create gdb command file\n", log);
			}
			close(fd);
			char option[128];
			snprintf(option, sizeof(option), "--command=%s", name);
			fprintf(log, "Executing: gdb --quiet --batch %s\n", option);
			fflush(log);
			const char *gdb[] = {"gdb", "--quiet", "--batch", option, nullptr};
			I_RunProgram(gdb, fileno(log));
			unlink(name);
		}
		fflush(log);
		kill(pid_t(record.ProcessId), SIGKILL);
	}
	fclose(log);

	if (showDialog)
	{
		if (I_ProgramExists("kdialog"))
		{
			const char *argv[] = {"kdialog", "--title", "Very Fatal Error", "--textbox", logFile, "800",
			                      "600",     nullptr};
			I_RunProgram(argv, -1);
		}
		else if (I_ProgramExists("gxmessage"))
		{
			const char *argv[] = {"gxmessage",        "-buttons", "Okay:0", "-geometry", "800x600", "-title",
			                      "Very Fatal Error", "-center",  "-file",  logFile,     nullptr};
			I_RunProgram(argv, -1);
		}
		else
		{
			const char *argv[] = {"xmessage", "-buttons", "Okay:0", "-center", "-file", logFile, nullptr};
			I_RunProgram(argv, -1);
		}
	}
	return 0;
}

int CrashCatcher_Install(int argc, char **argv, int *signals, unsigned count, const char *logFile,
                         FCrashInfoCallback callback)
{
	if (argc == 2 && strcmp(argv[1], HandleCrashArg) == 0)
	{
		RunReporter(logFile);
	}

	CrashCallback = callback;
	if (argv[0][0] == '/')
	{
		snprintf(ExecutablePath, sizeof(ExecutablePath), "%s", argv[0]);
	}
	else
	{
		char cwd[4096];
		if (getcwd(cwd, sizeof(cwd)) == nullptr) cwd[0] = 0;
		int length = snprintf(ExecutablePath, sizeof(ExecutablePath), "%s/%s", cwd, argv[0]);
		if (length < 0 || size_t(length) >= sizeof(ExecutablePath))
		{
			// Too long to start again by that path: the name as given is the last resort.
			snprintf(ExecutablePath, sizeof(ExecutablePath), "%s", argv[0]);
		}
	}

	stack_t stack = {};
	stack.ss_sp = AltStack;
	stack.ss_size = sizeof(AltStack);
	sigaltstack(&stack, nullptr);

	int result = 0;
	for (unsigned i = 0; i < count; i++)
	{
		int sig = signals[i];
		bool accepted = sig == SIGILL || sig == SIGBUS || sig == SIGFPE || sig == SIGSEGV;
		struct sigaction action = {};
		action.sa_sigaction = CrashHandler;
		action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND | SA_NODEFER;
		sigemptyset(&action.sa_mask);
		if (!accepted || sigaction(sig, &action, nullptr) != 0)
		{
			signals[i] = 0;
			result = -1;
		}
	}
	return result;
}
