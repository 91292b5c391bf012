// The 7z database reader and the block extraction of SevenZipArchive (7zarchive.h). The database
// is parsed here. Blocks of the LZMA family (and the database itself) are decoded with liblzma,
// straight from their packed stream; libarchive decodes the others in a front-to-back pass that
// reads through the callbacks of SevenZipStream over the archive's own reader.
#include "framework/filesystem/internal/7zarchive.h"

#include <algorithm>
#include <archive.h>
#include <archive_entry.h>
#include <cerrno>
#include <cstring>
#include <lzma.h>
#include <new>
#include <zlib.h>

#include "framework/filesystem/internal/archivebytes.h"

namespace FileSys
{
	namespace
	{
		constexpr uint8_t Signature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};
		constexpr uint64_t SignatureHeaderSize = 32;

		// A compressed database larger than this is refused rather than unpacked: it would
		// describe millions of files.
		constexpr uint64_t MaxDatabaseSize = uint64_t(256) << 20;
		// A database may itself be stored compressed inside a database; real ones nest once.
		constexpr int MaxDatabaseNesting = 4;
		// Coders and streams of one block; 7-Zip writes at most four coders.
		constexpr uint64_t MaxCoders = 64;
		// What the parsed database may cost in memory. A few hundred bytes of compressed header
		// can declare tens of millions of files or blocks; each costs far more in memory than
		// its bits in the database, so the counts are charged at what they will cost before
		// anything is allocated for them.
		constexpr uint64_t MaxDatabaseMemory = uint64_t(512) << 20;
		constexpr uint64_t FileCost = 128;   // its record, its name, its lump entry
		constexpr uint64_t StreamCost = 16;  // size and checksum of a file stream
		constexpr uint64_t FolderCost = 320; // the block record, one coder, its sizes

		enum PropertyId : uint64_t
		{
			kEnd = 0x00,
			kHeader = 0x01,
			kArchiveProperties = 0x02,
			kAdditionalStreamsInfo = 0x03,
			kMainStreamsInfo = 0x04,
			kFilesInfo = 0x05,
			kPackInfo = 0x06,
			kUnpackInfo = 0x07,
			kSubStreamsInfo = 0x08,
			kSize = 0x09,
			kCRC = 0x0A,
			kFolder = 0x0B,
			kCodersUnpackSize = 0x0C,
			kNumUnpackStream = 0x0D,
			kEmptyStream = 0x0E,
			kEmptyFile = 0x0F,
			kName = 0x11,
			kEncodedHeader = 0x17,
		};

		// Method ids of the coders liblzma decodes.
		enum MethodId : uint64_t
		{
			MethodCopy = 0x00,
			MethodDelta = 0x03,
			MethodLzma2 = 0x21,
			MethodLzma = 0x030101,
			MethodX86 = 0x03030103,
			MethodPpc = 0x03030205,
			MethodIa64 = 0x03030401,
			MethodArm = 0x03030501,
			MethodArmThumb = 0x03030701,
			MethodSparc = 0x03030805,
		};

		struct Failure
		{
			int Code;
		};

		[[noreturn]] void Fail(int code)
		{
			throw Failure{code};
		}

		uint64_t GetLE64(const uint8_t *p)
		{
			return uint64_t(GetLE32(p)) | uint64_t(GetLE32(p + 4)) << 32;
		}

		uint32_t Crc32(const uint8_t *data, size_t size)
		{
			return uint32_t(crc32_z(0, data, size));
		}

		// a + b when that does not pass `limit`.
		bool AddWithin(uint64_t a, uint64_t b, uint64_t limit, uint64_t &sum)
		{
			if (a > limit || b > limit - a) return false;
			sum = a + b;
			return true;
		}

		// A cursor over database bytes; every read beyond them is a damaged database.
		class Cursor
		{
			const uint8_t *Pos;
			const uint8_t *End;

		public:
			Cursor(const uint8_t *data, size_t size) : Pos(data), End(data + size) {}

			size_t Remaining() const { return size_t(End - Pos); }

			uint8_t Byte()
			{
				if (Pos == End) Fail(SzErrorArchive);
				return *Pos++;
			}

			const uint8_t *Bytes(uint64_t n)
			{
				if (n > Remaining()) Fail(SzErrorArchive);
				const uint8_t *p = Pos;
				Pos += n;
				return p;
			}

			uint32_t UInt32() { return GetLE32(Bytes(4)); }
			uint64_t UInt64() { return GetLE64(Bytes(8)); }

			// The 7z variable-length number: the leading one bits of the first byte count the
			// bytes that follow, its remaining bits are the value's top.
			uint64_t Number()
			{
				const uint8_t first = Byte();
				uint64_t value = 0;
				uint8_t mask = 0x80;
				for (int i = 0; i < 8; i++)
				{
					if ((first & mask) == 0)
					{
						const uint64_t high = first & (mask - 1u);
						return value | high << (8 * i);
					}
					value |= uint64_t(Byte()) << (8 * i);
					mask >>= 1;
				}
				return value;
			}

			// A count of things that each take at least one byte of what is left.
			uint64_t Count()
			{
				const uint64_t n = Number();
				if (n > Remaining()) Fail(SzErrorArchive);
				return n;
			}

			std::vector<bool> Bits(uint64_t n)
			{
				const uint8_t *p = Bytes((n + 7) / 8);
				std::vector<bool> bits(n);
				for (uint64_t i = 0; i < n; i++)
				{
					bits[i] = (p[i / 8] & (0x80 >> (i % 8))) != 0;
				}
				return bits;
			}

			// A bit per item, or one byte saying all are set.
			std::vector<bool> DefinedBits(uint64_t n)
			{
				if (Byte() != 0) return std::vector<bool>(n, true);
				return Bits(n);
			}
		};

