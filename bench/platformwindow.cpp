// The input path through a real X server: a key sent with XTest to the program's own window
// until its bound button stands in the next tic command built, in one process (pump, drain,
// build, as the tic runner does), pressed and released a few hundred times. Prints the median
// and the 99th percentile of the latency.
//
//   bench_platformwindow [--keys N]
//
// Needs DISPLAY (run it under tests/support/run-with-display.sh); without one it says so and
// exits 0.
#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "framework/console/bindings.h"
#include "framework/console/buttons.h"
#include "framework/console/cvars.h"
#include "framework/platform/eventqueue.h"
#include "framework/platform/input.h"
#include "framework/platform/window.h"
#include "framework/console/dispatch.h"
#include "game/gameflow.h"
#include "game/gameinput.h"
#include "game/gameservices.h"
#include "game/ticcmdbuilder.h"
#include "simulation/records/usercmd.h"

void *XTestOpen();
void XTestSendSpace(void *display, bool down);
void XTestClose(void *display);

namespace
{
	using Clock = std::chrono::steady_clock;

	// Pumps, drains and builds until the attack bit is `wanted`; the microseconds it took, or -1
	// after a second.
	double UntilAttack(bool wanted, Clock::time_point sent)
	{
		TicCmd cmd;
		for (;;)
		{
			I_PumpInput();
			D_ProcessEvents();
			G_BuildLocalTicCmd(&cmd);
			const auto now = Clock::now();
			if (((cmd.ucmd.buttons & 1) != 0) == wanted)
				return std::chrono::duration<double, std::micro>(now - sent).count();
			if (now - sent > std::chrono::seconds(1)) return -1;
		}
	}
} // namespace

int main(int argc, char **argv)
{
	int keys = 300;
	for (int i = 1; i < argc; i++)
		if (strcmp(argv[i], "--keys") == 0 && i + 1 < argc) keys = atoi(argv[++i]);
	const char *display = getenv("DISPLAY");
	if (display == nullptr || *display == 0)
	{
		printf("no X display: nothing measured\n");
		return 0;
	}
	setenv("SDL_VIDEODRIVER", "x11", 1);
	SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
	RegisterDeclaredCVars();
	I_StartVideo();
	::Window = SDL_CreateWindow("Tarvex input benchmark", 0, 0, 320, 200, SDL_WINDOW_SHOWN);
	void *x = XTestOpen();
	if (::Window == nullptr || x == nullptr)
	{
		fprintf(stderr, "could not open the window or the display\n");
		return 1;
	}
	ButtonTable.Initialize(GameButtonNames, 32);
	D_InstallGameServices();
	G_InstallInputResponder();
	Bindings.SetBind(57, "+attack");
	gamestate = GameState_Level;
	// The window must have the keyboard before keys reach it.
	SDL_RaiseWindow(::Window);
	SDL_SetWindowInputFocus(::Window);
	for (int i = 0; i < 200 && SDL_GetKeyboardFocus() != ::Window; i++)
	{
		I_PumpInput();
		SDL_Delay(10);
	}
	if (SDL_GetKeyboardFocus() != ::Window)
	{
		fprintf(stderr, "the window never got the keyboard\n");
		return 1;
	}
	std::vector<double> latencies;
	int lost = 0;
	for (int i = 0; i < keys; i++)
	{
		for (bool down : {true, false})
		{
			const auto sent = Clock::now();
			XTestSendSpace(x, down);
			const double us = UntilAttack(down, sent);
			if (us < 0)
				lost++;
			else if (down)
				latencies.push_back(us);
		}
	}
	std::sort(latencies.begin(), latencies.end());
	if (latencies.empty())
	{
		fprintf(stderr, "no key reached the tic command\n");
		return 1;
	}
	printf("XTest key to tic command: %zu presses, median %8.1f us, 99th percentile %8.1f us, %d lost\n",
	       latencies.size(), latencies[latencies.size() / 2],
	       latencies[std::min(latencies.size() - 1, latencies.size() * 99 / 100)], lost);
	XTestClose(x);
	SDL_DestroyWindow(::Window);
	SDL_Quit();
	return lost > 0 ? 1 : 0;
}
