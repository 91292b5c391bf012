// Zip archives: members of every method read back byte for byte, zip64, the members that are
// left out, the end-record search, directories that lie about sizes and offsets, local headers
// resolved on first use, raw data and reads from several threads. Real archives come from
// Python's zipfile and Info-ZIP's zip; exact layouts and lies from the small builder below.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <lzma.h>
#include <zlib.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "framework/filesystem/filesystemexception.h"
#include "framework/filesystem/decompressors.h"
#include "resourcetest_helpers.h"

using namespace FileSys;
using namespace fstest;
using testsupport::Bytes;
using testsupport::TempDir;

namespace
{
	// ---- byte helpers ----

	void Add16(std::vector<uint8_t> &out, uint32_t v)
	{
		// Low byte first, as zip stores its numbers; bits above the sixteenth are dropped. The
		// signature 0x04034B50 therefore comes out as the bytes 50 4B 03 04, "PK" and two more.
		out.push_back(uint8_t(v));
		out.push_back(uint8_t(v >> 8));
	}
	void Add32(std::vector<uint8_t> &out, uint32_t v)
	{
		Add16(out, v & 0xFFFF);
		Add16(out, v >> 16);
	}
	void Add64(std::vector<uint8_t> &out, uint64_t v)
	{
		Add32(out, uint32_t(v));
		Add32(out, uint32_t(v >> 32));
	}
	void Set16(std::vector<uint8_t> &out, size_t at, uint32_t v)
	{
		// Overwrites bytes that exist already and does not grow the vector, so the whole field has
		// to lie inside it.
		out[at] = uint8_t(v);
		out[at + 1] = uint8_t(v >> 8);
	}
	void Set32(std::vector<uint8_t> &out, size_t at, uint32_t v)
	{
		Set16(out, at, v & 0xFFFF);
		Set16(out, at + 2, v >> 16);
	}
	void Set64(std::vector<uint8_t> &out, size_t at, uint64_t v)
	{
		Set32(out, at, uint32_t(v));
		Set32(out, at + 4, uint32_t(v >> 32));
	}

	uint32_t Crc(const std::vector<uint8_t> &data)
	{
		return uint32_t(crc32_z(0, data.data(), data.size()));
	}

	// Compressible text: words from a small list in a reproducible order.
	std::vector<uint8_t> Text(size_t size, uint32_t seed)
	{
		static const char *const words[] = {"imp ",  "demon ", "cacodemon ", "shotgun ",
		                                    "E1M1 ", "\n",     "baron ",     "42 "};
		std::vector<uint8_t> out;
		while (out.size() < size)
		{
			// The unsigned product wraps, so one seed gives the same text on every platform. The
			// word is chosen from bit 16 upwards because the low bits of such a generator repeat
			// after a few steps.
			seed = seed * 1103515245 + 12345;
			const char *w = words[(seed >> 16) % 8];
			out.insert(out.end(), w, w + strlen(w));
		}
		// Cuts the last word so that the size is exact.
		out.resize(size);
		return out;
	}

	// ---- a zip builder for exact layouts ----

	struct ZipMember
	{
		std::string Name;
		std::vector<uint8_t> Stored; // the bytes as they lie in the archive
		uint16_t Method = 0;
		uint16_t Flags = 0;
		// Taken over the unpacked bytes, like Size, whatever the method.
		uint32_t CRC = 0;
		uint64_t Size = 0; // uncompressed
		// The local header and the central record each have their own extra field, and the two may
		// differ in length.
		std::vector<uint8_t> LocalExtra;
		std::vector<uint8_t> CentralExtra;
		bool Zip64 = false; // 0xFFFFFFFF in the record, the values in a 24-byte zip64 block
	};

	// The archive together with the offsets of its records, so that a test can damage one chosen
	// field after building.
	struct BuiltZip
	{
		std::vector<uint8_t> Bytes;
		std::vector<size_t> Local;   // local header offsets
		std::vector<size_t> Central; // central record offsets
		size_t Directory = 0;
		size_t End = 0;      // the end record
		size_t Zip64End = 0; // the zip64 end record, when written
	};

	// Writes the members, the central directory and the end records in that order, because each
	// part holds offsets of what came before it. The values of a member are written as given and
	// not checked against its bytes, which lets tests build archives that lie.
	BuiltZip BuildZip(const std::vector<ZipMember> &members, bool zip64end = false,
	                  const std::string &comment = "")
	{
		BuiltZip zip;
		std::vector<uint8_t> &out = zip.Bytes;
		for (const ZipMember &m : members)
		{
			zip.Local.push_back(out.size());
			// The fixed part of a local header is 30 bytes: the name length is at 26, the extra
			// length at 28 and the name itself starts at 30.
			Add32(out, 0x04034B50);
			Add16(out, 20);
			Add16(out, m.Flags);
			Add16(out, m.Method);
			Add32(out, 0); // time and date
			Add32(out, m.CRC);
			// The local header keeps the true 32-bit sizes even when Zip64 is set; the
			// placeholders go into the central record alone.
			Add32(out, uint32_t(m.Stored.size()));
			Add32(out, uint32_t(m.Size));
			Add16(out, uint32_t(m.Name.size()));
			Add16(out, uint32_t(m.LocalExtra.size()));
			out.insert(out.end(), m.Name.begin(), m.Name.end());
			out.insert(out.end(), m.LocalExtra.begin(), m.LocalExtra.end());
			out.insert(out.end(), m.Stored.begin(), m.Stored.end());
		}
		zip.Directory = out.size();
		for (size_t i = 0; i < members.size(); i++)
		{
			const ZipMember &m = members[i];
			std::vector<uint8_t> extra = m.CentralExtra;
			if (m.Zip64)
			{
				// The block has id 1 and three 8-byte values, 24 bytes in all: unpacked size,
				// packed size and local header offset, in this order.
				Add16(extra, 1);
				Add16(extra, 24);
				Add64(extra, m.Size);
				Add64(extra, m.Stored.size());
				Add64(extra, zip.Local[i]);
			}
			// The fixed part of a central record is 46 bytes. The tests patch it by offset: method
			// at 10, CRC at 16, packed size at 20, size at 24, name, extra and comment lengths at
			// 28, 30 and 32, local header offset at 42.
			zip.Central.push_back(out.size());
			Add32(out, 0x02014B50);
			Add16(out, 20);
			Add16(out, 20);
			Add16(out, m.Flags);
			Add16(out, m.Method);
			Add32(out, 0);
			Add32(out, m.CRC);
			Add32(out, m.Zip64 ? 0xFFFFFFFF : uint32_t(m.Stored.size()));
			Add32(out, m.Zip64 ? 0xFFFFFFFF : uint32_t(m.Size));
			Add16(out, uint32_t(m.Name.size()));
			Add16(out, uint32_t(extra.size()));
			Add16(out, 0); // comment
			Add16(out, 0); // disk
			Add16(out, 0); // internal attributes
			Add32(out, 0); // external attributes
			Add32(out, m.Zip64 ? 0xFFFFFFFF : uint32_t(zip.Local[i]));
			out.insert(out.end(), m.Name.begin(), m.Name.end());
			out.insert(out.end(), extra.begin(), extra.end());
		}
		// Has to be taken before the zip64 records are added, as they are not part of the
		// directory.
		const size_t dirsize = out.size() - zip.Directory;
		if (zip64end)
		{
			zip.Zip64End = out.size();
			Add32(out, 0x06064B50);
			// The record's size without its own first 12 bytes: four 16- and 32-bit fields (12
			// bytes) and four 64-bit ones (32) make 44. The two counts lie at 24 and 32, the
			// directory size at 40 and its offset at 48.
			Add64(out, 44);
			Add16(out, 45);
			Add16(out, 45);
			Add32(out, 0);
			Add32(out, 0);
			Add64(out, members.size());
			Add64(out, members.size());
			Add64(out, dirsize);
			Add64(out, zip.Directory);
			Add32(out, 0x07064B50); // locator
			Add32(out, 0);
			// The locator holds the position of the zip64 record. It is 20 bytes long and lies
			// directly before the end record, which is where a reader looks for it.
			Add64(out, zip.Zip64End);
			Add32(out, 1);
		}
		zip.End = out.size();
		// The fixed part is 22 bytes: disk numbers at 4 and 6, entry counts at 8 and 10, directory
		// size at 12, its offset at 16 and the comment length at 20.
		Add32(out, 0x06054B50);
		Add16(out, 0);
		Add16(out, 0);
		// Fields with all bits set send the reader to the zip64 record for the real values.
		Add16(out, zip64end ? 0xFFFF : uint32_t(members.size()));
		Add16(out, zip64end ? 0xFFFF : uint32_t(members.size()));
		Add32(out, zip64end ? 0xFFFFFFFF : uint32_t(dirsize));
		Add32(out, zip64end ? 0xFFFFFFFF : uint32_t(zip.Directory));
		Add16(out, uint32_t(comment.size()));
		out.insert(out.end(), comment.begin(), comment.end());
		return zip;
	}

