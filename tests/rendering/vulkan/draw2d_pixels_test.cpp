// The screen's 2D list drawn by the Vulkan render device through its render state, on a window
// of a private X server (run-with-display.sh) and lavapipe with the validation layer: pictures
// under a special colour map, desaturated and under an overlay colour, and fills cut by stencil
// commands, read back and compared pixel by pixel with the frame the test composes itself from
// the pictures' texels; a script canvas's list drawn into its texture and shown upright; a movie
// frame texture sized anew after it was shown; a step of the burn and fizzle wipes, each pixel the
// start or end picture as the wiper's own mask says; a window smaller than the frame showing all
// of it. Without that server the tests are skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/drawing2d/canvas.h"
#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/wipes.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/window.h"
#include "framework/rendering/renderstate.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/textures/animtexture.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturehooks.h"
#include "framework/textures/imagesource.h"
#include "vulkan/vulkandevice.h"
#include "picture2d.h"
#include "vulkantest.h"
#include "windowpixels.h"
#include "enginestart.h"

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Bool, hw_2dmip);

namespace
{
	using namespace picture2d;

	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	// 0xRRGGBB per pixel, rows from the top.
	using Picture = std::vector<uint32_t>;

	class VulkanRenderDevice2DListTest : public VulkanTest::DeviceTest
	{
	protected:
		static void SetUpTestSuite()
		{
			if (!PrivateServer()) return;
			testsupport::FEngineStart::RegisterCVars();
			SuiteVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
			Mounted = Engine.Mount({});
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			if (SuiteVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
			SuiteVideo = false;
		}

		void SetUp() override
		{
			if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			VulkanTest::DeviceTest::SetUp();
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			ASSERT_TRUE(Mounted);
			Home = std::filesystem::temp_directory_path() /
			       ("tarvex_vk2d_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home);
			OldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
			setenv("HOME", Home.c_str(), 1);
			*vk_debug = true;
			// Nearest sampling, so that every pixel shows one texel.
			*hw_2dmip = false;
			::Window =
			    SDL_CreateWindow("Tarvex 2D test", 0, 0, 640, 400, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(::Window, nullptr) << SDL_GetError();
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(::Window, false));
			ASSERT_NE(Device, nullptr);
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
			W = Device->Width;
			H = Device->Height;
			Picture8.reset(new FGameTexture(new FImageTexture(NewImageSource<FTestPicture>()), "PICTURE8"));
			Picture8->UseType = ETextureUse::Graphic;
		}
		void TearDown() override
		{
			if (!PrivateServer()) return;
			Picture8.reset();
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (::Window != nullptr) SDL_DestroyWindow(::Window);
			::Window = nullptr;
			*hw_2dmip = true;
			setenv("HOME", OldHome.c_str(), 1);
			std::filesystem::remove_all(Home);
			VulkanTest::DeviceTest::TearDown();
		}

		// The device's copy, rows from the top.
		Picture DevicePixels()
		{
			int w = 0, h = 0;
			std::vector<uint8_t> rgb = Device->ReadOutputPixels(w, h);
			Picture out;
			for (size_t i = 0; i + 2 < rgb.size(); i += 3)
				out.push_back(Rgb(rgb[i], rgb[i + 1], rgb[i + 2]));
			return out;
		}

		// The picture at (x, y) four times its size: each texel covers 4 x 4 pixels of `want`,
		// coloured by `shade` from the texel.
		void Expect(Picture &want, int x, int y, const std::function<uint32_t(uint32_t)> &shade)
		{
			for (int py = 0; py < 32; py++)
				for (int px = 0; px < 32; px++)
					want[size_t((y + py) * W + x + px)] = shade(Texel(px / 4, py / 4));
		}

		// The first pixel further than one step from the wanted colour, or "".
		std::string Compare(const Picture &got, const Picture &want)
		{
			if (got.size() != want.size()) return "size " + std::to_string(got.size());
			for (size_t i = 0; i < got.size(); i++)
				for (int shift : {0, 8, 16})
					if (std::abs(Channel(got[i], shift) - Channel(want[i], shift)) > 1)
					{
						char text[128];
						snprintf(text, sizeof(text), "pixel (%d, %d): %06x, expected %06x",
						         int(i % size_t(W)), int(i / size_t(W)), got[i], want[i]);
						return text;
					}
			return "";
		}

		static inline bool SuiteVideo = false;
		static inline testsupport::FEngineStart Engine;
		static inline bool Mounted = false;
		VulkanRenderDevice *Device = nullptr;
		std::unique_ptr<FGameTexture> Picture8;
		int W = 0, H = 0;
		std::filesystem::path Home;
		std::string OldHome;
	};

} // namespace

TEST_F(VulkanRenderDevice2DListTest, ColourMapsDesaturationAndOverlaysMatchTheTestsComposition)
{
	Device->BeginFrame();
	Screen2D->Begin(W, H);
	Screen2D->ClearScreen(0xff000000);
	DrawTexture(Screen2D, Picture8.get(), 8, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, TAG_DONE);
	DrawTexture(Screen2D, Picture8.get(), 48, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32,
	            DTAG_SpecialColormap, &TestColormap, TAG_DONE);
	DrawTexture(Screen2D, Picture8.get(), 88, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, DTAG_Desaturate,
	            128, TAG_DONE);
	DrawTexture(Screen2D, Picture8.get(), 128, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, DTAG_ColorOverlay,
	            0x80ff8000, TAG_DONE);
	Screen2D->End();
	Device->PresentFrame();

	Picture want(size_t(W * H), 0);
	Expect(want, 8, 8, [](uint32_t t) { return t & 0xffffff; });
	Expect(want, 48, 8, UnderTestColormap);
	Expect(want, 88, 8, Desaturated128);
	Expect(want, 128, 8, UnderOrangeOverlay);
	EXPECT_EQ(Compare(DevicePixels(), want), "");
}

TEST_F(VulkanRenderDevice2DListTest, StencilCommandsLetAFillThroughWhereAnEarlierShapeMarkedIt)
{
	Device->BeginFrame();
	Screen2D->Begin(W, H);
	Screen2D->ClearScreen(0xff000040);
	// Mark a square without drawing it: colour writes off, the stencil raised where it passes.
	Screen2D->AddEnableStencil(true);
	Screen2D->AddSetStencil(0, SOP_Increment, 1);
	Screen2D->AddColorOnlyQuad(20, 30, 50, 40, 0xffffffff, nullptr);
	// A fill over a wider area shows only inside the mark.
	Screen2D->AddSetStencil(1, SOP_Keep, 0);
	Screen2D->AddColorOnlyQuad(0, 0, 60, 60, 0xff00ff00, nullptr);
	Screen2D->AddEnableStencil(false);
	Screen2D->AddColorOnlyQuad(100, 10, 10, 10, 0xffff0000, nullptr);
	// A cleared stencil lets nothing through a test against the raised value.
	Screen2D->AddClearStencil();
	Screen2D->AddEnableStencil(true);
	Screen2D->AddColorOnlyQuad(200, 10, 10, 10, 0xffffffff, nullptr);
	Screen2D->AddEnableStencil(false);
	Screen2D->End();
	Device->PresentFrame();

	Picture want(size_t(W * H), 0x000040);
	for (int y = 30; y < 60; y++)
		for (int x = 20; x < 60; x++)
			want[size_t(y * W + x)] = 0x00ff00;
	for (int y = 10; y < 20; y++)
		for (int x = 100; x < 110; x++)
			want[size_t(y * W + x)] = 0xff0000;
	EXPECT_EQ(Compare(DevicePixels(), want), "");
}

TEST_F(VulkanRenderDevice2DListTest, OnlyAListThatTestsTheStencilClearsItAndThenFindsItClear)
{
	VkRenderState *rs = Device->GetRenderState();
	// Each frame: the screen, then `marks` raises the stencil over a square (colour writes off),
	// `fill` draws where it is 0 over a wider one.
	auto frame = [&](bool marks, bool fill)
	{
		const int before = rs->StencilClears;
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000040);
		if (marks)
		{
			Screen2D->AddEnableStencil(true);
			Screen2D->AddSetStencil(0, SOP_Increment, 1);
			Screen2D->AddColorOnlyQuad(20, 30, 50, 40, 0xffff0000, nullptr);
			Screen2D->AddEnableStencil(false);
		}
		if (fill)
		{
			Screen2D->AddEnableStencil(true);
			Screen2D->AddSetStencil(0, SOP_Keep, 0);
			Screen2D->AddColorOnlyQuad(0, 0, 100, 100, 0xff00ff00, nullptr);
			Screen2D->AddEnableStencil(false);
		}
		Screen2D->AddColorOnlyQuad(200, 10, 10, 10, 0xffffffff, nullptr);
		Screen2D->End();
		Device->PresentFrame();
		return rs->StencilClears - before;
	};
	EXPECT_EQ(frame(true, false), 1) << "a list that raises the stencil clears it first";
	EXPECT_EQ(frame(false, false), 0) << "a list that never tests it leaves it";
	EXPECT_EQ(frame(false, true), 1);
	// The fill passes over the square the first frame raised.
	Picture want(size_t(W * H), 0x000040);
	for (int y = 0; y < 100; y++)
		for (int x = 0; x < 100; x++)
			want[size_t(y * W + x)] = 0x00ff00;
	for (int y = 10; y < 20; y++)
		for (int x = 200; x < 210; x++)
			want[size_t(y * W + x)] = 0xffffff;
	EXPECT_EQ(Compare(DevicePixels(), want), "");
}

TEST_F(VulkanRenderDevice2DListTest, SmoothedLinesCoverTheirColumnsAroundTheLinesCentre)
{
	ASSERT_TRUE(Device->GetDevice()->EnabledFeatures.LineRasterization.smoothLines)
	    << "lavapipe smooths lines; the device must enable it";
	FBaseCVar *smooth = FindConsoleVariable("gl_aalines");
	ASSERT_NE(smooth, nullptr);
	// From (20, 100) to (200, 150): a column's pixels weighted by their light centre on the line.
	const double from[2] = {20, 100}, to[2] = {200, 150};
	auto centre = [&](double x) { return from[1] + (x - from[0]) * (to[1] - from[1]) / (to[0] - from[0]); };
	for (bool on : {false, true})
	{
		smooth->SetValue(on ? "1" : "0");
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		Screen2D->AddLine(from, to, nullptr, 0xffffff, 255);
		Screen2D->End();
		Device->PresentFrame();
		const Picture got = DevicePixels();
		int partial = 0;
		for (int x = 30; x < 190; x++)
		{
			double sum = 0, weighted = 0;
			for (int y = 80; y < 170; y++)
			{
				const int v = Channel(got[size_t(y * W + x)], 8);
				EXPECT_EQ(v, Channel(got[size_t(y * W + x)], 16)) << "a grey line";
				if (v > 0 && v < 255) partial++;
				sum += v / 255.0;
				weighted += (y + 0.5) * v / 255.0;
			}
			ASSERT_GT(sum, 0.0) << "column " << x << (on ? ", smoothed" : "");
			// A line one pixel wide crosses a column over sqrt(1 + slope^2) of its height; aliased, it
			// lights one pixel a column.
			const double height = on ? std::sqrt(1.0 + (50.0 / 180) * (50.0 / 180)) : 1.0;
			EXPECT_NEAR(sum, height, on ? 0.6 : 0.0) << "column " << x;
			EXPECT_NEAR(weighted / sum, centre(x + 0.5), on ? 0.25 : 1.0) << "column " << x;
		}
		if (on)
		{
			EXPECT_GT(partial, 160) << "smoothed edges";
		}
		else
		{
			EXPECT_EQ(partial, 0) << "aliased lines have no partial pixels";
		}
	}
	smooth->SetValue("0");
}

TEST_F(VulkanRenderDevice2DListTest, ABurningPictureShowsThroughItsMaskOverTheScreen)
{
	FBaseCVar *filter = FindConsoleVariable("gl_texture_filter");
	ASSERT_NE(filter, nullptr);
	filter->SetValue("0");
	Device->SetTextureFilterMode();
	// A mask of 32 x 20 cells, 20 pixels each on the screen, in four steps of alpha.
	auto *burn = new FBurnTexture(32, 20);
	auto maskAlpha = [](int x, int y) { return ((x * 3 + y * 5) % 4) * 85; };
	for (int y = 0; y < 20; y++)
		for (int x = 0; x < 32; x++)
			burn->Pixels[size_t(y * 32 + x)] = uint32_t(maskAlpha(x, y)) << 24 | 0xFFFFFF;
	FGameTexture mask(burn, "MASK");
	V_AttachBurnMask(Picture8.get(), &mask);

	Device->BeginFrame();
	Screen2D->Begin(W, H);
	Screen2D->ClearScreen(0xff0000ff);
	DrawTexture(Screen2D, Picture8.get(), 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, DTAG_Burn, TAG_DONE);
	Screen2D->End();
	Device->PresentFrame();

	Picture want(size_t(W * H));
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
		{
			const uint32_t t = Texel(x * 8 / W, y * 8 / H);
			const double a = maskAlpha(x / 20, y / 20) / 255.0;
			auto mix = [&](int shift, int under)
			{ return Byte((Channel(t, shift) * a + under * (1 - a)) / 255.0); };
			want[size_t(y * W + x)] = Rgb(mix(16, 0), mix(8, 0), mix(0, 255));
		}
	EXPECT_EQ(Compare(DevicePixels(), want), "");
	filter->SetValue("6");
	Device->SetTextureFilterMode();
}

// A clamped picture without mipmaps (every 2D picture with hw_2dmip off) is magnified as
// gl_texture_filter magnifies: texel by texel under a nearest filter, blended between texels
// under a linear one.
TEST_F(VulkanRenderDevice2DListTest, APicturesMagnificationFollowsTheTextureFilter)
{
	FBaseCVar *filter = FindConsoleVariable("gl_texture_filter");
	ASSERT_NE(filter, nullptr);
	Picture want(size_t(W * H), 0);
	Expect(want, 8, 8, [](uint32_t t) { return t & 0xffffff; });
	const auto draw = [&](const char *value)
	{
		filter->SetValue(value);
		Device->SetTextureFilterMode();
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		DrawTexture(Screen2D, Picture8.get(), 8, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, TAG_DONE);
		Screen2D->End();
		Device->PresentFrame();
		return DevicePixels();
	};
	for (const char *nearest : {"0", "6"})
		EXPECT_EQ(Compare(draw(nearest), want), "") << "filter " << nearest;
	const Picture linear = draw("4");
	int blended = 0;
	for (size_t i = 0; i < want.size(); i++)
		blended += linear[i] != want[i];
	EXPECT_GT(blended, 200) << "texels blend into their neighbours";
	filter->SetValue("6");
	Device->SetTextureFilterMode();
}

namespace
{
	// A 2 x 2 picture, red at the top left and blue elsewhere: Scale2x rounds the red texel's
	// corner that faces the blue ones.
	class FCornerPicture : public FImageSource
	{
	public:
		FCornerPicture() : FImageSource(-1)
		{
			Width = 2;
			Height = 2;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels = {0xffff0000u, 0xff0000ffu, 0xff0000ffu, 0xff0000ffu};
			return 0;
		}
	};
} // namespace

TEST_F(VulkanRenderDevice2DListTest, APictureIsUploadedThroughTheUpscalerItsSettingsChoose)
{
	FBaseCVar *mode = FindConsoleVariable("gl_texture_hqresizemode"),
	          *mult = FindConsoleVariable("gl_texture_hqresizemult");
	ASSERT_NE(mode, nullptr);
	ASSERT_NE(mult, nullptr);
	// The settings act through their change handlers, as in the program.
	if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
	FGameTexture corner(new FImageTexture(NewImageSource<FCornerPicture>()), "CORNER2");
	corner.UseType = ETextureUse::Graphic;
	const auto draw = [&](const char *scaler, const char *factor)
	{
		mode->SetValue(scaler);
		mult->SetValue(factor);
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		DrawTexture(Screen2D, &corner, 8, 8, DTAG_DestWidth, 8, DTAG_DestHeight, 8, TAG_DONE);
		Screen2D->End();
		Device->PresentFrame();
		return DevicePixels();
	};
	// Each texel of the (upscaled) picture covers `cell` x `cell` pixels.
	const auto expect = [&](const std::vector<const char *> &rows)
	{
		Picture want(size_t(W * H), 0);
		const int cell = 8 / int(rows.size());
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				want[size_t((8 + y) * W + 8 + x)] =
				    rows[size_t(y / cell)][x / cell] == 'r' ? 0xff0000 : 0x0000ff;
		return want;
	};
	EXPECT_EQ(Compare(draw("0", "1"), expect({"rb", "bb"})), "") << "not upscaled";
	EXPECT_EQ(Compare(draw("1", "2"), expect({"rrbb", "rbbb", "bbbb", "bbbb"})), "") << "Scale2x";
	mode->SetValue("0");
	mult->SetValue("1");
}

namespace
{
	class FTestCanvasTexture : public FTexture
	{
	public:
		FTestCanvasTexture(int w, int h)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
		}
		float *CanvasAspectRatio() override { return &Aspect; }
		float Aspect = 2.0f;
	};
} // namespace

