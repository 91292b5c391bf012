// The decompressing readers and their factory: deflate and zlib streams through zlib, bzip2
// through libbz2, zip LZMA and XZ through liblzma, and the LZSS of compressed WAD lumps by hand.
// Shrink and implode (shrinkimplode.h) and the RFF cipher decode whole buffers here as well.
#include "framework/filesystem/decompressors.h"

#include <bzlib.h>
#include <lzma.h>
#include <zlib.h>

#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "framework/utility/compressedbuffer.h"
#include "framework/filesystem/filesystemexception.h"
#include "framework/filesystem/shrinkimplode.h"

namespace FileSys
{
	namespace
	{
		// zlib copies each call's output into its own window, so the number of calls per member is
		// what costs: a 64 KB input block makes a streamed member nearly as fast as a one-shot decode
		// (4 KB blocks are about 40% slower on typical data).
		constexpr int InputBufferSize = 65536;
		constexpr int LzssInputSize = 4096;
		// zlib and libbz2 count output in 32 bits.
		constexpr int64_t MaxPiece = 1073741824;

		const char *ZlibCodeText(int code)
		{
			switch (code)
			{
			case Z_ERRNO:
				return "Errno";
			case Z_STREAM_ERROR:
				return "Stream Error";
			case Z_DATA_ERROR:
				return "Data Error";
			case Z_MEM_ERROR:
				return "Memory Error";
			case Z_BUF_ERROR:
				return "Buffer Error";
			case Z_VERSION_ERROR:
				return "Version Error";
			default:
				return "Unknown";
			}
		}

		// The shared shape of the library stream decoders: an input block refilled from the source.
		class BufferedDecompressor : public DecompressorBase
		{
		protected:
			uint8_t InBuffer[InputBufferSize];

			// Reads the next block; a short one marks the source exhausted. Returns the count.
			uint32_t Refill()
			{
				int64_t got = Source->Read(InBuffer, InputBufferSize);
				if (got < InputBufferSize)
				{
					SourceExhausted = true;
				}
				return got > 0 ? uint32_t(got) : 0;
			}

			// The read loop of zlib and libbz2, whose stream structures and calling conventions
			// match field for field: output goes out in pieces their 32-bit counters can hold, and
			// the input block is refilled whenever the decoder has used it up.
			template <class StreamType, class Step>
			int64_t Pump(StreamType &stream, void *buffer, int64_t len, int okCode, int endCode,
			             const char *corrupt, const char *shortData, Step step)
			{
				using InPointer = decltype(stream.next_in);
				using OutPointer = decltype(stream.next_out);
				using Count = decltype(stream.avail_out);
				if (Source == nullptr)
				{
					ReportError("File not open");
					return 0;
				}
				if (len <= 0)
				{
					return 0;
				}
				auto *out = static_cast<uint8_t *>(buffer);
				for (int64_t done = 0; done < len;)
				{
					int64_t piece = len - done < MaxPiece ? len - done : MaxPiece;
					stream.next_out = reinterpret_cast<OutPointer>(out + done);
					stream.avail_out = Count(piece);
					int err = okCode;
					while (err == okCode && stream.avail_out > 0)
					{
						if (stream.avail_in == 0 && !SourceExhausted)
						{
							stream.next_in = reinterpret_cast<InPointer>(InBuffer);
							stream.avail_in = Refill();
						}
						Count inBefore = stream.avail_in, outBefore = stream.avail_out;
						err = step();
						// Nothing more can arrive and nothing moved: the data simply ends here.
						if (err == okCode && inBefore == stream.avail_in && outBefore == stream.avail_out &&
						    SourceExhausted)
						{
							break;
						}
					}
					if (err != okCode && err != endCode)
					{
						ReportError("%s", corrupt);
						return 0;
					}
					if (stream.avail_out != 0)
					{
						ReportError("%s", shortData);
						return 0;
					}
					done += piece;
				}
				return len;
			}
		};

