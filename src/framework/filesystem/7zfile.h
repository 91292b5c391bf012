// FileSys::F7ZFile: 7z archives as resource files. Members are extracted whole into memory
// through the archive's SevenZipArchive (7zarchive.h), one extraction at a time under the
// archive's own lock; Probe7z (in the factory's order of resourcefile.h) opens them.
#pragma once

#include "framework/filesystem/resourcefile.h"

namespace FileSys
{
	class RecursiveMutex;
	class SevenZipArchive;

	class F7ZFile : public FResourceFile
	{
	public:
		F7ZFile(const char *filename, FileReader &reader, StringPool *pool);
		~F7ZFile() override;

		// Reads the database, fills the entries, extracts the first one as a test, then hashes
		// and finishes the directory. False, after one message, when any of that fails.
		bool Open(const ResourceFilter *filter, FileSystemMessageFunc Printf);

		// The whole member; empty for a bad index, an empty member or a failed extraction.
		FileData Read(uint32_t entry) override;
		// A memory reader over Read's result, whatever the kind and flags asked for.
		FileReader GetEntryReader(uint32_t entry, int readerkind = ReaderShared,
		                          int readerflags = 0) override;

		// How many solid blocks the archive has decoded so far.
		uint32_t BlockDecodes() const;

	private:
		SevenZipArchive *Archive = nullptr; // null until opened
		RecursiveMutex *Mutex;
	};
} // namespace FileSys
