// The device-memory allocator's core over fake memory: seeded runs against the model, and the
// rules one at a time where a run would find them only by luck.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "vkallocatormodel.h"

namespace
{
	using namespace AllocatorModel;

	const FLayout &Discrete()
	{
		return Layouts()[0];
	}
	const FLayout &SmallHeaps()
	{
		return Layouts()[2];
	}

	// The default type bits of 1 allow memory type 0 alone. Fields without a parameter, such as
	// Usage, Dedicated and Mapped, stay zero until a test sets them.
	FRequest Request(VkDeviceSize size, VkDeviceSize alignment = 1,
	                 EVulkanResourceKind kind = EVulkanResourceKind::Linear, uint32_t typeBits = 1)
	{
		FRequest request = {};
		request.Size = size;
		request.Alignment = alignment;
		request.Kind = kind;
		request.TypeBits = typeBits;
		return request;
	}

	TEST(MemoryAllocator, SeededRunsKeepEveryRuleOfTheModel)
	{
		for (uint32_t seed = 1; seed <= 60; seed++)
		{
			// The generator's sequence is fixed by the standard, so a seed named in a failure
			// gives the same bytes again.
			std::mt19937 random(seed);
			std::vector<uint8_t> bytes(6000);
			for (uint8_t &b : bytes)
				b = uint8_t(random());
			// The first byte is the seed itself, so over the loop it takes each value from 1 to 60
			// instead of being left to chance.
			bytes[0] = uint8_t(seed);
			// An empty string means that the run found no broken rule; otherwise the text is
			// printed with the seed.
			EXPECT_EQ(RunBytes(bytes.data(), bytes.size()), "") << "seed " << seed;
		}
	}

	TEST(MemoryAllocator, SmallAllocationsShareABlockAlignedAndApart)
	{
		FModelRun run(Discrete());
		ASSERT_TRUE(run.Allocate(Request(100)));
		ASSERT_TRUE(run.Allocate(Request(100, 256)));
		// The first allocation ends at byte 100, so the second moves up to 256 and this one to
		// 65536. All three still fit one 64 MiB block.
		ASSERT_TRUE(run.Allocate(Request(1, 65536)));
		ASSERT_EQ(run.Fault, "");
		auto blocks = VulkanMemoryDump(run.Allocator);
		ASSERT_EQ(blocks.size(), 1u);
		EXPECT_EQ(blocks[0].Size, 64ull << 20);
		EXPECT_FALSE(blocks[0].Dedicated);
		VmaAllocationInfo info;
		vmaGetAllocationInfo(run.Allocator, run.Live[1].Allocation, &info);
		EXPECT_EQ(info.offset, 256u);
		vmaGetAllocationInfo(run.Allocator, run.Live[2].Allocation, &info);
		EXPECT_EQ(info.offset, 65536u);
	}

	TEST(MemoryAllocator, LinearAndOptimalResourcesKeepTheGranularityApart)
	{
		FModelRun run(Discrete()); // granularity 1024
		ASSERT_TRUE(run.Allocate(Request(100, 4, EVulkanResourceKind::Linear)));
		ASSERT_TRUE(run.Allocate(Request(100, 4, EVulkanResourceKind::Linear)));
		ASSERT_TRUE(run.Allocate(Request(100, 4, EVulkanResourceKind::Optimal)));
		ASSERT_TRUE(run.Allocate(Request(100, 4, EVulkanResourceKind::Optimal)));
		ASSERT_EQ(run.Fault, "");
		VkDeviceSize offsets[4];
		for (int i = 0; i < 4; i++)
		{
			VmaAllocationInfo info;
			vmaGetAllocationInfo(run.Allocator, run.Live[i].Allocation, &info);
			offsets[i] = info.offset;
		}
		// Two linear neighbours may touch, so the second starts at 100. The first optimal one
		// would start at 200 but moves to the next granularity page, 1024, and the second optimal
		// one follows directly at 1124.
		EXPECT_EQ(offsets[1], 100u);
		EXPECT_EQ(offsets[2], 1024u);
		EXPECT_EQ(offsets[3], 1124u);
	}

