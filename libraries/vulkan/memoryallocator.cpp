// The device-memory allocator (memoryallocator.h): the sub-allocator over VulkanDeviceMemory,
// then the Vulkan side, which makes buffers and images and binds them to what the core carved.
#include "vulkan/memoryallocator.h"

#include <algorithm>
#include <bit>
#include <cassert>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

namespace
{
	// Hands out pieces of Vulkan device memory, and creates buffers and images bound to them. A
	// request is matched against the memory types, then for each candidate type it gets either
	// memory of its own or a range carved from a shared block, with a new block made when none
	// fits. A block links its ranges in address order, and free ranges of shared blocks are also
	// threaded through size-class lists spanning all blocks of a memory type; carving and freeing
	// must keep both views in step. The core reaches device memory through the VulkanDeviceMemory
	// interface. Nothing here takes a lock, so calls on one allocator must not overlap.
	struct FBlock;
} // namespace

// One range of a block, free or used, in the block's list in address order; a free one is also
// in its memory type's free list for its size class, a used one is the allocation handed out.
// One cache line: with many allocations live, freeing one touches its range and neighbours only.
struct alignas(64) VmaAllocation_T
{
	// Offset and Size are bytes within the block's VkDeviceMemory. The ranges of a block lie end
	// to end: Offset plus Size is the Offset of NextPhys, and together they cover the block from 0
	// to its Size.
	VkDeviceSize Offset = 0;
	VkDeviceSize Size = 0;
	FBlock *Block = nullptr;
	// Neighbours by address. Two free ranges are never neighbours, because Uncarve merges them at
	// once, so a merge needs to look only one step each way.
	VmaAllocation_T *PrevPhys = nullptr, *NextPhys = nullptr;
	// Links in the free list of the size class. The pool also borrows NextFree to chain its unused
	// records.
	VmaAllocation_T *PrevFree = nullptr, *NextFree = nullptr;
	// Open vmaMapMemory calls on this allocation, kept apart from the block's MapCount so that
	// Free can give back exactly the maps this allocation still holds.
	uint32_t UserMaps = 0;
	bool Used = false;
	bool PersistentlyMapped = false;
	EVulkanResourceKind Kind = EVulkanResourceKind::Unknown;
};
// With 64-bit pointers and handles the fields before Kind take 62 bytes, so one more field can
// push the record to 128.
static_assert(sizeof(VmaAllocation_T) == 64);

namespace
{
	using FRange = VmaAllocation_T;

	// One VkDeviceMemory: a block carved into ranges, or a dedicated allocation's own memory.
	struct FBlock
	{
		uint32_t MemoryType = 0;
		VkDeviceMemory Memory = VK_NULL_HANDLE;
		VkDeviceSize Size = 0;
		bool Dedicated = false;
		// Address of the block's byte 0 while MapCount is above zero, otherwise null. An
		// allocation's pointer is this plus its Offset.
		void *Mapped = nullptr;
		// Persistent and user maps of all the block's allocations, added up. Vulkan lets a
		// VkDeviceMemory be mapped only once at a time, so the real map happens on the first and
		// the real unmap on the last.
		uint32_t MapCount = 0;
		uint32_t AllocationCount = 0;
		// The range at offset 0. This record stays the first for the block's whole life, since
		// carving splits behind it and merging keeps the lower record, so neither has to update
		// First.
		FRange *First = nullptr;
	};

	// Free ranges of one memory type by size class: a first level per power of two, sixteen
	// classes within each, and bitmaps of the non-empty lists, so finding a range that fits
	// takes a few bit scans whatever the number of ranges.
	constexpr int SecondLevels = 16;
	// Enough for a 64-bit size: a bit width of 64 gives first level 60, and level 0 takes the
	// sizes below 16.
	constexpr int FirstLevels = 61;

	struct FFreeLists
	{
		// Bit n is set when SecondBitmap[n] is not zero, and bit m of SecondBitmap[n] when
		// Heads[n][m] is not null. AddFree and RemoveFree keep the three in agreement; a stale bit
		// would send FindFree to an empty list.
		uint64_t FirstBitmap = 0;
		uint16_t SecondBitmap[FirstLevels] = {};
		FRange *Heads[FirstLevels][SecondLevels] = {};
	};

	// The class of a size: exact below 16 bytes, then sixteen classes per power of two.
	void SizeClass(VkDeviceSize size, int &first, int &second)
	{
		// Below 16 the bit width is under 5, and the shift further down would be negative.
		if (size < SecondLevels)
		{
			first = 0;
			second = int(size);
			return;
		}
		// The top bit picks the first level and the four bits below it the second. For 100 the
		// width is 7, so first is 3 and second is (100 >> 2) & 15 = 9, the class of sizes 100 to
		// 103.
		int width = std::bit_width(size);
		first = width - 4;
		second = int((size >> (width - 5)) & (SecondLevels - 1));
	}

	// Ranges are carved from pooled nodes: an allocation and a free cost no heap call for them.
	class FRangePool
	{
	public:
		~FRangePool()
		{
			for (FRange *chunk : Chunks)
				delete[] chunk;
		}
		// Takes a record from the chain of unused ones, adding 256 when it is empty. Records keep
		// their address for the pool's life, which lets allocation handles and list links be plain
		// pointers.
		FRange *New()
		{
			if (Free == nullptr)
			{
				FRange *chunk = new FRange[256];
				Chunks.push_back(chunk);
				for (int i = 0; i < 256; i++)
				{
					chunk[i].NextFree = Free;
					Free = &chunk[i];
				}
			}
			// The record may have served before, so it is reset to the defaults before it is
			// handed out, which also clears the chain link.
			FRange *range = Free;
			Free = range->NextFree;
			*range = FRange{};
			return range;
		}
		// The record must be out of every list by now: the next New can hand it out as another
		// range.
		void Delete(FRange *range)
		{
			range->NextFree = Free;
			Free = range;
		}

	private:
		std::vector<FRange *> Chunks;
		FRange *Free = nullptr;
	};

	// The alignment must be a power of two for the mask to work: for 100 and 64, 163 with its low
	// six bits cleared is 128. A value near the top of the type wraps to a small one, which
	// CarveRange checks for.
	VkDeviceSize AlignUp(VkDeviceSize value, VkDeviceSize alignment)
	{
		return (value + alignment - 1) & ~(alignment - 1);
	}

	// An unknown kind conflicts with everything, itself included, so it is kept apart from its
	// neighbours.
	bool KindsConflict(EVulkanResourceKind a, EVulkanResourceKind b)
	{
		if (a == EVulkanResourceKind::Unknown || b == EVulkanResourceKind::Unknown) return true;
		return a != b;
	}

	// Whether the last byte of one resource and the first of the next share a granularity page.
	bool OnSamePage(VkDeviceSize lastByte, VkDeviceSize nextFirst, VkDeviceSize granularity)
	{
		// With a granularity of 1024, bytes 1023 and 1024 are on different pages, 1000 and 1010 on
		// the same one.
		return (lastByte & ~(granularity - 1)) == (nextFirst & ~(granularity - 1));
	}
} // namespace

