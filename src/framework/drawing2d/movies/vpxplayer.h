// The IVF movie player: VP8 or VP9 frames decoded by libvpx into the movie frame textures, on
// the clock of its sound file's stream or the caller's (frames it is late for are decoded and not
// shown), or with the cue sounds of the frames reached on the cue scale. libvpx stays inside
// vpxplayer.cpp.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/drawing2d/movies/movieplayer.h"

// The 32-byte IVF header's fields the player uses.
struct FIvfHeader
{
	bool Vp9 = false;
	int Width = 0, Height = 0;
	uint32_t Rate = 0, Scale = 0;
	uint32_t FrameCount = 0;
};

// False for anything but version 0, header size 32, a VP8 or VP9 codec, a picture within the
// images' bounds and at least one frame.
bool ReadIvfHeader(FileReader &reader, FIvfHeader &header);

class VpxPlayer : public MoviePlayer
{
public:
	// frametime: the middle frame time in 120ths of a second, 0 when none.
	VpxPlayer(FileReader &&reader, TDynArray<int> &&cues, int flags, int frametime);
	~VpxPlayer() override;
	// The header and the codec; false with "Failed reading IVF header\n" or "Error initializing
	// VPX codec.\n" in `error`.
	bool Open(FString &error);
	// The movie's sound file (a lump named like the movie, -1 for none), played through a movie
	// stream from the first clock past 0; without one, the cue sounds play.
	void SetAudioLump(int lump) { AudioLump = lump; }
	void Start() override;
	bool Frame(uint64_t clock) override;
	void Stop() override;
	int GetTexture() override { return Textures.GetFrameID(); }

	uint64_t FrameDuration() const { return Duration; }
	int FrameIndex() const { return Index; }

private:
	struct FCodec;
	bool ShowImage(const void *image);
	static bool PullVpxAudio(void *buffer, int length, void *self);
	const void *DecodeNextFrame();

	FileReader Reader;
	std::unique_ptr<FCodec> Codec;
	FIvfHeader Header;
	std::vector<uint8_t> FrameData;
	uint64_t Duration = 0;
	uint64_t NextFrameTime = 0;
	int Index = 0;
	double CueScale = 0;
	int LastCueFrame = -1;
	int FrameTime = 0;
	TDynArray<int> Cues;
	int Flags = 0;
	bool Failed = false;
	int AudioLump = -1;
	bool SongTried = false;
	FMovieFrameTextures Textures;
	// The stream is declared after the song it plays, so it goes first.
	std::unique_ptr<FMovieSong> Song;
	FMovieAudio Audio;
};
