// The shared body of the archive harnesses: opens the fuzzer's bytes as a resource file through
// the probing factory over a memory reader and reads every entry in each way the lump directory
// does. fuzz_wad, fuzz_zip and fuzz_7z differ only in their name and seed corpus.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "framework/utility/compressedbuffer.h"
#include "framework/utility/files.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/filesystem/resourcefile.h"

namespace FuzzHarness
{
	// Formats every message as a real console would, so a bad format argument shows up here.
	inline int FormatMessage(FileSys::FSMessageLevel, const char *format, ...)
	{
		char text[1024];
		va_list args;
		va_start(args, format);
		int n = vsnprintf(text, sizeof(text), format, args);
		va_end(args);
		return n;
	}

	inline const FileSys::ResourceFilter &GameFilter()
	{
		static const FileSys::ResourceFilter filter = []
		{
			FileSys::ResourceFilter f;
			f.GameFilters = {"doom", "doom.id", "doom.id.doom2"};
			f.ReservedFolders = {"flats/", "textures/", "sprites/", "sounds/", "music/"};
			f.RequiredFiles = {"mapinfo", "kmapinfo"};
			f.EmbeddedNames = {"game_support.pk3"};
			f.BlockedPatterns = {"*.orig", "(*.bak|*.tmp)", "[!a-z]*~"};
			return f;
		}();
		return filter;
	}

	// Reads a reader to its end in pieces, as a streaming consumer does, up to `limit` bytes.
	inline void Drain(FileReader &reader, int64_t limit)
	{
		uint8_t buffer[4096];
		int64_t total = 0;
		while (total < limit)
		{
			int64_t n = reader.Read(buffer, sizeof(buffer));
			if (n <= 0) break;
			total += n;
		}
	}

	void ReadResourceFile(FileSys::FResourceFile &file, int depth);

	// Opens `data` through the factory; nested archives are opened from their entries in turn,
	// to the depth the lump directory allows.
	inline void OpenAndRead(const char *name, const uint8_t *data, size_t size, int depth)
	{
		FileReader reader;
		if (!reader.OpenMemory(data, int64_t(size))) return;
		std::unique_ptr<FileSys::FResourceFile> file;
		try
		{
			file.reset(FileSys::FResourceFile::OpenResourceFileFromReader(name, reader, true, &GameFilter(),
			                                                              FormatMessage));
		}
		catch (const FileSys::FileSystemException &)
		{
			return;
		}
		if (file) ReadResourceFile(*file, depth);
	}

	inline void ReadResourceFile(FileSys::FResourceFile &file, int depth)
	{
		// Every entry decoded in full through every reader kind can take long on a directory of
		// thousands of lumps; the caps keep one input well inside the harness's time limit.
		const uint32_t count = file.EntryCount < 4096 ? file.EntryCount : 4096;
		for (uint32_t i = 0; i < count; i++)
		{
			try
			{
				FileData data = file.Read(i);
				if ((file.Entries[i].Flags & FileSys::EntryFlagEmbedded) && depth < 2 && data.size() > 0)
				{
					OpenAndRead(file.Entries[i].FileName, data.bytes(), data.size(), depth + 1);
				}
			}
			catch (const FileSys::FileSystemException &)
			{
			}
			for (int kind : {FileSys::ReaderShared, FileSys::ReaderIndependent, FileSys::ReaderCached})
			{
				try
				{
					FileReader reader = file.GetEntryReader(
					    i, kind, kind == FileSys::ReaderCached ? FileSys::ReaderFlagBuffered : 0);
					if (reader.isOpen()) Drain(reader, int64_t(64) << 20);
				}
				catch (const FileSys::FileSystemException &)
				{
				}
			}
			try
			{
				FCompressedBuffer raw = file.GetRawData(i);
				delete[] raw.Buffer;
			}
			catch (const FileSys::FileSystemException &)
			{
			}
		}
		// Out-of-range indices must be refused, not read.
		(void)file.Read(file.EntryCount);
		(void)file.GetEntryReader(file.EntryCount);
		file.FindEntry("maps/map01.wad");
	}
} // namespace FuzzHarness
