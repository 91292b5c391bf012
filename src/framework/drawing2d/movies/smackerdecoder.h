// The Smacker decoder: 8-bit paletted video in 4x4 blocks coded with four Huffman trees, palette
// delta records and up to seven audio tracks of Huffman-coded differences. Frames are read on
// demand: the main thread asks for video, the sound stream thread for audio packets, and whichever
// finds its queue empty reads the next frame of the file under the decoder's mutex. The movie
// player reaches decoders through the handle layer at the end (SmkOpen and its companions).
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "framework/utility/files.h"

class SmkBitReader;

// The lookup form of a small tree (leaves of 8 bits, at most 256 of them).
struct SmkCodeTable
{
	uint8_t Values[256] = {};
	uint32_t Codes[256] = {};
	uint8_t Lengths[256] = {};
	int Count = 0;
	int MaxLength = 0;
	// Short codes are looked up by their next MaxLength bits: leaf index | length << 8. Longer
	// ones walk Nodes: per branch the next node, or 0x8000 | leaf index.
	std::vector<uint16_t> Direct;
	std::vector<std::array<uint16_t, 2>> Nodes;

	void Build();
	uint8_t Decode(SmkBitReader &reader) const;
};

class SmackerDecoder
{
public:
	static constexpr int MaxTracks = 7;

	SmackerDecoder() = default;
	~SmackerDecoder() = default;
	SmackerDecoder(const SmackerDecoder &) = delete;
	SmackerDecoder &operator=(const SmackerDecoder &) = delete;

	// The lump of that name (backslashes read as slashes).
	bool Open(const char *path);
	bool Open(FileReader &&reader);
	void AdvanceFrame();
	void GotoFrame(uint32_t frame);
	// Decodes the track's next packet into its sample buffer and copies it out: the decoded bytes,
	// 0 when nothing came. Never more than the track's buffer size.
	uint32_t TakeAudio(int track, uint8_t *destination);
	void MuteTrack(int track);

	uint32_t Width() const { return FrameWidth; }
	uint32_t Height() const { return FrameHeight; }
	uint32_t FrameCount() const { return NumFrames; }
	int FramesPerSecond() const { return Fps; }
	bool IsSmk4() const { return Version4; }
	// The leading tracks with the present bit.
	int TrackCount() const;
	void TrackInfo(int track, uint32_t &rate, uint8_t &channels, uint32_t &bufferSize) const;
	uint32_t CurrentFrame() const { return DecodeIndex; }
	// True once a frame could not be read whole: the movie ends there.
	bool Truncated() const { return ReadFailed; }
	const uint8_t *Palette() const { return PaletteRGB; }
	const uint8_t *Pixels() const { return Frame.data(); }

private:
	struct FBigTree
	{
		std::vector<uint32_t> Entries;
		int Last[3] = {};
		void MakeEmpty();
	};
	struct FRecord
	{
		uint8_t Type = 0;
		std::vector<uint8_t> Data;
	};
	struct SmkAudioTrack
	{
		uint32_t HeaderSize = 0;
		uint32_t RateWord = 0;
		uint32_t SampleRate = 0;
		uint8_t Channels = 1;
		uint8_t Bits = 8;
		std::vector<int16_t> Samples;
		uint32_t DecodedSize = 0;
		std::deque<std::vector<uint8_t>> Packets;
	};
	struct FTreeBuild;

	int FetchFrame();
	void DecodePalette(const uint8_t *record, size_t size);
	void DecodeBlocks(const uint8_t *data, size_t size);
	uint32_t DecodeAudio(const uint8_t *packet, size_t size, SmkAudioTrack &track);
	bool ReadHeaderTrees(uint32_t blockSize);
	void DecodeHeaderTree(SmkBitReader &reader, FBigTree &tree, uint32_t size, uint64_t bitsLeft);
	int DecodeBigTree(FTreeBuild &build, int depth);
	static int DecodeTree(SmkBitReader &reader, SmkCodeTable &tree, uint32_t code, int depth);
	static uint32_t ReadBigCode(FBigTree &tree, SmkBitReader &reader);
	void ClearQueues();

	uint32_t FrameWidth = 0, FrameHeight = 0, NumFrames = 0;
	int Fps = 10;
	bool Version4 = false;
	std::vector<uint8_t> Frame;
	uint8_t PaletteRGB[768] = {};
	std::vector<uint32_t> FrameSizes;
	std::vector<uint8_t> FrameTypes;
	uint32_t TreeBlockSize = 0;
	uint32_t TreeSizes[4] = {};
	// MMAP, MCLR, FULL, TYPE.
	FBigTree Trees[4];
	SmkAudioTrack Tracks[MaxTracks];
	std::deque<FRecord> VideoQueue;
	uint32_t ReadIndex = 0, DecodeIndex = 0;
	int64_t NextFrameOffset = 0, FirstFrameOffset = 0, FileSize = 0;
	bool ReadFailed = false;
	std::vector<uint8_t> ReadBuffer;
	FileReader Reader;
	std::mutex Lock;
};

// ---- the handle layer: open decoders live in one process-wide table ----

struct SmkRef
{
	bool valid = false;
	int index = -1;
};

SmkRef SmkOpen(const char *path);
// Same, over a reader (tests, the fuzzer).
SmkRef SmkOpenReader(FileReader &&reader);
void SmkClose(SmkRef &handle);
int SmkTrackCount(SmkRef handle);
void SmkTrackInfo(SmkRef handle, int track, uint32_t &rate, uint8_t &channels, uint32_t &bufferSize);
int SmkFrameCount(SmkRef handle);
void SmkFrameSize(SmkRef handle, uint32_t &width, uint32_t &height);
int SmkCurrentFrame(SmkRef handle);
float SmkFrameRate(SmkRef handle);
void SmkPalette(SmkRef handle, uint8_t *destination);
void SmkFramePixels(SmkRef handle, uint8_t *destination);
void SmkMuteTrack(SmkRef handle, int track);
int SmkNextFrame(SmkRef handle);
void SmkGotoFrame(SmkRef handle, uint32_t frame);
uint32_t SmkAudio(SmkRef handle, int track, uint8_t *destination);
bool SmkTruncated(SmkRef handle);
