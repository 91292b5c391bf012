// Benchmarks of the world: one tic of the thinker lists with native thinkers, with script Tick
// overrides, and with thinkers spawned and destroyed every tic; movers of every class on a
// generated grid of sectors, ticked, saved and loaded.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>
#include <unistd.h>

#include "loadactors.h"
#include "benchcheck.h"
#include "benchscripts.h"
#include "collector.h"
#include "engineerrors.h"
#include "filesystem.h"
#include "kcccompiler.h"
#include "floors.h"
#include "gameserializer.h"
#include "gridlevel.h"
#include "levellocals.h"
#include "linespecials.h"
#include "memory.h"
#include "types.h"
#include "vmbuilder.h"
#include "vmnatives.h"

namespace
{
	int NativeTicks = 0;

	class DBenchThinker : public DThinker
	{
		DECLARE_CLASS(DBenchThinker, DThinker)
	public:
		void Tick() override { NativeTicks++; }
	};
	IMPLEMENT_CLASS(DBenchThinker, false, false)

	void EnsureWorld()
	{
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		World_InstallService();
	}

	void ClearLevel(FLevelLocals &level)
	{
		level.Thinkers.DestroyAllThinkers(true);
	}

	void BM_RunThinkers(benchmark::State &state)
	{
		EnsureWorld();
		const int count = int(state.range(0));
		{
			FLevelLocals level;
			for (int i = 0; i < count; i++)
				level.NewThinker(RUNTIME_CLASS(DBenchThinker));
			level.Thinkers.RunThinkers(&level); // out of the fresh lists
			for (auto _ : state)
			{
				NativeTicks = 0;
				level.Thinkers.RunThinkers(&level);
				if (!CheckResult(state, NativeTicks, count, "ticks")) break;
			}
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_RunThinkers)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// The floor under BM_RunThinkers: the same number of nodes of a thinker's size, allocated the
	// same way, walked in list order with one flag read and written per node and nothing else.
	// Past the last-level cache both are bound by memory, and the gap between them is what the
	// tick loop itself costs.
	void BM_ThinkerSizedListWalk(benchmark::State &state)
	{
		struct FNode
		{
			FNode *next;
			uint32_t flags;
		};
		const int count = int(state.range(0));
		const size_t size = sizeof(DBenchThinker);
		std::vector<FNode *> nodes(count);
		for (auto &n : nodes)
			n = static_cast<FNode *>(calloc(size, 1));
		for (int i = 0; i < count; i++)
			nodes[i]->next = nodes[(i + 1) % count];
		for (auto _ : state)
		{
			FNode *n = nodes[0];
			for (int i = 0; i < count; i++)
			{
				n->flags++;
				n = n->next;
			}
			benchmark::DoNotOptimize(n);
		}
		for (auto n : nodes)
			free(n);
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_ThinkerSizedListWalk)->Arg(100000)->Unit(benchmark::kMicrosecond);

	// The base archive and one script thinker class, compiled once.
	PClassInfo *ScriptThinkerClass()
	{
		static PClassInfo *cls = nullptr;
		if (cls != nullptr) return cls;
		EnsureWorld();
		if (!CompileBenchScripts("tarvex_bench_world", "version \"4.13\"\n"
		                                               "class BenchScriptThinker : Thinker\n"
		                                               "{ int ticks; override void Tick() { ticks++; } }\n"))
			return nullptr;
		cls = PClassInfo::FindClass("BenchScriptThinker");
		return cls;
	}

	void BM_RunScriptThinkers(benchmark::State &state)
	{
		PClassInfo *cls = ScriptThinkerClass();
		if (cls == nullptr)
		{
			state.SkipWithError("the script thinker class did not compile");
			return;
		}
		const int count = 10000;
		{
			FLevelLocals level;
			for (int i = 0; i < count; i++)
				level.NewThinker(cls);
			level.Thinkers.RunThinkers(&level);
			for (auto _ : state)
			{
				level.Thinkers.RunThinkers(&level);
				if (!CheckResult(state, ThinkStats.ThinkerCount, count, "ticks")) break;
			}
			DThinker *first = level.Thinkers.FirstThinker(STAT_DEFAULT);
			CheckResult(state, *static_cast<int *>(first->GetScriptVariable(FName("ticks"), nullptr)),
			            int(state.iterations()) + 1, "script ticks");
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_RunScriptThinkers)->Unit(benchmark::kMicrosecond);

	// Each tic makes 1,000 thinkers and destroys the 1,000 of the tic before, with the collector
	// stepping as the tic runner does.
	void BM_SpawnAndDestroyPerTic(benchmark::State &state)
	{
		EnsureWorld();
		const int count = 1000;
		{
			FLevelLocals level;
			TDynArray<DThinker *> previous;
			for (auto _ : state)
			{
				for (DThinker *t : previous)
					t->Destroy();
				previous.Clear();
				for (int i = 0; i < count; i++)
					previous.Push(level.NewThinker(RUNTIME_CLASS(DBenchThinker)));
				NativeTicks = 0;
				level.Thinkers.RunThinkers(&level);
				GC::UpdateAllocationHistory();
				if (!CheckResult(state, NativeTicks, count, "ticks")) break;
			}
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_SpawnAndDestroyPerTic)->Unit(benchmark::kMicrosecond);

	// A level of `count` lineless sectors 0 to 128 high, each tagged 1: floors rise by value
	// from their centre spot, which needs no lines.
	void MakeSectorLevel(FLevelLocals &level, int count)
	{
		level.sectors.Resize(count);
		for (int i = 0; i < count; i++)
		{
			Sector &s = level.sectors[i];
			s.sectornum = i;
			s.Level = &level;
			s.floorplane.SetAtHeight(0, SECTOR_FLOOR);
			s.ceilingplane.SetAtHeight(128, SECTOR_CEILING);
			s.SetPlaneTexZ(SECTOR_CEILING, 128);
			level.tags.AddSectorTag(i, 1 + (i == 0 ? 1 : 0));
		}
		level.tags.HashTags();
	}

	// One tic of `count` floor movers, each rising 1/1024 of a unit a tic with nothing to re-fit.
	void BM_FloorMoversOneTic(benchmark::State &state)
	{
		EnsureWorld();
		const int count = int(state.range(0));
		{
			FLevelLocals level;
			MakeSectorLevel(level, count);
			for (int i = 0; i < count; i++)
				CreateFloor(&level, &level.sectors[i], DFloor::floorRaiseByValue, nullptr, -1, 0, 1.0 / 1024,
				            64, false, false);
			level.Thinkers.RunThinkers(&level);
			for (auto _ : state)
				level.Thinkers.RunThinkers(&level);
			if (!CheckResult(state, level.sectors[count - 1].floorplane.D < 0, true, "moved")) return;
			ClearLevel(level);
		}
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_FloorMoversOneTic)->Arg(10000)->Unit(benchmark::kMicrosecond);

	// A floor special through the dispatch on a tag whose one sector is busy: the refusal path.
	void BM_DispatchOnABusyPlane(benchmark::State &state)
	{
		EnsureWorld();
		{
			FLevelLocals level;
			MakeSectorLevel(level, 2);
			CreateFloor(&level, &level.sectors[0], DFloor::floorRaiseByValue, nullptr, -1, 0, 1.0 / 1024, 64,
			            false, false);
			int started = 0;
			for (auto _ : state)
				started += ExecuteSpecial(&level, 23, nullptr, nullptr, false, 2, 8, 64, 0, 0);
			if (!CheckResult(state, started, 0, "started")) return;
			ClearLevel(level);
		}
	}
	BENCHMARK(BM_DispatchOnABusyPlane)->Unit(benchmark::kNanosecond);

	constexpr int GridSide = 100; // 10,000 cells, one mover each

	// One tic of 10,000 movers, about 1,100 of each class, with the null re-fit. The counted heap
	// must not grow: a tic allocates nothing.
	void BM_EveryMoverClassOneTic(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			grid.StartMovers();
			if (!CheckResult(state, grid.Movers(), GridSide * GridSide, "movers")) return;
			int64_t allocated = 0;
			for (auto _ : state)
			{
				const int64_t before = HeapBytesAllocated.load(std::memory_order_relaxed);
				grid.level.Thinkers.RunThinkers(&grid.level);
				allocated += HeapBytesAllocated.load(std::memory_order_relaxed) - before;
			}
			if (!CheckResult(state, allocated, 0, "bytes allocated by the tics")) return;
			if (!CheckResult(state, grid.Movers(), GridSide * GridSide, "movers still running")) return;
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_EveryMoverClassOneTic)->Unit(benchmark::kMicrosecond);

	std::string SaveMovers(worldtest::FGridLevel &grid)
	{
		FDoomSerializer arc(&grid.level);
		arc.OpenWriter(false);
		grid.level.Thinkers.SerializeThinkers(arc, false);
		std::string text = arc.GetOutput();
		arc.Close();
		return text;
	}

	// The 10,000 movers written through the game serializer.
	void BM_SaveEveryMoverClass(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			grid.StartMovers();
			size_t bytes = 0;
			for (auto _ : state)
				bytes = SaveMovers(grid).size();
			state.counters["bytes"] = double(bytes);
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_SaveEveryMoverClass)->Unit(benchmark::kMillisecond);

	// The same document read into a fresh grid: the object table, then the thinkers, each mover
	// claiming its planes again.
	void BM_LoadEveryMoverClass(benchmark::State &state)
	{
		EnsureWorld();
		{
			worldtest::FGridLevel saved(GridSide);
			saved.StartMovers();
			const std::string text = SaveMovers(saved);
			worldtest::FGridLevel loaded(GridSide);
			int movers = 0;
			for (auto _ : state)
			{
				FDoomSerializer arc(&loaded.level);
				arc.OpenReader(text.c_str(), text.size());
				arc.ReadObjects(false);
				loaded.level.Thinkers.SerializeThinkers(arc, false);
				arc.Close();
				state.PauseTiming();
				movers = loaded.Movers();
				loaded.level.Thinkers.DestroyAllThinkers(true);
				state.ResumeTiming();
			}
			if (!CheckResult(state, movers, GridSide * GridSide, "movers loaded")) return;
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}
	BENCHMARK(BM_LoadEveryMoverClass)->Unit(benchmark::kMillisecond);
} // namespace
