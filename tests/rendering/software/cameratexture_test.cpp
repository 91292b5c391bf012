// Camera textures in the software view: a wall showing a canvas texture shows the placeholder
// until the renderer has drawn the camera's view into the texture's canvas, in the screen's pixel
// format, and then the camera's picture. The camera's picture is checked against the harness's own
// view from the camera's eye, set up by hand rather than from the actor.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "blockmaptest_helpers.h"
#include "framework/textures/canvastexture.h"
#include "simulation/records/actor.h"
#include "simulation/records/cameratextures.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/swwarptexture.h"
#include "udmfscene.h"

EXTERN_CVAR(Bool, cl_capfps);

namespace
{
	std::vector<uint8_t> CanvasBytes(DCanvas &canvas)
	{
		const size_t bytes = canvas.IsBgra() ? 4 : 1;
		std::vector<uint8_t> out;
		for (int y = 0; y < canvas.GetHeight(); y++)
		{
			const uint8_t *row = canvas.GetPixels() + size_t(y) * size_t(canvas.GetPitch()) * bytes;
			out.insert(out.end(), row, row + size_t(canvas.GetWidth()) * bytes);
		}
		return out;
	}

	class CameraTextureView : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline int CameraTextureId = -1;
		static inline FCanvasTexture *Canvas = nullptr;

		static void SetUpTestSuite()
		{
			Level = udmfscene::Load(Engine, udmfscene::EastWallRoom());
			if (Level == nullptr) return;
			Canvas = new FCanvasTexture(64, 64);
			auto *texture = new FGameTexture(Canvas, "CAMTEST");
			texture->UseType = ETextureUse::Wall;
			CameraTextureId = TexMan.AddGameTexture(texture);
			for (Line &line : Level->lines)
				if (line.v1->p == DVector2(512, 512))
					line.sidedef[0]->SetTexture(SIDE_MID, FTexHandle(CameraTextureId));
		}
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_EQ(Level->sides.Size(), 4u);
			ASSERT_GT(CameraTextureId, 0);
			Camera = blockmaptest::PlaceActor(*Level, 256, 300, 8);
			Camera->CameraHeight = 32;
			Camera->angle = Camera->PrevAngle = 180;
			Camera->Prev = Camera->pos;
			Camera->CurSector = &Level->sectors[0];
			// The camera's view is not blended with an earlier position by the clock.
			cl_capfps->SetValue("1");
		}
		void TearDown() override
		{
			cl_capfps->SetValue("0");
			Camera->Destroy();
			ViewerLight.FixedColormap = nullptr;
		}

		// The main view, from the west looking at the camera wall, through an identity light
		// table so that its pixels are the wall's texels.
		std::vector<uint8_t> DrawMain(DCanvas &canvas)
		{
			ViewerLight.FixedColormap = udmfscene::IdentityLight();
			return udmfscene::Draw(Level, SWRenderer->Scene, canvas, DVector3(64, 256, 41), 0);
		}

		AActor *Camera = nullptr;
	};

	TEST_F(CameraTextureView, TheWallShowsThePlaceholderThenTheCamerasViewInBothFormats)
	{
		for (bool bgra : {false, true})
		{
			SCOPED_TRACE(bgra ? "true colour" : "8-bit");
			DCanvas screen(320, 200, bgra);
			// Before any wall showed the texture, the renderer has no canvas for it, and the first
			// wall shows the placeholder.
			if (!bgra)
			{
				ASSERT_EQ(FindSWCanvasTexture(Canvas), nullptr);
			}
			const std::vector<uint8_t> placeholder = DrawMain(screen);
			FSWCanvasTexture *texture = FindSWCanvasTexture(Canvas);
			ASSERT_NE(texture, nullptr);

			Canvas->FreshBinding = true;
			Canvas->Rendered = false;
			SWRenderer->RenderCameraTexture(CameraTextureId, Camera, 90);
			EXPECT_TRUE(Canvas->Rendered);
			EXPECT_FALSE(Canvas->FreshBinding);
			DCanvas *picture = texture->GetCanvas(bgra);
			ASSERT_NE(picture, nullptr);
			ASSERT_EQ(picture->GetWidth(), 64);
			const std::vector<uint8_t> drawn = CanvasBytes(*picture);

			// The harness's view from the camera's eye at the same field of view, lit as a camera
			// that is no player's sees it.
			ViewerLight.FixedColormap = nullptr;
			DCanvas model(64, 64, bgra);
			const std::vector<uint8_t> expected =
			    udmfscene::Draw(Level, SWRenderer->Scene, model, DVector3(256, 300, 32), 180);
			EXPECT_TRUE(drawn == expected) << udmfscene::Alike(drawn, expected);

			// A narrower field of view is another picture.
			SWRenderer->RenderCameraTexture(CameraTextureId, Camera, 40);
			EXPECT_TRUE(CanvasBytes(*picture) != drawn);
			SWRenderer->RenderCameraTexture(CameraTextureId, Camera, 90);
			EXPECT_TRUE(CanvasBytes(*picture) == drawn);

			// The next main view shows the camera's picture on the wall: every pixel of the
			// screen's middle row well inside the east wall (448 ahead, 256 to each side: columns
			// 160 +- 91) is a colour of the picture.
			const std::vector<uint8_t> shown = DrawMain(screen);
			EXPECT_TRUE(shown != placeholder);
			if (!bgra)
			{
				const std::set<uint8_t> colours(drawn.begin(), drawn.end());
				int inPicture = 0;
				for (int x = 100; x < 220; x++)
					inPicture += colours.count(shown[100 * 320 + size_t(x)]) > 0;
				EXPECT_EQ(inPicture, 220 - 100);
			}
		}
	}

	TEST_F(CameraTextureView, OnlyACameraTextureOnScreenHasItsViewDrawnAgain)
	{
		FCameraTextureList &cameras = LevelCameraTextures(Level);
		cameras.Add(Camera, CameraTextureId, 90);
		auto camerasToDraw = [&]
		{
			int n = 0;
			cameras.UpdateAll([&](AActor *, int, double) { n++; });
			return n;
		};
		for (bool bgra : {false, true})
		{
			SCOPED_TRACE(bgra ? "true colour" : "8-bit");
			DCanvas screen(320, 200, bgra);
			DrawMain(screen);
			SWRenderer->RenderCameraTexture(CameraTextureId, Camera, 90);
			// The picture is current and nothing has looked at it since.
			EXPECT_EQ(camerasToDraw(), 0);
			// A view with the camera wall behind it does not ask for a new picture.
			udmfscene::Draw(Level, SWRenderer->Scene, screen, DVector3(448, 256, 41), 180);
			EXPECT_EQ(camerasToDraw(), 0);
			// One that shows the wall does.
			DrawMain(screen);
			EXPECT_EQ(camerasToDraw(), 1);
		}
		cameras.Clear();
	}
} // namespace