		class DecompressorZ : public BufferedDecompressor
		{
			z_stream Stream = {};
			bool Initialized = false;

		public:
			// 0 on success, else zlib's code.
			int Init(bool zlibHeader)
			{
				Stream.next_in = InBuffer;
				Stream.avail_in = Refill();
				int err = zlibHeader ? inflateInit(&Stream) : inflateInit2(&Stream, -MAX_WBITS);
				Initialized = err == Z_OK;
				return err;
			}

			~DecompressorZ() override
			{
				if (Initialized)
				{
					inflateEnd(&Stream);
				}
			}

			int64_t Read(void *buffer, int64_t len) override
			{
				return Pump(Stream, buffer, len, Z_OK, Z_STREAM_END, "Corrupt zlib stream",
				            "Ran out of data in zlib stream",
				            [this] { return inflate(&Stream, Z_SYNC_FLUSH); });
			}
		};

		class DecompressorBZ2 : public BufferedDecompressor
		{
			bz_stream Stream = {};
			bool Initialized = false;

		public:
			int Init()
			{
				Stream.next_in = reinterpret_cast<char *>(InBuffer);
				Stream.avail_in = Refill();
				int err = BZ2_bzDecompressInit(&Stream, 0, 0);
				Initialized = err == BZ_OK;
				return err;
			}

			~DecompressorBZ2() override
			{
				if (Initialized)
				{
					BZ2_bzDecompressEnd(&Stream);
				}
			}

			int64_t Read(void *buffer, int64_t len) override
			{
				// libbz2 answers "ok" without progress when its input is used up; the pump stops
				// there once the source has nothing more, which would otherwise repeat for ever.
				return Pump(Stream, buffer, len, BZ_OK, BZ_STREAM_END, "Corrupt bzip2 stream",
				            "Ran out of data in bzip2 stream", [this] { return BZ2_bzDecompress(&Stream); });
			}
		};

		// liblzma serves both the zip form of LZMA (a raw LZMA1 stream after a small header) and XZ.
		class DecompressorLiblzma : public BufferedDecompressor
		{
		protected:
			lzma_stream Stream = LZMA_STREAM_INIT;
			bool Initialized = false;
			bool Finished = false;
			const char *CorruptText;

			explicit DecompressorLiblzma(const char *corrupt) : CorruptText(corrupt) {}

			void StartInput()
			{
				Stream.next_in = InBuffer;
				Stream.avail_in = Refill();
			}

		public:
			~DecompressorLiblzma() override
			{
				if (Initialized)
				{
					lzma_end(&Stream);
				}
			}

			int64_t Read(void *buffer, int64_t len) override
			{
				if (Source == nullptr)
				{
					ReportError("File not open");
					return 0;
				}
				if (len <= 0)
				{
					return 0;
				}
				Stream.next_out = static_cast<uint8_t *>(buffer);
				Stream.avail_out = size_t(len);
				for (;;)
				{
					// After the end of the data the decoder has nothing more to give.
					if (Finished)
					{
						ReportError("%s", CorruptText);
						return 0;
					}
					if (Stream.avail_in == 0 && !SourceExhausted)
					{
						StartInput();
					}
					size_t inBefore = Stream.avail_in, outBefore = Stream.avail_out;
					lzma_action action = (Stream.avail_in == 0 && SourceExhausted) ? LZMA_FINISH : LZMA_RUN;
					lzma_ret ret = lzma_code(&Stream, action);
					if (ret == LZMA_STREAM_END)
					{
						Finished = true;
						if (Stream.avail_out == 0)
						{
							return len;
						}
						continue;
					}
					if (ret == LZMA_MEMLIMIT_ERROR)
					{
						// A sound stream whose dictionary is far larger than its data: not damage,
						// but more memory than this member may cost.
						ReportError(
						    "XZ stream needs %llu MiB of decoder memory for its dictionary, more than its "
						    "data can use",
						    (unsigned long long)(lzma_memusage(&Stream) >> 20));
						return 0;
					}
					if (ret != LZMA_OK || (inBefore == Stream.avail_in && outBefore == Stream.avail_out))
					{
						ReportError("%s", CorruptText);
						return 0;
					}
					if (Stream.avail_out == 0)
					{
						return len;
					}
				}
			}
		};

