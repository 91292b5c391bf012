// OpenDecompressor for every method, over data compressed here with zlib, libbz2 and liblzma (and
// by hand for LZSS, RFF, shrink and implode): round trips, whole-in-memory reads, the exact error
// texts on damaged input, source ownership, and FCompressedBuffer::Decompress.
#include <gtest/gtest.h>

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/utility/compressedbuffer.h"
#include "framework/filesystem/decompressors.h"
#include "framework/filesystem/filesystemexception.h"

using FileSys::DecompressFlags;
using FileSys::FileSystemException;
using FileSys::OpenDecompressor;
using Bytes = std::vector<uint8_t>;

namespace
{
	enum
	{
		Shrink = 1,
		Deflate = 8,
		BZip2 = 12,
		LZMA = 14,
		XZ = 95,
		Implode = 1000,
		LZSS = 1337,
		ZlibStream = 1338,
		RFF = 1339,
	};

	Bytes Sample(size_t n)
	{
		// Compressible but not trivial: words from a small vocabulary with a counter mixed in.
		static const char *const words[] = {"imp ", "demon ", "cacodemon ", "baron ", "cyberdemon ", "\n"};
		Bytes out;
		uint32_t seed = 12345;
		while (out.size() < n)
		{
			seed = seed * 1103515245 + 12345;
			const char *w = words[(seed >> 16) % 6];
			out.insert(out.end(), w, w + strlen(w));
			out.push_back(uint8_t(seed >> 24));
		}
		out.resize(n);
		return out;
	}

	Bytes Deflated(const Bytes &data, bool zlibHeader)
	{
		z_stream s = {};
		EXPECT_EQ(deflateInit2(&s, 9, Z_DEFLATED, zlibHeader ? MAX_WBITS : -MAX_WBITS, 8, Z_DEFAULT_STRATEGY),
		          Z_OK);
		Bytes out(deflateBound(&s, uLong(data.size())));
		s.next_in = const_cast<uint8_t *>(data.data());
		s.avail_in = uInt(data.size());
		s.next_out = out.data();
		s.avail_out = uInt(out.size());
		EXPECT_EQ(deflate(&s, Z_FINISH), Z_STREAM_END);
		out.resize(s.total_out);
		deflateEnd(&s);
		return out;
	}

	Bytes BZipped(const Bytes &data)
	{
		Bytes out(data.size() + data.size() / 100 + 600);
		unsigned len = unsigned(out.size());
		EXPECT_EQ(BZ2_bzBuffToBuffCompress(reinterpret_cast<char *>(out.data()), &len,
		                                   const_cast<char *>(reinterpret_cast<const char *>(data.data())),
		                                   unsigned(data.size()), 9, 0, 0),
		          BZ_OK);
		out.resize(len);
		return out;
	}

