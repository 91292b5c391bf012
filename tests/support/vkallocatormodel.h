// The memory allocator against a model: a fake device memory with configurable types and heaps,
// and a driver that applies allocate, map, unmap, free and frame steps to the allocator and
// checks after each one what the allocator must keep true (live ranges apart, granularity
// included; offsets aligned and inside their block; mapped pointers at block base plus offset;
// free neighbours merged; at most one empty block per type; statistics and budgets as the model
// counts them; a failed allocation changes nothing). Shared by the allocator fuzzer and tests.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "vulkan/memoryallocator.h"

namespace AllocatorModel
{
	struct FHeap
	{
		VkDeviceSize Size;
		VkMemoryHeapFlags Flags;
	};
	struct FType
	{
		VkMemoryPropertyFlags Flags;
		// Index into the layout's Heaps; a type's own position in Types is the memory type index
		// that the allocator and the checks use.
		uint32_t Heap;
	};
	struct FLayout
	{
		std::vector<FHeap> Heaps;
		std::vector<FType> Types;
		// Must be a power of two, because Check masks offsets with ~(Granularity - 1); a value of
		// 1 switches the page-sharing check off.
		VkDeviceSize Granularity;
		// Decides both whether FetchBudget answers and whether FModelRun sets the memory budget
		// flag on the allocator.
		bool Budget;
	};

	inline const std::vector<FLayout> &Layouts()
	{
		const VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		const VkMemoryPropertyFlags visible =
		    VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
		const VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
		// Static, so the references that FFakeDeviceMemory and FModelRun keep to one of these
		// layouts stay valid for as long as a run needs them.
		static const std::vector<FLayout> layouts = {
		    // A discrete card: a large local heap, a host heap, a small visible local window.
		    {{{8ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT},
		      {16ull << 30, 0},
		      {256ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT}},
		     {{local, 0}, {visible, 1}, {visible | cached, 1}, {local | visible, 2}},
		     1024,
		     true},
		    // A CPU driver: one heap, one type with everything.
		    {{{24ull << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT}}, {{local | visible | cached, 0}}, 1, true},
		    // Small heaps (blocks of an eighth) that run out, without a budget extension.
		    {{{96ull << 20, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT}, {300ull << 20, 0}},
		     {{local, 0}, {visible, 1}, {visible | cached, 1}},
		     65536,
		     false},
		};
		return layouts;
	}

	// Device memory without a device: handles count up, a heap refuses what would overflow it,
	// and a mapping is a made-up address that is never dereferenced.
	class FFakeDeviceMemory : public VulkanDeviceMemory
	{
	public:
		explicit FFakeDeviceMemory(const FLayout &layout) : Layout(layout) {}

		struct FMemory
		{
			uint32_t Type;
			VkDeviceSize Size;
			bool Mapped;
			bool DeviceAddress;
		};
		// A reference, not a copy: the layout has to outlive this object.
		const FLayout &Layout;
		std::map<uint64_t, FMemory> Live;
		VkDeviceSize HeapUsed[VK_MAX_MEMORY_HEAPS] = {};
		// Starts at 1, so no memory object gets the value of a null handle.
		uint64_t NextHandle = 1;
		// Set by a broken call and turned into the run's own fault by the next Check; a later
		// broken call overwrites the text.
		std::string Fault;
		// Added to every reported usage, so an allocator that counted just its own blocks would
		// disagree with the model where the layout has a budget.
		VkDeviceSize OtherUsage = 12345 * 4096; // what "other programs" use of every heap

