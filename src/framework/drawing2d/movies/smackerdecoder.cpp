// The Smacker decoder: the header with its trees, the frame reader that fills the video and
// audio queues, the palette records, the four block kinds and the audio packets. Every read is
// bounded: the bit reader gives zeros past its data (and a frame that runs out ends there), tree
// entries stay inside their arrays, and packets never write past their track's buffer.
#include "framework/drawing2d/movies/smackerdecoder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/utility/printf.h"

// Bits are taken from the lowest of each byte upwards. The reader keeps a bare pointer, so the
// data must outlive it.
class SmkBitReader
{
public:
	SmkBitReader(const uint8_t *data, size_t size) : Data(data), Bits(uint64_t(size) * 8) {}

	uint32_t ReadBit()
	{
		const uint64_t at = Position++;
		// Position has already moved on, even past the end, and that is how Overrun later learns
		// that the data ran out.
		if (at >= Bits) return 0;
		return (Data[at >> 3] >> (at & 7)) & 1;
	}
	// The first bit read lands in bit 0.
	uint32_t ReadBits(int n)
	{
		// Bits arriving as 1, 0, 1 give 5.
		uint32_t value = 0;
		for (int i = 0; i < n; i++)
			value |= ReadBit() << i;
		return value;
	}
	// The next n (at most 24) bits without taking them.
	uint32_t Peek(int n) const
	{
		// Works on a copy of the position; bits past the end stay 0, so a table lookup near the
		// end of the data still gets a full index.
		uint32_t value = 0;
		uint64_t at = Position;
		for (int i = 0; i < n; i++, at++)
			if (at < Bits) value |= uint32_t((Data[at >> 3] >> (at & 7)) & 1) << i;
		return value;
	}
	void Skip(int n) { Position += uint64_t(n); }
	// Using up the data exactly is no overrun: eight bits from one byte leave Position equal to
	// Bits, and the ninth tips it over.
	bool Overrun() const { return Position > Bits; }
	uint64_t Left() const { return Position >= Bits ? 0 : Bits - Position; }

private:
	const uint8_t *Data;
	uint64_t Bits;
	uint64_t Position = 0;
};

namespace
{
	// Marks a big tree entry as a branch; the bits below it then hold the size of the left
	// subtree. Leaves are 16-bit values, so they can't carry this bit.
	constexpr uint32_t NodeBit = 0x80000000u;
	// Set in a track's RateWord while its packets are to be queued; Open and MuteTrack clear it.
	constexpr uint32_t PresentBit = 0x40000000u;
	constexpr uint32_t MaxFrames = 0xFFFFFF;
	constexpr uint32_t MaxTreeSize = 0xFFFFFFE;
	// A frame's audio packet unpacks to at most this: a few seconds of sound, where real movies
	// hold one frame's worth.
	constexpr uint32_t MaxUnpackedAudio = 1u << 22;
	// Deeper trees come from damaged files only; the limit keeps the recursion off the stack's end.
	constexpr int MaxBigTreeDepth = 512;
	constexpr int MaxSmallTreeDepth = 32;
	// Codes up to this length are looked up in one step, in a table of at most 4096 entries;
	// longer ones are walked bit by bit.
	constexpr int DirectLookupBits = 12;

	// Indexed by six bits of a block type code: 0 to 58 give runs of 1 to 59 blocks, and the last
	// five entries jump from 128 to 2048.
	const uint16_t RunTable[64] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12,  13,  14,  15,   16,
	                               17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,  29,  30,  31,   32,
	                               33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44,  45,  46,  47,   48,
	                               49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 128, 256, 512, 1024, 2048};

	uint32_t Get32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	uint8_t Expand6(uint8_t c)
	{
		// The top two of the six bits are repeated at the bottom so that the range is filled: 0
		// stays 0, 32 becomes 130 and 63 becomes 255.
		c &= 0x3F;
		return uint8_t((c << 2) | (c >> 4));
	}

	void PutRow(uint8_t *out, uint8_t a, uint8_t b, uint8_t c, uint8_t d)
	{
		const uint8_t row[4] = {a, b, c, d};
		memcpy(out, row, 4);
	}
} // namespace

// ---- small trees ----

void SmkCodeTable::Build()
{
	Direct.clear();
	Nodes.clear();
	// A tree of one leaf has a code of no bits, and Decode answers it without either table.
	if (Count <= 1) return;
	if (MaxLength <= DirectLookupBits)
	{
		// Unmatched bit patterns take the whole longest length and give leaf 0, as a walk over
		// the lengths does.
		Direct.assign(size_t(1) << MaxLength, uint16_t(MaxLength << 8));
		for (int leaf = 0; leaf < Count; leaf++)
		{
			const int length = Lengths[leaf];
			// The first bit read is bit 0, so a code fills each index whose low bits equal it.
			// With a longest length of 3, code 1 of length 2 fills entries 1 and 5. The low byte
			// keeps the leaf, the high byte the bits to consume.
			for (uint32_t rest = 0; rest < (1u << (MaxLength - length)); rest++)
				Direct[Codes[leaf] | (rest << length)] = uint16_t(leaf | (length << 8));
		}
		return;
	}
	// Longer codes walk the tree the codes describe, a branch a bit.
	Nodes.assign(1, {0, 0});
	// A link of 0 means no branch yet, which works because the root is never a child. Leaves carry
	// 0x8000, so leaf 0 differs from an empty link; 256 leaves of at most 32 bits make under 8192
	// nodes, well below that bit.
	for (int leaf = 0; leaf < Count; leaf++)
	{
		size_t node = 0;
		for (int k = 0; k < Lengths[leaf]; k++)
		{
			const int bit = (Codes[leaf] >> k) & 1;
			if (k + 1 == Lengths[leaf])
				Nodes[node][bit] = uint16_t(0x8000 | leaf);
			else
			{
				if (Nodes[node][bit] == 0 || (Nodes[node][bit] & 0x8000))
				{
					// The node is pushed before the link is written by index, since growing the
					// vector may move its nodes.
					Nodes.push_back({0, 0});
					Nodes[node][bit] = uint16_t(Nodes.size() - 1);
				}
				node = Nodes[node][bit];
			}
		}
	}
}

