// The PNG decoder: the chunk walk, inflate (stored, fixed and dynamic blocks over small code
// trees), unfiltering with Adam7, and the conversion to RGBA. Every read of the file and of the
// compressed stream is bounded and reports its own code when the data runs out.
#include "widgets/core/pngdecoder.h"

#include <algorithm>
#include <cstring>

namespace
{
	// Checked before any buffer is sized from the header. At 64 bits per pixel the largest image
	// holds 2^14 x 2^14 x 2^6 = 2^34 bits, so the size products below fit a 64-bit size_t.
	constexpr uint64_t MaxImageSide = 16384;
	// Must stay above every real entry. The largest tree has 288 symbols, and its entries stay
	// below 2 x 288.
	constexpr uint32_t EmptyEntry = 32767;

	uint32_t Read32(const uint8_t *p)
	{
		return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
	}

	// Indexed by symbol - 257: the shortest length of each symbol, to which the extra bits are
	// added. Symbol 266 gives index 9, base 13 and one extra bit, so a length of 13 or 14.
	const uint16_t LengthBase[29] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 13, 15, 17, 19, 23, 27, 31, 35, 43, 51, 59, 67,
		83, 99, 115, 131, 163, 195, 227, 258};
	const uint8_t LengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5,
		5, 0};
	// The same scheme for distances: symbol 4 has base 5 and one extra bit, so a distance of 5 or
	// 6.
	const uint16_t DistanceBase[30] = {1, 2, 3, 4, 5, 7, 9, 13, 17, 25, 33, 49, 65, 97, 129, 193, 257, 385, 513, 769,
		1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
	const uint8_t DistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 8, 8, 9, 9, 10, 10, 11,
		11, 12, 12, 13, 13};
	// Dynamic blocks send the lengths of the code length code in this order, so that the seldom
	// used ones at the end can be left out.
	const uint8_t CodeLengthOrder[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

	// A code tree over n symbols: entry 2 x node + bit holds a symbol (below n), an inner node
	// (n + its number) or EmptyEntry.
	struct CodeTree
	{
		std::vector<uint32_t> entries;
		uint32_t symbols = 0;

		// Assigns canonical codes from the lengths alone and threads each one into the tree.
		// Lengths must not exceed maxBits, nor maxBits 15, the last index of the counters. Codes
		// that collide give 55; places no code reaches stay EmptyEntry, which DecodeSymbol reports
		// as 11.
		int Build(const uint32_t *lengths, uint32_t n, uint32_t maxBits)
		{
			symbols = n;
			entries.assign(2 * size_t(n), EmptyEntry);
			uint32_t count[16] = {}, nextCode[16] = {};
			for (uint32_t i = 0; i < n; i++)
				count[lengths[i]]++;
			// Length 0 means the symbol is unused; counting those would shift the first code of
			// every length.
			count[0] = 0;
			// The first code of each length follows the last shorter one, with a 0 appended.
			// Lengths {2, 1, 2} give nextCode[1] = 0 and nextCode[2] = 2, so the symbols get 10, 0
			// and 11 in binary.
			for (uint32_t bits = 1; bits <= maxBits; bits++)
				nextCode[bits] = (nextCode[bits - 1] + count[bits - 1]) << 1;
			uint32_t innerNodes = 0;
			for (uint32_t symbol = 0; symbol < n; symbol++)
			{
				const uint32_t length = lengths[symbol];
				if (length == 0)
					continue;
				const uint32_t code = nextCode[length]++;
				uint32_t node = 0;
				for (uint32_t i = 0; i < length; i++)
				{
					// Highest bit first, the order in which DecodeSymbol meets the bits of a code.
					const uint32_t bit = (code >> (length - i - 1)) & 1;
					// Keeps the index inside entries, which has room for two places per symbol.
					if (node + 2 > n)
						return 55;
					uint32_t &entry = entries[2 * node + bit];
					if (i + 1 == length)
					{
						// A code that lands on a taken place is no prefix code.
						if (entry != EmptyEntry)
							return 55;
						entry = symbol;
					}
					else if (entry == EmptyEntry)
					{
						// The root is node 0, so new nodes are numbered from 1 and no entry ever
						// points back to the root.
						entry = ++innerNodes + n;
						node = innerNodes;
					}
					else if (entry < n)
					{
						// A shorter code already ends here and would be a prefix of this one.
						return 55;
					}
					else
					{
						node = entry - n;
					}
				}
			}
			return 0;
		}
	};

	// Inflates one zlib stream into out, which is also the window that back references copy from.
	// All block readers share the one position, bit, counted in bits from the start of the stream.
	// Neither the input nor out is owned, so both must outlive the object.
	class Inflater
	{
	public:
		Inflater(const uint8_t *stream, size_t size, std::vector<uint8_t> &out) : in(stream), bytes(size), totalBits(size * 8), out(out) {}

		int Run()
		{
			for (;;)
			{
				if (bit + 3 > totalBits)
					return 52;
				const uint32_t final = ReadBits(1);
				const uint32_t type = ReadBits(2);
				int error = 0;
				if (type == 3)
					return 20;
				else if (type == 0)
					error = Stored();
				else if (type == 1)
					error = Fixed();
				else
					error = Dynamic();
				if (error)
					return error;
				if (final)
					return 0;
			}
		}

	private:
		// ReadBits does no bounds check of its own, so its callers must establish the room first,
		// here or by a test against totalBits.
		bool HasBits(uint32_t count) const { return bit + count <= totalBits; }

		uint32_t ReadBits(uint32_t count)
		{
			uint32_t value = 0;
			// The lowest bit of a byte comes first and becomes the lowest bit of the value, the
			// opposite of ReadBitsFrom below.
			for (uint32_t i = 0; i < count; i++, bit++)
				value |= uint32_t((in[bit >> 3] >> (bit & 7)) & 1) << i;
			return value;
		}

		int DecodeSymbol(const CodeTree &tree, uint32_t &symbol)
		{
			uint32_t node = 0;
			for (;;)
			{
				if (bit >= totalBits)
					return 10;
				const uint32_t entry = tree.entries[2 * node + ReadBits(1)];
				if (entry == EmptyEntry)
					return 11;
				if (entry < tree.symbols)
				{
					symbol = entry;
					return 0;
				}
				node = entry - tree.symbols;
			}
		}

		int Stored()
		{
			// A stored block starts at the next whole byte: bit 19 moves to 24, which is byte 3.
			bit = (bit + 7) & ~size_t(7);
			size_t p = bit >> 3;
			if (p + 4 > bytes)
				return 52;
			const uint32_t length = in[p] | (uint32_t(in[p + 1]) << 8);
			const uint32_t inverse = in[p + 2] | (uint32_t(in[p + 3]) << 8);
			// The second field is the complement of the first, so the two always add up to 65535:
			// 5 goes with 65530.
			if (length + inverse != 65535)
				return 21;
			p += 4;
			if (p + length > bytes)
				return 23;
			out.insert(out.end(), in + p, in + p + length);
			bit = (p + length) * 8;
			return 0;
		}

		int Fixed()
		{
			// The lengths are constant and fill both code spaces exactly, so Build cannot fail and
			// its results are not looked at.
			uint32_t lengths[288], distances[32];
			for (uint32_t i = 0; i < 288; i++)
				lengths[i] = i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8;
			for (uint32_t &d : distances)
				d = 5;
			CodeTree literal, distance;
			literal.Build(lengths, 288, 15);
			distance.Build(distances, 32, 15);
			return Body(literal, distance);
		}

		int Dynamic()
		{
			if (bit >= totalBits)
				return 49;
			if (!HasBits(14))
				return 49;
			// The offsets give 257 to 288 literal lengths, 1 to 32 distance lengths and 4 to 19
			// code length lengths, so no count can exceed its array.
			const uint32_t hlit = ReadBits(5) + 257, hdist = ReadBits(5) + 1, hclen = ReadBits(4) + 4;
			if (!HasBits(3 * hclen))
				return 49;
			uint32_t codeLengthLengths[19] = {};
			for (uint32_t i = 0; i < hclen; i++)
				codeLengthLengths[CodeLengthOrder[i]] = ReadBits(3);
			CodeTree codeLengths;
			if (int error = codeLengths.Build(codeLengthLengths, 19, 7))
				return error;

			// Literal and distance lengths are read as one sequence, because a repeat may run over
			// from the first list into the second.
			uint32_t lengths[288 + 32] = {};
			const uint32_t total = hlit + hdist;
			uint32_t i = 0;
			while (i < total)
			{
				uint32_t symbol;
				if (int error = DecodeSymbol(codeLengths, symbol))
					return error;
				if (symbol <= 15)
				{
					lengths[i++] = symbol;
					continue;
				}
				// Symbols 17 and 18 repeat zero; only 16 replaces value, with the length just
				// before it.
				uint32_t repeat, value = 0;
				if (symbol == 16)
				{
					if (i == 0)
						return PNGRepeatWithoutLength;
					if (!HasBits(2))
						return 50;
					// Repeats 3 to 6 times here, 3 to 10 times for 17 and 11 to 138 times for 18.
					// Each is checked against total before anything is written.
					repeat = 3 + ReadBits(2);
					value = lengths[i - 1];
					if (i + repeat > total)
						return 13;
				}
				else if (symbol == 17)
				{
					if (!HasBits(3))
						return 50;
					repeat = 3 + ReadBits(3);
					if (i + repeat > total)
						return 14;
				}
				else
				{
					if (!HasBits(7))
						return 50;
					repeat = 11 + ReadBits(7);
					if (i + repeat > total)
						return 15;
				}
				for (uint32_t k = 0; k < repeat; k++)
					lengths[i++] = value;
			}
			// Symbol 256 ends a block; without a code for it Body could stop only on an error.
			if (lengths[256] == 0)
				return 64;
			// Symbols past the transmitted counts keep length 0, and so get no code.
			uint32_t literalLengths[288] = {}, distanceLengths[32] = {};
			std::memcpy(literalLengths, lengths, hlit * sizeof(uint32_t));
			std::memcpy(distanceLengths, lengths + hlit, hdist * sizeof(uint32_t));
			CodeTree literal, distance;
			if (int error = literal.Build(literalLengths, 288, 15))
				return error;
			if (int error = distance.Build(distanceLengths, 32, 15))
				return error;
			return Body(literal, distance);
		}

		// Decodes literals and back references until symbol 256. A reference is read in fixed
		// order: length symbol, its extra bits, distance symbol, its extra bits.
		int Body(const CodeTree &literal, const CodeTree &distance)
		{
			for (;;)
			{
				uint32_t symbol;
				if (int error = DecodeSymbol(literal, symbol))
					return error;
				if (symbol < 256)
				{
					out.push_back(uint8_t(symbol));
					continue;
				}
				if (symbol == 256)
					return 0;
				if (symbol > 285)
					continue;
				const uint32_t lengthIndex = symbol - 257;
				if (!HasBits(LengthExtra[lengthIndex]))
					return 51;
				const size_t length = LengthBase[lengthIndex] + ReadBits(LengthExtra[lengthIndex]);
				uint32_t distanceSymbol;
				if (int error = DecodeSymbol(distance, distanceSymbol))
					return error;
				if (distanceSymbol > 29)
					return 18;
				if (!HasBits(DistanceExtra[distanceSymbol]))
					return 51;
				const size_t back = DistanceBase[distanceSymbol] + ReadBits(DistanceExtra[distanceSymbol]);
				// Without this test the subtraction below would wrap around.
				if (back > out.size())
					return PNGDistanceBeforeStart;
				// Byte by byte, so that an overlapping copy repeats its pattern.
				size_t from = out.size() - back;
				// Indexed afresh at each step, since push_back may move the storage. A distance of
				// 1 and a length of 5 write the last byte five more times.
				for (size_t k = 0; k < length; k++)
					out.push_back(out[from + k]);
			}
		}

		const uint8_t *in;
		size_t bytes;
		size_t totalBits;
		size_t bit = 16; // past the zlib header
		std::vector<uint8_t> &out;
	};

	// Picks the neighbour nearest to a + b - c, ties going to a (left), then b (above), then c
	// (above left). For a = 10, b = 20, c = 12 the estimate is 18, the differences are 8, 2 and 6,
	// and b wins. The estimate can be negative or exceed 255, hence int.
	uint8_t Paeth(int a, int b, int c)
	{
		const int p = a + b - c;
		const int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
		if (pa <= pb && pa <= pc)
			return uint8_t(a);
		return uint8_t(pb <= pc ? b : c);
	}

	// Unfilters `lines` lines of `lineBytes` bytes, each after its filter type byte, from in to out.
	int Unfilter(uint8_t *out, const uint8_t *in, size_t lineBytes, size_t lines, size_t pixelBytes)
	{
		// The first line has nothing above it and sees zeros there. Adam7 calls this once per
		// pass, so each pass starts afresh.
		const uint8_t *previous = nullptr;
		for (size_t y = 0; y < lines; y++)
		{
			const uint8_t type = in[y * (lineBytes + 1)];
			const uint8_t *scan = in + y * (lineBytes + 1) + 1;
			uint8_t *line = out + y * lineBytes;
			for (size_t i = 0; i < lineBytes; i++)
			{
				// The neighbours are output bytes, already unfiltered, so bytes must be handled
				// left to right and lines top down. pixelBytes is at least 1: pixels smaller than
				// a byte use the byte before.
				const int a = i >= pixelBytes ? line[i - pixelBytes] : 0;
				const int b = previous ? previous[i] : 0;
				const int c = previous && i >= pixelBytes ? previous[i - pixelBytes] : 0;
				switch (type)
				{
				case 0: line[i] = scan[i]; break;
				case 1: line[i] = uint8_t(scan[i] + a); break;
				case 2: line[i] = uint8_t(scan[i] + b); break;
				// The sum is taken in int, so 200 and 100 average to 150 instead of wrapping.
				case 3: line[i] = uint8_t(scan[i] + ((a + b) >> 1)); break;
				case 4: line[i] = uint8_t(scan[i] + Paeth(a, b, c)); break;
				default: return 36;
				}
			}
			previous = line;
		}
		return 0;
	}

	// Pixels are packed highest bit first, as PNG stores them.
	uint32_t ReadBitsFrom(const uint8_t *data, size_t bitIndex, uint32_t count)
	{
		uint32_t value = 0;
		for (uint32_t i = 0; i < count; i++, bitIndex++)
			value = (value << 1) | ((data[bitIndex >> 3] >> (7 - (bitIndex & 7))) & 1);
		return value;
	}

	// Sets or clears just the addressed bits and keeps their neighbours in the byte.
	void WriteBitsTo(uint8_t *data, size_t bitIndex, uint32_t value, uint32_t count)
	{
		for (uint32_t i = 0; i < count; i++, bitIndex++)
		{
			const uint32_t b = (value >> (count - 1 - i)) & 1;
			const uint8_t mask = uint8_t(1u << (7 - (bitIndex & 7)));
			if (b)
				data[bitIndex >> 3] |= mask;
			else
				data[bitIndex >> 3] &= uint8_t(~mask);
		}
	}
}

