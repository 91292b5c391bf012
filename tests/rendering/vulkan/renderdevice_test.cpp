// The Vulkan render device on a window of a private X server (run-with-display.sh) and lavapipe
// with the validation layer: frames drawn through the render state and compared pixel by pixel
// with the frame the test composes itself, on the X server's copy of the window and in the
// device's read-backs; the present uniforms; the melt wipe's columns; the software canvas; the
// pipeline cache file across two devices; the submission ring; a lost device. Without that server
// the tests are skipped.
#include <gtest/gtest.h>

#include <SDL.h>

#include <array>
#include <chrono>
#include <set>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/window.h"
#include "framework/rendering/postprocess.h"
#include "framework/rendering/renderstate.h"
#include "framework/rendering/shadowmap.h"
#include "framework/vulkanbackend/buffers.h"
#include "framework/vulkanbackend/commandbuffer.h"
#include "framework/vulkanbackend/levelmesh.h"
#include "framework/vulkanbackend/lightmapper.h"
#include "framework/rendering/cpuaccelstruct.h"
#include "framework/rendering/levelmesh.h"
#include "framework/rendering/meshbuilder.h"
#include "framework/vulkanbackend/pipelinecache.h"
#include "framework/vulkanbackend/postprocess.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "framework/vulkanbackend/textures.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/drawing2d/wipes.h"
#include "framework/textures/canvastexture.h"
#include "framework/textures/colorutils.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/textures/wrappertexture.h"
#include "framework/utility/printf.h"
#include "vulkan/vulkandevice.h"
#include "vulkan/vulkanerror.h"
#include "vulkantest.h"
#include "windowpixels.h"
#include "enginestart.h"

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Float, vid_gamma);
EXTERN_CVAR(Bool, vid_scale_linear);
EXTERN_CVAR(Int, vid_scalemode);
EXTERN_CVAR(Float, vid_saturation);
EXTERN_CVAR(Int, gl_dither_bpc);
EXTERN_CVAR(Int, gl_satformula);
EXTERN_CVAR(Int, gl_tonemap);
EXTERN_CVAR(Int, gl_fxaa);
EXTERN_CVAR(Bool, gl_custompost);
EXTERN_CVAR(Float, gl_menu_blur);
EXTERN_CVAR(Bool, gl_bloom);
EXTERN_CVAR(Bool, gl_lens);
EXTERN_CVAR(Float, gl_lens_k);
EXTERN_CVAR(Float, gl_paltonemap_powtable);
EXTERN_CVAR(Bool, gl_paltonemap_reverselookup);
EXTERN_CVAR(Bool, vk_hdr);
EXTERN_CVAR(Int, vk_device);
EXTERN_CVAR(Int, gl_multisample);
EXTERN_CVAR(Bool, vk_rayquery);
EXTERN_CVAR(Int, gl_ssao);
EXTERN_CVAR(Int, gl_shadowmap_quality);
EXTERN_CVAR(Float, gl_texture_filter_anisotropic);

namespace
{
	// The screen is never below 640 x 400.
	constexpr int WindowWidth = 640, WindowHeight = 400;

	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	// 0xRRGGBB per pixel, rows from the top.
	using Picture = std::vector<uint32_t>;

	uint32_t Rgb(int r, int g, int b)
	{
		return (uint32_t(std::clamp(r, 0, 255)) << 16) | (uint32_t(std::clamp(g, 0, 255)) << 8) |
		       uint32_t(std::clamp(b, 0, 255));
	}
	int R(uint32_t c)
	{
		return int((c >> 16) & 255);
	}
	int G(uint32_t c)
	{
		return int((c >> 8) & 255);
	}
	int B(uint32_t c)
	{
		return int(c & 255);
	}

	// A texture's texels as the test keeps them: 0xAARRGGBB, rows from the top.
	struct FTestTexture
	{
		int Width, Height;
		std::vector<uint32_t> Texels;
		uint32_t At(int x, int y) const { return Texels[size_t(y * Width + x)]; }
	};

	FTestTexture MakeTexture(int w, int h, const std::function<uint32_t(int, int)> &texel)
	{
		FTestTexture t{w, h, {}};
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
				t.Texels.push_back(texel(x, y));
		return t;
	}

	class VulkanRenderDeviceTest : public VulkanTest::DeviceTest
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
			       ("tarvex_vkdevice_" +
			        std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "_" +
			        std::to_string(getpid()));
			std::filesystem::remove_all(Home);
			std::filesystem::create_directories(Home);
			OldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
			setenv("HOME", Home.c_str(), 1);
			*vk_debug = true;
			// No anisotropy: the tests compose what each filter gives on the processor.
			*gl_texture_filter_anisotropic = 1.0f;
			OpenDevice();
		}
		void TearDown() override
		{
			if (!PrivateServer()) return;
			CloseDevice();
			*gl_texture_filter_anisotropic = 0.0f;
			setenv("HOME", OldHome.c_str(), 1);
			std::filesystem::remove_all(Home);
			VulkanTest::DeviceTest::TearDown();
		}

		void OpenDevice()
		{
			::Window = SDL_CreateWindow("Tarvex device test", 0, 0, WindowWidth, WindowHeight,
			                            SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(::Window, nullptr) << SDL_GetError();
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(::Window, false));
			ASSERT_NE(Device, nullptr);
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
			Pump();
		}
		void CloseDevice()
		{
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (::Window != nullptr) SDL_DestroyWindow(::Window);
			::Window = nullptr;
		}

		void Pump()
		{
			SDL_Event event;
			while (SDL_PollEvent(&event))
			{
			}
		}

		IHardwareTexture *Upload(const FTestTexture &t, bool mipmap = false)
		{
			IHardwareTexture *hw = Device->CreateHardwareTexture(4);
			Textures.emplace_back(hw);
			// Bytes blue, green, red, alpha: the words as they are in memory.
			hw->CreateTexture(reinterpret_cast<const unsigned char *>(t.Texels.data()), t.Width, t.Height, 0,
			                  mipmap);
			return hw;
		}

		// A quad of pixel rectangle (x, y, w, h) with texture coordinates (u0, v0)-(u1, v1).
		static std::vector<VkFlatVertex> Quad(float x, float y, float w, float h, uint32_t color = 0xffffffff,
		                                      float u0 = 0, float v0 = 0, float u1 = 1, float v1 = 1)
		{
			return {{x, y, 0, -1, u0, v0, color},         {x + w, y, 0, -1, u1, v0, color},
			        {x, y + h, 0, -1, u0, v1, color},     {x + w, y, 0, -1, u1, v0, color},
			        {x + w, y + h, 0, -1, u1, v1, color}, {x, y + h, 0, -1, u0, v1, color}};
		}
		void DrawQuad(const VkFlatDrawState &state, const std::vector<VkFlatVertex> &quad)
		{
			Device->GetRenderState()->Draw(state, 2, quad.data(), int(quad.size()), nullptr, 0);
		}

		// Presents until the X server shows a picture that passes `check`: a minute at most, since
		// a loaded machine (the whole suite side by side) can hold the server's copy back for seconds.
		bool ServerShows(const std::function<bool(const Picture &)> &check, Picture &last)
		{
			auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
			do
			{
				Pump();
				last = ReadWindowPixels(::Window, Device->GetClientWidth(), Device->GetClientHeight());
				if (!last.empty() && check(last)) return true;
				std::this_thread::sleep_for(std::chrono::milliseconds(20));
			} while (std::chrono::steady_clock::now() < until);
			return false;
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

		// Mounts the base archive's folder with a mod folder holding `lump` under shaders/ with
		// `text`, and makes that lump the one user shader (on the default shader, with `defines`).
		void MountUserShader(const char *lump, const std::string &text, const char *defines)
		{
			const std::filesystem::path mod = Home / "mod";
			std::filesystem::create_directories(mod / "shaders");
			std::ofstream(mod / "shaders" / lump) << text;
			ASSERT_TRUE(MountFolders({BaseFolder(), mod}));
			usershaders.Clear();
			usershaders.Push({FString("shaders/") + lump, 0, defines});
		}
		// The user shader gone and the base archive's folder alone mounted again.
		void UnmountUserShader()
		{
			usershaders.Clear();
			ASSERT_TRUE(MountFolders({BaseFolder()}));
		}
		static std::filesystem::path BaseFolder()
		{
			return std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex";
		}
		static bool MountFolders(const std::vector<std::filesystem::path> &dirs)
		{
			TDynArray<FString> files;
			for (const auto &dir : dirs)
				files.Push(FString(dir.string().c_str()));
			return fileSystem.Initialize(files);
		}
		// One frame with `material` (clamp mode `clamp`) on the 64 x 64 pixel quad at (10, 20), read
		// back as RGB rows from the top.
		std::vector<uint8_t> DrawMaterialQuad(FMaterial *material, int clamp)
		{
			Device->BeginFrame();
			VkRenderState *rs = Device->GetRenderState();
			Device->SetSceneRenderTarget();
			rs->Clear(CT_Color | CT_Depth);
			rs->Set2DViewpoint(Device->Width, Device->Height);
			rs->EnableTexture(true);
			rs->SetMaterial(material, clamp, 0);
			auto [v, first] = rs->AllocVertices(6);
			const float x0 = 10, y0 = 20, x1 = 74, y1 = 84;
			const float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
			                          {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
			for (int i = 0; i < 6; i++)
				v[i] = {quad[i][0], quad[i][1], 0, 0, quad[i][2], quad[i][3], 0, 0};
			rs->SetColor(1, 1, 1, 1);
			rs->Draw(DT_Triangles, int(first), 6);
			rs->SetMaterial(nullptr, 0, 0);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
			int w = 0, h = 0;
			std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
			EXPECT_EQ(w, Device->Width);
			EXPECT_EQ(h, Device->Height);
			return rows;
		}

		static inline bool SuiteVideo = false;
		static inline testsupport::FEngineStart Engine;
		static inline bool Mounted = false;
		VulkanRenderDevice *Device = nullptr;
		std::vector<std::unique_ptr<IHardwareTexture>> Textures;
		std::filesystem::path Home;
		std::string OldHome;
	};

	// Per-pixel comparison: exact where `exact`, else within 1 per channel.
	std::string Compare(const Picture &got, const Picture &want, const std::vector<bool> &exact, int width)
	{
		if (got.size() != want.size())
			return "size " + std::to_string(got.size()) + " != " + std::to_string(want.size());
		for (size_t i = 0; i < got.size(); i++)
		{
			const int tolerance = exact[i] ? 0 : 1;
			if (std::abs(R(got[i]) - R(want[i])) > tolerance ||
			    std::abs(G(got[i]) - G(want[i])) > tolerance || std::abs(B(got[i]) - B(want[i])) > tolerance)
			{
				char text[128];
				snprintf(text, sizeof(text), "pixel (%d, %d): %06x, expected %06x", int(i % size_t(width)),
				         int(i / size_t(width)), got[i], want[i]);
				return text;
			}
		}
		return "";
	}

	// A value in 0..1 as a half float keeps it, rounded to nearest or toward zero (a driver may
	// convert either way).
	double HalfFloat(double v, bool towardZero)
	{
		if (v <= 0) return 0;
		int exponent = 0;
		std::frexp(v, &exponent);
		const double step = std::ldexp(1.0, exponent - 11);
		return (towardZero ? std::floor(v / step) : std::nearbyint(v / step)) * step;
	}

	// Fills a software canvas's buffer of W x H texels, each from texel(x, y, its four bytes), and
	// makes the texture of it.
	template <class Texel> void FillCanvas(IHardwareTexture *hw, int W, int H, Texel texel)
	{
		hw->AllocateBuffer(W, H, 4);
		uint8_t *pixels = hw->MapBuffer();
		EXPECT_NE(pixels, nullptr);
		for (int y = 0; y < H && pixels != nullptr; y++)
			for (int x = 0; x < W; x++)
				texel(x, y, pixels + (size_t(y) * size_t(hw->GetBufferPitch()) + size_t(x)) * 4);
		hw->CreateTexture(nullptr, W, H, 0, false);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, TexturedQuadsMatchTheFrameComposedOnTheCpu)
{
	const int W = Device->Width, H = Device->Height;
	ASSERT_EQ(W, WindowWidth);
	ASSERT_EQ(H, WindowHeight);
	Picture want(size_t(W * H));
	std::vector<bool> exact(want.size(), true);
	auto put = [&](int x, int y, uint32_t c, bool isExact)
	{
		if (x < 0 || y < 0 || x >= W || y >= H) return;
		want[size_t(y * W + x)] = c;
		exact[size_t(y * W + x)] = isExact;
	};
	auto at = [&](int x, int y) { return want[size_t(y * W + x)]; };

	const FTestTexture opaque =
	    MakeTexture(8, 8, [](int x, int y) { return 0xff000000u | Rgb(x * 32, y * 32, 200); });
	const FTestTexture holes =
	    MakeTexture(8, 8,
	                [](int x, int y)
	                { return ((x + y) % 2 == 0 ? 0xff000000u : 0x10000000u) | Rgb(250, x * 30, y * 30); });
	const FTestTexture half =
	    MakeTexture(8, 8, [](int x, int y) { return 0x80000000u | Rgb(255, x * 32, y * 16); });
	const FTestTexture small =
	    MakeTexture(4, 4, [](int x, int y) { return 0xff000000u | Rgb(x * 80, y * 80, 40); });

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	const uint32_t clear = 0xff203040;
	rs->Clear(clear);
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			put(x, y, 0x203040, true);

	// A colour quad over the whole screen, scissored to (-10, -10, 50, 50): the part on screen.
	VkFlatDrawState scissored;
	scissored.Scissor = true;
	scissored.ScissorRect[0] = -10;
	scissored.ScissorRect[1] = -10;
	scissored.ScissorRect[2] = 50;
	scissored.ScissorRect[3] = 50;
	DrawQuad(scissored, Quad(0, 0, float(W), float(H), 0xff5060a0));
	for (int y = 0; y < 40; y++)
		for (int x = 0; x < 40; x++)
			put(x, y, 0x5060a0, true);

	// Opaque at 1:1.
	VkFlatDrawState state;
	state.TextureIndex = rs->GetTextureIndex(Upload(opaque), 4);
	DrawQuad(state, Quad(2, 2, 8, 8));
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			put(2 + x, 2 + y, opaque.At(x, y) & 0xffffff, true);

	// Alpha-tested: the nearly transparent texels leave what was there.
	state.TextureIndex = rs->GetTextureIndex(Upload(holes), 4);
	state.AlphaTest = true;
	DrawQuad(state, Quad(12, 2, 8, 8));
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			if ((x + y) % 2 == 0) put(12 + x, 2 + y, holes.At(x, y) & 0xffffff, true);
	state.AlphaTest = false;

	// Alpha-blended (add, source alpha, one minus source alpha) and additive (add, source
	// alpha, one), both over the scissored quad's colour.
	auto blend = [&](int x0, int y0, bool additive)
	{
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
			{
				const uint32_t src = half.At(x, y), dst = at(x0 + x, y0 + y);
				const float a = float(src >> 24) / 255.0f;
				auto mix = [&](int s, int d)
				{ return int(std::lround(float(s) * a + float(d) * (additive ? 1.0f : 1.0f - a))); };
				put(x0 + x, y0 + y, Rgb(mix(R(src), R(dst)), mix(G(src), G(dst)), mix(B(src), B(dst))),
				    false);
			}
	};
	state.TextureIndex = rs->GetTextureIndex(Upload(half), 4);
	state.RenderStyle = 0x00030201;
	DrawQuad(state, Quad(22, 2, 8, 8));
	blend(22, 2, false);
	state.RenderStyle = 0x00010201;
	DrawQuad(state, Quad(32, 2, 8, 8));
	blend(32, 2, true);
	state.RenderStyle = 257;

	// The stencil mode: the vertex colour in the texture's shape.
	state.TextureIndex = rs->GetTextureIndex(Upload(holes), 4);
	state.TextureMode = 1;
	state.AlphaTest = true;
	DrawQuad(state, Quad(42, 2, 8, 8, 0xffff8000));
	for (int y = 0; y < 8; y++)
		for (int x = 0; x < 8; x++)
			if ((x + y) % 2 == 0) put(42 + x, 2 + y, 0xff8000, true);
	state.TextureMode = 0;
	state.AlphaTest = false;

	// x2 nearest in each clamp mode, coordinates from -0.5 to 1.5: repeat or clamp per axis.
	IHardwareTexture *smallTexture = Upload(small, true);
	for (int mode = 0; mode < 6; mode++)
	{
		state.TextureIndex = rs->GetTextureIndex(smallTexture, mode);
		const int x0 = 2 + mode * 20, y0 = 44;
		DrawQuad(state, Quad(float(x0), float(y0), 16, 16, 0xffffffff, -0.5f, -0.5f, 1.5f, 1.5f));
		const bool clampX = mode == 1 || mode == 3 || mode == 4;
		const bool clampY = mode == 2 || mode == 3 || mode == 4;
		for (int y = 0; y < 16; y++)
			for (int x = 0; x < 16; x++)
			{
				auto texel = [](int p, bool clamp)
				{
					const int t = int(std::floor((-0.5 + (p + 0.5) / 16.0 * 2.0) * 4.0));
					return clamp ? std::clamp(t, 0, 3) : ((t % 4) + 4) % 4;
				};
				put(x0 + x, y0 + y, small.At(texel(x, clampX), texel(y, clampY)) & 0xffffff, true);
			}
	}
	Device->PresentFrame();

	Picture server;
	const bool shown =
	    ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server);
	EXPECT_TRUE(shown) << "the window: " << Compare(server, want, exact, W);
	EXPECT_EQ(Compare(DevicePixels(), want, exact, W), "") << "CopyScreenToBuffer";

	// The screenshot picture: rows from the top, the same frame.
	int pitch = 0, colorType = 0;
	float gamma = 0;
	TDynArray<uint8_t> shot = Device->GetScreenshotBuffer(pitch, colorType, gamma);
	ASSERT_EQ(pitch, W * 3);
	EXPECT_EQ(colorType, 1);
	ASSERT_EQ(shot.Size(), unsigned(W * H * 3));
	Picture shotPixels;
	for (unsigned i = 0; i < shot.Size(); i += 3)
		shotPixels.push_back(Rgb(shot[i], shot[i + 1], shot[i + 2]));
	EXPECT_EQ(Compare(shotPixels, want, exact, W), "") << "GetScreenshotBuffer";

	// Row 0 of CopyScreenToBuffer is the bottom row.
	std::vector<uint8_t> raw(size_t(W * H * 3));
	Device->CopyScreenToBuffer(W, H, raw.data());
	const uint32_t bottomLeft = Rgb(raw[0], raw[1], raw[2]);
	EXPECT_EQ(bottomLeft, want[size_t((H - 1) * W)]);
}

TEST_F(VulkanRenderDeviceTest, PresentUniformsFollowTheDocumentedFormula)
{
	const int W = Device->Width, H = Device->Height;
	struct Case
	{
		float Gamma, Saturation;
		int Dither;
	};
	const Case cases[] = {{2.0f, 1.0f, 0}, {1.0f, 0.0f, 0}, {1.0f, 1.0f, 2}};
	for (const Case &c : cases)
	{
		*vid_gamma = c.Gamma;
		*vid_saturation = c.Saturation;
		*gl_dither_bpc = c.Dither;
		*gl_satformula = 0;
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		rs->Clear(0xff000000);
		// A ramp: column x has red 2x, green 255 - 2x, blue 100.
		VkFlatDrawState state;
		for (int x = 0; x < W; x++)
			DrawQuad(state, Quad(float(x), 0, 1, float(H), 0xff000000u | Rgb(2 * x, 255 - 2 * x, 100)));
		Device->PresentFrame();

		// The frame passes through half-float pictures: the present pass reads each byte value as
		// a half float, which at a dither threshold decides the step. Either rounding is right.
		Picture want[2] = {Picture(size_t(W * H)), Picture(size_t(W * H))};
		for (int rounding = 0; rounding < 2; rounding++)
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
				{
					double ch[3] = {std::min(2 * x, 255) / 255.0, std::max(255 - 2 * x, 0) / 255.0,
					                100 / 255.0};
					for (double &v : ch)
						v = HalfFloat(v, rounding == 1);
					const double grey = ch[0] * 0.3 + ch[1] * 0.56 + ch[2] * 0.14;
					int out[3];
					for (int i = 0; i < 3; i++)
					{
						double v = grey + (ch[i] - grey) * c.Saturation;
						v = std::pow(std::max(v, 0.0), 1.0 / c.Gamma);
						if (c.Dither > 0)
						{
							// The 8 x 8 matrix at the window position.
							const int mx = x % 8, my = y % 8;
							const int m = 32 * (my % 2) + 16 * ((mx % 2) ^ (my % 2)) + 8 * ((mx / 2) % 2) +
							              4 * ((my / 2) % 2) + 2 * (my / 4) + (mx / 4);
							const double scale = (1 << c.Dither) - 1;
							v = std::floor(v * scale + (m + 0.5) / 64.0) / scale;
						}
						out[i] = int(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
					}
					want[rounding][size_t(y * W + x)] = Rgb(out[0], out[1], out[2]);
				}
		std::vector<bool> exact(want[0].size(), c.Dither > 0);
		// Each pixel as one of the two roundings has it.
		auto matches = [&](const Picture &p)
		{
			if (p.size() != want[0].size()) return false;
			for (size_t i = 0; i < p.size(); i++)
			{
				const Picture one = {p[i]};
				const std::vector<bool> e = {exact[i]};
				if (!Compare(one, {want[0][i]}, e, 1).empty() && !Compare(one, {want[1][i]}, e, 1).empty())
					return false;
			}
			return true;
		};
		Picture server;
		const bool shown = ServerShows(matches, server);
		EXPECT_TRUE(shown) << "gamma " << c.Gamma << " saturation " << c.Saturation << " dither " << c.Dither
		                   << ": " << Compare(server, want[0], exact, W);
	}
	*vid_gamma = 1.0f;
	*vid_saturation = 1.0f;
	*gl_dither_bpc = 0;
	*gl_satformula = 1;
}

// A screenshot taken before the next frame (several in one pass of catch-up tics) grades the frame
// as drawn: the first shot's graded copy must not become the picture the next one, a wipe or a
// present starts from.
TEST_F(VulkanRenderDeviceTest, AScreenshotLeavesTheFrameItGradedAsItWas)
{
	const int W = Device->Width, H = Device->Height;
	*vid_gamma = 2.0f;
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	rs->Clear(0xff000000);
	VkFlatDrawState state;
	DrawQuad(state, Quad(0, 0, float(W), float(H), 0xff406080));
	Device->PresentFrame();
	const Picture frame = DevicePixels();
	int pitch = 0, colorType = 0;
	float gamma = 0;
	const TDynArray<uint8_t> first = Device->GetScreenshotBuffer(pitch, colorType, gamma);
	const TDynArray<uint8_t> second = Device->GetScreenshotBuffer(pitch, colorType, gamma);
	*vid_gamma = 1.0f;
	ASSERT_EQ(first.Size(), unsigned(W * H * 3));
	ASSERT_EQ(second.Size(), first.Size());
	const unsigned centre = unsigned((H / 2 * W + W / 2) * 3);
	// Gamma 2 lifts red 0x40 to about 0x80.
	EXPECT_NEAR(first[centre], std::sqrt(0x40 / 255.0) * 255.0, 2);
	EXPECT_TRUE(std::equal(first.begin(), first.end(), second.begin())) << "the second shot graded twice";
	EXPECT_EQ(Compare(DevicePixels(), frame, std::vector<bool>(frame.size(), true), W), "");
}

// A present whose settings leave steps out runs a pipeline specialised without them; its picture
// is the one the whole formula gives. Each frame carries a marker (white and black, which no step
// moves) so that the X server's copy is known to be that frame's.
TEST_F(VulkanRenderDeviceTest, ASpecialisedPresentShowsWhatTheWholeFormulaShows)
{
	const int W = Device->Width, H = Device->Height;
	const FTestTexture half =
	    MakeTexture(8, 8, [](int x, int y) { return 0x80000000u | Rgb(255, x * 32, y * 16); });
	IHardwareTexture *halfTexture = Upload(half);
	auto frame = [&](bool whiteFirst)
	{
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		rs->Clear(0xff000000);
		VkFlatDrawState state;
		// Every byte value in each channel, then blended squares over the ramp.
		for (int x = 2; x < W; x++)
			DrawQuad(state, Quad(float(x), 0, 1, float(H),
			                     0xff000000u | Rgb((x * 7) % 256, 255 - x % 256, (x * 3) % 256)));
		state.TextureIndex = rs->GetTextureIndex(halfTexture, 4);
		state.RenderStyle = 0x00030201;
		for (int i = 0; i < 8; i++)
			DrawQuad(state, Quad(float(20 + i * 70), 100, 64, 64));
		VkFlatDrawState marker;
		DrawQuad(marker, Quad(0, 0, 1, float(H), whiteFirst ? 0xffffffffu : 0xff000000u));
		DrawQuad(marker, Quad(1, 0, 1, float(H), whiteFirst ? 0xff000000u : 0xffffffffu));
		Device->PresentFrame();
	};
	auto marked = [&](const Picture &p, bool whiteFirst)
	{
		for (int y = 0; y < H; y++)
			if (p[size_t(y * W)] != (whiteFirst ? 0xffffffu : 0u) ||
			    p[size_t(y * W + 1)] != (whiteFirst ? 0u : 0xffffffu))
				return false;
		return true;
	};
	std::vector<bool> exact(size_t(W * H), true);
	for (int i = 0; i < 8; i++)
		for (int y = 100; y < 164; y++)
			for (int x = 20 + i * 70; x < 84 + i * 70; x++)
				exact[size_t(y * W + x)] = false;
	VkPostprocess *post = Device->GetPostprocess();
	for (int dither : {0, 2})
	{
		*gl_dither_bpc = dither;
		post->PresentVariants = true;
		frame(true);
		Picture specialised, whole;
		ASSERT_TRUE(ServerShows([&](const Picture &p) { return marked(p, true); }, specialised))
		    << "dither " << dither;
		post->PresentVariants = false;
		frame(false);
		ASSERT_TRUE(ServerShows([&](const Picture &p) { return marked(p, false); }, whole))
		    << "dither " << dither;
		// The marker columns aside, the same picture.
		for (int y = 0; y < H; y++)
			specialised[size_t(y * W)] = whole[size_t(y * W)],
			                       specialised[size_t(y * W + 1)] = whole[size_t(y * W + 1)];
		EXPECT_EQ(Compare(specialised, whole, exact, W), "") << "dither " << dither;
	}
	post->PresentVariants = true;
	*gl_dither_bpc = 0;
	EXPECT_EQ(PresentVariantFor(PresentUniforms()), 0);
	PresentUniforms graded;
	graded.InvGamma = 0.5f;
	EXPECT_EQ(PresentVariantFor(graded), PV_Graded);
	PresentUniforms hdr;
	hdr.HdrMode = 1;
	hdr.ColorScale = 255.0f;
	EXPECT_EQ(PresentVariantFor(hdr), PV_Full);
}

TEST_F(VulkanRenderDeviceTest, TheSoftwareCanvasShowsWhatWasWrittenThroughTheMapping)
{
	const int W = Device->Width, H = Device->Height;
	IHardwareTexture *canvas = Device->CreateHardwareTexture(4);
	Textures.emplace_back(canvas);
	EXPECT_EQ(canvas->MapBuffer(), nullptr) << "no image yet";
	// Without pixels nothing is made.
	EXPECT_EQ(canvas->CreateTexture(nullptr, W, H, 0, false), 0u);
	EXPECT_EQ(canvas->MapBuffer(), nullptr);

	for (int pass = 0; pass < 2; pass++)
	{
		// The second pass gets a new size: the image is replaced through the delete list.
		const int cw = pass == 0 ? W : W / 2, ch = pass == 0 ? H : H / 2;
		Device->BeginFrame();
		canvas->AllocateBuffer(cw, ch, 4);
		ASSERT_GE(canvas->GetBufferPitch(), cw);
		uint8_t *pixels = canvas->MapBuffer();
		ASSERT_NE(pixels, nullptr);
		for (int y = 0; y < ch; y++)
			for (int x = 0; x < cw; x++)
			{
				uint8_t *p = pixels + (size_t(y) * size_t(canvas->GetBufferPitch()) + size_t(x)) * 4;
				p[0] = uint8_t(x * 2 + pass); // blue
				p[1] = uint8_t(y * 4);        // green
				p[2] = uint8_t(255 - x);      // red
				p[3] = 255;
			}
		int callbacks = 0;
		Device->PostProcessScene(true, 0, 1.0f,
		                         [&]
		                         {
			                         callbacks++;
			                         VkRenderState *rs = Device->GetRenderState();
			                         VkFlatDrawState state;
			                         state.TextureIndex = rs->GetTextureIndex(canvas, 5);
			                         DrawQuad(state, Quad(0, 0, float(W), float(H)));
		                         });
		EXPECT_EQ(callbacks, 1);
		Device->PresentFrame();
		Picture want;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const int sx = x * cw / W, sy = y * ch / H;
				want.push_back(Rgb((255 - sx) & 255, (sy * 4) & 255, (sx * 2 + pass) & 255));
			}
		std::vector<bool> exact(want.size(), true);
		Picture server;
		const bool shown =
		    ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server);
		EXPECT_TRUE(shown) << "pass " << pass << ": " << Compare(server, want, exact, W);
	}
}

TEST_F(VulkanRenderDeviceTest, ASoftwareScenesPictureKeptForThe2DLayerShowsAsIfDrawnBeforeIt)
{
	const int W = Device->Width, H = Device->Height;
	VkRenderState *rs = Device->GetRenderState();
	// The picture: black on the left, white on the right; the layer over it a red square
	// across the edge, which a menu's blur must leave sharp as it does a layer drawn after it.
	auto frame = [&](bool keep, float blur, int &passes)
	{
		Device->BeginFrame();
		Screen2D->Begin(W, H);
		const int before = rs->ScenePassesBegun;
		Screen2D->ClearScreen(0xff000000);
		Screen2D->AddColorOnlyQuad(W / 2, 0, W - W / 2, H, 0xffffffff, nullptr);
		if (keep)
			EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		else
		{
			Device->Draw2D();
			Screen2D->ClearCommands();
		}
		Screen2D->AddColorOnlyQuad(W / 2 - 8, 8, 16, 16, 0xffff0000, nullptr);
		if (blur > 0.0f) Device->BlurScene(blur);
		Screen2D->End();
		Device->PresentFrame();
		passes = rs->ScenePassesBegun - before;
		int w = 0, h = 0;
		return Device->ReadOutputPixels(w, h);
	};
	for (float blur : {0.0f, 2.0f})
	{
		int alone = 0, kept = 0;
		const std::vector<uint8_t> want = frame(false, blur, alone);
		const std::vector<uint8_t> got = frame(true, blur, kept);
		EXPECT_TRUE(got == want) << "blur " << blur;
		// Kept, the picture shares the layer's pass; a blur between them needs it drawn first.
		EXPECT_EQ(kept, blur > 0.0f ? alone : alone - 1) << "blur " << blur;
		if (blur > 0.0f)
		{
			const size_t edge = (size_t(H / 2) * size_t(W) + size_t(W / 2 - 3)) * 3;
			EXPECT_GT(int(got[edge + 1]), 10) << "the picture is blurred";
			const size_t corner = (size_t(8) * size_t(W) + size_t(W / 2 - 8)) * 3;
			EXPECT_EQ(Rgb(got[corner], got[corner + 1], got[corner + 2]), 0xff0000u) << "the layer is sharp";
		}
	}
	// A pass of the second stage between the picture and the layer keeps them apart.
	EXPECT_FALSE(Device->KeepSoftwareSceneIn2D(0, 0.5f));
	*gl_fxaa = 1;
	EXPECT_FALSE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
	*gl_fxaa = 0;
}

TEST_F(VulkanRenderDeviceTest, TheLetterboxBarsAreClearedEvenAfterPicturesThatCoveredTheWindow)
{
	const int W = Device->Width, H = Device->Height;
	const int CW = Device->GetClientWidth(), CH = Device->GetClientHeight();
	// A white picture over the whole window, then into a box with bars: a present pass that
	// skipped its clear would leave the white of the earlier frames in the bars.
	auto frame = [&](const IntRect &box)
	{
		Device->BeginFrame();
		Device->windowPicture = box;
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xffffffff);
		Screen2D->End();
		Device->PresentFrame();
	};
	auto at = [&](const Picture &p, int x, int y) { return p[size_t(y) * size_t(CW) + size_t(x)]; };
	Picture server;
	for (int i = 0; i < 4; i++)
	{
		frame({0, 0, CW, CH});
		EXPECT_TRUE(ServerShows([&](const Picture &p)
		                        { return at(p, 0, 0) == 0xffffffu && at(p, CW - 1, CH - 1) == 0xffffffu; },
		                        server))
		    << "frame " << i;
	}
	for (int i = 0; i < 4; i++)
	{
		frame({CW / 4, CH / 4, CW / 2, CH / 2});
		EXPECT_TRUE(ServerShows(
		    [&](const Picture &p)
		    {
			    return at(p, 0, 0) == 0u && at(p, CW - 1, CH - 1) == 0u && at(p, CW / 4 - 1, CH / 2) == 0u &&
			           at(p, CW / 2, CH / 2) == 0xffffffu;
		    },
		    server))
		    << "frame " << i << ": corner " << std::hex << at(server, 0, 0);
	}
}

