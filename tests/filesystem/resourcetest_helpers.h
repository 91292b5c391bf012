// Shared helpers of the resource file tests: a message callback that records what it is told,
// a builder for WAD files made in the test, and temporary files and folders that clean up.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "resourcefile.h"

namespace fstest
{
	struct Message
	{
		int Level;
		std::string Text;
	};

	inline std::vector<Message> &Messages()
	{
		static std::vector<Message> messages;
		return messages;
	}

	inline int RecordMessage(FileSys::FSMessageLevel level, const char *format, ...)
	{
		char buffer[1024];
		va_list args;
		va_start(args, format);
		const int n = vsnprintf(buffer, sizeof(buffer), format, args);
		va_end(args);
		Messages().push_back({int(level), buffer});
		return n;
	}

	inline int CountMessages(const std::string &text, int level = -1)
	{
		int count = 0;
		for (const Message &m : Messages())
		{
			if (m.Text == text && (level < 0 || m.Level == level)) count++;
		}
		return count;
	}

	inline std::vector<uint8_t> Bytes(const std::string &text)
	{
		return std::vector<uint8_t>(text.begin(), text.end());
	}

	struct WadLump
	{
		std::string Name; // up to 8 bytes, written as they are (high bits included)
		std::vector<uint8_t> Data;
		int64_t Size = -1; // the size written to the directory; -1 for Data's size
	};

	inline void Put32(std::vector<uint8_t> &out, size_t at, uint32_t value, bool bigendian)
	{
		for (int i = 0; i < 4; i++)
		{
			out[at + i] = uint8_t(bigendian ? value >> (24 - 8 * i) : value >> (8 * i));
		}
	}

	// Lump data first, then the directory at the end.
	inline std::vector<uint8_t> BuildWad(const std::vector<WadLump> &lumps, const char *magic = "PWAD",
	                                     bool bigendian = false)
	{
		std::vector<uint8_t> out(12);
		memcpy(out.data(), magic, 4);
		std::vector<uint32_t> offsets;
		for (const WadLump &lump : lumps)
		{
			offsets.push_back(uint32_t(out.size()));
			out.insert(out.end(), lump.Data.begin(), lump.Data.end());
		}
		const size_t dir = out.size();
		out.resize(dir + 16 * lumps.size());
		for (size_t i = 0; i < lumps.size(); i++)
		{
			const size_t r = dir + 16 * i;
			Put32(out, r, offsets[i], bigendian);
			Put32(out, r + 4, uint32_t(lumps[i].Size >= 0 ? lumps[i].Size : int64_t(lumps[i].Data.size())),
			      bigendian);
			memcpy(&out[r + 8], lumps[i].Name.data(), std::min<size_t>(8, lumps[i].Name.size()));
		}
		Put32(out, 4, uint32_t(lumps.size()), bigendian);
		Put32(out, 8, uint32_t(dir), bigendian);
		return out;
	}

	// A folder under the system's temporary directory, removed with everything in it.
	class TempDir
	{
	public:
		std::filesystem::path Path;

		TempDir()
		{
			char pattern[] = "/tmp/tarvex-fstest-XXXXXX";
			Path = mkdtemp(pattern);
		}
		~TempDir()
		{
			std::error_code ignored;
			std::filesystem::remove_all(Path, ignored);
		}
		TempDir(const TempDir &) = delete;
		TempDir &operator=(const TempDir &) = delete;

		std::string File(const std::string &relative, const std::vector<uint8_t> &data) const
		{
			const std::filesystem::path full = Path / relative;
			std::filesystem::create_directories(full.parent_path());
			FILE *f = fopen(full.c_str(), "wb");
			if (f != nullptr)
			{
				if (!data.empty()) fwrite(data.data(), 1, data.size(), f);
				fclose(f);
			}
			return full.string();
		}
		std::string Folder(const std::string &relative) const
		{
			const std::filesystem::path full = Path / relative;
			std::filesystem::create_directories(full);
			return full.string();
		}
	};

	// Opens a resource file from bytes held in memory (the reader views `data`).
	inline FileSys::FResourceFile *OpenFromMemory(const char *name, const std::vector<uint8_t> &data,
	                                              bool containersonly = false)
	{
		FileReader reader;
		reader.OpenMemory(data.data(), int64_t(data.size()));
		return FileSys::FResourceFile::OpenResourceFileFromReader(name, reader, containersonly, nullptr,
		                                                          RecordMessage);
	}

	inline std::string EntryText(FileSys::FResourceFile *file, uint32_t entry)
	{
		FileData data = file->Read(entry);
		return std::string(static_cast<const char *>(data.data()) ? static_cast<const char *>(data.data())
		                                                          : "",
		                   data.size());
	}
} // namespace fstest
