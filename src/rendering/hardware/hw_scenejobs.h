// The BSP walk's ordered worker: the main thread walks and clips, and appends each wall and flat
// it finds as a job; one worker thread processes the jobs strictly in order, so the draw lists
// fill exactly as a walk on one thread fills them.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <future>
#include <vector>

struct HWSceneJob
{
	enum EKind : int32_t
	{
		JobFlats,     // a: the sector
		JobWall,      // a: the seg's subsector, b: the seg
		JobThings,    // a: the subsector
		JobParticles, // a: the subsector
		JobPortalLeaf,
		JobEnd,
	};
	int32_t kind = JobEnd;
	void *a = nullptr;
	void *b = nullptr;
};

// A single-producer, single-consumer queue of one walk's jobs. The writer stores an entry, then
// publishes the new write index with release; the reader takes it after reading that index with
// acquire. The last slot is kept for the end job: Push refuses the others once the rest is full,
// and the walk then finishes the view on its own thread.
class HWSceneJobQueue
{
public:
	static constexpr int32_t Capacity = 300000;

	HWSceneJobQueue() : Jobs(size_t(Capacity)) {}
	void Reset()
	{
		ReadIndex.store(0, std::memory_order_relaxed);
		WriteIndex.store(0, std::memory_order_relaxed);
	}
	// False when only the end job's slot is left (and the job is not the end job).
	bool Push(const HWSceneJob &job)
	{
		const int32_t w = WriteIndex.load(std::memory_order_relaxed);
		if (w >= Capacity - (job.kind == HWSceneJob::JobEnd ? 0 : 1)) return false;
		Jobs[size_t(w)] = job;
		WriteIndex.store(w + 1, std::memory_order_release);
		return true;
	}
	// The next job, or false while none is published.
	bool Take(HWSceneJob &job)
	{
		const int32_t r = ReadIndex.load(std::memory_order_relaxed);
		if (r >= WriteIndex.load(std::memory_order_acquire)) return false;
		job = Jobs[size_t(r)];
		ReadIndex.store(r + 1, std::memory_order_relaxed);
		return true;
	}

private:
	std::vector<HWSceneJob> Jobs;
	std::atomic<int32_t> ReadIndex{0}, WriteIndex{0};
};

// The pool of one worker thread, made on first use and kept until the program ends: it runs one
// task at a time and hands back a future for it.
class HWScenePool
{
public:
	static HWScenePool &Get();
	~HWScenePool();
	std::future<void> Push(std::function<void()> task);

private:
	HWScenePool();
	struct State;
	State *Shared;
};
