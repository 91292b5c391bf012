// The walk's worker thread and the waits on either side of it: a task starts when the main
// thread bumps a counter and ends when the worker bumps its own; each side watches the other's
// for a short while before sleeping on it (a futex), so a frame's walks in quick succession hand
// over without a wake-up, while an idle frame costs the worker nothing.
#include "rendering/hardware/hw_scenejobs.h"

#include <immintrin.h>

#include <chrono>
#include <utility>

template <class Ready> bool HWScenePool::SpinUntil(Ready ready, int microseconds)
{
	const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(microseconds);
	for (uint32_t round = 1;; round++)
	{
		if (ready()) return true;
		for (int i = 0; i < 8; i++)
			_mm_pause();
		// Now and then the clock, and the core for whoever else wants it: a loaded machine may
		// run the other side of the wait on this very core.
		if (round % 64 == 0)
		{
			if (std::chrono::steady_clock::now() >= until) return ready();
			std::this_thread::yield();
		}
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
	Started.fetch_add(1, std::memory_order_release);
	Started.notify_one();
	if (Worker.joinable()) Worker.join();
}

void HWScenePool::Run()
{
	uint32_t seen = 0;
	for (;;)
	{
		// The next walk of the frame, if any, comes soon after the last.
		SpinUntil([&] { return Started.load(std::memory_order_acquire) != seen; }, 50);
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
		Finished.store(seen, std::memory_order_release);
		Finished.notify_one();
	}
}

void HWScenePool::Start(void (*task)(void *), void *arg)
{
	Task = task;
	Argument = arg;
	Started.fetch_add(1, std::memory_order_release);
	Started.notify_one();
}

void HWScenePool::Wait()
{
	const uint32_t target = Started.load(std::memory_order_relaxed);
	auto done = [&] { return Finished.load(std::memory_order_acquire) == target; };
	// The worker is usually a few jobs behind the walk: watching for its end a while ends the
	// walk sooner than sleeping and being woken. One that takes longer is waited for asleep.
	if (!SpinUntil(done, 1000))
		for (uint32_t now; (now = Finished.load(std::memory_order_acquire)) != target;)
			Finished.wait(now, std::memory_order_acquire);
	if (Error)
	{
		std::exception_ptr error = std::move(Error);
		Error = nullptr;
		std::rethrow_exception(error);
	}
}
