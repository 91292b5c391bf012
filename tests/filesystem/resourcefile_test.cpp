// The resource file base: probing and the single-lump fall-back, entry names, the directory hash,
// the three reader kinds on disk and memory containers, raw data, and reading from other threads.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "resourcetest_helpers.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;

namespace
{
	// Six stored bytes that unpack to five, so the stored and unpacked sizes differ and a test can
	// tell which of the two it was given.
	const std::vector<uint8_t> DemoLzss = {0x06, 'A', 0x00, 0x03, 0x00, 0x00}; // decodes to AAAAA

	std::vector<WadLump> SampleLumps()
	{
		// The tests address these lumps by index, so their order is fixed: 0 and 1 are stored
		// plainly (5 and 11 bytes), 2 is compressed, 3 has no data. The first byte of the third
		// name is 'D' with its high bit set (0x44 | 0x80 = 0xC4), the mark of a compressed lump;
		// the 5 after its data is the unpacked size.
		return {
		    {"FIRST", Bytes("first")},
		    {"SECOND", Bytes("second lump")},
		    {std::string("\xC4") + "EMO1", DemoLzss, 5},
		    {"EMPTY", {}},
		};
	}

	// A WAD on disk, opened through its path.
	struct DiskWad
	{
		// Members are destroyed in reverse order, so File closes its stream before the folder
		// goes. Keep Dir declared first.
		TempDir Dir;
		std::string Path;
		std::unique_ptr<FResourceFile> File;

		DiskWad()
		{
			Path = Dir.File("sample.wad", BuildWad(SampleLumps()));
			// Only containers are accepted here, so a WAD that fails to parse leaves File null
			// instead of becoming a single lump. Each test asserts on that first.
			File.reset(FResourceFile::OpenResourceFile(Path.c_str(), true, nullptr, RecordMessage));
		}
	};

	std::string ReadAll(FileReader &reader)
	{
		std::string text(size_t(reader.GetLength()), 0);
		// A failed read returns a negative count, which is clamped to 0 and gives an empty string;
		// a short read trims the text to what arrived.
		text.resize(size_t(std::max<int64_t>(reader.Read(text.data(), int64_t(text.size())), 0)));
		return text;
	}
} // namespace

TEST(ResourceFile, ShortFilesAndUnknownFormatsOpenAsSingleLumps)
{
	// The bytes start with a WAD's magic but are one short of its 12-byte header, so the magic
	// alone must not get them accepted.
	const std::vector<uint8_t> elevenBytes = Bytes("PWADabcdefg");
	std::unique_ptr<FResourceFile> containers(OpenFromMemory("short.wad", elevenBytes, true));
	EXPECT_EQ(containers, nullptr);

	// The same bytes without the containers-only flag become one entry. Its name is the last path
	// component in lower case, while the file keeps the path as given.
	std::unique_ptr<FResourceFile> single(OpenFromMemory("/maps/E1M1.LMP", elevenBytes));
	ASSERT_NE(single, nullptr);
	ASSERT_EQ(single->EntryCount, 1u);
	const FResourceEntry &e = single->Entries[0];
	EXPECT_STREQ(e.FileName, "e1m1.lmp");
	EXPECT_EQ(e.Length, 11);
	EXPECT_EQ(e.CompressedSize, 11);
	EXPECT_EQ(e.Position, 0);
	EXPECT_EQ(e.Flags, 0);
	EXPECT_EQ(e.ResourceID, -1);
	EXPECT_STREQ(single->Hash, "");
	EXPECT_STREQ(single->FileName, "/maps/E1M1.LMP");
	EXPECT_EQ(EntryText(single.get(), 0), "PWADabcdefg");

	// Backslashes separate path components too, whatever the platform running the test.
	std::unique_ptr<FResourceFile> backslash(OpenFromMemory("C:\\dos\\README.TXT", elevenBytes));
	ASSERT_NE(backslash, nullptr);
	EXPECT_STREQ(backslash->Entries[0].FileName, "readme.txt");
}