		VkResult Allocate(uint32_t memoryType, VkDeviceSize size, bool deviceAddress, VkBuffer, VkImage,
		                  VkDeviceMemory *memory) override
		{
			uint32_t heap = Layout.Types[memoryType].Heap;
			// HeapUsed stays at or below the heap's size, so this subtraction can't wrap, whereas
			// adding the size to HeapUsed first could. With 90 MiB used of a 96 MiB heap, 6 MiB
			// still fits and 7 MiB is refused, with no counter or handle changed.
			if (size > Layout.Heaps[heap].Size - HeapUsed[heap]) return VK_ERROR_OUT_OF_DEVICE_MEMORY;
			HeapUsed[heap] += size;
			uint64_t handle = NextHandle++;
			Live[handle] = {memoryType, size, false, deviceAddress};
			*memory = reinterpret_cast<VkDeviceMemory>(handle);
			return VK_SUCCESS;
		}
		void Free(VkDeviceMemory memory) override
		{
			auto it = Live.find(reinterpret_cast<uint64_t>(memory));
			if (it == Live.end())
			{
				Fault = "freed memory that is not live";
				return;
			}
			if (it->second.Mapped) Fault = "freed memory still mapped";
			// The entry supplies the heap and size to give back, so this has to come before the
			// erase.
			HeapUsed[Layout.Types[it->second.Type].Heap] -= it->second.Size;
			Live.erase(it);
		}
		VkResult Map(VkDeviceMemory memory, void **data) override
		{
			auto it = Live.find(reinterpret_cast<uint64_t>(memory));
			// A second map of the same memory is a fault, as in Vulkan. The allocator must
			// therefore map a block once and share that mapping among the allocations in it.
			if (it == Live.end() || it->second.Mapped)
			{
				Fault = "memory mapped twice or not live";
				return VK_ERROR_MEMORY_MAP_FAILED;
			}
			if ((Layout.Types[it->second.Type].Flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) == 0)
			{
				Fault = "mapped memory that is not host visible";
				return VK_ERROR_MEMORY_MAP_FAILED;
			}
			// The address is made from the handle, so handle 3 answers 0x300000000 however often
			// it is unmapped and mapped again. That lets MapOrUnmap demand the same pointer from
			// each map of one allocation.
			it->second.Mapped = true;
			*data = reinterpret_cast<void *>(uintptr_t(it->first) << 32);
			return VK_SUCCESS;
		}
		void Unmap(VkDeviceMemory memory) override
		{
			auto it = Live.find(reinterpret_cast<uint64_t>(memory));
			if (it == Live.end() || !it->second.Mapped)
			{
				Fault = "unmapped memory that is not mapped";
				return;
			}
			it->second.Mapped = false;
		}
		bool FetchBudget(VkDeviceSize *usage, VkDeviceSize *budget) override
		{
			if (!Layout.Budget) return false;
			for (size_t heap = 0; heap < Layout.Heaps.size(); heap++)
			{
				usage[heap] = HeapUsed[heap] + OtherUsage;
				// Divides before it multiplies, and Check repeats that order because the results
				// must match to the byte: a 256 MiB heap gives 268435456 / 10 * 9 = 241591905,
				// while multiplying first would give 241591910.
				budget[heap] = Layout.Heaps[heap].Size / 10 * 9;
			}
			return true;
		}
	};

	inline VkPhysicalDeviceMemoryProperties MemoryProperties(const FLayout &layout)
	{
		// Zeroed first, then filled in the layout's order, so heap and type indices mean the same
		// to the allocator as to the model.
		VkPhysicalDeviceMemoryProperties properties = {};
		properties.memoryHeapCount = uint32_t(layout.Heaps.size());
		for (size_t i = 0; i < layout.Heaps.size(); i++)
			properties.memoryHeaps[i] = {layout.Heaps[i].Size, layout.Heaps[i].Flags};
		properties.memoryTypeCount = uint32_t(layout.Types.size());
		for (size_t i = 0; i < layout.Types.size(); i++)
			properties.memoryTypes[i] = {layout.Types[i].Flags, layout.Types[i].Heap};
		return properties;
	}

	struct FLiveAllocation
	{
		VmaAllocation Allocation;
		VkDeviceSize Size, Alignment;
		EVulkanResourceKind Kind;
		uint32_t TypeBits;
		// The request's flags plus those its usage implies, as worked out in FModelRun::Allocate.
		VkMemoryPropertyFlags Required;
		// True when a mapping was asked for and the chosen type is host visible; it then counts as
		// one mapping of the block for the allocation's whole life.
		bool PersistentlyMapped;
		// Successful vmaMapMemory calls not yet undone; each must be unmapped before the
		// allocation is freed.
		uint32_t UserMaps;
		// Kept after the last unmap, so that a later map can be compared with it.
		void *Pointer; // where a map answered, null when never mapped
	};

