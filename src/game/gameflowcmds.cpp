// The main unit's console commands: ending the game, restarting the engine with other files,
// listing and showing lumps, and the HUD switch.
#include <cstring>

#include "c_dispatch.h"
#include "filesystem.h"
#include "gameflow.h"
#include "player.h"
#include "printf.h"
#include "programargs.h"

bool restart_requested = false;
bool hud_hidden = false;

void D_ToggleHud()
{
	hud_hidden = !hud_hidden;
}

CCMD(endgame)
{
	if (netgame) return;
	gameaction = GameAction_FullConsole;
	page_sequence = -1;
}

// Starts the engine over; the arguments name what the next pass loads instead.
UNSAFE_CCMD(debug_restart)
{
	for (const char *option : {"-iwad", "-deh", "-bex", "-playdemo", "-file", "-altdeath", "-deathmatch",
	                           "-skill", "-savedir", "-xlat", "-oldsprites"})
	{
		ProgramArgs.RemoveOption(option);
	}
	for (int i = 1; i < argv.argc(); i++)
		ProgramArgs.AppendArg(FString(argv[i]));
	restart_requested = true;
}

CCMD(fs_dir)
{
	const int count = int(fileSystem.NumEntries);
	for (int lump = 0; lump < count; lump++)
	{
		const char *full = fileSystem.GetLumpFullName(lump, false);
		const char *shortname = fileSystem.GetShortName(lump);
		const int found = fileSystem.CheckNumForFullName(full);
		const int file = fileSystem.GetLumpFileIndex(lump);
		const char *filename = fileSystem.GetResourceFileName(file);
		const bool hidden = *shortname == 0 && *full == 0;
		PrintfEx(PRINT_DEFAULT | 1024, "%s%-64s %-15s (%5d) %10d %s %s\n", found == lump ? "\x1cG" : "\x1cL",
		         full, shortname, fileSystem.GetLumpResourceId(lump), fileSystem.GetLumpLength(lump),
		         filename != nullptr ? filename : "", hidden ? "(h)" : "");
	}
}

CCMD(type)
{
	if (argv.argc() < 2) return;
	const int lump = fileSystem.CheckNumForFullName(argv[1]);
	if (lump < 0) return;
	FileData data = fileSystem.ReadFile(lump);
	Printf("%.*s\n", int(data.size()), static_cast<const char *>(data.data()));
}

CCMD(togglehud)
{
	D_ToggleHud();
}
