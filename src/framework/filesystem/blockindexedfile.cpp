// The headerless block-indexed container as a resource file: data in 4096-byte blocks and, in
// the last 4096 bytes, a table of (block, size) records. Without names in the file, entries are
// named after the container ("tiles/0000", ...). Read through the base operations.
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	namespace
	{
		constexpr uint64_t BlockSize = 4096;
		constexpr size_t TableRecords = 341; // 12-byte records in the last block
		constexpr size_t RecordSize = 12;

		bool ReadTable(FileReader &reader, uint8_t (&table)[BlockSize])
		{
			const int64_t length = reader.GetLength();
			return reader.Seek(length - int64_t(BlockSize), 0) == 0 &&
			       reader.Read(table, int64_t(BlockSize)) == int64_t(BlockSize);
		}

		// The records, up to the one with block and size 0, must describe consecutive runs of
		// blocks. The format's own test only bounds block number plus size; each run must also
		// end before the table, or an entry would read the table or beyond the file.
		bool TableIsConsistent(const uint8_t (&table)[BlockSize], uint64_t length)
		{
			const uint64_t datalength = length - BlockSize;
			uint32_t total = 0;
			// An empty table is no table: text padded with zeros would otherwise mount as a
			// container of no entries instead of the one lump it is.
			if (GetLE32(table) == 0 && GetLE32(table + 4) == 0) return false;
			for (size_t j = 0; j < TableRecords; j++)
			{
				const uint32_t block = GetLE32(table + j * RecordSize);
				const uint32_t size = GetLE32(table + j * RecordSize + 4);
				if (block == 0 && size == 0) break;
				if (block != total || size == 0 || uint32_t(block + size) >= datalength) return false;
				if (uint64_t(block) * BlockSize > datalength ||
				    size > datalength - uint64_t(block) * BlockSize)
				{
					return false;
				}
				total += uint32_t((uint64_t(size) + BlockSize - 1) / BlockSize);
			}
			return true;
		}
	} // namespace

	// Builds the entries of a file whose table passed the check.
	static bool ReadBlockIndexedDirectory(FResourceFile &file)
	{
		uint8_t table[BlockSize];
		if (!ReadTable(file.Reader, table)) return false;
		uint32_t count = 0;
		while (count < TableRecords && GetLE32(table + count * RecordSize + 4) != 0)
			count++;

		// The container's file name part without its extension.
		const char *base = file.FileName;
		for (const char *p = file.FileName; *p; p++)
		{
			if (*p == '/' || *p == '\\') base = p + 1;
		}
		std::string stem(base);
		const size_t dot = stem.rfind('.');
		if (dot != std::string::npos) stem.resize(dot);

		FResourceEntry *entries = file.AllocateEntries(count);
		for (uint32_t j = 0; j < count; j++)
		{
			char number[16];
			snprintf(number, sizeof(number), "/%04u", j);
			FResourceEntry &entry = entries[j];
			entry.FileName = file.MakeEntryName((stem + number).c_str());
			entry.Position = int64_t(GetLE32(table + j * RecordSize)) * int64_t(BlockSize);
			entry.Length = entry.CompressedSize = GetLE32(table + j * RecordSize + 4);
			entry.Flags = EntryFlagFullPath;
			entry.Method = MethodStored;
			entry.ResourceID = -1;
		}
		return true;
	}

	FResourceFile *ProbeBlockIndexed(const char *filename, FileReader &reader, const ResourceFilter *,
	                                 FileSystemMessageFunc, StringPool *pool)
	{
		const int64_t length = reader.GetLength();
		if (length < int64_t(2 * BlockSize)) return nullptr;
		uint8_t table[BlockSize];
		if (!ReadTable(reader, table) || !TableIsConsistent(table, uint64_t(length))) return nullptr;

		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader, ReadBlockIndexedDirectory);
	}
} // namespace FileSys
