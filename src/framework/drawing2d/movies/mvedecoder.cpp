// The Interplay MVE decoder: the chunk and opcode walk, the frame steps with their palette, map
// and video, the sixteen block opcodes, and the audio packets in their three forms. Every read of
// a payload is checked: a short payload or a motion vector leaving the frame leaves its block as
// it was, and no packet writes past the sample buffer.
#include "framework/drawing2d/movies/mvedecoder.h"

#include <algorithm>
#include <cstring>

#include "framework/utility/printf.h"

namespace
{
	const char Signature[20] = {'I', 'n', 't', 'e', 'r', 'p', 'l', 'a', 'y',  ' ',
	                            'M', 'V', 'E', ' ', 'F', 'i', 'l', 'e', 0x1A, 0};

	constexpr int ChunkInitAudio = 0;
	constexpr int ChunkInitVideo = 2;
	constexpr int ChunkVideo = 3;
	// This value and `ChunkError` both lie above 3, so the loops that read chunks end on a failed
	// read with the same `type > 3` test that ends them on a closing chunk.
	constexpr int ChunkEndOfFile = 0xFFFE;
	constexpr int ChunkError = 0xFFFF;

	const int16_t DeltaHalf[128] = {
	    0,     1,     2,     3,      4,      5,      6,      7,      8,      9,     10,    11,    12,
	    13,    14,    15,    16,     17,     18,     19,     20,     21,     22,    23,    24,    25,
	    26,    27,    28,    29,     30,     31,     32,     33,     34,     35,    36,    37,    38,
	    39,    40,    41,    42,     43,     47,     51,     56,     61,     66,    72,    79,    86,
	    94,    102,   112,   122,    133,    145,    158,    173,    189,    206,   225,   245,   267,
	    292,   318,   348,   379,    414,    452,    493,    538,    587,    640,   699,   763,   832,
	    908,   991,   1081,  1180,   1288,   1405,   1534,   1673,   1826,   1993,  2175,  2373,  2590,
	    2826,  3084,  3365,  3672,   4008,   4373,   4772,   5208,   5683,   6202,  6767,  7385,  8059,
	    8794,  9597,  10472, 11428,  12471,  13609,  14851,  16206,  17685,  19298, 21060, 22981, 25078,
	    27367, 29864, 32589, -29973, -26728, -23186, -19322, -15105, -10503, -5481, -1,
	};

	// Spreads the half table over all byte values, so a packed byte indexes it directly: entry 44
	// is 47 and its mirror, entry 212, is -47. Entry 128 has no mirror and is set by hand. The
	// table is constant once built, so reading it needs no lock.
	struct FDeltaTable
	{
		int16_t Entries[256];
		FDeltaTable()
		{
			for (int k = 0; k < 128; k++)
				Entries[k] = DeltaHalf[k];
			Entries[128] = 1;
			for (int k = 1; k < 128; k++)
				Entries[256 - k] = int16_t(-DeltaHalf[k]);
		}
	};
	const FDeltaTable Delta;

	unsigned Get16(const uint8_t *p)
	{
		return unsigned(p[0]) | (unsigned(p[1]) << 8);
	}
	uint32_t Get32(const uint8_t *p)
	{
		return uint32_t(Get16(p)) | (uint32_t(Get16(p + 2)) << 16);
	}

	// The sizes a video buffer may have: the pictures' own bounds.
	bool VideoSizeAllowed(unsigned width, unsigned height)
	{
		// The area limit is 256 MiB at four bytes a pixel: 8192 x 8192 just passes, 16384 x 16384
		// does not. The product is taken in 64 bits so that it cannot wrap.
		return width > 0 && height > 0 && width <= 16384 && height <= 16384 &&
		       uint64_t(width) * height * 4 <= (uint64_t(256) << 20);
	}
} // namespace

InterplayDecoder::InterplayDecoder(bool audioEnabled) : AudioOn(audioEnabled) {}

InterplayDecoder::~InterplayDecoder()
{
	Close();
}

