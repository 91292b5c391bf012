// The arenas: FMemoryArena's block sizing, first-fit over older blocks and reuse after
// ReleaseAll; FStringArena's one-copy-per-text interning; FFrameArena's 1 MiB blocks recycled
// across frames. Internals are read through small subclasses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <new>
#include <set>
#include <string>
#include <vector>

#include "fatalerror_check.h"
#include "framework/utility/fstring.h"
#include "framework/utility/memarena.h"
#include "framework/utility/memory.h"

namespace
{
	struct ProbeArena : FMemoryArena
	{
		using FMemoryArena::AllocInBlocks;
		using FMemoryArena::FMemoryArena;

		std::vector<size_t> BlockSizes(Block *list) const
		{
			std::vector<size_t> sizes;
			for (; list != nullptr; list = list->NextBlock)
			{
				sizes.push_back(size_t(list->Limit - list->Start()));
			}
			return sizes;
		}
		std::vector<size_t> Used() const { return BlockSizes(TopBlock); }
		std::vector<size_t> Free() const { return BlockSizes(FreeBlocks); }
		// Which used block (0 = newest) holds p, or -1.
		int BlockOf(const void *p) const
		{
			int i = 0;
			for (Block *b = TopBlock; b != nullptr; b = b->NextBlock, i++)
			{
				if (p >= b->Start() && p < b->Limit) return i;
			}
			return -1;
		}
	};

	struct ProbeFrameArena : FFrameArena
	{
		size_t UsedCount() const { return UsedBlocks.size(); }
		size_t FreeCount() const { return FreeBlocks.size(); }
	};
} // namespace

TEST(FMemoryArena, BlockSizesFollowTheRequest)
{
	ProbeArena arena(1000);
	char *a = static_cast<char *>(arena.AllocInBlocks(900));
	EXPECT_EQ(arena.Used(), (std::vector<size_t>{1000}));
	char *b = static_cast<char *>(arena.AllocInBlocks(2000)); // 500 + 2000 + 32
	EXPECT_EQ(arena.Used(), (std::vector<size_t>{2532, 1000}));
	EXPECT_EQ(arena.BlockOf(a), 1);
	EXPECT_EQ(arena.BlockOf(b), 0);
	// The data area starts 32 bytes into its block.
	EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
	memset(a, 1, 900);
	memset(b, 2, 2000);

	// The newest block has 500 bytes left, the older one 64 (900 advanced by 904): requests go to
	// the newest while it has room...
	EXPECT_EQ(arena.BlockOf(arena.AllocInBlocks(50)), 0);
	EXPECT_EQ(arena.BlockOf(arena.AllocInBlocks(444)), 0);
	// ...and then to the space left in the older block.
	EXPECT_EQ(arena.BlockOf(arena.AllocInBlocks(60)), 1);
	EXPECT_EQ(arena.Used().size(), 2u);
}

TEST(FMemoryArena, AllocRoundsToSixteenAndAlignsItsResults)
{
	ProbeArena arena(1000);
	char *first = static_cast<char *>(arena.Alloc(1));
	char *second = static_cast<char *>(arena.Alloc(17));
	char *third = static_cast<char *>(arena.Alloc(0));
	EXPECT_EQ(second - first, 16);
	EXPECT_EQ(third - second, 32);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);

	auto *zeroed = static_cast<unsigned char *>(arena.AllocZeroed(40));
	for (int i = 0; i < 48; i++)
	{
		ASSERT_EQ(zeroed[i], 0);
	}
	char *copy = arena.CopyString("hello arena");
	EXPECT_STREQ(copy, "hello arena");
	EXPECT_EQ(reinterpret_cast<uintptr_t>(copy) % 16, 0u);
}

TEST(FMemoryArena, ReleaseAllKeepsTheBlocksForReuse)
{
	ProbeArena arena(1000);
	void *first = arena.Alloc(100);
	arena.Alloc(900);
	arena.Alloc(5000);
	EXPECT_EQ(arena.Used(), (std::vector<size_t>{5540, 1000, 1000}));
	arena.ReleaseAll();
	EXPECT_TRUE(arena.Used().empty());
	EXPECT_EQ(arena.Free(), (std::vector<size_t>{1000, 1000, 5540})); // oldest first

	int64_t heap = HeapBytesInUse.load();
	EXPECT_EQ(arena.Alloc(100), first); // the first free block that is large enough
	arena.Alloc(3000);                  // only the big block is large enough
	EXPECT_EQ(arena.Free(), (std::vector<size_t>{1000}));
	EXPECT_EQ(HeapBytesInUse.load(), heap);

	// Released blocks already on the free list stay behind the newly released ones.
	arena.ReleaseAll();
	EXPECT_EQ(arena.Free(), (std::vector<size_t>{1000, 5540, 1000}));

	arena.FreeMemory();
	EXPECT_TRUE(arena.Used().empty());
	EXPECT_TRUE(arena.Free().empty());
	EXPECT_LT(HeapBytesInUse.load(), heap);
	EXPECT_NE(arena.Alloc(10), nullptr); // still usable
}

TEST(FMemoryArena, DescribeUsageAndWriteContents)
{
	ProbeArena arena(1000);
	EXPECT_EQ(arena.DescribeUsage(), "0 bytes allocated, 0 bytes in use\n");
	arena.CopyString("contents"); // 16 bytes after the 32-byte header
	arena.Alloc(960);             // too much for the rest of that block: a second one
	EXPECT_EQ(arena.DescribeUsage(), "2000 bytes allocated, 1040 bytes in use\n");
	// An outsized block is reckoned with its own size.
	arena.Alloc(4000);
	EXPECT_EQ(arena.DescribeUsage(), "6532 bytes allocated, 5072 bytes in use\n");

	FILE *f = tmpfile();
	ASSERT_NE(f, nullptr);
	arena.WriteContents(f);
	EXPECT_EQ(ftell(f), 5072);
	std::string bytes(5072, 0);
	rewind(f);
	ASSERT_EQ(fread(bytes.data(), 1, bytes.size(), f), bytes.size());
	fclose(f);
	// Newest block first; the oldest block's data starts with the copied text.
	EXPECT_EQ(bytes.substr(4032 + 992 + 32, 8), "contents");
}

