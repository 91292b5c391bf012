// A model's vertex buffer as the hardware renderer makes it, drawn through the Vulkan device on
// lavapipe: the vertex stage blends a vertex (and its normal) between the frames the two bindings
// start at, and poses it by its weighted bones when the draw has them; the dynamic lights that
// are weighed by the surface's angle take a model's own normals. Needs the private X server of
// run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/models/model.h"
#include "framework/platform/window.h"
#include "framework/rendering/renderstate.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "framework/vulkanbackend/renderstate.h"
#include "presentation/hwrenderer/models.h"
#include "vulkantest.h"
#include "declaredcvars.h"

EXTERN_CVAR(Bool, vk_debug);

namespace
{
	constexpr int WindowWidth = 640, WindowHeight = 400;

	bool PrivateServer()
	{
		const char *driver = getenv("SDL_VIDEODRIVER");
		return driver != nullptr && strcmp(driver, "x11") == 0 && I_DisplayAvailable();
	}

	class HardwareSceneModelVertices : public VulkanTest::DeviceTest
	{
	protected:
		void SetUp() override
		{
			if (!PrivateServer()) GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			VulkanTest::DeviceTest::SetUp();
			testsupport::RegisterDeclaredCVarsOnce();
			ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
			TDynArray<FString> files;
			files.Push(FString(
			    (std::filesystem::path(TARVEX_SOURCE_DIR) / "resources" / "tarvex").string().c_str()));
			ASSERT_TRUE(fileSystem.Initialize(files));
			Home = std::filesystem::temp_directory_path() / ("tarvex_modelverts_" + std::to_string(getpid()));
			std::filesystem::create_directories(Home);
			OldHome = getenv("HOME") != nullptr ? getenv("HOME") : "";
			setenv("HOME", Home.c_str(), 1);
			*vk_debug = true;
			Window = SDL_CreateWindow("Tarvex model vertex test", 0, 0, WindowWidth, WindowHeight,
			                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(Window, nullptr) << SDL_GetError();
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(Window, false));
			ASSERT_NE(Device, nullptr);
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
		}
		void TearDown() override
		{
			if (!PrivateServer()) return;
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			SDL_QuitSubSystem(SDL_INIT_VIDEO);
			setenv("HOME", OldHome.c_str(), 1);
			std::filesystem::remove_all(Home);
			VulkanTest::DeviceTest::TearDown();
		}

		// Writes two frames of `count` quads 30 wide and 40 high, quad k of frame f with its top
		// left corner and its normal's z (x and y 0) from `place`; every vertex hangs on bone 0
		// with its whole weight.
		void WriteQuads(
		    FModelVertexBuffer &buffer, int count,
		    const std::function<void(int k, int frame, float &left, float &top, float &normalZ)> &place)
		{
			FModelVertex *v = buffer.MapVertices(12 * count);
			ASSERT_NE(v, nullptr);
			const float corners[6][2] = {{0, 0}, {30, 0}, {0, 40}, {30, 0}, {30, 40}, {0, 40}};
			for (int k = 0; k < count; k++)
				for (int frame = 0; frame < 2; frame++)
				{
					float left = 0, top = 0, normalZ = 0;
					place(k, frame, left, top, normalZ);
					for (int i = 0; i < 6; i++)
					{
						FModelVertex &vertex = v[12 * k + 6 * frame + i];
						vertex.Set(left + corners[i][0], top + corners[i][1], 0, 0, 0);
						vertex.SetNormal(0, 0, normalZ);
						vertex.boneIndices[0] = 0;
						vertex.boneWeights[0] = 255;
					}
				}
			buffer.UnmapVertices();
		}

		// A frame drawn untextured in the 2D viewpoint's pixels onto the scene target.
		VkRenderState *BeginUntexturedFrame()
		{
			Device->BeginFrame();
			VkRenderState *rs = Device->GetRenderState();
			Device->SetSceneRenderTarget();
			rs->Clear(CT_Color | CT_Depth);
			rs->Set2DViewpoint(Device->Width, Device->Height);
			rs->EnableTexture(false);
			rs->SetMaterial(nullptr, 0, 0);
			return rs;
		}

		void EndFrame(VkRenderState *rs)
		{
			rs->mSurfaceUniforms.InterpolationFactor = 0;
			rs->SetVertexBuffer(nullptr);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
		}

		// The red pixels' columns in the row through the quads' middle: first and one past the last.
		std::pair<int, int> RedSpan(int row)
		{
			int w = 0, h = 0;
			const std::vector<uint8_t> rgb = Device->ReadOutputPixels(w, h);
			EXPECT_EQ(size_t(w) * size_t(h) * 3, rgb.size());
			int first = -1, last = -1;
			for (int x = 0; x < w; x++)
			{
				const uint8_t *p = &rgb[(size_t(row) * size_t(w) + size_t(x)) * 3];
				if (p[0] > 200 && p[1] < 50 && p[2] < 50)
				{
					if (first < 0) first = x;
					last = x + 1;
				}
			}
			return {first, last};
		}

		SDL_Window *Window = nullptr;
		VulkanRenderDevice *Device = nullptr;
		std::filesystem::path Home;
		std::string OldHome;
	};

