// FileSys::FResourceFile: one opened container (WAD, zip, 7z, folder, the other archive kinds or a
// single file) with its table of entries, the factory that finds the format by probing, and the
// three ways of reading an entry. The format readers fill the entry table; the lump directory
// (filesystem.h) mounts resource files and reads their entries through these operations.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "framework/utility/compressedbuffer.h"
#include "framework/utility/files.h"
#include "framework/filesystem/stringpool.h"

namespace FileSys
{
	// The namespace numbers of lumps. Short-name look-ups are made within one namespace; WAD
	// markers and skins set them here, archive folders set them when mounted. 6, 7, 8 and 12
	// are never given out.
	enum LumpNamespace : int
	{
		NoNamespace = -1, // archive members in other folders: reachable by full name only
		Global = 0,
		Sprites = 1,
		Flats = 2,
		Colormaps = 3,
		Acs = 4,
		Textures = 5,
		Voices = 9,
		Hires = 10,
		Voxels = 11,
		Sounds = 13,
		Patches = 14,
		Graphics = 15,
		Music = 16,
		FirstSkin = 17, // and above: one per WAD holding a skin
	};

	// Compression methods of entries (FResourceEntry::Method), as OpenDecompressor takes them.
	enum CompressionMethod : int
	{
		MethodStored = 0,
		MethodShrink = 1,
		MethodDeflate = 8, // raw deflate
		MethodBzip2 = 12,
		MethodLzma = 14, // zip form, with its 9-byte header
		MethodXz = 95,
		MethodImplode = 1000, // plus the zip implode option bits: 1000, 1002, 1004, 1006
		MethodLzss = 1337,    // compressed WAD lumps
		MethodZlib = 1338,    // deflate with zlib header
		MethodRffScramble = 1339,
		MethodPlaceholder7z = 32767, // 7z members, never given to the decompressor
	};

	enum EntryFlags : uint16_t
	{
		EntryFlagMaybeFlat = 0x01,     // WAD lump of 4096 bytes in a file without F_START
		EntryFlagFullPath = 0x02,      // the name is a full path with folders
		EntryFlagEmbedded = 0x04,      // an archive the lump directory opens and adds
		EntryFlagShortName = 0x08,     // WAD lump with only an 8-character name
		EntryFlagCompressed = 0x10,    // the stored bytes must be decompressed with Method
		EntryFlagNeedsPosition = 0x20, // Position still points at a zip local header
	};

	// Reader kinds of GetEntryReader.
	enum ReaderKind : int
	{
		ReaderShared = 0,      // may read through the container's own reader (file-system thread only)
		ReaderIndependent = 1, // a reader of its own on the container file
		ReaderCached = 2,      // the whole entry in memory
	};
	enum ReaderFlags : int
	{
		ReaderFlagBuffered = 1, // a compressed entry is decompressed into memory at once
	};

	// Message levels of FileSystemMessageFunc.
	enum class FSMessageLevel : int
	{
		Fatal = 1,
		Error = 2,
		Warning = 3,
		Message = 4,
		DebugWarn = 5,
		DebugNotify = 6,
	};

	// The printf-like message callback every opener receives; start-up supplies one that prints.
	using FileSystemMessageFunc = int (*)(FSMessageLevel level, const char *format, ...);
	// The callback used when the caller passes none: says nothing.
	int NullMessageFunc(FSMessageLevel level, const char *format, ...);

	// The per-game filter that start-up fills and mounting hands unchanged to every opener.
	struct ResourceFilter
	{
		std::vector<std::string> GameFilters;     // dotted game names such as "doom.id.doom2"
		std::vector<std::string> ReservedFolders; // top-level folder names ending in '/'
		std::vector<std::string> RequiredFiles;   // names that identify game content in a wrapper folder
		std::vector<std::string> EmbeddedNames;   // entry names that are archives to mount
		std::vector<std::string> BlockedPatterns; // PatternMatch patterns of entries to drop
		// Lower-cased file name and full path; false drops the file. Only folder scans call it.
		std::function<bool(const char *name, const char *fullpath)> FileFilter;
		// Called once by mounting before the lump directory's hash tables are built.
		std::function<void()> PostProcess;
	};

