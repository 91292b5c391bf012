// Benchmarks of DECORATE: 1,250, 2,500 and 5,000 generated actor classes, each with a block of 20
// states (labels, jumps, keywords and action code), read, finalised and with every state function
// built, to show the cost per actor stays flat: the state blocks alone over the loaded base
// archive, and whole actor definitions in a DECORATE lump through the actor load.
#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "simulation/gamedata/actors/kccdoomcompiler.h"
#include "simulation/gamedata/actors/actorinfo.h"
#include "simulation/gamedata/actors/actorproperties.h"
#include "simulation/gamedata/actors/loadactors.h"
#include "simulation/gamedata/decorate/decoratestates.h"
#include "framework/utility/scanner.h"
#include "framework/scriptruntime/objects/symbols.h"
#include "actorloadbench.h"
#include "benchcheck.h"
#include "framework/scriptruntime/objects/collector.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/engineerrors.h"
#include "framework/compiler/expression.h"
#include "framework/filesystem/filesystem.h"
#include "framework/utility/printf.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/vm/vmbuilder.h"
#include "framework/scriptruntime/vm/vmnatives.h"

using namespace ActorLoadBench;

namespace
{
	std::filesystem::path SourceRoot()
	{
		return std::filesystem::path(TARVEX_SOURCE_DIR);
	}

	// One block of 20 states over four labels: plain frames, random durations, keywords, a jump
	// by offset, action calls and anonymous blocks.
	const char *const StateBlock =
	    "{\n"
	    "Spawn:\n"
	    "\tBNCH AB 10 NoDelay\n"
	    "\tBNCH C random(5, 15)\n"
	    "\tBNCH D 4 Bright\n"
	    "\tLoop\n"
	    "See:\n"
	    "\tBNCH EFGH 3 { health = health + 1; }\n"
	    "\tBNCH I 2 Fast\n"
	    "\tGoto See + 1\n"
	    "Missile:\n"
	    "\tBNCH JK 5 Offset(1, 2)\n"
	    "\tBNCH L 6 Bright { if (health > 100) { health = 100; } else { health += 2; } }\n"
	    "\tBNCH M 7\n"
	    "\tGoto See\n"
	    "Death:\n"
	    "\tBNCH NOPT 5\n"
	    "\tBNCH Q 5 { health = Random(1, 3) * 2; }\n"
	    "\tBNCH R 5 CanRaise\n"
	    "\tBNCH S -1\n"
	    "\tStop\n"
	    "}\n";

	// Chains of ten classes, so that half of them inherit the labels of a parent with states.
	void BM_DecorateStateBlocks(benchmark::State &state)
	{
		const int count = int(state.range(0));
		KScript_InstallCompilerService();
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		PrintStringFunc old = SetPrintStringHook(Silent);
		std::string text;
		for (int i = 0; i < count; i++)
			text += StateBlock;
		const FString source(text.c_str());

		for (auto _ : state)
		{
			state.PauseTiming();
			FreshRegistry();
			if (!fileSystem.Initialize(files))
			{
				state.SkipWithError("the lump directory did not mount");
				break;
			}
			std::string error = LoadActorsError();
			if (!CheckResult(state, error, std::string(), "base archive load error")) break;
			PNamespace *ns = NamespaceManager.NewNamespace(-1);
			PClassInfo *actor = GetActorBaseClass();
			state.ResumeTiming();

			int states = 0;
			try
			{
				FScriptScanner sc;
				sc.OpenString("bench:DECORATE", source);
				sc.SetCMode(true);
				PClassInfo *parent = actor;
				for (int i = 0; i < count; i++)
				{
					FString name;
					name.Format("DecoBench%d", i);
					if (i % 10 == 0) parent = actor;
					PClassInfo *cls = parent->CreateDerivedClass(FName(name.GetText()), parent->Size);
					InitializeActorDefaults(cls);
					FDefinitionBag bag;
					bag.Namespace = ns;
					bag.Info = cls;
					bag.fromDecorate = true;
					bag.statedef.MakeStateDefines(parent);
					DECORATE_ParseStates(sc, cls, bag);
					FinalizeClass(cls, bag.statedef);
					states += cls->GetActorInfo()->NumOwnedStates;
					parent = cls;
				}
				FunctionBuildList.Build();
			}
			catch (const CRecoverableError &err)
			{
				error = err.what();
			}
			if (!CheckResult(state, error, std::string(), "load error")) break;
			if (!CheckResult(state, states, 20 * count, "states")) break;
			if (!CheckResult(state, ScriptErrorCount, 0, "errors")) break;
		}
		SetPrintStringHook(old);
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_DecorateStateBlocks)
	    ->Arg(1250)
	    ->Arg(2500)
	    ->Arg(5000)
	    ->Unit(benchmark::kMillisecond)
	    ->Iterations(3);

	// The same classes as DECORATE "actor" definitions in a mod's lump, through the whole load.
	void BM_LoadDecorateLump(benchmark::State &state)
	{
		const int count = int(state.range(0));
		KScript_InstallCompilerService();
		std::filesystem::path mod =
		    std::filesystem::temp_directory_path() /
		    ("tarvex_bench_decorate_" + std::to_string(count) + "_" + std::to_string(getpid()));
		std::filesystem::create_directories(mod);
		{
			std::ofstream out(mod / "DECORATE");
			for (int i = 0; i < count; i++)
			{
				const std::string parent = i % 10 == 0 ? "Actor" : "DecoLump" + std::to_string(i - 1);
				out << "actor DecoLump" << i << " : " << parent << "\n{\n\tStates\n" << StateBlock << "}\n";
			}
		}
		TDynArray<FString> files;
		files.Push(FString((SourceRoot() / "resources" / "tarvex").string().c_str()));
		files.Push(FString(mod.string().c_str()));
		PrintStringFunc old = SetPrintStringHook(Silent);

		for (auto _ : state)
		{
			if (!TimedLoad(state, files)) break;
			if (!CheckResult(state,
			                 PClassInfo::FindClass(FName(("DecoLump" + std::to_string(count - 1)).c_str())) !=
			                     nullptr,
			                 true, "last class"))
				break;
		}
		SetPrintStringHook(old);
		std::filesystem::remove_all(mod);
		state.SetItemsProcessed(state.iterations() * count);
	}
	BENCHMARK(BM_LoadDecorateLump)
	    ->Arg(1250)
	    ->Arg(2500)
	    ->Arg(5000)
	    ->Unit(benchmark::kMillisecond)
	    ->Iterations(3);
} // namespace