void InterplayDecoder::Close()
{
	// `ReaderLock` is taken before `Lock` here, in `DropAudio` and in the chunk walk. Taking them
	// the other way round anywhere could deadlock the two threads.
	std::lock_guard<std::mutex> reading(ReaderLock);
	std::lock_guard<std::mutex> guard(Lock);
	// With `Running` off, both pulling loops stop asking for chunks and end once their queues are
	// empty.
	Running = false;
	Reader.Close();
	DecodingMap.clear();
	Buffers[0].clear();
	Buffers[1].clear();
}

const uint8_t *InterplayDecoder::LastFrame() const
{
	// After a shown frame the buffers swap: the shown one is the previous buffer now.
	return Buffers[Previous].empty() ? nullptr : Buffers[Previous].data();
}

// Reads the chunks that set the movie up: video first, then sound if it is wanted and present. The
// opcodes in them fill in the sizes and formats; `Opened` is set last, and from then on such
// opcodes are ignored.
bool InterplayDecoder::Open(FileReader &&reader)
{
	char signature[20];
	if (!reader.isOpen() || reader.Read(signature, 20) != 20 || memcmp(signature, Signature, 20) != 0)
	{
		Printf("\x1cGInterplayDecoder: Unknown MVE signature\n ");
		return false;
	}
	// The six bytes between the signature and the first chunk are skipped unread.
	reader.Seek(6, SEEK_CUR);
	Reader = std::move(reader);
	if (ReadChunk() != ChunkInitVideo)
	{
		Printf("\x1cGInterplayDecoder: First chunk not CHUNK_INIT_VIDEO\n");
		return false;
	}
	// Peeks at the next chunk's header, then seeks back so that `ReadChunk` finds it whole. A
	// video chunk directly after the first one means the movie has no sound.
	uint8_t header[4];
	if (Reader.Read(header, 4) != 4)
	{
		Printf("\x1cGInterplayDecoder: could not read from file (EOF?)\n");
		return false;
	}
	Reader.Seek(-4, SEEK_CUR);
	if (Get16(header + 2) == ChunkVideo)
		AudioOn = false;
	else if (AudioOn)
	{
		if (ReadChunk() != ChunkInitAudio)
		{
			Printf("\x1cGInterplayDecoder: Second non-video chunk not CHUNK_INIT_AUDIO\n");
			return false;
		}
		// `Rate` stays 0 when the chunk held no usable audio opcode, and the sound is then
		// switched off.
		AudioOn = Rate != 0;
	}
	Opened = true;
	Running = true;
	return true;
}

// Reads one chunk, queues what it holds and returns its type. Callers must not hold `Lock`, since
// parsing takes it for each push.
int InterplayDecoder::ReadChunk()
{
	// The two threads read chunks in turn; the queues' own lock is taken inside, for each push.
	std::lock_guard<std::mutex> reading(ReaderLock);
	uint8_t header[4];
	if (!Reader.isOpen() || Reader.Read(header, 4) != 4)
	{
		Printf("\x1cGInterplayDecoder: could not read from file (EOF?)\n");
		return ChunkEndOfFile;
	}
	// The header is a 16-bit length, without the header's own four bytes, followed by a 16-bit
	// type.
	const unsigned length = Get16(header);
	const int type = int(Get16(header + 2));
	ChunkBuffer.resize(length);
	if (length > 0 && Reader.Read(ChunkBuffer.data(), length) != int64_t(length))
	{
		Printf("\x1cGInterplayDecoder: could not read from file (EOF?)\n");
		return ChunkError;
	}
	if (type == 0xFFFF || length == 0) return type;
	return ParseChunk(type);
}

