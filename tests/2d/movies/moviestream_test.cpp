// The streamed movies' sound over a fake stream service: the streams the Smacker and MVE players
// ask for (rate, channels, 40 ms buffers) and the samples their fill callbacks hand over; the
// picture following the stream's played samples minus its latency and, once the sound has ended,
// the caller's clock from where the sound stopped; a stream that cannot be made leaving the movie
// silent on the caller's clock with its cue sounds; an IVF movie's sound file; and a whole movie
// whose sound is pulled on a second thread.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>
#include <vector>

#include "framework/drawing2d/movies/movieplayer.h"
#include "framework/drawing2d/movies/vpxplayer.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "ivfwriter.h"
#include "mvewriter.h"
#include "testhome.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/soundservice.h"
#include "smkwriter.h"
#include "framework/utility/services/musicservice.h"

namespace
{
	using namespace SmkWriter;

	class FFakeStream : public FMovieStream
	{
	public:
		void PlayedSamples(uint64_t &samples, uint64_t &latency) override
		{
			samples = Samples;
			latency = Latency;
		}
		bool HasEnded() override { return Ended; }
		void SetPaused(bool paused) override { Paused = paused; }

		uint64_t Samples = 0, Latency = 0;
		bool Ended = false, Paused = false;
		MovieStreamFill Fill = nullptr;
		void *UserData = nullptr;
		int BufferSize = 0, Rate = 0, Channels = 0;
	};

	class FFakeSong : public FMovieSong
	{
	public:
		bool Begin(int &bufferSize, int &sampleRate, int &channels) override
		{
			bufferSize = 4096, sampleRate = 44100, channels = -2;
			return true;
		}
		bool Fill(void *buffer, int length) override
		{
			memset(buffer, 1, size_t(length));
			return true;
		}
	};

	class FFakeStreams : public FMovieStreamService
	{
	public:
		FMovieSong *OpenSong(FileReader &&reader) override
		{
			Songs++;
			SongBytes = reader.isOpen() ? reader.GetLength() : -1;
			return RefuseSong ? nullptr : new FFakeSong;
		}
		int Songs = 0;
		int64_t SongBytes = 0;
		bool RefuseSong = false;
		FMovieStream *CreateStream(int bufferSize, int sampleRate, int channels, bool isFloat,
		                           MovieStreamFill fill, void *userdata) override
		{
			Created++;
			if (Refuse || isFloat) return nullptr;
			Stream = new FFakeStream;
			Stream->Fill = fill, Stream->UserData = userdata;
			Stream->BufferSize = bufferSize, Stream->Rate = sampleRate, Stream->Channels = channels;
			return Stream;
		}
		void StopStream(FMovieStream *stream) override
		{
			Stopped++;
			if (stream == Stream) Stream = nullptr;
			delete stream;
		}
		FFakeStream *Stream = nullptr;
		int Created = 0, Stopped = 0;
		bool Refuse = false;
	};

	class FSoundOn : public FNullSoundService, public FNullMusicService
	{
	public:
		bool SoundEnabled() override { return true; }
		void StopMusic(bool) override { MusicStops++; }
		int MusicStops = 0;
	};

	std::vector<int> Cued;

	class MovieStreamTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			TexMan.InitBuiltinTextures();
			MovieStreamService.Install(&Streams);
			SoundService.Install(&Sound);
			MusicService.Install(&Sound);
			Cued.clear();
			Saved = MovieSoundHooks;
			MovieSoundHooks.StartSound = [](int sound, int) { Cued.push_back(sound); };
		}
		void TearDown() override
		{
			MovieSoundHooks = Saved;
			MovieStreamService.Install(nullptr);
			SoundService.Install(nullptr);
			MusicService.Install(nullptr);
			TexMan.DeleteAll();
		}

		// 10 frames a second, each a fill of its own colour, with 16-bit stereo sound at 22050.
		static std::vector<uint8_t> Movie(int frames, std::vector<int> *sound = nullptr)
		{
			FMovie movie;
			movie.RateWords[0] = RateWord(22050, true, true);
			std::mt19937 rng(113);
			for (int f = 0; f < frames; f++)
			{
				FFrame frame;
				std::vector<int> samples;
				for (int i = 0; i < 2 * 2205; i++)
					samples.push_back(int(rng() % 2000) - 1000 + (i & 1) * 5000);
				if (sound != nullptr) sound->insert(sound->end(), samples.begin(), samples.end());
				frame.Audio[0] = AudioPacket(samples, true, true);
				frame.Video = {{TYPE, uint32_t(3 | (63 << 2) | ((f + 1) << 8))}};
				movie.Frames.push_back(std::move(frame));
			}
			return movie.Build();
		}
		static FileReader Reader(const std::vector<uint8_t> &file)
		{
			FileReader reader;
			reader.OpenMemoryArray(FileData(file.data(), file.size()));
			return reader;
		}
		static TDynArray<int> Cues(std::initializer_list<int> list)
		{
			TDynArray<int> cues;
			for (int c : list)
				cues.Push(c);
			return cues;
		}

		FFakeStreams Streams;
		FSoundOn Sound;
		FMovieSoundHooks Saved;
	};
} // namespace