TEST(ResourceFile, OpeningFailuresGiveNull)
{
	EXPECT_EQ(FResourceFile::OpenResourceFile("/nonexistent/tarvex/file.wad"), nullptr);
	FileReader closed;
	EXPECT_EQ(FResourceFile::OpenResourceFileFromReader("closed", closed), nullptr);

	// A WAD whose directory fails goes on to the later probes; its reader stays usable.
	std::vector<uint8_t> data = BuildWad({{"A", Bytes("12345678")}}, "IWAD");
	// Offset 8 of a WAD header holds the directory offset. The new value is still positive as a
	// signed 32-bit number but lies far past the end of the data.
	Put32(data, 8, 0x7FFFFFF0, false);
	FileReader reader;
	reader.OpenMemory(data.data(), int64_t(data.size()));
	// The message list is shared by the whole process, so it is emptied before the count below can
	// mean anything.
	Messages().clear();
	EXPECT_EQ(FResourceFile::OpenResourceFileFromReader("bad.wad", reader, true, nullptr, RecordMessage),
	          nullptr);
	// A failed open must leave the caller's reader open and rewound, because the next call hands
	// over the same reader. Once an open succeeds, the resource file has taken it and the caller's
	// is closed.
	ASSERT_TRUE(reader.isOpen());
	EXPECT_EQ(reader.Tell(), 0);
	EXPECT_EQ(CountMessages("bad.wad: Bad directory offset.\n", 1), 1);
	std::unique_ptr<FResourceFile> single(FResourceFile::OpenResourceFileFromReader("bad.wad", reader));
	ASSERT_NE(single, nullptr);
	EXPECT_FALSE(reader.isOpen());
	EXPECT_EQ(single->Entries[0].Length, int64_t(data.size()));
}

TEST(ResourceFile, EntryNamesAreNormalised)
{
	FResourceFile file("names", nullptr);
	struct Case
	{
		const char *In;
		const char *Out;
	};
	// The name with the sharp s is split into two literals because a hex escape takes every hex
	// digit that follows: joined up, the 'e' would become part of \x9F. The lone \xE9 is not valid
	// UTF-8 and comes out as '@'.
	const Case cases[] = {
	    {"Textures\\Wall.PNG", "textures/wall.png"},
	    {"CAF\xE9", "caf@"},
	    {"Maps/MAP01.WAD", "maps/map01.wad"},
	    {"Stra\xC3\x9F"
	     "e.txt",
	     "strasse.txt"},                         // case folding
	    {"Cafe\xCC\x81.lmp", "caf\xC3\xA9.lmp"}, // composition
	    {"\xC3\x84\xC3\x96/\xC3\x9C", "\xC3\xA4\xC3\xB6/\xC3\xBC"},
	    {"", ""},
	};
	for (const Case &c : cases)
	{
		EXPECT_STREQ(file.MakeEntryName(c.In), c.Out) << c.In;
	}
	// Null gives an empty string, not null, so the result can be compared without a check.
	EXPECT_STREQ(file.MakeEntryName(nullptr), "");
}

TEST(ResourceFile, FindEntryNormalisesTheName)
{
	FResourceFile file("names", nullptr);
	FResourceEntry *entries = file.AllocateEntries(3);
	entries[0].FileName = file.MakeEntryName("Textures/Wall.png");
	entries[1].FileName = file.MakeEntryName("CAF\xE9");
	entries[2].FileName = file.MakeEntryName("Textures/Wall.png");
	// Entries 0 and 2 have the same name; the lower index is the one found.
	EXPECT_EQ(file.FindEntry("TEXTURES/WALL.PNG"), 0);
	// MakeEntryName turns backslashes into slashes but the lookup does not, so callers must pass
	// forward slashes.
	EXPECT_EQ(file.FindEntry("textures\\wall.png"), -1); // no backslash rule here
	EXPECT_EQ(file.FindEntry("CAF\xE9"), 1);             // the form MakeEntryName stored
	EXPECT_EQ(file.FindEntry("caf@"), 1);
	EXPECT_EQ(file.FindEntry("missing"), -1);
	EXPECT_EQ(file.FindEntry(nullptr), -1);
}