TEST_F(VulkanRenderDevice2DListTest, ACanvasListIsDrawnIntoItsTextureBeforeTheFrameShowsIt)
{
	FGameTexture picture(new FTestCanvasTexture(64, 32), "CAMTEX");
	picture.UseType = ETextureUse::Wall;
	auto *canvas = new FCanvas;
	canvas->Drawer.Width = 64;
	canvas->Drawer.Height = 32;
	canvas->Tex = picture.GetTexture();
	canvas->GameTex = &picture;
	AllCanvases.Push(canvas);
	// Red, with its top-left quarter green and a blue pixel in its bottom-right corner.
	canvas->Drawer.ClearScreen(0xffff0000);
	canvas->Drawer.AddColorOnlyQuad(0, 0, 32, 16, 0xff00ff00, nullptr);
	canvas->Drawer.AddColorOnlyQuad(63, 31, 1, 1, 0xff0000ff, nullptr);
	canvas->NeedsUpdate = true;

	for (int frame = 0; frame < 2; frame++)
	{
		Device->BeginFrame();
		EXPECT_FALSE(canvas->NeedsUpdate);
		EXPECT_EQ(canvas->Drawer.Commands.Size(), 0u) << "the list is emptied once drawn";
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		DrawTexture(Screen2D, &picture, 100, 50, DTAG_DestWidth, 128, DTAG_DestHeight, 64, TAG_DONE);
		Screen2D->End();
		Device->PresentFrame();
		// The second frame draws nothing into the canvas, which keeps its picture.
		Picture want(size_t(W * H), 0);
		for (int y = 50; y < 114; y++)
			for (int x = 100; x < 228; x++)
				want[size_t(y * W + x)] = x < 164 && y < 82      ? 0x00ff00u
				                          : x >= 226 && y >= 112 ? 0x0000ffu
				                                                 : 0xff0000u;
		EXPECT_EQ(Compare(DevicePixels(), want), "") << "frame " << frame;
	}
	AllCanvases.Pop();
}

