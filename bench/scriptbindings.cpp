// The script bindings' walks and workers: a ThinkerIterator step over 10,000 actors (per Next),
// a BlockThingsIterator of radius 128 made and drained around each of 1,000 actors on freedoom2
// MAP12 (per iterator), and Thing_Spawn at 100 spots (per thing spawned).
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "actor.h"
#include "dobjtype.h"
#include "filesystem.h"
#include "gamebench.h"
#include "levellocals.h"
#include "printf.h"
#include "scriptiterators.h"
#include "sectorcrush.h"
#include "specialhandlers.h"
#include "thingnumbers.h"
#include "thinkeriterator.h"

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
// Benchmarks of the actor natives as compiled scripts call them: a million calls of
// CountsAsKill() and Distance2D(other) against script methods of the same signature doing the
// same work, in the unchecked and the checked interpreter (range 0 and 1), and the cost of one
// Vec3Offset and one Distance3D call, from scripts and through their direct entries. Each loop's result is
// checked against the expected sum.
#include <benchmark/benchmark.h>

#include <cmath>

#include "actor.h"
#include "benchcheck.h"
#include "benchscripts.h"
#include "dobjtype.h"
#include "levellocals.h"
#include "types.h"
#include "vm.h"
#include "vmexec/vmexec.h"
#include "worldservice.h"

extern VMFunction *AActor_Vec3Offset_VMPtr;
extern VMFunction *AActor_Distance3D_VMPtr;

namespace
{
	constexpr int Calls = 1000000;

	const char *const Script = R"(version "4.13"
class BenchActor : Actor
{
	bool ScriptCountsAsKill() { return (flags & 0x400000) && !(flags & 0x8000000); }
	double ScriptDistance2D(Actor other) { return (other.pos.xy - pos.xy).Length(); }

