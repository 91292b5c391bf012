// The input path, the screenshot writer and the frame limiter: a key pushed into SDL's queue until
// its bound button stands in the next tic command (one event, and a full ring of them), a
// 1920 x 1080 screenshot written as PNG, and frames paced at vid_maxfps 60.
#include <benchmark/benchmark.h>

#include <SDL.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/window.h"
#include "framework/utility/files.h"
#include "game/gameinput.h"
#include "game/gameservices.h"
#include "game/screenshot.h"
#include "game/ticcmdbuilder.h"
#include "simulation/records/usercmd.h"

namespace
{
	bool Ready()
	{
		static bool ready = false;
		if (ready) return true;
		setenv("SDL_VIDEODRIVER", "dummy", 1);
		SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
		RegisterDeclaredCVars();
		// The dummy driver's video with its hidden window, as the program starts it.
		I_StartVideo();
		ButtonTable.Initialize(GameButtonNames, 32);
		D_InstallGameServices();
		G_InstallInputResponder();
		Bindings.SetBind(57, "+attack");
		gamestate = GameState_Level;
		ready = true;
		return true;
	}

	void PushSpace(bool down)
	{
		SDL_Event event{};
		event.type = down ? SDL_KEYDOWN : SDL_KEYUP;
		event.key.keysym.sym = SDLK_SPACE;
		event.key.keysym.scancode = SDL_SCANCODE_SPACE;
		SDL_PushEvent(&event);
	}

	// Press, pump, drain, build: the attack bit must be in the command; then the release the same
	// way, with the bit gone. Two key events an iteration, no paused timing (the pause costs more
	// than the path); the events/s counter gives the time of one.
	void BM_KeyToTicCommand(benchmark::State &state)
	{
		if (!Ready())
		{
			state.SkipWithError("SDL's dummy video did not start");
			return;
		}
		TicCmd cmd;
		for (auto _ : state)
		{
			PushSpace(true);
			I_PumpInput();
			D_ProcessEvents();
			G_BuildLocalTicCmd(&cmd);
			if ((cmd.ucmd.buttons & 1) == 0)
			{
				state.SkipWithError("the attack button is not in the tic command");
				break;
			}
			PushSpace(false);
			I_PumpInput();
			D_ProcessEvents();
			G_BuildLocalTicCmd(&cmd);
			if ((cmd.ucmd.buttons & 1) != 0)
			{
				state.SkipWithError("the attack button stays in the tic command");
				break;
			}
		}
		state.counters["events/s"] =
		    benchmark::Counter(double(state.iterations()) * 2, benchmark::Counter::kIsRate);
	}
	BENCHMARK(BM_KeyToTicCommand);

	// 127 events, the most the ring holds pending, through the pump and the drain.
	void BM_FullRingToTicCommand(benchmark::State &state)
	{
		if (!Ready())
		{
			state.SkipWithError("SDL's dummy video did not start");
			return;
		}
		TicCmd cmd;
		for (auto _ : state)
		{
			for (int i = 0; i < 63; i++)
			{
				PushSpace(true);
				PushSpace(false);
			}
			PushSpace(true);
			I_PumpInput();
			D_ProcessEvents();
			G_BuildLocalTicCmd(&cmd);
			benchmark::DoNotOptimize(cmd.ucmd.buttons);
			state.PauseTiming();
			PushSpace(false);
			I_PumpInput();
			for (int i = 0; i < 4; i++)
				D_ProcessEvents();
			state.ResumeTiming();
		}
	}
	BENCHMARK(BM_FullRingToTicCommand);

	void BM_ScreenshotPNG1920x1080(benchmark::State &state)
	{
		const int w = 1920, h = 1080;
		std::vector<uint8_t> picture(size_t(w) * h * 3);
		// A picture like a game's: flat runs with some detail, not noise and not one colour.
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				uint8_t *p = &picture[(size_t(y) * w + x) * 3];
				p[0] = uint8_t((x / 8) ^ (y / 8));
				p[1] = uint8_t(y / 5);
				p[2] = uint8_t(x / 9);
			}
		for (auto _ : state)
		{
			FileSys::BufferWriter out;
			if (!WriteScreenshotPNG(&out, picture.data(), nullptr, 1, w, h, w * 3, 1.0f))
			{
				state.SkipWithError("the PNG writer failed");
				break;
			}
			benchmark::DoNotOptimize(out.Bytes.Size());
		}
	}
	BENCHMARK(BM_ScreenshotPNG1920x1080)->Unit(benchmark::kMillisecond);

	// The frame limiter alone at vid_maxfps 60, frames doing no work: its mean interval and how
	// far its 99th percentile lies from 16,667 us, without a device or a window in the way.
	void BM_FrameLimiterAt60(benchmark::State &state)
	{
		if (!Ready())
		{
			state.SkipWithError("SDL's dummy video did not start");
			return;
		}
		FindConsoleVariable("vid_maxfps")->SetValue("60");
		DFrameBuffer *device = V_Placeholder();
		device->LimitFrameRate();
		std::vector<double> intervals;
		auto last = std::chrono::steady_clock::now();
		for (auto _ : state)
		{
			device->LimitFrameRate();
			const auto now = std::chrono::steady_clock::now();
			intervals.push_back(std::chrono::duration<double, std::micro>(now - last).count());
			last = now;
		}
		FindConsoleVariable("vid_maxfps")->SetValue("500");
		for (double &us : intervals)
			us = std::abs(us - 1000000.0 / 60);
		std::sort(intervals.begin(), intervals.end());
		if (!intervals.empty())
			state.counters["p99_off_us"] =
			    intervals[std::min(intervals.size() - 1, intervals.size() * 99 / 100)];
	}
	BENCHMARK(BM_FrameLimiterAt60)->Iterations(300)->UseRealTime()->Unit(benchmark::kMicrosecond);
} // namespace