		struct Coder
		{
			uint64_t Method = 0;
			uint64_t NumInStreams = 1; // the packed side
			uint64_t NumOutStreams = 1;
			std::vector<uint8_t> Properties;
		};

		struct Folder
		{
			std::vector<Coder> Coders;
			std::vector<std::pair<uint64_t, uint64_t>> BindPairs; // in stream, out stream
			std::vector<uint64_t> PackedStreams;                  // in streams fed by packed data
			std::vector<uint64_t> UnpackSizes;                    // one per out stream
			uint64_t NumInTotal = 0;
			uint64_t NumOutTotal = 0;
			uint64_t FirstPackStream = 0;
			uint64_t NumUnpackStreams = 1;
			bool CrcDefined = false;
			uint32_t Crc = 0;

			// The out stream no coder consumes: the block's result.
			uint64_t MainOutStream() const
			{
				for (uint64_t out = 0; out < NumOutTotal; out++)
				{
					bool bound = false;
					for (const auto &pair : BindPairs)
					{
						bound |= pair.second == out;
					}
					if (!bound) return out;
				}
				Fail(SzErrorArchive);
			}

			uint64_t UnpackSize() const { return UnpackSizes[MainOutStream()]; }
		};

		struct StreamsInfo
		{
			uint64_t PackPosition = 0; // of the first packed stream, after the signature header
			std::vector<uint64_t> PackSizes;
			std::vector<Folder> Folders;
			// One per file stream, in block order.
			std::vector<uint64_t> SubSizes;
			std::vector<bool> SubCrcDefined;
			std::vector<uint32_t> SubCrcs;
		};

		// The liblzma filter of a coder; Copy has none and passes the data unchanged.
		bool LzmaFilterId(uint64_t method, lzma_vli &id)
		{
			switch (method)
			{
			case MethodCopy:
				id = LZMA_VLI_UNKNOWN;
				return true;
			case MethodLzma:
				id = LZMA_FILTER_LZMA1;
				return true;
			case MethodLzma2:
				id = LZMA_FILTER_LZMA2;
				return true;
			case MethodDelta:
				id = LZMA_FILTER_DELTA;
				return true;
			case MethodX86:
				id = LZMA_FILTER_X86;
				return true;
			case MethodPpc:
				id = LZMA_FILTER_POWERPC;
				return true;
			case MethodIa64:
				id = LZMA_FILTER_IA64;
				return true;
			case MethodArm:
				id = LZMA_FILTER_ARM;
				return true;
			case MethodArmThumb:
				id = LZMA_FILTER_ARMTHUMB;
				return true;
			case MethodSparc:
				id = LZMA_FILTER_SPARC;
				return true;
			default:
				return false;
			}
		}

		// The coders of a block that runs as one chain from its result back to a single packed
		// stream, in that order (the order liblzma takes its filters in); false for any other
		// shape, such as the four-stream BCJ2.
		bool LinearChain(const Folder &folder, std::vector<SevenZipCoder> &chain)
		{
			if (folder.PackedStreams.size() != 1) return false;
			for (const Coder &coder : folder.Coders)
			{
				if (coder.NumInStreams != 1 || coder.NumOutStreams != 1) return false;
			}
			// With one stream each way per coder, coder k owns in stream k and out stream k; a
			// bind pair feeds in stream `first` from out stream `second`.
			uint64_t k = folder.MainOutStream();
			for (size_t step = 0; step < folder.Coders.size(); step++)
			{
				chain.push_back(
				    {folder.Coders[k].Method, folder.UnpackSizes[k], folder.Coders[k].Properties});
				bool bound = false;
				for (const auto &pair : folder.BindPairs)
				{
					if (pair.first == k)
					{
						k = pair.second;
						bound = true;
						break;
					}
				}
				if (!bound) return folder.PackedStreams[0] == k;
			}
			return false; // the pairs run in a circle
		}

		// liblzma decodes the chain alone: filters it knows, LZMA or LZMA2 at the packed end.
		bool LzmaDecodes(const std::vector<SevenZipCoder> &chain)
		{
			size_t count = 0;
			lzma_vli last = LZMA_VLI_UNKNOWN;
			for (const SevenZipCoder &coder : chain)
			{
				lzma_vli id;
				if (!LzmaFilterId(coder.Method, id)) return false;
				if (id == LZMA_VLI_UNKNOWN) continue;
				if (last == LZMA_FILTER_LZMA1 || last == LZMA_FILTER_LZMA2)
					return false; // LZMA feeds nothing
				last = id;
				count++;
			}
			return count <= LZMA_FILTERS_MAX &&
			       (count == 0 || last == LZMA_FILTER_LZMA1 || last == LZMA_FILTER_LZMA2);
		}

