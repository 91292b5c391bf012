// Benchmarks of the console layer: CVar look-up by name through the registry.
#include <benchmark/benchmark.h>

// ---- CVar look-up by name ----
#include <vector>
#include "benchcheck.h"
#include "framework/console/cvars.h"
#include "framework/utility/fstring.h"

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

// ---- key bindings ----
#include "framework/console/bindings.h"
#include "framework/console/buttons.h"
#include "framework/console/dispatch.h"
#include "framework/utility/configfile.h"
#include "framework/utility/systemclock.h"

#include <string>

namespace
{
	// A clock a second further on at every reading: no two presses make a double click.
	uint64_t BenchClockNs = 0;
	uint64_t BenchClockRead()
	{
		return BenchClockNs += 1000000000u;
	}

	// A bound "+forward" key pressed and released: the binding look-up, the double-click window
	// and the executor down to the button.
	void BM_BoundButtonPressRelease(benchmark::State &state)
	{
		gamestate = GameState_Level;
		ButtonTable.Initialize(GameButtonNames, 32);
		UnbindAllTables();
		Bindings.SetBind(17, "+forward");
		I_SetClockSource(BenchClockRead, nullptr);
		I_StartClock();
		InputEventData down, up;
		down.type = EV_KeyDown;
		up.type = EV_KeyUp;
		down.data1 = up.data1 = 17;
		for (auto _ : state)
		{
			C_HandleKeyBinding(&down, &Bindings, &DoubleBindings);
			C_HandleKeyBinding(&up, &Bindings, &DoubleBindings);
		}
		CheckResult(state, ButtonTable.FindButton("forward")->IsDown, false,
		            "forward held after the release");
		I_SetClockSource(nullptr, nullptr);
		// Two events an iteration: the figure per event is half the time.
		state.SetItemsProcessed(int64_t(state.iterations()) * 2);
	}
	BENCHMARK(BM_BoundButtonPressRelease);

	// Three full tables written to a configuration section each and read back.
	void BM_ArchiveAndReadThreeTables(benchmark::State &state)
	{
		FKeyBindings *const tables[3] = {&Bindings, &DoubleBindings, &AutomapBindings};
		for (FKeyBindings *table : tables)
			for (int code = 1; code < NUM_KEYS; code++)
				table->SetBind(code, FString::MakeFormatted("echo key %d", code).GetText());
		const char *const sections[3] = {"B.Bindings", "B.DoubleBindings", "B.AutomapBindings"};
		for (auto _ : state)
		{
			FConfigFile config;
			for (int t = 0; t < 3; t++)
			{
				config.SelectSection(sections[t], true);
				tables[t]->ArchiveBindings(&config);
			}
			for (int t = 0; t < 3; t++)
			{
				config.SelectSection(sections[t]);
				tables[t]->UnbindAll();
				const char *key, *value;
				while (config.NextEntry(key, value))
					tables[t]->SetBindByKeyName(key, value);
			}
		}
		CheckResult(state, std::string(AutomapBindings.GetBinding(451).GetText()),
		            std::string("echo key 451"), "binding of Pad_Y read back");
	}
	BENCHMARK(BM_ArchiveAndReadThreeTables)->Unit(benchmark::kMicrosecond);
} // namespace
