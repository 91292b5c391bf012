// The 2D list through a render state without a GPU: a render device of the test's own that keeps
// the buffers it is asked for, and a render state that writes down every operation and the state
// each draw captured. What reaches the state for special colour maps, desaturation, the overlay
// colour, stencil commands, line smoothing, scissors, textures, transforms and shapes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/shape2d.h"
#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/rendering/buffers.h"
#include "framework/rendering/draw2d.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/material.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, gl_aalines);
EXTERN_CVAR(Bool, hw_2dmip);

namespace
{
	// Stands in for a GPU buffer by copying what SetData is given. Partial updates, locking and
	// mapping do nothing and Lock returns null, so contents that arrive by those ways are not
	// recorded.
	class FTestBuffer : public IBuffer
	{
	public:
		void SetData(size_t size, const void *data, int usage) override
		{
			Bytes.assign(static_cast<const uint8_t *>(data), static_cast<const uint8_t *>(data) + size);
			Usage = usage;
		}
		void SetSubData(size_t, size_t, const void *) override {}
		void *Lock(unsigned int) override { return nullptr; }
		void Unlock() override {}
		void Resize(size_t) override {}
		void Map() override {}
		void Unmap() override {}

		std::vector<uint8_t> Bytes;
		// Stays -1 until SetData has run.
		int Usage = -1;
		int Stride = 0;
	};

	// Keeps what the renderer asks of a device: its buffers' bytes (the buffers themselves are
	// deleted by the renderer) and one material per texture.
	class FTestDevice : public DFrameBuffer
	{
	public:
		// Window, screen area and coordinate space have the same 640 by 400 size, so list
		// coordinates reach the target without scaling or an offset.
		FTestDevice() : DFrameBuffer(640, 400)
		{
			Width = 640;
			Height = 400;
			screenArea = {0, 0, 640, 400};
			coordSpace[0] = 640;
			coordSpace[1] = 400;
		}
		void InitializeState() override {}
		bool IsFullscreen() override { return false; }
		int GetClientWidth() override { return 640; }
		int GetClientHeight() override { return 400; }
		IBuffer *CreateVertexBuffer(int, int attributeCount, size_t stride,
		                            const VertexAttributeDesc *attrs) override
		{
			VertexStride = int(stride);
			// Copied, because the caller's array is passed as a bare pointer and the test looks at
			// the attributes after the pass.
			Attributes.assign(attrs, attrs + attributeCount);
			auto *b = new FTestBuffer;
			Made.push_back(b);
			return b;
		}
		IBuffer *CreateIndexBuffer() override
		{
			auto *b = new FTestBuffer;
			Made.push_back(b);
			return b;
		}
		FMaterial *GetMaterial(FGameTexture *tex, int scaleFlags) override
		{
			return FMaterial::ValidateTexture(tex, scaleFlags, true);
		}

		int VertexStride = 0;
		std::vector<VertexAttributeDesc> Attributes;
		// Not owned. The renderer may have deleted the buffers by the time a test looks, so use
		// the number of entries and do not follow the pointers.
		std::vector<FTestBuffer *> Made;
	};

	// The state one draw captured.
	struct FDrawn
	{
		// The kind of call, then type, first element and count: "indexed 2 6 6" is an indexed draw
		// of type 2 that starts at index 6 and takes six indices.
		std::string What;
		int TextureMode;
		bool Textured, Brightmap;
		FMaterial *Material;
		int Clamp, Translation;
		SurfaceUniforms Uniforms;
		uint32_t FogColor;
		uint8_t FogMode;
		uint32_t Style;
		int SpecialEffect;
		// Left, bottom row, width and height as SetScissor got them, unlike a command's Scissor,
		// which holds four edges.
		int Scissor[4];
		bool Stencil;
		float Model[16], TextureMatrix[16];
		IBuffer *Vertices, *Indices;
	};

