// WAD files: the Freedoom IWADs with their marker namespaces, and hand-built WADs for marker
// errors, compressed lumps, big-endian headers, skins and directories that lie about sizes.
#include <gtest/gtest.h>

#include <memory>

#include "resourcetest_helpers.h"

using namespace FileSys;
using namespace fstest;
using namespace testsupport;

namespace
{
	// Builds the WAD into the caller's vector and opens it as a container only, so a refused WAD
	// gives null and not a single lump. The messages are cleared first, so what a test counts
	// afterwards concerns this open alone.
	std::unique_ptr<FResourceFile> OpenWad(const std::vector<WadLump> &lumps, std::vector<uint8_t> &storage,
	                                       const char *magic = "PWAD", bool bigendian = false)
	{
		storage = BuildWad(lumps, magic, bigendian);
		Messages().clear();
		return std::unique_ptr<FResourceFile>(OpenFromMemory("test.wad", storage, true));
	}

	// Lumps of 8 bytes each, named as given.
	std::vector<WadLump> Lumps(std::initializer_list<const char *> names)
	{
		std::vector<WadLump> lumps;
		for (const char *name : names)
		{
			// Eight bytes are just enough for a lump between sprite markers to count as a sprite.
			lumps.push_back({name, Bytes("12345678")});
		}
		return lumps;
	}

	// One number per entry in directory order, markers included, so a test can compare the whole
	// layout at once.
	std::vector<int> Namespaces(FResourceFile *file)
	{
		std::vector<int> result;
		for (uint32_t i = 0; i < file->EntryCount; i++)
		{
			result.push_back(file->Entries[i].Namespace);
		}
		return result;
	}

	int ErrorCount()
	{
		int count = 0;
		for (const Message &m : Messages())
		{
			// Lower levels are graver, so this counts errors and everything above them.
			if (m.Level <= int(FSMessageLevel::Error)) count++;
		}
		return count;
	}
} // namespace

TEST(WadFile, Freedoom2OpensWithMarkerNamespaces)
{
	Messages().clear();
	std::unique_ptr<FResourceFile> wad(
	    FResourceFile::OpenResourceFile(TARVEX_TEST_DATA_DIR "/freedoom2.wad", true, nullptr, RecordMessage));
	ASSERT_NE(wad, nullptr);
	// The counts and positions in this test belong to one particular release of the data file and
	// change with it.
	ASSERT_EQ(wad->EntryCount, 3649u);
	EXPECT_EQ(ErrorCount(), 0);
	// The hash text starts with eight hex digits, a dash and the lump count in four: 0E41 is 3649.
	// With the second dash that makes 14 characters, and 32 more follow.
	EXPECT_EQ(std::string(wad->Hash).substr(0, 14), "01B38C88-0E41-");
	EXPECT_EQ(strlen(wad->Hash), 46u);

	// Entries are looked up by lower-case names, since short names are lowered when the directory
	// is read.
	const int sStart = wad->FindEntry("s_start"), sEnd = wad->FindEntry("s_end");
	const int fStart = wad->FindEntry("f_start"), fEnd = wad->FindEntry("f_end");
	const int pStart = wad->FindEntry("p_start"), pEnd = wad->FindEntry("p_end");
	ASSERT_EQ(sStart, 944);
	ASSERT_EQ(sEnd, 2406);
	ASSERT_EQ(fStart, 3408);
	ASSERT_EQ(fEnd, 3648);
	for (int i = 0; i < int(wad->EntryCount); i++)
	{
		const FResourceEntry &e = wad->Entries[i];
		SCOPED_TRACE(e.FileName);
		EXPECT_EQ(e.Flags & ~EntryFlagShortName, 0);
		int expected = Global;
		// The markers themselves stay Global, and so does a lump of fewer than eight bytes between
		// them.
		if (i > sStart && i < sEnd && e.Length >= 8) expected = Sprites;
		if (i > fStart && i < fEnd) expected = Flats;
		// Patches have no marker pair of their own: only archive folders give that namespace.
		if (i >= pStart && i <= pEnd) expected = Global;
		EXPECT_EQ(e.Namespace, expected);
	}
	EXPECT_EQ(wad->Entries[wad->FindEntry("map01")].Namespace, Global);
	EXPECT_EQ(wad->Entries[wad->FindEntry("playpal")].Length, 10752);
}

