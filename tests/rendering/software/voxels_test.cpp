// Voxels in the software view, from models built here: a 4 x 4 x 4 cube (index 7) with a 2 x 2 x 2
// second level (index 9). Its drawn box against a pinhole model of the cube's near face, top and
// far edge; the level a distance takes; a voxel behind the view or too small not drawn; the
// mirrored columns; the cells a slab's row limits leave out.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "simulation/gamedata/actors/voxeldefs.h"
#include "simulation/records/actor.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/portals.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/spritedraw.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/visiblesprite.h"
#include "presentation/swrenderer/wallslices.h"
#include "presentation/swrenderer/voxeldraw.h"
#include "presentation/renderview/viewsetup.h"

namespace
{
	using namespace swrenderer;

	constexpr int ViewW = 320, ViewH = 200;
	constexpr double EyeZ = 41;

	// A cube of `size` cells a side, every cell of colour `index`, its pivot in the middle of its
	// bottom face.
	void BuildCube(FVoxelMipLevel &level, int size, uint8_t index)
	{
		level.SizeX = level.SizeY = level.SizeZ = size;
		level.PivotX = level.PivotY = size / 2.0;
		level.PivotZ = size;
		const int slab = 3 + size;
		for (int x = 0; x < size; x++)
		{
			level.OffsetX.Push(uint32_t(x * size * slab));
			for (int y = 0; y <= size; y++)
				level.OffsetXY.Push(uint16_t(y * slab));
			for (int y = 0; y < size; y++)
			{
				level.SlabData.Push(0);
				level.SlabData.Push(uint8_t(size));
				level.SlabData.Push(0x3F);
				for (int z = 0; z < size; z++)
					level.SlabData.Push(index);
			}
		}
	}

	struct FVoxelFixture : testing::Test
	{
		SceneThreadContext Thread{nullptr, true};
		DCanvas Canvas{ViewW, ViewH, false};
		std::vector<uint8_t> IdentityMaps = std::vector<uint8_t>(32 * 256);
		FLightColormap Light;
		Sector Room;
		FVoxel Cube;
		FVoxelBinding Binding;
		AActor *Thing = new AActor;
		uint8_t *SavedFullbright = nullptr;

		void SetUp() override
		{
			ViewerLight = ViewerLightOverride();
			SceneViewport &v = *Thread.Viewport;
			R_SetViewWindow(v.Viewpoint, v.ViewWindow, 12, ViewW, ViewH, ViewH, true);
			ViewWindowLeft = ViewWindowTop = 0;
			ViewWindowWidth = ViewW;
			ViewWindowHeight = ViewH;
			v.RenderingToTexture = true;
			v.Target = &Canvas;
			v.Viewpoint.Pos = DVector3(0, 0, EyeZ);
			v.Viewpoint.Yaw = 0;
			R_UpdateAngleTerms(v.Viewpoint, v.ViewWindow);
			v.ConfigureForView(nullptr, *Thread.Light, ViewW, ViewH, v.ViewWindow.AspectRatio);
			v.ApplyPitch();
			Thread.X1 = 0;
			Thread.X2 = ViewW;
			Thread.Portals->Reset();
			Thread.DrawSegs->Clear();
			Thread.SpriteList->Clear();
			for (int i = 0; i < 32 * 256; i++)
				IdentityMaps[size_t(i)] = uint8_t(i & 255);
			Light.Maps = IdentityMaps.data();
			Light.Color = 0xFFFFFF;
			Light.Fade = 0;
			SavedFullbright = FullbrightBaseColormap.Maps;
			FullbrightBaseColormap.Maps = IdentityMaps.data();

			Cube.NumMips = 2;
			BuildCube(Cube.Mips[0], 4, 7);
			BuildCube(Cube.Mips[1], 2, 9);
			Binding.Voxel = &Cube;
			Binding.Scale = 8; // 8 units a cell: a cube 32 units a side
			Binding.AngleOffset = 0;
			Thing->RenderStyle = LegacyRenderStyle(1);
			Thing->Alpha = 1;
			Thing->CurSector = &Room;
		}
		void TearDown() override
		{
			FullbrightBaseColormap.Maps = SavedFullbright;
			Thing->ObjectFlags |= OF_FreeAllowed;
			delete Thing;
			ViewerLight = ViewerLightOverride();
		}