	// The overrides come in three sorts. Some append to Log, where the order of calls matters;
	// some keep the latest value for the next Capture; the rest do nothing and return a neutral
	// value. The remaining state is read from the members that FRenderState's own setters fill.
	class FWritingRenderState : public FRenderState
	{
	public:
		void EndRenderPass() override {}
		std::pair<FlatVertex *, unsigned int> AllocVertices(unsigned int) override { return {nullptr, 0}; }
		void UploadFlatBuffers(const std::vector<FlatVertex> &, const std::vector<uint32_t> &) override {}
		void WriteVertices(unsigned int, const FlatVertex *, unsigned int) override {}
		void ResetVertices() override {}
		int UploadViewpoint(const ViewpointUniforms &u) override
		{
			Viewpoint = u;
			Log += "viewpoint;";
			return 0;
		}
		void SetViewpoint(int) override {}
		// Model is an array member, so sizeof gives its full 16 floats. The second matrix is
		// dropped.
		void SetModelMatrix(const float *m, const float *) override { memcpy(Model, m, sizeof(Model)); }
		void SetTextureMatrix(const float *m) override { memcpy(TexMatrix, m, sizeof(TexMatrix)); }
		int UploadLights(const FDynLightData &) override { return -1; }
		int UploadBones(const std::vector<float> &) override { return -1; }
		int UploadFogballs(const std::vector<float> &) override { return -1; }
		void ClearScreen() override {}
		void Draw(int type, int index, int count, bool) override { Capture("draw", type, index, count); }
		void DrawIndexed(int type, int index, int count, bool) override
		{
			Capture("indexed", type, index, count);
		}
		bool SetDepthClamp(bool) override { return false; }
		void SetDepthMask(bool) override {}
		void SetDepthFunc(int) override {}
		void SetDepthRange(float, float) override {}
		void SetColorMask(bool, bool, bool, bool) override {}
		void SetStencil(int offset, int op, int flags) override
		{
			Log += "stencil " + std::to_string(offset) + " " + std::to_string(op) + " " +
			       std::to_string(flags) + ";";
		}
		void SetCulling(int) override {}
		void Clear(int targets) override { Log += "clear " + std::to_string(targets) + ";"; }
		// Both logged and kept: the log shows where the switch falls between draws, the flag what
		// a draw ran with.
		void EnableStencil(bool on) override
		{
			StencilOn = on;
			Log += on ? "stencil on;" : "stencil off;";
		}
		// Kept but not logged, so a change of scissor shows up in the draws that follow and not in
		// the expected log strings.
		void SetScissor(int x, int y, int w, int h) override
		{
			Scissor[0] = x;
			Scissor[1] = y;
			Scissor[2] = w;
			Scissor[3] = h;
		}
		void SetViewport(int x, int y, int w, int h) override
		{
			Log += "viewport " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
			       std::to_string(h) + ";";
		}
		void EnableDepthTest(bool on) override { Log += on ? "depth on;" : "depth off;"; }
		void EnableLineSmooth(bool on) override { Log += on ? "smooth on;" : "smooth off;"; }
		void EnableDrawBuffers(int, bool) override {}
		void DispatchLightTiles(const float *, float) override {}
		void DrawLevelMesh(int, bool) override {}
		int GetNextQueryIndex() override { return 0; }
		void BeginQuery() override {}
		void EndQuery() override {}
		void GetQueryResults(int, int, std::vector<bool> &) override {}
		void RaytraceLevelMeshView(const float *, const float *, float, float) override {}

		// Both draw calls end here. The state is copied by value because the renderer goes on to
		// change and reset it, and a test looks at the draws after the whole pass. The draw also
		// goes into Log, which fixes its place among the stencil and clear calls.
		void Capture(const char *kind, int type, int index, int count)
		{
			FDrawn d;
			d.What = std::string(kind) + " " + std::to_string(type) + " " + std::to_string(index) + " " +
			         std::to_string(count);
			d.TextureMode = mTextureMode;
			d.Textured = (mFlags & TextureEnabledFlag) != 0;
			d.Brightmap = (mFlags & BrightmapEnabledFlag) != 0;
			d.Material = mMaterial.mMaterial;
			d.Clamp = mMaterial.mClampMode;
			d.Translation = mMaterial.mTranslation;
			d.Uniforms = mSurfaceUniforms;
			d.FogColor = mFogColor;
			d.FogMode = mFogEnabled;
			d.Style = GetRenderStyleWord();
			d.SpecialEffect = mSpecialEffect;
			memcpy(d.Scissor, Scissor, sizeof(Scissor));
			d.Stencil = StencilOn;
			memcpy(d.Model, Model, sizeof(Model));
			memcpy(d.TextureMatrix, TexMatrix, sizeof(TexMatrix));
			d.Vertices = mVertexBuffer;
			d.Indices = mIndexBuffer;
			Draws.push_back(d);
			Log += d.What + ";";
		}

		std::string Log;
		std::vector<FDrawn> Draws;
		ViewpointUniforms Viewpoint = {};
		int Scissor[4] = {};
		bool StencilOn = false;
		// Both matrices start as identity, so a draw made before any matrix call captures an
		// untransformed one.
		float Model[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
		float TexMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
	};

	// Differs from a plain FTexture in returning an aspect ratio pointer that is not null, which
	// makes the renderer treat it as a canvas.
	class FCanvasPicture : public FTexture
	{
	public:
		float *CanvasAspectRatio() override { return &Aspect; }
		float Aspect = 1.0f;
	};

