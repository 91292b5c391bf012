// Byte readers and writers: the `FileReader` handle and the reader kinds behind it (memory,
// owned memory, buffered, disk file range, range of another reader), the `FileData` whole-read
// buffer, and the file and buffer writers. Everything that reads disk, archive or memory bytes
// goes through these; the decompressing readers of the file system derive from the same interface.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cerrno>
#include <cstdio>

#include "framework/utility/dynarray.h"

// A whole read of a lump or file. An owned buffer comes from the C allocator; a view points
// into memory somebody else keeps alive (a memory-backed archive's whole-file buffer).
class FileData
{
	void *Memory = nullptr;
	size_t Size = 0;
	bool Owned = true;

public:
	FileData() = default;
	// With `copy` set the bytes are copied into an owned buffer (empty when the allocation
	// fails); otherwise the result is a view of `memory`, which must outlive it.
	FileData(const void *memory, size_t size, bool copy = true);
	FileData(const FileData &other);
	FileData(FileData &&other) noexcept;
	FileData &operator=(const FileData &other);
	FileData &operator=(FileData &&other) noexcept;
	~FileData();

	const void *data() const { return Memory; }
	const uint8_t *bytes() const { return static_cast<const uint8_t *>(Memory); }
	size_t size() const { return Size; }
	bool owned() const { return Owned; }
	bool empty() const { return Size == 0; }
	// Null for a view: nobody may write into memory the buffer does not own.
	void *writable() const { return Owned ? Memory : nullptr; }

	// Resizes to `size` bytes and returns the writable memory. A view becomes an owned copy of
	// its first bytes. Size 0, or an allocation the C library refuses, leaves the buffer empty
	// and returns null; nothing here throws.
	void *resize(size_t size);
	// Frees what is owned and becomes empty (null, 0, owned).
	void clear();
};

class FileReader;

namespace FileSys
{
	// One open source of bytes. `Length` is the number of bytes covered, -1 until a reader
	// sets it; callers read it directly. Positions are relative to the start of that range.
	class FileReaderInterface
	{
	public:
		int64_t Length = -1;

		virtual ~FileReaderInterface() = default;
		virtual int64_t Tell() const = 0;
		// origin 0 from the start, 1 from the current position, 2 from the end; any other
		// value takes `offset` as an absolute position in the underlying coordinates.
		// 0 on success, -1 (position kept) when the target lies outside the range.
		virtual int Seek(int64_t offset, int origin) = 0;
		// Copies up to n bytes; the count copied, 0 at the end or for n below 1.
		virtual int64_t Read(void *buffer, int64_t n) = 0;
		// One text line of at most n-1 characters plus a terminating zero; null when nothing
		// could be read.
		virtual char *Gets(char *buffer, int64_t n) = 0;
		// The whole covered data when it lies in memory, else null.
		virtual const uint8_t *GetBuffer() const { return nullptr; }
	};

	// A view over memory the caller keeps alive.
	class MemoryReader : public FileReaderInterface
	{
	public:
		const uint8_t *Buffer = nullptr;
		int64_t Position = 0;

		MemoryReader() = default;
		MemoryReader(const void *buffer, int64_t length);
		int64_t Tell() const override;
		int Seek(int64_t offset, int origin) override;
		int64_t Read(void *buffer, int64_t n) override;
		char *Gets(char *buffer, int64_t n) override;
		const uint8_t *GetBuffer() const override;
	};

	// A memory reader over a buffer it has taken over (owned or a view, as the FileData was).
	class MemoryArrayReader : public MemoryReader
	{
	public:
		FileData Storage;

		explicit MemoryArrayReader(FileData &&data);
	};

	// Serves a forward-only source as a seekable memory reader of the source's full length,
	// reading the source in sequence only as far as a seek or read needs. The source is dropped
	// as soon as all of it is in memory.
	class BufferingReader : public MemoryReader
	{
	public:
		FileData Storage;
		FileReaderInterface *Source = nullptr;
		int64_t FilledSize = 0;

		// Takes `source` over. When the storage for its length cannot be had, `Length` is -1
		// and the reader must not be used.
		explicit BufferingReader(FileReaderInterface *source);
		~BufferingReader() override;
		BufferingReader(const BufferingReader &) = delete;
		BufferingReader &operator=(const BufferingReader &) = delete;

		int Seek(int64_t offset, int origin) override;
		int64_t Read(void *buffer, int64_t n) override;
		char *Gets(char *buffer, int64_t n) override;

	private:
		bool FillUpTo(int64_t position);
	};

	// A range of a file on disk. `Position` is an absolute file offset, `Start` the offset of
	// the range; the stream always stands at `Position`.
	class StdFileReader : public FileReaderInterface
	{
	public:
		FILE *File = nullptr;
		int64_t Start = 0;
		int64_t Position = 0;

		StdFileReader() = default;
		~StdFileReader() override;
		StdFileReader(const StdFileReader &) = delete;
		StdFileReader &operator=(const StdFileReader &) = delete;

		// Opens `path` over [start, start + length); length -1 for the rest of the file.
		bool Open(const char *path, int64_t start, int64_t length);
		int64_t Tell() const override;
		int Seek(int64_t offset, int origin) override;
		int64_t Read(void *buffer, int64_t n) override;
		char *Gets(char *buffer, int64_t n) override;
	};