TEST_F(VulkanRenderDeviceTest, ThePresentFiltersThePictureWhenLinearScalingIsAsked)
{
	const int W = Device->Width, H = Device->Height;
	const int CW = Device->GetClientWidth(), CH = Device->GetClientHeight();
	// Columns of one pixel, black and white in turn, shown in half the window's width: each
	// window pixel falls on the border of two columns, so a filtered present shows grey there and
	// an unfiltered one black or white.
	const bool oldLinear = *vid_scale_linear;
	const int oldMode = *vid_scalemode;
	*vid_scalemode = 0;
	auto frame = [&]()
	{
		Device->BeginFrame();
		Device->windowPicture = {0, 0, CW / 2, CH};
		Screen2D->Begin(W, H);
		Screen2D->ClearScreen(0xff000000);
		for (int x = 0; x < W; x += 2)
			Screen2D->AddColorOnlyQuad(x, 0, 1, H, 0xffffffff, nullptr);
		Screen2D->End();
		Device->PresentFrame();
	};
	auto grey = [](uint32_t c)
	{
		const uint32_t g = c & 0xff;
		return g > 0x40 && g < 0xc0;
	};
	Picture server;
	*vid_scale_linear = true;
	frame();
	EXPECT_TRUE(ServerShows(
	    [&](const Picture &p) { return grey(p[size_t(CH / 2) * size_t(CW) + size_t(CW / 4)]); }, server))
	    << std::hex << server[size_t(CH / 2) * size_t(CW) + size_t(CW / 4)];
	*vid_scale_linear = oldLinear;
	*vid_scalemode = oldMode;
}

TEST_F(VulkanRenderDeviceTest, ThePipelineCacheFileCarriesTheDriversBytesToTheNextDevice)
{
	const std::filesystem::path file = Home / ".config/korva/cache/pipelinecache.kdpc";
	EXPECT_FALSE(Device->GetRenderPassManager()->CacheFromFile);
	Device->BeginFrame();
	VkFlatDrawState state;
	DrawQuad(state, Quad(0, 0, 4, 4, 0xff00ff00));
	Device->PresentFrame();
	CloseDevice();
	ASSERT_TRUE(std::filesystem::exists(file));
	ASSERT_TRUE(std::filesystem::exists(file.string() + ".sum"));
	const auto size = std::filesystem::file_size(file);
	EXPECT_GE(size, 32u);

	OpenDevice();
	EXPECT_TRUE(Device->GetRenderPassManager()->CacheFromFile);
	EXPECT_EQ(Device->GetRenderPassManager()->CacheFileBytes, size);
	Device->BeginFrame();
	DrawQuad(state, Quad(0, 0, 4, 4, 0xff00ff00));
	Device->PresentFrame();
	EXPECT_EQ(DevicePixels()[0], 0x00ff00u);

	// A damaged file starts empty and is replaced by a good one.
	CloseDevice();
	{
		FILE *f = fopen(file.c_str(), "r+b");
		ASSERT_NE(f, nullptr);
		fseek(f, 40 < long(size) ? 40 : long(size) - 1, SEEK_SET);
		fputc(0x5a ^ 0xff, f);
		fclose(f);
	}
	OpenDevice();
	EXPECT_FALSE(Device->GetRenderPassManager()->CacheFromFile);
	Device->BeginFrame();
	DrawQuad(state, Quad(0, 0, 4, 4, 0xff00ff00));
	Device->PresentFrame();
	EXPECT_EQ(DevicePixels()[0], 0x00ff00u);
	CloseDevice();
	OpenDevice();
	EXPECT_TRUE(Device->GetRenderPassManager()->CacheFromFile);
}

namespace
{
	std::string CachePrinted;
	int CapturePrinted(int, const char *text)
	{
		CachePrinted += text;
		return int(strlen(text));
	}

	void PutLE32(std::vector<uint8_t> &out, size_t at, uint32_t v)
	{
		for (int i = 0; i < 4; i++)
			out[at + size_t(i)] = uint8_t(v >> (8 * i));
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, EveryBadCacheFileStartsEmptyDrawsTheSameFrameAndLeavesAGoodOne)
{
	const std::filesystem::path file = Home / ".config/korva/cache/pipelinecache.kdpc";
	const std::string sumFile = file.string() + ".sum";
	auto drawFrame = [&]
	{
		Device->BeginFrame();
		VkFlatDrawState state;
		DrawQuad(state, Quad(0, 0, 4, 4, 0xff00ff00));
		Device->PresentFrame();
		return DevicePixels()[0];
	};
	const uint32_t frame = drawFrame();
	EXPECT_EQ(frame, 0x00ff00u);
	const VkPhysicalDeviceProperties &props = Device->GetDevice()->PhysicalDevice.Properties.Properties;
	FPipelineCacheIdentity identity;
	identity.VendorID = props.vendorID;
	identity.DeviceID = props.deviceID;
	memcpy(identity.UUID, props.pipelineCacheUUID, 16);
	CloseDevice();
	const std::vector<uint8_t> good = LoadPipelineCacheFile(file.c_str(), identity);
	// Lavapipe's bytes are the header alone; a driver with a body gets the header-only case too.
	ASSERT_GE(good.size(), 32u);
	const FString goodSum = PipelineCacheSumText(good.data(), good.size());

	auto write = [](const std::string &path, const std::vector<uint8_t> &bytes)
	{
		std::ofstream(path, std::ios::binary)
		    .write(reinterpret_cast<const char *>(bytes.data()), long(bytes.size()));
	};
	// Each damage, the header's with a sum file that agrees with the damaged bytes, so that the
	// header checks refuse those on their own; the others keep the good file's sum.
	const struct
	{
		const char *Name;
		std::function<void()> Damage;
	} cases[] = {
	    {"missing", [&] { std::filesystem::remove(file); }},
	    {"empty", [&] { write(file, {}); }},
	    {"31 bytes", [&] { write(file, std::vector<uint8_t>(good.begin(), good.begin() + 31)); }},
	    {"header only", [&] { write(file, std::vector<uint8_t>(good.begin(), good.begin() + 32)); }},
	    {"truncated body", [&] { write(file, std::vector<uint8_t>(good.begin(), good.end() - 1)); }},
	    {"flipped body byte",
	     [&]
	     {
		     std::vector<uint8_t> b = good;
		     b[b.size() - 1] ^= 0x40;
		     write(file, b);
	     }},
	    {"header version 2",
	     [&]
	     {
		     std::vector<uint8_t> b = good;
		     PutLE32(b, 4, 2);
		     write(file, b);
		     const FString sum = PipelineCacheSumText(b.data(), b.size());
		     write(sumFile, std::vector<uint8_t>(sum.GetText(), sum.GetText() + sum.Length()));
	     }},
	    {"another vendor",
	     [&]
	     {
		     std::vector<uint8_t> b = good;
		     PutLE32(b, 8, identity.VendorID ^ 0x10DE);
		     write(file, b);
		     const FString sum = PipelineCacheSumText(b.data(), b.size());
		     write(sumFile, std::vector<uint8_t>(sum.GetText(), sum.GetText() + sum.Length()));
	     }},
	    {"another device",
	     [&]
	     {
		     std::vector<uint8_t> b = good;
		     PutLE32(b, 12, identity.DeviceID ^ 7);
		     write(file, b);
		     const FString sum = PipelineCacheSumText(b.data(), b.size());
		     write(sumFile, std::vector<uint8_t>(sum.GetText(), sum.GetText() + sum.Length()));
	     }},
	    {"another UUID",
	     [&]
	     {
		     std::vector<uint8_t> b = good;
		     b[20] ^= 1;
		     write(file, b);
		     const FString sum = PipelineCacheSumText(b.data(), b.size());
		     write(sumFile, std::vector<uint8_t>(sum.GetText(), sum.GetText() + sum.Length()));
	     }},
	    {"300 MiB of zeros",
	     [&]
	     {
		     std::filesystem::remove(file);
		     {
			     std::ofstream(file, std::ios::binary).put(0);
		     }
		     std::filesystem::resize_file(file, uintmax_t(300) * 1024 * 1024);
	     }},
	};
	const PrintStringFunc oldHook = SetPrintStringHook(CapturePrinted);
	for (const auto &c : cases)
	{
		if (good.size() == 32 && strcmp(c.Name, "header only") == 0) continue;
		// Each case starts from the good file and its sum.
		write(file, good);
		write(sumFile, std::vector<uint8_t>(goodSum.GetText(), goodSum.GetText() + goodSum.Length()));
		c.Damage();
		CachePrinted.clear();
		OpenDevice();
		EXPECT_FALSE(Device->GetRenderPassManager()->CacheFromFile) << c.Name;
		EXPECT_EQ(drawFrame(), frame) << c.Name;
		CloseDevice();
		EXPECT_EQ(CachePrinted.find("ache"), std::string::npos) << c.Name << ": " << CachePrinted;
		// The file left behind is one the next start hands to the driver.
		EXPECT_FALSE(LoadPipelineCacheFile(file.c_str(), identity).empty()) << c.Name;
	}
	SetPrintStringHook(oldHook);
	OpenDevice();
	EXPECT_TRUE(Device->GetRenderPassManager()->CacheFromFile);
	EXPECT_EQ(drawFrame(), frame);

	// A directory in the file's place: nothing read, nothing written, the directory kept.
	CloseDevice();
	std::filesystem::remove(file);
	std::filesystem::create_directories(file);
	OpenDevice();
	EXPECT_FALSE(Device->GetRenderPassManager()->CacheFromFile);
	EXPECT_EQ(drawFrame(), frame);
	CloseDevice();
	EXPECT_TRUE(std::filesystem::is_directory(file));
	std::filesystem::remove_all(file);

	// A cache folder that cannot be made, whoever runs the test (root writes into a read-only
	// folder): a file where the folder goes. Nothing is read or written and the file is kept.
	const std::filesystem::path folder = file.parent_path();
	std::filesystem::remove_all(folder);
	write(folder.string(), {'k', 'e', 'e', 'p'});
	OpenDevice();
	EXPECT_FALSE(Device->GetRenderPassManager()->CacheFromFile);
	EXPECT_EQ(drawFrame(), frame);
	CloseDevice();
	ASSERT_TRUE(std::filesystem::is_regular_file(folder));
	EXPECT_EQ(std::filesystem::file_size(folder), 4u);
	std::filesystem::remove(folder);
	OpenDevice();
}

TEST_F(VulkanRenderDeviceTest, TheNinthFlushWaitsForTheFirstSlotAndAWaitEmptiesTheRing)
{
	VkCommandBufferManager *commands = Device->GetCommands();
	Device->BeginFrame();
	commands->WaitForCommands(false);
	for (int i = 1; i <= 9; i++)
	{
		Device->GetRenderState()->Clear(0xff000000);
		commands->FlushCommands(false);
		EXPECT_EQ(commands->GetNextSubmit(), i);
	}
	commands->WaitForCommands(false);
	EXPECT_EQ(commands->GetNextSubmit(), 0);
	// Nothing recorded: nothing submitted.
	commands->FlushCommands(false);
	EXPECT_EQ(commands->GetNextSubmit(), 0);
}

namespace
{
	PFN_vkQueueSubmit RealQueueSubmit = nullptr;
	PFN_vkWaitForFences RealWaitForFences = nullptr;
	PFN_vkQueuePresentKHR RealQueuePresent = nullptr;
	PFN_vkAcquireNextImageKHR RealAcquire = nullptr;
	VKAPI_ATTR VkResult VKAPI_CALL LostQueueSubmit(VkQueue, uint32_t, const VkSubmitInfo *, VkFence)
	{
		return VK_ERROR_DEVICE_LOST;
	}
	// The wait itself happens, so that the test's device stays in order; the answer is the loss.
	VKAPI_ATTR VkResult VKAPI_CALL LostWaitForFences(VkDevice device, uint32_t count, const VkFence *fences,
	                                                 VkBool32 all, uint64_t timeout)
	{
		RealWaitForFences(device, count, fences, all, timeout);
		return VK_ERROR_DEVICE_LOST;
	}
	VKAPI_ATTR VkResult VKAPI_CALL LostQueuePresent(VkQueue queue, const VkPresentInfoKHR *info)
	{
		RealQueuePresent(queue, info);
		return VK_ERROR_DEVICE_LOST;
	}
	int OutOfDateAcquires = 0;
	VKAPI_ATTR VkResult VKAPI_CALL OutOfDateAcquire(VkDevice device, VkSwapchainKHR chain, uint64_t timeout,
	                                                VkSemaphore semaphore, VkFence fence, uint32_t *index)
	{
		if (OutOfDateAcquires > 0)
		{
			OutOfDateAcquires--;
			return VK_ERROR_OUT_OF_DATE_KHR;
		}
		return RealAcquire(device, chain, timeout, semaphore, fence, index);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, ADeviceLostOnSubmitFenceWaitOrPresentIsNamed)
{
	struct Case
	{
		const char *Message;
		std::function<void()> Wrap, Unwrap;
	};
	const Case cases[] = {
	    {"vkQueueSubmit failed: device lost",
	     [] { RealQueueSubmit = vkQueueSubmit, vkQueueSubmit = LostQueueSubmit; },
	     [] { vkQueueSubmit = RealQueueSubmit; }},
	    {"vkWaitForFences failed: device lost",
	     [] { RealWaitForFences = vkWaitForFences, vkWaitForFences = LostWaitForFences; },
	     [] { vkWaitForFences = RealWaitForFences; }},
	    {"vkQueuePresentKHR failed: device lost",
	     [] { RealQueuePresent = vkQueuePresentKHR, vkQueuePresentKHR = LostQueuePresent; },
	     [] { vkQueuePresentKHR = RealQueuePresent; }},
	};
	for (const Case &c : cases)
	{
		if (Device == nullptr) OpenDevice();
		Device->BeginFrame();
		Device->GetRenderState()->Clear(0xff000000);
		c.Wrap();
		std::string message = "no error";
		try
		{
			Device->PresentFrame();
		}
		catch (const CVulkanError &error)
		{
			message = error.what();
		}
		c.Unwrap();
		EXPECT_EQ(message, c.Message);
		EXPECT_TRUE(Device->GetCommands()->IsDeviceLost()) << c.Message;
		// The device is not really lost: the test lets its work end before it goes (the
		// device itself no longer waits).
		vkDeviceWaitIdle(Device->GetDevice()->Device);
		CloseDevice();
	}
}

TEST_F(VulkanRenderDeviceTest, SwapChainSettingsAndAnOutOfDateAcquireRemakeTheChain)
{
	VkSwapChainManager *chain = Device->GetSwapChainManager();
	auto frame = [&]
	{
		Pump();
		Device->BeginFrame();
		Device->GetRenderState()->Clear(0xff102030);
		Device->PresentFrame();
	};
	frame();
	EXPECT_EQ(chain->CreateCount, 1);
	EXPECT_EQ(chain->LastImageCount, 3);
	frame();
	EXPECT_EQ(chain->CreateCount, 1);
	Device->SetVSync(true);
	frame();
	EXPECT_EQ(chain->CreateCount, 2);
	EXPECT_EQ(chain->LastImageCount, 2);
	Device->SetVSync(false);
	frame();
	EXPECT_EQ(chain->CreateCount, 3);
	EXPECT_EQ(chain->LastImageCount, 3);
	*vk_hdr = true;
	frame();
	EXPECT_EQ(chain->CreateCount, 4);
	*vk_hdr = false;
	frame();
	EXPECT_EQ(chain->CreateCount, 5);

	// Out of date at the acquire: the frame is submitted without a present, the chain is made
	// anew at the next one.
	RealAcquire = vkAcquireNextImageKHR;
	vkAcquireNextImageKHR = OutOfDateAcquire;
	OutOfDateAcquires = 1;
	frame();
	EXPECT_EQ(chain->PresentImageIndex, -1);
	EXPECT_EQ(chain->CreateCount, 5);
	frame();
	vkAcquireNextImageKHR = RealAcquire;
	EXPECT_EQ(chain->CreateCount, 6);
	EXPECT_NE(chain->PresentImageIndex, -1);

	// A new window size.
	SDL_SetWindowSize(::Window, 700, 420);
	for (int i = 0; i < 20 && Device->GetClientWidth() != 700; i++)
	{
		Pump();
		SDL_Delay(10);
	}
	ASSERT_EQ(Device->GetClientWidth(), 700);
	frame();
	EXPECT_EQ(chain->CreateCount, 7);
	EXPECT_EQ(chain->SwapChain->ActualExtent().width, 700u);
}

TEST_F(VulkanRenderDeviceTest, TheScreensDrawListReachesTheWindow)
{
	const int W = Device->Width, H = Device->Height;
	Device->BeginFrame();
	Screen2D->Begin(W, H);
	Screen2D->ClearScreen(0xff000080);
	Screen2D->AddColorOnlyQuad(10, 20, 30, 40, 0xff00ff00, nullptr);
	// Moved by the list's offset when the command is made.
	Screen2D->OffsetX = 100;
	Screen2D->AddColorOnlyQuad(0, 0, 5, 5, 0xffff0000, nullptr);
	Screen2D->OffsetX = 0;
	Screen2D->End();
	Device->PresentFrame();
	EXPECT_EQ(Screen2D->Commands.Size(), 0u) << "the list is emptied with the frame";

	Picture want(size_t(W * H), 0x000080);
	for (int y = 20; y < 60; y++)
		for (int x = 10; x < 40; x++)
			want[size_t(y * W + x)] = 0x00ff00;
	for (int y = 0; y < 5; y++)
		for (int x = 100; x < 105; x++)
			want[size_t(y * W + x)] = 0xff0000;
	std::vector<bool> exact(want.size(), true);
	Picture server;
	const bool shown =
	    ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server);
	EXPECT_TRUE(shown) << Compare(server, want, exact, W);
}

TEST_F(VulkanRenderDeviceTest, TheBindlessArrayStartsOverInsteadOfOverflowing)
{
	Device->BeginFrame();
	VkDescriptorSetManager *sets = Device->GetDescriptorSetManager();
	VkImageResource *null = Device->GetTextureManager()->GetNullTexture();
	VulkanSampler *sampler = Device->GetSamplerManager()->Get(0);
	const int resets = sets->GetResetCount();
	int last = -1;
	for (int i = sets->GetNextBindlessIndex(); i < VkDescriptorSetManager::MaxBindlessTextures; i++)
		last = sets->AddBindlessTextureIndex(null->View.get(), sampler);
	EXPECT_EQ(last, VkDescriptorSetManager::MaxBindlessTextures - 1);
	EXPECT_EQ(sets->GetResetCount(), resets);
	// One more: the GPU is waited for, the array starts over with the null texture at 0 and the
	// entry goes in next.
	EXPECT_EQ(sets->AddBindlessTextureIndex(null->View.get(), sampler), 1);
	EXPECT_EQ(sets->GetResetCount(), resets + 1);
	Device->PresentFrame();
}

// The filtered rows' anisotropy: gl_texture_filter_anisotropic, or below 1 the device's own
// default, 8 on a discrete GPU, none on a processor (lavapipe, which would blur magnified
// pictures) and 4 on any other; 1 is none.
TEST_F(VulkanRenderDeviceTest, TheSamplersAnisotropyDefaultsByTheDeviceTypeBelowOne)
{
	EXPECT_EQ(VkDefaultAnisotropy(0.0f, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 8.0f);
	EXPECT_EQ(VkDefaultAnisotropy(0.5f, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 4.0f);
	EXPECT_EQ(VkDefaultAnisotropy(1.0f, VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU), 1.0f);
	EXPECT_EQ(VkDefaultAnisotropy(0.0f, VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU), 4.0f);
	EXPECT_EQ(VkDefaultAnisotropy(0.0f, VK_PHYSICAL_DEVICE_TYPE_CPU), 1.0f);
	EXPECT_EQ(VkDefaultAnisotropy(16.0f, VK_PHYSICAL_DEVICE_TYPE_CPU), 16.0f);
	ASSERT_EQ(Device->GetDevice()->PhysicalDevice.Properties.Properties.deviceType,
	          VK_PHYSICAL_DEVICE_TYPE_CPU);
	FBaseCVar *setting = FindConsoleVariable("gl_texture_filter_anisotropic");
	ASSERT_NE(setting, nullptr);
	const struct
	{
		const char *value;
		float anisotropy;
	} rows[] = {{"0", 1.0f}, {"0.5", 1.0f}, {"1", 1.0f}, {"2", 2.0f}};
	for (const auto &row : rows)
	{
		setting->SetValue(row.value);
		Device->SetTextureFilterMode();
		EXPECT_EQ(Device->GetSamplerManager()->GetMaterialSettings().Anisotropy, row.anisotropy) << row.value;
	}
	setting->SetValue("1");
	Device->SetTextureFilterMode();
}

// Intel's drivers by device id and driver version: the listed ones keep anisotropy only on fully
// linear rows, the others minify the layer rows nearest and take filter 6 as 5.
TEST(VulkanRenderDeviceSamplerRules, IntelDevicesAreRuledByTheirIdsAndDriverVersions)
{
	const struct
	{
		uint32_t vendor, device, driver;
		VkIntelSamplerRule rule;
	} rows[] = {
	    {0x10DE, 0x8A70, 0, VkIntelSamplerRule::None},
	    {0x8086, 0x8A70, 0x500000, VkIntelSamplerRule::Listed},
	    {0x8086, 0x8A5A, 0, VkIntelSamplerRule::Listed},
	    {0x8086, 0x0BDA, 0x194FFF, VkIntelSamplerRule::Listed},
	    {0x8086, 0x9AF8, 0x195505, VkIntelSamplerRule::Listed},
	    {0x8086, 0x9AF8, 0x195506, VkIntelSamplerRule::Other},
	    {0x8086, 0x56C0, 0x196000, VkIntelSamplerRule::Other},
	    {0x8086, 0x56C0, 0x400000, VkIntelSamplerRule::Other},
	    {0x8086, 0x1234, 0, VkIntelSamplerRule::Other},
	};
	for (const auto &row : rows)
		EXPECT_EQ(VkIntelSamplerRuleOf(row.vendor, row.device, row.driver), row.rule)
		    << std::hex << row.vendor << " " << row.device << " " << row.driver;
}

TEST_F(VulkanRenderDeviceTest, ATextureBeyondTheDeviceLimitIsDrawnAsTheNullTexture)
{
	const uint32_t limit =
	    Device->GetDevice()->PhysicalDevice.Properties.Properties.limits.maxImageDimension2D;
	std::vector<uint32_t> row(size_t(limit) + 1, 0xff0000ffu);
	IHardwareTexture *wide = Device->CreateHardwareTexture(4);
	Textures.emplace_back(wide);
	wide->CreateTexture(reinterpret_cast<const unsigned char *>(row.data()), int(limit) + 1, 1, 0, false);
	IHardwareTexture *empty = Device->CreateHardwareTexture(4);
	Textures.emplace_back(empty);
	std::string message;
	try
	{
		const uint32_t texel = 0xffffffff;
		empty->CreateTexture(reinterpret_cast<const unsigned char *>(&texel), 0, 1, 0, false);
	}
	catch (const CVulkanError &error)
	{
		message = error.what();
	}
	EXPECT_EQ(message, "Trying to create zero size texture");

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	rs->Clear(0xff000000);
	VkFlatDrawState state;
	state.TextureIndex = rs->GetTextureIndex(wide, 4);
	DrawQuad(state, Quad(0, 0, 8, 8, 0xff40c080));
	Device->PresentFrame();
	// The null texture is white: the vertex colour alone.
	EXPECT_EQ(DevicePixels()[0], 0x40c080u);
}

TEST_F(VulkanRenderDeviceTest, ADeviceIndexBeyondTheListTakesTheFirst)
{
	EXPECT_EQ(VkSupportedDevices.Size(), 1u);
	CloseDevice();
	*vk_device = 7;
	OpenDevice();
	*vk_device = 0;
	ASSERT_NE(Device, nullptr);
	EXPECT_STREQ(Device->GetDeviceName(), VkSupportedDevices[0].Name.GetText());
}

namespace
{
	// A triangle in pixels (top-left origin) at depths given by z in -1 ... 1 of the 2D
	// viewpoint's orthographic projection (window depth (1 - z) / 2).
	struct FTestTriangle
	{
		float X[3], Y[3], Z[3];
		uint32_t Color;
	};

	// The test's own rasteriser: coverage and depth at each pixel centre; pixels whose centre is
	// within `margin` of an edge of either triangle, or where the two depths nearly meet, are
	// marked as not compared.
	Picture RasterisePair(const FTestTriangle tris[2], int W, int H, float margin,
	                      std::vector<bool> &compared)
	{
		Picture picture(size_t(W * H), 0);
		compared.assign(size_t(W * H), true);
		for (int py = 0; py < H; py++)
			for (int px = 0; px < W; px++)
			{
				const double cx = px + 0.5, cy = py + 0.5;
				double bestDepth = 2.0;
				uint32_t color = 0;
				bool ambiguous = false;
				double depths[2] = {-1, -1};
				for (int t = 0; t < 2; t++)
				{
					const FTestTriangle &tri = tris[t];
					double e[3], area = 0;
					bool nearEdge = false;
					for (int i = 0; i < 3; i++)
					{
						const int j = (i + 1) % 3, k = (i + 2) % 3;
						const double ex = tri.X[k] - tri.X[j], ey = tri.Y[k] - tri.Y[j];
						e[i] = (cx - tri.X[j]) * ey - (cy - tri.Y[j]) * ex;
						if (std::abs(e[i]) / std::hypot(ex, ey) < margin) nearEdge = true;
					}
					area = e[0] + e[1] + e[2];
					const bool inside =
					    (e[0] > 0 && e[1] > 0 && e[2] > 0) || (e[0] < 0 && e[1] < 0 && e[2] < 0);
					if (nearEdge) ambiguous = true;
					if (!inside) continue;
					const double z = (e[0] * tri.Z[0] + e[1] * tri.Z[1] + e[2] * tri.Z[2]) / area;
					depths[t] = (1.0 - z) / 2.0;
					// Drawn in order with the less-than test: a later triangle wins only when nearer.
					if (depths[t] < bestDepth)
					{
						bestDepth = depths[t];
						color = tri.Color;
					}
				}
				if (depths[0] >= 0 && depths[1] >= 0 && std::abs(depths[0] - depths[1]) < 0.002)
					ambiguous = true;
				picture[size_t(py * W + px)] = color;
				if (ambiguous) compared[size_t(py * W + px)] = false;
			}
		return picture;
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, ADepthTestedTrianglePairMatchesTheTestsOwnRasteriser)
{
	const int W = Device->Width, H = Device->Height;
	// The near red triangle first, then a green one that slopes through it, from a vertex buffer
	// and an index buffer of its own.
	const FTestTriangle tris[2] = {
	    {{40, 300, 60}, {30, 80, 250}, {0.2f, 0.2f, 0.2f}, 0xff0000},
	    {{20, 330, 200}, {150, 40, 260}, {-0.8f, 0.9f, 0.7f}, 0x00ff00},
	};
	std::unique_ptr<IBuffer> vertexBuffer, indexBuffer;
	for (int samples : {1, 4})
	{
		*gl_multisample = samples;
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		rs->Set2DViewpoint(W, H);
		rs->EnableTexture(false);
		rs->EnableDepthTest(true);
		rs->SetDepthMask(true);
		rs->SetDepthFunc(DF_Less);

		auto [vertices, first] = rs->AllocVertices(3);
		for (int i = 0; i < 3; i++)
			vertices[i] = {tris[0].X[i], tris[0].Y[i], tris[0].Z[i], 0, 0, 0, 0, 0};
		rs->SetColor(1, 0, 0, 1);
		rs->Draw(DT_Triangles, int(first), 3);

		static const VertexAttributeDesc format[] = {
		    {0, 0, VFmt_Float4, 0}, {0, 1, VFmt_Float2, 16}, {0, 6, VFmt_Float2, 24}};
		vertexBuffer.reset(Device->CreateVertexBuffer(1, 3, sizeof(FlatVertex), format));
		FlatVertex green[4] = {};
		for (int i = 0; i < 3; i++)
			green[i + 1] = {tris[1].X[i], tris[1].Y[i], tris[1].Z[i], 0, 0, 0, 0, 0};
		vertexBuffer->SetData(sizeof(green), green, BufferUsage_Static);
		indexBuffer.reset(Device->CreateIndexBuffer());
		const uint32_t indices[3] = {1, 2, 3};
		indexBuffer->SetData(sizeof(indices), indices, BufferUsage_Static);
		rs->SetVertexBuffer(vertexBuffer.get());
		rs->SetIndexBuffer(indexBuffer.get());
		rs->SetColor(0, 1, 0, 1);
		rs->DrawIndexed(DT_Triangles, 0, 3);
		rs->SetVertexBuffer(nullptr);
		rs->SetIndexBuffer(nullptr);
		EXPECT_EQ(Device->GetBuffers()->GetSceneSamples(), samples);

		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();

		std::vector<bool> compared;
		const Picture want = RasterisePair(tris, W, H, samples > 1 ? 1.0f : 0.01f, compared);
		int w = 0, h = 0;
		const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
		ASSERT_EQ(w, W);
		ASSERT_EQ(h, H);
		int checked = 0, greenInFront = 0, redInFront = 0;
		for (size_t i = 0; i < want.size(); i++)
		{
			if (!compared[i]) continue;
			checked++;
			const uint32_t got = Rgb(rows[i * 3], rows[i * 3 + 1], rows[i * 3 + 2]);
			ASSERT_EQ(got, want[i]) << samples << " samples, pixel (" << i % size_t(W) << ", "
			                        << i / size_t(W) << ")";
			if (want[i] == 0x00ff00) greenInFront++;
			if (want[i] == 0xff0000) redInFront++;
		}
		EXPECT_GT(checked, W * H * 9 / 10);
		EXPECT_GT(greenInFront, 1000);
		EXPECT_GT(redInFront, 1000);
	}
	*gl_multisample = 4;
}

TEST_F(VulkanRenderDeviceTest, TheSceneRenderStatesKeysScissorsAndBindingsFollowTheirState)
{
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Set2DViewpoint(Device->Width, Device->Height);

	// Depth write counts only with the depth test on.
	rs->SetDepthMask(true);
	EXPECT_FALSE(rs->MakePipelineKey(DT_Triangles).DepthWrite());
	rs->EnableDepthTest(true);
	EXPECT_TRUE(rs->MakePipelineKey(DT_Triangles).DepthWrite());
	rs->EnableDepthTest(false);
	// SetStencil with flags -1 leaves colour mask and depth write; flags 1 masks colour, writes depth.
	rs->SetDepthMask(false);
	rs->SetStencil(0, SOP_Keep, -1);
	EXPECT_EQ(rs->MakePipelineKey(DT_Triangles).ColorMask(), 15);
	rs->SetStencil(0, SOP_Increment, 1);
	rs->EnableDepthTest(true);
	VkPipelineStateKey key = rs->MakePipelineKey(DT_TriangleStrip);
	EXPECT_EQ(key.ColorMask(), 0);
	EXPECT_TRUE(key.DepthWrite());
	EXPECT_EQ(key.StencilPassOp(), SOP_Increment);
	EXPECT_EQ(key.DrawType(), DT_TriangleStrip);
	rs->SetStencil(0, SOP_Keep, 0);
	rs->EnableDepthTest(false);
	// Texturing off selects the no-texture material; a negative alpha threshold no alpha test.
	rs->EnableTexture(false);
	rs->AlphaFunc(-1.0f);
	key = rs->MakePipelineKey(DT_Triangles);
	EXPECT_EQ(key.ShaderKey.EffectState, 6);
	EXPECT_EQ(key.ShaderKey.Flags & VkShaderKey::AlphaTest, 0u);
	EXPECT_EQ(key.VertexFormat, Device->GetBufferManager()->GetRSBuffers()->Flatbuffer.VertexFormat);

	// Scissors are clamped to the target; a negative width is the whole target.
	rs->SetScissor(-10, -10, 50, 50);
	VkRect2D rect = rs->GetScissorRect();
	EXPECT_EQ(rect.offset.x, 0);
	EXPECT_EQ(rect.offset.y, 0);
	EXPECT_EQ(rect.extent.width, 40u);
	EXPECT_EQ(rect.extent.height, 40u);
	rs->SetScissor(0, 0, -1, -1);
	rect = rs->GetScissorRect();
	EXPECT_EQ(int(rect.extent.width), Device->GetBuffers()->GetWidth());

	// Two draws with the same state bind their pipeline once; a light index of 5000 binds the
	// light window at 65536 bytes and pushes 904.
	auto [vertices, first] = rs->AllocVertices(6);
	for (int i = 0; i < 6; i++)
		vertices[i] = {float(i * 10), float((i % 3) * 10), 0, 0, 0, 0, 0, 0};
	const int bindsBefore = rs->ScenePipelineBinds;
	rs->SetLightIndex(5000);
	rs->Draw(DT_Triangles, int(first), 3);
	rs->Draw(DT_Triangles, int(first) + 3, 3);
	EXPECT_EQ(rs->ScenePipelineBinds - bindsBefore, 1);
	EXPECT_EQ(rs->LastBufferOffsets[3], 65536u);
	EXPECT_EQ(rs->GetPushedLightIndex(), 904u);
	// Only a draw without a light list takes the program that leaves the dynamic lights out.
	EXPECT_EQ(rs->MakePipelineKey(DT_Triangles).ShaderKey.Flags & VkShaderKey::NoDynamicLights, 0u);
	rs->SetLightIndex(-1);
	EXPECT_NE(rs->MakePipelineKey(DT_Triangles).ShaderKey.Flags & VkShaderKey::NoDynamicLights, 0u);
	// Only a draw whose record cuts nothing and has no glowing plane takes the program without
	// the cuts and the glow; each of them, and a NaN glow alpha that the program would not take
	// as "no glow", keeps the full program.
	const SurfaceUniforms plain = rs->mSurfaceUniforms;
	EXPECT_NE(rs->MakePipelineKey(DT_Triangles).ShaderKey.Flags & VkShaderKey::UncutUnglowed, 0u);
	const struct
	{
		const char *What;
		std::function<void(SurfaceUniforms &)> Change;
	} cutOrGlowing[] = {
	    {"a top band plane", [](SurfaceUniforms &u) { u.SplitTopPlane[3] = 1.0f; }},
	    {"a bottom band plane", [](SurfaceUniforms &u) { u.SplitBottomPlane[2] = -1.0f; }},
	    {"a see-through cut", [](SurfaceUniforms &u) { u.ClipSplit[0] = -10.0f, u.ClipSplit[1] = 10.0f; }},
	    {"a glowing ceiling", [](SurfaceUniforms &u) { u.GlowTopColor[3] = 64.0f; }},
	    {"a glowing floor", [](SurfaceUniforms &u) { u.GlowBottomColor[3] = 0.5f; }},
	    {"a NaN glow height", [](SurfaceUniforms &u) { u.GlowBottomColor[3] = std::nanf(""); }},
	};
	for (const auto &c : cutOrGlowing)
	{
		rs->mSurfaceUniforms = plain;
		c.Change(rs->mSurfaceUniforms);
		EXPECT_EQ(rs->MakePipelineKey(DT_Triangles).ShaderKey.Flags & VkShaderKey::UncutUnglowed, 0u)
		    << c.What;
	}
	rs->mSurfaceUniforms = plain;
	rs->EnableTexture(true);
	rs->AlphaFunc(0.5f);
	Device->PresentFrame();
}

// The scene pipelines one device made are made again by the next, in its first frame and with no
// pixel changed: a frame that then asks for them makes none.
TEST_F(VulkanRenderDeviceTest, TheNextDeviceMakesTheLastOnesScenePipelinesBeforeTheyAreAsked)
{
	const auto drawScene = [this]
	{
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Set2DViewpoint(Device->Width, Device->Height);
		auto [vertices, first] = rs->AllocVertices(4);
		for (int i = 0; i < 4; i++)
			vertices[i] = {float((i & 1) * 20), float((i >> 1) * 20), 0, 0, 0, 0, 0, 0};
		rs->EnableTexture(false);
		rs->Draw(DT_Triangles, int(first), 3);
		rs->AlphaFunc(0.5f);
		rs->Draw(DT_TriangleStrip, int(first), 4);
		rs->AlphaFunc(-1.0f);
	};
	const auto frame = [&](bool scene)
	{
		Device->BeginFrame();
		if (scene) drawScene();
		VkFlatDrawState state;
		DrawQuad(state, Quad(4, 4, 16, 16, 0xff3070c0));
		Device->PresentFrame();
		return DevicePixels();
	};
	const Picture without = frame(false);
	const int before = Device->GetRenderPassManager()->PipelinesCreated;
	frame(true);
	const int made = Device->GetRenderPassManager()->PipelinesCreated - before;
	ASSERT_GE(made, 2);
	CloseDevice();
	ASSERT_TRUE(std::filesystem::exists(Home / ".config/korva/cache/pipelinekeys.kdpk"));

	OpenDevice();
	VkRenderPassManager *manager = Device->GetRenderPassManager();
	EXPECT_GE(manager->PipelinesToPrime.size(), size_t(made));
	// All in the first frame, which shows what it draws and nothing else.
	EXPECT_EQ(frame(false), without);
	EXPECT_TRUE(manager->PipelinesToPrime.empty());
	EXPECT_GE(manager->PipelinesPrimed, made);
	const int primed = manager->PipelinesCreated;
	frame(true);
	EXPECT_EQ(manager->PipelinesCreated, primed) << "the frame's pipelines were all made before it";
}

// A software driver compiles a pipeline's shaders again for every new pipeline at its first draw,
// so styles that blend alike (they differ in the flags byte alone) share one; a different blend
// or 257 with flags, which blends where 257 does not, gets its own.
TEST_F(VulkanRenderDeviceTest, StylesThatBlendAlikeShareOnePipeline)
{
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Set2DViewpoint(Device->Width, Device->Height);
	VkPipelineStateKey key = rs->MakePipelineKey(DT_Triangles);
	VkRenderPassSetup *setup = Device->GetRenderPassManager()->GetRenderPass(VkRenderTargetKey());
	const auto pipelineOf = [&](uint32_t style)
	{
		key.RenderStyle = style;
		return setup->GetPipeline(key);
	};
	const int created = Device->GetRenderPassManager()->PipelinesCreated;
	VulkanPipeline *translucent = pipelineOf(0x02030201);
	EXPECT_EQ(pipelineOf(0x0c030201), translucent);
	EXPECT_EQ(Device->GetRenderPassManager()->PipelinesCreated - created, 1);
	EXPECT_NE(pipelineOf(0x02010201), translucent) << "another destination factor";
	VulkanPipeline *off = pipelineOf(257);
	EXPECT_NE(pipelineOf(0x02000101), off) << "(add, one, zero) with flags blends";
	EXPECT_EQ(Device->GetRenderPassManager()->PipelinesCreated - created, 4);

	// The flat program's pipelines follow the same rule.
	VkFlatPipelineKey flat;
	flat.RenderStyle = 0x02030201;
	VulkanPipeline *flatTranslucent = Device->GetRenderPassManager()->GetFlatPipeline(flat);
	flat.RenderStyle = 0x0c030201;
	EXPECT_EQ(Device->GetRenderPassManager()->GetFlatPipeline(flat), flatTranslucent);
	Device->PresentFrame();
}

// The 2D layer sets its transform before every draw, mostly to the same matrices: those keep the
// block already written, so the descriptor sets are not bound again for a moved offset; a
// changed matrix, model or texture, writes a new block.
TEST_F(VulkanRenderDeviceTest, TheSameMatricesSetAgainKeepTheirBlockAndAChangedOneWritesANewOne)
{
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth | CT_Stencil);
	rs->Set2DViewpoint(Device->Width, Device->Height);
	rs->EnableTexture(false);
	auto [vertices, first] = rs->AllocVertices(3);
	for (int i = 0; i < 3; i++)
		vertices[i] = {float(i * 10), float((i % 2) * 10), 0, 0, 0, 0, 0, 0};
	float identity[16] = {}, moved[16] = {};
	for (int i = 0; i < 4; i++)
		identity[i * 5] = moved[i * 5] = 1.0f;
	moved[12] = 5.0f;
	auto drawWith = [&](const float *model, const float *texture)
	{
		rs->SetModelMatrix(model, identity);
		rs->SetTextureMatrix(texture);
		rs->Draw(DT_Triangles, int(first), 3);
		return rs->LastBufferOffsets[1];
	};
	const uint32_t firstBlock = drawWith(identity, identity);
	EXPECT_EQ(drawWith(identity, identity), firstBlock) << "the same matrices again";
	const uint32_t movedBlock = drawWith(moved, identity);
	EXPECT_NE(movedBlock, firstBlock) << "a changed model matrix";
	EXPECT_NE(drawWith(moved, moved), movedBlock) << "a changed texture matrix";
	rs->SetModelMatrix(identity, identity);
	rs->SetTextureMatrix(identity);
	rs->EnableTexture(true);
	Device->PresentFrame();
}

TEST_F(VulkanRenderDeviceTest, StreamBuffersAndUploadsKeepToTheirBlocks)
{
	VkRenderState *rs = Device->GetRenderState();
	VkRSBuffers *buffers = Device->GetBufferManager()->GetRSBuffers();
	Device->BeginFrame();

	// A stream buffer hands out a block only when a whole further block would still fit.
	VkStreamBuffer stream(Device, 100, 4);
	const uint32_t block = uint32_t(stream.BlockSize());
	EXPECT_EQ(block % uint32_t(Device->uniformOffsetAlign), 0u);
	EXPECT_EQ(stream.NextStreamDataBlock(), block);
	EXPECT_EQ(stream.NextStreamDataBlock(), 2 * block);
	EXPECT_EQ(stream.NextStreamDataBlock(), 0xffffffffu);
	EXPECT_EQ(stream.NextStreamDataBlock(), block) << "a failure starts over";

	// Surface uniforms: 170 to a block, the 171st opens the next.
	VkSurfaceUniformsBufferWriter writer(&stream);
	SurfaceUniforms uniforms = {};
	stream.Reset();
	ASSERT_TRUE(writer.Write(uniforms));
	EXPECT_EQ(writer.DataIndex(), 0u);
	EXPECT_EQ(writer.Offset(), block);

	// Lights: empty lists upload nothing; 5000 vec4s are cut to one whole 4096-vec4 block; a
	// block never straddles a 4096 boundary.
	FDynLightData lights;
	EXPECT_EQ(rs->UploadLights(lights), -1);
	EXPECT_EQ(buffers->Lightbuffer.UploadIndex, 0);
	lights.arrays[0].assign(4 * 4, 1.0f);
	EXPECT_EQ(rs->UploadLights(lights), 0);
	EXPECT_EQ(buffers->Lightbuffer.UploadIndex, 5);
	lights.arrays[0].assign(5000 * 4, 2.0f);
	EXPECT_EQ(rs->UploadLights(lights), 4096);
	EXPECT_EQ(buffers->Lightbuffer.UploadIndex, 8192);
	EXPECT_EQ(buffers->Lightbuffer.Data[4096 * 4 + 1], 4095.0f) << "the header counts the cut list";

	// Bones past the end fail, and every later upload in the frame fails too.
	std::vector<float> bones(size_t(buffers->Bonebuffer.Count) * 16, 0.0f);
	EXPECT_EQ(rs->UploadBones(bones), 0);
	EXPECT_EQ(rs->UploadBones(std::vector<float>(16, 0.0f)), -1);
	EXPECT_EQ(rs->UploadBones(std::vector<float>(16, 0.0f)), -1);

	// Fog balls: a header entry, then the records.
	EXPECT_EQ(rs->UploadFogballs(std::vector<float>(8 * 3, 1.0f)), 0);
	EXPECT_EQ(buffers->Fogballbuffer.Data[0], 3.0f);
	EXPECT_EQ(buffers->Fogballbuffer.UploadIndex, 4);

	// Viewpoints: a full buffer answers its last block and selects nothing new.
	ViewpointUniforms vp = {};
	for (int i = buffers->Viewpoint.Count; i < buffers->Viewpoint.Max; i++)
		rs->UploadViewpoint(vp);
	EXPECT_EQ(rs->UploadViewpoint(vp), buffers->Viewpoint.Max - 1);

	// Buffers: the CPU copy of a buffer without data becomes a static upload; a mappable one
	// reads back what was set.
	std::unique_ptr<IBuffer> data(Device->CreateDataBuffer());
	auto *bytes = static_cast<uint8_t *>(data->Lock(40));
	ASSERT_NE(bytes, nullptr);
	memset(bytes, 7, 40);
	data->Unlock();
	EXPECT_EQ(data->Size(), 40u);
	EXPECT_EQ(data->Memory(), nullptr);
	const uint32_t words[4] = {1, 2, 3, 4};
	data->SetData(sizeof(words), words, BufferUsage_Mappable);
	data->Map();
	ASSERT_NE(data->Memory(), nullptr);
	EXPECT_EQ(memcmp(data->Memory(), words, sizeof(words)), 0);
	data->Unmap();
	data->SetData(sizeof(words), words, BufferUsage_Persistent);
	ASSERT_NE(data->Memory(), nullptr);
	EXPECT_EQ(static_cast<const uint32_t *>(data->Memory())[3], 4u);
	const int live = Device->GetBufferManager()->GetBufferCount();
	data.reset();
	EXPECT_EQ(Device->GetBufferManager()->GetBufferCount(), live - 1);
	Device->PresentFrame();
}

TEST_F(VulkanRenderDeviceTest, AWipesStartPictureIsTheScreenAsItWas)
{
	const int W = Device->Width, H = Device->Height;
	// Left half red, right half blue, the top 40 rows green: the orientation shows.
	auto color = [&](int x, int y) { return y < 40 ? 0x00ff00u : x < W / 2 ? 0xff0000u : 0x0000ffu; };
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	rs->Clear(0xff000000);
	VkFlatDrawState plain;
	DrawQuad(plain, Quad(0, 40, float(W / 2), float(H - 40), 0xffff0000));
	DrawQuad(plain, Quad(float(W / 2), 40, float(W - W / 2), float(H - 40), 0xff0000ff));
	DrawQuad(plain, Quad(0, 0, float(W), 40, 0xff00ff00));
	std::unique_ptr<FTexture> start(Device->WipeStartScreen());
	ASSERT_NE(start, nullptr);
	EXPECT_EQ(start->Width, W);
	EXPECT_EQ(start->Height, H);
	Device->PresentFrame();

	// The next frame draws the start picture over a white screen: the picture's rows are stored
	// bottom first, so the quad takes them flipped.
	Device->BeginFrame();
	rs->Clear(0xffffffff);
	auto *hw = static_cast<FWrapperTexture *>(start.get())->GetSystemTexture();
	VkFlatDrawState textured;
	textured.TextureIndex = rs->GetTextureIndex(hw, 4);
	DrawQuad(textured, Quad(0, 0, float(W), float(H), 0xffffffff, 0, 1, 1, 0));
	Device->PresentFrame();
	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	for (int y = 0; y < H; y += 7)
		for (int x = 0; x < W; x += 5)
		{
			const size_t i = size_t(y * W + x) * 3;
			ASSERT_EQ(Rgb(rows[i], rows[i + 1], rows[i + 2]), color(x, y)) << x << ", " << y;
		}
}

TEST_F(VulkanRenderDeviceTest, TheSaveBuffersTakeTheSceneAtTheSavePicturesSize)
{
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSaveBuffers(true);
	EXPECT_EQ(Device->GetBuffers(), Device->GetSaveBuffers());
	EXPECT_EQ(Device->GetBuffers()->GetWidth(), VulkanRenderDevice::SavePicWidth);
	EXPECT_EQ(Device->GetBuffers()->GetHeight(), VulkanRenderDevice::SavePicHeight);
	Device->SetSceneRenderTarget();
	// The scene clears to the device's clear colour (components 0 to 255).
	const float oldClear[4] = {Device->clearColor[0], Device->clearColor[1], Device->clearColor[2],
	                           Device->clearColor[3]};
	Device->clearColor[0] = 0;
	Device->clearColor[1] = 255;
	Device->clearColor[2] = 255;
	rs->Clear(CT_Color | CT_Depth);
	rs->Set2DViewpoint(VulkanRenderDevice::SavePicWidth, VulkanRenderDevice::SavePicHeight);
	rs->EnableTexture(false);
	auto [vertices, first] = rs->AllocVertices(3);
	vertices[0] = {0, 0, 0, 0, 0, 0, 0, 0};
	vertices[1] = {216, 0, 0, 0, 0, 0, 0, 0};
	vertices[2] = {0, 162, 0, 0, 0, 0, 0, 0};
	rs->SetColor(1, 0, 1, 1);
	rs->Draw(DT_Triangles, int(first), 3);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	std::vector<uint8_t> raw(size_t(216 * 162 * 3));
	Device->CopyScreenToBuffer(216, 162, raw.data());
	Device->SetSaveBuffers(false);
	EXPECT_EQ(Device->GetBuffers(), Device->GetScreenBuffers());
	rs->EnableTexture(true);
	for (int i = 0; i < 4; i++)
		Device->clearColor[i] = oldClear[i];
	// Row 0 is the bottom one, its right end outside the triangle; the last row is the top one,
	// its left end inside.
	EXPECT_EQ(Rgb(raw[(215) * 3], raw[215 * 3 + 1], raw[215 * 3 + 2]), 0x00ffffu);
	EXPECT_EQ(Rgb(raw[161 * 216 * 3], raw[161 * 216 * 3 + 1], raw[161 * 216 * 3 + 2]), 0xff00ffu);
	Device->PresentFrame();
}

TEST_F(VulkanRenderDeviceTest, TheDeviceListNamesEveryDeviceFound)
{
	const TDynArray<FString> names = VulkanDeviceNames();
	ASSERT_EQ(names.Size(), VkSupportedDevices.Size());
	ASSERT_GT(names.Size(), 0u);
	EXPECT_STREQ(names[0].GetText(), Device->GetDeviceName());
}

// vk_hdr's extended linear colour space, and every colour space beyond sRGB, is offered by the
// surface only when the window's instance enabled VK_EXT_swapchain_colorspace.
TEST_F(VulkanRenderDeviceTest, TheWindowsInstanceEnablesTheSwapChainColourSpaces)
{
	const VulkanInstance &instance = *Device->GetDevice()->Instance;
	auto offered = [&](const char *name)
	{
		for (const VkExtensionProperties &extension : instance.AvailableExtensions)
			if (strcmp(extension.extensionName, name) == 0) return true;
		return false;
	};
	if (!offered(VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME))
		GTEST_SKIP() << "the Vulkan loader offers no VK_EXT_swapchain_colorspace";
	for (const char *name : {VK_KHR_SURFACE_EXTENSION_NAME, VK_EXT_SWAPCHAIN_COLOR_SPACE_EXTENSION_NAME,
	                         VK_KHR_GET_SURFACE_CAPABILITIES_2_EXTENSION_NAME})
	{
		if (offered(name))
		{
			EXPECT_EQ(instance.EnabledExtensions.count(name), 1u) << name;
		}
	}
}

TEST_F(VulkanRenderDeviceTest, OcclusionQueriesSeeWhatPassedTheDepthTest)
{
	const int W = Device->Width, H = Device->Height;
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth);
	rs->Set2DViewpoint(W, H);
	rs->EnableTexture(false);
	rs->EnableDepthTest(true);
	rs->SetDepthMask(true);
	auto quad = [&](float z)
	{
		auto [v, first] = rs->AllocVertices(6);
		const float xs[6] = {0, float(W), 0, float(W), float(W), 0};
		const float ys[6] = {0, 0, float(H), 0, float(H), float(H)};
		for (int i = 0; i < 6; i++)
			v[i] = {xs[i], ys[i], z, 0, 0, 0, 0, 0};
		rs->Draw(DT_Triangles, int(first), 6);
	};
	quad(0.5f); // near: fills the depth buffer
	const int visible = rs->GetNextQueryIndex();
	rs->BeginQuery();
	quad(0.9f); // nearer still: passes
	rs->EndQuery();
	const int hidden = rs->GetNextQueryIndex();
	rs->BeginQuery();
	quad(-0.5f); // behind: nothing passes
	rs->EndQuery();
	EXPECT_EQ(hidden, visible + 1);
	std::vector<bool> results;
	rs->GetQueryResults(visible, 2, results);
	ASSERT_EQ(results.size(), 2u);
	EXPECT_TRUE(results[0]);
	EXPECT_FALSE(results[1]);
	rs->EnableDepthTest(false);
	rs->SetDepthMask(false);
	rs->EnableTexture(true);
	Device->PresentFrame();
}

TEST_F(VulkanRenderDeviceTest, AClearOnATargetWithoutDepthClearsTheColourAlone)
{
	// The picture itself as the target: no depth-stencil view, so Clear(6) keeps only colour.
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	VkImageResource *picture = Device->GetPostprocess()->GetCurrentImage();
	VkImageTransition()
	    .AddImage(picture, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, true)
	    .Execute(Device->GetCommands()->GetDrawCommands());
	rs->SetRenderTarget(picture, nullptr, Device->GetBuffers()->GetWidth(), Device->GetBuffers()->GetHeight(),
	                    VkRenderBuffers::PipelineFormat, 1);
	const float oldClear[4] = {Device->clearColor[0], Device->clearColor[1], Device->clearColor[2],
	                           Device->clearColor[3]};
	Device->clearColor[0] = 255;
	Device->clearColor[1] = 0;
	Device->clearColor[2] = 255;
	rs->Clear(CT_Color | CT_Stencil);
	rs->Set2DViewpoint(Device->Width, Device->Height);
	rs->EnableTexture(false);
	const int passes = rs->ScenePassesBegun;
	auto [v, first] = rs->AllocVertices(3);
	v[0] = {0, 0, 0, 0, 0, 0, 0, 0};
	v[1] = {4, 0, 0, 0, 0, 0, 0, 0};
	v[2] = {0, 4, 0, 0, 0, 0, 0, 0};
	rs->SetColor(0, 1, 0, 1);
	rs->Draw(DT_Triangles, int(first), 3);
	EXPECT_EQ(rs->ScenePassesBegun, passes + 1);
	rs->EndRenderPass();
	Device->SetSceneRenderTarget();
	rs->EnableTexture(true);
	for (int i = 0; i < 4; i++)
		Device->clearColor[i] = oldClear[i];
	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	const size_t far = (size_t(h - 1) * size_t(w) + size_t(w - 1)) * 3;
	EXPECT_EQ(Rgb(rows[far], rows[far + 1], rows[far + 2]), 0xff00ffu) << "the clear colour";
	EXPECT_EQ(Rgb(rows[0], rows[1], rows[2]), 0x00ff00u) << "the triangle at the top left";
	Device->PresentFrame();
}

TEST_F(VulkanRenderDeviceTest, TheFixedSetHasSixBindingsWithRayQueriesAndEightWithout)
{
	auto drawOnce = [&]
	{
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth);
		rs->Set2DViewpoint(Device->Width, Device->Height);
		auto [v, first] = rs->AllocVertices(3);
		v[0] = {0, 0, 0, 0, 0, 0, 0, 0};
		v[1] = {50, 0, 0, 0, 0, 0, 0, 0};
		v[2] = {0, 50, 0, 0, 0, 0, 0, 0};
		rs->Draw(DT_Triangles, int(first), 3);
		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();
	};
	EXPECT_EQ(Device->GetDescriptorSetManager()->GetFixedBindingCount(), Device->IsRayQueryEnabled() ? 6 : 8);
	drawOnce();
	const bool old = *vk_rayquery;
	CloseDevice();
	*vk_rayquery = !old;
	OpenDevice();
	EXPECT_EQ(Device->GetDescriptorSetManager()->GetFixedBindingCount(), Device->IsRayQueryEnabled() ? 6 : 8);
	drawOnce();
	*vk_rayquery = old;
}

TEST_F(VulkanRenderDeviceTest, ACameraViewRendersIntoItsTextureWithDepth)
{
	constexpr int S = 64;
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	IHardwareTexture *canvas = Device->CreateHardwareTexture(4);
	Textures.emplace_back(canvas);
	const float oldClear[4] = {Device->clearColor[0], Device->clearColor[1], Device->clearColor[2],
	                           Device->clearColor[3]};
	Device->clearColor[0] = 0;
	Device->clearColor[1] = 0;
	Device->clearColor[2] = 255;
	IntRect given;
	Device->RenderTextureView(canvas, S, S, false,
	                          [&](IntRect &bounds)
	                          {
		                          given = bounds;
		                          rs->Clear(CT_Color | CT_Depth);
		                          rs->Set2DViewpoint(S, S);
		                          rs->EnableTexture(false);
		                          rs->EnableDepthTest(true);
		                          rs->SetDepthMask(true);
		                          // Red near, then green behind it over the whole view.
		                          auto [v, first] = rs->AllocVertices(9);
		                          const float tri[9][3] = {{0, 0, 0.5f},  {S, 0, 0.5f},  {0, S, 0.5f},
		                                                   {0, 0, -0.5f}, {S, 0, -0.5f}, {0, S, -0.5f},
		                                                   {S, 0, -0.5f}, {S, S, -0.5f}, {0, S, -0.5f}};
		                          for (int i = 0; i < 9; i++)
			                          v[i] = {tri[i][0], tri[i][1], tri[i][2], 0, 0, 0, 0, 0};
		                          rs->SetColor(1, 0, 0, 1);
		                          rs->Draw(DT_Triangles, int(first), 3);
		                          rs->SetColor(0, 1, 0, 1);
		                          rs->Draw(DT_Triangles, int(first) + 3, 6);
		                          rs->EnableDepthTest(false);
		                          rs->SetDepthMask(false);
		                          rs->EnableTexture(true);
	                          });
	for (int i = 0; i < 4; i++)
		Device->clearColor[i] = oldClear[i];
	EXPECT_EQ(given.width, S);
	EXPECT_EQ(given.height, S);

	// The texture drawn at 1:1, flipped as render textures are.
	rs->Clear(0xff000000);
	VkFlatDrawState textured;
	textured.TextureIndex = rs->GetTextureIndex(canvas, 4);
	DrawQuad(textured, Quad(100, 100, S, S, 0xffffffff, 0, 1, 1, 0));
	Device->PresentFrame();
	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	for (int y = 0; y < S; y++)
		for (int x = 0; x < S; x++)
		{
			if (std::abs(x + y - (S - 1)) < 2) continue; // the diagonal edge
			const size_t i = (size_t(100 + y) * size_t(w) + size_t(100 + x)) * 3;
			ASSERT_EQ(Rgb(rows[i], rows[i + 1], rows[i + 2]), x + y < S - 1 ? 0xff0000u : 0x00ff00u)
			    << x << ", " << y;
		}
}

namespace
{
	// The test's palette texture, found by the device under the presenter's name.
	uint32_t CanvasPaletteColor(int i)
	{
		return 0xFF000000u | uint32_t(i * 13 % 256) << 16 | uint32_t(255 - i) << 8 | uint32_t(i * 101 % 256);
	}
	class FTestPaletteImage : public FImageSource
	{
	public:
		FTestPaletteImage() : FImageSource(-1)
		{
			Width = 256;
			Height = 1;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			if (out.Pixels.size() < 256) out.Pixels.resize(256);
			for (int i = 0; i < 256; i++)
				out.Pixels[size_t(i)] = CanvasPaletteColor(i);
			return 0;
		}
	};

