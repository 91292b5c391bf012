// The reader kinds behind `FileReader`, the handle's own operations and the `FileData` buffer.
// The writers live in filewriters.cpp. Nothing here throws: failures come back as -1 from Seek,
// short counts from Read, null from Gets and false from the opening operations.
#include "framework/utility/files.h"

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
	// Positions come from callers and from file headers; a sum that would overflow is treated
	// as a target outside every range.
	bool AddPosition(int64_t a, int64_t b, int64_t &result)
	{
		return !__builtin_add_overflow(a, b, &result);
	}

	// a + b, held at INT64_MAX: for "fill up to position + n" requests that may exceed any length.
	int64_t SaturatingAdd(int64_t a, int64_t b)
	{
		int64_t result;
		return __builtin_add_overflow(a, b, &result) ? INT64_MAX : result;
	}

	// The line rules of the memory readers: a zero byte ends the line unstored, a carriage
	// return is dropped, a stored line feed ends the line. Returns the stored count and
	// advances `position` by every byte taken.
	int64_t TakeMemoryLine(const uint8_t *data, int64_t length, int64_t &position, char *buffer, int64_t room)
	{
		int64_t stored = 0;
		while (stored < room && position < length)
		{
			const uint8_t c = data[position++];
			if (c == 0) break;
			if (c == '\r') continue;
			buffer[stored++] = (char)c;
			if (c == '\n') break;
		}
		return stored;
	}
} // namespace

//==========================================================================
// FileData
//==========================================================================

FileData::FileData(const void *memory, size_t size, bool copy)
{
	if (!copy)
	{
		Memory = const_cast<void *>(memory);
		Size = size;
		Owned = false;
	}
	else if (size > 0 && memory != nullptr)
	{
		if (void *p = resize(size)) memcpy(p, memory, size);
	}
}

FileData::FileData(const FileData &other) : FileData(other.Memory, other.Size, other.Owned) {}

FileData::FileData(FileData &&other) noexcept : Memory(other.Memory), Size(other.Size), Owned(other.Owned)
{
	other.Memory = nullptr;
	other.Size = 0;
	other.Owned = true;
}

FileData &FileData::operator=(const FileData &other)
{
	if (this != &other)
	{
		FileData copy(other);
		*this = std::move(copy);
	}
	return *this;
}

FileData &FileData::operator=(FileData &&other) noexcept
{
	if (this != &other)
	{
		clear();
		Memory = other.Memory;
		Size = other.Size;
		Owned = other.Owned;
		other.Memory = nullptr;
		other.Size = 0;
		other.Owned = true;
	}
	return *this;
}

FileData::~FileData()
{
	clear();
}

void FileData::clear()
{
	if (Owned) free(Memory);
	Memory = nullptr;
	Size = 0;
	Owned = true;
}

void *FileData::resize(size_t size)
{
	if (size == 0)
	{
		clear();
		return nullptr;
	}
	if (Owned)
	{
		void *p = realloc(Memory, size);
		if (p == nullptr)
		{
			clear();
			return nullptr;
		}
		Memory = p;
	}
	else
	{
		// A view keeps what it showed: the new owned buffer starts with the viewed bytes.
		void *p = malloc(size);
		if (p == nullptr)
		{
			clear();
			return nullptr;
		}
		if (Memory != nullptr) memcpy(p, Memory, std::min(size, Size));
		Memory = p;
		Owned = true;
	}
	Size = size;
	return Memory;
}

namespace FileSys
{
	//==========================================================================
	// MemoryReader
	//==========================================================================

	MemoryReader::MemoryReader(const void *buffer, int64_t length)
	    : Buffer(static_cast<const uint8_t *>(buffer))
	{
		Length = std::max<int64_t>(length, 0);
	}

	int64_t MemoryReader::Tell() const
	{
		return Position;
	}

	int MemoryReader::Seek(int64_t offset, int origin)
	{
		int64_t target = offset;
		if (origin == SEEK_CUR && !AddPosition(offset, Position, target)) return -1;
		if (origin == SEEK_END && !AddPosition(offset, Length, target)) return -1;
		if (target < 0 || target > Length) return -1;
		Position = target;
		return 0;
	}

	int64_t MemoryReader::Read(void *buffer, int64_t n)
	{
		if (n < 1) return 0;
		const int64_t count = std::min(n, Length - Position);
		if (count <= 0) return 0;
		memcpy(buffer, Buffer + Position, (size_t)count);
		Position += count;
		return count;
	}

