// Tests of the reader kinds behind FileReader, the whole-read buffer FileData and the writers:
// seeking rules, line reads, short and empty inputs, ranges of files and of other readers.
#include "framework/utility/files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
	// A scratch folder of its own for each test, removed afterwards.
	class FilesTest : public ::testing::Test
	{
	protected:
		std::filesystem::path Dir;

		void SetUp() override
		{
			// mkdtemp fills in the X characters in place, so the path is built in a mutable string
			// and becomes Dir after the call succeeds.
			std::string pattern = (std::filesystem::temp_directory_path() / "tarvex-files-XXXXXX").string();
			ASSERT_NE(mkdtemp(pattern.data()), nullptr);
			Dir = pattern;
		}
		void TearDown() override { std::filesystem::remove_all(Dir); }

		std::string MakeFile(const char *name, const std::string &content)
		{
			const std::string path = (Dir / name).string();
			FILE *f = fopen(path.c_str(), "wb");
			// The ASSERT macros return without a value, so a helper that returns a string has to
			// use EXPECT.
			EXPECT_NE(f, nullptr);
			fwrite(content.data(), 1, content.size(), f);
			fclose(f);
			return path;
		}

		// A file that cannot be opened gives an empty string, which then fails the caller's
		// comparison.
		static std::string ReadBack(const std::string &path)
		{
			std::string text;
			if (FILE *f = fopen(path.c_str(), "rb"))
			{
				char buf[4096];
				size_t n;
				while ((n = fread(buf, 1, sizeof(buf), f)) > 0)
					text.append(buf, n);
				fclose(f);
			}
			return text;
		}
	};

	// 1000 bytes whose value at offset i is i % 251, so any misplaced read shows.
	std::string Pattern(size_t n = 1000)
	{
		std::string s(n, 0);
		// The period of 251 does not line up with power-of-two block sizes: a read that is 256
		// bytes off finds 5 where 0 belongs.
		for (size_t i = 0; i < n; i++)
			s[i] = (char)(i % 251);
		return s;
	}

	// A forward-only source that counts what is asked of it and can stop early.
	class CountingSource : public FileSys::FileReaderInterface
	{
	public:
		std::string Data;
		int64_t Position = 0;
		// Counts bytes handed out over the whole life of the source, which tells a test how far a
		// wrapping reader has pulled.
		int64_t Delivered = 0;
		// Length still reports the full size when this is lower, so the source then promises more
		// than it gives.
		int64_t Limit = INT64_MAX; // bytes it will ever deliver
		// Set from the destructor, so that a test can see when the source is released. It may be
		// null.
		bool *Destroyed = nullptr;

		CountingSource(std::string data, bool *destroyed) : Data(std::move(data)), Destroyed(destroyed)
		{
			Length = (int64_t)Data.size();
		}
		~CountingSource() override
		{
			if (Destroyed) *Destroyed = true;
		}
		int64_t Tell() const override { return Position; }
		// Seeks are refused without exception, so a reader on top can move forward only by
		// reading.
		int Seek(int64_t, int) override { return -1; }
		int64_t Read(void *buffer, int64_t n) override
		{
			// The smallest of the request, the bytes left and the allowance wins. With 18 bytes, a
			// Limit of 12 and 6 already delivered, a request for 100 gives min(100, 12, 6) = 6.
			int64_t count = std::min({n, Length - Position, Limit - Delivered});
			// Covers a negative request too, which would otherwise become a huge size in memcpy.
			if (count <= 0) return 0;
			memcpy(buffer, Data.data() + Position, (size_t)count);
			Position += count;
			Delivered += count;
			return count;
		}
		char *Gets(char *, int64_t) override { return nullptr; }
	};

	std::string Bytes(const FileData &d)
	{
		// Built with an explicit length, so zero bytes inside the data are kept and compared.
		return std::string(static_cast<const char *>(d.data()), d.size());
	}

	// Joins what successive Gets calls return and puts '|' after each, so the result shows where
	// each call stopped and not just the text. The loop ends at the first null, which is how Gets
	// reports both the end of data and a size with no room for text.
	std::string AllLines(FileReader &r, int64_t size = 100)
	{
		std::string out;
		std::vector<char> buf((size_t)size);
		while (r.Gets(buf.data(), size))
		{
			out += buf.data();
			out += '|';
		}
		return out;
	}
} // namespace

//==========================================================================
// FileData
//==========================================================================

