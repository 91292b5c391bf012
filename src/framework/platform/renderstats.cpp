// The render statistics, their pages and the benchmark report (renderstats.h).
#include "framework/platform/renderstats.h"

#include <cstdio>

#include "framework/console/enginehooks.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "framework/console/output.h"
#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/utility/stats.h"

// Turns the renderers' counters and timers into text, which the statistics pages and the benchmark
// report share. V_UpdateRenderTimingFlag decides whether timers run, from the rendertimes page and
// a pending benchmark, and R_ResetRenderStats reads that flag when it clears a view's figures, so
// the flag has to be settled before the reset. The bench command only records a request and hides
// the console; CheckBenchmark, polled each frame, later appends the report and ends the request.
CVAR(Bool, vid_fps, false, 0, "show the frame rate");

double rtBsp, rtClip, rtWallRender, rtWallSetup, rtFlatRender, rtFlatSetup, rtSpriteRender, rtSpriteSetup,
    rt2D, rtPresent, rtMainWait, rtWorkerTotal, rtAll, rtRender, rtSetup, rtPortal, rtDrawcalls,
    rtPostprocess, rtFinish;
int32_t rsWalls, rsWallSplits, rsWallTSplits, rsWallVertices, rsFlats, rsFlatPrimitives, rsFlatVertices,
    rsSprites, rsDecals, rsPortals, rsCommandBuffers;
int32_t lsWallsProcessed, lsWallsRendered, lsFlatsProcessed, lsFlatsRendered;
bool renderTimingEnabled = false;

namespace
{
	bool benchmarkRequested = false;
	int64_t benchmarkStartMs = 0;
	// Set when bench itself switched vid_fps on, so that a user's own setting is left on
	// afterwards.
	bool benchmarkEnabledFps = false;

	bool ConsoleHidden()
	{
		return ConsoleState == ConsoleUp || ConsoleState == ConsoleRising;
	}

	class Stat_rendertimes : public FStat
	{
	public:
		Stat_rendertimes() : FStat("rendertimes") {}
		FString GetText() override
		{
			// The numbers change at most once a second, so that they can be read.
			const uint64_t now = I_ClockMilliseconds();
			// Built forces the first build whatever the clock says. Text built at 5000 ms is kept
			// through 6000 and rebuilt from 6001 on.
			if (!Built || now - LastBuilt > 1000)
			{
				Text = R_RenderTimesText();
				LastBuilt = now;
				Built = true;
			}
			return Text;
		}

	private:
		FString Text;
		uint64_t LastBuilt = 0;
		bool Built = false;
	};

	class Stat_renderstats : public FStat
	{
	public:
		Stat_renderstats() : FStat("renderstats") {}
		FString GetText() override { return R_RenderStatsText(); }
	};

	class Stat_lightstats : public FStat
	{
	public:
		Stat_lightstats() : FStat("lightstats") {}
		FString GetText() override { return R_LightStatsText(); }
	};

	Stat_rendertimes RenderTimesPage;
	Stat_renderstats RenderStatsPage;
	Stat_lightstats LightStatsPage;

	void SetVidFps(bool on)
	{
		*vid_fps = on;
	}
} // namespace

void V_UpdateRenderTimingFlag()
{
	// Find can return null. A pending benchmark keeps the timers running even with the page
	// closed, since its report prints them.
	FStat *page = FStat::Find("rendertimes");
	renderTimingEnabled = (page != nullptr && page->Active) || benchmarkRequested;
}

void R_ResetRenderStats()
{
	rtAll = 0;
	// Leaves the total timer running: a reset at 100.000 s stores -100, and adding 100.016 at the
	// end gives 0.016. The flag must not change between the two, or the clock value itself stays
	// in the total.
	if (renderTimingEnabled) rtAll -= I_CycleSeconds();
	rtBsp = rtPortal = rtRender = rtSetup = rtPostprocess = rtSpriteSetup = rtSpriteRender = rtFlatSetup =
	    rtFlatRender = rtClip = rtWallSetup = rtWallRender = rtDrawcalls = rtMainWait = rtWorkerTotal = 0;
	// rsCommandBuffers, rt2D, rtPresent, rtFinish and the light counters are not cleared here and
	// keep their values across this call.
	rsWallVertices = rsFlatPrimitives = rsFlatVertices = rsPortals = rsDecals = rsWallTSplits = rsWalls =
	    rsWallSplits = rsFlats = rsSprites = 0;
}

