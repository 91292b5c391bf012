// The drawing natives of Screen and Canvas as scripts call them: one operation behind both, so a
// call draws the same on the screen's list as on a canvas's; the screen refuses its draws outside
// the frame's 2D pass, a canvas draws at any time and is marked only by what changes its list.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/scriptruntime/vm/vm.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "testscope.h"

// Runs each drawing native through VMCall twice, once on the global Screen2D list and once on a
// test-owned FCanvas, and compares what the two lists record. The fixture gives both lists the
// same size and no clip rectangle, then leaves the screen inside its pass and the canvas outside
// one. A shared table supplies the native pairs and their arguments, so one test can check equal
// output and another the abort outside the pass. SetOffset has its own test because it returns a
// value and must leave the canvas unmarked.
extern VMFunction *_Screen_DrawLine_VMPtr, *FCanvas_DrawLine_VMPtr;
extern VMFunction *_Screen_DrawThickLine_VMPtr, *FCanvas_DrawThickLine_VMPtr;
extern VMFunction *_Screen_Clear_VMPtr, *FCanvas_Clear_VMPtr;
extern VMFunction *_Screen_Dim_VMPtr, *FCanvas_Dim_VMPtr;
extern VMFunction *_Screen_DrawLineFrame_VMPtr, *FCanvas_DrawLineFrame_VMPtr;
extern VMFunction *_Screen_EnableStencil_VMPtr, *FCanvas_EnableStencil_VMPtr;
extern VMFunction *_Screen_SetStencil_VMPtr, *FCanvas_SetStencil_VMPtr;
extern VMFunction *_Screen_ClearStencil_VMPtr, *FCanvas_ClearStencil_VMPtr;
extern VMFunction *_Screen_SetOffset_VMPtr, *FCanvas_SetOffset_VMPtr;

namespace
{
	struct FDrawNativeCase
	{
		const char *Name;
		// Addresses of the native pointers, so the table, which is built once, still reads each
		// pointer's current value when a case is called.
		VMFunction **Screen, **Canvas;
		// The arguments without a self; OnCanvas puts the canvas in front for the canvas form.
		std::vector<VMValue> Args;
		// The screen's form aborts outside the frame's 2D pass.
		bool NeedsPass;
	};

	// An empty result means the call ran to its end. Exceptions other than CVMAbortException pass
	// through and fail the test.
	std::string AbortOf(VMFunction *f, std::vector<VMValue> args)
	{
		try
		{
			VMCall(f, args.data(), int(args.size()), nullptr, 0);
		}
		catch (CVMAbortException &e)
		{
			return e.what();
		}
		return "";
	}

	struct DrawNatives : ::testing::Test
	{
		FCanvas *Canvas = nullptr;
		void SetUp() override
		{
			StartTestRegistry();
			Canvas = new FCanvas;
			// Begin sets the canvas list's size and End closes its pass at once, so every canvas
			// call in these tests is made outside a pass.
			Canvas->Drawer.Begin(320, 200);
			Canvas->Drawer.End();
			ClearClipRect(Canvas->Drawer);
			// Screen2D is shared between tests, so commands left by an earlier one are dropped
			// before the pass opens.
			Screen2D->ClearCommands();
			Screen2D->Begin(320, 200);
			ClearClipRect(*Screen2D);
		}
		void TearDown() override
		{
			Screen2D->End();
			Screen2D->ClearCommands();
			ClearClipRect(*Screen2D);
			StopTestRegistry();
		}
		std::vector<VMValue> OnCanvas(const std::vector<VMValue> &args)
		{
			std::vector<VMValue> withSelf{VMValue(static_cast<const void *>(Canvas))};
			withSelf.insert(withSelf.end(), args.begin(), args.end());
			return withSelf;
		}
	};

	const std::vector<FDrawNativeCase> &Cases()
	{
		static const std::vector<FDrawNativeCase> cases = {
		    {"DrawLine",
		     &_Screen_DrawLine_VMPtr,
		     &FCanvas_DrawLine_VMPtr,
		     {VMValue(1.0), VMValue(2.0), VMValue(100.0), VMValue(50.0), int(0x336699), 200},
		     true},
		    {"DrawThickLine",
		     &_Screen_DrawThickLine_VMPtr,
		     &FCanvas_DrawThickLine_VMPtr,
		     {VMValue(0.0), VMValue(0.0), VMValue(60.0), VMValue(80.0), VMValue(3.0), int(0xFF00FF), 128},
		     true},
		    {"Clear", &_Screen_Clear_VMPtr, &FCanvas_Clear_VMPtr, {5, 5, 40, 30, int(0xFF204060), -1}, true},
		    {"Dim",
		     &_Screen_Dim_VMPtr,
		     &FCanvas_Dim_VMPtr,
		     {int(0x00FF00), VMValue(0.5), 0, 0, 10, 10, 6},
		     true},
		    {"DrawLineFrame",
		     &_Screen_DrawLineFrame_VMPtr,
		     &FCanvas_DrawLineFrame_VMPtr,
		     {int(0xFFFFFF), 10, 10, 20, 20, 2},
		     false},
		    {"EnableStencil", &_Screen_EnableStencil_VMPtr, &FCanvas_EnableStencil_VMPtr, {1}, true},
		    {"SetStencil", &_Screen_SetStencil_VMPtr, &FCanvas_SetStencil_VMPtr, {3, 1, 2}, true},
		    {"ClearStencil", &_Screen_ClearStencil_VMPtr, &FCanvas_ClearStencil_VMPtr, {}, true},
		};
		return cases;
	}

