// Tests of 7z archives as resource files: archives written by 7zz (solid and not, encrypted,
// damaged afterwards) and small ones built byte by byte here whose databases lie about counts
// and sizes. The block cache is watched through F7ZFile::BlockDecodes.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>
#include <lzma.h>
#include <zlib.h>

#include "framework/filesystem/7zfile.h"
#include "resourcetest_helpers.h"

using namespace FileSys;
using fstest::CountMessages;
using fstest::Messages;
using fstest::RecordMessage;
using testsupport::TempDir;

namespace
{
	bool Have7zz()
	{
		return std::system("command -v 7zz >/dev/null 2>&1") == 0;
	}

	std::vector<uint8_t> LoadFile(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// Deterministic bytes that LZMA does not squeeze to nothing.
	std::vector<uint8_t> Noise(size_t size, uint32_t seed)
	{
		std::vector<uint8_t> out(size);
		for (uint8_t &b : out)
		{
			seed = seed * 1103515245u + 12345u;
			b = uint8_t(seed >> 16);
		}
		return out;
	}

	// Letters, as text members are: libarchive's PPMd decoder fails on some incompressible data.
	std::vector<uint8_t> Letters(size_t size, uint32_t seed)
	{
		std::vector<uint8_t> out = Noise(size, seed);
		for (uint8_t &b : out)
			b = uint8_t('a' + b % 26);
		return out;
	}

	// Writes the files into a folder and packs that folder's contents with 7zz `options`.
	std::string Make7z(const TempDir &dir, const std::string &archive,
	                   const std::vector<std::pair<std::string, std::vector<uint8_t>>> &files,
	                   const std::string &options)
	{
		const std::string source = dir.Folder("src_" + archive);
		for (const auto &[name, data] : files)
		{
			if (!name.empty() && name.back() == '/')
				dir.Folder("src_" + archive + "/" + name);
			else
				dir.File("src_" + archive + "/" + name, data);
		}
		const std::string target = (dir.Path / archive).string();
		const std::string command =
		    "cd '" + source + "' && 7zz a " + options + " '" + target + "' . >/dev/null 2>&1";
		EXPECT_EQ(std::system(command.c_str()), 0) << command;
		return target;
	}

	std::unique_ptr<FResourceFile> Open(const std::string &path)
	{
		return std::unique_ptr<FResourceFile>(
		    FResourceFile::OpenResourceFile(path.c_str(), true, nullptr, RecordMessage));
	}

	std::unique_ptr<FResourceFile> OpenBytes(const char *name, const std::vector<uint8_t> &bytes)
	{
		return std::unique_ptr<FResourceFile>(fstest::OpenFromMemory(name, bytes, true));
	}

	// Entries in the order of the archive's own file list.
	std::vector<uint32_t> ByPosition(const FResourceFile &file)
	{
		std::vector<uint32_t> order(file.EntryCount);
		for (uint32_t i = 0; i < file.EntryCount; i++)
			order[i] = i;
		std::sort(order.begin(), order.end(),
		          [&](uint32_t a, uint32_t b)
		          { return file.Entries[a].Position < file.Entries[b].Position; });
		return order;
	}

	std::string Text(const FileData &data)
	{
		return std::string(static_cast<const char *>(data.data()) ? static_cast<const char *>(data.data())
		                                                          : "",
		                   data.size());
	}

	std::string Text(const std::vector<uint8_t> &data)
	{
		return std::string(data.begin(), data.end());
	}

	//==========================================================================
	// A 7z writer for databases that lie: one Copy block holding every file, plain database.
	//==========================================================================

	void PutNumber(std::vector<uint8_t> &out, uint64_t value)
	{
		if (value < 0x80)
		{
			out.push_back(uint8_t(value));
			return;
		}
		// The long form: 0xFF and eight bytes, valid for every value.
		out.push_back(0xFF);
		for (int i = 0; i < 8; i++)
			out.push_back(uint8_t(value >> (8 * i)));
	}

	void PutLE(std::vector<uint8_t> &out, uint64_t value, int bytes)
	{
		for (int i = 0; i < bytes; i++)
			out.push_back(uint8_t(value >> (8 * i)));
	}

	// The signature header, the packed streams and the database `h` after them.
	std::vector<uint8_t> SignedArchive(const std::vector<uint8_t> &packed, const std::vector<uint8_t> &h)
	{
		std::vector<uint8_t> out{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
		std::vector<uint8_t> start;
		PutLE(start, packed.size(), 8);
		PutLE(start, h.size(), 8);
		PutLE(start, uint32_t(crc32(0, h.data(), uInt(h.size()))), 4);
		PutLE(out, uint32_t(crc32(0, start.data(), uInt(start.size()))), 4);
		out.insert(out.end(), start.begin(), start.end());
		out.insert(out.end(), packed.begin(), packed.end());
		out.insert(out.end(), h.begin(), h.end());
		return out;
	}

	// Raw LZMA2 at the fastest preset, and the one property byte 7z stores for the coder.
	std::vector<uint8_t> Lzma2Encode(const std::vector<uint8_t> &data, uint8_t &property)
	{
		lzma_options_lzma options;
		lzma_lzma_preset(&options, 0);
		lzma_filter filters[2] = {{LZMA_FILTER_LZMA2, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
		uint32_t propertySize = 0;
		EXPECT_EQ(lzma_properties_size(&propertySize, &filters[0]), LZMA_OK);
		EXPECT_EQ(propertySize, 1u);
		EXPECT_EQ(lzma_properties_encode(&filters[0], &property), LZMA_OK);
		std::vector<uint8_t> out(data.size() / 8 + 65536);
		size_t written = 0;
		lzma_ret ret;
		while ((ret = lzma_raw_buffer_encode(filters, nullptr, data.data(), data.size(), out.data(), &written,
		                                     out.size())) == LZMA_BUF_ERROR)
		{
			written = 0;
			out.resize(out.size() * 2);
		}
		EXPECT_EQ(ret, LZMA_OK);
		out.resize(written);
		return out;
	}

	// A 7z whose database `header` (starting with the header id) is stored LZMA2-compressed as
	// an encoded header, the way 7-Zip writes its databases.
	std::vector<uint8_t> EncodedDatabase7z(const std::vector<uint8_t> &header)
	{
		uint8_t property = 0;
		const std::vector<uint8_t> packed = Lzma2Encode(header, property);
		std::vector<uint8_t> h{0x17, 0x06};
		PutNumber(h, 0);
		PutNumber(h, 1);
		h.push_back(0x09);
		PutNumber(h, packed.size());
		h.push_back(0x00);
		h.insert(h.end(), {0x07, 0x0B, 0x01, 0x00, 0x01, 0x21, 0x21, 0x01, property, 0x0C});
		PutNumber(h, header.size());
		h.push_back(0x00);
		h.push_back(0x00);

		return SignedArchive(packed, h);
	}

	struct HandMade7z
	{
		std::vector<std::pair<std::string, std::string>> Files; // ASCII names, contents
		// Lies: -1 keeps the true value.
		int64_t NumFiles = -1;
		int64_t PackSize = -1;
		int64_t UnpackSize = -1;
		int64_t FirstSize = -1;
		bool BadCrc = false; // the first file's checksum is wrong
		bool Lzma2 = false;  // one LZMA2 block in place of the Copy block

		std::vector<uint8_t> Build() const
		{
			std::vector<uint8_t> packed;
			for (const auto &file : Files)
				packed.insert(packed.end(), file.second.begin(), file.second.end());
			const uint64_t unpacked = packed.size();
			uint8_t lzmaProperty = 0;
			if (Lzma2) packed = Lzma2Encode(packed, lzmaProperty);

			std::vector<uint8_t> h;
			h.push_back(0x01); // header
			h.push_back(0x04); // main streams
			h.push_back(0x06); // pack info
			PutNumber(h, 0);
			PutNumber(h, 1);
			h.push_back(0x09);
			PutNumber(h, PackSize >= 0 ? uint64_t(PackSize) : packed.size());
			h.push_back(0x00);
			h.push_back(0x07); // unpack info
			h.push_back(0x0B);
			PutNumber(h, 1);
			h.push_back(0x00);
			if (Lzma2)
			{
				h.push_back(0x01); // one coder
				h.push_back(0x21); // simple, a one-byte id, properties
				h.push_back(0x21); // LZMA2
				h.push_back(0x01);
				h.push_back(lzmaProperty);
			}
			else
			{
				h.push_back(0x01); // one simple coder with a one-byte id
				h.push_back(0x00); // Copy
			}
			h.push_back(0x0C);
			PutNumber(h, UnpackSize >= 0 ? uint64_t(UnpackSize) : unpacked);
			h.push_back(0x00);
			h.push_back(0x08); // substreams
			h.push_back(0x0D);
			PutNumber(h, Files.size());
			h.push_back(0x09);
			for (size_t i = 0; i + 1 < Files.size(); i++)
			{
				PutNumber(h, i == 0 && FirstSize >= 0 ? uint64_t(FirstSize) : Files[i].second.size());
			}
			h.push_back(0x0A);
			h.push_back(0x01); // all defined
			for (size_t i = 0; i < Files.size(); i++)
			{
				const std::string &data = Files[i].second;
				uint32_t crc =
				    uint32_t(crc32(0, reinterpret_cast<const Bytef *>(data.data()), uInt(data.size())));
				if (i == 0 && BadCrc) crc ^= 1;
				PutLE(h, crc, 4);
			}
			h.push_back(0x00);
			h.push_back(0x00);
			h.push_back(0x05); // files
			PutNumber(h, NumFiles >= 0 ? uint64_t(NumFiles) : Files.size());
			std::vector<uint8_t> names{0x00};
			for (const auto &file : Files)
			{
				for (char c : file.first)
					PutLE(names, uint8_t(c), 2);
				PutLE(names, 0, 2);
			}
			h.push_back(0x11);
			PutNumber(h, names.size());
			h.insert(h.end(), names.begin(), names.end());
			h.push_back(0x00);
			h.push_back(0x00);

			return SignedArchive(packed, h);
		}
	};

	// Rewrites the checksums of the signature header and of a plain database after a test
	// changed its bytes, so that the change reaches the database reader.
	void FixChecksums(std::vector<uint8_t> &bytes)
	{
		uint64_t offset = 0, size = 0;
		for (int i = 0; i < 8; i++)
		{
			offset |= uint64_t(bytes[12 + i]) << (8 * i);
			size |= uint64_t(bytes[20 + i]) << (8 * i);
		}
		const uint32_t crc = uint32_t(crc32(0, &bytes[32 + offset], uInt(size)));
		for (int i = 0; i < 4; i++)
			bytes[28 + i] = uint8_t(crc >> (8 * i));
		const uint32_t startcrc = uint32_t(crc32(0, &bytes[12], 20));
		for (int i = 0; i < 4; i++)
			bytes[8 + i] = uint8_t(startcrc >> (8 * i));
	}

	class SevenZipTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TARVEX_REQUIRE(Have7zz(), "7zz is not installed");
			Messages().clear();
		}
		TempDir Dir;
	};
} // namespace

TEST_F(SevenZipTest, SolidArchiveListsAndReadsEveryMember)
{
	const std::string path = Make7z(Dir, "solid.7z",
	                                {{"maps/", {}},
	                                 {"maps/MAP01.wad", Noise(30000, 1)},
	                                 {"Textures/Wall.PNG", testsupport::Bytes("png bytes")},
	                                 {"\xC3\x9C"
	                                  "ber.TXT",
	                                  testsupport::Bytes("umlaut")},
	                                 {"empty.lmp", {}}},
	                                "-ms=on");
	auto file = Open(path);
	ASSERT_NE(file, nullptr);
	auto *archive = dynamic_cast<F7ZFile *>(file.get());
	ASSERT_NE(archive, nullptr);
	ASSERT_EQ(file->EntryCount, 4u); // the folders are left out

	const int map = file->FindEntry("maps/map01.wad");
	ASSERT_GE(map, 0);
	const FResourceEntry &e = file->Entries[map];
	EXPECT_EQ(e.Length, 30000);
	EXPECT_EQ(e.CompressedSize, 0);
	EXPECT_EQ(e.Flags, EntryFlagFullPath | EntryFlagCompressed);
	EXPECT_EQ(e.Method, MethodPlaceholder7z);
	EXPECT_EQ(e.ResourceID, -1);
	EXPECT_EQ(e.Namespace, 0);
	EXPECT_EQ(file->Read(map).size(), 30000u);
	EXPECT_TRUE(file->Read(map).owned());
	EXPECT_EQ(Text(file->Read(map)), Text(Noise(30000, 1)));

	EXPECT_EQ(fstest::EntryText(file.get(), file->FindEntry("textures/wall.png")), "png bytes");
	EXPECT_EQ(fstest::EntryText(file.get(), file->FindEntry("\xC3\xBC"
	                                                        "ber.txt")),
	          "umlaut");
	const int empty = file->FindEntry("empty.lmp");
	ASSERT_GE(empty, 0);
	EXPECT_TRUE(file->Read(empty).empty());
	EXPECT_FALSE(file->GetEntryReader(empty).isOpen());
	EXPECT_TRUE(file->Read(file->EntryCount).empty());
	EXPECT_FALSE(file->GetEntryReader(file->EntryCount).isOpen());

	// Every reader kind is the same memory reader over the whole member.
	for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
	{
		FileReader reader = file->GetEntryReader(map, kind, 0);
		ASSERT_TRUE(reader.isOpen());
		EXPECT_NE(reader.GetBuffer(), nullptr);
		EXPECT_EQ(reader.GetLength(), 30000);
	}

	// The raw data of a 7z member is the unpacked member, as stored data.
	FCompressedBuffer raw = file->GetRawData(file->FindEntry("textures/wall.png"));
	EXPECT_EQ(raw.Size, 9u);
	EXPECT_EQ(raw.Method, 0);
	EXPECT_EQ(std::string(raw.Buffer, raw.Size), "png bytes");
	delete[] raw.Buffer;

	char prefix[16];
	snprintf(prefix, sizeof(prefix), "%08X-0004-", uint32_t(LoadFile(path).size()));
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), prefix);
	EXPECT_EQ(strlen(file->Hash), 46u);

