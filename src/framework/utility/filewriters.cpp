// The writers: `FileSys::FileWriter` over a C library stream and `FileSys::BufferWriter`
// collecting bytes in memory. The configuration file, the zip writer, the log file and the
// savegame code write through them; the readers are in files.cpp.
#include "framework/utility/files.h"

#include <cstdarg>
#include <cstdint>
#include <cstring>
#include <vector>

namespace FileSys
{
	FileWriter::~FileWriter()
	{
		if (File != nullptr) fclose(File);
	}

	FileWriter *FileWriter::Open(const char *path)
	{
		auto *writer = new FileWriter();
		if (!writer->OpenDirect(path))
		{
			delete writer;
			return nullptr;
		}
		return writer;
	}

	bool FileWriter::OpenDirect(const char *path)
	{
		if (File != nullptr || path == nullptr) return false;
		File = OpenFileStream(path, "wb");
		return File != nullptr;
	}

	size_t FileWriter::Write(const void *buffer, size_t n)
	{
		if (File == nullptr || n == 0) return 0;
		return fwrite(buffer, 1, n, File);
	}

	int64_t FileWriter::Tell()
	{
		if (File == nullptr) return 0;
		return ftello(File);
	}

	int FileWriter::Seek(int64_t offset, int origin)
	{
		if (File == nullptr) return 0;
		return fseeko(File, offset, origin);
	}

	void FileWriter::Close()
	{
		if (File != nullptr) fclose(File);
		File = nullptr;
	}

	size_t FileWriter::Printf(const char *format, ...)
	{
		// Measured first in a small scratch buffer, then formatted whole into exactly the room it
		// needs, so texts of any length come out entire.
		char scratch[300];
		va_list args;
		va_start(args, format);
		va_list again;
		va_copy(again, args);
		const int measured = vsnprintf(scratch, sizeof(scratch), format, args);
		va_end(args);
		if (measured < 0)
		{
			va_end(again);
			return 0;
		}
		std::vector<char> text((size_t)measured + 1);
		vsnprintf(text.data(), text.size(), format, again);
		va_end(again);
		return Write(text.data(), strlen(text.data()));
	}

	size_t BufferWriter::Write(const void *buffer, size_t n)
	{
		if (n == 0 || n > UINT32_MAX - Bytes.Size()) return 0;
		const unsigned at = Bytes.Reserve((unsigned)n);
		memcpy(Bytes.Data() + at, buffer, n);
		return n;
	}
} // namespace FileSys
