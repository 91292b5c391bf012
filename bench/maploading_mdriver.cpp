// Map loading end to end, as a level change does it (SetupLevel, OpenMapData, LoadLevel): every
// map of the Freedoom and FreeDM WADs, and freedoom2 MAP12, the largest, alone: with its stock
// nodes, with the GL nodes glbsp writes into a ".gwa" beside it, and with its render BSP read
// from the node cache. Each figure is the median of ten runs; the peak resident size of the
// process is reported with it.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "benchcheck.h"
#include "framework/console/cvars.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "maplabels.h"
#include "framework/utility/services/gamesessionservice.h"

EXTERN_CVAR(Bool, gennodes);
EXTERN_CVAR(Bool, gl_cachenodes);
EXTERN_CVAR(Float, gl_cachetime);

namespace
{
	const char *const FreedoomWads[] = {"freedoom1.wad", "freedoom2.wad", "freedm.wad"};

	std::string DataPath(const char *wad)
	{
		return (std::filesystem::path(TARVEX_SOURCE_DIR) / "data" / wad).string();
	}

	bool MountPath(benchmark::State &state, const std::string &path)
	{
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		TDynArray<FString> paths;
		paths.Push(FString(path.c_str()));
		if (!std::filesystem::exists(path) || !fileSystem.Initialize(paths))
		{
			state.SkipWithError((path + " is missing").c_str());
			return false;
		}
		return true;
	}

	bool MountWad(benchmark::State &state, const char *wad)
	{
		return MountPath(state, DataPath(wad));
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
			wads.push_back({wad, maptest::MountedMapLabels()});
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
		CheckResult(state, level.lines.Size(), 10884u, "lines of MAP12");
		level.FreeLevel(true);
		ReportPeakMemory(state);
	}
	BENCHMARK(BM_LoadFreedoom2Map12)
	    ->Iterations(1)
	    ->Repetitions(10)
	    ->ReportAggregatesOnly(true)
	    ->Unit(benchmark::kMillisecond);

	// A folder of its own under the system's temporary folder, removed with the object.
	struct FTempFolder
	{
		std::filesystem::path Path;
		FTempFolder()
		{
			std::string pattern = (std::filesystem::temp_directory_path() / "tarvex_mdriver_XXXXXX").string();
			if (mkdtemp(pattern.data()) != nullptr) Path = pattern;
		}
		~FTempFolder()
		{
			std::error_code ignored;
			if (!Path.empty()) std::filesystem::remove_all(Path, ignored);
		}
	};

	// freedoom2's MAP12 (its label and the lumps after it) as a PWAD of its own at `path`.
	bool WriteMap12Wad(benchmark::State &state, const std::string &path)
	{
		if (!MountWad(state, "freedoom2.wad")) return false;
		const int label = fileSystem.CheckNumForName("MAP12");
		if (label < 0)
		{
			state.SkipWithError("freedoom2.wad has no MAP12");
			return false;
		}
		static const char *const mapLumps[] = {"THINGS",   "LINEDEFS", "SIDEDEFS", "VERTEXES", "SEGS",
		                                       "SSECTORS", "NODES",    "SECTORS",  "REJECT",   "BLOCKMAP"};
		std::string data, dir;
		auto put32 = [](std::string &s, uint32_t v)
		{
			for (int i = 0; i < 4; i++)
				s += char(v >> (8 * i));
		};
		uint32_t count = 0;
		for (int lump = label; fileSystem.ValidLump(lump); lump++)
		{
			const char *name = fileSystem.GetShortName(lump);
			if (lump > label &&
			    std::find_if(std::begin(mapLumps), std::end(mapLumps),
			                 [&](const char *m) { return strcmp(m, name) == 0; }) == std::end(mapLumps))
				break;
			FileData bytes = fileSystem.ReadFile(lump);
			put32(dir, uint32_t(12 + data.size()));
			put32(dir, uint32_t(bytes.size()));
			std::string padded = name;
			padded.resize(8, '\0');
			dir += padded;
			data.append(static_cast<const char *>(bytes.data()), bytes.size());
			count++;
		}
		std::string header = "PWAD";
		put32(header, count);
		put32(header, uint32_t(12 + data.size()));
		std::ofstream(path, std::ios::binary) << header << data << dir;
		return true;
	}