	// One solid block: the test extraction at open decoded it, nothing reads it again.
	EXPECT_EQ(archive->BlockDecodes(), 1u);
}

TEST_F(SevenZipTest, PositionIsTheFileIndexInTheArchive)
{
	// 7zz lists the folders first; their indices are skipped, not renumbered.
	const std::string path =
	    Make7z(Dir, "index.7z", {{"a/", {}}, {"b/", {}}, {"a/x.txt", testsupport::Bytes("x")}}, "");
	auto file = Open(path);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 1u);
	EXPECT_STREQ(file->Entries[0].FileName, "a/x.txt");
	EXPECT_EQ(file->Entries[0].Position, 2);
}

TEST_F(SevenZipTest, EachSolidBlockIsDecodedOnceWhenReadInOrder)
{
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	for (int i = 0; i < 6; i++)
		files.push_back({"f" + std::to_string(i) + ".dat", Letters(20000 + i, 10 + i)});

	// Three blocks of two files: LZMA2 and a branch filter before LZMA are decoded directly,
	// BZip2 and PPMd by libarchive's front-to-back pass; the cache must behave the same.
	for (const char *method : {"-m0=LZMA2", "-m0=BCJ -m1=LZMA", "-m0=BZip2", "-m0=PPMd"})
	{
		SCOPED_TRACE(method);
		const std::string name = std::string("blocks") + std::to_string(strlen(method)) + method[4] + ".7z";
		const std::string path = Make7z(Dir, name, files, std::string("-ms=on -ms=2f ") + method);
		{
			auto file = Open(path);
			ASSERT_NE(file, nullptr);
			auto *archive = dynamic_cast<F7ZFile *>(file.get());
			ASSERT_EQ(file->EntryCount, 6u);
			EXPECT_EQ(archive->BlockDecodes(), 1u); // the test extraction
			for (uint32_t entry : ByPosition(*file))
			{
				const int i = file->Entries[entry].FileName[1] - '0';
				EXPECT_EQ(Text(file->Read(entry)), Text(Letters(20000 + i, 10 + i))) << i;
			}
			EXPECT_EQ(archive->BlockDecodes(), 3u);
			// Reading a member of the cached block again costs nothing.
			file->Read(ByPosition(*file).back());
			EXPECT_EQ(archive->BlockDecodes(), 3u);
		}
		{
			// Backwards, each block is still decoded once for its two members.
			auto file = Open(path);
			ASSERT_NE(file, nullptr);
			auto *archive = dynamic_cast<F7ZFile *>(file.get());
			std::vector<uint32_t> order = ByPosition(*file);
			std::reverse(order.begin(), order.end());
			for (uint32_t entry : order)
			{
				const int i = file->Entries[entry].FileName[1] - '0';
				EXPECT_EQ(Text(file->Read(entry)), Text(Letters(20000 + i, 10 + i))) << i;
			}
			EXPECT_EQ(archive->BlockDecodes(), 1u + 3u);
		}
	}
}

