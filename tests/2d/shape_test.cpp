// Script shapes on the draw list without a device: the natives' matrices, AddShape's aborts and
// scissor, and the upload protocol with the renderer's hand-back over frames and destruction.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/console/cvars.h"
#include "framework/scriptruntime/vm/vmerrors.h"
#include "framework/textures/gametexture.h"
#include "declaredcvars.h"

namespace
{
	// Each test starts with an empty 640 x 400 list and a shape holding one triangle. Draw queues
	// the shape as a command, and RenderFrame stands in for the renderer, so the upload counts and
	// references can be followed without a device.
	struct ShapeTest : ::testing::Test
	{
		FGameTexture tex{nullptr, "SHAPEPIC"};
		FDrawList2D list;
		DShape2D *shape = nullptr;

		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			tex.DisplayWidth = 16;
			tex.DisplayHeight = 16;
			tex.UseType = ETextureUse::Graphic;
			list.Begin(640, 400);
			shape = new DShape2D;
			Triangle(0);
		}
		// The queued commands go first because they may still point at the shape's buffers.
		// Destroying the shape then moves its buffer record to the deferred list, which is emptied
		// last. A test may have destroyed the shape itself, hence the check.
		void TearDown() override
		{
			list.ClearCommands();
			if (shape != nullptr && !shape->IsDestroyed()) shape->Destroy();
			ReleaseDeferredShapeBuffers();
		}

		// Appends to whatever the shape holds, so the indices are counted back from the end: a
		// second call on the set-up shape adds vertices 3 to 5 and brings the index count to 6.
		// One coordinate is pushed per vertex because AddShape aborts when the counts differ.
		void Triangle(double x)
		{
			Shape2D_PushVertex(shape, DVector2(x, 0));
			Shape2D_PushVertex(shape, DVector2(x + 10, 0));
			Shape2D_PushVertex(shape, DVector2(x, 10));
			for (int i = 0; i < 3; i++)
				Shape2D_PushCoord(shape, DVector2(0, 0));
			Shape2D_PushTriangle(shape, int(shape->Vertices.Size()) - 3, int(shape->Vertices.Size()) - 2,
			                     int(shape->Vertices.Size()) - 1);
		}

