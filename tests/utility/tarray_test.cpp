// TDynArray and TDeletingArray: the growth rule, the editing operations with their clamping,
// copies and moves, element lifetimes across raw-byte relocation, and the fatal report of a size
// that cannot be represented.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "fatalerror_check.h"
#include "framework/utility/fstring.h"
#include "framework/utility/memory.h"
#include "framework/utility/dynarray.h"

namespace
{
	// Counts live instances, so leaks and double destruction show up as a non-zero balance.
	struct Tracked
	{
		// Shared by all tests in this program, so each test that uses Tracked has to bring it back
		// to 0 for the next one.
		static inline int Live = 0;
		// Values in order of destruction. Temporaries are recorded too, so a test clears the list
		// just before the step it checks.
		static inline std::vector<int> Destroyed;
		int Value;

		Tracked() : Value(-1) { Live++; }
		Tracked(int v) : Value(v) { Live++; }
		Tracked(const Tracked &o) : Value(o.Value) { Live++; }
		// Assignment neither creates nor ends an object, so Live must stay as it is.
		Tracked &operator=(const Tracked &) = default;
		~Tracked()
		{
			Live--;
			Destroyed.push_back(Value);
		}
		bool operator==(const Tracked &o) const { return Value == o.Value; }
	};

	template <class T> std::vector<int> Values(const TDynArray<T> &a)
	{
		std::vector<int> out;
		for (const T &x : a)
		{
			// Tracked has no conversion to int; the compile-time branch keeps int(x) from being
			// compiled for it.
			if constexpr (std::is_same_v<T, Tracked>)
				out.push_back(x.Value);
			else
				out.push_back(int(x));
		}
		return out;
	}

	// Filled by pushing, so the capacity follows the growth rule: Iota(20) ends with room for 24.
	TDynArray<int> Iota(int n)
	{
		TDynArray<int> a;
		for (int i = 0; i < n; i++)
		{
			a.Push(i);
		}
		return a;
	}
} // namespace

TEST(TDynArray, EmptyArrayHoldsNoStorage)
{
	TDynArray<int> a;
	EXPECT_EQ(a.Array, nullptr);
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, 0u);
	EXPECT_FALSE(a.Pop());
}

TEST(TDynArray, GrowthRule)
{
	struct Case
	{
		unsigned Most;  // capacity before (made by an exact first growth)
		unsigned Count; // elements before
		unsigned Add;   // elements asked for
		unsigned Expect;
	};
	const Case cases[] = {
	    {0, 0, 1, 16},                          // at least 16
	    {16, 16, 1, 24},                        // then one and a half times
	    {100, 100, 1, 150}, {101, 101, 1, 151}, // the half is rounded down
	    {10, 10, 1, 16},                        // below 16 jumps to 16
	    {16, 16, 40, 56},                       // the need wins when it is larger
	    {24, 10, 14, 24},                       // room already there: unchanged
	    {0, 0, 1000, 1000},
	};
	for (const Case &c : cases)
	{
		TDynArray<int> a;
		// An empty array grows to exactly the amount asked for once that is 16 or more. A smaller
		// request would be raised to 16, so capacity 10 is made by filling, shrinking and then
		// clearing, which keeps the storage.
		if (c.Most >= 16)
		{
			a.Grow(c.Most);
		}
		else if (c.Most > 0)
		{
			a.Resize(c.Most);
			a.ShrinkToFit();
			a.Clear();
		}
		ASSERT_EQ(a.Most, c.Most);
		// Count never exceeds Most in the table, so this does not grow the array and the call
		// below is the one measured.
		a.Resize(c.Count);
		a.Grow(c.Add);
		EXPECT_EQ(a.Most, c.Expect) << "from " << c.Most << " adding " << c.Add;
		EXPECT_EQ(a.Count, c.Count);
	}
}