TEST_F(VulkanRenderDevice2DListTest, AFrameTextureSizedAnewAfterItWasShownShowsItsNewPicture)
{
	// A movie frame texture as the players use it: sized, written and dropped from the device
	// for each movie; the second movie's frames are smaller than the first's.
	FGameTexture frame(new AnimTexture(), "FRAMETEST");
	frame.UseType = ETextureUse::Override;
	auto *anim = static_cast<AnimTexture *>(frame.GetTexture());
	ASSERT_NE(ReleaseHardwareDataHook, nullptr) << "the device drops changed textures";
	const struct
	{
		int Width, Height;
		uint8_t Red, Green, Blue;
	} movies[] = {{320, 200, 200, 40, 10}, {16, 16, 10, 180, 60}, {64, 48, 20, 30, 220}};
	for (const auto &movie : movies)
	{
		anim->SetFrameSize(AnimTexture::Paletted, movie.Width, movie.Height);
		frame.TexelWidth = uint16_t(movie.Width);
		frame.TexelHeight = uint16_t(movie.Height);
		frame.SetDisplaySize(float(movie.Width), float(movie.Height));
		ReleaseHardwareDataHook(&frame);
		// Index 1 on the left half, 2 on the right.
		std::vector<uint8_t> palette(768, 0), pixels(size_t(movie.Width * movie.Height));
		const uint8_t colours[2][3] = {{movie.Red, movie.Green, movie.Blue},
		                               {uint8_t(255 - movie.Red), movie.Blue, movie.Green}};
		memcpy(&palette[3], colours[0], 3);
		memcpy(&palette[6], colours[1], 3);
		for (int y = 0; y < movie.Height; y++)
			for (int x = 0; x < movie.Width; x++)
				pixels[size_t(y * movie.Width + x)] = x < movie.Width / 2 ? 1 : 2;
		anim->SetFrame(palette.data(), pixels.data());
		ReleaseHardwareDataHook(&frame);

		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		DrawTexture(Screen2D, &frame, 0, 0, DTAG_DestWidth, 64, DTAG_DestHeight, 32, TAG_DONE);
		Screen2D->End();
		Device->PresentFrame();
		Picture want(size_t(W * H), 0);
		for (int y = 0; y < 32; y++)
			for (int x = 0; x < 64; x++)
			{
				const uint8_t *c = colours[x < 32 ? 0 : 1];
				want[size_t(y * W + x)] = Rgb(c[0], c[1], c[2]);
			}
		EXPECT_EQ(Compare(DevicePixels(), want), "") << movie.Width << " x " << movie.Height;
	}
}