	// Puts the test device in the global RenderDevice for the length of a test. State and List are
	// declared after Device and so are destroyed before it.
	class Render2DListTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			Device = std::make_unique<FTestDevice>();
			Saved = RenderDevice;
			// The renderer finds its device through this global, so it must be set before
			// Render2DList is called.
			RenderDevice = Device.get();
			List.Width = 640;
			List.Height = 400;
		}
		void TearDown() override
		{
			// TearDown runs before the fixture's members are destroyed, so the global never points
			// at a deleted test device. The cvar outlives the test too: left on, it would change
			// the set-up log that the stencil test searches.
			RenderDevice = Saved;
			*gl_aalines = false;
		}

		// A quad of four vertices and six indices with the command's set-up.
		F2DCommand &Quad(uint32_t color, FGameTexture *texture = nullptr)
		{
			// Taken before the vertices are pushed, so it is the index of the quad's first vertex.
			const int base = int(List.Vertices.Size());
			for (int i = 0; i < 4; i++)
			{
				F2DVertex v;
				// Bit 0 of i picks the column and bit 1 the row: i = 2 gives the corner (10, 20)
				// with texture coordinates 0 and 1.
				v.Set(i & 1 ? 20 : 10, i & 2 ? 20 : 10, i & 1, i >> 1, color);
				List.Vertices.Push(v);
			}
			F2DCommand cmd;
			cmd.Texture = texture;
			cmd.VertIndex = base;
			cmd.VertCount = 4;
			// Must be read before AddQuadIndices appends the six indices. A second quad therefore
			// starts at 6 and a third at 12, the numbers the expected draw strings contain.
			cmd.IndexIndex = int(List.Indices.Size());
			cmd.IndexCount = 6;
			cmd.Style = LegacyRenderStyle(6);
			List.AddQuadIndices(base);
			List.Commands.Push(cmd);
			// The reference points into the command array, and a later push can move that array.
			// Finish setting up one command before adding the next, as the tests here do.
			return List.Commands.Last();
		}
		// Kind 1 switches the stencil test on or off, 2 sets offset, operation and flags, and 3
		// clears the stencil. Arguments that do not belong to the chosen kind keep their defaults.
		void Stencil(int kind, bool on = false, int offset = 0, int op = 0, int flags = 0)
		{
			F2DCommand cmd;
			cmd.Kind = kind;
			cmd.StencilEnable = on;
			cmd.StencilOffset = offset;
			cmd.StencilOp = op;
			cmd.StencilFlags = flags;
			List.Commands.Push(cmd);
		}

