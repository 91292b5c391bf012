// Unshrink and Explode over streams made here: small encoders for both methods (the codes are
// derived independently of the decoders: implode codes as complemented canonical codes, shrink
// through a mirror of the decoder's code table), plus hand-built streams for the edge cases.
// When Info-ZIP's unzip is installed it checks that the encoders write the real formats.
#include <gtest/gtest.h>

#include "skipunlessci.h"

#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

#include "framework/utility/files.h"
#include "framework/filesystem/shrinkimplode.h"
#include "framework/utility/zipwriter.h"

using FileSys::Explode;
using FileSys::ExplodeState;
using FileSys::Unshrink;

namespace
{
	// Bits go out from the lowest bit of each byte upwards, as both methods read them.
	struct BitWriter
	{
		std::vector<uint8_t> Bytes;
		uint32_t Used = 0; // bits used in the last byte, 0 when a new byte must start

		void PutBit(uint32_t bit)
		{
			if (Used == 0)
			{
				Bytes.push_back(0);
			}
			Bytes.back() |= uint8_t((bit & 1) << Used);
			Used = (Used + 1) & 7;
		}
		// A plain number, lowest bit first.
		void Put(uint32_t value, uint32_t bits)
		{
			for (uint32_t i = 0; i < bits; i++)
			{
				PutBit(value >> i);
			}
		}
		// A prefix code, first (most significant) bit first.
		void PutCode(uint32_t code, uint32_t bits)
		{
			for (uint32_t i = bits; i-- > 0;)
			{
				PutBit(code >> i);
			}
		}
		void PutByte(uint8_t b) { Put(b, 8); }
	};

	std::vector<uint8_t> Random(size_t n, uint32_t seed, int alphabet)
	{
		std::vector<uint8_t> out(n);
		for (auto &b : out)
		{
			seed = seed * 1103515245 + 12345;
			b = uint8_t('a' + (seed >> 16) % alphabet);
		}
		return out;
	}

	// ---- implode ----

	struct CodeTable
	{
		std::vector<uint8_t> Lengths;
		std::vector<uint32_t> Codes;

		explicit CodeTable(std::vector<uint8_t> lengths) : Lengths(std::move(lengths))
		{
			// Canonical codes (shorter first, then by symbol), complemented: the zip format's
			// Shannon-Fano assignment counted from the other end of the code space.
			Codes.resize(Lengths.size());
			uint32_t code = 0;
			for (uint32_t len = 1; len <= 16; len++)
			{
				for (size_t s = 0; s < Lengths.size(); s++)
				{
					if (Lengths[s] == len)
					{
						Codes[s] = ~code & ((1u << len) - 1);
						code++;
					}
				}
				code <<= 1;
			}
		}

		void Describe(BitWriter &w) const
		{
			std::vector<uint8_t> runs;
			for (size_t s = 0; s < Lengths.size();)
			{
				size_t n = 1;
				while (s + n < Lengths.size() && Lengths[s + n] == Lengths[s] && n < 16)
				{
					n++;
				}
				runs.push_back(uint8_t(((n - 1) << 4) | (Lengths[s] - 1)));
				s += n;
			}
			w.PutByte(uint8_t(runs.size() - 1));
			for (auto r : runs)
			{
				w.PutByte(r);
			}
		}

		void Put(BitWriter &w, uint32_t symbol) const { w.PutCode(Codes[symbol], Lengths[symbol]); }
	};

	// A complete set of 64 lengths reaching 16 bits, so that decoding walks two sub-tables.
	std::vector<uint8_t> DeepLengths()
	{
		std::vector<uint8_t> l;
		for (int i = 1; i <= 10; i++)
		{
			l.push_back(uint8_t(i));
		}
		l.insert(l.end(), 10, 15);
		l.insert(l.end(), 44, 16);
		return l;
	}

	struct Imploder
	{
		int Flags;
		CodeTable Literal{std::vector<uint8_t>(256, 8)};
		CodeTable Length{DeepLengths()};
		CodeTable Distance{std::vector<uint8_t>(64, 6)};
		BitWriter W;

