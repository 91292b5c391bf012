// The file search and the load list: start-up collects the files to mount (base archive, IWAD,
// autoload sections, "-file" arguments, "pullin" files) in an ordered list of paths, finding names
// given without a path in the search directories of the configuration file. The list is what
// FileSystem::Initialize (filesystem.h) mounts.
#pragma once

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FConfigFile;

// The first of: the program directory's file (with `progdirfirst`), the name itself, the file in
// each "Path" directory of the configuration's "FileSearch.Directories" section; then, when
// `extension` is given and the name has none, the same search for the name with it. The result
// lives in one static string that the next call overwrites; null when nothing exists.
const char *FindFileInSearchPath(const char *name, const char *extension, bool progdirfirst,
                                 FConfigFile *config);

// Adds one path to the list before `index` (-1 appends), with its case corrected to a file that
// exists and, with `check`, looked for in the search directories. Backslashes become slashes.
// False, with a console message where one applies, when nothing was added.
bool AddFileToLoadList(TDynArray<FString> &list, const char *path, bool check, int index,
                       FConfigFile *config);

// Adds the file the search finds for `path`, or else every entry of its directory that matches
// its file name part as a wildcard pattern, in alphabetical order.
void AddWildcardFiles(TDynArray<FString> &list, const char *path, const char *extension, FConfigFile *config);

// AddWildcardFiles for every "Path" of the named section (an autoload section), variables in
// the values expanded; the configuration's iteration position is kept.
void AddSectionPaths(TDynArray<FString> &list, const char *section, const char *extension,
                     FConfigFile *config);

// Every "*.wad" file of the directory (not its subdirectories), in listing order.
void AddDirectoryWads(TDynArray<FString> &list, const char *directory, FConfigFile *config);
