// The hq scalers over all of freedoom2's sprites, SSE2 against the plain form at each factor, and
// the builds of their colour tables.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/upscalers/hqnx.h"
#include "framework/upscalers/hqnxsse.h"

namespace
{
	// Pixels holds Width * Height colours row by row, as 0xAARRGGBB; Packed holds the same pixels
	// in the same order after HqnxSsePack, so both forms scale the same pictures.
	struct FSprite
	{
		int Width, Height;
		std::vector<uint32_t> Pixels, Packed;
	};

	uint32_t Le32(const uint8_t *p)
	{
		// The top byte is widened first, because a value of 128 or more shifted by 24 would not
		// fit a signed int. Bytes 01 02 00 00 give 513.
		return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
	}

	// The sprites between S_START and S_END as colours, transparent where no post draws.
	const std::vector<FSprite> &Sprites()
	{
		// Loaded once, on the first call, and shared by all later runs. The list stays empty when
		// the file can't be read or has no palette, which the benchmark checks for.
		static const std::vector<FSprite> sprites = []
		{
			std::vector<FSprite> out;
			std::ifstream f((std::filesystem::path(TARVEX_BENCH_DATA_DIR) / "freedoom2.wad").string(),
			                std::ios::binary);
			const std::vector<uint8_t> wad((std::istreambuf_iterator<char>(f)),
			                               std::istreambuf_iterator<char>());
			if (wad.size() < 12) return out;
			const uint32_t count = Le32(&wad[4]), dir = Le32(&wad[8]);
			const uint8_t *palette = nullptr;
			bool inSprites = false;
			// The palette is found in a pass of its own, so it may stand anywhere in the
			// directory; the last PLAYPAL wins. Names fill up to 8 bytes without a terminator,
			// hence strnlen.
			for (uint32_t i = 0; i < count; i++)
			{
				const uint8_t *e = &wad[dir + 16 * i];
				const std::string name(reinterpret_cast<const char *>(e + 8),
				                       strnlen(reinterpret_cast<const char *>(e + 8), 8));
				if (name == "PLAYPAL") palette = &wad[Le32(e)];
			}
			for (uint32_t i = 0; i < count && palette != nullptr; i++)
			{
				const uint8_t *e = &wad[dir + 16 * i];
				const std::string name(reinterpret_cast<const char *>(e + 8),
				                       strnlen(reinterpret_cast<const char *>(e + 8), 8));
				const uint32_t pos = Le32(e), size = Le32(e + 4);
				if (name == "S_START")
					inSprites = true;
				else if (name == "S_END")
					inSprites = false;
				else if (inSprites && size > 8)
				{
					const uint8_t *p = &wad[pos];
					const int w = p[0] | p[1] << 8, h = p[2] | p[3] << 8;
					FSprite s{w, h, std::vector<uint32_t>(size_t(w) * h, 0), {}};
					for (int x = 0; x < w; x++)
					{
						// Column offsets start at byte 8 and count from the start of the lump.
						size_t at = Le32(p + 8 + 4 * x);
						int top = -1;
						while (at + 1 < size && p[at] != 255)
						{
							const int delta = p[at], length = p[at + 1];
							// A delta not above the previous top is added to it, so posts can
							// start below row 254: after a top of 200, a delta of 100 gives 300.
							top = delta > top ? delta : top + delta;
							for (int j = 0; j < length && top + j < h && at + 3 + j < size; j++)
							{
								const uint8_t *c = palette + 3 * p[at + 3 + j];
								s.Pixels[size_t(top + j) * w + x] =
								    0xFF000000u | c[0] << 16 | c[1] << 8 | c[2];
							}
							// Skips the two header bytes, the pixels and the unused byte on either
							// side of them.
							at += size_t(length) + 4;
						}
					}
					for (uint32_t c : s.Pixels)
						s.Packed.push_back(HqnxSsePack(c));
					out.push_back(std::move(s));
				}
			}
			return out;
		}();
		return sprites;
	}
} // namespace

// Arguments: the factor and the form (1 SSE2, 0 plain). The SSE2 run scales the packed pictures,
// as HqnxSseScale hands them over.
static void BM_HqScaleFreedoomSprites(benchmark::State &state)
{
	const int n = int(state.range(0));
	const bool sse = state.range(1) != 0;
	const std::vector<FSprite> &sprites = Sprites();
	if (sprites.empty())
	{
		state.SkipWithError("freedoom2.wad is required");
		return;
	}
	// Shared by all runs, so the tables are built once and outside the timed loop.
	static bool built = false;
	if (!built)
	{
		HqnxSseInitTables();
		HqnxInitYUVTable();
		built = true;
	}
	size_t largest = 0, pixels = 0;
	for (const FSprite &s : sprites)
		largest = std::max(largest, s.Pixels.size()), pixels += s.Pixels.size();
	// One buffer, sized for the largest sprite, serves them all; each source pixel becomes n * n.
	std::vector<uint32_t> out(largest * n * n);
	using FSse = void (*)(const uint32_t *, uint32_t *, int, int, int);
	using FPlain = void (*)(const uint32_t *, uint32_t *, int, int);
	const FSse sseScale = n == 2 ? Hq2xScaleSse : n == 3 ? Hq3xScaleSse : Hq4xScaleSse;
	const FPlain plainScale = n == 2 ? Hq2xScale : n == 3 ? Hq3xScale : Hq4xScale;
	for (auto _ : state)
	{
		for (const FSprite &s : sprites)
		{
			if (sse)
				sseScale(s.Packed.data(), out.data(), s.Width, s.Height, n * 4 * s.Width);
			else
				plainScale(s.Pixels.data(), out.data(), s.Width, s.Height);
		}
		benchmark::DoNotOptimize(out.data());
	}
	state.counters["sprites"] = double(sprites.size());
	state.counters["Mpx_in"] = double(pixels) / 1e6;
	state.counters["Mpx_out"] = double(pixels * n * n) / 1e6;
}
BENCHMARK(BM_HqScaleFreedoomSprites)->ArgsProduct({{2, 3, 4}, {1, 0}})->Unit(benchmark::kMillisecond);

static void BM_HqPlainYuvTable(benchmark::State &state)
{
	for (auto _ : state)
	{
		// Taken before the call replaces the global pointer. Freeing only the old table leaves
		// HqnxYuvTable usable by later runs, and the delete is part of the measured time.
		int32_t *old = HqnxYuvTable;
		HqnxInitYUVTable();
		delete[] old;
		benchmark::DoNotOptimize(HqnxYuvTable);
	}
}
BENCHMARK(BM_HqPlainYuvTable)->Unit(benchmark::kMillisecond);

static void BM_HqSseTables(benchmark::State &state)
{
	for (auto _ : state)
	{
		HqnxSseInitTables();
		benchmark::DoNotOptimize(HqnxSseYuvTable);
	}
}
BENCHMARK(BM_HqSseTables)->Unit(benchmark::kMicrosecond);