namespace
{
	// A picture of one colour (0xAARRGGBB) at the screen's size, as the wipe pictures are.
	class FSolidPicture : public FImageSource
	{
	public:
		FSolidPicture(int w, int h, uint32_t colour) : FImageSource(-1), Colour(colour)
		{
			Width = w;
			Height = h;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.assign(size_t(Width) * size_t(Height), Colour);
			return 0;
		}
		uint32_t Colour;
	};
} // namespace

TEST_F(VulkanRenderDevice2DListTest, BurnAndFizzleStepsShowTheEndPictureThroughTheWipersMask)
{
	FBaseCVar *filter = FindConsoleVariable("gl_texture_filter");
	ASSERT_NE(filter, nullptr);
	filter->SetValue("0");
	Device->SetTextureFilterMode();
	const uint32_t startColour = 0xffc81e0a, endColour = 0xff0a28dc;
	for (const int type : {2, 4})
	{
		// The wiper takes both pictures over.
		auto *start = new FGameTexture(new FImageTexture(NewImageSource<FSolidPicture>(W, H, startColour)),
		                               "WIPESTART");
		auto *end =
		    new FGameTexture(new FImageTexture(NewImageSource<FSolidPicture>(W, H, endColour)), "WIPEEND");
		start->UseType = end->UseType = ETextureUse::Graphic;
		std::unique_ptr<Wiper> wiper(CreateWiper(type));
		ASSERT_NE(wiper, nullptr);
		wiper->SetTextures(start, end);
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		EXPECT_FALSE(wiper->Run(type == 2 ? 12 : 10));
		Screen2D->End();
		Device->PresentFrame();

		// The mask's alpha by cell, over the whole screen with its top row first.
		int mw = 0, mh = 0;
		std::function<int(int, int)> alpha;
		if (type == 2)
		{
			auto *burn = static_cast<Wiper_Burn *>(wiper.get());
			mw = mh = 64;
			alpha = [burn](int cx, int cy) { return int(burn->Burn->Pixels[size_t(cy * 64 + cx)] >> 24); };
		}
		else
		{
			auto *fizzle = static_cast<Wiper_Fizzlefade *>(wiper.get());
			mw = 512, mh = 256;
			alpha = [fizzle](int cx, int cy) { return int(fizzle->Mask[size_t(cy * 512 + cx)]); };
		}
		const Picture got = DevicePixels();
		ASSERT_EQ(got.size(), size_t(W * H));
		int bad = 0, shown[2] = {};
		std::string first;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				// A sample point within a hair of a cell's edge may fall in either cell.
				const double fx = (x + 0.5) * mw / W, fy = (y + 0.5) * mh / H;
				bool matched = false;
				for (const double dx : {-1e-3, 0.0, 1e-3})
					for (const double dy : {-1e-3, 0.0, 1e-3})
					{
						const int cx = std::clamp(int(fx + dx), 0, mw - 1),
						          cy = std::clamp(int(fy + dy), 0, mh - 1);
						const double a = alpha(cx, cy) / 255.0;
						auto mix = [&](int shift) {
							return Byte(
							    (Channel(endColour, shift) * a + Channel(startColour, shift) * (1 - a)) /
							    255.0);
						};
						const uint32_t want = Rgb(mix(16), mix(8), mix(0)), have = got[size_t(y * W + x)];
						bool near = true;
						for (int shift : {0, 8, 16})
							near = near && std::abs(Channel(have, shift) - Channel(want, shift)) <= 1;
						matched = matched || near;
					}
				if (!matched && bad++ == 0)
				{
					char text[96];
					snprintf(text, sizeof(text), "pixel (%d, %d): %06x", x, y, got[size_t(y * W + x)]);
					first = text;
				}
				const uint32_t have = got[size_t(y * W + x)];
				if (have == (startColour & 0xffffff)) shown[0]++;
				if (have == (endColour & 0xffffff)) shown[1]++;
			}
		EXPECT_EQ(bad, 0) << "wipe " << type << ", first " << first;
		// Part way: both pictures show.
		EXPECT_GT(shown[0], 0) << "wipe " << type;
		EXPECT_GT(shown[1], 0) << "wipe " << type;
		wiper.reset();
	}
	filter->SetValue("6");
	Device->SetTextureFilterMode();
}

