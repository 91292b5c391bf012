// The drawer thread pool: worker count from r_multithreaded, the worker loop, submission and
// the bounded wait, the line-interleaved copy and the one-shot barrier, and r_debug_draw's
// stepping.
#include "presentation/swrenderer/drawerthreads.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <emmintrin.h>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/utility/engineerrors.h"

// Setting 1 means the hardware thread count, so a pool of exactly one worker is asked for with 0,
// which also makes CopyPicture run on the caller.
CVAR(Int, r_multithreaded, 1, CVF_Archive | CVF_GlobalConfig,
     "software renderer worker threads: 0 one, 1 one per hardware thread, else that many");
CVAR(Int, r_debug_draw, 0, 0, "run only the first drawer commands of each frame, stepping on");

namespace swrenderer
{
	namespace
	{
		int DebugDraw()
		{
			return r_debug_draw != nullptr ? int(*r_debug_draw) : 0;
		}
	} // namespace

	DrawerThreads *DrawerThreads::Get()
	{
		static DrawerThreads pool;
		return &pool;
	}

	// The threads must be joined before the members go, since destroying a joinable std::thread
	// terminates the process.
	DrawerThreads::~DrawerThreads()
	{
		StopWorkers();
		activeQueues.clear();
	}

	int DrawerThreads::WantedWorkers()
	{
		const int hardware = std::max(int(std::thread::hardware_concurrency()), 1);
		const int setting = r_multithreaded != nullptr ? int(*r_multithreaded) : 1;
		// With 8 hardware threads, 0 gives 1, 1 gives 8 and 6 gives 6, while 100 is held to 32 and
		// -3 to 1.
		const int n = setting == 0 ? 1 : setting == 1 ? hardware : setting;
		// A negative or huge setting still leaves a pool that fits the machine.
		return std::clamp(n, 1, 4 * hardware);
	}

	void DrawerThreads::StartThreads()
	{
		std::lock_guard<std::mutex> lock(startMutex);
		const int n = WantedWorkers();
		if (n == int(workers.size())) return;
		StopWorkers();
		for (int i = 0; i < n; i++)
		{
			auto worker = std::make_unique<DrawerWorker>();
			worker->workerIndex = i;
			worker->workerCount = n;
			workers.push_back(std::move(worker));
		}
		for (auto &worker : workers)
			worker->thread = std::thread([this, w = worker.get()] { WorkerLoop(w); });
	}

	void DrawerThreads::StopWorkers()
	{
		{
			// Setting the flag under queueMutex keeps a worker from testing it, missing the notify
			// and then sleeping through the join.
			std::lock_guard<std::mutex> lock(queueMutex);
			shuttingDown = true;
		}
		workAvailable.notify_all();
		for (auto &worker : workers)
			if (worker->thread.joinable()) worker->thread.join();
		workers.clear();
		std::lock_guard<std::mutex> lock(queueMutex);
		// Lowered again so that workers started later do not leave their loop at once.
		shuttingDown = false;
	}

	// Each worker walks activeQueues with its own nextQueue index, so every worker meets every
	// command in submission order and the command's Run picks that worker's rows.
	void DrawerThreads::WorkerLoop(DrawerWorker *worker)
	{
		for (;;)
		{
			// A counted reference of its own, because Submit may reallocate activeQueues while the
			// commands run without the lock.
			std::shared_ptr<DrawerCommandQueue> queue;
			uint64_t limit = 0;
			{
				std::unique_lock<std::mutex> lock(queueMutex);
				for (;;)
				{
					if (shuttingDown) return;
					if (worker->nextQueue < activeQueues.size()) break;
					workAvailable.wait(lock);
				}
				queue = activeQueues[worker->nextQueue++];
				const int h =
				    RenderDevice != nullptr && RenderDevice->Height > 0 ? RenderDevice->Height : 5000;
				worker->passFirstLine = worker->passIndex * h / worker->passCount;
				worker->passEndLine = (worker->passIndex * h + h) / worker->passCount;
				limit = debugStepLimit;
			}
			const bool stepping = DebugDraw() != 0;
			for (DrawerCommand *command : queue->commands)
			{
				// The count runs on across queues and over skipped commands until AdvanceDebugStep
				// zeroes it; a limit of 3 runs the first two.
				if (stepping && ++worker->debugCommandCount >= limit) continue;
				command->Run(*worker);
			}
			bool last;
			{
				// Counted down only after the whole queue has run; the mutex also makes this
				// worker's writes visible to the thread in WaitForAll.
				std::lock_guard<std::mutex> lock(doneMutex);
				last = --tasksLeft == 0;
			}
			if (last) allDone.notify_all();
		}
	}

	void DrawerThreads::Submit(const std::shared_ptr<DrawerCommandQueue> &queue)
	{
		if (queue == nullptr || queue->commands.empty()) return;
		StartThreads();
		{
			// One task is one queue on one worker, so two queues on 8 workers add 16. A worker
			// needs queueMutex to take the queue, so it cannot count down before the tasks are
			// added. Take queueMutex before doneMutex wherever both are held.
			std::lock_guard<std::mutex> queueLock(queueMutex);
			std::lock_guard<std::mutex> doneLock(doneMutex);
			activeQueues.push_back(queue);
			tasksLeft += workers.size();
		}
		workAvailable.notify_all();
	}

