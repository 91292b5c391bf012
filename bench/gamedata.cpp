// Benchmarks of the game definitions: a generated MAPINFO of thousands of maps in 100 clusters
// and 100 episodes, read as one lump in the new syntax.
#include <benchmark/benchmark.h>

#include <string>

#include "benchcheck.h"
#include "simulation/gamedata/mapinfo/levelinfo.h"
#include "simulation/gamedata/mapinfo/mapinfoparser.h"

namespace
{
	// Appends one defaults block, then 100 cluster and episode pairs, then `maps` map blocks named
	// from LV0 up. `maps` should be at least 100: below that maps / 100 is 0 and all the episodes
	// start on LV0.
	std::string GeneratedMapInfo(int maps)
	{
		std::string text = "gamedefaults { airsupply = 30 }\n";
		for (int c = 0; c < 100; c++)
		{
			text += "cluster " + std::to_string(c + 1) + " { exittext = lookup, \"TEXT" + std::to_string(c) +
			        "\" flat = \"FLAT" + std::to_string(c) + "\" music = \"D_READ\" }\n";
			// Spreads the starts evenly: with 10,000 maps the step is 100, so episode 3 starts on
			// LV300 and episode 99 on LV9900.
			text += "episode LV" + std::to_string(c * (maps / 100)) + " { name = \"Episode " +
			        std::to_string(c) + "\" key = \"e\" }\n";
		}
		for (int m = 0; m < maps; m++)
		{
			const std::string name = "LV" + std::to_string(m);
			// Clusters count from 1, as in the blocks above: map 250 goes to cluster 51. The last
			// map's next names a map the text does not define.
			text += "map " + name + " lookup \"NAME_" + name + "\" {\n\tnext = \"LV" + std::to_string(m + 1) +
			        "\"\n\tsky1 = \"SKY1\", 0.5\n\tcluster = " + std::to_string(m % 100 + 1) +
			        "\n\tpar = " + std::to_string(m % 300) +
			        "\n\tmusic = \"D_RUNNIN\"\n\tlevelnum = " + std::to_string(m + 1) +
			        "\n\tnointermission\n\tcompat_trace = 1\n}\n";
		}
		return text;
	}

	void BM_ParseGeneratedMapInfo(benchmark::State &state)
	{
		const int maps = int(state.range(0));
		// Built once, ahead of the loop, so generating the text is not timed.
		const std::string text = GeneratedMapInfo(maps);
		for (auto _ : state)
		{
			// Emptying the lists of the previous round is no part of reading.
			state.PauseTiming();
			ClearMapInfo();
			state.ResumeTiming();
			LevelInfo gamedefaults, defaultinfo;
			FMapInfoParser parser;
			parser.ParseMapInfoText("MAPINFO", text.data(), text.size(), gamedefaults, defaultinfo);
			// The counts match only because the lists were emptied at the start of the round.
			if (!CheckResult(state, LevelInfos.Size(), unsigned(maps), "maps")) break;
			if (!CheckResult(state, ClusterInfos.Size(), 100u, "clusters")) break;
			if (!CheckResult(state, EpisodeInfos.Size(), 100u, "episodes")) break;
		}
		ClearMapInfo();
		// The map count is the N of the linear fit requested at registration.
		state.SetComplexityN(maps);
		state.counters["bytes"] = double(text.size());
	}
	BENCHMARK(BM_ParseGeneratedMapInfo)
	    ->Arg(10000)
	    ->Arg(20000)
	    ->Unit(benchmark::kMillisecond)
	    ->Complexity(benchmark::oN);
} // namespace