struct VmaAllocator_T
{
	VkPhysicalDeviceMemoryProperties Memory = {};
	// A power of two; 1 switches off the neighbour checks in CarveRange.
	VkDeviceSize Granularity = 1;
	VmaAllocatorCreateFlags Flags = 0;
	// Used for heaps above 1 GiB; BlockSize derives a smaller size for the others.
	VkDeviceSize PreferredBlockSize = 64ull << 20;
	// The pointer the core calls through. OwnedDeviceMemory holds the same object when
	// vmaCreateAllocator made it; otherwise it is null and the caller must keep the interface
	// alive longer than the allocator.
	VulkanDeviceMemory *DeviceMemory = nullptr;
	std::unique_ptr<VulkanDeviceMemory> OwnedDeviceMemory;

	// The Vulkan side; null for an allocator over a memory interface alone.
	VkDevice Device = VK_NULL_HANDLE;

	// Blocks are held by pointer because ranges refer to their FBlock, which must not move when
	// the vector grows or loses an element.
	std::vector<std::vector<std::unique_ptr<FBlock>>> Blocks; // per memory type, carved blocks
	std::vector<FFreeLists> FreeLists;                        // per memory type, over all its blocks
	// The set owns these through raw pointers, so ReleaseBlock and the destructor delete them by
	// hand. Their ranges never enter FreeLists.
	std::unordered_set<FBlock *> DedicatedBlocks;
	FRangePool RangePool;

	// blockBytes counts whole VkDeviceMemory objects and allocationBytes what requests asked for;
	// the difference is free space and padding.
	VmaStatistics HeapStatistics[VK_MAX_MEMORY_HEAPS] = {};
	bool HaveFetchedBudget = false;
	VkDeviceSize FetchedUsage[VK_MAX_MEMORY_HEAPS] = {};
	VkDeviceSize FetchedBudget[VK_MAX_MEMORY_HEAPS] = {};
	// blockBytes as it stood at the last budget query, from which vmaGetHeapBudgets works out what
	// has changed since.
	VkDeviceSize BlockBytesAtFetch[VK_MAX_MEMORY_HEAPS] = {};
	uint32_t FrameIndex = 0;

#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
	// The live allocations, in the builds that check: pooled records are never given back to the
	// heap, so a double free is not a use after free the sanitizer could see.
	std::unordered_set<VmaAllocation> Live;
#endif

	~VmaAllocator_T();

	uint32_t HeapOf(uint32_t type) const
	{
		return Memory.memoryTypes[type].heapIndex;
	}
	bool HostVisible(uint32_t type) const
	{
		return (Memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) != 0;
	}
	VkDeviceSize BlockSize(uint32_t type) const;
	void FetchBudget();

	VkResult Allocate(const VulkanMemoryRequest &request, const VmaAllocationCreateInfo &createInfo,
	                  VmaAllocation *allocation);
	VkResult AllocateOfType(uint32_t type, const VulkanMemoryRequest &request, VkDeviceSize alignment,
	                        const VmaAllocationCreateInfo &createInfo, VmaAllocation *allocation);
	VkResult AllocateDedicated(uint32_t type, const VulkanMemoryRequest &request, bool map,
	                           VmaAllocation *allocation);
	bool Carve(uint32_t type, VkDeviceSize size, VkDeviceSize alignment, EVulkanResourceKind kind,
	           VmaAllocation *allocation);
	bool CarveRange(FRange *range, VkDeviceSize size, VkDeviceSize alignment, EVulkanResourceKind kind,
	                VmaAllocation *allocation);
	void AddFree(FRange *range);
	void RemoveFree(FRange *range);
	FRange *FindFree(uint32_t type, VkDeviceSize size) const;
	void Uncarve(VmaAllocation allocation);
	FBlock *NewBlock(uint32_t type, VkDeviceSize minimum, VkResult *result);
	void ReleaseBlock(FBlock *block);
	VkResult MapBlock(FBlock *block);
	void UnmapBlock(FBlock *block);
	void Free(VmaAllocation allocation);
};

// Frees the device memory of allocations that are still live too, unmapping it first. Members are
// destroyed after this body, so an owned memory interface still works here, and the range records
// go with the pool.
VmaAllocator_T::~VmaAllocator_T()
{
	for (auto &typeBlocks : Blocks)
	{
		for (auto &block : typeBlocks)
		{
			if (block->MapCount > 0) DeviceMemory->Unmap(block->Memory);
			DeviceMemory->Free(block->Memory);
		}
	}
	for (FBlock *block : DedicatedBlocks)
	{
		if (block->MapCount > 0) DeviceMemory->Unmap(block->Memory);
		DeviceMemory->Free(block->Memory);
		delete block;
	}
}

// A heap of up to 1 GiB is divided by eight, so that one block does not claim a large part of it:
// 256 MiB gives blocks of 32 MiB. The floor of 32 bytes keeps the size above zero.
VkDeviceSize VmaAllocator_T::BlockSize(uint32_t type) const
{
	VkDeviceSize heapSize = Memory.memoryHeaps[HeapOf(type)].size;
	if (heapSize <= (1ull << 30)) return std::max<VkDeviceSize>(AlignUp(heapSize / 8, 32), 32);
	return PreferredBlockSize;
}

// HaveFetchedBudget is cleared first, so when the flag is off or the query fails,
// vmaGetHeapBudgets falls back to its own estimate instead of old figures.
void VmaAllocator_T::FetchBudget()
{
	HaveFetchedBudget = false;
	if ((Flags & VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT) == 0) return;
	VkDeviceSize usage[VK_MAX_MEMORY_HEAPS] = {}, budget[VK_MAX_MEMORY_HEAPS] = {};
	if (!DeviceMemory->FetchBudget(usage, budget)) return;
	for (uint32_t heap = 0; heap < Memory.memoryHeapCount; heap++)
	{
		FetchedUsage[heap] = usage[heap];
		FetchedBudget[heap] = budget[heap];
		BlockBytesAtFetch[heap] = HeapStatistics[heap].blockBytes;
	}
	HaveFetchedBudget = true;
}

