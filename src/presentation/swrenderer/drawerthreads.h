// The drawer thread pool: producers fill a DrawerCommandQueue with commands placed in a frame
// arena, submit it, and wait until every worker has run every command; each command splits its
// own work between the workers by line (row y goes to worker y mod count). The scene copies
// its finished canvas to the presenter's buffer this way.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "framework/utility/memarena.h"

namespace swrenderer
{
	struct DrawerWorker
	{
		std::thread thread;
		uint64_t nextQueue = 0;
		int32_t workerIndex = 0;
		int32_t workerCount = 1;
		int32_t passIndex = 0;
		int32_t passCount = 1;
		int32_t passFirstLine = 0;
		int32_t passEndLine = 5000;
		uint8_t scratch[96000] = {};
		uint64_t debugCommandCount = 0;
	};

	class DrawerCommand
	{
	public:
		virtual ~DrawerCommand() = default;
		virtual void Run(DrawerWorker &worker) = 0;
	};

	// Copies a rectangle between buffers of different pitches (in pixels), rows interleaved over
	// the workers.
	class MemcpyCommand : public DrawerCommand
	{
	public:
		MemcpyCommand(void *dest, int destPitch, const void *src, int width, int height, int srcPitch,
		              int pixelSize)
		    : dest(static_cast<uint8_t *>(dest)), src(static_cast<const uint8_t *>(src)),
		      destPitch(destPitch), width(width), height(height), srcPitch(srcPitch), pixelSize(pixelSize)
		{
		}
		void Run(DrawerWorker &worker) override;

		uint8_t *dest;
		const uint8_t *src;
		int32_t destPitch;
		int32_t width;
		int32_t height;
		int32_t srcPitch;
		int32_t pixelSize;
	};

	// A one-shot barrier: every worker waits here until all have arrived.
	class GroupMemoryBarrierCommand : public DrawerCommand
	{
	public:
		void Run(DrawerWorker &worker) override;

		std::mutex mutex;
		std::condition_variable condition;
		uint64_t arrived = 0;
	};

	class DrawerCommandQueue
	{
	public:
		explicit DrawerCommandQueue(FFrameArena *arena) : arena(arena) {}
		void *Allocate(size_t size) { return arena->AllocBytes(size); }
		// Places a command in the arena and appends it.
		template <class T, class... Args> T *Push(Args &&...args)
		{
			T *command = new (Allocate(sizeof(T))) T(std::forward<Args>(args)...);
			commands.push_back(command);
			return command;
		}

		std::vector<DrawerCommand *> commands;
		FFrameArena *arena;
	};

	// Copies a canvas into a buffer of `destPitch` pixels a row with one MemcpyCommand: over the
	// pool when r_multithreaded is on (the command placed in `arena`), else on the calling thread.
	void CopyPicture(void *dest, int destPitch, const void *src, int width, int height, int srcPitch,
	                 int pixelSize, FFrameArena *arena);

	class DrawerThreads
	{
	public:
		static DrawerThreads *Get();
		~DrawerThreads();

		void Submit(const std::shared_ptr<DrawerCommandQueue> &queue);
		// Returns once every submitted queue has run on every worker; a pool that has not finished
		// within 5 seconds is a fatal error.
		void WaitForAll();
		void StartThreads();
		void StopWorkers();
		// One step of the r_debug_draw stepping; the frame takes it once per frame.
		void AdvanceDebugStep();
		int WorkerCount() const { return int(workers.size()); }
		// The worker count r_multithreaded asks for on this machine.
		static int WantedWorkers();

		DrawerWorker callerWorker;

	private:
		DrawerThreads() = default;
		void WorkerLoop(DrawerWorker *worker);

		std::mutex startMutex;
		std::vector<std::unique_ptr<DrawerWorker>> workers;
		std::mutex queueMutex;
		std::condition_variable workAvailable;
		std::vector<std::shared_ptr<DrawerCommandQueue>> activeQueues;
		bool shuttingDown = false;
		std::mutex doneMutex;
		std::condition_variable allDone;
		uint64_t tasksLeft = 0;
		uint64_t debugStepLimit = 0;
	};
} // namespace swrenderer