uint8_t SmkCodeTable::Decode(SmkBitReader &reader) const
{
	if (Count <= 1) return Values[0];
	if (!Direct.empty())
	{
		// Peeks the longest length but consumes only what the matched code really takes.
		const uint16_t entry = Direct[reader.Peek(MaxLength)];
		reader.Skip(entry >> 8);
		return Values[entry & 0xFF];
	}
	size_t node = 0;
	for (int length = 1; length <= MaxLength; length++)
	{
		const uint16_t next = Nodes[node][reader.ReadBit()];
		if (next & 0x8000) return Values[next & 0xFF];
		if (next == 0)
		{
			// Consumes the rest of the longest length, so a pattern without a leaf costs as many
			// bits here as it does in the direct table.
			reader.Skip(MaxLength - length);
			return Values[0];
		}
		node = next;
	}
	return Values[0];
}

int SmackerDecoder::DecodeTree(SmkBitReader &reader, SmkCodeTable &tree, uint32_t code, int depth)
{
	// A 1 is a branch, with its 0 side stored first, and a 0 is a leaf followed by its 8-bit
	// value. Past the end of the data each bit reads as 0, thus as a leaf, so a cut tree still
	// comes to an end.
	if (reader.ReadBit())
	{
		// Codes live in 32 bits; a deeper tree is as broken as an overfull one.
		if (depth >= MaxSmallTreeDepth)
		{
			Printf("SmackerDecoder::DecodeTree() - Tree size exceeded\n");
			return -1;
		}
		if (DecodeTree(reader, tree, code, depth + 1) < 0) return -1;
		// The branch taken at each depth becomes the bit of that number, the same order in which
		// Peek returns bits. The depth check above keeps the shift below 32.
		return DecodeTree(reader, tree, code | (1u << depth), depth + 1);
	}
	if (tree.Count > 255)
	{
		Printf("SmackerDecoder::DecodeTree() - Tree size exceeded\n");
		return -1;
	}
	tree.Codes[tree.Count] = depth == 0 ? 0 : code;
	tree.Lengths[tree.Count] = uint8_t(depth);
	tree.Values[tree.Count] = uint8_t(reader.ReadBits(8));
	tree.Count++;
	tree.MaxLength = std::max(tree.MaxLength, depth);
	return 0;
}

// ---- big trees ----

void SmackerDecoder::FBigTree::MakeEmpty()
{
	// Entry 0 is a leaf of value 0 and entry 1 serves as all three recent slots, so ReadBigCode
	// gives 0 without taking a bit.
	Entries.assign(2, 0);
	Last[0] = Last[1] = Last[2] = 1;
}

// What the recursion in DecodeBigTree shares: the two small trees that code the low and high byte
// of each leaf, the escape values, and Next, the first free entry, which must stay within
// Capacity.
struct SmackerDecoder::FTreeBuild
{
	SmkBitReader &Reader;
	FBigTree &Tree;
	SmkCodeTable Low, High;
	uint32_t Escapes[3] = {};
	size_t Capacity = 0;
	size_t Next = 0;
};

int SmackerDecoder::DecodeBigTree(FTreeBuild &build, int depth)
{
	if (depth > MaxBigTreeDepth)
	{
		Printf("SmackerDecoder::DecodeBigTree() - Tree size exceeded");
		return -1;
	}
	// Entries are stored parent first, then the left subtree, then the right. The result is the
	// number of entries the subtree took, or -1 on failure: a branch with two leaves returns 3.
	if (build.Reader.ReadBit())
	{
		if (build.Next >= build.Capacity)
		{
			Printf("SmackerDecoder::DecodeBigTree() - Tree size exceeded");
			return -1;
		}
		const size_t node = build.Next++;
		const int left = DecodeBigTree(build, depth + 1);
		if (left < 0) return -1;
		// The left size is all a reader needs to find the right child, as the left child is simply
		// the next entry.
		build.Tree.Entries[node] = NodeBit | uint32_t(left);
		const int right = DecodeBigTree(build, depth + 1);
		if (right < 0) return -1;
		return 1 + left + right;
	}
	if (build.Next >= build.Capacity)
	{
		Printf("SmackerDecoder::DecodeBigTree() - Tree size exceeded");
		return -1;
	}
	uint32_t value = build.Low.Decode(build.Reader);
	value |= uint32_t(build.High.Decode(build.Reader)) << 8;
	// A leaf whose value equals an escape becomes a slot for a recently read value: its index goes
	// into Last and its entry starts at 0. If two escapes are equal, the first one gets the leaf.
	for (int e = 0; e < 3; e++)
		if (value == build.Escapes[e])
		{
			build.Tree.Last[e] = int(build.Next);
			value = 0;
			break;
		}
	build.Tree.Entries[build.Next++] = value;
	return 1;
}

