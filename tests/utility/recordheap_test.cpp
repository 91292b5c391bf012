// The record heap: blocks of every size class are aligned, apart and counted, a freed block is
// the next one of its size, blocks past the classes come from the counted heap, and the heap
// grows past its first committed step; the counted heap's big blocks in runs of its spans,
// reused whole or split, moved by a reallocation with their bytes, cleared when asked, their
// pages given back when freed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "framework/utility/memory.h"
#include "framework/utility/recordheap.h"

namespace
{
	struct FCounters
	{
		int64_t inUse, allocated, freed;
		static FCounters Now()
		{
			return {HeapBytesInUse.load(), HeapBytesAllocated.load(), HeapBytesFreed.load()};
		}
	};
} // namespace

TEST(RecordHeap, BlocksOfEverySizeAreAlignedApartAndCounted)
{
	const size_t sizes[] = {0, 1, 16, 63, 64, 65, 200, 1544, 4096, 10240, 16384, 16416, 32767, 32768};
	const FCounters start = FCounters::Now();
	std::vector<std::pair<char *, size_t>> blocks;
	for (int round = 0; round < 3; round++)
		for (size_t size : sizes)
		{
			char *block = static_cast<char *>(M_RecordAlloc(size));
			ASSERT_NE(block, nullptr);
			EXPECT_EQ(uintptr_t(block) % 16, 0u) << size;
			memset(block, 0x5A, size);
			blocks.push_back({block, size});
		}
	const FCounters held = FCounters::Now();
	int64_t requested = 0;
	for (const auto &[block, size] : blocks)
		requested += int64_t(size);
	EXPECT_GE(held.inUse - start.inUse, requested);
	EXPECT_EQ(held.allocated - start.allocated, held.inUse - start.inUse);

	// No block reaches into another, and each still holds what was written into it.
	std::vector<std::pair<char *, size_t>> sorted = blocks;
	std::sort(sorted.begin(), sorted.end());
	for (size_t i = 0; i + 1 < sorted.size(); i++)
		EXPECT_LE(sorted[i].first + sorted[i].second, sorted[i + 1].first);
	for (const auto &[block, size] : blocks)
		EXPECT_EQ(std::count(block, block + size, char(0x5A)), ptrdiff_t(size));

	for (const auto &[block, size] : blocks)
		M_RecordFree(block);
	M_RecordFree(nullptr);
	const FCounters done = FCounters::Now();
	EXPECT_EQ(done.inUse, start.inUse);
	EXPECT_EQ(done.freed - start.freed, held.allocated - start.allocated);
}

#if defined(__SANITIZE_ADDRESS__)
#define UNDER_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define UNDER_ADDRESS_SANITIZER 1
#endif
#endif

#if !defined(UNDER_ADDRESS_SANITIZER)
// Under the address sanitizer every block is the C library's, which holds freed blocks back.
TEST(RecordHeap, AFreedBlockIsTheNextBlockOfItsSizeAndOfNoOther)
{
	void *a = M_RecordAlloc(1544);
	void *b = M_RecordAlloc(1544);
	M_RecordFree(a);
	void *other = M_RecordAlloc(100);
	EXPECT_NE(other, a);
	void *again = M_RecordAlloc(1540); // the same 64-byte class as 1,544
	EXPECT_EQ(again, a);
	M_RecordFree(again);
	M_RecordFree(b);
	M_RecordFree(other);
}

TEST(RecordHeap, BigCountedBlocksAreRunsOfSpansAndCounted)
{
	const FCounters start = FCounters::Now();
	auto *block = static_cast<unsigned char *>(M_CheckedMalloc(1 << 20));
	const size_t usable = M_RecordLargeSize(block);
	EXPECT_GE(usable, size_t(1) << 20);
	EXPECT_LT(usable, (size_t(1) << 20) + (size_t(64) << 10));
	EXPECT_EQ(uintptr_t(block) % 64, 0u);
	EXPECT_EQ(FCounters::Now().inUse - start.inUse, int64_t(usable));
	memset(block, 0xA5, usable);
	M_CheckedFree(block);
	EXPECT_EQ(FCounters::Now().inUse, start.inUse);

	// Below the runs and past them, blocks are the C library's.
	for (size_t size : {RecordLargeMin - 1, size_t(33) << 20})
	{
		void *other = M_CheckedMalloc(size);
		EXPECT_EQ(M_RecordLargeSize(other), 0u) << size;
		M_CheckedFree(other);
	}
	int local = 0;
	EXPECT_EQ(M_RecordLargeSize(&local), 0u);
}

TEST(RecordHeap, AFreedRunIsTakenWholeOrSplitForASmallerBlock)
{
	char *a = static_cast<char *>(M_CheckedMalloc(size_t(20) << 20));
	M_CheckedFree(a);
	char *again = static_cast<char *>(M_CheckedMalloc(size_t(20) << 20));
	EXPECT_EQ(again, a) << "the same span count";
	M_CheckedFree(again);
	// 9 MB takes the front of the freed run, 10 MB the rest of it.
	char *front = static_cast<char *>(M_CheckedMalloc(size_t(9) << 20));
	char *rest = static_cast<char *>(M_CheckedMalloc(size_t(10) << 20));
	EXPECT_EQ(front, a);
	EXPECT_EQ(rest, a + 145 * (size_t(64) << 10));
	M_CheckedFree(front);
	M_CheckedFree(rest);
}

