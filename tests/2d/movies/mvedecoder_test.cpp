// The Interplay MVE decoder on movies the tests write: frames of every video opcode with
// palettes and audio decoded as ffmpeg decodes them, and the rules the decoder keeps on its own:
// the signature, the map's nibble order, opcode 0x1's picture of two frames back, palette and map
// steps without a shown frame, a silent movie, the palette's range check, the end of the audio
// and one frame a call; and a whole movie with its audio pulled on a second thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <algorithm>
#include <string>
#include <thread>
#include <vector>

#include "framework/drawing2d/movies/mvedecoder.h"
#include "framework/utility/printf.h"
#include "mvewriter.h"
#include "commandrun.h"
#include "skipunlessci.h"
#include "testhome.h"

namespace
{
	using namespace MveWriter;

	std::string Printed;
	int Capture(int, const char *text)
	{
		Printed += text;
		return 0;
	}

	FileReader Reader(const std::vector<uint8_t> &file)
	{
		FileReader reader;
		FileData data(file.data(), file.size());
		reader.OpenMemoryArray(std::move(data));
		return reader;
	}

	using testsupport::CommandOutputBytes;

	bool HaveFfmpeg()
	{
		return system("ffmpeg -version >/dev/null 2>&1") == 0;
	}

	// A movie of width x height blocks: its opening chunks, then one chunk a frame.
	struct FMovie
	{
		int Width = 8, Height = 6;
		std::vector<FChunk> Chunks;
		FMovie(int audioVersion = -1, unsigned audioFlags = 0, unsigned rate = 22050)
		{
			Chunks.push_back(
			    {2, {Timer(16667, 2), VideoBuffers(unsigned(Width), unsigned(Height)), EndOfChunk()}});
			if (audioVersion >= 0)
				Chunks.push_back({0, {AudioBuffers(audioVersion, audioFlags, rate, 32768), EndOfChunk()}});
		}
		std::vector<uint8_t> Build() const
		{
			std::vector<FChunk> all = Chunks;
			all.push_back({4, {EndOfStream()}});
			return MveWriter::Build(all);
		}
	};

	// A map of one opcode for every block.
	std::vector<uint8_t> UniformMap(int blocks, int op)
	{
		return std::vector<uint8_t>(size_t((blocks + 1) / 2), uint8_t(op | (op << 4)));
	}

} // namespace

