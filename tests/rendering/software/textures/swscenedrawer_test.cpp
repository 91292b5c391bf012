// The software scene presenter on the placeholder device: a renderer that paints a known picture
// into the presenter's canvas, the copy into the canvas texture's mapped buffer, and the picture
// read back through the device's screenshot, compared with the picture the test expands through
// its own palette; the alternating canvas textures, their replacement on a size or mode change,
// the palette texture made once, and the fatal error of a buffer that cannot be mapped.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/platform/framebuffer.h"
#include "framework/platform/hosttexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"
#include "fatalerror_check.h"
#include "simulation/records/player.h"
#include "presentation/swrenderer/drawerthreads.h"
#include "presentation/swrenderer/swrenderer.h"
#include "presentation/swrenderer/swscenedrawer.h"
#include "declaredcvars.h"

// The game rules declare it in the program; this library reads it by name.
CVAR(Int, vid_rendermode, 4, 0, "render mode (the presenter tests' own)");
EXTERN_CVAR(Int, r_multithreaded);

namespace
{
	// The picture of frame `frame` at (x, y): an index in paletted mode, BGRA words in true colour.
	uint8_t IndexAt(int x, int y, int frame)
	{
		return uint8_t(x * 7 + y * 3 + frame * 11);
	}
	uint32_t ColorAt(int x, int y, int frame)
	{
		return 0xFF000000u | uint32_t(x * 5 + frame) << 16 | uint32_t(y * 6) << 8 | uint32_t(x ^ y);
	}

	// Paints the pattern of its frame counter into the canvas; the copy is the renderer's own.
	class FPatternRenderer : public FSoftwareRenderer
	{
	public:
		void RenderView(player_t *, DCanvas *canvas, uint8_t *pixels, int pitch) override
		{
			Frames++;
			Canvases.push_back(canvas);
			for (int y = 0; y < canvas->GetHeight(); y++)
				for (int x = 0; x < canvas->GetWidth(); x++)
				{
					const size_t at = size_t(y) * size_t(canvas->GetPitch()) + size_t(x);
					if (canvas->IsBgra())
						reinterpret_cast<uint32_t *>(canvas->GetPixels())[at] = ColorAt(x, y, Frames);
					else
						canvas->GetPixels()[at] = IndexAt(x, y, Frames);
				}
			swrenderer::CopyPicture(pixels, pitch, canvas->GetPixels(), canvas->GetWidth(),
			                        canvas->GetHeight(), canvas->GetPitch(), canvas->IsBgra() ? 4 : 1,
			                        &Scene.MainContext().FrameMemory);
		}
		int Frames = 0;
		std::vector<DCanvas *> Canvases;
	};

