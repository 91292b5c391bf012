// Directory listing for the resource file system: a recursive scan with a file-name pattern (the
// folder resource, the file search and the "dir" command use it), and the two path tests the
// lump directory makes before it opens a path.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace FileSys
{
	struct DirectoryEntry
	{
		std::string EntryName;    // the entry's own name
		std::string FullPath;     // the scanned directory (ending in '/') plus the name
		std::string RelativePath; // relative path of the directory it was found in, '/', the name
		uint64_t Size = 0;        // 0 for a directory or when the entry cannot be examined
		bool IsDirectory = false;
		bool IsSpecial = false;  // neither a file nor a folder: a FIFO, a device, a socket
		int Error = 0;           // errno when the entry could not be examined (a path too long)
		bool IsReadOnly = false; // the three attributes do not exist on this platform
		bool IsHidden = false;
		bool IsSystem = false;
	};

	// Appends the entries of `dirpath` whose names match `pattern` (fnmatch, no backslash
	// escapes), in alphasort order; with subdirectories, a matching directory's contents follow
	// the directory itself; every folder is listed at most once per scan, however many links
	// lead to it. True when the directory held at least one matching entry; false,
	// with the list unchanged, when it held none or could not be read. Hidden entries are
	// always listed. Not reentrant: the pattern is kept in a global while a scan runs.
	bool ScanDirectory(std::vector<DirectoryEntry> &list, const char *dirpath, const char *pattern,
	                   const char *relativepath, bool nosubdirs = false, bool includehidden = true);
	bool ScanDirectory(std::vector<DirectoryEntry> &list, const char *dirpath, const char *pattern,
	                   bool nosubdirs = false, bool includehidden = true);

	// True when the path names an existing file or directory; isdirectory (may be null) is
	// cleared first and set for a directory. False for a null or empty path.
	bool DirEntryExists(const char *path, bool *isdirectory = nullptr);
	// The absolute path with links, "." and ".." resolved; the path unchanged when that fails.
	std::string CanonicalPath(const char *path);
} // namespace FileSys