TEST_F(VulkanRenderDevice2DListTest, AWindowSmallerThanTheFrameShowsTheWholeFrameScaledDown)
{
	// A 320 x 200 window under the 640 x 400 minimum frame.
	RenderDevice = nullptr;
	delete Device;
	SDL_DestroyWindow(::Window);
	::Window =
	    SDL_CreateWindow("Tarvex small window test", 0, 0, 320, 200, SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
	ASSERT_NE(::Window, nullptr) << SDL_GetError();
	Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(::Window, false));
	ASSERT_NE(Device, nullptr);
	RenderDevice = Device;
	Device->InitializeState();
	Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
	ASSERT_EQ(Device->GetClientWidth(), 320);
	ASSERT_EQ(Device->Width, 640);
	ASSERT_EQ(Device->Height, 400);
	W = 640;
	H = 400;

	// Sixteen cells of 160 x 100, each its own colour.
	auto cell = [](int x, int y)
	{ return Rgb(x / 160 * 70 + 20, y / 100 * 70 + 30, (x / 160 ^ y / 100) * 60 + 10); };
	Picture frame(size_t(W * H));
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			frame[size_t(y * W + x)] = cell(x, y);
	auto draw = [&]
	{
		Device->BeginFrame();
		Screen2D->Begin(640, 400);
		for (int y = 0; y < 400; y += 100)
			for (int x = 0; x < 640; x += 160)
				Screen2D->AddColorOnlyQuad(x, y, 160, 100, 0xff000000u | cell(x, y), nullptr);
		Screen2D->End();
		Device->PresentFrame();
	};
	draw();
	EXPECT_EQ(Device->screenArea.width, 640);
	EXPECT_EQ(Device->windowPicture.width, 320);
	// The frame is drawn whole at its own size...
	EXPECT_EQ(Compare(DevicePixels(), frame), "");

	// ...and the window shows all of it at half the size: cells of 80 x 50.
	Picture shown(size_t(320 * 200));
	for (int y = 0; y < 200; y++)
		for (int x = 0; x < 320; x++)
			shown[size_t(y * 320 + x)] = cell(x * 2, y * 2);
	W = 320;
	std::string difference = "nothing read";
	const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	while (std::chrono::steady_clock::now() < until)
	{
		SDL_Event event;
		while (SDL_PollEvent(&event))
		{
		}
		const Picture window = ReadWindowPixels(::Window, 320, 200);
		difference = window.empty() ? "nothing read" : Compare(window, shown);
		if (difference.empty()) break;
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
		draw();
	}
	EXPECT_EQ(difference, "") << "the window";
}