	// The test's palette: distinct colours.
	uint32_t PaletteColor(int i)
	{
		return uint32_t(i * 13 % 256) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 101 % 256);
	}

	class SoftwarePresenter : public ::testing::Test
	{
	protected:
		static void SetUpTestSuite() { testsupport::RegisterDeclaredCVarsOnce(); }
		void SetUp() override
		{
			uint8_t rgb[768];
			for (int i = 0; i < 256; i++)
			{
				const uint32_t c = PaletteColor(i);
				rgb[i * 3] = uint8_t(c >> 16);
				rgb[i * 3 + 1] = uint8_t(c >> 8);
				rgb[i * 3 + 2] = uint8_t(c);
			}
			GamePalette.Set(rgb, nullptr, 0);
			SavedDevice = RenderDevice;
			RenderDevice = V_Placeholder();
			Resize(64, 40);
			SavedRenderer = SWRenderer;
			SWRenderer = &Renderer;
		}
		void TearDown() override
		{
			R_DestroySoftwareSceneDrawer();
			SWRenderer = SavedRenderer;
			RenderDevice = SavedDevice;
			*vid_rendermode = 4;
			*r_multithreaded = 1;
		}
		static void Resize(int w, int h)
		{
			V_Placeholder()->Width = w;
			V_Placeholder()->Height = h;
		}
		SWSceneDrawer *Present()
		{
			if (SoftwareSceneDrawer == nullptr) SoftwareSceneDrawer = new SWSceneDrawer;
			SoftwareSceneDrawer->RenderView(&Player);
			return SoftwareSceneDrawer;
		}
		static FHostMemoryTexture *HostTextureOf(FGameTexture *texture)
		{
			auto *wrapper =
			    texture != nullptr ? dynamic_cast<FWrapperTexture *>(texture->GetTexture()) : nullptr;
			return wrapper != nullptr ? dynamic_cast<FHostMemoryTexture *>(wrapper->GetSystemTexture())
			                          : nullptr;
		}

		// The screenshot against the frame's pattern, expanded by the test itself.
		std::string CompareShot(int frame, bool trueColor)
		{
			int pitch = 0, type = 0;
			float gamma = 0;
			TDynArray<uint8_t> shot = RenderDevice->GetScreenshotBuffer(pitch, type, gamma);
			const int w = RenderDevice->Width, h = RenderDevice->Height;
			if (type != 1 || pitch != w * 3 || shot.Size() != unsigned(w * h * 3)) return "no RGB picture";
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					// The game palette as loaded: entry 0 is black there, the transparent index.
					const uint32_t want =
					    trueColor ? ColorAt(x, y, frame) : GamePalette.BaseColors[IndexAt(x, y, frame)];
					const uint8_t *got = &shot[unsigned(y * pitch + x * 3)];
					const uint32_t have = uint32_t(got[0]) << 16 | uint32_t(got[1]) << 8 | got[2];
					if (have != (want & 0xFFFFFF))
						return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") is " +
						       std::to_string(have) + ", expected " + std::to_string(want & 0xFFFFFF);
				}
			return "";
		}

		FPatternRenderer Renderer;
		player_t Player;
		DFrameBuffer *SavedDevice = nullptr;
		FSoftwareRenderer *SavedRenderer = nullptr;
	};
} // namespace

TEST_F(SoftwarePresenter, APalettedCanvasReachesTheScreenshotThroughThePalette)
{
	*vid_rendermode = 0;
	SWSceneDrawer *drawer = Present();
	ASSERT_NE(drawer->canvas, nullptr);
	EXPECT_FALSE(drawer->canvas->IsBgra()) << "1 byte a pixel in mode 0";
	FHostMemoryTexture *first = HostTextureOf(drawer->canvasTextures[1]);
	ASSERT_NE(first, nullptr) << "the first frame takes the second slot";
	EXPECT_EQ(drawer->canvasTextures[0], nullptr) << "the other slot waits for the next frame";
	EXPECT_EQ(first->GetTexelSize(), 1);
	EXPECT_EQ(drawer->canvasTextures[1]->UseType, ETextureUse::SoftwareCanvas);
	EXPECT_EQ(CompareShot(1, false), "");

	// The second frame makes the other texture and shows it; the first stays for the frame after.
	Present();
	ASSERT_NE(HostTextureOf(drawer->canvasTextures[0]), nullptr);
	EXPECT_EQ(HostTextureOf(drawer->canvasTextures[1]), first);
	EXPECT_EQ(V_Placeholder()->Presented, HostTextureOf(drawer->canvasTextures[0]));
	EXPECT_EQ(CompareShot(2, false), "");

	// From here both are reused.
	FGameTexture *kept[2] = {drawer->canvasTextures[0], drawer->canvasTextures[1]};
	DCanvas *canvas = drawer->canvas;
	Present();
	Present();
	EXPECT_EQ(drawer->canvasTextures[0], kept[0]);
	EXPECT_EQ(drawer->canvasTextures[1], kept[1]);
	EXPECT_EQ(drawer->canvas, canvas);
	EXPECT_EQ(CompareShot(4, false), "");
}

TEST_F(SoftwarePresenter, ATrueColourCanvasIsShownAsItsOwnColoursOverOneOrManyWorkers)
{
	*vid_rendermode = 1;
	for (int threads : {0, 3})
	{
		*r_multithreaded = threads;
		SWSceneDrawer *drawer = Present();
		EXPECT_TRUE(drawer->canvas->IsBgra()) << "4 bytes a pixel in mode 1";
		ASSERT_NE(HostTextureOf(drawer->canvasTextures[drawer->currentCanvasTexture]), nullptr);
		EXPECT_EQ(HostTextureOf(drawer->canvasTextures[drawer->currentCanvasTexture])->GetTexelSize(), 4);
		EXPECT_EQ(CompareShot(Renderer.Frames, true), "") << threads << " workers";
	}
}

