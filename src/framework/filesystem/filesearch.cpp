// The file search and the load list: finding a file by name in the program directory, the
// working directory and the configured search directories, correcting the case of a name on
// this case-sensitive file system, and adding single files, wildcard matches, autoload sections
// and directories of WAD files to the list start-up mounts.
#include "framework/filesystem/filesearch.h"

#include <cstring>
#include <dirent.h>
#include <strings.h>
#include <vector>

#include "framework/utility/configfile.h"
#include "framework/filesystem/dirscan.h"
#include "framework/utility/paths.h"
#include "framework/utility/printf.h"

namespace
{
	FString SearchResult;

	// Joins a directory and a name with exactly one "/" between them.
	FString JoinPath(const char *directory, const char *name)
	{
		FString path = directory;
		if (path.IsEmpty() || path[path.Length() - 1] != '/') path += '/';
		path += name;
		return path;
	}

	// One pass of the search for exactly this name.
	bool SearchFor(const FString &name, bool progdirfirst, FConfigFile *config, FString &found)
	{
		// Before the program directory is known there is nothing to look in (and "/" + name
		// would wrongly search the root directory).
		if (progdirfirst && !ProgramDir.IsEmpty())
		{
			FString candidate = JoinPath(ProgramDir.GetText(), name.GetText());
			if (PathExists(candidate.GetText()))
			{
				found = candidate;
				return true;
			}
		}
		if (PathExists(name.GetText()))
		{
			found = name;
			return true;
		}
		if (config != nullptr && config->SelectSection("FileSearch.Directories"))
		{
			const char *key;
			const char *value;
			while (config->NextEntry(key, value))
			{
				if (strcasecmp(key, "Path") != 0) continue;
				FString directory = ExpandPath(value);
				if (directory.IsEmpty()) continue;
				FString candidate = JoinPath(directory.GetText(), name.GetText());
				if (PathExists(candidate.GetText()))
				{
					found = candidate;
					return true;
				}
			}
		}
		return false;
	}
} // namespace

const char *FindFileInSearchPath(const char *name, const char *extension, bool progdirfirst,
                                 FConfigFile *config)
{
	if (name == nullptr || *name == 0) return nullptr;
	// A copy, since the name may be the previous result.
	const FString wanted = name;
	FString found;
	if (SearchFor(wanted, progdirfirst, config, found))
	{
		SearchResult = found;
		return SearchResult.GetText();
	}
	if (extension != nullptr)
	{
		FString withextension = wanted;
		AddExtensionIfMissing(withextension, extension);
		if (!(withextension == wanted))
		{
			return FindFileInSearchPath(withextension.GetText(), nullptr, progdirfirst, config);
		}
	}
	return nullptr;
}

bool AddFileToLoadList(TDynArray<FString> &list, const char *path, bool check, int index, FConfigFile *config)
{
	if (path == nullptr || *path == 0) return false;
	FString file = path;

	if (!PathExists(file.GetText()))
	{
		// Names from the command line or an old configuration often differ from the file on
		// disk only in case: take the directory's entry that matches regardless of case.
		const long slash = file.LastIndexOf('/');
		const FString directory = slash < 0    ? FString(".")
		                          : slash == 0 ? FString("/")
		                                       : file.Left(size_t(slash));
		const FString filename = slash < 0 ? file : file.Mid(size_t(slash) + 1);
		if (!filename.IsEmpty())
		{
			DIR *dir = opendir(directory.GetText());
			if (dir == nullptr)
			{
				Printf("Can't open directory '%s'\n", directory.GetText());
				return false;
			}
			bool matched = false;
			while (const struct dirent *entry = readdir(dir))
			{
				if (strcasecmp(entry->d_name, filename.GetText()) == 0)
				{
					file = JoinPath(directory.GetText(), entry->d_name);
					matched = true;
					break;
				}
			}
			closedir(dir);
			// Without a match the search directories may still hold the file.
			if (!matched && !check) return false;
		}
	}

	if (check && !PathExists(file.GetText()))
	{
		const char *found = FindFileInSearchPath(file.GetText(), ".wad", false, config);
		if (found == nullptr)
		{
			Printf("Can't find '%s'\n", file.GetText());
			return false;
		}
		file = found;
	}

	ToForwardSlashes(file);
	if (index < 0 || unsigned(index) >= list.Size())
	{
		list.Push(file);
	}
	else
	{
		list.Insert(unsigned(index), file);
	}
	return true;
}

void AddWildcardFiles(TDynArray<FString> &list, const char *path, const char *extension, FConfigFile *config)
{
	if (path == nullptr || *path == 0) return;
	if (const char *found = FindFileInSearchPath(path, extension, false, config))
	{
		// The adding searches again, which overwrites the static result.
		const FString copy = found;
		AddFileToLoadList(list, copy.GetText(), true, -1, config);
		return;
	}

	FString directory = PathDirectoryPart(path);
	if (directory.IsEmpty()) directory = ".";
	const FString pattern = PathFileBase(path, true);
	std::vector<FileSys::DirectoryEntry> entries;
	FileSys::ScanDirectory(entries, directory.GetText(), pattern.GetText(), true);
	for (const FileSys::DirectoryEntry &entry : entries)
	{
		AddFileToLoadList(list, entry.FullPath.c_str(), true, -1, config);
	}
}

void AddSectionPaths(TDynArray<FString> &list, const char *section, const char *extension,
                     FConfigFile *config)
{
	if (config == nullptr || section == nullptr || !config->SelectSection(section)) return;
	const char *key;
	const char *value;
	while (config->NextEntry(key, value))
	{
		if (strcasecmp(key, "Path") != 0) continue;
		// The search selects the search-directory section; come back to this one afterwards.
		FConfigFile::Position position;
		config->SavePosition(position);
		const FString expanded = ExpandVariables(value);
		AddWildcardFiles(list, expanded.GetText(), extension, config);
		config->RestorePosition(position);
	}
}

void AddDirectoryWads(TDynArray<FString> &list, const char *directory, FConfigFile *config)
{
	std::vector<FileSys::DirectoryEntry> entries;
	FileSys::ScanDirectory(entries, directory, "*.wad", true);
	for (const FileSys::DirectoryEntry &entry : entries)
	{
		if (!entry.IsDirectory) AddFileToLoadList(list, entry.FullPath.c_str(), true, -1, config);
	}
}
