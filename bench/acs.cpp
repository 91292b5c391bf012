// The ACS interpreter and loader: ten million additions in a script loop (sleeping a tic every
// 100,000 iterations, under the run-away limit) against lua5.4 running the same while loop as a
// child process; a mix of kinds of work, ns per p-code; a thousand scripts waking every tic, and
// a thousand on tag waits that do not end; a run-away script's tic; loading a large module.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "acsasm.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/utility/printf.h"
#include "simulation/levelscripts/acsmodule.h"
#include "simulation/levelscripts/acsscript.h"
#include "simulation/levelscripts/levelscripts.h"
#include "levelscriptbench.h"
#include "simulation/records/levellocals.h"

namespace
{
	// A room whose BEHAVIOR is `source`, loaded with the ACS runtime.
	class FBenchMap : public levelscriptbench::FRoomLevel
	{
	public:
		explicit FBenchMap(const std::string &source, const std::string &textmap = "")
		    : FRoomLevel(
		          +[]
		          {
			          if (LevelScriptService.IsNull()) LevelScripts_InstallService();
		          },
		          "", acsasm::Assemble(source), textmap)
		{
		}
	};

	constexpr int Additions = 10000000, PerTic = 100000;
	// The p-codes one iteration runs: four for the sum, two increments, four for the test.
	constexpr int PCodesPerIteration = 10;