TEST(RecordHeap, AReallocationMovesABlockBetweenTheHeapsWithItsBytes)
{
	const FCounters start = FCounters::Now();
	const auto fill = [](unsigned char *block, size_t size)
	{
		for (size_t i = 0; i < size; i++)
			block[i] = (unsigned char)(i * 7);
	};
	const auto intact = [](const unsigned char *block, size_t size)
	{
		for (size_t i = 0; i < size; i++)
			if (block[i] != (unsigned char)(i * 7)) return false;
		return true;
	};
	auto *block = static_cast<unsigned char *>(M_CheckedRealloc(nullptr, 1000));
	EXPECT_EQ(M_RecordLargeSize(block), 0u);
	fill(block, 1000);
	block = static_cast<unsigned char *>(M_CheckedRealloc(block, 300000));
	EXPECT_NE(M_RecordLargeSize(block), 0u) << "grown into a run";
	EXPECT_TRUE(intact(block, 1000));
	fill(block, 300000);
	block = static_cast<unsigned char *>(M_CheckedRealloc(block, 2 << 20));
	EXPECT_TRUE(intact(block, 300000));
	fill(block, 2 << 20);
	unsigned char *before = block;
	block = static_cast<unsigned char *>(M_CheckedRealloc(block, (2 << 20) - 5000));
	EXPECT_EQ(block, before) << "a run that still fits stays";
	block = static_cast<unsigned char *>(M_CheckedRealloc(block, 600000));
	EXPECT_NE(block, before) << "a run more than twice the size moves";
	EXPECT_TRUE(intact(block, 600000));
	block = static_cast<unsigned char *>(M_CheckedRealloc(block, 1000));
	EXPECT_EQ(M_RecordLargeSize(block), 0u) << "back in the C library's heap";
	EXPECT_TRUE(intact(block, 1000));
	M_CheckedFree(block);
	EXPECT_EQ(FCounters::Now().inUse, start.inUse);
}

TEST(RecordHeap, ACallocClearsARunThatHeldAnEarlierBlock)
{
	auto *first = static_cast<unsigned char *>(M_CheckedMalloc(3 << 20));
	memset(first, 0xFF, 3 << 20);
	M_CheckedFree(first);
	auto *cleared = static_cast<unsigned char *>(M_CheckedCalloc(1, 3 << 20));
	EXPECT_EQ(cleared, first);
	EXPECT_EQ(std::count(cleared, cleared + (3 << 20), 0), ptrdiff_t(3 << 20));
	M_CheckedFree(cleared);
}

// The pages of a freed run but its first go back to the system: a passing big block of the
// start-up does not stay resident for the rest of the run, and the run is whole when taken again.
TEST(RecordHeap, AFreedRunGivesItsPagesBackButTheFirst)
{
	const size_t page = size_t(sysconf(_SC_PAGESIZE));
	const size_t size = size_t(3) << 20;
	auto *block = static_cast<unsigned char *>(M_CheckedMalloc(size));
	ASSERT_NE(M_RecordLargeSize(block), 0u);
	memset(block, 0x5A, size);
	// The run starts at the span (64 KB) its header, just before the block, lies in.
	auto *run = reinterpret_cast<unsigned char *>(uintptr_t(block) & ~uintptr_t(0xFFFF));
	const size_t pages = size_t(block + size - run) / page;
	const auto resident = [&]
	{
		std::vector<unsigned char> in(pages);
		EXPECT_EQ(mincore(run, pages * page, in.data()), 0);
		return std::count_if(in.begin(), in.end(), [](unsigned char bit) { return (bit & 1) != 0; });
	};
	EXPECT_EQ(resident(), ptrdiff_t(pages));
	M_CheckedFree(block);
	EXPECT_EQ(resident(), 1);
	auto *again = static_cast<unsigned char *>(M_CheckedMalloc(size));
	EXPECT_EQ(again, block);
	memset(again, 0x33, size);
	EXPECT_EQ(std::count(again, again + size, 0x33), ptrdiff_t(size));
	M_CheckedFree(again);
}
#endif

TEST(RecordHeap, BlocksPastTheSizeClassesAreCountedHeapBlocks)
{
	const FCounters start = FCounters::Now();
	void *block = M_RecordAlloc(40000);
	const int64_t usable = int64_t(malloc_usable_size(block));
	EXPECT_GE(usable, 40000);
	EXPECT_EQ(FCounters::Now().inUse - start.inUse, usable);
	M_RecordFree(block);
	EXPECT_EQ(FCounters::Now().inUse, start.inUse);
}

TEST(RecordHeap, ManyBlocksGrowTheHeapPastItsFirstStep)
{
	// 48 MB of actor-sized blocks: more than one committed step of the heap.
	constexpr int Count = 30000;
	constexpr size_t Size = 1600;
	std::vector<unsigned char *> blocks;
	blocks.reserve(Count);
	for (int i = 0; i < Count; i++)
	{
		auto *block = static_cast<unsigned char *>(M_RecordAlloc(Size));
		block[0] = (unsigned char)i;
		block[Size - 1] = (unsigned char)(i >> 8);
		blocks.push_back(block);
	}
	int intact = 0;
	for (int i = 0; i < Count; i++)
		intact += blocks[i][0] == (unsigned char)i && blocks[i][Size - 1] == (unsigned char)(i >> 8);
	EXPECT_EQ(intact, Count);
	for (unsigned char *block : blocks)
		M_RecordFree(block);
}