		// Decodes `unpackSize` bytes through a chain LzmaDecodes accepted, from the packed
		// stream at [position, position + packSize) of the reader (checked to lie inside it),
		// reading it in pieces through `buffer`. The output grows from `reserve` bytes with what
		// arrives, so a size that lies costs no more memory than the data really give.
		int DecodeChain(FileReader &reader, uint64_t position, uint64_t packSize,
		                const std::vector<SevenZipCoder> &chain, uint64_t unpackSize, uint64_t reserve,
		                std::vector<uint8_t> &out, uint8_t *buffer, size_t buffersize)
		{
			out.clear();
			if (reader.Seek(int64_t(position), 0) != 0) return SzErrorRead;

			lzma_filter filters[LZMA_FILTERS_MAX + 1];
			size_t count = 0;
			struct FilterOptions
			{
				lzma_filter *Filters;
				size_t &Count;
				~FilterOptions()
				{
					for (size_t i = 0; i < Count; i++)
						free(Filters[i].options);
				}
			} cleanup{filters, count};
			for (const SevenZipCoder &coder : chain)
			{
				lzma_vli id;
				if (!LzmaFilterId(coder.Method, id)) return SzErrorUnsupported;
				if (id == LZMA_VLI_UNKNOWN) continue;
				if (count == LZMA_FILTERS_MAX) return SzErrorUnsupported;
				lzma_filter &filter = filters[count];
				filter.id = id;
				filter.options = nullptr;
				if (lzma_properties_decode(&filter, nullptr, coder.Properties.data(),
				                           coder.Properties.size()) != LZMA_OK)
				{
					return SzErrorUnsupported;
				}
				count++;
				if (id == LZMA_FILTER_LZMA1 || id == LZMA_FILTER_LZMA2)
				{
					// No dictionary need exceed the data: a damaged dictionary size must not
					// become a huge allocation.
					auto *options = static_cast<lzma_options_lzma *>(filter.options);
					const uint64_t enough = std::max<uint64_t>(coder.UnpackSize, LZMA_DICT_SIZE_MIN);
					if (options->dict_size > enough) options->dict_size = uint32_t(enough);
					if (id == LZMA_FILTER_LZMA1)
					{
						// 7z's LZMA streams end at their stated size, mostly without an end
						// marker; a branch filter after them flushes its last bytes only once
						// the decoder knows it has reached that end.
						filter.id = LZMA_FILTER_LZMA1EXT;
						options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
						options->ext_size_low = uint32_t(coder.UnpackSize);
						options->ext_size_high = uint32_t(coder.UnpackSize >> 32);
					}
				}
			}

			if (count == 0)
			{
				// Stored: the data are the packed stream itself, which lies inside the file.
				if (packSize < unpackSize) return SzErrorData;
				out.resize(size_t(unpackSize));
				if (unpackSize > 0 && reader.Read(out.data(), int64_t(unpackSize)) != int64_t(unpackSize))
				{
					return SzErrorRead;
				}
				return SzOk;
			}

			filters[count].id = LZMA_VLI_UNKNOWN;
			filters[count].options = nullptr;
			lzma_stream stream = LZMA_STREAM_INIT;
			const lzma_ret init = lzma_raw_decoder(&stream, filters);
			if (init == LZMA_MEM_ERROR) return SzErrorMem;
			if (init != LZMA_OK) return SzErrorUnsupported;
			struct StreamEnd
			{
				lzma_stream *S;
				~StreamEnd() { lzma_end(S); }
			} streamend{&stream};

			out.resize(size_t(std::min(unpackSize, std::max<uint64_t>(reserve, 1))));
			uint64_t packLeft = packSize;
			size_t produced = 0;
			while (produced < unpackSize)
			{
				if (stream.avail_in == 0 && packLeft > 0)
				{
					const int64_t got =
					    reader.Read(buffer, int64_t(std::min<uint64_t>(buffersize, packLeft)));
					if (got <= 0) return SzErrorRead;
					stream.next_in = buffer;
					stream.avail_in = size_t(got);
					packLeft -= uint64_t(got);
				}
				if (produced == out.size())
					out.resize(size_t(std::min<uint64_t>(unpackSize, uint64_t(out.size()) * 2)));
				stream.next_out = out.data() + produced;
				stream.avail_out = out.size() - produced;
				const lzma_ret ret =
				    lzma_code(&stream, packLeft == 0 && stream.avail_in == 0 ? LZMA_FINISH : LZMA_RUN);
				produced = out.size() - stream.avail_out;
				if (ret == LZMA_MEM_ERROR) return SzErrorMem;
				if (ret == LZMA_OPTIONS_ERROR) return SzErrorUnsupported;
				if (ret != LZMA_OK && ret != LZMA_STREAM_END) return SzErrorData;
				if (ret == LZMA_STREAM_END && produced < unpackSize) return SzErrorData;
			}
			return SzOk;
		}

		class DatabaseReader
		{
		public:
			DatabaseReader(FileReader &reader, std::vector<SevenZipFile> &files,
			               std::vector<SevenZipBlock> &blocks)
			    : Reader(reader), Files(files), Blocks(blocks)
			{
			}

			void Read();

		private:
			std::vector<uint8_t> ReadContainer(uint64_t position, uint64_t size);
			void ReadPackInfo(Cursor &c, StreamsInfo &si);
			void ReadFolder(Cursor &c, Folder &folder);
			void ReadUnpackInfo(Cursor &c, StreamsInfo &si);
			void ReadSubStreamsInfo(Cursor &c, StreamsInfo &si);
			void ReadStreamsInfo(Cursor &c, StreamsInfo &si);
			void ReadFilesInfo(Cursor &c, const StreamsInfo &si);
			void ReadHeader(Cursor &c);
			std::vector<uint8_t> UnpackDatabase(const StreamsInfo &si);
			void CheckPackedStreams(const StreamsInfo &si);

			FileReader &Reader;
			std::vector<SevenZipFile> &Files;
			std::vector<SevenZipBlock> &Blocks;
			uint64_t ContainerSize = 0;
		};

		std::vector<uint8_t> DatabaseReader::ReadContainer(uint64_t position, uint64_t size)
		{
			uint64_t end;
			if (!AddWithin(position, size, ContainerSize, end)) Fail(SzErrorInputEof);
			std::vector<uint8_t> bytes(size);
			if (Reader.Seek(int64_t(position), 0) != 0) Fail(SzErrorRead);
			if (size > 0 && Reader.Read(bytes.data(), int64_t(size)) != int64_t(size)) Fail(SzErrorRead);
			return bytes;
		}

		void DatabaseReader::ReadPackInfo(Cursor &c, StreamsInfo &si)
		{
			si.PackPosition = c.Number();
			const uint64_t count = c.Count();
			for (;;)
			{
				const uint64_t id = c.Number();
				if (id == kEnd) break;
				if (id == kSize)
				{
					si.PackSizes.resize(count);
					for (uint64_t &size : si.PackSizes)
					{
						size = c.Number();
					}
				}
				else if (id == kCRC)
				{
					// Packed-stream checksums: the decoders check what matters, the unpacked data.
					const std::vector<bool> defined = c.DefinedBits(count);
					for (bool d : defined)
					{
						if (d) c.UInt32();
					}
				}
				else
				{
					Fail(SzErrorArchive);
				}
			}
			if (si.PackSizes.size() != count) Fail(SzErrorArchive);
		}

