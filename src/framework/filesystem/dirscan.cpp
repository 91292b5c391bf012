// Directory listing by pattern (scandir with an fnmatch filter, alphasort order, recursion right
// after each directory entry) and the existence and canonical-path tests.
#include "framework/filesystem/dirscan.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fnmatch.h>
#include <set>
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

		// The folders the running scan has listed, by device and inode. Links between folders
		// are followed, but each folder is listed once: a link back up the tree would make the
		// scan recurse until the path grows too long, and folders that link to each other
		// multiply the paths into a scan that runs for minutes.
		struct FolderId
		{
			dev_t Device;
			ino_t Inode;
			bool operator<(const FolderId &other) const
			{
				return Device != other.Device ? Device < other.Device : Inode < other.Inode;
			}
		};
		thread_local std::set<FolderId> ScanVisited;
		thread_local int ScanDepth = 0;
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

		struct stat self;
		if (stat(path.c_str(), &self) == 0 && S_ISDIR(self.st_mode))
		{
			if (ScanDepth == 0) ScanVisited.clear();
			if (!ScanVisited.insert(FolderId{self.st_dev, self.st_ino}).second) return false;
		}

		struct dirent **names = nullptr;
		const char *previous = ScanPattern;
		ScanPattern = pattern ? pattern : "*";
		const int count = scandir(path.c_str(), &names, MatchScanPattern, alphasort);
		ScanPattern = previous;
		if (count < 0) return false;

		ScanDepth++;
		for (int i = 0; i < count; i++)
		{
			const char *name = names[i]->d_name;
			// Whatever stat says of them: a path too long to examine must not turn the folder's
			// own links into entries.
			if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
			DirectoryEntry entry;
			entry.FullPath = path + name;
			struct stat info;
			if (stat(entry.FullPath.c_str(), &info) == 0)
			{
				entry.IsDirectory = S_ISDIR(info.st_mode);
				entry.IsSpecial = !entry.IsDirectory && !S_ISREG(info.st_mode);
				if (!entry.IsDirectory) entry.Size = uint64_t(info.st_size);
			}
			else
			{
				entry.Error = errno;
			}

			entry.EntryName = name;
			entry.RelativePath = relative.empty() ? std::string(name) : relative + "/" + name;
			list.push_back(entry);

			if (!nosubdirs && entry.IsDirectory && ScanVisited.count(FolderId{info.st_dev, info.st_ino}) == 0)
			{
				ScanDirectory(list, entry.FullPath.c_str(), pattern, entry.RelativePath.c_str(), nosubdirs,
				              includehidden);
			}
		}
		ScanDepth--;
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