TEST(FileData, EmptyAndViewAndCopy)
{
	// An empty buffer counts as owned. Moved-from buffers below have to return to this same state.
	FileData empty;
	EXPECT_EQ(empty.data(), nullptr);
	EXPECT_EQ(empty.size(), 0u);
	EXPECT_TRUE(empty.owned());

	const char text[] = "abcdef";
	// The false makes this a view: it points at the caller's array, and writable() gives null so
	// that the array cannot be changed through it.
	FileData view(text, 6, false);
	EXPECT_FALSE(view.owned());
	EXPECT_EQ(view.data(), text);
	EXPECT_EQ(view.writable(), nullptr);

	FileData copy(text, 6);
	EXPECT_TRUE(copy.owned());
	EXPECT_NE(copy.data(), text);
	EXPECT_NE(copy.writable(), nullptr);
	EXPECT_EQ(Bytes(copy), "abcdef");

	// Resizing a view makes an owned buffer that keeps what the view showed.
	ASSERT_NE(view.resize(8), nullptr);
	EXPECT_TRUE(view.owned());
	EXPECT_EQ(std::string((const char *)view.data(), 6), "abcdef");
	// The array behind the former view is unchanged. The two bytes added by the resize are not
	// compared, as nothing has set them.
	EXPECT_EQ(std::string(text), "abcdef");

	FileData moved(std::move(copy));
	EXPECT_EQ(Bytes(moved), "abcdef");
	EXPECT_EQ(copy.data(), nullptr);
	EXPECT_EQ(copy.size(), 0u);
	EXPECT_TRUE(copy.owned());

	FileData deep = moved;
	EXPECT_NE(deep.data(), moved.data());
	EXPECT_EQ(Bytes(deep), "abcdef");
	// Null is the normal result for size 0 here and does not signal a failed allocation.
	EXPECT_EQ(deep.resize(0), nullptr);
	EXPECT_EQ(deep.size(), 0u);
}

//==========================================================================
// Memory readers
//==========================================================================

TEST(MemoryReader, SeekRules)
{
	const char data[] = "0123456789";
	struct Case
	{
		// Each case seeks to start, then by offset from origin, and checks the result and the
		// final position. Offset 10 of 10 bytes is allowed because the end is a valid position,
		// while 11 fails and leaves the position at 3. An unknown origin such as 7 counts from the
		// beginning. INT64_MAX added to 3 or to the length would overflow a signed 64-bit sum, and
		// has to be refused like any other offset past the end.
		int64_t start, offset;
		int origin;
		int result;
		int64_t tell;
	} cases[] = {
	    {3, 10, SEEK_SET, 0, 10},        {3, 11, SEEK_SET, -1, 3},        {3, -1, SEEK_SET, -1, 3},
	    {3, -2, SEEK_END, 0, 8},         {3, 1, SEEK_END, -1, 3},         {3, 4, SEEK_CUR, 0, 7},
	    {3, -4, SEEK_CUR, -1, 3},        {3, 8, SEEK_CUR, -1, 3},         {3, 6, 7, 0, 6},
	    {3, INT64_MAX, SEEK_CUR, -1, 3}, {3, INT64_MAX, SEEK_END, -1, 3},
	};
	for (const Case &c : cases)
	{
		// A fresh reader for each case keeps one seek from affecting the next.
		FileReader r;
		ASSERT_TRUE(r.OpenMemory(data, 10));
		ASSERT_EQ(r.Seek(c.start, SEEK_SET), 0);
		EXPECT_EQ(r.Seek(c.offset, c.origin), c.result) << c.offset << " origin " << c.origin;
		EXPECT_EQ(r.Tell(), c.tell) << c.offset << " origin " << c.origin;
	}

	FileReader r;
	r.OpenMemory(data, 10);
	EXPECT_EQ(r.GetLength(), 10);
	// The reader exposes the caller's memory without copying it, so that memory has to outlive the
	// reader.
	EXPECT_EQ(r.GetBuffer(), (const uint8_t *)data);
	char buf[16] = {};
	EXPECT_EQ(r.Read(buf, 4), 4);
	EXPECT_EQ(std::string(buf, 4), "0123");
	EXPECT_EQ(r.Read(buf, 0), 0);
	EXPECT_EQ(r.Read(buf, -5), 0);
	// Four bytes are gone, so a request for 16 gets the remaining 6.
	EXPECT_EQ(r.Read(buf, 16), 6);
	EXPECT_EQ(std::string(buf, 6), "456789");
	ASSERT_EQ(r.Seek(10, SEEK_SET), 0);
	EXPECT_EQ(r.Read(buf, 1), 0);
}

TEST(MemoryReader, Gets)
{
	struct Case
	{
		// Carriage returns are dropped and the newline is kept. Size 3 holds two characters and
		// the terminator, so "abcdef" arrives in pairs, and sizes 1 and 0 have no room for text
		// and give null. A zero byte ends a line and is consumed, which is why "ab\0cd" yields two
		// lines. Data made up of carriage returns alone gives null, not an empty line.
		std::string data;
		int64_t size;
		std::string lines; // each line followed by '|'
	} cases[] = {
	    {"ab\r\r\ncd", 100, "ab\n|cd|"},
	    {"abc\r\ndef", 100, "abc\n|def|"},
	    {"abcdef", 3, "ab|cd|ef|"},
	    {"abcdef", 1, ""},
	    {"abcdef", 0, ""},
	    {"x\r\r\r", 100, "x|"},
	    {"\r\r\r", 100, ""},
	    {std::string("ab\0cd", 5), 100, "ab|cd|"},
	    {"\n\n", 100, "\n|\n|"},
	    {"", 100, ""},
	};
	for (const Case &c : cases)
	{
		FileReader r;
		r.OpenMemory(c.data.data(), (int64_t)c.data.size());
		EXPECT_EQ(AllLines(r, c.size), c.lines) << "size " << c.size;
	}

	// A short buffer leaves the position right after the bytes it took.
	FileReader r;
	r.OpenMemory("abcdef", 6);
	char buf[3];
	ASSERT_NE(r.Gets(buf, 3), nullptr);
	EXPECT_STREQ(buf, "ab");
	EXPECT_EQ(r.Tell(), 2);
}