	// The test's palette under the presenter's name, once.
	void AddTestPalette()
	{
		if (TexMan.CheckForTexture("@@palette@@", ETextureUse::Any, TEXMAN_TryAnyType) >= 0) return;
		auto *palette =
		    new FGameTexture(new FImageTexture(NewImageSource<FTestPaletteImage>()), "@@palette@@");
		palette->UseType = ETextureUse::Special;
		TexMan.AddGameTexture(palette, true);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, SoftwareCanvasTexturesAreDrawnFromTheirBufferPalettedThroughThePalette)
{
	const int W = Device->Width, H = Device->Height;
	AddTestPalette();
	for (int texel : {1, 4})
	{
		auto *wrapper = new FWrapperTexture(W, H, texel == 4, Device->CreateHardwareTexture(texel));
		FGameTexture canvas(wrapper, nullptr);
		canvas.UseType = ETextureUse::SoftwareCanvas;
		Device->BeginFrame();
		IHardwareTexture *hw = wrapper->GetSystemTexture();
		hw->AllocateBuffer(W, H, texel);
		uint8_t *pixels = hw->MapBuffer();
		ASSERT_NE(pixels, nullptr);
		Picture want;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				uint8_t *p = pixels + (size_t(y) * size_t(hw->GetBufferPitch()) + size_t(x)) * size_t(texel);
				const uint8_t index = uint8_t(x * 7 + y * 3);
				if (texel == 1)
				{
					p[0] = index;
					want.push_back(CanvasPaletteColor(index) & 0xFFFFFF);
				}
				else
				{
					p[0] = uint8_t(x ^ y);
					p[1] = uint8_t(y * 6);
					p[2] = uint8_t(x * 5);
					p[3] = 255;
					want.push_back(Rgb(x * 5 & 255, y * 6 & 255, (x ^ y) & 255));
				}
			}
		hw->CreateTexture(nullptr, W, H, 0, false);
		Screen2D->Width = W;
		Screen2D->Height = H;
		DrawTexture(Screen2D, &canvas, 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		ASSERT_GT(Screen2D->Commands.Size(), 0u);
		Device->Draw2D();
		Screen2D->ClearCommands();
		Device->PostProcessScene(true, 0, 1.0f, [] {});
		Device->PresentFrame();
		std::vector<bool> exact(want.size(), true);
		EXPECT_EQ(Compare(DevicePixels(), want, exact, W), "") << texel << " byte(s) a texel";
		int pitch = 0, colorType = 0;
		float gamma = 0;
		TDynArray<uint8_t> shot = Device->GetScreenshotBuffer(pitch, colorType, gamma);
		Picture shotPixels;
		for (unsigned i = 0; i + 2 < shot.Size(); i += 3)
			shotPixels.push_back(Rgb(shot[i], shot[i + 1], shot[i + 2]));
		EXPECT_EQ(Compare(shotPixels, want, exact, W), "") << "GetScreenshotBuffer, " << texel << " byte(s)";
	}
}

namespace
{
	// A software scene's frame as the presenter makes it: the canvas (true colour or paletted,
	// filled with a pattern) over the screen, kept for the 2D layer, and a layer of a translucent
	// and an opaque square over it; `setup` may change the list before the present.
	struct FCanvasFrame
	{
		int Texel = 4;
		std::unique_ptr<FGameTexture> Canvas;
		IHardwareTexture *System = nullptr;
	};

