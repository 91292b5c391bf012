// The scene driver: one view rendered as column slices on several threads. Every thread walks
// the whole BSP but treats the columns outside its slice as occluded, so it draws only its own;
// the main thread renders the first slice and waits for the others.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "framework/utility/systemclock.h"
#include "presentation/swrenderer/scenecontext.h"

struct FLevelLocals;

// The stamp software textures compare with their own to refresh animated pixels once per view.
extern int32_t RenderRunId;
// The render timers of the main thread's slice, in seconds.
extern double WallCycles, PlaneCycles, MaskedCycles;
extern double BestWallTime;

// Adds the time from its making to its end to one of the render timers. The timers measure the
// main thread's slice alone: on a worker's it measures nothing.
class SceneCycleTimer
{
public:
	SceneCycleTimer(double &total, bool mainThread)
	    : Total(mainThread ? &total : nullptr), Start(mainThread ? I_CycleSeconds() : 0.0)
	{
	}
	~SceneCycleTimer()
	{
		if (Total != nullptr) *Total += I_CycleSeconds() - Start;
	}
	SceneCycleTimer(const SceneCycleTimer &) = delete;
	SceneCycleTimer &operator=(const SceneCycleTimer &) = delete;

private:
	double *Total;
	double Start;
};
extern double SpriteCullDistanceSquared, LineCullDistanceSquared, ModelCullDistanceSquared;
// How long the main thread waits for the workers before the fatal error; a setting, so that
// builds under sanitizers can wait longer.
extern double RenderThreadDeadlineSeconds;

class RenderScene
{
public:
	RenderScene();
	~RenderScene();
	RenderScene(const RenderScene &) = delete;
	RenderScene &operator=(const RenderScene &) = delete;

	bool SkipAutomapMarking = false;
	// False while the automap covers the view: walls still clip and mark, but draw nothing.
	bool ViewActive = true;
	int32_t ClearIndex = 0;

	SceneThreadContext &MainContext() { return *Threads[0]; }
	int ThreadCount() const { return int(Threads.size()); }
	const SceneThreadContext &Context(int i) const { return *Threads[size_t(i)]; }

	void StartThreads(int count);
	void JoinWorkerThreads();
	// The number of threads the CVars ask for, clamped to 1..64.
	static int WantedThreadCount();
	// One view of the level on every thread, from the main viewport as it is configured.
	void RenderSlices(FLevelLocals *level);

private:
	void RenderSlice(SceneThreadContext &context);
	void WorkerLoop(int32_t runId, SceneThreadContext *context);

	std::vector<std::unique_ptr<SceneThreadContext>> Threads;
	std::mutex StartMutex;
	std::condition_variable StartCondition;
	bool Shutdown = false;
	int32_t RunId = 0;
	std::mutex EndMutex;
	std::condition_variable EndCondition;
	uint64_t FinishedThreads = 0;
	FLevelLocals *SliceLevel = nullptr;
};
