// The user folders of the engine. M_GetUserConfigPath is the one that checks, creates and
// migrates; the other folder names are plain expansions of $HOME that their users create.
#include "framework/utility/userpaths.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/paths.h"

namespace
{

	// rename() and friends want a folder named without its trailing '/'.
	FString WithoutTrailingSlash(FString path)
	{
		size_t len = path.Length();
		while (len > 1 && path.GetText()[len - 1] == '/')
		{
			len--;
		}
		path.Truncate(len);
		return path;
	}

} // namespace

FString M_GetUserConfigPath(const char *file)
{
	FString path = ExpandPath("$HOME/.config/tarvex/");
	bool isDirectory = false;
	if (PathExists(WithoutTrailingSlash(path).GetText(), &isDirectory))
	{
		if (!isDirectory)
		{
			ThrowFatalError("%s must be a directory", path.GetText());
		}
	}
	else
	{
		FString config = ExpandPath("$HOME/.config/");
		bool configIsDirectory = false;
		if (!PathExists(WithoutTrailingSlash(config).GetText(), &configIsDirectory))
		{
			if (mkdir(config.GetText(), 0700) != 0)
			{
				ThrowFatalError("Failed to create $HOME/.config directory:\n%s", strerror(errno));
			}
		}
		else if (!configIsDirectory)
		{
			ThrowFatalError("$HOME/.config must be a directory");
		}

		// Only a folder is taken over: a stray plain file of that name would otherwise be moved
		// into the folder's place and make every later start fail.
		FString old = ExpandPath("$HOME/.tarvex/");
		bool oldIsDirectory = false;
		if (PathExists(WithoutTrailingSlash(old).GetText(), &oldIsDirectory) && oldIsDirectory)
		{
			if (rename(WithoutTrailingSlash(old).GetText(), WithoutTrailingSlash(path).GetText()) != 0)
			{
				ThrowRecoverableError("Failed to move old tarvex directory (%s) to new location (%s).",
				                      old.GetText(), path.GetText());
			}
		}
		else if (mkdir(path.GetText(), 0700) != 0)
		{
			ThrowFatalError("Failed to create %s directory:\n%s", path.GetText(), strerror(errno));
		}
	}
	path += file != nullptr ? file : "";
	return path;
}

FString M_GetConfigPath()
{
	return M_GetUserConfigPath("tarvex.ini");
}

FString M_GetAutoexecPath()
{
	return M_GetUserConfigPath("autoexec.cfg");
}

FString M_GetAppDataPath(bool create)
{
	FString path = ExpandPath("$HOME/.config/tarvex");
	if (create)
	{
		MakeDirectories(path.GetText());
	}
	return path;
}

FString M_GetCachePath(bool create)
{
	FString path = ExpandPath("$HOME/.config/korva/cache");
	if (create)
	{
		MakeDirectories(path.GetText());
	}
	return path;
}

FString M_GetScreenshotsPath()
{
	return ExpandPath("$HOME/.config/tarvex/screenshots/");
}

FString M_GetSavegamesPath()
{
	return ExpandPath("$HOME/.config/tarvex/savegames/");
}

FString M_GetDocumentsPath()
{
	return ExpandPath("$HOME/.config/tarvex/");
}

FString M_GetDemoPath()
{
	FString path = ExpandPath("$HOME/.config/tarvex/");
	path += "demo/";
	return path;
}

FString M_GetNormalizedPath(const char *path)
{
	if (path == nullptr) return FString();
	char *resolved = realpath(path, nullptr);
	if (resolved == nullptr) return FString();
	FString result = resolved;
	free(resolved);
	return result;
}
