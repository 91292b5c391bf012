// The movie players' sound streams over the music library's custom streams: the service the 2D
// library's players ask for them (FMovieStreamService), filled at start-up.
#include "framework/music/musicplayer.h"
#include "framework/music/soundfonts.h"
#include "framework/sound/soundrenderer.h"
#include "framework/utility/files.h"
#include "framework/utility/services/moviestreamservice.h"
#include "kmusic/kmusic.h"

namespace
{
	// Joins a player's fill function to a custom stream. The object is made before the stream, as
	// its address is the callback's user data, so Callback must not use Stream: it may run before
	// CreateStream has set it.
	class FCustomMovieStream : public FMovieStream
	{
	public:
		FCustomMovieStream(MovieStreamFill fill, void *userdata) : Fill(fill), UserData(userdata) {}

		static bool Callback(SoundStream *, void *buffer, int length, void *self)
		{
			auto *stream = static_cast<FCustomMovieStream *>(self);
			return stream->Fill(buffer, length, stream->UserData);
		}

		void PlayedSamples(uint64_t &samples, uint64_t &latency) override
		{
			const SoundStreamPosition position = Stream->GetPlayPosition();
			samples = position.samplesplayed;
			latency = position.latency;
		}
		bool HasEnded() override { return Stream->IsEnded(); }
		void SetPaused(bool paused) override { Stream->SetPaused(paused); }

		SoundStream *Stream = nullptr;

	private:
		MovieStreamFill Fill;
		void *UserData;
	};

	// Owns the song handle and closes it when destroyed.
	class FMusicMovieSong : public FMovieSong
	{
	public:
		explicit FMusicMovieSong(KMusicSong song) : Song(song) {}
		~FMusicMovieSong() override { KMusic_Close(Song); }
		bool Begin(int &bufferSize, int &sampleRate, int &channels) override
		{
			KMusicStreamInfo info = {};
			KMusic_GetStreamInfo(Song, &info);
			bufferSize = info.BufferSize, sampleRate = info.SampleRate, channels = info.NumChannels;
			// The channel count may be negative, which the music player treats as 16-bit samples,
			// so zero alone is refused.
			return info.BufferSize > 0 && info.NumChannels != 0 && KMusic_Start(Song, 0, false);
		}
		bool Fill(void *buffer, int length) override { return KMusic_FillStream(Song, buffer, length); }

	private:
		KMusicSong Song;
	};

	class FMusicMovieStreamService : public FMovieStreamService
	{
	public:
		FMovieStream *CreateStream(int bufferSize, int sampleRate, int channels, bool isFloat,
		                           MovieStreamFill fill, void *userdata) override
		{
			auto *stream = new FCustomMovieStream(fill, userdata);
			stream->Stream = S_CreateCustomStream(bufferSize, sampleRate, channels, isFloat,
			                                      FCustomMovieStream::Callback, stream);
			if (stream->Stream == nullptr)
			{
				// No stream was made that could still call back, so the wrapper can go at once.
				delete stream;
				return nullptr;
			}
			return stream;
		}
		// Takes a stream made by CreateStream here, as the cast is unchecked. The sound stream is
		// stopped and deleted first, because its callback uses the wrapper.
		void StopStream(FMovieStream *stream) override
		{
			if (stream == nullptr) return;
			auto *custom = static_cast<FCustomMovieStream *>(stream);
			S_StopCustomStream(custom->Stream);
			delete custom;
		}
		FMovieSong *OpenSong(FileReader &&reader) override
		{
			// The reader is handed over even when opening fails, in which case the caller gets
			// null.
			KMusicSong song = KMusic_OpenSong(S_MakeMusicReader(std::move(reader)), -1, nullptr);
			return song != nullptr ? new FMusicMovieSong(song) : nullptr;
		}
	};

	// Lives as long as the program, because the installed service is kept by address.
	FMusicMovieStreamService MusicMovieStreams;
} // namespace

void S_InstallMovieStreamService()
{
	MovieStreamService.Install(&MusicMovieStreams);
}
