// Program entry of the tarvex executable, above every library: what must exist before the engine
// runs (the crash catcher, the banner, the real user id, the "C" locale, SDL without any
// subsystem, the descriptor limit, the argument list, the program directory and the joysticks),
// then the engine itself, and SDL's shutdown after it.
#include <SDL.h>
#include <clocale>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>
#include <unistd.h>

#include "game/enginemain.h"
#include "framework/utility/fstring.h"
#include "framework/platform/crashreport.h"
#include "framework/platform/joystick.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/services/gamesessionservice.h"
#include "framework/utility/version.h"

// Runs inside the signal handler: the game's own crash text, empty before the game is installed.
static long WriteCrashInfo(char *textStart, char *textEnd)
{
	if (textEnd - textStart > 2)
	{
		GameSessionService->WriteCrashInfo(textStart, size_t(textEnd - textStart), "\n");
		return long(strlen(textStart));
	}
	return 0;
}

int main(int argc, char **argv)
{
	int signals[] = {SIGSEGV, SIGILL, SIGFPE, SIGBUS};
	CrashCatcher_Install(argc, argv, signals, 4, "tarvex-crash.log", WriteCrashInfo);

	// The second field is empty in a build without one; an empty field between dashes reads as a
	// fault.
	const char *extra = GetVersionExtraString();
	if (*extra != 0)
		printf("Tarvex %s - %s - SDL version\nCompiled on %s\n", GetVersionString(), extra, __DATE__);
	else
		printf("Tarvex %s - SDL version\nCompiled on %s\n", GetVersionString(), __DATE__);

	// Give up any elevated effective user id before touching user files.
	if (seteuid(getuid()) != 0)
	{
		perror("seteuid");
	}
	// Number formatting and parsing must never use a decimal comma.
	setenv("LC_NUMERIC", "C", 1);
	setlocale(LC_ALL, "C");

	// SDL's own SIGINT and SIGTERM handlers would turn those signals into a quit event that only
	// a running event pump ever reads; the process keeps the system's handling of them.
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	if (SDL_Init(0) < 0)
	{
		fprintf(stderr, "Could not initialize SDL:\n%s\n", SDL_GetError());
		return -1;
	}
	printf("\n");

	// Every mounted file keeps its descriptor open, and the usual soft limit of 1024 ends a
	// long load list far below what the system allows this process.
	struct rlimit files;
	if (getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max)
	{
		files.rlim_cur = files.rlim_max;
		setrlimit(RLIMIT_NOFILE, &files);
	}

	ProgramArgs.SetArgs(argc, argv);

	char resolved[PATH_MAX];
	FString exe = realpath(argv[0], resolved) ? FString(resolved) : FString(argv[0]);
	long slash = exe.LastIndexOf('/');
	ProgramDir = slash >= 0 ? exe.Left(slash + 1) : FString("./");

	I_StartJoystickLayer();
	const int result = D_EngineMain();
	SDL_Quit();
	return result;
}
