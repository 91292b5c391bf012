// The movie decoders against their peers on the same file, one core each: a 640 x 480 Interplay
// MVE movie of mixed block opcodes and 640 x 480 Smacker movies (SMK2 and SMK4) with stereo sound,
// written by the decoder tests' writers, decoded whole by the engine's decoders and by
// `ffmpeg -threads 1 -f null -`; a 1920 x 1080 VP9 IVF movie played by the IVF player (the
// conversion to BGRA included) against `vpxdec --noblit -t 1`, and that conversion alone.
// Frames per second are the counters to compare.
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "framework/drawing2d/movies/mvedecoder.h"
#include "framework/drawing2d/movies/smackerdecoder.h"
#include "framework/drawing2d/movies/vpxplayer.h"
#include "framework/textures/animtexture.h"
#include "framework/textures/texturemanager.h"
#include "ivfwriter.h"
#include "mvewriter.h"
#include "smkwriter.h"

namespace
{
	// Times the decoding of generated movies two ways: in this process through the decoder
	// classes, and in a child process by running a command on a temporary copy of the same bytes.
	// The movie builders keep their result in statics and are called before the timed loops, so
	// building a movie is not measured. Each in-process pass opens a new reader and decoder, so
	// opening is part of the figure. A command's frame count is not read from its output: it is
	// taken from constants such as this one, so they must match what the builders write.
	constexpr int Frames = 60;

	// Mixed opcodes: a first frame of drawn blocks, then blocks drawn from every opcode but 0x6.
	const std::vector<uint8_t> &Movie()
	{
		// Kept for the whole process, so both MVE benchmarks decode the same bytes. An empty
		// vector means not built yet, or rejected by the size check at the end.
		static std::vector<uint8_t> file;
		if (!file.empty()) return file;
		using namespace MveWriter;
		// The fixed seed gives the same movie in every run, which keeps figures from different
		// runs comparable.
		std::mt19937 rng(640);
		// Sizes are counted in blocks of 8 x 8 pixels: 80 x 60 blocks make 640 x 480.
		const int width = 80, height = 60;
		std::vector<FChunk> chunks = {{2, {Timer(16667, 2), VideoBuffers(width, height), EndOfChunk()}}};
		for (int f = 0; f < Frames; f++)
		{
			FChunk chunk;
			if (f == 0)
			{
				std::vector<uint8_t> palette(768);
				for (uint8_t &c : palette)
					c = uint8_t(rng() % 64);
				chunk.Ops.push_back(Palette(0, palette));
			}
			// The map holds a four-bit opcode per block, so 4,800 blocks take 2,400 bytes.
			std::vector<uint8_t> map(size_t(width * height / 2)), data;
			for (int n = 0; n < width * height; n++)
			{
				// A chunk holds at most 64 KiB: the mix keeps a frame near 30 KiB, as movies of
				// this size are made, and a whole first frame near 20 KiB.
				static const int first[] = {0x7, 0xD, 0xE, 0xF};
				// Repeated entries are weights: 0x0 stands twice among the 21, so it is drawn
				// about twice as often as 0x3.
				static const int later[] = {0x0, 0x0, 0x1, 0x1, 0x2, 0x3, 0x4, 0x4, 0x5, 0x5, 0x7,
				                            0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xE, 0xF};
				int op = f == 0 ? first[rng() % 4] : later[rng() % (sizeof(later) / sizeof(later[0]))];
				// Opcodes 0x1 and 0x2 copy from the frame two back, which does not exist yet at
				// the second frame.
				if (f == 1 && (op == 0x1 || op == 0x2)) op = 0xF;
				std::vector<uint8_t> block;
				// When no block of this opcode can be made at this position, a one-byte 0xE block
				// takes its place. Opcode and data must change together, or the map would no
				// longer match the data stream and the later blocks would be read from the wrong
				// offset.
				if (!RandomBlock(op, rng, n % width, n / width, width, height, block))
				{
					op = 0xE;
					block.assign(1, uint8_t(rng()));
				}
				// Even blocks take the low four bits and odd ones the high: 0x7 followed by 0xE
				// gives the byte 0xE7.
				map[size_t(n / 2)] |= uint8_t((n & 1) ? op << 4 : op);
				data.insert(data.end(), block.begin(), block.end());
			}
			chunk.Ops.push_back(Map(map));
			chunk.Ops.push_back(Video(data, unsigned(width * 8), unsigned(height * 8)));
			chunk.Ops.push_back(Show());
			chunk.Ops.push_back(EndOfChunk());
			chunks.push_back(chunk);
		}
		chunks.push_back({4, {EndOfStream()}});
		file = Build(chunks);
		// Each operation costs four bytes besides its payload. A chunk above 65,535 bytes empties
		// the whole file, which the decoder benchmark then reports as a movie that does not open.
		for (const FChunk &chunk : chunks)
		{
			size_t bytes = 0;
			for (const FOp &op : chunk.Ops)
				bytes += 4 + op.Payload.size();
			if (bytes > 65535) file.clear();
		}
		return file;
	}

