// FileSys::FDirectory: a folder on disk mounted like an archive. The tree is listed once with
// the directory scanner (dirscan.cpp), each file becomes an entry named by its relative path, and
// every read opens the file from disk anew; archivefilter.cpp finishes the table as for archives.
#include "framework/filesystem/resourcefile.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <string>
#include <vector>

#include "framework/filesystem/dirscan.h"

namespace FileSys
{
	namespace
	{
		// Files at or above this size do not fit the entry sizes the lump directory works with.
		constexpr uint64_t MaxFileSize = 2147483647;

		std::string WithTrailingSlash(const char *path)
		{
			std::string result = path ? path : "";
			if (!result.empty() && result.back() != '/') result += '/';
			return result;
		}

		// Editor backups and tool caches that sit beside a mod's sources are never content.
		bool IsJunkName(const std::string &lowername)
		{
			return lowername.find(".orig") != std::string::npos ||
			       lowername.find(".bak") != std::string::npos ||
			       lowername.find(".cache") != std::string::npos;
		}
	} // namespace

	class FDirectory : public FResourceFile
	{
		const char *BasePath = nullptr;   // the folder as the scanner reports it; set by the first item
		const char **PathTable = nullptr; // per entry (by Position): its path relative to BasePath
		uint32_t PathCount = 0;

	public:
		FDirectory(const char *dirname, StringPool *pool)
		    : FResourceFile(WithTrailingSlash(dirname).c_str(), pool)
		{
		}

		uint32_t ScanFiles(const char *dirpath, const ResourceFilter *filter, FileSystemMessageFunc Printf);
		FileReader GetEntryReader(uint32_t entry, int readerkind, int readerflags) override;
	};

	uint32_t FDirectory::ScanFiles(const char *dirpath, const ResourceFilter *filter,
	                               FileSystemMessageFunc Printf)
	{
		std::vector<DirectoryEntry> list;
		if (*dirpath == 0 || !ScanDirectory(list, dirpath, "*", false))
		{
			// The scanner gives the same answer for an empty folder and for one it cannot read;
			// only the second is worth a message.
			int error = ENOENT;
			if (*dirpath != 0)
			{
				if (DIR *dir = opendir(dirpath))
				{
					closedir(dir);
					return 0;
				}
				error = errno;
			}
			Printf(FSMessageLevel::Fatal, "Could not scan '%s': %s\n", dirpath, strerror(error));
			return 0;
		}

		const uint32_t items = list.size() < UINT32_MAX ? uint32_t(list.size()) : UINT32_MAX;
		FResourceEntry *entries = AllocateEntries(items);
		PathTable = static_cast<const char **>(Pool->Alloc(sizeof(const char *) * items));
		uint32_t count = 0;

		for (uint32_t i = 0; i < items; i++)
		{
			const DirectoryEntry &item = list[i];
			if (BasePath == nullptr)
			{
				const size_t at = item.FullPath.rfind(item.RelativePath);
				BasePath = Pool->Strdup(item.FullPath.substr(0, at == std::string::npos ? 0 : at).c_str());
			}
			if (item.IsDirectory) continue;
			if (item.Error != 0)
			{
				Printf(FSMessageLevel::Error, "%s: skipped, %s\n", item.FullPath.c_str(),
				       strerror(item.Error));
				continue;
			}
			if (item.IsSpecial)
			{
				Printf(FSMessageLevel::Error, "%s: skipped, %s\n", item.FullPath.c_str(),
				       OpenErrorText(NotRegularFileError));
				continue;
			}

			std::string name = item.EntryName;
			for (char &c : name)
			{
				c = char(tolower((unsigned char)c));
			}
			if (IsJunkName(name)) continue;
			if (filter != nullptr && filter->FileFilter &&
			    !filter->FileFilter(name.c_str(), item.FullPath.c_str()))
			{
				continue;
			}
			if (item.Size > MaxFileSize)
			{
				Printf(FSMessageLevel::Error, "%s is larger than 2GB and will be ignored\n",
				       item.FullPath.c_str());
				continue;
			}

			PathTable[count] = Pool->Strdup(item.RelativePath.c_str());
			FResourceEntry &e = entries[count];
			e.FileName = MakeEntryName(item.RelativePath.c_str());
			e.Length = e.CompressedSize = int64_t(item.Size);
			e.Position = count;
			e.Flags = EntryFlagFullPath;
			e.Method = MethodStored;
			e.ResourceID = -1;
			e.Namespace = 0;
			count++;
		}
		PathCount = count;
		return count;
	}

	FileReader FDirectory::GetEntryReader(uint32_t entry, int readerkind, int)
	{
		FileReader result;
		if (entry >= EntryCount || BasePath == nullptr) return result;
		const int64_t slot = Entries[entry].Position;
		if (slot < 0 || slot >= int64_t(PathCount)) return result;

		const std::string path = std::string(BasePath) + PathTable[slot];
		FileReader file;
		if (!file.OpenFile(path.c_str())) return result;
		switch (readerkind)
		{
		case ReaderShared:
		case ReaderIndependent:
			result = std::move(file);
			break;
		case ReaderCached:
		{
			// The file as it is now, which may differ in size from the entry.
			FileData data = file.Read(size_t(file.GetLength()));
			if (data.empty())
			{
				static const uint8_t nothing = 0;
				result.OpenMemory(&nothing, 0);
			}
			else
			{
				result.OpenMemoryArray(std::move(data));
			}
			break;
		}
		default:
			break;
		}
		return result;
	}

	FResourceFile *CreateDirectoryResource(const char *filename, const ResourceFilter *filter,
	                                       FileSystemMessageFunc Printf, StringPool *pool)
	{
		if (Printf == nullptr) Printf = NullMessageFunc;
		auto dir = std::make_unique<FDirectory>(filename, pool);
		dir->EntryCount = dir->ScanFiles(dir->FileName, filter, Printf);
		dir->FinishDirectory(filter);
		return dir.release();
	}
} // namespace FileSys
