// WriteZip: the bytes of the archive (headers, method mapping, offsets, end record), failure
// without a leftover file or the loss of the archive it was to replace, and an archive that `unzip -t`
// accepts when unzip is installed.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/utility/files.h"
#include "framework/utility/zipwriter.h"

namespace
{
	// Bitwise CRC-32 as zip archives use it, starting from all ones and inverted at the end. For
	// empty data that gives 0, which is why the empty entry further down can pass 0 as its
	// checksum.
	uint32_t Crc32(const std::string &data)
	{
		uint32_t crc = 0xFFFFFFFF;
		for (unsigned char c : data)
		{
			crc ^= c;
			for (int k = 0; k < 8; k++)
			{
				// 0 - (crc & 1) is all ones when the low bit is set and zero otherwise, so the
				// polynomial is applied exactly when a 1 is shifted out.
				crc = (crc >> 1) ^ (0xEDB88320 & (0 - (crc & 1)));
			}
		}
		return ~crc;
	}

	// Deflate data made of one final stored block: valid input for any inflater.
	std::string StoredBlockDeflate(const std::string &data)
	{
		std::string out;
		// The low bit marks the last block and the two bits above it, both zero, say that the data
		// is stored as it is.
		out += char(1);
		// The length field has 16 bits, so data may be at most 65535 bytes. It is followed by its
		// complement: for 12 bytes the header reads 01 0C 00 F3 FF and the whole output has 17
		// bytes.
		uint16_t len = uint16_t(data.size());
		out += char(len & 0xFF);
		out += char(len >> 8);
		out += char(~len & 0xFF);
		out += char((~len >> 8) & 0xFF);
		return out + data;
	}

	// Provides a path that no file uses yet and removes whatever a test left there.
	struct TempZip
	{
		std::string Path;
		TempZip()
		{
			char name[] = "/tmp/tarvex-zipwriter-XXXXXX";
			int fd = mkstemp(name);
			close(fd);
			Path = std::string(name) + ".zip";
			// mkstemp creates a file to reserve the name. It is removed again, and nothing is
			// created at Path, so Exists is false until the archive is written.
			unlink(name);
		}
		~TempZip() { unlink(Path.c_str()); }

		std::vector<uint8_t> Bytes() const
		{
			// A file that cannot be opened gives the same empty result as an empty file, so tests
			// check the size before reading fields.
			std::vector<uint8_t> out;
			if (FILE *f = fopen(Path.c_str(), "rb"))
			{
				// An int, because a char could not tell the byte 0xFF from the end of the file.
				int c;
				while ((c = fgetc(f)) != EOF)
				{
					out.push_back(uint8_t(c));
				}
				fclose(f);
			}
			return out;
		}
		bool Exists() const { return access(Path.c_str(), F_OK) == 0; }
	};

	// Zip fields are little-endian. Nothing is checked against the size of b, so the caller has to
	// know that the offset is inside.
	uint32_t U16(const std::vector<uint8_t> &b, size_t at)
	{
		return b[at] | (b[at + 1] << 8);
	}
	uint32_t U32(const std::vector<uint8_t> &b, size_t at)
	{
		return U16(b, at) | (U16(b, at + 2) << 16);
	}

	FCompressedBuffer Entry(const std::string &data, size_t size, int method, uint32_t crc, const char *name)
	{
		// The entry only borrows data and name; a temporary string passed as data would leave
		// Buffer dangling. The size given is the unpacked one, and the packed size is taken from
		// data.
		return {size, data.size(), method, crc, const_cast<char *>(data.data()), name};
	}
} // namespace

TEST(ZipWriter, EmptyArchiveIsTheEndRecordAlone)
{
	TempZip zip;
	ASSERT_TRUE(WriteZip(zip.Path.c_str(), nullptr, 0));
	std::vector<uint8_t> b = zip.Bytes();
	// An end record without an archive comment is 22 bytes long. The entry count is at offset 8,
	// the directory size at 12 and the directory offset at 16.
	ASSERT_EQ(b.size(), 22u);
	EXPECT_EQ(U32(b, 0), 0x06054B50u);
	EXPECT_EQ(U16(b, 8), 0u);
	EXPECT_EQ(U32(b, 12), 0u);
	EXPECT_EQ(U32(b, 16), 0u);
}

