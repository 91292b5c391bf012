// Benchmarks of the actor definitions: the whole actor load (compile, build, finalise and check)
// over the base archive and a generated mod of 2,000 actor classes, each with fields, a property,
// a flag definition, action functions, a default block and 20 states; and over the base archive
// and the hand-written weapon and monster add-on of the tests (KScript and DECORATE, about 2,000
// lines), the compile speed of code as add-ons write it; and the script JIT over the base
// archive's functions.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cstring>
#include <vector>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "actorloadbench.h"
#include "benchcheck.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmnatives.h"
#include "framework/jit/jit.h"
#include "framework/scriptruntime/vm/vm.h"

using namespace ActorLoadBench;

namespace
{
	constexpr int ClassCount = 2000;

	std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// A default block with built-in and script properties and flags, and 20 states: direct calls,
	// anonymous functions of both kinds, random durations, keywords and jumps.
	std::string DefaultsAndStates(int i)
	{
		const std::string n = std::to_string(i);
		return "\tDefault\n\t{\n"
		       "\t\tself.Power" +
		       n + " " + std::to_string(i % 7) +
		       ", 1.5;\n"
		       "\t\t+self.Lit" +
		       n +
		       ";\n"
		       "\t\t+SHOOTABLE;\n"
		       "\t\tfloatbobphase 5;\n"
		       "\t\tscale 0.5;\n"
		       "\t}\n"
		       "\tStates(Actor)\n\t{\n"
		       "\tSpawn:\n\t\tBNCH ABCD 4;\n\t\tLoop;\n"
		       "\tSee:\n\t\tBNCH ABCD random(2, 5) A_Measure" +
		       n +
		       ";\n\t\tGoto See + 1;\n"
		       "\tMelee:\n\t\tBNCH EFGH 3 A_Charge" +
		       n +
		       "(1);\n\t\tGoto See;\n"
		       "\tMissile:\n\t\tBNCH IJKL 2 bright { A_Charge" +
		       n +
		       "(2); }\n\t\tGoto See;\n"
		       "\tDeath:\n\t\tBNCH MNOP 5;\n\t\tStop;\n"
		       "\t}\n";
	}

	// A chain of ten classes after ten, so that half the classes inherit what they declare.
	std::string GeneratedActors()
	{
		std::string text = "version \"4.13\"\n";
		for (int i = 0; i < ClassCount; i++)
		{
			std::string name = "BenchActor" + std::to_string(i);
			std::string parent = i % 10 == 0 ? "Actor" : "BenchActor" + std::to_string(i - 1);
			text += "class " + name + " : " + parent +
			        "\n{\n"
			        "\tint power" +
			        std::to_string(i) + ", flags" + std::to_string(i) +
			        ";\n"
			        "\tdouble reach" +
			        std::to_string(i) +
			        ";\n"
			        "\tproperty Power" +
			        std::to_string(i) + ": power" + std::to_string(i) + ", reach" + std::to_string(i) +
			        ";\n"
			        "\tflagdef Lit" +
			        std::to_string(i) + ": flags" + std::to_string(i) + ", " + std::to_string(i % 32) +
			        ";\n"
			        "\taction void A_Charge" +
			        std::to_string(i) +
			        "(int amount = 2)\n"
			        "\t{\n"
			        "\t\tinvoker.power" +
			        std::to_string(i) +
			        " += amount;\n"
			        "\t\tif (invoker.power" +
			        std::to_string(i) + " > 10) invoker.bLit" + std::to_string(i) +
			        " = true;\n"
			        "\t}\n"
			        "\taction(Actor) int A_Measure" +
			        std::to_string(i) + "() { return power" + std::to_string(i) + " * 2; }\n" +
			        DefaultsAndStates(i) + "}\n";
		}
		return text;
	}

