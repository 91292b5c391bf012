// The main loop's pass with a game ticker that does nothing: the cost of the tic runner, the
// local tic command builder and the loopback packet path per game tic. The clock is driven by
// the benchmark, one tic per pass, so no time is spent waiting.
#include <benchmark/benchmark.h>

#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "game/gameservices.h"
#include "framework/utility/systemclock.h"
#include "game/mainloop.h"
#include "game/netgame.h"
#include "game/ticrunner.h"

namespace
{
	uint64_t FakeNow = 1000000000ull;
	uint64_t FakeRead()
	{
		return FakeNow;
	}
	void FakeSleep(uint64_t nanoseconds)
	{
		FakeNow += nanoseconds;
	}
	void NoTic() {}

	void BM_MainLoopPass(benchmark::State &state)
	{
		static bool registered = false;
		if (!registered) RegisterDeclaredCVars();
		registered = true;
		ButtonTable.Initialize(GameButtonNames, 32);
		D_InstallGameServices();
		gamestate = GameState_Level;
		GameTicRate = 35;
		I_SetClockSource(FakeRead, FakeSleep);
		I_StartClock();
		I_MarkFrameStart();
		Net_StartLocalGame();
		// The clock starts again at 0 for every run of the benchmark.
		lastnetupdatetic = prevrunnertic = runnertic = 0;
		const int32_t first = gametic;
		for (auto _ : state)
		{
			FakeNow += 1000000000ull / 35 + 1;
			D_RunMainLoopPass(NoTic);
		}
		state.counters["tics/s"] = benchmark::Counter(double(gametic - first), benchmark::Counter::kIsRate);
		I_SetClockSource(nullptr, nullptr);
	}
	BENCHMARK(BM_MainLoopPass);
} // namespace