TEST(ZipWriter, HeadersOffsetsAndMethodMapping)
{
	std::string hello = "hello, world";
	// Any bytes serve here, with an invented size and checksum: the writer copies packed data as
	// it is and does not unpack or check it.
	std::string imploded = "\x01\x02\x03";
	std::string deflated = StoredBlockDeflate(hello);
	FCompressedBuffer entries[] = {
	    Entry(hello, hello.size(), 0, Crc32(hello), "info.json"),
	    Entry(deflated, hello.size(), 8, Crc32(hello), "globals.json"),
	    Entry(imploded, 40, 1003, 0x12345678, "old/imploded.bin"),
	};
	TempZip zip;
	ASSERT_TRUE(WriteZip(zip.Path.c_str(), entries, 3));
	std::vector<uint8_t> b = zip.Bytes();
	ASSERT_GE(b.size(), 22u);

	// Works because no archive comment follows; otherwise the end record would start earlier.
	size_t end = b.size() - 22;
	ASSERT_EQ(U32(b, end), 0x06054B50u);
	EXPECT_EQ(U16(b, end + 8), 3u);
	EXPECT_EQ(U16(b, end + 10), 3u);
	size_t dir = U32(b, end + 16);
	EXPECT_EQ(dir + U32(b, end + 12), end);

	struct
	{
		// Method 1003 is written as zip method 6 with the flag word 3; methods 0 and 8 keep their
		// numbers.
		uint32_t Method, Flags;
	} expect[] = {{0, 0}, {8, 2}, {6, 3}};
	size_t at = dir;
	size_t expectedLocal = 0;
	for (int i = 0; i < 3; i++)
	{
		ASSERT_EQ(U32(b, at), 0x02014B50u) << i;
		EXPECT_EQ(U16(b, at + 4), 20u);
		EXPECT_EQ(U16(b, at + 6), 20u);
		EXPECT_EQ(U16(b, at + 8), expect[i].Flags) << i;
		EXPECT_EQ(U16(b, at + 10), expect[i].Method) << i;
		EXPECT_EQ(U32(b, at + 16), entries[i].CRC32);
		EXPECT_EQ(U32(b, at + 20), entries[i].CompressedSize);
		EXPECT_EQ(U32(b, at + 24), entries[i].Size);
		size_t nameLen = U16(b, at + 28);
		EXPECT_EQ(std::string(b.begin() + at + 46, b.begin() + at + 46 + nameLen), entries[i].FileName);

		// The local header it points at repeats the same fields.
		size_t local = U32(b, at + 42);
		// The entries lie back to back from offset 0, each starting where the data of the one
		// before ended.
		EXPECT_EQ(local, expectedLocal) << i;
		ASSERT_EQ(U32(b, local), 0x04034B50u) << i;
		EXPECT_EQ(U16(b, local + 4), 20u);
		EXPECT_EQ(U16(b, local + 6), expect[i].Flags);
		EXPECT_EQ(U16(b, local + 8), expect[i].Method);
		EXPECT_EQ(U32(b, local + 10), U32(b, at + 12)); // time and date
		EXPECT_EQ(U16(b, local + 26), nameLen);
		EXPECT_EQ(U16(b, local + 28), 0u);
		size_t data = local + 30 + nameLen;
		EXPECT_EQ(std::string(b.begin() + data, b.begin() + data + entries[i].CompressedSize),
		          std::string(entries[i].Buffer, entries[i].CompressedSize));
		expectedLocal = data + entries[i].CompressedSize;
		// A directory record is 46 fixed bytes and the name. Extra fields or comments would make
		// the next signature check fail.
		at += 46 + nameLen;
	}
	EXPECT_EQ(expectedLocal, dir);
	EXPECT_EQ(at, end);

	// Today's date in DOS form: a year from 1980 on, a month 1 to 12, a day 1 to 31.
	uint32_t date = U16(b, dir + 14);
	// The top seven bits hold the years since 1980, so 40 stands for 2020; a machine whose clock
	// is set earlier fails here.
	EXPECT_GE(date >> 9, 40u);
	EXPECT_GE((date >> 5) & 15, 1u);
	EXPECT_LE((date >> 5) & 15, 12u);
	EXPECT_GE(date & 31, 1u);
}

TEST(ZipWriter, MethodOnlyTheFileSystemKnowsLeavesNoFile)
{
	std::string data = "abc";
	FCompressedBuffer entries[] = {
	    Entry(data, 3, 0, Crc32(data), "first"),
	    Entry(data, 3, 1337, 0, "lzss"),
	};
	TempZip zip;
	EXPECT_FALSE(WriteZip(zip.Path.c_str(), entries, 2));
	EXPECT_FALSE(zip.Exists());

	FCompressedBuffer unnamed[] = {Entry(data, 3, 0, Crc32(data), nullptr)};
	EXPECT_FALSE(WriteZip(zip.Path.c_str(), unnamed, 1));
	EXPECT_FALSE(zip.Exists());

	EXPECT_FALSE(WriteZip("/nonexistent-dir/x/y.zip", entries, 1));
}