TEST(MemoryReader, CarriageReturnsAtTheEndStayInside)
{
	// The data lies in a larger block whose bytes past the reader's end must never show.
	const char block[] = "a\r\rZZZZ";
	FileReader r;
	r.OpenMemory(block, 3);
	char buf[100];
	ASSERT_NE(r.Gets(buf, 100), nullptr);
	EXPECT_STREQ(buf, "a");
	// The trailing carriage returns are consumed although they are not returned, so the next call
	// finds the end and gives null.
	EXPECT_EQ(r.Tell(), 3);
	EXPECT_EQ(r.Gets(buf, 100), nullptr);
}

TEST(MemoryReader, MemoryArrayTakesTheBufferOver)
{
	FileData data("hello", 5);
	// The address is noted before the move so that the check on GetBuffer can prove the block was
	// taken over and not copied.
	const void *memory = data.data();
	FileReader r;
	ASSERT_TRUE(r.OpenMemoryArray(std::move(data)));
	EXPECT_EQ(data.data(), nullptr);
	EXPECT_EQ(data.size(), 0u);
	EXPECT_TRUE(data.owned());
	ASSERT_TRUE(r.isOpen());
	EXPECT_EQ(r.GetLength(), 5);
	EXPECT_EQ(r.GetBuffer(), memory);
	ASSERT_EQ(r.Seek(-3, SEEK_END), 0);
	char buf[8] = {};
	// Three bytes from the end of "hello" leaves "llo". The zeroed buffer supplies the terminator
	// for the string comparison.
	EXPECT_EQ(r.Read(buf, 8), 3);
	EXPECT_STREQ(buf, "llo");

	// A view stays a view inside the reader: the reader must not free it.
	const char text[] = "view";
	FileReader v;
	v.OpenMemoryArray(FileData(text, 4, false));
	// The cast relies on OpenMemoryArray having installed a MemoryArrayReader.
	auto *reader = static_cast<FileSys::MemoryArrayReader *>(v.GetInterface());
	EXPECT_FALSE(reader->Storage.owned());
	EXPECT_EQ(v.GetBuffer(), (const uint8_t *)text);

	FileReader e;
	e.OpenMemory("x", 1);
	// An empty buffer reports success yet leaves the handle closed, even though it held an open
	// reader before. The return value alone does not tell whether there is something to read.
	EXPECT_TRUE(e.OpenMemoryArray(FileData()));
	EXPECT_FALSE(e.isOpen());
}

//==========================================================================
// The handle
//==========================================================================

TEST(FileReaderHandle, MoveAndClose)
{
	FileReader a;
	EXPECT_FALSE(a.isOpen());
	// Closing a handle that was never opened has to be harmless.
	a.Close();
	a.OpenMemory("abc", 3);
	FileReader b(std::move(a));
	EXPECT_FALSE(a.isOpen());
	ASSERT_TRUE(b.isOpen());
	EXPECT_EQ(b.ReadUInt8(), 'a');

	FileReader c;
	c.OpenMemoryArray(FileData("xyz", 3));
	// The target already holds a reader, which is replaced. The position travels with the reader:
	// 'a' was read through b, so c continues at 'b'.
	c = std::move(b);
	EXPECT_FALSE(b.isOpen());
	EXPECT_EQ(c.ReadUInt8(), 'b');
	c.Close();
	EXPECT_FALSE(c.isOpen());
}

TEST(FileReaderHandle, TypedReads)
{
	// The mixed reads take 1, 1, 2, 4 and 4 of these 13 bytes. The final byte 0x22 goes to the
	// next big-endian read, which puts it in the top byte and fills the rest with zeros.
	const uint8_t data[] = {0x01, 0xFE, 0xFF, 0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0, 0x11, 0x22};
	FileReader r;
	r.OpenMemory(data, sizeof(data));
	EXPECT_EQ(r.ReadUInt8(), 0x01);
	EXPECT_EQ(r.ReadInt8(), -2);
	// Little-endian: the bytes FF 12 make 0x12FF.
	EXPECT_EQ(r.ReadUInt16(), 0x12FF);
	EXPECT_EQ(r.ReadUInt32(), 0x9A785634u);
	EXPECT_EQ(r.ReadUInt32BE(), 0xBCDEF011u);
	// Two bytes left: the missing bytes stay zero, in their place for each byte order.
	EXPECT_EQ(r.ReadUInt32BE(), 0x22000000u);
	// With nothing left a typed read gives 0, the same value as four real zero bytes, so the
	// result does not reveal the end of the data.
	EXPECT_EQ(r.ReadUInt32(), 0u);

	const uint8_t tail[] = {0x34, 0x12};
	r.OpenMemory(tail, 2);
	// The same two bytes fill the high half in big-endian order, giving 0x34120000, and the low
	// half in little-endian order, giving 0x1234.
	EXPECT_EQ(r.ReadUInt32BE(), 0x34120000u);
	r.OpenMemory(tail, 2);
	EXPECT_EQ(r.ReadInt32(), 0x1234);
	r.OpenMemory(tail, 1);
	EXPECT_EQ(r.ReadInt16(), 0x34);
	const uint8_t neg[] = {0xFE, 0xFF, 0xFF, 0xFF};
	r.OpenMemory(neg, 4);
	EXPECT_EQ(r.ReadInt32BE(), (int32_t)0xFEFFFFFF);
	r.OpenMemory(neg, 4);
	EXPECT_EQ(r.ReadInt32(), -2);
}