void SmackerDecoder::DecodeHeaderTree(SmkBitReader &reader, FBigTree &tree, uint32_t size, uint64_t bitsLeft)
{
	// Done first, so that each early return below leaves a tree that can still be read.
	tree.MakeEmpty();
	if (size > MaxTreeSize)
	{
		Printf("SmackerDecoder::DecodeHeaderTree() - Size too large\n");
		return;
	}
	FTreeBuild build{reader, tree, {}, {}, {}, 0, 0};
	SmkCodeTable *small[2] = {&build.Low, &build.High};
	for (SmkCodeTable *t : small)
	{
		if (!reader.ReadBit()) continue;
		if (DecodeTree(reader, *t, 0, 0) < 0)
		{
			*t = SmkCodeTable();
			return;
		}
		reader.Skip(1);
		t->Build();
	}
	for (uint32_t &escape : build.Escapes)
	{
		escape = reader.ReadBits(8);
		escape |= reader.ReadBits(8) << 8;
	}
	// -1 stands for an escape that no leaf has matched yet; the loop at the end replaces it.
	tree.Last[0] = tree.Last[1] = tree.Last[2] = -1;
	// Every entry takes at least one bit of the tree block, so a tree never needs more entries
	// than the bits left; the three most-recent entries always find room past the capacity.
	build.Capacity = size_t(std::min<uint64_t>((uint64_t(size) + 3) / 4 + 3, bitsLeft + 3));
	// A size of 10 gives 3 entries when divided by four and rounded up, a capacity of 6 with the
	// spare three, and 9 entries in all.
	tree.Entries.assign(build.Capacity + 3, 0);
	if (DecodeBigTree(build, 0) >= 0) reader.Skip(1);
	// Escapes without a leaf get a slot behind the tree. This runs after a failed build too,
	// because ReadBigCode and DecodeBlocks use all three indexes unchecked.
	for (int &last : tree.Last)
		if (last == -1) last = int(build.Next++);
}

uint32_t SmackerDecoder::ReadBigCode(FBigTree &tree, SmkBitReader &reader)
{
	uint32_t *entries = tree.Entries.data();
	const size_t count = tree.Entries.size();
	size_t at = 0;
	while (entries[at] & NodeBit)
	{
		// A 0 steps to the left child right behind the branch, a 1 jumps over the whole left
		// subtree. Both move forward, so the walk must end.
		const size_t next = reader.ReadBit() ? at + 1 + (entries[at] & ~NodeBit) : at + 1;
		// A damaged tree may point past its entries: the symbol is then 0.
		if (next >= count) return 0;
		at = next;
	}
	const uint32_t value = entries[at];
	// The recent values live inside the tree, so changing them changes what the escape leaves
	// return later. After A, B, C a new D gives D, A, B, while reading B gives B, A, B: older
	// copies are not removed. The oldest slot must be written first, or a value would be lost.
	if (value != entries[tree.Last[0]])
	{
		entries[tree.Last[2]] = entries[tree.Last[1]];
		entries[tree.Last[1]] = entries[tree.Last[0]];
		entries[tree.Last[0]] = value;
	}
	return value;
}

bool SmackerDecoder::ReadHeaderTrees(uint32_t blockSize)
{
	// Open has already checked the block size against the bytes left in the file. Only a short
	// read fails here; a damaged tree does not.
	std::vector<uint8_t> block(blockSize);
	if (Reader.Read(block.data(), blockSize) != int64_t(blockSize)) return false;
	SmkBitReader reader(block.data(), block.size());
	// The four trees share one bit reader, so each must consume exactly its own bits for the next
	// to start in the right place. Their order is the one DecodeBlocks relies on.
	for (int t = 0; t < 4; t++)
	{
		if (reader.ReadBit())
			DecodeHeaderTree(reader, Trees[t], TreeSizes[t], reader.Left());
		else
			Trees[t].MakeEmpty();
	}
	return true;
}

// ---- opening ----

bool SmackerDecoder::Open(const char *path)
{
	std::string name = path;
	std::replace(name.begin(), name.end(), '\\', '/');
	FileReader reader = fileSystem.OpenIndependentReaderByName(name.c_str());
	if (!reader.isOpen())
	{
		Printf("SmackerDecoder::Open() - Can't open file %s\n", path);
		return false;
	}
	return Open(std::move(reader));
}

