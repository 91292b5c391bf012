// Script canvases in the software view: what a script draws into a canvas texture's list shows on
// a wall of that texture in the next view, in both pixel formats, and stays there, later lists
// drawn over it; without a device that draws, the renderer empties the list itself.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/drawing2d/canvas.h"
#include "framework/textures/canvastexture.h"
#include "simulation/records/levellocals.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawers.h"
#include "presentation/swrenderer/swwarptexture.h"
#include "udmfscene.h"

namespace
{
	class ScriptCanvasView : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite()
		{
			Level = udmfscene::Load(Engine, udmfscene::EastWallRoom());
			if (Level == nullptr) return;
			auto *texture = new FGameTexture(new FCanvasTexture(64, 64), "SCRIPTCV");
			texture->UseType = ETextureUse::Wall;
			const int id = TexMan.AddGameTexture(texture);
			for (Line &line : Level->lines)
				if (line.v1->p == DVector2(512, 512)) line.sidedef[0]->SetTexture(SIDE_MID, FTexHandle(id));
		}
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override { TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded"); }
		void TearDown() override { ViewerLight.FixedColormap = nullptr; }

		// From the west wall looking at the canvas wall, through an identity light table so that
		// 8-bit pixels are the wall's texels.
		std::vector<uint8_t> DrawView(DCanvas &canvas)
		{
			ViewerLight.FixedColormap = udmfscene::IdentityLight();
			return udmfscene::Draw(Level, SWRenderer->Scene, canvas, DVector3(64, 256, 41), 0);
		}

		// The colours of the screen's middle row well inside the canvas wall (448 ahead, 256 to
		// each side: columns 160 +- 91).
		static std::set<uint32_t> WallColours(const std::vector<uint8_t> &view, bool bgra)
		{
			std::set<uint32_t> out;
			for (int x = 100; x < 220; x++)
			{
				const size_t at = 100 * 320 + size_t(x);
				out.insert(bgra ? (uint32_t(view[at * 4]) | uint32_t(view[at * 4 + 1]) << 8 |
				                   uint32_t(view[at * 4 + 2]) << 16)
				                : view[at]);
			}
			return out;
		}
	};

	TEST_F(ScriptCanvasView, WhatAScriptDrewShowsOnTheWallInBothFormatsAndStays)
	{
		FCanvas *canvas = GetTextureCanvas("SCRIPTCV");
		ASSERT_NE(canvas, nullptr);
		EXPECT_EQ(GetTextureCanvas("STARTAN3"), nullptr) << "not a canvas texture";
		const uint8_t red = swrenderer::Rgb15ToPalette[31 * 1024];
		const uint8_t blue = swrenderer::Rgb15ToPalette[31];
		const uint8_t green = swrenderer::Rgb15ToPalette[31 * 32];

		for (bool bgra : {false, true})
		{
			SCOPED_TRACE(bgra ? "true colour" : "8-bit");
			DCanvas screen(320, 200, bgra);
			// Red with a blue right half; the wall repeats the 64-texel picture eight times.
			canvas->Drawer.ClearScreen(0xffff0000);
			canvas->Drawer.AddColorOnlyQuad(32, 0, 32, 64, 0xff0000ff, nullptr);
			canvas->NeedsUpdate = true;
			SWRenderer->DrawScriptCanvases();
			EXPECT_FALSE(canvas->NeedsUpdate);
			EXPECT_EQ(canvas->Drawer.Commands.Size(), 0u) << "no device empties the list";

			const std::vector<uint8_t> drawn = DrawView(screen);
			if (bgra)
				EXPECT_EQ(WallColours(drawn, true), (std::set<uint32_t>{0xff0000, 0x0000ff}));
			else
				EXPECT_EQ(WallColours(drawn, false), (std::set<uint32_t>{red, blue}));

			// Nothing new: the next view is the same; a later list goes over the picture.
			SWRenderer->DrawScriptCanvases();
			EXPECT_TRUE(DrawView(screen) == drawn);
			canvas->Drawer.AddColorOnlyQuad(0, 0, 16, 64, 0xff00ff00, nullptr);
			canvas->NeedsUpdate = true;
			SWRenderer->DrawScriptCanvases();
			if (bgra)
				EXPECT_EQ(WallColours(DrawView(screen), true),
				          (std::set<uint32_t>{0xff0000, 0x0000ff, 0x00ff00}));
			else
				EXPECT_EQ(WallColours(DrawView(screen), false), (std::set<uint32_t>{red, blue, green}));
		}
	}

	// A mask drawn with the colour off into the stencil, then a picture drawn where the stencil
	// holds the mask's value: the picture shows only inside the mask, as on the device.
	TEST_F(ScriptCanvasView, AStencilledDrawShowsOnlyInsideItsMask)
	{
		FCanvas *canvas = GetTextureCanvas("SCRIPTCV");
		ASSERT_NE(canvas, nullptr);
		DCanvas screen(320, 200, true);
		FDrawList2D &list = canvas->Drawer;
		list.ClearScreen(0xffff0000);
		list.AddEnableStencil(true);
		list.AddSetStencil(0, 1, 1); // increment, colour off
		list.AddColorOnlyQuad(0, 0, 32, 64, 0xff00ff00, nullptr);
		list.AddSetStencil(1, 0, 0); // keep, colour on
		list.AddColorOnlyQuad(0, 0, 64, 64, 0xff0000ff, nullptr);
		list.AddEnableStencil(false);
		// With the test off again every pixel is drawn, and a cleared stencil forgets the mask.
		list.AddColorOnlyQuad(0, 0, 64, 8, 0xffffff00, nullptr);
		list.AddClearStencil();
		list.AddEnableStencil(true);
		list.AddColorOnlyQuad(0, 56, 64, 8, 0xff00ffff, nullptr);
		canvas->NeedsUpdate = true;
		SWRenderer->DrawScriptCanvases();
		EXPECT_EQ(WallColours(DrawView(screen), true), (std::set<uint32_t>{0xff0000, 0x0000ff}))
		    << "the mask's own colour is never written, the picture only inside the mask";

		// The rows drawn with the test off (yellow, the top eighth) and after the clear, with the
		// reference still 1 (none, the bottom eighth), seen from the view's top and bottom rows.
		const std::vector<uint8_t> drawn = DrawView(screen);
		std::set<uint32_t> all;
		for (size_t at = 0; at < drawn.size() / 4; at++)
			all.insert(uint32_t(drawn[at * 4]) | uint32_t(drawn[at * 4 + 1]) << 8 |
			           uint32_t(drawn[at * 4 + 2]) << 16);
		EXPECT_EQ(all.count(0xffff00), 1u);
		EXPECT_EQ(all.count(0x00ffff), 0u);
		EXPECT_EQ(all.count(0x00ff00), 0u);
	}
} // namespace