TEST(MveDecoder, WrittenMoviesDecodeFrameForFrameAndSampleForSampleAsFfmpegDecodesThem)
{
	TARVEX_REQUIRE(HaveFfmpeg(), "ffmpeg is not installed");
	std::mt19937 rng(114);
	// Stereo compressed 16-bit audio, and frames whose blocks take every opcode.
	FMovie movie(1, 1 | 2 | 4);
	const int blocks = movie.Width * movie.Height;
	for (int f = 0; f < 8; f++)
	{
		FChunk chunk;
		if (f == 0)
		{
			std::vector<uint8_t> palette(768);
			for (uint8_t &c : palette)
				c = uint8_t(rng() % 64);
			chunk.Ops.push_back(Palette(0, palette));
		}
		else if (f == 4)
		{
			std::vector<uint8_t> part(30);
			for (uint8_t &c : part)
				c = uint8_t(rng() % 64);
			chunk.Ops.push_back(Palette(10, part));
		}
		std::vector<uint8_t> audio;
		for (int c = 0; c < 2; c++)
			Put16(audio, rng() & 0xFFFF);
		const int deltas = 200 + int(rng() % 50) * 2;
		for (int i = 0; i < deltas; i++)
			audio.push_back(uint8_t(rng()));
		chunk.Ops.push_back(Audio(unsigned(f), 1, audio, unsigned(2 + deltas)));
		std::vector<uint8_t> map(size_t(blocks / 2)), data;
		for (int n = 0; n < blocks; n++)
		{
			// The first frame is whole; the second has no frame two back for opcodes 0x1 and 0x2
			// (whose forward motion reads the blocks of two frames back), which ffmpeg refuses.
			// Opcode 0x6 leaves what ffmpeg's fresh frame holds, so it is checked apart.
			int op = f == 0 ? 0xB : int(rng() % 16);
			if ((f == 1 && (op == 0x1 || op == 0x2)) || op == 0x6) op = 0xF;
			std::vector<uint8_t> block;
			if (!RandomBlock(op, rng, n % movie.Width, n / movie.Width, movie.Width, movie.Height, block))
			{
				op = 0xE;
				block.clear();
				RandomBlock(op, rng, 0, 0, movie.Width, movie.Height, block);
			}
			map[size_t(n / 2)] |= uint8_t((n & 1) ? op << 4 : op);
			data.insert(data.end(), block.begin(), block.end());
		}
		chunk.Ops.push_back(Map(map));
		chunk.Ops.push_back(Video(data, unsigned(movie.Width * 8), unsigned(movie.Height * 8)));
		chunk.Ops.push_back(Show());
		chunk.Ops.push_back(EndOfChunk());
		movie.Chunks.push_back(chunk);
	}
	const std::vector<uint8_t> file = movie.Build();
	const std::filesystem::path home = testsupport::MakeHome("tarvex_mve_");
	const std::filesystem::path path = home / "movie.mve";
	std::ofstream(path, std::ios::binary)
	    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
	const std::vector<uint8_t> frames =
	    CommandOutputBytes("ffmpeg -v error -i '" + path.string() + "' -an -f rawvideo -pix_fmt pal8 -");
	const std::vector<uint8_t> samples =
	    CommandOutputBytes("ffmpeg -v error -i '" + path.string() + "' -vn -f s16le -");
	std::filesystem::remove_all(home);

	InterplayDecoder decoder(true);
	ASSERT_TRUE(decoder.Open(Reader(file)));
	const size_t size = size_t(movie.Width * 8 * movie.Height * 8);
	const size_t stride = size + 1024;
	ASSERT_EQ(frames.size(), 8 * stride);
	for (int f = 0; f < 8; f++)
	{
		ASSERT_TRUE(decoder.AdvanceVideo(uint64_t(f) * 33334000)) << f;
		const std::vector<uint8_t> mine(decoder.LastFrame(), decoder.LastFrame() + size);
		const std::vector<uint8_t> theirs(frames.begin() + long(f * stride),
		                                  frames.begin() + long(f * stride + size));
		EXPECT_EQ(mine, theirs) << "frame " << f;
		const uint8_t *pal = frames.data() + f * stride + size;
		int wrong = 0;
		for (int i = 0; i < 256; i++)
			wrong += pal[4 * i + 2] != decoder.Palette()[3 * i] ||
			         pal[4 * i + 1] != decoder.Palette()[3 * i + 1] ||
			         pal[4 * i] != decoder.Palette()[3 * i + 2];
		EXPECT_EQ(wrong, 0) << "frame " << f;
	}
	EXPECT_FALSE(decoder.AdvanceVideo(uint64_t(9) * 33334000));

	// The audio, pulled after the video has read every chunk: the packets wait in their queue.
	std::vector<uint8_t> pulled;
	uint8_t buffer[1000];
	while (decoder.PullAudio(buffer, sizeof(buffer)))
		pulled.insert(pulled.end(), buffer, buffer + sizeof(buffer));
	ASSERT_GE(pulled.size(), samples.size());
	EXPECT_TRUE(std::vector<uint8_t>(pulled.begin(), pulled.begin() + long(samples.size())) == samples);
	// The last pull padded with zeros.
	EXPECT_LT(pulled.size() - samples.size(), sizeof(buffer));
}

namespace
{
	// A silent movie of frames made of one uniform opcode each, every frame in its own chunk.
	struct FBlockMovie : FMovie
	{
		FBlockMovie(int audioVersion = -1, unsigned audioFlags = 0, unsigned rate = 22050)
		    : FMovie(audioVersion, audioFlags, rate)
		{
		}
		int Blocks() const { return Width * Height; }
		void Frame(const std::vector<uint8_t> &map, const std::vector<uint8_t> &data, bool show = true,
		           const std::vector<FOp> &more = {})
		{
			FChunk chunk;
			chunk.Ops = more;
			if (!map.empty()) chunk.Ops.push_back(Map(map));
			if (!data.empty() || !map.empty())
				chunk.Ops.push_back(Video(data, unsigned(Width * 8), unsigned(Height * 8)));
			if (show) chunk.Ops.push_back(Show());
			chunk.Ops.push_back(EndOfChunk());
			Chunks.push_back(chunk);
		}
		// A frame of one colour: opcode 0xE in every block.
		void Fill(uint8_t colour, const std::vector<FOp> &more = {})
		{
			Frame(UniformMap(Blocks(), 0xE), std::vector<uint8_t>(size_t(Blocks()), colour), true, more);
		}
	};

	std::vector<uint8_t> Shown(InterplayDecoder &decoder)
	{
		const size_t size = size_t(decoder.Width() * decoder.Height());
		return decoder.LastFrame() != nullptr
		           ? std::vector<uint8_t>(decoder.LastFrame(), decoder.LastFrame() + size)
		           : std::vector<uint8_t>();
	}

	class MveRules : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Printed.clear();
			Old = SetPrintStringHook(Capture);
		}
		void TearDown() override { SetPrintStringHook(Old); }
		PrintStringFunc Old = nullptr;
	};
} // namespace