TEST(WadFile, Freedoom1AndFreedmOpen)
{
	struct Case
	{
		const char *Path;
		uint32_t Lumps;
		const char *Lump;
	};
	const Case cases[] = {
	    {TARVEX_TEST_DATA_DIR "/freedoom1.wad", 3081, "e1m1"},
	    {TARVEX_TEST_DATA_DIR "/freedm.wad", 3655, "map01"},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Path);
		Messages().clear();
		std::unique_ptr<FResourceFile> wad(
		    FResourceFile::OpenResourceFile(c.Path, true, nullptr, RecordMessage));
		ASSERT_NE(wad, nullptr);
		EXPECT_EQ(wad->EntryCount, c.Lumps);
		EXPECT_EQ(ErrorCount(), 0);
		ASSERT_GE(wad->FindEntry(c.Lump), 0);
		// The lump right after s_start is the first sprite, and the one right before f_end is the
		// last flat.
		const int sprite = wad->FindEntry("s_start") + 1;
		EXPECT_EQ(wad->Entries[sprite].Namespace, Sprites);
		EXPECT_EQ(wad->Entries[wad->FindEntry("f_end") - 1].Namespace, Flats);
	}
}

TEST(WadFile, MarkerBlocks)
{
	struct Case
	{
		const char *Label;
		std::vector<WadLump> Lumps;
		std::vector<int> Namespaces;
		std::vector<std::string> Messages; // errors expected, in order
	};
	// A block runs from the first start marker to the last end marker, so in "duplicates" the
	// inner markers get namespace 1 as well. Without an end marker it runs to the last lump.
	// TTX_END is no marker, so it becomes an ordinary member of the open tx block. In "overlap"
	// the sprite block wins for A and B, its own markers stay flats, and lump 2, the first one
	// claimed twice, is the one named.
	std::vector<Case> cases = {
	    {"plain block", Lumps({"S_START", "A", "B", "S_END"}), {0, 1, 1, 0}, {}},
	    {"doubled first letter",
	     Lumps({"SS_START", "A", "SS_END", "FF_START", "B", "FF_END"}),
	     {0, 1, 0, 0, 2, 0},
	     {}},
	    {"no doubled variant for tx",
	     Lumps({"TX_START", "A", "TTX_END"}),
	     {0, 5, 5},
	     {"test.wad: tx_start marker without corresponding tx_end found.\n"}},
	    {"duplicates",
	     Lumps({"S_START", "S_START", "A", "S_END", "S_END"}),
	     {0, 1, 1, 1, 0},
	     {"test.wad: duplicate s_start marker found.\n", "test.wad: duplicate s_end marker found.\n"}},
	    {"missing end",
	     Lumps({"X", "S_START", "A"}),
	     {0, 0, 1},
	     {"test.wad: s_start marker without corresponding s_end found.\n"}},
	    {"end before start",
	     Lumps({"S_END", "S_START", "A", "S_END"}),
	     {0, 0, 1, 0},
	     {"test.wad: s_end marker without corresponding s_start found.\n"}},
	    {"every pair",
	     Lumps({"C_START", "A", "C_END", "A_START", "B", "A_END", "TX_START", "C", "TX_END", "V_START", "D",
	            "V_END", "HI_START", "E", "HI_END", "VX_START", "F", "VX_END"}),
	     {0, 3, 0, 0, 4, 0, 0, 5, 0, 0, 9, 0, 0, 10, 0, 0, 11, 0},
	     {}},
	    {"overlap reported once",
	     Lumps({"F_START", "S_START", "A", "B", "S_END", "F_END"}),
	     {0, 2, 1, 1, 2, 0},
	     {"test.wad: Overlapping namespaces found (lump 2)\n"}},
	};
	for (Case &c : cases)
	{
		SCOPED_TRACE(c.Label);
		std::vector<uint8_t> storage;
		auto wad = OpenWad(c.Lumps, storage);
		ASSERT_NE(wad, nullptr);
		EXPECT_EQ(Namespaces(wad.get()), c.Namespaces);
		std::vector<std::string> errors;
		for (const Message &m : Messages())
		{
			// Opening also records messages at other levels, such as the block ranges. Only errors
			// are compared here, in the order they came.
			if (m.Level == int(FSMessageLevel::Error)) errors.push_back(m.Text);
		}
		EXPECT_EQ(errors, c.Messages);
	}
}