	// A range of another reader, in the parent's Tell coordinates. It shares the parent's
	// position: it moves the parent only when constructed and in Seek, so two redirects over
	// one parent may be used in turn only when each seeks before it reads.
	class FileReaderRedirect : public FileReaderInterface
	{
	public:
		FileReader *Parent = nullptr;
		int64_t Start = 0;
		int64_t Position = 0;

		FileReaderRedirect(FileReader &parent, int64_t start, int64_t length);
		int64_t Tell() const override;
		int Seek(int64_t offset, int origin) override;
		int64_t Read(void *buffer, int64_t n) override;
		char *Gets(char *buffer, int64_t n) override;
	};

	// errno after a read open refused because the path names no file or folder (a FIFO, a
	// device, a socket); the system gives the same for a socket opened by name.
	constexpr int NotRegularFileError = ENXIO;

	// A C library stream: the one place the library opens streams by name. Read-only modes
	// open without blocking and give null, with errno set to NotRegularFileError, for
	// anything but a file or a folder.
	FILE *OpenFileStream(const char *path, const char *mode);
	// The text for an errno left by a failed open: strerror, with the refusal above spelt out.
	const char *OpenErrorText(int error);
} // namespace FileSys

// The engine-wide reader handle: owns one reader exclusively, or none when closed. The
// forwarding operations, typed reads and whole reads need an open handle; callers test
// isOpen first (a failed open leaves a closed handle).
class FileReader
{
	FileSys::FileReaderInterface *mReader = nullptr;

public:
	FileReader() = default;
	// Takes over a reader made elsewhere (the decompressors install themselves this way).
	explicit FileReader(FileSys::FileReaderInterface *reader) : mReader(reader) {}
	FileReader(FileReader &&other) noexcept;
	FileReader &operator=(FileReader &&other) noexcept;
	FileReader(const FileReader &) = delete;
	FileReader &operator=(const FileReader &) = delete;
	~FileReader() { Close(); }

	bool isOpen() const { return mReader != nullptr; }
	FileSys::FileReaderInterface *GetInterface() const { return mReader; }

	// False, with the handle left as it was, when the file cannot be opened (or, buffered,
	// when no memory for its contents can be had).
	bool OpenFile(const char *path, int64_t start = 0, int64_t length = -1, bool buffered = false);
	// Over caller-owned memory, which must outlive the reader.
	bool OpenMemory(const void *memory, int64_t length);
	// Takes the buffer over; an empty FileData leaves the handle closed (and still answers true).
	bool OpenMemoryArray(FileData &&data);
	// A range of `parent`, which must outlive this handle.
	bool OpenRedirect(FileReader &parent, int64_t start, int64_t length);
	void Close();

	// Reads up to n bytes from the current position into a new buffer, shortened to what
	// arrived. The request is first clipped to the reader's length, so a size taken from a
	// damaged header cannot make it allocate more than can ever arrive.
	FileData Read(size_t n);
	// `Length` bytes from the current position followed by `padding` zero bytes; empty when
	// fewer than `Length` bytes arrive.
	FileData ReadPadded(size_t padding);

	int64_t GetLength() const { return mReader->Length; }
	int64_t Tell() const { return mReader->Tell(); }
	int Seek(int64_t offset, int origin) { return mReader->Seek(offset, origin); }
	int64_t Read(void *buffer, int64_t n) { return mReader->Read(buffer, n); }
	char *Gets(char *buffer, int64_t n) { return mReader->Gets(buffer, n); }
	const uint8_t *GetBuffer() const { return mReader->GetBuffer(); }

	// Typed reads, little-endian unless named BE. Bytes a short read did not deliver are zero.
	uint8_t ReadUInt8();
	int8_t ReadInt8() { return (int8_t)ReadUInt8(); }
	uint16_t ReadUInt16();
	int16_t ReadInt16() { return (int16_t)ReadUInt16(); }
	uint32_t ReadUInt32();
	int32_t ReadInt32() { return (int32_t)ReadUInt32(); }
	uint32_t ReadUInt32BE();
	int32_t ReadInt32BE() { return (int32_t)ReadUInt32BE(); }
};

namespace FileSys
{
	// A C library stream opened for binary writing. Without an open stream every operation
	// writes nothing and reports 0.
	class FileWriter
	{
	public:
		FILE *File = nullptr;

		explicit FileWriter(FILE *file = nullptr) : File(file) {}
		virtual ~FileWriter();
		FileWriter(const FileWriter &) = delete;
		FileWriter &operator=(const FileWriter &) = delete;

		// A new writer on `path` ("wb"), owned by the caller; null when it cannot be opened.
		static FileWriter *Open(const char *path);
		// Opens `path` into this writer, whose stream must not be open; true when it opened.
		bool OpenDirect(const char *path);

		virtual size_t Write(const void *buffer, size_t n);
		virtual int64_t Tell();
		virtual int Seek(int64_t offset, int origin);
		virtual void Close();

		// printf-formatted text, written without its terminating zero; Write's result.
		size_t Printf(const char *format, ...) __attribute__((format(printf, 2, 3)));
	};

	// Collects everything written in `Bytes`, which its owner takes after writing (the
	// savegame writer stores them). Tell and Seek act on the absent stream and report 0.
	class BufferWriter : public FileWriter
	{
	public:
		TDynArray<uint8_t> Bytes;

		// Appends n bytes and returns n; 0, with nothing appended, when the array cannot
		// count that many more.
		size_t Write(const void *buffer, size_t n) override;
	};
} // namespace FileSys
