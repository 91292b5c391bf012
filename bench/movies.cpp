// The movie decoders against ffmpeg on the same file, one core each: a 640 x 480 Interplay MVE
// movie of mixed block opcodes written by the decoder tests' writer, decoded whole by the
// engine's decoder, and by `ffmpeg -threads 1 -f null -` in the same run. Frames per second are
// the counters to compare.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "common/2d/movies/mvedecoder.h"
#include "mvewriter.h"

namespace
{
	constexpr int Frames = 60;

	// Mixed opcodes: a first frame of drawn blocks, then blocks drawn from every opcode but 0x6.
	const std::vector<uint8_t> &Movie()
	{
		static std::vector<uint8_t> file;
		if (!file.empty()) return file;
		using namespace MveWriter;
		std::mt19937 rng(640);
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
			std::vector<uint8_t> map(size_t(width * height / 2)), data;
			for (int n = 0; n < width * height; n++)
			{
				// A chunk holds at most 64 KiB: the mix keeps a frame near 30 KiB, as movies of
				// this size are made, and a whole first frame near 20 KiB.
				static const int first[] = {0x7, 0xD, 0xE, 0xF};
				static const int later[] = {0x0, 0x0, 0x1, 0x1, 0x2, 0x3, 0x4, 0x4, 0x5, 0x5, 0x7,
				                            0x7, 0x8, 0x9, 0xA, 0xB, 0xC, 0xD, 0xE, 0xE, 0xF};
				int op = f == 0 ? first[rng() % 4] : later[rng() % (sizeof(later) / sizeof(later[0]))];
				if (f == 1 && (op == 0x1 || op == 0x2)) op = 0xF;
				std::vector<uint8_t> block;
				if (!RandomBlock(op, rng, n % width, n / width, width, height, block))
				{
					op = 0xE;
					block.assign(1, uint8_t(rng()));
				}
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
			while (decoder.AdvanceVideo(~uint64_t(0) / 2))
				frames++;
			if (decoder.ShownFrames() != Frames)
			{
				state.SkipWithError("the movie ended early");
				return;
			}
		}
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	}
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
				break;
			}
			frames += Frames;
		}
		std::filesystem::remove(path);
		state.counters["fps"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_FfmpegMveDecode640x480)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
