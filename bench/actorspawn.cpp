// Spawning on the Freedoom maps and actors of script classes ticking on freedoom2 MAP12: every
// thing of the 100 maps spawned through the map-thing spawner (per spawned thing), 10,000
// actors in their Spawn states with and without an empty KScript action in every state (per
// actor and tic is the figure divided by 10,000), and the massacre of 5,000 monsters.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "benchcheck.h"
#include "simulation/actors/damage.h"
#include "simulation/actors/damageadjusters.h"
#include "simulation/records/damageadjusterservice.h"
#include "simulation/records/actordeathservice.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "gamebench.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/records/levellocals.h"
#include "simulation/maploading/mapdata.h"
#include "simulation/gamedata/mapinfo/skills.h"
#include "simulation/actors/mapthings.h"
#include "simulation/records/mapthingservice.h"
#include "simulation/actors/monsterai.h"
#include "framework/utility/printf.h"
#include "simulation/gamedata/thingnumbers.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"

namespace
{
	constexpr int ActorCount = 10000;

	const char *FixtureSource =
	    "version \"4.13\"\n"
	    "class BenchIdle : Actor\n"
	    "{\n"
	    "\tStates { Spawn: UNKN A 3; UNKN B 5; UNKN C 2; Loop; }\n"
	    "}\n"
	    "class BenchBusy : Actor\n"
	    "{\n"
	    "\taction void A_Nothing() {}\n"
	    "\tStates { Spawn: UNKN A 3 A_Nothing; UNKN B 5 A_Nothing; UNKN C 2 A_Nothing; Loop; }\n"
	    "}\n"
	    "class BenchMonster : Actor\n"
	    "{\n"
	    "\tDefault { Health 20; Radius 20; Height 56; +SOLID +SHOOTABLE +ISMONSTER +COUNTKILL }\n"
	    "\tStates { Spawn: UNKN A -1; Stop; Death: UNKN A 5; UNKN A -1; Stop; }\n"
	    "}\n";

	using GameBench::Silent;

	// The base archive and the fixture classes, compiled once, with the services of the play
	// simulation, one skill and the engine's editor numbers.
	bool EnsureGame(benchmark::State &state)
	{
		return GameBench::EnsureGame(state, FixtureSource,
		                             []
		                             {
			                             SkillInfos.Clear();
			                             SkillInfo skill;
			                             skill.SpawnFilter = 4;
			                             SkillInfos.Push(skill);
			                             EditorNumberTable.Clear();
			                             MapThingTypeEntry unknown;
			                             unknown.Type = PClassInfo::FindClass("Unknown");
			                             EditorNumberTable[0] = unknown;
		                             });
	}

	bool Mount(benchmark::State &state, const char *file)
	{
		const std::string path = std::string(TARVEX_SOURCE_DIR) + "/data/" + file;
		TDynArray<FString> paths;
		paths.Push(FString(path.c_str()));
		if (!std::filesystem::exists(path) || !fileSystem.Initialize(paths))
		{
			state.SkipWithError((path + " is missing").c_str());
			return false;
		}
		return true;
	}

