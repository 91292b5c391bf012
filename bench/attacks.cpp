// Attacks on freedoom2 MAP12 among 500 monsters of a script class: a line attack over 2048
// units from random spots (its puff spawned and removed), an auto-aim walk over the same
// distance, and a 128-unit blast at a random monster's spot. Figures are per call.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "benchscripts.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/actors/hitscan.h"
#include "simulation/records/levellocals.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"

namespace
{
	constexpr int MonsterCount = 500;
	constexpr int SpotCount = 4096;

	const char *FixtureSource = "version \"4.13\"\n"
	                            "class BenchPuff : Actor\n"
	                            "{\n"
	                            "\tDefault { +NOBLOCKMAP +NOGRAVITY +ALWAYSPUFF }\n"
	                            "\tStates { Spawn: UNKN A 4; Stop; }\n"
	                            "}\n"
	                            "class BenchMonster : Actor\n"
	                            "{\n"
	                            "\tDefault { Health 1000000000; Radius 20; Height 56; Mass 100; +SOLID "
	                            "+SHOOTABLE +ISMONSTER +NOBLOOD }\n"
	                            "\tStates { Spawn: UNKN A -1; Stop; }\n"
	                            "}\n";

	struct FPositions
	{
		uint32_t seed = 4444;
		double Next(double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		}
	};

	struct FBenchLevel
	{
		FLevelLocals Level;
		std::vector<AActor *> Monsters;
		std::vector<AActor *> Shooters; // outside the blockmap, so no shot meets another shooter
		std::vector<double> Angles;
		bool Ready = false;
	};

	// The base archive with the fixture classes, then MAP12 with the monsters, compiled and
	// loaded once for all the benchmarks.
	FBenchLevel *EnsureLevel(benchmark::State &state)
	{
		static FBenchLevel *bench = nullptr;
		static bool tried = false;
		if (!tried)
		{
			tried = true;
			PClassInfo::StaticInit();
			InitBasicTypes();
			KScript_InstallCompilerService();
			World_InstallService();
			ActorDefinitions_InstallService();
			if (!CompileBenchScripts("tarvex_attackbench", FixtureSource)) return nullptr;
			FindGameBaseClasses();
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			const int unkn = FindOrAddSprite("UNKN", false);
			if (unkn >= 0) SpriteDefTable[unkn].numframes = 1;
			SkillInfos.Clear();
			SkillInfos.Push(SkillInfo());
			Actors_InstallLinkService();
			Actors_InstallTickService();

			const std::string path = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";
			TDynArray<FString> wad;
			wad.Push(FString(path.c_str()));
			if (!std::filesystem::exists(path) || !fileSystem.Initialize(wad)) return nullptr;
			bench = new FBenchLevel;
			FLevelLocals &level = bench->Level;
			level.MapName = "MAP12";
			try
			{
				level.SetupLevel(0, true);
			}
			catch (const CEngineError &)
			{
				return nullptr;
			}
			const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
			const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
			FPositions rng;
			PClassInfo *monster = PClassInfo::FindClass("BenchMonster");
			for (int i = 0; i < MonsterCount; i++)
				bench->Monsters.push_back(AActor::Spawn(
				    &level, monster, DVector3(rng.Next(x0, x1), rng.Next(y0, y1), ONFLOORZ), false));
			PClassInfo *shooter = PClassInfo::FindClass("BenchPuff");
			for (int i = 0; i < SpotCount; i++)
			{
				const double x = rng.Next(x0, x1), y = rng.Next(y0, y1);
				AActor *a = AActor::Spawn(&level, shooter, DVector3(x, y, ONFLOORZ), false);
				a->Height = 56;
				bench->Shooters.push_back(a);
				bench->Angles.push_back(rng.Next(0, 360));
			}
			bench->Ready = true;
		}
		if (bench == nullptr || !bench->Ready)
		{
			state.SkipWithError("freedoom2 MAP12 or the base archive is missing");
			return nullptr;
		}
		return bench;
	}

	void BM_LineAttack(benchmark::State &state)
	{
		FBenchLevel *bench = EnsureLevel(state);
		if (bench == nullptr) return;
		// Argument 0: no puff class, the bare trace and damage.
		PClassInfo *puff = state.range(0) != 0 ? PClassInfo::FindClass("BenchPuff") : nullptr;
		size_t i = 0;
		int64_t calls = 0;
		for (auto _ : state)
		{
			AActor *made = bench->Shooters[i]->LineAttack(bench->Angles[i], 2048, 0, 1, NAME_Hitscan, puff);
			if (made != nullptr) made->Destroy();
			i = (i + 1) % bench->Shooters.size();
			// The collector steps as a game's tics step it, at the pace the allocations set, so
			// removing the puff is timed too (bare steps fell behind: the heap grew by every puff).
			if (++calls % 16 == 0) GC::UpdateAllocationHistory();
		}
		state.SetItemsProcessed(calls);
	}
	BENCHMARK(BM_LineAttack)->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

	void BM_AimLineAttack(benchmark::State &state)
	{
		FBenchLevel *bench = EnsureLevel(state);
		if (bench == nullptr) return;
		size_t i = 0;
		int64_t calls = 0;
		double sum = 0;
		for (auto _ : state)
		{
			FTranslatedLineTarget t;
			sum += bench->Shooters[i]->AimLineAttack(bench->Angles[i], 2048, &t);
			i = (i + 1) % bench->Shooters.size();
			calls++;
		}
		benchmark::DoNotOptimize(sum);
		state.SetItemsProcessed(calls);
	}
	BENCHMARK(BM_AimLineAttack)->Unit(benchmark::kMicrosecond);

	void BM_RadiusAttack(benchmark::State &state)
	{
		FBenchLevel *bench = EnsureLevel(state);
		if (bench == nullptr) return;
		// A bomb 30 units beside each monster in turn, placed before the timing.
		std::vector<AActor *> bombs;
		PClassInfo *bombclass = PClassInfo::FindClass("BenchPuff");
		for (AActor *m : bench->Monsters)
			bombs.push_back(
			    AActor::Spawn(m->Level, bombclass, DVector3(m->pos.X + 30, m->pos.Y, m->pos.Z), false));
		size_t i = 0;
		int64_t calls = 0;
		for (auto _ : state)
		{
			bombs[i]->RadiusAttack(nullptr, 128, 128, NAME_None, 0, 0, NAME_None);
			i = (i + 1) % bombs.size();
			calls++;
		}
		state.SetItemsProcessed(calls);
	}
	BENCHMARK(BM_RadiusAttack)->Unit(benchmark::kMicrosecond);
} // namespace
