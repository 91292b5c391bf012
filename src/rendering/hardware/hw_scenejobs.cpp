// The walk's worker thread: it spins while a walk's queue is open and for a few tens of
// microseconds after, so that walks in quick succession (a frame's portal views) hand over
// without a wake-up; otherwise it sleeps on a condition variable, so an idle frame costs it
// nothing.
#include "rendering/hardware/hw_scenejobs.h"

#include <immintrin.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{
	// The blocks a walk's promise keeps its shared state in, handed back and reused: after the
	// first walk a frame's hand-off to the worker takes nothing from the heap. Either thread may
	// give a block back, whichever lets go of the state last.
	class FRecycledBlocks
	{
	public:
		static void *Take(size_t size)
		{
			{
				FStore &store = Store();
				std::lock_guard<std::mutex> lock(store.Lock);
				for (size_t i = store.Free.size(); i-- > 0;)
					if (store.Free[i].first == size)
					{
						void *block = store.Free[i].second;
						store.Free.erase(store.Free.begin() + ptrdiff_t(i));
						return block;
					}
			}
			return ::operator new(size);
		}
		static void Give(void *block, size_t size)
		{
			FStore &store = Store();
			std::lock_guard<std::mutex> lock(store.Lock);
			// A walk has one state alive at a time; a few spare blocks are more than enough.
			if (store.Free.size() >= store.Free.capacity())
			{
				::operator delete(block);
				return;
			}
			store.Free.emplace_back(size, block);
		}

	private:
		struct FStore
		{
			std::mutex Lock;
			std::vector<std::pair<size_t, void *>> Free;
		};
		// Never destroyed: a view's last future may let go of its block while the program's
		// statics are being torn down.
		static FStore &Store()
		{
			static FStore *store = []
			{
				FStore *s = new FStore;
				s->Free.reserve(8);
				return s;
			}();
			return *store;
		}
	};

	template <class T> struct FRecyclingAllocator
	{
		using value_type = T;
		FRecyclingAllocator() = default;
		template <class U> FRecyclingAllocator(const FRecyclingAllocator<U> &) {}
		T *allocate(size_t n) { return static_cast<T *>(FRecycledBlocks::Take(n * sizeof(T))); }
		void deallocate(T *p, size_t n) { FRecycledBlocks::Give(p, n * sizeof(T)); }
		template <class U> bool operator==(const FRecyclingAllocator<U> &) const { return true; }
		template <class U> bool operator!=(const FRecyclingAllocator<U> &) const { return false; }
	};

	struct FPoolTask
	{
		std::function<void()> Run;
		std::promise<void> Done;
	};
} // namespace

struct HWScenePool::State
{
	std::mutex Lock;
	std::condition_variable Wake;
	// A walk's task at a time, rarely two: kept in place with room reserved, so taking one out
	// frees nothing.
	std::vector<FPoolTask> Tasks;
	// The size of Tasks, for the worker to watch without the lock while it spins.
	std::atomic<int32_t> Queued{0};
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
	shared->Tasks.reserve(4);
	shared->Worker = std::thread(
	    [shared]
	    {
		    for (;;)
		    {
			    // Filled only by a move: an empty promise would make a shared state of its own.
			    std::optional<FPoolTask> task;
			    {
				    // A while of watching before sleeping: the next walk of the frame, if
				    // any, comes soon after the last.
				    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
				    while (shared->Queued.load(std::memory_order_relaxed) == 0 &&
				           std::chrono::steady_clock::now() < until)
					    for (int i = 0; i < 16; i++)
						    _mm_pause();
				    std::unique_lock<std::mutex> lock(shared->Lock);
				    shared->Wake.wait(lock, [shared] { return shared->Stop || !shared->Tasks.empty(); });
				    if (shared->Tasks.empty()) return;
				    task.emplace(std::move(shared->Tasks.front()));
				    shared->Tasks.erase(shared->Tasks.begin());
				    shared->Queued.fetch_sub(1, std::memory_order_relaxed);
			    }
			    try
			    {
				    task->Run();
				    task->Done.set_value();
			    }
			    catch (...)
			    {
				    task->Done.set_exception(std::current_exception());
			    }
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
	FPoolTask packaged{std::move(task), std::promise<void>(std::allocator_arg, FRecyclingAllocator<char>())};
	std::future<void> done = packaged.Done.get_future();
	{
		std::lock_guard<std::mutex> lock(Shared->Lock);
		Shared->Tasks.push_back(std::move(packaged));
		Shared->Queued.fetch_add(1, std::memory_order_relaxed);
	}
	Shared->Wake.notify_one();
	return done;
}
