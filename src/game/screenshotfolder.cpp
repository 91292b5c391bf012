// The screenshot folder. Taking the picture needs a render device; the folder does not, so the
// command that opens it works in every run.
#include "game/internal/screenshotfolder.h"

#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/system.h"
#include "framework/utility/paths.h"
#include "framework/utility/programargs.h"
#include "framework/utility/userpaths.h"

CVAR(String, screenshot_dir, "", CVF_Archive | CVF_GlobalConfig,
     "folder for automatically named screenshots");

FString G_GetScreenshotDirectory()
{
	FString path;
	const char *given = ProgramArgs.OptionValue("-shotdir");
	if (given != nullptr)
		path = given;
	else
		path = (*screenshot_dir)[0] != 0 ? FString(*screenshot_dir) : M_GetScreenshotsPath();
	if (!path.IsEmpty() && path[path.Length() - 1] != '/' && path[path.Length() - 1] != '\\') path += '/';
	path = ExpandPath(path.GetText());
	if (!path.IsEmpty()) MakeDirectories(path.GetText());
	return path;
}

// The screenshot folder, made when missing, opened in the desktop's file manager.
CCMD(openscreenshots)
{
	const FString folder = G_GetScreenshotDirectory();
	I_OpenShellFolder(folder.GetText());
}
