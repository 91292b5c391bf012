// The action functions on actors ticking in a built room: 10,000 actors in one-tic loops whose
// every tic calls A_Jump(128, ...) (native, or the same written in KScript), against the bare
// loop (per actor and tic is the figure divided by 10,000); and CheckLOF from a monster to its
// target 2,048 units away across the room; CountInv over a chain of 50 carried items and
// A_GiveInventory onto a stack, beside the same look-up written as a script loop. On
// freedoom2 MAP12, 500 shooters each spawn one missile (A_CustomMissile over
// A_SpawnProjectile, aimed at a target) or one item (A_SpawnItemEx) a tic from their states;
// the bench removes what they made, and the heap is measured over 100,000 spawns.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "simulation/records/actor.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/actors/spritetable.h"
#include "simulation/gamedata/actors/states.h"
#include "simulation/actors/actortic.h"
#include "benchcheck.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "simulation/gamedata/gamebaseclasses.h"
#include "simulation/gamedata/decorate/gameexpressions.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/mapthingservice.h"
#include "framework/utility/printf.h"
#include "testfiles.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "simulation/actors/worldlinks.h"

namespace
{
	constexpr int ActorCount = 10000;

	const char *FixtureSource = R"(version "4.13"
class BenchBareLoop : Actor
{
	States { Spawn: UNKN A 1; Loop; }
}
class BenchNativeJump : Actor
{
	States { Spawn: UNKN A 1 A_Jump(128, "Other"); Loop; Other: UNKN A 1; Goto Spawn; }
}
class BenchScriptJump : Actor
{
	action state A_ScriptJump(int chance, statelabel label)
	{
		if (chance <= 255 && random[CustomJump](0, 255) >= chance) return null;
		return ResolveState(label);
	}
	States { Spawn: UNKN A 1 A_ScriptJump(128, "Other"); Loop; Other: UNKN A 1; Goto Spawn; }
}
class BenchEmptyAction : Actor
{
	action void A_Nothing() {}
	States { Spawn: UNKN A 1 A_Nothing; Loop; }
}
class BenchShooter : Actor
{
	Default { Radius 16; Height 56; +SOLID +SHOOTABLE +ISMONSTER }
	States { Spawn: UNKN A -1; Stop; }
}
class BenchMissile : Actor
{
	Default { Radius 6; Height 8; Speed 20; Damage 0; +MISSILE +NOGRAVITY }
	States { Spawn: UNKN A -1; Stop; Death: UNKN A -1; Stop; }
}
class BenchItem : Actor
{
	Default { Radius 4; Height 4; +NOGRAVITY }
	States { Spawn: UNKN A -1; Stop; }
}
class BenchMissileShooter : Actor
{
	Default { Radius 20; Height 56; +ISMONSTER }
	States { Spawn: UNKN A 1 A_CustomMissile("BenchMissile", 32); Loop; }
}
class BenchItemShooter : Actor
{
	Default { Radius 20; Height 56; }
	States { Spawn: UNKN A 1 A_SpawnItemEx("BenchItem", 32, 0, 16, 0, 0, 0, 0, SXF_NOCHECKPOSITION); Loop; }
}
)";

	// 2,304 by 512, floor 0, ceiling 256.
	const char *RoomMap = R"(namespace = "Korva";
vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; } vertex { x = 2304.0; y = 512.0; } vertex { x = 2304.0; y = 0.0; }
sector { heightfloor = 0; heightceiling = 256; texturefloor = "F"; textureceiling = "F"; }
sidedef { sector = 0; texturemiddle = "W"; }
linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }
linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }
linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }
linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }
)";

	// Fifty item classes for a carried chain, and the carrier whose methods count and give.
	std::string InventoryBenchSource()
	{
		std::string s = "class BenchStack : Inventory { Default { Inventory.MaxAmount 2147483647; } }\n";
		for (int i = 1; i <= 50; i++)
			s += "class BenchItem" + std::to_string(i) + " : Inventory {}\n";
		s += R"(class BenchCarrier : Actor
{
	void GiveChain()
	{
		for (int i = 1; i <= 50; i++) GiveInventory(String.Format("BenchItem%d", i), 1);
	}
	int CountFirstGiven() { return CountInv("BenchItem1"); }
	int LoopFirstGiven()
	{
		for (Actor held = Inv; held != null; held = held.Inv)
		{
			if (held.GetClass() == "BenchItem1") return Inventory(held).Amount;
		}
		return 0;
	}
	bool GiveStack() { return A_GiveInventory("BenchStack", 1); }
}
)";
		return s;
	}

	int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	class FNoThings : public FMapThingService
	{
	public:
		void SpawnThings(FLevelLocals *, TDynArray<MapThing> &, int) override {}
	};

	// The base archive and the fixture classes compiled once, then the room loaded.
	struct FBenchGame
	{
		bool Ready = false;
		testsupport::TempDir Dir;
		FNoThings NoThings;
		std::unique_ptr<FLevelLocals> Level;

		FBenchGame()
		{
			const std::filesystem::path mod = Dir.Path / "mod";
			std::filesystem::create_directories(mod);
			std::ofstream(mod / "KSCRIPT") << FixtureSource << InventoryBenchSource();
			const std::string wad = Dir.File(
			    "room.wad", testsupport::BuildWad(
			                    {{"MAP01", {}}, {"TEXTMAP", testsupport::Bytes(RoomMap)}, {"ENDMAP", {}}}));
			PClassInfo::StaticInit();
			InitBasicTypes();
			KScript_InstallCompilerService();
			GameCompiler_InstallService();
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			files.Push(FString(mod.string().c_str()));
			if (!fileSystem.Initialize(files)) return;
			InitNativeTables();
			World_InstallService();
			ActorDefinitions_InstallService();
			PrintStringFunc old = SetPrintStringHook(Silent);
			const int lumps = ParseScripts();
			FunctionBuildList.Build();
			if (lumps != 2)
			{
				SetPrintStringHook(old);
				return;
			}
			FindGameBaseClasses();
			if (FindConsoleVariable("gennodes") == nullptr) RegisterDeclaredCVars();
			const int unkn = FindOrAddSprite("UNKN", false);
			if (unkn >= 0) SpriteDefTable[unkn].numframes = 1;
			Actors_InstallLinkService();
			Actors_InstallTickService();
			MapThingService.Install(&NoThings);
			TDynArray<FString> maps;
			maps.Push(FString(wad.c_str()));
			if (!fileSystem.Initialize(maps)) return;
			Level = std::make_unique<FLevelLocals>();
			Level->MapName = "MAP01";
			Level->SetupLevel(0, true);
			SetPrintStringHook(old);
			Ready = true;
		}
	};

	FBenchGame *Game(benchmark::State &state)
	{
		static FBenchGame game;
		if (!game.Ready) state.SkipWithError("the fixture did not compile or load");
		return game.Ready ? &game : nullptr;
	}

	void DestroyActors(FLevelLocals *level)
	{
		FThinkerIterator it(level, RUNTIME_CLASS(AActor));
		while (DThinker *t = it.Next())
			t->Destroy();
	}

	// Argument: 0 the bare loop, 1 the native A_Jump every tic, 2 the same in KScript, 3 an empty
	// script action every tic (what calling any action costs).
	void BM_JumpLoops(benchmark::State &state)
	{
		FBenchGame *game = Game(state);
		if (game == nullptr) return;
		FLevelLocals *level = game->Level.get();
		static const char *const classes[] = {"BenchBareLoop", "BenchNativeJump", "BenchScriptJump",
		                                      "BenchEmptyAction"};
		PClassInfo *cls = PClassInfo::FindClass(classes[state.range(0)]);
		if (cls == nullptr)
		{
			state.SkipWithError("no fixture class");
			return;
		}
		// Not solid and out of the blockmap's way: the figure is the state machine's.
		for (int i = 0; i < ActorCount; i++)
		{
			AActor *a =
			    AActor::Spawn(level, cls, DVector3(16 + (i % 100) * 22.5, 16 + (i / 100) * 4.8, 0), false);
			a->flags &= ~AF1_SOLID;
		}
		for (auto _ : state)
		{
			level->Thinkers.RunThinkers(level);
			level->time++;
		}
		state.SetItemsProcessed(int64_t(state.iterations()) * ActorCount);
		DestroyActors(level);
	}
	BENCHMARK(BM_JumpLoops)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

	// The native A_Jump(128, "Other") called straight through its VM entry, as state code does
	// once it has its arguments: per call.
	void BM_JumpNativeCall(benchmark::State &state)
	{
		FBenchGame *game = Game(state);
		if (game == nullptr) return;
		PClassInfo *cls = PClassInfo::FindClass("BenchNativeJump");
		AActor *actor = AActor::Spawn(game->Level.get(), cls, DVector3(100, 100, 0), false);
		VMFunction *jump =
		    static_cast<PFunction *>(cls->FindSymbol(FName("A_Jump"), true))->Variants[0].Implementation;
		const FName other("Other");
		FState *target = cls->FindState(1, &other, true);
		// A label naming "Other" alone, looked up in the class on every call.
		const int label = 0x10000000 + int(other.GetIndex());
		if (PClassInfo::FindStateByLabelIndex(label, cls, false) != target)
		{
			state.SkipWithError("no label value for Other");
			return;
		}
		VMValue params[5] = {VMValue(static_cast<const void *>(actor)),
		                     VMValue(static_cast<const void *>(actor)),
		                     VMValue(static_cast<const void *>(nullptr)), VMValue(256), VMValue(label)};
		FState *result = nullptr;
		VMReturn ret(reinterpret_cast<void **>(&result));
		VMCall(jump, params, 5, &ret, 1);
		if (!CheckResult(state, result == target, true, "A_Jump(256) to Other")) return;
		params[3] = VMValue(128);
		for (auto _ : state)
		{
			VMCall(jump, params, 5, &ret, 1);
			benchmark::DoNotOptimize(result);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		actor->Destroy();
	}
	BENCHMARK(BM_JumpNativeCall)->Unit(benchmark::kNanosecond);

	// CheckLOF with default arguments from a monster to its target 2,048 units across the room.
	void BM_CheckLOF(benchmark::State &state)
	{
		FBenchGame *game = Game(state);
		if (game == nullptr) return;
		FLevelLocals *level = game->Level.get();
		PClassInfo *cls = PClassInfo::FindClass("BenchShooter");
		AActor *shooter = AActor::Spawn(level, cls, DVector3(100, 256, 0), false);
		AActor *target = AActor::Spawn(level, cls, DVector3(2148, 256, 0), false);
		shooter->target = target;
		VMFunction *lof = nullptr;
		if (PSymbol *sym = cls->FindSymbol(FName("CheckLOF"), true))
			lof = static_cast<PFunction *>(sym)->Variants[0].Implementation;
		if (lof == nullptr)
		{
			state.SkipWithError("no CheckLOF");
			return;
		}
		// flags, range 0 (2,048 for monsters), minimum range, angle, pitch, height, width, ptr, forward
		VMValue params[10] = {VMValue(static_cast<const void *>(shooter)),
		                      VMValue(0),
		                      VMValue(0.0),
		                      VMValue(0.0),
		                      VMValue(0.0),
		                      VMValue(0.0),
		                      VMValue(0.0),
		                      VMValue(0.0),
		                      VMValue(0),
		                      VMValue(0.0)};
		int result = 0;
		VMReturn ret(&result);
		VMCall(lof, params, 10, &ret, 1);
		// 2,048 from centre to centre: the trace of 2,048 reaches the target's near side.
		if (!CheckResult(state, result, 1, "CheckLOF to the target")) return;
		for (auto _ : state)
		{
			VMCall(lof, params, 10, &ret, 1);
			benchmark::DoNotOptimize(result);
		}
		state.SetItemsProcessed(int64_t(state.iterations()));
		DestroyActors(level);
	}
	BENCHMARK(BM_CheckLOF)->Unit(benchmark::kMicrosecond);

	constexpr int SpawnerCount = 500;

	// freedoom2 MAP12 loaded beside the room, after the room's benchmarks.
	struct FSpawnLevel
	{
		bool Ready = false;
		std::unique_ptr<FLevelLocals> Level;
	};

	FSpawnLevel *SpawnLevel(benchmark::State &state)
	{
		static FSpawnLevel level;
		static bool tried = false;
		if (!tried && Game(state) != nullptr)
		{
			tried = true;
			const std::string path = std::string(TARVEX_SOURCE_DIR) + "/data/freedoom2.wad";
			TDynArray<FString> wad;
			wad.Push(FString(path.c_str()));
			if (std::filesystem::exists(path) && fileSystem.Initialize(wad))
			{
				PrintStringFunc old = SetPrintStringHook(Silent);
				level.Level = std::make_unique<FLevelLocals>();
				level.Level->MapName = "MAP12";
				level.Level->SetupLevel(0, true);
				SetPrintStringHook(old);
				level.Ready = level.Level->blockmapWidth > 0;
			}
		}
		if (!level.Ready) state.SkipWithError("freedoom2 MAP12 is missing");
		return level.Ready ? &level : nullptr;
	}

	size_t HeapInUse()
	{
		return mallinfo2().uordblks;
	}

	// Argument 0: missiles from A_CustomMissile; 1: items from A_SpawnItemEx. Items are spawns.
	void BM_SpawnFromStates(benchmark::State &state)
	{
		FSpawnLevel *spawn = SpawnLevel(state);
		if (spawn == nullptr) return;
		FLevelLocals *level = spawn->Level.get();
		const bool missiles = state.range(0) == 0;
		PClassInfo *shooterClass =
		    PClassInfo::FindClass(missiles ? "BenchMissileShooter" : "BenchItemShooter");
		PClassInfo *made = PClassInfo::FindClass(missiles ? "BenchMissile" : "BenchItem");
		PClassInfo *targetClass = PClassInfo::FindClass("BenchShooter");
		const double x0 = level->blockmapOrigin.X, y0 = level->blockmapOrigin.Y;
		uint32_t seed = 2024;
		auto next = [&seed](double lo, double hi)
		{
			seed = seed * 1664525u + 1013904223u;
			return lo + (hi - lo) * (double(seed >> 8) / double(1u << 24));
		};
		std::vector<AActor *> shooters;
		for (int i = 0; i < SpawnerCount; i++)
		{
			const DVector3 at(next(x0, x0 + 128.0 * level->blockmapWidth),
			                  next(y0, y0 + 128.0 * level->blockmapHeight), ONFLOORZ);
			AActor *shooter = AActor::Spawn(level, shooterClass, at, false);
			AActor *target =
			    AActor::Spawn(level, targetClass,
			                  DVector3(at.X + next(-512, 512), at.Y + next(-512, 512), ONFLOORZ), false);
			shooter->target = target;
			shooters.push_back(shooter);
		}
		auto removeMade = [&]
		{
			FThinkerIterator it(level, made);
			while (DThinker *t = it.Next())
				t->Destroy();
		};
		// Warmed up first, so that arrays that grow to their working size have grown.
		for (int i = 0; i < 4; i++)
		{
			level->Thinkers.RunThinkers(level);
			level->time++;
			removeMade();
		}
		GC::FullGC();
		const size_t heapBefore = HeapInUse();
		int64_t spawns = 0;
		for (auto _ : state)
		{
			// Only the spawners' tics are timed: the spawn with its aim and spawn check. A missile's
			// flight is a move like any other (the movement benchmarks time those), so what was
			// made is removed before it ever thinks.
			for (AActor *shooter : shooters)
				shooter->Tick();
			level->time++;
			spawns += SpawnerCount;
			state.PauseTiming();
			removeMade();
			// The collector steps once a tic, as in a game: it keeps pace with the removed
			// missiles, whose memory the next tic's spawns then take again.
			GC::UpdateAllocationHistory();
			state.ResumeTiming();
		}
		state.SetItemsProcessed(spawns);
		// The heap over 100,000 spawns more, after the timed ones.
		for (int i = 0; i < 100000 / SpawnerCount; i++)
		{
			level->Thinkers.RunThinkers(level);
			level->time++;
			removeMade();
		}
		GC::FullGC();
		state.counters["heap_growth_bytes"] = double(int64_t(HeapInUse()) - int64_t(heapBefore));
		for (AActor *a : shooters)
		{
			if (AActor *t = AActor::Checked(a->target)) t->Destroy();
			a->Destroy();
		}
		removeMade();
		GC::FullGC();
	}
	BENCHMARK(BM_SpawnFromStates)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

	// Argument: 0 CountInv of the item at the far end of a 50-item chain, 1 the same walk as a
	// script loop, 2 A_GiveInventory of one more onto a stack the carrier holds; per call.
	void BM_InventoryHelpers(benchmark::State &state)
	{
		FBenchGame *game = Game(state);
		if (game == nullptr) return;
		PClassInfo *cls = PClassInfo::FindClass("BenchCarrier");
		AActor *carrier = AActor::Spawn(game->Level.get(), cls, DVector3(100, 100, 0), false);
		static const char *const methods[] = {"CountFirstGiven", "LoopFirstGiven", "GiveStack"};
		auto method = [&](const char *name) -> VMFunction *
		{
			PSymbol *sym = cls->FindSymbol(FName(name), true);
			return sym != nullptr ? static_cast<PFunction *>(sym)->Variants[0].Implementation : nullptr;
		};
		VMFunction *give = method("GiveChain");
		VMFunction *call = method(methods[state.range(0)]);
		if (give == nullptr || call == nullptr)
		{
			state.SkipWithError("no carrier method");
			return;
		}
		// Script spawns go to the level scripts run in.
		FLevelLocals *previous = CurrentLevel;
		CurrentLevel = game->Level.get();
		VMValue self(static_cast<const void *>(carrier));
		VMCall(give, &self, 1, nullptr, 0);
		int result = 0;
		VMReturn ret(&result);
		VMCall(call, &self, 1, &ret, 1);
		if (CheckResult(state, result, 1, methods[state.range(0)]))
		{
			for (auto _ : state)
			{
				VMCall(call, &self, 1, &ret, 1);
				benchmark::DoNotOptimize(result);
			}
			state.SetItemsProcessed(int64_t(state.iterations()));
		}
		DestroyActors(game->Level.get());
		CurrentLevel = previous;
	}
	BENCHMARK(BM_InventoryHelpers)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kNanosecond);
} // namespace