		explicit Imploder(int flags) : Flags(flags)
		{
			if (Flags & 4)
			{
				Literal.Describe(W);
			}
			Length.Describe(W);
			Distance.Describe(W);
		}
		uint32_t DistanceBits() const { return (Flags & 2) ? 7 : 6; }
		uint32_t MinMatch() const { return (Flags & 4) ? 3 : 2; }

		void PutLiteral(uint8_t b)
		{
			W.PutBit(1);
			if (Flags & 4)
			{
				Literal.Put(W, b);
			}
			else
			{
				W.PutByte(b);
			}
		}
		// `distance` is the value stored: the copy starts distance + 1 bytes back.
		void PutMatch(uint32_t distance, uint32_t length)
		{
			W.PutBit(0);
			W.Put(distance & ((1u << DistanceBits()) - 1), DistanceBits());
			Distance.Put(W, distance >> DistanceBits());
			uint32_t code = length - MinMatch();
			if (code >= 63)
			{
				Length.Put(W, 63);
				W.PutByte(uint8_t(code - 63));
			}
			else
			{
				Length.Put(W, code);
			}
		}

		// Greedy longest-match encoding of the whole input.
		void Encode(const std::vector<uint8_t> &data)
		{
			const size_t window = size_t(64) << DistanceBits();
			const size_t maxLen = MinMatch() + 63 + 255;
			for (size_t pos = 0; pos < data.size();)
			{
				size_t bestLen = 0, bestDist = 0;
				for (size_t back = 1; back <= window && back <= pos; back++)
				{
					size_t len = 0;
					while (pos + len < data.size() && len < maxLen &&
					       data[pos + len] == data[pos - back + len])
					{
						len++;
					}
					if (len > bestLen)
					{
						bestLen = len;
						bestDist = back;
					}
				}
				if (bestLen >= MinMatch())
				{
					PutMatch(uint32_t(bestDist - 1), uint32_t(bestLen));
					pos += bestLen;
				}
				else
				{
					PutLiteral(data[pos++]);
				}
			}
		}
	};

	int RunExplode(const std::vector<uint8_t> &stream, std::vector<uint8_t> &out, int flags)
	{
		FileReader reader;
		reader.OpenMemory(stream.data(), (int64_t)stream.size());
		ExplodeState state;
		return Explode(state, out.data(), out.size(), reader, stream.size(), flags);
	}

	// ---- shrink ----

	// An LZW encoder that keeps exactly the decoder's code table, partial clears included, so
	// that the codes it picks are the ones the decoder will have defined.
	struct Shrinker
	{
		static constexpr uint32_t Free = 0x2000;
		uint32_t Parent[8192];
		uint8_t Final[8192];
		std::map<std::pair<uint32_t, uint8_t>, uint32_t> Lookup;
		uint32_t NextFree = 257;
		uint32_t Width = 9;
		BitWriter W;

		Shrinker()
		{
			for (uint32_t c = 0; c < 8192; c++)
			{
				Parent[c] = c < 257 ? 0 : Free;
				Final[c] = uint8_t(c);
			}
		}

		void Emit(uint32_t code)
		{
			while (code >= (1u << Width))
			{
				W.Put(256, Width);
				W.Put(1, Width);
				Width++;
			}
			W.Put(code, Width);
		}

		void Define(uint32_t parent, uint8_t c)
		{
			if (NextFree >= 8192)
			{
				return;
			}
			// An entry whose parent was freed by a clear spells nothing useful: the decoder
			// defines it too, but the encoder never uses it.
			bool sane = (parent < 256 || !(Parent[parent] & Free)) && parent != NextFree;
			Parent[NextFree] = parent;
			Final[NextFree] = c;
			if (sane)
			{
				Lookup[{parent, c}] = NextFree;
			}
			do
			{
				NextFree++;
			} while (NextFree < 8192 && !(Parent[NextFree] & Free));
		}

		void PartialClear()
		{
			W.Put(256, Width);
			W.Put(2, Width);
			std::vector<bool> isParent(8192);
			for (uint32_t c = 257; c < 8192; c++)
			{
				if (!(Parent[c] & Free))
				{
					isParent[Parent[c]] = true;
				}
			}
			for (uint32_t c = 257; c < 8192; c++)
			{
				if (!isParent[c])
				{
					Parent[c] = Free;
				}
			}
			Lookup.clear();
			for (uint32_t c = 257; c < 8192; c++)
			{
				if (!(Parent[c] & Free))
				{
					Lookup[{Parent[c], Final[c]}] = c;
				}
			}
			NextFree = 257;
			while (NextFree < 8192 && !(Parent[NextFree] & Free))
			{
				NextFree++;
			}
		}