	char *MemoryReader::Gets(char *buffer, int64_t n)
	{
		if (n <= 1 || Position >= Length) return nullptr;
		const int64_t stored = TakeMemoryLine(Buffer, Length, Position, buffer, n - 1);
		if (stored == 0) return nullptr;
		buffer[stored] = 0;
		return buffer;
	}

	const uint8_t *MemoryReader::GetBuffer() const
	{
		return Buffer;
	}

	//==========================================================================
	// MemoryArrayReader
	//==========================================================================

	MemoryArrayReader::MemoryArrayReader(FileData &&data) : Storage(std::move(data))
	{
		Buffer = Storage.bytes();
		Length = (int64_t)Storage.size();
	}

	//==========================================================================
	// BufferingReader
	//==========================================================================

	BufferingReader::BufferingReader(FileReaderInterface *source) : Source(source)
	{
		const int64_t length = std::max<int64_t>(source->Length, 0);
		Length = length;
		if (length > 0 && ((uint64_t)length > SIZE_MAX || Storage.resize((size_t)length) == nullptr))
		{
			Length = -1;
		}
		Buffer = Storage.bytes();
	}

	BufferingReader::~BufferingReader()
	{
		delete Source;
	}

	// The source is read strictly in sequence from its start, so a forward-only stream works.
	bool BufferingReader::FillUpTo(int64_t position)
	{
		const int64_t target = std::min(position, Length);
		if (FilledSize >= target) return true;
		if (Source == nullptr) return false;
		uint8_t *store = static_cast<uint8_t *>(Storage.writable());
		const int64_t got = Source->Read(store + FilledSize, target - FilledSize);
		if (got > 0) FilledSize += std::min(got, target - FilledSize);
		if (FilledSize >= Length)
		{
			delete Source;
			Source = nullptr;
		}
		return FilledSize >= target;
	}

	int BufferingReader::Seek(int64_t offset, int origin)
	{
		if (MemoryReader::Seek(offset, origin) < 0) return -1;
		// A failed fill leaves the position moved; later reads fail until the data arrives.
		return FillUpTo(Position) ? 0 : -1;
	}

	int64_t BufferingReader::Read(void *buffer, int64_t n)
	{
		if (!FillUpTo(SaturatingAdd(Position, n))) return 0;
		return MemoryReader::Read(buffer, n);
	}

	char *BufferingReader::Gets(char *buffer, int64_t n)
	{
		if (!FillUpTo(SaturatingAdd(Position, n))) return nullptr;
		return MemoryReader::Gets(buffer, n);
	}

	//==========================================================================
	// StdFileReader
	//==========================================================================

	StdFileReader::~StdFileReader()
	{
		if (File != nullptr) fclose(File);
	}

	bool StdFileReader::Open(const char *path, int64_t start, int64_t length)
	{
		if (path == nullptr || start < 0) return false;
		FILE *file = OpenFileStream(path, "rb");
		if (file == nullptr) return false;

		// The C library opens a directory for reading without complaint; it is no file.
		struct stat info;
		if (fstat(fileno(file), &info) != 0 || S_ISDIR(info.st_mode))
		{
			fclose(file);
			errno = EISDIR;
			return false;
		}
		int64_t size = -1;
		if (fseeko(file, 0, SEEK_END) == 0) size = ftello(file);
		if (size < 0 || fseeko(file, 0, SEEK_SET) != 0)
		{
			fclose(file);
			return false;
		}

		// The range never reaches past the end of the file: with a start offset the whole-file
		// size would promise bytes that are not there.
		const int64_t available = std::max<int64_t>(size - start, 0);
		Length = (length >= 0 && length < available) ? length : available;
		if (start > 0 && fseeko(file, start, SEEK_SET) != 0)
		{
			fclose(file);
			return false;
		}
		if (File != nullptr) fclose(File);
		File = file;
		Start = Position = start;
		return true;
	}

	int64_t StdFileReader::Tell() const
	{
		return Position - Start;
	}

	int StdFileReader::Seek(int64_t offset, int origin)
	{
		int64_t target = offset;
		bool ok = true;
		switch (origin)
		{
		case SEEK_SET:
			ok = AddPosition(offset, Start, target);
			break;
		case SEEK_CUR:
			ok = AddPosition(offset, Position, target);
			break;
		case SEEK_END:
			ok = AddPosition(offset, Start + Length, target);
			break;
		default:
			break;
		}
		if (!ok || target < Start || target > Start + Length) return -1;
		if (File == nullptr || fseeko(File, target, SEEK_SET) != 0) return -1;
		Position = target;
		return 0;
	}

