// The record heap (recordheap.h): one reserved range of address space, committed in steps with
// huge-page advice, carved into 64 KB spans of one size class each, or into runs of whole spans
// for the counted heap's big blocks; freed blocks go on their class's free list, most recent
// first, so a block freed and taken again is still in cache, and freed runs on the list of
// their span count.
#include "framework/utility/recordheap.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <sys/mman.h>
#include <type_traits>

#include "framework/utility/memory.h"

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
	// A run's first span, in the span table: the run's span count is in its header, the cache
	// line before the block, so the block keeps the alignment of a line.
	constexpr uint16_t RunClass = ClassCount + 1;
	constexpr size_t RunHeader = Granule;
	constexpr size_t LargestRunBlock = size_t(32) << 20;
	constexpr size_t LongestRun = (LargestRunBlock + RunHeader + SpanSize - 1) / SpanSize;

	struct FFreeBlock
	{
		FFreeBlock *next;
	};

	struct FRecordHeap
	{
		std::mutex lock;
		bool reserveTried = false;
		char *base = nullptr; // HugePage-aligned start of the reserved range
		// The same, for the look-ups that take no lock: set once, before any block is made.
		std::atomic<char *> sharedBase{nullptr};
		size_t committed = 0; // bytes from base that are readable and writable
		size_t spansUsed = 0;
		FFreeBlock *freeLists[ClassCount + 1] = {};
		FFreeBlock *freeRuns[LongestRun + 1] = {}; // by span count
		char *bump[ClassCount + 1] = {};           // the next unused block of the class's newest span
		char *bumpLimit[ClassCount + 1] = {};      // one past that span's last whole block
		uint16_t spanClass[SpanCount] = {};        // the size class of each span handed out
	};

	// Blocks may still be released by other static objects' destructors at exit, so the heap
	// itself must need no destruction.
	static_assert(std::is_trivially_destructible_v<std::mutex>);
	static_assert(std::is_trivially_destructible_v<std::atomic<char *>>);
	FRecordHeap Heap;

	void Reserve(FRecordHeap &heap)
	{
		heap.reserveTried = true;
		void *area = mmap(nullptr, ReservedSize + HugePage, PROT_NONE,
		                  MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
		if (area == MAP_FAILED) return;
		const uintptr_t start = (uintptr_t(area) + HugePage - 1) & ~uintptr_t(HugePage - 1);
		heap.base = reinterpret_cast<char *>(start);
		heap.sharedBase.store(heap.base, std::memory_order_release);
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

	void GiveRun(FRecordHeap &heap, char *run, size_t spans)
	{
		FFreeBlock *freed = reinterpret_cast<FFreeBlock *>(run);
		freed->next = heap.freeRuns[spans];
		heap.freeRuns[spans] = freed;
	}

	// A run of `spans` spans: a freed one of that length, else the rest of the shortest longer
	// one split off, else new spans.
	char *TakeRun(FRecordHeap &heap, size_t spans)
	{
		for (size_t length = spans; length <= LongestRun; length++)
		{
			FFreeBlock *found = heap.freeRuns[length];
			if (found == nullptr) continue;
			heap.freeRuns[length] = found->next;
			char *run = reinterpret_cast<char *>(found);
			if (length > spans)
			{
				char *rest = run + spans * SpanSize;
				heap.spanClass[size_t(rest - heap.base) >> SpanShift] = RunClass;
				GiveRun(heap, rest, length - spans);
			}
			return run;
		}
		while ((heap.spansUsed + spans) * SpanSize > heap.committed)
			if (!CommitMore(heap)) return nullptr;
		char *run = heap.base + heap.spansUsed * SpanSize;
		heap.spansUsed += spans;
		return run;
	}

	// A freed run's pages go back to the system but the first, which holds its header and its
	// free-list link: the start-up's passing big blocks (a compile's buffers, a growing array's
	// old copies) would otherwise stay resident for the whole run, since runs are never joined
	// again. A page given back reads as zeros when the run is taken again.
	void ReleaseRunPages(char *run, size_t spans)
	{
		constexpr size_t Page = 4096;
		static_assert(SpanSize % Page == 0 && sizeof(FFreeBlock) <= Page && RunHeader <= Page);
		madvise(run + Page, spans * SpanSize - Page, MADV_DONTNEED);
	}

	size_t RunSpans(const char *block)
	{
		return *reinterpret_cast<const size_t *>(block - RunHeader);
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
				sizeClass = Heap.spanClass[size_t(at - Heap.base) >> SpanShift];
			// A block past the size classes is the counted heap's, which may be a run.
			if (sizeClass == RunClass) sizeClass = 0;
			if (sizeClass != 0)
			{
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

void *M_RecordAllocLarge(size_t size)
{
	if (!HeapWanted || size < RecordLargeMin || size > LargestRunBlock) return nullptr;
	const size_t spans = (size + RunHeader + SpanSize - 1) / SpanSize;
	std::lock_guard<std::mutex> guard(Heap.lock);
	if (!Heap.reserveTried) Reserve(Heap);
	if (Heap.base == nullptr) return nullptr;
	char *run = TakeRun(Heap, spans);
	if (run == nullptr) return nullptr;
	Heap.spanClass[size_t(run - Heap.base) >> SpanShift] = RunClass;
	*reinterpret_cast<size_t *>(run) = spans;
	return run + RunHeader;
}

size_t M_RecordLargeSize(const void *block)
{
	const char *base = Heap.sharedBase.load(std::memory_order_acquire);
	const char *at = static_cast<const char *>(block);
	if (base == nullptr || at < base + RunHeader || at >= base + ReservedSize) return 0;
	// The block is live, so its run's entry is not being written.
	const char *run = at - RunHeader;
	if (size_t(run - base) % SpanSize != 0 || Heap.spanClass[size_t(run - base) >> SpanShift] != RunClass)
		return 0;
	return RunSpans(at) * SpanSize - RunHeader;
}

void M_RecordFreeLarge(void *block)
{
	char *run = static_cast<char *>(block) - RunHeader;
	const size_t spans = RunSpans(static_cast<char *>(block));
	ReleaseRunPages(run, spans);
	std::lock_guard<std::mutex> guard(Heap.lock);
	GiveRun(Heap, run, spans);
}
