// FileSys::FZipFile: zip archives, zip64 included. Finds the end record, turns the central
// directory into the entry table and resolves each member's data offset from its local header on
// first use. Members decompress through decompressors.cpp; archivefilter.cpp finishes the table.
#include "framework/filesystem/resourcefile.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>
#include <zlib.h>

#include "framework/filesystem/internal/archivebytes.h"
#include "framework/filesystem/filesystemexception.h"

namespace FileSys
{
	namespace
	{
		constexpr size_t EndRecordSize = 22;
		constexpr size_t Zip64EndRecordSize = 58;
		constexpr size_t Zip64LocatorSize = 20;
		constexpr size_t CentralRecordSize = 46;
		constexpr size_t LocalHeaderSize = 30;

		// The end record lies in the last 64 KiB (its comment is at most that long); the tail is
		// read backwards in windows that overlap by the 4 bytes of a signature.
		constexpr int64_t SearchLimit = 65535;
		constexpr int64_t SearchStep = 1024;
		constexpr int64_t WindowSize = SearchStep + 4;

		// Deflate cannot expand further: at best two bits give a 258-byte match, 129 bytes per bit.
		constexpr uint64_t DeflateMaxExpansion = 1032;
		// Set on an entry whose local header turned out not to be the member's; a flag of this
		// reader's own, above those of the entry table.
		constexpr uint16_t EntryFlagForeignLocalHeader = 0x8000;

		uint16_t Get16(const uint8_t *p)
		{
			return uint16_t(p[0] | p[1] << 8);
		}

		uint32_t Get32(const uint8_t *p)
		{
			return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
		}

		uint64_t Get64(const uint8_t *p)
		{
			return uint64_t(Get32(p)) | uint64_t(Get32(p + 4)) << 32;
		}

		bool IsSignature(const uint8_t *p, uint8_t a, uint8_t b)
		{
			return p[0] == 'P' && p[1] == 'K' && p[2] == a && p[3] == b;
		}

		// The fields of either end record that the reader uses.
		struct DirectoryInfo
		{
			uint64_t ThisDisk;
			uint64_t DirectoryDisk;
			uint64_t EntriesOnDisk;
			uint64_t Entries;
			uint64_t Size;
			uint64_t Offset;
		};

		// The zip method number as an entry's Method; -1 for the methods no decompressor knows.
		int EntryMethod(uint16_t zipmethod, uint16_t gpflags)
		{
			switch (zipmethod)
			{
			case 0:
				return MethodStored;
			case 1:
				return MethodShrink;
			case 6:
				return MethodImplode + (gpflags & 6); // 8 KiB dictionary, three trees
			case 8:
				return MethodDeflate;
			case 12:
				return MethodBzip2;
			case 14:
				return MethodLzma;
			case 95:
				return MethodXz;
			default:
				return -1;
			}
		}

		[[noreturn]] void ThrowCrcMismatch(uint32_t recorded, uint32_t computed)
		{
			throw FileSystemException("CRC-32 mismatch (the archive says %08X, the data give %08X)", recorded,
			                          computed);
		}

		// A member read as a stream. The bytes read in order from its start are summed as they
		// pass, and once its last byte has passed the sum is compared with the directory's CRC-32,
		// as a whole read compares it; reads elsewhere pass unsummed. The position is followed
		// here, since a decompressor cannot tell its own.
		class FCrcCheckedReader : public FileReaderInterface
		{
		public:
			FCrcCheckedReader(FileReader &&inner, uint32_t recorded)
			    : Inner(std::move(inner)), Recorded(recorded)
			{
				Length = Inner.GetLength();
			}
			int64_t Tell() const override { return Inner.GetInterface()->Tell(); }
			int Seek(int64_t offset, int origin) override
			{
				const int result = Inner.GetInterface()->Seek(offset, origin);
				if (result == 0)
				{
					if (origin == 0)
						Position = offset;
					else if (origin == 1 && Position >= 0)
						Position += offset;
					else if (origin == 2)
						Position = Length + offset;
					else
						Position = -1;
				}
				return result;
			}
			int64_t Read(void *buffer, int64_t n) override
			{
				const int64_t got = Inner.GetInterface()->Read(buffer, n);
				if (got > 0 && Position >= 0)
				{
					const int64_t at = Position;
					Position += got;
					Sum(at, static_cast<const uint8_t *>(buffer), got);
				}
				return got;
			}
			char *Gets(char *buffer, int64_t n) override
			{
				// How much of the member a line took cannot be known (an end of line may be
				// dropped), so nothing read after one is checked.
				Position = -1;
				return Inner.GetInterface()->Gets(buffer, n);
			}
			const uint8_t *GetBuffer() const override { return Inner.GetInterface()->GetBuffer(); }

