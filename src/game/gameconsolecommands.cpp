// The console commands that change the running game. They do not act at once: each queues a net
// command for the tic being built, so that every node of a network game and every demo replays
// the change in the same tic (netcommands.cpp runs it).
#include <cstdint>
#include <cstdlib>

#include "framework/console/dispatch.h"
#include "simulation/records/linespecialnames.h"
#include "game/netcommands.h"
#include "framework/utility/printf.h"
#include "game/cheatgate.h"

// special name-or-number [arg1 .. arg5]: runs a line special with the console player's body as
// its activator and no line.
CCMD(special)
{
	if (argv.argc() < 2 || argv.argc() > 7)
	{
		Printf("Usage: special <special-name> [arg1] [arg2] [arg3] [arg4] [arg5]\n");
		return;
	}
	const char *word = argv[1];
	const int argCount = argv.argc() - 2;
	int special;
	if (*word < '0' || *word > '9')
	{
		int minArgs = 0, maxArgs = 0;
		special = FindLineSpecialByName(word, &minArgs, &maxArgs);
		if (special == 0 || minArgs < 0)
		{
			Printf("Unknown special\n");
			return;
		}
		if (argCount < minArgs)
		{
			Printf("%s needs at least %d argument%s\n", word, minArgs, minArgs == 1 ? "" : "s");
			return;
		}
	}
	else
	{
		// strtol saturates, so a number too long for an int is still "too big" and never wraps.
		const long number = strtol(word, nullptr, 10);
		if (number >= 256)
		{
			Printf("Bad special number\n");
			return;
		}
		special = int(number);
	}
	// The player's own refusal of cheats (cl_blockcheats) is asked here, where the special is
	// asked for; every node asks the game's rules again when it runs.
	if (C_CheatsBlocked(true, false)) return;
	Net_WriteInt8(NetRunSpecial);
	Net_WriteInt16(special);
	Net_WriteInt8(argCount);
	for (int i = 0; i < argCount; i++)
		Net_WriteInt32(int32_t(strtol(argv[i + 2], nullptr, 10)));
}