bool SmackerDecoder::Open(FileReader &&reader)
{
	Reader = std::move(reader);
	uint8_t header[104];
	if (!Reader.isOpen() || Reader.Read(header, 4) != 4 ||
	    (memcmp(header, "SMK2", 4) != 0 && memcmp(header, "SMK4", 4) != 0))
	{
		Printf("SmackerDecoder::Open() - Unknown Smacker signature\n");
		return false;
	}
	const int64_t fileSize = FileSize = Reader.GetLength();
	Version4 = header[3] == '4';
	if (Reader.Read(header + 4, 100) != 100)
	{
		Printf("SmackerDecoder::Open() - Unknown Smacker signature\n");
		return false;
	}
	FrameWidth = Get32(header + 4);
	FrameHeight = Get32(header + 8);
	NumFrames = Get32(header + 12);
	const int32_t rate = int32_t(Get32(header + 16));
	// A positive rate is milliseconds a frame and a negative one hundredths of a millisecond: 66
	// gives 15, -6667 gives 14 after rounding down, and 0 falls back to 10. The 64-bit negation
	// holds even for the lowest 32-bit value.
	Fps = rate > 0 ? 1000 / rate : rate < 0 ? int(100000 / -int64_t(rate)) : 10;
	// The extra frame has its own table entries, so it is counted before the limits and table
	// sizes are worked out.
	if (Get32(header + 20) & 1) NumFrames++;
	for (int i = 0; i < MaxTracks; i++)
		Tracks[i].HeaderSize = Get32(header + 24 + 4 * i);
	TreeBlockSize = Get32(header + 52);
	for (int i = 0; i < 4; i++)
		TreeSizes[i] = Get32(header + 56 + 4 * i);
	for (int i = 0; i < MaxTracks; i++)
		Tracks[i].RateWord = Get32(header + 72 + 4 * i);
	if (NumFrames > MaxFrames)
	{
		Printf("SmackerDecoder::Open() - Too many frames\n");
		return false;
	}
	// The pictures' own bounds, before anything is allocated for one.
	if (!imageformat::SizeIsSane(FrameWidth, FrameHeight))
	{
		Printf("SmackerDecoder::Open() - Invalid frame size %ux%u\n", FrameWidth, FrameHeight);
		return false;
	}
	// The frame tables and the trees come from the file's own bytes.
	const int64_t left = fileSize - Reader.Tell();
	// Each frame takes five bytes of tables: a 4-byte size and a 1-byte type. The sums are 64-bit,
	// so large header values can't wrap past the check.
	if (int64_t(NumFrames) * 5 > left || int64_t(NumFrames) * 5 + int64_t(TreeBlockSize) > left)
	{
		Printf("SmackerDecoder::Open() - File is too short\n");
		return false;
	}
	Frame.assign(size_t(FrameWidth) * FrameHeight, 0);
	FrameSizes.resize(NumFrames);
	FrameTypes.resize(NumFrames);
	std::vector<uint8_t> table(size_t(NumFrames) * 4);
	Reader.Read(table.data(), int64_t(table.size()));
	uint32_t largest = 0;
	for (uint32_t f = 0; f < NumFrames; f++)
	{
		FrameSizes[f] = Get32(table.data() + 4 * f);
		// The two low bits of a size entry are no part of the length; FetchFrame masks them off as
		// well.
		largest = std::max(largest, FrameSizes[f] & ~3u);
	}
	Reader.Read(FrameTypes.data(), NumFrames);
	ReadBuffer.reserve(size_t(std::min<int64_t>(largest, fileSize)));

	for (int i = 0; i < MaxTracks; i++)
	{
		SmkAudioTrack &track = Tracks[i];
		track.Samples.clear();
		// Keeps the present tracks in one run from track 0, which TrackCount depends on. The loss
		// carries on upwards: with track 1 missing, track 2 goes too, and so do those after it.
		if (i > 0 && !(Tracks[i - 1].RateWord & PresentBit)) track.RateWord &= ~PresentBit;
		if (track.RateWord & 0xFFFFFF)
		{
			track.SampleRate = track.RateWord & 0xFFFFFF;
			track.Channels = (track.RateWord & 0x10000000) ? 2 : 1;
			track.Bits = (track.RateWord & 0x20000000) ? 16 : 8;
		}
	}
	memset(PaletteRGB, 0, sizeof(PaletteRGB));
	if (!ReadHeaderTrees(TreeBlockSize)) return false;
	// The reads below only look ahead. FetchFrame seeks to NextFrameOffset first, so they don't
	// disturb playback.
	FirstFrameOffset = NextFrameOffset = Reader.Tell();

	// Frame 0's packets give the size of each track's sample buffer.
	const uint8_t type = NumFrames > 0 ? FrameTypes[0] : 0;
	if (type & 1)
	{
		const int n = Reader.ReadUInt8();
		// The first byte counts the palette record in units of four bytes and includes itself: a 3
		// leaves 11 bytes to skip.
		if (n > 0) Reader.Seek(n * 4 - 1, SEEK_CUR);
	}
	for (int i = 0; i < MaxTracks; i++)
	{
		// Bit 0 of the type announces a palette, and bit i + 1 a packet for track i.
		if (!(type & (2 << i))) continue;
		uint8_t chunk[8];
		if (Reader.Read(chunk, 8) != 8) break;
		const uint32_t length = Get32(chunk), unpacked = Get32(chunk + 4);
		// The unpacked size is in bytes, but 8-bit sound is widened to 16 bits, so each of its
		// bytes needs a whole sample. A size over the limit leaves the buffer empty, and
		// DecodeAudio then writes nothing.
		if (unpacked <= MaxUnpackedAudio)
			Tracks[i].Samples.assign(Tracks[i].Bits == 16 ? unpacked / 2 : unpacked, 0);
		if (length < 8) break;
		Reader.Seek(int64_t(length) - 8, SEEK_CUR);
	}
	return true;
}