	void BM_AcsTenMillionAdditions(benchmark::State &state)
	{
		const std::string source =
		    "script 1 open\n"
		    "@outer:\n PushWord 0\n StoreLocal 2\n"
		    "@inner:\n LoadLocal 1\n LoadLocal 0\n Add\n StoreLocal 1\n IncrementLocal 0\n"
		    " IncrementLocal 2\n LoadLocal 2\n PushWord " +
		    std::to_string(PerTic) + "\n IsLess\n JumpIfTrue @inner\n SleepImm 1\n LoadLocal 0\n PushWord " +
		    std::to_string(Additions) + "\n IsLess\n JumpIfTrue @outer\n EndScript\n";
		for (auto _ : state)
		{
			state.PauseTiming();
			FBenchMap map(source);
			state.ResumeTiming();
			for (int tic = 0; tic <= Additions / PerTic; tic++)
				map.Tick();
			state.PauseTiming();
			if (ACS_LevelThinker(&map.Level) != nullptr && ACS_LevelThinker(&map.Level)->Scripts != nullptr)
				state.SkipWithError("the loop did not end");
			state.ResumeTiming();
		}
		// Seconds per billion p-codes: nanoseconds per p-code.
		state.counters["ns_per_pcode"] =
		    benchmark::Counter(double(state.iterations()) * double(Additions) * PCodesPerIteration / 1e9,
		                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_AcsTenMillionAdditions)->Unit(benchmark::kMillisecond)->Iterations(3);

	// The same loop in Lua, as a child on the same core; its own start-up is part of the time.
	void BM_LuaTenMillionAdditions(benchmark::State &state)
	{
		if (std::system("command -v lua5.4 >/dev/null 2>&1") != 0)
		{
			state.SkipWithError("lua5.4 is not installed");
			return;
		}
		const std::string command = "lua5.4 -e 'local i, s = 0, 0 while i < " + std::to_string(Additions) +
		                            " do s = s + i i = i + 1 end'";
		for (auto _ : state)
		{
			if (std::system(command.c_str()) != 0) state.SkipWithError("lua5.4 failed");
		}
	}
	BENCHMARK(BM_LuaTenMillionAdditions)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

	// The mix: one kind of work in a loop of 100,000 passes a tic, ns per p-code. Each body's
	// p-codes are counted by hand; the loop adds six a pass. The text is the same each pass, as a
	// HUD line's mostly is from one pass to the next.
	struct FMixCase
	{
		const char *Name;
		const char *Head;
		const char *Body;
		int PCodes;
	};
	const FMixCase MixCases[] = {
	    {"locals_and_branches", "",
	     " LoadLocal 1\n PushWord 3\n IsLess\n JumpIfFalse @skip\n IncrementLocal 1\n@skip:\n", 4},
	    {"world_arrays", "",
	     " LoadLocal 0\n PushWord 7\n StoreWorldArray 2\n LoadLocal 0\n LoadWorldArray 2\n PopValue\n", 6},
	    {"call_and_return", "function F args 1 return\n LoadLocal 0\n ReturnWithValue\n",
	     " LoadLocal 0\n CallModuleFunction 0\n PopValue\n", 5},
	    {"builtin_48", "", " LoadLocal 0\n InvokeBuiltin 1 48\n PopValue\n", 3},
	    {"text_and_pooling", "string \"n\"\n",
	     " BeginText\n PushWord \"n\"\n AppendString\n LoadLocal 1\n AppendNumber\n EndTextAsString\n "
	     "PopValue\n",
	     7},
	};
	constexpr int MixPasses = 1000000, MixPerTic = 100000;

	void BM_AcsMix(benchmark::State &state)
	{
		const FMixCase &mix = MixCases[state.range(0)];
		state.SetLabel(mix.Name);
		const std::string source =
		    std::string(mix.Head) + "script 1 open\n@outer:\n PushWord 0\n StoreLocal 2\n@inner:\n" +
		    mix.Body + " IncrementLocal 0\n IncrementLocal 2\n LoadLocal 2\n PushWord " +
		    std::to_string(MixPerTic) +
		    "\n IsLess\n JumpIfTrue @inner\n SleepImm 1\n LoadLocal "
		    "0\n PushWord " +
		    std::to_string(MixPasses) + "\n IsLess\n JumpIfTrue @outer\n EndScript\n";
		for (auto _ : state)
		{
			state.PauseTiming();
			FBenchMap map(source);
			state.ResumeTiming();
			for (int tic = 0; tic <= MixPasses / MixPerTic; tic++)
				map.Tick();
		}
		state.counters["ns_per_pcode"] =
		    benchmark::Counter(double(state.iterations()) * double(MixPasses) * (mix.PCodes + 6) / 1e9,
		                       benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
	}
	BENCHMARK(BM_AcsMix)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(2);

	// A run-away script's one tic: 2,000,000 p-codes and the line.
	void BM_AcsRunawayTic(benchmark::State &state)
	{
		for (auto _ : state)
		{
			state.PauseTiming();
			FBenchMap map("script 1 open\n@loop:\n Jump @loop\n");
			state.ResumeTiming();
			map.Tick();
		}
	}
	BENCHMARK(BM_AcsRunawayTic)->Unit(benchmark::kMillisecond)->Iterations(5);

	void BM_AcsThousandScriptsWakingEachTic(benchmark::State &state)
	{
		std::string source;
		for (int i = 1; i <= 1000; i++)
			source += "script " + std::to_string(i) + " open\n@l" + std::to_string(i) +
			          ":\n SleepImm 1\n Jump @l" + std::to_string(i) + "\n";
		FBenchMap map(source);
		map.Tick();
		for (auto _ : state)
			map.Tick();
	}
	BENCHMARK(BM_AcsThousandScriptsWakingEachTic)->Unit(benchmark::kMicrosecond);

	// A thousand scripts waiting on a tag whose ceiling never rests (a crusher): each tic
	// every one of them looks at the tag's sectors and sleeps on.
	void BM_AcsThousandScriptsOnIdleTagWaits(benchmark::State &state)
	{
		std::string room = testsupport::RoomTextMap(256, {});
		const std::string light = "lightlevel = 160;";
		room.replace(room.find(light), light.size(), light + " id = 3;");
		std::string source = "script 1 open\n Special3Imm 42 3 8 10\n EndScript\n";
		for (int i = 2; i <= 1001; i++)
			source += "script " + std::to_string(i) + " open\n WaitForTagImm 3\n EndScript\n";
		FBenchMap map(source, room);
		for (int tic = 0; tic < 3; tic++)
			map.Tick();
		if (map.Level.sectors[0].ceilingdata == nullptr) state.SkipWithError("the crusher is not moving");
		for (auto _ : state)
			map.Tick();
		if (ACS_LevelThinker(&map.Level) == nullptr || ACS_LevelThinker(&map.Level)->ScriptCount() != 1000)
			state.SkipWithError("the waits ended");
	}
	BENCHMARK(BM_AcsThousandScriptsOnIdleTagWaits)->Unit(benchmark::kMicrosecond);

	void BM_AcsLoadLargeModule(benchmark::State &state)
	{
		std::string source;
		for (int i = 0; i < 20000; i++)
			source += "string \"text number " + std::to_string(i) + "\"\n";
		for (int i = 1; i <= 2048; i++)
			source += "script " + std::to_string(i) + " closed\n PushWord " + std::to_string(i) +
			          "\n PushWord 2\n Add\n " + "StoreMapVar 0\n EndScript\n";
		for (int i = 0; i < 2048; i++)
			source += "function F" + std::to_string(i) + " args 1 return\n LoadLocal 0\n ReturnWithValue\n";
		std::string padding = "bytes";
		for (int i = 0; i < 800; i++)
			padding += " 0";
		for (int i = 0; i < 400; i++)
			source += padding + "\n";
		const std::vector<uint8_t> bytes = acsasm::Assemble(source);
		FLevelLocals level;
		for (auto _ : state)
		{
			FACSModuleSet set(&level);
			benchmark::DoNotOptimize(set.LoadModule(-1, bytes.data(), bytes.size(), -1));
		}
		state.counters["bytes"] = double(bytes.size());
	}
	BENCHMARK(BM_AcsLoadLargeModule)->Unit(benchmark::kMillisecond);
} // namespace
