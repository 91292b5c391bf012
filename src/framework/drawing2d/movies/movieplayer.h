// Movie players: chosen by a movie lump's signature, each advances to a clock and uploads its
// frames into the movie frame textures. Scripts drive them through the MoviePlayer natives (a
// cutscene's movie job); everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/drawing2d/movies/mvedecoder.h"
#include "framework/drawing2d/movies/smackerdecoder.h"
#include "framework/textures/animtexture.h"
#include "framework/textures/anmfile.h"
#include "framework/utility/fstring.h"
#include "framework/utility/services/moviestreamservice.h"
#include "framework/utility/dynarray.h"

// What the players ask of the sound system for their cue sounds; the tests put a recorder here.
struct FMovieSoundHooks
{
	// A sound of the sound table started for the movie, with its channel flags.
	void (*StartSound)(int soundid, int flags) = nullptr;
	void (*StopAllSounds)() = nullptr;
	// How many of the movie's cue sounds still play.
	int (*CountSoundsPlaying)() = nullptr;
};
extern FMovieSoundHooks MovieSoundHooks;

class MoviePlayer
{
public:
	virtual ~MoviePlayer() = default;
	virtual void Start() {}
	// Advances to the clock (nanoseconds since the movie started); false once it has ended.
	virtual bool Frame(uint64_t clock) = 0;
	virtual void Stop() {}
	virtual int GetTexture() = 0;
};

// Frame times in 120ths of a second: the first frame's, every other frame's, the last ones'.
struct FMovieFrameTimes
{
	int First = 0, Normal = 0, Last = 0;
};

class AnmPlayer : public MoviePlayer
{
public:
	AnmPlayer(std::vector<uint8_t> &&file, TDynArray<int> &&cues, const FMovieFrameTimes &times, int flags);
	bool Open();
	bool Frame(uint64_t clock) override;
	void Stop() override;
	int GetTexture() override { return Textures.GetFrameID(); }
	int FrameCount() const { return NumFrames; }

private:
	std::vector<uint8_t> File;
	FAnmFile Anim;
	FMovieFrameTextures Textures;
	TDynArray<int> Cues;
	FMovieFrameTimes Times;
	int Flags = 0;
	int NumFrames = 0;
	int CurrentFrame = 1;
	uint64_t NextTick = 0;
};

// The sound stream of a streamed movie, and the clock it gives the picture: while the sound
// plays, its position; once it has ended, the caller's clock shifted to where the sound stopped.
// Without a stream, the caller's clock.
class FMovieAudio
{
public:
	~FMovieAudio() { Close(); }
	// Stops the music and makes a stream of about 40 ms buffers; false when none could be made.
	bool Create(int sampleRate, int channels, int bytesPerSample, bool isFloat, MovieStreamFill fill,
	            void *userdata);
	void Close();
	void SetPaused(bool paused);
	uint64_t AdjustClock(uint64_t clock);
	bool Active() const { return Stream != nullptr; }

private:
	FMovieStream *Stream = nullptr;
	int SampleRate = 0;
	int64_t Offset = 0;
};

// Interplay MVE movies, with their sound through a movie stream when one can be made.
class MvePlayer : public MoviePlayer
{
public:
	explicit MvePlayer(bool audio) : Decoder(audio) {}
	~MvePlayer() override { Audio.Close(); }
	bool Open(FileReader &&reader) { return Decoder.Open(std::move(reader)); }
	bool Frame(uint64_t clock) override;
	int GetTexture() override { return Decoder.Textures().GetFrameID(); }

private:
	static bool PullMveAudio(void *buffer, int length, void *self);

	InterplayDecoder Decoder;
	// After the decoder, so the stream goes first.
	FMovieAudio Audio;
	bool AudioTried = false;
};

// Smacker movies through the decoder's handle layer: one frame a call, track 0's sound through a
// movie stream, or the cue sounds when the movie has no sound of its own.
class SmkPlayer : public MoviePlayer
{
public:
	SmkPlayer(FileReader &&reader, TDynArray<int> &&cues, int flags);
	~SmkPlayer() override;
	bool IsValid() const { return Handle.valid; }
	void Start() override;
	bool Frame(uint64_t clock) override;
	void Stop() override;
	int GetTexture() override { return Textures.GetFrameID(); }
	uint64_t NanosecondsPerFrame() const { return FrameTime; }
	int FramesShown() const { return Shown; }
	const uint8_t *Picture() const { return Pixels.data(); }

private:
	void Setup();
	static bool PullSmkAudio(void *buffer, int length, void *self);

	SmkRef Handle;
	uint32_t Width = 0, Height = 0;
	std::vector<uint8_t> Pixels;
	uint8_t Palette[768] = {};
	uint64_t FrameTime = 0;
	int NumFrames = 0;
	int Shown = 0;
	uint32_t SampleRate = 0;
	uint8_t Channels = 0;
	uint32_t BufferSize = 0;
	bool HasAudio = false;
	bool AudioTried = false;
	std::vector<int16_t> Samples;
	size_t SampleCount = 0, ReadIndex = 0;
	TDynArray<int> Cues;
	int Flags = 0;
	FMovieFrameTextures Textures;
	FMovieAudio Audio;
};

// The player for the lump of that name, or null with the reason in `error`. `times` null: the
// file's own rate.
std::unique_ptr<MoviePlayer> CreateMoviePlayer(const char *filename, TDynArray<int> &&cues,
                                               const FMovieFrameTimes *times, int flags, FString &error);
