// The tag directory: runs per sector and line, the hash chains and their order, the tag-0 and
// back-sector iterators, the compatibility search, clearing, and the dump command.
#include <gtest/gtest.h>

#include <vector>

#include "simulation/records/levellocals.h"
#include "objtest_env.h"

namespace
{
	// A level with `count` sectors whose indices are set, so per-sector queries by object work.
	struct TagLevel
	{
		explicit TagLevel(unsigned count)
		{
			level.sectors.Resize(count);
			for (unsigned i = 0; i < count; i++)
				level.sectors[i].sectornum = int(i);
		}
		FLevelLocals level;
		FTagDirectory &tags() { return level.tags; }
	};

	// Zero is a valid index, so the walk runs until Next returns a negative number. The iterator
	// is taken by value, and a caller can pass a freshly built one directly.
	template <class It> std::vector<int> Collect(It it)
	{
		std::vector<int> out;
		for (int i = it.Next(); i >= 0; i = it.Next())
			out.push_back(i);
		return out;
	}
} // namespace

TEST(TagDirectory, RepeatedTagsAreStoredOnceAndPositionsPastTheRunAreZero)
{
	TagLevel t(3);
	t.tags().AddSectorTag(1, 5);
	t.tags().AddSectorTag(1, 7);
	// The second 5 is dropped, so sector 1's run stays {5, 7}: the count is 2 and position 2
	// already lies past its end.
	t.tags().AddSectorTag(1, 5);
	t.tags().AddSectorTag(2, 0);
	EXPECT_EQ(t.tags().CountSectorTags(&t.level.sectors[1]), 2);
	EXPECT_EQ(t.tags().GetSectorTag(1, 0), 5);
	EXPECT_EQ(t.tags().GetSectorTag(1, 1), 7);
	EXPECT_EQ(t.tags().GetSectorTag(1, 2), 0);
	EXPECT_EQ(t.tags().GetFirstSectorTag(&t.level.sectors[1]), 5);
	EXPECT_TRUE(t.tags().SectorHasTag(1, 7));
	EXPECT_FALSE(t.tags().SectorHasTag(1, 6));
	// Tag 0 stores nothing: the sector stays untagged.
	EXPECT_FALSE(t.tags().SectorHasTags(2));
	EXPECT_EQ(t.tags().GetFirstSectorTag(2), 0);
}

TEST(TagDirectory, OutOfRangeIndicesGiveEmptyAnswers)
{
	TagLevel t(2);
	t.tags().AddSectorTag(0, 3);
	t.tags().AddLineID(0, 4);
	// Index 1 is a real sector that was never tagged, while 1000 and the negatives name no sector
	// at all; both kinds must give the same empty answer.
	for (int index : {-1, 1, 1000, INT32_MIN})
	{
		EXPECT_FALSE(t.tags().SectorHasTags(index)) << index;
		EXPECT_FALSE(t.tags().SectorHasTag(index, 3)) << index;
		EXPECT_EQ(t.tags().CountSectorTags(index), 0) << index;
		EXPECT_EQ(t.tags().GetSectorTag(index, 0), 0) << index;
		EXPECT_EQ(t.tags().GetFirstLineID(index), 0) << index;
		EXPECT_FALSE(t.tags().LineHasID(index, 4)) << index;
		EXPECT_EQ(t.tags().GetLineID(index, 0), 0) << index;
	}
	EXPECT_EQ(t.tags().GetSectorTag(0, -1), 0);
	// A negative target is never stored.
	t.tags().AddSectorTag(-3, 9);
	// The one entry is sector 0's tag 3. The line ID added above isn't counted here, as line IDs
	// are kept apart from sector tags.
	EXPECT_EQ(t.tags().allTags.Size(), 1u);
}

TEST(TagDirectory, LineIdZeroIsAnIdAndMinusOneIsNone)
{
	TagLevel t(1);
	t.level.lines.Resize(3);
	for (unsigned i = 0; i < 3; i++)
		t.level.lines[i].linenum = int(i);
	t.tags().AddLineID(0, -1);
	t.tags().AddLineID(1, 0);
	t.tags().AddLineID(2, 256);
	// The iterators follow the hash chains, so hashing comes after the last add and before the
	// first walk. Queries by index or object don't depend on it.
	t.tags().HashTags();
	EXPECT_EQ(t.tags().CountLineIDs(&t.level.lines[0]), 0);
	EXPECT_TRUE(t.tags().LineHasID(&t.level.lines[1], 0));
	EXPECT_EQ(Collect(FLineIdIterator(t.tags(), 0)), std::vector<int>{1}); // 256 shares the bucket
	EXPECT_EQ(Collect(FLineIdIterator(t.tags(), 256)), std::vector<int>{2});
	EXPECT_EQ(Collect(FLineIdIterator(t.tags(), 7)), std::vector<int>{});
}