VkResult VmaAllocator_T::Allocate(const VulkanMemoryRequest &request,
                                  const VmaAllocationCreateInfo &createInfo, VmaAllocation *allocation)
{
	*allocation = nullptr;
	VkDeviceSize alignment = std::max<VkDeviceSize>(request.Requirements.alignment, 1);
	// The masks in AlignUp need a power of two, and an empty range would have no last byte for the
	// page checks.
	if (request.Requirements.size == 0 || !std::has_single_bit(alignment))
		return VK_ERROR_VALIDATION_FAILED_EXT;

	// The usage only adds to the caller's flags. A missing required flag rules a memory type out;
	// a missing preferred one only moves it back in the order.
	VkMemoryPropertyFlags required = createInfo.requiredFlags, preferred = createInfo.preferredFlags;
	switch (createInfo.usage)
	{
	case VMA_MEMORY_USAGE_GPU_ONLY:
		preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		break;
	case VMA_MEMORY_USAGE_CPU_ONLY:
		// Coherence is required only for this usage. The other host-visible ones may land on
		// memory that needs explicit flushes or invalidation.
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
		break;
	case VMA_MEMORY_USAGE_CPU_TO_GPU:
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
		preferred |= VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
		break;
	case VMA_MEMORY_USAGE_GPU_TO_CPU:
		required |= VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
		preferred |= VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
		break;
	default:
		break;
	}
	uint32_t allowed = request.Requirements.memoryTypeBits;
	// A zero mask from the caller means no restriction, not that no type is allowed.
	if (createInfo.memoryTypeBits != 0) allowed &= createInfo.memoryTypeBits;

	// Every type with the required flags, the fewest missing preferred flags first.
	struct FCandidate
	{
		int Cost;
		uint32_t Type;
	};
	FCandidate candidates[VK_MAX_MEMORY_TYPES];
	uint32_t count = 0;
	for (uint32_t type = 0; type < Memory.memoryTypeCount; type++)
	{
		VkMemoryPropertyFlags flags = Memory.memoryTypes[type].propertyFlags;
		if ((allowed & (1u << type)) == 0 || (flags & required) != required) continue;
		// The cost is the number of preferred flags the type lacks. If device-local and
		// host-cached are preferred, a type with only one of them costs 1 and is tried after a
		// type with both, which costs 0.
		candidates[count++] = {std::popcount(preferred & ~flags), type};
	}
	if (count == 0) return VK_ERROR_FEATURE_NOT_PRESENT;
	// A stable insertion sort: at most 32 entries, and no buffer to allocate as std::stable_sort's.
	for (uint32_t i = 1; i < count; i++)
	{
		FCandidate moving = candidates[i];
		uint32_t j = i;
		// The strict comparison leaves types of equal cost in the driver's order.
		for (; j > 0 && candidates[j - 1].Cost > moving.Cost; j--)
			candidates[j] = candidates[j - 1];
		candidates[j] = moving;
	}

	VkResult result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
	// Any failure moves on to the next type, so a request can fall back to another heap when the
	// best one is full. If all fail, the caller gets the last type's error.
	for (uint32_t i = 0; i < count; i++)
	{
		result = AllocateOfType(candidates[i].Type, request, alignment, createInfo, allocation);
		if (result == VK_SUCCESS)
		{
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
			Live.insert(*allocation);
#endif
			return result;
		}
	}
	return result;
}

// Chooses between dedicated memory and a shared block, then maps if asked. The allocation is
// counted only after everything has succeeded, so a failure has just the carved range and perhaps
// a new block to undo.
VkResult VmaAllocator_T::AllocateOfType(uint32_t type, const VulkanMemoryRequest &request,
                                        VkDeviceSize alignment, const VmaAllocationCreateInfo &createInfo,
                                        VmaAllocation *allocation)
{
	VkDeviceSize size = request.Requirements.size;
	// Asking for a map on memory the host cannot see is no error: the allocation succeeds
	// unmapped, and vmaGetAllocationInfo reports no pointer.
	bool map = (createInfo.flags & VMA_ALLOCATION_CREATE_MAPPED_BIT) != 0 && HostVisible(type);
	VkDeviceSize blockSize = BlockSize(type);
	// Above half a block, a request would leave little room for others. With 64 MiB blocks, 33 MiB
	// gets its own memory while 32 MiB is still carved.
	if ((createInfo.flags & VMA_ALLOCATION_CREATE_DEDICATED_MEMORY_BIT) != 0 || request.DedicatedRequired ||
	    request.DedicatedPreferred || size > blockSize / 2)
		return AllocateDedicated(type, request, map, allocation);

	bool madeBlock = false;
	if (!Carve(type, size, alignment, request.Kind, allocation))
	{
		VkResult result;
		FBlock *fresh = NewBlock(type, size, &result);
		if (fresh == nullptr) return result;
		madeBlock = true;
		bool carved = Carve(type, size, alignment, request.Kind, allocation);
		assert(carved);
		(void)carved;
	}
	FBlock *block = (*allocation)->Block;
	if (map)
	{
		VkResult result = MapBlock(block);
		if (result != VK_SUCCESS)
		{
			// Uncarve may recycle the record, which is why the block was read from it beforehand.
			// Only a block made for this very request is released; an older one stays.
			Uncarve(*allocation);
			*allocation = nullptr;
			if (madeBlock) ReleaseBlock(block);
			return result;
		}
		(*allocation)->PersistentlyMapped = true;
	}
	HeapStatistics[HeapOf(type)].allocationCount++;
	HeapStatistics[HeapOf(type)].allocationBytes += size;
	return VK_SUCCESS;
}

// Gives the request a VkDeviceMemory of exactly its size, described by a block with one used range
// at offset 0. Free later returns the whole block instead of uncarving it.
VkResult VmaAllocator_T::AllocateDedicated(uint32_t type, const VulkanMemoryRequest &request, bool map,
                                           VmaAllocation *allocation)
{
	VkDeviceSize size = request.Requirements.size;
	VkDeviceMemory memory = VK_NULL_HANDLE;
	bool deviceAddress = (Flags & VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT) != 0;
	VkResult result = DeviceMemory->Allocate(type, size, deviceAddress, request.DedicatedBuffer,
	                                         request.DedicatedImage, &memory);
	// A positive Vulkan code is no error code, yet no memory came with it, so it is turned into
	// one that callers testing for negative results will notice.
	if (result != VK_SUCCESS) return result < 0 ? result : VK_ERROR_OUT_OF_DEVICE_MEMORY;
	auto block = std::make_unique<FBlock>();
	block->MemoryType = type;
	block->Memory = memory;
	block->Size = size;
	block->Dedicated = true;
	if (map)
	{
		result = MapBlock(block.get());
		if (result != VK_SUCCESS)
		{
			// Nothing has been counted or listed yet, so only the device memory must be returned;
			// the unique_ptr drops the block record.
			DeviceMemory->Free(memory);
			return result;
		}
	}
	FRange *a = RangePool.New();
	a->Size = size;
	a->Block = block.get();
	a->Used = true;
	a->Kind = request.Kind;
	a->PersistentlyMapped = map;
	block->First = a;
	block->AllocationCount = 1;
	VmaStatistics &stats = HeapStatistics[HeapOf(type)];
	stats.blockCount++;
	stats.blockBytes += size;
	stats.allocationCount++;
	stats.allocationBytes += size;
	DedicatedBlocks.insert(block.release());
	*allocation = a;
	return VK_SUCCESS;
}