TEST(ResourceFile, DirectoryHash)
{
	const std::vector<uint8_t> container(100, 0);
	FileReader reader;
	reader.OpenMemory(container.data(), 100);
	FResourceFile file("hash", reader, nullptr);
	FResourceEntry *entries = file.AllocateEntries(2);
	entries[0].FileName = file.MakeEntryName("a");
	entries[0].Length = 1;
	entries[1].FileName = file.MakeEntryName("b");
	entries[1].Length = 2;
	file.ComputeHash();
	// The first field is the container's size in hex (100 = 0x64), the second the entry count, and
	// the rest a digest over the entries.
	EXPECT_STREQ(file.Hash, "00000064-0002-BB012F4A71D67FD09A3D4D714E1AA595");

	// Dropped entries (empty names) do not take part; the count does.
	FResourceEntry *three = file.AllocateEntries(3);
	three[0] = entries[0];
	three[1].FileName = file.MakeEntryName("");
	// A length that would alter the digest if this nameless entry were counted in it.
	three[1].Length = 99;
	three[2] = entries[1];
	file.ComputeHash();
	EXPECT_STREQ(file.Hash, "00000064-0003-BB012F4A71D67FD09A3D4D714E1AA595");
}

TEST(ResourceFile, ReaderKindsOnADiskContainer)
{
	MarkFileSystemThread();
	DiskWad wad;
	ASSERT_NE(wad.File, nullptr);
	FResourceFile *file = wad.File.get();
	ASSERT_EQ(file->EntryCount, 4u);
	// With no memory base, the reads below have to go through the file, which is what sets the
	// three kinds apart.
	EXPECT_EQ(file->MemoryBase(), nullptr);

	// Kind 1: the WAD file opened again at the lump's offset.
	FileReader independent = file->GetEntryReader(1, ReaderIndependent);
	ASSERT_TRUE(independent.isOpen());
	// The cast gives null for any other reader class, so this proves that the lump has a file
	// stream of its own and not a view of the shared one.
	auto own = dynamic_cast<StdFileReader *>(independent.GetInterface());
	ASSERT_NE(own, nullptr);
	EXPECT_EQ(own->Start, file->Entries[1].Position);
	EXPECT_EQ(ReadAll(independent), "second lump");

	// Kind 2: a memory reader holding a copy.
	FileReader cached = file->GetEntryReader(1, ReaderCached);
	ASSERT_TRUE(cached.isOpen());
	ASSERT_NE(cached.GetBuffer(), nullptr);
	EXPECT_EQ(std::string((const char *)cached.GetBuffer(), 11), "second lump");

	// Kind 0 on the file-system thread: readers over the shared stream may be used in turn.
	FileReader a = file->GetEntryReader(0);
	FileReader b = file->GetEntryReader(1);
	// Three zeroed bytes for two-byte reads keep the text terminated for the string comparisons.
	char one[3] = {}, two[3] = {};
	ASSERT_EQ(a.Read(one, 2), 2);
	ASSERT_EQ(b.Read(two, 2), 2);
	EXPECT_STREQ(one, "fi");
	EXPECT_STREQ(two, "se");
	// The read through b moved the shared stream, so a has to return to its own position to
	// continue "first" with "rs".
	ASSERT_EQ(a.Read(one, 2), 2);
	EXPECT_STREQ(one, "rs");
	EXPECT_EQ(a.Seek(0, 2), 0);
	// Positions count from the start of the lump, so the end is 5 and not an offset in the WAD.
	EXPECT_EQ(a.Tell(), 5);
	EXPECT_EQ(a.Read(one, 2), 0);

	// Whole reads own their bytes when the container is on disk.
	FileData data = file->Read(1);
	EXPECT_TRUE(data.owned());
	EXPECT_EQ(std::string((const char *)data.data(), data.size()), "second lump");
	EXPECT_EQ(EntryText(file, 2), "AAAAA");

	FileReader empty = file->GetEntryReader(3);
	// An empty lump still gives an open reader of length 0, unlike a bad index or kind, which
	// gives a closed one.
	ASSERT_TRUE(empty.isOpen());
	EXPECT_EQ(empty.GetLength(), 0);
	EXPECT_EQ(file->GetEntryReader(1, 7).isOpen(), false); // no such kind
}