TEST_F(MovieStreamTest, TheSmackerPlayersSoundGoesThroughAStreamThatSetsItsClock)
{
	std::vector<int> sound;
	const std::vector<uint8_t> file = Movie(6, &sound);
	SmkPlayer player(Reader(file), Cues({2, 77}), 0);
	ASSERT_TRUE(player.IsValid());
	player.Start();
	EXPECT_EQ(player.NanosecondsPerFrame(), 100000000u);
	// The stream comes with the first clock past 0, after the music has stopped.
	ASSERT_TRUE(player.Frame(0));
	EXPECT_EQ(Streams.Created, 0);
	ASSERT_TRUE(player.Frame(5000000));
	ASSERT_EQ(Streams.Created, 1);
	FFakeStream *stream = Streams.Stream;
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(Sound.MusicStops, 1);
	EXPECT_EQ(stream->Rate, 22050);
	EXPECT_EQ(stream->Channels, 2);
	EXPECT_EQ(stream->BufferSize, 22050 / 25 * 4);

	// The fill callback hands over the track's samples in order, across packets.
	std::vector<int16_t> pulled(2 * 2205 * 3 / 2);
	ASSERT_TRUE(stream->Fill(pulled.data(), int(pulled.size() * 2), stream->UserData));
	for (size_t i = 0; i < pulled.size(); i++)
		ASSERT_EQ(pulled[i], int16_t(sound[i])) << i;

	// The picture follows the stream: 250 ms played, 40 ms of latency: frame 2 is due; the
	// player shows one frame a call, whatever the caller's clock says.
	stream->Samples = 22050 / 4;
	stream->Latency = 40000000;
	EXPECT_TRUE(player.Frame(1));
	EXPECT_EQ(player.FramesShown(), 2);
	EXPECT_EQ(player.Picture()[0], 2);
	EXPECT_TRUE(player.Frame(999999999));
	EXPECT_EQ(player.FramesShown(), 3);
	EXPECT_TRUE(player.Frame(999999999));
	EXPECT_EQ(player.FramesShown(), 3);
	// With its own sound, the movie's cues do not play.
	EXPECT_EQ(Cued, std::vector<int>{});

	// The sound ends at 350 ms: from then on the caller's clock, shifted to that moment.
	stream->Samples = 22050 * 350 / 1000;
	stream->Latency = 0;
	stream->Ended = true;
	EXPECT_TRUE(player.Frame(2000000000));
	EXPECT_EQ(player.FramesShown(), 4);
	stream->Samples = 0;
	// 2.1 s on the caller's clock is 450 ms of the movie: frame 4.
	EXPECT_TRUE(player.Frame(2100000000));
	EXPECT_EQ(player.FramesShown(), 5);
	EXPECT_TRUE(player.Frame(2140000000));
	EXPECT_EQ(player.FramesShown(), 5);

	// Stop pauses the stream; the player's end deletes it.
	player.Stop();
	EXPECT_TRUE(stream->Paused);
}