	ZipMember Stored(const std::string &name, const std::vector<uint8_t> &data)
	{
		ZipMember m;
		m.Name = name;
		m.Stored = data;
		m.CRC = Crc(data);
		m.Size = data.size();
		return m;
	}

	ZipMember Deflated(const std::string &name, const std::vector<uint8_t> &data)
	{
		z_stream z = {};
		// Negative window bits give a raw deflate stream without the zlib header and checksum, the
		// form that zip members use.
		deflateInit2(&z, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
		// deflateBound gives the worst case, so a single call with Z_FINISH can write the whole
		// stream.
		std::vector<uint8_t> packed(deflateBound(&z, uLong(data.size())));
		z.next_in = const_cast<Bytef *>(data.data());
		z.avail_in = uInt(data.size());
		z.next_out = packed.data();
		z.avail_out = uInt(packed.size());
		deflate(&z, Z_FINISH);
		packed.resize(z.total_out);
		deflateEnd(&z);
		// Starts from a stored member so that CRC and size describe the unpacked data, then puts
		// in the packed bytes and the method.
		ZipMember m = Stored(name, data);
		m.Stored = packed;
		m.Method = 8;
		return m;
	}

	ZipMember Xz(const std::string &name, const std::vector<uint8_t> &data)
	{
		// As with deflate, room for the worst case lets one call do the work; `used` then gives
		// the real length.
		std::vector<uint8_t> packed(lzma_stream_buffer_bound(data.size()));
		size_t used = 0;
		lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), packed.data(), &used,
		                        packed.size());
		packed.resize(used);
		ZipMember m = Stored(name, data);
		m.Stored = packed;
		// 95 is the zip method number of xz.
		m.Method = 95;
		return m;
	}

	// Bits go out lowest first, as shrink and implode read them.
	struct BitWriter
	{
		std::vector<uint8_t> Bytes;
		// Eight means that the last byte is full, so the first bit written opens a new one and an
		// unused writer holds no bytes.
		int Used = 8;
		void Put(uint32_t value, int bits)
		{
			for (int i = 0; i < bits; i++)
			{
				if (Used == 8)
				{
					Bytes.push_back(0);
					Used = 0;
				}
				// Fills a byte from bit 0 upwards: Put(5, 3) sends 1, 0, 1 and leaves 0x05.
				Bytes.back() |= uint8_t(((value >> i) & 1) << Used++);
			}
		}
		// A prefix code, its first (most significant) bit first.
		void PutCode(uint32_t code, int bits)
		{
			for (int i = bits; i-- > 0;)
			{
				// Put takes the lowest bit of what it gets, so shifting by i sends the code from
				// the top down: PutCode(6, 3) sends 1, 1, 0, which lies in the byte as 0x03.
				Put(code >> i, 1);
			}
		}
	};

	// Shrinking that never finds a string: every byte a 9-bit literal code.
	ZipMember Shrunk(const std::string &name, const std::vector<uint8_t> &data)
	{
		BitWriter bits;
		for (uint8_t b : data)
		{
			// Codes 0 to 255 stand for the bytes themselves. The code that widens later ones is
			// not sent, so nine bits hold to the end: 3000 bytes become 27000 bits, or 3375 bytes.
			bits.Put(b, 9);
		}
		ZipMember m = Stored(name, data);
		m.Stored = bits.Bytes;
		m.Method = 1;
		return m;
	}

	// Imploding of literals only. Without a literal tree they are raw bytes; with one, a tree of
	// 256 eight-bit codes, where the zip rule gives symbol s the code 255 - s.
	ZipMember Imploded(const std::string &name, const std::vector<uint8_t> &data, uint16_t options)
	{
		BitWriter bits;
		auto describe = [&](int count, int length) // `count` codes of `length` bits, runs of 16
		{
			// A tree starts with its number of description bytes less one. Each of those holds a
			// run length less one in the high half and a code length less one in the low half. 64
			// codes of 6 bits give 3 and four times 0xF5; 256 codes of 8 bits give 15 and sixteen
			// times 0xF7. `count` has to be a multiple of 16.
			bits.Put(count / 16 - 1, 8);
			for (int i = 0; i < count / 16; i++)
			{
				bits.Put(0xF0 | (length - 1), 8);
			}
		};
		// Of the two option bits, 4 announces the literal tree and 2 the larger window of 8K.
		const bool literaltree = (options & 4) != 0;
		// The trees come in a fixed order: literals if present, then lengths, then distances. The
		// last two have to be there although no string reference is written.
		if (literaltree) describe(256, 8);
		describe(64, 6); // lengths
		describe(64, 6); // distances
		for (uint8_t b : data)
		{
			// A 1 bit announces a literal; a 0 would start a reference.
			bits.Put(1, 1);
			if (literaltree)
				bits.PutCode(255 - b, 8);
			else
				bits.Put(b, 8);
		}
		ZipMember m = Stored(name, data);
		m.Stored = bits.Bytes;
		m.Method = 6;
		// The stream does not say which trees it holds. The reader learns it from the flags in the
		// zip headers.
		m.Flags = options;
		return m;
	}

	// ---- opening ----

	std::unique_ptr<FResourceFile> OpenBytes(const std::vector<uint8_t> &bytes, const char *name = "test.zip",
	                                         bool containersonly = true)
	{
		// With containers only, the default, a damaged archive gives null. Without it the same
		// bytes open as one single lump, which several tests check as well.
		return std::unique_ptr<FResourceFile>(OpenFromMemory(name, bytes, containersonly));
	}

	std::unique_ptr<FResourceFile> OpenPath(const std::string &path, const ResourceFilter *filter = nullptr)
	{
		// Opens from disk with containers only. The filter is null unless a test wants the archive
		// treated as a mounted one.
		return std::unique_ptr<FResourceFile>(
		    FResourceFile::OpenResourceFile(path.c_str(), true, filter, RecordMessage));
	}

	std::vector<uint8_t> ReadFileBytes(const std::string &path)
	{
		std::ifstream in(path, std::ios::binary);
		return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
	}

	// The reader's whole length in pieces of `chunk` bytes (decompressing readers throw when
	// asked for more than their length).
	std::vector<uint8_t> ReadReader(FileReader &reader, int64_t chunk)
	{
		std::vector<uint8_t> out;
		std::vector<uint8_t> buffer(static_cast<size_t>(chunk));
		// Asks for no more than what is left, so the last piece may be shorter than `chunk`.
		for (int64_t left = reader.GetLength(); left > 0;)
		{
			const int64_t got = reader.Read(buffer.data(), std::min(chunk, left));
			// A reader that stops early ends the loop, and the short result then fails the
			// comparison in the test.
			if (got <= 0) break;
			out.insert(out.end(), buffer.begin(), buffer.begin() + got);
			left -= got;
		}
		return out;
	}

	std::vector<uint8_t> EntryBytes(FResourceFile *file, uint32_t entry)
	{
		// Goes through Read, which gives the whole entry unpacked at once; ReadReader covers the
		// other way, by readers.
		FileData data = file->Read(entry);
		return std::vector<uint8_t>(data.bytes(), data.bytes() + data.size());
	}

	std::vector<std::string> EntryNames(FResourceFile *file)
	{
		std::vector<std::string> names;
		for (uint32_t i = 0; i < file->EntryCount; i++)
		{
			names.push_back(file->Entries[i].FileName);
		}
		return names;
	}

	bool HaveTool(const char *name)
	{
		// Asks the shell whether it can find the program, without running it.
		return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
	}

	// Runs a Python script with the folder as its argument; false when Python is missing or fails.
	bool RunScript(const TempDir &dir, const std::string &script)
	{
		const std::string path = dir.File("make.py", Bytes(script));
		const std::string command = "python3 '" + path + "' '" + dir.Path.string() + "' >/dev/null 2>&1";
		// The script's output is dropped, so all that a failure leaves behind is the exit status.
		return std::system(command.c_str()) == 0;
	}

	class ZipFileTest : public ::testing::Test
	{
	protected:
		// The message list is shared by all tests. Tests that open several archives in a loop
		// clear it again on each round.
		void SetUp() override { Messages().clear(); }
	};
} // namespace