int InterplayDecoder::ParseChunk(int type)
{
	// These pointers lead into `ChunkBuffer`, which the next chunk overwrites, so they must not
	// survive from one chunk to the next. `PushFrame` copies what they point at.
	PendingPalette = PendingMap = PendingVideo = nullptr;
	PendingPaletteCount = 0;
	PendingMapSize = PendingVideoSize = 0;
	const uint8_t *at = ChunkBuffer.data();
	size_t left = ChunkBuffer.size();
	while (left > 0)
	{
		// Each opcode has a four-byte header: 16-bit payload size, opcode, version. This test also
		// keeps `left - 4` below from wrapping, and each round uses up at least four bytes, so the
		// loop ends.
		if (left < 4)
		{
			Printf("\x1cGInterplayDecoder: opcode size too small\n");
			return ChunkError;
		}
		const size_t size = Get16(at);
		const int op = at[2], version = at[3];
		if (size > left - 4)
		{
			Printf("\x1cGInterplayDecoder: opcode size too large for chunk\n");
			return ChunkError;
		}
		const uint8_t *payload = at + 4;
		switch (op)
		{
		case 0x02:
			// The main thread's clock: a later timer, which the stream thread may meet, is ignored.
			if (!Opened && size >= 6) FrameDuration = uint64_t(Get32(payload)) * Get16(payload + 4) * 1000;
			break;
		case 0x03:
		{
			// Once the movie plays, the stream thread owns the sample buffer: a later opcode
			// would pull it from under the stream, and is ignored.
			if (Opened || size < (version == 0 ? 8u : 10u)) break;
			// Bit 0 means two channels, bit 1 means 16-bit samples and bit 2 packed ones, the last
			// only from version 1 on. Version 0 stores the buffer length in 16 bits and later ones
			// in 32, hence the two minimum sizes above.
			const unsigned flags = Get16(payload + 2);
			Rate = int(Get16(payload + 4));
			const uint32_t bytes = version == 0 ? Get16(payload + 6) : Get32(payload + 6);
			Channels = int(flags & 1) + 1;
			Bits = (flags & 2) ? 16 : 8;
			Compressed = version != 0 && (flags & 4) != 0;
			// No packet fills more: a chunk, and so a packet, holds at most 64 KiB, one sample a
			// byte at most. A larger length from a damaged header is not allocated.
			Samples.assign(std::min<size_t>(Bits == 16 ? bytes / 2 : bytes, size_t(1) << 17), 0);
			WritePos = ReadPos = 0;
			break;
		}
		case 0x05:
		{
			// The frame buffers are the main thread's: a later opcode, which the stream thread
			// may meet, would resize them under the decoding; the movie keeps its first size.
			if (Opened || size < 4) break;
			// The size is given in blocks of 8 pixels: 80 by 60 means 640 by 480.
			const unsigned width = Get16(payload) * 8, height = Get16(payload + 2) * 8;
			if (!VideoSizeAllowed(width, height))
			{
				Printf("\x1cGInterplayDecoder: video size %ux%u out of range\n", width, height);
				return ChunkError;
			}
			VideoWidth = width;
			VideoHeight = height;
			Buffers[0].assign(size_t(width) * height, 0);
			Buffers[1].assign(size_t(width) * height, 0);
			FrameTextures.SetSize(AnimTexture::Paletted, int(width), int(height));
			break;
		}
		case 0x07:
			// The pending parts are cleared after the push, so opcodes that follow in this chunk
			// start a new record and the check at the end does not queue the same data twice.
			PushFrame(true);
			PendingPalette = PendingMap = PendingVideo = nullptr;
			PendingPaletteCount = 0;
			PendingMapSize = PendingVideoSize = 0;
			break;
		case 0x08:
			// Only packets with bit 0 of the mask at offset 2 are kept. The sound follows six
			// bytes of packet header and is copied, because the chunk buffer is reused.
			if (size >= 6 && (Get16(payload + 2) & 1) && AudioOn)
			{
				std::lock_guard<std::mutex> guard(Lock);
				AudioQueue.push_back({std::vector<uint8_t>(payload + 6, payload + size)});
			}
			break;
		case 0x0B:
			Printf("InterplayDecoder: Create gradient not supported.\n");
			break;
		case 0x0C:
		{
			if (size < 4 || size - 4 > 768)
			{
				Printf("set_palette opcode with invalid size\n");
				return ChunkError;
			}
			const unsigned first = Get16(payload), count = Get16(payload + 2);
			// First 250 with count 10 would reach entry 259 and is refused. `AdvanceVideo` writes
			// the palette without checking again, so it relies on this test and on the size test
			// below.
			if (first > 255 || first + count > 256)
			{
				Printf("set_palette indices out of range (%d -> %d)\n", int(first), int(first + count) - 1);
				return ChunkError;
			}
			if (count * 3 > size - 4)
			{
				Printf("set_palette opcode too small (%d < %d)\n", int(size - 4), int(count * 3));
				return ChunkError;
			}
			PendingPalette = payload + 4;
			PendingPaletteStart = first;
			PendingPaletteCount = count;
			break;
		}
		case 0x0D:
			Printf("InterplayDecoder: Set palette compressed not supported.\n");
			break;
		case 0x0F:
			PendingMap = payload;
			PendingMapSize = size;
			break;
		case 0x11:
			PendingVideo = payload;
			PendingVideoSize = size;
			break;
		default:
			if (op > 0x15)
				Printf("InterplayDecoder: Unknown opcode (0x%x v%d, %d bytes).\n", op, version, int(size));
			break;
		}
		at += 4 + size;
		left -= 4 + size;
	}
	// What is left pending in a chunk above type 3 is dropped.
	if (type > 3) return type;
	// Parts without a show opcode are queued unshown: `AdvanceVideo` applies them and goes on to
	// the next record.
	if (PendingPaletteCount > 0 || PendingMap != nullptr || PendingVideo != nullptr) PushFrame(false);
	return type;
}