		void DatabaseReader::ReadFolder(Cursor &c, Folder &folder)
		{
			const uint64_t numCoders = c.Number();
			if (numCoders == 0 || numCoders > MaxCoders) Fail(SzErrorUnsupported);
			folder.Coders.resize(numCoders);
			for (Coder &coder : folder.Coders)
			{
				const uint8_t flags = c.Byte();
				// Bit 7 announced alternative methods, which no archiver ever wrote.
				if (flags & 0x80) Fail(SzErrorUnsupported);
				const int idSize = flags & 0x0F;
				if (idSize > 8) Fail(SzErrorUnsupported);
				const uint8_t *id = c.Bytes(idSize);
				for (int i = 0; i < idSize; i++)
				{
					coder.Method = coder.Method << 8 | id[i];
				}
				if (flags & 0x10)
				{
					coder.NumInStreams = c.Number();
					coder.NumOutStreams = c.Number();
					if (coder.NumInStreams == 0 || coder.NumInStreams > MaxCoders ||
					    coder.NumOutStreams == 0 || coder.NumOutStreams > MaxCoders)
					{
						Fail(SzErrorUnsupported);
					}
				}
				if (flags & 0x20)
				{
					const uint64_t size = c.Count();
					const uint8_t *p = c.Bytes(size);
					coder.Properties.assign(p, p + size);
				}
				folder.NumInTotal += coder.NumInStreams;
				folder.NumOutTotal += coder.NumOutStreams;
			}
			if (folder.NumInTotal > MaxCoders || folder.NumOutTotal > MaxCoders) Fail(SzErrorUnsupported);

			const uint64_t numBindPairs = folder.NumOutTotal - 1;
			if (numBindPairs >= folder.NumInTotal) Fail(SzErrorArchive); // no packed stream left
			for (uint64_t i = 0; i < numBindPairs; i++)
			{
				const uint64_t in = c.Number();
				const uint64_t out = c.Number();
				if (in >= folder.NumInTotal || out >= folder.NumOutTotal) Fail(SzErrorArchive);
				folder.BindPairs.emplace_back(in, out);
			}

			const uint64_t numPacked = folder.NumInTotal - numBindPairs;
			if (numPacked == 1)
			{
				for (uint64_t in = 0; in < folder.NumInTotal; in++)
				{
					bool bound = false;
					for (const auto &pair : folder.BindPairs)
					{
						bound |= pair.first == in;
					}
					if (!bound)
					{
						folder.PackedStreams.push_back(in);
						break;
					}
				}
				if (folder.PackedStreams.empty()) Fail(SzErrorArchive);
			}
			else
			{
				for (uint64_t i = 0; i < numPacked; i++)
				{
					const uint64_t in = c.Number();
					if (in >= folder.NumInTotal) Fail(SzErrorArchive);
					folder.PackedStreams.push_back(in);
				}
			}
			folder.MainOutStream(); // a folder whose every output feeds a coder is damaged
		}

		void DatabaseReader::ReadUnpackInfo(Cursor &c, StreamsInfo &si)
		{
			if (c.Number() != kFolder) Fail(SzErrorArchive);
			const uint64_t numFolders = c.Count();
			if (numFolders > MaxDatabaseMemory / FolderCost) Fail(SzErrorTooLarge);
			if (c.Byte() != 0) Fail(SzErrorUnsupported); // folders kept outside the database
			si.Folders.resize(numFolders);
			uint64_t packStream = 0;
			for (Folder &folder : si.Folders)
			{
				ReadFolder(c, folder);
				folder.FirstPackStream = packStream;
				packStream += folder.PackedStreams.size();
				if (packStream > si.PackSizes.size()) Fail(SzErrorArchive);
			}

			if (c.Number() != kCodersUnpackSize) Fail(SzErrorArchive);
			for (Folder &folder : si.Folders)
			{
				folder.UnpackSizes.resize(folder.NumOutTotal);
				for (uint64_t &size : folder.UnpackSizes)
				{
					size = c.Number();
				}
			}

			for (;;)
			{
				const uint64_t id = c.Number();
				if (id == kEnd) break;
				if (id != kCRC) Fail(SzErrorArchive);
				const std::vector<bool> defined = c.DefinedBits(numFolders);
				for (uint64_t i = 0; i < numFolders; i++)
				{
					si.Folders[i].CrcDefined = defined[i];
					if (defined[i]) si.Folders[i].Crc = c.UInt32();
				}
			}
		}