// A frame ended unseen is drawn whole (the device's copy holds it) but never reaches the window,
// which goes on showing the last frame presented until the next present.
TEST_F(VulkanRenderDevice2DListTest, AFrameEndedUnseenIsDrawnButLeavesTheWindowAsItWas)
{
	auto frame = [&](uint32_t colour, bool shown)
	{
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		Screen2D->AddColorOnlyQuad(0, 0, W, H, 0xff000000u | colour, nullptr);
		Screen2D->End();
		if (shown)
			Device->PresentFrame();
		else
			Device->EndFrameUnseen();
	};
	// Until the window shows `colour` at its centre, presenting that colour again while it does not.
	auto waitForWindow = [&](uint32_t colour)
	{
		const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
		while (std::chrono::steady_clock::now() < until)
		{
			SDL_Event event;
			while (SDL_PollEvent(&event))
			{
			}
			const Picture window = ReadWindowPixels(::Window, W, H);
			if (!window.empty() && window[size_t(H / 2 * W + W / 2)] == colour) return true;
			std::this_thread::sleep_for(std::chrono::milliseconds(20));
			frame(colour, true);
		}
		return false;
	};
	const uint32_t red = Rgb(200, 30, 30), green = Rgb(30, 200, 30), blue = Rgb(30, 30, 200);
	frame(red, true);
	ASSERT_TRUE(waitForWindow(red));
	for (int i = 0; i < 4; i++)
		frame(green, false);
	EXPECT_EQ(Compare(DevicePixels(), Picture(size_t(W * H), green)), "") << "the device's copy";
	const Picture window = ReadWindowPixels(::Window, W, H);
	ASSERT_FALSE(window.empty());
	EXPECT_EQ(window[size_t(H / 2 * W + W / 2)], red);
	// The next frame presented shows as ever.
	frame(blue, true);
	EXPECT_TRUE(waitForWindow(blue));
}
