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

	enum class EVictim
	{
		Random, // cold: the range and its neighbours are rarely in the cache
		Oldest,
		Newest, // the one allocated last: the allocator's own work without the cache misses
	};

	// Keeps 100,000 allocations live; each iteration frees one and allocates another.
	void AllocateAndFree(benchmark::State &state, EVictim which)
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
		std::vector<uint32_t> victims(65536);
		for (uint32_t &v : victims)
			v = uint32_t(random() % live.size());
		size_t i = 0, oldest = 0;
		for (auto _ : state)
		{
			size_t victim = which == EVictim::Oldest   ? oldest
			                : which == EVictim::Random ? victims[i & 65535]
			                                           : 0;
			if (which == EVictim::Oldest && ++oldest == live.size()) oldest = 0;
			VulkanMemoryFree(allocator, live[victim]);
			VulkanMemoryAllocate(allocator, requests[i++ & 4095], info, &live[victim]);
		}
		for (VmaAllocation a : live)
			VulkanMemoryFree(allocator, a);
		vmaDestroyAllocator(allocator);
	}

	void BM_AllocateAndFreeRandomWith100kLive(benchmark::State &state)
	{
		AllocateAndFree(state, EVictim::Random);
	}
	BENCHMARK(BM_AllocateAndFreeRandomWith100kLive)->Repetitions(5)->ReportAggregatesOnly(true);

	void BM_AllocateAndFreeOldestWith100kLive(benchmark::State &state)
	{
		AllocateAndFree(state, EVictim::Oldest);
	}
	BENCHMARK(BM_AllocateAndFreeOldestWith100kLive)->Repetitions(5)->ReportAggregatesOnly(true);

	void BM_AllocateAndFreeNewestWith100kLive(benchmark::State &state)
	{
		AllocateAndFree(state, EVictim::Newest);
	}
	BENCHMARK(BM_AllocateAndFreeNewestWith100kLive)->Repetitions(5)->ReportAggregatesOnly(true);

	// Random allocations and frees of the fuzzer's sizes (1 B to 200 MiB, alignments to 64 KiB,
	// linear and optimal) around 2,000 live, of the local heap; the counter is block bytes over
	// live bytes at the end.
	void BM_BlockBytesPerLiveByteAfterTheFuzzWorkload(benchmark::State &state)
	{
		const FLayout &layout = Layouts()[0];
		double ratio = 0.0;
		for (auto _ : state)
		{
			FFakeDeviceMemory memory(layout);
			VkPhysicalDeviceMemoryProperties properties = MemoryProperties(layout);
			VmaAllocator allocator =
			    VulkanMemoryCreateAllocator(properties, layout.Granularity, 0, 0, &memory);
			std::vector<VmaAllocation> live;
			std::mt19937 random(68);
			VmaAllocationCreateInfo info = {};
			for (int step = 0; step < 200000; step++)
			{
				if (live.size() < 2000 && (random() % 3 != 0 || live.empty()))
				{
					uint8_t bytes[8];
					for (uint8_t &b : bytes)
						b = uint8_t(random());
					FByteReader in(bytes, sizeof(bytes));
					FRequest request = ReadRequest(in, layout);
					VmaAllocation a = nullptr;
					if (VulkanMemoryAllocate(allocator,
					                         Request(request.Size, request.Alignment, request.Kind), info,
					                         &a) == VK_SUCCESS)
						live.push_back(a);
				}
				else
				{
					size_t victim = random() % live.size();
					VulkanMemoryFree(allocator, live[victim]);
					live[victim] = live.back();
					live.pop_back();
				}
			}
			VmaBudget budgets[VK_MAX_MEMORY_HEAPS];
			vmaGetHeapBudgets(allocator, budgets);
			ratio = double(budgets[0].statistics.blockBytes) / double(budgets[0].statistics.allocationBytes);
			for (VmaAllocation a : live)
				VulkanMemoryFree(allocator, a);
			vmaDestroyAllocator(allocator);
		}
		state.counters["block_bytes_per_live_byte"] = ratio;
	}
	BENCHMARK(BM_BlockBytesPerLiveByteAfterTheFuzzWorkload)->Iterations(1)->Unit(benchmark::kMillisecond);
} // namespace