	// Times ten loads of MAP12 from the mounted `wad` after one untimed load.
	void TimeMap12Loads(benchmark::State &state)
	{
		FLevelLocals level;
		if (!LoadMap(state, level, "MAP12")) return;
		for (auto _ : state)
		{
			if (!LoadMap(state, level, "MAP12")) return;
		}
		CheckResult(state, level.lines.Size(), 10884u, "lines of MAP12");
		level.FreeLevel(true);
		ReportPeakMemory(state);
	}

	// MAP12 with its stock nodes for the game and glbsp's version 5 GL nodes, from the ".gwa"
	// beside its WAD, for the renderer.
	void BM_LoadFreedoom2Map12WithGlbspNodes(benchmark::State &state)
	{
		if (system("command -v glbsp >/dev/null 2>&1") != 0)
		{
			state.SkipWithError("glbsp is not installed");
			return;
		}
		// glbsp runs once for all the repetitions.
		static FTempFolder temp;
		const std::string wad = (temp.Path / "map12.wad").string();
		const std::string gwa = (temp.Path / "map12.gwa").string();
		if (!std::filesystem::exists(gwa))
		{
			if (!WriteMap12Wad(state, wad)) return;
			const std::string command = "glbsp -q -xp -v5 '" + wad + "' -o '" + gwa + "' >/dev/null 2>&1";
			if (system(command.c_str()) != 0 || !std::filesystem::exists(gwa))
			{
				state.SkipWithError("glbsp wrote no .gwa");
				return;
			}
		}
		if (!MountPath(state, wad)) return;
		TimeMap12Loads(state);
	}
	BENCHMARK(BM_LoadFreedoom2Map12WithGlbspNodes)
	    ->Iterations(1)
	    ->Repetitions(10)
	    ->ReportAggregatesOnly(true)
	    ->Unit(benchmark::kMillisecond);

	// A game session whose node cache is a folder under a temporary home.
	class FBenchCacheSession : public FNullGameSessionService
	{
	public:
		explicit FBenchCacheSession(std::filesystem::path folder) : Folder(std::move(folder)) {}
		FString CachePath(bool create) override
		{
			if (create) std::filesystem::create_directories(Folder);
			return FString(Folder.string().c_str());
		}
		std::filesystem::path Folder;
	};

	// MAP12 with its stock nodes for the game and its render BSP from the node cache: the
	// untimed first load builds and caches it (no minimum build time), the timed ones read it.
	void BM_LoadFreedoom2Map12FromNodeCache(benchmark::State &state)
	{
		static FTempFolder temp;
		FBenchCacheSession session(temp.Path / "home" / "cache");
		GameSessionService.Install(&session);
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		const bool oldCacheNodes = *gl_cachenodes, oldGenNodes = *gennodes;
		const float oldCacheTime = *gl_cachetime;
		*gl_cachenodes = true;
		*gennodes = false;
		*gl_cachetime = 0;
		if (MountWad(state, "freedoom2.wad"))
		{
			FLevelLocals level;
			if (LoadMap(state, level, "MAP12"))
			{
				size_t cached = 0;
				std::error_code error;
				for (std::filesystem::recursive_directory_iterator it(session.Folder, error), end;
				     !error && it != end; it.increment(error))
					cached += it->is_regular_file();
				if (CheckResult(state, cached, size_t(1), "node cache files")) TimeMap12Loads(state);
			}
			level.FreeLevel(true);
		}
		*gl_cachenodes = oldCacheNodes;
		*gennodes = oldGenNodes;
		*gl_cachetime = oldCacheTime;
		GameSessionService.Install(nullptr);
	}
	BENCHMARK(BM_LoadFreedoom2Map12FromNodeCache)
	    ->Iterations(1)
	    ->Repetitions(10)
	    ->ReportAggregatesOnly(true)
	    ->Unit(benchmark::kMillisecond);
} // namespace
