// Tests of the other archive kinds (PACK, GRP, RFF, SSI, HOG, MVL, block-indexed), each from a
// file built byte by byte here and opened through the factory, and of headers that lie about
// their directories or member sizes.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "resourcetest_helpers.h"

using namespace FileSys;
using testsupport::Bytes;

namespace
{
	// Copies exactly the characters of `text`, with no terminator and no padding, so a magic such
	// as "DHF" takes 3 bytes.
	void Append(std::vector<uint8_t> &out, const std::string &text)
	{
		out.insert(out.end(), text.begin(), text.end());
	}

	// `text` in a zero-padded field of `size` bytes (cut when longer).
	void AppendField(std::vector<uint8_t> &out, const std::string &text, size_t size)
	{
		// A text as long as the field leaves no zero behind it: "TILES000.ART" in a 12-byte field
		// has no terminator, so a reader has to stop at the field's end.
		std::string field = text.substr(0, size);
		field.resize(size, '\0');
		Append(out, field);
	}

	void Append32(std::vector<uint8_t> &out, uint32_t value)
	{
		// Least significant byte first: 0x200 is written as 00 02 00 00.
		for (int i = 0; i < 4; i++)
			out.push_back(uint8_t(value >> (8 * i)));
	}

	// Overwrites four bytes in place, so offsets taken earlier stay valid. The tests use it to
	// damage one field of an otherwise good file; `at` must leave four bytes before the end.
	void Set32(std::vector<uint8_t> &out, size_t at, uint32_t value)
	{
		testsupport::Put32(out, at, value, false);
	}

	// Common input of most builders. Each builder cuts Name to its format's field width, from 12
	// to 56 characters, so a longer name loses its tail in the built file.
	struct Member
	{
		std::string Name;
		std::string Data;
	};

	using FilePtr = std::unique_ptr<FResourceFile>;

	// Opened through the factory, containers only: a file no format accepts gives null.
	FilePtr Open(const char *name, const std::vector<uint8_t> &bytes)
	{
		// The factory's result goes straight into a FilePtr, which then owns it.
		return FilePtr(fstest::OpenFromMemory(name, bytes, true));
	}

	// `entry` is not checked here, which is why the tests assert EntryCount before they ask for a
	// name.
	std::string Name(const FilePtr &file, uint32_t entry)
	{
		return file->Entries[entry].FileName;
	}

	// The expected start of a directory hash: file size, then entry count, both in hex. A size of
	// 0x1234 with 3 entries gives "00001234-0003-", which is 14 characters; the callers compare
	// just those 14 and leave the rest of the hash open.
	std::string HashPrefix(size_t length, uint32_t count)
	{
		char prefix[16];
		snprintf(prefix, sizeof(prefix), "%08X-%04X-", uint32_t(length), count);
		return prefix;
	}

	//==========================================================================
	// Builders, each writing the format as its games do
	//==========================================================================

	std::vector<uint8_t> BuildPak(const std::vector<Member> &members)
	{
		std::vector<uint8_t> out;
		Append(out, "PACK");
		// Placeholder for the directory offset, known only after the member data has been written.
		Append32(out, 0);
		// Directory size in bytes, not a member count: one record is 56 + 4 + 4 = 64 bytes.
		Append32(out, uint32_t(members.size() * 64));
		std::vector<uint32_t> offsets;
		for (const Member &m : members)
		{
			offsets.push_back(uint32_t(out.size()));
			Append(out, m.Data);
		}
		// Must run before the first record is appended, while out.size() is still the directory's
		// start.
		Set32(out, 4, uint32_t(out.size()));
		for (size_t i = 0; i < members.size(); i++)
		{
			AppendField(out, members[i].Name, 56);
			Append32(out, offsets[i]);
			Append32(out, uint32_t(members[i].Data.size()));
		}
		return out;
	}

	std::vector<uint8_t> BuildGrp(const std::vector<Member> &members)
	{
		std::vector<uint8_t> out;
		// The magic is twelve bytes long, so the count lands at offset 12 and the first record at
		// offset 16.
		Append(out, "Quorbadenixt");
		Append32(out, uint32_t(members.size()));
		for (const Member &m : members)
		{
			AppendField(out, m.Name, 12);
			// The record holds a size but no offset. A member's position is the end of the
			// directory plus the sizes before it, so the data below must keep the directory's
			// order.
			Append32(out, uint32_t(m.Data.size()));
		}
		for (const Member &m : members)
			Append(out, m.Data);
		return out;
	}

