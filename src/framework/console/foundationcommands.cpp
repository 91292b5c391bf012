// The console faces of the foundation's services: "rngseed" (random.h), "stat", "getdate" and
// "setdate" (stats.h). Their bodies live with the services; these only hand them the arguments.
#include "framework/console/dispatch.h"
#include "framework/utility/random.h"
#include "framework/utility/stats.h"
#include "framework/utility/dynarray.h"

namespace
{
	TDynArray<const char *> Arguments(FCommandLine &argv)
	{
		TDynArray<const char *> args;
		for (int i = 0; i < argv.argc(); i++)
			args.Push(argv[i]);
		return args;
	}
} // namespace

CCMD(rngseed)
{
	const TDynArray<const char *> args = Arguments(argv);
	RngSeedCommand(int(args.Size()), args.Array);
}

CCMD(stat)
{
	const TDynArray<const char *> args = Arguments(argv);
	StatCommand(int(args.Size()), args.Array);
}

CCMD(getdate)
{
	GetDateCommand();
}

// Changes what scripts see as the date, so game data may not run it.
UNSAFE_CCMD(setdate)
{
	const TDynArray<const char *> args = Arguments(argv);
	SetDateCommand(int(args.Size()), args.Array);
}
