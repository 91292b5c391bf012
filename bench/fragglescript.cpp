// FraggleScript: statements per second over a million iterations of a while loop with an
// assignment, an if with a compare and a built-in call (waiting a tic every 100,000 iterations,
// under the statement budget); a hundred scripts each waiting a tic and waking; reading and
// preparing a 1 MB source.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/levelscripts/fsscript.h"
#include "levelscriptbench.h"
#include "simulation/records/levellocals.h"

namespace
{
	// A room whose marker lump holds `source`, loaded with the FraggleScript runtime.
	class FBenchMap : public levelscriptbench::FRoomLevel
	{
	public:
		explicit FBenchMap(const std::string &source) : FRoomLevel(+[] { FS_InstallService(); }, source, {})
		{
		}
	};

	constexpr int Iterations = 1000000, PerTic = 100000;
	// Statements one iteration runs: the loop header, the assignment, the if and the call in its
	// block, the counter and the every-100,000 test.
	constexpr int StatementsPerIteration = 6;

	void BM_FsMillionIterations(benchmark::State &state)
	{
		const std::string source =
		    "[scripts]\nint i = 0; int s = 0; int k = 0;\n"
		    "script 1 { while (i < " +
		    std::to_string(Iterations) +
		    ") { i = i + 1; if (i > 5) { s = abs(s); } k = k + 1; if (k == " + std::to_string(PerTic) +
		    ") { k = 0; wait(1); } } }\n";
		for (auto _ : state)
		{
			state.PauseTiming();
			auto map = std::make_unique<FBenchMap>(source);
			FS_RunScript(&map->Level, 1, nullptr);
			state.ResumeTiming();
			for (int tic = 0; tic < Iterations / PerTic + 2; tic++)
				map->Tick();
			state.PauseTiming();
			map.reset();
			state.ResumeTiming();
		}
		state.counters["statements/s"] =
		    benchmark::Counter(double(Iterations) * StatementsPerIteration * double(state.iterations()),
		                       benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_FsMillionIterations)->Unit(benchmark::kMillisecond)->Iterations(3);

	void BM_FsHundredScriptsWaking(benchmark::State &state)
	{
		std::string source = "[scripts]\n";
		for (int i = 0; i < 100; i++)
			source += "script " + std::to_string(i) + " { int n = 0; while (1) { n = n + 1; wait(1); } }\n";
		FBenchMap map(source);
		for (int i = 0; i < 100; i++)
			FS_RunScript(&map.Level, i, nullptr);
		map.Tick();
		for (auto _ : state)
			map.Tick();
	}
	BENCHMARK(BM_FsHundredScriptsWaking)->Unit(benchmark::kMicrosecond);

	void BM_FsReadAndPrepareOneMegabyte(benchmark::State &state)
	{
		std::string source = "[level info]\nlevelname = Bench\n[scripts]\n";
		int n = 0;
		while (source.size() < 1024 * 1024)
			source += "script " + std::to_string(n++ % 256) +
			          " { int a = 1; // a comment\n if (a == 1) { print(\"x\"); } else { while (a < 3) { "
			          "a++; } } }\n";
		FBenchMap map("");
		for (auto _ : state)
		{
			map.Level.FraggleThinker = nullptr;
			FS_ReadLevelSource(&map.Level, source.data(), source.size());
			DFraggleThinker *thinker = FS_LevelThinker(&map.Level);
			thinker->LevelScript->Preprocess(&map.Level);
			state.PauseTiming();
			thinker->Destroy();
			GC::FullGC();
			state.ResumeTiming();
		}
	}
	BENCHMARK(BM_FsReadAndPrepareOneMegabyte)->Unit(benchmark::kMillisecond);
} // namespace