		// clearEvery: codes between partial clears, 0 for none.
		void Encode(const std::vector<uint8_t> &data, int clearEvery)
		{
			uint32_t w = data[0];
			int emitted = 0;
			for (size_t i = 1; i < data.size(); i++)
			{
				auto it = Lookup.find({w, data[i]});
				if (it != Lookup.end())
				{
					w = it->second;
					continue;
				}
				Emit(w);
				// The entry for (w, next byte) is the one the decoder defines on reading the
				// next code, after any control code between them: mirror that order.
				if (clearEvery && ++emitted % clearEvery == 0)
				{
					PartialClear();
				}
				Define(w, data[i]);
				w = data[i];
			}
			Emit(w);
		}
	};

	// `expected` is 1 for a stream that ends before the output does.
	std::vector<uint8_t> RunUnshrink(const std::vector<uint8_t> &stream, size_t size, int expected = 0)
	{
		FileReader reader;
		reader.OpenMemory(stream.data(), (int64_t)stream.size());
		std::vector<uint8_t> out(size, 0xCC);
		EXPECT_EQ(Unshrink(out.data(), out.size(), reader, stream.size()), expected);
		return out;
	}
} // namespace

TEST(Explode, RoundTripsEveryTableAndWindowChoice)
{
	std::vector<uint8_t> data = Random(6000, 7, 4);
	// A long run exercises the extra length byte, a text tail distances beyond 4 KB.
	data.insert(data.end(), 700, 'z');
	std::vector<uint8_t> tail = Random(300, 99, 26);
	data.insert(data.end(), tail.begin(), tail.end());
	data.insert(data.end(), data.begin() + 100, data.begin() + 400);

	for (int flags : {0, 2, 4, 6})
	{
		Imploder enc(flags);
		enc.Encode(data);
		std::vector<uint8_t> out(data.size());
		ASSERT_EQ(RunExplode(enc.W.Bytes, out, flags), 0) << "flags " << flags;
		EXPECT_EQ(out, data) << "flags " << flags;
	}
}

TEST(Explode, LengthCode63AddsTheExtraByteThenTheMinimum)
{
	for (int flags : {0, 4})
	{
		Imploder enc(flags);
		enc.PutLiteral('q');
		enc.PutMatch(0, 63 + 200 + enc.MinMatch()); // code 63, extra byte 200
		std::vector<uint8_t> out(1 + 63 + 200 + enc.MinMatch());
		ASSERT_EQ(RunExplode(enc.W.Bytes, out, flags), 0);
		EXPECT_EQ(out, std::vector<uint8_t>(out.size(), 'q'));
	}
}

TEST(Explode, MatchBeforeTheStartWritesZeros)
{
	Imploder enc(0);
	enc.PutLiteral('a');
	enc.PutLiteral('b');
	enc.PutLiteral('c');
	enc.PutMatch(9, 12); // ten bytes back from position 3
	std::vector<uint8_t> out(15);
	ASSERT_EQ(RunExplode(enc.W.Bytes, out, 0), 0);
	std::vector<uint8_t> expect = {'a', 'b', 'c', 0, 0, 0, 0, 0, 0, 0, 'a', 'b', 'c', 0, 0};
	EXPECT_EQ(out, expect);
}

TEST(Explode, MatchPastTheOutputSizeFails)
{
	Imploder enc(0);
	enc.PutLiteral('a');
	enc.PutMatch(0, 5);
	std::vector<uint8_t> out(4);
	EXPECT_EQ(RunExplode(enc.W.Bytes, out, 0), -1);
}