// Packs palette, map and video back to back into one buffer; `AdvanceVideo` splits it by the three
// sizes, so both must keep the same order. The copying is done before `Lock` is taken, which keeps
// the other thread's wait short.
void InterplayDecoder::PushFrame(bool show)
{
	MveFrameRecord record;
	record.PaletteStart = PendingPaletteStart;
	record.PaletteCount = PendingPalette != nullptr ? PendingPaletteCount : 0;
	record.MapSize = PendingMap != nullptr ? PendingMapSize : 0;
	record.VideoSize = PendingVideo != nullptr ? PendingVideoSize : 0;
	record.Show = show;
	record.Data.reserve(record.PaletteCount * 3 + record.MapSize + record.VideoSize);
	if (record.PaletteCount > 0)
		record.Data.insert(record.Data.end(), PendingPalette, PendingPalette + record.PaletteCount * 3);
	if (record.MapSize > 0) record.Data.insert(record.Data.end(), PendingMap, PendingMap + record.MapSize);
	if (record.VideoSize > 0)
		record.Data.insert(record.Data.end(), PendingVideo, PendingVideo + record.VideoSize);
	std::lock_guard<std::mutex> guard(Lock);
	VideoQueue.push_back(std::move(record));
}

bool InterplayDecoder::AdvanceVideo(uint64_t clock)
{
	// Before the frame is due the movie simply goes on. Each call shows at most one frame, and the
	// due time moves by one duration, so a late clock is caught up call by call.
	if (clock < NextFrameTime) return true;
	NextFrameTime += FrameDuration;
	for (;;)
	{
		MveFrameRecord record;
		{
			std::unique_lock<std::mutex> guard(Lock);
			while (VideoQueue.empty())
			{
				if (!Running) return false;
				// `ReadChunk` takes `ReaderLock` and then `Lock`, so holding `Lock` across the
				// call would deadlock.
				guard.unlock();
				// The chunk's audio packets take the lock themselves.
				const int type = ReadChunk();
				guard.lock();
				// The stream thread may have read the chunks up to the end meanwhile, queueing
				// their frames: they are shown before the end is taken.
				if (!VideoQueue.empty()) continue;
				if (type > 3)
				{
					Running = false;
					return false;
				}
			}
			// The record is moved out so that decoding runs without the lock.
			record = std::move(VideoQueue.front());
			VideoQueue.pop_front();
		}
		const uint8_t *data = record.Data.data();
		for (unsigned i = 0; i < record.PaletteCount; i++)
		{
			uint8_t *entry = PaletteRGB + 3 * (record.PaletteStart + i);
			for (int c = 0; c < 3; c++)
			{
				const unsigned v = data[3 * i + unsigned(c)];
				// Widens a 6-bit level to 8 bits by repeating its top bits at the bottom: 63
				// becomes 255, 32 becomes 130 and 0 stays 0.
				entry[c] = uint8_t((v << 2) | (v >> 4));
			}
		}
		data += record.PaletteCount * 3;
		// A record without a map leaves the last one in force, and palette entries it does not
		// name likewise keep their colours.
		if (record.MapSize > 0) DecodingMap.assign(data, data + record.MapSize);
		data += record.MapSize;
		// The first 14 bytes of the video payload are skipped; block data begins after them.
		// Without a map or sized buffers there is nothing to decode into.
		if (record.VideoSize > 14 && !DecodingMap.empty() && !Buffers[0].empty())
			DecodeFrame(data + 14, record.VideoSize - 14);
		if (!record.Show) continue;
		if (!Buffers[Current].empty()) FrameTextures.SetFrame(PaletteRGB, Buffers[Current].data());
		Shown++;
		// The frame just shown becomes the source for copies from the previous frame. The next one
		// is drawn over the older buffer, so a block left untouched keeps its pixels from two
		// shown frames ago.
		std::swap(Current, Previous);
		return true;
	}
}