TEST(WadFile, BlockMessageAndEmptySprites)
{
	std::vector<WadLump> lumps = Lumps({"S_START", "A", "B", "S_END"});
	lumps[1].Data = Bytes("1234567"); // 7 bytes: too small to be a sprite
	std::vector<uint8_t> storage;
	auto wad = OpenWad(lumps, storage);
	ASSERT_NE(wad, nullptr);
	// A has seven bytes and stays in namespace 0, while B with eight becomes a sprite.
	EXPECT_EQ(Namespaces(wad.get()), (std::vector<int>{0, 0, 1, 0}));
	EXPECT_EQ(CountMessages("test.wad: Found s_start block at (0-3)\n", 6), 1);
	EXPECT_EQ(CountMessages("test.wad: Skipped empty sprite a (lump 1)\n", 5), 1);
}

TEST(WadFile, FlatEndWithoutStartMarksPotentialFlats)
{
	// With an end marker but no start the block's extent is unknown, so no namespace is given.
	// Lumps before the marker are flagged when they have exactly 4096 bytes, the size of a 64 by
	// 64 flat. NOTFLAT is one byte short, and AFTER has the size but lies behind the marker.
	std::vector<WadLump> lumps = {
	    {"FLOOR1", std::vector<uint8_t>(4096, 7)},
	    {"NOTFLAT", std::vector<uint8_t>(4095, 7)},
	    {"F_END", {}},
	    {"AFTER", std::vector<uint8_t>(4096, 7)},
	};
	std::vector<uint8_t> storage;
	auto wad = OpenWad(lumps, storage);
	ASSERT_NE(wad, nullptr);
	EXPECT_EQ(CountMessages("test.wad: f_end marker without corresponding f_start found.\n", 2), 1);
	EXPECT_EQ(CountMessages("test.wad: Marking floor1 as potential flat\n", 6), 1);
	EXPECT_TRUE(wad->Entries[0].Flags & EntryFlagMaybeFlat);
	EXPECT_FALSE(wad->Entries[1].Flags & EntryFlagMaybeFlat);
	EXPECT_FALSE(wad->Entries[3].Flags & EntryFlagMaybeFlat);
	EXPECT_EQ(Namespaces(wad.get()), (std::vector<int>{0, 0, 0, 0}));
}

TEST(WadFile, CompressedLumpsDecodeWithLzss)
{
	// Flag byte 06: a literal, a reference (distance 1, length 4), then the end reference.
	const std::vector<uint8_t> lzss = {0x06, 'A', 0x00, 0x03, 0x00, 0x00};
	// The third value is the size written in the directory: 5 bytes unpacked against 6 stored. A
	// compressed lump is marked by the high bit of its name's first byte, 0xC4 being 'D' (0x44)
	// plus 0x80.
	std::vector<WadLump> lumps = {
	    {std::string("\xC4") + "EMO1", lzss, 5},
	    {"NEXT", Bytes("tail")},
	};
	TempDir dir;
	const std::string path = dir.File("packed.wad", BuildWad(lumps));
	std::unique_ptr<FResourceFile> wad(
	    FResourceFile::OpenResourceFile(path.c_str(), true, nullptr, RecordMessage));
	ASSERT_NE(wad, nullptr);
	const FResourceEntry &e = wad->Entries[0];
	EXPECT_STREQ(e.FileName, "Demo1");
	EXPECT_EQ(e.Method, MethodLzss);
	EXPECT_EQ(e.Flags, EntryFlagShortName | EntryFlagCompressed);
	EXPECT_EQ(e.Length, 5);
	// The directory holds no packed size. It follows from where the next lump starts, so NEXT is
	// needed behind this one.
	EXPECT_EQ(e.CompressedSize, 6);
	EXPECT_EQ(EntryText(wad.get(), 0), "AAAAA");
	EXPECT_EQ(EntryText(wad.get(), 1), "tail");
	for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
	{
		SCOPED_TRACE(kind);
		FileReader reader = wad->GetEntryReader(0, kind, kind == ReaderShared ? ReaderFlagBuffered : 0);
		ASSERT_TRUE(reader.isOpen());
		// The zeroed buffer leaves a terminator behind the five bytes read.
		char buffer[8] = {};
		EXPECT_EQ(reader.Read(buffer, 5), 5);
		EXPECT_STREQ(buffer, "AAAAA");
	}
}

