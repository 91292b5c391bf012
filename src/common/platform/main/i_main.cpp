// Program entry of the tarvex executable: what must exist before the engine runs (the banner,
// the "C" locale, the argument list and the program directory), then the engine itself.
#include <clocale>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "d_main.h"
#include "fstring.h"
#include "paths.h"
#include "programargs.h"
#include "version.h"

int main(int argc, char **argv)
{
	printf("Tarvex %s - %s - SDL version\nCompiled on %s\n", GetVersionString(), GetVersionExtraString(),
		__DATE__);

	// Give up any elevated effective user id before touching user files.
	if (seteuid(getuid()) != 0)
	{
		perror("seteuid");
	}
	// Number formatting and parsing must never use a decimal comma.
	setenv("LC_NUMERIC", "C", 1);
	setlocale(LC_ALL, "C");
	printf("\n");

	ProgramArgs.SetArgs(argc, argv);

	char resolved[PATH_MAX];
	FString exe = realpath(argv[0], resolved) ? FString(resolved) : FString(argv[0]);
	long slash = exe.LastIndexOf('/');
	progdir = slash >= 0 ? exe.Left(slash + 1) : FString("./");

	return D_EngineMain();
}