TEST(TDynArray, PushingSeventeenAllocatesSixteenThenTwentyFour)
{
	TDynArray<int> a;
	std::vector<unsigned> capacities;
	for (int i = 0; i < 17; i++)
	{
		EXPECT_EQ(a.Push(i * 3), unsigned(i));
		// Records a capacity when it changes: 16 at the first push and 24 at the seventeenth.
		if (capacities.empty() || capacities.back() != a.Most)
		{
			capacities.push_back(a.Most);
		}
	}
	EXPECT_EQ(capacities, (std::vector<unsigned>{16, 24}));
	EXPECT_EQ(a.Count, 17u);
	EXPECT_EQ(a[16], 48);
}

TEST(TDynArray, PushOfItsOwnElementSurvivesTheGrowth)
{
	TDynArray<FString> a;
	for (int i = 0; i < 16; i++)
	{
		a.Push(FString::MakeFormatted("text %d", i));
	}
	ASSERT_EQ(a.Count, a.Most);
	// The argument refers into the storage that this very push replaces, as the array is full. The
	// value has to be secured before the old block goes away.
	a.Push(a[3]);
	EXPECT_STREQ(a[16].GetText(), "text 3");
	// Here the argument lies among the elements being shifted; it moves from index 16 to 17 during
	// the call.
	a.Insert(0, a[16]);
	EXPECT_STREQ(a[0].GetText(), "text 3");
	EXPECT_STREQ(a[17].GetText(), "text 3");
	// Index 40 is beyond the capacity of 24, so the array grows and the gap is filled as well.
	// After the insertion at the front, a[5] holds "text 4".
	a.Insert(40, a[5]);
	EXPECT_STREQ(a[40].GetText(), "text 4");
}

TEST(TDynArray, InsertInsideAndPastTheEnd)
{
	TDynArray<int> a = Iota(4);
	a.Insert(1, 99);
	EXPECT_EQ(Values(a), (std::vector<int>{0, 99, 1, 2, 3}));
	a.Insert(5, 7); // at Count: appends
	EXPECT_EQ(Values(a), (std::vector<int>{0, 99, 1, 2, 3, 7}));

	TDynArray<int> b = Iota(2);
	// The skipped indices 2 to 4 become zeros, or empty strings below, so no unset element is left
	// in the gap.
	b.Insert(5, 42);
	EXPECT_EQ(Values(b), (std::vector<int>{0, 1, 0, 0, 0, 42}));

	TDynArray<FString> s;
	s.Push("a");
	s.Push("b");
	s.Insert(5, "f");
	ASSERT_EQ(s.Count, 6u);
	for (unsigned i = 2; i < 5; i++)
	{
		EXPECT_TRUE(s[i].IsEmpty());
	}
	EXPECT_STREQ(s[5].GetText(), "f");
}

TEST(TDynArray, DeleteClampsAndIgnoresIndicesPastTheEnd)
{
	struct Case
	{
		unsigned Index, Count;
		std::vector<int> Expect;
	};
	// A count reaching past the end is cut to what is there: index 1 with 100 removes three
	// elements. Index 4 equals the size and removes nothing.
	const Case cases[] = {
	    {1, 100, {0}},        {0, 1, {1, 2, 3}},      {1, 2, {0, 3}},       {3, 1, {0, 1, 2}},
	    {4, 1, {0, 1, 2, 3}}, {100, 5, {0, 1, 2, 3}}, {2, 0, {0, 1, 2, 3}},
	};
	for (const Case &c : cases)
	{
		TDynArray<int> a = Iota(4);
		a.Delete(c.Index, c.Count);
		EXPECT_EQ(Values(a), c.Expect) << c.Index << "," << c.Count;
	}
}

TEST(TDynArray, DeleteDestroysTheRemovedElementsOnly)
{
	{
		TDynArray<Tracked> a;
		for (int i = 0; i < 6; i++)
		{
			a.Push(Tracked(i));
		}
		// Each push destroyed a temporary, and those entries have to go before the deletion is
		// checked.
		Tracked::Destroyed.clear();
		a.Delete(1, 3);
		// Elements 4 and 5 move down without being destroyed and rebuilt, or their values would
		// appear here too.
		EXPECT_EQ(Tracked::Destroyed, (std::vector<int>{1, 2, 3}));
		EXPECT_EQ(Values(a), (std::vector<int>{0, 4, 5}));
		EXPECT_EQ(Tracked::Live, 3);
		Tracked::Destroyed.clear();
	}
	// The destructor goes in index order.
	EXPECT_EQ(Tracked::Destroyed, (std::vector<int>{0, 4, 5}));
	EXPECT_EQ(Tracked::Live, 0);
}

