// The device-memory allocator over fake memory (one core, no driver): an allocation and a free
// with 100,000 allocations live, and how many block bytes a fuzz-like workload leaves per live
// byte.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "vkallocatormodel.h"

namespace
{
	using namespace AllocatorModel;

	VulkanMemoryRequest Request(VkDeviceSize size, VkDeviceSize alignment, EVulkanResourceKind kind)
	{
		VulkanMemoryRequest request;
		request.Requirements = {size, alignment, 0x1};
		request.Kind = kind;
		return request;
	}

	void BM_AllocateAndFreeWith100kLive(benchmark::State &state)
	{
		const FLayout &layout = Layouts()[0];
		FFakeDeviceMemory memory(layout);
		VkPhysicalDeviceMemoryProperties properties = MemoryProperties(layout);
		VmaAllocator allocator = VulkanMemoryCreateAllocator(properties, layout.Granularity, 0, 0, &memory);
		std::mt19937 random(100000);
		auto next = [&]
		{
			return Request(VkDeviceSize(256 + random() % 16384), VkDeviceSize(1) << (4 + random() % 5),
				random() % 4 == 0 ? EVulkanResourceKind::Optimal : EVulkanResourceKind::Linear);
		};
		std::vector<VmaAllocation> live(100000);
		VmaAllocationCreateInfo info = {};
		for (VmaAllocation &a : live)
			VulkanMemoryAllocate(allocator, next(), info, &a);
		std::vector<VulkanMemoryRequest> requests(4096);
		for (auto &r : requests)
			r = next();
		size_t i = 0;
		for (auto _ : state)
		{
			size_t victim = random() % live.size();
			VulkanMemoryFree(allocator, live[victim]);
			VulkanMemoryAllocate(allocator, requests[i++ & 4095], info, &live[victim]);
		}
		for (VmaAllocation a : live)
			VulkanMemoryFree(allocator, a);
		vmaDestroyAllocator(allocator);
	}
	BENCHMARK(BM_AllocateAndFreeWith100kLive)->Repetitions(5)->ReportAggregatesOnly(true);

	// Random allocations and frees of the fuzzer's sizes (1 B to 200 MiB, alignments to 64 KiB,
	// linear and optimal) around 2,000 live; the counter is block bytes over live bytes.
	void BM_BlockBytesPerLiveByteAfterTheFuzzWorkload(benchmark::State &state)
	{
		const FLayout &layout = Layouts()[0];
		double ratio = 0.0;
		for (auto _ : state)
		{
			FModelRun run(layout);
			std::mt19937 random(68);
			for (int step = 0; step < 20000; step++)
			{
				if (run.Live.size() < 2000 && (random() % 3 != 0 || run.Live.empty()))
				{
					std::vector<uint8_t> bytes(8);
					for (uint8_t &b : bytes)
						b = uint8_t(random());
					FByteReader in(bytes.data(), bytes.size());
					FRequest request = ReadRequest(in, layout);
					request.TypeBits = 0x1;
					request.Usage = VMA_MEMORY_USAGE_UNKNOWN;
					request.Required = request.Preferred = 0;
					request.Mapped = false;
					// Sizes spread evenly over the powers of two, as the fuzzer's are.
					run.Allocate(request);
				}
				else
				{
					run.Free(random());
				}
			}
			VmaBudget budgets[VK_MAX_MEMORY_HEAPS];
			vmaGetHeapBudgets(run.Allocator, budgets);
			ratio = double(budgets[0].statistics.blockBytes) / double(budgets[0].statistics.allocationBytes);
		}
		state.counters["block_bytes_per_live_byte"] = ratio;
	}
	BENCHMARK(BM_BlockBytesPerLiveByteAfterTheFuzzWorkload)->Iterations(1)->Unit(benchmark::kMillisecond);
}