		void DatabaseReader::ReadSubStreamsInfo(Cursor &c, StreamsInfo &si)
		{
			uint64_t id = c.Number();
			if (id == kNumUnpackStream)
			{
				// Each stream past a block's first has a size entry of at least one byte below,
				// so the counts cannot add up to more than the bytes left plus one per block.
				uint64_t total = 0;
				for (Folder &folder : si.Folders)
				{
					folder.NumUnpackStreams = c.Number();
					if (!AddWithin(total, folder.NumUnpackStreams, c.Remaining() + si.Folders.size(), total))
					{
						Fail(SzErrorArchive);
					}
				}
				// Every stream is a file too.
				if (total > MaxDatabaseMemory / (StreamCost + FileCost)) Fail(SzErrorTooLarge);
				id = c.Number();
			}

			const bool haveSizes = id == kSize;
			for (const Folder &folder : si.Folders)
			{
				const uint64_t streams = folder.NumUnpackStreams;
				if (streams == 0) continue;
				const uint64_t unpack = folder.UnpackSize();
				uint64_t sum = 0;
				if (streams > 1 && !haveSizes) Fail(SzErrorArchive);
				for (uint64_t s = 1; s < streams; s++)
				{
					const uint64_t size = c.Number();
					if (!AddWithin(sum, size, unpack, sum)) Fail(SzErrorArchive);
					si.SubSizes.push_back(size);
				}
				si.SubSizes.push_back(unpack - sum);
			}
			if (haveSizes) id = c.Number();

			// A block of one stream with a known checksum lends it to that stream; the others are
			// listed here.
			uint64_t unknown = 0;
			for (const Folder &folder : si.Folders)
			{
				if (folder.NumUnpackStreams != 1 || !folder.CrcDefined) unknown += folder.NumUnpackStreams;
			}
			std::vector<bool> defined;
			std::vector<uint32_t> crcs;
			while (id != kEnd)
			{
				if (id != kCRC) Fail(SzErrorArchive);
				defined = c.DefinedBits(unknown);
				crcs.assign(unknown, 0);
				for (uint64_t i = 0; i < unknown; i++)
				{
					if (defined[i]) crcs[i] = c.UInt32();
				}
				id = c.Number();
			}

			si.SubCrcDefined.clear();
			si.SubCrcs.clear();
			uint64_t listed = 0;
			for (const Folder &folder : si.Folders)
			{
				if (folder.NumUnpackStreams == 1 && folder.CrcDefined)
				{
					si.SubCrcDefined.push_back(true);
					si.SubCrcs.push_back(folder.Crc);
					continue;
				}
				for (uint64_t s = 0; s < folder.NumUnpackStreams; s++, listed++)
				{
					const bool known = listed < defined.size() && defined[listed];
					si.SubCrcDefined.push_back(known);
					si.SubCrcs.push_back(known ? crcs[listed] : 0);
				}
			}
		}

		void DatabaseReader::ReadStreamsInfo(Cursor &c, StreamsInfo &si)
		{
			uint64_t id = c.Number();
			if (id == kPackInfo)
			{
				ReadPackInfo(c, si);
				id = c.Number();
			}
			if (id == kUnpackInfo)
			{
				ReadUnpackInfo(c, si);
				id = c.Number();
			}
			if (id == kSubStreamsInfo)
			{
				ReadSubStreamsInfo(c, si);
				id = c.Number();
			}
			else
			{
				// Without the section every block holds one stream: the whole block.
				for (const Folder &folder : si.Folders)
				{
					si.SubSizes.push_back(folder.UnpackSize());
					si.SubCrcDefined.push_back(folder.CrcDefined);
					si.SubCrcs.push_back(folder.Crc);
				}
			}
			if (id != kEnd) Fail(SzErrorArchive);
			CheckPackedStreams(si);
		}

		// Every packed stream must lie inside the container, whatever the database claims.
		void DatabaseReader::CheckPackedStreams(const StreamsInfo &si)
		{
			uint64_t end;
			if (!AddWithin(SignatureHeaderSize, si.PackPosition, ContainerSize, end)) Fail(SzErrorInputEof);
			for (uint64_t size : si.PackSizes)
			{
				if (!AddWithin(end, size, ContainerSize, end)) Fail(SzErrorInputEof);
			}
		}

		void DatabaseReader::ReadFilesInfo(Cursor &c, const StreamsInfo &si)
		{
			// A file takes at least one bit of the database (its empty-stream flag, or a stream
			// whose size is listed), which bounds the count before anything is allocated.
			const uint64_t numFiles = c.Number();
			if (numFiles > uint64_t(c.Remaining()) * 8 + si.SubSizes.size()) Fail(SzErrorArchive);
			if (numFiles >= SevenZipFile::NoBlock) Fail(SzErrorUnsupported);
			if (numFiles > MaxDatabaseMemory / FileCost) Fail(SzErrorTooLarge);

			std::vector<bool> emptyStream(numFiles, false);
			std::vector<bool> emptyFile;
			uint64_t numEmpty = 0;
			std::vector<std::vector<uint16_t>> names;

			for (;;)
			{
				const uint64_t type = c.Number();
				if (type == kEnd) break;
				const uint64_t size = c.Number();
				Cursor property(c.Bytes(size), size_t(size));
				switch (type)
				{
				case kEmptyStream:
					emptyStream = property.Bits(numFiles);
					numEmpty = uint64_t(std::count(emptyStream.begin(), emptyStream.end(), true));
					emptyFile.assign(numEmpty, false);
					break;
				case kEmptyFile:
					emptyFile = property.Bits(numEmpty);
					break;
				case kName:
				{
					if (property.Byte() != 0) Fail(SzErrorUnsupported); // names kept outside the database
					if (numFiles > property.Remaining() / 2) Fail(SzErrorArchive);
					names.resize(numFiles);
					for (auto &name : names)
					{
						for (;;)
						{
							const uint8_t *unit = property.Bytes(2);
							const uint16_t u = uint16_t(unit[0] | unit[1] << 8);
							name.push_back(u);
							if (u == 0) break;
						}
					}
					if (property.Remaining() != 0) Fail(SzErrorArchive); // names of files that are not there
					break;
				}
				default:
					// Times, attributes, padding and the rest: nothing the engine uses.
					break;
				}
			}

			Files.resize(numFiles);
			uint64_t emptyIndex = 0;
			uint64_t stream = 0;
			size_t folder = 0;
			uint64_t streamInFolder = 0;
			uint64_t offsetInFolder = 0;
			for (uint64_t i = 0; i < numFiles; i++)
			{
				SevenZipFile &file = Files[i];
				if (!names.empty())
					file.Name = std::move(names[i]);
				else
					file.Name.assign(1, 0);

				if (emptyStream[i])
				{
					file.IsDirectory = !emptyFile[emptyIndex++];
					continue;
				}
				while (folder < si.Folders.size() && streamInFolder >= si.Folders[folder].NumUnpackStreams)
				{
					folder++;
					streamInFolder = 0;
					offsetInFolder = 0;
				}
				if (folder >= si.Folders.size() || stream >= si.SubSizes.size()) Fail(SzErrorArchive);
				file.Block = uint32_t(folder);
				file.BlockOffset = offsetInFolder;
				file.Size = si.SubSizes[stream];
				file.CrcDefined = si.SubCrcDefined[stream];
				file.Crc = si.SubCrcs[stream];
				offsetInFolder += file.Size;
				streamInFolder++;
				stream++;

				SevenZipBlock &block = Blocks[folder];
				if (block.FirstFile == block.EndFile) block.FirstFile = uint32_t(i);
				block.EndFile = uint32_t(i + 1);
			}
		}