TEST(FileReaderHandle, WholeReads)
{
	FileReader r;
	r.OpenMemory("abcdefgh", 8);
	// Reading nothing gives the same state as a default FileData: null, size 0 and owned.
	FileData none = r.Read((size_t)0);
	EXPECT_EQ(none.size(), 0u);
	EXPECT_EQ(none.data(), nullptr);
	EXPECT_TRUE(none.owned());

	r.Seek(5, SEEK_SET);
	// Three bytes remain after the seek, and the buffer takes the size of what was there, not of
	// what was asked for.
	FileData rest = r.Read(100);
	EXPECT_EQ(Bytes(rest), "fgh");
	EXPECT_TRUE(rest.owned());
	EXPECT_TRUE(r.Read(10).empty());

	// A size from a damaged header must not turn into a huge allocation.
	r.Seek(0, SEEK_SET);
	FileData all = r.Read(SIZE_MAX);
	EXPECT_EQ(Bytes(all), "abcdefgh");
}

TEST(FileReaderHandle, ReadPadded)
{
	FileReader r;
	r.OpenMemory("abcde", 5);
	// Five bytes of data and one zero byte after them give six.
	FileData padded = r.ReadPadded(1);
	ASSERT_EQ(padded.size(), 6u);
	EXPECT_EQ(Bytes(padded), std::string("abcde\0", 6));

	// Not from the start: fewer than Length bytes arrive.
	r.Seek(1, SEEK_SET);
	EXPECT_TRUE(r.ReadPadded(1).empty());

	// A reader that claims 5 bytes but delivers 4.
	auto *source = new CountingSource("abcde", nullptr);
	// Length says 5 but the fifth byte never comes.
	source->Limit = 4;
	FileReader s(source);
	// A short delivery discards the four bytes that did arrive. ReadPadded returns the complete
	// content or nothing.
	FileData shortRead = s.ReadPadded(1);
	EXPECT_EQ(shortRead.size(), 0u);
	EXPECT_EQ(shortRead.data(), nullptr);

	FileReader e;
	e.OpenMemory("", 0);
	// An empty source gives an empty buffer, not one made up of padding.
	EXPECT_TRUE(e.ReadPadded(4).empty());
	e.OpenMemory("abc", 3);
	// The sum 3 + SIZE_MAX would wrap to 2, too small even for the data, so the request has to be
	// refused.
	EXPECT_TRUE(e.ReadPadded(SIZE_MAX).empty());
}

//==========================================================================
// Disk files
//==========================================================================

TEST_F(FilesTest, FileRange)
{
	const std::string content = Pattern();
	const std::string path = MakeFile("data.bin", content);

	FileReader r;
	// Positions and lengths from here on are relative to offset 100 of the file.
	ASSERT_TRUE(r.OpenFile(path.c_str(), 100, 50));
	EXPECT_EQ(r.GetLength(), 50);
	EXPECT_EQ(r.Tell(), 0);
	// An unbuffered file has no memory to expose, so callers have to be ready for null here.
	EXPECT_EQ(r.GetBuffer(), nullptr);
	ASSERT_EQ(r.Seek(0, SEEK_END), 0);
	EXPECT_EQ(r.Tell(), 50);
	ASSERT_EQ(r.Seek(0, SEEK_SET), 0);
	char buf[100];
	// The file goes on after the range, so the reader itself has to cut the read at 50 bytes.
	ASSERT_EQ(r.Read(buf, 100), 50);
	EXPECT_EQ(std::string(buf, 50), content.substr(100, 50));
	EXPECT_EQ(r.Read(buf, 100), 0);

	EXPECT_EQ(r.Seek(51, SEEK_SET), -1);
	EXPECT_EQ(r.Seek(-1, SEEK_SET), -1);
	// Both refused seeks leave the position where the last read ended.
	EXPECT_EQ(r.Tell(), 50);
	ASSERT_EQ(r.Seek(-10, SEEK_CUR), 0);
	EXPECT_EQ(r.Tell(), 40);
	// Any other origin names an absolute file offset.
	ASSERT_EQ(r.Seek(120, 9), 0);
	// File offset 120 less the range start of 100 is position 20.
	EXPECT_EQ(r.Tell(), 20);
	EXPECT_EQ(r.ReadUInt8(), (uint8_t)content[120]);
	// Absolute offsets 100 to 150 belong to the range, its end included, so 99 and 151 just miss
	// on either side.
	EXPECT_EQ(r.Seek(99, 9), -1);
	EXPECT_EQ(r.Seek(151, 9), -1);
}

