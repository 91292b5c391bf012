// The lump directory's post-processing hook of the game: sprite renames, the big font's common
// name and the IWAD's hidden lumps.
#pragma once

#include "fstring.h"
#include "tarray.h"

class FileSystem;

// Renames and hides lumps in place; runs before the directory's look-up tables are built.
void D_PostProcessLumps(FileSystem &files, int gametype, const TDynArray<FString> &deleteList);