	// The zip form of LZMA: version (2 bytes), properties size (2), properties (5), raw LZMA1.
	Bytes ZipLzma(const Bytes &data, bool endMarker)
	{
		lzma_options_lzma options;
		EXPECT_FALSE(lzma_lzma_preset(&options, 6));
		options.ext_flags = endMarker ? LZMA_LZMA1EXT_ALLOW_EOPM : 0;
		lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, &options}, {LZMA_VLI_UNKNOWN, nullptr}};
		Bytes out = {9, 20, 5, 0, 0, 0, 0, 0, 0};
		uint8_t props[5];
		lzma_filter forProps = {LZMA_FILTER_LZMA1, &options};
		EXPECT_EQ(lzma_properties_encode(&forProps, props), LZMA_OK);
		memcpy(out.data() + 4, props, 5);

		lzma_stream s = LZMA_STREAM_INIT;
		EXPECT_EQ(lzma_raw_encoder(&s, filters), LZMA_OK);
		out.resize(9 + data.size() + data.size() / 2 + 1024);
		s.next_in = data.data();
		s.avail_in = data.size();
		s.next_out = out.data() + 9;
		s.avail_out = out.size() - 9;
		EXPECT_EQ(lzma_code(&s, LZMA_FINISH), LZMA_STREAM_END);
		out.resize(9 + s.total_out);
		lzma_end(&s);
		return out;
	}

	Bytes Xz(const Bytes &data)
	{
		Bytes out(lzma_stream_buffer_bound(data.size()));
		size_t pos = 0;
		EXPECT_EQ(lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, data.data(), data.size(), out.data(),
		                                  &pos, out.size()),
		          LZMA_OK);
		out.resize(pos);
		return out;
	}

	// A greedy LZSS encoder for compressed WAD lumps, ending with the end marker.
	Bytes Lzss(const Bytes &data)
	{
		Bytes out;
		size_t flagAt = 0;
		int item = 8;
		auto startItem = [&](bool reference)
		{
			if (item == 8)
			{
				flagAt = out.size();
				out.push_back(0);
				item = 0;
			}
			if (reference)
			{
				out[flagAt] |= uint8_t(1 << item);
			}
			item++;
		};
		for (size_t pos = 0; pos < data.size();)
		{
			size_t bestLen = 0, bestDist = 0;
			for (size_t d = 1; d <= 4096 && d <= pos; d++)
			{
				size_t len = 0;
				while (len < 16 && pos + len < data.size() && data[pos + len] == data[pos + len - d])
				{
					len++;
				}
				if (len > bestLen)
				{
					bestLen = len;
					bestDist = d;
				}
			}
			if (bestLen >= 2)
			{
				startItem(true);
				uint32_t d = uint32_t(bestDist - 1);
				out.push_back(uint8_t(d >> 4));
				out.push_back(uint8_t(((d & 15) << 4) | (bestLen - 1)));
				pos += bestLen;
			}
			else
			{
				startItem(false);
				out.push_back(data[pos++]);
			}
		}
		startItem(true);
		out.push_back(0);
		out.push_back(0);
		return out;
	}

	// Opens a decompressor over `stored`, which must outlive the result.
	bool Open(FileReader &result, FileReader &source, const Bytes &stored, int64_t length, int method,
	          int flags)
	{
		source.OpenMemory(stored.data(), int64_t(stored.size()));
		return OpenDecompressor(result, source, length, method, flags);
	}

	// Reads everything in pieces of awkward sizes.
	Bytes ReadInPieces(FileReader &reader, size_t total)
	{
		Bytes out(total);
		size_t done = 0;
		for (size_t piece = 1; done < total; piece = piece * 3 + 1)
		{
			size_t n = std::min(piece, total - done);
			EXPECT_EQ(reader.Read(out.data() + done, int64_t(n)), int64_t(n)) << "at " << done;
			done += n;
		}
		return out;
	}

	std::string ThrownBy(const std::function<void()> &f)
	{
		try
		{
			f();
		}
		catch (const FileSystemException &e)
		{
			return e.what();
		}
		return "(nothing thrown)";
	}

	struct MethodCase
	{
		const char *Name;
		int Method;
		Bytes (*Compress)(const Bytes &);
	};

	const MethodCase StreamMethods[] = {
	    {"deflate", Deflate, [](const Bytes &d) { return Deflated(d, false); }},
	    {"zlib", ZlibStream, [](const Bytes &d) { return Deflated(d, true); }},
	    {"bzip2", BZip2, BZipped},
	    {"lzma with end marker", LZMA, [](const Bytes &d) { return ZipLzma(d, true); }},
	    {"lzma without end marker", LZMA, [](const Bytes &d) { return ZipLzma(d, false); }},
	    {"xz", XZ, Xz},
	    {"lzss", LZSS, Lzss},
	};
} // namespace

TEST(Decompressors, StreamMethodsRoundTripInPieces)
{
	Bytes data = Sample(70000);
	for (const auto &m : StreamMethods)
	{
		Bytes stored = m.Compress(data);
		FileReader source, reader;
		ASSERT_TRUE(
		    Open(reader, source, stored, int64_t(data.size()), m.Method, DecompressFlags::ThrowOnError))
		    << m.Name;
		EXPECT_EQ(reader.GetLength(), int64_t(data.size()));
		EXPECT_EQ(ReadInPieces(reader, data.size()), data) << m.Name;
	}
}

