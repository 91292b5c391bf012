/*
 * Draws one view of the level as vertical column slices, one for each thread, and joins the
 * results. RenderSlices sizes the pool, copies the main context's projection and light to the
 * workers, deals out the columns and raises RunId under StartMutex. Workers asleep in WorkerLoop
 * see the new id, run RenderSlice and count themselves finished under EndMutex. The calling thread
 * draws slice 0 itself and then waits for that count, so what the slices read must hold still
 * until the wait is over. A recoverable error is parked in its slice's context and rethrown after
 * the join.
 */
#include "presentation/swrenderer/scene.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include "framework/console/cvars.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/utility/engineerrors.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/maskedwall.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/screenplanes.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/wallslices.h"
#include "simulation/world/portals.h"

int32_t RenderRunId = 0;
double WallCycles = 0, PlaneCycles = 0, MaskedCycles = 0;
double BestWallTime = std::numeric_limits<double>::infinity();
// Held squared, as CullSquared makes them; 1e16 is the value for no limit, a distance of 100
// million.
double SpriteCullDistanceSquared = 1e16, LineCullDistanceSquared = 1e16, ModelCullDistanceSquared = 1e16;
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
double RenderThreadDeadlineSeconds = 60.0;
#else
double RenderThreadDeadlineSeconds = 5.0;
#endif

namespace
{
	double CullSquared(float value)
	{
		// Zero and negative settings both mean no limit. The product is taken in double: 1024
		// gives 1048576.
		return value > 0 ? double(value) * double(value) : 1e16;
	}
} // namespace

// r_multithreaded and r_debug_draw are the drawer threads' too; declared with them.
EXTERN_CVAR(Int, r_multithreaded);
EXTERN_CVAR(Int, r_debug_draw);
CVAR(Int, r_scene_multithreaded, 1, 0,
     "software scene threads: 1 one per hardware thread, n > 1 n threads, 0 one");
CUSTOM_CVAR(Float, r_sprite_distance_cull, 0.f, CVF_Archive,
            "farthest distance sprites are drawn at (0 no limit)")
{
	SpriteCullDistanceSquared = CullSquared(self);
}
CUSTOM_CVAR(Float, r_line_distance_cull, 0.f, CVF_Archive,
            "farthest distance walls are drawn at (0 no limit)")
{
	LineCullDistanceSquared = CullSquared(self);
}
CUSTOM_CVAR(Float, r_model_distance_cull, 1024.f, 0, "farthest distance models are drawn at (0 no limit)")
{
	ModelCullDistanceSquared = CullSquared(self);
}

RenderScene::RenderScene()
{
	// Slot 0 belongs to the calling thread and never gets a std::thread. JoinWorkerThreads leaves
	// it in place, so MainContext stays valid for the scene's whole life.
	Threads.push_back(std::make_unique<SceneThreadContext>(this, true));
}

RenderScene::~RenderScene()
{
	// Destroying a std::thread that is still joinable ends the program, so the workers go before
	// the vector does.
	JoinWorkerThreads();
}

int RenderScene::WantedThreadCount()
{
	// A variable that does not exist yet counts as 1, which leads to one thread per hardware
	// thread.
	const int multi = r_multithreaded != nullptr ? *r_multithreaded : 1;
	const int scene = r_scene_multithreaded != nullptr ? *r_scene_multithreaded : 1;
	if (multi == 0 || scene <= 0) return 1;
	int count = scene;
	if (scene == 1)
	{
		// The library may answer 0 when it cannot tell; the view is then drawn by one thread.
		const unsigned hardware = std::thread::hardware_concurrency();
		count = hardware == 0 ? 1 : int(hardware);
	}
	return std::clamp(count, 1, 64);
}

void RenderScene::StartThreads(int count)
{
	while (int(Threads.size()) < count)
	{
		auto context = std::make_unique<SceneThreadContext>(this, false);
		SceneThreadContext *raw = context.get();
		// The id is read before the thread starts. A worker that gets going only after
		// RenderSlices has raised RunId still finds a difference and draws that view instead of
		// sleeping through it.
		int32_t runId;
		{
			std::lock_guard<std::mutex> lock(StartMutex);
			runId = RunId;
		}
		raw->Thread = std::thread([this, runId, raw] { WorkerLoop(runId, raw); });
		Threads.push_back(std::move(context));
	}
}

void RenderScene::JoinWorkerThreads()
{
	{
		std::lock_guard<std::mutex> lock(StartMutex);
		// Set under the mutex, so a worker between testing its condition and falling asleep cannot
		// miss the wake-up.
		Shutdown = true;
	}
	StartCondition.notify_all();
	while (Threads.size() > 1)
	{
		// The thread is joined before its context is popped, since it works on that context until
		// it returns.
		if (Threads.back()->Thread.joinable()) Threads.back()->Thread.join();
		Threads.pop_back();
	}
	std::lock_guard<std::mutex> lock(StartMutex);
	// Cleared again, or workers started later would quit at their first wait.
	Shutdown = false;
}

void RenderScene::WorkerLoop(int32_t runId, SceneThreadContext *context)
{
	for (;;)
	{
		{
			std::unique_lock<std::mutex> lock(StartMutex);
			// A spurious wake-up finds the id unchanged and goes back to sleep.
			StartCondition.wait(lock, [&] { return RunId != runId || Shutdown; });
			if (Shutdown) return;
			// Remembers the view being drawn; otherwise the next wait would end at once and draw
			// it again.
			runId = RunId;
		}
		RenderSlice(*context);
		{
			std::lock_guard<std::mutex> lock(EndMutex);
			FinishedThreads++;
		}
		EndCondition.notify_all();
	}
}