		DFrameBuffer *Saved = nullptr;
		std::unique_ptr<FTestDevice> Device;
		FDrawList2D List;
		FWritingRenderState State;
	};

	TEST_F(Render2DListTest, AnEmptyListSetsTheFixedStateAndDrawsNothing)
	{
		*gl_aalines = true;
		Render2DList(List, State);
		// This set-up runs before any command is looked at. The smoothing entry comes last and
		// follows gl_aalines, which is on in this test.
		EXPECT_EQ(State.Log,
		          "viewport 0 0 640 400;viewpoint;stencil off;stencil 0 0 0;clear 2;depth off;smooth on;");
		EXPECT_TRUE(Device->Made.empty()) << "no buffers for an empty list";
		// Ortho (0, 640, 400, 0, -1, 1): x 0 -> -1, x 640 -> 1, y 0 -> 1, y 400 -> -1.
		EXPECT_FLOAT_EQ(State.Viewpoint.ProjectionMatrix[0], 2.0f / 640.0f);
		EXPECT_FLOAT_EQ(State.Viewpoint.ProjectionMatrix[5], -2.0f / 400.0f);
		// Elements 12 and 13 are the translation of a column-major matrix: x = 640 gives 640 * 2 /
		// 640 - 1 = 1.
		EXPECT_FLOAT_EQ(State.Viewpoint.ProjectionMatrix[12], -1.0f);
		EXPECT_FLOAT_EQ(State.Viewpoint.ProjectionMatrix[13], 1.0f);
		EXPECT_FLOAT_EQ(State.Viewpoint.ClipHeight, -10000000.0f);
		EXPECT_FLOAT_EQ(State.Viewpoint.GlobVis, 1.0f);
	}

	// Six quads with different effects go through one pass, so each draw shows its own effect and
	// also that the previous command's effect has been taken back.
	TEST_F(Render2DListTest, EachCommandsEffectsReachTheRenderStateOfItsDraw)
	{
		FGameTexture picture(nullptr, "PICTURE");
		picture.UseType = ETextureUse::FontChar;
		FGameTexture nullTexture(nullptr, "NULL");
		nullTexture.UseType = ETextureUse::Null;

		Quad(0xff102030); // plain, untextured
		F2DCommand &special = Quad(0xffffffff, &picture);
		// Both colours have red in bits 16 to 23, green in 8 to 15 and blue in 0 to 7. The first
		// ends up in ObjectColor and the second in AddColor, with the top byte as the fourth
		// component.
		special.SpecialColormap[0] = 0xff336699;
		special.SpecialColormap[1] = 0x80ccddee;
		special.Translation = 7;
		F2DCommand &desaturated = Quad(0xffffffff, &picture);
		desaturated.Desaturate = 51;
		desaturated.Flags = CMDF_Wrap;
		F2DCommand &overlay = Quad(0x80ffffff, &picture);
		// The top byte is 0 and the other three are not: the colour must get through whole, with a
		// fourth fog component of 0.
		overlay.OverlayColor = 0x00402010;
		overlay.Style = LegacyRenderStyle(9); // stencil-filled: no brightmap
		overlay.DrawMode = TM_STENCIL;
		F2DCommand &indexed = Quad(0xffffffff, &picture);
		indexed.Flags = CMDF_Indexed;
		indexed.LightLevel = 102;
		// Asks for burning on a texture that does not count as one, so the draw must drop both the
		// texture and the effect.
		F2DCommand &burn = Quad(0xffffffff, &nullTexture);
		burn.Flags = CMDF_Burn | CMDF_Scissor;
		// Four edges in list coordinates, in the order left, top, right, bottom, not a corner and
		// a size. The left edge lies off the screen on purpose.
		burn.Scissor[0] = -30;
		burn.Scissor[1] = 100;
		burn.Scissor[2] = 200;
		burn.Scissor[3] = 300;
		burn.ScreenFade = 0.25f;

		Render2DList(List, State);
		ASSERT_EQ(State.Draws.size(), 6u);
		const FDrawn &d0 = State.Draws[0];
		EXPECT_EQ(d0.What, "indexed 2 0 6");
		EXPECT_FALSE(d0.Textured);
		EXPECT_EQ(d0.FogMode, 2) << "the 2D overlay mode";
		EXPECT_EQ(d0.Style, 0x00030201u) << "Translucent: add, source alpha, one minus source alpha";
		EXPECT_EQ(d0.TextureMode, 0);
		EXPECT_FLOAT_EQ(d0.Uniforms.AlphaThreshold, 0.0f);
		EXPECT_EQ(d0.Scissor[2], -1) << "no clip: the whole target";
		EXPECT_TRUE(d0.Brightmap);

		const FDrawn &d1 = State.Draws[1];
		// The second quad's six indices follow the first's, so the draw starts at index 6.
		EXPECT_EQ(d1.What, "indexed 2 6 6");
		EXPECT_TRUE(d1.Textured);
		EXPECT_EQ(d1.TextureMode, 7) << "the special colour map";
		EXPECT_FLOAT_EQ(d1.Uniforms.ObjectColor[0], 0x33 / 255.0f);
		EXPECT_FLOAT_EQ(d1.Uniforms.ObjectColor[1], 0x66 / 255.0f);
		EXPECT_FLOAT_EQ(d1.Uniforms.ObjectColor[2], 0x99 / 255.0f);
		EXPECT_FLOAT_EQ(d1.Uniforms.ObjectColor[3], 1.0f) << "the flag byte";
		EXPECT_FLOAT_EQ(d1.Uniforms.AddColor[0], 0xcc / 255.0f);
		EXPECT_FLOAT_EQ(d1.Uniforms.AddColor[3], 0x80 / 255.0f);
		ASSERT_NE(d1.Material, nullptr);
		EXPECT_EQ(d1.Material->Source(), &picture);
		// Gives 4 with the cvar off and 3 with it on, so the check holds for either setting.
		EXPECT_EQ(d1.Clamp, 4 - int(*hw_2dmip));
		EXPECT_EQ(d1.Translation, 7);
		EXPECT_NE(picture.Flags & 0x800, 0) << "marked as used";

		const FDrawn &d2 = State.Draws[2];
		EXPECT_EQ(d2.TextureMode, 0);
		// ObjectColor is back to white and AddColor to zero, though this command sets neither.
		// Without that reset the first colour map would tint the rest of the list.
		EXPECT_FLOAT_EQ(d2.Uniforms.ObjectColor[0], 1.0f) << "the colour map's tint is undone after its draw";
		EXPECT_FLOAT_EQ(d2.Uniforms.AddColor[0], 0.0f);
		EXPECT_FLOAT_EQ(d2.Uniforms.DesaturationFactor, 51 / 255.0f);
		EXPECT_EQ(d2.Clamp, 0) << "a wrapped picture is not clamped";

		const FDrawn &d3 = State.Draws[3];
		EXPECT_EQ(d3.FogColor, 0x00402010u);
		EXPECT_FLOAT_EQ(d3.Uniforms.FogColor[0], 0x40 / 255.0f);
		EXPECT_FLOAT_EQ(d3.Uniforms.FogColor[1], 0x20 / 255.0f);
		EXPECT_FLOAT_EQ(d3.Uniforms.FogColor[2], 0x10 / 255.0f);
		EXPECT_FLOAT_EQ(d3.Uniforms.FogColor[3], 0.0f);
		// The previous draw had 51 / 255 = 0.2 here, so the factor is set anew for this command.
		EXPECT_FLOAT_EQ(d3.Uniforms.DesaturationFactor, 0.0f);
		EXPECT_EQ(d3.TextureMode, TM_STENCIL);
		EXPECT_FALSE(d3.Brightmap) << "a fill-coloured style has no brightmap";
		// The low three bytes equal those of style 6 above; the 8 in the top byte is what this
		// style adds.
		EXPECT_EQ(d3.Style, 0x08030201u);

		const FDrawn &d4 = State.Draws[4];
		EXPECT_FLOAT_EQ(d4.Uniforms.LightLevel, 102 / 255.0f);
		ASSERT_NE(d4.Material, nullptr);
		EXPECT_EQ(d4.Material->GetScaleFlags() & 4, 4) << "an indexed-colour draw's scale flag";

		const FDrawn &d5 = State.Draws[5];
		EXPECT_FALSE(d5.Textured) << "the Null texture draws untextured";
		EXPECT_EQ(d5.SpecialEffect, -1) << "burning needs a texture";
		EXPECT_FLOAT_EQ(d5.Uniforms.DynLightColor[3], 0.25f) << "the fade factor";
		// Left -30 starts at 0; window rows run from the bottom: 400 - 300 up to 400 - 100.
		EXPECT_EQ(d5.Scissor[0], 0);
		EXPECT_EQ(d5.Scissor[1], 100);
		EXPECT_EQ(d5.Scissor[2], 200);
		EXPECT_EQ(d5.Scissor[3], 200);

		// Afterwards the 2D state is undone.
		EXPECT_EQ(State.mFogEnabled, 0);
		EXPECT_EQ(State.mTextureMode, 0);
		EXPECT_EQ(State.mVertexBuffer, nullptr);
		EXPECT_EQ(State.mIndexBuffer, nullptr);
		EXPECT_EQ(State.Scissor[2], -1);
		EXPECT_FLOAT_EQ(State.mSurfaceUniforms.LightLevel, 1.0f);
		EXPECT_FLOAT_EQ(State.mSurfaceUniforms.DynLightColor[3], 1.0f);
		EXPECT_EQ(State.mFlags & (FRenderState::TextureEnabledFlag | FRenderState::BrightmapEnabledFlag),
		          FRenderState::TextureEnabledFlag | FRenderState::BrightmapEnabledFlag);
	}

	// Checks the effect and both matrices on four quads. Each special quad has a plain or
	// different one after it, to show that the setting ends with its command.
	TEST_F(Render2DListTest, BurningAndCanvasesAndTransformsSetTheirEffectAndMatrices)
	{
		FGameTexture picture(nullptr, "PICTURE");
		picture.UseType = ETextureUse::Graphic;
		auto *canvasPicture = new FCanvasPicture;
		FGameTexture canvas(canvasPicture, "CANVAS");
		canvas.UseType = ETextureUse::Wall;

		Quad(0xffffffff, &picture).Flags = CMDF_Burn;
		Quad(0xffffffff, &canvas);
		F2DCommand &moved = Quad(0xffffffff);
		moved.UseTransform = true;
		// The first index is the output row and the second the input column, with the offset in
		// column 2. The point (10, 10) goes to (2*10 + 3*10 + 40, 5*10 + 7*10 + 50) = (90, 170).
		moved.Transform.Cells[0][0] = 2;
		moved.Transform.Cells[0][1] = 3;
		moved.Transform.Cells[0][2] = 40;
		moved.Transform.Cells[1][0] = 5;
		moved.Transform.Cells[1][1] = 7;
		moved.Transform.Cells[1][2] = 50;
		Quad(0xffffffff);

		Render2DList(List, State);
		ASSERT_EQ(State.Draws.size(), 4u);
		EXPECT_EQ(State.Draws[0].SpecialEffect, 2) << "the burn effect";
		EXPECT_EQ(State.Draws[1].SpecialEffect, -1);
		// The canvas is flipped: v' = 1 - v.
		EXPECT_FLOAT_EQ(State.Draws[1].TextureMatrix[5], -1.0f);
		EXPECT_FLOAT_EQ(State.Draws[1].TextureMatrix[13], 1.0f);
		EXPECT_FLOAT_EQ(State.Draws[2].TextureMatrix[5], 1.0f) << "and only the canvas";
		// x' = 2x + 3y + 40, y' = 5x + 7y + 50 as a column-major matrix.
		const float want[16] = {2, 5, 0, 0, 3, 7, 0, 0, 0, 0, 1, 0, 40, 50, 0, 1};
		for (int i = 0; i < 16; i++)
			EXPECT_FLOAT_EQ(State.Draws[2].Model[i], want[i]) << i;
		EXPECT_FLOAT_EQ(State.Draws[3].Model[0], 1.0f) << "the transform ends with its command";
		EXPECT_FLOAT_EQ(State.Draws[3].Model[12], 0.0f);
	}

	TEST_F(Render2DListTest, StencilCommandsReachTheStateInTheListsOrder)
	{
		Stencil(3);
		Stencil(2, false, 1, SOP_Increment, 1);
		Stencil(1, true);
		Quad(0xffffffff);
		// Changes the stencil settings while the test stays on, so the second quad is still drawn
		// with it enabled.
		Stencil(2, false, 0, SOP_Keep, 0);
		Quad(0xffffffff);
		Stencil(1, false);
		Quad(0xffffffff);
		Render2DList(List, State);
		const std::string log = State.Log;
		// The smoothing call ends the fixed set-up, so the text after it is what the commands
		// caused. The search relies on gl_aalines being off.
		const size_t start = log.find("smooth off;");
		ASSERT_NE(start, std::string::npos);
		// The last two entries, "stencil off" and "stencil 0 0 0", belong to no command: they are
		// the clean-up at the end of the pass. The third quad comes before them, after the list's
		// own switch-off.
		EXPECT_EQ(log.substr(start + strlen("smooth off;")),
		          "clear 2;stencil 1 1 1;stencil on;indexed 2 0 6;stencil 0 0 0;indexed 2 6 6;stencil off;"
		          "indexed 2 12 6;stencil off;stencil 0 0 0;");
		ASSERT_EQ(State.Draws.size(), 3u);
		EXPECT_TRUE(State.Draws[0].Stencil);
		EXPECT_FALSE(State.Draws[2].Stencil);
	}

	// Also covers how a draw without indices goes out, and what happens to a command whose
	// vertices are not all in the list.
	TEST_F(Render2DListTest, TheUploadCarriesRedFirstColoursInTheTwoDimensionalFormat)
	{
		Quad(0xff112233);
		F2DCommand line;
		line.DrawType = F2DCommand::DrawTypeLines;
		line.VertIndex = 0;
		line.VertCount = 2;
		line.Style = LegacyRenderStyle(6);
		List.Commands.Push(line);
		F2DCommand outside = line;
		// Two vertices from index 3 would need a fifth, and the quad supplied four.
		outside.VertIndex = 3;
		List.Commands.Push(outside); // past the list's four vertices: not drawn
		Render2DList(List, State);
		// One vertex and one index buffer serve the whole list, not one pair per command.
		ASSERT_EQ(Device->Made.size(), 2u);
		EXPECT_EQ(Device->VertexStride, 28);
		ASSERT_EQ(Device->Attributes.size(), 3u);
		EXPECT_EQ(Device->Attributes[2].location, 2);
		EXPECT_EQ(Device->Attributes[2].format, VFmt_Byte4);
		EXPECT_EQ(Device->Attributes[2].offset, 24);
		// The exchange is done in place in the list's own vertices, and this flag records it. A
		// second exchange would bring 0xff112233 back.
		EXPECT_FALSE(List.ColorsInEngineOrder);
		EXPECT_EQ(List.Vertices[0].color0, 0xff332211u) << "red and blue exchanged";
		ASSERT_EQ(State.Draws.size(), 2u);
		EXPECT_EQ(State.Draws[1].What, "draw 1 0 2");
		// A second pass over the same list does not swap again.
		Render2DList(List, State);
		EXPECT_EQ(List.Vertices[0].color0, 0xff332211u);
	}
} // namespace