TEST_F(FilesTest, FileRangeNeverPromisesMissingBytes)
{
	const std::string content = Pattern();
	const std::string path = MakeFile("data.bin", content);
	struct Case
	{
		// A length of -1 means up to the end of the file, and longer requests are cut to 1000 -
		// start: {900, 500} gives 100. A start at or past the end still opens and gives length 0.
		int64_t start, length, expected;
	} cases[] = {{0, -1, 1000},   {0, 1000, 1000}, {0, 5000, 1000}, {100, -1, 900},
	             {900, 500, 100}, {0, 0, 0},       {1000, -1, 0},   {2000, 10, 0}};
	for (const Case &c : cases)
	{
		FileReader r;
		ASSERT_TRUE(r.OpenFile(path.c_str(), c.start, c.length));
		EXPECT_EQ(r.GetLength(), c.expected) << c.start << "," << c.length;
		// No padding: this fetches the whole range, and returns it only if all the promised bytes
		// arrive.
		FileData whole = r.ReadPadded(0);
		EXPECT_EQ(whole.size(), (size_t)c.expected);
		if (c.expected > 0)
		{
			EXPECT_EQ(Bytes(whole), content.substr(c.start, c.expected));
		}
		EXPECT_TRUE(r.Read(4).empty());
	}
}

TEST_F(FilesTest, FileOpenFailures)
{
	FileReader r;
	// The open reader has to survive each failed open below, with its position unchanged.
	r.OpenMemory("old", 3);
	EXPECT_FALSE(r.OpenFile((Dir / "missing.bin").string().c_str()));
	ASSERT_TRUE(r.isOpen());
	char buf[4] = {};
	EXPECT_EQ(r.Read(buf, 3), 3);
	EXPECT_STREQ(buf, "old");

	// A folder is refused both as a plain and as a buffered file.
	EXPECT_FALSE(r.OpenFile(Dir.string().c_str()));
	EXPECT_FALSE(r.OpenFile(Dir.string().c_str(), 0, -1, true));
	EXPECT_TRUE(r.isOpen());

	const std::string path = MakeFile("empty.bin", "");
	// An empty file is a valid file: the open succeeds and replaces the old reader, and each kind
	// of read then reports the end in its own way.
	ASSERT_TRUE(r.OpenFile(path.c_str()));
	EXPECT_EQ(r.GetLength(), 0);
	EXPECT_EQ(r.Read(buf, 3), 0);
	EXPECT_EQ(r.Gets(buf, 4), nullptr);
	EXPECT_TRUE(r.Read(10).empty());
	EXPECT_TRUE(r.ReadPadded(1).empty());
	EXPECT_EQ(r.ReadUInt32(), 0u);
}

TEST_F(FilesTest, FileGets)
{
	const std::string path = MakeFile("text.txt", "first\r\nsecond\nthird");
	FileReader r;
	ASSERT_TRUE(r.OpenFile(path.c_str()));
	// The file reader keeps carriage returns; the C library splits the lines.
	EXPECT_EQ(AllLines(r), "first\r\n|second\n|third|");
	EXPECT_EQ(r.Tell(), r.GetLength());

	char buf[8];
	r.Seek(0, SEEK_SET);
	// These sizes have to be refused before the buffer is touched: 1 and 0 leave no room for text,
	// and the last does not fit the int that fgets takes.
	EXPECT_EQ(r.Gets(buf, 1), nullptr);
	EXPECT_EQ(r.Gets(buf, 0), nullptr);
	EXPECT_EQ(r.Gets(buf, (int64_t)INT32_MAX + 1), nullptr);
	ASSERT_NE(r.Gets(buf, 4), nullptr);
	EXPECT_STREQ(buf, "fir");
	// The three characters returned are counted, not the size of 4 that was passed.
	EXPECT_EQ(r.Tell(), 3);

	// A range that ends inside a line cuts the line there.
	FileReader part;
	// "first\r\n" takes 7 bytes, so the range begins with "second" and covers "sec".
	ASSERT_TRUE(part.OpenFile(path.c_str(), 7, 3));
	EXPECT_EQ(AllLines(part), "sec|");
	EXPECT_EQ(part.Tell(), 3);
}