TEST(Explode, InvalidTableDescriptionsFail)
{
	// 63 symbols where 64 are needed.
	{
		BitWriter w;
		CodeTable(std::vector<uint8_t>(63, 6)).Describe(w);
		CodeTable(std::vector<uint8_t>(64, 6)).Describe(w);
		std::vector<uint8_t> out(10);
		EXPECT_EQ(RunExplode(w.Bytes, out, 0), 1);
	}
	// Runs that pass the table's size (80 symbols for 64): stopped before storing beyond it.
	{
		BitWriter w;
		w.PutByte(4);
		for (int i = 0; i < 5; i++)
		{
			w.PutByte(0xF5);
		}
		std::vector<uint8_t> out(10);
		EXPECT_EQ(RunExplode(w.Bytes, out, 0), 1);
	}
	// A literal table of 255 symbols.
	{
		BitWriter w;
		CodeTable(std::vector<uint8_t>(255, 8)).Describe(w);
		std::vector<uint8_t> out(10);
		EXPECT_EQ(RunExplode(w.Bytes, out, 4), 1);
	}
}

TEST(Explode, ShortStreamReadsZeroBitsAndFillsTheOutput)
{
	std::vector<uint8_t> data = Random(500, 3, 3);
	Imploder enc(4);
	enc.Encode(data);
	std::vector<uint8_t> cut(enc.W.Bytes.begin(), enc.W.Bytes.begin() + enc.W.Bytes.size() / 2);
	std::vector<uint8_t> out(data.size(), 0xCC);
	int result = RunExplode(cut, out, 4);
	// Zero bits decode as matches; whether they fit is up to the data, but nothing is left
	// unwritten on success and the decoded prefix is intact.
	ASSERT_NE(result, 1);
	EXPECT_TRUE(std::equal(out.begin(), out.begin() + 100, data.begin()));
	if (result == 0)
	{
		EXPECT_EQ(std::count(out.begin(), out.end(), 0xCC), 0);
	}
}

TEST(Explode, OverfullAndSparseCodeSetsStayInBounds)
{
	// 64 codes of one bit cannot exist; 64 codes of 16 bits leave most of the space empty.
	// Neither may crash or hang; the stream is garbage and the result only has to be bounded.
	for (uint8_t len : {1, 16})
	{
		BitWriter w;
		CodeTable(std::vector<uint8_t>(64, len)).Describe(w);
		CodeTable(std::vector<uint8_t>(64, len)).Describe(w);
		for (int i = 0; i < 64; i++)
		{
			w.PutByte(uint8_t(i * 37));
		}
		std::vector<uint8_t> out(1000);
		int r = RunExplode(w.Bytes, out, 0);
		EXPECT_TRUE(r == 0 || r == -1 || r == 2) << r;
	}
}

TEST(Unshrink, RoundTripsWithWideningCodes)
{
	// The last input fills all 8192 codes, after which nothing more is defined.
	for (auto data : {Random(40000, 5, 3), Random(3000, 11, 26), std::vector<uint8_t>(60000, 'a'),
	                  Random(200000, 13, 26)})
	{
		Shrinker enc;
		enc.Encode(data, 0);
		EXPECT_GT(enc.Width, 9u);
		EXPECT_EQ(RunUnshrink(enc.W.Bytes, data.size()), data);
	}
}

TEST(Unshrink, RoundTripsThroughPartialClears)
{
	for (int every : {50, 700})
	{
		std::vector<uint8_t> data = Random(30000, 21, 5);
		Shrinker enc;
		enc.Encode(data, every);
		EXPECT_EQ(RunUnshrink(enc.W.Bytes, data.size()), data) << "clear every " << every;
	}
}

TEST(Unshrink, KwKwKCodeRepeatsThePreviousString)
{
	// 'a', 'b' define 257 = "ab"; 257 defines 258 = "ba"; 259 is not defined yet, so it is the
	// previous string "ab" plus its own first character.
	BitWriter w;
	for (uint32_t c : {uint32_t('a'), uint32_t('b'), 257u, 259u})
	{
		w.Put(c, 9);
	}
	std::vector<uint8_t> out = RunUnshrink(w.Bytes, 2 + 2 + 3);
	EXPECT_EQ(std::string(out.begin(), out.end()), "abababa");
}