TEST(TagDirectory, IteratorsFollowTheBucketInTheOrderTagsWereAdded)
{
	TagLevel t(10);
	t.tags().AddSectorTag(2, 9);
	// 259 - 256 = 3, so this tag shares a bucket with sector 5's tag 3. Each walk below must
	// compare the whole tag, not just the bucket.
	t.tags().AddSectorTag(3, 259);
	t.tags().AddSectorTag(4, 9);
	t.tags().AddSectorTag(5, 3);
	t.tags().AddSectorTag(7, 9);
	t.tags().AddSectorTag(8, -1); // bucket 255
	t.tags().HashTags();
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 9)), (std::vector<int>{2, 4, 7}));
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 3)), std::vector<int>{5});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 259)), std::vector<int>{3});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), -1)), std::vector<int>{8});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 11)), std::vector<int>{});
	// A tag with a line ignores the line.
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 9, nullptr)), (std::vector<int>{2, 4, 7}));
	// Tag 0 walks the untagged sectors in index order.
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 0)), (std::vector<int>{0, 1, 6, 9}));
}

// All four sectors are untagged here, yet passing a line replaces the untagged walk with that
// line's back sector. A null line or one without a back sector yields nothing, unlike the
// constructor that takes no line.
TEST(TagDirectory, TagZeroWithALineYieldsOnlyItsBackSector)
{
	TagLevel t(4);
	t.tags().HashTags();
	Line twoSided, oneSided;
	twoSided.backsector = &t.level.sectors[3];
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 0, &twoSided)), std::vector<int>{3});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 0, &oneSided)), std::vector<int>{});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 0, nullptr)), std::vector<int>{});
}

TEST(TagDirectory, CompatibilitySearchRestartsFromTheGivenSector)
{
	TagLevel t(9);
	for (int s : {1, 5, 6})
		t.tags().AddSectorTag(s, 4);
	t.tags().HashTags();
	FSectorTagIterator it(t.tags(), 4);
	EXPECT_EQ(it.Next(), 1);
	EXPECT_EQ(it.Next(), 5);
	EXPECT_EQ(it.Next(), 6);
	// The compatibility search goes back to the head of the chain 1, 5, 6 and returns the first
	// sector numbered above the given one, even though the plain walk has finished: 4 gives 5, 0
	// gives 1, and 6 gives -1 because the start itself is excluded.
	EXPECT_EQ(it.NextCompat(true, 4), 5);
	EXPECT_EQ(it.NextCompat(true, 0), 1);
	EXPECT_EQ(it.NextCompat(true, 6), -1);
	EXPECT_EQ(it.NextCompat(false, 0), -1); // the plain walk, already done
	FSectorTagIterator zero(t.tags(), 0);
	// Tag 0 has no compatibility search: a start of -1 would admit every sector and six are
	// untagged, but the answer is still -1.
	EXPECT_EQ(zero.NextCompat(true, -1), -1);
}

TEST(TagDirectory, ClearedSectorsKeepTheirStartAndRetagsAreFoundOnlyByIterators)
{
	TagLevel t(4);
	t.tags().AddSectorTag(1, 6);
	t.tags().AddSectorTag(2, 6);
	t.tags().ClearSectorTags(1);
	t.tags().ClearSectorTags(3); // never tagged: nothing happens
	EXPECT_EQ(t.tags().CountSectorTags(1), 0);
	EXPECT_TRUE(t.tags().SectorHasTags(1));
	// A cleared sector answers -1 here, whereas one that was never tagged answers 0.
	EXPECT_EQ(t.tags().GetFirstSectorTag(1), -1);
	t.tags().AddSectorTag(1, 8); // lands outside sector 1's old run
	t.tags().HashTags();
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 6)), std::vector<int>{2});
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 8)), std::vector<int>{1});
	// The lookup by index reads only the run at the sector's old start, so it misses the 8 that
	// the hash chain finds.
	EXPECT_FALSE(t.tags().SectorHasTag(1, 8));
	// Sector 1 kept its start and therefore still counts as tagged for this walk, even when its
	// run is empty; sector 3 was cleared without ever having one and stays untagged.
	EXPECT_EQ(Collect(FSectorTagIterator(t.tags(), 0)), (std::vector<int>{0, 3}));
}

TEST(TagDirectory, DumpTagsEndsEachListWithTheMarker)
{
	FLevelLocals level;
	level.sectors.Resize(2);
	level.tags.AddSectorTag(0, 12);
	level.tags.AddLineID(3, 0);
	level.tags.HashTags();
	// The command reads the global level, so the old pointer is put back before the local level
	// goes out of scope.
	FLevelLocals *saved = CurrentLevel;
	CurrentLevel = nullptr;
	EXPECT_EQ(ObjTest::RunCommand("dumptags"), "No level loaded\n");
	CurrentLevel = &level;
	EXPECT_EQ(ObjTest::RunCommand("dumptags"),
	          "Sector 0, tag 12\nSector -1, tag -1\nLine 3, ID 0\nLine -1, ID -1\n");
	CurrentLevel = saved;
}