	TEST(MemoryAllocator, DedicatedMemoryWhenAskedAndAboveHalfABlock)
	{
		FModelRun run(Discrete());
		FRequest asked = Request(4096);
		asked.Dedicated = true;
		ASSERT_TRUE(run.Allocate(asked));
		// Half of a 64 MiB block is the limit: one byte above 32 MiB gets memory of its own, while
		// exactly 32 MiB still goes into a shared block. With the one that asked for it, two are
		// dedicated and three blocks exist.
		ASSERT_TRUE(run.Allocate(Request((32ull << 20) + 1)));
		ASSERT_TRUE(run.Allocate(Request(32ull << 20)));
		ASSERT_EQ(run.Fault, "");
		auto blocks = VulkanMemoryDump(run.Allocator);
		int dedicated = 0;
		for (const auto &block : blocks)
			dedicated += block.Dedicated;
		EXPECT_EQ(dedicated, 2);
		EXPECT_EQ(blocks.size(), 3u);
	}

	TEST(MemoryAllocator, SmallHeapsGetBlocksOfAnEighth)
	{
		FModelRun run(SmallHeaps());
		EXPECT_EQ(VulkanMemoryBlockSize(run.Allocator, 0), 12ull << 20);
		// 300 MiB / 8 is 37.5 MiB, not a whole number of MiB, so the division is done on bytes.
		EXPECT_EQ(VulkanMemoryBlockSize(run.Allocator, 1), (300ull << 20) / 8);
		EXPECT_EQ(VulkanMemoryBlockSize(FModelRun(Discrete()).Allocator, 0), 64ull << 20);
	}

	TEST(MemoryAllocator, AMappedBlockIsMappedOnceForAllItsAllocations)
	{
		FModelRun run(Discrete());
		// Type bits 0x2 select memory type 1, the type from which this layout gives mappable
		// memory here.
		FRequest mapped = Request(1000, 16, EVulkanResourceKind::Linear, 0x2);
		mapped.Mapped = true;
		ASSERT_TRUE(run.Allocate(mapped));
		ASSERT_TRUE(run.Allocate(mapped));
		run.MapOrUnmap(0);
		ASSERT_EQ(run.Fault, "");
		auto blocks = VulkanMemoryDump(run.Allocator);
		ASSERT_EQ(blocks.size(), 1u);
		// Two allocations created mapped and one extra mapping of the first make 3 users of a
		// single mapping.
		EXPECT_EQ(blocks[0].MapCount, 3u);
		// Both pointers come from the same mapping, so they differ by the distance of the
		// allocations: 1000 rounded up to a multiple of 16 is 1008.
		EXPECT_EQ(static_cast<uint8_t *>(run.Live[1].Pointer) - static_cast<uint8_t *>(run.Live[0].Pointer),
		          1008);
		run.Free(0);
		// Freeing the first entry closes the gap in Live, so index 0 now names the remaining
		// allocation.
		run.Free(0);
		ASSERT_EQ(run.Fault, "");
		// The empty block is still listed, and no mapping is left on it.
		EXPECT_EQ(VulkanMemoryDump(run.Allocator)[0].MapCount, 0u);
	}

	TEST(MemoryAllocator, FreedNeighboursMergeAndOneEmptyBlockStays)
	{
		FModelRun run(Discrete());
		// Three times 20 MiB fill 60 of the block's 64 MiB. The remaining 4 MiB cannot take a
		// fourth, which opens another block.
		for (int i = 0; i < 3; i++)
			ASSERT_TRUE(run.Allocate(Request(20ull << 20)));
		ASSERT_TRUE(run.Allocate(Request(20ull << 20))); // the second block
		ASSERT_EQ(VulkanMemoryDump(run.Allocator).size(), 2u);
		// The middle one goes first, then those on either side, so free space has to join with the
		// range before it and the range after it.
		run.Free(1);
		run.Free(0);
		run.Free(0);
		ASSERT_EQ(run.Fault, "");
		auto blocks = VulkanMemoryDump(run.Allocator);
		ASSERT_EQ(blocks.size(), 2u);
		// The first block is empty yet kept, and its free space is one range again rather than
		// several pieces.
		EXPECT_EQ(blocks[0].Ranges.size(), 1u);
		// This empties the second block too. Two empty blocks are one more than is kept, so one is
		// given back.
		run.Free(0);
		ASSERT_EQ(run.Fault, "");
		EXPECT_EQ(VulkanMemoryDump(run.Allocator).size(), 1u);
	}