	// The last two fields have defaults, so a plain member can be written as {"ONE", "TXT", "1"}.
	struct RffMember
	{
		std::string Name; // up to 8 characters
		std::string Extension;
		std::string Data; // as stored (already scrambled when Scrambled is set)
		bool Scrambled = false;
		uint32_t Id = 0;
	};

	// `dirofs` fixes where the directory starts and also supplies the key it is scrambled with, so
	// moving the directory changes its stored bytes. Member data sits between the 16-byte header
	// and `dirofs`.
	std::vector<uint8_t> BuildRff(const std::vector<RffMember> &members, uint32_t dirofs)
	{
		std::vector<uint8_t> out;
		out.insert(out.end(), {'R', 'F', 'F', 0x1A});
		Append32(out, 0x200);
		Append32(out, dirofs);
		Append32(out, uint32_t(members.size()));
		std::vector<uint32_t> offsets;
		for (const RffMember &m : members)
		{
			offsets.push_back(uint32_t(out.size()));
			Append(out, m.Data);
		}
		// The resize below would cut off member data if `dirofs` were too small. At a `dirofs` of
		// 64 there is room for 64 - 16 = 48 bytes of data.
		EXPECT_LE(out.size(), dirofs);
		out.resize(dirofs, 0);
		// Built apart from `out`, because the scramble counts bytes from the start of the
		// directory and not from the start of the file.
		std::vector<uint8_t> dir;
		for (size_t i = 0; i < members.size(); i++)
		{
			// One record is 16 + 4 + 4 + 8 + 1 + 3 + 8 + 4 = 48 bytes, with the offset at 16, the
			// size at 20, the flags at 32, and the extension stored before the name.
			AppendField(dir, "", 16);
			Append32(dir, offsets[i]);
			Append32(dir, uint32_t(members[i].Data.size()));
			AppendField(dir, "", 8);
			// Only marks the data as scrambled; the caller must have scrambled Data already.
			dir.push_back(members[i].Scrambled ? 0x10 : 0x00);
			AppendField(dir, members[i].Extension, 3);
			AppendField(dir, members[i].Name, 8);
			Append32(dir, members[i].Id);
		}
		// The key is the low byte of `dirofs` plus one for every two bytes, and it runs on across
		// record borders. With 0x1234, bytes 0 and 1 use 0x34, bytes 2 and 3 use 0x35.
		for (size_t i = 0; i < dir.size(); i++)
			dir[i] ^= uint8_t(dirofs + i / 2);
		out.insert(out.end(), dir.begin(), dir.end());
		return out;
	}

	// Length is kept apart from the text so that a test can make the two disagree.
	struct SsiText
	{
		uint8_t Length;
		std::string Bytes; // the field's bytes, zero-padded to its size
	};

	std::vector<uint8_t> BuildSsi(int version, const std::vector<Member> &members,
	                              SsiText title = {5, "HELLO"})
	{
		std::vector<uint8_t> out;
		Append32(out, uint32_t(version));
		Append32(out, uint32_t(members.size()));
		out.push_back(title.Length);
		AppendField(out, title.Bytes, 32);
		// Version 2 has one more text field here, 1 + 12 = 13 bytes, which moves everything behind
		// it.
		if (version == 2)
		{
			out.push_back(8);
			AppendField(out, "GAME.EXE", 12);
		}
		// Three lines of 71 bytes each, the first with text and the others empty.
		for (int line = 0; line < 3; line++)
		{
			out.push_back(line == 0 ? 4 : 0);
			AppendField(out, line == 0 ? "Text" : "", 70);
		}
		// 4 + 4 + 33 + 3 * 71 = 254, and 13 more for version 2. The position checks in the tests
		// are built on these sums.
		EXPECT_EQ(out.size(), version == 2 ? 267u : 254u);
		for (const Member &m : members)
		{
			// The length is that of the uncut name, so names must stay within 12 characters for
			// the record to agree with itself. A record is 1 + 12 + 4 + 104 = 121 bytes.
			out.push_back(uint8_t(m.Name.size()));
			AppendField(out, m.Name, 12);
			Append32(out, uint32_t(m.Data.size()));
			AppendField(out, "", 104);
		}
		for (const Member &m : members)
			Append(out, m.Data);
		return out;
	}

