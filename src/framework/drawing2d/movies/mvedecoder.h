// The Interplay MVE decoder: chunks of opcodes read on demand from the file, audio packets and
// video steps kept in two queues, 8-bit video decoded in 8x8 blocks into two frame buffers that
// swap after each shown frame, and 16-bit PCM handed to a sound stream. The main thread advances
// the video; the stream thread pulls the audio; one mutex guards the reader and both queues.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "framework/textures/animtexture.h"
#include "framework/utility/files.h"

class InterplayDecoder
{
public:
	explicit InterplayDecoder(bool audioEnabled);
	~InterplayDecoder();
	InterplayDecoder(const InterplayDecoder &) = delete;
	InterplayDecoder &operator=(const InterplayDecoder &) = delete;

	bool Open(FileReader &&reader);
	// Reads and executes one chunk: its type, 0xFFFE at the end of the file, 0xFFFF on an error.
	int ReadChunk();
	// True while the movie goes on; shows at most one frame a call.
	bool AdvanceVideo(uint64_t clock);
	// Interleaved signed 16-bit samples; false only when the audio has ended and nothing came.
	bool PullAudio(void *buffer, int length);
	void DropAudio();
	void Close();

	int NumChannels() const { return Channels; }
	int SampleRate() const { return Rate; }
	bool AudioEnabled() const { return AudioOn; }
	int ShownFrames() const { return Shown; }
	int Width() const { return int(VideoWidth); }
	int Height() const { return int(VideoHeight); }
	FMovieFrameTextures &Textures() { return FrameTextures; }
	// The palette (256 red, green, blue triples) and the picture of the last shown frame.
	const uint8_t *Palette() const { return PaletteRGB; }
	const uint8_t *LastFrame() const;

private:
	struct MveAudioPacket
	{
		std::vector<uint8_t> Data;
	};
	struct MveFrameRecord
	{
		unsigned PaletteStart = 0, PaletteCount = 0;
		size_t MapSize = 0, VideoSize = 0;
		bool Show = false;
		std::vector<uint8_t> Data;
	};

	int ParseChunk(int type);
	void PushFrame(bool show);
	void DecodeFrame(const uint8_t *video, size_t size);
	void DecodeBlock(int op, uint8_t *dest, int x, int y);
	void DecodePacket(const std::vector<uint8_t> &packet);

	// Audio format and the stream thread's sample buffer.
	int Channels = 1;
	int Rate = 0;
	int Bits = 8;
	bool Compressed = false;
	std::vector<int16_t> Samples;
	size_t WritePos = 0, ReadPos = 0;
	std::deque<MveAudioPacket> AudioQueue;

	// Lock guards the queues and Running; ReaderLock the reader and the chunk being parsed, and is
	// taken before Lock.
	std::mutex Lock;
	std::mutex ReaderLock;
	FileReader Reader;
	bool Running = false;
	bool AudioOn = false;
	bool Opened = false;

	uint64_t FrameDuration = 0;
	unsigned VideoWidth = 0, VideoHeight = 0;
	std::vector<uint8_t> Buffers[2];
	int Current = 0, Previous = 1;
	uint8_t PaletteRGB[768] = {};
	std::vector<uint8_t> DecodingMap;
	std::deque<MveFrameRecord> VideoQueue;
	uint64_t NextFrameTime = 0;
	int Shown = 0;
	FMovieFrameTextures FrameTextures;
	std::vector<uint8_t> ChunkBuffer;

	// The chunk's pending palette, map and video, and the cursor into the video being decoded.
	const uint8_t *PendingPalette = nullptr;
	unsigned PendingPaletteStart = 0, PendingPaletteCount = 0;
	const uint8_t *PendingMap = nullptr;
	size_t PendingMapSize = 0;
	const uint8_t *PendingVideo = nullptr;
	size_t PendingVideoSize = 0;
	const uint8_t *Cursor = nullptr;
	const uint8_t *CursorEnd = nullptr;
};