		void DatabaseReader::ReadHeader(Cursor &c)
		{
			uint64_t id = c.Number();
			if (id == kArchiveProperties)
			{
				for (;;)
				{
					if (c.Number() == kEnd) break;
					c.Bytes(c.Number());
				}
				id = c.Number();
			}
			if (id == kAdditionalStreamsInfo)
			{
				StreamsInfo additional;
				ReadStreamsInfo(c, additional);
				id = c.Number();
			}
			StreamsInfo main;
			if (id == kMainStreamsInfo)
			{
				ReadStreamsInfo(c, main);
				id = c.Number();
			}

			// Packed streams lie one after another from the pack position on (checked to fit).
			std::vector<uint64_t> packStart(main.PackSizes.size() + 1,
			                                SignatureHeaderSize + main.PackPosition);
			for (size_t s = 0; s < main.PackSizes.size(); s++)
			{
				packStart[s + 1] = packStart[s] + main.PackSizes[s];
			}
			Blocks.resize(main.Folders.size());
			for (size_t f = 0; f < main.Folders.size(); f++)
			{
				const Folder &folder = main.Folders[f];
				SevenZipBlock &block = Blocks[f];
				block.UnpackSize = folder.UnpackSize();
				block.PackPosition = packStart[folder.FirstPackStream];
				block.PackSize =
				    packStart[folder.FirstPackStream + folder.PackedStreams.size()] - block.PackPosition;
				block.CrcDefined = folder.CrcDefined;
				block.Crc = folder.Crc;
				if (!LinearChain(folder, block.Chain) || !LzmaDecodes(block.Chain)) block.Chain.clear();
			}

			if (id == kFilesInfo)
			{
				ReadFilesInfo(c, main);
				id = c.Number();
			}
			else if (!main.SubSizes.empty())
			{
				Fail(SzErrorArchive); // streams with no files to own them
			}
			if (id != kEnd) Fail(SzErrorArchive);
		}

		// Unpacks a compressed database: one block that liblzma can decode alone.
		std::vector<uint8_t> DatabaseReader::UnpackDatabase(const StreamsInfo &si)
		{
			if (si.Folders.empty()) Fail(SzErrorArchive);
			const Folder &folder = si.Folders[0];
			const uint64_t unpackSize = folder.UnpackSize();
			if (unpackSize > MaxDatabaseSize) Fail(SzErrorMem);
			std::vector<SevenZipCoder> chain;
			if (!LinearChain(folder, chain) || !LzmaDecodes(chain)) Fail(SzErrorUnsupported);

			uint64_t packPosition = SignatureHeaderSize + si.PackPosition;
			for (uint64_t s = 0; s < folder.FirstPackStream; s++)
			{
				packPosition += si.PackSizes[s];
			}
			std::vector<uint8_t> unpacked;
			uint8_t buffer[16384];
			const uint64_t packSize = si.PackSizes[folder.FirstPackStream];
			const int result = DecodeChain(Reader, packPosition, packSize, chain, unpackSize,
			                               packSize * 4 + 65536, unpacked, buffer, sizeof(buffer));
			if (result != SzOk) Fail(result);
			if (folder.CrcDefined && Crc32(unpacked.data(), unpacked.size()) != folder.Crc) Fail(SzErrorCrc);
			return unpacked;
		}

