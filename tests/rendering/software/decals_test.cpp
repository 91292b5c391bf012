// Wall decals in the software view: a decal's rectangle on a one-sided wall against a pinhole model
// of its place on the line, its height reference and the picture's offsets; a decal on a two-sided
// line drawn on the upper and lower parts but not across the opening; the cases that draw nothing;
// the wall light across the decal's columns.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "simulation/records/mapgeometry.h"
#include "presentation/swrenderer/bsppass.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/decaldraw.h"
#include "presentation/swrenderer/scene.h"
#include "presentation/swrenderer/scenecontext.h"
#include "presentation/swrenderer/swtexture.h"
#include "presentation/swrenderer/viewport.h"
#include "presentation/swrenderer/wallslices.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/world/walldecals.h"

namespace
{
	using namespace swrenderer;

	constexpr uint8_t DecalIndex = 7;
	constexpr int ViewW = 320, ViewH = 200;
	constexpr double EyeZ = 41;

	// A picture of one index everywhere, opaque.
	class SolidPicture : public FTexture
	{
	public:
		SolidPicture(int w, int h)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
		}
		std::vector<uint8_t> GetPalettedPixels(bool) override
		{
			return std::vector<uint8_t>(size_t(Width) * Height, DecalIndex);
		}
	};

	struct FDecalFixture : testing::Test
	{
		RenderScene Scene;
		SceneThreadContext Thread{&Scene, true};
		DCanvas Canvas{ViewW, ViewH, false};
		// Light-table row r turns the decal's index into 64 + r, so a pixel tells its row.
		std::vector<uint8_t> Rows = std::vector<uint8_t>(32 * 256);
		uint8_t *SavedDefault = nullptr, *SavedFullbright = nullptr;
		int PicNum = 0;
		Vertex V1, V2;
		Sector Front, Back;
		Side WallSide;
		Line WallLine;
		Seg WallSeg;
		WallSlice Slice;
		std::vector<std::unique_ptr<DBaseDecal, void (*)(DBaseDecal *)>> Decals;
		int16_t Top[MaxViewWidth], Bottom[MaxViewWidth];

		static void FreeDecal(DBaseDecal *d)
		{
			d->ObjectFlags |= OF_FreeAllowed;
			delete d;
		}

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
			for (int r = 0; r < 32; r++)
				for (int i = 0; i < 256; i++)
					Rows[size_t(r * 256 + i)] = uint8_t(i == DecalIndex ? 64 + r : i);
			SavedDefault = DefaultLightColormap.Maps;
			DefaultLightColormap.Maps = Rows.data();
			// Full-bright decals may take the full-bright table (r_fullbrightignoresectorcolor).
			SavedFullbright = FullbrightBaseColormap.Maps;
			FullbrightBaseColormap.Maps = Rows.data();

			TexMan.DeleteAll();
			TexMan.AddGameTexture(new FGameTexture(nullptr, "-"));
			// 16 x 16 with its hot spot in the middle.
			auto *game = new FGameTexture(new SolidPicture(16, 16), "DECAL");
			game->UseType = ETextureUse::Decal;
			game->LeftOffset[0] = game->LeftOffset[1] = 8;
			game->TopOffset[0] = game->TopOffset[1] = 8;
			PicNum = TexMan.AddGameTexture(game);

			// A wall 200 ahead across the view, from its left (y 100) to its right (y -100), in a
			// room with floor 0 and ceiling 128.
			V1.p = DVector2(200, 100);
			V2.p = DVector2(200, -100);
			for (Sector *s : {&Front, &Back})
			{
				s->lightlevel = 255;
				s->planes[SECTOR_FLOOR].TexZ = 0;
				s->planes[SECTOR_CEILING].TexZ = 128;
			}
			WallSide.sector = &Front;
			WallSide.linedef = &WallLine;
			WallSide.Flags = WALLF_NOFAKECONTRAST;
			WallLine.v1 = &V1;
			WallLine.v2 = &V2;
			WallLine.sidedef[0] = &WallSide;
			WallLine.frontsector = &Front;
			WallSeg.v1 = &V1;
			WallSeg.v2 = &V2;
			WallSeg.sidedef = &WallSide;
			WallSeg.linedef = &WallLine;
			WallSeg.frontsector = &Front;
			Slice.seg = &WallSeg;
			Slice.x1 = 0;
			Slice.x2 = ViewW;
			for (int x = 0; x < ViewW; x++)
			{
				Top[x] = 0;
				Bottom[x] = ViewH;
			}
		}
		void TearDown() override
		{
			Decals.clear();
			TexMan.DeleteAll();
			DefaultLightColormap.Maps = SavedDefault;
			FullbrightBaseColormap.Maps = SavedFullbright;
			ViewerLight = ViewerLightOverride();
		}

		// A decal at `along` (0 the side's start, 1 its end), `wallZ` above its reference.
		DBaseDecal *AddDecal(double along, double wallZ, uint32_t flags)
		{
			Decals.emplace_back(new DBaseDecal, FreeDecal);
			DBaseDecal *d = Decals.back().get();
			d->PicNum = FTexHandle(PicNum);
			d->LeftDistance = along;
			d->WallZ = wallZ;
			d->RenderFlags = flags;
			d->RenderStyle = LegacyRenderStyle(1);
			d->LinkToSide(&WallSide);
			return d;
		}
		void Draw(bool maskedPass = false)
		{
			DrawSideDecals(&Thread, &Slice, &WallSeg, &Front, Top, Bottom, maskedPass);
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
		void Clear()
		{
			std::fill(Canvas.GetPixels(), Canvas.GetPixels() + Canvas.GetBufferSize(), uint8_t(0));
		}
		uint8_t Pixel(int x, int y) { return Canvas.GetPixels()[size_t(y) * Canvas.GetPitch() + x]; }
		bool Drawn(int x, int y) { return Pixel(x, y) >= 64 && Pixel(x, y) < 96; }
		// The box of the decal's pixels: x1, y1, x2, y2 (exclusive); x1 = ViewW when there are none.
		std::vector<int> DrawnBox()
		{
			std::vector<int> box = {ViewW, ViewH, 0, 0};
			for (int y = 0; y < ViewH; y++)
				for (int x = 0; x < ViewW; x++)
					if (Drawn(x, y))
					{
						box[0] = std::min(box[0], x);
						box[1] = std::min(box[1], y);
						box[2] = std::max(box[2], x + 1);
						box[3] = std::max(box[3], y + 1);
					}
			return box;
		}
	};

	TEST_F(FDecalFixture, AOneSidedWallsDecalCoversTheRectangleItsPlaceAndOffsetsGive)
	{
		// Three quarters along the side (y -50), its hot spot 20 below the ceiling, which a one-sided
		// wall that is not lower-unpegged measures from.
		AddDecal(0.75, -20, DECAL_RelativeMiddle);
		Draw();
		const std::vector<int> box = DrawnBox();
		EXPECT_EQ(box[0], int(std::nearbyint(Column(50 - 8, 200))));
		EXPECT_EQ(box[2], int(std::nearbyint(Column(50 + 8, 200))));
		EXPECT_EQ(box[1], int(std::nearbyint(Row(108 + 8, 200))));
		EXPECT_EQ(box[3], int(std::nearbyint(Row(108 - 8, 200))));

		// Lower-unpegged, the same offset is measured from the floor.
		Clear();
		WallLine.flags = ML_DONTPEGBOTTOM;
		Draw();
		const std::vector<int> low = DrawnBox();
		EXPECT_EQ(low[1], int(std::nearbyint(Row(-20 + 8, 200))));
		EXPECT_EQ(low[3], int(std::nearbyint(Row(-20 - 8, 200))));
	}

	TEST_F(FDecalFixture, ATwoSidedLinesDecalIsDrawnOnTheUpperAndLowerPartsNotAcrossTheOpening)
	{
		WallSeg.backsector = &Back;
		WallLine.backsector = &Back;
		// The opaque pass left the opening between rows 95 and 105 open in every column.
		SceneBspPass &pass = *Thread.BspPass;
		for (int x = 0; x < ViewW; x++)
		{
			pass.OpenTop[x] = 95;
			pass.OpenBottom[x] = 105;
		}
		// A decal without clip bits centred at the eye, four times its picture's size: 64 units
		// high, well over the opening.
		DBaseDecal *d = AddDecal(0.5, EyeZ, 0);
		d->ScaleX = d->ScaleY = 4;
		Draw();
		const int x = ViewW / 2;
		EXPECT_TRUE(Drawn(x, 90));
		EXPECT_TRUE(Drawn(x, 94));
		for (int y = 95; y < 105; y++)
			EXPECT_FALSE(Drawn(x, y)) << "row " << y;
		EXPECT_TRUE(Drawn(x, 105));
		EXPECT_TRUE(Drawn(x, 110));

		// Clipped to the upper part it stops at the opening's top and leaves the lower part.
		Clear();
		d->RenderFlags = DECAL_ClipUpper;
		Draw();
		EXPECT_TRUE(Drawn(x, 94));
		EXPECT_FALSE(Drawn(x, 95));
		EXPECT_FALSE(Drawn(x, 110));
		EXPECT_EQ(DrawnBox()[3], 95);
	}

	TEST_F(FDecalFixture, TheCasesThatDrawNothing)
	{
		struct Case
		{
			const char *what;
			uint32_t flags;
			bool maskedPass, viewActive;
			double along;
			int sliceX1, sliceX2;
		};
		const Case cases[] = {
		    {"hidden", 0x8000, false, true, 0.5, 0, ViewW},
		    {"view not active", 0, false, false, 0.5, 0, ViewW},
		    {"lower-clipped in the masked pass", DECAL_ClipLower, true, true, 0.5, 0, ViewW},
		    {"upper-clipped in the masked pass", DECAL_ClipUpper, true, true, 0.5, 0, ViewW},
		    {"middle-clipped in the solid-wall pass", DECAL_ClipMiddle, false, true, 0.5, 0, ViewW},
		    {"outside the slice's columns", 0, false, true, 0.5, 0, 100},
		    {"behind the view's edge", 0, false, true, -40, 0, ViewW},
		};
		for (const Case &c : cases)
		{
			SCOPED_TRACE(c.what);
			Decals.clear();
			WallSide.DecalListHead = nullptr;
			Clear();
			Scene.ViewActive = c.viewActive;
			Slice.x1 = int16_t(c.sliceX1);
			Slice.x2 = int16_t(c.sliceX2);
			AddDecal(c.along, -87, c.flags | DECAL_RelativeMiddle);
			Draw(c.maskedPass);
			EXPECT_EQ(DrawnBox()[0], ViewW);
		}
		// The same decal in the open draws.
		Scene.ViewActive = true;
		Slice.x1 = 0;
		Slice.x2 = ViewW;
		Decals.clear();
		WallSide.DecalListHead = nullptr;
		AddDecal(0.5, -87, DECAL_RelativeMiddle);
		Draw();
		EXPECT_LT(DrawnBox()[0], ViewW);
	}

	TEST_F(FDecalFixture, EachColumnTakesTheWallsLightAtItsDistance)
	{
		// A wall running away to the right: its near end 100 ahead, its far end 500 ahead, so the
		// distance term changes the light row across the decal.
		V1.p = DVector2(100, 60);
		V2.p = DVector2(500, -340);
		Front.lightlevel = 192;
		DBaseDecal *d = AddDecal(0.5, EyeZ - 128, DECAL_RelativeMiddle);
		d->ScaleX = d->ScaleY = 8;
		Draw();
		const std::vector<int> box = DrawnBox();
		ASSERT_LT(box[0], box[2]);
		const SceneViewport &v = *Thread.Viewport;
		const ViewLightFalloff &light = *Thread.Light;
		const int32_t shade = light.LightLevelToShade(192, false);
		const int y = int(std::nearbyint(v.ScreenCenterY));
		for (int x = box[0]; x < box[2]; x++)
		{
			if (!Drawn(x, y)) continue;
			// The wall point this column sees, and the light row its depth gives.
			const double tanAngle =
			    (x + 0.5 - v.ScreenCenterX) / v.ScreenCenterX * v.ViewWindow.HalfFovTangent;
			// Along the line x + y = 160, the ray y = -tan * x meets it at x = 160 / (1 - tan).
			const double ahead = 160 / (1 - tanAngle);
			const double depth = ahead * v.ViewWindow.HalfFovTangent;
			const double distance = std::min(light.VisWalls / depth, 24.0);
			const int row = std::clamp(int((shade - int32_t(distance * 65536)) >> 16), 0, 31);
			EXPECT_NEAR(Pixel(x, y) - 64, row, 1) << "column " << x;
		}
		EXPECT_LT(Pixel(box[0], y), Pixel(box[2] - 1, y)) << "the near end is brighter";
	}

	TEST_F(FDecalFixture, AFullBrightDecalTakesRowZero)
	{
		Front.lightlevel = 0;
		AddDecal(0.5, EyeZ - 128, DECAL_RelativeMiddle | 0x10);
		Draw();
		EXPECT_EQ(Pixel(ViewW / 2, ViewH / 2), 64);
	}
} // namespace