// Makes a shared block that starts as a single free range, and enters it in both FreeLists and
// Blocks. On failure it returns null with the last error in result.
FBlock *VmaAllocator_T::NewBlock(uint32_t type, VkDeviceSize minimum, VkResult *result)
{
	// Any buffer may later be carved from a shared block, so the device-address setting applies to
	// the whole block and not to a request.
	bool deviceAddress = (Flags & VMA_ALLOCATOR_CREATE_BUFFER_DEVICE_ADDRESS_BIT) != 0;
	VkDeviceSize size = BlockSize(type);
	// A refused block is tried again at a half, a quarter and an eighth while the request fits.
	VkDeviceMemory memory = VK_NULL_HANDLE;
	*result = VK_ERROR_OUT_OF_DEVICE_MEMORY;
	// With 64 MiB blocks and a request of 20 MiB, 64 and 32 are tried; 16 could not hold it, so
	// the loop ends there.
	for (int attempt = 0; attempt < 4 && size >= minimum; attempt++, size /= 2)
	{
		VkResult r =
		    DeviceMemory->Allocate(type, size, deviceAddress, VK_NULL_HANDLE, VK_NULL_HANDLE, &memory);
		if (r == VK_SUCCESS)
		{
			*result = VK_SUCCESS;
			break;
		}
		*result = r < 0 ? r : VK_ERROR_OUT_OF_DEVICE_MEMORY;
	}
	if (*result != VK_SUCCESS) return nullptr;
	auto block = std::make_unique<FBlock>();
	block->MemoryType = type;
	block->Memory = memory;
	block->Size = size;
	FRange *range = RangePool.New();
	range->Size = size;
	range->Block = block.get();
	block->First = range;
	// AddFree finds the list through the range's Block and Size, so both must be set by now.
	AddFree(range);
	VmaStatistics &stats = HeapStatistics[HeapOf(type)];
	stats.blockCount++;
	stats.blockBytes += size;
	Blocks[type].push_back(std::move(block));
	return Blocks[type].back().get();
}

// Returns the device memory, the range records and the FBlock itself, so the caller's pointer is
// dead afterwards. Allocations still in the block would be lost with it.
void VmaAllocator_T::ReleaseBlock(FBlock *block)
{
	if (block->MapCount > 0) DeviceMemory->Unmap(block->Memory);
	DeviceMemory->Free(block->Memory);
	for (FRange *range = block->First; range != nullptr;)
	{
		FRange *next = range->NextPhys;
		// A free range must leave its list before its record is recycled, or a later search would
		// follow links into a record that has become something else.
		if (!block->Dedicated && !range->Used) RemoveFree(range);
		RangePool.Delete(range);
		range = next;
	}
	block->First = nullptr;
	VmaStatistics &stats = HeapStatistics[HeapOf(block->MemoryType)];
	stats.blockCount--;
	stats.blockBytes -= block->Size;
	if (block->Dedicated)
	{
		DedicatedBlocks.erase(block);
		delete block;
		return;
	}
	auto &list = Blocks[block->MemoryType];
	for (auto it = list.begin(); it != list.end(); ++it)
	{
		if (it->get() == block)
		{
			list.erase(it);
			return;
		}
	}
}

// Pushes at the head, so the range freed last is the first to be tried again.
void VmaAllocator_T::AddFree(FRange *range)
{
	int first, second;
	SizeClass(range->Size, first, second);
	FFreeLists &lists = FreeLists[range->Block->MemoryType];
	FRange *&head = lists.Heads[first][second];
	range->PrevFree = nullptr;
	range->NextFree = head;
	if (head != nullptr) head->PrevFree = range;
	head = range;
	lists.FirstBitmap |= uint64_t(1) << first;
	lists.SecondBitmap[first] |= uint16_t(1u << second);
}

// The list is worked out again from Size, so Size must still be what AddFree saw. Changing it
// first would update the wrong head and bitmap bits.
void VmaAllocator_T::RemoveFree(FRange *range)
{
	int first, second;
	SizeClass(range->Size, first, second);
	FFreeLists &lists = FreeLists[range->Block->MemoryType];
	if (range->PrevFree != nullptr)
		range->PrevFree->NextFree = range->NextFree;
	else
		lists.Heads[first][second] = range->NextFree;
	if (range->NextFree != nullptr) range->NextFree->PrevFree = range->PrevFree;
	range->PrevFree = range->NextFree = nullptr;
	// The second-level bit goes when its list is empty, and the first-level bit only when all
	// sixteen lists of that level are.
	if (lists.Heads[first][second] == nullptr)
	{
		lists.SecondBitmap[first] &= uint16_t(~(1u << second));
		if (lists.SecondBitmap[first] == 0) lists.FirstBitmap &= ~(uint64_t(1) << first);
	}
}

// A free range of at least this size: the head of the first non-empty list whose class holds
// only sizes that large.
FRange *VmaAllocator_T::FindFree(uint32_t type, VkDeviceSize size) const
{
	if (size >= SecondLevels)
	{
		// A class can start below the request, so the size is raised until its class starts at or
		// above it. For 101 the step is 4, giving 104 and the class 104 to 107. For 100 it gives
		// 103, which stays in the class 100 to 103.
		VkDeviceSize step = VkDeviceSize(1) << (std::bit_width(size) - 5);
		// Rounding up a size this close to the top of 64 bits would wrap it to a small one.
		if (size > ~VkDeviceSize(0) - step) return nullptr;
		size += step - 1;
	}
	int first, second;
	SizeClass(size, first, second);
	if (first >= FirstLevels) return nullptr;
	const FFreeLists &lists = FreeLists[type];
	// Keeps the lists from this class upward; the lowest bit left is the closest fit.
	uint32_t seconds = lists.SecondBitmap[first] & (~0u << second) & 0xffffu;
	if (seconds == 0)
	{
		// Nothing fits on this level, but any range on a higher one is large enough, so the lowest
		// non-empty level above it is taken.
		uint64_t firsts = first + 1 < 64 ? lists.FirstBitmap & (~uint64_t(0) << (first + 1)) : 0;
		if (firsts == 0) return nullptr;
		first = std::countr_zero(firsts);
		seconds = lists.SecondBitmap[first];
	}
	return lists.Heads[first][std::countr_zero(seconds)];
}

bool VmaAllocator_T::Carve(uint32_t type, VkDeviceSize size, VkDeviceSize alignment, EVulkanResourceKind kind,
                           VmaAllocation *allocation)
{
	// First the ranges of the request's own size class (a close fit, which may still fail for
	// its alignment or a neighbour's granularity page), then the first class whose every range
	// holds the request however it must be placed.
	int first, second;
	SizeClass(size, first, second);
	int tries = 0;
	// Four tries bound the work when a class is crowded. The size is compared because a request
	// for 103 shares its class with ranges of 100. A refused CarveRange changes nothing, so
	// walking on through NextFree is possible.
	for (FRange *range = FreeLists[type].Heads[first][second]; range != nullptr && tries < 4;
	     range = range->NextFree, tries++)
	{
		if (range->Size >= size && CarveRange(range, size, alignment, kind, allocation)) return true;
	}
	// The added slack covers the padding for alignment and for the granularity pages at both ends.
	// When no range has that much, one that merely holds the size is tried, and it may still be
	// refused.
	FRange *range = FindFree(type, size + alignment + 2 * Granularity);
	if (range == nullptr) range = FindFree(type, size);
	return range != nullptr && CarveRange(range, size, alignment, kind, allocation);
}