	void BM_MveDecode640x480(benchmark::State &state)
	{
		const std::vector<uint8_t> &file = Movie();
		int frames = 0;
		for (auto _ : state)
		{
			FileReader reader;
			reader.OpenMemory(file.data(), int64_t(file.size()));
			InterplayDecoder decoder(false);
			if (file.empty() || !decoder.Open(std::move(reader)))
			{
				state.SkipWithError("the movie does not open");
				return;
			}
			// The argument is 2^63 - 1, a time so late that no frame has to wait for its turn; the
			// loop runs until the decoder has nothing more to show.
			while (decoder.AdvanceVideo(~uint64_t(0) / 2))
				frames++;
			// The decoder is new in each pass, so its own count is compared with one movie's
			// frames, while `frames` adds up over the passes.
			if (decoder.ShownFrames() != Frames)
			{
				state.SkipWithError("the movie ended early");
				return;
			}
		}
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	}
	// Wall time is needed for the comparison: the ffmpeg twin works in a child process, whose
	// processor time the library does not count by default. The rate counters follow the same
	// clock.
	BENCHMARK(BM_MveDecode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

	void BM_FfmpegMveDecode640x480(benchmark::State &state)
	{
		if (system("ffmpeg -version >/dev/null 2>&1") != 0)
		{
			state.SkipWithError("ffmpeg is not installed");
			return;
		}
		const std::vector<uint8_t> &file = Movie();
		const std::filesystem::path path = std::filesystem::temp_directory_path() /
		                                   ("tarvex_bench_movie_" + std::to_string(getpid()) + ".mve");
		// The stream is a temporary, closed and flushed at the end of this statement, so the
		// command finds a complete file.
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
		const std::string cmd =
		    "ffmpeg -v error -threads 1 -i '" + path.string() + "' -f null - >/dev/null 2>&1";
		int frames = 0;
		for (auto _ : state)
		{
			if (system(cmd.c_str()) != 0)
			{
				state.SkipWithError("ffmpeg failed");
				// Leaves the loop instead of returning, so that the temporary file is still
				// removed below.
				break;
			}
			frames += Frames;
		}
		std::filesystem::remove(path);
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_FfmpegMveDecode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();

	// Processor seconds of the children that have ended.
	double ChildSeconds()
	{
		// Only children that have been waited for are counted; system() waits, so a command's time
		// is included once the call returns.
		rusage usage;
		getrusage(RUSAGE_CHILDREN, &usage);
		return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
		       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
	}

	// Runs a command over the file `frames` times a pass; frames per second of wall time, and of
	// the command's processor time (cpu_fps), which a loaded machine disturbs less.
	void RunPeer(benchmark::State &state, const std::vector<uint8_t> &file, const char *extension,
	             const std::string &before, const std::string &after, int frames)
	{
		const std::filesystem::path path = std::filesystem::temp_directory_path() /
		                                   ("tarvex_bench_movie_" + std::to_string(getpid()) + extension);
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(file.data()), long(file.size()));
		const std::string cmd = before + "'" + path.string() + "'" + after + " >/dev/null 2>&1";
		int shown = 0;
		// The children's total runs from the start of the process. Taking the difference leaves
		// out earlier commands, such as the check that ffmpeg is installed.
		const double started = ChildSeconds();
		for (auto _ : state)
		{
			if (system(cmd.c_str()) != 0)
			{
				state.SkipWithError(("failed: " + cmd).c_str());
				break;
			}
			shown += frames;
		}
		const double cpu = ChildSeconds() - started;
		std::filesystem::remove(path);
		state.counters["fps"] = benchmark::Counter(shown, benchmark::Counter::kIsRate);
		// For example, 10 passes of 30 frames in 2.5 processor seconds give 120. Zero stands in
		// when no processor time was measured.
		state.counters["cpu_fps"] = cpu > 0 ? shown / cpu : 0;
	}

	// The process's own processor seconds.
	double OwnSeconds()
	{
		// clock() adds up the time of all the process's threads, so work a decoder gives to
		// another thread counts too.
		return double(std::clock()) / CLOCKS_PER_SEC;
	}

	constexpr int SmkFrames = 30;

	// 640 x 480 at 15 frames a second, 44.1 kHz 16-bit stereo: blocks of every kind in runs, a
	// palette change every fifth frame.
	const std::vector<uint8_t> &SmkMovie(bool smk4)
	{
		// One cached file per variant, SMK2 at index 0 and SMK4 at index 1.
		static std::vector<uint8_t> files[2];
		std::vector<uint8_t> &file = files[smk4 ? 1 : 0];
		if (!file.empty()) return file;
		using namespace SmkWriter;
		std::mt19937 rng(smk4 ? 4 : 2);
		FMovie movie;
		movie.Smk4 = smk4;
		movie.Width = 640;
		movie.Height = 480;
		// A negative rate counts in hundredths of a millisecond: 6,667 of them are 66.67 ms, or 15
		// frames a second.
		movie.Rate = -6667;
		movie.RateWords[0] = RateWord(44100, true, true);
		for (int f = 0; f < SmkFrames; f++)
		{
			FFrame frame;
			if (f % 5 == 0)
			{
				std::vector<FPaletteStep> steps;
				for (int i = 0; i < 256; i++)
					steps.push_back({FPaletteStep::Set, 1, 0, uint8_t(rng() % 64), uint8_t(rng() % 64),
					                 uint8_t(rng() % 64)});
				frame.Palette = PaletteRecord(steps);
			}
			std::vector<int> samples;
			// 44,100 / 15 = 2,940 samples per channel and frame, the two channels interleaved. The
			// phase goes on from frame to frame, and the peak of 20,063 fits 16 bits.
			for (int i = 0; i < 2940; i++)
				for (int ch = 0; ch < 2; ch++)
					samples.push_back(int(std::sin((f * 2940 + i) * (0.03 + 0.01 * ch)) * 20000) +
					                  int(rng() % 64));
			frame.Audio[0] = AudioPacket(samples, true, true);
			// Blocks are 4 x 4 pixels, so 640 x 480 has 160 x 120 of them.
			int left = 160 * 120;
			while (left > 0)
			{
				// The first frame uses only kinds 0 and 1, which bring their own pixels; kind 2
				// keeps what the frame before left.
				const int kind = f == 0 ? int(rng() % 2) : int(rng() % 4);
				const int index = int(rng() % 8);
				// The last run may reach past the picture: with index 7 and 3 blocks left, the
				// type word still says 8, but data is written for 3 only.
				const int n = std::min(index + 1, left);
				// Kind sits in bits 0 and 1, the run index from bit 2, and the colour of a solid
				// run from bit 8: kind 3, index 5, colour 9 gives 0x917.
				frame.Video.push_back(
				    {TYPE, uint32_t(kind | (index << 2) | (kind == 3 ? (rng() % 16) << 8 : 0))});
				int mode = 0;
				if (kind == 1 && smk4)
				{
					// SMK4 puts a mode after the type of a full run: one bit for mode 1, two bits
					// for the others. The mode sets how many colour words each block needs below:
					// 8, 2 or 4 for modes 0, 1 and 2. SMK2 stays at 8.
					mode = int(rng() % 3);
					frame.Video.push_back({RAW, mode == 1 ? 1u : mode == 2 ? 2u : 0u, mode == 1 ? 1 : 2});
				}
				for (int b = 0; b < n; b++)
				{
					if (kind == 0)
					{
						// The two colours share a word and differ by one: 5 gives 0x0605. The map
						// that follows has one bit for each of the 16 pixels.
						frame.Video.push_back({MCLR, uint32_t(rng() % 64) * 0x0101 + 0x0100});
						frame.Video.push_back({MMAP, uint32_t(rng() & 0xFFFF)});
					}
					else if (kind == 1)
						for (int c = 0; c < (mode == 0 ? 8 : mode == 1 ? 2 : 4); c++)
							frame.Video.push_back(
							    {FULL, uint32_t(rng() % 256) * 0x0101 ^ uint32_t(rng() % 4)});
				}
				left -= n;
			}
			movie.Frames.push_back(std::move(frame));
		}
		file = movie.Build();
		return file;
	}

	void BM_SmkDecode640x480(benchmark::State &state)
	{
		const std::vector<uint8_t> &file = SmkMovie(state.range(0) != 0);
		int frames = 0;
		std::vector<uint8_t> samples;
		const double before = OwnSeconds();
		for (auto _ : state)
		{
			FileReader reader;
			reader.OpenMemory(file.data(), int64_t(file.size()));
			SmackerDecoder decoder;
			if (!decoder.Open(std::move(reader)))
			{
				state.SkipWithError("the movie does not open");
				return;
			}
			uint32_t rate, size;
			uint8_t channels;
			// TakeAudio is given no length, so the buffer must first be grown to the size the
			// track reports.
			decoder.TrackInfo(0, rate, channels, size);
			samples.resize(size);
			for (int f = 0; f < SmkFrames; f++)
			{
				decoder.AdvanceFrame();
				decoder.TakeAudio(0, samples.data());
			}
			benchmark::DoNotOptimize(decoder.Pixels()[0]);
			frames += SmkFrames;
		}
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
		// The lower bound avoids a division by zero when the clock has not ticked.
		state.counters["cpu_fps"] = frames / std::max(OwnSeconds() - before, 1e-9);
	}
	BENCHMARK(BM_SmkDecode640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

	void BM_FfmpegSmkDecode640x480(benchmark::State &state)
	{
		if (system("ffmpeg -version >/dev/null 2>&1") != 0)
		{
			state.SkipWithError("ffmpeg is not installed");
			return;
		}
		// The path goes in quotes between the two pieces, so the spaces at their ends matter.
		RunPeer(state, SmkMovie(state.range(0) != 0), ".smk", "ffmpeg -v error -threads 1 -i ", " -f null -",
		        SmkFrames);
	}
	BENCHMARK(BM_FfmpegSmkDecode640x480)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

	constexpr int VpxFrames = 30;

	const std::vector<uint8_t> &Vp9Movie()
	{
		static const std::vector<uint8_t> file =
		    IvfWriter::Write(true, 1920, 1080, VpxFrames, 30, 1, IvfWriter::Paint);
		return file;
	}

	void BM_VpxPlay1920x1080(benchmark::State &state)
	{
		TexMan.InitBuiltinTextures();
		const std::vector<uint8_t> &file = Vp9Movie();
		int frames = 0;
		const double before = OwnSeconds();
		for (auto _ : state)
		{
			FileReader reader;
			reader.OpenMemory(file.data(), int64_t(file.size()));
			VpxPlayer player(std::move(reader), {}, 1, 0);
			FString error;
			if (!player.Open(error))
			{
				state.SkipWithError(error.GetText());
				return;
			}
			player.Start();
			// The clock is stepped by exactly one frame's duration per call, so playback runs
			// without waiting; the index check below confirms that all 30 frames were played.
			for (int f = 0; f < VpxFrames; f++)
				player.Frame(uint64_t(f) * player.FrameDuration());
			if (player.FrameIndex() != VpxFrames)
			{
				state.SkipWithError("the movie ended early");
				return;
			}
			frames += VpxFrames;
		}
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
		state.counters["cpu_fps"] = frames / std::max(OwnSeconds() - before, 1e-9);
	}
	BENCHMARK(BM_VpxPlay1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

	void BM_VpxdecNoblit1920x1080(benchmark::State &state)
	{
		if (system("command -v vpxdec >/dev/null 2>&1") != 0)
		{
			state.SkipWithError("vpxdec is not installed");
			return;
		}
		RunPeer(state, Vp9Movie(), ".ivf", "vpxdec --noblit -t 1 ", "", VpxFrames);
	}
	BENCHMARK(BM_VpxdecNoblit1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();

	// The planar-to-BGRA conversion of one 1920 x 1080 4:2:0 frame.
	void BM_VpxConvert1920x1080(benchmark::State &state)
	{
		// In 4:2:0 each chroma plane has half the width and half the height, a quarter of the luma
		// samples.
		std::vector<uint8_t> y(1920 * 1080), u(960 * 540), v(960 * 540);
		std::mt19937 rng(1080);
		for (uint8_t &b : y)
			b = uint8_t(rng());
		for (size_t i = 0; i < u.size(); i++)
			u[i] = uint8_t(rng()), v[i] = uint8_t(rng());
		AnimTexture texture;
		texture.SetFrameSize(AnimTexture::VPX, 1920, 1080);
		AnimTexture::FPlanarImage image;
		image.Format = 258;
		// The image only points into the three vectors, which must stay alive and unresized while
		// the loop runs.
		image.Planes[0] = y.data(), image.Planes[1] = u.data(), image.Planes[2] = v.data();
		image.Strides[0] = 1920, image.Strides[1] = image.Strides[2] = 960;
		for (auto _ : state)
		{
			texture.SetFrame(nullptr, &image);
			benchmark::DoNotOptimize(texture.Image[0]);
		}
	}
	BENCHMARK(BM_VpxConvert1920x1080)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
