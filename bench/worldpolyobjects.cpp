// Polyobject render pieces and explosions on destructible lines, on freedoom2's MAP12, the
// largest Freedoom map: 50 polyobjects of 16 sides each, spread over the map, have their pieces
// thrown away and cut again along the BSP each iteration, as after a tic in which all of them
// moved.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <vector>

#include "actor.h"
#include "actorflags.h"
#include "benchcheck.h"
#include "destructible.h"
#include "c_cvars.h"
#include "filesystem.h"
#include "gameinfo.h"
#include "levellocals.h"
#include "mapstartservice.h"
#include "nametextures.h"
#include "printf.h"
#include "types.h"
#include "worldservice.h"
#include "xlat.h"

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

	void BM_PolyobjectPiecesOf50MovedOnMap12(benchmark::State &state)
	{
		const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
		EnsureWorld();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		MapStartService.Install(nullptr);
		maptest::FNameTexturesInstalled textures;
		const FString savedTranslator = gameinfo.translator;
		gameinfo.translator = "xlat/doom_base.txt";
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString((data / "freedoom2.wad").string().c_str()));
		if (!std::filesystem::exists(data / "freedoom2.wad") || !fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		ClearLineTranslators();
		{
			FLevelLocals level;
			level.MapName = "MAP12";
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			level.SetupLevel(0, true);
			SetPrintStringHook(old);
			// Each stand-in polyobject takes 16 front sides of the map, from places spread evenly
			// over the side list, so the outlines lie all over the BSP.
			const unsigned sides = level.sides.Size();
			level.Polyobjects.Resize(50);
			for (unsigned i = 0; i < 50; i++)
			{
				Polyobj &po = level.Polyobjects[i];
				po.Level = &level;
				po.tag = int(i + 1);
				DVector2 sum(0, 0);
				for (unsigned k = 0; k < 16; k++)
				{
					Side *side = &level.sides[(i * (sides / 50) + k) % sides];
					po.Sidedefs.Push(side);
					sum += side->linedef->v1->p;
				}
				po.CenterSpot = DVector2(sum.X / 16, sum.Y / 16);
			}
			int pieces = 0;
			for (auto _ : state)
			{
				const auto start = std::chrono::steady_clock::now();
				for (Polyobj &po : level.Polyobjects)
					po.ClearPieces();
				level.LinkPolyobjPieces();
				state.SetIterationTime(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
			}
			for (Polyobj &po : level.Polyobjects)
				for (FPolyPiece *p = po.subsectorlinks; p != nullptr; p = p->snext)
					pieces++;
			state.counters["pieces"] = pieces;
			state.counters["nodes"] = level.nodes.Size();
			CheckResult(state, pieces >= 50, true, "every polyobject has pieces");
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
		}
		gameinfo.translator = savedTranslator;
	}
	BENCHMARK(BM_PolyobjectPiecesOf50MovedOnMap12)->UseManualTime()->Unit(benchmark::kMicrosecond);
} // namespace

// Explosions on MAP12 with 100 health on every line, from spots spread over the map's sectors
// 32 units over their floors; each iteration puts the healths back outside the timing.
namespace
{
	void BM_ExplosionOnDestructibleMap12(benchmark::State &state)
	{
		const std::filesystem::path data(TARVEX_BENCH_DATA_DIR);
		EnsureWorld();
		if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
		MapStartService.Install(nullptr);
		maptest::FNameTexturesInstalled textures;
		const FString savedTranslator = gameinfo.translator;
		gameinfo.translator = "xlat/doom_base.txt";
		TDynArray<FString> files;
		files.Push(
		    FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
		files.Push(FString((data / "freedoom2.wad").string().c_str()));
		if (!std::filesystem::exists(data / "freedoom2.wad") || !fileSystem.Initialize(files))
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		ClearLineTranslators();
		const double reach = double(state.range(0));
		{
			FLevelLocals level;
			level.MapName = "MAP12";
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			level.SetupLevel(0, true);
			SetPrintStringHook(old);
			auto *spot = static_cast<AActor *>(RUNTIME_CLASS(AActor)->CreateNew());
			spot->Level = &level;
			spot->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
			std::vector<DVector3> spots;
			for (unsigned i = 0; i < level.sectors.Size(); i += 7)
			{
				const DVector2 c = level.sectors[i].centerspot;
				Sector *sec = level.PointInSector(c.X, c.Y);
				spots.push_back(DVector3(c.X, c.Y, sec->floorplane.ZatPoint(c) + 32));
			}
			size_t next = 0;
			int64_t damaged = 0;
			for (auto _ : state)
			{
				for (Line &line : level.lines)
					line.health = 100;
				const DVector3 &p = spots[next++ % spots.size()];
				spot->pos = p;
				spot->CurSector = level.PointInSector(p.X, p.Y);
				const auto start = std::chrono::steady_clock::now();
				FDestructible::GeometryRadiusAttack(spot, nullptr, 128, reach, NAME_None, 0);
				state.SetIterationTime(
				    std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
				for (Line &line : level.lines)
					damaged += line.health < 100;
			}
			state.counters["lines_hit"] =
			    benchmark::Counter(double(damaged), benchmark::Counter::kAvgIterations);
			CheckResult(state, damaged > 0, true, "some line took damage");
			spot->Destroy();
			level.Thinkers.DestroyAllThinkers(false);
			level.FreeLevel(true);
		}
		gameinfo.translator = savedTranslator;
	}
	BENCHMARK(BM_ExplosionOnDestructibleMap12)
	    ->Arg(128)
	    ->Arg(1024)
	    ->UseManualTime()
	    ->Unit(benchmark::kMicrosecond);
} // namespace
