// Benchmarks of the actor definitions: the whole actor load (compile, build, finalise and check)
// over the base archive and a generated mod of 2,000 actor classes, each with fields, a property,
// a flag definition and action functions. The classes have no state blocks yet.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "actors/kccdoomcompiler.h"
#include "actors/loadactors.h"
#include "benchcheck.h"
#include "dobjgc.h"
#include "dobjtype.h"
#include "engineerrors.h"
#include "expression.h"
#include "filesystem.h"
#include "printf.h"
#include "types.h"
#include "vmnatives.h"

namespace
{
	constexpr int ClassCount = 2000;

	std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(__FILE__).parent_path().parent_path();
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
			        std::to_string(i) + "() { return power" + std::to_string(i) +
			        " * 2; }\n"
			        "}\n";
		}
		return text;
	}

	int Silent(int, const char *text)
	{
		return int(strlen(text));
	}

	// A fresh class registry each time, as a restart gives one: the classes of the last load go.
	void FreshRegistry()
	{
		if (RUNTIME_CLASS(DObject) != nullptr)
		{
			GC::FullGC();
			PClassInfo::StaticShutdown();
			GC::DeletePinSentinel();
			PClassInfo::bShutdown = false;
		}
		PClassInfo::StaticInit();
		InitBasicTypes();
		InitNativeTables();
	}

	void BM_LoadActors2000Classes(benchmark::State &state)
	{
		KScript_InstallCompilerService();
		std::filesystem::path mod = std::filesystem::temp_directory_path() / "tarvex_bench_actordefinitions";
		std::filesystem::create_directories(mod);
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		files.Push(FString(mod.string().c_str()));
		PrintStringFunc old = SetPrintStringHook(Silent);

		std::ofstream(mod / "KSCRIPT") << GeneratedActors();

		for (auto _ : state)
		{
			state.PauseTiming();
			FreshRegistry();
			if (!fileSystem.Initialize(files))
			{
				state.SkipWithError("the lump directory did not mount");
				break;
			}
			state.ResumeTiming();
			std::string error;
			try
			{
				LoadActors();
			}
			catch (const CRecoverableError &err)
			{
				error = err.what();
			}
			if (!CheckResult(state, error, std::string(), "load error")) break;
			if (!CheckResult(state, int(AllActorClasses.Size()), ClassCount + 1, "actor classes")) break;
		}
		SetPrintStringHook(old);
		std::filesystem::remove_all(mod);
		state.SetItemsProcessed(state.iterations() * ClassCount);
	}
	BENCHMARK(BM_LoadActors2000Classes)->Unit(benchmark::kMillisecond)->Iterations(5);
} // namespace