	// One member of a resource file. Entry tables come zero-filled from the pool.
	struct FResourceEntry
	{
		int64_t Length;         // uncompressed size
		int64_t CompressedSize; // stored size (= Length for stored entries)
		const char *FileName;   // normalised name in the pool; "" means dropped
		int64_t Position;       // data offset; 7z: file index; folder: path-table index
		int32_t ResourceID;     // RFF: stored id; WAD and zip: 0; others -1
		uint32_t CRC32;         // from a zip directory, else 0
		uint16_t Flags;         // EntryFlags
		uint16_t Method;        // CompressionMethod
		int16_t Namespace;      // LumpNamespace, set by WAD markers and skins
	};

	class FResourceFile
	{
	public:
		FileReader Reader;    // the whole container, owned; empty for a folder
		const char *FileName; // in the pool: the path or display name it was opened under
		FResourceEntry *Entries = nullptr;
		uint32_t EntryCount = 0;
		char Hash[48] = {}; // directory hash (ComputeHash); empty for formats without one
		StringPool *Pool;
		uint32_t FirstLump = 0; // set by the lump directory when mounted

		// Without a pool a private one is made and freed with the file; a pool passed in stays
		// its owner's (the lump directory's shared pool, usually).
		FResourceFile(const char *filename, StringPool *pool);
		// Takes the caller's reader over, leaving the handle empty.
		FResourceFile(const char *filename, FileReader &reader, StringPool *pool);
		FResourceFile(const FResourceFile &) = delete;
		FResourceFile &operator=(const FResourceFile &) = delete;

		// Makes Position final; the base only clears EntryFlagNeedsPosition.
		virtual void SetEntryAddress(uint32_t entry);
		virtual ~FResourceFile();
		// A reader over the entry's uncompressed bytes (ReaderKind, ReaderFlags); empty for a bad
		// index or when none can be made. Decompression errors on it throw FileSystemException.
		virtual FileReader GetEntryReader(uint32_t entry, int readerkind = ReaderShared, int readerflags = 0);
		// The whole uncompressed entry; a view into the container when that lies in memory.
		virtual FileData Read(uint32_t entry);
		// The stored bytes with sizes, method and CRC; the caller owns Buffer (delete[]).
		virtual FCompressedBuffer GetRawData(uint32_t entry);

		// ---- opening (the caller owns the result; null when no format accepts the file) ----

		// Opens the path whole and unbuffered; null when it cannot be opened.
		static FResourceFile *OpenResourceFile(const char *filename, bool containersonly = false,
		                                       const ResourceFilter *filter = nullptr,
		                                       FileSystemMessageFunc Printf = nullptr,
		                                       StringPool *pool = nullptr);
		// The reader is taken only when a resource file is made; otherwise it is left open.
		static FResourceFile *OpenResourceFileFromReader(const char *filename, FileReader &reader,
		                                                 bool containersonly = false,
		                                                 const ResourceFilter *filter = nullptr,
		                                                 FileSystemMessageFunc Printf = nullptr,
		                                                 StringPool *pool = nullptr);
		static FResourceFile *DoOpenResourceFile(const char *filename, FileReader &reader,
		                                         bool containersonly, const ResourceFilter *filter,
		                                         FileSystemMessageFunc Printf, StringPool *pool);
		// A folder on disk as a resource file; never null.
		static FResourceFile *OpenDirectory(const char *filename, const ResourceFilter *filter = nullptr,
		                                    FileSystemMessageFunc Printf = nullptr,
		                                    StringPool *pool = nullptr);

		// ---- for the format readers ----

		// Sets EntryCount and returns count zero-filled entries from the pool.
		FResourceEntry *AllocateEntries(uint32_t count);
		// The normalised, pooled name: NFC with case folding ('@' for the high bytes of text
		// that is not UTF-8), '\' turned to '/'. Null or "" gives a shared empty string.
		const char *MakeEntryName(const char *name);
		// Fills Hash from the container length, EntryCount and the names and lengths.
		void ComputeHash();
		// Finishes an archive with folders: blocked patterns, sorting, wrapper folder, game
		// filter folders, embedded WADs. May throw std::invalid_argument for a bad pattern.
		void FinishDirectory(const ResourceFilter *filter);

