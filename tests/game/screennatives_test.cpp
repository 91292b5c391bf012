// The screen's drawing natives as scripts call them, over the real 2D drawer service: the check of
// the frame's 2D pass, the clip rectangle, dims and a tagged text draw on the screen's list.
#include <gtest/gtest.h>

#include <string>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/services2d.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/screengeometry.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/palette.h"
#include "framework/utility/services/drawer2dservice.h"
#include "testscope.h"

// Native functions are called through VMCall with hand-built argument arrays, and the results are
// read back from the return slots or from the vertices queued on Screen2D. The fixture empties
// that shared list and its clip rectangle around every test, and tests that need an open pass call
// Begin themselves. A script abort arrives as a C++ exception, which the fixture's Abort helper
// turns into text to search.
extern VMFunction *_Screen_SetClipRect_VMPtr;
extern VMFunction *_Screen_GetClipRect_VMPtr;
extern VMFunction *_Screen_Dim_VMPtr;
extern VMFunction *_Screen_Clear_VMPtr;
extern VMFunction *_Screen_DrawText_VMPtr;
extern VMFunction *_Screen_DrawChar_VMPtr;
extern VMFunction *_Screen_DrawTexture_VMPtr;
extern VMFunction *_Screen_DrawLineFrame_VMPtr;
extern VMFunction *_Screen_PaletteColor_VMPtr;
extern VMFunction *_Screen_GetAspectRatio_VMPtr;
extern VMFunction *_Screen_GetWidth_VMPtr;

namespace
{

	struct ScreenNatives : ::testing::Test
	{
		static void SetUpTestSuite() { StartTestRegistry(); }
		void SetUp() override
		{
			V_Install2DServices();
			// Screen2D outlives a test, so leftover commands would upset the exact vertex count
			// and indexes checked below.
			Screen2D->ClearCommands();
			ClearClipRect(*Screen2D);
		}
		void TearDown() override
		{
			// Closes whatever pass the test began, also when an ASSERT left the test early.
			Screen2D->End();
			Screen2D->ClearCommands();
			ClearClipRect(*Screen2D);
		}
		// Returns the abort's message, or an empty string when the call ran through. No return
		// slots are passed, so it suits calls made only for their effect.
		static std::string Abort(VMFunction *f, VMValue *args, int count)
		{
			try
			{
				VMCall(f, args, count, nullptr, 0);
			}
			catch (CVMAbortException &e)
			{
				return e.what();
			}
			return "";
		}
	};

	TEST_F(ScreenNatives, DrawingOutsideThePassAborts)
	{
		Screen2D->End();
		VMValue dim[] = {VMValue(int(0xFF0000)), VMValue(0.5), 0, 0, 10, 10, 6};
		EXPECT_NE(Abort(_Screen_Dim_VMPtr, dim, 7).find("Attempt to draw to screen outside a draw function"),
		          std::string::npos);
		// The frame rectangle and the clip rectangle are not drawing state the pass guards.
		VMValue frame[] = {VMValue(int(0xFFFFFFFF)), 10, 10, 20, 20, 1};
		EXPECT_EQ(Abort(_Screen_DrawLineFrame_VMPtr, frame, 6), "");
		// A null font aborts DrawText before the pass is looked at; DrawChar with one draws nothing.
		FString text = "x";
		uint8_t types[] = {0, 0, 0, 0, 0, 0};
		VMValue drawtext[] = {VMValue(nullptr), 0, VMValue(0.0), VMValue(0.0), &text, VMValue(types)};
		EXPECT_NE(Abort(_Screen_DrawText_VMPtr, drawtext, 6).find("font"), std::string::npos);
	}