void InterplayDecoder::DecodeFrame(const uint8_t *video, size_t size)
{
	Cursor = video;
	CursorEnd = video + size;
	const int columns = int(VideoWidth / 8), rows = int(VideoHeight / 8);
	for (int n = 0; n < columns * rows; n++)
	{
		// A map shorter than the blocks leaves the rest as they are.
		if (size_t(n / 2) >= DecodingMap.size()) break;
		// Each map byte holds two blocks, low half first: 0x5E gives opcode 14, then 5. At 640
		// pixels wide there are 80 columns, so block 83 lies at x = 24, y = 8.
		const int op = (n & 1) ? DecodingMap[size_t(n / 2)] >> 4 : DecodingMap[size_t(n / 2)] & 15;
		const int x = (n % columns) * 8, y = (n / columns) * 8;
		DecodeBlock(op, Buffers[Current].data() + size_t(y) * VideoWidth + size_t(x), x, y);
	}
}

// Builds the block in a local array and writes it at the end, so an early return leaves the
// frame's block as it was, and a copy whose source overlaps the target still reads unchanged
// pixels. `Cursor` is shared by all blocks of a frame, so each must consume exactly its own bytes.
void InterplayDecoder::DecodeBlock(int op, uint8_t *dest, int x, int y)
{
	const size_t stride = VideoWidth;
	uint8_t block[64];
	auto left = [&]() { return size_t(CursorEnd - Cursor); };
	// A copy from (dx, dy) of a buffer; false when the source leaves the frame.
	auto copyFrom = [&](const uint8_t *frame, int dx, int dy)
	{
		const int sx = x + dx, sy = y + dy;
		if (sx < 0 || sy < 0 || sx + 8 > int(VideoWidth) || sy + 8 > int(VideoHeight)) return false;
		for (int r = 0; r < 8; r++)
			memcpy(block + 8 * r, frame + size_t(sy + r) * stride + size_t(sx), 8);
		return true;
	};
	const uint8_t *previous = Buffers[Previous].data();
	const uint8_t *current = Buffers[Current].data();
	// Two colours by one bit each, least significant first, over a rectangle of cells.
	auto twoColours = [&](uint64_t bits, uint8_t p0, uint8_t p1, int x0, int y0, int w, int h, int cw, int ch)
	{
		// The rectangle starts at (x0, y0) and has w by h cells of cw by ch pixels, filled row by
		// row. In a row of eight single pixels, the bits 00000101 give pixels 0 and 2 the second
		// colour.
		for (int cy = 0; cy < h; cy++)
			for (int cx = 0; cx < w; cx++, bits >>= 1)
				for (int py = 0; py < ch; py++)
					for (int px = 0; px < cw; px++)
						block[(y0 + cy * ch + py) * 8 + x0 + cx * cw + px] = (bits & 1) ? p1 : p0;
	};
	auto fourColours = [&](uint64_t bits, const uint8_t *p, int x0, int y0, int w, int h, int cw, int ch)
	{
		// As above with two bits a cell: 64 bits cover 32 cells, so a full 8 by 8 block needs two
		// such calls or more.
		for (int cy = 0; cy < h; cy++)
			for (int cx = 0; cx < w; cx++, bits >>= 2)
				for (int py = 0; py < ch; py++)
					for (int px = 0; px < cw; px++)
						block[(y0 + cy * ch + py) * 8 + x0 + cx * cw + px] = p[bits & 3];
	};
	auto read64 = [&](const uint8_t *at) { return uint64_t(Get32(at)) | (uint64_t(Get32(at + 4)) << 32); };
	const uint8_t *in = Cursor;
	size_t used = 0;
	switch (op)
	{
	case 0x0:
		if (!copyFrom(previous, 0, 0)) return;
		break;
	case 0x1:
	case 0x6:
		return;
	case 0x2:
	case 0x3:
	{
		if (left() < 1) return;
		// One byte gives the motion within the frame being drawn. 10 means 11 right and 1 down; 60
		// means 10 left and 8 down. Opcode 3 negates both, pointing back at blocks already decoded
		// in this frame.
		const int b = in[0];
		used = 1;
		int dx, dy;
		if (b < 56)
			dx = 8 + b % 7, dy = b / 7;
		else
			dx = -14 + (b - 56) % 29, dy = 8 + (b - 56) / 29;
		if (op == 0x3) dx = -dx, dy = -dy;
		if (!copyFrom(current, dx, dy))
		{
			// The vector's byte is consumed even when its source leaves the frame; otherwise the
			// blocks after it would read from the wrong place.
			Cursor += used;
			return;
		}
		break;
	}
	case 0x4:
		if (left() < 1) return;
		used = 1;
		// The low half of the byte is the x step and the high half the y step, each from -8 to 7:
		// 0x9A means 2 right and 1 down.
		if (!copyFrom(previous, (in[0] & 15) - 8, (in[0] >> 4) - 8))
		{
			Cursor += used;
			return;
		}
		break;
	case 0x5:
		if (left() < 2) return;
		used = 2;
		if (!copyFrom(previous, int8_t(in[0]), int8_t(in[1])))
		{
			Cursor += used;
			return;
		}
		break;
	case 0x7:
		if (left() < 2) return;
		// The order of the two colours doubles as a flag. Ascending or equal, a bit follows for
		// each pixel, 8 bytes in all; descending, 16 bits follow for cells of 2 by 2.
		if (in[0] <= in[1])
		{
			if (left() < 10) return;
			for (int r = 0; r < 8; r++)
				twoColours(in[2 + r], in[0], in[1], 0, r, 8, 1, 1, 1);
			used = 10;
		}
		else
		{
			if (left() < 4) return;
			twoColours(Get16(in + 2), in[0], in[1], 0, 0, 4, 4, 2, 2);
			used = 4;
		}
		break;
	case 0x8:
		if (left() < 2) return;
		if (in[0] <= in[1])
		{
			if (left() < 16) return;
			// Quadrants run down the left side, then down the right, each with two colours and 16
			// bits of its own.
			static const int quadrant[4][2] = {{0, 0}, {0, 4}, {4, 0}, {4, 4}};
			for (int q = 0; q < 4; q++)
			{
				const uint8_t *at = in + 4 * q;
				twoColours(Get16(at + 2), at[0], at[1], quadrant[q][0], quadrant[q][1], 4, 4, 1, 1);
			}
			used = 16;
		}
		else
		{
			if (left() < 12) return;
			const uint32_t f0 = Get32(in + 2), f1 = Get32(in + 8);
			const uint8_t p2 = in[6], p3 = in[7];
			// The second colour pair's order picks the split: left and right halves, or top and
			// bottom ones.
			if (p2 <= p3)
			{
				twoColours(f0, in[0], in[1], 0, 0, 4, 8, 1, 1);
				twoColours(f1, p2, p3, 4, 0, 4, 8, 1, 1);
			}
			else
			{
				twoColours(f0, in[0], in[1], 0, 0, 8, 4, 1, 1);
				twoColours(f1, p2, p3, 0, 4, 8, 4, 1, 1);
			}
			used = 12;
		}
		break;
	case 0x9:
	{
		if (left() < 4) return;
		const uint8_t *p = in;
		// Two comparisons choose among four cell sizes: single pixels (16 bytes of indices), 2 by
		// 2 (4 bytes), 2 wide by 1 high (8 bytes) and 1 wide by 2 high (8 bytes). The four colours
		// themselves add 4 to `used`.
		if (p[0] <= p[1] && p[2] <= p[3])
		{
			if (left() < 20) return;
			for (int r = 0; r < 8; r++)
				fourColours(Get16(in + 4 + 2 * r), p, 0, r, 8, 1, 1, 1);
			used = 20;
		}
		else if (p[0] <= p[1])
		{
			if (left() < 8) return;
			fourColours(Get32(in + 4), p, 0, 0, 4, 4, 2, 2);
			used = 8;
		}
		else if (p[2] <= p[3])
		{
			if (left() < 12) return;
			fourColours(read64(in + 4), p, 0, 0, 4, 8, 2, 1);
			used = 12;
		}
		else
		{
			if (left() < 12) return;
			fourColours(read64(in + 4), p, 0, 0, 8, 4, 1, 2);
			used = 12;
		}
		break;
	}
	case 0xA:
		if (left() < 4) return;
		// Ascending first colours mean four quadrants, each with its own four colours; otherwise
		// there are two halves, split by the order of the second set's first pair.
		if (in[0] <= in[1])
		{
			if (left() < 32) return;
			static const int quadrant[4][2] = {{0, 0}, {0, 4}, {4, 0}, {4, 4}};
			for (int q = 0; q < 4; q++)
			{
				const uint8_t *at = in + 8 * q;
				fourColours(Get32(at + 4), at, quadrant[q][0], quadrant[q][1], 4, 4, 1, 1);
			}
			used = 32;
		}
		else
		{
			if (left() < 24) return;
			const uint64_t f0 = read64(in + 4), f1 = read64(in + 16);
			const uint8_t *p4 = in + 12;
			if (p4[0] <= p4[1])
			{
				fourColours(f0, in, 0, 0, 4, 8, 1, 1);
				fourColours(f1, p4, 4, 0, 4, 8, 1, 1);
			}
			else
			{
				fourColours(f0, in, 0, 0, 8, 4, 1, 1);
				fourColours(f1, p4, 0, 4, 8, 4, 1, 1);
			}
			used = 24;
		}
		break;
	case 0xB:
		if (left() < 64) return;
		memcpy(block, in, 64);
		used = 64;
		break;
	case 0xC:
		if (left() < 16) return;
		// Sixteen solid cells of 2 by 2. With no bits set, `twoColours` paints just its first
		// colour; cell 6 lands at x = 4, y = 2.
		for (int c = 0; c < 16; c++)
			twoColours(0, in[c], in[c], (c % 4) * 2, (c / 4) * 2, 1, 1, 2, 2);
		used = 16;
		break;
	case 0xD:
		if (left() < 4) return;
		for (int r = 0; r < 8; r++)
		{
			memset(block + 8 * r, in[(r / 4) * 2], 4);
			memset(block + 8 * r + 4, in[(r / 4) * 2 + 1], 4);
		}
		used = 4;
		break;
	case 0xE:
		if (left() < 1) return;
		memset(block, in[0], 64);
		used = 1;
		break;
	case 0xF:
		if (left() < 2) return;
		for (int r = 0; r < 8; r++)
			for (int c = 0; c < 8; c++)
				block[8 * r + c] = ((r + c) & 1) ? in[1] : in[0];
		used = 2;
		break;
	default:
		return;
	}
	// Reached only when the block is complete: its bytes are consumed and its pixels copied into
	// the frame.
	Cursor += used;
	for (int r = 0; r < 8; r++)
		memcpy(dest + size_t(r) * stride, block + 8 * r, 8);
}

