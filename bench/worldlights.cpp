// Benchmarks of the sector light effects, the scrollers and the map-start pass: one tic of
// 10,000 light effects of every kind and of 10,000 scrollers on a generated grid, and the
// map-start pass of all 100 Freedoom maps, each map loaded untimed and its pass timed alone; a
// lightning flash on freedoom2 MAP12, its lighting tic alone and through its fade; a tic of 1,000
// dynamic lights on MAP12, on moving and on still actors.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "benchcheck.h"
#include "framework/console/cvars.h"
#include "simulation/records/actor.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "gridlevel.h"
#include "simulation/records/levellocals.h"
#include "simulation/world/lighteffects.h"
#include "simulation/world/lightning.h"
#include "simulation/actors/lightsources.h"
#include "simulation/maploading/mapdata.h"
#include "maplabels.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/world/mapstartspecials.h"
#include "framework/utility/memory.h"
#include "nametextures.h"
#include "framework/utility/printf.h"
#include "simulation/world/scrollers.h"
#include "framework/scriptruntime/objects/types.h"
#include "worldmap12.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "simulation/maploading/xlat.h"

namespace
{
	using worldbench::EnsureWorld;

	constexpr int GridSide = 100; // 10,000 cells, one light effect or scroller each

	// Seven kinds in turn, so that every tick body runs about 1,400 times.
	void StartLights(FLevelLocals *level)
	{
		for (Sector &s : level->sectors)
		{
			Sector *sec = &s;
			s.lightlevel = int16_t(96 + s.Index() % 128);
			switch (s.Index() % 7)
			{
			case 0:
				CreateLightEffect<DFireFlicker>(level, [&](DFireFlicker *l) { l->InitFireFlicker(sec); });
				break;
			case 1:
				CreateLightEffect<DFlicker>(level, [&](DFlicker *l) { l->InitFlicker(sec, 200, 40); });
				break;
			case 2:
				CreateLightEffect<DLightFlash>(level,
				                               [&](DLightFlash *l) { l->InitLightFlash(sec, 40, 200); });
				break;
			case 3:
				CreateLightEffect<DStrobe>(level, [&](DStrobe *l) { l->InitStrobe(sec, 200, 40, 5, 15); });
				break;
			case 4:
				CreateLightEffect<DGlow>(level, [&](DGlow *l) { l->InitGlow(sec); });
				break;
			case 5:
				CreateLightEffect<DGlow2>(level, [&](DGlow2 *l) { l->InitGlow2(sec, 200, 40, 70, false); });
				break;
			default:
				CreateLightEffect<DPhased>(level,
				                           [&](DPhased *l) { l->InitPhased(sec, 48, s.Index() & 63); });
				break;
			}
		}
		level->Thinkers.RunThinkers(level); // out of the fresh lists
	}

	// One tic of the grid's 10,000 effects, as `start` made them. A tic allocates nothing.
	void TimeGridTics(benchmark::State &state, void (*start)(FLevelLocals *))
	{
		EnsureWorld();
		{
			worldtest::FGridLevel grid(GridSide);
			start(&grid.level);
			int64_t allocated = 0;
			for (auto _ : state)
			{
				const int64_t before = HeapBytesAllocated.load(std::memory_order_relaxed);
				grid.level.Thinkers.RunThinkers(&grid.level);
				allocated += HeapBytesAllocated.load(std::memory_order_relaxed) - before;
			}
			if (!CheckResult(state, allocated, 0, "bytes allocated by the tics")) return;
			grid.level.Thinkers.DestroyAllThinkers(true);
		}
		state.SetItemsProcessed(state.iterations() * GridSide * GridSide);
	}

	void BM_TenThousandLightEffectsOneTic(benchmark::State &state)
	{
		TimeGridTics(state, StartLights);
	}
	BENCHMARK(BM_TenThousandLightEffectsOneTic)->Unit(benchmark::kMicrosecond);