TEST(Decompressors, WholeInMemoryGivesASeekableMemoryReader)
{
	Bytes data = Sample(20000);
	for (const auto &m : StreamMethods)
	{
		for (int flag : {int(DecompressFlags::WholeInMemory), int(DecompressFlags::Cached)})
		{
			Bytes stored = m.Compress(data);
			FileReader source, reader;
			ASSERT_TRUE(Open(reader, source, stored, int64_t(data.size()), m.Method,
			                 flag | DecompressFlags::TakeSource))
			    << m.Name;
			EXPECT_FALSE(source.isOpen()) << m.Name;
			ASSERT_NE(reader.GetBuffer(), nullptr) << m.Name;
			EXPECT_EQ(memcmp(reader.GetBuffer(), data.data(), data.size()), 0) << m.Name;
			EXPECT_EQ(reader.Seek(100, 0), 0);
			EXPECT_EQ(reader.ReadUInt8(), data[100]);
		}
	}
}

TEST(Decompressors, AClaimedSizeFarBeyondTheStreamCostsOnlyWhatItDecodes)
{
	// A bzip2 member whose header claims a petabyte from a few hundred bytes: allocating the claim
	// up front is impossible, so the whole-in-memory reader grows its buffer as data arrives. The
	// stream runs out long before the claim, and a stream read that falls short delivers nothing.
	Bytes data = Sample(3000);
	Bytes stored = BZipped(data);
	const int64_t claim = int64_t(1) << 50;
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, claim, 12, DecompressFlags::WholeInMemory));
	EXPECT_EQ(reader.GetLength(), 0);
}

TEST(Decompressors, AStreamEndingALittleShortReadsAsZeros)
{
	Bytes data = Sample(3000);
	Bytes stored = BZipped(data);
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 5000, 12, DecompressFlags::WholeInMemory));
	ASSERT_EQ(reader.GetLength(), 5000);
	const uint8_t *p = reader.GetBuffer();
	for (int i = 0; i < 5000; i++)
		ASSERT_EQ(p[i], 0) << i;
}

TEST(Decompressors, SourceIsTakenOverOnlyWhenAsked)
{
	Bytes stored = Deflated(Sample(1000), false);
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 1000, Deflate, 0));
	EXPECT_TRUE(source.isOpen());
	ASSERT_TRUE(Open(reader, source, stored, 1000, Deflate, DecompressFlags::TakeSource));
	EXPECT_FALSE(source.isOpen());
	EXPECT_EQ(ReadInPieces(reader, 1000), Sample(1000));
}

TEST(Decompressors, DeflateOverlongReadRunsOutOfData)
{
	Bytes data = Sample(100000);
	Bytes stored = Deflated(data, false);
	Bytes out(200000);
	{
		FileReader source, reader;
		ASSERT_TRUE(Open(reader, source, stored, 100000, Deflate, 0));
		EXPECT_EQ(reader.Read(out.data(), 100000), 100000);
		EXPECT_EQ(memcmp(out.data(), data.data(), data.size()), 0);
	}
	{
		FileReader source, reader;
		ASSERT_TRUE(Open(reader, source, stored, 100000, Deflate, 0));
		EXPECT_EQ(reader.Read(out.data(), 200000), 0);
	}
	{
		FileReader source, reader;
		ASSERT_TRUE(Open(reader, source, stored, 100000, Deflate, DecompressFlags::ThrowOnError));
		EXPECT_EQ(ThrownBy([&] { reader.Read(out.data(), 200000); }), "Ran out of data in zlib stream");
	}
}