TEST_F(FilesTest, BufferedFile)
{
	const std::string content = Pattern();
	const std::string path = MakeFile("data.bin", content);
	FileReader r;
	// The last argument loads the range into memory, which is why GetBuffer gives a pointer here
	// but null for a plain file.
	ASSERT_TRUE(r.OpenFile(path.c_str(), 200, 300, true));
	EXPECT_EQ(r.GetLength(), 300);
	ASSERT_NE(r.GetBuffer(), nullptr);
	ASSERT_EQ(r.Seek(-10, SEEK_END), 0);
	char buf[64];
	ASSERT_EQ(r.Read(buf, 64), 10);
	// Ten bytes before the end of a 300-byte range is position 290, which is file offset 200 + 290
	// = 490.
	EXPECT_EQ(std::string(buf, 10), content.substr(490, 10));
	ASSERT_EQ(r.Seek(5, SEEK_SET), 0);
	ASSERT_EQ(r.Read(buf, 4), 4);
	EXPECT_EQ(std::string(buf, 4), content.substr(205, 4));
	EXPECT_EQ(r.Seek(301, SEEK_SET), -1);
	// Four bytes read from position 5 leave 9, and the refused seek does not change that.
	EXPECT_EQ(r.Tell(), 9);
	EXPECT_EQ(memcmp(r.GetBuffer(), content.data() + 200, 300), 0);

	const std::string text = MakeFile("text.txt", "one\r\ntwo\n");
	ASSERT_TRUE(r.OpenFile(text.c_str(), 0, -1, true));
	// Buffered files drop carriage returns as memory readers do, while FileGets above shows that
	// plain files keep them. The same text can thus give different lines depending on how it was
	// opened.
	EXPECT_EQ(AllLines(r), "one\n|two\n|");
}

TEST(BufferingReader, ReadsTheSourceOnlyAsFarAsNeeded)
{
	bool destroyed = false;
	std::string content = Pattern(100);
	auto *source = new CountingSource(content, &destroyed);
	FileReader r(new FileSys::BufferingReader(source));
	// Typed access to the reader lets the test look at Source and FilledSize, which the handle
	// does not offer.
	auto *buffering = static_cast<FileSys::BufferingReader *>(r.GetInterface());
	EXPECT_EQ(r.GetLength(), 100);
	// The length is known without pulling a single byte from the source.
	EXPECT_EQ(source->Delivered, 0);

	ASSERT_EQ(r.Seek(50, SEEK_SET), 0);
	// A forward seek fills the buffer exactly up to the target and no further.
	EXPECT_EQ(source->Delivered, 50);
	ASSERT_EQ(r.Seek(20, SEEK_SET), 0);
	char buf[100];
	ASSERT_EQ(r.Read(buf, 10), 10);
	EXPECT_EQ(std::string(buf, 10), content.substr(20, 10));
	// Positions 20 to 30 were already buffered, so going back costs no reading. The source refuses
	// seeks and could not have gone back anyway.
	EXPECT_EQ(source->Delivered, 50);
	EXPECT_FALSE(destroyed);

	ASSERT_EQ(r.Read(buf, 100), 70);
	EXPECT_EQ(std::string(buf, 70), content.substr(30));
	// Once all 100 bytes are buffered the source is deleted and Source cleared. The local source
	// pointer dangles from here on and must not be used again.
	EXPECT_TRUE(destroyed);
	EXPECT_EQ(buffering->Source, nullptr);
	EXPECT_EQ(buffering->FilledSize, 100);
	ASSERT_EQ(r.Seek(0, SEEK_SET), 0);
	// The complete content can still be read again, now from the buffer alone.
	EXPECT_EQ(r.Read(buf, 100), 100);
}

TEST(BufferingReader, ShortSource)
{
	bool destroyed = false;
	auto *source = new CountingSource("line one\nline two\n", &destroyed);
	// The source claims 18 bytes but stops after 12, three characters into the second line.
	source->Limit = 12;
	FileReader r(new FileSys::BufferingReader(source));
	char buf[100];
	ASSERT_NE(r.Gets(buf, 6), nullptr);
	EXPECT_STREQ(buf, "line ");
	// Past what the source delivers, fills fail: the seek reports it and leaves the position moved.
	EXPECT_EQ(r.Seek(15, SEEK_SET), -1);
	EXPECT_EQ(r.Tell(), 15);
	// Position 15 lies past the 12 bytes that exist, so reads there find nothing.
	EXPECT_EQ(r.Read(buf, 1), 0);
	EXPECT_EQ(r.Gets(buf, 100), nullptr);
	// The bytes that did arrive stay readable after the failed seek: 9 to 11 hold "lin".
	ASSERT_EQ(r.Seek(9, SEEK_SET), 0);
	ASSERT_EQ(r.Read(buf, 3), 3);
	EXPECT_EQ(std::string(buf, 3), "lin");
	// The buffer never reached the promised length, so the source is kept.
	EXPECT_FALSE(destroyed);
}

//==========================================================================
// Redirects
//==========================================================================