TEST(ResourceFile, MemoryContainersReadWithoutCopying)
{
	// The resource file and the views it hands out point into this vector, so it must outlive them
	// and stay unmodified.
	const std::vector<uint8_t> storage = BuildWad(SampleLumps());
	std::unique_ptr<FResourceFile> file(OpenFromMemory("memory.wad", storage, true));
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->MemoryBase(), storage.data());

	FileData view = file->Read(1);
	EXPECT_FALSE(view.owned());
	EXPECT_EQ(view.data(), storage.data() + file->Entries[1].Position);
	EXPECT_EQ(view.size(), 11u);
	// For a stored lump in memory all three kinds come down to the same view; even the cached kind
	// makes no copy.
	for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
	{
		FileReader reader = file->GetEntryReader(1, kind);
		ASSERT_TRUE(reader.isOpen());
		EXPECT_EQ(reader.GetBuffer(), storage.data() + file->Entries[1].Position);
		EXPECT_EQ(reader.GetLength(), 11);
	}
	// A compressed lump is decoded into a buffer of its own.
	FileData decoded = file->Read(2);
	EXPECT_TRUE(decoded.owned());
	EXPECT_EQ(std::string((const char *)decoded.data(), decoded.size()), "AAAAA");
}

TEST(ResourceFile, IndicesOutOfRangeGiveEmptyResults)
{
	const std::vector<uint8_t> storage = BuildWad(SampleLumps());
	std::unique_ptr<FResourceFile> file(OpenFromMemory("memory.wad", storage, true));
	ASSERT_NE(file, nullptr);
	// The sample has four lumps, so 4 is the first index out of range.
	EXPECT_FALSE(file->GetEntryReader(4).isOpen());
	EXPECT_TRUE(file->Read(4).empty());
	FCompressedBuffer raw = file->GetRawData(99);
	EXPECT_EQ(raw.Size, 0u);
	EXPECT_EQ(raw.CompressedSize, 0u);
	EXPECT_EQ(raw.Buffer, nullptr);
	EXPECT_EQ(raw.CRC32, 0u);
}

TEST(ResourceFile, RawDataOfStoredAndCompressedEntries)
{
	const std::vector<uint8_t> storage = BuildWad(SampleLumps());
	std::unique_ptr<FResourceFile> file(OpenFromMemory("memory.wad", storage, true));
	ASSERT_NE(file, nullptr);

	FCompressedBuffer raw = file->GetRawData(0);
	EXPECT_EQ(raw.Size, 5u);
	EXPECT_EQ(raw.CompressedSize, 5u);
	EXPECT_EQ(raw.Method, 0);
	EXPECT_EQ(raw.CRC32, 0x9271EE57u);
	ASSERT_NE(raw.Buffer, nullptr);
	// The length is passed explicitly, so the check does not depend on a terminator after the
	// data.
	EXPECT_EQ(std::string(raw.Buffer, 5), "first");
	EXPECT_EQ(raw.FileName, nullptr);
	// The buffer belongs to the caller and is released with delete[].
	delete[] raw.Buffer;

	// The base hands out the uncompressed bytes, stored.
	FCompressedBuffer lzss = file->GetRawData(2);
	EXPECT_EQ(lzss.Size, 5u);
	EXPECT_EQ(lzss.Method, 0);
	ASSERT_NE(lzss.Buffer, nullptr);
	EXPECT_EQ(std::string(lzss.Buffer, 5), "AAAAA");
	delete[] lzss.Buffer;

	// No buffer is allocated for an empty entry, so there is nothing to release.
	FCompressedBuffer empty = file->GetRawData(3);
	EXPECT_EQ(empty.Size, 0u);
	EXPECT_EQ(empty.Buffer, nullptr);
}

TEST(ResourceFile, ContainerGoneForIndependentReaders)
{
	MarkFileSystemThread();
	DiskWad wad;
	ASSERT_NE(wad.File, nullptr);
	// Removes only the name: the container's stream was opened before and keeps working, while
	// opening the path again fails.
	std::filesystem::remove(wad.Path);
	EXPECT_FALSE(wad.File->GetEntryReader(1, ReaderIndependent).isOpen());
	EXPECT_FALSE(wad.File->GetEntryReader(2, ReaderIndependent).isOpen());
	// The file-system thread still reads through the container's own open stream.
	EXPECT_EQ(EntryText(wad.File.get(), 1), "second lump");

	// Other threads would have to open the file again, which is no longer possible.
	bool empty = false;
	std::thread other([&]() { empty = wad.File->Read(1).empty() && !wad.File->GetEntryReader(2).isOpen(); });
	// Joining before the check makes the thread's write to the captured flag visible here.
	other.join();
	EXPECT_TRUE(empty);
}

