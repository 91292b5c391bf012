// The record heap: blocks of every size class are aligned, apart and counted, a freed block is
// the next one of its size, blocks past the classes come from the counted heap, and the heap
// grows past its first committed step.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <malloc.h>
#include <utility>
#include <vector>

#include "memory.h"
#include "recordheap.h"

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
