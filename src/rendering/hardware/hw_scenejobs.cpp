// The walk's worker thread: it sleeps on a condition variable between walks and spins only while
// a walk's queue is open, so an idle frame costs it nothing.
#include "rendering/hardware/hw_scenejobs.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

struct HWScenePool::State
{
	std::mutex Lock;
	std::condition_variable Wake;
	std::deque<std::packaged_task<void()>> Tasks;
	bool Stop = false;
	std::thread Worker;
};

HWScenePool &HWScenePool::Get()
{
	static HWScenePool pool;
	return pool;
}

HWScenePool::HWScenePool() : Shared(new State)
{
	State *shared = Shared;
	shared->Worker = std::thread(
	    [shared]
	    {
		    for (;;)
		    {
			    std::packaged_task<void()> task;
			    {
				    std::unique_lock<std::mutex> lock(shared->Lock);
				    shared->Wake.wait(lock, [shared] { return shared->Stop || !shared->Tasks.empty(); });
				    if (shared->Tasks.empty()) return;
				    task = std::move(shared->Tasks.front());
				    shared->Tasks.pop_front();
			    }
			    task();
		    }
	    });
}

HWScenePool::~HWScenePool()
{
	{
		std::lock_guard<std::mutex> lock(Shared->Lock);
		Shared->Stop = true;
	}
	Shared->Wake.notify_one();
	if (Shared->Worker.joinable()) Shared->Worker.join();
	delete Shared;
}

std::future<void> HWScenePool::Push(std::function<void()> task)
{
	std::packaged_task<void()> packaged(std::move(task));
	std::future<void> done = packaged.get_future();
	{
		std::lock_guard<std::mutex> lock(Shared->Lock);
		Shared->Tasks.push_back(std::move(packaged));
	}
	Shared->Wake.notify_one();
	return done;
}