TEST(FMemoryArena, DestructionReturnsEveryBlock)
{
	int64_t heap = HeapBytesInUse.load();
	{
		FMemoryArena arena(256);
		for (int i = 0; i < 500; i++)
		{
			arena.Alloc(size_t(i % 300));
		}
		arena.ReleaseAll();
		arena.Alloc(100);
	}
	EXPECT_EQ(HeapBytesInUse.load(), heap);
}

TEST(FMemoryArenaDeathTest, ImpossibleSizesAreFatal)
{
	const FString size = FString::MakeFormatted("%zu", SIZE_MAX);
	EXPECT_FATAL_ERROR(
	    {
		    FMemoryArena arena(1000);
		    volatile size_t huge = SIZE_MAX - 8;
		    arena.Alloc(huge);
	    },
	    ("Could not malloc " + size + " bytes").GetText());
}

TEST(FStringArena, EqualTextsGiveTheSamePointer)
{
	FStringArena arena;
	FString *a = arena.Intern("Imp");
	EXPECT_EQ(arena.Intern("Imp"), a);
	EXPECT_EQ(arena.Intern(FString("Imp")), a);
	EXPECT_EQ(arena.Intern("Imposter", 3), a);
	EXPECT_NE(arena.Intern("imp"), a);
	EXPECT_NE(arena.Intern("Imp "), a);
	EXPECT_STREQ(a->GetText(), "Imp");

	// Exactly the given bytes, zeros included.
	FString *z = arena.Intern("a\0b", 3);
	EXPECT_EQ(z->Length(), 3u);
	EXPECT_NE(z, arena.Intern("a"));
	EXPECT_EQ(arena.Intern("", 0), arena.Intern(""));
}

TEST(FStringArena, StoredStringsShareTheBlockTheyWereMadeFrom)
{
	FStringArena arena;
	FString original("shared text");
	FString *stored = arena.Intern(original);
	EXPECT_EQ(stored->GetText(), original.GetText());

	arena.ReleaseAll();
	// The buckets were emptied: the text is stored again, from the string given now.
	FString other("shared text");
	FString *again = arena.Intern(other);
	EXPECT_EQ(again->GetText(), other.GetText());
	EXPECT_NE(again->GetText(), original.GetText());
}

TEST(FStringArena, ManyStringsAcrossBlocks)
{
	int64_t heap = HeapBytesInUse.load();
	{
		FStringArena arena;
		std::vector<FString *> stored;
		for (int i = 0; i < 5000; i++)
		{
			stored.push_back(arena.Intern(FString::MakeFormatted("string number %d", i)));
		}
		EXPECT_EQ(std::set<FString *>(stored.begin(), stored.end()).size(), stored.size());
		for (int i = 0; i < 5000; i++)
		{
			FString text = FString::MakeFormatted("string number %d", i);
			ASSERT_EQ(arena.Intern(text.GetText()), stored[i]);
			ASSERT_EQ(*stored[i], text);
		}
		arena.ReleaseAll();
		for (int i = 0; i < 5000; i += 7)
		{
			arena.Intern(FString::MakeFormatted("again %d", i));
		}
	}
	EXPECT_EQ(HeapBytesInUse.load(), heap);
}

TEST(FFrameArena, SixteenByteStepsInMebibyteBlocks)
{
	ProbeFrameArena arena;
	char *a = static_cast<char *>(arena.AllocBytes(1));
	char *b = static_cast<char *>(arena.AllocBytes(16));
	char *c = static_cast<char *>(arena.AllocBytes(17));
	char *d = static_cast<char *>(arena.AllocBytes(0));
	EXPECT_EQ(b - a, 16);
	EXPECT_EQ(c - b, 16);
	EXPECT_EQ(d - c, 32);
	EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
	arena.Clear();

	std::vector<void *> first;
	for (int i = 0; i < 65537; i++)
	{
		first.push_back(arena.AllocBytes(16));
		if (i == 65535)
		{
			EXPECT_EQ(arena.UsedCount(), 1u);
		}
	}
	EXPECT_EQ(arena.UsedCount(), 2u);
	memset(first[65536], 0xAB, 16);

	arena.Clear();
	EXPECT_EQ(arena.UsedCount(), 0u);
	EXPECT_EQ(arena.FreeCount(), 2u);
	for (int i = 0; i < 65537; i++)
	{
		ASSERT_EQ(arena.AllocBytes(16), first[i]) << i; // the same blocks in the same order
	}
	EXPECT_EQ(arena.UsedCount(), 2u);
	EXPECT_EQ(arena.FreeCount(), 0u);
}

TEST(FFrameArena, WholeBlockRequestsAndOversizedOnes)
{
	ProbeFrameArena arena;
	arena.AllocBytes(16);
	void *whole = arena.AllocBytes(FFrameArena::BlockBytes);
	EXPECT_NE(whole, nullptr);
	memset(whole, 0, FFrameArena::BlockBytes);
	EXPECT_EQ(arena.UsedCount(), 2u);
	EXPECT_THROW(arena.AllocBytes(FFrameArena::BlockBytes + 1), std::bad_alloc);
	EXPECT_THROW(arena.AllocBytes(SIZE_MAX), std::bad_alloc);
	EXPECT_EQ(arena.UsedCount(), 2u);
}