// Places the request as low in the range as its alignment and the previous neighbour allow, or
// returns false with nothing changed. On success the range becomes up to three: free padding, the
// allocation and a free tail.
bool VmaAllocator_T::CarveRange(FRange *range, VkDeviceSize size, VkDeviceSize alignment,
                                EVulkanResourceKind kind, VmaAllocation *allocation)
{
	FBlock *block = range->Block;
	VkDeviceSize freeStart = range->Offset, freeEnd = range->Offset + range->Size;
	VkDeviceSize offset = AlignUp(freeStart, alignment);
	if (Granularity > 1 && range->PrevPhys != nullptr)
	{
		const FRange *prev = range->PrevPhys;
		// Moving to the next page keeps the alignment: both values are powers of two, so an offset
		// that is a multiple of the larger is one of the smaller.
		if (KindsConflict(prev->Kind, kind) && OnSamePage(prev->Offset + prev->Size - 1, offset, Granularity))
			offset = AlignUp(offset, Granularity);
	}
	// The first test catches an AlignUp that wrapped, and the second keeps the subtraction after
	// it from going below zero.
	if (offset < freeStart || offset > freeEnd || freeEnd - offset < size) return false;
	VkDeviceSize end = offset + size;
	if (Granularity > 1 && range->NextPhys != nullptr)
	{
		const FRange *next = range->NextPhys;
		// Moving the request up would only bring its end closer to the next resource, so a clash
		// there refuses the range.
		if (KindsConflict(kind, next->Kind) && OnSamePage(end - 1, next->Offset, Granularity)) return false;
	}

	// Taken out while Size is still the old one; the leftover pieces go back under their new
	// sizes.
	RemoveFree(range);
	if (offset > freeStart)
	{
		// The alignment's padding stays free in front.
		FRange *used = RangePool.New();
		// For 50 bytes aligned to 64 in a free range from 100 to 400, the offset is 128. The old
		// record keeps 100 to 128 as padding, this new one takes 128 to 178, and the tail below
		// gets 178 to 400.
		used->Offset = offset;
		used->Block = block;
		used->PrevPhys = range;
		used->NextPhys = range->NextPhys;
		if (range->NextPhys != nullptr) range->NextPhys->PrevPhys = used;
		range->NextPhys = used;
		range->Size = offset - freeStart;
		AddFree(range);
		range = used;
	}
	range->Size = size;
	range->Used = true;
	range->Kind = kind;
	if (end < freeEnd)
	{
		FRange *tail = RangePool.New();
		tail->Offset = end;
		tail->Size = freeEnd - end;
		tail->Block = block;
		tail->PrevPhys = range;
		tail->NextPhys = range->NextPhys;
		if (range->NextPhys != nullptr) range->NextPhys->PrevPhys = tail;
		range->NextPhys = tail;
		AddFree(tail);
	}
	block->AllocationCount++;
	*allocation = range;
	return true;
}

// Gives a carved range back, merged with free neighbours.
void VmaAllocator_T::Uncarve(VmaAllocation allocation)
{
	// Kept aside because the allocation's record may be back in the pool by the time the count is
	// lowered.
	FBlock *block = allocation->Block;
	FRange *range = allocation;
	range->Used = false;
	range->PersistentlyMapped = false;
	range->UserMaps = 0;
	range->Kind = EVulkanResourceKind::Unknown;
	FRange *next = range->NextPhys;
	if (next != nullptr && !next->Used)
	{
		// Each neighbour leaves its free list before sizes change, and the merged range is added
		// once at the end under its final size.
		RemoveFree(next);
		range->Size += next->Size;
		range->NextPhys = next->NextPhys;
		if (next->NextPhys != nullptr) next->NextPhys->PrevPhys = range;
		RangePool.Delete(next);
	}
	FRange *prev = range->PrevPhys;
	if (prev != nullptr && !prev->Used)
	{
		RemoveFree(prev);
		prev->Size += range->Size;
		prev->NextPhys = range->NextPhys;
		if (range->NextPhys != nullptr) range->NextPhys->PrevPhys = prev;
		// The lower record survives the merge, so the allocation pointer is no longer valid from
		// here on.
		RangePool.Delete(range);
		range = prev;
	}
	AddFree(range);
	block->AllocationCount--;
}

// Each success must be matched by one UnmapBlock. A failed map leaves the count untouched.
VkResult VmaAllocator_T::MapBlock(FBlock *block)
{
	if (block->MapCount == 0)
	{
		void *data = nullptr;
		VkResult result = DeviceMemory->Map(block->Memory, &data);
		if (result != VK_SUCCESS) return result < 0 ? result : VK_ERROR_MEMORY_MAP_FAILED;
		block->Mapped = data;
	}
	block->MapCount++;
	return VK_SUCCESS;
}

void VmaAllocator_T::UnmapBlock(FBlock *block)
{
	assert(block->MapCount > 0);
	if (block->MapCount == 0) return;
	if (--block->MapCount == 0)
	{
		DeviceMemory->Unmap(block->Memory);
		block->Mapped = nullptr;
	}
}

// Takes an allocation out of the statistics, drops its maps, then returns its range or its whole
// dedicated block. Null is ignored, so the result of a failed create can be passed in.
void VmaAllocator_T::Free(VmaAllocation allocation)
{
	if (allocation == nullptr) return;
#if !defined(NDEBUG) || defined(__SANITIZE_ADDRESS__)
	// The pointer is looked up before anything is read through it, since its record may already be
	// back in the pool.
	if (Live.erase(allocation) != 1)
	{
		fprintf(stderr, "an allocation freed twice or not of this allocator\n");
		abort();
	}
#endif
	FBlock *block = allocation->Block;
	VmaStatistics &stats = HeapStatistics[HeapOf(block->MemoryType)];
	stats.allocationCount--;
	stats.allocationBytes -= allocation->Size;
	// Read before Uncarve, which clears both fields. Maps the caller left open are given back too,
	// so that the block's MapCount covers only the allocations that remain.
	uint32_t maps = allocation->UserMaps + (allocation->PersistentlyMapped ? 1 : 0);
	for (uint32_t i = 0; i < maps; i++)
		UnmapBlock(block);

	if (block->Dedicated)
	{
		ReleaseBlock(block);
		return;
	}
	Uncarve(allocation);
	if (block->AllocationCount == 0)
	{
		// One empty block per type stays for the next allocation; a second one goes.
		int empty = 0;
		for (auto &other : Blocks[block->MemoryType])
		{
			if (other->AllocationCount == 0) empty++;
		}
		// The block just emptied is among those counted, so more than one means that another empty
		// block remains. Keeping one spares a device allocation each time a lone resource comes
		// and goes.
		if (empty > 1) ReleaseBlock(block);
	}
}

