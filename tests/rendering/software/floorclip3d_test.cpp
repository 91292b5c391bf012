// The 3D-floor bookkeeping of a render thread: the heights the masked pass cuts slabs at, kept
// sorted and single, only strictly between a sector's planes; the nested views' own lists; the
// clip entries that snapshot the open rows for a 3D floor's planes.
#include <gtest/gtest.h>

#include "framework/statusbar/viewwindow.h"
#include "simulation/records/ffloor.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/floorclip3d.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/viewport.h"

namespace
{
	struct FFloorClipFixture : testing::Test
	{
		swrenderer::SceneThreadContext Thread{nullptr, true};
		FloorClip3D &Clip = *Thread.FloorClip;
		Sector Room;

		void SetUp() override
		{
			Room.floorplane.SetAtHeight(0, 0);
			Room.ceilingplane.SetAtHeight(128, 1);
			Room.centerspot = DVector2(64, 64);
			Thread.Viewport->Viewpoint.Pos = DVector3(10, 10, 41);
			ViewWindowWidth = 320;
			Clip.Cleanup();
		}
		void Add(double height)
		{
			Secplane plane;
			plane.SetAtHeight(height, 0);
			Clip.AddHeight(plane, &Room);
		}
	};

	TEST_F(FFloorClipFixture, HeightsComeOutAscendingOnceEachAndOnlyInsideTheSector)
	{
		Add(0);
		Add(128);
		Add(200);
		EXPECT_FALSE(Clip.HeightsPresent) << "at the floor, at the ceiling and above it: none";
		for (double h : {96.0, 16.0, 64.0, 16.0})
			Add(h);
		EXPECT_TRUE(Clip.HeightsPresent);
		EXPECT_EQ(Clip.Heights, (std::vector<double>{16, 64, 96}));
		EXPECT_EQ(Clip.LastHeightIndex(), 2);
		// A sloped plane counts at the view's position.
		Secplane slope;
		slope.set(0.5, 0, 1, -20); // height 20 - 0.5 x
		Clip.AddHeight(slope, &Room);
		EXPECT_EQ(Clip.Heights, (std::vector<double>{15, 16, 64, 96}));
	}

	TEST_F(FFloorClipFixture, NestedViewsKeepListsOfTheirOwnAndCleanupEndsThemAll)
	{
		Add(32);
		Clip.BeginSkyboxLevel();
		EXPECT_TRUE(Clip.Heights.empty());
		Add(48);
		Clip.BeginSkyboxLevel();
		Add(80);
		EXPECT_EQ(Clip.SkyboxNumber, 2);
		Clip.EndSkyboxLevel();
		EXPECT_EQ(Clip.Heights, std::vector<double>{48});
		Clip.BeginSkyboxLevel();
		Clip.Cleanup();
		EXPECT_EQ(Clip.SkyboxNumber, 0);
		EXPECT_TRUE(Clip.Heights.empty());
		EXPECT_FALSE(Clip.HeightsPresent);
		// Ending a level that was never begun leaves an empty list and still counts down.
		Add(32);
		Clip.EndSkyboxLevel();
		EXPECT_TRUE(Clip.Heights.empty());
		EXPECT_EQ(Clip.SkyboxNumber, -1);
		Clip.SkyboxNumber = 0;
	}

	TEST_F(FFloorClipFixture, AClipEntrySnapshotsTheOpenRowsUntilReset)
	{
		SceneBspPass &pass = *Thread.BspPass;
		for (int x = 0; x < 320; x++)
		{
			pass.OpenTop[x] = int16_t(x % 7);
			pass.OpenBottom[x] = int16_t(200 - x % 5);
		}
		F3DFloor a, b;
		Clip.SetFakeFloor(&a);
		FakeFloorRecord *recordA = Clip.CurrentFakeFloor;
		EXPECT_EQ(recordA->ValidStamp, -1) << "new";
		Clip.NewClip();
		pass.OpenTop[100] = 50;
		ASSERT_NE(recordA->TopRows, nullptr);
		EXPECT_EQ(recordA->TopRows[100], 100 % 7) << "a copy, not the live rows";
		EXPECT_EQ(recordA->BottomRows[319], 200 - 319 % 5);
		Clip.SetFakeFloor(&b);
		EXPECT_NE(Clip.CurrentFakeFloor, recordA);
		EXPECT_EQ(Clip.CurrentFakeFloor->TopRows, nullptr) << "no entry of its own yet";
		Clip.SetFakeFloor(&a);
		EXPECT_EQ(Clip.CurrentFakeFloor, recordA) << "one record a 3D floor";
		Clip.ResetClip();
		EXPECT_EQ(recordA->TopRows, nullptr);
		EXPECT_EQ(recordA->BottomRows, nullptr);
	}
} // namespace
