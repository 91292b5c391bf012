// Benchmarks of the actor natives as compiled scripts call them: a million calls of
// CountsAsKill() and Distance2D(other) against script methods of the same signature doing the
// same work, in the unchecked and the checked interpreter (range 0 and 1), and the cost of one
// Vec3Offset and one Distance3D call, from scripts and through their direct entries. Each loop's result is
// checked against the expected sum.
#include <benchmark/benchmark.h>

#include <cmath>

#include "simulation/records/actor.h"
#include "benchcheck.h"
#include "benchscripts.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "simulation/records/levellocals.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmexec/vmexec.h"
#include "framework/scriptruntime/objects/worldservice.h"

// The native function objects whose DirectCall the two direct benchmarks invoke.
extern VMFunction *AActor_Vec3Offset_VMPtr;
extern VMFunction *AActor_Distance3D_VMPtr;

namespace
{
	// Passes of the script loop in one benchmark iteration, and the factor in the expected sums,
	// so changing it keeps the checks valid.
	constexpr int Calls = 1000000;

	// The loops are do-while and run their body at least once, so n must be 1 or more. Each adds
	// its call's result to the returned sum, which is what lets RunLoop verify that the calls did
	// their work. ScriptCountsAsKill needs its first flag bit set and its second clear.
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

	// Both actors point back at Level, so the struct must outlive them and stay at one address;
	// Actors() keeps it in a static.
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
		// Set before the work, so a failed setup is not repeated: later calls return the null
		// pointer at once, and each benchmark then skips with an error.
		tried = true;
		// A null DObject class means no earlier benchmark in this process has set up the registry
		// yet.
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
		// CreateNew puts the actors in no thinker list, so their level is set by hand, and the two
		// flags keep them out of the sector and block lists.
		for (AActor *a : {made.Self, made.Other})
		{
			a->Level = &made.Level;
			a->flags |= AF1_NOSECTOR | AF1_NOBLOCKMAP;
		}
		// The kill loops expect every call to count, which needs this flag on Self.
		made.Self->flags |= AF1_COUNTKILL;
		// Self stays at the origin: 30 and 40 give a 2D distance of exactly 50, and 12 in height
		// makes the 3D one sqrt(2500 + 144), about 51.42.
		made.Other->pos = DVector3(30, 40, 12);
		actors = &made;
		return actors;
	}

	// Every script function of the class runs in the interpreter the range picks.
	VMScriptFunction *Prepared(benchmark::State &state, FBenchActors *actors, const char *name)
	{
		const VMEntryFunc entry = state.range(0) == 0 ? VMExec_Unchecked::Exec : VMExec_Checked::Exec;
		// The helper methods are switched along with the loop function, or a checked loop could
		// call an unchecked helper. Entry points persist on the shared class, so each run sets
		// them anew.
		for (const char *f : {"ScriptCountsAsKill", "ScriptDistance2D", name})
		{
			PSymbol *sym = actors->Class->VMType->Symbols.FindSymbol(FName(f), false);
			if (sym == nullptr) return nullptr;
			static_cast<PFunction *>(sym)->Variants[0].Implementation->EntryPoint = entry;
		}
		state.SetLabel(state.range(0) == 0 ? "unchecked" : "checked");
		// Cannot be null here, because the loop above already looked up `name`.
		PSymbol *sym = actors->Class->VMType->Symbols.FindSymbol(FName(name), false);
		return static_cast<VMScriptFunction *>(static_cast<PFunction *>(sym)->Variants[0].Implementation);
	}

	// R must be the script function's return type, int for the kill loops and double for the rest,
	// since the VM writes the return value straight into `result`.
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
			// The implicit self comes first. Without another actor the count moves up to the
			// second slot and only two parameters are passed, as for NativeKills(int n).
			if (!withOther) params[1] = VMValue(Calls);
			VMReturn ret(&result);
			VMCall(f, params, withOther ? 3 : 2, &ret, 1);
			benchmark::DoNotOptimize(result);
		}
		// Seconds per loop pass, shown with its unit prefix ("15n" is 15 ns).
		state.counters["per-call"] = benchmark::Counter(
		    double(Calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
		// Each iteration overwrites `result`, so this checks the sum of the last one, outside the
		// timed loop.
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
		// Every partial sum of 50s is a whole number a double holds exactly, so the product equals
		// the sum the script builds.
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
		// Self stands at height 0, so each offset position has z = 3.
		RunLoop<double>(state, "Offsets", false, 3.0 * Calls, "summed heights");
	}
	BENCHMARK(BM_Vec3Offset_Native)->Arg(0)->Unit(benchmark::kMillisecond);

	void BM_Distance3D_Native(benchmark::State &state)
	{
		// The square root is not exact, so a million additions gather rounding that a single
		// product would not. Adding in the same order as the script reproduces it.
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
		// The cast checks nothing, so this signature must match the native's entry: self, three
		// offsets, a bool, and the result through the last pointer.
		auto direct = reinterpret_cast<void (*)(AActor *, double, double, double, bool, DVector3 *)>(
		    native->DirectCall);
		DVector3 out;
		double dz = 3;
		for (auto _ : state)
		{
			// Makes the compiler assume dz may have changed, so the call cannot be worked out once
			// and moved ahead of the loop.
			benchmark::DoNotOptimize(dz);
			direct(actors->Self, 1, 2, dz, false, &out);
			benchmark::DoNotOptimize(out);
		}
		// One more untimed call with a literal 3, whose height is then checked.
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
		// A local copy, so that DoNotOptimize can treat the pointer as changed on each pass.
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
		// Passes Other although the script ignores it, so the call has the same three parameters
		// as the distance loops. Subtract its per-call figure from theirs to get the cost of the
		// call alone.
		RunLoop<double>(state, "EmptyLoop", true, double(Calls), "loop passes");
	}
	BENCHMARK(BM_EmptyLoop)->Arg(0)->Unit(benchmark::kMillisecond);
} // namespace