		private:
			void Sum(int64_t at, const uint8_t *bytes, int64_t count)
			{
				if (Summed < 0 || at > Summed || at + count <= Summed) return;
				const int64_t skip = Summed - at;
				Crc = uLong(crc32_z(Crc, bytes + skip, size_t(count - skip)));
				Summed = at + count;
				if (Summed == Length)
				{
					Summed = -1; // compared once
					if (uint32_t(Crc) != Recorded) ThrowCrcMismatch(Recorded, uint32_t(Crc));
				}
			}

			FileReader Inner;
			uint32_t Recorded;
			int64_t Position = 0; // from the member's start; -1 once unknown
			int64_t Summed = 0;   // bytes summed from the start; -1 once compared
			uLong Crc = 0;
		};
	} // namespace

	class FZipFile : public FResourceFile
	{
	public:
		FZipFile(const char *filename, FileReader &reader, StringPool *pool)
		    : FResourceFile(filename, reader, pool)
		{
		}

		bool Open(const ResourceFilter *filter, FileSystemMessageFunc Printf);

		void SetEntryAddress(uint32_t entry) override;
		FileReader GetEntryReader(uint32_t entry, int readerkind, int readerflags) override;
		FileData Read(uint32_t entry) override;
		FCompressedBuffer GetRawData(uint32_t entry) override;

	private:
		void FindEndRecord(int64_t length, int64_t &endrecord, int64_t &zip64record);
		void ResolvePosition(FResourceEntry &e);
		bool Resolve(uint32_t entry);

		// Whole reads, and streamed reads once they reach a member's end, are compared with the
		// directory's CRC-32: a damaged archive must not serve damaged data as if it were sound.
		void CheckCRC(uint32_t entry, const void *data, size_t size) const;
		// A member whose local header is not the one the directory names is not served.
		void CheckLocalHeader(uint32_t entry) const;

		// Positions are resolved lazily from whichever thread reads a member first; the lock
		// keeps two threads from resolving one entry twice and publishes the result to the others.
		std::mutex PositionLock;
		// The central directory's name of each member by local header offset, which the local
		// header must repeat.
		std::unordered_map<int64_t, std::string> CentralNames;
	};

	// Searches the tail of the archive for the end record and a zip64 end record (-1 when absent).
	// Errors of reading end the search.
	void FZipFile::FindEndRecord(int64_t length, int64_t &endrecord, int64_t &zip64record)
	{
		endrecord = zip64record = -1;
		// A zip64 signature is believed when there is no end record at all, or when the locator
		// in front of an end record names its offset. Any other one is member data, such as a
		// zip64 archive stored inside this one, and must not take over the directory.
		std::vector<int64_t> located;
		uint8_t window[WindowSize];
		const int64_t limit = std::min(length, SearchLimit);

		for (int64_t n = 1;; n++)
		{
			const int64_t back = std::min(4 + SearchStep * n, limit);
			const int64_t start = length - back;
			const int64_t size = std::min(back, WindowSize);
			if (Reader.Seek(start, 0) != 0 || Reader.Read(window, size) != size) break;

			for (int64_t i = size - 4; i >= 0; i--)
			{
				const int64_t at = start + i;
				if (IsSignature(window + i, 5, 6))
				{
					if (endrecord < 0) endrecord = at;
					uint8_t locator[Zip64LocatorSize];
					if (at >= int64_t(Zip64LocatorSize) &&
					    Reader.Seek(at - int64_t(Zip64LocatorSize), 0) == 0 &&
					    Reader.Read(locator, Zip64LocatorSize) == int64_t(Zip64LocatorSize) &&
					    IsSignature(locator, 6, 7))
					{
						located.push_back(int64_t(Get64(locator + 8)));
					}
				}
				else if (IsSignature(window + i, 6, 6) &&
				         (endrecord < 0 || std::find(located.begin(), located.end(), at) != located.end()))
				{
					zip64record = at;
					return;
				}
			}
			if (back >= limit) break;
		}
	}