	TEST(MemoryAllocator, OutOfMemoryIsAnErrorThatChangesNothing)
	{
		FModelRun run(SmallHeaps()); // 96 MiB local heap
		// 60 MiB leave 36 of the heap's 96, so the same request cannot succeed twice. A 12 MiB
		// block for a small allocation still fits.
		ASSERT_TRUE(run.Allocate(Request(60ull << 20)));
		std::string before = run.DumpText();
		EXPECT_FALSE(run.Allocate(Request(60ull << 20)));
		// Comparing the whole dump shows that the failed attempt left no half-made block or range
		// behind.
		EXPECT_EQ(run.DumpText(), before);
		// Small ones still fit the blocks the heap has room for.
		EXPECT_TRUE(run.Allocate(Request(1 << 20)));
		EXPECT_EQ(run.Fault, "");
	}

	TEST(MemoryAllocator, NoTypeWithTheRequiredFlagsIsAnError)
	{
		FModelRun run(Discrete());
		// Type 0 is the only one allowed, and it lacks the host access that CPU_ONLY requires. The
		// allocator must return an error and not fall back to a type outside the mask.
		FRequest request = Request(100, 1, EVulkanResourceKind::Linear, 0x1);
		request.Usage = VMA_MEMORY_USAGE_CPU_ONLY;
		EXPECT_FALSE(run.Allocate(request));
		EXPECT_EQ(run.Fault, "");
	}

	TEST(MemoryAllocator, TheTypeFollowsRequiredThenPreferredFlags)
	{
		FModelRun run(Discrete());
		// The mask 0xf allows types 0 to 3 for all three requests, so the usage alone makes the
		// difference.
		FRequest readBack = Request(100, 1, EVulkanResourceKind::Linear, 0xf);
		readBack.Usage = VMA_MEMORY_USAGE_GPU_TO_CPU;
		FRequest gpu = Request(100, 1, EVulkanResourceKind::Linear, 0xf);
		gpu.Usage = VMA_MEMORY_USAGE_GPU_ONLY;
		FRequest upload = Request(100, 1, EVulkanResourceKind::Linear, 0xf);
		upload.Usage = VMA_MEMORY_USAGE_CPU_ONLY;
		ASSERT_TRUE(run.Allocate(readBack));
		ASSERT_TRUE(run.Allocate(gpu));
		ASSERT_TRUE(run.Allocate(upload));
		uint32_t types[3];
		for (int i = 0; i < 3; i++)
		{
			VmaAllocationInfo info;
			vmaGetAllocationInfo(run.Allocator, run.Live[i].Allocation, &info);
			types[i] = info.memoryType;
		}
		// Reading back prefers cached host memory, GPU_ONLY prefers device-local memory, and
		// CPU_ONLY needs host-visible coherent memory.
		EXPECT_EQ(types[0], 2u);
		EXPECT_EQ(types[1], 0u);
		EXPECT_EQ(types[2], 1u);
	}

	TEST(MemoryAllocator, BudgetsWithoutTheExtensionAreEightyPercentOfTheHeap)
	{
		FModelRun run(SmallHeaps());
		ASSERT_TRUE(run.Allocate(Request(1000)));
		VmaBudget budgets[VK_MAX_MEMORY_HEAPS];
		vmaGetHeapBudgets(run.Allocator, budgets);
		// The order of the integer operations matters: dividing first gives 80530632 bytes, while
		// multiplying first would give 80530636.
		EXPECT_EQ(budgets[0].budget, (96ull << 20) / 10 * 8);
		// Usage counts the whole 12 MiB block taken from the heap, while the allocation bytes
		// below count the 1000 requested.
		EXPECT_EQ(budgets[0].usage, 12ull << 20);
		EXPECT_EQ(budgets[0].statistics.allocationBytes, 1000u);
		EXPECT_EQ(run.Fault, "");
	}