	// One allocation asked of the allocator.
	struct FRequest
	{
		VkDeviceSize Size;
		VkDeviceSize Alignment;
		EVulkanResourceKind Kind;
		uint32_t TypeBits;
		VmaMemoryUsage Usage;
		VkMemoryPropertyFlags Required, Preferred;
		bool Dedicated, Mapped;
	};

	// Drives one allocator over a fake memory and checks it after each step; Fault names the
	// first broken rule.
	class FModelRun
	{
	public:
		// The allocator is given the address of Memory, so a run must stay where it was built: a
		// copy would share the allocator and destroy it a second time.
		explicit FModelRun(const FLayout &layout, VmaAllocatorCreateFlags flags = 0)
		    : Layout(layout), Memory(layout), Properties(MemoryProperties(layout))
		{
			if (layout.Budget) flags |= VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT;
			Allocator = VulkanMemoryCreateAllocator(Properties, layout.Granularity, flags, 0, &Memory);
			// Takes the starting figures for the budget check. Without them FetchedUsage would
			// stay zero until the first NextFrame, and the expected usage would lack OtherUsage.
			SnapshotBudget();
		}
		~FModelRun()
		{
			// Undoes the user maps before each free, then destroys the allocator in the body,
			// while the Memory member it works on still exists.
			for (FLiveAllocation &live : Live)
			{
				for (uint32_t i = 0; i < live.UserMaps; i++)
					vmaUnmapMemory(Allocator, live.Allocation);
				VulkanMemoryFree(Allocator, live.Allocation);
			}
			Live.clear();
			vmaDestroyAllocator(Allocator);
		}

		const FLayout &Layout;
		FFakeDeviceMemory Memory;
		VkPhysicalDeviceMemoryProperties Properties;
		VmaAllocator Allocator;
		std::vector<FLiveAllocation> Live;
		std::string Fault;
		uint32_t Frame = 0;
		// A pair taken at the same moment: the usage the fake reported for each heap, and the
		// bytes held there then. Check adds what has changed since to the first.
		VkDeviceSize FetchedUsage[VK_MAX_MEMORY_HEAPS] = {}, BytesAtFetch[VK_MAX_MEMORY_HEAPS] = {};
		// Refused allocations. They are a normal outcome on small heaps and do not set Fault.
		int Failures = 0;

		bool Failed() const { return !Fault.empty(); }