TEST_F(SevenZipTest, BlocksOfDifferentMethodsMixInOneArchive)
{
	// Added in three steps, the archive holds blocks that libarchive decodes next to blocks
	// decoded directly; reading them out of order must keep libarchive's pass in step.
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	for (int i = 0; i < 6; i++)
		files.push_back({"m" + std::to_string(i), Letters(3000 + 7 * i, 70 + i)});
	const std::string path = Make7z(Dir, "mixed.7z", {files[0], files[1]}, "-m0=BZip2 -ms=off");
	const std::string source = Dir.Folder("more");
	for (int i = 2; i < 6; i++)
		Dir.File("more/" + files[i].first, files[i].second);
	const std::string add = "cd '" + source + "' && 7zz a -m0=LZMA2 -ms=off '" + path +
	                        "' m2 m3 >/dev/null 2>&1 && " + "7zz a -m0=PPMd -ms=off '" + path +
	                        "' m4 m5 >/dev/null 2>&1";
	ASSERT_EQ(std::system(add.c_str()), 0);

	auto file = Open(path);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 6u);
	for (int round = 0; round < 2; round++)
	{
		for (int i : {5, 0, 3, 4, 1, 2, 0, 5})
		{
			const int entry = file->FindEntry(files[i].first.c_str());
			ASSERT_GE(entry, 0);
			EXPECT_EQ(Text(file->Read(entry)), Text(files[i].second)) << i;
		}
	}
}

