// Life of the run's configuration object (ActiveConfig) and the console commands that save and
// locate the configuration file. gameconfigfile.cpp decides what goes into the file.
#include "configcommands.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "c_dispatch.h"
#include "gameconfigfile.h"
#include "paths.h"
#include "printf.h"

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

	ActiveConfig->ArchiveGlobalSections();
	const char *game = GameConfigHooks.GameConfigName != nullptr ? GameConfigHooks.GameConfigName() : nullptr;
	if (game != nullptr && *game != '\0') ActiveConfig->ArchiveGameSections(game);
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
		if (GameConfigHooks.ReportSaveFailure != nullptr)
		{
			GameConfigHooks.ReportSaveFailure(ActiveConfig->GetPathName());
		}
		else
		{
			fprintf(stdout, "The config file %s could not be saved:\n%s\n", ActiveConfig->GetPathName(), strerror(errno));
		}
	}
	delete ActiveConfig;
	ActiveConfig = nullptr;
}

UNSAFE_CCMD(writeini)
{
	const char *path = argv.argc() > 1 ? argv[1] : nullptr;
	errno = 0;
	if (M_StoreDefaults(path)) Printf("Config saved.\n");
	else Printf("Writing config failed: %s\n", strerror(errno));
}

CCMD(openconfig)
{
	M_StoreDefaults(nullptr);
	if (ActiveConfig == nullptr) return;
	if (GameConfigHooks.OpenShellFolder != nullptr)
	{
		FString folder = PathDirectoryPart(ActiveConfig->GetPathName());
		GameConfigHooks.OpenShellFolder(folder.GetText());
	}
}

CCMD(whereisini)
{
	FString path = GameConfigHooks.ConfigPath != nullptr ? GameConfigHooks.ConfigPath(false) : FString("tarvex.ini");
	Printf("%s\n", path.GetText());
}
