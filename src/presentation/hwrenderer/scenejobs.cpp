// The walk's worker thread and the waits on either side of it: a task starts when the main
// thread bumps a counter and ends when the worker bumps its own; each side watches the other's
// for a short while before sleeping on it (a futex), so a frame's walks in quick succession hand
// over without a wake-up, while an idle frame costs the worker nothing.
#include "presentation/hwrenderer/scenejobs.h"

#include <immintrin.h>

#include <chrono>
#include <utility>

bool HW_SpinUntil(bool (*ready)(const void *), const void *context, int microseconds)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
	for (uint32_t round = 1;; round++)
	{
		if (ready(context)) return true;
		_mm_pause();
		if (round % 64 == 0 && std::chrono::steady_clock::now() >= until) return ready(context);
	}
}

HWScenePool &HWScenePool::Get()
{
	static HWScenePool pool;
	return pool;
}

HWScenePool::HWScenePool()
{
	Worker = std::thread([this] { Run(); });
}

HWScenePool::~HWScenePool()
{
	Stop = true;
	Started.fetch_add(1, std::memory_order_seq_cst);
	Started.notify_one();
	if (Worker.joinable()) Worker.join();
}

void HWScenePool::Run()
{
	uint32_t seen = 0;
	for (;;)
	{
		// The next walk of the frame, if any, comes soon after the last.
		struct Watch
		{
			const std::atomic<uint32_t> *started;
			uint32_t seen;
		} watch{&Started, seen};
		HW_SpinUntil(
		    [](const void *w)
		    {
			    const Watch *watch = static_cast<const Watch *>(w);
			    return watch->started->load(std::memory_order_acquire) != watch->seen;
		    },
		    &watch, 50);
		for (uint32_t now; (now = Started.load(std::memory_order_acquire)) == seen;)
			Started.wait(now, std::memory_order_acquire);
		seen = Started.load(std::memory_order_acquire);
		if (Stop) return;
		try
		{
			Task(Argument);
		}
		catch (...)
		{
			Error = std::current_exception();
		}
		// Sequentially consistent, so it is seen before the look for a sleeping waiter, which
		// counts itself in before it looks.
		Finished.store(seen, std::memory_order_seq_cst);
		Finished.notify_one();
	}
}

void HWScenePool::Start(void (*task)(void *), void *arg)
{
	Task = task;
	Argument = arg;
	// Seen before the look for a sleeping worker, which counts itself in before it looks.
	Started.fetch_add(1, std::memory_order_seq_cst);
	Started.notify_one();
}

void HWScenePool::Wait()
{
	struct Watch
	{
		const std::atomic<uint32_t> *finished;
		uint32_t target;
	} watch{&Finished, Started.load(std::memory_order_relaxed)};
	const uint32_t target = watch.target;
	// The worker is usually a few jobs behind the walk: watching for its end a while ends the
	// walk sooner than sleeping and being woken. One that takes longer is waited for asleep.
	if (!HW_SpinUntil(
	        [](const void *w)
	        {
		        const Watch *watch = static_cast<const Watch *>(w);
		        return watch->finished->load(std::memory_order_acquire) == watch->target;
	        },
	        &watch, 50))
		for (uint32_t now; (now = Finished.load(std::memory_order_acquire)) != target;)
			Finished.wait(now, std::memory_order_acquire);
	if (Error)
	{
		std::exception_ptr error = std::move(Error);
		Error = nullptr;
		std::rethrow_exception(error);
	}
}