// The memory interface is not owned through this call, and it must be ready for use already,
// because the budget is fetched before returning.
VmaAllocator VulkanMemoryCreateAllocator(const VkPhysicalDeviceMemoryProperties &memory,
                                         VkDeviceSize granularity, VmaAllocatorCreateFlags flags,
                                         VkDeviceSize preferredBlockSize, VulkanDeviceMemory *deviceMemory)
{
	auto *allocator = new VmaAllocator_T;
	allocator->Memory = memory;
	// The page masks need a power of two: bit_ceil makes 1000 into 1024 and zero into 1.
	allocator->Granularity = std::has_single_bit(granularity) ? granularity : std::bit_ceil(granularity);
	allocator->Flags = flags;
	if (preferredBlockSize != 0) allocator->PreferredBlockSize = preferredBlockSize;
	allocator->DeviceMemory = deviceMemory;
	allocator->Blocks.resize(memory.memoryTypeCount);
	allocator->FreeLists.resize(memory.memoryTypeCount);
	allocator->FetchBudget();
	return allocator;
}

VkResult VulkanMemoryAllocate(VmaAllocator allocator, const VulkanMemoryRequest &request,
                              const VmaAllocationCreateInfo &createInfo, VmaAllocation *allocation)
{
	return allocator->Allocate(request, createInfo, allocation);
}

void VulkanMemoryFree(VmaAllocator allocator, VmaAllocation allocation)
{
	allocator->Free(allocation);
}

VkDeviceSize VulkanMemoryBlockSize(VmaAllocator allocator, uint32_t memoryType)
{
	return allocator->BlockSize(memoryType);
}

// Lists shared blocks first, then dedicated ones, each with its ranges in address order. Free
// ranges carry a null allocation; the other pointers are the live records, so they hold only until
// those are freed.
std::vector<VulkanMemoryBlockDump> VulkanMemoryDump(VmaAllocator allocator)
{
	std::vector<VulkanMemoryBlockDump> dump;
	auto add = [&](const FBlock &block)
	{
		VulkanMemoryBlockDump entry;
		entry.MemoryType = block.MemoryType;
		entry.Memory = block.Memory;
		entry.Size = block.Size;
		entry.Dedicated = block.Dedicated;
		entry.MappedBase = block.Mapped;
		entry.MapCount = block.MapCount;
		for (const FRange *range = block.First; range != nullptr; range = range->NextPhys)
			entry.Ranges.push_back({range->Offset, range->Size,
			                        range->Used ? const_cast<FRange *>(range) : nullptr, range->Kind});
		dump.push_back(std::move(entry));
	};
	for (const auto &typeBlocks : allocator->Blocks)
	{
		for (const auto &block : typeBlocks)
			add(*block);
	}
	std::vector<const FBlock *> dedicated(allocator->DedicatedBlocks.begin(),
	                                      allocator->DedicatedBlocks.end());
	// The hash set has no dependable order; sorting by handle gives the dedicated blocks a
	// repeatable one.
	std::sort(dedicated.begin(), dedicated.end(),
	          [](const FBlock *a, const FBlock *b) { return uint64_t(a->Memory) < uint64_t(b->Memory); });
	for (const FBlock *block : dedicated)
		add(*block);
	return dump;
}

void vmaGetAllocationInfo(VmaAllocator, VmaAllocation allocation, VmaAllocationInfo *info)
{
	*info = {};
	info->memoryType = allocation->Block->MemoryType;
	info->deviceMemory = allocation->Block->Memory;
	info->offset = allocation->Offset;
	info->size = allocation->Size;
	// Only a persistent map is reported, as a user map can end with the next vmaUnmapMemory.
	if (allocation->PersistentlyMapped && allocation->Block->Mapped != nullptr)
		info->pMappedData = static_cast<uint8_t *>(allocation->Block->Mapped) + allocation->Offset;
}

VkResult vmaMapMemory(VmaAllocator allocator, VmaAllocation allocation, void **data)
{
	*data = nullptr;
	if (!allocator->HostVisible(allocation->Block->MemoryType)) return VK_ERROR_MEMORY_MAP_FAILED;
	// The block is mapped as a whole and shared by its allocations. Calls may nest, and each
	// success needs its own vmaUnmapMemory or a Free, which drops those left over.
	VkResult result = allocator->MapBlock(allocation->Block);
	if (result != VK_SUCCESS) return result;
	allocation->UserMaps++;
	*data = static_cast<uint8_t *>(allocation->Block->Mapped) + allocation->Offset;
	return VK_SUCCESS;
}

void vmaUnmapMemory(VmaAllocator allocator, VmaAllocation allocation)
{
	assert(allocation->UserMaps > 0 && "unmapping an allocation that is not mapped");
	// The allocation's own count is tested, not the block's: one unmap too many could otherwise
	// take the mapping away from other allocations in the block.
	if (allocation->UserMaps == 0) return;
	allocation->UserMaps--;
	allocator->UnmapBlock(allocation->Block);
}

void vmaSetCurrentFrameIndex(VmaAllocator allocator, uint32_t frameIndex)
{
	// The driver is asked once per new frame index; repeated calls with the same one cost nothing.
	if (frameIndex == allocator->FrameIndex) return;
	allocator->FrameIndex = frameIndex;
	allocator->FetchBudget();
}

void vmaGetHeapBudgets(VmaAllocator allocator, VmaBudget *budgets)
{
	// The caller's array needs room for an entry per memory heap.
	for (uint32_t heap = 0; heap < allocator->Memory.memoryHeapCount; heap++)
	{
		VmaBudget &budget = budgets[heap];
		budget.statistics = allocator->HeapStatistics[heap];
		if (allocator->HaveFetchedBudget)
		{
			// What the driver reported, moved by what this allocator did since.
			int64_t change =
			    int64_t(budget.statistics.blockBytes) - int64_t(allocator->BlockBytesAtFetch[heap]);
			// If the driver reported 500 MiB while the blocks held 300 and they now hold 340,
			// usage is 540. The sums are signed because blocks released since the query make the
			// change negative, and the result is held at zero or above.
			int64_t usage = int64_t(allocator->FetchedUsage[heap]) + change;
			budget.usage = VkDeviceSize(std::max<int64_t>(usage, 0));
			budget.budget = allocator->FetchedBudget[heap];
		}
		else
		{
			budget.usage = budget.statistics.blockBytes;
			// Without the driver's figures, four fifths of the heap stand as its budget, and the
			// allocator's own blocks as its usage.
			budget.budget = allocator->Memory.memoryHeaps[heap].size / 10 * 8;
		}
	}
}