	bool FZipFile::Open(const ResourceFilter *filter, FileSystemMessageFunc Printf)
	{
		// The full 64-bit length: zip64 archives may be larger than 4 GiB.
		const int64_t length = Reader.GetLength();
		if (length <= 4)
		{
			Printf(FSMessageLevel::Fatal, "%s: ZIP file corrupt!\n", FileName);
			return false;
		}

		int64_t endrecord, zip64record;
		FindEndRecord(length, endrecord, zip64record);

		DirectoryInfo info;
		if (zip64record >= 0)
		{
			uint8_t record[Zip64EndRecordSize];
			if (zip64record == 0 || Reader.Seek(zip64record, 0) != 0 ||
			    Reader.Read(record, Zip64EndRecordSize) != int64_t(Zip64EndRecordSize))
			{
				Printf(FSMessageLevel::Fatal, "%s: ZIP file corrupt!\n", FileName);
				return false;
			}
			info.ThisDisk = Get32(record + 16);
			info.DirectoryDisk = Get32(record + 20);
			info.EntriesOnDisk = Get64(record + 24);
			info.Entries = Get64(record + 32);
			info.Size = Get64(record + 40);
			info.Offset = Get64(record + 48);
		}
		else
		{
			uint8_t record[EndRecordSize];
			if (endrecord < 0 || Reader.Seek(endrecord, 0) != 0 ||
			    Reader.Read(record, EndRecordSize) != int64_t(EndRecordSize))
			{
				Printf(FSMessageLevel::Fatal, "%s: ZIP file corrupt!\n", FileName);
				return false;
			}
			info.ThisDisk = Get16(record + 4);
			info.DirectoryDisk = Get16(record + 6);
			info.EntriesOnDisk = Get16(record + 8);
			info.Entries = Get16(record + 10);
			info.Size = Get32(record + 12);
			info.Offset = Get32(record + 16);
		}

		if (info.EntriesOnDisk != info.Entries || info.ThisDisk != 0 || info.DirectoryDisk != 0)
		{
			Printf(FSMessageLevel::Fatal, "%s: Multipart Zip files are not supported.\n", FileName);
			return false;
		}

		// Everything the end record claims must fit in the file before anything is allocated:
		// the directory itself, and as many records as it could possibly hold.
		const uint64_t filesize = uint64_t(length);
		if (info.Offset > filesize || info.Size > filesize - info.Offset ||
		    info.Entries > info.Size / CentralRecordSize)
		{
			Printf(FSMessageLevel::Fatal, "%s: Central directory corrupted.\n", FileName);
			return false;
		}

		FileData directory;
		if (info.Size > 0)
		{
			if (Reader.Seek(int64_t(info.Offset), 0) == 0) directory = Reader.Read(size_t(info.Size));
			if (directory.size() != info.Size)
			{
				Printf(FSMessageLevel::Fatal, "%s: Central directory corrupted.\n", FileName);
				return false;
			}
		}
		const uint8_t *dir = directory.bytes();
		const size_t dirsize = directory.size();

		// The end of the record at `pos`, or 0 when it does not lie wholly inside the directory.
		auto recordEnd = [&](size_t pos) -> size_t
		{
			if (pos > dirsize || dirsize - pos < CentralRecordSize) return 0;
			const uint8_t *r = dir + pos;
			const size_t end = pos + CentralRecordSize + Get16(r + 28) + Get16(r + 30) + Get16(r + 32);
			return end <= dirsize ? end : 0;
		};

		const uint32_t total = uint32_t(info.Entries);
		for (size_t i = 0, pos = 0; i < total; i++)
		{
			pos = recordEnd(pos);
			if (pos == 0)
			{
				Printf(FSMessageLevel::Fatal, "%s: Central directory corrupted.\n", FileName);
				return false;
			}
		}

		FResourceEntry *entries = AllocateEntries(total);
		uint32_t used = 0;
		// Where each member's bytes start and the least they take up, for the overlap test.
		struct MemberSpan
		{
			uint64_t Start;
			uint64_t End;
			uint32_t Entry;
		};
		std::vector<MemberSpan> spans;
		spans.reserve(total);
		size_t pos = 0;
		for (uint32_t i = 0; i < total; i++)
		{
			const size_t next = recordEnd(pos);
			if (next == 0)
			{
				Printf(FSMessageLevel::Fatal, "%s: Central directory corrupted.\n", FileName);
				return false;
			}
			const uint8_t *r = dir + pos;
			pos = next;

			const uint16_t gpflags = Get16(r + 8);
			const uint16_t zipmethod = Get16(r + 10);
			const uint32_t crc = Get32(r + 16);
			const uint32_t csize32 = Get32(r + 20);
			const uint32_t usize32 = Get32(r + 24);
			const uint16_t namelength = Get16(r + 28);
			const uint16_t extralength = Get16(r + 30);
			const uint32_t offset32 = Get32(r + 42);
			const std::string name(reinterpret_cast<const char *>(r + CentralRecordSize), namelength);

			if (name.empty()) continue;
			if (name.back() == '/' && usize32 == 0) continue; // a folder
			const int method = EntryMethod(zipmethod, gpflags);
			if (method < 0)
			{
				Printf(FSMessageLevel::Fatal, "%s: '%s' uses an unsupported compression algorithm (#%d).\n",
				       FileName, name.c_str(), zipmethod);
				continue;
			}
			if (gpflags & 1)
			{
				Printf(FSMessageLevel::Fatal, "%s: '%s' is encrypted. Encryption is not supported.\n",
				       FileName, name.c_str());
				continue;
			}

			uint64_t usize = usize32, csize = csize32, offset = offset32;
			const uint8_t *extra = r + CentralRecordSize + namelength;
			const uint8_t *extraend = extra + extralength;
			while (extraend - extra >= 4)
			{
				const uint16_t id = Get16(extra);
				const uint16_t datasize = Get16(extra + 2);
				const uint8_t *data = extra + 4;
				if (datasize > extraend - data) break;
				if (id == 1)
				{
					if (datasize > 23)
					{
						usize = Get64(data);
						csize = Get64(data + 8);
						offset = Get64(data + 16);
					}
					else
					{
						// A short block holds only the values whose 32-bit fields overflowed, in
						// this order (Info-ZIP writes it so for small members of zip64 archives).
						const uint8_t *field = data;
						const uint8_t *fieldend = data + datasize;
						auto take = [&](uint32_t narrow, uint64_t &wide)
						{
							if (narrow == 0xFFFFFFFF && fieldend - field >= 8)
							{
								wide = Get64(field);
								field += 8;
							}
						};
						take(usize32, usize);
						take(csize32, csize);
						take(offset32, offset);
					}
				}
				extra = data + datasize;
			}
			// Also sizes of the 32-bit fields alone: the limit is the lump directory's, not zip64's.
			if (usize >= MaxMemberSize || csize >= MaxMemberSize)
			{
				Printf(FSMessageLevel::Error, "%s: '%s' is too large.\n", FileName, name.c_str());
				continue;
			}

			// A record must describe data that can be in this file: its local header and stored
			// bytes inside it, and no more uncompressed bytes than its method can make of them.
			// Otherwise a read would run past the file or allocate for bytes that never come.
			const bool inside = offset <= filesize && LocalHeaderSize + csize <= filesize - offset;
			const bool consistent = method == MethodStored    ? usize == csize
			                        : method == MethodDeflate ? usize <= csize * DeflateMaxExpansion
			                                                  : csize > 0 || usize == 0;
			if (!inside || !consistent)
			{
				Printf(FSMessageLevel::Fatal, "%s: Central directory corrupted.\n", FileName);
				return false;
			}

			spans.push_back({offset, offset + LocalHeaderSize + namelength + csize, used});
			CentralNames[int64_t(offset)] = name;
			FResourceEntry &e = entries[used++];
			e.FileName = MakeEntryName(name.c_str());
			e.Length = int64_t(usize);
			e.CompressedSize = int64_t(csize);
			e.Position = int64_t(offset);
			e.CRC32 = crc;
			e.Method = uint16_t(method);
			e.Flags = EntryFlagFullPath | EntryFlagNeedsPosition;
			if (method != MethodStored) e.Flags |= EntryFlagCompressed;
			e.Namespace = 0;
			e.ResourceID = 0;
		}

		// Members whose data overlap another's are how a few hundred bytes expand into
		// gigabytes (one compressed stream served under many names); an archive written by
		// a tool never has them. The first member at a place keeps it.
		std::stable_sort(spans.begin(), spans.end(),
		                 [](const MemberSpan &a, const MemberSpan &b) { return a.Start < b.Start; });
		uint64_t reached = 0;
		for (const MemberSpan &span : spans)
		{
			if (span.Start < reached)
			{
				FResourceEntry &e = entries[span.Entry];
				Printf(FSMessageLevel::Error,
				       "%s: '%s' overlaps the data of another member and is ignored.\n", FileName,
				       e.FileName);
				e.FileName = MakeEntryName("");
				continue;
			}
			reached = span.End;
		}

		EntryCount = used;
		directory.clear();
		ComputeHash();
		FinishDirectory(filter);
		return true;
	}