TEST(ZipWriter, AFailedWriteLeavesTheArchiveThatWasThere)
{
	// A savegame written again over its slot: when the new one cannot be written whole, the old
	// one must still be there as it was, and nothing half-written beside it.
	std::string data = "abc";
	FCompressedBuffer good[] = {Entry(data, 3, 0, Crc32(data), "first")};
	TempZip zip;
	ASSERT_TRUE(WriteZip(zip.Path.c_str(), good, 1));
	const std::vector<uint8_t> before = zip.Bytes();
	ASSERT_FALSE(before.empty());

	FCompressedBuffer bad[] = {Entry(data, 3, 0, Crc32(data), "second"), Entry(data, 3, 1337, 0, "lzss")};
	EXPECT_FALSE(WriteZip(zip.Path.c_str(), bad, 2));
	EXPECT_EQ(zip.Bytes(), before);
	// The unfinished archive must not remain under the neighbouring name ending in .part either.
	EXPECT_NE(access((zip.Path + ".part").c_str(), F_OK), 0);

	// A good write still replaces it.
	FCompressedBuffer other[] = {Entry(data, 3, 0, Crc32(data), "second")};
	ASSERT_TRUE(WriteZip(zip.Path.c_str(), other, 1));
	EXPECT_NE(zip.Bytes(), before);
}

TEST(ZipWriter, CentralDirectoryRecordAlone)
{
	std::string data = "abc";
	// 1006 comes out as method 6 with the flag word 6, just as 1003 gave the flag word 3 above.
	FCompressedBuffer entry = Entry(data, 3, 1006, 7, "name");
	TempZip zip;
	FileSys::FileWriter *writer = FileSys::FileWriter::Open(zip.Path.c_str());
	ASSERT_NE(writer, nullptr);
	EXPECT_EQ(WriteZipCentralDirectory(writer, entry, 0x1234, 0x5678, 99), 0);
	entry.Method = 2000;
	EXPECT_EQ(WriteZipCentralDirectory(writer, entry, 0, 0, 0), -1);
	// Deleting the writer closes the file, which has to happen before the bytes are read back.
	delete writer;
	std::vector<uint8_t> b = zip.Bytes();
	// One record of 46 bytes and the four letters of the name; the refused second call must have
	// added nothing.
	ASSERT_EQ(b.size(), 50u);
	EXPECT_EQ(U16(b, 8), 6u);
	EXPECT_EQ(U16(b, 10), 6u);
	EXPECT_EQ(U16(b, 12), 0x1234u);
	EXPECT_EQ(U16(b, 14), 0x5678u);
	EXPECT_EQ(U32(b, 42), 99u);
}

TEST(ZipWriter, UnzipAcceptsTheArchive)
{
	TARVEX_REQUIRE(std::system("command -v unzip >/dev/null 2>&1") == 0, "unzip is not installed");
	std::string picture(3000, '\x7f');
	std::string json = "{\"levelname\":\"MAP01\",\"ticks\":12345}";
	std::string deflated = StoredBlockDeflate(json);
	std::string nothing;
	FCompressedBuffer entries[] = {
	    Entry(picture, picture.size(), 0, Crc32(picture), "savepic.png"),
	    Entry(deflated, json.size(), 8, Crc32(json), "info.json"),
	    Entry(nothing, 0, 0, 0, "empty.txt"),
	};
	TempZip zip;
	ASSERT_TRUE(WriteZip(zip.Path.c_str(), entries, 3));
	// With -t unzip unpacks each entry and compares its checksum, so the stored and deflated data
	// are tested, not only the headers.
	std::string cmd = "unzip -tq '" + zip.Path + "' >/dev/null 2>&1";
	EXPECT_EQ(std::system(cmd.c_str()), 0);
	cmd = "unzip -p '" + zip.Path + "' info.json";
	FILE *p = popen(cmd.c_str(), "r");
	ASSERT_NE(p, nullptr);
	char buf[256] = {};
	size_t n = fread(buf, 1, sizeof(buf) - 1, p);
	pclose(p);
	EXPECT_EQ(std::string(buf, n), json);
}