TEST_F(SevenZipTest, MembersMayBeReadFromSeveralThreads)
{
	std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
	for (int i = 0; i < 8; i++)
		files.push_back({"t" + std::to_string(i), Noise(5000 + 100 * i, 50 + i)});
	const std::string path = Make7z(Dir, "threads.7z", files, "-ms=on -ms=3f");
	auto file = Open(path);
	ASSERT_NE(file, nullptr);

	std::vector<int> failures(4, 0);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
	{
		threads.emplace_back(
		    [&, t]
		    {
			    for (int round = 0; round < 10; round++)
			    {
				    for (uint32_t k = 0; k < file->EntryCount; k++)
				    {
					    const uint32_t entry = (k + uint32_t(t) * 3 + uint32_t(round)) % file->EntryCount;
					    const int i = file->Entries[entry].FileName[1] - '0';
					    if (Text(file->Read(entry)) != Text(Noise(5000 + 100 * i, 50 + i))) failures[t]++;
				    }
			    }
		    });
	}
	for (auto &thread : threads)
		thread.join();
	EXPECT_EQ(failures, std::vector<int>(4, 0));
}

TEST_F(SevenZipTest, DamagedArchivesGiveTheOpenMessages)
{
	const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"a.txt", Noise(3000, 3)},
	                                                                         {"b.txt", Noise(4000, 4)}};
	const std::vector<uint8_t> good = LoadFile(Make7z(Dir, "good.7z", files, ""));
	ASSERT_GT(good.size(), 64u);

	struct Case
	{
		const char *Name;
		std::vector<uint8_t> Bytes;
		std::string Message;
	};
	std::vector<Case> cases;
	{
		std::vector<uint8_t> b = good;
		b[b.size() - 3] ^= 0x55; // inside the database
		cases.push_back({"database.7z", b, "database.7z: CRC error, the archive is damaged (error #3)\n"});
	}
	{
		std::vector<uint8_t> b = good;
		b[14] ^= 0x01; // the database offset, covered by the start header's checksum
		cases.push_back({"start.7z", b, "start.7z: CRC error, the archive is damaged (error #3)\n"});
	}
	{
		std::vector<uint8_t> b = good;
		b.erase(b.end() - 10, b.end());
		cases.push_back(
		    {"short.7z", b, "short.7z: the archive ends before the data its header points at (error #6)\n"});
	}
	{
		std::vector<uint8_t> b(good.begin(), good.begin() + 20);
		cases.push_back(
		    {"stub.7z", b, "stub.7z: the archive ends before the data its header points at (error #6)\n"});
	}
	{
		std::vector<uint8_t> b = good;
		b[6] = 1; // a major version nobody wrote
		cases.push_back({"version.7z", b, "version.7z: Decoder does not support this archive\n"});
	}
	cases.push_back({"locked.7z", LoadFile(Make7z(Dir, "locked.7z", files, "-psecret -mhe=on")),
	                 "locked.7z: Decoder does not support this archive\n"});
	// The database opens, the data do not: the test extraction tells.
	cases.push_back({"secret.7z", LoadFile(Make7z(Dir, "secret.7z", files, "-psecret")),
	                 "secret.7z: unsupported 7z/LZMA file!\n"});

	for (const Case &c : cases)
	{
		Messages().clear();
		EXPECT_EQ(OpenBytes(c.Name, c.Bytes), nullptr) << c.Name;
		EXPECT_EQ(CountMessages(c.Message, int(FSMessageLevel::Fatal)), 1) << c.Name;
		EXPECT_EQ(Messages().size(), 1u) << c.Name;
	}

	// Without "containers only" the file that failed as 7z still opens, as a single lump.
	Messages().clear();
	std::vector<uint8_t> broken = cases[0].Bytes;
	std::unique_ptr<FResourceFile> lump(fstest::OpenFromMemory("broken.7z", broken, false));
	ASSERT_NE(lump, nullptr);
	EXPECT_EQ(dynamic_cast<F7ZFile *>(lump.get()), nullptr);
	ASSERT_EQ(lump->EntryCount, 1u);
	EXPECT_STREQ(lump->Entries[0].FileName, "broken.7z");
}

