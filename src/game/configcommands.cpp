// Life of the run's configuration object (ActiveConfig) and the console commands that save and
// locate the configuration file. gameconfigfile.cpp decides what goes into the file.
#include "game/configcommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "framework/console/dispatch.h"
#include "game/gameconfigfile.h"
#include "framework/platform/joystick.h"
#include "framework/platform/system.h"
#include "framework/utility/userpaths.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamesessionservice.h"

FGameConfigFile *ActiveConfig = nullptr;

void M_LoadDefaults()
{
	// A restart keeps the object it has; a second one would lose unsaved changes.
	if (ActiveConfig != nullptr) return;
	ActiveConfig = new FGameConfigFile;
	ActiveConfig->DoGlobalSetup();
}

bool M_StoreDefaults(const char *path)
{
	if (ActiveConfig == nullptr) return true;

	FString oldPath;
	if (path != nullptr)
	{
		oldPath = ActiveConfig->GetPathName();
		ActiveConfig->SetPath(path);
	}

	// The joysticks' settings are read back from the configuration whenever their menu is
	// rebuilt (a restart rebuilds it): what the menu changed must be in it first.
	I_StoreJoystickSettings();
	ActiveConfig->ArchiveGlobalSections();
	const char *game = GameSessionService->GameConfigName();
	// A new file saved by a start-up that failed before the game's bindings were read keeps only
	// its global sections: the game's would come from tables never loaded, and would be read back
	// as a player who unbound every key.
	if (game != nullptr && *game != '\0' && ActiveConfig->BindingsRead())
		ActiveConfig->ArchiveGameSections(game);
	bool result = ActiveConfig->Save();

	if (path != nullptr)
	{
		// errno of a failed save is what the caller reports; keep it across the path change.
		int saved = errno;
		ActiveConfig->SetPath(oldPath.GetText());
		errno = saved;
	}
	return result;
}

void M_StoreDefaultsAtExit()
{
	if (ActiveConfig == nullptr) return;
	if (!M_StoreDefaults(nullptr))
	{
		I_ReportConfigSaveFailure(ActiveConfig->GetPathName());
	}
	delete ActiveConfig;
	ActiveConfig = nullptr;
}

UNSAFE_CCMD(writeini)
{
	const char *path = argv.argc() > 1 ? argv[1] : nullptr;
	errno = 0;
	if (M_StoreDefaults(path))
		Printf("Config saved.\n");
	else
		Printf("Writing config failed: %s\n", strerror(errno));
}

CCMD(openconfig)
{
	M_StoreDefaults(nullptr);
	if (ActiveConfig == nullptr) return;
	FString folder = PathDirectoryPart(ActiveConfig->GetPathName());
	I_OpenShellFolder(folder.GetText());
}

CCMD(whereisini)
{
	FString path = M_GetConfigPath();
	Printf("%s\n", path.GetText());
}