TEST(Decompressors, DamagedStreamsFailWithTheirMessages)
{
	Bytes data = Sample(50000);
	Bytes garbage(3000);
	for (size_t i = 0; i < garbage.size(); i++)
	{
		garbage[i] = uint8_t(i * 7 + 3);
	}
	auto truncated = [](Bytes b)
	{
		b.resize(b.size() / 2);
		return b;
	};
	auto flipped = [](Bytes b)
	{
		for (size_t i = b.size() / 3; i < b.size() / 3 + 40; i++)
		{
			b[i] ^= 0x5A;
		}
		return b;
	};
	struct Case
	{
		const char *Name;
		int Method;
		Bytes Stored;
		const char *Message;
	} cases[] = {
	    {"deflate garbage", Deflate, garbage, "Corrupt zlib stream"},
	    {"deflate truncated", Deflate, truncated(Deflated(data, false)), "Corrupt zlib stream"},
	    {"zlib bad header", ZlibStream, garbage, "Corrupt zlib stream"},
	    {"bzip2 truncated", BZip2, truncated(BZipped(data)), "Ran out of data in bzip2 stream"},
	    {"bzip2 damaged", BZip2, flipped(BZipped(data)), "Corrupt bzip2 stream"},
	    {"bzip2 garbage", BZip2, garbage, "Corrupt bzip2 stream"},
	    {"lzma truncated", LZMA, truncated(ZipLzma(data, true)), "Corrupt LZMA stream"},
	    {"lzma damaged", LZMA, flipped(ZipLzma(data, true)), "Corrupt LZMA stream"},
	    {"xz truncated", XZ, truncated(Xz(data)), "Corrupt XZ stream"},
	    {"xz damaged", XZ, flipped(Xz(data)), "Corrupt XZ stream"},
	    {"lzss truncated", LZSS, truncated(Lzss(data)), "Ran out of data in LZSS stream"},
	};
	for (const auto &c : cases)
	{
		Bytes out(data.size());
		{
			FileReader source, reader;
			ASSERT_TRUE(
			    Open(reader, source, c.Stored, int64_t(data.size()), c.Method, DecompressFlags::ThrowOnError))
			    << c.Name;
			EXPECT_EQ(ThrownBy([&] { reader.Read(out.data(), int64_t(out.size())); }), c.Message) << c.Name;
		}
		{
			// Without the flag the same read fails quietly with a short count.
			FileReader source, reader;
			ASSERT_TRUE(Open(reader, source, c.Stored, int64_t(data.size()), c.Method, 0)) << c.Name;
			EXPECT_LT(reader.Read(out.data(), int64_t(out.size())), int64_t(out.size())) << c.Name;
		}
	}
}

TEST(Decompressors, ReadingPastTheEndMarkerEnds)
{
	// Asking for more than the stream holds must end with the corrupt-stream report rather than
	// loop on a decoder that has nothing more to give.
	Bytes data = Sample(5000);
	struct Case
	{
		int Method;
		Bytes Stored;
		const char *Message;
	} cases[] = {
	    {XZ, Xz(data), "Corrupt XZ stream"},
	    {LZMA, ZipLzma(data, true), "Corrupt LZMA stream"},
	    {BZip2, BZipped(data), "Ran out of data in bzip2 stream"},
	};
	for (const auto &c : cases)
	{
		FileReader source, reader;
		ASSERT_TRUE(Open(reader, source, c.Stored, 10000, c.Method, DecompressFlags::ThrowOnError));
		Bytes out(10000);
		EXPECT_EQ(ThrownBy([&] { reader.Read(out.data(), 10000); }), c.Message) << c.Method;
	}
	// Exactly to the end and then once more.
	FileReader source, reader;
	Bytes stored = Xz(data);
	ASSERT_TRUE(Open(reader, source, stored, 5000, XZ, 0));
	Bytes out(5000);
	EXPECT_EQ(reader.Read(out.data(), 5000), 5000);
	EXPECT_EQ(out, data);
	EXPECT_EQ(reader.Read(out.data(), 10), 0);
}

TEST(Decompressors, InitialisationFailures)
{
	Bytes data = Sample(1000);
	Bytes props4 = ZipLzma(data, true);
	props4[2] = 4;
	struct Case
	{
		int Method;
		Bytes Stored;
		const char *Message;
	} cases[] = {
	    {LZMA, props4, "DecompressorLZMA: LZMA props size is 4 (expected 5)\n"},
	    {LZMA, Bytes{9, 20, 5, 0, 0x5D}, "DecompressorLZMA: File too short\n"},
	    {XZ, Bytes{0xFD, '7', 'z', 'X', 'Z', 0}, "DecompressorXZ: File too short\n"},
	};
	for (const auto &c : cases)
	{
		FileReader source, reader;
		reader.OpenMemory("old", 3);
		EXPECT_EQ(ThrownBy(
		              [&]
		              {
			              Open(reader, source, c.Stored, 1000, c.Method,
			                   DecompressFlags::ThrowOnError | DecompressFlags::TakeSource);
		              }),
		          c.Message);
		// Quietly: false, and both handles as they were.
		EXPECT_FALSE(Open(reader, source, c.Stored, 1000, c.Method, DecompressFlags::TakeSource));
		EXPECT_TRUE(source.isOpen());
		EXPECT_EQ(reader.GetLength(), 3);
	}
}