		RenderVoxel *Project(double ahead, double side)
		{
			Thread.SpriteList->Clear();
			RenderVoxel::ProjectThing(&Thread, Thing, DVector3(ahead, -side, 0), &Binding, DVector2(1, 1),
			                          ARF1_FULLBRIGHT, 160, false, &Light);
			return Thread.SpriteList->Sprites.empty()
			           ? nullptr
			           : static_cast<RenderVoxel *>(Thread.SpriteList->Sprites[0]);
		}
		void Clear()
		{
			std::fill(Canvas.GetPixels(), Canvas.GetPixels() + Canvas.GetBufferSize(), uint8_t(0));
		}
		void Draw(RenderVoxel *voxel, int lowest = 0, int highest = INT_MAX)
		{
			ColumnParams p;
			ASSERT_TRUE(SetSpriteStyle(p, Thread.Viewport.get(), voxel->Style, 65536, 0, 0, voxel->Light));
			DrawVoxel(&Thread, p, voxel, nullptr, nullptr, lowest, highest, false);
		}
		double Column(double side, double ahead) const
		{
			const SceneViewport &v = *Thread.Viewport;
			return v.ScreenCenterX + side * v.ScreenCenterX / (ahead * v.ViewWindow.HalfFovTangent);
		}
		double Row(double z, double ahead) const
		{
			const SceneViewport &v = *Thread.Viewport;
			return v.ScreenCenterY - (z - EyeZ) * v.DepthToRowScale / (ahead * v.ViewWindow.HalfFovTangent);
		}
		// The box of the pixels of `index`: x1, y1, x2, y2 (exclusive); x1 = ViewW when none.
		std::vector<int> DrawnBox(uint8_t index)
		{
			std::vector<int> box = {ViewW, ViewH, 0, 0};
			for (int y = 0; y < ViewH; y++)
				for (int x = 0; x < ViewW; x++)
					if (Canvas.GetPixels()[size_t(y) * Canvas.GetPitch() + x] == index)
					{
						box[0] = std::min(box[0], x);
						box[1] = std::min(box[1], y);
						box[2] = std::max(box[2], x + 1);
						box[3] = std::max(box[3], y + 1);
					}
			return box;
		}
	};