//==========================================================================
// Members of every method
//==========================================================================

TEST_F(ZipFileTest, PythonMembersOfEveryMethodReadBackIdentical)
{
	TARVEX_REQUIRE(HaveTool("python3"), "python3 is not installed");
	TempDir dir;
	// The fixed seed gives the same data on each run. Next to the archive the script saves each
	// member as orig_ plus its name in lower case with '/' turned into '_', so that the test can
	// compare with the bytes before packing.
	ASSERT_TRUE(RunScript(dir, R"(
import os, random, sys, zipfile
out = sys.argv[1]
rnd = random.Random(7)
words = [b'imp ', b'zombieman ', b'E2M8 ', b'\n', b'rocket ', b'\x00\x01\xfe']
text = b''.join(rnd.choice(words) for _ in range(60000))
noise = bytes(rnd.getrandbits(8) for _ in range(50000))
members = [('Stored.TXT', text, zipfile.ZIP_STORED), ('sub/Deflated.txt', text, zipfile.ZIP_DEFLATED),
           ('bzip2.dat', text + noise, zipfile.ZIP_BZIP2), ('lzma.dat', noise + text, zipfile.ZIP_LZMA),
           ('empty.txt', b'', zipfile.ZIP_DEFLATED)]
with zipfile.ZipFile(os.path.join(out, 'methods.zip'), 'w') as z:
    z.writestr(zipfile.ZipInfo('Folder/'), b'')
    for name, data, method in members:
        z.writestr(name, data, compress_type=method)
        with open(os.path.join(out, 'orig_' + name.replace('/', '_').lower()), 'wb') as f:
            f.write(data)
)"));
	auto zip = OpenPath((dir.Path / "methods.zip").string());
	ASSERT_NE(zip, nullptr);
	// The folder record was dropped without a message.
	EXPECT_TRUE(Messages().empty());
	// The folder record is left out; the table is sorted by name.
	EXPECT_EQ(EntryNames(zip.get()), (std::vector<std::string>{"bzip2.dat", "empty.txt", "lzma.dat",
	                                                           "stored.txt", "sub/deflated.txt"}));

	const struct
	{
		const char *Name;
		int Method;
	} cases[] = {
	    {"stored.txt", 0}, {"sub/deflated.txt", 8}, {"bzip2.dat", 12}, {"lzma.dat", 14}, {"empty.txt", 8}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.Name);
		std::string origname = std::string("orig_") + c.Name;
		// For example "sub/deflated.txt" is found again as "orig_sub_deflated.txt".
		std::replace(origname.begin(), origname.end(), '/', '_');
		const std::vector<uint8_t> original = ReadFileBytes((dir.Path / origname).string());
		// The table is sorted, so a member's index does not follow from the order in which it was
		// written.
		const int index = zip->FindEntry(c.Name);
		ASSERT_GE(index, 0);
		const FResourceEntry &e = zip->Entries[index];
		EXPECT_EQ(e.Method, c.Method);
		EXPECT_EQ(e.Length, int64_t(original.size()));
		EXPECT_EQ(e.CRC32, Crc(original));
		EXPECT_EQ(e.ResourceID, 0);
		// The flag follows the method and not the size: empty.txt is deflated and has it too.
		EXPECT_EQ(bool(e.Flags & EntryFlagCompressed), c.Method != 0);

		EXPECT_EQ(EntryBytes(zip.get(), index), original);
		// Each kind of reader is tried with and without buffering, six readers for a member.
		for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
		{
			for (int flags : {0, int(ReaderFlagBuffered)})
			{
				SCOPED_TRACE(testing::Message() << "kind " << kind << " flags " << flags);
				FileReader reader = zip->GetEntryReader(index, kind, flags);
				ASSERT_TRUE(reader.isOpen());
				// An odd piece size makes the reads cross the decoder's internal buffers at
				// changing places.
				EXPECT_EQ(ReadReader(reader, 997), original);
			}
		}
	}
}