TEST_F(SevenZipTest, OnlyTheFirstMemberIsTestedAtOpen)
{
	// Stored members in blocks of their own: damaging one member's bytes breaks its checksum.
	const std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"a.txt", Noise(1000, 5)},
	                                                                         {"b.txt", Noise(1000, 6)}};
	const std::vector<uint8_t> good = LoadFile(Make7z(Dir, "stored.7z", files, "-m0=Copy -ms=off"));
	ASSERT_GT(good.size(), 2032u);

	std::vector<uint8_t> second = good;
	second[32 + 1500] ^= 0xFF; // inside b.txt, which follows a.txt's 1000 bytes
	auto file = OpenBytes("second.7z", second);
	ASSERT_NE(file, nullptr);
	EXPECT_TRUE(Messages().empty());
	EXPECT_EQ(fstest::EntryText(file.get(), file->FindEntry("a.txt")), Text(Noise(1000, 5)));
	EXPECT_TRUE(file->Read(file->FindEntry("b.txt")).empty());
	EXPECT_FALSE(file->GetEntryReader(file->FindEntry("b.txt")).isOpen());
	EXPECT_TRUE(Messages().empty());

	std::vector<uint8_t> first = good;
	first[32 + 500] ^= 0xFF;
	EXPECT_EQ(OpenBytes("first.7z", first), nullptr);
	EXPECT_EQ(
	    CountMessages("first.7z: CRC error, the archive is damaged (error #3)\n", int(FSMessageLevel::Fatal)),
	    1);
}

