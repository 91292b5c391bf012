// FileSys::SevenZipArchive: the 7z archive database and whole-block extraction behind F7ZFile
// (7zfile.cpp). The database (files, names, solid blocks) is read here; blocks are decoded with
// liblzma or libarchive, and the block decoded last stays in memory so that its neighbours cost
// no decode.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "framework/utility/files.h"

struct archive;

namespace FileSys
{
	// Results of the 7z reader. The numbers are those its messages print ("error #%d").
	enum SevenZipResult : int
	{
		SzOk = 0,
		SzErrorData = 1,        // damaged data or a damaged database
		SzErrorMem = 2,         // more memory than can or should be had
		SzErrorCrc = 3,         // a checksum does not match
		SzErrorUnsupported = 4, // a method or feature no decoder here handles (encryption among them)
		SzErrorParam = 5,       // a file index out of range
		SzErrorInputEof = 6,    // the archive ends before the data its header points at
		SzErrorRead = 8,        // the reader failed
		SzErrorArchive = 16,    // the database contradicts itself
		SzErrorNoArchive = 17,  // no 7z signature
		SzErrorTooLarge = 18,   // the database declares more files or blocks than memory allows
	};

	struct SevenZipFile
	{
		static constexpr uint32_t NoBlock = 0xFFFFFFFF;

		std::vector<uint16_t> Name; // UTF-16 as stored, with a terminating zero
		uint64_t Size = 0;
		uint32_t Block = NoBlock; // the solid block holding the data; NoBlock for empty files and folders
		uint64_t BlockOffset = 0; // where the data starts in the decoded block
		uint32_t Crc = 0;
		bool CrcDefined = false;
		bool IsDirectory = false;
	};

	struct SevenZipCoder
	{
		uint64_t Method = 0;     // the 7z method id
		uint64_t UnpackSize = 0; // of its output
		std::vector<uint8_t> Properties;
	};

	struct SevenZipBlock
	{
		uint64_t PackPosition = 0; // container offset of the block's first packed stream
		uint64_t PackSize = 0;     // all its packed streams
		uint64_t UnpackSize = 0;
		uint32_t FirstFile = 0; // the files stored in it lie in [FirstFile, EndFile) of the file list
		uint32_t EndFile = 0;
		bool CrcDefined = false;
		uint32_t Crc = 0;
		// The coders from the block's result back to its one packed stream when liblzma can
		// decode them alone (LZMA, LZMA2, the branch filters, Delta, Copy): such a block is
		// decoded directly, wherever it lies. Empty for every other block, which libarchive
		// decodes in its front-to-back pass.
		std::vector<SevenZipCoder> Chain;
	};

	class SevenZipArchive
	{
	public:
		static constexpr size_t LookAheadSize = 16384;

		// Reads through `reader`, which must outlive the archive; nothing else may move it while
		// the archive uses it.
		explicit SevenZipArchive(FileReader &reader);
		~SevenZipArchive();
		SevenZipArchive(const SevenZipArchive &) = delete;
		SevenZipArchive &operator=(const SevenZipArchive &) = delete;

		// Reads the database. Every count and size in it is checked against the header's and the
		// container's real size before anything is allocated for it.
		int Open();

		uint32_t NumFiles() const { return uint32_t(Files.size()); }
		const SevenZipFile &File(uint32_t index) const { return Files[index]; }
		uint32_t NumBlocks() const { return uint32_t(Blocks.size()); }

		// Extracts file `index`. On success `data` and `size` describe its bytes inside the cached
		// block (null and 0 for an empty file), valid until the next Extract. The block is decoded
		// unless it is the cached one; a decoded block replaces the cache. Not thread-safe: the
		// owner serialises the calls.
		int Extract(uint32_t index, const uint8_t *&data, size_t &size);

		// Shows that file `index` can be extracted without keeping more than a bounded amount of
		// it: a block of at most WholeTestLimit bytes is decoded (and checked) as Extract does and
		// stays cached; of a larger one only the start is decoded, so opening an archive never
		// unpacks gigabytes at once.
		static constexpr uint64_t WholeTestLimit = uint64_t(64) << 20;
		static constexpr size_t PartialTestSize = 65536;
		int Test(uint32_t index);

		// How many blocks have been decoded so far (tests watch the cache with it).
		uint32_t BlockDecodes() const { return DecodeCount; }

		// The extraction cache.
		uint32_t CachedBlock = SevenZipFile::NoBlock;
		const uint8_t *CachedData = nullptr;
		size_t CachedSize = 0;

	private:
		friend struct SevenZipStream;

		int DecodeBlock(uint32_t blockIndex);
		int DecodeInPass(uint32_t blockIndex);
		int TestInPass(uint32_t blockIndex);
		int CheckBlockFiles(uint32_t blockIndex) const;
		int StartPass();
		void EndPass();
		int PassError() const;
		void ClearCache();

		FileReader &Reader;
		std::vector<SevenZipFile> Files;
		std::vector<SevenZipBlock> Blocks;
		std::vector<uint8_t> BlockBuffer;
		uint32_t DecodeCount = 0;

		// The decoding pass: libarchive reads the archive front to back, so a block further on
		// continues the pass and an earlier one starts a new one. Direct decoding moves the
		// reader in between; the pass's position is put back before libarchive reads again.
		struct archive *Pass = nullptr;
		uint32_t PassNextFile = 0;          // the file libarchive's next header will describe
		int64_t PassPosition = 0;           // where libarchive left the reader
		bool ReadFailed = false;            // the reader failed under the current pass
		bool SeekRefused = false;           // libarchive asked for a seek origin the reader lacks
		uint8_t LookAhead[LookAheadSize];   // libarchive's input; it may keep pointing into it
		uint8_t DirectInput[LookAheadSize]; // the packed input of direct decoding
	};
} // namespace FileSys