TEST(WadFile, InvalidNameBytesAreReportedAndKept)
{
	// The high bit is set in the third byte, not the first, so it does not mean compression. The
	// byte is reported, kept as it is and not lowered, and the lump counts as stored.
	std::vector<WadLump> lumps = {{std::string("AB\xC3") + "D", Bytes("x")}};
	std::vector<uint8_t> storage;
	auto wad = OpenWad(lumps, storage);
	ASSERT_NE(wad, nullptr);
	EXPECT_EQ(CountMessages(std::string("test.wad: Lump name AB\xC3") + "D contains invalid characters\n", 2),
	          1);
	EXPECT_EQ(std::string(wad->Entries[0].FileName), std::string("ab\xC3") + "d");
	EXPECT_EQ(wad->Entries[0].Method, MethodStored);
}

TEST(WadFile, BigEndianHeaderAndDirectory)
{
	std::vector<uint8_t> storage;
	// Both the header and the directory records are written with the high byte first.
	auto wad = OpenWad({{"ONE", Bytes("first")}, {"TWO", Bytes("second!")}}, storage, "IWAD", true);
	ASSERT_NE(wad, nullptr);
	ASSERT_EQ(wad->EntryCount, 2u);
	EXPECT_EQ(EntryText(wad.get(), 0), "first");
	EXPECT_EQ(EntryText(wad.get(), 1), "second!");
}

TEST(WadFile, LyingDirectoriesFailWithBadOffset)
{
	struct Case
	{
		const char *Label;
		uint32_t Count;
		uint32_t Offset;
	};
	// Each directory record takes 16 bytes. 0x20000000 * 16 is 0x200000000, whose low 32 bits are
	// zero, so a 32-bit product would look like an empty directory and pass.
	const Case cases[] = {
	    {"offset beyond the end", 1, 100000},
	    {"count beyond the end", 0x00100000, 12},
	    {"count times 16 overflows 32 bits", 0x20000000, 12},
	    {"both at the maximum", 0xFFFFFFFF, 0xFFFFFFFF},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.Label);
		std::vector<uint8_t> data = BuildWad({{"A", Bytes("12345678")}}, "IWAD");
		// The lump count lies at byte 4 of the header and the directory offset at byte 8.
		Put32(data, 4, c.Count, false);
		Put32(data, 8, c.Offset, false);
		Messages().clear();
		std::unique_ptr<FResourceFile> containers(OpenFromMemory("liar.wad", data, true));
		EXPECT_EQ(containers, nullptr);
		EXPECT_EQ(CountMessages("liar.wad: Bad directory offset.\n", 1), 1);
		// Without "containers only" it still opens, as a single lump.
		std::unique_ptr<FResourceFile> single(OpenFromMemory("liar.wad", data));
		ASSERT_NE(single, nullptr);
		EXPECT_EQ(single->EntryCount, 1u);
		EXPECT_STREQ(single->Entries[0].FileName, "liar.wad");
	}
}

