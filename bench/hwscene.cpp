// The hardware renderer's scene build without a device: the BSP walk with wall and flat
// processing of freedoom2's MAP12 into a recording render state, on one thread and with the
// ordered worker; and the level's sector triangles built anew. The views are those of a recorded
// game when TARVEX_HWSCENE_VIEWS names a file of its "view X Y Z YAW PITCH" lines (as
// tools/bench-hwscene.sh writes), each frame one line, else player 1's start turning one degree
// a frame through a whole circle. After a warm-up pass over the views the frames' heap
// allocations are counted; a second run of the frames reports the render timers.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/renderstats.h"
#include "framework/scriptruntime/objects/dobjtype.h"
#include "framework/scriptruntime/objects/types.h"
#include "framework/scriptruntime/objects/worldservice.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/printf.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/mapstartservice.h"
#include "simulation/maploading/xlat.h"
#include "simulation/records/levellocals.h"
#include "freedoom2textures.h"
#include "recordingrenderstate.h"
#include "presentation/hwrenderer/drawinfo.h"
#include "presentation/hwrenderer/flats.h"
#include "presentation/hwrenderer/renderview.h"

EXTERN_CVAR(Bool, gl_multithread);

// Every allocation of the process is counted, so the scene build can show it makes none a frame
// once its lists have grown.
static std::atomic<size_t> BenchAllocations{0};
// The replacements pair malloc with free themselves; the compiler cannot see that through them.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void *operator new(size_t size)
{
	BenchAllocations.fetch_add(1, std::memory_order_relaxed);
	if (void *p = malloc(size != 0 ? size : 1)) return p;
	throw std::bad_alloc();
}
void operator delete(void *p) noexcept
{
	free(p);
}
void operator delete(void *p, size_t) noexcept
{
	free(p);
}
#pragma GCC diagnostic pop

namespace
{
	// freedoom2's MAP12 loaded with its textures, once for the program; null without the WAD.
	FLevelLocals *LoadMap12()
	{
		static FLevelLocals *level = nullptr;
		static bool tried = false;
		if (tried) return level;
		tried = true;
		benchsupport::MountFreedoom2Textures(
		    []
		    {
			    ClearLineTranslators();
			    level = new FLevelLocals;
			    level->MapName = "MAP12";
			    level->SetupLevel(0, true);
		    });
		return level;
	}

	// One frame's eye: its place (Z the eye's height) and angles in degrees.
	struct BenchView
	{
		DVector3 pos;
		double yaw = 0, pitch = 0;
	};

	// The recorded game's views, read once; empty without the file (or with none in it).
	const std::vector<BenchView> &RecordedViews()
	{
		static std::vector<BenchView> views;
		static bool read = false;
		if (read) return views;
		read = true;
		const char *path = std::getenv("TARVEX_HWSCENE_VIEWS");
		if (path == nullptr || *path == 0) return views;
		std::ifstream file(path);
		std::string line;
		while (std::getline(file, line))
		{
			std::istringstream fields(line);
			std::string word;
			BenchView view;
			if (fields >> word >> view.pos.X >> view.pos.Y >> view.pos.Z >> view.yaw >> view.pitch &&
			    word == "view")
				views.push_back(view);
		}
		return views;
	}

	// The render timers of the "rendertimes" page, as microseconds a frame.
	struct TimerFigure
	{
		const char *name;
		double *timer;
	};
	const TimerFigure TimerFigures[] = {
	    {"bsp us", &rtBsp},
	    {"wall setup us", &rtWallSetup},
	    {"flat setup us", &rtFlatSetup},
	    {"main wait us", &rtMainWait},
	    {"worker us", &rtWorkerTotal},
	};

	// With `timed`, the frames run with the render timers on, whose figures are reported.
	void RunBuildScenes(benchmark::State &state, bool timed)
	{
		FLevelLocals *level = LoadMap12();
		if (level == nullptr)
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		*gl_multithread = state.range(0) != 0;
		const PlayerStartSpot &start = level->playerstarts[0];
		Sector *sector = level->PointInSector(start.pos.X, start.pos.Y);
		FRenderViewpoint vp;
		vp.Pos =
		    DVector3(start.pos.X, start.pos.Y, sector->floorplane.ZatPoint(start.pos.X, start.pos.Y) + 41);
		vp.sector = sector;
		vp.ViewLevel = level;
		const std::vector<BenchView> &views = RecordedViews();
		const size_t frames = views.empty() ? 360 : views.size();
		FRecordingRenderState render;
		HWSceneContext context;
		size_t frame = 0;
		int64_t walls = 0;
		auto buildFrame = [&]
		{
			if (views.empty())
				vp.Yaw = start.angle + double(frame++ % 360);
			else
			{
				const BenchView &view = views[frame++ % frames];
				vp.Pos = view.pos;
				vp.Yaw = view.yaw;
				vp.Pitch = view.pitch;
				vp.sector = level->PointInSector(view.pos.X, view.pos.Y);
			}
			render.ResetVertices();
			HWDrawInfo *di = HWDrawInfo::Acquire(&context, level, vp);
			// 1280 x 720: the 4:3 vertical field of 90 degrees.
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 73.74, 16.0 / 9);
			di->BuildScene(render);
			walls += di->Walls.size();
			di->Release();
		};
		// Every view once first, so the lists have grown to the largest view's size.
		for (size_t i = 0; i < frames; i++)
			buildFrame();
		walls = 0;
		renderTimingEnabled = timed;
		for (const TimerFigure &figure : TimerFigures)
			*figure.timer = 0;
		const size_t allocationsBefore = BenchAllocations.load();
		for (auto _ : state)
			buildFrame();
		const size_t allocations = BenchAllocations.load() - allocationsBefore;
		renderTimingEnabled = false;
		const double built = double(std::max<int64_t>(state.iterations(), 1));
		state.counters["walls/frame"] = double(walls) / built;
		state.counters["allocations/frame"] = double(allocations) / built;
		state.counters["views"] = double(frames);
		if (timed)
			for (const TimerFigure &figure : TimerFigures)
				state.counters[figure.name] = *figure.timer * 1e6 / built;
		*gl_multithread = true;
	}

	void BuildScenes(benchmark::State &state)
	{
		RunBuildScenes(state, false);
	}
	void BuildScenesTimed(benchmark::State &state)
	{
		RunBuildScenes(state, true);
	}

	void BuildSectorTriangles(benchmark::State &state)
	{
		FLevelLocals *level = LoadMap12();
		if (level == nullptr)
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		for (auto _ : state)
		{
			HWSectorGeometry geometry;
			geometry.Update(level);
			benchmark::DoNotOptimize(geometry.Points().data());
		}
	}

	// The static flat vertices of every sector from the level's triangles (built once before),
	// handed to a render state that keeps nothing.
	void BuildFlatVertices(benchmark::State &state)
	{
		FLevelLocals *level = LoadMap12();
		if (level == nullptr)
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		HW_SectorGeometry().Update(level);
		FRecordingRenderState render;
		HWFlatVertexStore store;
		for (auto _ : state)
		{
			store.BuildFlatVertices(render, level);
			benchmark::DoNotOptimize(store.VertexCount());
		}
		state.counters["vertices"] = double(store.VertexCount());
	}
} // namespace

// Argument 0: the walk on one thread; 1: with its ordered worker.
BENCHMARK(BuildScenes)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
// The same with the render timers on: the "rendertimes" figures a frame.
BENCHMARK(BuildScenesTimed)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BuildSectorTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildFlatVertices)->Unit(benchmark::kMillisecond)->UseRealTime();