	TEST(MemoryAllocator, BadRequestsAreRefusedAndFreeingNothingDoesNothing)
	{
		FModelRun run(Discrete());
		EXPECT_FALSE(run.Allocate(Request(0)));
		// 48 is not a power of two, which an alignment has to be.
		EXPECT_FALSE(run.Allocate(Request(100, 48)));
		VulkanMemoryFree(run.Allocator, nullptr);
		EXPECT_EQ(run.Fault, "");
		// The refused requests must not have taken a block from the device either.
		EXPECT_TRUE(VulkanMemoryDump(run.Allocator).empty());
	}

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
	// The checking builds (Debug and the sanitizers) keep the live set and stop at a second free.
	TEST(MemoryAllocatorDeathTest, ADoubleFreeStops)
	{
		// The statement runs in a child process, so its abort does not end the test program. It
		// calls the allocator directly instead of the model's Free, with a copy of the handle kept
		// from Live.
		EXPECT_DEATH(
		    {
			    FModelRun run(Discrete());
			    run.Allocate(Request(100));
			    VmaAllocation allocation = run.Live[0].Allocation;
			    VulkanMemoryFree(run.Allocator, allocation);
			    VulkanMemoryFree(run.Allocator, allocation);
		    },
		    "freed twice");
	}
#endif
} // namespace

#include "vulkan/vulkandevice.h"
#include "vulkantest.h"

namespace
{
	class MemoryAllocatorOnLavapipe : public VulkanTest::DeviceTest
	{
	};

	// Allocations of lavapipe's memory, each filled with its own pattern; after every step the
	// patterns of all live ones are checked, so a range handed out twice or a wrong mapped
	// pointer shows as a neighbour's bytes.
	TEST_F(MemoryAllocatorOnLavapipe, PatternsSurviveTheirNeighboursComingAndGoing)
	{
		auto instance = CreateInstance();
		auto device = VulkanDeviceBuilder().Create(instance);
		// Sets one bit per memory type the device has: with 3 types, (1 << 3) - 1 = 7.
		uint32_t allTypes = (1u << device->PhysicalDevice.Properties.Memory.memoryTypeCount) - 1;
		struct FLive
		{
			VmaAllocation Allocation;
			uint8_t *Data;
			size_t Size;
			uint8_t Seed;
		};
		std::vector<FLive> live;
		std::mt19937 random(68);
		auto check = [&]
		{
			for (const FLive &a : live)
			{
				// Looks at every 61st byte to keep 300 steps quick. As 61 shares no factor with
				// 256, the samples of a large range run through all byte values of the pattern.
				for (size_t i = 0; i < a.Size; i += 61)
				{
					if (a.Data[i] != uint8_t(a.Seed + i)) return false;
				}
			}
			return true;
		};
		for (int step = 0; step < 300; step++)
		{
			// Allocates in about two steps of three while fewer than 40 are live, and whenever
			// none is. The else branch thus has at least one entry, which its modulo by
			// live.size() needs.
			if (live.size() < 40 && (random() % 3 != 0 || live.empty()))
			{
				VulkanMemoryRequest request;
				// The limit is a random power of two from 1 to 2 MiB, so small sizes come up as
				// often as large ones. The added 1 rules out a size of zero.
				size_t size = 1 + random() % (1u << (random() % 22));
				// Alignments are powers of two from 1 to 4096.
				request.Requirements = {size, VkDeviceSize(1) << (random() % 13), allTypes};
				request.Kind = random() % 2 ? EVulkanResourceKind::Linear : EVulkanResourceKind::Optimal;
				VmaAllocationCreateInfo info = {};
				info.usage = VMA_MEMORY_USAGE_CPU_ONLY;
				// About one allocation in eight asks for memory of its own, so both kinds are
				// mixed in one run.
				info.flags = VMA_ALLOCATION_CREATE_MAPPED_BIT |
				             (random() % 8 == 0 ? uint32_t(VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT) : 0u);
				VmaAllocation allocation;
				ASSERT_EQ(VulkanMemoryAllocate(device->Allocator, request, info, &allocation), VK_SUCCESS);
				VmaAllocationInfo allocationInfo;
				vmaGetAllocationInfo(device->Allocator, allocation, &allocationInfo);
				ASSERT_NE(allocationInfo.pMappedData, nullptr);
				FLive a = {allocation, static_cast<uint8_t *>(allocationInfo.pMappedData), size,
				           uint8_t(random())};
				for (size_t i = 0; i < size; i++)
					a.Data[i] = uint8_t(a.Seed + i);
				live.push_back(a);
			}
			else
			{
				size_t index = random() % live.size();
				VulkanMemoryFree(device->Allocator, live[index].Allocation);
				live.erase(live.begin() + ptrdiff_t(index));
			}
			ASSERT_TRUE(check()) << "step " << step;
		}
		// What is still live has to be freed while the device, a local of this test, exists.
		for (const FLive &a : live)
			VulkanMemoryFree(device->Allocator, a.Allocation);
	}