		class DecompressorLZMA : public DecompressorLiblzma
		{
		public:
			DecompressorLZMA() : DecompressorLiblzma("Corrupt LZMA stream") {}

			// Reads the zip LZMA header and sets the decoder up for `length` output bytes.
			bool Init(int64_t length)
			{
				uint8_t header[9];
				if (Source->Read(header, 9) < 9)
				{
					ReportError("DecompressorLZMA: File too short\n");
					return false;
				}
				int propsSize = header[2] | (header[3] << 8);
				if (propsSize != 5)
				{
					ReportError("DecompressorLZMA: LZMA props size is %d (expected %d)\n", propsSize, 5);
					return false;
				}
				StartInput();

				// The size is known from the directory, so the decoder stops there whether or not the
				// encoder wrote an end marker (zip leaves it optional).
				lzma_filter filters[2] = {{LZMA_FILTER_LZMA1EXT, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
				lzma_ret ret = lzma_properties_decode(&filters[0], nullptr, header + 4, 5);
				if (ret == LZMA_OK)
				{
					auto *options = static_cast<lzma_options_lzma *>(filters[0].options);
					options->ext_flags = LZMA_LZMA1EXT_ALLOW_EOPM;
					// No match reaches back past the start of the output, so a dictionary larger than
					// the member is never used; the properties' own size (up to 4 GiB, whatever the
					// member holds) would otherwise be allocated as it stands.
					const uint64_t needed =
					    uint64_t(length) < LZMA_DICT_SIZE_MIN ? LZMA_DICT_SIZE_MIN : uint64_t(length);
					if (options->dict_size > needed) options->dict_size = uint32_t(needed);
					lzma_set_ext_size(*options, uint64_t(length));
					ret = lzma_raw_decoder(&Stream, filters);
					free(filters[0].options);
				}
				if (ret != LZMA_OK)
				{
					ReportError("DecompressorLZMA: LzmaDec_Allocate failed: %d\n", int(ret));
					return false;
				}
				Initialized = true;
				return true;
			}
		};

		class DecompressorXZ : public DecompressorLiblzma
		{
		public:
			DecompressorXZ() : DecompressorLiblzma("Corrupt XZ stream") {}

			// `length` is the member's uncompressed size, which bounds the memory the decoder may use.
			bool Init(int64_t length)
			{
				uint8_t header[12];
				if (Source->Read(header, 12) < 12)
				{
					ReportError("DecompressorXZ: File too short\n");
					return false;
				}
				Source->Seek(-12, 1);
				StartInput();
				// The block headers name the dictionary (up to 4 GiB) and liblzma allocates it whole. The
				// largest preset dictionary is 64 MiB, and none is needed beyond the member's own size,
				// so a header asking for more than both is damaged: it fails as a corrupt stream.
				const uint64_t memlimit = (uint64_t(128) << 20) + uint64_t(length > 0 ? length : 0);
				if (lzma_stream_decoder(&Stream, memlimit, 0) != LZMA_OK)
				{
					ReportError("%s", CorruptText);
					return false;
				}
				Initialized = true;
				return true;
			}
		};

		// The LZSS of compressed WAD lumps: flag bytes whose bits, lowest first, announce a literal
		// (0) or a two-byte back-reference (1) into the last 4096 output bytes. Decoded bytes wait in
		// the history ring until the caller takes them; at most one item's worth is ever pending.
		class DecompressorLZSS : public DecompressorBase
		{
			enum
			{
				ReadFlags,
				DecodeItems,
				GroupDone,
				StreamEnd,
			};
			static constexpr uint32_t HistorySize = 4096;

			uint8_t InBuffer[LzssInputSize];
			int State = ReadFlags;
			uint32_t InPos = 0;
			uint32_t InLeft = 0;
			uint32_t Pending = 0;
			uint16_t Flags = 0;                // low byte: remaining flag bits; high byte: item counter
			uint8_t History[HistorySize] = {}; // zeros stand in for anything before the first byte
			uint32_t WritePos = 0;             // total bytes decoded, modulo the history size

			void Refill()
			{
				if (InLeft == 1)
				{
					InBuffer[0] = InBuffer[InPos];
				}
				InPos = 0;
				int64_t want = LzssInputSize - InLeft;
				int64_t got = Source->Read(InBuffer + InLeft, want);
				if (got < want)
				{
					SourceExhausted = true;
				}
				InLeft += got > 0 ? uint32_t(got) : 0;
			}

			void Put(uint8_t b)
			{
				History[WritePos] = b;
				WritePos = (WritePos + 1) % HistorySize;
			}

		public:
			void Init()
			{
				InPos = 0;
				InLeft = 0;
				Refill();
			}

			int64_t Read(void *buffer, int64_t len) override
			{
				if (len <= 0)
				{
					return 0;
				}
				if (len > int64_t(UINT32_MAX))
				{
					len = UINT32_MAX;
				}
				auto *out = static_cast<uint8_t *>(buffer);
				int64_t delivered = 0;
				while (delivered < len)
				{
					if (Pending > 0)
					{
						uint32_t m = uint32_t(len - delivered < Pending ? len - delivered : Pending);
						uint32_t from = (WritePos + HistorySize - Pending) % HistorySize;
						for (uint32_t i = 0; i < m; i++)
						{
							out[delivered + i] = History[(from + i) % HistorySize];
						}
						Pending -= m;
						delivered += m;
						continue;
					}
					if (State == StreamEnd)
					{
						break;
					}
					if (State == GroupDone)
					{
						State = ReadFlags;
					}
					if (InLeft <= 1 && !SourceExhausted)
					{
						Refill();
					}
					if (State == ReadFlags)
					{
						if (InLeft == 0)
						{
							break;
						}
						Flags = 0xFF00 | InBuffer[InPos++];
						InLeft--;
						State = DecodeItems;
					}
					if (Flags & 1)
					{
						if (InLeft < 2)
						{
							if (!SourceExhausted)
							{
								continue; // the refill above makes room for both bytes
							}
							break;
						}
						uint32_t b0 = InBuffer[InPos], b1 = InBuffer[InPos + 1];
						InPos += 2;
						InLeft -= 2;
						if ((b1 & 15) == 0)
						{
							State = StreamEnd;
							continue;
						}
						uint32_t distance = b0 * 16 + (b1 >> 4) + 1;
						uint32_t length = (b1 & 15) + 1;
						for (uint32_t i = 0; i < length; i++)
						{
							Put(History[(WritePos + HistorySize - distance) % HistorySize]);
						}
						Pending = length;
					}
					else
					{
						if (InLeft < 1)
						{
							break;
						}
						Put(InBuffer[InPos++]);
						InLeft--;
						Pending = 1;
					}
					Flags = uint16_t(((Flags >> 1) & 0x7F7F));
					if ((Flags >> 8) == 0)
					{
						State = GroupDone;
					}
				}
				if (delivered < len && State != StreamEnd)
				{
					// The input ended before the end marker: what was decoded is all there is.
					ReportError("Ran out of data in LZSS stream");
				}
				return delivered;
			}
		};

		// Serves `data` from memory; an empty result still gives an open (empty) reader.
		void InstallBuffer(FileReader &result, FileData &&data)
		{
			if (data.empty())
			{
				result.OpenMemory(nullptr, 0);
			}
			else
			{
				result.OpenMemoryArray(std::move(data));
			}
		}

		bool OpenWholeBuffer(FileReader &result, FileReader &source, int64_t length, int method,
		                     bool throwOnError)
		{
			FileData data;
			uint8_t *out = nullptr;
			int64_t stored = source.GetLength() > 0 ? source.GetLength() : 0;
			// Both decoders fill the whole output even from a truncated stream, so the claimed size
			// alone decides the allocation. Every code is at least 9 bits: a shrink code yields at
			// most 8192 bytes (its dictionary's size), an implode match at most 321. A claim beyond
			// what the stored bytes can encode is a damaged header, refused before allocating it.
			const int64_t perByte = method == 1 ? 8192 : 321;
			if (stored < (INT64_MAX / perByte) - 1 && length > (stored + 1) * perByte)
			{
				return false;
			}
			if (length > 0)
			{
				out = static_cast<uint8_t *>(data.resize(size_t(length)));
				if (out == nullptr)
				{
					return false;
				}
				// A decoder that gives up early (an invalid implode table) leaves zeros, not heap.
				memset(out, 0, size_t(length));
			}
			// Data that do not decode are an error, never zeros served as the member.
			if (method == 1)
			{
				if (Unshrink(out, size_t(length), source, size_t(stored)) != 0)
				{
					if (throwOnError)
						throw FileSystemException(
						    "DecompressShrink failed: the data end before the member does");
					return false;
				}
			}
			else
			{
				auto state = std::make_unique<ExplodeState>();
				if (Explode(*state, out, size_t(length), source, size_t(stored), method - 1000) != 0)
				{
					if (throwOnError)
					{
						throw FileSystemException("DecompressImplode failed");
					}
					return false;
				}
			}
			InstallBuffer(result, std::move(data));
			return true;
		}

		bool OpenRffScrambled(FileReader &result, FileReader &source, int64_t length)
		{
			FileData data = source.Read(size_t(length));
			if (auto *p = static_cast<uint8_t *>(data.writable()))
			{
				size_t n = data.size() < 256 ? data.size() : 256;
				for (size_t i = 0; i < n; i++)
				{
					p[i] ^= uint8_t(i >> 1);
				}
			}
			InstallBuffer(result, std::move(data));
			return true;
		}
	} // namespace