TEST_F(SoftwarePresenter, ASizeOrModeChangeReplacesEachTextureInTheFrameThatUsesIt)
{
	*vid_rendermode = 0;
	SWSceneDrawer *drawer = Present();
	Present();
	FGameTexture *old = drawer->canvasTextures[0];
	auto texel = [&](int slot) { return HostTextureOf(drawer->canvasTextures[slot])->GetTexelSize(); };

	// True colour: the next frame's slot (1) is made anew with a new canvas, slot 0 a frame later.
	*vid_rendermode = 1;
	Present();
	EXPECT_EQ(texel(1), 4);
	EXPECT_EQ(texel(0), 1);
	EXPECT_EQ(drawer->canvasTextures[0], old);
	EXPECT_TRUE(drawer->canvas->IsBgra());
	EXPECT_EQ(CompareShot(3, true), "");
	Present();
	EXPECT_EQ(texel(0), 4);
	EXPECT_EQ(CompareShot(4, true), "");

	// A new screen size does the same.
	Resize(48, 30);
	Present();
	EXPECT_EQ(drawer->canvasTextures[1]->TexelWidth, 48);
	EXPECT_EQ(drawer->canvasTextures[0]->TexelWidth, 64);
	EXPECT_EQ(drawer->canvas->GetWidth(), 48);
	EXPECT_EQ(drawer->canvas->GetHeight(), 30);
	EXPECT_EQ(CompareShot(5, true), "");
}

TEST_F(SoftwarePresenter, ThePaletteTextureIsFoundAgainByALaterPresenter)
{
	const int count = TexMan.NumTextures();
	SWSceneDrawer *drawer = Present();
	FTexture *palette = drawer->paletteTexture;
	ASSERT_NE(palette, nullptr);
	const int afterFirst = TexMan.NumTextures();
	EXPECT_LE(afterFirst, count + 1);
	R_DestroySoftwareSceneDrawer();
	EXPECT_EQ(SoftwareSceneDrawer, nullptr);
	drawer = Present();
	EXPECT_EQ(drawer->paletteTexture, palette);
	EXPECT_EQ(TexMan.NumTextures(), afterFirst) << "no second \"@@palette@@\"";
}

TEST_F(SoftwarePresenter, ADeletedCanvasTextureIsNoLongerThePicture)
{
	*vid_rendermode = 0;
	Present();
	ASSERT_NE(V_Placeholder()->Presented, nullptr);
	R_DestroySoftwareSceneDrawer();
	EXPECT_EQ(V_Placeholder()->Presented, nullptr);
	int pitch = 0, type = 0;
	float gamma = 0;
	EXPECT_EQ(RenderDevice->GetScreenshotBuffer(pitch, type, gamma).Size(), 0u) << "no picture again";
}

namespace
{
	// A device whose canvas textures cannot be mapped.
	class FUnmappableTexture : public IHardwareTexture
	{
	public:
		void AllocateBuffer(int, int, int) override { BufferPitch = 1; }
		uint8_t *MapBuffer() override { return nullptr; }
		unsigned int CreateTexture(const unsigned char *, int, int, int, bool) override { return 0; }
	};
	class FUnmappableDevice : public DDummyFrameBuffer
	{
	public:
		IHardwareTexture *CreateHardwareTexture(int) override { return new FUnmappableTexture; }
	};
} // namespace

TEST_F(SoftwarePresenter, ABufferThatCannotBeMappedIsFatal)
{
	GTEST_FLAG_SET(death_test_style, "threadsafe");
	EXPECT_FATAL_ERROR(
	    {
		    static FUnmappableDevice device;
		    device.Width = 32;
		    device.Height = 20;
		    RenderDevice = &device;
		    Present();
	    },
	    "Unable to map buffer for software rendering");
}
