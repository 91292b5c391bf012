// The software renderer's scene: one frame of freedoom2's MAP01 and MAP12 starts (walls, flats,
// sky, masked middles) at 320 x 200 8-bit and 1920 x 1080 true colour, on one render thread and
// on one per hardware thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>
#include <thread>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/framebuffer.h"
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
#include "presentation/renderview/skysetup.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/viewport.h"

// RenderStart does all the measuring, and the BM_ functions give it a map, a canvas size and a
// pixel format. The game data is mounted once, and each map is loaded once into an FStartView that
// later runs share. Scene, canvas and camera are made afresh for each run, after the thread count
// has been written to r_scene_multithreaded.
EXTERN_CVAR(Int, r_scene_multithreaded);

namespace
{
	// freedoom2 mounted with its textures and light tables, once for the program.
	bool MountFreedoom2()
	{
		// -1 is not tried yet, 0 failed and 1 mounted. It goes to 0 before the attempt, so a
		// failure is remembered and not tried again.
		static int mounted = -1;
		if (mounted >= 0) return mounted == 1;
		mounted = 0;
		if (!benchsupport::MountFreedoom2Textures(
		        []
		        {
			        swrenderer::InitDrawerColorTables();
			        R_InitSoftwareRenderer();
			        ClearLineTranslators();
		        }))
			return false;
		mounted = 1;
		return true;
	}

	// A loaded level with the eye at its first player start. When mounting fails, Loaded stays
	// false and the other members must not be used.
	struct FStartView
	{
		FLevelLocals Level;
		DVector3 Eye;
		double Yaw = 0;
		bool Loaded = false;

		explicit FStartView(const char *map)
		{
			if (!MountFreedoom2()) return;
			Level.MapName = map;
			// Swallows what the loader prints; the former hook goes back as soon as the level is
			// set up.
			PrintStringFunc old = SetPrintStringHook([](int, const char *) { return 0; });
			Level.SetupLevel(0, true);
			SetPrintStringHook(old);
			// Both sky layers are SKY1 whichever map is loaded, and they are set before the sky
			// set-up is given the level.
			Level.skytexture1 = Level.skytexture2 =
			    FTexHandle(TexMan.CheckForTexture("SKY1", ETextureUse::Wall));
			R_SetupLevelSky(&Level);
			const PlayerStartSpot &start = Level.playerstarts[0];
			Eye = DVector3(start.pos.X, start.pos.Y, 0);
			Yaw = start.angle;
			Sector *sector = Level.PointInSector(Eye.X, Eye.Y);
			// The height can only follow once the sector under the start is known, so Eye.Z was 0
			// until here. A floor at 16 puts the eye at 57.
			Eye.Z = sector->floorplane.ZatPoint(Eye.X, Eye.Y) + 41;
			Loaded = true;
		}
		~FStartView()
		{
			if (!Loaded) return;
			// The thinkers go while the level they belong to still exists.
			Level.Thinkers.DestroyAllThinkers(false);
			Level.FreeLevel(true);
		}
	};

	void RenderStart(benchmark::State &state, const char *map, int width, int height, bool bgra)
	{
		// One slot a map, kept until the process ends, so that the load is paid for once. Every
		// name but MAP12 shares slot 0, so a third map needs a slot of its own.
		static FStartView *views[2] = {};
		FStartView *&view = views[std::string(map) == "MAP12" ? 1 : 0];
		// The view is a reference to the slot, so this fills the slot itself. A view that failed
		// to load stays there too, and later runs skip at once.
		if (view == nullptr) view = new FStartView(map);
		if (!view->Loaded)
		{
			state.SkipWithError("freedoom2.wad is not in data/");
			return;
		}
		const int threads = state.range(0) == 0 ? 1 : int(std::thread::hardware_concurrency());
		// r_scene_multithreaded 0 is one thread; 1 would be one per hardware thread.
		r_scene_multithreaded->SetValue(threads == 1 ? "0" : std::to_string(threads).c_str());
		RenderScene scene;
		DCanvas canvas(width, height, bgra);
		SceneViewport &vp = *scene.MainContext().Viewport;
		vp.Target = &canvas;
		vp.RenderingToTexture = true;
		R_SetViewWindow(vp.Viewpoint, vp.ViewWindow, 12, width, height, height, true);
		vp.Viewpoint.Pos = view->Eye;
		vp.Viewpoint.Yaw = view->Yaw;
		vp.Viewpoint.ViewLevel = &view->Level;
		vp.Viewpoint.sector = view->Level.PointInSector(view->Eye.X, view->Eye.Y);
		// The angle terms depend on the yaw, so this has to follow the camera set-up above.
		R_UpdateAngleTerms(vp.Viewpoint, vp.ViewWindow);
		vp.ConfigureForView(&view->Level, *scene.MainContext().Light, width, height,
		                    vp.ViewWindow.AspectRatio);
		vp.ApplyPitch();
		// One frame before the clock starts, so that work done only the first time a view is drawn
		// stays out of the figure.
		scene.RenderSlices(&view->Level);
		for (auto _ : state)
		{
			scene.RenderSlices(&view->Level);
			benchmark::DoNotOptimize(canvas.GetPixels()[0]);
		}
		state.counters["threads"] = threads;
		state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
		// Leaves the cvar on one thread for whatever runs next.
		r_scene_multithreaded->SetValue("0");
	}

	void BM_SceneMap01Start320x200Pal(benchmark::State &s)
	{
		RenderStart(s, "MAP01", 320, 200, false);
	}
	void BM_SceneMap12Start320x200Pal(benchmark::State &s)
	{
		RenderStart(s, "MAP12", 320, 200, false);
	}
	void BM_SceneMap01Start1920x1080Bgra(benchmark::State &s)
	{
		RenderStart(s, "MAP01", 1920, 1080, true);
	}
	void BM_SceneMap12Start1920x1080Bgra(benchmark::State &s)
	{
		RenderStart(s, "MAP12", 1920, 1080, true);
	}
	// The same view and size as the Bgra run above, so the two differ in pixel format alone.
	void BM_SceneMap12Start1920x1080Pal(benchmark::State &s)
	{
		RenderStart(s, "MAP12", 1920, 1080, false);
	}
} // namespace

// Argument 0: one render thread; 1: one per hardware thread.
BENCHMARK(BM_SceneMap01Start320x200Pal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
// Wall time, because the calling thread's CPU time would leave out slices drawn on other threads.
// The fps counter is worked out from the same clock.
BENCHMARK(BM_SceneMap12Start320x200Pal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneMap01Start1920x1080Bgra)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneMap12Start1920x1080Bgra)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_SceneMap12Start1920x1080Pal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
