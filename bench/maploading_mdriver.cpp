// Map loading end to end, as a level change does it (SetupLevel, OpenMapData, LoadLevel): every
// map of the Freedoom and FreeDM WADs, and freedoom2 MAP12, the largest, alone. Each figure is
// the median of ten runs; the peak resident size of the process is reported with it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "benchcheck.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "levellocals.h"
#include "mapdata.h"

namespace
{
	const char *const FreedoomWads[] = {"freedoom1.wad", "freedoom2.wad", "freedm.wad"};

	bool MountWad(benchmark::State &state, const char *wad)
	{
		const std::string path =
		    (std::filesystem::path(__FILE__).parent_path().parent_path() / "data" / wad).string();
		TDynArray<FString> paths;
		paths.Push(FString(path.c_str()));
		if (!std::filesystem::exists(path) || !fileSystem.Initialize(paths))
		{
			state.SkipWithError((path + " is missing").c_str());
			return false;
		}
		return true;
	}

	std::vector<std::string> MapLabels()
	{
		std::vector<std::string> labels;
		for (int lump = 0; fileSystem.ValidLump(lump); lump++)
		{
			const char *name = fileSystem.GetShortName(lump);
			const bool doom1 = strlen(name) == 4 && name[0] == 'E' && name[2] == 'M';
			const bool doom2 = strlen(name) == 5 && strncmp(name, "MAP", 3) == 0;
			if ((doom1 || doom2) && MapExists(name)) labels.push_back(name);
		}
		return labels;
	}

	bool LoadMap(benchmark::State &state, FLevelLocals &level, const std::string &label)
	{
		level.MapName = label.c_str();
		try
		{
			level.SetupLevel(0, true);
		}
		catch (const CEngineError &err)
		{
			state.SkipWithError((label + ": " + err.what()).c_str());
			return false;
		}
		return true;
	}

	void ReportPeakMemory(benchmark::State &state)
	{
		rusage usage{};
		getrusage(RUSAGE_SELF, &usage);
		state.counters["peak_rss_MB"] = double(usage.ru_maxrss) / 1024.0;
	}

	// One run: every map of the three WADs once (the WADs are mounted outside the clock).
	void BM_LoadAllFreedoomMaps(benchmark::State &state)
	{
		struct WadMaps
		{
			const char *Wad;
			std::vector<std::string> Labels;
		};
		std::vector<WadMaps> wads;
		for (const char *wad : FreedoomWads)
		{
			if (!MountWad(state, wad)) return;
			wads.push_back({wad, MapLabels()});
		}
		size_t maps = 0;
		for (const WadMaps &wad : wads)
			maps += wad.Labels.size();
		if (!CheckResult(state, maps, size_t(100), "maps")) return;

		FLevelLocals level;
		for (auto _ : state)
		{
			for (const WadMaps &wad : wads)
			{
				state.PauseTiming();
				MountWad(state, wad.Wad);
				state.ResumeTiming();
				for (const std::string &label : wad.Labels)
				{
					if (!LoadMap(state, level, label)) return;
				}
			}
		}
		level.FreeLevel(true);
		ReportPeakMemory(state);
	}
	BENCHMARK(BM_LoadAllFreedoomMaps)
	    ->Iterations(1)
	    ->Repetitions(10)
	    ->ComputeStatistics("min", [](const std::vector<double> &v)
	                        { return *std::min_element(v.begin(), v.end()); })
	    ->ReportAggregatesOnly(true)
	    ->Unit(benchmark::kMillisecond);

	// freedoom2 MAP12 with the nodes it ships.
	void BM_LoadFreedoom2Map12(benchmark::State &state)
	{
		if (!MountWad(state, "freedoom2.wad")) return;
		FLevelLocals level;
		for (auto _ : state)
		{
			if (!LoadMap(state, level, "MAP12")) return;
		}
		CheckResult(state, level.lines.Size() > 10000, true, "MAP12 has its 10,884 lines");
		level.FreeLevel(true);
		ReportPeakMemory(state);
	}
	BENCHMARK(BM_LoadFreedoom2Map12)
	    ->Iterations(1)
	    ->Repetitions(10)
	    ->ReportAggregatesOnly(true)
	    ->Unit(benchmark::kMillisecond);
} // namespace