	int NativeKills(int n) { int s = 0; int i = 0; do { if (CountsAsKill()) s++; i++; } while (i < n); return s; }
	int ScriptKills(int n) { int s = 0; int i = 0; do { if (ScriptCountsAsKill()) s++; i++; } while (i < n); return s; }
	double NativeDistances(Actor o, int n) { double s = 0; int i = 0; do { s += Distance2D(o); i++; } while (i < n); return s; }
	double ScriptDistances(Actor o, int n) { double s = 0; int i = 0; do { s += ScriptDistance2D(o); i++; } while (i < n); return s; }
	double Offsets(int n) { double s = 0; int i = 0; do { Vector3 v = Vec3Offset(1, 2, 3); s += v.z; i++; } while (i < n); return s; }
	double Distances3D(Actor o, int n) { double s = 0; int i = 0; do { s += Distance3D(o); i++; } while (i < n); return s; }
	// The loop alone, for the cost of the calls above without it.
	double EmptyLoop(Actor o, int n) { double s = 0; int i = 0; do { s += 1; i++; } while (i < n); return s; }
}
)";

	struct FBenchActors
	{
		FLevelLocals Level;
		PClassInfo *Class = nullptr;
		AActor *Self = nullptr;
		AActor *Other = nullptr;
	};

	// The scripts, compiled once, and two actors 50 apart in x, y and 12 in z.
	FBenchActors *Actors()
	{
		static FBenchActors *actors = nullptr;
		static bool tried = false;
		if (tried) return actors;
		tried = true;
		if (RUNTIME_CLASS(DObject) == nullptr)
		{
			PClassInfo::StaticInit();
			InitBasicTypes();
		}
		if (WorldService.IsNull()) World_InstallService();
		if (!CompileBenchScripts("tarvex_bench_scriptbindings", Script)) return nullptr;
		static FBenchActors made;
		made.Class = PClassInfo::FindClass("BenchActor");
		if (made.Class == nullptr) return nullptr;
		made.Self = static_cast<AActor *>(made.Class->CreateNew());
		made.Other = static_cast<AActor *>(made.Class->CreateNew());
		for (AActor *a : {made.Self, made.Other})
		{
			a->Level = &made.Level;
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		}
		made.Self->flags |= AF1_COUNTKILL;
		made.Other->pos = DVector3(30, 40, 12);
		actors = &made;
		return actors;
	}

	// Every script function of the class runs in the interpreter the range picks.
	VMScriptFunction *Prepared(benchmark::State &state, FBenchActors *actors, const char *name)
	{
		const VMEntryFunc entry = state.range(0) == 0 ? VMExec_Unchecked::Exec : VMExec_Checked::Exec;
		for (const char *f : {"ScriptCountsAsKill", "ScriptDistance2D", name})
		{
			PSymbol *sym = actors->Class->VMType->Symbols.FindSymbol(FName(f), false);
			if (sym == nullptr) return nullptr;
			static_cast<PFunction *>(sym)->Variants[0].Implementation->EntryPoint = entry;
		}
		state.SetLabel(state.range(0) == 0 ? "unchecked" : "checked");
		PSymbol *sym = actors->Class->VMType->Symbols.FindSymbol(FName(name), false);
		return static_cast<VMScriptFunction *>(static_cast<PFunction *>(sym)->Variants[0].Implementation);
	}

	template <class R>
	void RunLoop(benchmark::State &state, const char *name, bool withOther, R expected, const char *what)
	{
		FBenchActors *actors = Actors();
		VMScriptFunction *f = actors != nullptr ? Prepared(state, actors, name) : nullptr;
		if (f == nullptr)
		{
			state.SkipWithError("the script did not compile");
			return;
		}
		R result{};
		for (auto _ : state)
		{
			VMValue params[3] = {VMValue(static_cast<const void *>(actors->Self)),
			                     VMValue(static_cast<const void *>(actors->Other)), VMValue(Calls)};
			if (!withOther) params[1] = VMValue(Calls);
			VMReturn ret(&result);
			VMCall(f, params, withOther ? 3 : 2, &ret, 1);
			benchmark::DoNotOptimize(result);
		}
		// Seconds per loop pass, shown with its unit prefix ("15n" is 15 ns).
		state.counters["per-call"] = benchmark::Counter(
		    double(Calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		CheckResult(state, result, expected, what);
	}

	void BM_CountsAsKill_Native(benchmark::State &state)
	{
		RunLoop<int>(state, "NativeKills", false, Calls, "kills counted");
	}
	BENCHMARK(BM_CountsAsKill_Native)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_CountsAsKill_ScriptMethod(benchmark::State &state)
	{
		RunLoop<int>(state, "ScriptKills", false, Calls, "kills counted");
	}
	BENCHMARK(BM_CountsAsKill_ScriptMethod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_Distance2D_Native(benchmark::State &state)
	{
		RunLoop<double>(state, "NativeDistances", true, 50.0 * Calls, "summed distances");
	}
	BENCHMARK(BM_Distance2D_Native)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_Distance2D_ScriptMethod(benchmark::State &state)
	{
		RunLoop<double>(state, "ScriptDistances", true, 50.0 * Calls, "summed distances");
	}
	BENCHMARK(BM_Distance2D_ScriptMethod)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

	void BM_Vec3Offset_Native(benchmark::State &state)
	{
		RunLoop<double>(state, "Offsets", false, 3.0 * Calls, "summed heights");
	}
	BENCHMARK(BM_Vec3Offset_Native)->Arg(0)->Unit(benchmark::kMillisecond);

	void BM_Distance3D_Native(benchmark::State &state)
	{
		double expected = 0;
		for (int i = 0; i < Calls; i++)
			expected += std::sqrt(2500.0 + 144.0);
		RunLoop<double>(state, "Distances3D", true, expected, "summed distances");
	}
	BENCHMARK(BM_Distance3D_Native)->Arg(0)->Unit(benchmark::kMillisecond);

	// The direct entries themselves, as compiled code without the interpreter's call would reach
	// them: the work of one call.
	void BM_Vec3Offset_Direct(benchmark::State &state)
	{
		FBenchActors *actors = Actors();
		auto *native = actors != nullptr ? static_cast<VMNativeFunction *>(AActor_Vec3Offset_VMPtr) : nullptr;
		if (native == nullptr || native->DirectCall == nullptr)
		{
			state.SkipWithError("no direct entry");
			return;
		}
		auto direct = reinterpret_cast<void (*)(AActor *, double, double, double, bool, DVector3 *)>(
		    native->DirectCall);
		DVector3 out;
		double dz = 3;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(dz);
			direct(actors->Self, 1, 2, dz, false, &out);
			benchmark::DoNotOptimize(out);
		}
		direct(actors->Self, 1, 2, 3, false, &out);
		CheckResult(state, out.Z, 3.0, "offset height");
	}
	BENCHMARK(BM_Vec3Offset_Direct)->Unit(benchmark::kNanosecond);

	void BM_Distance3D_Direct(benchmark::State &state)
	{
		FBenchActors *actors = Actors();
		auto *native = actors != nullptr ? static_cast<VMNativeFunction *>(AActor_Distance3D_VMPtr) : nullptr;
		if (native == nullptr || native->DirectCall == nullptr)
		{
			state.SkipWithError("no direct entry");
			return;
		}
		auto direct = reinterpret_cast<double (*)(AActor *, AActor *)>(native->DirectCall);
		AActor *other = actors->Other;
		for (auto _ : state)
		{
			benchmark::DoNotOptimize(other);
			benchmark::DoNotOptimize(direct(actors->Self, other));
		}
		CheckResult(state, direct(actors->Self, other), std::sqrt(2500.0 + 144.0), "distance");
	}
	BENCHMARK(BM_Distance3D_Direct)->Unit(benchmark::kNanosecond);

	void BM_EmptyLoop(benchmark::State &state)
	{
		RunLoop<double>(state, "EmptyLoop", true, double(Calls), "loop passes");
	}
	BENCHMARK(BM_EmptyLoop)->Arg(0)->Unit(benchmark::kMillisecond);
// The action functions on actors ticking in a built room: 10,000 actors in one-tic loops whose
// every tic calls A_Jump(128, ...) (native, or the same written in KScript), against the bare
// loop (per actor and tic is the figure divided by 10,000); and CheckLOF from a monster to its
// target 2,048 units away across the room.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "actor.h"
#include "actors/loadactors.h"
#include "actors/spritetable.h"
#include "actors/states.h"
#include "actortic.h"
#include "benchcheck.h"
#include "c_cvars.h"
#include "dobjtype.h"
#include "expression.h"
#include "filesystem.h"
#include "gamebaseclasses.h"
#include "gameexpressions.h"
#include "levellocals.h"
#include "mapthingservice.h"
#include "printf.h"
#include "resourcetest_helpers.h"
#include "types.h"
#include "vm.h"
#include "vmbuilder.h"
#include "vmnatives.h"
#include "worldlinks.h"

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
		fstest::TempDir Dir;
		FNoThings NoThings;
		std::unique_ptr<FLevelLocals> Level;

		FBenchGame()
		{
			const std::filesystem::path mod = Dir.Path / "mod";
			std::filesystem::create_directories(mod);
			std::ofstream(mod / "KSCRIPT") << FixtureSource;
			const std::string wad = Dir.File(
			    "room.wad",
			    fstest::BuildWad({{"MAP01", {}}, {"TEXTMAP", fstest::Bytes(RoomMap)}, {"ENDMAP", {}}}));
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
} // namespace