TEST(Decompressors, UnsupportedMethodsAreRefusedWithoutAReport)
{
	Bytes stored = Sample(100);
	for (int method : {0, 2, 6, 1001, 1003, 1005, 32767, -1})
	{
		FileReader source, reader;
		EXPECT_FALSE(Open(reader, source, stored, 100, method, DecompressFlags::ThrowOnError)) << method;
		EXPECT_FALSE(reader.isOpen());
	}
}

TEST(Decompressors, StreamReadersCannotSeekTellOrGets)
{
	Bytes stored = Deflated(Sample(100), false);
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 100, Deflate, DecompressFlags::ThrowOnError));
	EXPECT_EQ(ThrownBy([&] { reader.Seek(0, 0); }), "Cannot seek in decompressor stream");
	EXPECT_EQ(ThrownBy([&] { reader.Tell(); }), "Cannot get position of decompressor stream");
	char line[10];
	EXPECT_EQ(ThrownBy([&] { reader.Gets(line, 10); }), "Cannot use Gets on decompressor stream");
	EXPECT_EQ(reader.GetBuffer(), nullptr);

	FileReader quiet;
	ASSERT_TRUE(Open(quiet, source, stored, 100, Deflate, 0));
	EXPECT_EQ(quiet.Seek(0, 0), -1);
	EXPECT_EQ(quiet.Tell(), 0);
	EXPECT_EQ(quiet.Gets(line, 10), nullptr);
}

TEST(Decompressors, LzssGroupsAndBackReferences)
{
	auto decode = [](const Bytes &stored, size_t ask)
	{
		FileReader source, reader;
		EXPECT_TRUE(Open(reader, source, stored, int64_t(ask), LZSS, 0));
		Bytes out(ask);
		out.resize(size_t(reader.Read(out.data(), int64_t(ask))));
		return std::string(out.begin(), out.end());
	};
	// Eight literals, then a back-reference with low nibble 0: the end.
	EXPECT_EQ(decode({0x00, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 0x01, 0x00, 0x00}, 100), "abcdefgh");
	// A, then distance 1 length 4: five A; then the end.
	EXPECT_EQ(decode({0x06, 'A', 0x00, 0x03, 0x00, 0x00}, 100), "AAAAA");
	// A reference before the first byte reads zeros.
	EXPECT_EQ(decode({0x06, 'x', 0x00, 0x53, 0x00, 0x00}, 100), std::string("x\0\0\0\0", 5));
}

TEST(Decompressors, LzssReadsContinueInsideABackReference)
{
	// A, sixteen copies of it in one reference, B, the end.
	Bytes stored = {0x0A, 'A', 0x00, 0x0F, 'B', 0x00, 0x00};
	std::string all(17, 'A');
	all += 'B';
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 18, LZSS, 0));
	std::string got;
	char piece[3];
	int64_t n;
	while ((n = reader.Read(piece, 3)) > 0)
	{
		got.append(piece, size_t(n));
		EXPECT_LE(n, 3);
	}
	EXPECT_EQ(got, all);
}

TEST(Decompressors, LzssLongInputCrossesRefills)
{
	// Mostly literals so the 4096-byte input buffer is refilled many times, with references
	// straddling the refill points.
	Bytes data(30000);
	uint32_t seed = 99;
	for (auto &b : data)
	{
		seed = seed * 1103515245 + 12345;
		b = uint8_t((seed >> 16) % 40);
	}
	Bytes stored = Lzss(data);
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, int64_t(data.size()), LZSS, DecompressFlags::WholeInMemory));
	ASSERT_NE(reader.GetBuffer(), nullptr);
	EXPECT_EQ(memcmp(reader.GetBuffer(), data.data(), data.size()), 0);
}

