// Helpers of the resource file tests: a message callback that records what it is told, and resource
// files opened from bytes made in the test (the WAD writer and the temporary folder are the shared
// test support's).
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "framework/filesystem/resourcefile.h"
#include "testfiles.h"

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