		void DatabaseReader::Read()
		{
			ContainerSize = uint64_t(std::max<int64_t>(Reader.GetLength(), 0));
			if (ContainerSize < SignatureHeaderSize) Fail(SzErrorInputEof);
			const std::vector<uint8_t> start = ReadContainer(0, SignatureHeaderSize);
			if (memcmp(start.data(), Signature, 6) != 0) Fail(SzErrorNoArchive);
			if (start[6] != 0) Fail(SzErrorUnsupported); // a major version this reader does not know
			if (Crc32(&start[12], 20) != GetLE32(&start[8])) Fail(SzErrorCrc);

			const uint64_t nextOffset = GetLE64(&start[12]);
			const uint64_t nextSize = GetLE64(&start[20]);
			const uint32_t nextCrc = GetLE32(&start[28]);
			if (nextSize == 0) return; // an archive without files
			uint64_t position;
			if (!AddWithin(SignatureHeaderSize, nextOffset, ContainerSize, position)) Fail(SzErrorInputEof);
			std::vector<uint8_t> database = ReadContainer(position, nextSize);
			if (Crc32(database.data(), database.size()) != nextCrc) Fail(SzErrorCrc);

			for (int nesting = 0;; nesting++)
			{
				Cursor c(database.data(), database.size());
				const uint64_t id = c.Number();
				if (id == kHeader)
				{
					ReadHeader(c);
					return;
				}
				if (id != kEncodedHeader || nesting == MaxDatabaseNesting) Fail(SzErrorArchive);
				StreamsInfo si;
				ReadStreamsInfo(c, si);
				database = UnpackDatabase(si);
			}
		}
	} // namespace

	//==========================================================================
	// libarchive's view of the reader
	//==========================================================================

	struct SevenZipStream
	{
		static la_ssize_t Read(struct archive *, void *client, const void **buffer)
		{
			auto *self = static_cast<SevenZipArchive *>(client);
			*buffer = self->LookAhead;
			const int64_t got = self->Reader.Read(self->LookAhead, SevenZipArchive::LookAheadSize);
			if (got < 0)
			{
				self->ReadFailed = true;
				return ARCHIVE_FATAL;
			}
			return la_ssize_t(got);
		}

		static la_int64_t Seek(struct archive *, void *client, la_int64_t offset, int whence)
		{
			auto *self = static_cast<SevenZipArchive *>(client);
			if (whence != SEEK_SET && whence != SEEK_CUR && whence != SEEK_END)
			{
				self->SeekRefused = true;
				return ARCHIVE_FATAL;
			}
			if (self->Reader.Seek(offset, whence) != 0) return ARCHIVE_FATAL;
			return self->Reader.Tell();
		}

		static la_int64_t Skip(struct archive *, void *client, la_int64_t request)
		{
			auto *self = static_cast<SevenZipArchive *>(client);
			const int64_t here = self->Reader.Tell();
			const int64_t step = std::min<int64_t>(request, self->Reader.GetLength() - here);
			if (step <= 0 || self->Reader.Seek(step, SEEK_CUR) != 0) return 0;
			return step;
		}
	};

	//==========================================================================
	// SevenZipArchive
	//==========================================================================

	SevenZipArchive::SevenZipArchive(FileReader &reader) : Reader(reader) {}

	SevenZipArchive::~SevenZipArchive()
	{
		EndPass();
	}

	int SevenZipArchive::Open()
	{
		try
		{
			DatabaseReader database(Reader, Files, Blocks);
			database.Read();
			return SzOk;
		}
		catch (const Failure &failure)
		{
			Files.clear();
			Blocks.clear();
			return failure.Code;
		}
		catch (const std::bad_alloc &)
		{
			Files.clear();
			Blocks.clear();
			return SzErrorMem;
		}
	}

	void SevenZipArchive::ClearCache()
	{
		CachedBlock = SevenZipFile::NoBlock;
		CachedData = nullptr;
		CachedSize = 0;
		std::vector<uint8_t>().swap(BlockBuffer);
	}

	void SevenZipArchive::EndPass()
	{
		if (Pass != nullptr) archive_read_free(Pass);
		Pass = nullptr;
		PassNextFile = 0;
	}

	int SevenZipArchive::StartPass()
	{
		EndPass();
		ReadFailed = SeekRefused = false;
		if (Reader.Seek(0, SEEK_SET) != 0) return SzErrorRead;
		Pass = archive_read_new();
		if (Pass == nullptr) return SzErrorMem;
		archive_read_support_format_7zip(Pass);
		archive_read_set_callback_data(Pass, this);
		archive_read_set_read_callback(Pass, SevenZipStream::Read);
		archive_read_set_seek_callback(Pass, SevenZipStream::Seek);
		archive_read_set_skip_callback(Pass, SevenZipStream::Skip);
		if (archive_read_open1(Pass) != ARCHIVE_OK)
		{
			const int error = PassError();
			EndPass();
			return error;
		}
		return SzOk;
	}

	// What a failure of libarchive means in this reader's terms.
	int SevenZipArchive::PassError() const
	{
		if (ReadFailed) return SzErrorRead;
		if (SeekRefused) return SzErrorData;
		if (Pass == nullptr) return SzErrorData;
		if (archive_errno(Pass) == ENOMEM) return SzErrorMem;
		const char *text = archive_error_string(Pass);
		if (text != nullptr)
		{
			if (strstr(text, "CRC") != nullptr) return SzErrorCrc;
			// "Unsupported ...", "... not supported", "Unexpected codec ID", "... encrypted ...".
			if (strcasestr(text, "support") != nullptr || strcasestr(text, "codec") != nullptr ||
			    strcasestr(text, "encrypt") != nullptr)
			{
				return SzErrorUnsupported;
			}
		}
		return SzErrorData;
	}

	int SevenZipArchive::DecodeBlock(uint32_t blockIndex)
	{
		ClearCache();
		DecodeCount++;
		const SevenZipBlock &block = Blocks[blockIndex];
		// Until the data prove the stated size, reserve no more than the packed form could
		// plausibly unpack to.
		const uint64_t reserve = std::min<uint64_t>(block.UnpackSize, block.PackSize * 64 + (1u << 20));

		int result;
		if (!block.Chain.empty())
		{
			result = DecodeChain(Reader, block.PackPosition, block.PackSize, block.Chain, block.UnpackSize,
			                     reserve, BlockBuffer, DirectInput, sizeof(DirectInput));
			if (result == SzOk && block.CrcDefined &&
			    Crc32(BlockBuffer.data(), BlockBuffer.size()) != block.Crc)
			{
				result = SzErrorCrc;
			}
		}
		else
		{
			BlockBuffer.reserve(size_t(reserve));
			result = DecodeInPass(blockIndex);
		}
		if (result == SzOk) result = CheckBlockFiles(blockIndex);
		if (result != SzOk)
		{
			std::vector<uint8_t>().swap(BlockBuffer);
			return result;
		}
		CachedBlock = blockIndex;
		CachedData = BlockBuffer.data();
		CachedSize = BlockBuffer.size();
		return SzOk;
	}

	// Every file of the block lies inside the decoded bytes and matches its checksum.
	int SevenZipArchive::CheckBlockFiles(uint32_t blockIndex) const
	{
		const SevenZipBlock &block = Blocks[blockIndex];
		for (uint32_t i = block.FirstFile; i < block.EndFile; i++)
		{
			const SevenZipFile &file = Files[i];
			if (file.Block != blockIndex) continue;
			if (file.BlockOffset > BlockBuffer.size() || file.Size > BlockBuffer.size() - file.BlockOffset)
			{
				return SzErrorData;
			}
			if (file.CrcDefined &&
			    Crc32(BlockBuffer.data() + file.BlockOffset, size_t(file.Size)) != file.Crc)
			{
				return SzErrorCrc;
			}
		}
		return SzOk;
	}

	// Lets libarchive decode the block: its pass reads up to the block's first file (files of
	// other blocks are skipped without decoding) and then each of its files in turn.
	int SevenZipArchive::DecodeInPass(uint32_t blockIndex)
	{
		const SevenZipBlock &block = Blocks[blockIndex];
		if (Pass == nullptr || PassNextFile > block.FirstFile)
		{
			const int result = StartPass();
			if (result != SzOk) return result;
		}
		else if (Reader.Seek(PassPosition, 0) != 0)
		{
			EndPass();
			return SzErrorRead;
		}

		int result = SzOk;
		while (result == SzOk && PassNextFile < block.EndFile)
		{
			const SevenZipFile &file = Files[PassNextFile];
			struct archive_entry *entry = nullptr;
			const int status = archive_read_next_header(Pass, &entry);
			if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
			{
				result = status == ARCHIVE_EOF ? SzErrorArchive : PassError();
				break;
			}
			PassNextFile++;
			if (file.Block != blockIndex) continue;
			if ((archive_entry_size_is_set(entry) && uint64_t(archive_entry_size(entry)) != file.Size) ||
			    BlockBuffer.size() != file.BlockOffset)
			{
				result = SzErrorArchive; // libarchive reads the database differently
				break;
			}

			if (archive_entry_filetype(entry) == AE_IFLNK)
			{
				// libarchive takes a link's data, its target, while reading the header.
				const char *target = archive_entry_symlink(entry);
				const size_t length = target ? strlen(target) : 0;
				if (length != file.Size)
					result = SzErrorData;
				else
					BlockBuffer.insert(BlockBuffer.end(), target, target + length);
				continue;
			}
			for (;;)
			{
				const void *data;
				size_t size;
				la_int64_t offset;
				const int got = archive_read_data_block(Pass, &data, &size, &offset);
				if (got == ARCHIVE_EOF) break;
				if (got != ARCHIVE_OK && got != ARCHIVE_WARN)
				{
					result = PassError();
					break;
				}
				if (offset < 0 || uint64_t(offset) != BlockBuffer.size() - file.BlockOffset ||
				    size > file.Size - uint64_t(offset))
				{
					result = SzErrorData;
					break;
				}
				BlockBuffer.insert(BlockBuffer.end(), static_cast<const uint8_t *>(data),
				                   static_cast<const uint8_t *>(data) + size);
			}
			if (result == SzOk && BlockBuffer.size() - file.BlockOffset != file.Size) result = SzErrorData;
		}

		// A failed pass is not continued; nothing more comes from one past the last file.
		if (result != SzOk || PassNextFile >= Files.size())
			EndPass();
		else
			PassPosition = Reader.Tell();
		return result;
	}

	int SevenZipArchive::Extract(uint32_t index, const uint8_t *&data, size_t &size)
	{
		data = nullptr;
		size = 0;
		if (index >= Files.size()) return SzErrorParam;
		const SevenZipFile &file = Files[index];
		if (file.Block == SevenZipFile::NoBlock) return SzOk;
		if (file.Block != CachedBlock)
		{
			try
			{
				const int result = DecodeBlock(file.Block);
				if (result != SzOk) return result;
			}
			catch (const std::bad_alloc &)
			{
				EndPass();
				ClearCache();
				return SzErrorMem;
			}
		}
		if (file.BlockOffset > CachedSize || file.Size > CachedSize - file.BlockOffset) return SzErrorData;
		data = CachedData + file.BlockOffset;
		size = size_t(file.Size);
		return SzOk;
	}

	int SevenZipArchive::Test(uint32_t index)
	{
		if (index >= Files.size()) return SzErrorParam;
		const SevenZipFile &file = Files[index];
		if (file.Block == SevenZipFile::NoBlock) return SzOk;
		const SevenZipBlock &block = Blocks[file.Block];
		if (block.UnpackSize <= WholeTestLimit)
		{
			const uint8_t *data;
			size_t size;
			return Extract(index, data, size);
		}
		try
		{
			if (block.Chain.empty()) return TestInPass(file.Block);
			std::vector<uint8_t> start;
			return DecodeChain(Reader, block.PackPosition, block.PackSize, block.Chain,
			                   std::min<uint64_t>(block.UnpackSize, PartialTestSize), PartialTestSize, start,
			                   DirectInput, sizeof(DirectInput));
		}
		catch (const std::bad_alloc &)
		{
			EndPass();
			return SzErrorMem;
		}
	}

	// The first data libarchive gives for the block's first file; the pass ends after it, so the
	// rest of the block is decoded only when a member is read.
	int SevenZipArchive::TestInPass(uint32_t blockIndex)
	{
		const SevenZipBlock &block = Blocks[blockIndex];
		int result = StartPass();
		while (result == SzOk && PassNextFile < block.EndFile)
		{
			const SevenZipFile &file = Files[PassNextFile];
			struct archive_entry *entry = nullptr;
			const int status = archive_read_next_header(Pass, &entry);
			if (status != ARCHIVE_OK && status != ARCHIVE_WARN)
			{
				result = status == ARCHIVE_EOF ? SzErrorArchive : PassError();
				break;
			}
			PassNextFile++;
			if (file.Block != blockIndex) continue;
			if (archive_entry_filetype(entry) == AE_IFLNK) break;
			const void *data;
			size_t size;
			la_int64_t offset;
			const int got = archive_read_data_block(Pass, &data, &size, &offset);
			if (got != ARCHIVE_OK && got != ARCHIVE_WARN && got != ARCHIVE_EOF) result = PassError();
			break;
		}
		EndPass();
		return result;
	}
} // namespace FileSys
