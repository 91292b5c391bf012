// Benchmarks of the line specials: Door_Raise starting one door in a tagged sector of eight lines,
// called directly and through the KScript native, and freedoom2 MAP12 with every mover line
// started, timed tic by tic.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <unistd.h>

#include "benchcheck.h"
#include "benchscripts.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/utility/engineerrors.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "framework/compiler/kcccompiler.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/linespecials.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "framework/utility/printf.h"
#include "simulation/world/sectoreffects.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/maploading/xlat.h"

namespace
{
	void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (WorldService.IsNull()) World_InstallService();
	}

	// `count` closed doors, each a 64-unit square of eight lines (two a side) inside one outer
	// room 128 high; door i is tagged i + 1.
	struct DoorLevel
	{
		FLevelLocals Level;
		int Count;

		explicit DoorLevel(int count) : Count(count)
		{
			Level.sectors.Resize(count + 1);
			Level.vertexes.Resize(8 * count);
			Level.lines.Resize(8 * count);
			Level.sectorLineBuffer.Resize(16 * count);
			for (int i = 0; i <= count; i++)
			{
				Sector &s = Level.sectors[i];
				s.sectornum = i;
				s.Level = &Level;
				s.floorplane.SetAtHeight(0, SECTOR_FLOOR);
				const double ceiling = i == 0 ? 128 : 0;
				s.ceilingplane.SetAtHeight(ceiling, SECTOR_CEILING);
				s.SetPlaneTexZ(SECTOR_CEILING, ceiling);
			}
			Sector &outer = Level.sectors[0];
			outer.Lines = &Level.sectorLineBuffer[0];
			outer.linecount = 8 * count;
			for (int d = 0; d < count; d++)
			{
				const double x = 256.0 * d;
				const DVector2 corners[8] = {{x, 0},       {x + 32, 0},  {x + 64, 0}, {x + 64, 32},
				                             {x + 64, 64}, {x + 32, 64}, {x, 64},     {x, 32}};
				Sector &door = Level.sectors[d + 1];
				door.Lines = &Level.sectorLineBuffer[8 * count + 8 * d];
				door.linecount = 8;
				door.centerspot = {x + 32, 32};
				for (int k = 0; k < 8; k++)
				{
					Vertex &v = Level.vertexes[8 * d + k];
					v.p = corners[k];
					v.index = 8 * d + k;
				}
				for (int k = 0; k < 8; k++)
				{
					Line &line = Level.lines[8 * d + k];
					line.linenum = 8 * d + k;
					line.v1 = &Level.vertexes[8 * d + k];
					line.v2 = &Level.vertexes[8 * d + (k + 1) % 8];
					line.UpdateDeltaAndBox();
					line.flags = ML_TWOSIDED;
					line.frontsector = &outer;
					line.backsector = &door;
					outer.Lines[8 * d + k] = &line;
					door.Lines[k] = &line;
				}
				Level.tags.AddSectorTag(d + 1, d + 1);
			}
			Level.tags.HashTags();
		}
		~DoorLevel() { Level.Thinkers.DestroyAllThinkers(true); }

		// Closes every door again between timed rounds.
		void Reset()
		{
			Level.Thinkers.DestroyAllThinkers(false);
			GC::FullGC();
			for (int i = 1; i <= Count; i++)
			{
				Level.sectors[i].ceilingplane.SetAtHeight(0, SECTOR_CEILING);
				Level.sectors[i].SetPlaneTexZ(SECTOR_CEILING, 0);
			}
		}
	};

	constexpr int DoorCount = 512;

	// Starts the door of each tag in turn with `start` (tag → whether it started), every door
	// once a round; closing them again between rounds is not timed.
	template <class Start> void RunDoorStarts(benchmark::State &state, DoorLevel &doors, Start &&start)
	{
		int tag = 1, started = 0;
		for (auto _ : state)
		{
			started += start(tag);
			if (++tag > doors.Count)
			{
				state.PauseTiming();
				if (!CheckResult(state, started, doors.Count, "doors started")) break;
				doors.Reset();
				tag = 1;
				started = 0;
				state.ResumeTiming();
			}
		}
	}

	// Door_Raise (tag, speed 2 a tic, 150 tics) through the dispatch, one door per call.
	void BM_DoorRaiseStartsOneDoor(benchmark::State &state)
	{
		EnsureWorld();
		DoorLevel doors(DoorCount);
		RunDoorStarts(
		    state, doors,
		    [&](int tag)
		    { return ExecuteSpecial(&doors.Level, 12, nullptr, nullptr, false, tag, 16, 150, 0, 0); });
	}
	BENCHMARK(BM_DoorRaiseStartsOneDoor)->Unit(benchmark::kNanosecond);

	// The base archive and a script that raises a door by tag, compiled once.
	VMFunction *ScriptRaise()
	{
		static VMFunction *raise = nullptr;
		static bool tried = false;
		if (tried) return raise;
		tried = true;
		EnsureWorld();
		if (!CompileBenchScripts(
		        "tarvex_bench_specials",
		        "version \"4.13\"\n"
		        "class BenchDoorRaise\n"
		        "{ static int Raise(int tag)\n"
		        "  { return level.ExecuteSpecial(12, null, null, false, tag, 16, 150); } }\n"))
			return nullptr;
		PClassInfo *cls = PClassInfo::FindClass("BenchDoorRaise");
		if (cls == nullptr) return nullptr;
		PSymbol *sym = cls->VMType->Symbols.FindSymbol(FName("Raise"), false);
		raise = sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
		return raise;
	}

	void BM_DoorRaiseThroughTheScriptNative(benchmark::State &state)
	{
		VMFunction *raise = ScriptRaise();
		if (raise == nullptr)
		{
			state.SkipWithError("the script did not compile");
			return;
		}
		DoorLevel doors(DoorCount);
		FLevelLocals *before = CurrentLevel;
		CurrentLevel = &doors.Level;
		RunDoorStarts(state, doors,
		              [&](int tag)
		              {
			              VMValue param(tag);
			              int result = 0;
			              VMReturn ret(&result);
			              VMCall(raise, &param, 1, &ret, 1);
			              return result;
		              });
		CurrentLevel = before;
	}
	BENCHMARK(BM_DoorRaiseThroughTheScriptNative)->Unit(benchmark::kNanosecond);

	// freedoom2 MAP12 with every line special started at once, then 2,000 tics, each timed; the
	// counters are the busiest tic (the least over the runs of each run's busiest) and the mean.
	void BM_Map12EveryMoverLineBusiestTic(benchmark::State &state)
	{
		const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
		const std::string wad = (data / "freedoom2.wad").string();
		if (!std::filesystem::exists(wad))
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		EnsureWorld();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString(wad.c_str()));
		if (!fileSystem.Initialize(files))
		{
			state.SkipWithError("the WAD did not mount");
			return;
		}
		ClearLineTranslators();
		const FString savedTranslator = gameinfo.translator;
		gameinfo.translator = "xlat/doom_base.txt";
		// The busiest tic of each run, and the least of those: a tic the machine's scheduler
		// interrupted shows in one run, not in all three.
		double busiest = 1e300, total = 0;
		int tics = 0, movers = 0;
		for (auto _ : state)
		{
			state.PauseTiming();
			FLevelLocals level;
			level.MapName = "MAP12";
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			level.SetupLevel(0, true);
			SetPrintStringHook(old);
			for (Line &line : level.lines)
				if (line.special != 0)
					ExecuteSpecial(&level, line.special, &line, nullptr, false, line.args[0], line.args[1],
					               line.args[2], line.args[3], line.args[4]);
			movers = 0;
			TThinkerIterator<DSectorEffect> it(&level);
			while (it.Next() != nullptr)
				movers++;
			state.ResumeTiming();
			double runBusiest = 0;
			for (int tic = 0; tic < 2000; tic++)
			{
				const auto start = std::chrono::steady_clock::now();
				level.Thinkers.RunThinkers(&level);
				const double us =
				    std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start)
				        .count();
				runBusiest = std::max(runBusiest, us);
				total += us;
				tics++;
			}
			busiest = std::min(busiest, runBusiest);
			state.PauseTiming();
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
			GC::FullGC();
			state.ResumeTiming();
		}
		gameinfo.translator = savedTranslator;
		if (!CheckResult(state, movers > 50, true, "movers started")) return;
		state.counters["movers"] = movers;
		state.counters["busiest_tic_us"] = busiest;
		state.counters["mean_tic_us"] = tics > 0 ? total / tics : 0;
	}
	BENCHMARK(BM_Map12EveryMoverLineBusiestTic)->Iterations(3)->Unit(benchmark::kMillisecond);
} // namespace