TEST(Decompressors, TruncatedLzssEndsWithWhatItDecoded)
{
	Bytes stored = {0x00, 'a', 'b', 'c'};
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 10, LZSS, 0));
	char out[10];
	EXPECT_EQ(reader.Read(out, 10), 3);
	EXPECT_EQ(std::string(out, 3), "abc");
	EXPECT_EQ(reader.Read(out, 10), 0);

	// Whole in memory, the missing tail is zeros, never leftovers of the heap.
	FileReader source2, whole;
	ASSERT_TRUE(Open(whole, source2, stored, 10, LZSS, DecompressFlags::WholeInMemory));
	EXPECT_EQ(memcmp(whole.GetBuffer(), "abc\0\0\0\0\0\0\0", 10), 0);
}

TEST(Decompressors, RffScrambleCoversTheFirst256Bytes)
{
	Bytes plain = Sample(300);
	Bytes stored = plain;
	for (size_t i = 0; i < 256; i++)
	{
		stored[i] ^= uint8_t(i / 2);
	}
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, 300, RFF, 0));
	ASSERT_EQ(reader.GetLength(), 300);
	EXPECT_EQ(memcmp(reader.GetBuffer(), plain.data(), 300), 0);

	// A shorter source gives what arrived.
	Bytes shortStored(stored.begin(), stored.begin() + 10);
	FileReader source2, reader2;
	ASSERT_TRUE(Open(reader2, source2, shortStored, 300, RFF, 0));
	EXPECT_EQ(reader2.GetLength(), 10);
	EXPECT_EQ(memcmp(reader2.GetBuffer(), plain.data(), 10), 0);
}

TEST(Decompressors, ShrinkAndImplodeDecodeWhole)
{
	// Shrink: the 9-bit codes 'a', 'b'.
	Bytes shrunk = {0x61, 0xC4, 0x00};
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, shrunk, 2, Shrink, DecompressFlags::ThrowOnError));
	ASSERT_EQ(reader.GetLength(), 2);
	EXPECT_EQ(memcmp(reader.GetBuffer(), "ab", 2), 0);

	// Implode: uniform 6-bit length and distance tables, then a match far longer than the
	// output: "DecompressImplode failed".
	Bytes imploded = {3, 0xF5, 0xF5, 0xF5, 0xF5, 3, 0xF5, 0xF5, 0xF5, 0xF5, 0x00, 0x00, 0x00, 0x00};
	FileReader source2, reader2;
	EXPECT_EQ(ThrownBy([&] { Open(reader2, source2, imploded, 10, Implode, DecompressFlags::ThrowOnError); }),
	          "DecompressImplode failed");
	EXPECT_FALSE(Open(reader2, source2, imploded, 10, Implode, 0));
	EXPECT_FALSE(reader2.isOpen());
	// An invalid table, and data that end long before the member does, are errors: nothing is
	// served, where zeros used to stand in for the member.
	Bytes badTable = {0, 0x05};
	EXPECT_FALSE(Open(reader2, source2, badTable, 10, Implode + 4, 0));
	EXPECT_FALSE(reader2.isOpen());
	EXPECT_EQ(
	    ThrownBy([&] { Open(reader2, source2, badTable, 10, Implode + 4, DecompressFlags::ThrowOnError); }),
	    "DecompressImplode failed");
	FileReader source3, reader3;
	EXPECT_EQ(ThrownBy([&] { Open(reader3, source3, shrunk, 200, Shrink, DecompressFlags::ThrowOnError); }),
	          "DecompressShrink failed: the data end before the member does");
}

TEST(Decompressors, CompressedBufferDecompressesItself)
{
	Bytes data = Sample(5000);
	Bytes deflated = Deflated(data, false);
	Bytes out(data.size());

	FCompressedBuffer stored = {data.size(), data.size(), 0, 0, reinterpret_cast<char *>(data.data()),
	                            nullptr};
	EXPECT_TRUE(DecompressBuffer(stored, out.data()));
	EXPECT_EQ(out, data);

	std::fill(out.begin(), out.end(), 0);
	FCompressedBuffer packed = {
	    data.size(), deflated.size(), Deflate, 0, reinterpret_cast<char *>(deflated.data()), "x"};
	EXPECT_TRUE(DecompressBuffer(packed, out.data()));
	EXPECT_EQ(out, data);

	FCompressedBuffer cut = packed;
	cut.CompressedSize /= 2;
	EXPECT_FALSE(DecompressBuffer(cut, out.data()));

	FCompressedBuffer unknown = packed;
	unknown.Method = 77;
	EXPECT_FALSE(DecompressBuffer(unknown, out.data()));

	// Stored data shorter than its size is refused instead of over-read.
	FCompressedBuffer shortStored = stored;
	shortStored.CompressedSize = 10;
	EXPECT_FALSE(DecompressBuffer(shortStored, out.data()));
}