	// What the allocator asks of lavapipe: the memory objects it allocates (size and whether a
	// dedicated-allocation structure names a resource) and how it reads requirements.
	struct FMemoryCalls
	{
		struct FAllocation
		{
			VkDeviceSize Size;
			bool NamesResource;
		};
		std::vector<FAllocation> Allocations;
		// Counts buffer and image queries together.
		int Requirements2 = 0;
	};
	FMemoryCalls MemoryCalls;
	PFN_vkAllocateMemory RealAllocateMemory;
	PFN_vkGetBufferMemoryRequirements2 RealBufferRequirements2;
	PFN_vkGetImageMemoryRequirements2 RealImageRequirements2;

	class DedicatedMemoryOnLavapipe : public VulkanTest::DeviceTest
	{
	protected:
		void SetUp() override
		{
			DeviceTest::SetUp();
			MemoryCalls = {};
			// Only sets the hook; the wrapping happens when AllocateDedicatedPair creates its
			// device.
			VulkanEntryHooks.AfterDevice = [](VkDevice)
			{
				RealAllocateMemory = vkAllocateMemory;
				vkAllocateMemory = [](VkDevice device, const VkMemoryAllocateInfo *info,
				                      const VkAllocationCallbacks *callbacks, VkDeviceMemory *memory)
				{
					bool names = false;
					// Every structure in a pNext chain starts with a type and a next pointer, so
					// the chain can be walked without knowing the structures in it.
					for (auto *next = static_cast<const VkBaseInStructure *>(info->pNext); next != nullptr;
					     next = next->pNext)
					{
						if (next->sType == VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO) names = true;
					}
					MemoryCalls.Allocations.push_back({info->allocationSize, names});
					return RealAllocateMemory(device, info, callbacks, memory);
				};
				// The KHR names are the same entry points in a 1.1 or later instance.
				RealBufferRequirements2 = vkGetBufferMemoryRequirements2;
				RealImageRequirements2 = vkGetImageMemoryRequirements2;
				// Both names get the same wrapper, so a query is counted whichever one the
				// allocator calls.
				vkGetBufferMemoryRequirements2 = vkGetBufferMemoryRequirements2KHR =
				    [](VkDevice device, const VkBufferMemoryRequirementsInfo2 *info,
				       VkMemoryRequirements2 *requirements)
				{
					MemoryCalls.Requirements2++;
					RealBufferRequirements2(device, info, requirements);
				};
				vkGetImageMemoryRequirements2 = vkGetImageMemoryRequirements2KHR =
				    [](VkDevice device, const VkImageMemoryRequirementsInfo2 *info,
				       VkMemoryRequirements2 *requirements)
				{
					MemoryCalls.Requirements2++;
					RealImageRequirements2(device, info, requirements);
				};
			};
		}
		void TearDown() override
		{
			VulkanEntryHooks = {};
			DeviceTest::TearDown();
		}