TEST(WadFile, LumpsRunningPastTheEndFailTheOpen)
{
	struct Case
	{
		const char *Label;
		std::vector<WadLump> Lumps;
	};
	// The third value replaces the true size in the directory. 0xFFFFFFFF would turn into -1 in a
	// signed 32-bit field. The last lump has the compressed bit in its name (0xC1) and claims 1
	// GiB from two stored bytes.
	std::vector<Case> cases = {
	    {"stored size", {{"A", Bytes("1234"), 0x7FFFFFF0}}},
	    {"stored size of 4 GiB", {{"A", Bytes("1234"), 0xFFFFFFFF}}},
	    {"compressed size too large for its data", {{"\xC1", {0x00, 'x'}, 0x40000000}}},
	};
	for (Case &c : cases)
	{
		SCOPED_TRACE(c.Label);
		std::vector<uint8_t> storage;
		auto wad = OpenWad(c.Lumps, storage);
		EXPECT_EQ(wad, nullptr);
		EXPECT_EQ(CountMessages("test.wad: Bad directory offset.\n", 1), 1);
	}
	// An empty lump may point anywhere: markers often do.
	std::vector<uint8_t> data = BuildWad({{"S_START", {}}, {"S_END", {}}});
	// The two 16-byte records are the last 32 bytes, and a record begins with the lump's position.
	// This moves S_START far past the end of the file.
	Put32(data, data.size() - 32, 0x7FFFFFFF, false);
	Messages().clear();
	std::unique_ptr<FResourceFile> wad(OpenFromMemory("test.wad", data, true));
	ASSERT_NE(wad, nullptr);
	// Having no bytes to fetch, the lump reads as empty and its reader opens with length 0.
	EXPECT_TRUE(wad->Read(0).empty());
	FileReader reader = wad->GetEntryReader(0);
	ASSERT_TRUE(reader.isOpen());
	EXPECT_EQ(reader.GetLength(), 0);
}

TEST(WadFile, CompressedSizeOfUnorderedDirectoryStaysInsideTheFile)
{
	// The compressed lump is stored after the next record's data, so "next offset minus own
	// offset" would be negative: its stored bytes run to the end of the file instead.
	std::vector<uint8_t> storage = BuildWad(
	    {{"FIRST", Bytes("1234")}, {std::string("\xC4") + "EMO", {0x06, 'A', 0x00, 0x03, 0x00, 0x00}, 5}});
	// Swap the record order so that the compressed lump comes first in the directory.
	const size_t dir = storage.size() - 32;
	// The directory is the last 32 bytes. Its two records change places while the lump data stay
	// where they are.
	std::vector<uint8_t> first(storage.begin() + dir, storage.begin() + dir + 16);
	std::copy(storage.begin() + dir + 16, storage.end(), storage.begin() + dir);
	std::copy(first.begin(), first.end(), storage.begin() + dir + 16);
	Messages().clear();
	std::unique_ptr<FResourceFile> wad(OpenFromMemory("test.wad", storage, true));
	ASSERT_NE(wad, nullptr);
	ASSERT_STREQ(wad->Entries[0].FileName, "Demo");
	// The stored size now takes in the directory at the end of the file as well. That does no harm
	// to the decoding, since the stream has its own end reference.
	EXPECT_EQ(wad->Entries[0].CompressedSize, int64_t(storage.size()) - wad->Entries[0].Position);
	EXPECT_EQ(EntryText(wad.get(), 0), "AAAAA");
}

TEST(WadFile, SkinsGetANamespaceOfTheirOwn)
{
	// Both files are open at the same time, so each has a buffer of its own.
	std::vector<uint8_t> first, second;
	auto a = OpenWad(Lumps({"S_SKIN", "DSPLPAIN", "PLAYA1"}), first);
	ASSERT_NE(a, nullptr);
	auto b = OpenWad(Lumps({"X", "S_SKIN1", "MAP01"}), second);
	ASSERT_NE(b, nullptr);

	// The number depends on how many skins were opened earlier in the process, so it is taken from
	// the first file and the second is expected to get the next one.
	const int space = a->Entries[0].Namespace;
	EXPECT_GE(space, int(FirstSkin));
	EXPECT_EQ(Namespaces(a.get()), (std::vector<int>{space, space, space}));
	EXPECT_STREQ(a->Entries[0].FileName, "S_SKIN");
	// One skin marker claims the whole WAD, including the lump in front of it.
	EXPECT_EQ(Namespaces(b.get()), (std::vector<int>{space + 1, space + 1, space + 1}));
	// The digit behind S_SKIN is dropped, so lookups by the plain name find the marker.
	EXPECT_STREQ(b->Entries[1].FileName, "S_SKIN");
	// MAP01 in the second WAD sets off the warning. Its open cleared the messages of the first.
	EXPECT_EQ(CountMessages("test.wad: The maps will not be loaded because it has a skin.\n", 3), 1);
	EXPECT_EQ(CountMessages("You should remove the skin from the wad to play these maps.\n", 3), 1);
}