	// There is no count and no table: each 17-byte record is followed directly by its data, so a
	// reader must step over one member to find the next.
	std::vector<uint8_t> BuildHog(const std::vector<Member> &members)
	{
		std::vector<uint8_t> out;
		Append(out, "DHF");
		for (const Member &m : members)
		{
			AppendField(out, m.Name, 13);
			Append32(out, uint32_t(m.Data.size()));
			Append(out, m.Data);
		}
		return out;
	}

	// The records are the same 17 bytes as in BuildHog, but they form one table after an 8-byte
	// header, with all data behind it.
	std::vector<uint8_t> BuildMvl(const std::vector<Member> &members)
	{
		std::vector<uint8_t> out;
		Append(out, "DMVL");
		Append32(out, uint32_t(members.size()));
		for (const Member &m : members)
		{
			AppendField(out, m.Name, 13);
			Append32(out, uint32_t(m.Data.size()));
		}
		for (const Member &m : members)
			Append(out, m.Data);
		return out;
	}

	// Members laid out in consecutive blocks, the table in the last 4096 bytes.
	std::vector<uint8_t> BuildBlockIndexed(const std::vector<std::string> &members)
	{
		std::vector<uint8_t> out;
		std::vector<uint8_t> table;
		for (const std::string &data : members)
		{
			// The start is stored as a block number. The division is exact, since `out` is padded
			// to a whole block after each member.
			Append32(table, uint32_t(out.size() / 4096));
			Append32(table, uint32_t(data.size()));
			Append32(table, 0);
			Append(out, data);
			// Rounds up to whole blocks: 5000 bytes become 9095 / 4096 = 2 blocks, while 4096
			// bytes stay at one.
			out.resize((out.size() + 4095) / 4096 * 4096, 0);
		}
		// The zeros after the last 12-byte record end the table. 4096 bytes hold 341 records;
		// further ones would be cut off here.
		table.resize(4096, 0);
		out.insert(out.end(), table.begin(), table.end());
		return out;
	}
} // namespace

//==========================================================================
// PACK
//==========================================================================

TEST(PakFile, FolderNamesAreNormalisedAndSorted)
{
	const std::string longname(56, 'x'); // fills the field: the name ends at the field's end
	const std::vector<uint8_t> bytes =
	    BuildPak({{"Textures/Wall.PNG", "wall"}, {"maps/MAP01.wad", "map data"}, {longname, "long"}});
	FilePtr file = Open("quake.pak", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 3u);
	EXPECT_EQ(Name(file, 0), "maps/map01.wad");
	EXPECT_EQ(Name(file, 1), "textures/wall.png");
	EXPECT_EQ(Name(file, 2), longname);
	const FResourceEntry &e = file->Entries[0];
	// The data keeps the order of the builder's list: "wall" comes first and takes 4 bytes after
	// the 12-byte header, although its entry is sorted second.
	EXPECT_EQ(e.Position, 12 + 4);
	EXPECT_EQ(e.Length, 8);
	EXPECT_EQ(e.CompressedSize, 8);
	EXPECT_EQ(e.Flags, EntryFlagFullPath);
	EXPECT_EQ(e.Method, 0);
	EXPECT_EQ(e.ResourceID, -1);
	EXPECT_EQ(fstest::EntryText(file.get(), 0), "map data");
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "wall");
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), HashPrefix(bytes.size(), 3));
}

TEST(PakFile, FinishingAppliesTheFilter)
{
	ResourceFilter filter;
	filter.GameFilters = {"doom.id.doom2"};
	const std::vector<uint8_t> bytes =
	    BuildPak({{"filter/doom/x.txt", "x"}, {"a.txt", "a"}, {"filter/heretic/y.txt", "y"}});
	// Calls the factory directly, as the Open helper has no way to pass a filter.
	FileReader reader;
	reader.OpenMemory(bytes.data(), int64_t(bytes.size()));
	FilePtr file(
	    FResourceFile::OpenResourceFileFromReader("f.pak", reader, true, &filter, fstest::RecordMessage));
	ASSERT_NE(file, nullptr);
	// A dropped entry keeps its slot and loses only its name, so the count is still 3. The
	// surviving doom entry loses its "filter/doom/" prefix.
	ASSERT_EQ(file->EntryCount, 3u);
	EXPECT_EQ(Name(file, 0), "a.txt");
	EXPECT_EQ(Name(file, 1), ""); // the heretic filter is dropped
	EXPECT_EQ(Name(file, 2), "x.txt");
}

