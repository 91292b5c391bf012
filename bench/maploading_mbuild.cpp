// Benchmarks of the node builder: a full GL build of freedoom2 MAP12 (the largest Freedoom map)
// and of all 100 Freedoom and FreeDM maps in a row; each map is read anew outside the timing.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "benchcheck.h"
#include "nodebuildtestutil.h"
#include "stocknodes.h"

using namespace nodebuildtest;

namespace
{
	// Reads the map lists once per process into static vectors, then hands each map to BuildOne,
	// which loads a fresh level, times BuildNodes on it alone and frees it. No level built in one
	// pass is carried into the next. The figures of the builds end up as counters of the
	// benchmark.
	std::string DataPath(const char *file)
	{
		return std::string(TARVEX_BENCH_DATA_DIR) + "/" + file;
	}

	struct LoadedMap
	{
		// Maps of one file share a single WadMaps, which lives as long as one of them does.
		std::shared_ptr<sectiontest::WadMaps> wad;
		std::string name;
	};

	std::vector<LoadedMap> ReadMaps(const char *file, const char *only = nullptr)
	{
		std::vector<LoadedMap> maps;
		auto wad = std::make_shared<sectiontest::WadMaps>(DataPath(file));
		for (const std::string &name : wad->MapNames())
			if (only == nullptr || name == only) maps.push_back({wad, name});
		return maps;
	}

	void BuildOne(benchmark::State &state, const LoadedMap &map, BuildFigures &figures)
	{
		state.PauseTiming();
		auto level = std::make_unique<FLevelLocals>();
		map.wad->Load(map.name, *level);
		state.ResumeTiming();
		figures = BuildNodes(*level);
		state.PauseTiming();
		// Freed by hand while the clock stands still; left to the end of the scope, the level
		// would be destroyed after ResumeTiming and counted.
		level.reset();
		state.ResumeTiming();
	}

	void BM_NodeBuildMap12(benchmark::State &state)
	{
		static std::vector<LoadedMap> maps = ReadMaps("freedoom2.wad", "MAP12");
		if (maps.empty())
		{
			state.SkipWithError("freedoom2.wad MAP12 not found");
			return;
		}
		BuildFigures f;
		for (auto _ : state)
			BuildOne(state, maps[0], f);
		state.counters["segs"] = f.segs;
		state.counters["subsectors"] = f.leaves;
		state.counters["nodes"] = f.nodes;
		state.counters["depth"] = f.depth;
	}
	BENCHMARK(BM_NodeBuildMap12)->Unit(benchmark::kMillisecond);

	void BM_NodeBuildAllMaps(benchmark::State &state)
	{
		static std::vector<LoadedMap> maps = []
		{
			std::vector<LoadedMap> all;
			for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
				for (LoadedMap &m : ReadMaps(file))
					all.push_back(std::move(m));
			return all;
		}();
		if (!CheckResult(state, maps.size(), size_t(100), "maps read")) return;
		unsigned segs = 0;
		for (auto _ : state)
		{
			// Starts from zero in each pass, so the counter holds the segs of one round over the
			// maps, however many iterations run.
			segs = 0;
			for (const LoadedMap &m : maps)
			{
				BuildFigures f;
				BuildOne(state, m, f);
				segs += f.segs;
			}
		}
		state.counters["segs"] = segs;
	}
	BENCHMARK(BM_NodeBuildAllMaps)->Unit(benchmark::kMillisecond);
} // namespace
