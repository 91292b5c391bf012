// The script bindings' walks and workers: a ThinkerIterator step over 10,000 actors (per Next),
// a BlockThingsIterator of radius 128 made and drained around each of 1,000 actors on freedoom2
// MAP12 (per iterator), and Thing_Spawn at 100 spots (per thing spawned).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/filesystem/filesystem.h"
#include "gamebench.h"
#include "simulation/records/levellocals.h"
#include "framework/utility/printf.h"
#include "simulation/scriptbindings/scriptiterators.h"
#include "simulation/actors/sectorcrush.h"
#include "simulation/world/specialhandlers.h"
#include "simulation/gamedata/thingnumbers.h"
#include "simulation/scriptbindings/thinkeriterator.h"

namespace
{
	const char *FixtureSource = "version \"4.13\"\n"
	                            "class BenchSpawned : Actor\n"
	                            "{\n"
	                            "\tDefault { Radius 8; Height 16; }\n"
	                            "\tStates { Spawn: UNKN A -1; Stop; }\n"
	                            "}\n";

	using GameBench::Silent;

	// The base archive and the fixture class, compiled once, with the play simulation's services.
	bool EnsureGame(benchmark::State &state)
	{
		return GameBench::EnsureGame(state, FixtureSource, [] { Actors_InstallPlaySimService(); });
	}

	// freedoom2 MAP12 without its things.
	bool LoadMap12(benchmark::State &state, FLevelLocals &level)
	{
		const std::string path = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";
		TDynArray<FString> paths;
		paths.Push(FString(path.c_str()));
		if (!std::filesystem::exists(path) || !fileSystem.Initialize(paths))
		{
			state.SkipWithError((path + " is missing").c_str());
			return false;
		}
		level.MapName = "MAP12";
		PrintStringFunc old = SetPrintStringHook(Silent);
		level.SetupLevel(0, true);
		SetPrintStringHook(old);
		return level.lines.Size() > 0;
	}

	// A fixed pseudo-random point of the blockmap's area.
	DVector2 Somewhere(const FLevelLocals &level, uint32_t &seed)
	{
		auto next = [&] { return double((seed = seed * 1664525u + 1013904223u) >> 8) / double(1u << 24); };
		const double x = level.blockmapOrigin.X + next() * level.blockmapWidth * 128.0;
		const double y = level.blockmapOrigin.Y + next() * level.blockmapHeight * 128.0;
		return DVector2(x, y);
	}

	// With argument 1 the script iterator's step, with 0 the engine's list walk under it, so the
	// two figures show what the script-facing checks cost.
	void BM_ThinkerIteratorNext(benchmark::State &state)
	{
		if (!EnsureGame(state)) return;
		FLevelLocals level;
		for (int i = 0; i < 10000; i++)
			level.NewThinker(RUNTIME_CLASS(AActor), STAT_DEFAULT);
		CurrentLevel = &level;
		DThinkerIterator *it = ThinkerIterator_Create(RUNTIME_CLASS(AActor), MAX_STATNUM + 1);
		GC::PinObject(it);
		int64_t steps = 0;
		const bool script = state.range(0) != 0;
		for (auto _ : state)
		{
			for (;;)
			{
				DThinker *t = script ? ThinkerIterator_Next(it, false) : it->Iterator.Next(false);
				steps++;
				if (t == nullptr) break;
				benchmark::DoNotOptimize(t);
			}
		}
		state.SetItemsProcessed(steps);
		GC::UnpinObject(it);
		CurrentLevel = nullptr;
		level.Thinkers.DestroyAllThinkers(false);
		GC::FullGC();
	}
	BENCHMARK(BM_ThinkerIteratorNext)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

	void BM_BlockThingsIteratorAround(benchmark::State &state)
	{
		if (!EnsureGame(state)) return;
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		CurrentLevel = &level;
		PClassInfo *type = PClassInfo::FindClass("BenchSpawned");
		std::vector<AActor *> actors;
		uint32_t seed = 12;
		for (int i = 0; i < 1000; i++)
		{
			const DVector2 at = Somewhere(level, seed);
			actors.push_back(AActor::Spawn(&level, type, DVector3(at.X, at.Y, 0), false));
		}
		int64_t made = 0, found = 0;
		for (auto _ : state)
		{
			for (AActor *origin : actors)
			{
				DBlockThingsIterator *it = BlockThingsIterator_Create(origin, 128, false);
				while (BlockThingsIterator_Next(it))
					found++;
				made++;
				// Left to the collector like a script's, but freed here so the heap stays flat.
				it->Destroy();
			}
			state.PauseTiming();
			GC::FullGC();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(made);
		state.counters["found"] = benchmark::Counter(double(found) / double(made > 0 ? made : 1));
		CurrentLevel = nullptr;
		level.FreeLevel(true);
		GC::FullGC();
	}
	BENCHMARK(BM_BlockThingsIteratorAround)->Unit(benchmark::kMillisecond);

	void BM_ThingSpawnAtSpots(benchmark::State &state)
	{
		if (!EnsureGame(state)) return;
		FLevelLocals level;
		if (!LoadMap12(state, level)) return;
		CurrentLevel = &level;
		PClassInfo *type = PClassInfo::FindClass("BenchSpawned");
		SpawnNumberTable[250] = type;
		uint32_t seed = 99;
		for (int i = 0; i < 100; i++)
		{
			const DVector2 at = Somewhere(level, seed);
			AActor::Spawn(&level, type, DVector3(at.X, at.Y, 0), false)->ChangeTid(7);
		}
		int64_t spawned = 0;
		for (auto _ : state)
		{
			P_ThingSpawn(&level, 7, nullptr, 250, false, 8, 0);
			state.PauseTiming();
			FThinkerIterator it(&level, RUNTIME_CLASS(AActor));
			while (DThinker *t = it.Next())
			{
				auto *a = static_cast<AActor *>(t);
				if (a->tid == 8)
				{
					spawned++;
					a->Destroy();
				}
			}
			GC::FullGC();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(spawned);
		SpawnNumberTable.Remove(250);
		CurrentLevel = nullptr;
		level.FreeLevel(true);
		GC::FullGC();
	}
	BENCHMARK(BM_ThingSpawnAtSpots)->Unit(benchmark::kMicrosecond);
} // namespace