TEST_F(ZipFileTest, XzShrinkAndImplodeMembersReadBackIdentical)
{
	const std::vector<uint8_t> text = Text(20000, 3);
	const std::vector<uint8_t> small = Text(3000, 9);
	// The names begin with a to d, so the sorted table keeps this order and the arrays below can
	// be matched by index.
	const BuiltZip zip = BuildZip({Xz("a.xz.txt", text), Shrunk("b.shrunk.txt", small),
	                               Imploded("c.4k.two.txt", small, 0), Imploded("d.8k.three.txt", small, 6)});

	EXPECT_TRUE(HaveTool("unzip") || !RunningUnderCI())
	    << "unzip is not installed (under CI the install script provides it)";
	if (HaveTool("unzip"))
	{
		// Info-ZIP agrees that the hand-made shrink and implode streams are what they claim.
		TempDir dir;
		// Holds the shrunk and imploded members alone; the xz member is left to the library's own
		// check.
		const BuiltZip classic =
		    BuildZip({Shrunk("b.txt", small), Imploded("c.txt", small, 0), Imploded("d.txt", small, 6)});
		const std::string path = dir.File("classic.zip", classic.Bytes);
		EXPECT_EQ(std::system(("unzip -tqq '" + path + "' >/dev/null 2>&1").c_str()), 0);
	}

	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 4u);
	// An imploded member gets 1000 plus its option bits as its method, so 0 and 6 become 1000 and
	// 1006. The decoder needs these bits, and an entry has no other place for them.
	const int methods[] = {95, 1, 1000, 1006};
	const std::vector<uint8_t> *originals[] = {&text, &small, &small, &small};
	for (uint32_t i = 0; i < 4; i++)
	{
		SCOPED_TRACE(file->Entries[i].FileName);
		EXPECT_EQ(file->Entries[i].Method, methods[i]);
		EXPECT_EQ(EntryBytes(file.get(), i), *originals[i]);
		FileReader cached = file->GetEntryReader(i, ReaderCached);
		EXPECT_EQ(ReadReader(cached, 4096), *originals[i]);
	}
}

TEST_F(ZipFileTest, ImplodeOptionBitsChooseTheMethod)
{
	const std::vector<uint8_t> data = Text(100, 1);
	// The four combinations of window bit 2 and literal tree bit 4.
	for (uint16_t options : {0, 2, 4, 6})
	{
		SCOPED_TRACE(options);
		const BuiltZip zip = BuildZip({Imploded("x.txt", data, options)});
		auto file = OpenBytes(zip.Bytes);
		ASSERT_NE(file, nullptr);
		ASSERT_EQ(file->EntryCount, 1u);
		EXPECT_EQ(file->Entries[0].Method, 1000 + options);
		EXPECT_EQ(EntryBytes(file.get(), 0), data);
	}
}

//==========================================================================
// Members left out
//==========================================================================

TEST_F(ZipFileTest, FoldersUnsupportedAndEncryptedMembersAreLeftOut)
{
	// A name that ends in '/' is a folder.
	ZipMember folder = Stored("a/", {});
	ZipMember method9 = Stored("c.bin", Bytes("enhanced deflate"));
	// The bytes are not a real stream of that method, which does not matter because the member is
	// refused from its directory record.
	method9.Method = 9;
	ZipMember encrypted = Stored("d.txt", Bytes("secret"));
	// Bit 0 of the flags marks an encrypted member.
	encrypted.Flags = 1;
	ZipMember unnamed = Stored("", Bytes("nameless"));
	const BuiltZip zip = BuildZip({folder, Stored("a/b.txt", Bytes("inside")), method9, encrypted, unnamed});

	auto file = OpenBytes(zip.Bytes, "mixed.pk3");
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(EntryNames(file.get()), std::vector<std::string>{"a/b.txt"});
	EXPECT_EQ(EntryText(file.get(), 0), "inside");
	// Two messages for four members left out: the folder and the nameless one go without a word.
	ASSERT_EQ(Messages().size(), 2u);
	EXPECT_EQ(CountMessages("mixed.pk3: 'c.bin' uses an unsupported compression algorithm (#9).\n", 1), 1);
	EXPECT_EQ(CountMessages("mixed.pk3: 'd.txt' is encrypted. Encryption is not supported.\n", 1), 1);
}

TEST_F(ZipFileTest, InfoZipEncryptedMemberIsRefusedAndTheOthersStay)
{
	TARVEX_REQUIRE(HaveTool("zip"), "zip is not installed");
	TempDir dir;
	dir.File("in/secret.txt", Bytes("the password is not password"));
	dir.File("in/plain.txt", Bytes("nothing to hide"));
	const std::string zippath = (dir.Path / "enc.zip").string();
	const std::string in = (dir.Path / "in").string();
	// Two runs on one archive: the first encrypts its member, the second adds another in the
	// clear. This gives both kinds in one file.
	ASSERT_EQ(std::system(("cd '" + in + "' && zip -q -P hunter2 '" + zippath + "' secret.txt && zip -q '" +
	                       zippath + "' plain.txt")
	                          .c_str()),
	          0);

	auto zip = OpenPath(zippath);
	ASSERT_NE(zip, nullptr);
	EXPECT_EQ(EntryNames(zip.get()), std::vector<std::string>{"plain.txt"});
	EXPECT_EQ(EntryText(zip.get(), 0), "nothing to hide");
	EXPECT_EQ(CountMessages(zippath + ": 'secret.txt' is encrypted. Encryption is not supported.\n", 1), 1);
}

TEST_F(ZipFileTest, OversizedZip64MemberIsLeftOut)
{
	ZipMember huge = Stored("huge.bin", Bytes("pretends to be 3 GiB"));
	// The block is written by hand because the member's Zip64 switch would put the true size in
	// it. The record's 32-bit fields keep their small values, so the refusal shows that the size
	// in the block is the one that counts.
	Add16(huge.CentralExtra, 1);
	Add16(huge.CentralExtra, 24);
	// 3 << 30 is 3221225472, more than a signed 32-bit number can hold (2147483647).
	Add64(huge.CentralExtra, uint64_t(3) << 30);
	Add64(huge.CentralExtra, huge.Stored.size());
	Add64(huge.CentralExtra, 0); // patched below
	BuiltZip zip = BuildZip({Stored("zfirst.txt", Bytes("first")), huge, Stored("alast.txt", Bytes("last"))});
	// The offset is known only after building. It lies behind the 46 fixed bytes, the 8 of the
	// name, the 4 of the block's header and the two 8-byte sizes.
	Set64(zip.Bytes, zip.Central[1] + 46 + 8 + 4 + 16, zip.Local[1]);

	auto file = OpenBytes(zip.Bytes, "big.zip");
	ASSERT_NE(file, nullptr);
	// The members before and after the refused one stay readable. They were written in the
	// opposite order, so the sorting shows as well.
	EXPECT_EQ(EntryNames(file.get()), (std::vector<std::string>{"alast.txt", "zfirst.txt"}));
	EXPECT_EQ(EntryText(file.get(), 0), "last");
	EXPECT_EQ(EntryText(file.get(), 1), "first");
	ASSERT_EQ(Messages().size(), 1u);
	EXPECT_EQ(CountMessages("big.zip: 'huge.bin' is too large.\n", 2), 1);
}

//==========================================================================
// The end record
//==========================================================================

