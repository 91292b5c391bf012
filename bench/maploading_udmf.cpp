// Benchmarks of the text-map reader: freedoom2's MAP12 written as a TEXTMAP, and generated grid
// maps of about 100,000 and 200,000 lines, each read into geometry. The byte counter gives the
// reader's throughput; the two grid sizes show whether the time grows linearly.
#include <benchmark/benchmark.h>

#include <string>

#include "../tests/maploading/textmapwriter.h"
#include "benchcheck.h"
#include "engineerrors.h"
#include "maploader.h"
#include "printf.h"

namespace
{
	int Silent(int, const char *)
	{
		return 0;
	}

	void ReadTextMapBench(benchmark::State &state, const std::string &text, unsigned lines)
	{
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (auto _ : state)
		{
			FLevelLocals level;
			MapLoader loader(&level);
			MissingTextureTracker missing;
			try
			{
				loader.ParseTextMap(text.data(), text.size(), "bench", missing);
			}
			catch (const CRecoverableError &e)
			{
				state.SkipWithError(e.what());
				break;
			}
			if (!CheckResult(state, level.lines.Size(), lines, "lines")) break;
			benchmark::DoNotOptimize(level.sides.Data());
		}
		SetPrintStringHook(old);
		state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
		state.counters["MB"] = double(text.size()) / 1e6;
	}

	void BM_TextMapFreedoom2Map12(benchmark::State &state)
	{
		static const auto maps = textmaptest::DoomMaps(
		    textmaptest::ReadWad(std::string(TARVEX_BENCH_DATA_DIR) + "/freedoom2.wad"));
		for (const auto &map : maps)
		{
			if (map.name == "MAP12")
			{
				static const std::string text = textmaptest::WriteTextMap(map);
				ReadTextMapBench(state, text, unsigned(map.lines.size()));
				return;
			}
		}
		state.SkipWithError("freedoom2.wad MAP12 not found");
	}
	BENCHMARK(BM_TextMapFreedoom2Map12)->Unit(benchmark::kMillisecond);

	// n = 223 gives 100,352 lines; the 2x map has twice the lines (n = 316: 200,344).
	void BM_TextMapGrid(benchmark::State &state)
	{
		const int n = int(state.range(0));
		static std::string text;
		static int builtFor = 0;
		static unsigned lines = 0;
		if (builtFor != n)
		{
			auto map = textmaptest::GridMap(n);
			text = textmaptest::WriteTextMap(map);
			lines = unsigned(map.lines.size());
			builtFor = n;
		}
		ReadTextMapBench(state, text, lines);
	}
	BENCHMARK(BM_TextMapGrid)->Arg(223)->Arg(316)->Unit(benchmark::kMillisecond);
} // namespace