void RenderScene::RenderSlices(FLevelLocals *level)
{
	const int count = WantedThreadCount();
	if (count != int(Threads.size()))
	{
		JoinWorkerThreads();
		StartThreads(count);
	}
	const int viewwidth = ViewWindowWidth;
	// Line portals on polyobjects turn with them; their rotation is brought up to date here, on
	// the main thread, because the render threads only read it.
	if (level != nullptr)
	{
		for (FLinePortal &portal : level->linePortals)
			if (portal.mFlags & PORTF_POLYOBJ) UpdatePortalRotation(&portal);
		// A sky's front layer is made on its first lookup, which adds a texture: that happens
		// here, so that the render threads only find it.
		GetSoftwareTextureById(level->skytexture1.GetIndex(), true, true, false);
		GetSoftwareTextureById(level->skytexture2.GetIndex(), true, true, false);
	}
	{
		// Workers read RunId under this mutex, so one that sees the new id also sees its columns,
		// viewport and level completely set.
		std::lock_guard<std::mutex> lock(StartMutex);
		SceneThreadContext &main = *Threads[0];
		for (size_t i = 0; i < Threads.size(); i++)
		{
			SceneThreadContext &c = *Threads[i];
			if (i > 0)
			{
				*c.Viewport = *main.Viewport;
				*c.Light = *main.Light;
			}
			// A slice ends where the next begins, so no column is missed or drawn twice: three
			// threads over 320 columns get 0 to 106, 106 to 213 and 213 to 320.
			c.X1 = int32_t(int64_t(i) * viewwidth / int64_t(Threads.size()));
			c.X2 = int32_t(int64_t(i + 1) * viewwidth / int64_t(Threads.size()));
			c.SliceError = nullptr;
		}
		SliceLevel = level;
		RunId++;
		RenderRunId = RunId;
	}
	if (Threads.size() > 1) StartCondition.notify_all();

	RenderSlice(*Threads[0]);

	if (Threads.size() > 1)
	{
		std::unique_lock<std::mutex> lock(EndMutex);
		// The calling thread counts itself too, so the goal is the number of contexts, not of
		// workers.
		FinishedThreads++;
		const auto deadline = std::chrono::steady_clock::now() +
		                      std::chrono::duration_cast<std::chrono::steady_clock::duration>(
		                          std::chrono::duration<double>(RenderThreadDeadlineSeconds));
		// Workers may have finished before the lock was taken, so the count is tested before any
		// wait. The deadline is one fixed moment, which wake-ups do not push back.
		while (FinishedThreads < Threads.size())
		{
			if (EndCondition.wait_until(lock, deadline) == std::cv_status::timeout &&
			    FinishedThreads < Threads.size())
				ThrowFatalError("Render threads did not finish within 5 seconds!");
		}
		FinishedThreads = 0;
	}
	Threads[0]->X1 = 0;
	Threads[0]->X2 = viewwidth;
	// Every thread has finished: the sectors drawn are marked for the automap on this one.
	for (const auto &c : Threads)
		c->BspPass->MarkDrawnSectors();
	// A worker's recoverable error ends the view here, on the thread the game loop catches on.
	for (const auto &c : Threads)
		if (c->SliceError) std::rethrow_exception(c->SliceError);
}

void RenderScene::RenderSlice(SceneThreadContext &context)
{
	try
	{
		// The last view's planes lived in this arena. Their table still points at them until
		// Planes->Clear below, so nothing may look up a plane in between.
		context.FrameMemory.Clear();
		context.PaletteDrawers->StartFuzzFrame();
		context.TruecolorDrawers->StartFuzzFrame();
		context.DrawSegs->Clear();
		context.Planes->Clear();
		context.SpriteList->Clear();
		// Planes made during the walk store this anchor and are compared by it, so it is set
		// before the walk.
		context.Portals->CopyViewToAnchor();
		context.Portals->Reset();
		context.FloorClip->Cleanup();
		context.FloorClip->ResetClip();
		const int viewwidth = ViewWindowWidth, viewheight = ViewWindowHeight;
		context.SolidRanges->Reset(0, viewwidth);
		SceneBspPass &pass = *context.BspPass;
		for (int x = 0; x < viewwidth && x < MaxViewWidth; x++)
		{
			pass.OpenBottom[x] = int16_t(viewheight);
			pass.OpenTop[x] = 0;
		}
		pass.UnderwaterLatch = false;
		pass.DrawnSectors.clear();
		VisibleSegmentRenderer nothing;
		// Closing the columns on both sides as solid makes the walk take them for occluded. For
		// the slice 106 to 213 of 320, columns 0 to 106 and 213 to 320 are closed.
		if (context.X1 > 0) context.SolidRanges->ClipRange(0, context.X1, true, &nothing);
		if (context.X2 < viewwidth) context.SolidRanges->ClipRange(context.X2, viewwidth, true, &nothing);
		if (SliceLevel != nullptr)
		{
			pass.RenderLevel(SliceLevel);
			context.FloorClip->ResetClip();
			// Under the automap the walk still clips and marks the map, but nothing is drawn.
			if (ViewActive)
			{
				context.Planes->Render();
				context.Portals->DrawPlanePortalViews(SliceLevel);
				context.Portals->RenderLinePortals(SliceLevel);
				// Each sprite draws the masked content behind it first; what is left is drawn after.
				swrenderer::RenderMaskedPass(&context, SliceLevel);
			}
		}
	}
	catch (const CRecoverableError &)
	{
		// Kept until every thread has finished: nothing may unwind while workers still read.
		context.SliceError = std::current_exception();
	}
}