void InterplayDecoder::DecodePacket(const std::vector<uint8_t> &packet)
{
	const size_t n = packet.size();
	auto put = [&](int sample)
	{
		if (WritePos < Samples.size()) Samples[WritePos++] = int16_t(std::clamp(sample, -32768, 32767));
	};
	if (Compressed)
	{
		// Each packed packet begins with a full 16-bit sample for each channel, which is also
		// played, so no state is carried over from the packet before.
		int predictor[2] = {0, 0};
		size_t at = 0;
		for (int c = 0; c < Channels && at + 2 <= n; c++, at += 2)
		{
			predictor[c] = int16_t(Get16(packet.data() + at));
			put(predictor[c]);
		}
		size_t deltas = n > at ? n - at : 0;
		// In stereo an odd last delta is dropped, so that the output stays in whole left and right
		// pairs.
		if (Channels == 2) deltas &= ~size_t(1);
		int channel = 0;
		for (size_t i = 0; i < deltas; i++)
		{
			// Each byte is a step from the channel's last value: from 1000, byte 253 looks up -3
			// and gives 997. The clamp keeps the predictor itself in range, not just the output.
			predictor[channel] =
			    std::clamp(predictor[channel] + Delta.Entries[packet[at + i]], -32768, 32767);
			put(predictor[channel]);
			if (Channels == 2) channel ^= 1;
		}
	}
	else if (Bits == 8)
	{
		// Unsigned bytes are centred and scaled to 16 bits: 128 becomes 0, 0 becomes -32768 and
		// 255 becomes 32512.
		for (size_t i = 0; i < n; i++)
			put((int(packet[i]) - 128) * 256);
	}
	else
	{
		for (size_t i = 0; i + 1 < n; i += 2)
			put(int16_t(Get16(packet.data() + i)));
	}
}