// Returns 0 or an error code. width and height are set as soon as the header is read, so they can
// be nonzero after a later error. Without convertToRGBA32 pixels keeps the file's own channels and
// depth, rows following each other without padding bits and 16-bit samples high byte first.
int DecodePNG(std::vector<uint8_t> &pixels, uint64_t &width, uint64_t &height, const uint8_t *data, size_t size,
	bool convertToRGBA32)
{
	width = height = 0;
	if (size == 0 || !data)
		return 48;
	// 8 signature bytes, 8 of chunk length and type and 13 of IHDR data make 29, so the fixed
	// offsets up to 28 below are in range.
	if (size < 29)
		return 27;
	static const uint8_t signature[8] = {137, 80, 78, 71, 13, 10, 26, 10};
	if (std::memcmp(data, signature, 8) != 0)
		return 28;
	if (std::memcmp(data + 12, "IHDR", 4) != 0)
		return 29;
	width = Read32(data + 16);
	height = Read32(data + 20);
	const uint32_t depth = data[24], colorType = data[25];
	if (data[26] != 0)
		return 32;
	if (data[27] != 0)
		return 33;
	const uint32_t interlace = data[28];
	if (interlace > 1)
		return 34;
	uint32_t channels;
	switch (colorType)
	{
	case 0: channels = 1; break;
	case 2: channels = 3; break;
	case 3: channels = 1; break;
	case 4: channels = 2; break;
	case 6: channels = 4; break;
	default: return 31;
	}
	// Depths under 8 occur only with one channel, which the conversion of small samples at the end
	// relies on.
	const bool depthAllowed = colorType == 0   ? (depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16)
							  : colorType == 3 ? (depth == 1 || depth == 2 || depth == 4 || depth == 8)
											   : (depth == 8 || depth == 16);
	if (!depthAllowed)
		return 37;
	if (width > MaxImageSide || height > MaxImageSide)
		return PNGImageTooLarge;

	std::vector<uint8_t> palette;
	bool keyed = false;
	uint32_t keyR = 0, keyG = 0, keyB = 0;
	std::vector<uint8_t> compressed;
	if (size < 42)
		return 30;
	// The first chunk after IHDR: 29 bytes as above plus its 4-byte checksum.
	size_t p = 33;
	for (;;)
	{
		const uint32_t length = Read32(data + p);
		if (length >= 0x80000000u)
			return 63;
		// Added in 64 bits so that a huge length cannot wrap. Together with the test at the loop's
		// end it keeps each chunk's head and data inside the file.
		if (p + 8 + uint64_t(length) > size)
			return 35;
		const uint8_t *type = data + p + 4;
		const uint8_t *chunk = data + p + 8;
		if (std::memcmp(type, "IDAT", 4) == 0)
		{
			// The IDAT chunks are pieces of one zlib stream, cut at arbitrary bytes, so they are
			// joined before inflating.
			compressed.insert(compressed.end(), chunk, chunk + length);
		}
		else if (std::memcmp(type, "IEND", 4) == 0)
		{
			break;
		}
		else if (std::memcmp(type, "PLTE", 4) == 0)
		{
			const uint32_t entries = length / 3;
			if (entries > 256)
				return 38;
			// Entries are RGBA and start opaque; tRNS may then lower the alpha of the first ones.
			palette.assign(4 * size_t(entries), 255);
			for (uint32_t i = 0; i < entries; i++)
				std::memcpy(&palette[4 * i], chunk + 3 * i, 3);
		}
		else if (std::memcmp(type, "tRNS", 4) == 0)
		{
			if (colorType == 3)
			{
				if (length > palette.size() / 4)
					return 39;
				for (uint32_t i = 0; i < length; i++)
					palette[4 * i + 3] = chunk[i];
			}
			else if (colorType == 0)
			{
				if (length != 2)
					return 40;
				keyed = true;
				// The key is kept as a raw sample value at the file's own depth and compared
				// before any scaling.
				keyR = keyG = keyB = (uint32_t(chunk[0]) << 8) | chunk[1];
			}
			else if (colorType == 2)
			{
				if (length != 6)
					return 41;
				keyed = true;
				keyR = (uint32_t(chunk[0]) << 8) | chunk[1];
				keyG = (uint32_t(chunk[2]) << 8) | chunk[3];
				keyB = (uint32_t(chunk[4]) << 8) | chunk[5];
			}
			else
			{
				return 42;
			}
		}
		else if (!(type[0] & 0x20))
		{
			// A capital first letter (bit 0x20 clear) marks a chunk that a decoder must
			// understand; unknown lower-case ones are skipped.
			return 69;
		}
		// Length, type and checksum take 4 bytes each around the data.
		p += 12 + size_t(length);
		if (p + 8 >= size)
			return 30;
	}

	// zlib header
	if (compressed.size() < 2)
		return 53;
	// The two header bytes, read as one big-endian number, must be a multiple of 31: 0x78 0x9C is
	// 30876 = 31 x 996.
	const uint32_t cmf = compressed[0], flg = compressed[1];
	if ((cmf * 256 + flg) % 31 != 0)
		return 24;
	// Method 8 is deflate, and a window field of 7 stands for the largest window, 32 KB.
	if ((cmf & 15) != 8 || (cmf >> 4) > 7)
		return 25;
	// This flag asks for a preset dictionary, which PNG does not use.
	if (flg & 0x20)
		return 26;

	const size_t bitsPerPixel = size_t(depth) * channels;
	const size_t w = size_t(width), h = size_t(height);
	std::vector<uint8_t> scanlines;
	// Only a capacity estimate; the real size is checked before unfiltering.
	scanlines.reserve((w * (h * bitsPerPixel + 7)) / 8 + h);
	{
		Inflater inflater(compressed.data(), compressed.size(), scanlines);
		if (int error = inflater.Run())
			return error;
	}

	// Unfilter (and de-interlace) into packed image data without row gaps.
	const size_t pixelBytes = (bitsPerPixel + 7) / 8;
	std::vector<uint8_t> image((w * h * bitsPerPixel + 7) / 8, 0);
	if (interlace == 0)
	{
		const size_t lineBytes = (w * bitsPerPixel + 7) / 8;
		if (scanlines.size() < (lineBytes + 1) * h)
			return PNGImageDataTooShort;
		std::vector<uint8_t> lines(lineBytes * h);
		if (int error = Unfilter(lines.data(), scanlines.data(), lineBytes, h, pixelBytes))
			return error;
		// Rows that fill whole bytes are copied in one go. A row of 5 one-bit pixels takes 8 bits
		// in lines but 5 in image, so it has to be moved pixel by pixel.
		if (bitsPerPixel >= 8 || lineBytes * 8 == w * bitsPerPixel)
		{
			if (!image.empty())
				std::memcpy(image.data(), lines.data(), std::min(lines.size(), image.size()));
		}
		else
		{
			for (size_t y = 0; y < h; y++)
				for (size_t x = 0; x < w; x++)
					WriteBitsTo(image.data(), (y * w + x) * bitsPerPixel,
						ReadBitsFrom(lines.data(), y * lineBytes * 8 + x * bitsPerPixel, uint32_t(bitsPerPixel)),
						uint32_t(bitsPerPixel));
		}
	}
	else
	{
		// The seven Adam7 passes: each takes the pixels from its start column and row onward at
		// its own steps, and together they cover every pixel once.
		static const size_t startX[7] = {0, 4, 0, 2, 0, 1, 0}, startY[7] = {0, 0, 4, 0, 2, 0, 1};
		static const size_t stepX[7] = {8, 8, 4, 4, 2, 2, 1}, stepY[7] = {8, 8, 8, 4, 4, 2, 2};
		size_t offset = 0;
		std::vector<uint8_t> lines;
		for (int pass = 0; pass < 7; pass++)
		{
			// The number of columns from the start on, rounded up: w = 5, start 4, step 8 gives (1
			// + 7) / 8 = 1. The comparison keeps a narrower image from wrapping the subtraction.
			const size_t pw = w > startX[pass] ? (w - startX[pass] + stepX[pass] - 1) / stepX[pass] : 0;
			const size_t ph = h > startY[pass] ? (h - startY[pass] + stepY[pass] - 1) / stepY[pass] : 0;
			// An empty pass has no bytes in the stream, not even filter types, so offset must not
			// move.
			if (pw == 0 || ph == 0)
				continue;
			const size_t lineBytes = (pw * bitsPerPixel + 7) / 8;
			if (scanlines.size() < offset + (lineBytes + 1) * ph)
				return PNGImageDataTooShort;
			lines.assign(lineBytes * ph, 0);
			if (int error = Unfilter(lines.data(), scanlines.data() + offset, lineBytes, ph, pixelBytes))
				return error;
			offset += (lineBytes + 1) * ph;
			for (size_t y = 0; y < ph; y++)
			{
				for (size_t x = 0; x < pw; x++)
				{
					const size_t ix = startX[pass] + x * stepX[pass], iy = startY[pass] + y * stepY[pass];
					if (bitsPerPixel >= 8)
						std::memcpy(&image[(iy * w + ix) * pixelBytes], &lines[y * lineBytes + x * pixelBytes], pixelBytes);
					else
						WriteBitsTo(image.data(), (iy * w + ix) * bitsPerPixel,
							ReadBitsFrom(lines.data(), y * lineBytes * 8 + x * bitsPerPixel, uint32_t(bitsPerPixel)),
							uint32_t(bitsPerPixel));
				}
			}
		}
	}

	if (!convertToRGBA32 || (colorType == 6 && depth == 8))
	{
		pixels = std::move(image);
		return 0;
	}

	pixels.assign(w * h * 4, 0);
	const size_t count = w * h;
	for (size_t i = 0; i < count; i++)
	{
		uint8_t *o = &pixels[4 * i];
		if (depth == 8)
		{
			const uint8_t *s = &image[i * channels];
			switch (colorType)
			{
			case 0:
				o[0] = o[1] = o[2] = s[0];
				o[3] = keyed && s[0] == keyR ? 0 : 255;
				break;
			case 2:
				o[0] = s[0], o[1] = s[1], o[2] = s[2];
				o[3] = keyed && s[0] == keyR && s[1] == keyG && s[2] == keyB ? 0 : 255;
				break;
			case 3:
				// The palette has 4 bytes per entry, so this rejects an index past its end, and
				// every index when there was no PLTE.
				if (4 * size_t(s[0]) >= palette.size())
					return 46;
				std::memcpy(o, &palette[4 * size_t(s[0])], 4);
				break;
			case 4:
				o[0] = o[1] = o[2] = s[0];
				o[3] = s[1];
				break;
			}
		}
		else if (depth == 16)
		{
			const uint8_t *s = &image[i * channels * 2];
			// The colour key is compared with all 16 bits, while the output keeps just the high
			// byte: 0x12FF becomes 0x12.
			auto sample = [&](int k) { return (uint32_t(s[2 * k]) << 8) | s[2 * k + 1]; };
			switch (colorType)
			{
			case 0:
				o[0] = o[1] = o[2] = s[0];
				o[3] = keyed && sample(0) == keyR ? 0 : 255;
				break;
			case 2:
				o[0] = s[0], o[1] = s[2], o[2] = s[4];
				o[3] = keyed && sample(0) == keyR && sample(1) == keyG && sample(2) == keyB ? 0 : 255;
				break;
			case 4:
				o[0] = o[1] = o[2] = s[0];
				o[3] = s[2];
				break;
			case 6:
				o[0] = s[0], o[1] = s[2], o[2] = s[4], o[3] = s[6];
				break;
			}
		}
		else
		{
			const uint32_t v = ReadBitsFrom(image.data(), i * depth, depth);
			if (colorType == 0)
			{
				// Stretches the sample to the full range: at depth 2 a value of 2 becomes 2 x 255
				// / 3 = 170.
				o[0] = o[1] = o[2] = uint8_t(v * 255 / ((1u << depth) - 1));
				o[3] = keyed && v == keyR ? 0 : 255;
			}
			else
			{
				if (4 * size_t(v) >= palette.size())
					return 47;
				std::memcpy(o, &palette[4 * size_t(v)], 4);
			}
		}
	}
	return 0;
}