	// A software scene's canvas on the device, of `texel` bytes (4 true colour, 1 paletted).
	FCanvasFrame SoftwareCanvas(VulkanRenderDevice *device, int width, int height, int texel)
	{
		FCanvasFrame frame;
		frame.Texel = texel;
		auto *wrapper = new FWrapperTexture(width, height, texel == 4, device->CreateHardwareTexture(texel));
		frame.Canvas = std::make_unique<FGameTexture>(wrapper, nullptr);
		frame.Canvas->UseType = ETextureUse::SoftwareCanvas;
		frame.System = wrapper->GetSystemTexture();
		return frame;
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, ASoftwareFrameCopiedIntoTheWindowShowsWhatTheDrawnFrameShows)
{
	const int W = Device->Width, H = Device->Height;
	AddTestPalette();
	uint32_t colors[256];
	for (int i = 0; i < 256; i++)
		colors[i] = CanvasPaletteColor(i) & 0xFFFFFF;
	Device->SetCanvasPalette(colors);
	// One frame; the device's picture (rows from the top) after it.
	auto draw = [&](FCanvasFrame &frame, int pass, const std::function<void()> &layer)
	{
		Device->BeginFrame();
		IHardwareTexture *hw = frame.System;
		hw->AllocateBuffer(W, H, frame.Texel);
		uint8_t *pixels = hw->MapBuffer();
		EXPECT_NE(pixels, nullptr);
		for (int y = 0; y < H && pixels != nullptr; y++)
			for (int x = 0; x < W; x++)
			{
				uint8_t *p =
				    pixels + (size_t(y) * size_t(hw->GetBufferPitch()) + size_t(x)) * size_t(frame.Texel);
				if (frame.Texel == 1)
					p[0] = uint8_t(x * 7 + y * 3 + pass);
				else
				{
					p[0] = uint8_t(x ^ y);
					p[1] = uint8_t(y * 6 + pass);
					p[2] = uint8_t(x * 5);
					p[3] = 255;
				}
			}
		hw->CreateTexture(nullptr, W, H, 0, false);
		Screen2D->Begin(W, H);
		DrawTexture(Screen2D, frame.Canvas.get(), 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		// Over the picture: a translucent square across its middle, an opaque one in a corner.
		Screen2D->AddColorOnlyQuad(W / 2 - 40, H / 2 - 30, 80, 60, 0x80ff8040, nullptr);
		Screen2D->AddColorOnlyQuad(W - 50, H - 40, 30, 20, 0xff2080ff, nullptr);
		if (layer) layer();
		Screen2D->End();
		Device->PresentFrame();
		return DevicePixels();
	};
	for (int texel : {4, 1})
	{
		FCanvasFrame frame = SoftwareCanvas(Device, W, H, texel);
		for (int pass = 0; pass < 2; pass++)
		{
			Device->CopySoftwarePictures = false;
			const int copiedBefore = Device->CopiedPictureFrames;
			const Picture want = draw(frame, pass, nullptr);
			EXPECT_EQ(Device->CopiedPictureFrames, copiedBefore);
			std::vector<bool> exact(want.size(), true);
			Picture server;
			EXPECT_TRUE(
			    ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server))
			    << texel << " byte(s), drawn: " << Compare(server, want, exact, W);

			// Another picture in between, so that what the copied frame leaves of the last one
			// cannot pass for its own.
			draw(frame, pass + 100, nullptr);
			Device->CopySoftwarePictures = true;
			const Picture picture = draw(frame, pass, nullptr);
			EXPECT_EQ(Device->CopiedPictureFrames, copiedBefore + 1)
			    << texel << " byte(s): the canvas is copied";
			EXPECT_TRUE(
			    ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server))
			    << texel << " byte(s), copied: " << Compare(server, want, exact, W);
			// The device's picture is whole again for whatever reads it.
			EXPECT_EQ(Compare(picture, want, exact, W), "") << texel << " byte(s): read back";
			int pitch = 0, colorType = 0;
			float gamma = 0;
			Device->CopySoftwarePictures = false;
			draw(frame, pass + 100, nullptr);
			Device->CopySoftwarePictures = true;
			draw(frame, pass, nullptr);
			TDynArray<uint8_t> shot = Device->GetScreenshotBuffer(pitch, colorType, gamma);
			Picture shotPixels;
			for (unsigned i = 0; i + 2 < shot.Size(); i += 3)
				shotPixels.push_back(Rgb(shot[i], shot[i + 1], shot[i + 2]));
			EXPECT_EQ(Compare(shotPixels, want, exact, W), "") << texel << " byte(s): screenshot";
			// A list drawn over the picture without a canvas of its own (a menu frame after it)
			// finds it whole.
			Device->CopySoftwarePictures = false;
			draw(frame, pass + 100, nullptr);
			Device->CopySoftwarePictures = true;
			draw(frame, pass, nullptr);
			Device->BeginFrame();
			Screen2D->Begin(W, H);
			Screen2D->AddColorOnlyQuad(0, 0, 8, 8, 0xff00ff00, nullptr);
			Screen2D->End();
			Device->PresentFrame();
			Picture over = want;
			for (int y = 0; y < 8; y++)
				for (int x = 0; x < 8; x++)
					over[size_t(y) * size_t(W) + size_t(x)] = 0x00ff00u;
			EXPECT_EQ(Compare(DevicePixels(), over, exact, W), "") << texel << " byte(s): a list over it";
		}
	}
}

// A frame that copies its software canvas into the window draws into one picture image only; the
// other is made black only when a frame turns to it, so that its pages stay untouched. A
// screenshot, the first to turn to it, still shows the frame.
TEST_F(VulkanRenderDeviceTest, CopiedSoftwareFramesLeaveTheOtherPictureImageUnclearedUntilAShot)
{
	const int W = Device->Width, H = Device->Height;
	FCanvasFrame frame = SoftwareCanvas(Device, W, H, 4);
	IHardwareTexture *hw = frame.System;
	Picture want(size_t(W) * size_t(H));
	for (int pass = 0; pass < 3; pass++)
	{
		Device->BeginFrame();
		hw->AllocateBuffer(W, H, 4);
		uint8_t *pixels = hw->MapBuffer();
		ASSERT_NE(pixels, nullptr);
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				uint8_t *p = pixels + (size_t(y) * size_t(hw->GetBufferPitch()) + size_t(x)) * 4;
				p[0] = uint8_t(x ^ y);
				p[1] = uint8_t(y * 6 + pass);
				p[2] = uint8_t(x * 5);
				p[3] = 255;
				want[size_t(y) * size_t(W) + size_t(x)] = Rgb(p[2], p[1], p[0]);
			}
		hw->CreateTexture(nullptr, W, H, 0, false);
		Screen2D->Begin(W, H);
		DrawTexture(Screen2D, frame.Canvas.get(), 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		Screen2D->AddColorOnlyQuad(W - 50, H - 40, 30, 20, 0xff2080ff, nullptr);
		Screen2D->End();
		Device->PresentFrame();
	}
	for (int y = H - 40; y < H - 20; y++)
		for (int x = W - 50; x < W - 20; x++)
			want[size_t(y) * size_t(W) + size_t(x)] = Rgb(0x20, 0x80, 0xff);
	std::vector<bool> exact(want.size(), true);
	Picture server;
	EXPECT_TRUE(ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server))
	    << Compare(server, want, exact, W);
	const int current = Device->GetPostprocess()->GetCurrentImageIndex();
	EXPECT_GT(Device->CopiedPictureFrames, 0);
	EXPECT_TRUE(Device->GetBuffers()->PipelineImageCleared(current));
	EXPECT_FALSE(Device->GetBuffers()->PipelineImageCleared(1 - current));
	int pitch = 0, colorType = 0;
	float gamma = 0;
	TDynArray<uint8_t> shot = Device->GetScreenshotBuffer(pitch, colorType, gamma);
	Picture shotPixels;
	for (unsigned i = 0; i + 2 < shot.Size(); i += 3)
		shotPixels.push_back(Rgb(shot[i], shot[i + 1], shot[i + 2]));
	EXPECT_EQ(Compare(shotPixels, want, exact, W), "");
	EXPECT_TRUE(Device->GetBuffers()->PipelineImageCleared(1 - current));
}

TEST_F(VulkanRenderDeviceTest, SteadySoftwareFramesMakeNoDescriptorSetsOfTheirOwn)
{
	const int W = Device->Width, H = Device->Height;
	auto *wrapper = new FWrapperTexture(W, H, true, Device->CreateHardwareTexture(4));
	FGameTexture canvas(wrapper, nullptr);
	canvas.UseType = ETextureUse::SoftwareCanvas;
	IHardwareTexture *hw = wrapper->GetSystemTexture();
	// One frame of the software canvas in the colour given, a square over it.
	auto draw = [&](uint8_t shade)
	{
		Device->BeginFrame();
		FillCanvas(hw, W, H,
		           [shade](int x, int y, uint8_t *p)
		           {
			           p[0] = shade;
			           p[1] = uint8_t(x);
			           p[2] = uint8_t(y);
			           p[3] = 255;
		           });
		Screen2D->Begin(W, H);
		DrawTexture(Screen2D, &canvas, 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		Screen2D->AddColorOnlyQuad(W / 2 - 20, H / 2 - 10, 40, 20, 0xff2080ff, nullptr);
		Screen2D->End();
		Device->PresentFrame();
	};
	VkDescriptorSetManager *sets = Device->GetDescriptorSetManager();
	VkPostprocess *post = Device->GetPostprocess();
	struct Case
	{
		const char *Name;
		bool Copied;
	};
	const Case cases[] = {{"copied into the window", true}, {"drawn whole", false}};
	for (const Case &c : cases)
	{
		Device->CopySoftwarePictures = c.Copied;
		// The first frames make what the later ones reuse: a present set for each pipeline image.
		for (int i = 0; i < 3; i++)
			draw(uint8_t(i));
		const int fixed = sets->FixedSetsMade, present = post->PresentSetsMade;
		const int copied = Device->CopiedPictureFrames;
		for (int i = 0; i < 4; i++)
			draw(uint8_t(40 + i));
		EXPECT_EQ(Device->CopiedPictureFrames - copied, c.Copied ? 4 : 0) << c.Name;
		EXPECT_EQ(sets->FixedSetsMade, fixed) << c.Name;
		EXPECT_EQ(post->PresentSetsMade, present) << c.Name;
	}
	Device->CopySoftwarePictures = true;
}

TEST_F(VulkanRenderDeviceTest, AnUnchangedBarOverAnUnchangedCanvasIsCopiedFromTheLastFrame)
{
	const int W = Device->Width, H = Device->Height;
	auto *wrapper = new FWrapperTexture(W, H, true, Device->CreateHardwareTexture(4));
	FGameTexture canvas(wrapper, nullptr);
	canvas.UseType = ETextureUse::SoftwareCanvas;
	IHardwareTexture *hw = wrapper->GetSystemTexture();
	// A frame: the view's rows (changing with `view`) above a bar on whole pixels whose
	// translucent item's colour is `item`, a crosshair moving with `view` in the view and a weapon
	// moving with it whose bottom edge meets the bar's top.
	auto draw = [&](int view, uint32_t item)
	{
		Device->BeginFrame();
		FillCanvas(hw, W, H,
		           [view, H](int x, int y, uint8_t *p)
		           {
			           // Under the bar the canvas keeps its texels.
			           const int v = y < H - 40 ? view : 0;
			           p[0] = uint8_t(x ^ y);
			           p[1] = uint8_t(y * 6 + v);
			           p[2] = uint8_t(x * 5);
			           p[3] = 255;
		           });
		Screen2D->Begin(W, H);
		DrawTexture(Screen2D, &canvas, 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		Screen2D->AddColorOnlyQuad(20 + view, 20, 8, 8, 0xff00ff00, nullptr);
		Screen2D->AddColorOnlyQuad(60 + view, H - 140, 40, 100, 0xffc08040, nullptr);
		Screen2D->AddColorOnlyQuad(0, H - 40, W, 40, 0xff404040, nullptr);
		Screen2D->AddColorOnlyQuad(100, H - 30, 50, 20, item, nullptr);
		Screen2D->End();
		Device->PresentFrame();
	};
	// The frame through the whole draw path, as the window shows it.
	auto drawn = [&](int view, uint32_t item)
	{
		Device->CopySoftwarePictures = false;
		draw(view, item);
		Device->CopySoftwarePictures = true;
		return DevicePixels();
	};
	struct FStep
	{
		const char *Name;
		int View;
		uint32_t Item;
		bool Kept;
	};
	// The view changes every frame; the bar's rectangle comes from the last frame until its item
	// changes.
	const FStep steps[] = {
	    {"the first copied frame", 1, 0x80ff8040, false}, {"the same bar", 2, 0x80ff8040, true},
	    {"the same bar again", 3, 0x80ff8040, true},      {"another item colour", 4, 0x8040ff80, false},
	    {"that colour kept", 5, 0x8040ff80, true},
	};
	std::vector<Picture> wants;
	for (const FStep &step : steps)
		wants.push_back(drawn(step.View, step.Item));
	// The copied frames one after another, each view differing from the last.
	for (size_t i = 0; i < std::size(steps); i++)
	{
		const FStep &step = steps[i];
		const int copied = Device->CopiedPictureFrames, kept = Device->KeptLayerFrames;
		draw(step.View, step.Item);
		EXPECT_EQ(Device->CopiedPictureFrames - copied, 1) << step.Name;
		EXPECT_EQ(Device->KeptLayerFrames - kept, step.Kept ? 1 : 0) << step.Name;
		const Picture &want = wants[i];
		std::vector<bool> exact(want.size(), true);
		Picture server;
		EXPECT_TRUE(ServerShows([&](const Picture &p) { return Compare(p, want, exact, W).empty(); }, server))
		    << step.Name << ": " << Compare(server, want, exact, W);
		EXPECT_EQ(Compare(DevicePixels(), want, exact, W), "") << step.Name << ": read back";
	}
}

TEST_F(VulkanRenderDeviceTest, ASoftwareFrameIsCopiedOnlyWhenTheWindowShowsItsPictureUnchanged)
{
	const int W = Device->Width, H = Device->Height;
	FCanvasFrame frame = SoftwareCanvas(Device, W, H, 4);
	IHardwareTexture *hw = frame.System;
	struct FCase
	{
		const char *Name;
		std::function<void()> Set, Reset;
		bool Copied;
		// Drawn over the picture with the frame's layer.
		std::function<void()> Layer = [] {};
	};
	uint32_t colormap = 0;
	const IntRect whole = Device->windowPicture;
	const std::vector<FCase> cases = {
	    {"the defaults", [] {}, [] {}, true},
	    {"gamma", [] { *vid_gamma = 1.2f; }, [] { *vid_gamma = 1.0f; }, false},
	    {"saturation", [] { *vid_saturation = 0.5f; }, [] { *vid_saturation = 1.0f; }, false},
	    {"dither", [] { *gl_dither_bpc = 8; }, [] { *gl_dither_bpc = 0; }, false},
	    {"a letterboxed window",
	     [&] {
		     Device->windowPicture = {whole.x + 10, whole.y, whole.width - 20, whole.height};
	     },
	     [&] { Device->windowPicture = whole; }, false},
	    {"the canvas through a colour map", [&] { colormap = 0xff804020; }, [&] { colormap = 0; }, false},
	    {"a layer over most of the screen", [] {}, [] {}, false,
	     [] { Screen2D->AddColorOnlyQuad(0, 0, 600, 300, 0x80000000, nullptr); }},
	    // Last: the chain is remade again for the setting put back.
	    {"a swap chain remade at the acquire", [&] { Device->SetVSync(!Device->GetVSync()); },
	     [&] { Device->SetVSync(!Device->GetVSync()); }, false},
	};
	// The swap chain is made at the first present.
	Device->BeginFrame();
	Device->PresentFrame();
	for (const FCase &c : cases)
	{
		Device->BeginFrame();
		c.Set();
		hw->AllocateBuffer(W, H, 4);
		uint8_t *pixels = hw->MapBuffer();
		ASSERT_NE(pixels, nullptr);
		memset(pixels, 0x80, size_t(hw->GetBufferPitch()) * size_t(H) * 4);
		hw->CreateTexture(nullptr, W, H, 0, false);
		Screen2D->Begin(W, H);
		DrawTexture(Screen2D, frame.Canvas.get(), 0, 0, DTAG_DestWidth, W, DTAG_DestHeight, H, TAG_DONE);
		if (colormap != 0) Screen2D->Commands[0].SpecialColormap[0] = colormap;
		EXPECT_TRUE(Device->KeepSoftwareSceneIn2D(0, 1.0f));
		Screen2D->AddColorOnlyQuad(10, 10, 20, 20, 0xffffffff, nullptr);
		c.Layer();
		Screen2D->End();
		const int before = Device->CopiedPictureFrames;
		Device->PresentFrame();
		EXPECT_EQ(Device->CopiedPictureFrames - before, c.Copied ? 1 : 0) << c.Name;
		c.Reset();
	}
}

TEST_F(VulkanRenderDeviceTest, MeltFramesShiftEachColumnOfTheStartPictureByItsOffset)
{
	const int W = Device->Width, H = Device->Height;
	// Rows of the start picture differ, so a column's shift shows in every pixel of it.
	auto startColor = [](int y) { return Rgb(255, y % 256, (y * 3) % 256); };
	Device->BeginFrame();
	VkFlatDrawState plain;
	for (int y = 0; y < H; y++)
		DrawQuad(plain, Quad(0, float(y), float(W), 1, 0xff000000u | startColor(y)));
	FTexture *start = Device->WipeStartScreen();
	Device->PresentFrame();
	Device->BeginFrame();
	Screen2D->Begin(W, H);
	Screen2D->ClearScreen(0xff00ff00);
	Screen2D->End();
	FTexture *end = Device->WipeEndScreen();
	Device->PresentFrame();
	ASSERT_NE(start, nullptr);
	ASSERT_NE(end, nullptr);

	auto wrap = [](FTexture *tex)
	{
		auto *game = new FGameTexture(tex, "");
		game->UseType = ETextureUse::SoftwareCanvas;
		return game;
	};
	Wiper_Melt melt;
	melt.SetTextures(wrap(start), wrap(end));
	int checked = 0;
	for (int step = 1; step <= 40; step++)
	{
		// Steps between the checked ones are run, not shown.
		const bool shown = step % 8 == 1;
		if (shown) Device->BeginFrame();
		Screen2D->Begin(W, H);
		const bool done = melt.Run(1);
		Screen2D->End();
		if (!shown && !done)
		{
			Screen2D->ClearCommands();
			continue;
		}
		if (!shown) Device->BeginFrame();
		Device->PresentFrame();
		const Picture got = DevicePixels();
		ASSERT_EQ(got.size(), size_t(W * H));
		for (int i = 0; i < 320; i++)
		{
			const int shift = melt.Offsets[i] * H >= 200 ? melt.Offsets[i] * H / 200 : 0;
			for (int x = i * W / 320; x < (i + 1) * W / 320; x++)
				for (int y = 0; y < H; y++)
				{
					const uint32_t want = y < shift ? 0x00ff00u : startColor(y - shift);
					ASSERT_EQ(got[size_t(y * W + x)], want)
					    << "step " << step << ", column " << i << ", pixel (" << x << ", " << y << ")";
				}
		}
		checked++;
		if (done) break;
	}
	EXPECT_GE(checked, 4);
}

namespace
{
	// A base picture for the burn: colours that differ in every texel.
	class FBurnBaseImage : public FImageSource
	{
	public:
		FBurnBaseImage() : FImageSource(-1)
		{
			Width = 64;
			Height = 64;
		}
		static uint32_t Texel(int x, int y)
		{
			return 0xFF000000u | uint32_t(x * 4) << 16 | uint32_t(y * 4) << 8 | 0x80;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.resize(size_t(Width) * size_t(Height));
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
					out.Pixels[size_t(y * Width + x)] = Texel(x, y);
			return 0;
		}
	};
} // namespace

TEST_F(VulkanRenderDeviceTest, ANoMipmapTexturesPictureIsUploadedAsOneLevel)
{
	// Two 64 x 64 pictures alike but for the no-mipmap flag, each drawn through its material.
	FGameTexture plain(new FImageTexture(NewImageSource<FBurnBaseImage>()), "MIPPED");
	FGameTexture flat(new FImageTexture(NewImageSource<FBurnBaseImage>()), "NOMIPPED");
	flat.Flags |= GTexf_NoMipmaps;
	auto levels = [&](FGameTexture &tex)
	{
		FMaterial *material = Device->GetMaterial(&tex, 0);
		if (material == nullptr) return -1;
		auto *hw = static_cast<VkHardwareTexture *>(material->GetLayer(0, 0));
		VkImageResource *image = hw != nullptr ? hw->GetImage(tex.GetTexture(), 0) : nullptr;
		return image != nullptr && image->Image ? image->Image->mipLevels : -1;
	};
	EXPECT_EQ(levels(plain), 7);
	EXPECT_EQ(levels(flat), 1);
	// The flag belongs to the upload, not to the picture: the mipmapped copy stays as it was.
	EXPECT_EQ(levels(plain), 7);
}

TEST_F(VulkanRenderDeviceTest, APictureWithoutTheAlphaTestTakesTheShaderWithoutIt)
{
	FGameTexture tested(new FImageTexture(NewImageSource<FBurnBaseImage>()), "ALPHATST");
	FGameTexture opted(new FImageTexture(NewImageSource<FBurnBaseImage>()), "NOALPHAT");
	opted.GetTexture()->DisableAlphaTest = true;
	auto alphaTested = [&](FGameTexture &tex, float threshold)
	{
		VkShaderRuleInputs rules;
		rules.AlphaThreshold = threshold;
		rules.Material = Device->GetMaterial(&tex, 0);
		VkShaderKey key;
		return (VkApplyShaderRules(rules, key) & VkShaderKey::AlphaTest) != 0;
	};
	EXPECT_TRUE(alphaTested(tested, 0.5f));
	EXPECT_FALSE(alphaTested(opted, 0.5f));
	EXPECT_FALSE(alphaTested(tested, -1.0f));
}

TEST_F(VulkanRenderDeviceTest, TheBurnEffectShowsTheMaterialThroughItsMaskLayer)
{
	const int W = Device->Width, H = Device->Height;
	// The end picture's material with the wipe's mask as its second layer, as the burn sets it up.
	FGameTexture base(new FImageTexture(NewImageSource<FBurnBaseImage>()), "BURNBASE");
	auto *maskPixels = new FBurnTexture(64, 64);
	FGameTexture mask(maskPixels, "BURNMASK");
	// Mask alpha by column band: gone, a quarter, half, three quarters, whole.
	auto maskAlpha = [](int x) { return std::min(255, (x / 13) * 64); };
	for (int y = 0; y < 64; y++)
		for (int x = 0; x < 64; x++)
			maskPixels->Pixels[size_t(y * 64 + x)] = uint32_t(maskAlpha(x)) << 24 | 0xFFFFFF;
	FMaterial *material = Device->GetMaterial(&base, 0);
	ASSERT_NE(material, nullptr);
	material->CutLayers(1);
	material->AddLayer({mask.GetTexture(), 0, -1, -1});

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	const uint32_t clear = 0x102030;
	const float oldClear[4] = {Device->clearColor[0], Device->clearColor[1], Device->clearColor[2],
	                           Device->clearColor[3]};
	Device->clearColor[0] = 0x10;
	Device->clearColor[1] = 0x20;
	Device->clearColor[2] = 0x30;
	// The clear happens when the pass begins, at the first draw.
	rs->Clear(CT_Color | CT_Depth);
	rs->Set2DViewpoint(W, H);
	rs->EnableTexture(true);
	rs->SetMaterial(material, 4, 0);
	rs->mSpecialEffect = 2;
	rs->SetRenderStyle(FBlendStyle{1, 2, 3, 0}); // translucent: source alpha over the screen
	// The 64 x 64 picture at (10, 20), 1:1.
	auto [v, first] = rs->AllocVertices(6);
	const float x0 = 10, y0 = 20, x1 = 74, y1 = 84;
	const float quad[6][4] = {{x0, y0, 0, 0}, {x1, y0, 1, 0}, {x0, y1, 0, 1},
	                          {x1, y0, 1, 0}, {x1, y1, 1, 1}, {x0, y1, 0, 1}};
	for (int i = 0; i < 6; i++)
		v[i] = {quad[i][0], quad[i][1], 0, 0, quad[i][2], quad[i][3], 0, 0};
	rs->SetColor(1, 1, 1, 1);
	rs->Draw(DT_Triangles, int(first), 6);
	for (int i = 0; i < 4; i++)
		Device->clearColor[i] = oldClear[i];
	rs->mSpecialEffect = -1;
	rs->SetMaterial(nullptr, 0, 0);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();

	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	ASSERT_EQ(h, H);
	int seen[5] = {};
	for (int y = 0; y < 64; y++)
		for (int x = 0; x < 64; x++)
		{
			const size_t i = (size_t(20 + y) * size_t(W) + size_t(10 + x)) * 3;
			const uint32_t t = FBurnBaseImage::Texel(x, y);
			const int a = maskAlpha(x);
			auto blend = [&](int src, int dst) { return (src * a + dst * (255 - a) + 127) / 255; };
			const int want[3] = {blend(R(t), R(clear)), blend(G(t), G(clear)), blend(B(t), B(clear))};
			for (int c = 0; c < 3; c++)
				ASSERT_NEAR(rows[i + size_t(c)], want[c], 2)
				    << "pixel (" << x << ", " << y << "), channel " << c;
			seen[std::min(4, x / 13)]++;
		}
	// Outside the quad the clear colour stays.
	EXPECT_EQ(Rgb(rows[0], rows[1], rows[2]), clear);
	for (int band : seen)
		EXPECT_GT(band, 0);
}

namespace
{
	// The tone map's operators as its lump's header gives them, on one channel of 0..1.
	double TonemapModel(int op, double c)
	{
		const double x = std::pow(std::max(c, 0.0), 2.2);
		auto display = [](double v) { return std::pow(std::max(v, 0.0), 1.0 / 2.2); };
		auto curve = [](double v)
		{ return (v * (0.15 * v + 0.05) + 0.004) / (v * (0.15 * v + 0.5) + 0.06) - 1.0 / 15.0; };
		double out = c;
		if (op == 4) out = c;
		if (op == 3) out = display(x / (1.0 + x));
		if (op == 2)
		{
			const double y = std::max(x - 0.004, 0.0);
			out = y * (6.2 * y + 0.5) / (y * (6.2 * y + 1.7) + 0.06);
		}
		if (op == 1) out = display(curve(2.0 * x) / curve(11.2));
		return std::clamp(out, 0.0, 1.0);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, TheToneMapOperatorsMapTheSceneByTheirFormulas)
{
	const int W = Device->Width, H = Device->Height;
	// Sixteen stripes of flat colours over the hardware scene.
	auto stripe = [](int i) { return Rgb(i * 17, 255 - i * 17, (i * 53) % 256); };
	auto drawScene = [&]
	{
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth);
		rs->Set2DViewpoint(W, H);
		rs->EnableTexture(false);
		for (int i = 0; i < 16; i++)
		{
			const float x0 = float(i * W / 16), x1 = float((i + 1) * W / 16), y1 = float(H);
			auto [v, first] = rs->AllocVertices(6);
			const float quad[6][2] = {{x0, 0}, {x1, 0}, {x0, y1}, {x1, 0}, {x1, y1}, {x0, y1}};
			for (int k = 0; k < 6; k++)
				v[k] = {quad[k][0], quad[k][1], 0, 0, 0, 0, 0, 0};
			const uint32_t c = stripe(i);
			rs->SetColor(R(c) / 255.0f, G(c) / 255.0f, B(c) / 255.0f, 1);
			rs->Draw(DT_Triangles, int(first), 6);
		}
		rs->EnableTexture(true);
		Device->PostProcessScene(false, 0, 1.0f, [] {});
		Device->PresentFrame();
	};
	// The palette operator's palette: a coarse colour cube of our own.
	uint32_t savedPalette[256];
	memcpy(savedPalette, GamePalette.BaseColors, sizeof(savedPalette));
	for (int i = 0; i < 256; i++)
		GamePalette.BaseColors[i] = 0xFF000000u | Rgb((i % 6) * 51, (i / 6 % 7) * 42, (i / 42 % 6) * 51);
	PostChain.Tonemap.ClearPalette();
	auto paletteModel = [&](int r, int g, int b)
	{
		auto cell = [](int c) { return int(c / 255.0 * 63.0 + 0.5); };
		auto expand = [](int c) { return (c << 2) | (c >> 4); };
		const int index =
		    FindNearestColorPow(GamePalette.BaseColors, expand(cell(r)), expand(cell(g)), expand(cell(b)),
		                        *gl_paltonemap_reverselookup, 0, *gl_paltonemap_powtable, 256);
		return GamePalette.BaseColors[index] & 0xFFFFFF;
	};
	for (int op : {0, 1, 2, 3, 4, 5})
	{
		*gl_tonemap = op;
		drawScene();
		int w = 0, h = 0;
		const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
		ASSERT_EQ(w, W);
		for (int i = 0; i < 16; i++)
		{
			// The middle of each stripe, away from its edges.
			const int x = (2 * i + 1) * W / 32, y = H / 2;
			const size_t at = (size_t(y) * size_t(W) + size_t(x)) * 3;
			const uint32_t c = stripe(i);
			const int in[3] = {R(c), G(c), B(c)};
			const uint32_t nearest = paletteModel(in[0], in[1], in[2]);
			const int fromPalette[3] = {R(nearest), G(nearest), B(nearest)};
			for (int ch = 0; ch < 3; ch++)
			{
				const int want = op == 0   ? in[ch]
				                 : op == 5 ? fromPalette[ch]
				                           : int(std::lround(TonemapModel(op, in[ch] / 255.0) * 255.0));
				ASSERT_NEAR(rows[at + size_t(ch)], want, 2)
				    << "operator " << op << ", stripe " << i << ", channel " << ch;
			}
		}
	}
	// The look-up texture is 512 x 512, built once; a palette change has it built again.
	EXPECT_EQ(PostChain.Tonemap.PaletteTexture.Width, 512);
	EXPECT_EQ(PostChain.Tonemap.PaletteTexture.Height, 512);
	Device->UpdatePalette();
	EXPECT_EQ(PostChain.Tonemap.PaletteTexture.Pixels, nullptr);
	memcpy(GamePalette.BaseColors, savedPalette, sizeof(savedPalette));
	// Outside 0 to 5 the setting falls back to off (the test's CVars run no callbacks by
	// themselves).
	for (const char *value : {"6", "-1"})
	{
		gl_tonemap->SetValue(value);
		ASSERT_NE(gl_tonemap->GetCallback(), nullptr);
		gl_tonemap->GetCallback()(*gl_tonemap);
		EXPECT_EQ(*gl_tonemap, 0) << value;
	}
	// The passes' back ends were made on this device and are emptied when it goes; the next
	// device compiles them again.
	ASSERT_NE(PostChain.Tonemap.ReinhardShader.Backend, nullptr);
	CloseDevice();
	EXPECT_EQ(static_cast<VkPPShader *>(PostChain.Tonemap.ReinhardShader.Backend.get())->Device, nullptr);
	OpenDevice();
	*gl_tonemap = 3;
	drawScene();
	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	const size_t at = (size_t(H / 2) * size_t(W) + size_t(W / 32)) * 3;
	EXPECT_NEAR(rows[at + 1], std::lround(TonemapModel(3, 1.0) * 255.0), 2);
	*gl_tonemap = 0;
}

TEST_F(VulkanRenderDeviceTest, TheColormapLensAndAntiAliasingPassesFollowTheirFormulas)
{
	const int W = Device->Width, H = Device->Height;
	// The second stage runs after the overlay, over a software scene too: the callback draws.
	auto frame = [&](int fixedcm, float flash, const std::function<void()> &draw)
	{
		Device->BeginFrame();
		Device->GetRenderState()->Clear(0xff000000);
		Device->PostProcessScene(true, fixedcm, flash, draw);
		Device->PresentFrame();
		int w = 0, h = 0;
		std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
		EXPECT_EQ(w, W);
		return rows;
	};
	auto stripe = [](int i) { return Rgb(i * 17, 255 - i * 17, (i * 53) % 256); };
	auto stripes = [&]
	{
		VkFlatDrawState plain;
		for (int i = 0; i < 16; i++)
			DrawQuad(plain, Quad(float(i * W / 16), 0, float(W / 16 + 1), float(H), 0xff000000u | stripe(i)));
	};
	auto pixel = [&](const std::vector<uint8_t> &rows, int x, int y, int c)
	{ return int(rows[(size_t(y) * size_t(W) + size_t(x)) * 3 + size_t(c)]); };

	// A colormap: the grey ramp from its start to its end colour, times the flash; a flash alone
	// scales the picture.
	const int map = AddSpecialColormap(0.2f, 0.1f, 0.0f, 1.0f, 0.9f, 0.5f);
	ASSERT_GE(map, 0);
	const FSpecialColormapEntry &entry = SpecialColormapTable[unsigned(map)];
	for (const auto &[fixedcm, flash] : {std::pair<int, float>{map + 1, 1.0f}, {map + 1, 0.75f}, {0, 0.5f}})
	{
		const std::vector<uint8_t> rows = frame(fixedcm, flash, stripes);
		for (int i = 0; i < 16; i++)
		{
			const uint32_t c = stripe(i);
			const double in[3] = {R(c) / 255.0, G(c) / 255.0, B(c) / 255.0};
			const double grey = in[0] * 0.3 + in[1] * 0.56 + in[2] * 0.14;
			for (int ch = 0; ch < 3; ch++)
			{
				const double out = fixedcm == 0
				                       ? in[ch] * flash
				                       : (entry.Start[ch] + grey * (entry.End[ch] - entry.Start[ch])) * flash;
				ASSERT_NEAR(pixel(rows, (2 * i + 1) * W / 32, H / 2, ch), std::clamp(out, 0.0, 1.0) * 255.0,
				            2)
				    << "colormap " << fixedcm << ", flash " << flash << ", stripe " << i << ", channel "
				    << ch;
			}
		}
	}

	// The lens over a picture whose red runs left to right and green top to bottom: each channel
	// shows where its own factor sent the sample.
	EXPECT_FLOAT_EQ(PPLensPass::MakeUniforms(16.0f / 9.0f).Scale, 1.0f);
	*gl_lens_k = 0.12f;
	EXPECT_NEAR(PPLensPass::MakeUniforms(16.0f / 9.0f).Scale, 0.7754f, 0.0005f);
	*gl_lens_k = -0.12f;
	*gl_lens = true;
	const std::vector<uint8_t> lens =
	    frame(0, 1.0f,
	          [&]
	          {
		          VkFlatDrawState plain;
		          const float w = float(W), h = float(H);
		          const std::vector<VkFlatVertex> quad = {
		              {0, 0, 0, -1, 0, 0, 0xff000000u}, {w, 0, 0, -1, 1, 0, 0xffff0000u},
		              {0, h, 0, -1, 0, 1, 0xff00ff00u}, {w, 0, 0, -1, 1, 0, 0xffff0000u},
		              {w, h, 0, -1, 1, 1, 0xffffff00u}, {0, h, 0, -1, 0, 1, 0xff00ff00u}};
		          DrawQuad(plain, quad);
	          });
	*gl_lens = false;
	const PPLensPass::Uniforms lensBlock = PPLensPass::MakeUniforms(float(W) / float(H));
	for (int y = 3; y < H; y += 37)
		for (int x = 3; x < W; x += 41)
		{
			const double dx = (x + 0.5) / W - 0.5, dy = (y + 0.5) / H - 0.5;
			const double r2 = dx * dx * lensBlock.Aspect * lensBlock.Aspect + dy * dy;
			for (int ch = 0; ch < 2; ch++)
			{
				const double f = 1.0 + r2 * (lensBlock.k[ch] + lensBlock.kcube[ch] * std::sqrt(r2));
				const double at = 0.5 + (ch == 0 ? dx : dy) * f * lensBlock.Scale;
				ASSERT_NEAR(pixel(lens, x, y, ch), at * 255.0, 3)
				    << "lens, pixel (" << x << ", " << y << "), channel " << ch;
			}
		}

	// Anti-aliasing over a hard black and white edge: the two pixels beside it move toward their
	// neighbours' mean by the edge's blend, everything else stays.
	EXPECT_STREQ(PPFxaaPass::QualityDefines().GetText(),
	             "#define FXAA_QUALITY__PRESET 10\n#define FXAA_GATHER4_ALPHA 1\n");
	*gl_fxaa = 4;
	EXPECT_STREQ(PPFxaaPass::QualityDefines().GetText(),
	             "#define FXAA_QUALITY__PRESET 39\n#define FXAA_GATHER4_ALPHA 1\n");
	*gl_fxaa = 1;
	const std::vector<uint8_t> fxaa =
	    frame(0, 1.0f,
	          [&]
	          {
		          VkFlatDrawState plain;
		          DrawQuad(plain, Quad(float(W / 2), 0, float(W - W / 2), float(H), 0xffffffff));
	          });
	*gl_fxaa = 0;
	for (int y = 10; y < H - 10; y += 23)
		for (int x = 0; x < W; x++)
		{
			const int want = x == W / 2 - 1 ? 24 : x == W / 2 ? 231 : x < W / 2 ? 0 : 255;
			ASSERT_NEAR(pixel(fxaa, x, y, 1), want, 1) << "anti-aliasing, pixel (" << x << ", " << y << ")";
		}
	gl_fxaa->SetValue("5");
	gl_fxaa->GetCallback()(*gl_fxaa);
	EXPECT_EQ(*gl_fxaa, 0);
}

TEST_F(VulkanRenderDeviceTest, TheBloomGlowsAroundABrightSquareAndLeavesTheDarkAlone)
{
	const int W = Device->Width, H = Device->Height;
	// A white square in the middle of a black hardware scene: its mean light is low, so the
	// exposure lifts the white past full brightness and the square glows.
	auto frame = [&]
	{
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth);
		rs->Set2DViewpoint(W, H);
		rs->EnableTexture(false);
		auto [v, first] = rs->AllocVertices(6);
		const float x0 = float(W / 2 - 40), x1 = float(W / 2 + 40), y0 = float(H / 2 - 40),
		            y1 = float(H / 2 + 40);
		const float quad[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
		for (int k = 0; k < 6; k++)
			v[k] = {quad[k][0], quad[k][1], 0, 0, 0, 0, 0, 0};
		rs->SetColor(1, 1, 1, 1);
		rs->Draw(DT_Triangles, int(first), 6);
		rs->EnableTexture(true);
		Device->PostProcessScene(false, 0, 1.0f, [] {});
		Device->PresentFrame();
		int w = 0, h = 0;
		return Device->ReadOutputPixels(w, h);
	};
	auto grey = [&](const std::vector<uint8_t> &rows, int x, int y)
	{ return int(rows[(size_t(y) * size_t(W) + size_t(x)) * 3 + 1]); };
	const std::vector<uint8_t> plain = frame();
	*gl_bloom = true;
	std::vector<uint8_t> bloom;
	for (int i = 0; i < 3; i++) // the exposure settles over frames; every one glows
	{
		bloom = frame();
		EXPECT_GT(grey(bloom, W / 2 + 44, H / 2), 8) << "frame " << i;
	}
	*gl_bloom = false;
	// Without the bloom the edge is hard; with it the glow falls off with the distance and the
	// far corner stays black, the square white.
	EXPECT_EQ(grey(plain, W / 2 + 44, H / 2), 0);
	EXPECT_EQ(grey(plain, W / 2, H / 2), 255);
	EXPECT_EQ(grey(bloom, W / 2, H / 2), 255);
	EXPECT_GT(grey(bloom, W / 2 + 44, H / 2), grey(bloom, W / 2 + 70, H / 2));
	EXPECT_GT(grey(bloom, W / 2, H / 2 - 44), 8);
	EXPECT_EQ(grey(bloom, 2, 2), 0);
	EXPECT_EQ(grey(bloom, W - 3, H - 3), 0);
	// The frame after, with the bloom off, is the plain one again.
	EXPECT_EQ(frame(), plain);
}

TEST_F(VulkanRenderDeviceTest, AFrameOfMorePassesThanTheDescriptorPoolHoldsWaitsAndGoesOn)
{
	const int W = Device->Width, H = Device->Height;
	Device->BeginFrame();
	Device->GetRenderState()->Clear(0xff4080c0);
	// The linear operator leaves the picture as it is, however often it runs.
	*gl_tonemap = 4;
	VkPPRenderState state(Device);
	for (int i = 0; i < 300; i++)
		PostChain.Tonemap.Render(&state, IntRect{0, 0, W, H});
	*gl_tonemap = 0;
	Device->PresentFrame();
	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	EXPECT_EQ(Rgb(rows[0], rows[1], rows[2]), 0x4080c0u);
	const size_t last = rows.size() - 3;
	EXPECT_EQ(Rgb(rows[last], rows[last + 1], rows[last + 2]), 0x4080c0u);
}

TEST_F(VulkanRenderDeviceTest, AModsPostProcessShaderRunsAtItsHookWithItsUniforms)
{
	const int W = Device->Width, H = Device->Height;
	// The mod's lump, found in the resource files after ours.
	const std::filesystem::path mod = Home / "mod";
	std::filesystem::create_directories(mod / "shaders" / "user");
	std::ofstream(mod / "shaders" / "user" / "tint.fp")
	    << "void main()\n{\n\tvec4 c = texture(InputTexture, TexCoord);\n"
	       "\tFragColor = vec4(c.rgb * Tint + vec3(Lift), 1.0);\n}\n";
	TDynArray<FString> files;
	files.Push(FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
	files.Push(FString(mod.string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));

	PPCustomShaderDef &definition = ppCustomShaderDefs[ppCustomShaderDefs.Push(PPCustomShaderDef())];
	definition.name = "tint";
	definition.target = "scene";
	definition.shaderPath = "shaders/user/tint.fp";
	definition.enabled = true;
	PostProcessUniformValue &tint = definition.uniforms.Get("Tint");
	tint.Type = 4;
	tint.Values[0] = 0.5;
	tint.Values[1] = 1.0;
	tint.Values[2] = 0.25;
	PostProcessUniformValue &lift = definition.uniforms.Get("Lift");
	lift.Type = 2;
	lift.Values[0] = 0.1;

	auto stripe = [](int i) { return Rgb(i * 17, 255 - i * 17, (i * 53) % 256); };
	auto frame = [&]
	{
		Device->BeginFrame();
		Device->GetRenderState()->Clear(0xff000000);
		Device->PostProcessScene(true, 0, 1.0f,
		                         [&]
		                         {
			                         VkFlatDrawState plain;
			                         for (int i = 0; i < 16; i++)
				                         DrawQuad(plain, Quad(float(i * W / 16), 0, float(W / 16 + 1),
				                                              float(H), 0xff000000u | stripe(i)));
		                         });
		Device->PresentFrame();
		int w = 0, h = 0;
		return Device->ReadOutputPixels(w, h);
	};
	auto check = [&](const std::vector<uint8_t> &rows, int passes, const char *what)
	{
		const double scale[3] = {0.5, 1.0, 0.25};
		for (int i = 0; i < 16; i++)
		{
			const uint32_t c = stripe(i);
			double v[3] = {R(c) / 255.0, G(c) / 255.0, B(c) / 255.0};
			for (int p = 0; p < passes; p++)
				for (int ch = 0; ch < 3; ch++)
					v[ch] = std::clamp(std::round((v[ch] * scale[ch] + 0.1) * 255.0) / 255.0, 0.0, 1.0);
			const size_t at = (size_t(H / 2) * size_t(W) + size_t((2 * i + 1) * W / 32)) * 3;
			for (int ch = 0; ch < 3; ch++)
				ASSERT_NEAR(rows[at + size_t(ch)], v[ch] * 255.0, 2)
				    << what << ", stripe " << i << ", channel " << ch;
		}
	};
	check(frame(), 1, "at the scene hook");
	definition.enabled = false;
	check(frame(), 0, "disabled");
	definition.enabled = true;
	*gl_custompost = false;
	check(frame(), 0, "with gl_custompost off");
	*gl_custompost = true;
	// At the screen hook it runs before each present, not for a screenshot's picture.
	definition.target = "screen";
	check(frame(), 1, "at the screen hook");
	int pitch = 0, colorType = 0;
	float gamma = 0;
	const TDynArray<uint8_t> shot = Device->GetScreenshotBuffer(pitch, colorType, gamma);
	ASSERT_EQ(shot.Size(), unsigned(W * H * 3));
	// The second stripe's red, 17: tinted once, as the screen shows it, not twice.
	const size_t at = (size_t(H / 2) * size_t(W) + size_t(3 * W / 32)) * 3;
	EXPECT_NEAR(shot[unsigned(at)], std::round((17 / 255.0 * 0.5 + 0.1) * 255.0), 2);

	ppCustomShaderDefs.Clear();
	PostChain.CustomShaders.Instances.clear();
	files.Pop();
	ASSERT_TRUE(fileSystem.Initialize(files));
}

TEST_F(VulkanRenderDeviceTest, TheMenuBlurSoftensTheEdgesOfThePictureBehindAMenu)
{
	const int W = Device->Width, H = Device->Height;
	auto frame = [&](float amount)
	{
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		rs->Clear(0xff000000);
		VkFlatDrawState plain;
		DrawQuad(plain, Quad(float(W / 2), 0, float(W - W / 2), float(H), 0xffffffff));
		Device->BlurScene(amount);
		Device->PresentFrame();
		int w = 0, h = 0;
		return Device->ReadOutputPixels(w, h);
	};
	auto grey = [&](const std::vector<uint8_t> &rows, int x)
	{ return int(rows[(size_t(H / 2) * size_t(W) + size_t(x)) * 3 + 1]); };
	// The caller's amount, since gl_menu_blur is below 0: the edge spreads over several pixels,
	// far from it the picture stays.
	const std::vector<uint8_t> blurred = frame(2.0f);
	EXPECT_GT(grey(blurred, W / 2 - 3), 10);
	EXPECT_LT(grey(blurred, W / 2 + 2), 245);
	EXPECT_LE(grey(blurred, 10), 2);
	EXPECT_GE(grey(blurred, W - 10), 253);
	// A blur of 0 (the caller's, or gl_menu_blur's over any caller) leaves the picture sharp.
	for (float amount : {0.0f, 2.0f})
	{
		*gl_menu_blur = amount == 0.0f ? -1.0f : 0.0f;
		const std::vector<uint8_t> sharp = frame(amount);
		EXPECT_EQ(grey(sharp, W / 2 - 1), 0) << amount;
		EXPECT_EQ(grey(sharp, W / 2), 255) << amount;
	}
	*gl_menu_blur = -1.0f;
}

namespace
{
	// One dynamic light as the hardware renderer records it: position (x, height, y), radius R
	// (negated for a spot), colour, shadow value (negated when the surface's angle attenuates it),
	// the negated spot axis, linearity, the spot cosines, soft-shadow radius and strength.
	// The picture's pixels as the scene's (x, y) at `depth` in front of the eye, as the 2D
	// viewpoint has them: the software light modes darken the sector light with that depth.
	ViewpointUniforms PictureViewpoint(int width, int height, float depth)
	{
		ViewpointUniforms vp = {};
		vp.ProjectionMatrix[0] = 2.0f / float(width);
		vp.ProjectionMatrix[5] = -2.0f / float(height);
		vp.ProjectionMatrix[10] = -1.0f;
		vp.ProjectionMatrix[12] = -1.0f;
		vp.ProjectionMatrix[13] = 1.0f;
		vp.ProjectionMatrix[14] = -depth;
		vp.ProjectionMatrix[15] = 1.0f;
		for (int i = 0; i < 4; i++)
		{
			vp.ViewMatrix[i * 5] = 1.0f;
			vp.NormalViewMatrix[i * 5] = 1.0f;
		}
		return vp;
	}

	struct FTestLight
	{
		float X, Y, Z, Radius;
		float Red, Green, Blue, Shadow;
		float AxisX = 0, AxisY = 0, AxisZ = 0, Linearity = 0;
		float CosInner = 0, CosOuter = 0, SoftShadow = 0, Strength = 0;
	};

	// The light's share at a point of the plane z = 0 whose normal is (0, 0, 1), by the normal
	// light model's linear attenuation as its lump's header gives it.
	double LightModel(const FTestLight &l, double px, double py)
	{
		const double R = std::abs(l.Radius);
		const double wx = l.X - px, wy = l.Y - py, wz = l.Z;
		const double d = std::sqrt(wx * wx + wy * wy + wz * wz);
		if (R <= 0 || d >= R) return 0;
		double a = 1 - d / R;
		if (l.Radius < 0)
		{
			const double cosAngle = (wx * l.AxisX + wy * l.AxisY + wz * l.AxisZ) / d;
			const double t = std::clamp((cosAngle - l.CosOuter) / (l.CosInner - l.CosOuter), 0.0, 1.0);
			a *= t * t * (3 - 2 * t);
		}
		if (l.Shadow < 0) a *= std::max(wz / d, 0.0);
		return a;
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, DynamicLightsLightASurfaceByTheLightModelsFormula)
{
	const int W = Device->Width, H = Device->Height;
	const double cosInner = std::cos(20 * M_PI / 180), cosOuter = std::cos(35 * M_PI / 180);
	// A plain light, a spot looking straight down whose light falls off with the surface's angle,
	// a subtractive light (its colour already inverted, as the list keeps it), an additive one.
	const std::vector<FTestLight> normal = {
	    {160, 120, 30, 100, 0.8f, 0.4f, 0.2f, 1025},
	    {460, 200, 60, -150, 0.2f, 0.6f, 0.9f, -1025, 0, 0, 1, 0, float(cosInner), float(cosOuter)},
	};
	const std::vector<FTestLight> subtractive = {{300, 300, 20, 80, 0.15f, 0.1f, 0.05f, 1025}};
	const std::vector<FTestLight> additive = {{560, 80, 20, 60, 0.3f, 0.3f, 0.0f, 1025}};
	FDynLightData data;
	auto add = [](std::vector<float> &list, const std::vector<FTestLight> &lights)
	{
		for (const FTestLight &l : lights)
		{
			const float *f = &l.X;
			list.insert(list.end(), f, f + 16);
		}
	};
	static_assert(sizeof(FTestLight) == 16 * sizeof(float));
	add(data.arrays[0], normal);
	add(data.arrays[1], subtractive);
	add(data.arrays[2], additive);

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth | CT_Stencil);
	// The 2D viewpoint's picture, but 1000 units in front of the eye: the software light modes
	// darken the sector light with depth.
	constexpr float Depth = 1000;
	ViewpointUniforms vp = PictureViewpoint(W, H, Depth);
	vp.ViewMatrix[14] = -Depth;
	rs->UploadViewpoint(vp);
	rs->EnableTexture(false);
	const int index = rs->UploadLights(data);
	ASSERT_GE(index, 0);
	rs->SetLightIndex(index);
	constexpr double Level = 0.75;
	rs->mSurfaceUniforms.LightLevel = float(Level);
	const float up[4] = {0, 0, 1, 0};
	memcpy(rs->mSurfaceUniforms.VertexNormal, up, sizeof(up));
	auto [v, first] = rs->AllocVertices(6);
	const float quad[6][2] = {{0, 0},        {float(W), 0},        {0, float(H)},
	                          {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
	for (int i = 0; i < 6; i++)
		v[i] = {quad[i][0], quad[i][1], 0, -1, 0, 0, 0, 0}; // no lightmap page
	rs->SetColor(1, 1, 1, 1);
	rs->Draw(DT_Triangles, int(first), 6);
	rs->SetLightIndex(-1);
	rs->mSurfaceUniforms.LightLevel = -1.0f;
	memset(rs->mSurfaceUniforms.VertexNormal, 0, sizeof(up));
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();

	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	ASSERT_EQ(h, H);
	// The sector light of the software light mode, the one a draw with a light level takes.
	const double sector = 1 - std::clamp(60 - Level * 255 / 4 - 1280 / Depth, 0.0, 31.0) / 32;
	int lit = 0, spotLit = 0, darkened = 0, brightened = 0;
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
		{
			const double px = x + 0.5, py = y + 0.5;
			double diffuse[3] = {0, 0, 0}, extra[3] = {0, 0, 0};
			for (const FTestLight &l : normal)
			{
				const double a = LightModel(l, px, py);
				diffuse[0] += l.Red * a, diffuse[1] += l.Green * a, diffuse[2] += l.Blue * a;
			}
			for (const FTestLight &l : subtractive)
			{
				const double a = LightModel(l, px, py);
				diffuse[0] -= l.Red * a, diffuse[1] -= l.Green * a, diffuse[2] -= l.Blue * a;
				if (a > 0.2) darkened++;
			}
			for (const FTestLight &l : additive)
			{
				const double a = LightModel(l, px, py);
				extra[0] += l.Red * a, extra[1] += l.Green * a, extra[2] += l.Blue * a;
				if (a > 0.2) brightened++;
			}
			if (LightModel(normal[0], px, py) > 0.2) lit++;
			if (LightModel(normal[1], px, py) > 0.2) spotLit++;
			const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
			for (int c = 0; c < 3; c++)
			{
				const double light = std::clamp(sector + diffuse[c], 0.0, 1.0) + extra[c];
				const int want = int(std::lround(std::clamp(light, 0.0, 1.0) * 255));
				ASSERT_NEAR(rows[i + size_t(c)], want, 2)
				    << "pixel (" << x << ", " << y << "), channel " << c;
			}
		}
	// Each light reached pixels of its own.
	EXPECT_GT(lit, 1000);
	EXPECT_GT(spotLit, 1000);
	EXPECT_GT(darkened, 100);
	EXPECT_GT(brightened, 100);
}

TEST_F(VulkanRenderDeviceTest, AMaterialOfAUserShaderDrawsThroughTheModsMaterialCode)
{
	// A mod's material lump, written for the default shader, that swaps the texel's red and blue
	// and takes a define of its own.
	MountUserShader("swap.fp",
	                "void SetupMaterial(inout Material material)\n{\n\tmaterial.Base = "
	                "getTexel(GetTexCoord()).bgra * SWAP_SCALE;\n}\n",
	                "#define SWAP_SCALE 1.0\n");
	const int W = Device->Width;
	FGameTexture picture(new FImageTexture(NewImageSource<FBurnBaseImage>()), "USERBASE");
	picture.ShaderIndex = 15;
	FMaterial *material = Device->GetMaterial(&picture, 0);
	ASSERT_NE(material, nullptr);
	ASSERT_EQ(material->GetShaderIndex(), 15);
	const std::vector<uint8_t> rows = DrawMaterialQuad(material, 4);
	UnmountUserShader();
	ASSERT_EQ(rows.size(), size_t(W) * size_t(Device->Height) * 3);
	for (int y = 0; y < 64; y++)
		for (int x = 0; x < 64; x++)
		{
			const size_t i = (size_t(20 + y) * size_t(W) + size_t(10 + x)) * 3;
			const uint32_t t = FBurnBaseImage::Texel(x, y);
			ASSERT_EQ(Rgb(rows[i], rows[i + 1], rows[i + 2]), Rgb(B(t), G(t), R(t)))
			    << "pixel (" << x << ", " << y << ")";
		}
}

// A level's precache starts the bindless array over, as the program's precache calls it through
// the device: what earlier levels registered goes, and the level's materials take the first
// entries again instead of filling the array towards a reset in the middle of a frame.
TEST_F(VulkanRenderDeviceTest, APrecacheStartsTheBindlessArrayOverForTheLevelsMaterials)
{
	FGameTexture picture(new FImageTexture(NewImageSource<FBurnBaseImage>()), "PRECACHE");
	auto *material = static_cast<VkMaterial *>(Device->GetMaterial(&picture, 0));
	ASSERT_NE(material, nullptr);
	VkDescriptorSetManager *sets = Device->GetDescriptorSetManager();
	VkImageResource *null = Device->GetTextureManager()->GetNullTexture();
	Device->BeginFrame();
	// The entries of an earlier level lie ahead of the material's.
	for (int i = 0; i < 10; i++)
		sets->AddBindlessTextureIndex(null->View.get(), Device->GetSamplerManager()->Get(0));
	EXPECT_GT(material->GetBindlessIndex(0, 0), 10);
	Device->PresentFrame();

	const int resets = sets->GetResetCount();
	static_cast<DFrameBuffer *>(Device)->BeginPrecache();
	EXPECT_EQ(sets->GetResetCount(), resets + 1);
	EXPECT_EQ(sets->GetNextBindlessIndex(), 1);
	Device->BeginFrame();
	EXPECT_EQ(material->GetBindlessIndex(0, 0), 1);
	Device->PresentFrame();
}

namespace
{
	// Two texels side by side: black, then white.
	class FTwoTexelImage : public FImageSource
	{
	public:
		FTwoTexelImage() : FImageSource(-1)
		{
			Width = 2;
			Height = 1;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels = {0xFF000000u, 0xFFFFFFFFu};
			return 0;
		}
	};
} // namespace

TEST_F(VulkanRenderDeviceTest, AUserShadersTextureIsSampledWithTheFilterItsMaterialNames)
{
	// A mod's material that shows its custom texture, two texels stretched over a 64 pixel quad:
	// sampled nearest, every pixel is one of the two; linearly, the middle of the quad blends them.
	// The default material type's custom units start at 5.
	MountUserShader("custom.fp",
	                "void SetupMaterial(inout Material material)\n{\n\tmaterial.Base = "
	                "texture(CUSTOMTEX, GetTexCoord());\n}\n",
	                "#define CUSTOMTEX texture5\n");
	const int W = Device->Width;
	const struct
	{
		int filter;
		bool blends;
	} cases[] = {{0, false}, {1, true}};
	for (const auto &c : cases)
	{
		SCOPED_TRACE(c.filter);
		FGameTexture picture(new FImageTexture(NewImageSource<FBurnBaseImage>()), "USERBASE");
		picture.ShaderIndex = 15;
		FTexture *custom = new FImageTexture(NewImageSource<FTwoTexelImage>());
		picture.Layers = new FMaterialLayers;
		custom->AddRef(); // the layer set holds a reference
		picture.Layers->CustomShaderTextures[0] = custom;
		picture.Layers->CustomShaderFilters[0] = c.filter;
		FMaterial *material = Device->GetMaterial(&picture, 0);
		ASSERT_NE(material, nullptr);
		ASSERT_EQ(material->NumLayers(), 5);
		// Clamp mode 5: the unfiltered rows, which a named filter overrides.
		const std::vector<uint8_t> rows = DrawMaterialQuad(material, 5);
		ASSERT_EQ(rows.size(), size_t(W) * size_t(Device->Height) * 3);
		int between = 0;
		for (int x = 0; x < 64; x++)
		{
			const int grey = rows[(size_t(52) * size_t(W) + size_t(10 + x)) * 3];
			between += grey > 8 && grey < 247;
		}
		const int middle = rows[(size_t(52) * size_t(W) + size_t(10 + 32)) * 3];
		if (c.blends)
		{
			EXPECT_GT(between, 16);
			EXPECT_NEAR(middle, 128, 24);
		}
		else
		{
			EXPECT_EQ(between, 0);
			EXPECT_EQ(middle, 255);
		}
	}
	UnmountUserShader();
}

TEST_F(VulkanRenderDeviceTest, ACameraTextureShowsTheViewDrawnIntoItAndIsMarkedRendered)
{
	constexpr int CW = 64, CH = 32;
	auto *canvas = new FCanvasTexture(CW, CH);
	FGameTexture camera(canvas, "CAMTEX");
	FMaterial *material = Device->GetMaterial(&camera, 0);
	ASSERT_NE(material, nullptr);
	EXPECT_TRUE(material->HardwareCanvas);
	EXPECT_TRUE(canvas->WantRender);
	// Whatever clamp mode a draw asks, the view is sampled through the camera row.
	for (int clamp : {0, 3, 4, 7})
		EXPECT_EQ(static_cast<VkMaterial *>(material)->GetEffectiveClampMode(clamp),
		          VkSamplerManager::CameraClampMode)
		    << clamp;

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	IntRect given;
	// The view: a blue band over its top eight rows, red on the left below it, green on the right.
	auto band = [&](float x0, float y0, float x1, float y1, float r, float g, float b)
	{
		auto [v, first] = rs->AllocVertices(6);
		const float quad[6][2] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y0}, {x1, y1}, {x0, y1}};
		for (int i = 0; i < 6; i++)
			v[i] = {quad[i][0], quad[i][1], 0, 0, 0, 0, 0, 0};
		rs->SetColor(r, g, b, 1);
		rs->Draw(DT_Triangles, int(first), 6);
	};
	Device->RenderTextureView(canvas,
	                          [&](IntRect &bounds)
	                          {
		                          given = bounds;
		                          rs->Clear(CT_Color | CT_Depth);
		                          rs->Set2DViewpoint(bounds.width, bounds.height);
		                          rs->EnableTexture(false);
		                          band(0, 8, CW / 2, CH, 1, 0, 0);
		                          band(CW / 2, 8, CW, CH, 0, 1, 0);
		                          band(0, 0, CW, 8, 0, 0, 1);
		                          rs->EnableTexture(true);
	                          });
	EXPECT_EQ(given.width, CW);
	EXPECT_EQ(given.height, CH);
	EXPECT_TRUE(canvas->Rendered);
	EXPECT_FALSE(canvas->WantRender);
	EXPECT_FALSE(canvas->FreshBinding);

	// The camera texture's material in the scene at 1:1, flipped as render textures are.
	const int W = Device->Width, H = Device->Height;
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth);
	rs->Set2DViewpoint(W, H);
	rs->SetMaterial(material, 4, 0);
	auto [v, first] = rs->AllocVertices(6);
	const float x0 = 100, y0 = 50, x1 = 100 + CW, y1 = 50 + CH;
	const float quad[6][4] = {{x0, y0, 0, 1}, {x1, y0, 1, 1}, {x0, y1, 0, 0},
	                          {x1, y0, 1, 1}, {x1, y1, 1, 0}, {x0, y1, 0, 0}};
	for (int i = 0; i < 6; i++)
		v[i] = {quad[i][0], quad[i][1], 0, 0, quad[i][2], quad[i][3], 0, 0};
	rs->SetColor(1, 1, 1, 1);
	rs->Draw(DT_Triangles, int(first), 6);
	rs->SetMaterial(nullptr, 0, 0);
	// Drawing with it asks for the next view, of the camera-texture list too.
	EXPECT_TRUE(material->NeedsUpdate);
	EXPECT_TRUE(canvas->WantRender);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();

	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	for (int y = 0; y < CH; y++)
		for (int x = 0; x < CW; x++)
		{
			const size_t i = (size_t(50 + y) * size_t(W) + size_t(100 + x)) * 3;
			const uint32_t want = y < 8 ? 0x0000ffu : x < CW / 2 ? 0xff0000u : 0x00ff00u;
			ASSERT_EQ(Rgb(rows[i], rows[i + 1], rows[i + 2]), want) << "pixel (" << x << ", " << y << ")";
		}
}

TEST_F(VulkanRenderDeviceTest, PrecachingUploadsAMaterialsPicturesButNotASoftwareCanvas)
{
	FGameTexture picture(new FImageTexture(NewImageSource<FBurnBaseImage>()), "PRECACHE");
	FGameTexture canvas(new FImageTexture(NewImageSource<FBurnBaseImage>()), "SWCANVAS");
	canvas.UseType = ETextureUse::SoftwareCanvas;
	for (bool software : {false, true})
	{
		FMaterial *material = Device->GetMaterial(software ? &canvas : &picture, 0);
		ASSERT_NE(material, nullptr);
		// Every distinct picture of the layers (the stand-by one for the missing maps) once.
		std::set<FTexture *> pictures;
		for (int i = 0; i < material->NumLayers(); i++)
			if (material->GetLayerInfo(i).layerTexture != nullptr)
				pictures.insert(material->GetLayerInfo(i).layerTexture);
		const int before = Device->GetTextureManager()->GetTextureCount();
		Device->PrecacheMaterial(material, 0);
		EXPECT_EQ(Device->GetTextureManager()->GetTextureCount() - before,
		          software ? 0 : int(pictures.size()))
		    << software;
	}
	// The picture is on the device: its texture has its size.
	VkHardwareTexture *hw = Device->GetTextureManager()->GetGameTexture(&picture, 0);
	EXPECT_EQ(hw->Width, 64);
	EXPECT_EQ(hw->Height, 64);
}

namespace
{
	// A one-float image read back, rows as the image stores them, left for shaders to read.
	std::vector<float> ReadFloatImage(VulkanRenderDevice *device, VkImageResource &image, int &width,
	                                  int &height)
	{
		width = int(image.Image->width);
		height = int(image.Image->height);
		const size_t size = size_t(width) * size_t(height) * 4;
		auto staging = BufferBuilder()
		                   .Size(size)
		                   .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		                   .DebugName("FloatImageReadBack")
		                   .Create(device->GetDevice());
		device->GetRenderState()->EndRenderPass();
		VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
		VkImageTransition().AddImage(&image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, false).Execute(cmd);
		VkBufferImageCopy region = {};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageExtent = {uint32_t(width), uint32_t(height), 1};
		cmd->copyImageToBuffer(image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1,
		                       &region);
		VkImageTransition()
		    .AddImage(&image, VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, false)
		    .Execute(device->GetCommands()->GetDrawCommands());
		device->GetCommands()->WaitForCommands(false);
		std::vector<float> out(size_t(width) * size_t(height));
		if (const void *data = staging->Map(0, size))
		{
			memcpy(out.data(), data, size);
			staging->Unmap();
		}
		return out;
	}
} // namespace

namespace
{
	// One level and layer of a probe map read back, four halves a texel; the map stays
	// shader-readable.
	std::vector<uint16_t> ReadProbeTexels(VulkanRenderDevice *device, VkImageResource &map, int level,
	                                      int layer)
	{
		const int face = std::max(int(map.Image->width) >> level, 1);
		const size_t size = size_t(face) * size_t(face) * 8;
		auto staging = BufferBuilder()
		                   .Size(size)
		                   .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		                   .DebugName("ProbeReadBack")
		                   .Create(device->GetDevice());
		VulkanCommandBuffer *cmd = device->GetCommands()->GetTransferCommands();
		const int levels = map.Image->mipLevels, layers = map.Image->layerCount;
		PipelineBarrier()
		    .AddImage(map.Image.get(), VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL,
		              VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_READ_BIT,
		              VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, layers)
		    .Execute(cmd, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
		VkBufferImageCopy region = {};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, uint32_t(level), uint32_t(layer), 1};
		region.imageExtent = {uint32_t(face), uint32_t(face), 1};
		cmd->copyImageToBuffer(map.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1,
		                       &region);
		PipelineBarrier()
		    .AddImage(map.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		              VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, VK_ACCESS_TRANSFER_READ_BIT,
		              VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT, 0, levels, 0, layers)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
		device->GetCommands()->WaitForCommands(false);
		std::vector<uint16_t> out(size / 2);
		if (const void *data = staging->Map(0, size))
		{
			memcpy(out.data(), data, size);
			staging->Unmap();
		}
		return out;
	}
} // namespace

// The light probes' maps start as black cubes (one irradiance level of 1 texel, five prefiltered
// levels from 16); texels of three halves (level after level, layer after layer) fill them only
// when they cover every texel, taking an alpha of 1.0; a count of layers short of whole cubes is
// rounded up to them.
TEST_F(VulkanRenderDeviceTest, TheProbeMapsAreBlackCubesUntilTexelsForAllOfThemCome)
{
	VkTextureManager *textures = Device->GetTextureManager();
	VkImageResource *irradiance = textures->GetIrradiancemap(), *prefilter = textures->GetPrefiltermap();
	ASSERT_TRUE(irradiance->Image && irradiance->View);
	ASSERT_TRUE(prefilter->Image && prefilter->View);
	EXPECT_EQ(int(irradiance->Image->width), 1);
	EXPECT_EQ(irradiance->Image->mipLevels, 1);
	EXPECT_EQ(irradiance->Image->layerCount, 6);
	EXPECT_EQ(int(prefilter->Image->width), 16);
	EXPECT_EQ(prefilter->Image->mipLevels, 5);
	EXPECT_EQ(prefilter->Image->layerCount, 6);
	const uint16_t black[4] = {0, 0, 0, 0x3C00};
	const std::vector<uint16_t> startPrefilter = ReadProbeTexels(Device, *prefilter, 0, 5),
	                            startIrradiance = ReadProbeTexels(Device, *irradiance, 0, 0);
	EXPECT_TRUE(std::equal(black, black + 4, startPrefilter.data() + 4 * 37));
	EXPECT_TRUE(std::equal(black, black + 4, startIrradiance.data()));

	// Each texel's red names its level, green its layer, blue its place in the level's layer.
	auto texelsOf = [](int size, int count, int levels)
	{
		TDynArray<uint16_t> halves;
		for (int level = 0; level < levels; level++)
		{
			const int face = std::max(size >> level, 1);
			for (int layer = 0; layer < count; layer++)
				for (int i = 0; i < face * face; i++)
				{
					halves.Push(uint16_t(0x3000 + level));
					halves.Push(uint16_t(0x3100 + layer));
					halves.Push(uint16_t(0x2000 + i));
				}
		}
		return halves;
	};
	TDynArray<uint16_t> data = texelsOf(16, 6, 5);
	ASSERT_EQ(data.Size(), 6138u) << "6 layers of 256 + 64 + 16 + 4 + 1 texels";
	textures->CreatePrefiltermap(16, 6, std::move(data));
	EXPECT_TRUE(data.IsEmpty()) << "uploaded";
	prefilter = textures->GetPrefiltermap();
	for (int level = 0; level < 5; level++)
	{
		SCOPED_TRACE("level " + std::to_string(level));
		const int face = 16 >> level;
		const std::vector<uint16_t> got = ReadProbeTexels(Device, *prefilter, level, 4);
		ASSERT_EQ(got.size(), size_t(face * face * 4));
		const int last = face * face - 1;
		const uint16_t want[4] = {uint16_t(0x3000 + level), 0x3104, uint16_t(0x2000 + last), 0x3C00};
		EXPECT_TRUE(std::equal(want, want + 4, got.data() + size_t(last) * 4));
		EXPECT_EQ(got[0], uint16_t(0x3000 + level));
	}

	// One half short: made anew, black, the texels kept.
	TDynArray<uint16_t> shortData = texelsOf(16, 6, 5);
	shortData.Pop();
	textures->CreatePrefiltermap(16, 6, std::move(shortData));
	EXPECT_EQ(shortData.Size(), 6137u);
	const std::vector<uint16_t> shortMap = ReadProbeTexels(Device, *textures->GetPrefiltermap(), 2, 1);
	EXPECT_TRUE(std::equal(black, black + 4, shortMap.data()));

	// Seven layers make two whole cubes; the texels of two cubes fill them.
	textures->CreateIrradiancemap(2, 7, TDynArray<uint16_t>());
	EXPECT_EQ(textures->GetIrradiancemap()->Image->layerCount, 12);
	textures->CreateIrradiancemap(2, 12, texelsOf(2, 12, 1));
	const std::vector<uint16_t> got = ReadProbeTexels(Device, *textures->GetIrradiancemap(), 0, 11);
	const uint16_t want[4] = {0x3000, 0x310B, 0x2003, 0x3C00};
	EXPECT_TRUE(std::equal(want, want + 4, got.data() + 12));
	Device->BeginFrame();
	Device->PresentFrame();
}

namespace
{
	// Seen through the scene's projection (m5 = 1): a wall 200 away and a floor 100 below the eye
	// that meets it, a corner along the row where the floor ends, at half the way down from the
	// middle.
	constexpr float CornerWall = 200, CornerFloor = 100;

	// The scene's projection (near 5, far 65536) of 90 degrees upward, the eye at the origin
	// looking down its negative z: a view-space point is its own world point (x, height, y).
	ViewpointUniforms SceneTestViewpoint(int width, int height)
	{
		constexpr float Near = 5, Far = 65536;
		ViewpointUniforms vp = {};
		vp.ProjectionMatrix[0] = float(height) / float(width);
		vp.ProjectionMatrix[5] = 1.0f;
		vp.ProjectionMatrix[10] = (Far + Near) / (Near - Far);
		vp.ProjectionMatrix[11] = -1.0f;
		vp.ProjectionMatrix[14] = 2 * Far * Near / (Near - Far);
		for (int i = 0; i < 4; i++)
		{
			vp.ViewMatrix[i * 5] = 1.0f;
			vp.NormalViewMatrix[i * 5] = 1.0f;
		}
		return vp;
	}

	// The white wall and floor of the corner, depth-tested.
	void DrawCorner(VkRenderState *rs, const ViewpointUniforms &vp)
	{
		constexpr float Wall = CornerWall, Floor = CornerFloor;
		rs->UploadViewpoint(vp);
		rs->EnableTexture(false);
		rs->EnableDepthTest(true);
		rs->SetDepthMask(true);
		rs->SetDepthFunc(DF_Less);
		rs->SetColor(1, 1, 1, 1);
		auto [v, first] = rs->AllocVertices(12);
		const float quads[12][3] = {// The wall, wider and higher than the view.
		                            {-2000, -Floor, -Wall},
		                            {2000, -Floor, -Wall},
		                            {-2000, 2000, -Wall},
		                            {2000, -Floor, -Wall},
		                            {2000, 2000, -Wall},
		                            {-2000, 2000, -Wall},
		                            // The floor from under the eye to the wall.
		                            {-2000, -Floor, -6},
		                            {2000, -Floor, -6},
		                            {-2000, -Floor, -Wall},
		                            {2000, -Floor, -6},
		                            {2000, -Floor, -Wall},
		                            {-2000, -Floor, -Wall}};
		for (int i = 0; i < 12; i++)
			v[i] = {quads[i][0], quads[i][1], quads[i][2], 0, 0, 0, 0, 0};
		rs->Draw(DT_Triangles, int(first), 12);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, TheLinearDepthIsEachPixelsDistanceAndOcclusionDarkensACorner)
{
	const int W = Device->Width, H = Device->Height;
	constexpr float Wall = CornerWall, Floor = CornerFloor;
	const ViewpointUniforms vp = SceneTestViewpoint(W, H);

	// The passes follow the images' sample count, not the one asked for: lavapipe has no two
	// samples, so asking for two makes single-sampled images, which the multisample variants
	// cannot read.
	static const struct
	{
		int Requested, Quality;
	} cases[] = {{1, 0}, {1, 1}, {4, 2}, {2, 1}};
	for (const auto &c : cases)
	{
		*gl_multisample = c.Requested;
		*gl_ssao = c.Quality;
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->EnableDrawBuffers(3);
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		DrawCorner(rs, vp);
		rs->EnableDrawBuffers(1);
		rs->EnableDepthTest(false);
		rs->SetDepthMask(false);
		Device->RenderLinearDepth();
		Device->AmbientOccludeScene(1.0f);
		const int samples = Device->GetBuffers()->GetSceneSamples();

		int lw = 0, lh = 0;
		// Rows as the image stores them: the view's bottom row first.
		const std::vector<float> depth =
		    ReadFloatImage(Device, Device->GetBuffers()->SceneLinearDepth, lw, lh);
		ASSERT_EQ(lw, W);
		ASSERT_EQ(lh, H);
		// A multisampled scene gives the first sample's depth: with four, the standard places put
		// it an eighth of a pixel from the row's top (a device with two puts it elsewhere).
		ASSERT_TRUE(samples == 1 || samples == 4) << samples << " samples for " << c.Requested;
		const double sampleY = samples == 4 ? 0.125 : 0.5;
		for (int y = 0; y < H; y++)
		{
			const double ndcY = (y + sampleY) / H * 2 - 1;
			// The floor's edge: leave the rows next to it.
			if (std::abs(ndcY + Floor / Wall) < 3.0 / H) continue;
			const double want = ndcY < -Floor / Wall ? Floor / -ndcY : Wall;
			for (int x = 0; x < W; x += 7)
				ASSERT_NEAR(depth[size_t(y) * size_t(W) + size_t(x)], want, want * 1e-3)
				    << samples << " samples, pixel (" << x << ", " << y << ")";
		}

		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();
		int w = 0, h = 0;
		const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
		ASSERT_EQ(w, W);
		// The mean brightness of a band of rows counted from the top.
		auto band = [&](int from, int to)
		{
			double sum = 0;
			for (int y = from; y < to; y++)
				for (int x = 0; x < W; x++)
					sum += rows[(size_t(y) * size_t(W) + size_t(x)) * 3 + 1];
			return sum / double((to - from) * W);
		};
		const int corner = H * 3 / 4;
		const double top = band(H / 20, H / 8), nearCorner = band(corner - 12, corner - 3);
		if (c.Quality == 0)
		{
			// Without occlusion the white scene stays white.
			EXPECT_EQ(top, 255.0);
			EXPECT_EQ(nearCorner, 255.0);
		}
		else
		{
			EXPECT_GT(top, 240.0) << samples << " samples";
			EXPECT_LT(nearCorner, top - 25.0) << samples << " samples";
		}
	}
	*gl_ssao = 0;
	*gl_multisample = 4;
}

// The occlusion's combine darkens only the pixels of the view being drawn: those whose stencil
// is the device's current stencil value. With the left half of the picture marked (as a portal
// marks its view) the corner darkens on the right only, for the main view (0), and on the left
// only for the marked view (1).
TEST_F(VulkanRenderDeviceTest, TheOcclusionDarkensOnlyThePixelsOfTheViewsStencil)
{
	const int W = Device->Width, H = Device->Height;
	const ViewpointUniforms vp = SceneTestViewpoint(W, H);
	*gl_multisample = 1;
	*gl_ssao = 1;
	for (const int base : {0, 1})
	{
		SCOPED_TRACE("stencil value " + std::to_string(base));
		Device->BeginFrame();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->EnableDrawBuffers(3);
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		rs->UploadViewpoint(vp);
		rs->EnableTexture(false);
		// The left half's stencil becomes 1, without colour or depth.
		rs->EnableDepthTest(false);
		rs->EnableStencil(true);
		rs->SetStencil(0, SOP_Increment, 3);
		auto [v, first] = rs->AllocVertices(6);
		const float half[6][2] = {{-1000, -1000}, {0, -1000}, {-1000, 1000},
		                          {0, -1000},     {0, 1000},  {-1000, 1000}};
		for (int i = 0; i < 6; i++)
			v[i] = {half[i][0], half[i][1], -10, 0, 0, 0, 0, 0};
		rs->Draw(DT_Triangles, int(first), 6);
		rs->SetStencil(0, SOP_Keep, 0);
		rs->EnableStencil(false);
		DrawCorner(rs, vp);
		rs->EnableDrawBuffers(1);
		rs->EnableDepthTest(false);
		rs->SetDepthMask(false);
		Device->RenderLinearDepth();
		Device->stencilBase = base;
		Device->AmbientOccludeScene(1.0f);
		Device->stencilBase = 0;
		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();
		int w = 0, h = 0;
		const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
		ASSERT_EQ(w, W);
		// The mean brightness of a band of rows counted from the top, over columns [x0, x1).
		auto band = [&](int x0, int x1)
		{
			const int corner = H * 3 / 4;
			double sum = 0;
			for (int y = corner - 12; y < corner - 3; y++)
				for (int x = x0; x < x1; x++)
					sum += rows[(size_t(y) * size_t(W) + size_t(x)) * 3 + 1];
			return sum / double(9 * (x1 - x0));
		};
		// Clear of the blur's reach across the middle.
		const double left = band(0, W / 2 - 40), right = band(W / 2 + 40, W);
		if (base == 0)
		{
			EXPECT_EQ(left, 255.0) << "the marked half is another view's";
			EXPECT_LT(right, 230.0);
		}
		else
		{
			EXPECT_LT(left, 230.0);
			EXPECT_EQ(right, 255.0) << "the unmarked half is another view's";
		}
	}
	*gl_ssao = 0;
	*gl_multisample = 4;
}

namespace
{
	// A device buffer's bytes, copied out through host memory once the copy has run.
	std::vector<uint8_t> DownloadBuffer(VulkanRenderDevice *device, VulkanBuffer *buffer)
	{
		std::unique_ptr<VulkanBuffer> host =
		    BufferBuilder()
		        .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		        .Size(buffer->size)
		        .DebugName("Test.Download")
		        .Create(device->GetDevice());
		device->GetCommands()->GetTransferCommands()->copyBuffer(buffer, host.get(), 0, 0, buffer->size);
		device->WaitForCommands(false);
		std::vector<uint8_t> bytes(buffer->size);
		const void *data = host->Map(0, buffer->size);
		if (data != nullptr) memcpy(bytes.data(), data, bytes.size());
		host->Unmap();
		return bytes;
	}

	template <class T> std::vector<uint8_t> BytesOf(const TDynArray<T> &array)
	{
		const auto *data = reinterpret_cast<const uint8_t *>(array.Data());
		return std::vector<uint8_t>(data, data + array.Size() * sizeof(T));
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, TheLevelMeshBuffersMirrorTheBoundMeshAndTakeOnlyItsChangedRanges)
{
	// Without ray queries the shaders walk the mesh's own nodes: the device is opened so.
	const bool rayQuery = *vk_rayquery;
	if (Device->IsRayQueryEnabled())
	{
		CloseDevice();
		*vk_rayquery = false;
		OpenDevice();
	}
	ASSERT_FALSE(Device->IsRayQueryEnabled());
	VkLevelMesh *gpu = Device->GetLevelMesh();
	ASSERT_TRUE(gpu->IsPlaceholderBound());

	LevelMesh mesh;
	mesh.Mesh.Vertices[3].x = 123.0f;
	mesh.Mesh.Surfaces[0].Sky = true;
	mesh.Mesh.Surfaces[0].Plane[0] = 0.25f; // world x, y, height: read as x, height, y
	mesh.Mesh.Surfaces[0].Plane[1] = 0.5f;
	mesh.Mesh.Surfaces[0].Plane[2] = 0.75f;
	mesh.Mesh.Surfaces[0].LightListStart = 4;
	mesh.Mesh.Surfaces[0].LightListCount = 3;
	ASSERT_FALSE(mesh.Mesh.Nodes.IsEmpty());
	Device->SetLevelMesh(&mesh);
	Device->BeginFrame();
	ASSERT_EQ(gpu->GetMesh(), &mesh);
	EXPECT_EQ(DownloadBuffer(Device, gpu->GetVertexBuffer()), BytesOf(mesh.Mesh.Vertices));
	EXPECT_EQ(DownloadBuffer(Device, gpu->GetIndexBuffer()), BytesOf(mesh.Mesh.Indexes));
	std::vector<uint8_t> surfaces = DownloadBuffer(Device, gpu->GetSurfaceBuffer());
	ASSERT_GE(surfaces.size(), VkLevelMesh::SurfaceEntrySize);
	float normal[4];
	int32_t lights[2];
	memcpy(normal, surfaces.data(), sizeof(normal));
	memcpy(lights, surfaces.data() + 32, sizeof(lights));
	EXPECT_EQ(normal[0], 0.25f);
	EXPECT_EQ(normal[1], 0.75f);
	EXPECT_EQ(normal[2], 0.5f);
	EXPECT_EQ(normal[3], 1.0f) << "a sky surface";
	EXPECT_EQ(lights[0], 4);
	EXPECT_EQ(lights[1], 7);
	std::vector<uint8_t> nodes = DownloadBuffer(Device, gpu->GetNodeBuffer());
	int32_t root;
	memcpy(&root, nodes.data(), 4);
	EXPECT_EQ(root, mesh.Mesh.RootNode);
	const std::vector<uint8_t> meshNodes = BytesOf(mesh.Mesh.Nodes);
	EXPECT_TRUE(std::equal(meshNodes.begin(), meshNodes.end(), nodes.begin() + 16));
	Device->PresentFrame();

	// A frame with nothing marked copies nothing; one vertex marked copies its 32 bytes.
	Device->BeginFrame();
	EXPECT_EQ(gpu->GetLastUploadBytes(), 0u);
	Device->PresentFrame();
	mesh.Mesh.Vertices[5].y = -7.5f;
	mesh.DirtyRanges.Vertex.Add(5, 1);
	Device->BeginFrame();
	EXPECT_EQ(gpu->GetLastUploadBytes(), sizeof(MeshVertex));
	EXPECT_EQ(DownloadBuffer(Device, gpu->GetVertexBuffer()), BytesOf(mesh.Mesh.Vertices));
	Device->PresentFrame();

	// More nodes than the buffer holds: it grows and keeps the nodes it had.
	const unsigned oldNodes = mesh.Mesh.Nodes.Size();
	const size_t oldSize = gpu->GetNodeBuffer()->size;
	mesh.Mesh.Nodes.Resize(oldNodes + 100);
	for (unsigned i = oldNodes; i < mesh.Mesh.Nodes.Size(); i++)
		mesh.Mesh.Nodes[i] = MeshNode{FVector3(float(i), 0, 0), 0, FVector3(1, 1, 1), 0, -1, -1, int(i), 0};
	mesh.DirtyRanges.Node.Add(int(oldNodes), 100);
	Device->BeginFrame();
	EXPECT_GT(gpu->GetNodeBuffer()->size, oldSize);
	nodes = DownloadBuffer(Device, gpu->GetNodeBuffer());
	const std::vector<uint8_t> allNodes = BytesOf(mesh.Mesh.Nodes);
	ASSERT_GE(nodes.size(), allNodes.size() + 16);
	EXPECT_TRUE(std::equal(allNodes.begin(), allNodes.end(), nodes.begin() + 16));
	Device->PresentFrame();

	// Handing null lets go at once; the next frame binds the placeholder's buffers again.
	Device->SetLevelMesh(nullptr);
	EXPECT_TRUE(gpu->IsPlaceholderBound());
	Device->BeginFrame();
	LevelMesh placeholder;
	EXPECT_EQ(DownloadBuffer(Device, gpu->GetVertexBuffer()), BytesOf(placeholder.Mesh.Vertices));
	Device->PresentFrame();
	*vk_rayquery = rayQuery;
}

TEST_F(VulkanRenderDeviceTest, TheLevelMeshRebuildsOnlyTheRayBlocksItsChangedIndicesFallIn)
{
	const bool rayQuery = *vk_rayquery;
	if (!Device->IsRayQueryEnabled())
	{
		CloseDevice();
		*vk_rayquery = true;
		OpenDevice();
	}
	if (!Device->IsRayQueryEnabled())
	{
		*vk_rayquery = rayQuery;
		GTEST_SKIP() << "the device has no ray queries";
	}
	VkLevelMesh *gpu = Device->GetLevelMesh();
	// The placeholder's 12 indices: four blocks of one triangle.
	LevelMesh mesh;
	Device->SetLevelMesh(&mesh);
	Device->BeginFrame();
	EXPECT_EQ(gpu->GetIndexesPerBlock(), 3);
	EXPECT_EQ(gpu->GetBlockCount(), 4);
	ASSERT_NE(gpu->GetAccelStruct(), nullptr);
	Device->PresentFrame();

	const struct
	{
		int start, count, blocks;
		const char *what;
	} cases[] = {{0, 0, 0, "nothing marked"}, {3, 3, 1, "one block"}, {2, 2, 2, "across a boundary"}};
	for (const auto &c : cases)
	{
		mesh.DirtyRanges.Index.Add(c.start, c.count);
		Device->BeginFrame();
		EXPECT_EQ(gpu->GetBlocksBuiltLastFrame(), c.blocks) << c.what;
		Device->PresentFrame();
	}
	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	*vk_rayquery = rayQuery;
}

namespace
{
	struct FTestLineTree : hwrenderer::LevelAABBTree
	{
		bool Moved = false;
		bool Update() override
		{
			const bool moved = Moved;
			Moved = false;
			return moved;
		}
	};

	// A 512-unit room, a pillar of 40 at (`pillarX`, 200) and a slanted wall.
	std::vector<hwrenderer::AABBTreeLine> ShadowRoom(float pillarX)
	{
		std::vector<hwrenderer::AABBTreeLine> lines = {
		    {0, 0, 512, 0}, {512, 0, 0, 512}, {512, 512, -512, 0}, {0, 512, 0, -512}, {40, 380, 90, 70}};
		const float x = pillarX, y = 200;
		lines.push_back({x, y, 40, 0});
		lines.push_back({x + 40, y, 0, 40});
		lines.push_back({x + 40, y + 40, -40, 0});
		lines.push_back({x, y + 40, 0, -40});
		return lines;
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, TheShadowMapHoldsHowFarEachLightsRaysGoBeforeALine)
{
	const int oldQuality = *gl_shadowmap_quality;
	*gl_shadowmap_quality = 256;
	// The frame start makes the map of the new width.
	Device->BeginFrame();
	VkImageResource *image = Device->GetTextureManager()->GetShadowmap();
	ASSERT_TRUE(image->Image);
	EXPECT_EQ(int(image->Image->width), 256);
	EXPECT_EQ(int(image->Image->height), 1024);

	struct Light
	{
		int Slot;
		float X, Y, Radius;
	};
	const Light lights[] = {{0, 100, 100, 300}, {1, 256, 256, 600}, {5, 320, 100, 150}, {1023, 450, 450, 90}};
	FTestLineTree tree;
	tree.BuildFromLines(ShadowRoom(300));
	ShadowMap *map = Device->shadowMap;
	ASSERT_NE(map, nullptr);
	map->SetTree(&tree);
	map->SetCollectLights(
	    [&]
	    {
		    for (unsigned i = 0; i < map->Lights.Size(); i++)
			    map->Lights[i] = 0.0f;
		    for (const Light &light : lights)
		    {
			    float *entry = &map->Lights[unsigned(light.Slot) * 4];
			    entry[0] = light.X;
			    entry[1] = light.Y;
			    entry[2] = 48.0f;
			    entry[3] = light.Radius;
		    }
	    });

	// Each texel against the CPU's trace of its ray; a ray that grazes a line's end may land on
	// either side of it in single precision, so a few texels a row may differ.
	auto check = [&](const char *what)
	{
		int w = 0, h = 0;
		const std::vector<float> texels = ReadFloatImage(Device, *image, w, h);
		ASSERT_EQ(w, 256);
		ASSERT_EQ(h, 1024);
		for (const Light &light : lights)
		{
			int off = 0, shortened = 0;
			for (int c = 0; c < w; c++)
			{
				const double angle = 6.28318530718 * (c + 0.5) / w;
				const double ex = light.X + light.Radius * std::cos(angle),
				             ey = light.Y + light.Radius * std::sin(angle);
				const double expected = tree.TraceSegment(light.X, light.Y, ex, ey) * light.Radius;
				const float got = texels[size_t(light.Slot) * size_t(w) + size_t(c)];
				if (std::fabs(got - expected) > 0.05) off++;
				shortened += expected < light.Radius - 1;
			}
			EXPECT_LE(off, 2) << what << ", slot " << light.Slot;
			// Every light but the small one in the corner has lines within its reach.
			if (light.Slot != 1023)
			{
				EXPECT_GT(shortened, w / 8) << what << ", slot " << light.Slot;
			}
		}
		// A slot without a light holds nothing.
		for (int c = 0; c < w; c++)
			ASSERT_EQ(texels[size_t(2 * w + c)], 0.0f) << c;
	};
	map->UploadFrame();
	check("first upload");

	// The pillar moves: the moved tree goes up over the old one, not as a new tree.
	tree.BuildFromLines(ShadowRoom(180));
	tree.Moved = true;
	map->UploadFrame();
	EXPECT_FALSE(tree.Moved) << "the device asked the tree what moved";
	check("after the move");
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	map->SetCollectLights(nullptr);
	map->SetTree(nullptr);
	*gl_shadowmap_quality = oldQuality;
}

TEST_F(VulkanRenderDeviceTest, APassReadsTheShadowMapAsAnInput)
{
	// A pass of ours that copies its first input: bound to the shadow map, the copy holds the
	// distances the shadow-map pass wrote, not the null texture's zeros.
	const std::filesystem::path mod = Home / "mod";
	std::filesystem::create_directories(mod / "shaders" / "test");
	std::ofstream(mod / "shaders" / "test" / "copyfloat.fp")
	    << "layout(set = 0, binding = 0) uniform sampler2D InputTexture;\n"
	       "layout(location = 0) in vec2 TexCoord;\nlayout(location = 0) out vec4 FragColor;\n"
	       "void main()\n{\n\tFragColor = vec4(texture(InputTexture, TexCoord).r, 0.0, 0.0, 1.0);\n}\n";
	TDynArray<FString> files;
	files.Push(FString((std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
	files.Push(FString(mod.string().c_str()));
	ASSERT_TRUE(fileSystem.Initialize(files));

	const int oldQuality = *gl_shadowmap_quality;
	*gl_shadowmap_quality = 128;
	Device->BeginFrame();
	FTestLineTree tree;
	tree.BuildFromLines(ShadowRoom(300));
	ShadowMap *map = Device->shadowMap;
	ASSERT_NE(map, nullptr);
	map->SetTree(&tree);
	// Every slot holds the same light, so every row of the map is the same.
	map->SetCollectLights(
	    [&]
	    {
		    for (unsigned i = 0; i + 3 < map->Lights.Size(); i += 4)
		    {
			    map->Lights[i] = 256.0f;
			    map->Lights[i + 1] = 256.0f;
			    map->Lights[i + 2] = 48.0f;
			    map->Lights[i + 3] = 600.0f;
		    }
	    });
	map->UploadFrame();

	// One texel a column, sampled at the centre of the map's texel in row 512.
	const int W = 128, H = 1;
	PPShader copy("shaders/test/copyfloat.fp", "", {});
	PPTexture target(W, H, PPPixelFormat::R32Float);
	{
		VkPPRenderState state(Device);
		state.Reset();
		state.Shader = &copy;
		state.Viewport = {0, 0, W, H};
		state.SetInput(0, PPImageKind::Shadowmap, nullptr, PPSampleFilter::Nearest, PPSampleWrap::Clamp);
		state.SetOutput(PPImageKind::OwnTexture, &target);
		state.SetBlend(PPBlendOpaque);
		state.Draw();
	}
	int w = 0, h = 0;
	VkImageResource &copied = Device->GetPostprocess()->GetPPResources()->GetTexture(&target)->Image;
	const std::vector<float> texels = ReadFloatImage(Device, copied, w, h);
	ASSERT_EQ(w, W);
	// The CPU's trace of each column's ray from the light: the walls of the room end every ray
	// within its 600 units.
	int off = 0;
	for (int c = 0; c < W; c++)
	{
		const double angle = 6.28318530718 * (c + 0.5) / W;
		const double expected =
		    tree.TraceSegment(256, 256, 256 + 600 * std::cos(angle), 256 + 600 * std::sin(angle)) * 600;
		EXPECT_LT(expected, 599.0) << c;
		if (std::fabs(texels[size_t(c)] - expected) > 0.05) off++;
	}
	EXPECT_LE(off, 2);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	map->SetCollectLights(nullptr);
	map->SetTree(nullptr);
	*gl_shadowmap_quality = oldQuality;
}

TEST_F(VulkanRenderDeviceTest, TheShadowMapWalksATreeDeeperThanThirtyTwoLevelsToItsBottomLine)
{
	const int oldQuality = *gl_shadowmap_quality;
	*gl_shadowmap_quality = 128;
	Device->BeginFrame();
	VkImageResource *image = Device->GetTextureManager()->GetShadowmap();
	ASSERT_TRUE(image->Image);
	// Each interior node holds a far-away line and the rest of the chain; the one line in the
	// light's reach, x = 50 across y = 0, is the leaf at the bottom.
	FTestLineTree tree;
	auto leaf = [&](const hwrenderer::AABBTreeLine &line)
	{
		const int32_t index = int32_t(tree.Lines.Push(line));
		const hwrenderer::AABBTreeNode node = {std::min(line.X, line.X + line.DX),
		                                       std::min(line.Y, line.Y + line.DY),
		                                       std::max(line.X, line.X + line.DX),
		                                       std::max(line.Y, line.Y + line.DY),
		                                       -1,
		                                       -1,
		                                       index,
		                                       0};
		return int32_t(tree.Nodes.Push(node));
	};
	int32_t chain = leaf({50.0f, -20.0f, 0.0f, 40.0f});
	for (int k = 1; k < ShadowMapTreeMaxDepth; k++)
	{
		const int32_t side = leaf({-500.0f, 1000.0f + 10.0f * float(k), 40.0f, 0.0f});
		const hwrenderer::AABBTreeNode &a = tree.Nodes[unsigned(side)], &b = tree.Nodes[unsigned(chain)];
		const hwrenderer::AABBTreeNode node = {std::min(a.MinX, b.MinX),
		                                       std::min(a.MinY, b.MinY),
		                                       std::max(a.MaxX, b.MaxX),
		                                       std::max(a.MaxY, b.MaxY),
		                                       side,
		                                       chain,
		                                       -1,
		                                       0};
		chain = int32_t(tree.Nodes.Push(node));
	}
	ASSERT_EQ(tree.Depth(), ShadowMapTreeMaxDepth);
	ShadowMap *map = Device->shadowMap;
	map->SetTree(&tree);
	ASSERT_EQ(map->GetTree(), &tree);
	map->SetCollectLights(
	    [&]
	    {
		    for (unsigned i = 0; i < map->Lights.Size(); i++)
			    map->Lights[i] = 0.0f;
		    const float entry[4] = {0.0f, 0.0f, 48.0f, 100.0f};
		    memcpy(&map->Lights[0], entry, sizeof(entry));
	    });
	map->UploadFrame();
	int w = 0, h = 0;
	const std::vector<float> texels = ReadFloatImage(Device, *image, w, h);
	ASSERT_EQ(w, 128);
	int off = 0, shortened = 0;
	for (int c = 0; c < w; c++)
	{
		const double angle = 6.28318530718 * (c + 0.5) / w;
		const double expected = tree.TraceSegment(0, 0, 100 * std::cos(angle), 100 * std::sin(angle)) * 100;
		const float got = texels[size_t(c)];
		if (std::fabs(got - expected) > 0.05) off++;
		shortened += got < 99.0f;
	}
	EXPECT_LE(off, 2);
	// The line spans about 44 degrees of the light's circle: 15 or 16 of 128 columns.
	EXPECT_GE(shortened, 14);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	map->SetCollectLights(nullptr);
	map->SetTree(nullptr);
	*gl_shadowmap_quality = oldQuality;
}

namespace
{
	// The floor under `light` (its slot 0 in the shadow map) drawn with the shadow map of the lines
	// of `tree` (none without) and the viewpoint's shadow filter `filter`: each pixel (x, y) the
	// floor point (x, y) of the level's plan, seen from above, in a dim sector of the software light
	// mode at depth 1000, so that the light shows. Also the light's row of the shadow map.
	const FTestLight ShadowedFloorLight = {200, 40, 180, 260, 0.8f, 0.8f, 0.8f, 1.0f};
	constexpr double ShadowedFloorLevel = 0.5;
	constexpr float ShadowedFloorDepth = 1000;

	struct FShadowedFloor
	{
		std::vector<uint8_t> Rows; // RGB, the picture's first row first
		std::vector<float> ShadowRow;
		int Width = 0, Height = 0;
	};

	FShadowedFloor DrawShadowedFloor(VulkanRenderDevice *Device, FTestLineTree *tree, int filter,
	                                 const FTestLight &light = ShadowedFloorLight)
	{
		const int W = Device->Width, H = Device->Height;
		ShadowMap *map = Device->shadowMap;
		if (tree != nullptr)
		{
			map->SetTree(tree);
			map->SetCollectLights(
			    [&]
			    {
				    for (unsigned i = 0; i < map->Lights.Size(); i++)
					    map->Lights[i] = 0.0f;
				    const float entry[4] = {light.X, light.Z, light.Y, 2 * light.Radius};
				    memcpy(&map->Lights[0], entry, sizeof(entry));
			    });
		}

		Device->BeginFrame();
		map->UploadFrame();
		FDynLightData data;
		const float *f = &light.X;
		data.arrays[0].insert(data.arrays[0].end(), f, f + 16);
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		constexpr float Depth = ShadowedFloorDepth;
		ViewpointUniforms vp = PictureViewpoint(W, H, Depth);
		// The scene's (x, height, y) to the view's (x, y, depth).
		memset(vp.ViewMatrix, 0, sizeof(vp.ViewMatrix));
		vp.ViewMatrix[0] = 1.0f;
		vp.ViewMatrix[6] = 1.0f;
		vp.ViewMatrix[9] = 1.0f;
		vp.ViewMatrix[14] = -Depth;
		vp.ViewMatrix[15] = 1.0f;
		vp.ShadowmapFilter = filter;
		rs->UploadViewpoint(vp);
		rs->EnableTexture(false);
		const int index = rs->UploadLights(data);
		EXPECT_GE(index, 0);
		rs->SetLightIndex(index);
		rs->mSurfaceUniforms.LightLevel = float(ShadowedFloorLevel);
		const float up[4] = {0, 1, 0, 0};
		memcpy(rs->mSurfaceUniforms.VertexNormal, up, sizeof(up));
		auto [v, first] = rs->AllocVertices(6);
		const float quad[6][2] = {{0, 0},        {float(W), 0},        {0, float(H)},
		                          {float(W), 0}, {float(W), float(H)}, {0, float(H)}};
		for (int i = 0; i < 6; i++)
			v[i] = {quad[i][0], 0, quad[i][1], -1, 0, 0, 0, 0}; // no lightmap page
		rs->SetColor(1, 1, 1, 1);
		rs->Draw(DT_Triangles, int(first), 6);
		rs->SetLightIndex(-1);
		rs->mSurfaceUniforms.LightLevel = -1.0f;
		memset(rs->mSurfaceUniforms.VertexNormal, 0, sizeof(up));
		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();
		map->SetCollectLights(nullptr);
		map->SetTree(nullptr);

		FShadowedFloor floor;
		floor.Rows = Device->ReadOutputPixels(floor.Width, floor.Height);
		if (tree == nullptr) return floor;
		int mw = 0, mh = 0;
		const std::vector<float> texels =
		    ReadFloatImage(Device, *Device->GetTextureManager()->GetShadowmap(), mw, mh);
		floor.ShadowRow.assign(texels.begin(), texels.begin() + mw);
		return floor;
	}

	// The sector light of the software light mode at the floor's depth, as the other light test
	// has it.
	double ShadowedFloorSector()
	{
		return 1 - std::clamp(60 - ShadowedFloorLevel * 255 / 4 - 1280 / ShadowedFloorDepth, 0.0, 31.0) / 32;
	}

	// Each pixel of the floor's first `width` × `height` within the light's reach against the
	// sector light plus 0.8 × (1 - d / R) × the share of the light `share`(px, py, a) says reaches
	// the pixel's centre (px, py), within 2 of 255; a negative share leaves the pixel out. The first
	// five that differ are reported; the result is how many differ.
	template <typename F>
	int CompareLitFloor(const FShadowedFloor &floor, const FTestLight &light, int width, int height, F share)
	{
		const double sector = ShadowedFloorSector();
		int off = 0;
		for (int y = 0; y < height; y++)
			for (int x = 0; x < width; x++)
			{
				const double px = x + 0.5, py = y + 0.5;
				const double dx = light.X - px, dy = light.Z - py, dh = light.Y;
				const double d = std::sqrt(dx * dx + dy * dy + dh * dh);
				if (d >= light.Radius) continue;
				const double a = 1 - d / light.Radius;
				const double reached = share(px, py, a);
				if (reached < 0) continue;
				const int want = int(std::lround(std::clamp(sector + 0.8 * a * reached, 0.0, 1.0) * 255));
				const int got = floor.Rows[(size_t(y) * size_t(floor.Width) + size_t(x)) * 3];
				if (std::abs(got - want) > 2 && off++ < 5)
					ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << got << " for " << want;
			}
		return off;
	}

	// A hard shadow: the whole light where `reaches`(px, py) says it gets to the point, none
	// elsewhere, the points within `margin` of the shadow's edge left out; the shadow and the lit
	// part both of some size.
	template <typename R>
	void ExpectHardShadowOnFloor(const FShadowedFloor &floor, const FTestLight &light, int width, int height,
	                             double margin, R reaches)
	{
		int shadowed = 0, lit = 0;
		const int off =
		    CompareLitFloor(floor, light, width, height,
		                    [&](double px, double py, double a)
		                    {
			                    const bool here = reaches(px, py);
			                    if (here != reaches(px + margin, py) || here != reaches(px - margin, py) ||
			                        here != reaches(px, py + margin) || here != reaches(px, py - margin))
				                    return -1.0;
			                    (here ? lit : shadowed) += a > 0.1;
			                    return here ? 1.0 : 0.0;
		                    });
		EXPECT_EQ(off, 0);
		EXPECT_GT(shadowed, 1000) << "the pillar's shadow";
		EXPECT_GT(lit, 10000);
	}
} // namespace

TEST_F(VulkanRenderDeviceTest, AFloorLitByALightIsDarkWhereThePillarHidesItFromTheLight)
{
	const int W = Device->Width, H = Device->Height;
	const FTestLight &light = ShadowedFloorLight;
	FTestLineTree tree;
	tree.BuildFromLines(ShadowRoom(300));
	const FShadowedFloor floor = DrawShadowedFloor(Device, &tree, 0);
	ASSERT_EQ(floor.Width, W);
	ASSERT_EQ(floor.Height, H);
	// Points near a shadow's edge may fall either way by the map's texels.
	ExpectHardShadowOnFloor(floor, light, W, H, 3,
	                        [&](double qx, double qy)
	                        { return tree.TraceSegment(light.X, light.Z, qx, qy) >= 1.0; });
}

// With a shadow filter F the point tests the map's texels up to F to either side of its own
// (texel k with an allowance of 2 units and 2 (1 + |k|) arcs), weighted F + 1 - |k|: the light
// fades across the pillar's shadow edge instead of stopping, the wider the larger F.
TEST_F(VulkanRenderDeviceTest, TheShadowFilterFadesTheLightAcrossAShadowsEdgeByItsWidth)
{
	const int W = Device->Width, H = Device->Height;
	const FTestLight &light = ShadowedFloorLight;
	FTestLineTree tree;
	tree.BuildFromLines(ShadowRoom(300));
	int previousPartial = 0;
	for (const int filter : {1, 4, 8})
	{
		SCOPED_TRACE("filter " + std::to_string(filter));
		const FShadowedFloor floor = DrawShadowedFloor(Device, &tree, filter);
		ASSERT_EQ(floor.Width, W);
		ASSERT_EQ(floor.Height, H);
		const int mw = int(floor.ShadowRow.size());
		ASSERT_GT(mw, 0);
		int partial = 0, counted = 0;
		const int off = CompareLitFloor(floor, light, W, H,
		                                [&](double px, double py, double a)
		                                {
			                                const double dx = light.X - px, dy = light.Z - py;
			                                const double plan = std::sqrt(dx * dx + dy * dy);
			                                if (plan < 1.0) return -1.0;
			                                double angle = std::atan2(py - light.Z, px - light.X);
			                                if (angle < 0) angle += 2 * M_PI;
			                                const double where = angle / (2 * M_PI) * mw;
			                                // A point on the boundary of two texels may take either in single
			                                // precision.
			                                if (std::fabs(where - std::round(where)) < 0.02) return -1.0;
			                                const int column = std::clamp(int(where), 0, mw - 1);
			                                const double arc = plan * 2 * M_PI / mw;
			                                double share = 0, total = 0;
			                                for (int k = -filter; k <= filter; k++)
			                                {
				                                const float reach =
				                                    floor.ShadowRow[size_t((column + k + mw) % mw)];
				                                const double limit = reach + 2 + 2 * (1 + std::abs(k)) * arc;
				                                if (std::fabs(plan - limit) < 0.05) return -1.0;
				                                const double weight = filter + 1 - std::abs(k);
				                                total += weight;
				                                if (plan <= limit) share += weight;
			                                }
			                                share /= total;
			                                counted++;
			                                partial += share > 0 && share < 1 && a > 0.1;
			                                return share;
		                                });
		EXPECT_EQ(off, 0);
		EXPECT_GT(counted, 20000);
		EXPECT_GT(partial, previousPartial) << "a wider filter widens the fading edge";
		previousPartial = partial;
	}
}

namespace
{
	// Every tile of a mesh, as the hardware scene hands them to the baker.
	std::vector<AtlasTile *> TilesOf(LevelMesh &mesh)
	{
		std::vector<AtlasTile *> tiles;
		for (AtlasTile &tile : mesh.Tiles)
			tiles.push_back(&tile);
		return tiles;
	}

	// A lightmapped room built as a mesh: a 384-unit floor under a sky ceiling, one light 96 above
	// the floor near a corner, and a tall pillar between the light and the far corner. Only the
	// floor and the pillar's faces have tiles.
	class FLightmapRoom : public LevelMesh
	{
	public:
		static constexpr float Size = 384.0f, PillarLo = 112.0f, PillarHi = 144.0f, PillarTop = 200.0f;
		static constexpr float Ceiling = 256.0f;
		const FVector3 LightPos = FVector3(48.0f, 48.0f, 96.0f);
		static constexpr float LightRadius = 300.0f;
		const FVector3 LightColor = FVector3(1.0f, 0.5f, 0.25f);
		int FloorTile = -1;

		// With `bigFloors` the room is only that many floors of 1000 units at a texel a unit, side
		// by side: tiles of which four fill the bake image.
		explicit FLightmapRoom(int bigFloors = 0)
		{
			Reset(MeshLimits{200, 20, 20, 300});
			MeshLight &light = Mesh.Lights[0];
			light = MeshLight{};
			light.Position = light.RelativePosition = LightPos;
			light.Radius = LightRadius;
			light.Intensity = 1.0f;
			light.SpotInnerCos = light.SpotOuterCos = -1.0f;
			light.Color = LightColor;
			Mesh.LightIndexes[0] = 0;
			if (bigFloors > 0)
			{
				TexelSize = 1;
				for (int i = 0; i < bigFloors; i++)
				{
					const float x = float(i) * 1100.0f;
					Quad({x, 0, 0}, {x + 1000, 0, 0}, {x + 1000, 1000, 0}, {x, 1000, 0}, {0, 0, 1}, true);
				}
				UpdateCollision();
				PackLightmapAtlas();
				return;
			}
			const float a = PillarLo, b = PillarHi;
			FloorTile = Quad({0, 0, 0}, {Size, 0, 0}, {Size, Size, 0}, {0, Size, 0}, {0, 0, 1}, true);
			Quad({a, a, 0}, {b, a, 0}, {b, a, PillarTop}, {a, a, PillarTop}, {0, -1, 0}, true);
			Quad({b, a, 0}, {b, b, 0}, {b, b, PillarTop}, {b, a, PillarTop}, {1, 0, 0}, true);
			Quad({b, b, 0}, {a, b, 0}, {a, b, PillarTop}, {b, b, PillarTop}, {0, 1, 0}, true);
			Quad({a, b, 0}, {a, a, 0}, {a, a, PillarTop}, {a, b, PillarTop}, {-1, 0, 0}, true);
			Quad({a, a, PillarTop}, {b, a, PillarTop}, {b, b, PillarTop}, {a, b, PillarTop}, {0, 0, 1}, true);
			const float c = Ceiling;
			const int sky =
			    Quad({-512, -512, c}, {896, -512, c}, {896, 896, c}, {-512, 896, c}, {0, 0, -1}, false);
			Mesh.Surfaces[unsigned(SurfaceCount - 1)].Sky = true;
			(void)sky;
			UpdateCollision();
			PackLightmapAtlas();
		}

		void GetSurfacesOfTile(int tile, TDynArray<int> &surfaces) override
		{
			for (int i = 0; i < SurfaceCount; i++)
			{
				if (Mesh.Surfaces[unsigned(i)].Tile == tile) surfaces.Push(i);
			}
		}

		// The baker's formula on the CPU, with the mesh's own ray structure for what is hidden.
		FVector3 Expected(const FVector3 &pos, const FVector3 &normal) const
		{
			return Expected(pos, normal, 0);
		}

		// The same with the variant's flags (1 soft shadows, 2 ambient occlusion, 8 bounced light)
		// as the baker's lighting lump describes them, the disk's points and each axis' basis taken
		// in the mesh's order (x, height, y).
		FVector3 Expected(const FVector3 &pos, const FVector3 &normal, int variant) const
		{
			FVector3 color = DirectLight(pos, normal, variant);
			if ((variant & (2 | 8)) == 0) return color;
			const FVector3 origin = pos + normal * 0.1f;
			FVector3 u, v;
			Basis(ToMesh(normal), u, v);
			auto direction = [&](int i)
			{
				const auto [x, y] = DiskPoint(i);
				FVector3 d = u * x + v * y + ToMesh(normal) * std::sqrt(std::max(1.0f - x * x - y * y, 0.0f));
				return ToMesh(d / d.Length());
			};
			if ((variant & 8) != 0)
			{
				FVector3 bounced(0, 0, 0);
				for (int i = 0; i < 16; i++)
				{
					const FVector3 dir = direction(i);
					const TraceHit hit = Collision->Trace(origin, origin + dir * 65536.0f);
					if (hit.Triangle < 0) continue;
					const MeshSurface &surface =
					    Mesh.Surfaces[unsigned(Mesh.SurfaceIndexes[unsigned(hit.Triangle)])];
					if (surface.Sky) continue;
					FVector3 n(surface.Plane[0], surface.Plane[1], surface.Plane[2]);
					n = n / n.Length();
					if (n.Dot(dir) > 0) n = -n;
					if (surface.LightListCount > 0)
						bounced += DirectLight(origin + dir * (65536.0f * hit.Fraction), n, variant);
				}
				color += bounced * (0.5f / 16.0f);
			}
			if ((variant & 2) != 0)
			{
				int open = 0;
				for (int i = 0; i < 16; i++)
					open += Collision->Trace(origin, origin + direction(i) * 128.0f).Triangle < 0;
				color = color * (float(open) / 16.0f);
			}
			return color;
		}

		// Read by the soft-shadow variant.
		float SoftShadowRadius = 0;

		static FVector3 ToMesh(const FVector3 &p) { return FVector3(p.X, p.Z, p.Y); }
		static std::pair<float, float> DiskPoint(int i)
		{
			const float r = std::sqrt((float(i) + 0.5f) / 16.0f), t = float(i) * 2.39996323f;
			return {r * std::cos(t), r * std::sin(t)};
		}
		static void Basis(const FVector3 &a, FVector3 &u, FVector3 &v)
		{
			const FVector3 e = std::fabs(a.X) < 0.9f ? FVector3(1, 0, 0) : FVector3(0, 1, 0);
			u = a.Cross(e);
			u = u / u.Length();
			v = a.Cross(u);
		}

		FVector3 DirectLight(const FVector3 &pos, const FVector3 &normal, int variant) const
		{
			const FVector3 origin = pos + normal * 0.1f;
			FVector3 color(0, 0, 0);
			const FVector3 toLight = LightPos - origin;
			const float dist = toLight.Length();
			if (dist < LightRadius)
			{
				const FVector3 l = toLight / dist;
				const float ndl = normal.Dot(l);
				float visible = Collision->Trace(origin, LightPos).Triangle < 0 ? 1.0f : 0.0f;
				if ((variant & 1) != 0 && SoftShadowRadius > 0)
				{
					FVector3 u, v;
					Basis(ToMesh(l), u, v);
					int open = 0;
					for (int i = 0; i < 16; i++)
					{
						const auto [x, y] = DiskPoint(i);
						const FVector3 target = LightPos + ToMesh(u * x + v * y) * SoftShadowRadius;
						open += Collision->Trace(origin, target).Triangle < 0;
					}
					visible = float(open) / 16.0f;
				}
				if (ndl > 0 && visible > 0)
					color += LightColor * ((1.0f - dist / LightRadius) * ndl * visible);
			}
			if (SunColor.X != 0 || SunColor.Y != 0 || SunColor.Z != 0)
			{
				FVector3 s = SunDirection;
				s = s / s.Length();
				const float nds = normal.Dot(s);
				if (nds > 0)
				{
					const TraceHit hit = Collision->Trace(origin, origin + s * 65536.0f);
					if (hit.Triangle >= 0 &&
					    Mesh.Surfaces[unsigned(Mesh.SurfaceIndexes[unsigned(hit.Triangle)])].Sky)
						color += SunColor * nds;
				}
			}
			return color;
		}

		int SurfaceCount = 0;
		uint16_t TexelSize = 8;

	private:
		// A planar quad as two triangles; with a tile of its own lit by the room's light.
		int Quad(FVector3 p0, FVector3 p1, FVector3 p2, FVector3 p3, FVector3 normal, bool lit)
		{
			const int s = SurfaceCount++;
			const int firstVertex = s * 4, firstIndex = s * 6;
			const FVector3 corners[4] = {p0, p1, p2, p3};
			MeshSurface &surface = Mesh.Surfaces[unsigned(s)];
			surface = MeshSurface{};
			surface.FirstVertex = firstVertex;
			surface.VertexCount = 4;
			surface.FirstIndex = firstIndex;
			surface.IndexCount = 6;
			surface.Bounds.BoxMin = surface.Bounds.BoxMax = p0;
			for (const FVector3 &p : corners)
			{
				for (int i = 0; i < 3; i++)
				{
					surface.Bounds.BoxMin[i] = std::min(surface.Bounds.BoxMin[i], p[i]);
					surface.Bounds.BoxMax[i] = std::max(surface.Bounds.BoxMax[i], p[i]);
				}
			}
			surface.Plane[0] = normal.X;
			surface.Plane[1] = normal.Y;
			surface.Plane[2] = normal.Z;
			surface.Plane[3] = normal.Dot(p0);
			for (int i = 0; i < 4; i++)
				Mesh.Vertices[unsigned(firstVertex + i)] =
				    MeshVertex{corners[i].X, corners[i].Z, corners[i].Y, -1.0f, 0, 0, 0, 0};
			const int order[6] = {0, 1, 2, 0, 2, 3};
			for (int i = 0; i < 6; i++)
				Mesh.Indexes[unsigned(firstIndex + i)] = uint32_t(firstVertex + order[i]);
			Mesh.SurfaceIndexes[unsigned(firstIndex / 3)] = s;
			Mesh.SurfaceIndexes[unsigned(firstIndex / 3 + 1)] = s;
			Mesh.IndexCount = firstIndex + 6;
			if (!lit) return -1;
			surface.LightListStart = 0;
			surface.LightListCount = 1;
			AtlasTile tile;
			tile.Bounds.BoxMin = surface.Bounds.BoxMin;
			tile.Bounds.BoxMax = surface.Bounds.BoxMax;
			memcpy(tile.Plane, surface.Plane, sizeof(tile.Plane));
			tile.TexelWorldSize = TexelSize;
			tile.Binding = AtlasTileBinding{4, s, -1};
			surface.Tile = int(Tiles.Size());
			Tiles.Push(tile);
			return surface.Tile;
		}
	};

	float HalfToFloat(uint16_t h)
	{
		const int exponent = (h >> 10) & 31, mantissa = h & 1023;
		const float sign = (h & 0x8000) != 0 ? -1.0f : 1.0f;
		if (exponent == 0) return sign * std::ldexp(float(mantissa), -24);
		if (exponent == 31) return sign * INFINITY;
		return sign * std::ldexp(float(mantissa + 1024), exponent - 25);
	}

	// The floor tile's texels wholly on the floor, against the CPU's value at each texel's centre:
	// the share within 4 % (of the brighter value, and never closer than 0.004 for the darkest).
	struct FBakeComparison
	{
		int Texels = 0, Agreeing = 0;
		FVector3 At(const std::vector<uint16_t> &page, int pageSize, const AtlasTile &tile, int i,
		            int j) const
		{
			const size_t at = (size_t(tile.Y + j) * size_t(pageSize) + size_t(tile.X + i)) * 4;
			return FVector3(HalfToFloat(page[at]), HalfToFloat(page[at + 1]), HalfToFloat(page[at + 2]));
		}
	};

	// The point of a floor tile's texel centre on the floor's plane (the tile's origin lies a
	// texel below it).
	FVector3 TexelCentre(const AtlasTile &tile, int i, int j)
	{
		const float s = float(tile.TexelWorldSize);
		const FVector3 origin = tile.Transform.Origin;
		return FVector3(origin.X + (float(i) + 0.5f) * s, origin.Y + (float(j) + 0.5f) * s, tile.Plane[3]);
	}

	// The floor tile's inner 48 × 48 texels of a page read back against the CPU's formula with
	// `variant`: at least 97 % within 4 % (of the brighter value, never closer than 0.1).
	void CompareBakedFloor(const FLightmapRoom &room, const std::vector<uint16_t> &page, int variant,
	                       const char *what)
	{
		const AtlasTile &floor = room.Tiles[unsigned(room.FloorTile)];
		const int pageSize = room.AtlasPageSize;
		int texels = 0, agreeing = 0;
		std::string worst;
		float worstError = 0;
		FBakeComparison reader;
		for (int j = 1; j <= 48; j++)
		{
			for (int i = 1; i <= 48; i++)
			{
				const FVector3 got = reader.At(page, pageSize, floor, i, j);
				const FVector3 want = room.Expected(TexelCentre(floor, i, j), FVector3(0, 0, 1), variant);
				float error = 0;
				for (int c = 0; c < 3; c++)
					error = std::max(error, std::fabs(got[c] - want[c]) /
					                            std::max({std::fabs(got[c]), std::fabs(want[c]), 0.1f}));
				texels++;
				if (error <= 0.04f)
					agreeing++;
				else if (error > worstError)
				{
					worstError = error;
					worst = "texel (" + std::to_string(i) + ", " + std::to_string(j) +
					        "): " + std::to_string(got.X) + " against " + std::to_string(want.X);
				}
			}
		}
		EXPECT_GE(agreeing * 100, texels * 97)
		    << what << ": " << agreeing << " of " << texels << " agree; the worst " << worst;
	}
} // namespace

EXTERN_CVAR(Bool, lm_blur);
EXTERN_CVAR(Bool, lm_sunlight);

TEST_F(VulkanRenderDeviceTest, TheBakedFloorIsLitWhereTheLightReachesItAndMatchesTheCpusFormula)
{
	const bool rayQuery = *vk_rayquery;
	if (Device->IsRayQueryEnabled())
	{
		CloseDevice();
		*vk_rayquery = false;
		OpenDevice();
	}
	const bool blur = *lm_blur, sunlight = *lm_sunlight;
	*lm_blur = false;
	*lm_sunlight = true;
	FLightmapRoom room;
	ASSERT_EQ(room.AtlasPageCount, 1);
	const AtlasTile &floor = room.Tiles[unsigned(room.FloorTile)];
	ASSERT_EQ(floor.Width, 51) << "384 units at 8 a texel, a texel of border below and two above";
	const int pageSize = room.AtlasPageSize;
	std::vector<uint16_t> page(size_t(pageSize) * size_t(pageSize) * 4);

	auto bake = [&](double &seconds)
	{
		const auto start = std::chrono::steady_clock::now();
		Device->BeginFrame();
		Device->UpdateLightmaps(TilesOf(room));
		Device->WaitForCommands(false);
		seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
		Device->PresentFrame();
		for (const AtlasTile &tile : room.Tiles)
			EXPECT_FALSE(tile.NeedsUpdate);
		std::fill(page.begin(), page.end(), uint16_t(0xffff));
		Device->DownloadLightmap(0, page.data());
	};
	auto compare = [&](const char *what) { CompareBakedFloor(room, page, 0, what); };

	// A texel of the floor by its world position.
	auto texelAt = [&](float x, float y)
	{
		FBakeComparison reader;
		const int i = int((x - floor.Transform.Origin.X) / 8.0f),
		          j = int((y - floor.Transform.Origin.Y) / 8.0f);
		return reader.At(page, pageSize, floor, i, j);
	};

	Device->SetLevelMesh(&room);
	double first = 0;
	bake(first);
	VkLightmapper *baker = Device->GetLightmapper();
	ASSERT_EQ(baker->GetMesh(), &room);
	EXPECT_EQ(baker->GetLastTileCount(), int(room.Tiles.Size()));
	compare("no sun");
	const FVector3 lit = texelAt(52.0f, 204.0f), shadowed = texelAt(172.0f, 172.0f),
	               far = texelAt(380.0f, 20.0f);
	EXPECT_GT(lit.X, 0.15f);
	EXPECT_LT(shadowed.X, 0.01f) << "the pillar stands between the light and the far corner";
	EXPECT_LT((FVector3(172, 172, 0) - room.LightPos).Length(), FLightmapRoom::LightRadius)
	    << "the corner is within the light's radius: only the pillar darkens it";
	EXPECT_LT(far.X, 0.002f) << "beyond the light's radius";
	EXPECT_NEAR(lit.Y / lit.X, 0.5f, 0.02f) << "the light's colour";

	// The sun through the sky ceiling: the whole floor brightens but for the pillar's shadow.
	room.SunColor = FVector3(0.5f, 0.5f, 0.5f);
	room.SunDirection = FVector3(1.0f, 0.5f, 2.0f); // towards the sun
	room.SunDirection = room.SunDirection / room.SunDirection.Length();
	for (AtlasTile &tile : room.Tiles)
		tile.NeedsUpdate = true;
	double withSun = 0;
	bake(withSun);
	compare("sun");
	EXPECT_GT(texelAt(380.0f, 20.0f).X, 0.3f) << "the sun reaches the corner the light does not";

	// The same sky with the sunlight setting off: the level's sun is left out of the bake.
	*lm_sunlight = false;
	for (AtlasTile &tile : room.Tiles)
		tile.NeedsUpdate = true;
	double withoutSunlight = 0;
	bake(withoutSunlight);
	*lm_sunlight = sunlight;
	EXPECT_LT(texelAt(380.0f, 20.0f).X, 0.002f) << "lm_sunlight off: only the light, which does not reach";
	EXPECT_NEAR(texelAt(52.0f, 204.0f).X, lit.X, 0.01f) << "the light alone, as without a sun";

	// Again, with the shaders made: the time of the bake itself.
	for (AtlasTile &tile : room.Tiles)
		tile.NeedsUpdate = true;
	double again = 0;
	bake(again);
	uint64_t texels = 0;
	for (const AtlasTile &tile : room.Tiles)
		texels += uint64_t(tile.Width) * uint64_t(tile.Height);
	RecordProperty("bake_seconds", std::to_string(again));
	printf("lightmap bake of the room: %zu tiles, %llu texels; first %.3f s (with its shaders), with the sun "
	       "%.3f s, again %.3f s = %.0f texels/s\n",
	       size_t(room.Tiles.Size()), (unsigned long long)texels, first, withSun, again,
	       double(texels) / std::max(again, 1e-9));

	Device->SetLevelMesh(nullptr);
	EXPECT_EQ(baker->GetMesh(), nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	*lm_blur = blur;
	*vk_rayquery = rayQuery;
}

EXTERN_CVAR(Bool, lm_softshadows);
EXTERN_CVAR(Bool, lm_ao);
EXTERN_CVAR(Bool, lm_bounce);

// The baker's variants against the CPU's formula, by the device's ray queries: soft shadows see
// the light as a disk of its soft-shadow radius, so the pillar's shadow fades at its edge;
// bounced light carries the lit pillar's light onto the floor before it; ambient occlusion
// darkens the floor at the pillar's foot. Without ray queries only the bounce is baked.
TEST_F(VulkanRenderDeviceTest, TheBakersVariantsSoftenShadowsBounceLightAndDarkenCorners)
{
	const bool rayQuery = *vk_rayquery, blur = *lm_blur, soft = *lm_softshadows, ao = *lm_ao,
	           bounce = *lm_bounce;
	CloseDevice();
	*vk_rayquery = true;
	OpenDevice();
	ASSERT_NE(Device, nullptr);
	const bool queries = Device->IsRayQueryEnabled();
	if (!queries) printf("the device has no ray queries: soft shadows and occlusion are not baked\n");
	*lm_blur = false;
	FLightmapRoom room;
	room.SoftShadowRadius = 24.0f;
	room.Mesh.Lights[0].SoftShadowRadius = room.SoftShadowRadius;
	const AtlasTile &floor = room.Tiles[unsigned(room.FloorTile)];
	const int pageSize = room.AtlasPageSize;
	std::vector<uint16_t> page(size_t(pageSize) * size_t(pageSize) * 4);
	Device->SetLevelMesh(&room);
	auto bake = [&](bool withSoft, bool withAo, bool withBounce)
	{
		*lm_softshadows = withSoft;
		*lm_ao = withAo;
		*lm_bounce = withBounce;
		for (AtlasTile &tile : room.Tiles)
			tile.NeedsUpdate = true;
		Device->BeginFrame();
		Device->UpdateLightmaps(TilesOf(room));
		Device->WaitForCommands(false);
		Device->PresentFrame();
		std::fill(page.begin(), page.end(), uint16_t(0xffff));
		Device->DownloadLightmap(0, page.data());
	};
	FBakeComparison reader;
	auto texelAt = [&](float x, float y)
	{
		const int i = int((x - floor.Transform.Origin.X) / 8.0f),
		          j = int((y - floor.Transform.Origin.Y) / 8.0f);
		return reader.At(page, pageSize, floor, i, j).X;
	};

	bake(false, false, false);
	CompareBakedFloor(room, page, 0, "plain");
	// Beyond the pillar from the light, where its shadow's edge falls, and before its lit faces.
	std::vector<float> plainEdge;
	for (float y = 150; y < 260; y += 8)
		plainEdge.push_back(texelAt(200, y));
	const float plainBefore = texelAt(100, 100);

	struct Row
	{
		bool Soft, Ao, Bounce;
		const char *What;
	};
	const Row rows[] = {{true, false, false, "soft shadows"},
	                    {false, true, false, "ambient occlusion"},
	                    {false, false, true, "bounced light"},
	                    {true, true, true, "all three"}};
	for (const Row &row : rows)
	{
		SCOPED_TRACE(row.What);
		const int variant =
		    (row.Soft && queries ? 1 : 0) | (row.Ao && queries ? 2 : 0) | (row.Bounce ? 8 : 0);
		if (variant == 0) continue;
		bake(row.Soft, row.Ao, row.Bounce);
		CompareBakedFloor(room, page, variant, row.What);
		if (variant == 1)
		{
			int between = 0;
			for (size_t k = 0; k < plainEdge.size(); k++)
			{
				const float v = texelAt(200, 150 + 8 * float(k));
				between += v > 0.01f && v < plainEdge[k] - 0.01f;
			}
			EXPECT_GT(between, 0) << "texels the hard shadow left lit are partly shadowed";
		}
		if (variant == 2)
		{
			EXPECT_LT(texelAt(108, 108), 0.8f * plainBefore) << "the pillar's foot is darker";
		}
		if (variant == 8)
		{
			EXPECT_GT(texelAt(100, 100), plainBefore + 0.005f) << "the pillar's light bounces";
		}
	}

	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	*lm_softshadows = soft;
	*lm_ao = ao;
	*lm_bounce = bounce;
	*lm_blur = blur;
	CloseDevice();
	*vk_rayquery = rayQuery;
	OpenDevice();
}

EXTERN_CVAR(Int, gl_light_shadows);

// With traced shadows (gl_light_shadows 2) a dynamic light's way to each point goes through the
// level mesh, by the device's ray queries or else by the mesh's collision nodes: the floor under
// the room's light is dark where the pillar stands between them, as the CPU's trace of the same
// ways through the mesh's own ray structure says, and lit by the light model's formula elsewhere.
TEST_F(VulkanRenderDeviceTest, TracedShadowsDarkenTheFloorWhereTheLevelMeshHidesTheLight)
{
	const bool rayQuery = *vk_rayquery;
	const int shadows = *gl_light_shadows;
	FLightmapRoom room;
	// The room's light in the scene's order (x, height, y), with a shadow slot.
	const FTestLight light = {room.LightPos.X,
	                          room.LightPos.Z,
	                          room.LightPos.Y,
	                          FLightmapRoom::LightRadius,
	                          0.8f,
	                          0.8f,
	                          0.8f,
	                          1.0f};
	for (const bool queries : {true, false})
	{
		SCOPED_TRACE(queries ? "ray queries" : "collision nodes");
		CloseDevice();
		*vk_rayquery = queries;
		OpenDevice();
		ASSERT_NE(Device, nullptr);
		if (queries && !Device->IsRayQueryEnabled())
		{
			printf("the device has no ray queries: the collision nodes alone are traced\n");
			continue;
		}
		*gl_light_shadows = 2;
		Device->SetLevelMesh(&room);
		const FShadowedFloor floor = DrawShadowedFloor(Device, nullptr, 0, light);
		*gl_light_shadows = shadows;
		Device->SetLevelMesh(nullptr);
		Device->BeginFrame();
		Device->PresentFrame();
		const int W = Device->Width, H = Device->Height;
		ASSERT_EQ(floor.Width, W);
		ASSERT_EQ(floor.Height, H);

		auto reaches = [&](double px, double py)
		{
			const FVector3 point(float(px), float(py), 0.5f);
			return room.Collision->Trace(point, room.LightPos).Triangle < 0;
		};
		// Points at the shadow's edge may fall either way in single precision.
		const int size = int(FLightmapRoom::Size);
		ExpectHardShadowOnFloor(floor, light, size, size, 2, reaches);
	}
	CloseDevice();
	*vk_rayquery = rayQuery;
	OpenDevice();
}

// The viewer traces each pixel's ray through the mesh's collision nodes; the CPU traces the same
// rays through the mesh's own ray structure and shades what they meet as the viewer's shader says
// (grey 0.2 + 0.8 |n.d| for a surface, the sky colour for sky, black for nothing).
TEST_F(VulkanRenderDeviceTest, TheTracedViewShowsWhatEachPixelsRayMeetsInTheMesh)
{
	const bool rayQuery = *vk_rayquery;
	if (Device->IsRayQueryEnabled())
	{
		CloseDevice();
		*vk_rayquery = false;
		OpenDevice();
	}
	FLightmapRoom room;
	for (AtlasTile &tile : room.Tiles)
		tile.NeedsUpdate = false; // no bake: this is the view alone
	const int W = Device->Width, H = Device->Height;
	const float aspect = float(W) / float(H), fov = 75.0f;

	// The eye in a corner of the floor, looking past the pillar and a little down; world order.
	const double yaw = 225 * M_PI / 180, pitch = 10 * M_PI / 180;
	const double cy = std::cos(yaw), sy = std::sin(yaw), cp = std::cos(pitch), sp = std::sin(pitch);
	const FVector3 eye(330.0f, 330.0f, 60.0f);
	const FVector3 right(float(sy), float(-cy), 0.0f), up(float(cy * sp), float(sy * sp), float(cp)),
	    forward(float(cy * cp), float(sy * cp), float(-sp));
	// View space to mesh order (x, height, y): columns right, up, back, then the eye.
	auto mesh = [](const FVector3 &v) { return FVector3(v.X, v.Z, v.Y); };
	float inverseView[16] = {};
	const FVector3 columns[4] = {mesh(right), mesh(up), mesh(-forward), mesh(eye)};
	for (int c = 0; c < 4; c++)
	{
		for (int r = 0; r < 3; r++)
			inverseView[c * 4 + r] = columns[c][r];
		inverseView[c * 4 + 3] = c == 3 ? 1.0f : 0.0f;
	}
	const float eyeMesh[3] = {eye.X, eye.Z, eye.Y};

	Device->SetLevelMesh(&room);
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth | CT_Stencil);
	rs->RaytraceLevelMeshView(eyeMesh, inverseView, fov, aspect);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	EXPECT_EQ(Device->GetLevelMesh()->GetViewerPipelineCount(), 1u);

	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	ASSERT_EQ(h, H);
	const float f = 1.0f / std::tan(fov * 0.008726646f);
	int agreeing = 0, sky = 0, missed = 0, floorPixels = 0, pillar = 0;
	std::string worst;
	for (int y = 0; y < H; y++)
	{
		for (int x = 0; x < W; x++)
		{
			// The picture's top row is the view's top.
			const float nx = 2.0f * (float(x) + 0.5f) / float(W) - 1.0f,
			            ny = 1.0f - 2.0f * (float(y) + 0.5f) / float(H);
			FVector3 d = right * (nx * aspect / f) + up * (ny / f) + forward;
			d = d / d.Length();
			const TraceHit hit = room.Collision->Trace(eye, eye + d * 65536.0f);
			FVector3 want(0, 0, 0);
			if (hit.Triangle < 0)
				missed++;
			else
			{
				const MeshSurface &surface =
				    room.Mesh.Surfaces[unsigned(room.Mesh.SurfaceIndexes[unsigned(hit.Triangle)])];
				if (surface.Sky)
				{
					sky++;
					want = FVector3(0.35f, 0.55f, 0.85f);
				}
				else
				{
					const FVector3 n(surface.Plane[0], surface.Plane[1], surface.Plane[2]);
					(n.Z > 0.5f && surface.Plane[3] == 0.0f ? floorPixels : pillar)++;
					want = FVector3(1, 1, 1) * (0.2f + 0.8f * std::fabs(n.Dot(d)));
				}
			}
			const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
			int error = 0;
			for (int c = 0; c < 3; c++)
				error =
				    std::max(error, std::abs(int(rows[i + size_t(c)]) - int(std::lround(want[c] * 255.0f))));
			if (error <= 3)
				agreeing++;
			else if (worst.empty())
				worst = "(" + std::to_string(x) + ", " + std::to_string(y) + "): " + std::to_string(rows[i]) +
				        " against " + std::to_string(std::lround(want.X * 255.0f));
		}
	}
	// Each kind of hit covers part of the view, so a wrong surface or a wrong ray shows.
	EXPECT_GT(sky, W * H / 20);
	EXPECT_GT(missed, W * H / 50);
	EXPECT_GT(floorPixels, W * H / 10);
	EXPECT_GT(pillar, W * H / 100);
	// Rays that graze an edge may fall on either side of it.
	EXPECT_GE(agreeing * 100, W * H * 99) << agreeing << " of " << W * H << " agree; first wrong " << worst;

	// A pass with fog and normal buffers is another render-pass key: a pipeline of its own beside
	// the first. A scene draw after the trace binds the scene's pipeline and sets again (the
	// fixture fails on any message of the validation layer).
	Device->BeginFrame();
	Device->SetSceneRenderTarget();
	rs->EnableDrawBuffers(3);
	rs->Clear(CT_Color | CT_Depth | CT_Stencil);
	rs->RaytraceLevelMeshView(eyeMesh, inverseView, fov, aspect);
	rs->EnableDrawBuffers(1);
	rs->RaytraceLevelMeshView(eyeMesh, inverseView, fov, aspect);
	rs->EnableTexture(false);
	rs->SetColor(1, 0, 0, 1);
	auto [v, firstVertex] = rs->AllocVertices(3);
	v[0] = {-1, -1, 0, -1, 0, 0, 0, 0};
	v[1] = {1, -1, 0, -1, 0, 0, 0, 0};
	v[2] = {-1, 1, 0, -1, 0, 0, 0, 0};
	rs->Draw(DT_Triangles, int(firstVertex), 3);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	EXPECT_EQ(Device->GetLevelMesh()->GetViewerPipelineCount(), 2u);

	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	*vk_rayquery = rayQuery;
}

TEST_F(VulkanRenderDeviceTest, TilesBeyondOneBakeImageWaitForTheNextFramesBake)
{
	const bool rayQuery = *vk_rayquery;
	if (Device->IsRayQueryEnabled())
	{
		CloseDevice();
		*vk_rayquery = false;
		OpenDevice();
	}
	// Five tiles of 1003 texels square: four fill the 2048-texel bake image, the fifth waits.
	FLightmapRoom floors(5);
	ASSERT_EQ(floors.Tiles.Size(), 5u);
	ASSERT_EQ(floors.Tiles[0].Width, 1003);
	EXPECT_EQ(floors.AtlasPageCount, 5);
	Device->SetLevelMesh(&floors);
	// A frame start alone bakes nothing: the scene asks for the tiles.
	Device->BeginFrame();
	Device->PresentFrame();
	VkLightmapper *baker = Device->GetLightmapper();
	EXPECT_EQ(baker->GetBakeCount(), 0);
	const auto start = std::chrono::steady_clock::now();
	Device->BeginFrame();
	Device->UpdateLightmaps(TilesOf(floors));
	Device->WaitForCommands(false);
	const double first = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
	Device->PresentFrame();
	EXPECT_EQ(baker->GetLastTileCount(), 4);
	EXPECT_EQ(baker->GetLastPixelCount(), 4u * 1003u * 1003u);
	int waiting = 0;
	for (const AtlasTile &tile : floors.Tiles)
		waiting += tile.NeedsUpdate;
	EXPECT_EQ(waiting, 1);
	const int bakes = baker->GetBakeCount();
	Device->BeginFrame();
	Device->UpdateLightmaps(TilesOf(floors));
	Device->WaitForCommands(false);
	Device->PresentFrame();
	EXPECT_EQ(baker->GetBakeCount(), bakes + 1);
	EXPECT_EQ(baker->GetLastTileCount(), 1);
	for (const AtlasTile &tile : floors.Tiles)
		EXPECT_FALSE(tile.NeedsUpdate);
	// A frame with nothing to bake bakes nothing.
	Device->BeginFrame();
	Device->UpdateLightmaps(TilesOf(floors));
	Device->PresentFrame();
	EXPECT_EQ(baker->GetBakeCount(), bakes + 1);

	// Every floor is lit by the light above the first: its texel under the light is bright, the
	// far floors are beyond its reach.
	const int pageSize = floors.AtlasPageSize;
	std::vector<uint16_t> page(size_t(pageSize) * size_t(pageSize) * 4);
	const AtlasTile &near = floors.Tiles[0];
	Device->DownloadLightmap(near.AtlasPage, page.data());
	FBakeComparison reader;
	EXPECT_GT(reader.At(page, pageSize, near, 49, 49).X, 0.5f) << "under the light";
	const AtlasTile &far = floors.Tiles[4];
	Device->DownloadLightmap(far.AtlasPage, page.data());
	EXPECT_EQ(reader.At(page, pageSize, far, 500, 500).X, 0.0f);
	printf("lightmap bake of four 1003-texel tiles (%u texels): %.3f s = %.0f texels/s\n", 4u * 1003u * 1003u,
	       first, 4.0 * 1003 * 1003 / std::max(first, 1e-9));

	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	*vk_rayquery = rayQuery;
}

TEST_F(VulkanRenderDeviceTest, ASurfaceWithALightmapPageTakesItsBakedLightFromThere)
{
	const int W = Device->Width, H = Device->Height;
	// A 4 x 4 page: its left half red, its right half dim green.
	constexpr int PageSize = 4;
	TDynArray<uint16_t> pixels;
	pixels.Resize(PageSize * PageSize * 4);
	for (int y = 0; y < PageSize; y++)
		for (int x = 0; x < PageSize; x++)
		{
			uint16_t *t = &pixels[unsigned((y * PageSize + x) * 4)];
			t[0] = x < 2 ? 0x3c00 : 0; // 1.0
			t[1] = x < 2 ? 0 : 0x3800; // 0.5
			t[2] = 0;
			t[3] = 0x3c00;
		}
	Device->GetTextureManager()->CreateLightmap(PageSize, 1, std::move(pixels));
	EXPECT_TRUE(pixels.IsEmpty()) << "the page's texels were taken";

	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->Clear(CT_Color | CT_Depth | CT_Stencil);
	ViewpointUniforms vp = PictureViewpoint(W, H, 0);
	vp.ClipHeightDirection = 1.0f;
	rs->UploadViewpoint(vp);
	rs->EnableTexture(false);
	rs->mSurfaceUniforms.LightLevel = 0.75f;
	rs->SetColor(1, 1, 1, 1);
	// The top half of the screen with the page across it; the bottom half without a page.
	auto quad = [&](float top, float bottom, float layer)
	{
		auto [v, first] = rs->AllocVertices(6);
		const float corners[6][2] = {{0, top},        {float(W), top},    {0, bottom},
		                             {float(W), top}, {float(W), bottom}, {0, bottom}};
		for (int i = 0; i < 6; i++)
			v[i] = {corners[i][0], corners[i][1], 0, layer, 0, 0, corners[i][0] / float(W), 0.5f};
		rs->Draw(DT_Triangles, int(first), 6);
	};
	quad(0, float(H / 2), 0.0f);
	quad(float(H / 2), float(H), -1.0f);
	rs->mSurfaceUniforms.LightLevel = -1.0f;
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();

	int w = 0, h = 0;
	const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
	ASSERT_EQ(w, W);
	auto pixel = [&](int x, int y)
	{
		const size_t i = (size_t(y) * size_t(W) + size_t(x)) * 3;
		return std::array<int, 3>{rows[i], rows[i + 1], rows[i + 2]};
	};
	// The texel centres of the page's first and last columns.
	const auto red = pixel(W / 8, H / 4), green = pixel(7 * W / 8, H / 4), plain = pixel(W / 2, 3 * H / 4);
	EXPECT_EQ(red, (std::array<int, 3>{255, 0, 0}));
	EXPECT_NEAR(green[0], 0, 1);
	EXPECT_NEAR(green[1], 128, 2);
	EXPECT_NEAR(green[2], 0, 1);
	EXPECT_GT(plain[0], 0) << "without a page, the sector's light";
	EXPECT_EQ(plain[0], plain[1]);
	EXPECT_EQ(plain[1], plain[2]);
	// Halfway between the second and the third column the page's light is their blend, not
	// either texel.
	const auto middle = pixel(W / 2, H / 4);
	EXPECT_NEAR(middle[0], 128, 16);
	EXPECT_NEAR(middle[1], 64, 12);
}

TEST_F(VulkanRenderDeviceTest, LevelMeshPipelineIdsRepeatForTheSameStateAndCountUpForNewOnes)
{
	MeshBuilderPipeline apply = {};
	apply.RenderStyle = 257;
	apply.SpecialEffect = -1;
	apply.TextureEnabled = 1;
	apply.DepthFunc = DF_LEqual;
	SurfaceUniforms uniforms = {};
	uniforms.AlphaThreshold = -1.0f;
	uniforms.LightLevel = 0.5f;
	DrawMaterial material;
	ASSERT_EQ(Device->GetLevelMeshPipelineCount(), 0);
	EXPECT_EQ(Device->GetLevelMeshPipelineKey(0), nullptr) << "no id given yet";

	EXPECT_EQ(Device->GetLevelMeshPipelineID(apply, uniforms, material), 0);
	// What only the uniforms carry (the colour) is not the pipeline's.
	uniforms.VertexColor[0] = 0.25f;
	EXPECT_EQ(Device->GetLevelMeshPipelineID(apply, uniforms, material), 0);
	struct Change
	{
		const char *what;
		std::function<void()> apply;
	};
	const Change changes[] = {
	    {"a translucent style", [&] { apply.RenderStyle = 1 | (2 << 8) | (3 << 16); }},
	    {"the alpha test", [&] { uniforms.AlphaThreshold = 0.5f; }},
	    {"no light level", [&] { uniforms.LightLevel = -1.0f; }},
	    {"black fog", [&] { apply.FogEnabled = 1; }},
	    {"coloured fog", [&] { uniforms.FogColor[0] = 0.5f; }},
	    {"untextured", [&] { apply.TextureEnabled = 0; }},
	};
	int next = 1;
	for (const Change &change : changes)
	{
		change.apply();
		EXPECT_EQ(Device->GetLevelMeshPipelineID(apply, uniforms, material), next) << change.what;
		EXPECT_EQ(Device->GetLevelMeshPipelineID(apply, uniforms, material), next)
		    << change.what << ", again";
		next++;
	}
	EXPECT_EQ(Device->GetLevelMeshPipelineCount(), next);
	EXPECT_EQ(Device->GetLevelMeshPipelineKey(next), nullptr);

	const VkPipelineStateKey *first = Device->GetLevelMeshPipelineKey(0);
	ASSERT_NE(first, nullptr);
	EXPECT_EQ(first->DrawType(), DT_Triangles);
	EXPECT_EQ(first->DepthFunc(), DF_LEqual);
	EXPECT_EQ(first->ColorMask(), 0) << "masks, depth and culling are the render state's at the draw";
	EXPECT_FALSE(first->DepthTest());
	EXPECT_NE(first->ShaderKey.Flags & VkShaderKey::UseLevelMesh, 0u);
	EXPECT_EQ((first->ShaderKey.Flags >> VkShaderKey::LightModeShift) & 3, 1u);
	EXPECT_EQ(first->ShaderKey.Flags & VkShaderKey::AlphaTest, 0u);
	EXPECT_EQ(first->RenderStyle, 257u);
	const VkVertexFormat *format = Device->GetRenderPassManager()->GetVertexFormat(first->VertexFormat);
	ASSERT_NE(format, nullptr);
	EXPECT_EQ(format->Strides, (std::vector<size_t>{32, 4}));
	ASSERT_EQ(format->Attrs.size(), 4u);
	EXPECT_EQ(format->Attrs[3].location, 9);
	EXPECT_EQ(format->Attrs[3].format, VFmt_Int);
	const VkPipelineStateKey *untextured = Device->GetLevelMeshPipelineKey(next - 1);
	ASSERT_NE(untextured, nullptr);
	EXPECT_EQ(untextured->ShaderKey.EffectState, 6);
	EXPECT_EQ(untextured->VertexFormat, first->VertexFormat);
}

namespace
{
	// 16 x 16 texels of colour bands; with holes, every other 4 x 4 block is see-through.
	class FMeshTestImage : public FImageSource
	{
	public:
		explicit FMeshTestImage(bool holes) : FImageSource(-1), Holes(holes)
		{
			Width = 16;
			Height = 16;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.Pixels.resize(size_t(Width) * size_t(Height));
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
				{
					const bool hole = Holes && ((x / 4 + y / 4) & 1) != 0;
					out.Pixels[size_t(y * Width + x)] = (hole ? 0u : 0xFF000000u) |
					                                    uint32_t(40 + x * 12) << 16 |
					                                    uint32_t(200 - y * 10) << 8 | uint32_t(hole ? 0 : 90);
				}
			return 0;
		}
		bool Holes;
	};

	// A surface of the hand-built mesh: a screen rectangle at depth 0 with the state it is drawn
	// with (texture coordinates 0..2 across it).
	struct FMeshTestSurface
	{
		int List;
		float X0, Y0, X1, Y1;
		float Color[4];
		float LightLevel;
		float Desaturation = 0.0f;
		FMaterial *Material = nullptr;
		float AlphaThreshold = -1.0f;
		uint32_t Style = 257;
	};

	// The six vertices of a surface's two triangles: position (x, y, depth) as the vertex stage
	// reads it, no lightmap page, texture coordinates.
	std::array<FlatVertex, 6> MeshTestTriangles(const FMeshTestSurface &s, float depth = 0.0f)
	{
		const float corners[6][4] = {{s.X0, s.Y0, 0, 0}, {s.X1, s.Y0, 2, 0}, {s.X0, s.Y1, 0, 2},
		                             {s.X1, s.Y0, 2, 0}, {s.X1, s.Y1, 2, 2}, {s.X0, s.Y1, 0, 2}};
		std::array<FlatVertex, 6> v;
		for (int i = 0; i < 6; i++)
			v[size_t(i)] = {corners[i][0], corners[i][1], depth, -1.0f, corners[i][2], corners[i][3], 0, 0};
		return v;
	}

	// The state an ordinary draw of the surface is made with; the mesh records the same.
	void SetMeshTestState(FRenderState &state, const FMeshTestSurface &s)
	{
		state.SetColor(s.Color[0], s.Color[1], s.Color[2], s.Color[3]);
		state.mSurfaceUniforms.LightLevel = s.LightLevel;
		state.mSurfaceUniforms.DesaturationFactor = s.Desaturation;
		state.AlphaFunc(s.AlphaThreshold);
		state.EnableTexture(s.Material != nullptr);
		state.SetMaterial(s.Material, 0, 0);
		state.SetTextureMode(TM_NORMAL);
		state.SetRenderStyle(s.Style);
		state.SetDepthFunc(DF_Less);
	}

	// An orthographic view of the screen's pixels, top row at y = 0, depth z from 1000 (near) to
	// -1000 (far).
	ViewpointUniforms MeshTestViewpoint(int width, int height)
	{
		ViewpointUniforms vp = {};
		vp.ProjectionMatrix[0] = 2.0f / float(width);
		vp.ProjectionMatrix[5] = -2.0f / float(height);
		vp.ProjectionMatrix[10] = -0.001f;
		vp.ProjectionMatrix[12] = -1.0f;
		vp.ProjectionMatrix[13] = 1.0f;
		vp.ProjectionMatrix[15] = 1.0f;
		for (int i = 0; i < 4; i++)
		{
			vp.ViewMatrix[i * 5] = 1.0f;
			vp.NormalViewMatrix[i * 5] = 1.0f;
		}
		vp.GlobVis = 1.0f;
		vp.ClipHeight = -10000000.0f;
		vp.ClipLine[0] = -10000000.0f;
		return vp;
	}

	// A level mesh holding only the test's surfaces, each its own draw state as the mesh's
	// recorder keys it, drawn from its lists by the pipeline ids the device gives.
	class FMeshTestLevel : public LevelMesh
	{
	public:
		FMeshTestLevel(VulkanRenderDevice *device, const std::vector<FMeshTestSurface> &surfaces)
		{
			Reset(MeshLimits{unsigned(surfaces.size() * 6), unsigned(surfaces.size()),
			                 unsigned(surfaces.size()), unsigned(surfaces.size() * 6)});
			for (auto &list : DrawList)
				list.clear();
			int next = 0;
			for (size_t m = 0; m < surfaces.size(); m++)
			{
				const FMeshTestSurface &s = surfaces[m];
				MeshBuilder recorder;
				SetMeshTestState(recorder, s);
				const MeshBuilderKey key = recorder.CurrentKey();
				const std::array<FlatVertex, 6> v = MeshTestTriangles(s);
				for (int i = 0; i < 6; i++)
				{
					static_assert(sizeof(MeshVertex) == sizeof(FlatVertex));
					memcpy(&Mesh.Vertices[unsigned(next + i)], &v[size_t(i)], sizeof(MeshVertex));
					Mesh.UniformIndexes[unsigned(next + i)] = int(m);
					Mesh.DrawIndexes[unsigned(next + i)] = uint32_t(next + i);
					Mesh.Indexes[unsigned(next + i)] = uint32_t(next + i);
				}
				Mesh.Uniforms[unsigned(m)] = key.Uniforms;
				Mesh.Materials[unsigned(m)] = key.Material;
				SurfaceLightUniforms &light = Mesh.LightUniforms[unsigned(m)];
				memcpy(light.VertexColor, key.Uniforms.VertexColor, sizeof(light.VertexColor));
				light.DesaturationFactor = key.Uniforms.DesaturationFactor;
				light.LightLevel = key.Uniforms.LightLevel;
				const int id = device->GetLevelMeshPipelineID(key.Pipeline, key.Uniforms, key.Material);
				DrawList[s.List][id].Add(next, 6);
				next += 6;
			}
			Mesh.IndexCount = next;
		}
	};
} // namespace

TEST_F(VulkanRenderDeviceTest, TheLevelMeshsListsDrawWhatOrdinaryDrawsOfTheirTrianglesDraw)
{
	// A 160 x 100 picture in the screen's top left corner.
	constexpr int W = 160, H = 100;
	FGameTexture bands(new FImageTexture(NewImageSource<FMeshTestImage>(false)), "MESHBANDS");
	FGameTexture holes(new FImageTexture(NewImageSource<FMeshTestImage>(true)), "MESHHOLES");
	FGameTexture liquid(new FImageTexture(NewImageSource<FMeshTestImage>(false)), "MESHWARP");
	liquid.WarpEffect = 1;
	liquid.ShaderSpeed = 2.0f;
	FMaterial *banded = Device->GetMaterial(&bands, 0);
	FMaterial *masked = Device->GetMaterial(&holes, 0);
	FMaterial *warped = Device->GetMaterial(&liquid, 0);
	ASSERT_NE(banded, nullptr);
	ASSERT_NE(masked, nullptr);
	ASSERT_NE(warped, nullptr);
	ASSERT_EQ(warped->GetShaderIndex(), 1);
	// One-sided walls and flats (list 0) in three colours and light levels, one desaturated, one
	// textured and a warped liquid, part way through its sway; a masked two-sided wall (list 1);
	// a translucent flat (list 3) over the first.
	const std::vector<FMeshTestSurface> surfaces = {
	    {0, 4, 4, 60, 46, {1.0f, 0.3f, 0.2f, 1}, 1.0f},
	    {0, 124, 4, 156, 46, {1, 1, 1, 1}, 0.8f, 0.0f, warped},
	    {0, 64, 4, 120, 46, {0.2f, 0.9f, 0.4f, 1}, 0.5f, 0.5f},
	    {0, 4, 50, 76, 96, {1, 1, 1, 1}, 0.75f, 0.0f, banded},
	    {1, 80, 50, 156, 96, {0.9f, 0.9f, 1.0f, 1}, 0.9f, 0.0f, masked, 0.5f},
	    {3, 30, 20, 100, 70, {0.2f, 0.4f, 1.0f, 0.5f}, -1.0f, 0.0f, nullptr, -1.0f, 1 | (2 << 8) | (3 << 16)},
	};
	VkRenderState *rs = Device->GetRenderState();
	FMeshTestLevel mesh(Device, surfaces);
	Device->SetLevelMesh(&mesh);

	const uint32_t background = 0x203040;
	const float oldClear[4] = {Device->clearColor[0], Device->clearColor[1], Device->clearColor[2],
	                           Device->clearColor[3]};
	Device->clearColor[0] = 0x20;
	Device->clearColor[1] = 0x30;
	Device->clearColor[2] = 0x40;
	auto beginScene = [&]
	{
		Device->frameStartMs = 1300;
		Device->BeginFrame();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		rs->UploadViewpoint(MeshTestViewpoint(Device->Width, Device->Height));
		rs->EnableDepthTest(true);
		rs->SetDepthMask(true);
		rs->SetDepthFunc(DF_Less);
		rs->SetColorMask(true, true, true, true);
	};
	auto picture = [&]
	{
		Device->PostProcessScene(false, 0, 1.0f, nullptr);
		Device->PresentFrame();
		const Picture all = DevicePixels();
		Picture part;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				part.push_back(all[size_t(y * Device->Width + x)]);
		return part;
	};
	auto drawOrdinary = [&](const FMeshTestSurface &s, float depth)
	{
		SetMeshTestState(*rs, s);
		const std::array<FlatVertex, 6> v = MeshTestTriangles(s, depth);
		auto [to, first] = rs->AllocVertices(6);
		memcpy(to, v.data(), sizeof(v));
		rs->Draw(DT_Triangles, int(first), 6);
	};

	// The mesh's lists, then the same triangles drawn one by one with the same state.
	beginScene();
	ASSERT_EQ(Device->GetLevelMesh()->GetMesh(), &mesh);
	for (int list : {0, 1, 3})
	{
		rs->SetDepthMask(list != 3);
		rs->DrawLevelMesh(list, false);
	}
	const Picture fromMesh = picture();
	beginScene();
	for (int list : {0, 1, 3})
		for (const FMeshTestSurface &s : surfaces)
			if (s.List == list)
			{
				rs->SetDepthMask(list != 3);
				drawOrdinary(s, 0.0f);
			}
	rs->Reset();
	const Picture ordinary = picture();

	int same = 0, drawn = 0;
	std::set<uint32_t> colours;
	for (size_t i = 0; i < fromMesh.size(); i++)
	{
		const uint32_t a = fromMesh[i], b = ordinary[i];
		if (std::abs(R(a) - R(b)) <= 1 && std::abs(G(a) - G(b)) <= 1 && std::abs(B(a) - B(b)) <= 1) same++;
		if (b != background) drawn++;
		colours.insert(a);
	}
	EXPECT_GE(same * 100, int(fromMesh.size()) * 99) << same << " of " << fromMesh.size() << " pixels agree";
	EXPECT_GT(drawn, W * H / 2) << "the surfaces cover most of the picture";
	EXPECT_GT(colours.size(), 20u) << "colours, light levels, textures and the blend all show";
	// The masked wall's holes show the background.
	EXPECT_EQ(ordinary[size_t(54 * W + 84)], fromMesh[size_t(54 * W + 84)]);

	// The depth pass writes depth alone: a quad behind the surfaces then shows only around them.
	const FMeshTestSurface behind = {0, 0, 0, float(W), float(H), {1, 1, 0, 1}, -1.0f};
	beginScene();
	rs->DrawLevelMesh(0, true);
	drawOrdinary(behind, -500.0f);
	rs->Reset();
	const Picture depthOnly = picture();
	int hidden = 0, shown = 0;
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
		{
			const float px = float(x) + 0.5f, py = float(y) + 0.5f;
			bool covered = false;
			for (const FMeshTestSurface &s : surfaces)
				covered |= s.List == 0 && px > s.X0 && px < s.X1 && py > s.Y0 && py < s.Y1;
			const uint32_t got = depthOnly[size_t(y * W + x)];
			if (covered)
			{
				EXPECT_EQ(got, background)
				    << "pixel (" << x << ", " << y << ") is the surface's depth, no colour";
				hidden++;
			}
			else
			{
				EXPECT_EQ(got, 0xffff00u) << "pixel (" << x << ", " << y << ") is the quad behind";
				shown++;
			}
			if (::testing::Test::HasFailure()) return;
		}
	EXPECT_GT(hidden, 1000);
	EXPECT_GT(shown, 1000);

	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
	Device->frameStartMs = 0;
	for (int i = 0; i < 4; i++)
		Device->clearColor[i] = oldClear[i];
}

TEST_F(VulkanRenderDeviceTest, ACameraTextureOnTheLevelMeshIsWantedWhenTheMeshIsDrawnInColour)
{
	auto *canvas = new FCanvasTexture(32, 32);
	FGameTexture camera(canvas, "MESHCAM");
	FMaterial *material = Device->GetMaterial(&camera, 0);
	ASSERT_NE(material, nullptr);
	ASSERT_TRUE(material->HardwareCanvas);
	FMeshTestLevel mesh(Device, {{0, 10, 10, 40, 40, {1, 1, 1, 1}, 1.0f, 0.0f, material}});
	Device->SetLevelMesh(&mesh);
	Device->BeginFrame();
	VkRenderState *rs = Device->GetRenderState();
	Device->SetSceneRenderTarget();
	rs->UploadViewpoint(MeshTestViewpoint(Device->Width, Device->Height));
	canvas->WantRender = false;
	rs->DrawLevelMesh(0, true);
	EXPECT_FALSE(canvas->WantRender) << "a depth pass shows nothing";
	rs->DrawLevelMesh(0, false);
	EXPECT_TRUE(canvas->WantRender);
	EXPECT_TRUE(material->NeedsUpdate);
	Device->PostProcessScene(false, 0, 1.0f, nullptr);
	Device->PresentFrame();
	Device->SetLevelMesh(nullptr);
	Device->BeginFrame();
	Device->PresentFrame();
}

namespace
{
	// A rectangle of the picture, from pixel corner (x0, y0) to (x1, y1) in the rows as the scene
	// images store them, drawn into the depth as a plane `distance` from the eye.
	void DrawDepthRectangle(VulkanRenderDevice *device, int x0, int y0, int x1, int y1, float distance)
	{
		VkRenderState *rs = device->GetRenderState();
		const float w = float(device->GetBuffers()->GetWidth()), h = float(device->GetBuffers()->GetHeight());
		auto viewX = [&](int px) { return (2.0f * float(px) / w - 1.0f) * w / h * distance; };
		auto viewY = [&](int py) { return (2.0f * float(py) / h - 1.0f) * distance; };
		rs->EnableTexture(false);
		rs->EnableDepthTest(true);
		rs->SetDepthMask(true);
		rs->SetDepthFunc(DF_Less);
		rs->SetColor(1, 1, 1, 1);
		auto [v, first] = rs->AllocVertices(6);
		const float corners[6][2] = {{viewX(x0), viewY(y0)}, {viewX(x1), viewY(y0)}, {viewX(x0), viewY(y1)},
		                             {viewX(x1), viewY(y0)}, {viewX(x1), viewY(y1)}, {viewX(x0), viewY(y1)}};
		for (int i = 0; i < 6; i++)
			v[i] = {corners[i][0], corners[i][1], -distance, 0, 0, 0, 0, 0};
		rs->Draw(DT_Triangles, int(first), 6);
		rs->EndRenderPass();
	}

	// A level of the depth pyramid as (nearest, farthest) pairs, its layout kept.
	std::vector<float> ReadZMinMaxLevel(VulkanRenderDevice *device, VkImageResource &image, int &width,
	                                    int &height)
	{
		width = int(image.Image->width);
		height = int(image.Image->height);
		const size_t size = size_t(width) * size_t(height) * 8;
		auto staging = BufferBuilder()
		                   .Size(size)
		                   .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		                   .DebugName("ZMinMaxReadBack")
		                   .Create(device->GetDevice());
		device->GetRenderState()->EndRenderPass();
		VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
		const VkImageLayout layout = image.Layout;
		PipelineBarrier()
		    .AddImage(image.Image.get(), layout, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
		              VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_SHADER_READ_BIT,
		              VK_ACCESS_TRANSFER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd,
		             VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT |
		                 VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT,
		             VK_PIPELINE_STAGE_TRANSFER_BIT);
		VkBufferImageCopy region = {};
		region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
		region.imageExtent = {uint32_t(width), uint32_t(height), 1};
		cmd->copyImageToBuffer(image.Image->image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging->buffer, 1,
		                       &region);
		PipelineBarrier()
		    .AddImage(image.Image.get(), VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, layout,
		              VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_SHADER_READ_BIT, VK_IMAGE_ASPECT_COLOR_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
		             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
		device->GetCommands()->WaitForCommands(false);
		std::vector<float> out(size_t(width) * size_t(height) * 2);
		if (const void *data = staging->Map(0, size))
		{
			memcpy(out.data(), data, size);
			staging->Unmap();
		}
		return out;
	}

	// A buffer the draw commands wrote in a compute pass, copied out after them.
	std::vector<float> DownloadComputedBuffer(VulkanRenderDevice *device, VulkanBuffer *buffer)
	{
		auto host = BufferBuilder()
		                .Usage(VK_BUFFER_USAGE_TRANSFER_DST_BIT, VMA_MEMORY_USAGE_GPU_TO_CPU)
		                .Size(buffer->size)
		                .DebugName("Test.ComputedDownload")
		                .Create(device->GetDevice());
		VulkanCommandBuffer *cmd = device->GetCommands()->GetDrawCommands();
		PipelineBarrier()
		    .AddMemory(VK_ACCESS_SHADER_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT)
		    .Execute(cmd, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
		cmd->copyBuffer(buffer, host.get(), 0, 0, buffer->size);
		device->WaitForCommands(false);
		std::vector<float> values(buffer->size / sizeof(float));
		if (const void *data = host->Map(0, buffer->size))
		{
			memcpy(values.data(), data, values.size() * sizeof(float));
			host->Unmap();
		}
		return values;
	}
} // namespace

// A cleared depth (as far as the projection goes) with one plane 200 from the eye over a
// rectangle whose corners fall on no level's texel edges: every texel of every level holds the
// nearest and farthest distance of the scene pixels under it, the picture's edge repeated past
// it. A 100 x 50 picture gives levels of 64 x 32 down to 2 x 1 and 2 x 1 light tiles.
TEST_F(VulkanRenderDeviceTest, TheDepthPyramidHoldsTheNearestAndFarthestDistanceUnderEachTexel)
{
	// Each sample of a multisampled scene counts; the rectangle's edges lie between pixels, so
	// every sample of a pixel is on the same side.
	for (int samples : {1, 4})
	{
		SCOPED_TRACE(std::to_string(samples) + " samples");
		*gl_multisample = samples;
		Device->BeginFrame();
		VkRenderBuffers *buffers = Device->GetBuffers();
		ASSERT_EQ(buffers->GetSceneSamples(), samples);
		const int W = buffers->GetWidth(), H = buffers->GetHeight();
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		rs->UploadViewpoint(SceneTestViewpoint(W, H));
		constexpr int X0 = 37, Y0 = 21, X1 = 301, Y1 = 187;
		constexpr float Distance = 200, Far = 65536;
		DrawDepthRectangle(Device, X0, Y0, X1, Y1, Distance);
		rs->UpdateZMinMax();
		for (int level = 0; level < VkRenderBuffers::ZMinMaxLevels; level++)
		{
			int lw = 0, lh = 0;
			const std::vector<float> range = ReadZMinMaxLevel(Device, buffers->SceneZMinMax[level], lw, lh);
			const int cover = 2 << level;
			ASSERT_EQ(lw, (W + 63) / 64 * 64 / cover);
			ASSERT_EQ(lh, (H + 63) / 64 * 64 / cover);
			for (int y = 0; y < lh; y++)
			{
				for (int x = 0; x < lw; x++)
				{
					// The pixels under the texel, cut to the picture.
					const int px0 = std::min(x * cover, W - 1), px1 = std::min(x * cover + cover, W);
					const int py0 = std::min(y * cover, H - 1), py1 = std::min(y * cover + cover, H);
					const bool someInside = px0 < X1 && px1 > X0 && py0 < Y1 && py1 > Y0;
					const bool allInside = px0 >= X0 && px1 <= X1 && py0 >= Y0 && py1 <= Y1;
					const float nearest = range[(size_t(y) * size_t(lw) + size_t(x)) * 2];
					const float farthest = range[(size_t(y) * size_t(lw) + size_t(x)) * 2 + 1];
					ASSERT_NEAR(nearest, someInside ? Distance : Far, someInside ? 0.05 : 1.0)
					    << "level " << level << " texel (" << x << ", " << y << ")";
					ASSERT_NEAR(farthest, allInside ? Distance : Far, allInside ? 0.05 : 1.0)
					    << "level " << level << " texel (" << x << ", " << y << ")";
				}
			}
		}
		Device->PresentFrame();
	}

	VkRenderBuffers small(Device);
	small.BeginFrame(100, 50);
	const int sizes[6][2] = {{64, 32}, {32, 16}, {16, 8}, {8, 4}, {4, 2}, {2, 1}};
	for (int level = 0; level < VkRenderBuffers::ZMinMaxLevels; level++)
	{
		EXPECT_EQ(int(small.SceneZMinMax[level].Image->width), sizes[level][0]) << "level " << level;
		EXPECT_EQ(int(small.SceneZMinMax[level].Image->height), sizes[level][1]) << "level " << level;
	}
	EXPECT_EQ(small.SceneLightTiles->size, 2 * VkRenderBuffers::LightTileRecordSize);
	Device->WaitForCommands(false);
	*gl_multisample = 4;
}

// A wall 200 from the eye over the whole view and three lights: one 10 in front of the wall that
// reaches it, one behind the eye, one 100 in front of the wall that does not reach it. Only the
// first is in any tile's record, in the tiles around where it is seen and in no tile far from
// it, with its four vec4 as the frame's list had them behind the header (0, 4, 4, 4). So also
// for a view over part of the picture away from its corner, whose tiles lie where the picture's
// do, and for the savegame picture's view, into the tiles of its own render buffers.
TEST_F(VulkanRenderDeviceTest, ALightTileHoldsTheLightsReachingWhatItsPixelsShowAndNoOthers)
{
	*gl_multisample = 1;
	LevelMesh mesh;
	const float lit[16] = {-60, 30, -190, 30, 1, 0.5f, 0.25f, 1025, 0, 0, 0, 0, 0, 0, 0, 1};
	const float behind[16] = {0, 0, 100, 50, 1, 1, 1, 1025, 0, 0, 0, 0, 0, 0, 0, 1};
	const float inFront[16] = {-60, 30, -100, 30, 1, 1, 1, 1025, 0, 0, 0, 0, 0, 0, 0, 1};
	const float *lights[3] = {lit, behind, inFront};
	mesh.Mesh.DynLights[0] = {{0, 12, 12, 12}};
	for (int l = 0; l < 3; l++)
		for (int e = 0; e < 4; e++)
			memcpy(mesh.Mesh.DynLights[unsigned(1 + l * 4 + e)].Values, lights[l] + e * 4, 16);
	mesh.DirtyRanges.DynLight.Add(0, 13);
	Device->SetLevelMesh(&mesh);
	for (const int target : {0, 1, 2})
	{
		const bool part = target == 1, savePicture = target == 2;
		SCOPED_TRACE(part          ? "a view over part of the picture"
		             : savePicture ? "the savegame picture's view"
		                           : "a view over the whole picture");
		Device->BeginFrame();
		if (savePicture) Device->SetSaveBuffers(true);
		VkRenderBuffers *buffers = Device->GetBuffers();
		ASSERT_EQ(buffers == Device->GetSaveBuffers(), savePicture);
		const int W = buffers->GetWidth(), H = buffers->GetHeight();
		// Rows count from the bottom, as the scene images store them.
		const int vx = part ? 77 : 0, vy = part ? 40 : 0, vw = part ? W / 2 : W, vh = part ? H / 2 : H;
		VkRenderState *rs = Device->GetRenderState();
		Device->SetSceneRenderTarget();
		rs->Clear(CT_Color | CT_Depth | CT_Stencil);
		// A view sets its viewport; the savegame picture's covers its buffers.
		if (part || savePicture) rs->SetViewport(vx, vy, vw, vh);
		const ViewpointUniforms vp = SceneTestViewpoint(vw, vh);
		rs->UploadViewpoint(vp);
		// The rectangle's corners as the view's: with a viewport they span the viewport.
		DrawDepthRectangle(Device, 0, 0, W, H, 200);
		rs->DispatchLightTiles(vp.ViewMatrix, vp.ProjectionMatrix[5]);
		ASSERT_TRUE(rs->LightTilesReady());
		const std::vector<float> tiles = DownloadComputedBuffer(Device, buffers->SceneLightTiles.get());
		const int across = (W + 63) / 64, down = (H + 63) / 64;
		ASSERT_EQ(tiles.size(), size_t(across * down) * 65 * 4);
		// Where the first light's centre is seen.
		const float px = float(vx) + (-60.0f / 190.0f * float(vh) / float(vw) + 1) / 2 * float(vw);
		const float py = float(vy) + (30.0f / 190.0f + 1) / 2 * float(vh);
		const int centreX = int(px) / 64, centreY = int(py) / 64;
		int withLight = 0;
		for (int ty = 0; ty < down; ty++)
		{
			for (int tx = 0; tx < across; tx++)
			{
				const float *record = &tiles[size_t(ty * across + tx) * 65 * 4];
				const bool kept = record[1] != 0;
				SCOPED_TRACE("tile (" + std::to_string(tx) + ", " + std::to_string(ty) + ")");
				if (tx == centreX && ty == centreY)
				{
					EXPECT_TRUE(kept) << "the tile the light is seen in";
				}
				// The light's reach on the wall is 30 * 200 / 190 across the 400 units the view's
				// height spans at 200: under a tile and a half of the picture's rows either way.
				if (std::abs(tx - centreX) > 2 || std::abs(ty - centreY) > 2)
				{
					EXPECT_FALSE(kept) << "a tile far from the light";
				}
				EXPECT_EQ(record[0], 0.0f);
				EXPECT_EQ(record[1], kept ? 4.0f : 0.0f);
				EXPECT_EQ(record[2], record[1]);
				EXPECT_EQ(record[3], record[1]);
				if (!kept) continue;
				withLight++;
				for (int i = 0; i < 16; i++)
					EXPECT_EQ(record[4 + i], lit[i]) << "float " << i;
			}
		}
		EXPECT_GE(withLight, 1);
		EXPECT_LT(withLight, across * down / 2);
		rs->SetViewport(0, 0, -1, -1);
		if (savePicture) Device->SetSaveBuffers(false);
		Device->PresentFrame();
	}
	Device->SetLevelMesh(nullptr);
	*gl_multisample = 4;
}
