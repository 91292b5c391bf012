// Movie players: chosen by a movie lump's signature, each advances to a clock and uploads its
// frames into the movie frame textures. Scripts drive them through the MoviePlayer natives (a
// cutscene's movie job); everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "common/2d/movies/mvedecoder.h"
#include "common/textures/animtexture.h"
#include "common/textures/anmfile.h"
#include "common/utility/fstring.h"
#include "common/utility/tarray.h"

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

// Interplay MVE movies. Until the sound system streams custom sound, their audio is dropped and
// they play silent on the caller's clock.
class MvePlayer : public MoviePlayer
{
public:
	explicit MvePlayer(bool audio) : Decoder(audio) {}
	bool Open(FileReader &&reader) { return Decoder.Open(std::move(reader)); }
	bool Frame(uint64_t clock) override;
	int GetTexture() override { return Decoder.Textures().GetFrameID(); }

private:
	InterplayDecoder Decoder;
};

// The player for the lump of that name, or null with the reason in `error`. `times` null: the
// file's own rate.
std::unique_ptr<MoviePlayer> CreateMoviePlayer(const char *filename, TDynArray<int> &&cues,
                                               const FMovieFrameTimes *times, int flags, FString &error);
