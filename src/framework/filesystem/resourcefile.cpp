// The resource file base: construction and pool ownership, the open-by-probing factory, the
// single-lump fall-back, entry names and the directory hash, and the base readers of entries.
// The formats (wadfile.cpp, zipfile.cpp, ...) fill the entry table; archivefilter.cpp finishes it.
#include "framework/filesystem/resourcefile.h"

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <zlib.h>

#include "framework/filesystem/decompressors.h"
#include "framework/utility/md5.h"
#include "framework/filesystem/unicodenames.h"

namespace FileSys
{
	namespace
	{
		thread_local bool ThisIsFileSystemThread = false;
		std::atomic<bool> FileSystemThreadMarked{false};

		// Above this an entry is read in growing pieces, so that a size a damaged header lies
		// about costs only as much memory as the data really delivers.
		constexpr int64_t DirectReadLimit = int64_t(64) << 20;

		// The shared reader of the file-system thread: a range of the container's own Reader.
		// Unlike a plain redirect it puts the parent back at its own position before every
		// read, so several shared readers over one container may be used interleaved.
		class SharedRangeReader : public FileReaderInterface
		{
			FileReader *Parent;
			int64_t Start;
			int64_t Position;

			bool Sync() { return Parent->Tell() == Position || Parent->Seek(Position, 0) == 0; }

		public:
			SharedRangeReader(FileReader &parent, int64_t start, int64_t length)
			    : Parent(&parent), Start(start), Position(start)
			{
				Length = length;
			}

			int64_t Tell() const override { return Position - Start; }

			int Seek(int64_t offset, int origin) override
			{
				int64_t target;
				switch (origin)
				{
				case 0:
					target = Start + offset;
					break;
				case 1:
					target = Position + offset;
					break;
				case 2:
					target = Start + Length + offset;
					break;
				default:
					target = offset;
					break;
				}
				if (target < Start || target > Start + Length) return -1;
				Position = target;
				return 0;
			}

			int64_t Read(void *buffer, int64_t n) override
			{
				n = std::min(n, Start + Length - Position);
				if (n <= 0 || !Sync()) return 0;
				int64_t got = Parent->Read(buffer, n);
				if (got < 0) got = 0;
				Position += got;
				return got;
			}

			char *Gets(char *buffer, int64_t n) override
			{
				if (n <= 0 || Position >= Start + Length || !Sync()) return nullptr;
				char *line = Parent->Gets(buffer, n);
				if (line == nullptr) return nullptr;
				const int64_t oldPosition = Position;
				Position = Parent->Tell();
				if (Position > Start + Length)
				{
					buffer[Start + Length - oldPosition] = 0;
					Position = Start + Length;
				}
				return line;
			}
		};

		// Reads up to `length` bytes from the reader; short when fewer arrive.
		FileData ReadWhole(FileReader &reader, int64_t length)
		{
			FileData data;
			if (length <= 0) return data;
			if (length <= DirectReadLimit) return reader.Read((size_t)length);

			int64_t filled = 0;
			int64_t capacity = 0;
			while (filled < length)
			{
				if (filled == capacity)
				{
					capacity = std::min(length, std::max(capacity * 2, DirectReadLimit));
					if (data.resize((size_t)capacity) == nullptr) return FileData();
				}
				const int64_t got = reader.Read((uint8_t *)data.writable() + filled, capacity - filled);
				if (got <= 0) break;
				filled += got;
			}
			if (filled == 0) return FileData();
			if (filled < capacity) data.resize((size_t)filled);
			return data;
		}

		// The stored range of an entry lies inside a container of `total` bytes.
		bool RangeInside(int64_t position, int64_t length, int64_t total)
		{
			return position >= 0 && length >= 0 && position <= total && length <= total - position;
		}
	} // namespace

	int NullMessageFunc(FSMessageLevel, const char *, ...)
	{
		return 0;
	}

	void MarkFileSystemThread()
	{
		bool expected = false;
		if (FileSystemThreadMarked.compare_exchange_strong(expected, true))
		{
			ThisIsFileSystemThread = true;
		}
	}