		// The tag's value travels as a variable argument, so its type must be the one the tag is
		// read with: a double for the alpha, an int for the others. With the default tag the list
		// ends at once and the value is not read.
		void Draw(int tag = TAG_DONE, double value = 0)
		{
			FDrawParams parms;
			if (tag == DTAG_Alpha)
				ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 0, 0, tag, value, TAG_DONE));
			else
				ASSERT_TRUE(
				    ParseDrawTags(list, &tex, parms, DrawKindTexture, 0, 0, tag, int(value), TAG_DONE));
			list.AddShape(&tex, shape, parms);
		}

		// What the renderer does at the end of a frame: hands back every shape command in order,
		// then the list is emptied.
		void RenderFrame()
		{
			// The commands must be handed back before the list is cleared, since each one names
			// the buffer record and the pair it used.
			for (F2DCommand &cmd : list.Commands)
				ShapeCommandDrawn(cmd);
			list.ClearCommands();
		}

		// Text that matches none of the expected messages comes back when nothing aborts, so a
		// missing abort fails the caller's search.
		std::string AbortText(const std::function<void()> &draw)
		{
			try
			{
				draw();
			}
			catch (CVMAbortException &e)
			{
				return e.what();
			}
			return "no abort";
		}
	};

	TEST_F(ShapeTest, TransformNativesMultiplyOnTheLeftWithTheEnginesSineTable)
	{
		DShape2DTransform t;
		Shape2DTransform_Rotate(&t, 90);
		// The table's cosine of 90 degrees is only close to 0, while its sine is exactly 1, so the
		// two are compared differently.
		EXPECT_NEAR(t.Transform.Cells[0][0], 0, 1e-6);
		EXPECT_DOUBLE_EQ(t.Transform.Cells[1][0], 1);
		EXPECT_DOUBLE_EQ(t.Transform.Cells[0][1], -1);
		// Translation after the rotation moves the rotated point.
		Shape2DTransform_Translate(&t, DVector2(5, 7));
		double x, y;
		t.Transform.Map(1, 0, x, y);
		EXPECT_NEAR(x, 5, 1e-6);
		EXPECT_NEAR(y, 8, 1e-6);
		Shape2DTransform_Scale(&t, DVector2(2, 3));
		// (1, 0) turns to (0, 1), moves to (5, 8) and is scaled last to (10, 24). Multiplying the
		// scale on the right would scale first and give (5, 9).
		t.Transform.Map(1, 0, x, y);
		EXPECT_NEAR(x, 10, 1e-6);
		EXPECT_NEAR(y, 24, 1e-6);
		// From2D leaves the bottom row as it was.
		t.Transform.Cells[2][0] = 9;
		Shape2DTransform_From2D(&t, 1, 2, 3, 4, 5, 6);
		EXPECT_EQ(t.Transform.Cells[0][1], 2);
		EXPECT_EQ(t.Transform.Cells[1][2], 6);
		EXPECT_EQ(t.Transform.Cells[2][0], 9);
	}

	TEST_F(ShapeTest, ClearEmptiesTheArraysItsBitsName)
	{
		// 5 is bit 1 for the vertices plus bit 4 for the indices; bit 2, the coordinates, is left
		// out.
		Shape2D_Clear(shape, 5);
		EXPECT_EQ(shape->Vertices.Size(), 0u);
		EXPECT_EQ(shape->Indices.Size(), 0u);
		EXPECT_EQ(shape->Coords.Size(), 3u);
	}

	TEST_F(ShapeTest, MismatchedCountsAndIndicesOutsideTheVerticesAbort)
	{
		Shape2D_Clear(shape, 2);
		Shape2D_PushCoord(shape, DVector2(0, 0));
		Shape2D_PushCoord(shape, DVector2(1, 0));
		EXPECT_NE(AbortText([&] { Draw(); }).find("Mismatch in vertex/coord count: 3 != 2"),
		          std::string::npos);
		// The checks come before the command is added, so an aborted draw leaves nothing half made
		// on the list.
		EXPECT_TRUE(list.Commands.Size() == 0);

		// The third coordinate makes the counts equal again; otherwise the count check would abort
		// before the indices are looked at.
		Shape2D_PushCoord(shape, DVector2(1, 1));
		Shape2D_Clear(shape, 4);
		Shape2D_PushTriangle(shape, 0, 1, 3);
		EXPECT_NE(AbortText([&] { Draw(); }).find("Triangle 0 index 2: 3, max: 2"), std::string::npos);
		Shape2D_Clear(shape, 4);
		Shape2D_PushTriangle(shape, 0, 1, 2);
		Shape2D_PushTriangle(shape, 0, -1, 2);
		EXPECT_NE(AbortText([&] { Draw(); }).find("Triangle 1 index 1 is negative: -1"), std::string::npos);
		EXPECT_TRUE(list.Commands.Size() == 0);
		FDrawParams parms;
		EXPECT_NE(AbortText([&] { list.AddShape(&tex, nullptr, parms); }).find("shape is null"),
		          std::string::npos);
	}

	TEST_F(ShapeTest, AnUnchangedShapeUploadsOnceOverFramesAndEachChangeWithinAFrameAgain)
	{
		Draw();
		RenderFrame();
		Draw();
		RenderFrame();
		EXPECT_EQ(shape->BufferInfo->UploadCount, 1);
		EXPECT_EQ(shape->BufferInfo->Buffers.size(), 1u);

		// Two draws with a change between them: two pairs, each command keeping its own.
		Draw();
		// The first command has not been rendered yet, so the changed shape needs a pair of its
		// own: filling pair 0 again would change what that command draws.
		Triangle(20);
		Draw();
		ASSERT_EQ(list.Commands.Size(), 2u) << "shape commands never merge";
		EXPECT_EQ(shape->BufferInfo->UploadCount, 2);
		EXPECT_EQ(list.Commands[0].ShapeBufferIndex, 0);
		EXPECT_EQ(list.Commands[1].ShapeBufferIndex, 1);
		EXPECT_EQ(list.Commands[1].ShapeIndexCount, 6);
		RenderFrame();
		// The frame dropped both pairs; the next draw makes one fresh pair.
		EXPECT_TRUE(shape->BufferInfo->Buffers.empty());
		Draw();
		EXPECT_EQ(shape->BufferInfo->UploadCount, 3);
		EXPECT_EQ(shape->BufferInfo->Buffers.size(), 1u);
		RenderFrame();

		// The position, the translation: no upload. The alpha is in the vertex colour: one.
		list.OffsetX = 30;
		// The offset and translation end up in the command's transform, not in the vertices, so
		// the uploaded pair still fits.
		Draw(DTAG_Translation, 2);
		list.OffsetX = 0;
		RenderFrame();
		EXPECT_EQ(shape->BufferInfo->UploadCount, 3);
		Draw(DTAG_Alpha, 0.5);
		EXPECT_EQ(shape->BufferInfo->UploadCount, 4);
		// 0.5 x 255 is 127.5, cut to 127.
		EXPECT_EQ(PalA(shape->BufferInfo->Buffers[0].Vertices[0].color0), 127);
	}

	TEST_F(ShapeTest, ADestroyedShapesPairsLiveUntilTheFrameThatDrewItIsReleased)
	{
		Draw();
		DShape2DBufferInfo *info = shape->BufferInfo;
		// One reference is the shape's and one the queued command's.
		EXPECT_EQ(info->RefCount, 2);
		shape->Destroy();
		EXPECT_EQ(shape->BufferInfo, nullptr);
		ASSERT_EQ(DeferredShapeBuffers.Size(), 1u);
		// The command still draws from the pair.
		ASSERT_EQ(list.Commands[0].ShapeBuffers, info);
		EXPECT_EQ(info->Buffers[0].Vertices.Size(), 3u);
		RenderFrame();
		// The reference left is the deferred list's. Once that list is released the record may be
		// gone, so info is not read after it.
		EXPECT_EQ(info->RefCount, 1);
		ReleaseDeferredShapeBuffers();
		EXPECT_EQ(DeferredShapeBuffers.Size(), 0u);
	}

	TEST_F(ShapeTest, AShapeReachingPastTheClipIsScissoredAtTheClipMovedByTheOffset)
	{
		FDrawParams parms;
		// The triangle reaches x = 10, past a right clip of 5. The offset of 100 is set only after
		// parsing, so AddShape itself must move the clip: 0 and 5 become 100 and 105.
		ASSERT_TRUE(ParseDrawTags(list, &tex, parms, DrawKindTexture, 0, 0, DTAG_ClipRight, 5, TAG_DONE));
		list.OffsetX = 100;
		list.AddShape(&tex, shape, parms);
		list.OffsetX = 0;
		ASSERT_EQ(list.Commands.Size(), 1u);
		const F2DCommand &cmd = list.Commands[0];
		EXPECT_TRUE(cmd.Flags & CMDF_Scissor);
		EXPECT_EQ(cmd.Scissor[0], 100);
		EXPECT_EQ(cmd.Scissor[2], 105);
		EXPECT_TRUE(cmd.UseTransform);
		EXPECT_EQ(cmd.Transform.Cells[0][2], 100);
		// Inside the clip: no scissor.
		list.ClearCommands();
		FDrawParams wide;
		ASSERT_TRUE(ParseDrawTags(list, &tex, wide, DrawKindTexture, 0, 0, TAG_DONE));
		list.AddShape(&tex, shape, wide);
		EXPECT_FALSE(list.Commands.Last().Flags & CMDF_Scissor);
	}
} // namespace