	class FCapturingSpawner : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *, TDynArray<MapThing> &things, int) override { Things = things; }
		TDynArray<MapThing> Things;
	};

	struct FMapLoad
	{
		std::unique_ptr<FLevelLocals> Level;
		TDynArray<MapThing> Things;
	};

	// Every Freedoom map's things spawned at skill 3 in single player, each map's actors destroyed
	// and collected before the next one (untimed), as a level change frees the old level's.
	void BM_SpawnMapThings(benchmark::State &state)
	{
		if (!EnsureGame(state)) return;
		std::vector<FMapLoad> maps;
		FCapturingSpawner capture;
		MapThingService.Install(&capture);
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (const char *file : {"freedoom1.wad", "freedoom2.wad", "freedm.wad"})
		{
			if (!Mount(state, file)) break;
			for (int lump = 0; fileSystem.ValidLump(lump); lump++)
			{
				const char *name = fileSystem.GetShortName(lump);
				const bool doom1 = strlen(name) == 4 && name[0] == 'E' && name[2] == 'M';
				const bool doom2 = strlen(name) == 5 && strncmp(name, "MAP", 3) == 0;
				if (!(doom1 || doom2) || !MapExists(name)) continue;
				FMapLoad load;
				load.Level = std::make_unique<FLevelLocals>();
				load.Level->MapName = name;
				load.Level->SetupLevel(0, true);
				load.Things = capture.Things;
				maps.push_back(std::move(load));
			}
		}
		// With known classes every editor number of the maps spawns the fixture class, so no
		// thing goes through the "Unknown type" message.
		const bool known = state.range(0) != 0;
		if (known)
		{
			MapThingTypeEntry idle;
			idle.Type = PClassInfo::FindClass("BenchIdle");
			for (FMapLoad &map : maps)
				for (MapThing &thing : map.Things)
					if (thing.EdNum > 0 && EditorNumberTable.CheckKey(thing.EdNum) == nullptr)
						EditorNumberTable[thing.EdNum] = idle;
			for (FMapLoad &map : maps)
				for (MapThing &thing : map.Things)
					thing.info = EditorNumberTable.CheckKey(thing.EdNum);
		}
		Actors_InstallMapThingService();
		int64_t spawned = 0;
		for (auto _ : state)
		{
			for (FMapLoad &map : maps)
			{
				MapThingService->SpawnThings(map.Level.get(), map.Things, 0);
				state.PauseTiming();
				FThinkerIterator it(map.Level.get(), RUNTIME_CLASS(AActor));
				while (DThinker *t = it.Next())
				{
					spawned++;
					t->Destroy();
				}
				GC::FullGC();
				map.Level->deathmatchstarts.Clear();
				map.Level->AllPlayerStarts.Clear();
				state.ResumeTiming();
			}
		}
		SetPrintStringHook(old);
		state.SetItemsProcessed(spawned);
		for (FMapLoad &map : maps)
			map.Level->FreeLevel(true);
		MapThingService.Install(nullptr);
		if (known)
		{
			MapThingTypeEntry unknown = *EditorNumberTable.CheckKey(0);
			EditorNumberTable.Clear();
			EditorNumberTable[0] = unknown;
		}
	}
	// Argument 0: Freedoom's numbers, unknown to the base archive; 1: every number known.
	BENCHMARK(BM_SpawnMapThings)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	// 10,000 spawned actors on MAP12, linked into sectors and blocks, in their Spawn states:
	// without actions, or with an empty script action in every state.
	void BM_TickScriptActors(benchmark::State &state)
	{
		if (!EnsureGame(state) || !Mount(state, "freedoom2.wad")) return;
		static FCapturingSpawner none;
		MapThingService.Install(&none);
		FLevelLocals level;
		level.MapName = "MAP12";
		level.SetupLevel(0, true);
		PClassInfo *cls = PClassInfo::FindClass(state.range(0) ? "BenchBusy" : "BenchIdle");
		uint32_t seed = 12345;
		auto next = [&](double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		};
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		for (int i = 0; i < ActorCount; i++)
			AActor::Spawn(&level, cls, DVector3(next(x0, x1), next(y0, y1), ONFLOORZ), false);
		for (auto _ : state)
		{
			level.Thinkers.RunThinkers(&level);
			level.time++;
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
		level.FreeLevel(true);
		MapThingService.Install(nullptr);
	}
	BENCHMARK(BM_TickScriptActors)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

	// 5,000 monsters spread over MAP12 (spawned untimed before each run), every one killed by
	// the massacre through the whole damage and death path.
	void BM_Massacre5000(benchmark::State &state)
	{
		if (!EnsureGame(state) || !Mount(state, "freedoom2.wad")) return;
		static FCapturingSpawner none;
		MapThingService.Install(&none);
		Actors_InstallDeathService();
		Actors_InstallDamageAdjusterService();
		FLevelLocals level;
		level.MapName = "MAP12";
		level.SetupLevel(0, true);
		PClassInfo *cls = PClassInfo::FindClass("BenchMonster");
		const double x0 = level.blockmapOrigin.X, y0 = level.blockmapOrigin.Y;
		const double x1 = x0 + 128.0 * level.blockmapWidth, y1 = y0 + 128.0 * level.blockmapHeight;
		uint32_t seed = 54321;
		auto next = [&](double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		};
		constexpr int count = 5000;
		for (auto _ : state)
		{
			state.PauseTiming();
			for (int i = 0; i < count; i++)
				AActor::Spawn(&level, cls, DVector3(next(x0, x1), next(y0, y1), ONFLOORZ), false);
			state.ResumeTiming();
			const int killed = P_Massacre(&level, false, NAME_None);
			state.PauseTiming();
			const bool right = CheckResult(state, killed, count, "monsters killed");
			FThinkerIterator it(&level, RUNTIME_CLASS(AActor));
			while (DThinker *t = it.Next())
				t->Destroy();
			state.ResumeTiming();
			if (!right) break;
		}
		level.FreeLevel(true);
		ActorDeathService.Install(nullptr);
		DamageAdjusterService.Install(nullptr);
		MapThingService.Install(nullptr);
	}
	BENCHMARK(BM_Massacre5000)->Unit(benchmark::kMillisecond);
} // namespace