TEST(ResourceFile, OtherThreadsReadWithReadersOfTheirOwn)
{
	MarkFileSystemThread();
	ASSERT_TRUE(IsFileSystemThread());
	std::unique_ptr<FResourceFile> wad(
	    FResourceFile::OpenResourceFile(TARVEX_TEST_DATA_DIR "/freedoom2.wad", true, nullptr, RecordMessage));
	ASSERT_NE(wad, nullptr);
	// Must not exceed the WAD's entry count: indices past the end read as empty on every thread
	// and would match without testing anything.
	const uint32_t count = 600;
	std::vector<uint32_t> sums(count);
	auto checksum = [](const FileData &data)
	{
		// Starting from the size tells apart data that differs only in leading zero bytes: no data
		// gives 0, a single zero byte gives 1 * 31 + 0 = 31. Overflow simply wraps, as the type is
		// unsigned.
		uint32_t sum = uint32_t(data.size());
		for (size_t i = 0; i < data.size(); i++)
			sum = sum * 31 + data.bytes()[i];
		return sum;
	};
	// The reference sums are complete before any thread starts; afterwards they are only read, so
	// they need no lock.
	for (uint32_t i = 0; i < count; i++)
		sums[i] = checksum(wad->Read(i));

	std::atomic<int> mismatches{0};
	std::atomic<bool> marked{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
	{
		threads.emplace_back(
		    [&, t]()
		    {
			    MarkFileSystemThread(); // no effect: the main thread was marked first
			    if (IsFileSystemThread()) marked = true;
			    for (uint32_t i = 0; i < count; i++)
			    {
				    // 7 shares no factor with 600, so each thread visits every lump exactly once,
				    // while the offset makes the threads start at different lumps (0, 101, 202,
				    // 303).
				    const uint32_t lump = (i * 7 + t * 101) % count;
				    if (checksum(wad->Read(lump)) != sums[lump]) mismatches++;
				    // Odd threads ask for cached readers, even ones for shared readers, which off
				    // the file-system thread must not touch the common stream.
				    FileReader cached = wad->GetEntryReader(lump, t % 2 ? ReaderCached : ReaderShared);
				    // A reader that failed to open yields empty data with checksum 0, so the
				    // failure is counted as a mismatch instead of being skipped.
				    FileData viaReader =
				        cached.isOpen() ? cached.Read(size_t(wad->Entries[lump].Length)) : FileData();
				    if (wad->Entries[lump].Length > 0 && checksum(viaReader) != sums[lump]) mismatches++;
			    }
		    });
	}
	// Meanwhile the file-system thread keeps using the shared stream.
	for (uint32_t i = 0; i < count; i++)
	{
		if (checksum(wad->Read(i)) != sums[i]) mismatches++;
	}
	for (std::thread &thread : threads)
		thread.join();
	EXPECT_EQ(mismatches, 0);
	EXPECT_FALSE(marked);
}

TEST(ResourceFile, CompressedEntriesOfMemoryContainersReadOnAnyThread)
{
	// An archive nested in another lives in memory and has no file to open again by name.
	const std::vector<uint8_t> storage = BuildWad(SampleLumps());
	// The name matches no file on disk, so decoding the compressed lump on another thread has to
	// work from the memory alone.
	std::unique_ptr<FResourceFile> file(OpenFromMemory("outer.pk3:inner.wad", storage, true));
	ASSERT_NE(file, nullptr);
	std::string text;
	std::thread other([&]() { text = EntryText(file.get(), 2); });
	other.join();
	EXPECT_EQ(text, "AAAAA");
}

TEST(ResourceFile, PoolOwnership)
{
	const std::vector<uint8_t> storage = BuildWad(SampleLumps());
	StringPool shared(true);
	StringPool lent(false);
	// Both pool flags are tried, since a pool passed in must survive the resource file either way.
	for (StringPool *pool : {&shared, &lent})
	{
		FileReader reader;
		reader.OpenMemory(storage.data(), int64_t(storage.size()));
		FResourceFile *file =
		    FResourceFile::OpenResourceFileFromReader("pooled.wad", reader, true, nullptr, nullptr, pool);
		ASSERT_NE(file, nullptr);
		EXPECT_EQ(file->Pool, pool);
		const char *name = file->Entries[0].FileName;
		// Deleted by hand so that the name pointer, taken beforehand, can be checked once the file
		// and its entries are gone.
		delete file;
		// The names stay valid: the pool belongs to the caller.
		EXPECT_STREQ(name, "first");
	}
}
