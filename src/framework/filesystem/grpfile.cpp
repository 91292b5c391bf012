// The group files of Build-engine games as resource files: GRP ("Quorbadenixt", a table of
// 12-character names and sizes followed by the data) and the SSI add-on archives that wrap
// them. Neither has folders, so nothing is finished; the base operations read the entries.
#include <cstring>
#include <vector>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	namespace
	{
		constexpr size_t GrpRecordSize = 16;
		constexpr size_t SsiRecordSize = 121;

		bool ReadGrpDirectory(FResourceFile &file)
		{
			FileReader &reader = file.Reader;
			const uint64_t length = uint64_t(reader.GetLength());
			uint8_t header[16];
			if (reader.Seek(0, 0) != 0 || reader.Read(header, 16) != 16) return false;
			const uint64_t count = GetLE32(header + 12);
			if (!RangeFits(16, count * GrpRecordSize, length)) return false;

			std::vector<uint8_t> directory(count * GrpRecordSize);
			if (count > 0 &&
			    reader.Read(directory.data(), int64_t(directory.size())) != int64_t(directory.size()))
			{
				return false;
			}
			// The data follow the directory without gaps; every member must end inside the file.
			uint64_t position = (count + 1) * GrpRecordSize;
			for (uint64_t i = 0; i < count; i++)
			{
				const uint32_t size = GetLE32(&directory[i * GrpRecordSize + 12]);
				if (!RangeFits(position, size, length)) return false;
				position += size;
			}

			FResourceEntry *entries = file.AllocateEntries(uint32_t(count));
			position = (count + 1) * GrpRecordSize;
			for (uint64_t i = 0; i < count; i++)
			{
				const uint8_t *record = &directory[i * GrpRecordSize];
				char name[13];
				memcpy(name, record, 12);
				name[12] = 0;
				FResourceEntry &entry = entries[i];
				entry.FileName = file.MakeEntryName(name);
				entry.Position = int64_t(position);
				entry.Length = entry.CompressedSize = GetLE32(record + 12);
				entry.Method = MethodStored;
				entry.ResourceID = -1;
				position += uint64_t(entry.Length);
			}
			file.ComputeHash();
			return true;
		}

		// A length byte and a text field of `size` bytes: the text must have exactly that
		// length and be padded with zero bytes.
		bool ReadSsiText(FileReader &reader, size_t size)
		{
			uint8_t lengthbyte;
			if (reader.Read(&lengthbyte, 1) != 1 || lengthbyte > size) return false;
			uint8_t field[70];
			if (reader.Read(field, int64_t(size)) != int64_t(size)) return false;
			size_t textlength = 0;
			while (textlength < size && field[textlength] != 0)
				textlength++;
			if (textlength != lengthbyte) return false;
			for (size_t i = textlength; i < size; i++)
			{
				if (field[i] != 0) return false;
			}
			return true;
		}
	} // namespace

	FResourceFile *ProbeGrp(const char *filename, FileReader &reader, const ResourceFilter *,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		if (reader.GetLength() <= 11) return nullptr;
		if (!StartsWithMagic(reader, "Quorbadenixt", 12)) return nullptr;

		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader, ReadGrpDirectory);
	}

	// SSI has no magic: the version and the exact form of the header's text fields identify it.
	// Reading starts at the reader's position (the factory's probes leave it at 0) and stops at
	// the first failing check.
	FResourceFile *ProbeSsi(const char *filename, FileReader &reader, const ResourceFilter *,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		const uint64_t length = uint64_t(reader.GetLength());
		if (length <= 11) return nullptr;
		uint8_t numbers[8];
		if (reader.Read(numbers, 8) != 8) return nullptr;
		const uint32_t version = GetLE32(numbers);
		const uint64_t count = GetLE32(numbers + 4);
		if (version != 1 && version != 2) return nullptr;
		if (!ReadSsiText(reader, 32)) return nullptr;                 // title
		if (version == 2 && !ReadSsiText(reader, 12)) return nullptr; // run file
		for (int line = 0; line < 3; line++)
		{
			if (!ReadSsiText(reader, 70)) return nullptr; // description
		}

		const uint64_t headersize = version == 1 ? 254 : 267;
		if (!RangeFits(headersize, count * SsiRecordSize, length) || count * 2 > UINT32_MAX) return nullptr;
		std::vector<uint8_t> directory(count * SsiRecordSize);
		if (count > 0 &&
		    reader.Read(directory.data(), int64_t(directory.size())) != int64_t(directory.size()))
		{
			return nullptr;
		}
		uint64_t position = headersize + count * SsiRecordSize;
		for (uint64_t i = 0; i < count; i++)
		{
			const uint32_t size = GetLE32(&directory[i * SsiRecordSize + 13]);
			if (!RangeFits(position, size, length)) return nullptr;
			position += size;
		}

		auto *file = new FResourceFile(filename, reader, pool);
		FResourceEntry *entries = file->AllocateEntries(uint32_t(count * 2));
		position = headersize + count * SsiRecordSize;
		for (uint64_t i = 0; i < count; i++)
		{
			const uint8_t *record = &directory[i * SsiRecordSize];
			const size_t namelength = record[0] < 12 ? record[0] : 12;
			char name[13];
			memcpy(name, record + 1, namelength);
			name[namelength] = 0;
			const uint32_t size = GetLE32(record + 13);

			// Each file is listed twice: as stored and with its extension reversed (FILE.ABC
			// also as FILE.CBA), the form some add-ons refer to it by.
			char reversed[13];
			memcpy(reversed, name, sizeof(name));
			const size_t n = strlen(reversed);
			if (n >= 3)
			{
				const char last = reversed[n - 1];
				reversed[n - 1] = reversed[n - 3];
				reversed[n - 3] = last;
			}
			const char *const names[2] = {name, reversed};
			for (int k = 0; k < 2; k++)
			{
				FResourceEntry &entry = entries[2 * i + k];
				entry.FileName = file->MakeEntryName(names[k]);
				entry.Position = int64_t(position);
				entry.Length = entry.CompressedSize = size;
				entry.Method = MethodStored;
				entry.ResourceID = -1;
				if (strstr(names[k], ".GRP") != nullptr) entry.Flags = EntryFlagEmbedded;
			}
			position += size;
		}
		file->ComputeHash();
		return file;
	}
} // namespace FileSys
