// Directory listing by pattern (scandir with an fnmatch filter, alphasort order, recursion right
// after each directory entry) and the existence and canonical-path tests.
#include "dirscan.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace FileSys
{
	namespace
	{
		// scandir's filter takes no context, so the pattern of the running scan lives here.
		thread_local const char *ScanPattern = "*";

		int MatchScanPattern(const struct dirent *entry)
		{
			return fnmatch(ScanPattern, entry->d_name, FNM_NOESCAPE) == 0;
		}

		// The folders of the running scan from its root down, by device and inode. A symbolic
		// link back to one of them would otherwise make the scan recurse until the path grows too
		// long, and two such links in one folder multiply that into a scan that never ends.
		thread_local std::vector<std::pair<dev_t, ino_t>> ScanStack;

		bool OnScanStack(const struct stat &info)
		{
			for (auto &folder : ScanStack)
			{
				if (folder.first == info.st_dev && folder.second == info.st_ino) return true;
			}
			return false;
		}
	} // namespace

	bool ScanDirectory(std::vector<DirectoryEntry> &list, const char *dirpath, const char *pattern,
	                   const char *relativepath, bool nosubdirs, bool includehidden)
	{
		if (dirpath == nullptr || *dirpath == 0) return false;
		std::string path = dirpath;
		for (char &c : path)
		{
			if (c == '\\') c = '/';
		}
		if (path.back() != '/') path += '/';
		const std::string relative = relativepath ? relativepath : "";

		struct dirent **names = nullptr;
		const char *previous = ScanPattern;
		ScanPattern = pattern ? pattern : "*";
		const int count = scandir(path.c_str(), &names, MatchScanPattern, alphasort);
		ScanPattern = previous;
		if (count < 0) return false;

		struct stat self;
		const bool pushed = stat(path.c_str(), &self) == 0;
		if (pushed) ScanStack.emplace_back(self.st_dev, self.st_ino);

		for (int i = 0; i < count; i++)
		{
			const char *name = names[i]->d_name;
			DirectoryEntry entry;
			entry.FullPath = path + name;
			struct stat info;
			entry.IsDirectory = stat(entry.FullPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
			if (entry.IsDirectory && (strcmp(name, ".") == 0 || strcmp(name, "..") == 0)) continue;

			entry.EntryName = name;
			entry.RelativePath = relative.empty() ? std::string(name) : relative + "/" + name;
			if (!entry.IsDirectory && stat(entry.FullPath.c_str(), &info) == 0)
				entry.Size = uint64_t(info.st_size);
			list.push_back(entry);

			if (!nosubdirs && entry.IsDirectory && !OnScanStack(info))
			{
				ScanDirectory(list, entry.FullPath.c_str(), pattern, entry.RelativePath.c_str(), nosubdirs,
				              includehidden);
			}
		}
		if (pushed) ScanStack.pop_back();
		for (int i = 0; i < count; i++)
		{
			free(names[i]);
		}
		free(names);
		return count > 0;
	}

	bool ScanDirectory(std::vector<DirectoryEntry> &list, const char *dirpath, const char *pattern,
	                   bool nosubdirs, bool includehidden)
	{
		return ScanDirectory(list, dirpath, pattern, "", nosubdirs, includehidden);
	}

	bool DirEntryExists(const char *path, bool *isdirectory)
	{
		if (isdirectory != nullptr) *isdirectory = false;
		if (path == nullptr || *path == 0) return false;
		struct stat info;
		if (stat(path, &info) != 0) return false;
		if (isdirectory != nullptr) *isdirectory = S_ISDIR(info.st_mode);
		return true;
	}

	std::string CanonicalPath(const char *path)
	{
		if (path == nullptr) return std::string();
		char buffer[4096];
		if (realpath(path, buffer) == nullptr) return path;
		return buffer;
	}
} // namespace FileSys