		// Returns whether the allocation was made.
		bool Allocate(const FRequest &request)
		{
			VulkanMemoryRequest memoryRequest;
			memoryRequest.Requirements = {request.Size, request.Alignment, request.TypeBits};
			memoryRequest.Kind = request.Kind;
			VmaAllocationCreateInfo info = {};
			info.usage = request.Usage;
			info.requiredFlags = request.Required;
			info.preferredFlags = request.Preferred;
			info.flags = (request.Dedicated ? VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT : 0u) |
			             (request.Mapped ? VMA_ALLOCATION_CREATE_MAPPED_BIT : 0u);
			// Taken before the call so that a failure can be shown to have left blocks, ranges and
			// map counts as they were.
			std::string before = DumpText();
			VmaAllocation allocation = nullptr;
			VkResult result = VulkanMemoryAllocate(Allocator, memoryRequest, info, &allocation);
			if (result != VK_SUCCESS)
			{
				Failures++;
				if (allocation != nullptr) Fail("a failed allocation handed out an allocation");
				if (DumpText() != before) Fail("a failed allocation changed the blocks");
				Check();
				return false;
			}
			// Rebuilds what the memory type must offer from the request, independently of the
			// allocator's choice. CPU_ONLY adds visible and coherent, the two transfer usages add
			// visible, and other usages add nothing.
			VkMemoryPropertyFlags required = request.Required;
			if (request.Usage == VMA_MEMORY_USAGE_CPU_ONLY)
				required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
			if (request.Usage == VMA_MEMORY_USAGE_CPU_TO_GPU || request.Usage == VMA_MEMORY_USAGE_GPU_TO_CPU)
				required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
			VmaAllocationInfo allocationInfo;
			vmaGetAllocationInfo(Allocator, allocation, &allocationInfo);
			// Asking for a mapping does not by itself demand visible memory, so the type that was
			// actually chosen decides whether a pointer is expected.
			bool visible =
			    (Layout.Types[allocationInfo.memoryType].Flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
			// Alignment is raised to at least 1 because Check takes a remainder by it.
			Live.push_back({allocation, request.Size, std::max<VkDeviceSize>(request.Alignment, 1),
			                request.Kind, request.TypeBits, required, request.Mapped && visible, 0, nullptr});
			if (request.Mapped && visible)
			{
				if (allocationInfo.pMappedData == nullptr) Fail("a mapped allocation has no pointer");
				Live.back().Pointer = allocationInfo.pMappedData;
			}
			Check();
			return true;
		}

		void Free(size_t index)
		{
			if (Live.empty()) return;
			// Lets a caller pass any number, such as a raw fuzzer word: 7 with three live
			// allocations picks entry 1.
			index %= Live.size();
			// A copy, since the erase on the next line would leave a reference pointing at another
			// entry or past the end.
			FLiveAllocation live = Live[index];
			Live.erase(Live.begin() + ptrdiff_t(index));
			for (uint32_t i = 0; i < live.UserMaps; i++)
				vmaUnmapMemory(Allocator, live.Allocation);
			VulkanMemoryFree(Allocator, live.Allocation);
			Check();
		}

		void MapOrUnmap(size_t index)
		{
			if (Live.empty()) return;
			FLiveAllocation &live = Live[index % Live.size()];
			VmaAllocationInfo info;
			vmaGetAllocationInfo(Allocator, live.Allocation, &info);
			bool visible = (Layout.Types[info.memoryType].Flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
			// The index also chooses the direction: odd unmaps if there is a user map to undo, and
			// anything else maps once more. Repeated even indices therefore nest maps on one
			// allocation, which tests the block's map count.
			if (live.UserMaps > 0 && (index & 1))
			{
				vmaUnmapMemory(Allocator, live.Allocation);
				live.UserMaps--;
			}
			else
			{
				void *data = nullptr;
				VkResult result = vmaMapMemory(Allocator, live.Allocation, &data);
				// Checked both ways: visible memory must map, and other memory must be refused.
				if (visible != (result == VK_SUCCESS))
					Fail("a map of host-visible memory failed, or one of other memory worked");
				if (result == VK_SUCCESS)
				{
					live.UserMaps++;
					if (live.Pointer != nullptr && live.Pointer != data)
						Fail("two maps of one allocation gave two pointers");
					live.Pointer = data;
				}
			}
			Check();
		}

		void NextFrame()
		{
			Frame++;
			vmaSetCurrentFrameIndex(Allocator, Frame);
			// A change to OtherUsage enters the expected usage here, not before, because Check
			// works from the last snapshot between frames.
			SnapshotBudget();
			Check();
		}

		// Writes one line per block: type, handle, size, dedicated flag and map count, then its
		// ranges as offset+size with u for used or f for free. A 1 MiB block with one 256-byte
		// allocation might read "B 1 3 1048576 0 1: 0+256u 256+1048320f". Allocate compares two
		// such texts, so a field left out here is a change it can't notice.
		std::string DumpText()
		{
			std::string text;
			char line[160];
			for (const VulkanMemoryBlockDump &block : VulkanMemoryDump(Allocator))
			{
				snprintf(line, sizeof(line), "B %u %llu %llu %d %u:", block.MemoryType,
				         (unsigned long long)reinterpret_cast<uint64_t>(block.Memory),
				         (unsigned long long)block.Size, block.Dedicated, block.MapCount);
				text += line;
				for (const auto &range : block.Ranges)
				{
					snprintf(line, sizeof(line), " %llu+%llu%c", (unsigned long long)range.Offset,
					         (unsigned long long)range.Size, range.Allocation ? 'u' : 'f');
					text += line;
				}
				text += '\n';
			}
			return text;
		}

	private:
		void Fail(const std::string &why)
		{
			// Keeps the first fault, since one broken rule tends to break others after it.
			if (Fault.empty()) Fault = why;
		}

		void SnapshotBudget()
		{
			VkDeviceSize usage[VK_MAX_MEMORY_HEAPS], budget[VK_MAX_MEMORY_HEAPS];
			// Without a budget both arrays stay zero, and Check takes its other branch and does
			// not read them.
			if (Layout.Budget && Memory.FetchBudget(usage, budget))
			{
				for (size_t heap = 0; heap < Layout.Heaps.size(); heap++)
				{
					FetchedUsage[heap] = usage[heap];
					BytesAtFetch[heap] = Memory.HeapUsed[heap];
				}
			}
		}

		static bool Conflict(EVulkanResourceKind a, EVulkanResourceKind b)
		{
			// Unknown conflicts with everything, itself included, because it might be either kind;
			// two resources of the same known kind may share a page.
			return a == EVulkanResourceKind::Unknown || b == EVulkanResourceKind::Unknown || a != b;
		}

		// Works in three passes: the blocks, to test their layout and build the heap totals; the
		// live allocations, matched to their ranges; then map counts and budgets, which need the
		// results of both. A fault does not end the pass, so the code after each Fail must cope
		// with broken state.
		void Check()
		{
			if (!Memory.Fault.empty()) Fail("device memory: " + Memory.Fault);
			std::vector<VulkanMemoryBlockDump> blocks = VulkanMemoryDump(Allocator);
			// Holds pointers into the blocks vector, which must not be changed or refilled while
			// this map or refs is in use.
			std::map<VmaAllocation,
			         std::pair<const VulkanMemoryBlockDump *, const VulkanMemoryBlockDump::Range *>>
			    where;
			VmaStatistics stats[VK_MAX_MEMORY_HEAPS] = {};
			std::map<uint32_t, int> emptyBlocks;
			const VkDeviceSize g = Layout.Granularity;
			for (const VulkanMemoryBlockDump &block : blocks)
			{
				uint32_t heap = Layout.Types[block.MemoryType].Heap;
				stats[heap].blockCount++;
				stats[heap].blockBytes += block.Size;
				auto memory = Memory.Live.find(reinterpret_cast<uint64_t>(block.Memory));
				if (memory == Memory.Live.end() || memory->second.Size != block.Size ||
				    memory->second.Type != block.MemoryType)
					Fail("a block is not live device memory of its size and type");
				else if (memory->second.Mapped != (block.MapCount > 0))
					Fail("a block's mapping and its map count disagree");
				// Where the next range has to begin. Ranges 0+256 and 256+768 move it to 256 and
				// then 1024, which must equal the block's size at the end.
				VkDeviceSize at = 0;
				bool lastFree = false;
				const VulkanMemoryBlockDump::Range *lastUsed = nullptr;
				int used = 0;
				for (const auto &range : block.Ranges)
				{
					if (range.Offset != at || range.Size == 0)
						Fail("a block's ranges leave a gap, overlap or are empty");
					at = range.Offset + range.Size;
					if (range.Allocation == nullptr)
					{
						if (lastFree) Fail("two free neighbours were not merged");
						lastFree = true;
						// Leaves lastUsed alone, so two used ranges with a free gap between them
						// are still tested for sharing a page.
						continue;
					}
					lastFree = false;
					used++;
					where[range.Allocation] = {&block, &range};
					// Compares the page of the last byte of one range with the page of the first
					// byte of the next. At granularity 1024, a range 0+1000 ends in page 0, so a
					// conflicting one may start at 1024 but not at 1000. Testing neighbours is
					// enough: if two conflicting ranges share a page, whatever lies between them
					// is in that page too and conflicts with one of them.
					if (lastUsed != nullptr && g > 1 && Conflict(lastUsed->Kind, range.Kind) &&
					    ((lastUsed->Offset + lastUsed->Size - 1) & ~(g - 1)) == (range.Offset & ~(g - 1)))
						Fail("a linear and an optimal resource share a granularity page");
					lastUsed = &range;
				}
				if (at != block.Size) Fail("a block's ranges do not cover it");
				if (!block.Dedicated && used == 0) emptyBlocks[block.MemoryType]++;
				if (block.Dedicated && (block.Ranges.size() != 1 || used != 1))
					Fail("a dedicated block holds other than one allocation");
			}
			for (const auto &empty : emptyBlocks)
			{
				if (empty.second > 1) Fail("more than one empty block of a type was kept");
			}
			// Together with the search for each live allocation below, this also catches ranges
			// still marked used after their allocation was freed.
			if (where.size() != Live.size())
				Fail("the blocks hold another number of allocations than are live");
			for (const FLiveAllocation &live : Live)
			{
				auto found = where.find(live.Allocation);
				if (found == where.end())
				{
					Fail("a live allocation is in no block");
					// There is no block or range to look at, so the remaining checks for this
					// allocation are skipped.
					continue;
				}
				const VulkanMemoryBlockDump &block = *found->second.first;
				const auto &range = *found->second.second;
				uint32_t heap = Layout.Types[block.MemoryType].Heap;
				stats[heap].allocationCount++;
				stats[heap].allocationBytes += live.Size;
				if (range.Size != live.Size || range.Offset % live.Alignment != 0)
					Fail("an allocation has another size or is misaligned");
				// Bit n of TypeBits allows memory type n: 0b101 allows types 0 and 2. The type
				// must also carry every required flag, not just some.
				if ((live.TypeBits & (1u << block.MemoryType)) == 0 ||
				    (Layout.Types[block.MemoryType].Flags & live.Required) != live.Required)
					Fail("an allocation is of a memory type it may not use");
				VmaAllocationInfo info;
				vmaGetAllocationInfo(Allocator, live.Allocation, &info);
				if (info.offset != range.Offset || info.size != live.Size ||
				    info.deviceMemory != block.Memory || info.memoryType != block.MemoryType)
					Fail("an allocation's information differs from its range");
				// The stored pointer is compared just while a mapping is held; after the last
				// unmap the block may have no base.
				bool mapped = live.PersistentlyMapped || live.UserMaps > 0;
				if (mapped && (block.MappedBase == nullptr ||
				               live.Pointer != static_cast<uint8_t *>(block.MappedBase) + range.Offset))
					Fail("a mapped pointer is not its block's base plus its offset");
				if (live.PersistentlyMapped &&
				    info.pMappedData != static_cast<uint8_t *>(block.MappedBase) + range.Offset)
					Fail("a persistently mapped allocation lost its pointer");
			}
			std::map<const VulkanMemoryBlockDump *, uint32_t> refs;
			// A live allocation that was in no block ends up under a null key here. No block reads
			// that entry, and the fault was already recorded above.
			for (const FLiveAllocation &live : Live)
				refs[where[live.Allocation].first] += live.UserMaps + (live.PersistentlyMapped ? 1 : 0);
			for (const VulkanMemoryBlockDump &block : blocks)
			{
				// The index operator yields 0 for a block that no live allocation maps, so a
				// mapping left behind by a freed allocation shows up here.
				if (block.MapCount != refs[&block])
					Fail("a block's map count is not the number of its mappings");
			}

			VmaBudget budgets[VK_MAX_MEMORY_HEAPS];
			vmaGetHeapBudgets(Allocator, budgets);
			for (size_t heap = 0; heap < Layout.Heaps.size(); heap++)
			{
				const VmaStatistics &got = budgets[heap].statistics;
				if (got.blockCount != stats[heap].blockCount || got.blockBytes != stats[heap].blockBytes ||
				    got.allocationCount != stats[heap].allocationCount ||
				    got.allocationBytes != stats[heap].allocationBytes)
					Fail("the heap statistics differ from the model's");
				if (Memory.HeapUsed[heap] != stats[heap].blockBytes)
					Fail("the blocks' bytes are not what the device memory holds");
				VkDeviceSize usage, budget;
				if (Layout.Budget)
				{
					// If 64 MiB were held at the fetch and a 32 MiB block came later, this expects
					// 96 MiB plus OtherUsage. It works for freed blocks too, when HeapUsed has
					// dropped below BytesAtFetch.
					usage = FetchedUsage[heap] + Memory.HeapUsed[heap] - BytesAtFetch[heap];
					budget = Layout.Heaps[heap].Size / 10 * 9;
				}
				else
				{
					// With no budget to fetch, the expected usage is the allocator's own blocks
					// and the budget eight tenths of the heap, not nine.
					usage = stats[heap].blockBytes;
					budget = Layout.Heaps[heap].Size / 10 * 8;
				}
				if (budgets[heap].usage != usage || budgets[heap].budget != budget)
					Fail("a heap's usage or budget differs from the model's");
			}
		}
	};

	// Reads steps from bytes: a layout, then operations until the bytes run out.
	class FByteReader
	{
	public:
		FByteReader(const uint8_t *data, size_t size) : Data(data), Size(size) {}
		bool Empty() const { return Position >= Size; }
		// Reads past the end give 0, so a request cut short by the end of the input is still
		// complete and the same bytes give the same run.
		uint8_t Byte() { return Position < Size ? Data[Position++] : 0; }
		uint32_t Word()
		{
			uint32_t value = 0;
			// The first byte becomes the highest: 01 02 03 04 reads as 0x01020304.
			for (int i = 0; i < 4; i++)
				value = value << 8 | Byte();
			return value;
		}

	private:
		const uint8_t *Data;
		size_t Size;
		size_t Position = 0;
	};

	// A request from bytes: sizes 1 B to 200 MiB spread over the powers of two, alignments up to
	// 64 KiB.
	inline FRequest ReadRequest(FByteReader &in, const FLayout &layout)
	{
		FRequest request = {};
		uint32_t word = in.Word();
		int shift = int(word % 28);
		// The shift picks the power of two and the higher bits a place above it: word 58 gives
		// shift 2 and 58 >> 5 = 1, so 4 + 1 % 4 = 5 bytes. Shift 27 can reach just under 256 MiB,
		// hence the clamp.
		VkDeviceSize size = (VkDeviceSize(1) << shift) + (word >> 5) % (VkDeviceSize(1) << shift);
		request.Size = std::clamp<VkDeviceSize>(size, 1, 200ull << 20);
		uint8_t b = in.Byte();
		request.Alignment = VkDeviceSize(1) << (b % 17);
		request.Kind = EVulkanResourceKind((b >> 5) % 3);
		uint8_t c = in.Byte();
		uint32_t all = (1u << layout.Types.size()) - 1;
		// The high bit allows every type; otherwise the low bits choose, with type 0 as the
		// fallback. With three types, 0x05 allows types 0 and 2, and 0x08 selects none and so
		// becomes type 0.
		request.TypeBits = (c & 0x80) ? all : (std::max<uint32_t>(c & all, 1) & all);
		if (request.TypeBits == 0) request.TypeBits = all;
		request.Usage = VmaMemoryUsage((c >> 4) % 5);
		uint8_t d = in.Byte();
		// One value in sixteen asks for dedicated memory and one in four for a mapping. The byte
		// 0xB0 asks for both and requires host-visible memory.
		request.Dedicated = (d & 0x0f) == 0;
		request.Mapped = (d & 0x30) == 0x30;
		if (d & 0x40) request.Preferred = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
		if (d & 0x80) request.Required = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
		return request;
	}

	// Runs the bytes as steps; returns the first fault, empty when none.
	inline std::string RunBytes(const uint8_t *data, size_t size)
	{
		FByteReader in(data, size);
		// Empty input reads as 0 and picks the first layout, then runs no steps.
		const FLayout &layout = Layouts()[in.Byte() % Layouts().size()];
		FModelRun run(layout);
		int steps = 0;
		// Stops at the first fault, or after 2000 steps to bound the time, since each step can end
		// in a Check over every block and allocation.
		while (!in.Empty() && !run.Failed() && steps++ < 2000)
		{
			uint8_t op = in.Byte();
			// Of the eight values, three allocate, two free, two map or unmap and one starts a
			// frame, so evenly spread input builds up live allocations.
			switch (op % 8)
			{
			case 0:
			case 1:
			case 2:
				run.Allocate(ReadRequest(in, layout));
				break;
			case 3:
			case 4:
				run.Free(in.Word());
				break;
			case 5:
			case 6:
				run.MapOrUnmap(in.Word());
				break;
			default:
				run.NextFrame();
				break;
			}
		}
		return run.Fault;
	}
} // namespace AllocatorModel