TEST_F(ZipFileTest, EndRecordIsFoundBehindAComment)
{
	// A comment may have up to 65535 bytes. With 65000 the end record starts 65022 bytes before
	// the end of the file, so a search of a short tail would miss it.
	for (size_t length : {size_t(1000), size_t(65000)})
	{
		SCOPED_TRACE(length);
		const BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha"))}, false, std::string(length, 'c'));
		auto file = OpenBytes(zip.Bytes);
		ASSERT_NE(file, nullptr);
		ASSERT_EQ(file->EntryCount, 1u);
		EXPECT_EQ(EntryText(file.get(), 0), "alpha");
	}
}

TEST_F(ZipFileTest, LastEndSignatureInTheTailIsTheOneUsed)
{
	// A copy of an end record inside the comment, claiming a second disk: the copy is nearer
	// the end, so it is the one read.
	std::string comment = "note: ";
	// 6 + 16 bytes make a complete 22-byte end record, with the disk number set to 1 right after
	// the signature. The explicit length 6 keeps the zero byte that would otherwise end the
	// literal.
	comment += std::string("PK\x05\x06\x01\x00", 6) + std::string(16, '\0');
	const BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha"))}, false, comment);
	EXPECT_EQ(OpenBytes(zip.Bytes, "c.zip"), nullptr);
	EXPECT_EQ(CountMessages("c.zip: Multipart Zip files are not supported.\n", 1), 1);
}

TEST_F(ZipFileTest, MissingEndRecordIsCorruptAndFallsBackToASingleLump)
{
	BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha"))});
	// Drops the end record and leaves members and directory whole.
	zip.Bytes.resize(zip.End);
	EXPECT_EQ(OpenBytes(zip.Bytes, "cut.zip"), nullptr);
	EXPECT_EQ(CountMessages("cut.zip: ZIP file corrupt!\n", 1), 1);

	// The same bytes without containers only: the archive becomes one entry named after the file.
	auto lump = OpenBytes(zip.Bytes, "cut.zip", false);
	ASSERT_NE(lump, nullptr);
	ASSERT_EQ(lump->EntryCount, 1u);
	EXPECT_STREQ(lump->Entries[0].FileName, "cut.zip");
}

TEST_F(ZipFileTest, MultiDiskArchivesAreRefused)
{
	const size_t fields[] = {4, 6, 8}; // this disk, directory disk, entries on this disk
	for (size_t field : fields)
	{
		SCOPED_TRACE(field);
		Messages().clear();
		// Two members are needed for the last field: one entry on this disk against two in total
		// means that the rest lies elsewhere.
		BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha")), Stored("b.txt", Bytes("beta"))});
		Set16(zip.Bytes, zip.End + field, 1);
		EXPECT_EQ(OpenBytes(zip.Bytes, "m.zip"), nullptr);
		EXPECT_EQ(CountMessages("m.zip: Multipart Zip files are not supported.\n", 1), 1);
	}
}

//==========================================================================
// zip64
//==========================================================================

TEST_F(ZipFileTest, Zip64RecordsGiveCountSizeAndOffset)
{
	ZipMember a = Stored("a.txt", Bytes("sixty-four bits"));
	ZipMember b = Deflated("b.txt", Text(5000, 5));
	// Sizes and offsets in both central records are placeholders, and the second argument of
	// BuildZip does the same for the end record. The archive can be read only through its zip64
	// values.
	a.Zip64 = b.Zip64 = true;
	const BuiltZip zip = BuildZip({a, b}, true);
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_EQ(EntryText(file.get(), 0), "sixty-four bits");
	// The true value comes from the zip64 block, where the record itself says 0xFFFFFFFF.
	EXPECT_EQ(file->Entries[1].CompressedSize, int64_t(b.Stored.size()));
	EXPECT_EQ(EntryBytes(file.get(), 1), Text(5000, 5));
	EXPECT_TRUE(Messages().empty());
}

TEST_F(ZipFileTest, InfoZipForcedZip64ArchiveOpens)
{
	// zip -fz writes short zip64 blocks holding only the values that do not fit.
	TARVEX_REQUIRE(HaveTool("zip"), "zip is not installed");
	TempDir dir;
	const std::vector<uint8_t> text = Text(30000, 11);
	dir.File("in/one.txt", text);
	dir.File("in/two.txt", Bytes("two"));
	const std::string zippath = (dir.Path / "z64.zip").string();
	ASSERT_EQ(std::system(
	              ("cd '" + (dir.Path / "in").string() + "' && zip -q -fz '" + zippath + "' one.txt two.txt")
	                  .c_str()),
	          0);
	auto zip = OpenPath(zippath);
	ASSERT_NE(zip, nullptr);
	ASSERT_EQ(zip->EntryCount, 2u);
	EXPECT_EQ(zip->Entries[0].Length, int64_t(text.size()));
	// The names are already in order, so entry 0 is one.txt.
	EXPECT_EQ(EntryBytes(zip.get(), 0), text);
	EXPECT_EQ(EntryText(zip.get(), 1), "two");
	EXPECT_TRUE(Messages().empty());
}

TEST_F(ZipFileTest, Zip64SignatureInsideMemberDataIsNotTheDirectory)
{
	// A zip64 archive stored inside an ordinary one: its end records lie in the outer tail.
	ZipMember inner = Stored("inner.txt", Bytes("nested"));
	// The inner archive has zip64 values in its record and its end. The outer one has none, so the
	// reader must not take the inner locator for its own.
	inner.Zip64 = true;
	const BuiltZip nested = BuildZip({inner}, true);
	const BuiltZip outer =
	    BuildZip({Stored("nested.zip", nested.Bytes), Stored("outer.txt", Bytes("outside"))});

	auto file = OpenBytes(outer.Bytes);
	ASSERT_NE(file, nullptr);
	EXPECT_EQ(EntryNames(file.get()), (std::vector<std::string>{"nested.zip", "outer.txt"}));
	EXPECT_EQ(EntryBytes(file.get(), 0), nested.Bytes);

	// And the nested one opens from its member.
	FileReader reader = file->GetEntryReader(0, ReaderCached);
	// The cached reader stands in for a file, so the inner archive's offsets count from the start
	// of the member and not of the outer archive.
	std::unique_ptr<FResourceFile> inside(
	    FResourceFile::OpenResourceFileFromReader("nested.zip", reader, true, nullptr, RecordMessage));
	ASSERT_NE(inside, nullptr);
	ASSERT_EQ(inside->EntryCount, 1u);
	EXPECT_EQ(EntryText(inside.get(), 0), "nested");
}

//==========================================================================
// Lying directories
//==========================================================================