	void BM_LoadActors2000Classes(benchmark::State &state)
	{
		KScript_InstallCompilerService();
		std::filesystem::path mod = std::filesystem::temp_directory_path() /
		                            ("tarvex_bench_actordefinitions_" + std::to_string(getpid()));
		std::filesystem::create_directories(mod);
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		files.Push(FString(mod.string().c_str()));
		PrintStringFunc old = SetPrintStringHook(Silent);

		std::ofstream(mod / "KSCRIPT") << GeneratedActors();

		for (auto _ : state)
		{
			if (!TimedLoad(state, files)) break;
			int generated = 0;
			for (PClassInfo *cls : AllActorClasses)
				generated += strncmp(cls->GetTypeName(), "BenchActor", 10) == 0;
			if (!CheckResult(state, generated, ClassCount, "generated actor classes")) break;
			PClassInfo *last = PClassInfo::FindClass("BenchActor1999");
			const ActorInfo *info = last != nullptr ? last->GetActorInfo() : nullptr;
			if (!CheckResult(state, info != nullptr ? info->NumOwnedStates : -1, 20,
			                 "states of the last class"))
				break;
		}
		SetPrintStringHook(old);
		std::filesystem::remove_all(mod);
		state.SetItemsProcessed(state.iterations() * ClassCount);
	}
	BENCHMARK(BM_LoadActors2000Classes)->Unit(benchmark::kMillisecond)->Iterations(5);

	// The lines of the add-on's sources, for the lines-per-second counter.
	int CountLines(const std::filesystem::path &folder)
	{
		int lines = 0;
		for (const auto &entry : std::filesystem::recursive_directory_iterator(folder))
		{
			if (!entry.is_regular_file()) continue;
			std::ifstream in(entry.path());
			std::string line;
			while (std::getline(in, line))
				lines++;
		}
		return lines;
	}

	void BM_LoadFixtureAddOn(benchmark::State &state)
	{
		KScript_InstallCompilerService();
		const std::filesystem::path addon = SourceRoot() / "tests" / "game" / "addon_fixture";
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		files.Push(FString(addon.string().c_str()));
		const int lines = CountLines(addon);
		PrintStringFunc old = SetPrintStringHook(Silent);
		for (auto _ : state)
		{
			if (!TimedLoad(state, files)) break;
			PClassInfo *boss = PClassInfo::FindClass("IwTyrant");
			const ActorInfo *info = boss != nullptr ? boss->GetActorInfo() : nullptr;
			if (!CheckResult(state, info != nullptr, true, "the add-on's boss class")) break;
			if (!CheckResult(state, PClassInfo::FindClass("IwLoudSergeant") != nullptr, true,
			                 "the add-on's DECORATE class"))
				break;
		}
		SetPrintStringHook(old);
		state.counters["lines/s"] =
		    benchmark::Counter(double(lines) * double(state.iterations()), benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_LoadFixtureAddOn)->Unit(benchmark::kMillisecond)->Iterations(20);

	// CPU time, so that a loaded machine's waits stay out of the per-function figures.
	double ThreadCpuMs()
	{
		timespec t;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
		return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
	}

	// The script JIT over every function of the base archive, its code listing logged as the
	// compiler always does: the whole compile in CPU ms (the counter "ms/archive"), the mean per
	// function and the slowest one.
	void BM_CompileBaseArchiveWithTheJit(benchmark::State &state)
	{
		KScript_InstallCompilerService();
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		PrintStringFunc old = SetPrintStringHook(Silent);
		double totalMs = 0, slowestMs = 0;
		size_t functions = 0, refused = 0;
		for (auto _ : state)
		{
			// The load is timed with the rest; the counters hold the compiles alone.
			const bool loaded = TimedLoad(state, files);
			state.PauseTiming();
			if (!loaded) break;
			std::vector<VMScriptFunction *> scripts;
			for (VMFunction *f : AllVMFunctions)
				if (auto *sf = dynamic_cast<VMScriptFunction *>(f); sf != nullptr && sf->CodeSize > 0)
					scripts.push_back(sf);
			state.ResumeTiming();
			for (VMScriptFunction *sf : scripts)
			{
				const double start = ThreadCpuMs();
				const VMEntryFunc entry = JIT_CompileFunction(sf);
				const double ms = ThreadCpuMs() - start;
				totalMs += ms;
				slowestMs = std::max(slowestMs, ms);
				functions++;
				refused += entry == nullptr;
			}
		}
		SetPrintStringHook(old);
		if (functions == 0) return;
		CheckResult(state, refused, size_t(0), "functions the JIT refused");
		state.counters["functions"] = double(functions) / double(state.iterations());
		state.counters["ms/archive"] = totalMs / double(state.iterations());
		state.counters["us/function"] = 1000 * totalMs / double(functions);
		state.counters["slowest ms"] = slowestMs;
	}
	BENCHMARK(BM_CompileBaseArchiveWithTheJit)->Unit(benchmark::kMillisecond)->Iterations(3);
} // namespace