// Fills the stream's buffer, first from samples already decoded, then from queued packets, reading
// further chunks when the queue is empty. Video met on the way is queued for `AdvanceVideo`, just
// as that method queues sound for this one.
bool InterplayDecoder::PullAudio(void *buffer, int length)
{
	auto *out = static_cast<uint8_t *>(buffer);
	int filled = 0;
	while (filled < length)
	{
		if (ReadPos < WritePos)
		{
			const size_t n = std::min(WritePos - ReadPos, size_t((length - filled) / 2));
			if (n == 0)
			{
				// An odd byte left over is silence.
				memset(out + filled, 0, size_t(length - filled));
				return true;
			}
			memcpy(out + filled, Samples.data() + ReadPos, n * 2);
			ReadPos += n;
			if (ReadPos == WritePos) ReadPos = WritePos = 0;
			filled += int(n * 2);
			continue;
		}
		MveAudioPacket packet;
		{
			std::unique_lock<std::mutex> guard(Lock);
			while (AudioQueue.empty())
			{
				// Starts as an error value, so a stopped movie falls through to the end test
				// without reading.
				int type = 0xFFFF;
				if (Running)
				{
					guard.unlock();
					type = ReadChunk();
					guard.lock();
					// The other thread may have queued the packets up to the end meanwhile: they
					// play before the end is taken.
					if (!AudioQueue.empty()) continue;
				}
				if (!Running || type > 3)
				{
					// This also stops the video side from reading, though it still shows the
					// frames already queued. A partly filled buffer is padded with silence, and
					// the next call returns false.
					Running = false;
					if (filled > 0)
					{
						memset(out + filled, 0, size_t(length - filled));
						return true;
					}
					return false;
				}
			}
			packet = std::move(AudioQueue.front());
			AudioQueue.pop_front();
		}
		// The samples decoded before are all played by now, so the next packet fills the buffer
		// from its start. Decoding runs outside `Lock`.
		ReadPos = WritePos = 0;
		DecodePacket(packet.Data);
		// A packet that yields no samples is passed over and the next one is taken.
		if (WritePos == 0) continue;
	}
	return true;
}

void InterplayDecoder::DropAudio()
{
	if (!AudioOn) return;
	// The chunk walk reads the flag under the reader's lock.
	std::lock_guard<std::mutex> reading(ReaderLock);
	std::lock_guard<std::mutex> guard(Lock);
	// From here on the chunk walk skips audio packets, so the emptied queue stays empty.
	AudioOn = false;
	AudioQueue.clear();
}
