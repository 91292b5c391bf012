// The two container formats of Descent as resource files: HOG ("DHF", then records that each
// hold a 13-byte name, a size and the data) and MVL movie libraries ("DMVL", a table of names
// and sizes, then the data). Flat lists without folders, read through the base operations.
#include <cstring>
#include <vector>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	namespace
	{
		constexpr size_t DescentNameSize = 13; // of which 12 characters are used
		constexpr size_t DescentRecordSize = DescentNameSize + 4;

		struct DescentMember
		{
			char Name[DescentNameSize];
			uint64_t Position;
			uint32_t Size;
		};

		DescentMember ParseRecord(const uint8_t *record, uint64_t position)
		{
			DescentMember member;
			memcpy(member.Name, record, 12);
			member.Name[12] = 0;
			member.Size = GetLE32(record + DescentNameSize);
			member.Position = position;
			return member;
		}

		void FillEntries(FResourceFile &file, const std::vector<DescentMember> &members)
		{
			FResourceEntry *entries = file.AllocateEntries(uint32_t(members.size()));
			for (size_t i = 0; i < members.size(); i++)
			{
				FResourceEntry &entry = entries[i];
				entry.FileName = file.MakeEntryName(members[i].Name);
				entry.Position = int64_t(members[i].Position);
				entry.Length = entry.CompressedSize = members[i].Size;
				entry.Method = MethodStored;
				entry.ResourceID = -1;
			}
		}

		// A record too short to hold its size ends the list; a member running past the end of
		// the file rejects it.
		bool ReadHogDirectory(FResourceFile &file)
		{
			FileReader &reader = file.Reader;
			const uint64_t length = uint64_t(reader.GetLength());
			std::vector<DescentMember> members;
			uint64_t position = 3;
			while (length - position >= DescentRecordSize)
			{
				uint8_t record[DescentRecordSize];
				if (reader.Seek(int64_t(position), 0) != 0 ||
				    reader.Read(record, DescentRecordSize) != int64_t(DescentRecordSize))
				{
					return false;
				}
				position += DescentRecordSize;
				members.push_back(ParseRecord(record, position));
				if (!RangeFits(position, members.back().Size, length)) return false;
				position += members.back().Size;
			}
			FillEntries(file, members);
			file.ComputeHash();
			return true;
		}

		bool ReadMvlDirectory(FResourceFile &file)
		{
			FileReader &reader = file.Reader;
			const uint64_t length = uint64_t(reader.GetLength());
			uint8_t header[8];
			if (reader.Seek(0, 0) != 0 || reader.Read(header, 8) != 8) return false;
			const uint64_t count = GetLE32(header + 4);
			if (!RangeFits(8, count * DescentRecordSize, length)) return false;

			std::vector<uint8_t> directory(count * DescentRecordSize);
			if (count > 0 &&
			    reader.Read(directory.data(), int64_t(directory.size())) != int64_t(directory.size()))
			{
				return false;
			}
			std::vector<DescentMember> members;
			members.reserve(count);
			uint64_t position = 8 + count * DescentRecordSize;
			for (uint64_t i = 0; i < count; i++)
			{
				members.push_back(ParseRecord(&directory[i * DescentRecordSize], position));
				if (!RangeFits(position, members.back().Size, length)) return false;
				position += members.back().Size;
			}
			FillEntries(file, members);
			return true;
		}
	} // namespace

	FResourceFile *ProbeHog(const char *filename, FileReader &reader, const ResourceFilter *,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		if (reader.GetLength() < 20 || !StartsWithMagic(reader, "DHF", 3)) return nullptr;
		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader, ReadHogDirectory);
	}

	FResourceFile *ProbeMvl(const char *filename, FileReader &reader, const ResourceFilter *,
	                        FileSystemMessageFunc, StringPool *pool)
	{
		if (reader.GetLength() < 20 || !StartsWithMagic(reader, "DMVL", 4)) return nullptr;
		return KeepOrGiveBack(new FResourceFile(filename, reader, pool), reader, ReadMvlDirectory);
	}
} // namespace FileSys