	// Reads the local header and moves Position to the member's data. The caller holds the lock.
	// A header or data range outside the file leaves Position at -1, which every reader of the
	// base class refuses; when no reader can be had on this thread the entry stays unresolved.
	void FZipFile::ResolvePosition(FResourceEntry &e)
	{
		if (!(e.Flags & EntryFlagNeedsPosition)) return;
		const int64_t length = Reader.isOpen() ? Reader.GetLength() : 0;
		if (e.Position < 0 || e.Position > length - int64_t(LocalHeaderSize))
		{
			e.Position = -1;
			e.Flags &= ~EntryFlagNeedsPosition;
			return;
		}
		auto central = CentralNames.find(e.Position);
		const std::string expected = central != CentralNames.end() ? central->second : std::string();
		const int64_t headerlength =
		    std::min<int64_t>(int64_t(LocalHeaderSize + expected.size()), length - e.Position);
		FileReader header;
		if (!OpenContainerRange(header, e.Position, headerlength, false)) return;
		std::vector<uint8_t> local(size_t(headerlength) + 1);
		const bool complete = header.Read(local.data(), headerlength) == headerlength;
		const int64_t data = e.Position + int64_t(LocalHeaderSize) + Get16(&local[26]) + Get16(&local[28]);
		// The header must be one, for the member the directory names: otherwise the directory
		// points at other data (a damaged or doctored archive) and nothing of it is served.
		const bool matches = complete && local[0] == 'P' && local[1] == 'K' && local[2] == 3 &&
		                     local[3] == 4 && Get16(&local[26]) == expected.size() &&
		                     headerlength == int64_t(LocalHeaderSize + expected.size()) &&
		                     memcmp(&local[LocalHeaderSize], expected.data(), expected.size()) == 0;
		// Remembered rather than reported here: the reader that asks gets the error, and the
		// lump directory puts the lump number in front of it.
		if (complete && !matches) e.Flags |= EntryFlagForeignLocalHeader;
		e.Position = matches && data <= length && e.CompressedSize <= length - data ? data : -1;
		e.Flags &= ~EntryFlagNeedsPosition;
	}