	// A quarter each wall, floor, ceiling and accelerating displacement floor scrollers.
	void StartScrollers(FLevelLocals *level)
	{
		const int cells = int(level->sectors.Size());
		level->sides.Resize(cells);
		for (int i = 0; i < cells; i++)
		{
			Side &side = level->sides[i];
			side.sidenum = i;
			side.linedef = &level->lines[i];
			side.sector = level->lines[i].frontsector;
			level->lines[i].sidedef[0] = &side;
		}
		for (int i = 0; i < cells; i++)
		{
			Sector *sec = &level->sectors[i];
			switch (i % 4)
			{
			case 0:
				CreateScroller(level, DScroller::sc_side, nullptr, nullptr, &level->sides[i], 0, 1, 0.5);
				break;
			case 1:
				sec->planes[SECTOR_FLOOR].angle = 30;
				CreateScroller(level, DScroller::sc_floor, nullptr, sec, nullptr, 0, 0.5, 1);
				break;
			case 2:
				CreateScroller(level, DScroller::sc_ceiling, nullptr, sec, nullptr, 0, -1, 0);
				break;
			default:
				CreateScroller(level, DScroller::sc_floor, &level->sectors[(i + 1) % cells], sec, nullptr, 1,
				               1, 1);
				break;
			}
		}
		level->Thinkers.RunThinkers(level); // out of the fresh lists
	}

	void BM_TenThousandScrollersOneTic(benchmark::State &state)
	{
		TimeGridTics(state, StartScrollers);
	}
	BENCHMARK(BM_TenThousandScrollersOneTic)->Unit(benchmark::kMicrosecond);

