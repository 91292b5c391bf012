// The BSP walk's ordered worker: the main thread walks and clips, and appends each wall and flat
// it finds as a job; one worker thread processes the jobs strictly in order, so the draw lists
// fill exactly as a walk on one thread fills them.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <thread>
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

// Watches `ready` for up to that many microseconds, never giving the core away (a thread that
// yields on a loaded machine may wait a whole time slice of another program's to run again);
// false when it never came true. The waits of the walk and its worker spin this way a short
// while and then sleep, as a woken thread is run again soon.
bool HW_SpinUntil(bool (*ready)(const void *), const void *context, int microseconds);

// A single-producer, single-consumer queue of one walk's jobs. The writer stores entries and
// publishes the new write index with release, every few entries and always with the end job; the
// reader takes them after reading that index with acquire, and reads it again only once it has
// taken all it saw. The two indices live on cache lines of their own, so the threads do not
// fight over one line a job. A reader that finds nothing for a while sleeps on the write index,
// and the writer wakes it when it publishes. The last slot is kept for the end job: Push refuses the others
// once the rest is full, and the walk then finishes the view on its own thread.
class HWSceneJobQueue
{
public:
	static constexpr int32_t Capacity = 300000;
	// How many entries the writer stores before it publishes them.
	static constexpr int32_t PublishEvery = 16;

	HWSceneJobQueue() : Jobs(size_t(Capacity)) {}
	void Reset()
	{
		ReadIndex = 0;
		ReadLimit = 0;
		Written = 0;
		WriteIndex.store(0, std::memory_order_relaxed);
	}
	// False when only the end job's slot is left (and the job is not the end job).
	bool Push(const HWSceneJob &job)
	{
		const bool end = job.kind == HWSceneJob::JobEnd;
		if (Written >= Capacity - (end ? 0 : 1)) return false;
		Jobs[size_t(Written)] = job;
		Written++;
		if (end || Written % PublishEvery == 0)
		{
			// Sequentially consistent, so the store is seen before the look for a sleeping reader
			// (which counts itself in before it looks at the index), or both would miss the other.
			WriteIndex.store(Written, std::memory_order_seq_cst);
			WriteIndex.notify_one();
		}
		return true;
	}
	// The reader's wait once Take found nothing: until more is published.
	void AwaitMore()
	{
		if (HW_SpinUntil(
		        [](const void *q)
		        {
			        const HWSceneJobQueue *queue = static_cast<const HWSceneJobQueue *>(q);
			        return queue->WriteIndex.load(std::memory_order_acquire) != queue->ReadLimit;
		        },
		        this, 20))
			return;
		WriteIndex.wait(ReadLimit, std::memory_order_acquire);
	}
	// The next job, or false while none is published.
	bool Take(HWSceneJob &job)
	{
		if (ReadIndex >= ReadLimit)
		{
			ReadLimit = WriteIndex.load(std::memory_order_acquire);
			if (ReadIndex >= ReadLimit) return false;
		}
		job = Jobs[size_t(ReadIndex)];
		ReadIndex++;
		return true;
	}
	// The job `ahead` places after the next one Take gives, when already published and read;
	// null otherwise. It is only looked at, never taken.
	const HWSceneJob *Peek(int32_t ahead) const
	{
		const int32_t at = ReadIndex + ahead;
		return at < ReadLimit ? &Jobs[size_t(at)] : nullptr;
	}

private:
	std::vector<HWSceneJob> Jobs;
	// The writer's own count and the index it published.
	alignas(64) int32_t Written = 0;
	alignas(64) std::atomic<int32_t> WriteIndex{0};
	// The reader's: the next entry and how far the last published index it read reaches.
	alignas(64) int32_t ReadIndex = 0;
	int32_t ReadLimit = 0;
};

// The walk's one worker thread, made on first use and kept until the program ends: it runs one
// task at a time. Starting a task and waiting for it take no lock and allocate nothing; both
// sides watch a counter for a short while (HW_SpinUntil) and then sleep on it, so a frame's walks in quick
// succession hand over without a wake-up and an idle renderer costs the thread nothing.
class HWScenePool
{
public:
	static HWScenePool &Get();
	~HWScenePool();
	HWScenePool(const HWScenePool &) = delete;
	HWScenePool &operator=(const HWScenePool &) = delete;
	// Runs task(arg) on the worker; the last task started must have been waited for.
	void Start(void (*task)(void *), void *arg);
	// Until the task started last has returned; its error is thrown here.
	void Wait();

private:
	HWScenePool();
	void Run();

	std::thread Worker;
	void (*Task)(void *) = nullptr;
	void *Argument = nullptr;
	std::exception_ptr Error;
	bool Stop = false;
	// The count of tasks started (the main thread's) and of those ended (the worker's), on
	// lines of their own.
	alignas(64) std::atomic<uint32_t> Started{0};
	alignas(64) std::atomic<uint32_t> Finished{0};
};
