// Benchmarks of the console layer: CVar look-up by name through the registry.
#include <benchmark/benchmark.h>

// ---- CVar look-up by name ----
#include <vector>
#include "benchcheck.h"
#include "c_cvars.h"
#include "fstring.h"

namespace
{
	// Every declared CVar plus 1000 made at run time, looked up by name in a scrambled order
	// with the letter case of the console (as typed); half the names in upper case.
	struct FCVarLookupSet
	{
		std::vector<FString> Names;

		FCVarLookupSet()
		{
			RegisterDeclaredCVars();
			for (int i = 0; i < 1000; i++)
			{
				C_CreateCVar(FString::MakeFormatted("bench_cvar_%d", i).GetText(), CVAR_Int, 0);
			}
			for (FBaseCVar *var : C_GatherCVars(0xFFFFFFFF))
			{
				Names.push_back(var->GetName());
			}
			for (int i = 0; i < 1000; i++)
			{
				FString name = FString::MakeFormatted("bench_cvar_%d", (i * 7919) % 1000);
				if (i & 1) name.ToUpper();
				Names.push_back(name);
			}
		}
	};

	FCVarLookupSet &LookupSet()
	{
		static FCVarLookupSet set;
		return set;
	}
} // namespace

static void BM_FindConsoleVariable(benchmark::State &state)
{
	const std::vector<FString> &names = LookupSet().Names;
	size_t i = 0;
	int64_t missed = 0;
	for (auto _ : state)
	{
		FBaseCVar *var = FindConsoleVariable(names[i].GetText());
		benchmark::DoNotOptimize(var);
		missed += var == nullptr;
		if (++i == names.size()) i = 0;
	}
	CheckResult(state, missed, int64_t(0), "names of existing CVars not found");
	state.counters["cvars"] = double(C_CountCVars());
}
BENCHMARK(BM_FindConsoleVariable);

// A name that is not a CVar (and not in the name table): the executor's path for commands.
static void BM_FindConsoleVariableMissing(benchmark::State &state)
{
	LookupSet();
	int64_t found = 0;
	for (auto _ : state)
	{
		FBaseCVar *var = FindConsoleVariable("no_such_cvar_anywhere");
		benchmark::DoNotOptimize(var);
		found += var != nullptr;
	}
	CheckResult(state, found, int64_t(0), "look-ups of a missing name that found a CVar");
}
BENCHMARK(BM_FindConsoleVariableMissing);