	void FZipFile::SetEntryAddress(uint32_t entry)
	{
		if (entry >= EntryCount) return;
		std::lock_guard<std::mutex> lock(PositionLock);
		ResolvePosition(Entries[entry]);
	}

	// True when the entry's Position is final (possibly -1 for a damaged member).
	bool FZipFile::Resolve(uint32_t entry)
	{
		std::lock_guard<std::mutex> lock(PositionLock);
		ResolvePosition(Entries[entry]);
		return !(Entries[entry].Flags & EntryFlagNeedsPosition);
	}

	void FZipFile::CheckLocalHeader(uint32_t entry) const
	{
		if (Entries[entry].Flags & EntryFlagForeignLocalHeader)
			throw FileSystemException("the local header does not match the central directory");
	}

	void FZipFile::CheckCRC(uint32_t entry, const void *data, size_t size) const
	{
		const FResourceEntry &e = Entries[entry];
		if (size != size_t(e.Length) || (size > 0 && data == nullptr)) return;
		const uint32_t crc = uint32_t(crc32_z(0, static_cast<const Bytef *>(data), size));
		if (crc != e.CRC32) ThrowCrcMismatch(e.CRC32, crc);
	}

	FileReader FZipFile::GetEntryReader(uint32_t entry, int readerkind, int readerflags)
	{
		if (entry >= EntryCount || !Resolve(entry)) return FileReader();
		CheckLocalHeader(entry);
		FileReader reader = FResourceFile::GetEntryReader(entry, readerkind, readerflags);
		if (!reader.isOpen()) return reader;
		if (readerkind == ReaderCached)
		{
			CheckCRC(entry, reader.GetInterface()->GetBuffer(), size_t(reader.GetLength()));
			return reader;
		}
		if (reader.GetLength() != Entries[entry].Length || Entries[entry].Length == 0) return reader;
		return FileReader(new FCrcCheckedReader(std::move(reader), Entries[entry].CRC32));
	}