// ---- reading frames ----

int SmackerDecoder::FetchFrame()
{
	// The caller must hold Lock. One call feeds the video queue and the audio queues together, so
	// whichever side runs dry first reads for both. Returns 1 when there is nothing more to read.
	if (ReadIndex >= NumFrames) return 1;
	const size_t size = FrameSizes[ReadIndex] & ~3u;
	const uint8_t type = FrameTypes[ReadIndex];
	Reader.Seek(NextFrameOffset, SEEK_SET);
	// Sizes are bounded by the bytes left before anything is allocated for them.
	const bool fits = int64_t(size) <= FileSize - NextFrameOffset;
	if (fits) ReadBuffer.resize(size);
	if (!fits || Reader.Read(ReadBuffer.data(), int64_t(size)) != int64_t(size))
	{
		// A frame past the end of the file ends the movie.
		Printf("Failed reading next frame\n");
		ReadFailed = true;
		// Makes each later call stop at once instead of trying the same bad frame again.
		ReadIndex = NumFrames;
		return 1;
	}
	size_t at = 0;
	size_t palette = 0;
	if ((type & 1) && size > 0)
	{
		palette = std::min<size_t>(size_t(ReadBuffer[0]) * 4, size);
		at = palette;
	}
	for (int i = 0; i < MaxTracks; i++)
	{
		if (!(type & (2 << i))) continue;
		if (size - at < 4)
		{
			at = size;
			break;
		}
		// The length counts its own four bytes. The lower bound keeps the packet's range valid,
		// the upper one keeps it inside the frame; the check above ensures that the bounds are in
		// order.
		const size_t length = std::clamp<size_t>(Get32(ReadBuffer.data() + at), 4, size - at);
		if (Tracks[i].RateWord & PresentBit)
			Tracks[i].Packets.emplace_back(ReadBuffer.begin() + long(at + 4),
			                               ReadBuffer.begin() + long(at + length));
		// Packets of absent or muted tracks are stepped over too, otherwise the video would start
		// at the wrong byte.
		at += length;
	}
	// The record is the palette followed by the video, with the audio cut out from between them.
	FRecord record;
	record.Type = type;
	if (palette > 0 || at < size)
	{
		record.Data.assign(ReadBuffer.begin(), ReadBuffer.begin() + long(palette));
		record.Data.insert(record.Data.end(), ReadBuffer.begin() + long(at), ReadBuffer.end());
	}
	// A frame without data is queued as well, so that the queue holds one record for each frame
	// and DecodeIndex stays in step.
	VideoQueue.push_back(std::move(record));
	ReadIndex++;
	NextFrameOffset = Reader.Tell();
	return 0;
}

void SmackerDecoder::AdvanceFrame()
{
	if (DecodeIndex >= NumFrames) return;
	FRecord record;
	{
		// The lock is held only until the record is moved out. Decoding then works on a private
		// copy, so the audio side doesn't wait for it.
		std::lock_guard<std::mutex> guard(Lock);
		while (VideoQueue.empty())
			if (FetchFrame() == 1) return;
		record = std::move(VideoQueue.front());
		VideoQueue.pop_front();
	}
	const uint8_t *data = record.Data.data();
	size_t size = record.Data.size();
	if ((record.Type & 1) && size > 0)
	{
		const size_t palette = std::min<size_t>(size_t(data[0]) * 4, size);
		DecodePalette(data, palette);
		if (palette == size)
		{
			DecodeIndex++;
			return;
		}
		data += palette;
		size -= palette;
	}
	if (size > 0) DecodeBlocks(data, size);
	// Frames without video count too; the picture simply stays as it was.
	DecodeIndex++;
}

void SmackerDecoder::DecodePalette(const uint8_t *record, size_t size)
{
	uint8_t old[768];
	// Copy runs must read the colours from before this record, not those it has already changed.
	memcpy(old, PaletteRGB, sizeof(old));
	size_t at = 1;
	int entry = 0;
	while (entry <= 255 && at < size)
	{
		const uint8_t b = record[at++];
		// The top bit leaves entries alone: 0x84 steps over five.
		if (b & 0x80)
			entry += (b & 0x7F) + 1;
		else if (b & 0x40)
		{
			if (at >= size) break;
			// Copies a run of old colours to the current entry: 0x42 followed by 10 takes old
			// entries 10 to 12. The run stops at the end of either palette.
			int source = record[at++];
			for (int n = (b & 0x3F) + 1; n > 0 && entry < 256 && source < 256; n--, entry++, source++)
				memcpy(PaletteRGB + entry * 3, old + source * 3, 3);
		}
		else
		{
			if (size - at < 2) break;
			// With both top bits clear, the byte is itself the red value, and green and blue
			// follow.
			PaletteRGB[entry * 3] = Expand6(b);
			PaletteRGB[entry * 3 + 1] = Expand6(record[at]);
			PaletteRGB[entry * 3 + 2] = Expand6(record[at + 1]);
			at += 2;
			entry++;
		}
	}
}