TEST_F(MovieStreamTest, AStreamThatCannotBeMadeLeavesTheMovieSilentOnTheCallersClock)
{
	Streams.Refuse = true;
	const std::vector<uint8_t> file = Movie(4);
	{
		SmkPlayer player(Reader(file), Cues({2, 77, 3, 78}), 0);
		player.Start();
		ASSERT_TRUE(player.Frame(0));
		ASSERT_TRUE(player.Frame(100000000));
		EXPECT_EQ(Streams.Created, 1);
		EXPECT_EQ(player.FramesShown(), 2);
		// Silent, the movie plays its cue sounds (frames are counted from 1).
		EXPECT_EQ(Cued, std::vector<int>{77});
		EXPECT_TRUE(player.Frame(200000000));
		EXPECT_FALSE(player.Frame(300000000));
		EXPECT_EQ(Cued, (std::vector<int>{77, 78}));
	}
	EXPECT_EQ(Streams.Stopped, 0);
}

TEST_F(MovieStreamTest, TheStreamClockIsPlayedSamplesMinusLatencyThenTheFixedOffset)
{
	FMovieAudio audio;
	// Without a stream, the caller's clock.
	EXPECT_EQ(audio.AdjustClock(123), 123u);
	ASSERT_TRUE(audio.Create(
	    48000, 1, 2, false, [](void *, int, void *) { return true; }, nullptr));
	FFakeStream *stream = Streams.Stream;
	EXPECT_EQ(stream->BufferSize, 48000 / 25 * 2);
	stream->Samples = 24000;
	stream->Latency = 20000000;
	EXPECT_EQ(audio.AdjustClock(7), 480000000u);
	// Latency past the played sound: 0, never a negative clock.
	stream->Samples = 480;
	EXPECT_EQ(audio.AdjustClock(7), 0u);
	stream->Samples = 48000;
	stream->Latency = 0;
	stream->Ended = true;
	EXPECT_EQ(audio.AdjustClock(3000000000), 1000000000u);
	stream->Samples = 0;
	EXPECT_EQ(audio.AdjustClock(3500000000), 1500000000u);
	audio.Close();
	EXPECT_EQ(Streams.Stopped, 1);
}

TEST_F(MovieStreamTest, AWholeMoviePlaysWithItsSoundPulledOnASecondThread)
{
	std::vector<int> sound;
	const std::vector<uint8_t> file = Movie(12, &sound);
	SmkPlayer player(Reader(file), {}, 0);
	player.Start();
	ASSERT_TRUE(player.Frame(1));
	FFakeStream *stream = Streams.Stream;
	ASSERT_NE(stream, nullptr);
	std::vector<int16_t> pulled;
	std::atomic<bool> done = false;
	std::thread pulling(
	    [&]()
	    {
		    std::vector<int16_t> buffer(size_t(stream->BufferSize / 2));
		    while (stream->Fill(buffer.data(), stream->BufferSize, stream->UserData))
			    pulled.insert(pulled.end(), buffer.begin(), buffer.end());
		    done = true;
	    });
	// The caller's clock runs; the stream's stays at 0 until it ends, so one frame a call.
	stream->Ended = true;
	uint64_t clock = 1;
	while (player.Frame(clock))
		clock += 100000000;
	pulling.join();
	EXPECT_TRUE(done);
	EXPECT_EQ(player.FramesShown(), 12);
	ASSERT_GE(pulled.size(), sound.size());
	for (size_t i = 0; i < sound.size(); i++)
		ASSERT_EQ(pulled[i], int16_t(sound[i])) << i;
}

