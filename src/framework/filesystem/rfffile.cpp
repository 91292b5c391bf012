// RFF resource files (Blood) as resource files: a 16-byte header and a directory of 48-byte
// records stored under the format's own XOR scramble. Members flagged as scrambled get method
// 1339, which the decompressors of decompressors.cpp unscramble when the entry is read.
#include <cstring>
#include <vector>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	namespace
	{
		constexpr size_t RffRecordSize = 48;
		constexpr uint8_t RffFlagScrambled = 0x10;

		bool ReadRffDirectory(FResourceFile &file)
		{
			FileReader &reader = file.Reader;
			const uint64_t length = uint64_t(reader.GetLength());
			uint8_t header[16];
			if (reader.Seek(0, 0) != 0 || reader.Read(header, 16) != 16) return false;
			const uint32_t dirofs = GetLE32(header + 8);
			const uint64_t count = GetLE32(header + 12);
			if (!RangeFits(dirofs, count * RffRecordSize, length)) return false;

			std::vector<uint8_t> directory(count * RffRecordSize);
			if (count > 0 &&
			    (reader.Seek(dirofs, 0) != 0 ||
			     reader.Read(directory.data(), int64_t(directory.size())) != int64_t(directory.size())))
			{
				return false;
			}
			// The key runs with the position: byte i is XORed with the low byte of the
			// directory offset plus i / 2.
			for (size_t i = 0; i < directory.size(); i++)
			{
				directory[i] ^= uint8_t(dirofs + i / 2);
			}
			for (uint64_t i = 0; i < count; i++)
			{
				const uint8_t *record = &directory[i * RffRecordSize];
				if (!RangeFits(GetLE32(record + 16), GetLE32(record + 20), length)) return false;
			}

			FResourceEntry *entries = file.AllocateEntries(uint32_t(count));
			for (uint64_t i = 0; i < count; i++)
			{
				const uint8_t *record = &directory[i * RffRecordSize];
				// Up to 8 name characters, the dot, the 3 extension characters.
				char name[13];
				size_t n = 0;
				while (n < 8 && record[36 + n] != 0)
				{
					name[n] = char(record[36 + n]);
					n++;
				}
				name[n++] = '.';
				memcpy(name + n, record + 33, 3);
				name[n + 3] = 0;

				FResourceEntry &entry = entries[i];
				entry.FileName = file.MakeEntryName(name);
				entry.Position = GetLE32(record + 16);
				entry.Length = entry.CompressedSize = GetLE32(record + 20);
				if (record[32] & RffFlagScrambled)
				{
					entry.Flags = EntryFlagCompressed;
					entry.Method = MethodRffScramble;
				}
				else
				{
					entry.Method = MethodStored;
				}
				entry.ResourceID = int32_t(GetLE32(record + 44));
			}
			file.ComputeHash();
			return true;
		}
	} // namespace

	FResourceFile *ProbeRff(const char *filename, FileReader &reader, const ResourceFilter *,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		static const uint8_t magic[4] = {'R', 'F', 'F', 0x1A};
		if (reader.GetLength() <= 15) return nullptr;
		if (!StartsWithMagic(reader, magic, 4)) return nullptr;

		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader, ReadRffDirectory);
	}
} // namespace FileSys