	TEST_F(HardwareSceneModelVertices, FramesBlendByTheFractionAndBonesMoveTheirWeightedVertices)
	{
		struct Case
		{
			float fraction;
			bool posed;
			int first, last;
		};
		// Each case a quad in rows of its own, in two frames: x 10..40, then x 110..140. Halfway
		// it stands at x 60..90; posed by a bone 300 units to the right, which every vertex hangs
		// on with its whole weight, the bone takes over from the frames' blend: x 310..340.
		const Case cases[] = {
		    {0.0f, false, 10, 40}, {0.5f, false, 60, 90}, {1.0f, false, 110, 140}, {0.5f, true, 310, 340}};
		constexpr int count = int(sizeof(cases) / sizeof(cases[0]));
		const auto top = [](int k) { return 20 + 90 * k; };
		FModelVertexBuffer buffer(false, false);
		WriteQuads(buffer, count,
		           [&](int k, int frame, float &left, float &quadTop, float &)
		           {
			           left = 10 + frame * 100.f;
			           quadTop = float(top(k));
		           });
		ASSERT_FALSE(HasFatalFailure());

		VkRenderState *rs = BeginUntexturedFrame();
		rs->SetColor(1, 0, 0, 1);
		for (int k = 0; k < count; k++)
		{
			rs->SetVertexBuffer(buffer.mVertexBuffer, 12 * k, 12 * k + 6);
			rs->mSurfaceUniforms.InterpolationFactor = cases[k].fraction;
			if (cases[k].posed)
			{
				FMatrix4 move;
				move.m[12] = 300;
				const std::vector<float> data(move.m, move.m + 16);
				rs->mBoneIndexBase = rs->UploadBones(data);
				ASSERT_GE(rs->mBoneIndexBase, 0);
			}
			rs->Draw(DT_Triangles, 0, 6);
			rs->mBoneIndexBase = -1;
		}
		EndFrame(rs);
		for (int k = 0; k < count; k++)
		{
			const auto [first, last] = RedSpan(top(k) + 20);
			const std::string what =
			    "fraction " + std::to_string(cases[k].fraction) + (cases[k].posed ? ", posed" : "");
			EXPECT_NEAR(first, cases[k].first, 1) << what;
			EXPECT_NEAR(last, cases[k].last, 1) << what;
		}
	}

	TEST_F(HardwareSceneModelVertices, AttenuatedLightsWeighAModelByItsBlendedPosedAndTurnedNormals)
	{
		struct Case
		{
			const char *what;
			float normal1, normal2; // the z of each frame's normal (x and y are 0)
			float fraction;
			bool posed;    // a bone that mirrors z, which leaves the quad in place
			bool mirrored; // a model matrix that mirrors z
			bool lit;
		};
		// The light stands 50 units before each quad's middle on the positive z side, and is
		// weighed by the angle: a quad whose normal points at it is lit red, one whose normal
		// points away stays in the sector's near darkness.
		const Case cases[] = {
		    {"facing the light", 1, 1, 0.0f, false, false, true},
		    {"facing away", -1, -1, 0.0f, false, false, false},
		    {"blended into the second frame's normal", -1, 1, 1.0f, false, false, true},
		    {"turned away by its bone", 1, -1, 0.0f, true, false, false},
		    {"turned towards it by the model matrix", -1, -1, 0.0f, false, true, true},
		};
		constexpr int count = int(sizeof(cases) / sizeof(cases[0]));
		const auto top = [](int k) { return 20 + 70 * k; };
		FModelVertexBuffer buffer(false, false);
		WriteQuads(buffer, count,
		           [&](int k, int frame, float &left, float &quadTop, float &normalZ)
		           {
			           left = 10;
			           quadTop = float(top(k));
			           normalZ = frame == 0 ? cases[k].normal1 : cases[k].normal2;
		           });
		ASSERT_FALSE(HasFatalFailure());

		VkRenderState *rs = BeginUntexturedFrame();
		rs->SetColor(1, 1, 1, 1);
		rs->mSurfaceUniforms.LightLevel = 0;
		for (int k = 0; k < count; k++)
		{
			// Position and radius, colour with the negated shadow value of a light weighed by
			// the angle and without a shadow-map slot, no spot.
			FDynLightData lights;
			lights.arrays[0] = {25, float(top(k)) + 20, 50, 1000, 1, 0, 0, -1025, 0, 0, 0, 0, 0, 0, 0, 0};
			rs->SetLightIndex(rs->UploadLights(lights));
			FMatrix4 model, normal;
			if (cases[k].mirrored) model.Scale(1, 1, -1);
			normal.ComputeNormalMatrix(model);
			rs->SetModelMatrix(model.Get(), normal.Get());
			rs->SetVertexBuffer(buffer.mVertexBuffer, 12 * k, 12 * k + 6);
			rs->mSurfaceUniforms.InterpolationFactor = cases[k].fraction;
			if (cases[k].posed)
			{
				FMatrix4 mirror;
				mirror.Scale(1, 1, -1);
				const std::vector<float> data(mirror.m, mirror.m + 16);
				rs->mBoneIndexBase = rs->UploadBones(data);
				ASSERT_GE(rs->mBoneIndexBase, 0);
			}
			rs->Draw(DT_Triangles, 0, 6);
			rs->mBoneIndexBase = -1;
		}
		const FMatrix4 identity;
		rs->SetModelMatrix(identity.Get(), identity.Get());
		rs->SetLightIndex(-1);
		rs->mSurfaceUniforms.LightLevel = -1;
		EndFrame(rs);
		int w = 0, h = 0;
		const std::vector<uint8_t> rgb = Device->ReadOutputPixels(w, h);
		ASSERT_EQ(size_t(w) * size_t(h) * 3, rgb.size());
		for (int k = 0; k < count; k++)
		{
			const uint8_t *p = &rgb[(size_t(top(k) + 20) * size_t(w) + 25) * 3];
			if (cases[k].lit)
				EXPECT_GT(p[0], 180) << cases[k].what;
			else
				EXPECT_LT(p[0], 60) << cases[k].what;
			EXPECT_LT(p[1], 60) << cases[k].what;
		}
	}
} // namespace
