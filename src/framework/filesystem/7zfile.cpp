// F7ZFile (7zfile.h) and its probe: entries from the 7z database, whole-member reads out of
// the cached solid block, and the open messages. The database and the decoding are
// SevenZipArchive's (7zarchive.cpp).
#include "framework/filesystem/7zfile.h"

#include <cstring>
#include <mutex>

#include "framework/filesystem/internal/7zarchive.h"
#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/recursivemutex.h"
#include "framework/filesystem/unicodenames.h"

namespace FileSys
{
	F7ZFile::F7ZFile(const char *filename, FileReader &reader, StringPool *pool)
	    : FResourceFile(filename, reader, pool), Mutex(RecursiveMutexCreate())
	{
	}

	namespace
	{
		const char *SevenZipErrorText(int result)
		{
			switch (result)
			{
			case SzErrorData:
				return "damaged data";
			case SzErrorMem:
				return "Cannot allocate memory";
			case SzErrorCrc:
				return "CRC error, the archive is damaged";
			case SzErrorParam:
				return "a file index out of range";
			case SzErrorInputEof:
				return "the archive ends before the data its header points at";
			case SzErrorRead:
				return "read error";
			case SzErrorArchive:
				return "the archive's database contradicts itself";
			case SzErrorNoArchive:
				return "no 7z signature";
			case SzErrorTooLarge:
				return "the database declares more files or blocks than memory allows";
			default:
				return "damaged archive";
			}
		}
	} // namespace

	F7ZFile::~F7ZFile()
	{
		delete Archive;
		RecursiveMutexDestroy(Mutex);
	}

	bool F7ZFile::Open(const ResourceFilter *filter, FileSystemMessageFunc Printf)
	{
		Archive = new SevenZipArchive(Reader);
		const int result = Archive->Open();
		if (result != SzOk)
		{
			delete Archive;
			Archive = nullptr;
			if (result == SzErrorUnsupported)
				Printf(FSMessageLevel::Fatal, "%s: Decoder does not support this archive\n", FileName);
			else
				Printf(FSMessageLevel::Fatal, "%s: %s (error #%d)\n", FileName, SevenZipErrorText(result),
				       result);
			return false;
		}

		const uint32_t numFiles = Archive->NumFiles();
		FResourceEntry *entries = AllocateEntries(numFiles);
		uint32_t count = 0;
		std::vector<char> name;
		for (uint32_t i = 0; i < numFiles; i++)
		{
			const SevenZipFile &file = Archive->File(i);
			if (file.IsDirectory || file.Name.size() < 2) continue; // folders and nameless files
			Utf16ToUtf8(file.Name.data(), name);
			// The lump directory's limit, as for zip members.
			if (file.Size >= MaxMemberSize)
			{
				Printf(FSMessageLevel::Error, "%s: '%s' is too large.\n", FileName, name.data());
				continue;
			}
			FResourceEntry &entry = entries[count++];
			entry.FileName = MakeEntryName(name.data());
			entry.Length = int64_t(file.Size);
			entry.CompressedSize = 0;
			entry.Position = i;
			entry.Flags = EntryFlagFullPath | EntryFlagCompressed;
			entry.Method = MethodPlaceholder7z;
			entry.ResourceID = -1;
			entry.Namespace = 0;
		}
		EntryCount = count;

		if (count > 0)
		{
			// An archive whose methods the decoder lacks would otherwise open and then read
			// empty everywhere; one test extraction tells. A block of ordinary size is decoded
			// whole and stays cached for what follows; of a huge one only the start.
			const int extracted = Archive->Test(uint32_t(Entries[0].Position));
			if (extracted != SzOk)
			{
				// A damaged archive is not an unsupported one: say which it is.
				if (extracted == SzErrorUnsupported)
					Printf(FSMessageLevel::Fatal, "%s: unsupported 7z/LZMA file!\n", FileName);
				else
					Printf(FSMessageLevel::Fatal, "%s: %s (error #%d)\n", FileName,
					       SevenZipErrorText(extracted), extracted);
				delete Archive;
				Archive = nullptr;
				return false;
			}
		}

		ComputeHash();
		FinishDirectory(filter);
		return true;
	}

	FileData F7ZFile::Read(uint32_t entry)
	{
		if (entry >= EntryCount || Entries[entry].Length <= 0 || Archive == nullptr) return FileData();
		const size_t length = size_t(Entries[entry].Length);

		std::lock_guard<RecursiveMutex> lock(*Mutex);
		const uint8_t *data;
		size_t size;
		if (Archive->Extract(uint32_t(Entries[entry].Position), data, size) != SzOk) return FileData();
		// The size is the decoded one, so a length the database lied about allocates nothing.
		FileData result;
		void *buffer = result.resize(length);
		if (buffer == nullptr) return FileData();
		const size_t copied = size < length ? size : length;
		memcpy(buffer, data, copied);
		if (copied < length) memset(static_cast<uint8_t *>(buffer) + copied, 0, length - copied);
		return result;
	}

	FileReader F7ZFile::GetEntryReader(uint32_t entry, int, int)
	{
		FileReader reader;
		if (entry >= EntryCount) return reader;
		FileData data = Read(entry);
		if (!data.empty()) reader.OpenMemoryArray(std::move(data));
		return reader;
	}

	uint32_t F7ZFile::BlockDecodes() const
	{
		std::lock_guard<RecursiveMutex> lock(*Mutex);
		return Archive ? Archive->BlockDecodes() : 0;
	}

	FResourceFile *Probe7z(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                       FileSystemMessageFunc Printf, StringPool *pool)
	{
		static const uint8_t signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
		if (reader.GetLength() <= 5) return nullptr;
		if (!StartsWithMagic(reader, signature, 6)) return nullptr;

		return KeepOrGiveBack(new F7ZFile(filename, reader, pool), reader,
		                      [&](F7ZFile &file) { return file.Open(filter, Printf); });
	}
} // namespace FileSys