		// First entry whose name equals the normalised name, -1 if none; a linear search.
		int FindEntry(const char *name) const;

		// The steps of FinishDirectory, exposed for the formats and tests.
		void RemoveWrapperFolder(const ResourceFilter *filter);
		uint32_t ApplyFilterFolder(const char *name, uint32_t limit);
		void DropFilterFolders(uint32_t limit);
		bool FindNameRange(const char *prefix, uint32_t limit, uint32_t &first, uint32_t &end) const;
		void FlagEmbeddedArchive(uint32_t entry, const ResourceFilter *filter);
		bool IsInOwnFolder(const char *name) const;

		// The container's bytes when the whole of it lies in memory, else null.
		const uint8_t *MemoryBase() const;

	protected:
		// A reader over [position, position + length) of the container that is safe for the
		// calling thread: a memory reader for memory containers, a range of Reader itself on the
		// file-system thread, otherwise the container file opened anew by name. False when
		// none can be made.
		bool OpenContainerRange(FileReader &result, int64_t position, int64_t length, bool independent);

	private:
		// Only a pool the file made itself is freed with it (a pool passed in is the caller's).
		bool OwnsPool = false;
	};

	// Marks the calling thread as the file-system thread: the only one whose shared readers may
	// read through a container's own Reader. Only the first call in the process marks a thread.
	void MarkFileSystemThread();
	bool IsFileSystemThread();

	// ---- format probes, in the factory's order ----
	// Each takes (name, reader, filter, message callback, pool). On success the new resource
	// file has taken the reader over; otherwise null with the reader given back open, at
	// offset 0 unless the probe says otherwise. Printf is never null here.
	using ProbeFunc = FResourceFile *(*)(const char *filename, FileReader &reader,
	                                     const ResourceFilter *filter, FileSystemMessageFunc Printf,
	                                     StringPool *pool);
	FResourceFile *ProbeWad(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeZip(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *Probe7z(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                       FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbePak(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeGrp(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeRff(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeSsi(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeHog(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeMvl(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                        FileSystemMessageFunc Printf, StringPool *pool);
	FResourceFile *ProbeBlockIndexed(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                                 FileSystemMessageFunc Printf, StringPool *pool);
	// Whether the container opens with the `size` bytes of `magic`; the reader is left at 0.
	inline bool StartsWithMagic(FileReader &reader, const void *magic, size_t size)
	{
		uint8_t head[16];
		if (size > sizeof(head)) return false;
		reader.Seek(0, 0);
		const int64_t got = reader.Read(head, int64_t(size));
		reader.Seek(0, 0);
		return got == int64_t(size) && memcmp(head, magic, size) == 0;
	}

	// The common tail of the archive probes: `open` reads the directory of a freshly made
	// container, which is kept when it succeeds. On refusal, and when a blocked pattern throws
	// out of it, the reader goes back to the caller and the container is dropped.
	template <class File, class Open> FResourceFile *KeepOrGiveBack(File *file, FileReader &reader, Open open)
	{
		try
		{
			if (open(*file)) return file;
		}
		catch (...)
		{
			reader = std::move(file->Reader);
			delete file;
			throw;
		}
		reader = std::move(file->Reader);
		delete file;
		return nullptr;
	}

	// Always accepts: the whole file as one entry named after its file name part.
	FResourceFile *ProbeSingleLump(const char *filename, FileReader &reader, const ResourceFilter *filter,
	                               FileSystemMessageFunc Printf, StringPool *pool);

	// The folder resource (directory.cpp): scans the folder and finishes it; never null.
	FResourceFile *CreateDirectoryResource(const char *filename, const ResourceFilter *filter,
	                                       FileSystemMessageFunc Printf, StringPool *pool);

	// Whole-name wildcard match of blocked patterns: * ? \ [set] [!set] (alt|alt); byte-exact.
	// Throws std::invalid_argument for a malformed pattern.
	bool PatternMatch(const char *name, const char *pattern);
} // namespace FileSys