	int64_t StdFileReader::Read(void *buffer, int64_t n)
	{
		if (n <= 0 || File == nullptr) return 0;
		const int64_t count = std::min(n, Start + Length - Position);
		if (count <= 0) return 0;
		const int64_t got = (int64_t)fread(buffer, 1, (size_t)count, File);
		Position += got;
		return got;
	}

	char *StdFileReader::Gets(char *buffer, int64_t n)
	{
		// n of 1 would give an empty line forever; it is treated as no room, as in memory.
		const int64_t end = Start + Length;
		if (n <= 1 || n > INT_MAX || Position >= end || File == nullptr) return nullptr;
		// The C library stores every byte it takes, so limiting the request to the bytes left
		// in the range keeps the line and the stream inside it.
		const int64_t room = std::min(n, end - Position + 1);
		char *line = fgets(buffer, (int)room, File);
		const int64_t now = ftello(File);
		if (now >= 0) Position = now;
		return line;
	}

	//==========================================================================
	// FileReaderRedirect
	//==========================================================================

	FileReaderRedirect::FileReaderRedirect(FileReader &parent, int64_t start, int64_t length)
	    : Parent(&parent), Start(start), Position(start)
	{
		Length = length;
		if (length >= 0) Parent->Seek(start, SEEK_SET);
	}

	int64_t FileReaderRedirect::Tell() const
	{
		return Position - Start;
	}

	int FileReaderRedirect::Seek(int64_t offset, int origin)
	{
		int64_t target = offset;
		bool ok = true;
		switch (origin)
		{
		case SEEK_SET:
			ok = AddPosition(offset, Start, target);
			break;
		case SEEK_CUR:
			ok = AddPosition(Parent->Tell(), offset, target);
			break;
		case SEEK_END:
			ok = AddPosition(offset, SaturatingAdd(Start, Length), target);
			break;
		default:
			break;
		}
		if (!ok || target < Start || target > SaturatingAdd(Start, Length)) return -1;
		if (Parent->Seek(target, SEEK_SET) < 0) return -1;
		Position = target;
		return 0;
	}

	int64_t FileReaderRedirect::Read(void *buffer, int64_t n)
	{
		if (n <= 0) return 0;
		const int64_t count = std::min(n, SaturatingAdd(Start, Length) - Position);
		if (count <= 0) return 0;
		// Reads at the parent's current position: only Seek moves the parent.
		const int64_t got = Parent->Read(buffer, count);
		if (got > 0) Position += got;
		return got;
	}

	char *FileReaderRedirect::Gets(char *buffer, int64_t n)
	{
		const int64_t end = SaturatingAdd(Start, Length);
		if (n <= 0 || Position >= end) return nullptr;
		const int64_t old = Position;
		// A parent never stores more bytes than it takes, so it stores none from past the end.
		if (Parent->Gets(buffer, std::min(n, end - old + 1)) == nullptr) return nullptr;
		Position = Parent->Tell();
		if (Position <= end) return buffer;

		// The parent took bytes past the range (carriage returns it dropped before the last byte
		// it stored). Keep only what came from inside: in memory the dropped bytes can be
		// counted; a parent without a buffer stores every byte it takes.
		int64_t keep = end - old;
		if (const uint8_t *data = Parent->GetBuffer())
		{
			int64_t scan = old;
			keep = 0;
			while (scan < end)
			{
				const uint8_t c = data[scan++];
				if (c == 0 || c == '\n')
				{
					keep += (c == '\n');
					break;
				}
				keep += (c != '\r');
			}
		}
		keep = std::min<int64_t>(keep, (int64_t)strlen(buffer));
		buffer[keep] = 0;
		Position = end;
		return keep > 0 ? buffer : nullptr;
	}