TEST(SevenZipHandMade, PlainDatabaseOpens)
{
	HandMade7z archive;
	archive.Files = {{"One.txt", "first"}, {"two/Two.txt", "second member"}, {"nameless", ""}};
	archive.Files[2].first.clear(); // a member without a name is left out
	Messages().clear();
	auto file = OpenBytes("hand.7z", archive.Build());
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_STREQ(file->Entries[0].FileName, "one.txt");
	EXPECT_EQ(file->Entries[0].Position, 0);
	EXPECT_EQ(file->Entries[1].Position, 1);
	EXPECT_EQ(fstest::EntryText(file.get(), 1), "second member");
}

TEST(SevenZipHandMade, LyingDatabasesFailWithoutHugeAllocations)
{
	struct Case
	{
		const char *Name;
		HandMade7z Archive;
		std::string Message;
	};
	const HandMade7z base{{{"a.txt", "alpha"}, {"b.txt", "bravo!"}}};
	std::vector<Case> cases;
	auto add = [&](const char *name, auto change, const std::string &message)
	{
		HandMade7z archive = base;
		change(archive);
		cases.push_back({name, archive, message});
	};
	add(
	    "files.7z", [](HandMade7z &a) { a.NumFiles = int64_t(1) << 40; },
	    "files.7z: the archive's database contradicts itself (error #16)\n");
	add(
	    "fewfiles.7z", [](HandMade7z &a) { a.NumFiles = 1; },
	    "fewfiles.7z: the archive's database contradicts itself (error #16)\n"); // names left over
	add(
	    "pack.7z", [](HandMade7z &a) { a.PackSize = int64_t(1) << 50; },
	    "pack.7z: the archive ends before the data its header points at (error #6)\n");
	add(
	    "member.7z", [](HandMade7z &a) { a.FirstSize = 1000; },
	    "member.7z: the archive's database contradicts itself (error #16)\n"); // beyond its block
	// The block claims a petabyte: the database is consistent, the data run out at the test.
	add(
	    "unpack.7z", [](HandMade7z &a) { a.UnpackSize = int64_t(1) << 50; },
	    "unpack.7z: damaged data (error #1)\n");
	add(
	    "crc.7z", [](HandMade7z &a) { a.BadCrc = true; },
	    "crc.7z: CRC error, the archive is damaged (error #3)\n");

	for (const Case &c : cases)
	{
		Messages().clear();
		EXPECT_EQ(OpenBytes(c.Name, c.Archive.Build()), nullptr) << c.Name;
		EXPECT_EQ(CountMessages(c.Message, int(FSMessageLevel::Fatal)), 1)
		    << c.Name << ": " << (Messages().empty() ? std::string() : Messages()[0].Text);
	}

	// A lie about the name table: fewer names than files.
	std::vector<uint8_t> bytes = base.Build();
	const std::vector<uint8_t> tail = {0x05, 0x02, 0x11};
	auto at = std::search(bytes.begin(), bytes.end(), tail.begin(), tail.end());
	ASSERT_NE(at, bytes.end());
	at[1] = 0x03; // three files, two names
	FixChecksums(bytes);
	Messages().clear();
	EXPECT_EQ(OpenBytes("names.7z", bytes), nullptr);
	EXPECT_EQ(CountMessages("names.7z: the archive's database contradicts itself (error #16)\n"), 1);
}