TEST(TDynArray, PopReserveResizeClear)
{
	TDynArray<int> a = Iota(3);
	int last = 0;
	EXPECT_TRUE(a.Pop(last));
	EXPECT_EQ(last, 2);
	EXPECT_TRUE(a.Pop());
	EXPECT_EQ(a.Count, 1u);

	// Returns the index of the first added element, which is the old count.
	EXPECT_EQ(a.Reserve(5), 1u);
	EXPECT_EQ(a.Count, 6u);

	a.Resize(2);
	EXPECT_EQ(a.Count, 2u);
	unsigned most = a.Most;
	a.Resize(40);
	EXPECT_GE(a.Most, 40u);
	for (unsigned i = 2; i < 40; i++)
	{
		ASSERT_EQ(a[i], 0) << i;
	}
	most = a.Most;
	a.Resize(1);
	EXPECT_EQ(a.Most, most); // never shrinks
	a.Clear();
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, most);
	EXPECT_NE(a.Array, nullptr);

	TDynArray<Tracked> t;
	t.Reserve(3);
	t.Resize(5);
	// Reserve has constructed its three elements and Resize adds two; constructing the first three
	// again would leave the balance too high.
	EXPECT_EQ(Tracked::Live, 5);
	t.Resize(2);
	EXPECT_EQ(Tracked::Live, 2);
	t.Clear();
	EXPECT_EQ(Tracked::Live, 0);
}

TEST(TDynArray, ShrinkToFit)
{
	TDynArray<int> a = Iota(20);
	ASSERT_EQ(a.Most, 24u);
	a.ShrinkToFit();
	EXPECT_EQ(a.Most, 20u);
	EXPECT_EQ(Values(a), Values(Iota(20)));
	a.Clear();
	// With no elements left the block is freed altogether, and the next push starts again at 16.
	a.ShrinkToFit();
	EXPECT_EQ(a.Array, nullptr);
	EXPECT_EQ(a.Most, 0u);
	a.Push(5);
	EXPECT_EQ(a.Most, 16u);
}

TEST(TDynArray, FindReturnsTheFirstMatchOrCount)
{
	TDynArray<int> a{5, 7, 5, 9};
	EXPECT_EQ(a.Find(5), 0u);
	EXPECT_EQ(a.Find(9), 3u);
	// A miss returns the element count, 4 here, so callers must compare the result with Count
	// before using it as an index.
	EXPECT_EQ(a.Find(4), 4u);
	TDynArray<FString> s{"one", "two"};
	EXPECT_EQ(s.Find("two"), 1u);
	EXPECT_EQ(s.Find("TWO"), 2u);
}

TEST(TDynArray, AppendGrowsOnceAndMayAppendItself)
{
	TDynArray<int> a = Iota(10);
	TDynArray<int> b = Iota(30);
	a.Append(b);
	EXPECT_EQ(a.Count, 40u);
	EXPECT_EQ(a.Most, 40u); // the need exceeded 16 and 10 * 1.5
	EXPECT_EQ(a[10], 0);
	EXPECT_EQ(a[39], 29);

	TDynArray<FString> s{"x", "y", "z"};
	// Removes the spare room, so that appending the array to itself must replace the storage it is
	// reading from.
	s.ShrinkToFit();
	s.Append(s);
	ASSERT_EQ(s.Count, 6u);
	EXPECT_STREQ(s[3].GetText(), "x");
	EXPECT_STREQ(s[5].GetText(), "z");
}