	FILE *OpenFileStream(const char *path, const char *mode)
	{
		if (path == nullptr || mode == nullptr) return nullptr;
		const bool readonly = mode[0] == 'r' && strchr(mode, '+') == nullptr;
		if (!readonly) return fopen(path, mode);

		// A FIFO blocks an ordinary open until a writer appears and a device can be read for
		// ever, so reading opens without blocking and then keeps only what is a file or a
		// folder. The check is made on the opened descriptor: the path may be swapped between
		// a test of the name and the open.
		const int fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0) return nullptr;
		struct stat info;
		if (fstat(fd, &info) != 0)
		{
			const int error = errno;
			close(fd);
			errno = error;
			return nullptr;
		}
		if (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))
		{
			close(fd);
			errno = NotRegularFileError;
			return nullptr;
		}
		const int flags = fcntl(fd, F_GETFL);
		if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) < 0)
		{
			const int error = errno;
			close(fd);
			errno = error;
			return nullptr;
		}
		FILE *file = fdopen(fd, mode);
		if (file == nullptr)
		{
			const int error = errno;
			close(fd);
			errno = error;
		}
		return file;
	}

	const char *OpenErrorText(int error)
	{
		if (error == NotRegularFileError) return "Not a regular file (a FIFO, device or socket)";
		return strerror(error);
	}
} // namespace FileSys

//==========================================================================
// FileReader
//==========================================================================

FileReader::FileReader(FileReader &&other) noexcept : mReader(other.mReader)
{
	other.mReader = nullptr;
}

FileReader &FileReader::operator=(FileReader &&other) noexcept
{
	if (this != &other)
	{
		Close();
		mReader = other.mReader;
		other.mReader = nullptr;
	}
	return *this;
}

void FileReader::Close()
{
	delete mReader;
	mReader = nullptr;
}

bool FileReader::OpenFile(const char *path, int64_t start, int64_t length, bool buffered)
{
	auto file = std::make_unique<FileSys::StdFileReader>();
	if (!file->Open(path, start, length)) return false;
	std::unique_ptr<FileSys::FileReaderInterface> reader = std::move(file);
	if (buffered)
	{
		auto buffer = std::make_unique<FileSys::BufferingReader>(reader.release());
		if (buffer->Length < 0) return false;
		reader = std::move(buffer);
	}
	Close();
	mReader = reader.release();
	return true;
}

bool FileReader::OpenMemory(const void *memory, int64_t length)
{
	Close();
	mReader = new FileSys::MemoryReader(memory, length);
	return true;
}

bool FileReader::OpenMemoryArray(FileData &&data)
{
	Close();
	if (data.size() > 0)
		mReader = new FileSys::MemoryArrayReader(std::move(data));
	else
		data.clear();
	return true;
}

bool FileReader::OpenRedirect(FileReader &parent, int64_t start, int64_t length)
{
	auto reader = new FileSys::FileReaderRedirect(parent, start, length);
	Close();
	mReader = reader;
	return true;
}

FileData FileReader::Read(size_t n)
{
	FileData result;
	if (n == 0) return result;
	int64_t want = n > (size_t)INT64_MAX ? INT64_MAX : (int64_t)n;
	if (mReader->Length >= 0) want = std::min(want, mReader->Length);
	if (want <= 0 || (uint64_t)want > SIZE_MAX) return result;
	void *memory = result.resize((size_t)want);
	if (memory == nullptr) return result;
	const int64_t got = mReader->Read(memory, want);
	if (got <= 0)
		result.clear();
	else if (got < want)
		result.resize((size_t)got);
	return result;
}

FileData FileReader::ReadPadded(size_t padding)
{
	FileData result;
	const int64_t length = mReader->Length;
	if (length <= 0 || (uint64_t)length > SIZE_MAX - padding) return result;
	uint8_t *memory = static_cast<uint8_t *>(result.resize((size_t)length + padding));
	if (memory == nullptr) return result;
	if (mReader->Read(memory, length) != length)
	{
		result.clear();
		return result;
	}
	memset(memory + length, 0, padding);
	return result;
}

uint8_t FileReader::ReadUInt8()
{
	uint8_t b[1] = {0};
	Read(b, 1);
	return b[0];
}

uint16_t FileReader::ReadUInt16()
{
	uint8_t b[2] = {0, 0};
	Read(b, 2);
	return (uint16_t)(b[0] | (b[1] << 8));
}

uint32_t FileReader::ReadUInt32()
{
	uint8_t b[4] = {0, 0, 0, 0};
	Read(b, 4);
	return (uint32_t)b[0] | ((uint32_t)b[1] << 8) | ((uint32_t)b[2] << 16) | ((uint32_t)b[3] << 24);
}

uint32_t FileReader::ReadUInt32BE()
{
	uint8_t b[4] = {0, 0, 0, 0};
	Read(b, 4);
	return ((uint32_t)b[0] << 24) | ((uint32_t)b[1] << 16) | ((uint32_t)b[2] << 8) | (uint32_t)b[3];
}
