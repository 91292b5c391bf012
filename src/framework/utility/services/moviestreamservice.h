// FMovieStreamService: the sound streams of the movie players (in the 2D library), made by the
// music library above it as its custom streams. The music library installs its implementation at
// start-up; until then FNullMovieStreamService makes none, and movies play silent on the
// caller's clock.
#pragma once

#include <cstdint>

#include "framework/utility/services/serviceslot.h"

class FileReader;

class FMovieStream
{
public:
	virtual ~FMovieStream() = default;
	// The sample frames played so far, and the output's latency in nanoseconds.
	virtual void PlayedSamples(uint64_t &samples, uint64_t &latency) = 0;
	// True once the fill callback has ended the stream.
	virtual bool HasEnded() = 0;
	virtual void SetPaused(bool paused) = 0;
};

// A movie's separate sound file, decoded by the music library. Deleting it closes it.
class FMovieSong
{
public:
	virtual ~FMovieSong() = default;
	// Starts the song once, not looping: its buffer size in bytes, sample rate and channels
	// (negative: signed 16-bit samples; positive: 32-bit float). False when it cannot play.
	virtual bool Begin(int &bufferSize, int &sampleRate, int &channels) = 0;
	// The next `length` bytes of sound; false once the song has ended. Stream thread only.
	virtual bool Fill(void *buffer, int length) = 0;
};

// Fills `length` bytes of the stream's buffer; false ends the stream. Runs on the sound back
// end's stream thread (and once on the creating thread, to fill the first buffers).
using MovieStreamFill = bool (*)(void *buffer, int length, void *userdata);

class FMovieStreamService
{
public:
	virtual ~FMovieStreamService() = default;
	// S_CreateCustomStream: a playing stream of 16-bit (or, with isFloat, 32-bit float) samples;
	// null when there is no sound device or the back end refuses it.
	virtual FMovieStream *CreateStream(int bufferSize, int sampleRate, int channels, bool isFloat,
	                                   MovieStreamFill fill, void *userdata) = 0;
	// S_StopCustomStream: stops the stream and deletes it; null does nothing.
	virtual void StopStream(FMovieStream *stream) = 0;
	// KMusic_OpenSong over the reader; null when the music library cannot read it.
	virtual FMovieSong *OpenSong(FileReader &&reader) = 0;
};

class FNullMovieStreamService : public FMovieStreamService
{
public:
	FMovieStream *CreateStream(int, int, int, bool, MovieStreamFill, void *) override { return nullptr; }
	void StopStream(FMovieStream *) override {}
	FMovieSong *OpenSong(FileReader &&) override { return nullptr; }
};

inline constinit FNullMovieStreamService NullMovieStreamService;
inline constinit TServiceSlot<FMovieStreamService> MovieStreamService{NullMovieStreamService};