TEST_F(ZipFileTest, LyingDirectoriesFailTheOpen)
{
	// One way to damage a sound archive: Apply changes the bytes after building, and Message is
	// the complete text expected for it.
	struct Lie
	{
		const char *What;
		bool Zip64;
		std::function<void(BuiltZip &)> Apply;
		const char *Message;
	};
	const char *corrupted = "lie.zip: Central directory corrupted.\n";
	const char *corrupt = "lie.zip: ZIP file corrupt!\n";
	const Lie lies[] = {
	    {"directory offset past the end", false, [](BuiltZip &z) { Set32(z.Bytes, z.End + 16, 0x7FFFFF00); },
	     corrupted},
	    {"directory size past the end", false, [](BuiltZip &z) { Set32(z.Bytes, z.End + 12, 0xFFFFFF00); },
	     corrupted},
	    {"more records than the directory holds", false,
	     [](BuiltZip &z)
	     {
		     // Both counts are changed alike. If they differed, the archive would be refused as
		     // one of several disks before the count was compared with the directory.
		     Set16(z.Bytes, z.End + 8, 0xFFFF);
		     Set16(z.Bytes, z.End + 10, 0xFFFF);
	     },
	     corrupted},
	    {"name running past the directory", false,
	     [](BuiltZip &z) { Set16(z.Bytes, z.Central[1] + 28, 60000); }, corrupted},
	    {"extra field running past the directory", false,
	     [](BuiltZip &z) { Set16(z.Bytes, z.Central[0] + 30, 5000); }, corrupted},
	    {"comment running past the directory", false,
	     [](BuiltZip &z) { Set16(z.Bytes, z.Central[1] + 32, 300); }, corrupted},
	    {"local header past the end", false,
	     [](BuiltZip &z) { Set32(z.Bytes, z.Central[1] + 42, 0x7FFFFFF0); }, corrupted},
	    {"compressed size past the end", false,
	     [](BuiltZip &z) { Set32(z.Bytes, z.Central[1] + 20, 0x10000000); }, corrupted},
	    {"stored sizes that disagree", false,
	     [](BuiltZip &z) { Set32(z.Bytes, z.Central[0] + 24, 100000000); }, corrupted},
	    {"more than deflate can make of its bytes", false,
	     [](BuiltZip &z) { Set32(z.Bytes, z.Central[1] + 24, 0x7FFFFFFF); }, corrupted},
	    {"compressed member without stored bytes", false,
	     [](BuiltZip &z)
	     {
		     // Method 12 with a packed size of zero, while the record still claims unpacked data.
		     Set16(z.Bytes, z.Central[1] + 10, 12);
		     Set32(z.Bytes, z.Central[1] + 20, 0);
	     },
	     corrupted},
	    {"zip64 entry count", true,
	     [](BuiltZip &z)
	     {
		     // Offsets 24 and 32 are the entry counts for this disk and in total; they are kept
		     // equal here as well.
		     Set64(z.Bytes, z.Zip64End + 24, 0xFFFFFFF0);
		     Set64(z.Bytes, z.Zip64End + 32, 0xFFFFFFF0);
	     },
	     corrupted},
	    {"zip64 entry count beyond 32 bits", true,
	     [](BuiltZip &z)
	     {
		     // Cut down to 32 bits, this count would be 2, the true number of members, and the lie
		     // would pass.
		     Set64(z.Bytes, z.Zip64End + 24, (uint64_t(1) << 32) + 2);
		     Set64(z.Bytes, z.Zip64End + 32, (uint64_t(1) << 32) + 2);
	     },
	     corrupted},
	    {"zip64 directory size", true,
	     [](BuiltZip &z) { Set64(z.Bytes, z.Zip64End + 40, uint64_t(1) << 62); }, corrupted},
	    {"zip64 directory offset", true, [](BuiltZip &z) { Set64(z.Bytes, z.Zip64End + 48, ~uint64_t(0)); },
	     corrupted},
	    {"zip64 block local header offset", true,
	     [](BuiltZip &z) { Set64(z.Bytes, z.Central[1] + 46 + 5 + 4 + 16, uint64_t(1) << 40); }, corrupted},
	    {"zip64 block compressed size", true,
	     [](BuiltZip &z) { Set64(z.Bytes, z.Central[1] + 46 + 5 + 4 + 8, 0x7FFFFFFF); }, corrupted},
	    {"zip64 record cut off by the end of the file", true,
	     [](BuiltZip &z)
	     {
		     // Only the signature of the zip64 record remains, right before its locator.
		     const std::vector<uint8_t> tail(z.Bytes.begin() + z.End - 20, z.Bytes.end());
		     // The tail, 20 bytes of locator and 22 of end record, was copied before this drops
		     // it. The locator still points at Zip64End, where 4 + 42 = 46 bytes are left for a
		     // record of 56.
		     z.Bytes.resize(z.Zip64End + 4);
		     z.Bytes.insert(z.Bytes.end(), tail.begin(), tail.end());
	     },
	     corrupt},
	};
	for (const Lie &lie : lies)
	{
		SCOPED_TRACE(lie.What);
		Messages().clear();
		// Both names have five characters, which the patches on zip64 blocks count on (46 + 5 +
		// 4). The second member is deflated because some of the lies concern packed data.
		ZipMember a = Stored("a.txt", Bytes("alpha"));
		ZipMember b = Deflated("b.txt", Text(4000, 2));
		a.Zip64 = b.Zip64 = lie.Zip64;
		BuiltZip zip = BuildZip({a, b}, lie.Zip64);
		lie.Apply(zip);
		EXPECT_EQ(OpenBytes(zip.Bytes, "lie.zip"), nullptr);
		// One message and no more: the open stops at the first lie it finds.
		ASSERT_EQ(Messages().size(), 1u);
		EXPECT_EQ(Messages()[0].Text, lie.Message);
		EXPECT_EQ(Messages()[0].Level, 1);
		// Without "containers only" the file is still usable, as a single lump.
		auto lump = OpenBytes(zip.Bytes, "lie.zip", false);
		ASSERT_NE(lump, nullptr);
		EXPECT_EQ(lump->EntryCount, 1u);
	}
}

TEST_F(ZipFileTest, TruncatedArchiveIsCorrupt)
{
	// Cut inside the central directory but keep an end record: the directory it names runs
	// past the end of what is left.
	const BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha")), Deflated("b.txt", Text(4000, 2))});
	// Keeps ten bytes of the second central record. The end record put back behind it still gives
	// the old directory size.
	std::vector<uint8_t> cut(zip.Bytes.begin(), zip.Bytes.begin() + zip.Central[1] + 10);
	cut.insert(cut.end(), zip.Bytes.begin() + zip.End, zip.Bytes.end());
	EXPECT_EQ(OpenBytes(cut, "lie.zip"), nullptr);
	EXPECT_EQ(CountMessages("lie.zip: Central directory corrupted.\n", 1), 1);
}