TEST(Decompressors, LzmaDictionaryBeyondTheMemberIsNotAllocated)
{
	// Properties asking for a 4 GiB dictionary in front of a small member (found by fuzzing): the
	// decoder needs no more dictionary than the member's size and still decodes it exactly.
	Bytes data = Sample(3000);
	Bytes stored = ZipLzma(data, true);
	for (int i = 5; i < 9; i++)
		stored[size_t(i)] = 0xFF;
	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, int64_t(data.size()), LZMA, DecompressFlags::WholeInMemory));
	ASSERT_EQ(reader.GetLength(), int64_t(data.size()));
	EXPECT_EQ(memcmp(reader.GetBuffer(), data.data(), data.size()), 0);
}

TEST(Decompressors, XzDictionaryBeyondAnyPresetAndTheMemberFails)
{
	// The block header's dictionary byte raised to 3 GiB, its CRC mended: liblzma would allocate
	// all of it for a member of 3000 bytes, so the stream is refused, as what it is: not corrupt,
	// but asking for more memory than its data can use.
	Bytes data = Sample(3000);
	Bytes stored = Xz(data);
	const size_t header = 12, headerSize = (size_t(stored[header]) + 1) * 4;
	size_t at = 0;
	for (size_t i = header + 2; i + 2 < header + headerSize; i++)
	{
		if (stored[i] == 0x21 && stored[i + 1] == 0x01) at = i + 2; // LZMA2 filter, one property byte
	}
	ASSERT_NE(at, 0u);
	stored[at] = 39; // 3 GiB
	const uint32_t crc = uint32_t(crc32(0, stored.data() + header, uInt(headerSize - 4)));
	for (int i = 0; i < 4; i++)
		stored[header + headerSize - 4 + size_t(i)] = uint8_t(crc >> (8 * i));

	FileReader source, reader;
	ASSERT_TRUE(Open(reader, source, stored, int64_t(data.size()), XZ, DecompressFlags::ThrowOnError));
	Bytes out(data.size());
	EXPECT_EQ(ThrownBy([&] { reader.Read(out.data(), int64_t(out.size())); }),
	          "XZ stream needs 3072 MiB of decoder memory for its dictionary, more than its data can use");
	// The untouched stream still decodes.
	Bytes good = Xz(data);
	FileReader source2, reader2;
	ASSERT_TRUE(Open(reader2, source2, good, int64_t(data.size()), XZ, DecompressFlags::WholeInMemory));
	EXPECT_EQ(memcmp(reader2.GetBuffer(), data.data(), data.size()), 0);
}

TEST(Decompressors, ShrinkAndImplodeClaimsBeyondTheStoredBytesAreRefused)
{
	// Both decoders fill their whole output even from a short stream, so a 3-byte member claiming
	// a gigabyte would cost a gigabyte. Claims up to what the stored bytes can encode are decoded
	// (and then fail, since these data end first); larger ones are refused before allocating.
	Bytes shrunk = {0x61, 0xC4, 0x00};
	const struct
	{
		int method;
		int64_t length;
		bool accepted;
	} cases[] = {
	    {Shrink, int64_t(1) << 30, false}, {Shrink, 4 * 8192, true},
	    {Shrink, 4 * 8192 + 1, false},     {Implode + 4, int64_t(1) << 30, false},
	    {Implode + 4, 4 * 321, true},      {Implode + 4, 4 * 321 + 1, false},
	};
	for (const auto &c : cases)
	{
		FileReader source, reader;
		bool decoded = false, opened = false;
		try
		{
			opened = Open(reader, source, shrunk, c.length, c.method, DecompressFlags::ThrowOnError);
		}
		catch (const FileSystemException &)
		{
			decoded = true;
		}
		EXPECT_EQ(decoded, c.accepted) << c.method << " " << c.length;
		EXPECT_FALSE(opened);
		EXPECT_FALSE(reader.isOpen());
	}
}
