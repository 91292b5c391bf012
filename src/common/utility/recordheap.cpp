// The record heap (recordheap.h): one reserved range of address space, committed in steps with
// huge-page advice, carved into 64 KB spans of one size class each; freed blocks go on their
// class's free list, most recent first, so a block freed and taken again is still in cache.
#include "recordheap.h"

#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <type_traits>

#include "memory.h"

namespace
{
	// The address sanitizer finds overruns and reuse after free only in blocks of its own
	// allocator, and its leak check looks for pointers only in those blocks: the C library's
	// blocks that objects here own would look lost. g++ says it builds with the sanitizer by a
	// macro, clang by a feature.
#if defined(__SANITIZE_ADDRESS__)
#define TARVEX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TARVEX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(TARVEX_ADDRESS_SANITIZER)
	constexpr bool HeapWanted = false;
#else
	constexpr bool HeapWanted = true;
#endif

	constexpr size_t Granule = 64; // a cache line: no two blocks share one
	constexpr size_t LargestBlock = 32768;
	constexpr size_t ClassCount = LargestBlock / Granule;
	constexpr unsigned SpanShift = 16;
	constexpr size_t SpanSize = size_t(1) << SpanShift;
	constexpr size_t HugePage = size_t(2) << 20;
	// Address space only: nothing of it is memory until committed.
	constexpr size_t ReservedSize = size_t(64) << 30;
	constexpr size_t CommitStep = size_t(32) << 20;
	constexpr size_t SpanCount = ReservedSize / SpanSize;

	struct FFreeBlock
	{
		FFreeBlock *next;
	};

	struct FRecordHeap
	{
		std::mutex lock;
		bool reserveTried = false;
		char *base = nullptr; // HugePage-aligned start of the reserved range
		size_t committed = 0; // bytes from base that are readable and writable
		size_t spansUsed = 0;
		FFreeBlock *freeLists[ClassCount + 1] = {};
		char *bump[ClassCount + 1] = {};      // the next unused block of the class's newest span
		char *bumpLimit[ClassCount + 1] = {}; // one past that span's last whole block
		uint16_t spanClass[SpanCount] = {};   // the size class of each span handed out
	};

	// Blocks may still be released by other static objects' destructors at exit, so the heap
	// itself must need no destruction.
	static_assert(std::is_trivially_destructible_v<std::mutex>);
	FRecordHeap Heap;

	void Reserve(FRecordHeap &heap)
	{
		heap.reserveTried = true;
		void *area = mmap(nullptr, ReservedSize + HugePage, PROT_NONE,
		                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if (area == MAP_FAILED) return;
		const uintptr_t start = (uintptr_t(area) + HugePage - 1) & ~uintptr_t(HugePage - 1);
		heap.base = reinterpret_cast<char *>(start);
	}

	bool CommitMore(FRecordHeap &heap)
	{
		if (heap.committed + CommitStep > ReservedSize) return false;
		char *at = heap.base + heap.committed;
		// A system that accounts memory strictly may refuse: the blocks then come from the
		// counted heap.
		if (mprotect(at, CommitStep, PROT_READ | PROT_WRITE) != 0) return false;
		// Only advice: a kernel without huge pages refuses it and nothing else changes.
		madvise(at, CommitStep, MADV_HUGEPAGE);
		heap.committed += CommitStep;
		return true;
	}

	void *Take(FRecordHeap &heap, size_t sizeClass)
	{
		if (FFreeBlock *block = heap.freeLists[sizeClass])
		{
			heap.freeLists[sizeClass] = block->next;
			return block;
		}
		const size_t blockSize = sizeClass * Granule;
		if (heap.bump[sizeClass] == nullptr || heap.bump[sizeClass] + blockSize > heap.bumpLimit[sizeClass])
		{
			if ((heap.spansUsed + 1) * SpanSize > heap.committed && !CommitMore(heap)) return nullptr;
			char *span = heap.base + heap.spansUsed * SpanSize;
			heap.spanClass[heap.spansUsed] = uint16_t(sizeClass);
			heap.spansUsed++;
			heap.bump[sizeClass] = span;
			heap.bumpLimit[sizeClass] = span + SpanSize / blockSize * blockSize;
		}
		void *block = heap.bump[sizeClass];
		heap.bump[sizeClass] += blockSize;
		return block;
	}
} // namespace

void *M_RecordAlloc(size_t size)
{
	if (HeapWanted && size <= LargestBlock)
	{
		const size_t sizeClass = size == 0 ? 1 : (size + Granule - 1) / Granule;
		void *block;
		{
			std::lock_guard<std::mutex> guard(Heap.lock);
			if (!Heap.reserveTried) Reserve(Heap);
			block = Heap.base != nullptr ? Take(Heap, sizeClass) : nullptr;
		}
		if (block != nullptr)
		{
			const int64_t bytes = int64_t(sizeClass * Granule);
			HeapBytesInUse.fetch_add(bytes, std::memory_order_relaxed);
			HeapBytesAllocated.fetch_add(bytes, std::memory_order_relaxed);
			return block;
		}
	}
	return M_CheckedMalloc(size);
}

void M_RecordFree(void *block)
{
	if (block == nullptr) return;
	if (HeapWanted)
	{
		char *at = static_cast<char *>(block);
		size_t sizeClass = 0;
		{
			std::lock_guard<std::mutex> guard(Heap.lock);
			if (Heap.base != nullptr && at >= Heap.base && at < Heap.base + ReservedSize)
			{
				sizeClass = Heap.spanClass[size_t(at - Heap.base) >> SpanShift];
				FFreeBlock *freed = static_cast<FFreeBlock *>(block);
				freed->next = Heap.freeLists[sizeClass];
				Heap.freeLists[sizeClass] = freed;
			}
		}
		if (sizeClass != 0)
		{
			const int64_t bytes = int64_t(sizeClass * Granule);
			HeapBytesInUse.fetch_sub(bytes, std::memory_order_relaxed);
			HeapBytesFreed.fetch_add(bytes, std::memory_order_relaxed);
			return;
		}
	}
	M_CheckedFree(block);
}
