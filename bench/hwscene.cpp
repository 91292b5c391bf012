// The hardware renderer's scene build without a device: the BSP walk with wall and flat
// processing of freedoom2's MAP12 from player 1's start, turning one degree a frame through a
// whole circle, into a recording render state, on one thread and with the ordered worker; and
// the level's sector triangles built anew. After a warm-up circle the frames' heap allocations
// are counted.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include "common/console/c_cvars.h"
#include "common/filesystem/filesystem.h"
#include "common/scriptruntime/objects/dobjtype.h"
#include "common/scriptruntime/objects/types.h"
#include "common/scriptruntime/objects/worldservice.h"
#include "common/textures/palette.h"
#include "common/textures/texturemanager.h"
#include "common/utility/printf.h"
#include "common/utility/services/gamedefinitionservice.h"
#include "gamedata/mapinfo/gameinfo.h"
#include "maploading/mapstartservice.h"
#include "maploading/xlat.h"
#include "records/levellocals.h"
#include "freedoom2textures.h"
#include "recordingrenderstate.h"
#include "rendering/hardware/hw_drawinfo.h"
#include "rendering/hardware/hw_flats.h"
#include "rendering/hardware/hw_renderview.h"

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

	void BuildScenes(benchmark::State &state)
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
		FRecordingRenderState render;
		HWSceneContext context;
		int frame = 0;
		int64_t walls = 0;
		auto buildFrame = [&]
		{
			vp.Yaw = start.angle + frame++ % 360;
			render.ResetVertices();
			HWDrawInfo *di = HWDrawInfo::Acquire(&context, level, vp);
			// 1280 x 720: the 4:3 vertical field of 90 degrees.
			HW_PerspectiveMatrix(di->VPUniforms.ProjectionMatrix, 73.74, 16.0 / 9);
			di->BuildScene(render);
			walls += di->Walls.size();
			di->Release();
		};
		// One whole circle first, so the lists have grown to the largest view's size.
		for (int i = 0; i < 360; i++)
			buildFrame();
		walls = 0;
		const size_t allocationsBefore = BenchAllocations.load();
		for (auto _ : state)
			buildFrame();
		const size_t allocations = BenchAllocations.load() - allocationsBefore;
		const double frames = double(std::max<int64_t>(state.iterations(), 1));
		state.counters["walls/frame"] = double(walls) / frames;
		state.counters["allocations/frame"] = double(allocations) / frames;
		*gl_multithread = true;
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
BENCHMARK(BuildSectorTriangles)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BuildFlatVertices)->Unit(benchmark::kMillisecond)->UseRealTime();