void SmackerDecoder::DecodeBlocks(const uint8_t *data, size_t size)
{
	// The trees last for the whole movie, but their recent values start at 0 in each frame.
	for (FBigTree &tree : Trees)
		for (int last : tree.Last)
			tree.Entries[size_t(last)] = 0;
	SmkBitReader reader(data, size);
	// Only whole blocks are coded: a width of 322 gives 80 across, and the last two columns are
	// never written. With no whole block in either direction the loop doesn't run.
	const uint32_t across = FrameWidth / 4;
	const uint32_t blocks = across * (FrameHeight / 4);
	const size_t stride = FrameWidth;
	uint32_t block = 0, bx = 0;
	uint8_t *row = Frame.data();
	// The block's top left pixel; steps on in raster order.
	auto next = [&]()
	{
		block++;
		if (++bx == across)
		{
			bx = 0;
			row += stride * 4;
		}
	};
	FBigTree &mmap = Trees[0], &mclr = Trees[1], &full = Trees[2], &types = Trees[3];
	while (block < blocks)
	{
		// A frame whose data has run out ends here; the blocks left keep the last frame's pixels.
		if (reader.Overrun()) break;
		const uint32_t t = ReadBigCode(types, reader);
		// The low two bits are the block kind, the next six the run index and the high byte the
		// fill colour. 0x0507 is kind 3, a run of two blocks, in colour 5.
		uint32_t run = RunTable[(t >> 2) & 0x3F];
		switch (t & 3)
		{
		case 0:
			// A run may go on over the end of a block row. The second test stops one that is
			// longer than the picture.
			for (; run > 0 && block < blocks; run--, next())
			{
				const uint32_t colours = ReadBigCode(mclr, reader);
				// One bit a pixel, the lowest four for the top row, left to right; a 1 picks the
				// high colour. A nibble of 3 gives high, high, low, low.
				uint32_t map = ReadBigCode(mmap, reader);
				const uint8_t hi = uint8_t(colours >> 8), lo = uint8_t(colours);
				uint8_t *out = row + bx * 4;
				for (int r = 0; r < 4; r++, out += stride, map >>= 4)
					PutRow(out, (map & 1) ? hi : lo, (map & 2) ? hi : lo, (map & 4) ? hi : lo,
					       (map & 8) ? hi : lo);
			}
			break;
		case 1:
		{
			// The mode is read once for the whole run: bit 1 is mode 1, bits 0 then 1 are mode 2,
			// and two zeros are mode 0. Without Version4 no bit is taken.
			int mode = 0;
			if (Version4)
			{
				if (reader.ReadBit())
					mode = 1;
				else if (reader.ReadBit())
					mode = 2;
			}
			for (; run > 0 && block < blocks; run--, next())
			{
				uint8_t *out = row + bx * 4;
				if (mode == 0)
				{
					for (int r = 0; r < 4; r++, out += stride)
					{
						// The right pair of pixels comes before the left one, and in each pair the
						// low byte is the left pixel. Swapping the two reads would also upset the
						// tree's recent values.
						const uint32_t right = ReadBigCode(full, reader);
						const uint32_t left = ReadBigCode(full, reader);
						PutRow(out, uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8));
					}
				}
				else if (mode == 1)
				{
					// Each code paints two 2x2 squares side by side, so two codes make the block.
					for (int half = 0; half < 2; half++)
					{
						const uint32_t w = ReadBigCode(full, reader);
						const uint8_t lo = uint8_t(w), hi = uint8_t(w >> 8);
						PutRow(out, lo, lo, hi, hi);
						PutRow(out + stride, lo, lo, hi, hi);
						out += stride * 2;
					}
				}
				else
				{
					// Like mode 0, but each decoded row is written twice, so four codes make the
					// block.
					for (int half = 0; half < 2; half++)
					{
						const uint32_t right = ReadBigCode(full, reader);
						const uint32_t left = ReadBigCode(full, reader);
						PutRow(out, uint8_t(left), uint8_t(left >> 8), uint8_t(right), uint8_t(right >> 8));
						PutRow(out + stride, uint8_t(left), uint8_t(left >> 8), uint8_t(right),
						       uint8_t(right >> 8));
						out += stride * 2;
					}
				}
			}
			break;
		}
		case 2:
			// These blocks keep the pixels of the frame before, which is why Frame must not be
			// cleared between frames.
			for (; run > 0 && block < blocks; run--)
				next();
			break;
		default:
		{
			const uint8_t colour = uint8_t(t >> 8);
			for (; run > 0 && block < blocks; run--, next())
			{
				uint8_t *out = row + bx * 4;
				for (int r = 0; r < 4; r++, out += stride)
					memset(out, colour, 4);
			}
			break;
		}
		}
	}
}

// ---- audio ----