// The Vulkan side.

namespace
{
	// Carries the core's memory requests to the Vulkan device. vmaCreateAllocator fills in the
	// fields before the first call.
	class FVulkanDeviceMemory : public VulkanDeviceMemory
	{
	public:
		VkDevice Device = VK_NULL_HANDLE;
		VkPhysicalDevice PhysicalDevice = VK_NULL_HANDLE;
		bool DedicatedExtension = false;
		bool BudgetExtension = false;
		uint32_t HeapCount = 0;

		VkResult Allocate(uint32_t memoryType, VkDeviceSize size, bool deviceAddress,
		                  VkBuffer dedicatedBuffer, VkImage dedicatedImage, VkDeviceMemory *memory) override
		{
			auto info = MakeVkStruct<VkMemoryAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO);
			info.allocationSize = size;
			info.memoryTypeIndex = memoryType;
			// Points at the pNext to fill next, so either optional structure can be chained with
			// or without the other. Both are declared outside the conditions because
			// vkAllocateMemory still reads them through the chain.
			const void **next = &info.pNext;
			auto flags =
			    MakeVkStruct<VkMemoryAllocateFlagsInfo>(VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_FLAGS_INFO);
			if (deviceAddress)
			{
				flags.flags = VK_MEMORY_ALLOCATE_DEVICE_ADDRESS_BIT;
				*next = &flags;
				next = &flags.pNext;
			}
			auto dedicated =
			    MakeVkStruct<VkMemoryDedicatedAllocateInfo>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_ALLOCATE_INFO);
			// Shared blocks arrive with both handles null and so are never tied to one resource.
			if (DedicatedExtension && (dedicatedBuffer != VK_NULL_HANDLE || dedicatedImage != VK_NULL_HANDLE))
			{
				dedicated.buffer = dedicatedBuffer;
				dedicated.image = dedicatedImage;
				*next = &dedicated;
				next = &dedicated.pNext;
			}
			return vkAllocateMemory(Device, &info, nullptr, memory);
		}

		void Free(VkDeviceMemory memory) override { vkFreeMemory(Device, memory, nullptr); }

		VkResult Map(VkDeviceMemory memory, void **data) override
		{
			// Mapping everything from offset 0 makes an allocation's pointer just the base plus
			// its offset.
			return vkMapMemory(Device, memory, 0, VK_WHOLE_SIZE, 0, data);
		}

		void Unmap(VkDeviceMemory memory) override { vkUnmapMemory(Device, memory); }

		bool FetchBudget(VkDeviceSize *usage, VkDeviceSize *budget) override
		{
			// The core entry point can be null, in which case the extension's one is used; with
			// neither, the budget is reported as unavailable.
			auto getProperties2 = vkGetPhysicalDeviceMemoryProperties2
			                          ? vkGetPhysicalDeviceMemoryProperties2
			                          : vkGetPhysicalDeviceMemoryProperties2KHR;
			if (!BudgetExtension || getProperties2 == nullptr) return false;
			auto budgetProperties = MakeVkStruct<VkPhysicalDeviceMemoryBudgetPropertiesEXT>(
			    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_BUDGET_PROPERTIES_EXT);
			auto properties = MakeVkStruct<VkPhysicalDeviceMemoryProperties2>(
			    VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_MEMORY_PROPERTIES_2);
			// The driver writes the budget into this chained structure, which is the only part of
			// the answer read below.
			properties.pNext = &budgetProperties;
			getProperties2(PhysicalDevice, &properties);
			for (uint32_t heap = 0; heap < HeapCount; heap++)
			{
				usage[heap] = budgetProperties.heapUsage[heap];
				budget[heap] = budgetProperties.heapBudget[heap];
			}
			return true;
		}
	};

	// Allocates and binds, taking the memory back if the bind fails, so on failure the allocation
	// is null and the caller has only its buffer or image to destroy. The resource argument points
	// at the handle, which the bind function casts back to its type.
	VkResult AllocateAndBind(VmaAllocator allocator, VulkanMemoryRequest &request,
	                         const VmaAllocationCreateInfo *createInfo, VmaAllocation *allocation,
	                         VmaAllocationInfo *resultInfo,
	                         VkResult (*bind)(VkDevice, VkDeviceMemory, VkDeviceSize, void *), void *resource)
	{
		VkResult result = allocator->Allocate(request, *createInfo, allocation);
		if (result != VK_SUCCESS) return result;
		result = bind(allocator->Device, (*allocation)->Block->Memory, (*allocation)->Offset, resource);
		if (result < VK_SUCCESS)
		{
			allocator->Free(*allocation);
			*allocation = nullptr;
			return result;
		}
		if (resultInfo != nullptr) vmaGetAllocationInfo(allocator, *allocation, resultInfo);
		return VK_SUCCESS;
	}

	// Either answer sends the request to AllocateDedicated, however small it is.
	void ReadDedicatedRequirements(const VkMemoryDedicatedRequirements &dedicated,
	                               VulkanMemoryRequest &request)
	{
		request.DedicatedRequired = dedicated.requiresDedicatedAllocation == VK_TRUE;
		request.DedicatedPreferred = dedicated.prefersDedicatedAllocation == VK_TRUE;
	}
} // namespace

VkResult vmaCreateAllocator(const VmaAllocatorCreateInfo *createInfo, VmaAllocator *allocator)
{
	*allocator = nullptr;
	if (createInfo == nullptr || createInfo->device == VK_NULL_HANDLE ||
	    createInfo->physicalDevice == VK_NULL_HANDLE)
		return VK_ERROR_INITIALIZATION_FAILED;
	VkPhysicalDeviceMemoryProperties memory;
	vkGetPhysicalDeviceMemoryProperties(createInfo->physicalDevice, &memory);
	VkPhysicalDeviceProperties properties;
	vkGetPhysicalDeviceProperties(createInfo->physicalDevice, &properties);

	auto deviceMemory = std::make_unique<FVulkanDeviceMemory>();
	deviceMemory->Device = createInfo->device;
	deviceMemory->PhysicalDevice = createInfo->physicalDevice;
	deviceMemory->DedicatedExtension =
	    (createInfo->flags & VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT) != 0;
	deviceMemory->BudgetExtension = (createInfo->flags & VMA_ALLOCATOR_CREATE_EXT_MEMORY_BUDGET_BIT) != 0;
	deviceMemory->HeapCount = memory.memoryHeapCount;

	// The budget is fetched inside this call, so the interface's fields had to be set first. The
	// allocator keeps the raw pointer; handing over ownership afterwards does not move the object.
	VmaAllocator result =
	    VulkanMemoryCreateAllocator(memory, properties.limits.bufferImageGranularity, createInfo->flags,
	                                createInfo->preferredLargeHeapBlockSize, deviceMemory.get());
	result->Device = createInfo->device;
	result->OwnedDeviceMemory = std::move(deviceMemory);
	*allocator = result;
	return VK_SUCCESS;
}