	TEST_F(DrawNatives, ACallDrawsTheSameOnTheScreenAndOnACanvasAndMarksTheCanvas)
	{
		for (const FDrawNativeCase &c : Cases())
		{
			SCOPED_TRACE(c.Name);
			Screen2D->ClearCommands();
			Canvas->Drawer.ClearCommands();
			Canvas->NeedsUpdate = false;
			// A fresh copy, because VMCall takes a mutable pointer and the table's entry is const
			// and used by both tests.
			std::vector<VMValue> args = c.Args;
			VMCall(*c.Screen, args.data(), int(args.size()), nullptr, 0);
			std::vector<VMValue> canvasArgs = OnCanvas(c.Args);
			VMCall(*c.Canvas, canvasArgs.data(), int(canvasArgs.size()), nullptr, 0);

			EXPECT_TRUE(Canvas->NeedsUpdate);
			const FDrawList2D &screen = *Screen2D, &canvas = Canvas->Drawer;
			ASSERT_EQ(screen.Commands.Size(), canvas.Commands.Size());
			// Two empty lists would also compare equal; this makes sure the case drew something.
			EXPECT_GT(screen.Commands.Size(), 0u);
			for (unsigned i = 0; i < screen.Commands.Size(); i++)
			{
				EXPECT_EQ(screen.Commands[i].Kind, canvas.Commands[i].Kind);
				EXPECT_EQ(screen.Commands[i].DrawType, canvas.Commands[i].DrawType);
				EXPECT_EQ(screen.Commands[i].VertCount, canvas.Commands[i].VertCount);
				EXPECT_EQ(screen.Commands[i].StencilOffset, canvas.Commands[i].StencilOffset);
			}
			ASSERT_EQ(screen.Vertices.Size(), canvas.Vertices.Size());
			// Element 0 may be addressed only if there is one; a case can record commands without
			// vertices.
			if (screen.Vertices.Size() > 0)
			{
				EXPECT_EQ(std::memcmp(&screen.Vertices[0], &canvas.Vertices[0],
				                      screen.Vertices.Size() * sizeof(F2DVertex)),
				          0);
			}
		}
	}

	TEST_F(DrawNatives, OutsideThePassTheScreenRefusesItsDrawsWhileACanvasDrawsThem)
	{
		Screen2D->End();
		for (const FDrawNativeCase &c : Cases())
		{
			SCOPED_TRACE(c.Name);
			const std::string abort = AbortOf(*c.Screen, c.Args);
			if (c.NeedsPass)
				EXPECT_NE(abort.find("Attempt to draw to screen outside a draw function"), std::string::npos);
			else
				EXPECT_EQ(abort, "");
			Canvas->NeedsUpdate = false;
			EXPECT_EQ(AbortOf(*c.Canvas, OnCanvas(c.Args)), "");
			EXPECT_TRUE(Canvas->NeedsUpdate);
		}
	}

	TEST_F(DrawNatives, AnOffsetComesBackAsTheOldOneAndLeavesACanvasUnmarked)
	{
		VMValue screenArgs[] = {VMValue(4.0), VMValue(6.0)};
		// Starts at -1 so that a returned 0 shows the native really wrote its result.
		double old[2] = {-1, -1};
		VMReturn ret;
		ret.Location = old;
		// One return slot that receives two doubles, the x and y of the old offset.
		ret.RegType = REGT_FLOAT | REGT_MULTIREG2;
		VMCall(_Screen_SetOffset_VMPtr, screenArgs, 2, &ret, 1);
		EXPECT_EQ(old[0], 0);
		EXPECT_EQ(old[1], 0);
		// The second call sees what the first one set, so it returns 4 and 6.
		VMCall(_Screen_SetOffset_VMPtr, screenArgs, 2, &ret, 1);
		EXPECT_EQ(old[0], 4);
		EXPECT_EQ(old[1], 6);
		// TearDown does not reset the offset, which would otherwise shift the draws of later
		// tests.
		Screen2D->OffsetX = Screen2D->OffsetY = 0;

		std::vector<VMValue> canvasArgs = OnCanvas({VMValue(4.0), VMValue(6.0)});
		Canvas->NeedsUpdate = false;
		// Two coordinates plus self. The first call's result, the canvas's starting offset, is not
		// checked.
		VMCall(FCanvas_SetOffset_VMPtr, canvasArgs.data(), 2 + 1, &ret, 1);
		VMCall(FCanvas_SetOffset_VMPtr, canvasArgs.data(), 2 + 1, &ret, 1);
		EXPECT_EQ(old[0], 4);
		EXPECT_EQ(old[1], 6);
		EXPECT_FALSE(Canvas->NeedsUpdate) << "an offset is not a change of the list";
	}
} // namespace