uint32_t SmackerDecoder::DecodeAudio(const uint8_t *packet, size_t size, SmkAudioTrack &track)
{
	SmkBitReader reader(packet, size);
	// The packet begins with its unpacked size in bytes; FetchFrame has already removed the length
	// word.
	const uint32_t unpacked = reader.ReadBits(32);
	if (unpacked <= 4)
	{
		Printf("SmackerDecoder::DecodeAudio() - Packet is too small\n");
		return 0;
	}
	if (!reader.ReadBit()) return 0;
	const int stereo = int(reader.ReadBit());
	const int sixteen = int(reader.ReadBit());
	if ((stereo != 0) != (track.Channels != 1))
	{
		Printf("SmackerDecoder::DecodeAudio() - Channels mismatch\n");
		return 0;
	}
	SmkCodeTable trees[4];
	// One tree for each byte of a sample in each channel: one for 8-bit mono, four for 16-bit
	// stereo, where trees 0 and 1 are the low and high byte of channel 0.
	for (int i = 0; i < (1 << (stereo + sixteen)); i++)
	{
		reader.Skip(1);
		if (DecodeTree(reader, trees[i], 0, 0) < 0) return 0;
		reader.Skip(1);
		trees[i].Build();
	}
	uint32_t base[2] = {};
	// The starting values are stored with the last channel first.
	for (int ch = stereo; ch >= 0; ch--)
	{
		if (sixteen)
		{
			const uint32_t v = reader.ReadBits(16);
			// A 16-bit starting value has its high byte first: bytes 0x12, 0x34 are read as 0x3412
			// and turned into 0x1234.
			base[ch] = ((v & 0xFF) << 8) | (v >> 8);
		}
		else
			base[ch] = reader.ReadBits(8);
	}
	// 8-bit sound is unsigned around 128 and is widened to signed 16-bit: 0 becomes -32768, 128
	// becomes 0 and 255 becomes 32512.
	auto sample = [&](int ch) -> int16_t
	{ return sixteen ? int16_t(uint16_t(base[ch])) : int16_t(uint16_t((int(base[ch]) - 128) * 256)); };
	// Never more than the buffer sized from the first frame holds.
	const size_t total = std::min<size_t>(sixteen ? unpacked / 2 : unpacked, track.Samples.size());
	int16_t *out = track.Samples.data();
	size_t i = 0;
	// The starting values are themselves the first sample of each channel; what follows is coded
	// as differences from them.
	for (; i <= size_t(stereo) && i < total; i++)
		out[i] = sample(int(i));
	// A packet whose bits run out ends there.
	for (; i < total && !reader.Overrun(); i++)
	{
		const int ch = stereo ? int(i & 1) : 0;
		if (sixteen)
		{
			const uint32_t low = trees[ch * 2].Decode(reader);
			const uint32_t high = trees[ch * 2 + 1].Decode(reader);
			// The difference is added modulo 65536, so a step down is coded as a large number:
			// 0xFFFF lowers the value by one.
			base[ch] = uint16_t(base[ch] + (low | (high << 8)));
		}
		else
			base[ch] = uint8_t(base[ch] + uint32_t(int8_t(trees[ch].Decode(reader))));
		out[i] = sample(ch);
	}
	// Counts bytes of 16-bit output, also for 8-bit sound.
	return uint32_t(i * 2);
}

uint32_t SmackerDecoder::TakeAudio(int track, uint8_t *destination)
{
	if (destination == nullptr || track < 0 || track >= MaxTracks) return 0;
	SmkAudioTrack &t = Tracks[track];
	std::vector<uint8_t> packet;
	{
		std::lock_guard<std::mutex> guard(Lock);
		if (!(t.RateWord & PresentBit)) return 0;
		// Reading ahead for sound also queues the video of the same frames, which AdvanceFrame
		// takes later.
		while (t.Packets.empty())
			if (FetchFrame() == 1) return 0;
		packet = std::move(t.Packets.front());
		t.Packets.pop_front();
	}
	t.DecodedSize = 0;
	t.DecodedSize = DecodeAudio(packet.data(), packet.size(), t);
	// The destination needs room for the buffer size that TrackInfo reports.
	memcpy(destination, t.Samples.data(), std::min<size_t>(t.Samples.size() * 2, t.DecodedSize));
	return t.DecodedSize;
}

void SmackerDecoder::MuteTrack(int track)
{
	if (track < 0 || track >= MaxTracks) return;
	std::lock_guard<std::mutex> guard(Lock);
	// FetchFrame drops the track's packets from here on, and those already queued are cleared
	// below, so an unused track can't pile up memory.
	Tracks[track].RateWord &= ~PresentBit;
	Tracks[track].Packets.clear();
}

int SmackerDecoder::TrackCount() const
{
	int count = 0;
	while (count < MaxTracks && (Tracks[count].RateWord & PresentBit))
		count++;
	return count;
}

void SmackerDecoder::TrackInfo(int track, uint32_t &rate, uint8_t &channels, uint32_t &bufferSize) const
{
	if (track < 0 || track >= MaxTracks)
	{
		rate = 0, channels = 0, bufferSize = 0;
		return;
	}
	rate = Tracks[track].SampleRate;
	channels = Tracks[track].Channels;
	bufferSize = uint32_t(Tracks[track].Samples.size() * 2);
}

void SmackerDecoder::ClearQueues()
{
	// Empties the audio queues only. The caller must hold Lock.
	for (SmkAudioTrack &track : Tracks)
		track.Packets.clear();
}