TEST(Unshrink, WidthStopsAtThirteenBits)
{
	BitWriter w;
	w.Put('x', 9);
	uint32_t width = 9;
	for (int i = 0; i < 5; i++)
	{
		w.Put(256, width);
		w.Put(1, width);
		width = std::min(width + 1, 13u);
	}
	ASSERT_EQ(width, 13u);
	w.Put('y', 13);
	w.Put('z', 13);
	std::vector<uint8_t> out = RunUnshrink(w.Bytes, 3);
	EXPECT_EQ(std::string(out.begin(), out.end()), "xyz");
}

TEST(Unshrink, ShortStreamStillFillsTheOutput)
{
	std::vector<uint8_t> data = Random(2000, 8, 4);
	Shrinker enc;
	enc.Encode(data, 0);
	std::vector<uint8_t> cut(enc.W.Bytes.begin(), enc.W.Bytes.begin() + enc.W.Bytes.size() / 3);
	std::vector<uint8_t> out = RunUnshrink(cut, data.size(), 1);
	EXPECT_TRUE(std::equal(out.begin(), out.begin() + 200, data.begin()));
	// Missing input is zero bits, which decode to zero bytes: nothing stays unwritten.
	EXPECT_EQ(std::count(out.begin(), out.end(), 0xCC), 0);
	EXPECT_EQ(out.back(), 0);
}

TEST(Unshrink, DamagedCodeChainsStayBounded)
{
	// Random codes with many partial clears: the decoder must end and stay inside its tables.
	BitWriter w;
	uint32_t seed = 1;
	w.Put('a', 9);
	for (int i = 0; i < 4000; i++)
	{
		seed = seed * 1103515245 + 12345;
		uint32_t code = (seed >> 8) % 512;
		w.Put(code, 9);
		if (code == 256)
		{
			w.Put(2, 9);
		}
	}
	std::vector<uint8_t> out = RunUnshrink(w.Bytes, 200000);
	EXPECT_EQ(out[0], 'a');
}

TEST(ShrinkImplode, InfoZipUnzipReadsTheSameStreams)
{
	TARVEX_REQUIRE(std::system("command -v unzip >/dev/null 2>&1") == 0, "unzip is not installed");
	std::vector<uint8_t> data = Random(20000, 17, 6);
	data.insert(data.end(), 2000, 'q');

	std::vector<std::vector<uint8_t>> streams;
	std::vector<int> methods;
	for (int flags : {0, 2, 4, 6})
	{
		Imploder enc(flags);
		enc.Encode(data);
		streams.push_back(enc.W.Bytes);
		methods.push_back(1000 + flags);
	}
	Shrinker shrinker;
	shrinker.Encode(data, 400);
	streams.push_back(shrinker.W.Bytes);
	methods.push_back(1);

	uint32_t crc = uint32_t(crc32(0, data.data(), uInt(data.size())));
	std::vector<std::string> names;
	std::vector<FCompressedBuffer> entries;
	for (size_t i = 0; i < streams.size(); i++)
	{
		names.push_back("member" + std::to_string(i));
	}
	for (size_t i = 0; i < streams.size(); i++)
	{
		entries.push_back({data.size(), streams[i].size(), methods[i], crc,
		                   reinterpret_cast<char *>(streams[i].data()), names[i].c_str()});
	}
	char path[] = "/tmp/tarvex-oldzip-XXXXXX";
	int fd = mkstemp(path);
	ASSERT_GE(fd, 0);
	close(fd);
	std::string zip = std::string(path) + ".zip";
	ASSERT_TRUE(WriteZip(zip.c_str(), entries.data(), int(entries.size())));

	for (size_t i = 0; i < entries.size(); i++)
	{
		std::string cmd = "unzip -p '" + zip + "' " + names[i] + " 2>/dev/null";
		FILE *p = popen(cmd.c_str(), "r");
		ASSERT_NE(p, nullptr);
		std::vector<uint8_t> out(data.size() + 16);
		size_t n = fread(out.data(), 1, out.size(), p);
		pclose(p);
		out.resize(n);
		// Debian's unzip may be built without unshrinking; then it extracts nothing.
		if (methods[i] == 1 && n == 0)
		{
			continue;
		}
		EXPECT_EQ(out, data) << "method " << methods[i];
	}
	unlink(zip.c_str());
	unlink(path);
}