TEST(PakFile, DirectoryThatDoesNotFitIsRefused)
{
	// 12 bytes of header, 10 of data and two records make 150 bytes, with the directory at 22.
	const std::vector<uint8_t> good = BuildPak({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
	std::vector<uint8_t> offset = good;
	Set32(offset, 4, 0xFFFFFF00);
	std::vector<uint8_t> size = good;
	// A multiple of 64, so the size is wrong only in being too large.
	Set32(size, 8, 0x7FFFFFC0);
	std::vector<uint8_t> member = good;
	// The member starts at 17, and 17 + 0xFFFFFFF0 wraps to 1 in 32 bits, so a check done on a
	// 32-bit sum would let it pass.
	Set32(member, good.size() - 4, 0xFFFFFFF0); // the last member's size
	std::vector<uint8_t> memberofs = good;
	Set32(memberofs, good.size() - 8, uint32_t(good.size())); // starts at the end of the file
	for (const auto &bytes : {offset, size, member, memberofs})
	{
		EXPECT_EQ(Open("bad.pak", bytes), nullptr);
	}
	// Without "containers only" the refused file is still a single lump.
	FilePtr lump(fstest::OpenFromMemory("bad.pak", member, false));
	ASSERT_NE(lump, nullptr);
	EXPECT_EQ(lump->EntryCount, 1u);
	EXPECT_EQ(Name(lump, 0), "bad.pak");

	// A directory size that is no multiple of 64 holds only its whole records.
	std::vector<uint8_t> ragged = good;
	// 127 / 64 gives one whole record; the 63 bytes left over are ignored rather than refused.
	Set32(ragged, 8, 64 + 63);
	FilePtr file = Open("ragged.pak", ragged);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->EntryCount, 1u);
}

//==========================================================================
// GRP
//==========================================================================

TEST(GrpFile, MembersFollowTheDirectory)
{
	const std::vector<uint8_t> bytes =
	    BuildGrp({{"TILES000.ART", std::string(10, 't')}, {"GAME.CON", std::string(20, 'c')}});
	FilePtr file = Open("duke3d.grp", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_EQ(Name(file, 0), "tiles000.art"); // all twelve characters, no terminator in the file
	EXPECT_EQ(Name(file, 1), "game.con");
	// The data starts at 16 + 2 * 16 = 48, and the second member follows the first one's 10 bytes.
	EXPECT_EQ(file->Entries[0].Position, 48);
	EXPECT_EQ(file->Entries[1].Position, 58);
	EXPECT_EQ(file->Entries[1].Length, 20);
	EXPECT_EQ(file->Entries[1].Flags, 0);
	EXPECT_EQ(file->Entries[1].ResourceID, -1);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), std::string(20, 'c'));
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), HashPrefix(bytes.size(), 2));
}

TEST(GrpFile, CountsAndSizesPastTheEndAreRefused)
{
	const std::vector<uint8_t> good = BuildGrp({{"A", "aaaa"}, {"B", "bbbb"}});
	std::vector<uint8_t> count = good;
	// 0x10000000 records of 16 bytes are exactly 2^32, which becomes 0 in 32 bits and would then
	// seem to fit.
	Set32(count, 12, 0x10000000);
	std::vector<uint8_t> size = good;
	Set32(size, 16 + 12, 0xFFFFFFFF); // the first member's size
	std::vector<uint8_t> truncated = good;
	truncated.pop_back(); // the last member is one byte short
	for (const auto &bytes : {count, size, truncated})
	{
		EXPECT_EQ(Open("bad.grp", bytes), nullptr);
	}
}

//==========================================================================
// RFF
//==========================================================================