	// The map-start pass of every map of the three Freedoom WADs; the time is the sum over the
	// 100 maps, each loaded without the pass and then given it.
	void BM_MapStartPassAllFreedoomMaps(benchmark::State &state)
	{
		const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
		EnsureWorld();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		MapStartService.Install(nullptr);
		const FString savedTranslator = gameinfo.translator;
		gameinfo.translator = "xlat/doom_base.txt";
		int maps = 0;
		for (auto _ : state)
		{
			double seconds = 0;
			maps = 0;
			for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
			{
				const std::string wad = (data / file).string();
				TDynArray<FString> files;
				files.Push(FString(
				    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
				files.Push(FString(wad.c_str()));
				if (!std::filesystem::exists(wad) || !fileSystem.Initialize(files))
				{
					state.SkipWithError("the Freedoom WADs are not in data/");
					return;
				}
				ClearLineTranslators();
				for (const std::string &label : maptest::MountedMapLabels())
				{
					FLevelLocals level;
					level.MapName = label.c_str();
					PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
					level.SetupLevel(0, true);
					const auto start = std::chrono::steady_clock::now();
					FMapStartSpecials(&level).SpawnSpecials();
					seconds +=
					    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
					SetPrintStringHook(old);
					level.Thinkers.DestroyAllThinkers(false);
					level.FreeLevel(true);
					maps++;
				}
			}
			state.SetIterationTime(seconds);
		}
		gameinfo.translator = savedTranslator;
		CheckResult(state, maps, 100, "maps");
	}
	BENCHMARK(BM_MapStartPassAllFreedoomMaps)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

	// Lightning on MAP12, the largest Freedoom map, with its sky ceilings known. `flashTicOnly`
	// times the tic that lights every outdoor sector alone; otherwise the whole flash, with the
	// tics that fade and restore the lights.
	void TimeLightningMap12(benchmark::State &state, bool flashTicOnly)
	{
		worldbench::FMap12 map12(state);
		if (!map12.Loaded) return;
		FLevelLocals &level = map12.Level;
		ForceLightning(&level, 0, FSoundIndex());
		TThinkerIterator<DLightningThinker> it(&level, STAT_LIGHTNING);
		DLightningThinker *lightning = it.Next();
		int lit = 0, tics = 0;
		for (auto _ : state)
		{
			lightning->NextLightningFlash = 0;
			const auto start = std::chrono::steady_clock::now();
			lightning->Tick();
			if (flashTicOnly)
				state.SetIterationTime(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			tics++;
			while (lightning->LightningFlashCount != 0)
			{
				lightning->Tick();
				tics++;
			}
			if (!flashTicOnly)
				state.SetIterationTime(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
		for (const Sector &s : level.sectors)
			if (s.GetTexture(SECTOR_CEILING).GetIndex() == maptest::FNameTextures::Sky) lit++;
		state.counters["outdoor"] = lit;
		state.counters["sectors"] = level.sectors.Size();
		state.counters["tics"] = benchmark::Counter(tics, benchmark::Counter::kAvgIterations);
		CheckResult(state, lit > 0, true, "outdoor sectors");
	}

	void BM_LightningFlashTicMap12(benchmark::State &state)
	{
		TimeLightningMap12(state, true);
	}
	BENCHMARK(BM_LightningFlashTicMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);

	void BM_LightningWholeFlashMap12(benchmark::State &state)
	{
		TimeLightningMap12(state, false);
	}
	BENCHMARK(BM_LightningWholeFlashMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);

	// 1,000 point lights of radius 64 on actors spread along MAP12's lines, 16 units in front of
	// each line's middle. With `moving` every actor steps one unit each tic, so every light relinks.
	void TimeDynamicLightsMap12(benchmark::State &state, bool moving)
	{
		worldbench::FMap12 map12(state);
		if (!map12.Loaded) return;
		FLevelLocals &level = map12.Level;
		constexpr int Count = 1000;
		int32_t args[5] = {255, 255, 255, 64, 0};
		std::vector<AActor *> owners;
		const unsigned lines = level.lines.Size();
		for (int i = 0; i < Count; i++)
		{
			const Line &line = level.lines[unsigned(uint64_t(i) * lines / Count)];
			const DVector2 mid = (line.v1->p + line.v2->p) * 0.5;
			const double len = line.delta.Length();
			const DVector2 normal =
			    len > 0 ? DVector2(line.delta.Y / len, -line.delta.X / len) : DVector2(0, 0);
			auto *a = static_cast<AActor *>(level.NewThinker(RUNTIME_CLASS(AActor)));
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			a->pos = DVector3(mid.X + normal.X * 16, mid.Y + normal.Y * 16, 32);
			a->subsector = level.FindSubsectorAt(a->pos.X, a->pos.Y);
			a->floorz = -32768;
			a->ceilingz = 32768;
			FLightSource *light = NewLightSource(&level);
			light->Owner = a;
			light->Args = args;
			light->Activate();
			a->AttachedLights.Push(light);
			owners.push_back(a);
		}
		P_TickLightSources(&level);
		int tic = 0;
		for (auto _ : state)
		{
			if (moving)
			{
				const double step = (tic++ & 1) ? -1 : 1;
				for (AActor *a : owners)
					a->pos.X += step;
			}
			const auto start = std::chrono::steady_clock::now();
			P_TickLightSources(&level);
			state.SetIterationTime(
			    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
		}
		int walls = 0;
		for (const FLightSource *l = level.LightSources; l != nullptr; l = l->Next)
			for (const FLightNode *n = l->TouchingSides; n != nullptr; n = n->lightNext)
				walls++;
		state.counters["lights"] = CountLightSources(&level);
		state.counters["walls"] = walls;
		CheckResult(state, walls > 0, true, "walls reached");
		for (AActor *a : owners)
			a->DeleteAttachedLights();
	}

	void BM_ThousandDynamicLightsMovingMap12(benchmark::State &state)
	{
		TimeDynamicLightsMap12(state, true);
	}
	BENCHMARK(BM_ThousandDynamicLightsMovingMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);

	void BM_ThousandDynamicLightsStillMap12(benchmark::State &state)
	{
		TimeDynamicLightsMap12(state, false);
	}
	BENCHMARK(BM_ThousandDynamicLightsStillMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace
