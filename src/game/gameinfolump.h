// The GAMEINFO lump of an add-on: the IWAD it asks for, the files it loads with it and the
// start-up settings it gives (title, colours, type, song, the extra archives, app ids).
#pragma once

#include <cstddef>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

// Reads the text of a GAMEINFO lump held by the resource file `resourceFileName`: the start-up
// settings and NoSpriteRename are set, "LOAD" files are appended to `loadFiles`. Returns the
// requested IWAD, or "". Script errors are thrown.
FString D_ParseGameInfo(const char *lumpName, const char *text, size_t length, const char *resourceFileName,
                        TDynArray<FString> &loadFiles);