TEST(FileReaderRedirect, RangeOfAMemoryReader)
{
	const std::string content = Pattern(100);
	FileReader parent;
	parent.OpenMemory(content.data(), 100);
	// Moves the parent elsewhere first, to show that opening the redirect places it at the start
	// of the range.
	parent.Seek(70, SEEK_SET);
	FileReader r;
	ASSERT_TRUE(r.OpenRedirect(parent, 10, 5));
	EXPECT_EQ(parent.Tell(), 10);
	EXPECT_EQ(r.Tell(), 0);
	EXPECT_EQ(r.GetLength(), 5);
	// A redirect offers no buffer even when its parent lies in memory.
	EXPECT_EQ(r.GetBuffer(), nullptr);
	ASSERT_EQ(r.Seek(0, SEEK_END), 0);
	EXPECT_EQ(r.Tell(), 5);
	ASSERT_EQ(r.Seek(0, SEEK_SET), 0);
	char buf[10];
	ASSERT_EQ(r.Read(buf, 10), 5);
	EXPECT_EQ(std::string(buf, 5), content.substr(10, 5));
	EXPECT_EQ(r.Read(buf, 10), 0);

	EXPECT_EQ(r.Seek(6, SEEK_SET), -1);
	EXPECT_EQ(r.Seek(-1, SEEK_SET), -1);
	ASSERT_EQ(r.Seek(-2, SEEK_CUR), 0);
	EXPECT_EQ(r.Tell(), 3);
	// An unknown origin is taken as an offset in the parent: 12 less the range start of 10 is
	// position 2.
	ASSERT_EQ(r.Seek(12, 5), 0);
	EXPECT_EQ(r.Tell(), 2);
	// Seeking the redirect moves the parent with it, so code that uses both cannot count on the
	// parent staying put.
	EXPECT_EQ(parent.Tell(), 12);
	EXPECT_EQ(r.Seek(9, 5), -1);
}

TEST(FileReaderRedirect, LinesStopAtTheRangeEnd)
{
	// Range [2, 8) of the parent: "cd\r\r\r\r" - the carriage returns the parent drops must not
	// let bytes from past the end into the line.
	const char data[] = "abcd\r\r\r\rEFGH\nrest";
	FileReader parent;
	parent.OpenMemory(data, (int64_t)strlen(data));
	FileReader r;
	r.OpenRedirect(parent, 2, 6);
	char buf[4];
	// The four carriage returns are swallowed on the way to the range end, which leaves "cd"
	// although the buffer had room for one more character.
	ASSERT_NE(r.Gets(buf, 4), nullptr);
	EXPECT_STREQ(buf, "cd");
	EXPECT_EQ(r.Tell(), 6);
	EXPECT_EQ(r.Gets(buf, 4), nullptr);

	r.OpenRedirect(parent, 2, 9);
	// Nine bytes from offset 2 reach three letters past the carriage returns, so EFG joins the
	// same line.
	EXPECT_EQ(AllLines(r), "cdEFG|");

	r.OpenRedirect(parent, 4, 4);
	// A range made up of carriage returns has no lines at all.
	EXPECT_EQ(AllLines(r), "");

	r.OpenRedirect(parent, 0, 14);
	// The 14 bytes end one character after the newline, so the last line is cut to "r".
	EXPECT_EQ(AllLines(r), "abcdEFGH\n|r|");
}

TEST_F(FilesTest, RedirectOverAFile)
{
	const std::string path = MakeFile("text.txt", "header\nline a\nline b\n");
	FileReader parent;
	ASSERT_TRUE(parent.OpenFile(path.c_str()));
	FileReader r;
	// "header\n" takes 7 bytes, and the 10 that follow are "line a\n" and "lin".
	r.OpenRedirect(parent, 7, 10);
	EXPECT_EQ(AllLines(r), "line a\n|lin|");
	EXPECT_EQ(r.Tell(), 10);
	ASSERT_EQ(r.Seek(5, SEEK_SET), 0);
	EXPECT_EQ(r.ReadUInt8(), 'a');
	// The read starts after the 'a' at position 5 and stops at the range end, so 4 bytes come back
	// although the file goes on.
	FileData rest = r.Read(100);
	EXPECT_EQ(Bytes(rest), "\nlin");
}

//==========================================================================
// Writers
//==========================================================================