TEST(RffFile, DirectoryIsUnscrambledWithItsOffset)
{
	// Stored scrambled: bytes 0-255 XORed with i / 2.
	std::string plain(300, '\0');
	// 300 bytes reach past the scrambled range, so the last 44 check that the reader stops
	// unscrambling at byte 256.
	for (size_t i = 0; i < plain.size(); i++)
		plain[i] = char('a' + i % 26);
	std::string scrambled = plain;
	for (size_t i = 0; i < 256; i++)
		scrambled[i] = char(scrambled[i] ^ (i >> 1));

	// The id with its top bit set checks that the bits survive in the signed ResourceID, and the
	// empty extension that the dot is still added.
	const std::vector<uint8_t> bytes = BuildRff({{"TILES", "ART", "art data", false, 7},
	                                             {"ABCDEFGH", "RAW", scrambled, true, 0x80000001u},
	                                             {"SHORT", "", "x", false, 3}},
	                                            0x1234);
	// The scramble of the first directory bytes, as the format documents it.
	EXPECT_EQ(bytes[0x1234] ^ 0x34, 0);
	// The first 16 bytes of a record are zero before scrambling, so what is stored there is the
	// bare key.
	EXPECT_EQ(bytes[0x1236] ^ 0x35, 0);

	FilePtr file = Open("blood.rff", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 3u);
	EXPECT_EQ(Name(file, 0), "tiles.art");
	EXPECT_EQ(Name(file, 1), "abcdefgh.raw"); // eight characters, then the dot
	EXPECT_EQ(Name(file, 2), "short.");
	EXPECT_EQ(file->Entries[0].ResourceID, 7);
	EXPECT_EQ(file->Entries[1].ResourceID, int32_t(0x80000001u));
	EXPECT_EQ(file->Entries[0].Method, MethodStored);
	EXPECT_EQ(file->Entries[0].Flags, 0);
	EXPECT_EQ(file->Entries[1].Method, MethodRffScramble);
	EXPECT_EQ(file->Entries[1].Flags, EntryFlagCompressed);
	// The scramble changes bytes but not their number, so both sizes are equal even though the
	// entry counts as compressed.
	EXPECT_EQ(file->Entries[1].Length, 300);
	EXPECT_EQ(file->Entries[1].CompressedSize, 300);
	EXPECT_EQ(fstest::EntryText(file.get(), 0), "art data");
	EXPECT_EQ(fstest::EntryText(file.get(), 1), plain);
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), HashPrefix(bytes.size(), 3));
}

TEST(RffFile, DirectoryOrMembersPastTheEndAreRefused)
{
	const std::vector<uint8_t> good = BuildRff({{"A", "DAT", "alpha", false, 1}}, 64);
	std::vector<uint8_t> count = good;
	Set32(count, 12, 0x01000000);
	std::vector<uint8_t> offset = good;
	// 0xFFFFFFF0 + 48 wraps to 0x20 in 32 bits, which lies inside this 112-byte file.
	Set32(offset, 8, 0xFFFFFFF0);
	// A member size lie, written through the scramble.
	std::vector<uint8_t> size = good;
	// Flipping bits in the stored bytes flips the same bits in the unscrambled value, so the key
	// is not needed: a size of 5 reads back as 0xF0F0F0F5.
	for (int i = 0; i < 4; i++)
		size[64 + 20 + i] ^= 0xF0;
	for (const auto &bytes : {count, offset, size})
	{
		EXPECT_EQ(Open("bad.rff", bytes), nullptr);
	}
}

//==========================================================================
// SSI
//==========================================================================

TEST(SsiFile, EachFileIsListedTwice)
{
	const std::vector<uint8_t> bytes = BuildSsi(1, {{"GAME.GRP", "group"}, {"README.TXT", "text"}});
	FilePtr file = Open("addon.ssi", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 4u);
	EXPECT_EQ(Name(file, 0), "game.grp");
	// The second listing has its extension reversed, GRP to PRG. It shares the position and data
	// of the first, but not the embedded flag.
	EXPECT_EQ(Name(file, 1), "game.prg");
	EXPECT_EQ(Name(file, 2), "readme.txt");
	EXPECT_EQ(Name(file, 3), "readme.txt"); // TXT reversed is TXT
	EXPECT_EQ(file->Entries[0].Flags, EntryFlagEmbedded);
	EXPECT_EQ(file->Entries[1].Flags, 0);
	EXPECT_EQ(file->Entries[0].Position, 254 + 2 * 121);
	EXPECT_EQ(file->Entries[1].Position, 254 + 2 * 121);
	EXPECT_EQ(file->Entries[2].Position, 254 + 2 * 121 + 5);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "group");
	EXPECT_EQ(fstest::EntryText(file.get(), 3), "text");
	// The hash counts entries, so two members give 4.
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), HashPrefix(bytes.size(), 4));

	FilePtr v2 = Open("addon2.ssi", BuildSsi(2, {{"E1L1.MAP", "map"}}));
	ASSERT_NE(v2, nullptr);
	ASSERT_EQ(v2->EntryCount, 2u);
	EXPECT_EQ(v2->Entries[0].Position, 267 + 121);
	EXPECT_EQ(Name(v2, 1), "e1l1.pam");
}

