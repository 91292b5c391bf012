// The drawer thread pool: rows interleaved over the workers, the worker count from
// r_multithreaded, queues run by every worker in order, and the bounded wait.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "framework/console/cvars.h"
#include "fatalerror_check.h"
#include "presentation/swrenderer/drawerthreads.h"
#include "declaredcvars.h"

EXTERN_CVAR(Int, r_multithreaded);

using namespace swrenderer;

namespace
{
	class DrawerPool : public ::testing::Test
	{
	protected:
		void SetUp() override { testsupport::RegisterDeclaredCVarsOnce(); }
	};

	// Records, per row, which worker ran a command.
	class RecordRows : public DrawerCommand
	{
	public:
		explicit RecordRows(std::vector<std::atomic<int>> *order) : order(order) {}
		void Run(DrawerWorker &worker) override { (*order)[size_t(worker.workerIndex)].fetch_add(1); }
		std::vector<std::atomic<int>> *order;
	};

	class Stuck : public DrawerCommand
	{
	public:
		void Run(DrawerWorker &) override
		{
			for (;;)
				std::this_thread::sleep_for(std::chrono::seconds(1));
		}
	};
} // namespace

TEST_F(DrawerPool, SevenRowsOverThreeWorkersAreInterleaved)
{
	uint8_t src[7 * 4], dst[7 * 8] = {};
	for (int i = 0; i < 7 * 4; i++)
		src[i] = uint8_t(i + 1);
	std::vector<int> copiedBy(7, -1);
	for (int w = 0; w < 3; w++)
	{
		DrawerWorker worker;
		worker.workerIndex = w;
		worker.workerCount = 3;
		uint8_t before[7 * 8];
		std::copy(dst, dst + 56, before);
		MemcpyCommand(dst, 8, src, 4, 7, 4, 1).Run(worker);
		for (int y = 0; y < 7; y++)
			if (dst[y * 8] != before[y * 8]) copiedBy[size_t(y)] = w;
	}
	EXPECT_EQ(copiedBy, (std::vector<int>{0, 1, 2, 0, 1, 2, 0}));
	for (int y = 0; y < 7; y++)
		for (int x = 0; x < 8; x++)
			EXPECT_EQ(dst[y * 8 + x], x < 4 ? src[y * 4 + x] : 0);
	// The caller worker copies everything up to line 5000.
	DrawerWorker &caller = DrawerThreads::Get()->callerWorker;
	uint8_t tall[5002] = {}, from[5002];
	std::fill(from, from + 5002, uint8_t(9));
	MemcpyCommand(tall, 1, from, 1, 5002, 1, 1).Run(caller);
	EXPECT_EQ(tall[4999], 9);
	EXPECT_EQ(tall[5000], 0);
}

TEST_F(DrawerPool, WorkerCountFollowsTheSetting)
{
	const int hardware = std::max(int(std::thread::hardware_concurrency()), 1);
	FFrameArena arena;
	std::vector<std::atomic<int>> runs(64);
	for (auto [setting, want] : {std::pair{0, 1}, std::pair{1, hardware}, std::pair{3, 3}, std::pair{-5, 1}})
	{
		*r_multithreaded = setting;
		auto queue = std::make_shared<DrawerCommandQueue>(&arena);
		queue->Push<RecordRows>(&runs);
		queue->Push<RecordRows>(&runs);
		DrawerThreads::Get()->Submit(queue);
		DrawerThreads::Get()->WaitForAll();
		EXPECT_EQ(DrawerThreads::Get()->WorkerCount(), want) << "r_multithreaded " << setting;
		EXPECT_TRUE(queue->commands.empty());
	}
	// Every worker ran both commands of every queue.
	EXPECT_EQ(runs[0].load(), 8);
	EXPECT_EQ(runs[2].load(), 2 + (hardware > 2 ? 2 : 0));
	// An empty queue adds no work.
	DrawerThreads::Get()->Submit(std::make_shared<DrawerCommandQueue>(&arena));
	DrawerThreads::Get()->WaitForAll();
}

TEST_F(DrawerPool, PooledCopyOverEveryWorkerCopiesTheWholePicture)
{
	*r_multithreaded = 3;
	FFrameArena arena;
	std::vector<uint32_t> src(200 * 64), dst(200 * 80, 0);
	for (size_t i = 0; i < src.size(); i++)
		src[i] = uint32_t(i * 2654435761u);
	auto queue = std::make_shared<DrawerCommandQueue>(&arena);
	queue->Push<MemcpyCommand>(dst.data(), 80, src.data(), 64, 200, 64, 4);
	DrawerThreads::Get()->Submit(queue);
	DrawerThreads::Get()->WaitForAll();
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 64; x++)
			ASSERT_EQ(dst[size_t(y) * 80 + x], src[size_t(y) * 64 + x]);
}

TEST_F(DrawerPool, AStuckCommandIsAFatalErrorAfterFiveSeconds)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_FATAL_ERROR(
	    {
		    *r_multithreaded = 2;
		    // The stuck worker goes on reading the command after the error unwinds this block:
		    // its arena outlives the block, as a scene context's frame memory does.
		    FFrameArena *arena = new FFrameArena;
		    auto queue = std::make_shared<DrawerCommandQueue>(arena);
		    queue->Push<Stuck>();
		    DrawerThreads::Get()->Submit(queue);
		    DrawerThreads::Get()->WaitForAll();
	    },
	    "Drawer threads did not finish within 5 seconds!");
}