	TEST_F(FVoxelFixture, ACubeCoversItsNearFaceAndItsTopSeenFromAbove)
	{
		// The cube spans 284..316 ahead and -16..16 across, 0..32 high, under the eye at 41: its
		// near face gives the columns and the bottom row, its top's far edge the top row.
		RenderVoxel *voxel = Project(300, 0);
		ASSERT_NE(voxel, nullptr);
		EXPECT_EQ(voxel->X1, int(std::nearbyint(Column(-16, 284))));
		EXPECT_EQ(voxel->X2, int(std::nearbyint(Column(16, 284))));
		Draw(voxel);
		const std::vector<int> box = DrawnBox(7);
		EXPECT_EQ(box[0], voxel->X1);
		EXPECT_EQ(box[2], voxel->X2);
		EXPECT_EQ(box[1], int(std::nearbyint(Row(32, 316))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(0, 284))));
		// Every pixel inside is the cube's: the columns behind are covered, none left open.
		for (int y = box[1] + 1; y < box[3] - 1; y++)
			for (int x = box[0] + 1; x < box[2] - 1; x++)
				ASSERT_EQ(Canvas.GetPixels()[size_t(y) * ViewW + x], 7) << x << ", " << y;
	}

	TEST_F(FVoxelFixture, DistanceTakesACoarserLevelDownToTheLastOne)
	{
		const double projection = Thread.Viewport->ProjScaleX;
		EXPECT_EQ(SelectVoxelMipLevel(&Cube, 300, 8, projection), 0);
		EXPECT_EQ(SelectVoxelMipLevel(&Cube, 8 * projection * 1.5, 8, projection), 1);
		EXPECT_EQ(SelectVoxelMipLevel(&Cube, 8 * projection * 100, 8, projection), 1) << "the last level";
		RenderVoxel *far = Project(8 * projection * 1.5, 0);
		ASSERT_NE(far, nullptr);
		Draw(far);
		EXPECT_LT(DrawnBox(9)[0], ViewW);
		EXPECT_EQ(DrawnBox(7)[0], ViewW);
	}

	TEST_F(FVoxelFixture, BehindTheViewOrTooSmallNothingIsListed)
	{
		EXPECT_EQ(Project(-300, 0), nullptr);
		EXPECT_EQ(Project(300, 3000), nullptr) << "far to the side";
		Binding.Scale = 700.0 / 65536;
		EXPECT_EQ(Project(300, 0), nullptr);
	}

	TEST_F(FVoxelFixture, AMirroredVoxelTakesTheMirroredColumns)
	{
		RenderVoxel *voxel = Project(300, 60);
		ASSERT_NE(voxel, nullptr);
		Draw(voxel);
		const std::vector<int> plain = DrawnBox(7);
		ASSERT_LT(plain[0], plain[2]);
		Clear();
		voxel->Mirrored = true;
		voxel->X1 = 0;
		voxel->X2 = ViewW;
		Draw(voxel);
		const std::vector<int> mirrored = DrawnBox(7);
		EXPECT_EQ(mirrored[0], ViewW - plain[2]);
		EXPECT_EQ(mirrored[2], ViewW - plain[0]);
		EXPECT_EQ(mirrored[1], plain[1]);
	}

	TEST_F(FVoxelFixture, RowLimitsLeaveTheCellsOutsideThemOut)
	{
		// Cells 2 and 3 of 4 (counted from the top) are the lower half: 0..16 high.
		RenderVoxel *voxel = Project(300, 0);
		ASSERT_NE(voxel, nullptr);
		Draw(voxel, 2, INT_MAX);
		const std::vector<int> box = DrawnBox(7);
		EXPECT_EQ(box[1], int(std::nearbyint(Row(16, 316))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(0, 284))));
	}

	TEST_F(FVoxelFixture, DeepWaterLeavesOnlyTheCellsAboveTheSurface)
	{
		// The control sector's floor at 16, seen from above it: the cube's upper two cells show,
		// down to the surface's row at the near face; a cube wholly under the water is not listed.
		Sector control;
		control.floorplane.normal = DVector3(0, 0, 1);
		control.floorplane.D = -16;
		control.floorplane.negiC = -1;
		control.ceilingplane.normal = DVector3(0, 0, -1);
		control.ceilingplane.D = 128;
		control.ceilingplane.negiC = 1;
		Room.heightsec = &control;
		RenderVoxel *voxel = Project(300, 0);
		ASSERT_NE(voxel, nullptr);
		EXPECT_EQ(voxel->ControlSector, &control);
		RenderSceneSprites(&Thread, nullptr);
		const std::vector<int> box = DrawnBox(7);
		EXPECT_EQ(box[1], int(std::nearbyint(Row(32, 316))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(16, 284))));

		control.floorplane.D = -40;
		EXPECT_EQ(Project(300, 0), nullptr) << "its top at 32, the surface at 40";
	}

	TEST_F(FVoxelFixture, InTrueColourTheCellsTakeTheirPaletteColours)
	{
		const uint32_t saved = GamePalette.BaseColors[7];
		GamePalette.BaseColors[7] = 0xFF336699u;
		DCanvas bgra(ViewW, ViewH, true);
		Thread.Viewport->Target = &bgra;
		RenderVoxel *voxel = Project(300, 0);
		ASSERT_NE(voxel, nullptr);
		Draw(voxel);
		GamePalette.BaseColors[7] = saved;
		const auto *pixels = reinterpret_cast<const uint32_t *>(bgra.GetPixels());
		const int x = ViewW / 2, y = int(std::nearbyint(Row(16, 284)));
		EXPECT_EQ(pixels[size_t(y) * bgra.GetPitch() + x], 0xFF336699u);
		EXPECT_EQ(pixels[size_t(y) * bgra.GetPitch() + voxel->X1 - 1], 0u) << "left of the cube";
		Thread.Viewport->Target = &Canvas;
	}
} // namespace