TEST_F(MveRules, AWrongSignatureFailsWithTheRedMessage)
{
	std::vector<uint8_t> file = FBlockMovie().Build();
	file[5] = 'X';
	InterplayDecoder decoder(false);
	EXPECT_FALSE(decoder.Open(Reader(file)));
	EXPECT_EQ(Printed, "\x1cGInterplayDecoder: Unknown MVE signature\n ");
}

TEST_F(MveRules, TheMapsLowNibbleIsTheFirstBlocksAndOpcode1KeepsTheFrameTwoBack)
{
	FBlockMovie movie;
	movie.Fill(10);
	movie.Fill(20);
	// Block 0 from the low nibble (0xE, colour 30), block 1 from the high one (0x1: the frame two
	// back, colour 10); the other blocks keep that frame too.
	std::vector<uint8_t> map = UniformMap(movie.Blocks(), 0x1);
	map[0] = 0x1E;
	movie.Frame(map, {30});
	InterplayDecoder decoder(false);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	for (int f = 0; f < 3; f++)
		ASSERT_TRUE(decoder.AdvanceVideo(uint64_t(f) * 1000000000));
	const std::vector<uint8_t> frame = Shown(decoder);
	EXPECT_EQ(frame[0], 30);
	EXPECT_EQ(frame[8], 10);
	EXPECT_EQ(frame[size_t(decoder.Width() * 8 + 16)], 10);
	// Opcode 0x6 leaves the block as the buffer holds it, as 0x1 does.
	FBlockMovie six;
	six.Fill(10);
	six.Fill(20);
	six.Frame(UniformMap(six.Blocks(), 0x6), {});
	InterplayDecoder other(false);
	ASSERT_TRUE(other.Open(Reader(six.Build())));
	for (int f = 0; f < 3; f++)
		ASSERT_TRUE(other.AdvanceVideo(uint64_t(f) * 1000000000));
	EXPECT_EQ(Shown(other), std::vector<uint8_t>(size_t(other.Width() * other.Height()), 10));
}

TEST_F(MveRules, APaletteOrMapWithoutAShownFrameTakesEffectWithTheNextFrame)
{
	FBlockMovie movie;
	movie.Fill(1, {Palette(0, std::vector<uint8_t>(768, 0))});
	// A chunk with a palette and a map but no show opcode, then a frame with video only.
	FChunk quiet;
	quiet.Ops = {Palette(1, {63, 0, 32}), Map(UniformMap(movie.Blocks(), 0xE)), EndOfChunk()};
	movie.Chunks.push_back(quiet);
	FChunk video;
	video.Ops = {Video(std::vector<uint8_t>(size_t(movie.Blocks()), 1), unsigned(movie.Width * 8),
	                   unsigned(movie.Height * 8)),
	             Show(), EndOfChunk()};
	movie.Chunks.push_back(video);
	InterplayDecoder decoder(false);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	ASSERT_TRUE(decoder.AdvanceVideo(0));
	EXPECT_EQ(decoder.Palette()[3], 0);
	ASSERT_TRUE(decoder.AdvanceVideo(1000000000));
	EXPECT_EQ(decoder.ShownFrames(), 2);
	// 6-bit 63 is 255, 32 is 130.
	EXPECT_EQ(decoder.Palette()[3], 255);
	EXPECT_EQ(decoder.Palette()[5], 130);
	EXPECT_EQ(Shown(decoder)[0], 1);
}

TEST_F(MveRules, APaletteRunningPastIndex255EndsTheMovieWithItsRange)
{
	FBlockMovie movie;
	movie.Fill(1, {Palette(255, {1, 2, 3, 4, 5, 6})});
	InterplayDecoder decoder(false);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	EXPECT_FALSE(decoder.AdvanceVideo(0));
	EXPECT_NE(Printed.find("set_palette indices out of range (255 -> 256)\n"), std::string::npos) << Printed;
}

TEST_F(MveRules, AVideoChunkSecondOrARateOfZeroPlaysSilent)
{
	FBlockMovie video;
	video.Fill(1);
	InterplayDecoder first(true);
	ASSERT_TRUE(first.Open(Reader(video.Build())));
	EXPECT_FALSE(first.AudioEnabled());
	FBlockMovie zero;
	zero.Chunks.push_back({0, {AudioBuffers(0, 2, 0, 4096), EndOfChunk()}});
	zero.Fill(1);
	InterplayDecoder second(true);
	ASSERT_TRUE(second.Open(Reader(zero.Build())));
	EXPECT_FALSE(second.AudioEnabled());
	FBlockMovie sound(0, 2, 11025);
	sound.Fill(1);
	InterplayDecoder third(true);
	ASSERT_TRUE(third.Open(Reader(sound.Build())));
	EXPECT_TRUE(third.AudioEnabled());
	EXPECT_EQ(third.SampleRate(), 11025);
}