	int64_t DecompressorBase::Tell() const
	{
		ReportError("Cannot get position of decompressor stream");
		return 0;
	}

	int DecompressorBase::Seek(int64_t, int)
	{
		ReportError("Cannot seek in decompressor stream");
		// A seek that did not happen must not look like one that did.
		return -1;
	}

	char *DecompressorBase::Gets(char *, int64_t)
	{
		ReportError("Cannot use Gets on decompressor stream");
		return nullptr;
	}

	void DecompressorBase::ReportError(const char *format, ...) const
	{
		if (!ThrowOnError)
		{
			return;
		}
		va_list args;
		va_start(args, format);
		FileSystemException error(format, args);
		va_end(args);
		throw error;
	}

	void DecompressorBase::TakeSource()
	{
		if (Source != &OwnReader)
		{
			OwnReader = std::move(*Source);
			Source = &OwnReader;
		}
	}

	bool OpenDecompressor(FileReader &result, FileReader &source, int64_t length, int method, int flags)
	{
		const bool throwOnError = (flags & DecompressFlags::ThrowOnError) != 0;
		if (length < 0 || !source.isOpen())
		{
			return false;
		}

		switch (method)
		{
		case 1:
		case 1000:
		case 1002:
		case 1004:
		case 1006:
			return OpenWholeBuffer(result, source, length, method, throwOnError);
		case 1339:
			return OpenRffScrambled(result, source, length);
		default:
			break;
		}

		std::unique_ptr<DecompressorBase> dec;
		switch (method)
		{
		case 8:
		case 1338:
		{
			auto z = std::unique_ptr<DecompressorZ>(new DecompressorZ);
			z->SetSource(&source, throwOnError);
			int err = z->Init(method == 1338);
			if (err != Z_OK)
			{
				z->ReportError("DecompressorZ: inflateInit failed: %s\n", ZlibCodeText(err));
				return false;
			}
			dec = std::move(z);
			break;
		}
		case 12:
		{
			auto bz = std::unique_ptr<DecompressorBZ2>(new DecompressorBZ2);
			bz->SetSource(&source, throwOnError);
			int err = bz->Init();
			if (err != BZ_OK)
			{
				bz->ReportError("DecompressorBZ2: bzDecompressInit failed: %d\n", err);
				return false;
			}
			dec = std::move(bz);
			break;
		}
		case 14:
		{
			auto lz = std::unique_ptr<DecompressorLZMA>(new DecompressorLZMA);
			lz->SetSource(&source, throwOnError);
			if (!lz->Init(length))
			{
				return false;
			}
			dec = std::move(lz);
			break;
		}
		case 95:
		{
			auto xz = std::unique_ptr<DecompressorXZ>(new DecompressorXZ);
			xz->SetSource(&source, throwOnError);
			if (!xz->Init(length))
			{
				return false;
			}
			dec = std::move(xz);
			break;
		}
		case 1337:
		{
			auto lzss = std::unique_ptr<DecompressorLZSS>(new DecompressorLZSS);
			lzss->SetSource(&source, throwOnError);
			lzss->Init();
			dec = std::move(lzss);
			break;
		}
		default:
			return false;
		}

		// Taken over only once the decompressor stands, so a failure leaves the caller's reader.
		if (flags & DecompressFlags::TakeSource)
		{
			dec->TakeSource();
		}
		dec->Length = length;

		if (flags & (DecompressFlags::WholeInMemory | DecompressFlags::Cached))
		{
			FileData data;
			if (length > 0)
			{
				// The buffer grows as the stream delivers: a member whose header claims gigabytes
				// from a few compressed bytes costs only what it really decodes to.
				constexpr int64_t FirstChunk = int64_t(1) << 20;
				constexpr int64_t MaxZeroFill = int64_t(16) << 20;
				int64_t capacity = length < FirstChunk ? length : FirstChunk;
				int64_t got = 0;
				uint8_t *out = nullptr;
				for (;;)
				{
					out = static_cast<uint8_t *>(data.resize(size_t(capacity)));
					if (out == nullptr)
					{
						return false;
					}
					int64_t n = dec->Read(out + got, capacity - got);
					got += n > 0 ? n : 0;
					if (got < capacity || capacity == length) break;
					capacity = capacity * 2 < length ? capacity * 2 : length;
				}
				if (got < length)
				{
					// A stream that stops a little short leaves zeros, not heap, in the missing tail;
					// one that falls far short of its claim keeps only what it delivered.
					if (length - got <= MaxZeroFill)
					{
						out = static_cast<uint8_t *>(data.resize(size_t(length)));
						if (out == nullptr) return false;
						memset(out + got, 0, size_t(length - got));
					}
					else if (got == 0)
					{
						data.clear();
					}
					else
					{
						data.resize(size_t(got));
					}
				}
			}
			dec.reset();
			InstallBuffer(result, std::move(data));
			return true;
		}
		result = FileReader(dec.release());
		return true;
	}
} // namespace FileSys

bool DecompressBuffer(const FCompressedBuffer &input, void *destination)
{
	if (input.Buffer == nullptr && (input.Size > 0 || input.CompressedSize > 0))
	{
		return false;
	}
	if (input.Method == 0)
	{
		// Stored data must be all there; copying more than the buffer holds would over-read.
		if (input.CompressedSize < input.Size)
		{
			return false;
		}
		if (input.Size > 0)
		{
			memcpy(destination, input.Buffer, input.Size);
		}
		return true;
	}
	FileReader source;
	source.OpenMemory(input.Buffer, int64_t(input.CompressedSize));
	FileReader reader;
	if (!FileSys::OpenDecompressor(reader, source, int64_t(input.Size), input.Method, 0))
	{
		return false;
	}
	return reader.Read(destination, int64_t(input.Size)) == int64_t(input.Size);
}