TEST(SsiFile, HeaderFieldsMustBeExact)
{
	const std::vector<Member> members = {{"GAME.GRP", "group"}};
	const std::vector<uint8_t> good = BuildSsi(1, members, {5, "HELLO"});
	EXPECT_NE(Open("good.ssi", good), nullptr);

	// Each row spoils one header field. The explicit length 7 keeps the zero and the X in the
	// string; built from the literal alone it would end at HELLO and equal the good title. Version
	// 3 is written in the version 1 layout, so only its number is wrong.
	const std::vector<std::vector<uint8_t>> bad = {
	    BuildSsi(1, members, {5, std::string("HELLO\0X", 7)}), // a byte after the padding starts
	    BuildSsi(1, members, {4, "HELLO"}),                    // the length byte does not match
	    BuildSsi(1, members, {33, "HELLO"}),                   // beyond the field
	    BuildSsi(3, members),                                  // no such version
	};
	for (const auto &bytes : bad)
	{
		EXPECT_EQ(Open("bad.ssi", bytes), nullptr);
		// ... and so it is finally a single lump.
		FilePtr lump(fstest::OpenFromMemory("bad.ssi", bytes, false));
		ASSERT_NE(lump, nullptr);
		EXPECT_EQ(lump->EntryCount, 1u);
	}

	std::vector<uint8_t> count = good;
	Set32(count, 4, 0x00FFFFFF);
	std::vector<uint8_t> size = good;
	// The first record's size field, behind its length byte and 12-byte name.
	Set32(size, 254 + 13, 0x7FFFFFFF);
	EXPECT_EQ(Open("count.ssi", count), nullptr);
	EXPECT_EQ(Open("size.ssi", size), nullptr);
}

//==========================================================================
// HOG and MVL
//==========================================================================

TEST(HogFile, PositionsPointPastEachRecord)
{
	std::vector<uint8_t> bytes = BuildHog({{"LEVEL01.RDL", "level data"}, {"DESCENT.TXB", "txb"}});
	FilePtr file = Open("descent.hog", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_EQ(Name(file, 0), "level01.rdl");
	EXPECT_EQ(file->Entries[0].Position, 3 + 17);
	// The 3-byte magic, the first record, its 10 bytes of data, then the second record: 47.
	EXPECT_EQ(file->Entries[1].Position, 3 + 17 + 10 + 17);
	EXPECT_EQ(file->Entries[1].Flags, 0);
	EXPECT_EQ(file->Entries[1].ResourceID, -1);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "txb");
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), HashPrefix(bytes.size(), 2));

	// A trailing piece too short for a record is not a member.
	bytes.insert(bytes.end(), 16, 'z');
	file = Open("trailing.hog", bytes);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(file->EntryCount, 2u);
}

TEST(HogFile, MemberPastTheEndIsRefused)
{
	std::vector<uint8_t> bytes = BuildHog({{"A.TXT", "alpha"}, {"B.TXT", "bravo"}});
	// The first size field is at 3 + 13 = 16; 17 + 5 bytes further, past the rest of that record
	// and its data, is the second one at 38.
	Set32(bytes, 3 + 13 + 17 + 5, 0x7FFFFFFF); // the second member's size
	EXPECT_EQ(Open("bad.hog", bytes), nullptr);
}

TEST(MvlFile, MembersFollowTheTable)
{
	const std::vector<uint8_t> bytes = BuildMvl({{"INTRO.MVE", "intro movie"}, {"END.MVE", "end"}});
	FilePtr file = Open("movies.mvl", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_EQ(Name(file, 1), "end.mve");
	EXPECT_EQ(file->Entries[0].Position, 8 + 2 * 17);
	EXPECT_EQ(file->Entries[1].Position, 8 + 2 * 17 + 11);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "end");
	EXPECT_STREQ(file->Hash, ""); // MVL has no directory hash

	std::vector<uint8_t> count = bytes;
	Set32(count, 4, 0x0FFFFFFF);
	std::vector<uint8_t> size = bytes;
	// The size field of the first record, after the 8-byte header and the 13-byte name.
	Set32(size, 8 + 13, 0x7FFFFFFF);
	EXPECT_EQ(Open("count.mvl", count), nullptr);
	EXPECT_EQ(Open("size.mvl", size), nullptr);
}