TEST(SevenZipHandMade, DatabasesDeclaringMillionsOfEntriesAreRefusedBeforeAllocating)
{
	// 40 million empty files: 10 MB of flag bits that compress to almost nothing, and gigabytes
	// of file records once parsed.
	constexpr uint64_t files = 40'000'000;
	std::vector<uint8_t> empties{0x01, 0x05};
	PutNumber(empties, files);
	for (uint8_t property : {0x0E, 0x0F}) // every file empty, every empty one a file
	{
		empties.push_back(property);
		PutNumber(empties, files / 8);
		empties.insert(empties.end(), files / 8, 0xFF);
	}
	empties.insert(empties.end(), {0x00, 0x00});

	// 20 million one-coder Copy blocks: 60 MB of database, gigabytes of block records.
	constexpr uint64_t folders = 20'000'000;
	std::vector<uint8_t> blocks{0x01, 0x04, 0x06, 0x00, 0x01, 0x09, 0x00, 0x00, 0x07, 0x0B};
	PutNumber(blocks, folders);
	blocks.push_back(0x00);
	blocks.resize(blocks.size() + 3 * folders);
	for (size_t at = blocks.size() - 3 * folders; at < blocks.size(); at += 3)
	{
		blocks[at] = 0x01;
		blocks[at + 1] = 0x01;
		blocks[at + 2] = 0x00;
	}
	blocks.insert(blocks.end(), {0x0C, 0x00, 0x00, 0x00, 0x00});

	for (const auto &[name, header] : {std::pair{"empties.7z", &empties}, std::pair{"blocks.7z", &blocks}})
	{
		const std::vector<uint8_t> bytes = EncodedDatabase7z(*header);
		EXPECT_LT(bytes.size(), 200'000u) << name;
		Messages().clear();
		EXPECT_EQ(OpenBytes(name, bytes), nullptr) << name;
		EXPECT_EQ(
		    CountMessages(std::string(name) +
		                      ": the database declares more files or blocks than memory allows (error #18)\n",
		                  int(FSMessageLevel::Fatal)),
		    1)
		    << name << ": " << (Messages().empty() ? std::string() : Messages()[0].Text);
	}
}

TEST(SevenZipHandMade, MembersOf2GiBOrMoreAreLeftOut)
{
	// The block claims a petabyte, so the second member's size is nearly that.
	HandMade7z archive{{{"a.txt", "alpha"}, {"b.txt", "bravo!"}}};
	archive.UnpackSize = int64_t(1) << 50;
	Messages().clear();
	EXPECT_EQ(OpenBytes("huge.7z", archive.Build()), nullptr);
	EXPECT_EQ(CountMessages("huge.7z: 'b.txt' is too large.\n", int(FSMessageLevel::Error)), 1);
}

TEST(SevenZipHandMade, OpeningDecodesOnlyTheStartOfAHugeBlock)
{
	// One LZMA2 block of 96 MiB: past the size the open decodes whole.
	const std::string half(48u << 20, '\0');
	HandMade7z archive{{{"a.lmp", half}, {"b.lmp", half}}};
	archive.Lzma2 = true;
	const std::vector<uint8_t> bytes = archive.Build();
	Messages().clear();
	auto file = OpenBytes("big.7z", bytes);
	ASSERT_NE(file, nullptr);
	auto *sevenzip = dynamic_cast<F7ZFile *>(file.get());
	ASSERT_NE(sevenzip, nullptr);
	EXPECT_EQ(sevenzip->BlockDecodes(), 0u);
	EXPECT_TRUE(Messages().empty());

	// The members still read whole, from one decode.
	FileData data = file->Read(file->FindEntry("b.lmp"));
	ASSERT_EQ(data.size(), half.size());
	EXPECT_EQ(memcmp(data.data(), half.data(), half.size()), 0);
	EXPECT_EQ(sevenzip->BlockDecodes(), 1u);

	// A block whose start is damaged is still refused at the open.
	std::vector<uint8_t> damaged = bytes;
	damaged[32] ^= 0xFF; // LZMA2's first control byte
	Messages().clear();
	EXPECT_EQ(OpenBytes("damaged.7z", damaged), nullptr);
	EXPECT_EQ(CountMessages("damaged.7z: damaged data (error #1)\n", int(FSMessageLevel::Fatal)), 1)
	    << (Messages().empty() ? std::string() : Messages()[0].Text);
}
