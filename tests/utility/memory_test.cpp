// Counted allocation: the three byte counters move by the usable sizes the C library reports,
// and every allocation failure is a fatal error with its exact message.
#include <gtest/gtest.h>

#include <cstdint>
#include <malloc.h>

#include "fatalerror_check.h"
#include "framework/utility/fstring.h"
#include "framework/utility/memory.h"

#if defined(__SANITIZE_ADDRESS__)
// The sanitizer aborts on impossible allocation sizes unless told to answer null as the C library
// does; the fatal-error paths below depend on seeing that null.
extern "C" const char *__asan_default_options()
{
	return "allocator_may_return_null=1";
}
#endif

namespace
{
	struct Counters
	{
		int64_t InUse, Allocated, Freed;

		static Counters Now()
		{
			return {HeapBytesInUse.load(), HeapBytesAllocated.load(), HeapBytesFreed.load()};
		}
		Counters operator-(const Counters &o) const
		{
			return {InUse - o.InUse, Allocated - o.Allocated, Freed - o.Freed};
		}
	};

	int64_t Usable(void *p)
	{
		return int64_t(malloc_usable_size(p));
	}

	// Keeps the compiler from seeing (and warning about) the impossible constant sizes.
	size_t Opaque(size_t n)
	{
		volatile size_t v = n;
		return v;
	}
} // namespace

TEST(CheckedMemory, MallocAndFreeCountTheUsableSize)
{
	Counters start = Counters::Now();
	void *p = M_CheckedMalloc(100);
	int64_t size = Usable(p);
	EXPECT_GE(size, 100);
	Counters d = Counters::Now() - start;
	EXPECT_EQ(d.InUse, size);
	EXPECT_EQ(d.Allocated, size);
	EXPECT_EQ(d.Freed, 0);

	M_CheckedFree(p);
	d = Counters::Now() - start;
	EXPECT_EQ(d.InUse, 0);
	EXPECT_EQ(d.Allocated, size);
	EXPECT_EQ(d.Freed, size);
}

TEST(CheckedMemory, FreeOfNullChangesNoCounter)
{
	Counters start = Counters::Now();
	M_CheckedFree(nullptr);
	Counters d = Counters::Now() - start;
	EXPECT_EQ(d.InUse, 0);
	EXPECT_EQ(d.Allocated, 0);
	EXPECT_EQ(d.Freed, 0);
}

TEST(CheckedMemory, CallocClearsAndCounts)
{
	Counters start = Counters::Now();
	auto *p = static_cast<unsigned char *>(M_CheckedCalloc(24, 10));
	int64_t size = Usable(p);
	EXPECT_GE(size, 240);
	for (int i = 0; i < 240; i++)
	{
		ASSERT_EQ(p[i], 0) << i;
	}
	EXPECT_EQ((Counters::Now() - start).Allocated, size);
	M_CheckedFree(p);
	EXPECT_EQ((Counters::Now() - start).InUse, 0);
}

TEST(CheckedMemory, ReallocOfNullCountsAsAllocation)
{
	Counters start = Counters::Now();
	void *p = M_CheckedRealloc(nullptr, 64);
	int64_t size = Usable(p);
	Counters d = Counters::Now() - start;
	EXPECT_EQ(d.InUse, size);
	EXPECT_EQ(d.Allocated, size);
	EXPECT_EQ(d.Freed, 0);
	M_CheckedFree(p);
}

TEST(CheckedMemory, ReallocCountsGrowthAsAllocatedAndShrinkingAsFreed)
{
	auto *p = static_cast<char *>(M_CheckedMalloc(32));
	memcpy(p, "keep this text", 15);

	Counters start = Counters::Now();
	int64_t a = Usable(p);
	p = static_cast<char *>(M_CheckedRealloc(p, 8192));
	int64_t n = Usable(p);
	Counters d = Counters::Now() - start;
	EXPECT_STREQ(p, "keep this text");
	EXPECT_EQ(d.Allocated, n - a);
	EXPECT_EQ(d.Freed, 0);
	EXPECT_EQ(d.InUse, n - a);

	start = Counters::Now();
	a = n;
	p = static_cast<char *>(M_CheckedRealloc(p, 16));
	n = Usable(p);
	d = Counters::Now() - start;
	EXPECT_STREQ(p, "keep this text");
	EXPECT_LT(n, a);
	EXPECT_EQ(d.Allocated, 0);
	EXPECT_EQ(d.Freed, a - n);
	EXPECT_EQ(d.InUse, n - a);
	M_CheckedFree(p);
}

// The C library would free the block and answer null, which is indistinguishable from running
// out of memory; the block stays alive and counted instead.
TEST(CheckedMemory, ReallocToZeroKeepsALiveBlock)
{
	Counters start = Counters::Now();
	void *p = M_CheckedMalloc(100);
	p = M_CheckedRealloc(p, 0);
	ASSERT_NE(p, nullptr);
	EXPECT_EQ((Counters::Now() - start).InUse, Usable(p));
	M_CheckedFree(p);
	EXPECT_EQ((Counters::Now() - start).InUse, 0);
}

TEST(CheckedMemoryDeathTest, FailuresAreFatalWithTheirMessages)
{
	const size_t huge = Opaque(SIZE_MAX / 2);
	const FString mallocfail = FString::MakeFormatted("Could not malloc %zu bytes", huge);
	const FString reallocfail = FString::MakeFormatted("Could not realloc %zu bytes", huge);
	EXPECT_FATAL_ERROR(M_CheckedFree(M_CheckedMalloc(huge)), mallocfail.GetText());
	EXPECT_FATAL_ERROR(M_CheckedFree(M_CheckedCalloc(huge, 1)), mallocfail.GetText());
	EXPECT_FATAL_ERROR(M_CheckedFree(M_CheckedRealloc(M_CheckedMalloc(16), huge)), reallocfail.GetText());
	EXPECT_FATAL_ERROR(M_CheckedFree(M_CheckedRealloc(nullptr, huge)), reallocfail.GetText());
}

TEST(CheckedMemoryDeathTest, CallocWithAnOverflowingProductIsFatal)
{
	const FString size = FString::MakeFormatted("%zu", SIZE_MAX);
	EXPECT_FATAL_ERROR(M_CheckedFree(M_CheckedCalloc(Opaque(SIZE_MAX / 4), 8)),
	                   ("Could not malloc " + size + " bytes").GetText());
}
