// Counted heap allocation (memory.h): the C library's allocator with a usable-size query per
// call to keep the collector's byte counters, big blocks from the record heap's runs
// (recordheap.h), and the fatal reports of the containers whose sizes cannot be represented
// (dynarray.h, tmap.h).
#include "framework/utility/memory.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>

#include "framework/utility/engineerrors.h"
#include "framework/utility/recordheap.h"
#include "framework/utility/dynarray.h"

std::atomic<int64_t> HeapBytesInUse{0};
std::atomic<int64_t> HeapBytesAllocated{0};
std::atomic<int64_t> HeapBytesFreed{0};

// The level's big arrays (tens of MB on large maps) are filled once right after they are made.
// With 4 KB pages that first touch is one fault per page, which cost about a third of a big
// text map's load; asking for huge pages on the block's aligned interior removes most of them.
// Small blocks come from the allocator's shared arenas and are left alone.
static void AdviseHugePages(void *block, size_t size)
{
	constexpr size_t HugePage = size_t(2) << 20;
	if (size < 2 * HugePage)
	{
		return;
	}
	const uintptr_t start = (uintptr_t(block) + HugePage - 1) & ~uintptr_t(HugePage - 1);
	const uintptr_t end = (uintptr_t(block) + size) & ~uintptr_t(HugePage - 1);
	if (end > start)
	{
		// Only advice: a kernel without huge pages refuses it and nothing else changes.
		madvise(reinterpret_cast<void *>(start), end - start, MADV_HUGEPAGE);
	}
}

static void CountAllocated(int64_t bytes)
{
	HeapBytesInUse.fetch_add(bytes, std::memory_order_relaxed);
	HeapBytesAllocated.fetch_add(bytes, std::memory_order_relaxed);
}

// A big block from the record heap's runs, counted; null when the record heap has none.
static void *TakeLarge(size_t size)
{
	void *block = size >= RecordLargeMin ? M_RecordAllocLarge(size) : nullptr;
	if (block != nullptr) CountAllocated(int64_t(M_RecordLargeSize(block)));
	return block;
}

// A new counted block of `size` bytes, a run for a big one; a failure reports the call that
// asked for it.
static void *NewBlock(size_t size, bool forRealloc)
{
	if (void *large = TakeLarge(size)) return large;
	void *block = malloc(size);
	if (block == nullptr)
	{
		if (forRealloc)
			ThrowFatalError("Could not realloc %zu bytes", size);
		else
			ThrowFatalError("Could not malloc %zu bytes", size);
	}
	AdviseHugePages(block, size);
	CountAllocated(int64_t(malloc_usable_size(block)));
	return block;
}

void *M_CheckedMalloc(size_t size)
{
	return NewBlock(size, false);
}

void *M_CheckedCalloc(size_t size, size_t count)
{
	size_t total;
	if (__builtin_mul_overflow(size, count, &total))
	{
		// No block of that size can exist; report the largest size there is.
		ThrowFatalError("Could not malloc %zu bytes", SIZE_MAX);
	}
	if (void *large = TakeLarge(total))
	{
		// A run may have held an earlier block.
		memset(large, 0, total);
		return large;
	}
	void *block = calloc(total, 1);
	if (block == nullptr)
	{
		ThrowFatalError("Could not malloc %zu bytes", total);
	}
	AdviseHugePages(block, total);
	CountAllocated(int64_t(malloc_usable_size(block)));
	return block;
}

void *M_CheckedRealloc(void *ptr, size_t size)
{
	// realloc to 0 would free the block and answer null, which callers cannot tell from running
	// out of memory; keep a minimal block instead so the pointer stays valid and counted.
	if (size == 0)
	{
		size = 1;
	}
	const size_t largeBefore = ptr != nullptr ? M_RecordLargeSize(ptr) : 0;
	if (largeBefore != 0 || size >= RecordLargeMin)
	{
		// A run that holds the new size, and not twice over, stays; otherwise the block moves, to
		// a run or back to the C library's heap.
		if (largeBefore >= size && size >= RecordLargeMin && size > largeBefore / 2) return ptr;
		void *block = NewBlock(size, true);
		if (ptr != nullptr)
		{
			const size_t before = largeBefore != 0 ? largeBefore : malloc_usable_size(ptr);
			memcpy(block, ptr, before < size ? before : size);
			M_CheckedFree(ptr);
		}
		return block;
	}
	int64_t before = ptr != nullptr ? int64_t(malloc_usable_size(ptr)) : 0;
	void *block = realloc(ptr, size);
	if (block == nullptr)
	{
		ThrowFatalError("Could not realloc %zu bytes", size);
	}
	AdviseHugePages(block, size);
	int64_t after = int64_t(malloc_usable_size(block));
	if (after > before)
	{
		HeapBytesAllocated.fetch_add(after - before, std::memory_order_relaxed);
	}
	else
	{
		HeapBytesFreed.fetch_add(before - after, std::memory_order_relaxed);
	}
	HeapBytesInUse.fetch_add(after - before, std::memory_order_relaxed);
	return block;
}

void M_CheckedFree(void *ptr)
{
	if (ptr != nullptr)
	{
		const size_t large = M_RecordLargeSize(ptr);
		int64_t bytes = int64_t(large != 0 ? large : malloc_usable_size(ptr));
		HeapBytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
		HeapBytesFreed.fetch_add(bytes, std::memory_order_relaxed);
		if (large != 0)
			M_RecordFreeLarge(ptr);
		else
			free(ptr);
	}
}

// Byte size of count elements, saturated at the largest size.
static size_t SaturatedBytes(uint64_t count, size_t elementsize)
{
	size_t bytes;
	return __builtin_mul_overflow(count, elementsize, &bytes) ? SIZE_MAX : bytes;
}

void TDynArray_SizeOverflow(uint64_t count, size_t elementsize)
{
	ThrowFatalError("Could not realloc %zu bytes", SaturatedBytes(count, elementsize));
}

void TMap_SizeOverflow(uint64_t nodes, size_t nodesize)
{
	ThrowFatalError("Could not malloc %zu bytes", SaturatedBytes(nodes, nodesize));
}