	bool IsFileSystemThread()
	{
		return ThisIsFileSystemThread;
	}

	//==========================================================================
	// Construction
	//==========================================================================

	FResourceFile::FResourceFile(const char *filename, StringPool *pool)
	{
		OwnsPool = pool == nullptr;
		Pool = pool ? pool : new StringPool(false);
		FileName = Pool->Strdup(filename);
	}

	FResourceFile::FResourceFile(const char *filename, FileReader &reader, StringPool *pool)
	    : FResourceFile(filename, pool)
	{
		Reader = std::move(reader);
	}

	FResourceFile::~FResourceFile()
	{
		Reader.Close();
		if (OwnsPool && !Pool->Shared) delete Pool;
	}

	//==========================================================================
	// Opening
	//==========================================================================

	FResourceFile *FResourceFile::DoOpenResourceFile(const char *filename, FileReader &reader,
	                                                 bool containersonly, const ResourceFilter *filter,
	                                                 FileSystemMessageFunc Printf, StringPool *pool)
	{
		if (!reader.isOpen()) return nullptr;
		if (Printf == nullptr) Printf = NullMessageFunc;

		static const ProbeFunc probes[] = {
		    ProbeWad, ProbeZip, Probe7z,  ProbePak, ProbeGrp,
		    ProbeRff, ProbeSsi, ProbeHog, ProbeMvl, ProbeBlockIndexed,
		};
		for (ProbeFunc probe : probes)
		{
			// A probe that rejected the file may have left the reader anywhere.
			reader.Seek(0, 0);
			if (FResourceFile *file = probe(filename, reader, filter, Printf, pool)) return file;
			if (!reader.isOpen()) return nullptr;
		}
		if (containersonly) return nullptr;
		reader.Seek(0, 0);
		return ProbeSingleLump(filename, reader, filter, Printf, pool);
	}

	FResourceFile *FResourceFile::OpenResourceFile(const char *filename, bool containersonly,
	                                               const ResourceFilter *filter, FileSystemMessageFunc Printf,
	                                               StringPool *pool)
	{
		FileReader reader;
		if (filename == nullptr || !reader.OpenFile(filename)) return nullptr;
		return DoOpenResourceFile(filename, reader, containersonly, filter, Printf, pool);
	}

	FResourceFile *FResourceFile::OpenResourceFileFromReader(const char *filename, FileReader &reader,
	                                                         bool containersonly,
	                                                         const ResourceFilter *filter,
	                                                         FileSystemMessageFunc Printf, StringPool *pool)
	{
		return DoOpenResourceFile(filename, reader, containersonly, filter, Printf, pool);
	}

	FResourceFile *FResourceFile::OpenDirectory(const char *filename, const ResourceFilter *filter,
	                                            FileSystemMessageFunc Printf, StringPool *pool)
	{
		return CreateDirectoryResource(filename, filter, Printf ? Printf : NullMessageFunc, pool);
	}

	FResourceFile *ProbeSingleLump(const char *filename, FileReader &reader, const ResourceFilter *,
	                               FileSystemMessageFunc, StringPool *pool)
	{
		const char *base = filename ? filename : "";
		for (const char *p = base; *p; p++)
		{
			if (*p == '/' || *p == '\\') base = p + 1;
		}
		auto file = new FResourceFile(filename, reader, pool);
		FResourceEntry *entry = file->AllocateEntries(1);
		entry->FileName = file->MakeEntryName(base);
		entry->Length = entry->CompressedSize = file->Reader.GetLength();
		entry->ResourceID = -1;
		return file;
	}

	//==========================================================================
	// Entry table, names and hash
	//==========================================================================

	FResourceEntry *FResourceFile::AllocateEntries(uint32_t count)
	{
		EntryCount = count;
		const size_t bytes = size_t(count) * sizeof(FResourceEntry);
		Entries = static_cast<FResourceEntry *>(Pool->Alloc(bytes));
		memset(static_cast<void *>(Entries), 0, bytes);
		return Entries;
	}

