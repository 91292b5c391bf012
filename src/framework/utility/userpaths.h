// Where the per-user files live: everything under $HOME/.config/tarvex/, made on first use and
// moved there from the $HOME/.tarvex/ of older versions. The cache belongs to the whole engine
// family and sits beside it, in $HOME/.config/korva/cache.
#pragma once

#include "framework/utility/fstring.h"

FString M_GetUserConfigPath(const char *file);
FString M_GetConfigPath();
FString M_GetAutoexecPath();
FString M_GetAppDataPath(bool create);
FString M_GetCachePath(bool create);
FString M_GetScreenshotsPath();
FString M_GetSavegamesPath();
FString M_GetDocumentsPath();
FString M_GetDemoPath();
FString M_GetNormalizedPath(const char *path);