		// A buffer and an image, each asking for memory of its own, from an allocator with or
		// without the dedicated-allocation extensions; both are written and read back through
		// their mapping, so memory bound at a wrong place shows.
		void AllocateDedicatedPair(bool extensions)
		{
			auto instance = CreateInstance();
			auto device = VulkanDeviceBuilder().Create(instance);
			VmaAllocatorCreateInfo createInfo = {};
			createInfo.flags = extensions ? uint32_t(VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT) : 0u;
			createInfo.physicalDevice = device->PhysicalDevice.Device;
			createInfo.device = device->Device;
			createInfo.instance = instance->Instance;
			createInfo.vulkanApiVersion = instance->ApiVersion;
			VmaAllocator allocator;
			ASSERT_EQ(vmaCreateAllocator(&createInfo, &allocator), VK_SUCCESS);
			// Forgets what creating the device and the allocator did, so the counts below belong
			// to the buffer and the image.
			MemoryCalls = {};

			VmaAllocationCreateInfo allocInfo = {};
			allocInfo.usage = VMA_MEMORY_USAGE_CPU_ONLY;
			allocInfo.flags = VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT | VMA_ALLOCATION_CREATE_MAPPED_BIT;
			auto bufferInfo = MakeVkStruct<VkBufferCreateInfo>(VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO);
			bufferInfo.size = 5000;
			bufferInfo.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
			VkBuffer buffer;
			VmaAllocation bufferMemory;
			VmaAllocationInfo bufferResult;
			ASSERT_EQ(
			    vmaCreateBuffer(allocator, &bufferInfo, &allocInfo, &buffer, &bufferMemory, &bufferResult),
			    VK_SUCCESS);
			auto imageInfo = MakeVkStruct<VkImageCreateInfo>(VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO);
			imageInfo.imageType = VK_IMAGE_TYPE_2D;
			imageInfo.format = VK_FORMAT_R8G8B8A8_UNORM;
			imageInfo.extent = {16, 16, 1};
			imageInfo.mipLevels = 1;
			imageInfo.arrayLayers = 1;
			imageInfo.samples = VK_SAMPLE_COUNT_1_BIT;
			// Linear tiling gives the image a layout the host can write through the mapping.
			imageInfo.tiling = VK_IMAGE_TILING_LINEAR;
			imageInfo.usage = VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
			imageInfo.initialLayout = VK_IMAGE_LAYOUT_PREINITIALIZED;
			VkImage image;
			VmaAllocation imageMemory;
			VmaAllocationInfo imageResult;
			ASSERT_EQ(vmaCreateImage(allocator, &imageInfo, &allocInfo, &image, &imageMemory, &imageResult),
			          VK_SUCCESS);

			// With the extensions there is one query for the buffer and one for the image; without
			// them neither goes through these entry points.
			EXPECT_EQ(MemoryCalls.Requirements2, extensions ? 2 : 0);
			ASSERT_EQ(MemoryCalls.Allocations.size(), 2u);
			EXPECT_EQ(MemoryCalls.Allocations[0].Size, bufferResult.size);
			// The driver may round the requirement up, so the size is at least the 5000 bytes
			// asked for.
			EXPECT_GE(bufferResult.size, 5000u);
			EXPECT_EQ(MemoryCalls.Allocations[1].Size, imageResult.size);
			// Without the extensions the memory is still separate, but no structure may tell the
			// driver which resource it is for.
			for (const auto &a : MemoryCalls.Allocations)
				EXPECT_EQ(a.NamesResource, extensions);
			EXPECT_EQ(bufferResult.offset, 0u);
			EXPECT_EQ(imageResult.offset, 0u);
			EXPECT_NE(bufferResult.deviceMemory, imageResult.deviceMemory);
			auto blocks = VulkanMemoryDump(allocator);
			ASSERT_EQ(blocks.size(), 2u);
			EXPECT_TRUE(blocks[0].Dedicated && blocks[1].Dedicated);
			ASSERT_NE(bufferResult.pMappedData, nullptr);
			ASSERT_NE(imageResult.pMappedData, nullptr);
			memset(bufferResult.pMappedData, 0x5A, 5000);
			// 16 x 16 pixels of 4 bytes are 1024 bytes. The image is written before the buffer is
			// read back, so the last buffer byte would change if both mappings met there.
			memset(imageResult.pMappedData, 0xA5, 16 * 16 * 4);
			EXPECT_EQ(static_cast<uint8_t *>(bufferResult.pMappedData)[4999], 0x5A);
			EXPECT_EQ(static_cast<uint8_t *>(imageResult.pMappedData)[0], 0xA5);

			vmaDestroyImage(allocator, image, imageMemory);
			vmaDestroyBuffer(allocator, buffer, bufferMemory);
			// Dedicated blocks go with their resource; none is kept the way an empty shared block
			// is.
			EXPECT_TRUE(VulkanMemoryDump(allocator).empty());
			vmaDestroyAllocator(allocator);
		}
	};

	TEST_F(DedicatedMemoryOnLavapipe, WithoutRequirements2TheCoreQueriesGiveMemoryOfItsOwn)
	{
		AllocateDedicatedPair(false);
	}

	TEST_F(DedicatedMemoryOnLavapipe, WithTheExtensionsTheMemoryNamesItsResource)
	{
		AllocateDedicatedPair(true);
	}
} // namespace