	void DrawerThreads::WaitForAll()
	{
		{
			std::unique_lock<std::mutex> lock(doneMutex);
			// Fixed once, so wake-ups before the work is done do not extend the wait.
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (tasksLeft != 0)
			{
				if (allDone.wait_until(lock, deadline) == std::cv_status::timeout && tasksLeft != 0)
					ThrowFatalError("Drawer threads did not finish within 5 seconds!");
			}
		}
		std::lock_guard<std::mutex> lock(queueMutex);
		// The indices go back to 0 together with the emptying of activeQueues; a worker left at 2
		// would pass over the next two queues submitted.
		for (auto &worker : workers)
			worker->nextQueue = 0;
		for (auto &queue : activeQueues)
		{
			// Commands were built by placement new in the arena, so only their destructors run
			// here and the arena keeps the bytes.
			for (DrawerCommand *command : queue->commands)
				command->~DrawerCommand();
			queue->commands.clear();
		}
		activeQueues.clear();
	}

	void DrawerThreads::AdvanceDebugStep()
	{
		std::lock_guard<std::mutex> lock(queueMutex);
		const uint64_t s = uint64_t(std::max(DebugDraw(), 0));
		if (workers.empty())
		{
			debugStepLimit += s;
			return;
		}
		bool restart = false;
		for (auto &worker : workers)
		{
			const uint64_t c = worker->debugCommandCount;
			worker->debugCommandCount = 0;
			// The stepping starts over once the limit has outrun some worker's count by more than
			// 120 steps: at 10 a step and 500 commands, when it passes 1700.
			if (c + 120 * s < debugStepLimit) restart = true;
		}
		debugStepLimit = restart ? 0 : debugStepLimit + s;
	}

	namespace
	{
		// One row of a frame copy. A frame is far larger than the caches and is read from the
		// destination by the device, not by us: streaming stores write it without first reading
		// every line in (a third of the traffic) and without evicting the drawers' data. The
		// library's copy also takes its string-move path here, which is several times slower on
		// rows whose ends share their offset within a page, as a frame's rows do.
		void StreamRow(uint8_t *dest, const uint8_t *src, size_t bytes)
		{
			if (bytes < 1024)
			{
				std::memcpy(dest, src, bytes);
				return;
			}
			// Streaming stores need a 16-byte aligned destination: an address ending in 5 copies
			// 11 bytes first, an aligned one none. The source may stay unaligned, hence the
			// unaligned loads.
			const size_t head = (16 - (reinterpret_cast<uintptr_t>(dest) & 15)) & 15;
			std::memcpy(dest, src, head);
			size_t i = head;
			for (; i + 64 <= bytes; i += 64)
			{
				const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
				const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 16));
				const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 32));
				const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i + 48));
				_mm_stream_si128(reinterpret_cast<__m128i *>(dest + i), a);
				_mm_stream_si128(reinterpret_cast<__m128i *>(dest + i + 16), b);
				_mm_stream_si128(reinterpret_cast<__m128i *>(dest + i + 32), c);
				_mm_stream_si128(reinterpret_cast<__m128i *>(dest + i + 48), d);
			}
			// The last 0 to 63 bytes: of 4000 with a head of 11, 62 blocks reach 3979 and 21
			// remain.
			std::memcpy(dest + i, src + i, bytes - i);
		}
	} // namespace

	void MemcpyCommand::Run(DrawerWorker &worker)
	{
		const int n = std::max(worker.workerCount, 1), i = worker.workerIndex;
		const int start = std::max(worker.passFirstLine, 0);
		// The first row at or after start that is i modulo n: with n 4, i 1 and start 270, row
		// 273.
		const int first = start + ((n - ((start - i) % n)) % n);
		const int end = std::min(height, worker.passEndLine);
		// Rounded up, and 0 when first lies past the end: rows 1, 5 and 9 for first 1, end 10, n
		// 4.
		const int lines = std::max((end - first + n - 1) / n, 0);
		const size_t rowBytes = size_t(std::max(width, 0)) * size_t(pixelSize);
		for (int k = 0, y = first; k < lines; k++, y += n)
			StreamRow(dest + ptrdiff_t(y) * destPitch * pixelSize, src + ptrdiff_t(y) * srcPitch * pixelSize,
			          rowBytes);
		// Streaming stores are weakly ordered: they must be out before the pool reports the copy done.
		_mm_sfence();
	}

	void CopyPicture(void *dest, int destPitch, const void *src, int width, int height, int srcPitch,
	                 int pixelSize, FFrameArena *arena)
	{
		if (dest == nullptr || src == nullptr || width <= 0 || height <= 0) return;
		DrawerThreads *pool = DrawerThreads::Get();
		// Push places the command in the arena, so without one the copy runs here, as worker 0 of
		// 1 taking every row.
		if (r_multithreaded == nullptr || *r_multithreaded == 0 || arena == nullptr)
		{
			MemcpyCommand command(dest, destPitch, src, width, height, srcPitch, pixelSize);
			command.Run(pool->callerWorker);
			return;
		}
		auto queue = std::make_shared<DrawerCommandQueue>(arena);
		queue->Push<MemcpyCommand>(dest, destPitch, src, width, height, srcPitch, pixelSize);
		pool->Submit(queue);
		// The buffers must outlive the copy, so this blocks, and it drains any queues submitted
		// earlier as well.
		pool->WaitForAll();
	}

	void GroupMemoryBarrierCommand::Run(DrawerWorker &worker)
	{
		std::unique_lock<std::mutex> lock(mutex);
		arrived++;
		condition.notify_all();
		// The count never goes back down, so each meeting point needs a new command. The mutex
		// outlives the last waiter because WaitForAll destroys commands only after every worker is
		// done.
		condition.wait(lock, [&] { return arrived >= uint64_t(worker.workerCount); });
	}
} // namespace swrenderer