	FileData FZipFile::Read(uint32_t entry)
	{
		if (entry >= EntryCount || !Resolve(entry)) return FileData();
		CheckLocalHeader(entry);
		FileData data = FResourceFile::Read(entry);
		if (!data.empty() || Entries[entry].Length == 0) CheckCRC(entry, data.data(), data.size());
		return data;
	}

	FCompressedBuffer FZipFile::GetRawData(uint32_t entry)
	{
		FCompressedBuffer result = {};
		if (entry >= EntryCount || Entries[entry].Length == 0 || !Resolve(entry)) return result;
		const FResourceEntry &e = Entries[entry];
		FileReader source;
		if (!OpenContainerRange(source, e.Position, e.CompressedSize, false)) return result;

		result.Size = size_t(e.Length);
		result.CompressedSize = size_t(e.CompressedSize);
		result.Method = e.Method;
		result.CRC32 = e.CRC32;
		if (e.CompressedSize > 0)
		{
			result.Buffer = new char[size_t(e.CompressedSize)];
			if (source.Read(result.Buffer, e.CompressedSize) != e.CompressedSize)
			{
				// As the base version: what arrived stays with the result, the sizes say none is usable.
				result.Size = result.CompressedSize = 0;
			}
		}
		return result;
	}

	FResourceFile *ProbeZip(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool)
	{
		if (reader.GetLength() < int64_t(LocalHeaderSize)) return nullptr;
		uint8_t signature[4];
		const bool matches = reader.Read(signature, 4) == 4 && IsSignature(signature, 3, 4);
		reader.Seek(0, 0);
		if (!matches) return nullptr;

		auto file = std::make_unique<FZipFile>(filename, reader, pool);
		bool opened;
		try
		{
			opened = file->Open(filter, Printf);
		}
		catch (...)
		{
			// A malformed blocked pattern throws out of the open; the reader still goes back.
			reader = std::move(file->Reader);
			throw;
		}
		if (!opened)
		{
			reader = std::move(file->Reader);
			reader.Seek(0, 0);
			return nullptr;
		}
		return file.release();
	}
} // namespace FileSys
