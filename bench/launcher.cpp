// The launcher's start and paint over the built base archive: a launcher window made, laid out
// and painted to its first presented frame (its three text faces read, the banner decoded), a
// repaint of it, and the crash report's log view repainted with 50,000 lines. SDL's dummy driver
// unless SDL_VIDEODRIVER names another (x11 under a private X server gives the first frame of a
// real window).
#include "framework/launcher/errorwindow.h"
#include "framework/launcher/launchersettings.h"
#include "framework/launcher/launcherwindow.h"
#include "framework/launcher/widgetresources.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
	struct Resources
	{
		Resources()
		{
			setenv("SDL_VIDEODRIVER", "dummy", 0);
			setenv("SDL_RENDER_DRIVER", "software", 0);
			InitWidgetResources(TARVEX_BENCH_BASE_ARCHIVE);
			LoadLauncherStrings();
		}
	};

	void Once()
	{
		static Resources resources;
	}

	struct LaidOutLauncher : LauncherWindow
	{
		LaidOutLauncher(WadStuff *wads, int *flags) : LauncherWindow(wads, 3, 0, flags)
		{
			SetFrameGeometry(0, 0, 615, 700);
			OnWindowGeometryChanged();
		}
	};

	std::vector<WadStuff> Games()
	{
		return {{"freedoom2", "Freedoom: Phase 2"}, {"freedoom1", "Freedoom: Phase 1"}, {"freedm", "FreeDM"}};
	}

	void BM_LauncherToFirstFrame(benchmark::State &state)
	{
		Once();
		std::vector<WadStuff> wads = Games();
		int flags = 0;
		for (auto _ : state)
		{
			LaidOutLauncher window(wads.data(), &flags);
			window.Repaint();
		}
	}
	BENCHMARK(BM_LauncherToFirstFrame)->Unit(benchmark::kMillisecond);

	void BM_LauncherRepaint(benchmark::State &state)
	{
		Once();
		std::vector<WadStuff> wads = Games();
		int flags = 0;
		LaidOutLauncher window(wads.data(), &flags);
		for (auto _ : state)
			window.Repaint();
	}
	BENCHMARK(BM_LauncherRepaint)->Unit(benchmark::kMillisecond);

	struct LaidOutReport : ErrorWindow
	{
		explicit LaidOutReport(const std::string &log) : ErrorWindow({})
		{
			SetText("Tarvex has performed an illegal operation", log);
			SetFrameGeometry(0, 0, 1200, 700);
			OnWindowGeometryChanged();
		}
	};

	void BM_CrashReportRepaint50000Lines(benchmark::State &state)
	{
		Once();
		std::string log;
		for (int i = 0; i < 50000; i++)
			log += "\x1c"
			       "DLine " +
			       std::to_string(i) + " of the log, with some words to fill it out\n";
		LaidOutReport window(log);
		for (auto _ : state)
			window.Repaint();
	}
	BENCHMARK(BM_CrashReportRepaint50000Lines)->Unit(benchmark::kMillisecond);
} // namespace