namespace
{
	// The rectangles in reading order (their order in the list is no part of the answer).
	std::string Rects(const IntRect *rects, int count)
	{
		// Sorts a copy by top edge and then by left edge, which leaves the caller's array alone.
		// No rectangles give an empty string, the answer expected when nothing is drawn.
		std::vector<IntRect> sorted(rects, rects + count);
		std::sort(sorted.begin(), sorted.end(),
		          [](const IntRect &a, const IntRect &b) { return a.y != b.y ? a.y < b.y : a.x < b.x; });
		std::string out;
		for (const IntRect &r : sorted)
			out += (out.empty() ? "" : " ") + std::to_string(r.x) + "," + std::to_string(r.y) + "," +
			       std::to_string(r.width) + "x" + std::to_string(r.height);
		return out;
	}
} // namespace

TEST(CollectDrawnRects, EachCommandsReachIsItsCoveredPixelsCutToItsScissorAndTheScreenCloseBoxesMerged)
{
	struct FCase
	{
		const char *Name;
		std::function<void(FDrawList2D &)> Fill;
		std::string Want;
		// The last case lowers this to 2 to force a merge; the others have more room than they
		// need.
		int Capacity = 8;
	};
	const std::vector<FCase> cases = {
	    {"a quad on whole pixels, the pixels it covers",
	     [](FDrawList2D &l) { l.AddColorOnlyQuad(10, 20, 30, 40, 0xffffffff, nullptr); }, "10,20,30x40"},
	    {"a quad off whole pixels, the pixels whose centres it covers",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 20, 10, 10, 0xffffffff, nullptr);
		     F2DCommand &cmd = l.Commands[l.Commands.Size() - 1];
		     cmd.UseTransform = true;
		     // The columns run from 10.4 to 20.4, and the centre 10.5 is inside, so x stays 10.
		     // The rows run from 20.6 to 30.6, and the centre 20.5 is outside, so y becomes 21.
		     // The size stays 10 by 10.
		     cmd.Transform.Cells[0][2] = 0.4;
		     cmd.Transform.Cells[1][2] = 0.6;
	     },
	     "10,21,10x10"},
	    {"two far apart stay two",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 10, 10, 10, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(500, 300, 10, 10, 0xff000000, nullptr);
	     },
	     "10,10,10x10 500,300,10x10"},
	    {"one command's far apart quads stay two",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 10, 10, 10, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(500, 300, 10, 10, 0xffffffff, nullptr);
		     // The picture, the stencil command and one command for both quads make three. The
		     // rectangles therefore have to come from the single quads and not from a box around
		     // the command.
		     EXPECT_EQ(l.Commands.Size(), 3u) << "the quads merge into one command";
	     },
	     "10,10,10x10 500,300,10x10"},
	    {"two close together become one",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 10, 10, 10, 0xffffffff, nullptr);
		     // The common box covers 300 pixels and the two quads fill 200 of them, which is dense
		     // enough to merge.
		     l.AddColorOnlyQuad(30, 10, 10, 10, 0xff000000, nullptr);
	     },
	     "10,10,30x10"},
	    {"close but mostly apart stay two: a sprite over the view's edge beside a bar",
	     [](FDrawList2D &l)
	     {
		     // The sprite ends at row 361, where the bar starts, so they touch without
		     // overlapping. A common box would be 640 by 147, or 94080 pixels, of which the two
		     // fill 33924.
		     l.AddColorOnlyQuad(284, 253, 83, 108, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(0, 361, 640, 39, 0xff000000, nullptr);
	     },
	     "284,253,83x108 0,361,640x39"},
	    {"a bar's digit beside that sprite joins the bar it lies in",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(284, 253, 83, 108, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(0, 361, 640, 39, 0xff000000, nullptr);
		     // Rows 365 to 384 lie inside the bar, so joining it adds no area. Joining the sprite
		     // first would stretch that box down into the bar, and all three would collapse into
		     // one.
		     l.AddColorOnlyQuad(355, 365, 13, 19, 0xff00ff00, nullptr);
	     },
	     "284,253,83x108 0,361,640x39"},
	    {"overlapping ones become one however much the box adds",
	     [](FDrawList2D &l)
	     {
		     // One row taller than in the cases before, so the sprite reaches row 362 and overlaps
		     // the bar. That alone decides the merge, despite the empty area it adds.
		     l.AddColorOnlyQuad(284, 253, 83, 109, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(0, 361, 640, 39, 0xff000000, nullptr);
	     },
	     "0,253,640x147"},
	    {"a third joining two joins all",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(0, 0, 10, 10, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(100, 0, 10, 10, 0xff000000, nullptr);
		     // The first two quads are too far apart to merge by themselves. This one overlaps
		     // both, so a merged box has to be compared again with the rectangles already kept.
		     l.AddColorOnlyQuad(0, 0, 110, 10, 0xff00ff00, nullptr);
	     },
	     "0,0,110x10"},
	    {"cut to the screen",
	     [](FDrawList2D &l) { l.AddColorOnlyQuad(600, 380, 100, 100, 0xffffffff, nullptr); },
	     "600,380,40x20"},
	    {"cut to its scissor",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 10, 100, 100, 0xffffffff, nullptr);
		     F2DCommand &cmd = l.Commands[l.Commands.Size() - 1];
		     cmd.Flags |= CMDF_Scissor;
		     cmd.Scissor[0] = 20;
		     // Right and bottom are edges: 50 - 20 and 60 - 30 give the 30 by 30 result.
		     cmd.Scissor[1] = 30;
		     cmd.Scissor[2] = 50;
		     cmd.Scissor[3] = 60;
	     },
	     "20,30,30x30"},
	    {"moved by its transform",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(10, 10, 10, 10, 0xffffffff, nullptr);
		     F2DCommand &cmd = l.Commands[l.Commands.Size() - 1];
		     cmd.UseTransform = true;
		     cmd.Transform.Cells[0][2] = 100;
		     cmd.Transform.Cells[1][2] = 50;
	     },
	     "110,60,10x10"},
	    {"a line two pixels more all round",
	     [](FDrawList2D &l)
	     {
		     // The line runs from 100 to 200 at height 100. Two pixels on each side give 98 to 202
		     // across and 98 to 102 down, so 104 by 4.
		     const double from[2] = {100, 100}, to[2] = {200, 100};
		     l.AddLine(from, to, nullptr, 0xffffff, 255);
	     },
	     "98,98,104x4"},
	    {"the stencil's commands reach nothing",
	     [](FDrawList2D &l)
	     {
		     l.AddEnableStencil(true);
		     l.AddClearStencil();
	     },
	     ""},
	    {"past the capacity the closest merge",
	     [](FDrawList2D &l)
	     {
		     l.AddColorOnlyQuad(0, 0, 10, 10, 0xffffffff, nullptr);
		     l.AddColorOnlyQuad(600, 0, 10, 10, 0xff000000, nullptr);
		     // Three rectangles for two places, so one pair must merge. The first and third need a
		     // box of 10 by 110, the first and second one of 610 by 10, and the second and third
		     // one of 610 by 110; the smallest is taken.
		     l.AddColorOnlyQuad(0, 100, 10, 10, 0xff00ff00, nullptr);
	     },
	     "0,0,10x110 600,0,10x10", 2},
	};
	for (const FCase &c : cases)
	{
		FDrawList2D list;
		list.Begin(640, 400);
		// The first command (the picture itself) is not the list's reach; a command that draws
		// nothing ends it, as it ends a kept picture.
		list.AddColorOnlyQuad(0, 0, 640, 400, 0xff000000, nullptr);
		list.AddEnableStencil(false);
		c.Fill(list);
		// Has to hold at least the largest Capacity in the table.
		IntRect rects[8];
		// Starts at -1 so that a count of 0 must come from the function, which the stencil case
		// depends on.
		int count = -1;
		// Collecting starts at command 1, which leaves out the full-screen picture at 0. With it,
		// the other rectangles would all be swallowed by the screen.
		ASSERT_TRUE(CollectDrawnRects(list, 1, 640, 400, rects, c.Capacity, count)) << c.Name;
		EXPECT_EQ(Rects(rects, count), c.Want) << c.Name;
	}
}

TEST(CollectDrawnRects, AShapeOrAVertexFarBeyondTheScreenCannotBeToldApart)
{
	FDrawList2D list;
	list.Begin(640, 400);
	list.AddColorOnlyQuad(10, 10, 10, 10, 0xffffffff, nullptr);
	// One corner is enough: the other three stay on the screen, and the call must still return
	// false instead of giving a clipped rectangle.
	list.Vertices[0].x = 1e9f;
	IntRect rects[4];
	int count = 0;
	EXPECT_FALSE(CollectDrawnRects(list, 0, 640, 400, rects, 4, count));
	FDrawList2D shape;
	shape.Begin(640, 400);
	{
		// The command holds the one reference, which it lets go of with the list.
		F2DCommand cmd;
		cmd.ShapeBuffers = new DShape2DBufferInfo;
		shape.Commands.Push(cmd);
	}
	// The command has no vertices or indices of its own; the attached shape buffers alone make the
	// call refuse.
	EXPECT_FALSE(CollectDrawnRects(shape, 0, 640, 400, rects, 4, count));
}