TEST_F(FilesTest, FileWriter)
{
	const std::string path = (Dir / "out.bin").string();
	FileSys::FileWriter *w = FileSys::FileWriter::Open(path.c_str());
	ASSERT_NE(w, nullptr);
	// A writer that already has a stream refuses a second one and keeps the first.
	EXPECT_FALSE(w->OpenDirect(path.c_str()));
	EXPECT_EQ(w->Write("hello world", 11), 11u);
	EXPECT_EQ(w->Tell(), 11);
	EXPECT_EQ(w->Seek(6, SEEK_SET), 0);
	// Overwrites one byte in the middle. The seek to the end afterwards is needed, or the next
	// write would replace "orld".
	EXPECT_EQ(w->Write("W", 1), 1u);
	EXPECT_EQ(w->Seek(0, SEEK_END), 0);
	std::string longText(450, 'x');
	longText += "end";
	// The return value counts characters: the 453 of longText, two bars and two digits.
	EXPECT_EQ(w->Printf("|%s|%d", longText.c_str(), 42), longText.size() + 4);
	EXPECT_EQ(w->Printf("%s", ""), 0u);
	w->Close();
	// Without a stream, writes report 0 bytes and Tell gives 0, but Seek still reports success. A
	// closed writer is therefore noticed by its writes and not by its seeks.
	EXPECT_EQ(w->Write("more", 4), 0u);
	EXPECT_EQ(w->Tell(), 0);
	EXPECT_EQ(w->Seek(3, SEEK_SET), 0);
	// Open returns an object made with new, which the caller has to delete.
	delete w;
	EXPECT_EQ(ReadBack(path), "hello World|" + longText + "|42");

	EXPECT_EQ(FileSys::FileWriter::Open((Dir / "no/such/dir/x").string().c_str()), nullptr);

	FileSys::FileWriter direct;
	// A writer that was never opened accepts the call and writes nothing.
	EXPECT_EQ(direct.Write("a", 1), 0u);
	ASSERT_TRUE(direct.OpenDirect(path.c_str()));
	direct.Printf("%c%c", 'o', 'k');
	direct.Close();
	EXPECT_EQ(ReadBack(path), "ok");

	// Opening for writing truncates what was there; the stream is closed by the destructor.
	{
		std::unique_ptr<FileSys::FileWriter> again(FileSys::FileWriter::Open(path.c_str()));
		again->Write("z", 1);
	}
	EXPECT_EQ(ReadBack(path), "z");

	FILE *f = FileSys::OpenFileStream(path.c_str(), "rb");
	ASSERT_NE(f, nullptr);
	EXPECT_EQ(fgetc(f), 'z');
	fclose(f);
	EXPECT_EQ(FileSys::OpenFileStream((Dir / "missing").string().c_str(), "rb"), nullptr);
}

TEST(BufferWriter, CollectsBytes)
{
	FileSys::BufferWriter w;
	EXPECT_EQ(w.Write("abc", 3), 3u);
	EXPECT_EQ(w.Write("defg", 4), 4u);
	EXPECT_EQ(w.Write("x", 0), 0u);
	EXPECT_EQ(w.Printf("%d-%s", 12, "end"), 6u);
	// The stream calls have no effect here: Tell stays 0, and the seek succeeds without moving
	// where bytes go. The amount collected has to be read from Bytes.
	EXPECT_EQ(w.Tell(), 0);
	EXPECT_EQ(w.Seek(2, SEEK_SET), 0);
	// 3 + 4 + 0 + 6 bytes, all appended in the order of the calls.
	ASSERT_EQ(w.Bytes.Size(), 13u);
	EXPECT_EQ(std::string((const char *)w.Bytes.Data(), 13), "abcdefg12-end");

	// Written through the base class, as the savegame code does.
	std::unique_ptr<FileSys::FileWriter> base = std::make_unique<FileSys::BufferWriter>();
	base->Write("zz", 2);
	// The bytes arrive in the derived object, so Write has to be virtual.
	EXPECT_EQ(static_cast<FileSys::BufferWriter *>(base.get())->Bytes.Size(), 2u);
}

TEST_F(FilesTest, OpeningWhatIsNotAFileFailsAtOnce)
{
	// A FIFO without a writer would block an ordinary open for ever: the open runs in a child
	// so that a regression fails the test instead of hanging it.
	const std::string fifo = (Dir / "pipe").string();
	ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
	for (const std::string &path : {fifo, std::string("/dev/zero"), std::string("/dev/null")})
	{
		SCOPED_TRACE(path);
		const pid_t pid = fork();
		ASSERT_GE(pid, 0);
		if (pid == 0)
		{
			// If the open blocks, the alarm kills the child after five seconds, and WIFEXITED in
			// the parent is then false.
			alarm(5);
			FileReader reader;
			// Cleared first so that an older error cannot pass for the one expected.
			errno = 0;
			const bool opened = reader.OpenFile(path.c_str());
			// 0 means refused with the expected error, 1 that the path was opened, and 2 that it
			// was refused for another reason.
			_exit(opened ? 1 : errno == FileSys::NotRegularFileError ? 0 : 2);
		}
		int status = 0;
		waitpid(pid, &status, 0);
		ASSERT_TRUE(WIFEXITED(status)) << "the open blocked";
		EXPECT_EQ(WEXITSTATUS(status), 0);
	}
	// The error text has to be the engine's own and differ from what strerror gives for the same
	// number.
	EXPECT_STRNE(FileSys::OpenErrorText(FileSys::NotRegularFileError),
	             strerror(FileSys::NotRegularFileError));
	// Writing is not affected, and files and folders still open for reading.
	const std::string file = MakeFile("plain", "text");
	FileReader reader;
	EXPECT_TRUE(reader.OpenFile(file.c_str()));
	// The bare stream function does open a folder, although FileReader::OpenFile refuses one.
	FILE *folder = FileSys::OpenFileStream(Dir.c_str(), "rb");
	EXPECT_NE(folder, nullptr);
	if (folder) fclose(folder);
}