	TEST_F(ScreenNatives, ClipRectDimAndClearReachTheScreensList)
	{
		Screen2D->Begin(640, 400);
		// The right and bottom edges lie at -10 + 100 = 90. Cutting the negative corner to 0 moves
		// the origin but not those edges, which leaves 0, 0, 90, 90.
		VMValue clip[] = {-10, -10, 100, 100};
		VMCall(_Screen_SetClipRect_VMPtr, clip, 4, nullptr, 0);
		int x = 1, y = 1, w = 0, h = 0;
		VMReturn rets[4] = {VMReturn(&x), VMReturn(&y), VMReturn(&w), VMReturn(&h)};
		VMCall(_Screen_GetClipRect_VMPtr, nullptr, 0, rets, 4);
		EXPECT_EQ(x, 0);
		EXPECT_EQ(y, 0);
		EXPECT_EQ(w, 90);
		EXPECT_EQ(h, 90);
		// Two results asked for: the other two are left alone.
		int a = 7, b = 7, c = 7, d = 7;
		// The array has only two slots, so a native that wrote all four results regardless would
		// run past its end.
		VMReturn two[2] = {VMReturn(&a), VMReturn(&b)};
		VMCall(_Screen_GetClipRect_VMPtr, nullptr, 0, two, 2);
		EXPECT_EQ(a, 0);
		EXPECT_EQ(c + d, 14);

		// Amount 0 queues nothing and the other two queue four vertices each, eight in all. Vertex
		// 0 belongs to amount 2.0, held at full alpha 0xFF; vertex 4 belongs to 0.5, where 127.5
		// is cut to 0x7F.
		for (double amount : {0.0, 2.0, 0.5})
		{
			VMValue dim[] = {VMValue(int(0x00FF00)), VMValue(amount), 0, 0, 10, 10, 6};
			VMCall(_Screen_Dim_VMPtr, dim, 7, nullptr, 0);
		}
		ASSERT_EQ(Screen2D->Vertices.Size(), 8u) << "amount 0 adds nothing";
		EXPECT_EQ(Screen2D->Vertices[0].color0, 0xFF00FF00u);
		EXPECT_EQ(Screen2D->Vertices[4].color0, 0x7F00FF00u);
		VMValue clear[] = {0, 0, 100, 100, 0, 5};
		VMCall(_Screen_Clear_VMPtr, clear, 6, nullptr, 0);
		EXPECT_FLOAT_EQ(Screen2D->Vertices.Last().x, 90) << "clipped to the clip rectangle";
	}

	TEST_F(ScreenNatives, PaletteColorsOutsideThePaletteAreZeroAndNoResultAskedWritesNone)
	{
		// The palette is global, so the three entries are put back at the end. The checks between
		// use EXPECT, not ASSERT, so that a failure still reaches the restore.
		const uint32_t saved[3] = {GamePalette.BaseColors[0], GamePalette.BaseColors[128],
		                           GamePalette.BaseColors[255]};
		GamePalette.BaseColors[0] = 0xFF102030;
		GamePalette.BaseColors[128] = 0xFF405060;
		GamePalette.BaseColors[255] = 0xFF708090;
		const struct
		{
			int Index;
			uint32_t Colour;
		} rows[] = {{0, 0xFF102030}, {128, 0xFF405060}, {255, 0xFF708090}, {256, 0}, {-1, 0}, {100000, 0}};
		for (const auto &row : rows)
		{
			// Starts at neither 0 nor a palette colour, so a result that was never written shows
			// up even in the rows that expect 0.
			int colour = 7;
			VMValue index[] = {row.Index};
			VMReturn ret(&colour);
			EXPECT_EQ(VMCall(_Screen_PaletteColor_VMPtr, index, 1, &ret, 1), 1);
			EXPECT_EQ(uint32_t(colour), row.Colour) << "index " << row.Index;
		}
		VMValue index[] = {0};
		EXPECT_EQ(VMCall(_Screen_PaletteColor_VMPtr, index, 1, nullptr, 0), 0);
		GamePalette.BaseColors[0] = saved[0];
		GamePalette.BaseColors[128] = saved[1];
		GamePalette.BaseColors[255] = saved[2];
	}

	TEST_F(ScreenNatives, TheAspectRatioIsTheDevicesAndTheWidthTheScreens)
	{
		// The device is dereferenced below, so one must exist; a device already present is kept.
		if (RenderDevice == nullptr) V_InitDummyFrameBuffer();
		double ratio = 0;
		VMReturn ret(&ratio);
		VMCall(_Screen_GetAspectRatio_VMPtr, nullptr, 0, &ret, 1);
		EXPECT_DOUBLE_EQ(ratio, double(V_GetActiveAspectRatio(RenderDevice->Width, RenderDevice->Height)));
		// The width comes from the size given to Begin, while the ratio above comes from the
		// device's own size.
		Screen2D->Begin(640, 400);
		int width = 0;
		VMReturn w(&width);
		VMCall(_Screen_GetWidth_VMPtr, nullptr, 0, &w, 1);
		EXPECT_EQ(width, 640);
	}

	TEST_F(ScreenNatives, TaggedDrawsReadTheirTagsAndRefuseWrongTypes)
	{
		// With the pass open, the abort cannot be the one for drawing outside it.
		Screen2D->Begin(640, 400);
		// A float where a tag belongs aborts even when no texture is drawn.
		uint8_t types[] = {0, 0, 1, 1, 1, 0};
		VMValue drawtex[] = {0, 0, VMValue(1.0), VMValue(2.0), VMValue(1.5), VMValue(types)};
		EXPECT_NE(Abort(_Screen_DrawTexture_VMPtr, drawtex, 6)
		              .find("Invalid parameter in draw function, int expected"),
		          std::string::npos);
	}

} // namespace