TEST_F(MveRules, PullingAfterTheEndPadsAPartlyFilledRequestOrAnswersFalse)
{
	// 8-bit mono: four samples, then the end.
	FBlockMovie movie(0, 0, 11025);
	FChunk chunk;
	chunk.Ops = {Audio(0, 1, {128, 129, 127, 255}, 4), EndOfChunk()};
	movie.Chunks.push_back(chunk);
	InterplayDecoder decoder(true);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	int16_t samples[6];
	ASSERT_TRUE(decoder.PullAudio(samples, sizeof(samples)));
	EXPECT_EQ((std::vector<int16_t>(samples, samples + 6)),
	          (std::vector<int16_t>{0, 256, -256, 32512, 0, 0}));
	EXPECT_FALSE(decoder.PullAudio(samples, sizeof(samples)));
}

TEST_F(MveRules, AdvanceVideoShowsOneFrameACallHoweverFarTheClockRuns)
{
	FBlockMovie movie;
	for (uint8_t c = 1; c <= 4; c++)
		movie.Fill(c);
	InterplayDecoder decoder(false);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	// The timer gives 16667 x 2 x 1000 ns a frame; a clock an hour on still shows one at a time.
	const uint64_t late = 3600ull * 1000000000;
	for (uint8_t c = 1; c <= 4; c++)
	{
		ASSERT_TRUE(decoder.AdvanceVideo(late));
		EXPECT_EQ(Shown(decoder)[0], c);
	}
	EXPECT_FALSE(decoder.AdvanceVideo(late));
	// A clock before the next frame's time shows nothing new.
	InterplayDecoder early(false);
	ASSERT_TRUE(early.Open(Reader(movie.Build())));
	ASSERT_TRUE(early.AdvanceVideo(0));
	ASSERT_TRUE(early.AdvanceVideo(1000));
	EXPECT_EQ(early.ShownFrames(), 1);
}

TEST_F(MveRules, ShortPayloadsMotionOutsideTheFrameAndHugeBuffersAreRefusedSafely)
{
	// Both buffers hold colour 7 first, so that a block left as it is shows 7.
	FBlockMovie movie;
	movie.Fill(7);
	movie.Fill(7);
	// Opcode 0xB wants 64 bytes: with 10 the block stays; opcode 0x5 pointing far left stays.
	std::vector<uint8_t> map = UniformMap(movie.Blocks(), 0x6);
	map[0] = 0x5B;
	movie.Frame(map, std::vector<uint8_t>(10, 99));
	std::vector<uint8_t> motion = UniformMap(movie.Blocks(), 0x6);
	motion[0] = 0x05;
	movie.Frame(motion, {uint8_t(-100), 0});
	InterplayDecoder decoder(false);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	for (int f = 0; f < 4; f++)
		ASSERT_TRUE(decoder.AdvanceVideo(uint64_t(f) * 1000000000));
	EXPECT_EQ(Shown(decoder), std::vector<uint8_t>(size_t(decoder.Width() * decoder.Height()), 7));
	// A video buffer of 20000 blocks a side ends the movie at its opening.
	std::vector<FChunk> huge = {{2, {VideoBuffers(20000, 20000), EndOfChunk()}}};
	InterplayDecoder big(false);
	EXPECT_FALSE(big.Open(Reader(MveWriter::Build(huge))));
}

TEST_F(MveRules, AWholeMoviePlaysWithItsAudioPulledOnASecondThread)
{
	// 16-bit stereo plain audio: every packet's samples count up, so the order shows.
	FBlockMovie movie(0, 1 | 2, 22050);
	std::vector<int16_t> expected;
	for (int f = 0; f < 60; f++)
	{
		std::vector<uint8_t> audio;
		for (int i = 0; i < 400; i++)
		{
			const int16_t v = int16_t(expected.size());
			expected.push_back(v);
			Put16(audio, uint16_t(v));
		}
		movie.Fill(uint8_t(f), {Audio(unsigned(f), 1, audio, 400)});
	}
	InterplayDecoder decoder(true);
	ASSERT_TRUE(decoder.Open(Reader(movie.Build())));
	std::vector<int16_t> pulled;
	std::thread stream(
	    [&]
	    {
		    int16_t buffer[333];
		    while (decoder.PullAudio(buffer, sizeof(buffer)))
			    pulled.insert(pulled.end(), buffer, buffer + 333);
	    });
	int frames = 0;
	for (uint64_t clock = 0; decoder.AdvanceVideo(clock); clock += 40000000)
		frames++;
	stream.join();
	EXPECT_EQ(frames, 60);
	ASSERT_GE(pulled.size(), expected.size());
	EXPECT_TRUE(std::equal(expected.begin(), expected.end(), pulled.begin()));
}
