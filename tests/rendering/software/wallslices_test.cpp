// The wall slice list: groups of 100 newest first with the silhouette rows merged over their
// columns, portal boundaries that drop exactly the slices of the inner view, and the clip rows'
// drawn mark and backup.
#include <gtest/gtest.h>

#include "framework/statusbar/viewwindow.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/wallslices.h"

namespace
{
	// Scene, Context and List must stay declared in this order: members are built in declaration
	// order, and each reference is bound through the one before it. List is the slice list of the
	// scene's main context, so slices and clip rows can come from that context's FrameMemory.
	class WallSliceListTest : public ::testing::Test
	{
	protected:
		RenderScene Scene;
		SceneThreadContext &Context = Scene.MainContext();
		WallSliceList &List = *Context.DrawSegs;
		int SavedHeight = ViewWindowHeight;

		void SetUp() override
		{
			// The group tests expect 200 as the bottom row of a column that no bottom silhouette
			// covers, which is this view height. It is a global, so TearDown puts the earlier
			// value back.
			ViewWindowHeight = 200;
			List.Clear();
		}
		void TearDown() override { ViewWindowHeight = SavedHeight; }

		WallSlice *Make(int x1, int x2, float depth, uint8_t silhouette, int16_t top, int16_t bottom)
		{
			// The slice is built in place in frame memory, so no test deletes it. Its clip rows
			// come from the same memory.
			auto *s = new (Context.FrameMemory.AllocBytes(sizeof(WallSlice))) WallSlice;
			s->x1 = int16_t(x1);
			s->x2 = int16_t(x2);
			s->coords.depth1 = depth;
			// The far end is one unit deeper than the near end, so slices of depth 150 to 249 give
			// their group a farthest depth of 250.
			s->coords.depth2 = depth + 1;
			s->silhouette = silhouette;
			s->clip.FillTopRows(Context.FrameMemory, x1, x2, top);
			s->clip.FillBottomRows(Context.FrameMemory, x1, x2, bottom);
			return s;
		}
	};

	TEST_F(WallSliceListTest, TwoHundredFiftySlicesMakeThreeGroupsNewestFirst)
	{
		// Slice i covers only column i at depth i, so a group's columns and depths tell which
		// slices it holds.
		for (int i = 0; i < 250; i++)
			List.Add(Make(i, i + 1, float(i), SilhouetteNone, 0, 0));
		List.BuildGroups();
		ASSERT_EQ(List.Groups.size(), 3u);
		EXPECT_EQ(List.Groups[0].begin, 0);
		EXPECT_EQ(List.Groups[0].end, 100);
		// Groups count positions in the newest-first order: 0 to 100, 100 to 200, and a short last
		// one from 200 to 250, which holds slices 49 down to 0.
		EXPECT_EQ(List.Groups[2].begin, 200);
		EXPECT_EQ(List.Groups[2].end, 250);
		// Newest first: the first group holds slices 249 down to 150.
		EXPECT_EQ(List.Groups[0].x1, 150);
		EXPECT_EQ(List.Groups[0].x2, 250);
		EXPECT_FLOAT_EQ(List.Groups[0].nearDepth, 150.f);
		EXPECT_FLOAT_EQ(List.Groups[0].farDepth, 250.f);
		// No silhouette: the group hides nothing.
		EXPECT_EQ(List.Groups[2].topRows[0], 0);
		EXPECT_EQ(List.Groups[2].bottomRows[0], 200);
	}

	TEST_F(WallSliceListTest, GroupRowsMergeOnlyTheSilhouettesThatAreSet)
	{
		List.Add(Make(10, 20, 5, SilhouetteTop, 50, 60));
		List.Add(Make(15, 30, 6, SilhouetteBottom, 70, 120));
		List.Add(Make(12, 18, 7, SilhouetteBoth, 40, 150));
		List.BuildGroups();
		ASSERT_EQ(List.Groups.size(), 1u);
		const WallSliceGroup &g = List.Groups[0];
		EXPECT_EQ(g.x1, 10);
		EXPECT_EQ(g.x2, 30);
		auto top = [&](int x) { return g.topRows[x - g.x1]; };
		auto bottom = [&](int x) { return g.bottomRows[x - g.x1]; };
		// Only the first slice covers column 10. It has a top silhouette alone, so its bottom row
		// of 60 must not count and the bottom stays at 200.
		EXPECT_EQ(top(10), 50);
		EXPECT_EQ(bottom(10), 200);
		// All three slices cover column 16. The top is the larger of 50 and 40, the bottom the
		// smaller of 120 and 150; the second slice's top of 70 is left out.
		EXPECT_EQ(top(16), 50);
		EXPECT_EQ(bottom(16), 120);
		EXPECT_EQ(top(25), 0);
		EXPECT_EQ(bottom(25), 120);
		EXPECT_EQ(bottom(13), 150);
	}

	TEST_F(WallSliceListTest, EndPortalDropsExactlyTheInnerViewsSlices)
	{
		WallSlice *outer = Make(0, 10, 1, 0, 0, 0);
		List.Add(outer);
		List.AddTranslucent(outer);
		List.BeginPortal();
		// Inside a portal the counts start from its boundary, so the outer slice is hidden until
		// EndPortal.
		EXPECT_EQ(List.SliceCount(), 0);
		List.Add(Make(10, 20, 1, 0, 0, 0));
		List.Add(Make(20, 30, 1, 0, 0, 0));
		List.AddTranslucent(Make(20, 30, 1, 0, 0, 0));
		EXPECT_EQ(List.SliceCount(), 2);
		EXPECT_EQ(List.TranslucentCount(), 1);
		List.EndPortal();
		EXPECT_EQ(List.SliceCount(), 1);
		EXPECT_EQ(List.TranslucentCount(), 1);
		EXPECT_EQ(List.Slice(0), outer);
		EXPECT_EQ(List.TranslucentSlice(0), outer);
	}

	TEST_F(WallSliceListTest, RestoreTopRowsUndoesOnlyAMarkedRange)
	{
		WallSlice *s = Make(5, 15, 1, SilhouetteTop, 30, 100);
		int16_t open[20];
		for (int x = 0; x < 20; x++)
			open[x] = int16_t(x);
		// The backup holds each column's own number, so a restored row shows which column it was
		// copied from. TopRows is indexed by screen column, unlike a group's rows, which start at
		// its x1.
		s->clip.SetBackupRows(Context.FrameMemory, 5, 15, open);
		s->clip.RestoreTopRows(5, 15);
		EXPECT_EQ(s->clip.TopRows[7], 30); // never marked: untouched
		s->clip.MarkDrawn(Context.FrameMemory, 5, 15, 200);
		EXPECT_EQ(s->clip.TopRows[7], 200);
		s->clip.RestoreTopRows(5, 15);
		EXPECT_FALSE(s->clip.Drawn);
		// The row comes back as the backup's 7, not as the 30 the slice was made with.
		EXPECT_EQ(s->clip.TopRows[7], 7);
		EXPECT_EQ(s->clip.TopRows[14], 14);
	}
} // namespace