	// A name that is not UTF-8 (one in some DOS code page) is stored with every high byte as '@'.
	static std::string HighBytesToAt(const char *name)
	{
		std::string ascii(name);
		for (char &c : ascii)
		{
			if ((uint8_t)c & 0x80) c = '@';
		}
		return ascii;
	}

	const char *FResourceFile::MakeEntryName(const char *name)
	{
		static const char empty[1] = {0};
		if (name == nullptr || *name == 0) return empty;

		char *normal = NormalizeUtf8(name);
		if (normal == nullptr)
		{
			const std::string ascii = HighBytesToAt(name);
			normal = NormalizeUtf8(ascii.c_str());
			if (normal == nullptr) normal = strdup(ascii.c_str());
		}
		for (char *p = normal; *p; p++)
		{
			if (*p == '\\') *p = '/';
		}
		const char *pooled = Pool->Strdup(normal);
		free(normal);
		return pooled;
	}

	int FResourceFile::FindEntry(const char *name) const
	{
		if (name == nullptr) return -1;
		char *normal = NormalizeUtf8(name);
		if (normal == nullptr)
		{
			// Search the form MakeEntryName stores for such a name.
			const std::string ascii = HighBytesToAt(name);
			normal = NormalizeUtf8(ascii.c_str());
			if (normal == nullptr) return -1;
		}
		int found = -1;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			if (Entries[i].FileName != nullptr && strcmp(Entries[i].FileName, normal) == 0)
			{
				found = int(i);
				break;
			}
		}
		free(normal);
		return found;
	}

	void FResourceFile::ComputeHash()
	{
		const int64_t length = Reader.isOpen() ? Reader.GetLength() : 0;
		MD5Context md5;
		for (uint32_t i = 0; i < EntryCount; i++)
		{
			const char *name = Entries[i].FileName;
			if (name == nullptr || *name == 0) continue;
			md5.Update(reinterpret_cast<const uint8_t *>(name), strlen(name) + 1);
			uint8_t size[8];
			const uint64_t value = uint64_t(Entries[i].Length);
			for (int b = 0; b < 8; b++)
			{
				size[b] = uint8_t(value >> (8 * b));
			}
			md5.Update(size, 8);
		}
		uint8_t digest[16];
		md5.Final(digest);

		// 46 characters for up to 65535 entries; a larger count only shortens the digest part.
		int at = snprintf(Hash, sizeof(Hash), "%08X-%04X-", uint32_t(length), EntryCount);
		for (int b = 0; b < 16 && at >= 0 && at + 2 < int(sizeof(Hash)); b++)
		{
			at += snprintf(Hash + at, sizeof(Hash) - at, "%02X", digest[b]);
		}
	}

	//==========================================================================
	// Reading entries
	//==========================================================================

	const uint8_t *FResourceFile::MemoryBase() const
	{
		if (!Reader.isOpen()) return nullptr;
		// A buffering reader hands out its storage before it is filled; that is not memory yet.
		if (auto buffering = dynamic_cast<const BufferingReader *>(Reader.GetInterface()))
		{
			if (buffering->FilledSize < buffering->Length) return nullptr;
		}
		return Reader.GetBuffer();
	}

	bool FResourceFile::OpenContainerRange(FileReader &result, int64_t position, int64_t length,
	                                       bool independent)
	{
		if (!Reader.isOpen() || !RangeInside(position, length, Reader.GetLength())) return false;
		if (const uint8_t *memory = MemoryBase())
		{
			return result.OpenMemory(memory + position, length);
		}
		if (!independent && IsFileSystemThread())
		{
			result = FileReader(new SharedRangeReader(Reader, position, length));
			return true;
		}
		// A reader of its own on the container file, in the coordinates of Reader.
		int64_t base = 0;
		if (auto file = dynamic_cast<const StdFileReader *>(Reader.GetInterface())) base = file->Start;
		FileReader own;
		if (!own.OpenFile(FileName, base + position, length)) return false;
		// The file may have been replaced by a shorter one since it was opened.
		if (own.GetLength() < length) return false;
		result = std::move(own);
		return true;
	}

	void FResourceFile::SetEntryAddress(uint32_t entry)
	{
		Entries[entry].Flags &= ~EntryFlagNeedsPosition;
	}

	FileReader FResourceFile::GetEntryReader(uint32_t entry, int readerkind, int readerflags)
	{
		FileReader result;
		if (entry >= EntryCount) return result;
		if (Entries[entry].Flags & EntryFlagNeedsPosition) SetEntryAddress(entry);
		const FResourceEntry &e = Entries[entry];

		if (e.Flags & EntryFlagCompressed)
		{
			FileReader source;
			if (!OpenContainerRange(source, e.Position, e.CompressedSize, readerkind == ReaderIndependent))
			{
				return result;
			}
			int flags = DecompressFlags::TakeSource | DecompressFlags::ThrowOnError;
			if (readerkind == ReaderCached)
				flags |= DecompressFlags::Cached;
			else if (readerflags & ReaderFlagBuffered)
				flags |= DecompressFlags::WholeInMemory;
			OpenDecompressor(result, source, e.Length, e.Method, flags);
			return result;
		}

		if (e.Length == 0)
		{
			// Markers and other empty lumps may carry any offset; their reader is simply empty.
			static const uint8_t nothing = 0;
			result.OpenMemory(&nothing, 0);
			return result;
		}
		if (!Reader.isOpen() || !RangeInside(e.Position, e.Length, Reader.GetLength())) return result;
		if (MemoryBase() != nullptr)
		{
			OpenContainerRange(result, e.Position, e.Length, false);
			return result;
		}
		switch (readerkind)
		{
		case ReaderShared:
			OpenContainerRange(result, e.Position, e.Length, false);
			break;
		case ReaderIndependent:
			OpenContainerRange(result, e.Position, e.Length, true);
			break;
		case ReaderCached:
		{
			FileReader source;
			if (!OpenContainerRange(source, e.Position, e.Length, false)) break;
			FileData data = ReadWhole(source, e.Length);
			if (int64_t(data.size()) == e.Length) result.OpenMemoryArray(std::move(data));
			break;
		}
		default:
			break;
		}
		return result;
	}

	FileData FResourceFile::Read(uint32_t entry)
	{
		if (entry >= EntryCount) return FileData();
		if (Entries[entry].Flags & EntryFlagNeedsPosition) SetEntryAddress(entry);
		const FResourceEntry &e = Entries[entry];
		if (!(e.Flags & EntryFlagCompressed))
		{
			const uint8_t *memory = MemoryBase();
			if (memory != nullptr)
			{
				if (!RangeInside(e.Position, e.Length, Reader.GetLength())) return FileData();
				return FileData(memory + e.Position, size_t(e.Length), false);
			}
		}
		FileReader reader = GetEntryReader(entry, ReaderShared, 0);
		if (!reader.isOpen()) return FileData();
		return ReadWhole(reader, e.Length);
	}

	FCompressedBuffer FResourceFile::GetRawData(uint32_t entry)
	{
		FCompressedBuffer result = {};
		if (entry >= EntryCount) return result;
		const int64_t length = Entries[entry].Length;
		result.Size = result.CompressedSize = size_t(std::max<int64_t>(length, 0));
		if (length <= 0) return result;

		FileData data = Read(entry);
		if (int64_t(data.size()) < length)
		{
			// What did arrive stays with the result, but the sizes say nothing is usable.
			result.Size = result.CompressedSize = 0;
			if (data.size() > 0)
			{
				result.Buffer = new char[data.size()];
				memcpy(result.Buffer, data.data(), data.size());
			}
			return result;
		}
		result.Buffer = new char[size_t(length)];
		memcpy(result.Buffer, data.data(), size_t(length));
		result.CRC32 = uint32_t(crc32_z(0, reinterpret_cast<const Bytef *>(result.Buffer), size_t(length)));
		return result;
	}
} // namespace FileSys
