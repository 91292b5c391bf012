// PACK directories (the PAK files of Quake-engine games) as resource files: a 12-byte header
// pointing at a table of 64-byte records with folder-style names. The entries are read through
// the base operations of resourcefile.cpp and finished like any archive with folders.
#include <cstring>
#include <vector>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	namespace
	{
		constexpr size_t PakRecordSize = 64;
		constexpr size_t PakNameSize = 56;

		// Every record is checked before the entry table is taken from the pool, so a file that
		// lies about its directory leaves nothing behind.
		bool ReadPakDirectory(FResourceFile &file, const ResourceFilter *filter)
		{
			FileReader &reader = file.Reader;
			const uint64_t length = uint64_t(reader.GetLength());
			uint8_t header[12];
			if (reader.Seek(0, 0) != 0 || reader.Read(header, 12) != 12) return false;
			const uint32_t dirofs = GetLE32(header + 4);
			const uint32_t dirsize = GetLE32(header + 8);
			if (!RangeFits(dirofs, dirsize, length)) return false;

			const size_t count = dirsize / PakRecordSize;
			std::vector<uint8_t> directory(count * PakRecordSize);
			if (count > 0 &&
			    (reader.Seek(dirofs, 0) != 0 ||
			     reader.Read(directory.data(), int64_t(directory.size())) != int64_t(directory.size())))
			{
				return false;
			}
			for (size_t i = 0; i < count; i++)
			{
				const uint8_t *record = &directory[i * PakRecordSize];
				if (!RangeFits(GetLE32(record + 56), GetLE32(record + 60), length)) return false;
			}

			FResourceEntry *entries = file.AllocateEntries(uint32_t(count));
			for (size_t i = 0; i < count; i++)
			{
				const uint8_t *record = &directory[i * PakRecordSize];
				char name[PakNameSize + 1];
				memcpy(name, record, PakNameSize);
				name[PakNameSize] = 0;
				FResourceEntry &entry = entries[i];
				entry.FileName = file.MakeEntryName(name);
				entry.Position = GetLE32(record + 56);
				entry.Length = entry.CompressedSize = GetLE32(record + 60);
				entry.Flags = EntryFlagFullPath;
				entry.Method = MethodStored;
				entry.ResourceID = -1;
			}
			file.ComputeHash();
			file.FinishDirectory(filter);
			return true;
		}
	} // namespace

	FResourceFile *ProbePak(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		if (reader.GetLength() <= 11) return nullptr;
		if (!StartsWithMagic(reader, "PACK", 4)) return nullptr;

		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader,
		                      [&](FResourceFile &file) { return ReadPakDirectory(file, filter); });
	}
} // namespace FileSys