TEST_F(ZipFileTest, MembersOverlappingAnotherMembersDataAreIgnored)
{
	// Eight names for one stream: the few-hundred-byte archive that expands to gigabytes.
	std::vector<ZipMember> members;
	// Eight names, a.wad to h.wad. They are built with data of their own and then sent to the
	// first member's header below.
	for (char c = 'a'; c < 'i'; c++)
	{
		members.push_back(Stored(std::string(1, c) + ".wad", Bytes("PWAD....")));
	}
	members.push_back(Stored("z.txt", Bytes("own data")));
	BuiltZip zip = BuildZip(members);
	for (size_t i = 1; i < 8; i++)
	{
		Set32(zip.Bytes, zip.Central[i] + 42, uint32_t(zip.Local[0]));
	}
	// One more that starts inside the first member's data.
	Set32(zip.Bytes, zip.Central[7] + 42, uint32_t(zip.Local[0] + 31));
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	std::vector<std::string> names;
	for (uint32_t i = 0; i < file->EntryCount; i++)
	{
		// An ignored member keeps its place in the table but loses its name, so the entries have
		// to be filtered here.
		if (*file->Entries[i].FileName) names.push_back(file->Entries[i].FileName);
	}
	// The first member to claim the bytes keeps them, and z.txt with data of its own is not
	// touched.
	EXPECT_EQ(names, (std::vector<std::string>{"a.wad", "z.txt"}));
	EXPECT_EQ(CountMessages("test.zip: 'b.wad' overlaps the data of another member and is ignored.\n", 2), 1);
	EXPECT_EQ(CountMessages("test.zip: 'h.wad' overlaps the data of another member and is ignored.\n", 2), 1);
}

TEST_F(ZipFileTest, LocalHeaderMustBeTheOneTheDirectoryNames)
{
	struct Case
	{
		const char *What;
		size_t Offset; // from the second member's local header
		uint8_t Value;
	};
	// Each case changes one byte of the second local header: the third byte of the signature, the
	// name length from 5 to 4, and the first letter of the name from 'b' to 'x'.
	const Case cases[] = {
	    {"signature", 2, 9},
	    {"name length", 26, 4},
	    {"name", 30, 'x'},
	};
	for (const Case &c : cases)
	{
		SCOPED_TRACE(c.What);
		Messages().clear();
		BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha")), Stored("b.txt", Bytes("bravo"))});
		zip.Bytes[zip.Local[1] + c.Offset] = c.Value;
		auto file = OpenBytes(zip.Bytes);
		// The open still succeeds, as local headers are not read until a member is used.
		ASSERT_NE(file, nullptr);
		EXPECT_EQ(EntryText(file.get(), 0), "alpha");
		// -1 stands for Read; the other two are kinds of readers. All of them have to resolve the
		// local header first.
		for (int kind : {-1, int(ReaderShared), int(ReaderCached)})
		{
			try
			{
				if (kind < 0)
					file->Read(1);
				else
					file->GetEntryReader(1, kind, 0);
				// Reached only when the call above did not throw.
				ADD_FAILURE() << "no error";
			}
			catch (const FileSystemException &error)
			{
				EXPECT_STREQ(error.what(), "the local header does not match the central directory");
			}
		}
		// GetRawData does not throw for the same member: it answers with a null buffer.
		EXPECT_TRUE(file->GetRawData(1).Buffer == nullptr);
	}
}

TEST_F(ZipFileTest, DataThatDoNotMatchTheirCrcAreAnError)
{
	BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha")), Deflated("b.txt", Text(4000, 3))});
	// Stored bytes changed in place, and a deflated member whose directory CRC is wrong.
	zip.Bytes[zip.Local[0] + 30 + 5] = 'A';
	// Offset 16 of the central record is the CRC. The stream itself still unpacks without error,
	// so the checksum is the one thing that can give it away.
	Set32(zip.Bytes, zip.Central[1] + 16, 0x12345678);
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	for (uint32_t i = 0; i < 2; i++)
	{
		// The bytes are checked once the whole member has been read, which both Read and a cached
		// reader do.
		EXPECT_THROW(file->Read(i), FileSystemException);
		EXPECT_THROW(file->GetEntryReader(i, ReaderCached), FileSystemException);
	}
}

TEST_F(ZipFileTest, LyingLocalHeaderGivesAnEmptyMember)
{
	// The central directory is sound, the local header's lengths push the data past the end.
	BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha")), Deflated("b.txt", Text(4000, 2))});
	// Offset 28 is the length of the local extra field. The data would start at 30 + 5 + 65000
	// bytes behind the header, past the end of the archive. Signature and name still match, so
	// this is not the mismatch error.
	Set16(zip.Bytes, zip.Local[1] + 28, 65000);
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 2u);
	EXPECT_EQ(EntryText(file.get(), 0), "alpha");
	// The member is treated as having no data: an empty read, closed readers and an empty raw
	// buffer instead of an exception.
	EXPECT_TRUE(file->Read(1).empty());
	for (int kind : {ReaderShared, ReaderIndependent, ReaderCached})
	{
		EXPECT_FALSE(file->GetEntryReader(1, kind).isOpen());
	}
	FCompressedBuffer raw = file->GetRawData(1);
	EXPECT_EQ(raw.Buffer, nullptr);
	EXPECT_EQ(raw.Size, 0u);
	EXPECT_EQ(raw.CompressedSize, 0u);
}

//==========================================================================
// Local headers, raw data, hash
//==========================================================================

TEST_F(ZipFileTest, LocalHeaderIsReadOnFirstUse)
{
	ZipMember m = Stored("data.bin", Bytes("payload after a long local extra field"));
	// The extra field is in the local header alone, so the data's position cannot be worked out
	// from the central directory.
	m.LocalExtra.assign(20, 0xEE);
	const BuiltZip zip = BuildZip({Stored("first.txt", Bytes("1")), m});
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	const int index = file->FindEntry("data.bin");
	ASSERT_GE(index, 0);
	// A reference, so the checks below see the entry change when it is first used.
	const FResourceEntry &e = file->Entries[index];
	EXPECT_EQ(e.Flags, EntryFlagFullPath | EntryFlagNeedsPosition);
	// Until then Position is the offset of the local header and not of the data; the flag tells
	// the two apart.
	EXPECT_EQ(e.Position, int64_t(zip.Local[1]));

	EXPECT_EQ(EntryText(file.get(), index), "payload after a long local extra field");
	EXPECT_EQ(e.Flags, EntryFlagFullPath);
	// 30 bytes of fixed header and 20 of extra field make the 50, and the name comes on top.
	EXPECT_EQ(e.Position, int64_t(zip.Local[1] + 50 + m.Name.size()));
	// Resolving again changes nothing.
	file->SetEntryAddress(index);
	EXPECT_EQ(e.Position, int64_t(zip.Local[1] + 50 + m.Name.size()));
	// The other member's header has not been read.
	EXPECT_TRUE(file->Entries[file->FindEntry("first.txt")].Flags & EntryFlagNeedsPosition);
}