FString R_RenderStatsText()
{
	FString out;
	out.Format(
	    "Walls: %d (%d splits, %d t-splits, %d vertices)\nFlats: %d (%d primitives, %d vertices)\nSprites: "
	    "%d, Decals=%d, Portals: %d, Command buffers: %d\n",
	    rsWalls, rsWallSplits, rsWallTSplits, rsWallVertices, rsFlats, rsFlatPrimitives, rsFlatVertices,
	    rsSprites, rsDecals, rsPortals, rsCommandBuffers);
	return out;
}

FString R_LightStatsText()
{
	FString out;
	out.Format("DLight - Walls: %d processed, %d rendered - Flats: %d processed, %d rendered\n",
	           lsWallsProcessed, lsWallsRendered, lsFlatsProcessed, lsFlatsRendered);
	return out;
}

FString R_RenderTimesText()
{
	const double ms = 1000;
	FString out;
	// Several figures are differences or sums. Clipping is taken out of BSP, so rtBsp 0.005 and
	// rtClip 0.002 print as 3.000 and 2.000; worker waiting is the worker total less the three
	// setup times, and All has the finish time added.
	out.Format(
	    "BSP = %2.3f, Clip=%2.3f\nW: Render=%2.3f, Setup=%2.3f\nF: Render=%2.3f, Setup=%2.3f\nS: "
	    "Render=%2.3f, Setup=%2.3f\n2D: %2.3f Finish3D: %2.3f\nMain thread total=%2.3f, Main thread "
	    "waiting=%2.3f Worker thread total=%2.3f, Worker thread waiting=%2.3f\nAll=%2.3f, Render=%2.3f, "
	    "Setup=%2.3f, Portal=%2.3f, Drawcalls=%2.3f, Postprocess=%2.3f, Finish=%2.3f\n",
	    (rtBsp - rtClip) * ms, rtClip * ms, rtWallRender * ms, rtWallSetup * ms, rtFlatRender * ms,
	    rtFlatSetup * ms, rtSpriteRender * ms, rtSpriteSetup * ms, rt2D * ms, (rtPresent - rt2D) * ms,
	    (rtMainWait + rtBsp) * ms, rtMainWait * ms, rtWorkerTotal * ms,
	    (rtWorkerTotal - rtWallSetup - rtFlatSetup - rtSpriteSetup) * ms, (rtAll + rtFinish) * ms,
	    rtRender * ms, rtSetup * ms, rtPortal * ms, rtDrawcalls * ms, rtPostprocess * ms, rtFinish * ms);
	return out;
}

CCMD(bench)
{
	benchmarkRequested = true;
	if (*vid_fps)
	{
		if (ConsoleHidden()) benchmarkStartMs = int64_t(I_ClockMilliseconds());
		benchmarkEnabledFps = false;
	}
	else
	{
		SetVidFps(true);
		benchmarkStartMs = int64_t(I_ClockMilliseconds());
		benchmarkEnabledFps = true;
	}
	// Needed for progress: CheckBenchmark does nothing while the console is down.
	C_HideConsole();
}

void CheckBenchmark()
{
	if (!benchmarkRequested || !ConsoleHidden()) return;
	const int64_t now = int64_t(I_ClockMilliseconds());
	// A start at 10000 ms lets the report through from 15000 on. A start of 0 does not wait.
	if (benchmarkStartMs != 0 && now - benchmarkStartMs <= 4999) return;
	FString report;
	if (EngineHooks.GetBenchmarkHeader != nullptr) report = EngineHooks.GetBenchmarkHeader();
	report += R_RenderStatsText();
	report += R_RenderTimesText();
	report += R_LightStatsText();
	report += "\n\n\n";
	// Append mode keeps earlier reports. If the file cannot be opened, the message is skipped but
	// the request still ends below.
	if (FILE *file = fopen("benchmarks.txt", "a"))
	{
		fputs(report.GetText(), file);
		fclose(file);
		Printf("Benchmark info saved\n");
	}
	if (benchmarkEnabledFps) SetVidFps(false);
	benchmarkRequested = false;
}