void SmackerDecoder::GotoFrame(uint32_t frame)
{
	if (NumFrames < frame)
	{
		Printf("SmackerDecoder::GotoFrame() - Invalid frame number\n");
		return;
	}
	{
		std::lock_guard<std::mutex> guard(Lock);
		// Frames build on the pixels and palette before them, so a jump replays the movie from
		// frame 0, even to go forward.
		ReadIndex = DecodeIndex = 0;
		NextFrameOffset = FirstFrameOffset;
		ReadFailed = false;
		VideoQueue.clear();
		ClearQueues();
	}
	for (uint32_t f = 0; f < frame; f++)
	{
		AdvanceFrame();
		std::lock_guard<std::mutex> guard(Lock);
		ClearQueues();
	}
	// The target frame is decoded outside the loop so that its sound stays queued; that of the
	// skipped frames is dropped.
	AdvanceFrame();
}

// ---- the handle layer ----

namespace
{
	// Grown and emptied on the main thread only; the stream thread looks its decoder up under
	// the same lock, so it never meets the table while it moves.
	std::vector<SmackerDecoder *> Decoders;
	std::mutex DecodersLock;

	SmackerDecoder *Find(SmkRef handle)
	{
		// The lock covers the lookup alone, not the use of the pointer, so a handle must not be
		// closed while another thread is still inside a call with it. A closed handle's slot gives
		// null.
		std::lock_guard<std::mutex> guard(DecodersLock);
		if (!handle.valid || handle.index < 0 || size_t(handle.index) >= Decoders.size()) return nullptr;
		return Decoders[size_t(handle.index)];
	}

	SmkRef Register(SmackerDecoder *decoder, bool opened)
	{
		// Takes ownership: a decoder that failed to open is deleted here and the caller gets an
		// invalid handle.
		if (!opened)
		{
			delete decoder;
			return {false, -1};
		}
		std::lock_guard<std::mutex> guard(DecodersLock);
		Decoders.push_back(decoder);
		return {true, int(Decoders.size() - 1)};
	}
} // namespace

SmkRef SmkOpen(const char *path)
{
	auto *decoder = new SmackerDecoder;
	return Register(decoder, decoder->Open(path));
}

SmkRef SmkOpenReader(FileReader &&reader)
{
	auto *decoder = new SmackerDecoder;
	return Register(decoder, decoder->Open(std::move(reader)));
}

void SmkClose(SmkRef &handle)
{
	SmackerDecoder *decoder;
	{
		std::lock_guard<std::mutex> guard(DecodersLock);
		if (handle.index < 0 || size_t(handle.index) >= Decoders.size())
			throw std::out_of_range("SmkClose: no such decoder");
		decoder = Decoders[size_t(handle.index)];
		// The slot is emptied but not removed, so the other handles keep their indexes and this
		// one is never given to a new decoder.
		Decoders[size_t(handle.index)] = nullptr;
	}
	// Deleted after the lock is released, so lookups of other movies don't wait for it.
	delete decoder;
	handle = {false, -1};
}

int SmkTrackCount(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	return d != nullptr ? d->TrackCount() : 0;
}

void SmkTrackInfo(SmkRef handle, int track, uint32_t &rate, uint8_t &channels, uint32_t &bufferSize)
{
	rate = 0, channels = 0, bufferSize = 0;
	if (SmackerDecoder *d = Find(handle)) d->TrackInfo(track, rate, channels, bufferSize);
}

int SmkFrameCount(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	return d != nullptr ? int(d->FrameCount()) : 0;
}

void SmkFrameSize(SmkRef handle, uint32_t &width, uint32_t &height)
{
	SmackerDecoder *d = Find(handle);
	width = d != nullptr ? d->Width() : 0;
	height = d != nullptr ? d->Height() : 0;
}

int SmkCurrentFrame(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	return d != nullptr ? int(d->CurrentFrame()) : 0;
}

float SmkFrameRate(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	return d != nullptr ? float(d->FramesPerSecond()) : 0.f;
}

void SmkPalette(SmkRef handle, uint8_t *destination)
{
	// The destination must hold 768 bytes; without a decoder it is left untouched.
	if (SmackerDecoder *d = Find(handle)) memcpy(destination, d->Palette(), 768);
}

void SmkFramePixels(SmkRef handle, uint8_t *destination)
{
	// Writes width times height bytes, with no padding between the rows.
	if (SmackerDecoder *d = Find(handle)) memcpy(destination, d->Pixels(), size_t(d->Width()) * d->Height());
}

void SmkMuteTrack(SmkRef handle, int track)
{
	if (SmackerDecoder *d = Find(handle)) d->MuteTrack(track);
}

int SmkNextFrame(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	if (d == nullptr) return 0;
	// Taken before the advance, so the result is the number of the frame being decoded, not of the
	// one after it.
	const int index = int(d->CurrentFrame());
	d->AdvanceFrame();
	return index;
}

void SmkGotoFrame(SmkRef handle, uint32_t frame)
{
	if (SmackerDecoder *d = Find(handle)) d->GotoFrame(frame);
}

uint32_t SmkAudio(SmkRef handle, int track, uint8_t *destination)
{
	SmackerDecoder *d = Find(handle);
	return d != nullptr ? d->TakeAudio(track, destination) : 0;
}

bool SmkTruncated(SmkRef handle)
{
	SmackerDecoder *d = Find(handle);
	// A handle without a decoder counts as truncated.
	return d == nullptr || d->Truncated();
}