//==========================================================================
// Block-indexed
//==========================================================================

TEST(BlockIndexedFile, EntriesAreNamedAfterTheContainer)
{
	const std::vector<uint8_t> bytes = BuildBlockIndexed({std::string(5000, 'a'), "second"});
	// Two blocks for the 5000 bytes, one for "second" and one for the table.
	ASSERT_EQ(bytes.size(), 4096u * 4);
	FilePtr file = Open("data/TILES.DAT", bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	// The container's folder and extension are dropped and its name is put in lower case, with the
	// member's index as the file name.
	EXPECT_EQ(Name(file, 0), "tiles/0000");
	EXPECT_EQ(Name(file, 1), "tiles/0001");
	EXPECT_EQ(file->Entries[0].Length, 5000);
	EXPECT_EQ(file->Entries[1].Position, 2 * 4096);
	EXPECT_EQ(file->Entries[1].Flags, EntryFlagFullPath);
	EXPECT_EQ(file->Entries[1].ResourceID, -1);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "second");
	EXPECT_STREQ(file->Hash, "");
}

TEST(BlockIndexedFile, InconsistentTablesAreRefused)
{
	const std::vector<uint8_t> good = BuildBlockIndexed({std::string(5000, 'a'), "second"});
	const size_t table = good.size() - 4096;
	std::vector<uint8_t> start = good;
	// The first member's 5000 bytes fill blocks 0 and 1, so a start of 1 would overlap it.
	Set32(start, table + 12, 1); // the second record must start at block 2
	std::vector<uint8_t> empty = good;
	Set32(empty, table + 12 + 4, 0);
	Set32(empty, table + 12, 5); // a record of size 0 that is not the end
	// Block number plus size stays small, but the data would run into the table.
	std::vector<uint8_t> intotable = good;
	// From block 2, at byte 8192, 4097 bytes end at 12289, one byte past the table's start at
	// 12288.
	Set32(intotable, table + 12 + 4, 4097);
	// One byte less than the two blocks needed for one block of data and the table.
	std::vector<uint8_t> small(4096 * 2 - 1, 0);
	for (const auto &bytes : {start, empty, intotable, small})
	{
		EXPECT_EQ(Open("bad.dat", bytes), nullptr);
	}
}

TEST(BlockIndexedFile, TextPaddedWithZerosIsOneLump)
{
	// The last block is all zeros: an empty table, which describes no container.
	std::string text(4096, 'x');
	std::vector<uint8_t> bytes(text.begin(), text.end());
	bytes.resize(4096 * 2, 0);
	FilePtr file(fstest::OpenFromMemory("notes.txt", bytes, false));
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 1u);
	// The lump covers the whole file, padding included.
	EXPECT_EQ(file->Entries[0].Length, 4096 * 2);
}

TEST(OtherArchives, EveryFormatIsFoundByTheFactory)
{
	struct Case
	{
		const char *Name;
		std::vector<uint8_t> Bytes;
		const char *FirstEntry;
	};
	// Every container holds one member with the text "1", so the loop can treat all formats alike.
	// Only the expected first name differs, as the block-indexed format stores none.
	const std::vector<Case> cases = {
	    {"a.pak", BuildPak({{"x/one.txt", "1"}}), "x/one.txt"},
	    {"a.grp", BuildGrp({{"ONE.TXT", "1"}}), "one.txt"},
	    {"a.rff", BuildRff({{"ONE", "TXT", "1"}}, 32), "one.txt"},
	    {"a.ssi", BuildSsi(1, {{"ONE.TXT", "1"}}), "one.txt"},
	    {"a.hog", BuildHog({{"ONE.TXT", "1"}}), "one.txt"},
	    {"a.mvl", BuildMvl({{"ONE.TXT", "1"}}), "one.txt"},
	    {"a.dat", BuildBlockIndexed({"1"}), "a/0000"},
	};
	for (const Case &c : cases)
	{
		FilePtr file = Open(c.Name, c.Bytes);
		// A failed assert leaves the whole test, so the cases after it do not run; the streamed
		// file name tells which format failed.
		ASSERT_NE(file, nullptr) << c.Name;
		ASSERT_GE(file->EntryCount, 1u) << c.Name;
		EXPECT_EQ(Name(file, 0), c.FirstEntry) << c.Name;
		EXPECT_EQ(fstest::EntryText(file.get(), 0), "1") << c.Name;
	}
}