TEST(TDynArray, CopiesAreExactAndMovesEmptyTheSource)
{
	TDynArray<FString> a;
	for (int i = 0; i < 17; i++)
	{
		a.Push(FString::MakeFormatted("%d", i));
	}
	TDynArray<FString> copy(a);
	EXPECT_EQ(copy.Count, 17u);
	// A copy takes just the room it needs, 17, and not the 24 of its source.
	EXPECT_EQ(copy.Most, 17u);
	EXPECT_STREQ(copy[16].GetText(), "16");

	TDynArray<FString> assigned{"old"};
	assigned = a;
	EXPECT_EQ(assigned.Most, 17u);
	// Freeing the old elements before copying would destroy the source, since both sides are the
	// same array.
	assigned = assigned;
	EXPECT_EQ(assigned.Count, 17u);
	EXPECT_STREQ(assigned[0].GetText(), "0");

	TDynArray<FString> empty;
	assigned = empty;
	EXPECT_EQ(assigned.Array, nullptr);
	EXPECT_EQ(assigned.Most, 0u);

	// Remembered to show that a move hands over the block itself instead of copying the strings.
	FString *storage = a.Array;
	TDynArray<FString> moved(std::move(a));
	EXPECT_EQ(moved.Array, storage);
	EXPECT_EQ(a.Array, nullptr);
	EXPECT_EQ(a.Count, 0u);
	EXPECT_EQ(a.Most, 0u);

	copy = std::move(moved);
	EXPECT_EQ(copy.Array, storage);
	EXPECT_EQ(copy.Count, 17u);
	EXPECT_EQ(moved.Array, nullptr);
}

TEST(TDynArray, NestedArraysRelocateAsRawBytes)
{
	// Compared again after the inner scope has destroyed the arrays; a string lost or freed twice
	// during relocation would upset the balance.
	int64_t before = HeapBytesInUse.load();
	{
		TDynArray<TDynArray<FString>> outer;
		for (int i = 0; i < 100; i++)
		{
			TDynArray<FString> inner;
			for (int j = 0; j <= i % 7; j++)
			{
				inner.Push(FString::MakeFormatted("%d.%d", i, j));
			}
			outer.Push(std::move(inner));
		}
		outer.Delete(10, 50);
		// After indices 10 to 59 are gone, index 20 holds the former element 70. The argument is
		// an element of the array that is being shifted. Array i holds i % 7 + 1 strings, so the
		// last one ends with "99.1".
		outer.Insert(3, outer[20]);
		ASSERT_EQ(outer.Count, 51u);
		EXPECT_STREQ(outer[3][0].GetText(), "70.0");
		EXPECT_STREQ(outer[50].Last().GetText(), "99.1");
	}
	EXPECT_EQ(HeapBytesInUse.load(), before);
}

TEST(TDeletingArray, DeletesItsObjects)
{
	// Declared outside the scope because the object has to outlive both arrays.
	Tracked *kept;
	{
		TDeletingArray<Tracked *> a;
		for (int i = 0; i < 20; i++)
		{
			a.Push(new Tracked(i));
		}
		TDeletingArray<Tracked *> b(std::move(a));
		EXPECT_EQ(a.Count, 0u);
		kept = b[0];
		b.Delete(0); // removes the pointer only: the object is the caller's again
		EXPECT_EQ(Tracked::Live, 20);
		// Deletes the remaining 19 objects and leaves the array usable; the object pushed next is
		// deleted by the destructor.
		b.DeleteAndClear();
		EXPECT_EQ(Tracked::Live, 1);
		b.Push(new Tracked(5));
		EXPECT_EQ(Tracked::Live, 2);
	}
	EXPECT_EQ(Tracked::Live, 1);
	delete kept;
	EXPECT_EQ(Tracked::Live, 0);
}

TEST(TDynArrayDeathTest, UnrepresentableSizeIsFatal)
{
	// One element plus UINT32_MAX is 2^32, times 4 bytes gives 17179869184. In 32 bits the count
	// would wrap to 0 and the request would look harmless.
	EXPECT_FATAL_ERROR(
	    {
		    TDynArray<int> a{1};
		    a.Grow(UINT32_MAX);
	    },
	    "Could not realloc 17179869184 bytes");
}

TEST(TDynArrayDeathTest, InsertAtTheLastIndexIsFatal)
{
	// Storing at index UINT32_MAX takes 2^32 elements of one byte, one more than a 32-bit count
	// can hold.
	EXPECT_FATAL_ERROR(
	    {
		    TDynArray<char> a;
		    a.Insert(UINT32_MAX, 'x');
	    },
	    "Could not realloc 4294967296 bytes");
}