TEST_F(ZipFileTest, RawDataOfADeflatedMemberIsTheStoredStream)
{
	const std::vector<uint8_t> text = Text(8000, 4);
	const ZipMember m = Deflated("d.txt", text);
	const BuiltZip zip = BuildZip({m, Stored("empty.txt", {})});
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);

	FCompressedBuffer raw = file->GetRawData(file->FindEntry("d.txt"));
	// The buffer belongs to the caller and was made with new[], so the array form of unique_ptr
	// takes it over.
	std::unique_ptr<char[]> owner(raw.Buffer);
	EXPECT_EQ(raw.Method, 8);
	EXPECT_EQ(raw.CRC32, Crc(text));
	EXPECT_EQ(raw.Size, text.size());
	// An assertion, because the next line reads that many bytes from the buffer.
	ASSERT_EQ(raw.CompressedSize, m.Stored.size());
	EXPECT_EQ(std::vector<uint8_t>(raw.Buffer, raw.Buffer + raw.CompressedSize), m.Stored);
	EXPECT_EQ(raw.FileName, nullptr);
	std::vector<uint8_t> unpacked(text.size());
	// The raw buffer holds all that is needed to unpack it later, given room for raw.Size bytes.
	EXPECT_TRUE(DecompressBuffer(raw, unpacked.data()));
	EXPECT_EQ(unpacked, text);

	// With no bytes to hand out there is no buffer either, so the caller has nothing to release.
	// An index outside the table gives the same answer.
	FCompressedBuffer none = file->GetRawData(file->FindEntry("empty.txt"));
	EXPECT_EQ(none.Buffer, nullptr);
	EXPECT_EQ(none.Size, 0u);
	EXPECT_EQ(none.Method, 0);
	FCompressedBuffer outside = file->GetRawData(99);
	EXPECT_EQ(outside.Buffer, nullptr);
	EXPECT_EQ(outside.Size, 0u);
}

TEST_F(ZipFileTest, HashNamesLengthAndCountAndNamesAreNormalised)
{
	const BuiltZip zip = BuildZip({Stored("Maps/MAP01.WAD", Bytes("x")), Stored("b.txt", Bytes("yy"))});
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	char prefix[16];
	// The archive's length in eight hex digits and the member count in four, each followed by a
	// dash: 14 characters, to which the terminator fits easily.
	snprintf(prefix, sizeof(prefix), "%08X-0002-", unsigned(zip.Bytes.size()));
	EXPECT_EQ(std::string(file->Hash).substr(0, 14), prefix);
	EXPECT_EQ(strlen(file->Hash), 46u);
	// Names are lowered before they are sorted, which puts "b.txt" ahead of "maps/map01.wad".
	EXPECT_EQ(EntryNames(file.get()), (std::vector<std::string>{"b.txt", "maps/map01.wad"}));
	// The archive was opened without a filter and the WAD lies in a folder, so it is not marked as
	// embedded.
	EXPECT_EQ(file->Entries[1].Flags & EntryFlagEmbedded, 0);
}

TEST_F(ZipFileTest, OutOfRangeIndexesGiveNothing)
{
	const BuiltZip zip = BuildZip({Stored("a.txt", Bytes("alpha"))});
	auto file = OpenBytes(zip.Bytes);
	ASSERT_NE(file, nullptr);
	// The first index behind the table, where a check that is off by one would fail.
	EXPECT_FALSE(file->GetEntryReader(1).isOpen());
	EXPECT_TRUE(file->Read(1).empty());
	file->SetEntryAddress(1); // must not touch memory
}

//==========================================================================
// Threads and real data
//==========================================================================

TEST_F(ZipFileTest, MembersReadFromSeveralThreads)
{
	std::vector<ZipMember> members;
	std::vector<std::vector<uint8_t>> originals;
	for (int i = 0; i < 200; i++)
	{
		// Sizes run from 300 to 300 + 50 * 199 = 10250 bytes, and the index as seed makes the
		// texts differ, so a mix-up between members shows.
		originals.push_back(Text(300 + 50 * i, i));
		char name[32];
		// Three digits with leading zeros keep the sorted order equal to the order of building, so
		// entry i can be compared with originals[i].
		snprintf(name, sizeof(name), "m%03d.txt", i);
		// Stored and deflated members take turns, so both ways of reading run side by side.
		members.push_back(i % 2 ? Deflated(name, originals.back()) : Stored(name, originals.back()));
	}
	TempDir dir;
	const std::string path = dir.File("threads.zip", BuildZip(members).Bytes);
	auto file = OpenPath(path);
	ASSERT_NE(file, nullptr);
	ASSERT_EQ(file->EntryCount, 200u);

	// The threads start together and read the members in the same order, so that first uses,
	// which resolve the local headers, collide.
	std::atomic<int> failures{0};
	std::atomic<bool> go{false};
	std::vector<std::thread> threads;
	for (int t = 0; t < 8; t++)
	{
		threads.emplace_back(
		    [&, t]
		    {
			    while (!go.load())
			    {
				    std::this_thread::yield();
			    }
			    for (int round = 0; round < 3; round++)
			    {
				    for (uint32_t i = 0; i < file->EntryCount; i++)
				    {
					    // The threads only count failures; the result is checked once they have
					    // all been joined.
					    if (EntryBytes(file.get(), i) != originals[i]) failures++;
					    // Thread number and round choose the reader kind, so at any one time
					    // different kinds are likely to be in use on the same archive, and each
					    // thread goes through three of them.
					    FileReader reader = file->GetEntryReader(i, (t + round) % 3);
					    if (!reader.isOpen() || ReadReader(reader, 777) != originals[i]) failures++;
				    }
			    }
		    });
	}
	// Set after all threads have been created, so that none gets a head start.
	go = true;
	for (std::thread &t : threads)
	{
		t.join();
	}
	EXPECT_EQ(failures.load(), 0);
}

TEST_F(ZipFileTest, FreedoomWadInsideAZipOpensAsANestedWad)
{
	TARVEX_REQUIRE(HaveTool("python3"), "python3 is not installed");
	const std::string wadpath = std::string(TARVEX_TEST_DATA_DIR) + "/freedoom2.wad";
	const std::vector<uint8_t> wad = ReadFileBytes(wadpath);
	TARVEX_REQUIRE(!wad.empty(), "freedoom2.wad is not present");
	TempDir dir;
	ASSERT_TRUE(RunScript(dir, R"(
import os, sys, zipfile
out = sys.argv[1]
with zipfile.ZipFile(os.path.join(out, 'freedoom.pk3'), 'w', compression=zipfile.ZIP_DEFLATED, compresslevel=1) as z:
    z.write(')" + wadpath + R"(', 'freedoom2.wad')
)"));
	// An empty filter is still a filter: passing one opens the archive as a mounted one, which is
	// where embedded WADs are marked.
	const ResourceFilter filter;
	auto zip = OpenPath((dir.Path / "freedoom.pk3").string(), &filter);
	ASSERT_NE(zip, nullptr);
	ASSERT_EQ(zip->EntryCount, 1u);
	// A WAD at the top of a mounted archive is one the lump directory opens as well.
	EXPECT_TRUE(zip->Entries[0].Flags & EntryFlagEmbedded);
	// Compared with == inside EXPECT_TRUE, so a failure does not print two vectors with the
	// contents of a whole WAD.
	EXPECT_TRUE(EntryBytes(zip.get(), 0) == wad);

	// The cached reader gives the nested WAD the free positioning that its directory at the end
	// calls for.
	FileReader reader = zip->GetEntryReader(0, ReaderCached);
	std::unique_ptr<FResourceFile> inner(
	    FResourceFile::OpenResourceFileFromReader("freedoom2.wad", reader, true, nullptr, RecordMessage));
	ASSERT_NE(inner, nullptr);
	// The same number of lumps as when the file is opened directly from disk.
	EXPECT_EQ(inner->EntryCount, 3649u);
}