void vmaDestroyAllocator(VmaAllocator allocator)
{
	delete allocator;
}

VkResult vmaCreateBufferWithAlignment(VmaAllocator allocator, const VkBufferCreateInfo *bufferInfo,
                                      const VmaAllocationCreateInfo *allocationInfo,
                                      VkDeviceSize minAlignment, VkBuffer *buffer, VmaAllocation *allocation,
                                      VmaAllocationInfo *resultInfo)
{
	*buffer = VK_NULL_HANDLE;
	*allocation = nullptr;
	if (minAlignment != 0 && !std::has_single_bit(minAlignment)) return VK_ERROR_VALIDATION_FAILED_EXT;
	VkResult result = vkCreateBuffer(allocator->Device, bufferInfo, nullptr, buffer);
	if (result < VK_SUCCESS)
	{
		*buffer = VK_NULL_HANDLE;
		return result;
	}
	VulkanMemoryRequest request;
	// Only the extended query tells whether the driver wants dedicated memory for this buffer.
	// Without the flag, the size and the caller's own flags decide.
	if (allocator->Flags & VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT)
	{
		auto info = MakeVkStruct<VkBufferMemoryRequirementsInfo2>(
		    VK_STRUCTURE_TYPE_BUFFER_MEMORY_REQUIREMENTS_INFO_2);
		info.buffer = *buffer;
		auto dedicated =
		    MakeVkStruct<VkMemoryDedicatedRequirements>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS);
		auto requirements = MakeVkStruct<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
		requirements.pNext = &dedicated;
		auto get = vkGetBufferMemoryRequirements2 ? vkGetBufferMemoryRequirements2
		                                          : vkGetBufferMemoryRequirements2KHR;
		get(allocator->Device, &info, &requirements);
		request.Requirements = requirements.memoryRequirements;
		ReadDedicatedRequirements(dedicated, request);
	}
	else
	{
		vkGetBufferMemoryRequirements(allocator->Device, *buffer, &request.Requirements);
	}
	// Both are powers of two, so the larger satisfies both; a minimum of 0 leaves the driver's
	// alignment.
	request.Requirements.alignment = std::max(request.Requirements.alignment, minAlignment);
	request.Kind = EVulkanResourceKind::Linear;
	// Passed along with every buffer, but used only if the allocation turns out to be dedicated.
	request.DedicatedBuffer = *buffer;
	result = AllocateAndBind(
	    allocator, request, allocationInfo, allocation, resultInfo,
	    [](VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, void *resource)
	    { return vkBindBufferMemory(device, *static_cast<VkBuffer *>(resource), memory, offset); },
	    buffer);
	if (result != VK_SUCCESS)
	{
		// AllocateAndBind has already returned any memory, so the buffer is all that is left to
		// undo.
		vkDestroyBuffer(allocator->Device, *buffer, nullptr);
		*buffer = VK_NULL_HANDLE;
	}
	return result;
}

VkResult vmaCreateBuffer(VmaAllocator allocator, const VkBufferCreateInfo *bufferInfo,
                         const VmaAllocationCreateInfo *allocationInfo, VkBuffer *buffer,
                         VmaAllocation *allocation, VmaAllocationInfo *resultInfo)
{
	return vmaCreateBufferWithAlignment(allocator, bufferInfo, allocationInfo, 0, buffer, allocation,
	                                    resultInfo);
}

void vmaDestroyBuffer(VmaAllocator allocator, VkBuffer buffer, VmaAllocation allocation)
{
	// The buffer goes before the memory it is bound to. Either argument may be null.
	if (buffer != VK_NULL_HANDLE) vkDestroyBuffer(allocator->Device, buffer, nullptr);
	allocator->Free(allocation);
}

VkResult vmaCreateImage(VmaAllocator allocator, const VkImageCreateInfo *imageInfo,
                        const VmaAllocationCreateInfo *allocationInfo, VkImage *image,
                        VmaAllocation *allocation, VmaAllocationInfo *resultInfo)
{
	*image = VK_NULL_HANDLE;
	*allocation = nullptr;
	VkResult result = vkCreateImage(allocator->Device, imageInfo, nullptr, image);
	if (result < VK_SUCCESS)
	{
		*image = VK_NULL_HANDLE;
		return result;
	}
	VulkanMemoryRequest request;
	if (allocator->Flags & VMA_ALLOCATOR_CREATE_KHR_DEDICATED_ALLOCATION_BIT)
	{
		auto info =
		    MakeVkStruct<VkImageMemoryRequirementsInfo2>(VK_STRUCTURE_TYPE_IMAGE_MEMORY_REQUIREMENTS_INFO_2);
		info.image = *image;
		auto dedicated =
		    MakeVkStruct<VkMemoryDedicatedRequirements>(VK_STRUCTURE_TYPE_MEMORY_DEDICATED_REQUIREMENTS);
		auto requirements = MakeVkStruct<VkMemoryRequirements2>(VK_STRUCTURE_TYPE_MEMORY_REQUIREMENTS_2);
		requirements.pNext = &dedicated;
		auto get =
		    vkGetImageMemoryRequirements2 ? vkGetImageMemoryRequirements2 : vkGetImageMemoryRequirements2KHR;
		get(allocator->Device, &info, &requirements);
		request.Requirements = requirements.memoryRequirements;
		ReadDedicatedRequirements(dedicated, request);
	}
	else
	{
		vkGetImageMemoryRequirements(allocator->Device, *image, &request.Requirements);
	}
	// A linear image counts as the same kind as a buffer and may share a granularity page with
	// one; an optimal image is kept on other pages.
	request.Kind = imageInfo->tiling == VK_IMAGE_TILING_LINEAR ? EVulkanResourceKind::Linear
	                                                           : EVulkanResourceKind::Optimal;
	request.DedicatedImage = *image;
	result = AllocateAndBind(
	    allocator, request, allocationInfo, allocation, resultInfo,
	    [](VkDevice device, VkDeviceMemory memory, VkDeviceSize offset, void *resource)
	    { return vkBindImageMemory(device, *static_cast<VkImage *>(resource), memory, offset); },
	    image);
	if (result != VK_SUCCESS)
	{
		// As with buffers, only the image itself is left to destroy, and the caller gets null
		// handles back.
		vkDestroyImage(allocator->Device, *image, nullptr);
		*image = VK_NULL_HANDLE;
	}
	return result;
}

void vmaDestroyImage(VmaAllocator allocator, VkImage image, VmaAllocation allocation)
{
	// The image is destroyed first, since freeing its memory may release the whole block beneath
	// it.
	if (image != VK_NULL_HANDLE) vkDestroyImage(allocator->Device, image, nullptr);
	allocator->Free(allocation);
}