TEST_F(MovieStreamTest, AnIvfMoviesSoundFileSetsItsClockAndSilencesItsCues)
{
	const std::filesystem::path home = testsupport::MakeHome("tarvex_moviestream_");
	std::filesystem::create_directories(home / "movies");
	const std::vector<uint8_t> ivf = IvfWriter::Write(false, 16, 16, 10, 30, 1, IvfWriter::Paint);
	std::ofstream(home / "movies" / "intro.ivf", std::ios::binary)
	    .write(reinterpret_cast<const char *>(ivf.data()), long(ivf.size()));
	std::ofstream(home / "movies" / "intro.ogg", std::ios::binary) << "not decoded by the fake";
	TDynArray<FString> files;
	files.Push(FString((home / "movies").string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));
	for (bool refuse : {false, true})
	{
		SCOPED_TRACE(refuse ? "a song that cannot be read" : "a song");
		Streams.RefuseSong = refuse;
		Streams.Songs = 0;
		FString error;
		std::string printed;
		std::unique_ptr<MoviePlayer> player =
		    CreateMoviePlayer("intro.ivf", Cues({1, 55, 2, 56}), nullptr, 0, error);
		ASSERT_NE(player, nullptr) << error.GetText();
		static std::string *sink;
		sink = &printed;
		const PrintStringFunc old = SetPrintStringHook(
		    [](int, const char *text)
		    {
			    *sink += text;
			    return 0;
		    });
		player->Start();
		SetPrintStringHook(old);
		EXPECT_EQ(Streams.Songs, 1);
		EXPECT_EQ(Streams.SongBytes, 23);
		EXPECT_EQ(printed, refuse ? "Failed to decode intro.ogg\n" : "");
		auto &vpx = static_cast<VpxPlayer &>(*player);
		ASSERT_TRUE(player->Frame(0));
		ASSERT_TRUE(player->Frame(1));
		if (refuse)
		{
			EXPECT_EQ(Streams.Stream, nullptr);
			// On the caller's clock, and the sound file's cues stay silent.
			ASSERT_TRUE(player->Frame(70000000));
			EXPECT_EQ(vpx.FrameIndex(), 3);
			EXPECT_EQ(Cued, std::vector<int>{});
			continue;
		}
		FFakeStream *stream = Streams.Stream;
		ASSERT_NE(stream, nullptr);
		EXPECT_EQ(stream->Rate, 44100);
		EXPECT_EQ(stream->Channels, 2);
		EXPECT_EQ(stream->BufferSize, 44100 / 25 * 4);
		uint8_t bytes[64] = {};
		EXPECT_TRUE(stream->Fill(bytes, 64, stream->UserData));
		EXPECT_EQ(bytes[63], 1);
		// The stream has played nothing yet: the second frame waits, whatever the caller says.
		ASSERT_TRUE(player->Frame(900000000));
		EXPECT_EQ(vpx.FrameIndex(), 1);
		// 200 ms of sound played: frames 1 to 5 are passed over and frame 6 shows.
		stream->Samples = 44100 / 5;
		ASSERT_TRUE(player->Frame(1));
		EXPECT_EQ(vpx.FrameIndex(), 7);
		EXPECT_EQ(Cued, std::vector<int>{});
		player->Stop();
		EXPECT_TRUE(stream->Paused);
	}
	std::filesystem::remove_all(home);
}

TEST_F(MovieStreamTest, AnMveMoviesSoundGoesThroughAStreamOfItsFormat)
{
	using namespace MveWriter;
	std::vector<FChunk> chunks = {{2, {Timer(16667, 2), VideoBuffers(2, 2), EndOfChunk()}},
	                              {0, {AudioBuffers(0, 1 | 2, 22050, 8192), EndOfChunk()}}};
	std::vector<int16_t> sound;
	for (int f = 0; f < 4; f++)
	{
		std::vector<uint8_t> pcm;
		for (int i = 0; i < 1470; i++)
		{
			const int16_t s = int16_t(f * 1000 + i * 3 - 2000);
			sound.push_back(s);
			Put16(pcm, uint16_t(s));
		}
		FChunk chunk;
		chunk.Ops.push_back(Audio(unsigned(f), 1, pcm, 1470));
		chunk.Ops.push_back(Map({0xEE, 0xEE}));
		chunk.Ops.push_back(Video({uint8_t(f), uint8_t(f), uint8_t(f), uint8_t(f)}, 16, 16));
		chunk.Ops.push_back(Show());
		chunk.Ops.push_back(EndOfChunk());
		chunks.push_back(chunk);
	}
	chunks.push_back({4, {EndOfStream()}});
	const std::vector<uint8_t> file = Build(chunks);
	MvePlayer player(true);
	ASSERT_TRUE(player.Open(Reader(file)));
	player.Start();
	ASSERT_TRUE(player.Frame(0));
	EXPECT_EQ(Streams.Created, 0);
	ASSERT_TRUE(player.Frame(1));
	FFakeStream *stream = Streams.Stream;
	ASSERT_NE(stream, nullptr);
	EXPECT_EQ(stream->Rate, 22050);
	EXPECT_EQ(stream->Channels, 2);
	EXPECT_EQ(stream->BufferSize, 22050 / 25 * 4);
	std::vector<int16_t> pulled(2000);
	ASSERT_TRUE(stream->Fill(pulled.data(), int(pulled.size() * 2), stream->UserData));
	for (size_t i = 0; i < pulled.size(); i++)
		ASSERT_EQ(pulled[i], sound[i]) << i;
}
