// Zip archive writing: local headers with the data, then the central directory and its end
// record, all little-endian and stamped with one DOS time. The entries' method numbers are the
// file system's, mapped back to zip's own (implode variants carry their options as flags).
#include "framework/utility/zipwriter.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>

#include "framework/utility/files.h"
#include "framework/utility/paths.h"

namespace
{
	constexpr int LastZipMethod = 1336; // higher numbers exist only inside the file system

	struct ZipMethod
	{
		uint16_t Method;
		uint16_t Flags;
	};

	bool MapMethod(int method, ZipMethod &out)
	{
		if (method < 0 || method > LastZipMethod)
		{
			return false;
		}
		if (method == 8)
		{
			out = {8, 2};
		}
		else if (method >= 1000 && method <= 1006)
		{
			out = {6, uint16_t(method - 1000)};
		}
		else
		{
			out = {uint16_t(method), 0};
		}
		return true;
	}

	// The name must fit its 16-bit length field; a cut name would not match its data.
	bool NameLength(const FCompressedBuffer &entry, uint16_t &length)
	{
		if (entry.FileName == nullptr)
		{
			return false;
		}
		size_t len = strlen(entry.FileName);
		if (len > 0xFFFF)
		{
			return false;
		}
		length = uint16_t(len);
		return true;
	}

	struct LittleEndian
	{
		uint8_t Bytes[46];
		size_t Size = 0;

		void U16(uint32_t v)
		{
			Bytes[Size++] = uint8_t(v);
			Bytes[Size++] = uint8_t(v >> 8);
		}
		void U32(uint64_t v)
		{
			U16(uint32_t(v & 0xFFFF));
			U16(uint32_t((v >> 16) & 0xFFFF));
		}
	};

	// The run of fields the local header and the central directory record share, from the flags
	// to the name length.
	void PutEntryFields(LittleEndian &h, const ZipMethod &method, const FCompressedBuffer &entry,
	                    uint16_t dosTime, uint16_t dosDate, uint16_t nameLength)
	{
		h.U16(method.Flags);
		h.U16(method.Method);
		h.U16(dosTime);
		h.U16(dosDate);
		h.U32(entry.CRC32);
		h.U32(entry.CompressedSize);
		h.U32(entry.Size);
		h.U16(nameLength);
	}

	bool WriteAll(FileSys::FileWriter *writer, const void *data, size_t size)
	{
		return size == 0 || writer->Write(data, size) == size;
	}

	void DosTimeAndDate(uint16_t &time, uint16_t &date)
	{
		time = date = 0;
		time_t now = ::time(nullptr);
		struct tm local;
		if (now == (time_t)-1 || localtime_r(&now, &local) == nullptr || local.tm_year < 80)
		{
			return;
		}
		time = uint16_t(local.tm_hour * 2048 + local.tm_min * 32 + local.tm_sec / 2);
		date = uint16_t((local.tm_year - 80) * 512 + (local.tm_mon + 1) * 32 + local.tm_mday);
	}

	bool WriteLocalHeader(FileSys::FileWriter *writer, const FCompressedBuffer &entry, uint16_t dosTime,
	                      uint16_t dosDate)
	{
		ZipMethod method;
		uint16_t nameLength;
		if (!MapMethod(entry.Method, method) || !NameLength(entry, nameLength))
		{
			return false;
		}
		if (entry.Buffer == nullptr && entry.CompressedSize > 0)
		{
			return false;
		}
		LittleEndian h;
		h.U32(0x04034B50);
		h.U16(20);
		PutEntryFields(h, method, entry, dosTime, dosDate, nameLength);
		h.U16(0);
		return WriteAll(writer, h.Bytes, h.Size) && WriteAll(writer, entry.FileName, nameLength) &&
		       WriteAll(writer, entry.Buffer, entry.CompressedSize);
	}
} // namespace

int WriteZipCentralDirectory(FileSys::FileWriter *writer, const FCompressedBuffer &entry, uint16_t dosTime,
                             uint16_t dosDate, int64_t localHeaderOffset)
{
	ZipMethod method;
	uint16_t nameLength;
	if (!MapMethod(entry.Method, method) || !NameLength(entry, nameLength))
	{
		return -1;
	}
	LittleEndian h;
	h.U32(0x02014B50);
	h.U16(20);
	h.U16(20);
	PutEntryFields(h, method, entry, dosTime, dosDate, nameLength);
	h.U16(0); // extra field
	h.U16(0); // comment
	h.U16(0); // disk number start
	h.U16(0); // internal attributes
	h.U32(0); // external attributes
	h.U32(uint64_t(localHeaderOffset));
	return WriteAll(writer, h.Bytes, h.Size) && WriteAll(writer, entry.FileName, nameLength) ? 0 : -1;
}

namespace
{
	bool WriteZipTo(const char *path, const FCompressedBuffer *entries, int count)
	{
		uint16_t dosTime, dosDate;
		DosTimeAndDate(dosTime, dosDate);

		std::unique_ptr<FileSys::FileWriter> writer(FileSys::FileWriter::Open(path));
		if (writer == nullptr)
		{
			return false;
		}

		auto fail = [&]()
		{
			writer->Close();
			RemoveFile(path);
			return false;
		};

		std::unique_ptr<int64_t[]> offsets(new int64_t[count > 0 ? count : 1]);
		for (int i = 0; i < count; i++)
		{
			offsets[i] = writer->Tell();
			if (offsets[i] < 0 || !WriteLocalHeader(writer.get(), entries[i], dosTime, dosDate))
			{
				return fail();
			}
		}

		int64_t directoryStart = writer->Tell();
		if (directoryStart < 0)
		{
			return fail();
		}
		for (int i = 0; i < count; i++)
		{
			if (WriteZipCentralDirectory(writer.get(), entries[i], dosTime, dosDate, offsets[i]) != 0)
			{
				return fail();
			}
		}
		int64_t directoryEnd = writer->Tell();
		if (directoryEnd < 0)
		{
			return fail();
		}

		LittleEndian end;
		end.U32(0x06054B50);
		end.U16(0);
		end.U16(0);
		end.U16(uint32_t(count) & 0xFFFF);
		end.U16(uint32_t(count) & 0xFFFF);
		end.U32(uint64_t(directoryEnd - directoryStart));
		end.U32(uint64_t(directoryStart));
		end.U16(0);
		if (!WriteAll(writer.get(), end.Bytes, end.Size))
		{
			return fail();
		}
		// Buffered bytes reach the disk at the close; a failure there is a failed write too.
		FILE *file = writer->File;
		writer->File = nullptr;
		if (fclose(file) != 0)
		{
			RemoveFile(path);
			return false;
		}
		return true;
	}
} // namespace

bool WriteZip(const char *path, const FCompressedBuffer *entries, int count)
{
	// The archive is written beside the file it replaces and takes its place only once whole,
	// so that a save that fails (a full disk, a bad entry) leaves the last one as it was.
	const std::string partial = std::string(path) + ".part";
	if (!WriteZipTo(partial.c_str(), entries, count)) return false;
	if (std::rename(partial.c_str(), path) != 0)
	{
		RemoveFile(partial.c_str());
		return false;
	}
	return true;
}
