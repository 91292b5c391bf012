// Sky boxes and flat sprites in the hardware view, drawn through the Vulkan device on lavapipe.
// The fixture is a UDMF map the test writes: room A under the sky, and far from it room C, the
// sky box's room, with walls and flats of its own. The sky box's model is the view from its
// camera itself: where A's view showed the sky it must show exactly what the camera sees, and
// elsewhere what A shows on its own. A flat sprite seen from straight above is the rectangle of
// its picture, turned by its angle. Needs the private X server of run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/console/commandline.h"
#include "framework/console/dispatch.h"
#include "framework/filesystem/filesystem.h"
#include "framework/platform/renderstats.h"
#include "framework/platform/window.h"
#include "framework/rendering/renderstate.h"
#include "framework/textures/animations.h"
#include "framework/textures/gametexture.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "vulkan/vulkandevice.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/services/gamedefinitionservice.h"
#include "simulation/gamedata/mapinfo/gameinfo.h"
#include "simulation/maploading/xlat.h"
#include "simulation/actors/lightsources.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/levellocals.h"
#include "simulation/actors/visualthinker.h"
#include "simulation/records/particle.h"
#include "simulation/records/portals.h"
#include "presentation/hwrenderer/coronas.h"
#include "presentation/hwrenderer/portals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "presentation/hwrenderer/sprites.h"
#include "presentation/renderview/skysetup.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/records/viewposition.h"
#include "simulation/world/mapstartspecials.h"
#include "enginestart.h"
#include "portalcrossing.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "vulkantest.h"
#include "sceneframe.h"
#include "worldtest_helpers.h"
#include "presentation/renderview/subsectordrawlists.h"

void R_InitTextureSystem(FTextureManager::FFixupHook fixup);

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Int, gl_texture_filter);
EXTERN_CVAR(Int, gl_multisample);
EXTERN_CVAR(Bool, gl_noskyboxes);
EXTERN_CVAR(Bool, gl_multithread);
EXTERN_CVAR(Int, gl_particles_style);
EXTERN_CVAR(Int, r_actorspriteshadow);
EXTERN_CVAR(Int, r_mirror_recursions);
EXTERN_CVAR(Bool, gl_mirror_envmap);
EXTERN_CVAR(Bool, gl_portals);
EXTERN_CVAR(Int, gl_light_shadows);
EXTERN_CVAR(Int, gl_fuzztype);
EXTERN_CVAR(Int, gl_spriteclip);

namespace
{
	// A thing showing the picture `picnum` whole, at full opacity in render style `style`, linked
	// at (x, y, z) without a render radius of its own (so it is drawn from the one sector it stands
	// in) and held where it is: no gravity, no movement between tics.
	AActor *PictureThing(FLevelLocals *level, double x, double y, double z, int picnum, int style = 1)
	{
		AActor *thing = worldtest::LinkedThing(level, x, y, z);
		thing->UnlinkFromWorld(nullptr);
		thing->renderradius = 0;
		thing->LinkToWorld(nullptr);
		thing->Prev = thing->pos;
		thing->picnum = FTexHandle(picnum);
		thing->sprite = 1;
		thing->Scale = DVector2(1, 1);
		thing->Alpha = 1;
		thing->RenderStyle = LegacyRenderStyle(style);
		thing->flags |= AF1_NOGRAVITY;
		return thing;
	}

	// Room A at x 0, 256 square, floor 0 and a sky ceiling at 64; room C at x 2048, floor 0 and
	// ceiling 256, its own walls and flats. Both fully lit. Then three rooms 128 high: M at x
	// 4096, whose east wall is a mirror; P at x 6144, whose east wall is a line portal to the
	// west wall of Q at x 8192. Each room's lines run west, north, east, south.
	constexpr double MirrorRoomX = 4096, PortalRoomX = 6144, FarRoomX = 8192;
	constexpr unsigned MirrorLine = 2 * 4 + 2, PortalLine = 3 * 4 + 2;
	// Last, room O at x 10240, ceiling 96, and inside it the 64-unit square K, ceiling 128, whose
	// two-sided lines have no textures: from inside K the gap over them, up to K's ceiling, opens
	// onto nothing.
	constexpr double HackRoomX = 10240;
	constexpr unsigned HackOuter = 5, HackInner = 6;
	// And room H at x 12288, ceiling 128, whose east wall is a horizon line.
	constexpr double HorizonRoomX = 12288;
	constexpr unsigned HorizonLine = 28 + 2;
	// And room S at x 14336, whose middle is a square pillar that stops light.
	constexpr double ShadowRoomX = 14336;
	std::string SkyboxMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const struct
		{
			double x, ceiling;
			const char *floor, *ceilingFlat, *wall;
			const char *lineKeys[4];
		} rooms[] = {
		    {0, 64, "FLOOR4_8", "F_SKY1", "STARTAN3", {}},
		    {2048, 256, "FLAT5_4", "CEIL3_5", "BROWN1", {}},
		    {MirrorRoomX, 128, "FLOOR4_8", "CEIL3_5", "STARTAN3", {"", "", " special = 182;", ""}},
		    {PortalRoomX, 128, "FLAT5_4", "CEIL3_5", "STARTAN3", {"", "", " special = 156; arg0 = 7;", ""}},
		    {FarRoomX, 128, "FLOOR4_8", "FLAT5_4", "BROWN1", {" id = 7;", "", "", ""}}};
		int room = 0;
		for (const auto &r : rooms)
		{
			const double x0 = r.x, x1 = r.x + 256;
			text += "vertex { x = " + std::to_string(x0) + "; y = 0.0; }\n";
			text += "vertex { x = " + std::to_string(x0) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 256.0; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 0.0; }\n";
			text += "sector { heightfloor = 0; heightceiling = " + std::to_string(int(r.ceiling)) +
			        "; texturefloor = \"" + r.floor + "\"; textureceiling = \"" + r.ceilingFlat +
			        "\"; lightlevel = 255; }\n";
			text +=
			    "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"" + r.wall + "\"; }\n";
			for (int i = 0; i < 4; i++)
				text += "linedef { v1 = " + std::to_string(room * 4 + i) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(room) + "; blocking = true;" +
				        (r.lineKeys[i] != nullptr ? r.lineKeys[i] : "") + " }\n";
			room++;
		}
		const double x0 = HackRoomX, x1 = HackRoomX + 256, k0 = HackRoomX + 96, k1 = HackRoomX + 160;
		for (const auto &[x, y] : std::vector<std::pair<double, double>>{
		         {x0, 0}, {x0, 256}, {x1, 256}, {x1, 0}, {k0, 96}, {k0, 160}, {k1, 160}, {k1, 96}})
			text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 96; texturefloor = \"FLAT5_4\"; "
		        "textureceiling = \"CEIL3_5\"; lightlevel = 255; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT5_4\"; "
		        "textureceiling = \"FLOOR4_8\"; lightlevel = 255; }\n";
		text += "sidedef { sector = 5; texturemiddle = \"STARTAN3\"; }\n";
		text += "sidedef { sector = 6; }\nsidedef { sector = 5; }\n";
		for (int i = 0; i < 4; i++)
			text += "linedef { v1 = " + std::to_string(20 + i) +
			        "; v2 = " + std::to_string(20 + (i + 1) % 4) + "; sidefront = 5; blocking = true; }\n";
		for (int i = 0; i < 4; i++)
			text += "linedef { v1 = " + std::to_string(24 + i) +
			        "; v2 = " + std::to_string(24 + (i + 1) % 4) +
			        "; sidefront = 6; sideback = 7; twosided = true; }\n";
		const double h0 = HorizonRoomX, h1 = HorizonRoomX + 256;
		for (const auto &[x, y] :
		     std::vector<std::pair<double, double>>{{h0, 0}, {h0, 256}, {h1, 256}, {h1, 0}})
			text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		        "textureceiling = \"CEIL3_5\"; lightlevel = 255; }\n";
		text += "sidedef { sector = 7; texturemiddle = \"STARTAN3\"; }\n";
		for (int i = 0; i < 4; i++)
			text += "linedef { v1 = " + std::to_string(28 + i) +
			        "; v2 = " + std::to_string(28 + (i + 1) % 4) + "; sidefront = 8; blocking = true;" +
			        (i == 2 ? " special = 9;" : "") + " }\n";
		// Room S, dim, with a 32-unit pillar in its middle: four one-sided lines facing out.
		const double s0 = ShadowRoomX, s1 = ShadowRoomX + 256, p0 = ShadowRoomX + 112, p1 = ShadowRoomX + 144;
		for (const auto &[x, y] : std::vector<std::pair<double, double>>{
		         {s0, 0}, {s0, 256}, {s1, 256}, {s1, 0}, {p0, 112}, {p1, 112}, {p1, 144}, {p0, 144}})
			text += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLAT5_4\"; "
		        "textureceiling = \"CEIL3_5\"; lightlevel = 96; }\n";
		text += "sidedef { sector = 8; texturemiddle = \"STARTAN3\"; }\n";
		for (int loop = 0; loop < 2; loop++)
			for (int i = 0; i < 4; i++)
				text += "linedef { v1 = " + std::to_string(32 + loop * 4 + i) +
				        "; v2 = " + std::to_string(32 + loop * 4 + (i + 1) % 4) +
				        "; sidefront = 9; blocking = true; }\n";
		return text;
	}

	// A picture of one opaque colour (0xRRGGBB), or with `clearLeft` clear on its left half.
	class SolidColourPicture : public FTexture
	{
	public:
		SolidColourPicture(int w, int h, uint32_t rgb, bool clearLeft = false)
		    : Colour(0xff000000u | rgb), ClearLeft(clearLeft)
		{
			Width = uint16_t(w);
			Height = uint16_t(h);
		}
		FPixelBuffer GetBgraBitmap(const uint32_t *, int *translucency) override
		{
			FPixelBuffer out(Width, Height);
			std::fill(out.Pixels.begin(), out.Pixels.end(), Colour);
			if (ClearLeft)
				for (int y = 0; y < Height; y++)
					std::fill_n(out.Pixels.begin() + std::ptrdiff_t(y) * Width, Width / 2, 0u);
			if (translucency != nullptr) *translucency = ClearLeft ? -1 : 0;
			return out;
		}
		uint32_t Colour;
		bool ClearLeft;
	};

	class HardwareSceneTwoRooms : public VulkanTest::DeviceTest
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool SuiteVideo = false;

		static void SetUpTestSuite()
		{
			if (!PrivateServer() || !I_DisplayAvailable() || !testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices(&testsupport::DoomLevelDefinitions, true);
			const bool mounted = Engine.MountWithFreedoom2({Engine.WriteTextMap("skybox.wad", SkyboxMap())});
			EXPECT_TRUE(mounted);
			if (!mounted) return;
			Engine.ReadTextures();
			SuiteVideo = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
			Level = Engine.LoadMap("MAP01");
			Engine.SetSky("SKY1");
		}
		static void TearDownTestSuite()
		{
			Engine.Stop();
			Level = nullptr;
			if (SuiteVideo) SDL_QuitSubSystem(SDL_INIT_VIDEO);
			SuiteVideo = false;
		}

		void SetUp() override
		{
			if (!PrivateServer() || !I_DisplayAvailable())
				GTEST_SKIP() << "needs the private X server of run-with-display.sh";
			TARVEX_REQUIRE(Level != nullptr && Level->sectors.Size() == 9, "Freedoom WADs not downloaded");
			VulkanTest::DeviceTest::SetUp();
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			*vk_debug = true;
			*gl_texture_filter = 0;
			*gl_multisample = 1;
			// The pictures are compared through the glass; the mirror test adds its sheen itself.
			*gl_mirror_envmap = false;
			Window = SDL_CreateWindow("Tarvex sky box test", 0, 0, 320, 200,
			                          SDL_WINDOW_VULKAN | SDL_WINDOW_HIDDEN);
			ASSERT_NE(Window, nullptr) << SDL_GetError();
			OpenDevice(true);
			for (Sector &s : Level->sectors)
				s.Portals[0] = s.Portals[1] = 0;
		}
		void TearDown() override
		{
			if (!PrivateServer() || Level == nullptr) return;
			if (Camera != nullptr) Camera->Destroy();
			Camera = nullptr;
			*gl_noskyboxes = false;
			*gl_mirror_envmap = true;
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			*gl_multisample = 4;
			*gl_texture_filter = 6;
			VulkanTest::DeviceTest::TearDown();
		}

		Sector &RoomAt(double x) { return *Level->PointInSector(x + 128, 128); }

		// A device on the window; without `clipDistances` it acts as one whose shaders have none,
		// which must cut a portal's view in the fragment stage. Its shaders are made at its first
		// draws, after this.
		void OpenDevice(bool clipDistances)
		{
			if (Device != nullptr)
			{
				if (RenderDevice == Device) RenderDevice = nullptr;
				delete Device;
			}
			Device = static_cast<VulkanRenderDevice *>(CreateVulkanDeviceForWindow(Window, false));
			ASSERT_NE(Device, nullptr);
			if (!clipDistances) Device->GetDevice()->EnabledFeatures.Features.shaderClipDistance = VK_FALSE;
			RenderDevice = Device;
			Device->InitializeState();
			Device->SetSize(Device->GetClientWidth(), Device->GetClientHeight());
		}

		// Room A's sky shows room C from a camera 64 over its floor, turned by `yaw`.
		void PlaceCamera(double yaw)
		{
			Camera = worldtest::LinkedThing(Level, 2048 + 100, 140, 64);
			Camera->Prev = Camera->pos;
			Camera->angle = Camera->PrevAngle = yaw;
			RoomAt(0).Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(Camera));
		}

		// The view from an eye (absolute height), read back as 0xRRGGBB, rows from the top.
		std::vector<uint32_t> DrawView(const DVector3 &eye, double yaw, double pitch,
		                               AActor *viewer = nullptr)
		{
			FRenderViewpoint vp;
			vp.Pos = eye;
			vp.Yaw = yaw;
			vp.Pitch = pitch;
			vp.ViewActor = viewer;
			return DrawViewpoint(vp);
		}

		// The same from a viewpoint the test has set up beyond its eye, turn and camera.
		std::vector<uint32_t> DrawViewpoint(FRenderViewpoint vp)
		{
			hwfixtures::DrawSceneFrame(Device, Level, vp);
			return ShownPicture();
		}

		// An active point light of `radius` at `pos` in `sector`, linked into the level; its
		// colour and flags are read through `args` and `flags` while it lives.
		FLightSource *AddLight(int32_t *args, int32_t *flags, const DVector3 &pos, Sector *sector,
		                       double radius)
		{
			FLightSource *light = NewLightSource(Level);
			light->Args = args;
			light->LightFlags = flags;
			light->Pos = pos;
			light->Sector = sector;
			light->CurrentRadius = float(radius);
			light->SizeFactor = LightSizeFactor(radius);
			light->LinkRadius = float(2 * radius);
			light->Active = true;
			light->LinkToWorld();
			return light;
		}

		// The frame's view from `camera`, as the screen's frame draws it: the view window laid
		// out for the window, the camera's eye set up by the view set-up (its view position
		// included), then the scene.
		std::vector<uint32_t> DrawCameraView(AActor *camera)
		{
			const int W = Device->Width, H = Device->Height;
			const FViewWindowInfo savedWindow = ScreenViewWindow;
			ViewWindowLeft = ViewWindowTop = 0;
			R_SetViewWindow(ScreenViewpoint, ScreenViewWindow, 11, W, H, H, true);
			const bool frozen = FreezeInterpolation;
			FreezeInterpolation = true;
			Device->BeginFrame();
			HW_UpdateShadowMap(Level);
			FRenderState *state = Device->RenderState();
			Device->SetSceneRenderTarget();
			state->Clear(CT_Color | CT_Depth | CT_Stencil);
			FRenderViewpoint vp;
			RenderViewpoint(vp, camera, nullptr, 90, float(W) / float(H), 1.333333f, false, false);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
			FreezeInterpolation = frozen;
			ScreenViewWindow = savedWindow;
			return ShownPicture();
		}

		// The view north from `eye` with one white untextured square particle of size 28 at `at`,
		// lit as its sector lights it.
		std::vector<uint32_t> DrawWhiteParticle(const DVector3 &eye, const DVector3 &at)
		{
			Level->InitParticles(64);
			Level->SpawnParticle(at, DVector3(0, 0, 0), DVector3(0, 0, 0), 0xffffff, 100, 1, 28, 0, 0, 0, 0,
			                     0, 0, 0, 0);
			SubsectorDrawLists.Link(Level);
			*gl_particles_style = 0;
			const std::vector<uint32_t> picture = DrawView(eye, 90, 0);
			Level->ClearParticles();
			SubsectorDrawLists.Link(Level);
			*gl_particles_style = 1;
			return picture;
		}

		// The mean of `value` over the 4 x 4 pixels in the middle of a picture.
		template <class Value> double MiddleMean(const std::vector<uint32_t> &picture, Value value) const
		{
			const int W = Device->Width, H = Device->Height;
			double sum = 0;
			int count = 0;
			for (int y = H / 2 - 2; y < H / 2 + 2; y++)
				for (int x = W / 2 - 2; x < W / 2 + 2; x++, count++)
					sum += value(picture[size_t(y) * size_t(W) + size_t(x)]);
			return sum / count;
		}

		// The window's picture as shown, 0xRRGGBB, rows from the top.
		std::vector<uint32_t> ShownPicture()
		{
			int w = 0, h = 0;
			const std::vector<uint8_t> rows = Device->ReadOutputPixels(w, h);
			std::vector<uint32_t> out(size_t(w) * size_t(h));
			for (size_t i = 0; i < out.size(); i++)
				out[i] = uint32_t(rows[i * 3]) << 16 | uint32_t(rows[i * 3 + 1]) << 8 | rows[i * 3 + 2];
			return out;
		}

		// The bounding box (left, top, right, bottom, in pixels) of a colour in a picture, and
		// how many pixels have it.
		struct ColourBox
		{
			int box[4];
			int count = 0;
		};
		ColourBox BoxOf(const std::vector<uint32_t> &picture, uint32_t colour) const
		{
			const int W = Device->Width, H = Device->Height;
			ColourBox out{{W, H, 0, 0}};
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					if (picture[size_t(y) * size_t(W) + size_t(x)] == colour)
					{
						out.count++;
						out.box[0] = std::min(out.box[0], x), out.box[1] = std::min(out.box[1], y);
						out.box[2] = std::max(out.box[2], x + 1), out.box[3] = std::max(out.box[3], y + 1);
					}
			return out;
		}

		// With TARVEX_HW_PICTURES set, a picture goes to that folder as a PPM for a look.
		void Keep(const std::vector<uint32_t> &picture, const std::string &name) const
		{
			const char *folder = getenv("TARVEX_HW_PICTURES");
			if (folder == nullptr) return;
			std::ofstream out(std::string(folder) + "/" + name + ".ppm", std::ios::binary);
			out << "P6\n" << Device->Width << " " << Device->Height << "\n255\n";
			for (uint32_t c : picture)
			{
				const char rgb[3] = {char(c >> 16), char(c >> 8), char(c)};
				out.write(rgb, 3);
			}
		}

		VulkanRenderDevice *Device = nullptr;
		SDL_Window *Window = nullptr;
		AActor *Camera = nullptr;
	};

	const DVector3 EyeA(128, 100, 41);

	TEST_F(HardwareSceneTwoRooms, ASkyBoxCeilingShowsTheCamerasViewWhereTheSkyWas)
	{
		for (bool threaded : {false, true})
			for (double yaw : {10.0, 135.0})
			{
				SCOPED_TRACE(std::to_string(yaw) + (threaded ? " with the worker" : " on one thread"));
				*gl_multithread = threaded;
				const double pitch = -30, cameraYaw = 40;
				const std::vector<uint32_t> plain = DrawView(EyeA, yaw, pitch);
				PlaceCamera(cameraYaw);
				const std::vector<uint32_t> boxed = DrawView(EyeA, yaw, pitch);
				const std::vector<uint32_t> camera = DrawView(Camera->pos, yaw + cameraYaw, pitch, Camera);
				Keep(plain, "skybox-plain-" + std::to_string(int(yaw)));
				Keep(boxed, "skybox-boxed-" + std::to_string(int(yaw)));
				Keep(camera, "skybox-camera-" + std::to_string(int(yaw)));
				ASSERT_EQ(plain.size(), boxed.size());
				ASSERT_EQ(camera.size(), boxed.size());
				const int W = Device->Width;
				// The top row looks far over A's walls: all sky, so all the camera's view.
				int topEqual = 0;
				for (int x = 0; x < W; x++)
					topEqual += boxed[size_t(x)] == camera[size_t(x)];
				EXPECT_EQ(topEqual, W);
				// Every pixel is A's own or the camera's; where it changed, it is the camera's.
				size_t changed = 0, changedToCamera = 0, neither = 0;
				for (size_t i = 0; i < boxed.size(); i++)
				{
					if (boxed[i] != plain[i])
					{
						changed++;
						changedToCamera += boxed[i] == camera[i];
					}
					neither += boxed[i] != plain[i] && boxed[i] != camera[i];
				}
				EXPECT_GT(changed, boxed.size() / 5) << "the sky covers much of a view pitched up";
				EXPECT_GE(double(changedToCamera), 0.99 * double(changed));
				EXPECT_LE(neither, boxed.size() / 200);
				// The last rows look under the horizon, at A's walls and floor: unchanged.
				size_t bottomChanged = 0;
				for (size_t i = boxed.size() - size_t(W) * 10; i < boxed.size(); i++)
					bottomChanged += boxed[i] != plain[i];
				EXPECT_EQ(bottomChanged, 0u);

				// Without portals neither the box nor the level's sky is drawn behind the view.
				*gl_portals = false;
				const std::vector<uint32_t> off = DrawView(EyeA, yaw, pitch);
				*gl_portals = true;
				int topBoxed = 0, topSky = 0;
				for (int x = 0; x < W; x++)
					topBoxed += off[size_t(x)] == camera[size_t(x)],
					    topSky += off[size_t(x)] == plain[size_t(x)];
				EXPECT_LT(topBoxed, W / 10) << "gl_portals 0 draws the sky box";
				EXPECT_LT(topSky, W / 10) << "gl_portals 0 draws the level's sky";
				*gl_noskyboxes = true;
				EXPECT_TRUE(DrawView(EyeA, yaw, pitch) == plain) << "gl_noskyboxes 1 shows the level's sky";
				*gl_noskyboxes = false;
				// A destroyed camera leaves the level's sky.
				Camera->Destroy();
				Camera = nullptr;
				EXPECT_TRUE(DrawView(EyeA, yaw, pitch) == plain) << "a box without its camera shows the sky";
				RoomAt(0).Portals[SECTOR_CEILING] = 0;
			}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, AFlatSpriteLiesOnTheFloorAsItsPictureSeenFromAbove)
	{
		// A 32 x 16 picture with its origin in its middle, flat on A's floor under an eye 50
		// units over it looking straight down, the view's top to the north.
		const uint32_t colour = 0xd02030;
		auto *game = new FGameTexture(new SolidColourPicture(32, 16, colour), "TESTFLAT");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 16;
		game->TopOffset[0] = game->TopOffset[1] = 8;
		const int picnum = TexMan.AddGameTexture(game, false);
		AActor *thing = PictureThing(Level, 128, 128, 0, picnum);
		thing->renderflags |= ARF1_FULLBRIGHT | ARF1_FLATSPRITE;
		const int W = Device->Width, H = Device->Height;
		// Looking down, the view's depth is the height axis, which the level's pixel stretch
		// lengthens.
		const double hTan = 0.75 * double(W) / double(H), depth = 50 * Level->pixelstretch;
		const double pixels = (W / 2.0) / (depth * hTan);
		struct Case
		{
			double angle, width, height;
		} cases[] = {{270, 32, 16}, {0, 16, 32}};
		for (const Case &k : cases)
		{
			SCOPED_TRACE(k.angle);
			thing->angle = thing->PrevAngle = k.angle;
			const std::vector<uint32_t> picture = DrawView(DVector3(128, 128, 50), 90, 90);
			Keep(picture, "flat-" + std::to_string(int(k.angle)));
			int box[4] = {W, H, 0, 0}, count = 0;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					if (picture[size_t(y) * size_t(W) + size_t(x)] == colour)
					{
						count++;
						box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
						box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
					}
			ASSERT_GT(count, 0) << "the floor covers the flat sprite";
			EXPECT_NEAR(box[2] - box[0], k.width * pixels, 2.0);
			EXPECT_NEAR(box[3] - box[1], k.height * pixels, 2.0);
			EXPECT_NEAR((box[0] + box[2]) / 2.0, W / 2.0, 1.5);
			EXPECT_NEAR((box[1] + box[3]) / 2.0, H / 2.0, 1.5);
			// The whole rectangle is the picture's.
			EXPECT_GE(count, (box[2] - box[0] - 2) * (box[3] - box[1] - 2));
		}
		thing->Destroy();
	}

	TEST_F(HardwareSceneTwoRooms, AnOrthographicViewShowsThingsAtOneSizeWhateverTheirDistance)
	{
		// Room C's camera at (2188, 128) looking east, its view position 100 behind it; two
		// full-bright 32 x 32 pictures stand 60 and 160 ahead of the eye, 40 to its left and to
		// its right. Orthographic, the view's half-height is tan(45) x 100 / (4 / 3) = 75 units
		// and its half-width 1.6 times that: each picture is 32 x 320 / 240 pixels wide wherever
		// it stands, its middle 40 x 320 / 240 pixels off the view's. In perspective the near one
		// is the wider.
		const uint32_t colours[2] = {0xd02030, 0x20d030};
		AActor *things[2];
		for (int k = 0; k < 2; k++)
		{
			auto *game = new FGameTexture(new SolidColourPicture(32, 32, colours[k]),
			                              ("TESTORT" + std::to_string(k)).c_str());
			game->UseType = ETextureUse::Sprite;
			game->LeftOffset[0] = game->LeftOffset[1] = 16;
			game->TopOffset[0] = game->TopOffset[1] = 32;
			const int picnum = TexMan.AddGameTexture(game, false);
			things[k] = PictureThing(Level, k == 0 ? 2148 : 2248, k == 0 ? 168 : 88, 0, picnum);
			things[k]->renderflags |= ARF1_FULLBRIGHT;
		}
		Camera = worldtest::LinkedThing(Level, 2188, 128, 0);
		Camera->Prev = Camera->pos;
		Camera->angle = Camera->PrevAngle = 0;
		Camera->CameraHeight = 16;
		Camera->renderflags |= ARF1_INVISIBLE;
		auto *viewPos = new DViewPosition;
		viewPos->ViewOffset = DVector3(-100, 0, 0);
		Camera->ViewPos = viewPos;
		const int W = Device->Width, H = Device->Height;
		const double perUnit = W / (2 * 1.6 * 75.0);
		for (const int32_t flags : {VIEWPOS_ORTHOGRAPHIC, 0})
		{
			SCOPED_TRACE(flags != 0 ? "orthographic" : "perspective");
			viewPos->ViewFlags = flags;
			const std::vector<uint32_t> picture = DrawCameraView(Camera);
			Keep(picture, flags != 0 ? "ortho" : "ortho-perspective");
			const ColourBox near = BoxOf(picture, colours[0]), far = BoxOf(picture, colours[1]);
			ASSERT_GT(near.count, 0);
			ASSERT_GT(far.count, 0);
			const int nearWidth = near.box[2] - near.box[0], farWidth = far.box[2] - far.box[0];
			if (flags == 0)
			{
				EXPECT_GT(nearWidth, farWidth + 20);
				continue;
			}
			for (const ColourBox *c : {&near, &far})
			{
				EXPECT_NEAR(c->box[2] - c->box[0], 32 * perUnit, 1.5);
				EXPECT_NEAR(c->box[3] - c->box[1], 32 * perUnit * Level->pixelstretch, 1.5);
				// Its bottom on the floor, 16 under the eye's row.
				EXPECT_NEAR(c->box[3], H / 2.0 + 16 * perUnit * Level->pixelstretch, 1.5);
			}
			EXPECT_NEAR((near.box[0] + near.box[2]) / 2.0, W / 2.0 - 40 * perUnit, 1.5);
			EXPECT_NEAR((far.box[0] + far.box[2]) / 2.0, W / 2.0 + 40 * perUnit, 1.5);
		}
		Camera->ViewPos = nullptr;
		viewPos->Destroy();
		for (AActor *thing : things)
			thing->Destroy();
	}

	TEST_F(HardwareSceneTwoRooms, AParticleIsASquareOfItsColourAndNothingAtAlphaZero)
	{
		// A full-bright particle of size 28, 50 units ahead of an eye looking north at its
		// height: untextured, a square across the view 2 x 28 / 7 / sqrt(stretch) units on each
		// side, its height stretched as the view stretches heights.
		const uint32_t colour = 0x20d040;
		const DVector3 eye(128, 100, 30);
		auto draw = [&](double alpha, int style)
		{
			Level->InitParticles(64);
			Level->SpawnParticle(DVector3(128, 150, 30), DVector3(0, 0, 0), DVector3(0, 0, 0), colour, 100,
			                     alpha, 28, 0, 0, 0, 0, 0, SPF_FULLBRIGHT, 0, 0);
			SubsectorDrawLists.Link(Level);
			*gl_particles_style = style;
			const std::vector<uint32_t> picture = DrawView(eye, 90, 0);
			Level->ClearParticles();
			SubsectorDrawLists.Link(Level);
			*gl_particles_style = 1;
			return picture;
		};
		const int W = Device->Width, H = Device->Height;
		auto box = [&](const std::vector<uint32_t> &picture, int out[5])
		{
			out[0] = W, out[1] = H, out[2] = out[3] = out[4] = 0;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
					if (picture[size_t(y) * size_t(W) + size_t(x)] == colour)
					{
						out[4]++;
						out[0] = std::min(out[0], x), out[1] = std::min(out[1], y);
						out[2] = std::max(out[2], x + 1), out[3] = std::max(out[3], y + 1);
					}
		};
		const double hTan = 0.75 * double(W) / double(H), pixels = (W / 2.0) / (50 * hTan);
		const double half = 28.0 / 7 / std::sqrt(double(Level->pixelstretch));
		int square[5];
		const std::vector<uint32_t> plain = draw(1, 0);
		Keep(plain, "particle-square");
		box(plain, square);
		ASSERT_GT(square[4], 0) << "the particle is drawn";
		EXPECT_NEAR(square[2] - square[0], 2 * half * pixels, 1.5);
		EXPECT_NEAR(square[3] - square[1], 2 * half * Level->pixelstretch * pixels, 1.5);
		EXPECT_NEAR((square[0] + square[2]) / 2.0, W / 2.0, 1.0);
		EXPECT_NEAR((square[1] + square[3]) / 2.0, H / 2.0, 1.0);
		EXPECT_GE(square[4], (square[2] - square[0]) * (square[3] - square[1])) << "filled whole";

		int none[5];
		box(draw(0, 0), none);
		EXPECT_EQ(none[4], 0) << "a particle of alpha 0 draws nothing";

		// The round picture: a disc of the colour, its square's corners left clear.
		int round[5];
		const std::vector<uint32_t> disc = draw(1, 1);
		Keep(disc, "particle-round");
		box(disc, round);
		ASSERT_GT(round[4], 0) << "the round particle is drawn";
		EXPECT_NE(disc[size_t(round[1]) * size_t(W) + size_t(round[0])], colour);
		EXPECT_LT(round[4], (round[2] - round[0]) * (round[3] - round[1]));
	}

	TEST_F(HardwareSceneTwoRooms, AParticleThatAnimatesItsTextureShowsTheFrameItsOwnClockReachesEachTic)
	{
		// A red, green and blue picture, 7, 3.5 and 14 tics long (200, 100 and 400 ms), in one
		// list animation: a round of 24.5 tics from the particle's spawn.
		const uint32_t colours[3] = {0xff0000, 0x00ff00, 0x0000ff};
		int frames[3];
		TDynArray<FTexAnimStep> steps;
		const uint32_t lengths[3] = {200, 100, 400};
		for (int k = 0; k < 3; k++)
		{
			auto *game = new FGameTexture(new SolidColourPicture(8, 8, colours[k]),
			                              ("TESTANI" + std::to_string(k)).c_str());
			game->UseType = ETextureUse::Sprite;
			frames[k] = TexMan.AddGameTexture(game, false);
			steps.Push({lengths[k], 0, frames[k]});
		}
		ASSERT_NE(TexAnim.AddListAnimation(frames[0], steps), nullptr);
		auto *still = new FGameTexture(new SolidColourPicture(8, 8, 0xffff00), "TESTANIS");
		still->UseType = ETextureUse::Sprite;
		const int stillTexture = TexMan.AddGameTexture(still, false);

		const int32_t spawnTime = 1000;
		const int32_t oldTime = Level->maptime;
		Level->maptime = spawnTime;
		Level->InitParticles(64);
		auto spawn = [&](int texture, int flags)
		{
			Level->SpawnParticle(DVector3(128, 150, 30), DVector3(0, 0, 0), DVector3(0, 0, 0), 0xffffff, 100,
			                     1, 28, 0, 0, 0, 0, 0, flags, texture, 0);
			return &Level->Particles[Level->ActiveParticles];
		};
		FParticle *p = spawn(frames[0], SPF_LOCAL_ANIM | SPF_FULLBRIGHT);
		ASSERT_EQ(p->AnimData.StartTime, spawnTime);
		const struct
		{
			double since;
			int frame;
		} ticks[] = {{0, 0},  {3.5, 0}, {6.5, 0}, {7.5, 1}, {10, 1}, {11, 2},    {17.25, 2},
		             {24, 2}, {25, 0},  {31, 0},  {32, 1},  {36, 2}, {49.25, 0}, {60, 2}};
		for (const auto &t : ticks)
			EXPECT_EQ(HW_ParticleAnimationFrame(*p, spawnTime + t.since), frames[t.frame]) << t.since;

		// Seen first long after its spawn, a clock shows what it would have shown all along.
		FParticle *late = spawn(frames[0], SPF_LOCAL_ANIM | SPF_FULLBRIGHT);
		EXPECT_EQ(HW_ParticleAnimationFrame(*late, spawnTime + 2450 + 1), frames[0]);
		EXPECT_EQ(HW_ParticleAnimationFrame(*late, spawnTime + 2450 + 8), frames[1]);
		// A frozen level moves the start on with the time: the frame stays.
		late->AnimData.StartTime += 100;
		EXPECT_EQ(HW_ParticleAnimationFrame(*late, spawnTime + 100 + 8), frames[1]);
		// Without the flag, or without an animation, the texture is its own.
		EXPECT_EQ(HW_ParticleAnimationFrame(*spawn(frames[0], SPF_FULLBRIGHT), spawnTime + 8), frames[0]);
		EXPECT_EQ(HW_ParticleAnimationFrame(*spawn(stillTexture, SPF_LOCAL_ANIM), spawnTime + 8),
		          stillTexture);

		// Drawn: the square 50 ahead of the eye in the colour of the frame its clock shows.
		Level->ClearParticles();
		Level->maptime = spawnTime;
		spawn(frames[0], SPF_LOCAL_ANIM | SPF_FULLBRIGHT);
		SubsectorDrawLists.Link(Level);
		const int W = Device->Width, H = Device->Height;
		for (const auto &[since, frame] : std::vector<std::pair<int, int>>{{2, 0}, {9, 1}, {20, 2}, {26, 0}})
		{
			SCOPED_TRACE(since);
			Level->maptime = spawnTime + since;
			const std::vector<uint32_t> picture = DrawView(DVector3(128, 100, 30), 90, 0);
			EXPECT_EQ(picture[size_t(H / 2) * size_t(W) + size_t(W / 2)], colours[frame]);
		}
		Level->ClearParticles();
		SubsectorDrawLists.Link(Level);
		Level->maptime = oldTime;
	}

	TEST_F(HardwareSceneTwoRooms, AThingFloatingOverTheFloorCastsAHalfDarkShadowBeneathIt)
	{
		// A 16 x 32 picture with its origin at its bottom's middle, its thing 20 over A's floor and
		// 60 ahead of an eye looking north: its shadow is the picture flattened to 0.15 of its
		// height on the floor, black at half opacity.
		auto *game = new FGameTexture(new SolidColourPicture(16, 32, 0xe0e0e0), "TESTSHAD");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 8;
		game->TopOffset[0] = game->TopOffset[1] = 32;
		const int picnum = TexMan.AddGameTexture(game, false);
		AActor *thing = PictureThing(Level, 128, 120, 20, picnum);
		thing->floorz = 0;
		thing->renderflags |= ARF1_FULLBRIGHT | ARF1_CASTSPRITESHADOW;
		const DVector3 eye(128, 60, 41);
		*r_actorspriteshadow = 0;
		const std::vector<uint32_t> plain = DrawView(eye, 90, 0);
		*r_actorspriteshadow = 1;
		const std::vector<uint32_t> shadowed = DrawView(eye, 90, 0);
		thing->Destroy();
		Keep(shadowed, "shadow");
		const int W = Device->Width, H = Device->Height;
		const double vTan = 0.75, hTan = vTan * double(W) / double(H), d = 60;
		auto row = [&](double z)
		{ return H / 2.0 - (z - eye.Z) * Level->pixelstretch / (d * vTan) * (H / 2.0); };
		auto column = [&](double right) { return W / 2.0 + right / (d * hTan) * (W / 2.0); };
		int box[4] = {W, H, 0, 0}, changed = 0, halved = 0;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const uint32_t a = plain[size_t(y) * size_t(W) + size_t(x)],
				               b = shadowed[size_t(y) * size_t(W) + size_t(x)];
				if (a == b) continue;
				changed++;
				box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
				box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
				bool half = true;
				for (int shift : {0, 8, 16})
					half = half && std::abs(int((b >> shift) & 255) - int((a >> shift) & 255) / 2) <= 2;
				halved += half;
			}
		ASSERT_GT(changed, 0) << "r_actorspriteshadow 1 draws the shadow of a thing that casts one";
		EXPECT_EQ(halved, changed) << "the shadow is black at half opacity";
		EXPECT_NEAR(box[0], column(-8), 1.5);
		EXPECT_NEAR(box[2], column(8), 1.5);
		EXPECT_NEAR(box[1], row(32 * 0.15), 1.5);
		EXPECT_NEAR(box[3], std::min(row(0), double(H)), 1.5);
	}

	TEST_F(HardwareSceneTwoRooms, ASkyTransferredFromALineShowsItsUpperTextureAndSkyFogCoversTheSky)
	{
		const double yaw = 10, pitch = -30;
		const std::vector<uint32_t> plain = DrawView(EyeA, yaw, pitch);
		// Room C's first line carries the sky: its upper texture, unmirrored by its third
		// argument, shows as the level's own sky of that texture would.
		Line &line = Level->lines[4];
		Side *side = line.sidedef[0];
		ASSERT_NE(side, nullptr);
		const FTexHandle brown = FTexHandle(TexMan.CheckForTexture("BROWN1", ETextureUse::Wall));
		ASSERT_GT(brown.GetIndex(), 0);
		const FTexHandle oldUpper = side->GetTexture(SIDE_TOP), oldSky = Level->skytexture1;
		side->SetTexture(SIDE_TOP, brown);
		line.args[2] = 1;
		RoomAt(0).sky = 0x40000000 + 4 + 1;
		const std::vector<uint32_t> transferred = DrawView(EyeA, yaw, pitch);
		RoomAt(0).sky = 0;
		Level->skytexture1 = brown;
		const std::vector<uint32_t> levelBrown = DrawView(EyeA, yaw, pitch);
		Level->skytexture1 = oldSky;
		EXPECT_TRUE(transferred == levelBrown) << "the line's texture is the sky";
		EXPECT_FALSE(transferred == plain);
		// Mirrored when the argument is 0.
		line.args[2] = 0;
		RoomAt(0).sky = 0x40000000 + 4 + 1;
		EXPECT_FALSE(DrawView(EyeA, yaw, pitch) == transferred) << "a mirrored transfer";
		// A line outside the map's lines leaves the level's sky.
		RoomAt(0).sky = 0x40000000 + 100000;
		EXPECT_TRUE(DrawView(EyeA, yaw, pitch) == plain) << "a transfer from no line";
		RoomAt(0).sky = 0;
		side->SetTexture(SIDE_TOP, oldUpper);

		// Sky fog above 255 lays the sector's fade colour over the sky at full strength.
		const uint32_t oldFade = RoomAt(0).Colormap.FadeColor;
		RoomAt(0).Colormap.FadeColor = 0xff0000;
		Level->skyfog = 300;
		const std::vector<uint32_t> fogged = DrawView(EyeA, yaw, pitch);
		Level->skyfog = 0;
		const std::vector<uint32_t> unfogged = DrawView(EyeA, yaw, pitch);
		RoomAt(0).Colormap.FadeColor = oldFade;
		const int W = Device->Width;
		int red = 0, unfoggedRed = 0;
		for (int x = 0; x < W; x++)
		{
			red += fogged[size_t(x)] == 0xff0000u;
			unfoggedRed += unfogged[size_t(x)] == 0xff0000u;
		}
		EXPECT_EQ(red, W) << "the top row, all sky, is the fade colour";
		EXPECT_EQ(unfoggedRed, 0);
	}

	TEST_F(HardwareSceneTwoRooms, ATwoLayerSkyShowsItsBackLayerOverTheMainOneWhereTheBackIsNotClear)
	{
		// The level's first sky is the back layer, clear on its left half and red on its right;
		// the second, all blue, is the main one. Along the view's row three fifths down, all sky
		// below the dome's top strips (where both layers fade into the caps), the dome shows red
		// where the back layer's texels are and blue where they are clear: both, and nothing else.
		auto *back = new FGameTexture(new SolidColourPicture(256, 128, 0xff0000, true), "TESTSKYB");
		auto *main = new FGameTexture(new SolidColourPicture(256, 128, 0x0000ff), "TESTSKYM");
		back->UseType = main->UseType = ETextureUse::Wall;
		const FTexHandle backSky(TexMan.AddGameTexture(back, false)),
		    mainSky(TexMan.AddGameTexture(main, false));
		const FTexHandle oldSky[2] = {Level->skytexture1, Level->skytexture2};
		const uint32_t oldFlags = Level->flags;
		Level->flags |= 0x4; // doublesky
		Level->skytexture1 = backSky;
		Level->skytexture2 = mainSky;
		const std::vector<uint32_t> picture = DrawView(EyeA, 10, -30);
		Keep(picture, "doublesky");
		Level->flags = oldFlags;
		Level->skytexture1 = oldSky[0];
		Level->skytexture2 = oldSky[1];
		const int W = Device->Width;
		const size_t row = size_t(Device->Height * 3 / 5) * size_t(W);
		int red = 0, blue = 0;
		for (int x = 0; x < W; x++)
		{
			red += picture[row + size_t(x)] == 0xff0000u;
			blue += picture[row + size_t(x)] == 0x0000ffu;
		}
		EXPECT_GT(red, W / 8) << "the back layer is hidden";
		EXPECT_GT(blue, W / 8) << "the main layer is hidden";
		EXPECT_EQ(red + blue, W);
	}

	TEST_F(HardwareSceneTwoRooms, AVisualThinkerShowsItsPictureWhereItsOffsetsPutIt)
	{
		// A 16 x 24 picture with its origin at its bottom's middle, on a visual thinker 10 over
		// A's floor and 60 ahead of an eye looking north, full bright.
		const uint32_t colour = 0x3050e0;
		auto *game = new FGameTexture(new SolidColourPicture(16, 24, colour), "TESTVTHK");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 8;
		game->TopOffset[0] = game->TopOffset[1] = 24;
		const int picnum = TexMan.AddGameTexture(game, false);
		DVisualThinker *thinker = SpawnVisualThinker(Level, RUNTIME_CLASS(DVisualThinker));
		ASSERT_NE(thinker, nullptr);
		thinker->PT.Pos = thinker->Prev = DVector3(128, 120, 10);
		thinker->PT.Texture = picnum;
		thinker->PT.Flags = SPF_FULLBRIGHT;
		thinker->PT.subsector = nullptr;
		SubsectorDrawLists.Link(Level);
		const DVector3 eye(128, 60, 41);
		const std::vector<uint32_t> picture = DrawView(eye, 90, 0);
		thinker->Destroy();
		SubsectorDrawLists.Link(Level);
		EXPECT_TRUE(DrawView(eye, 90, 0) != picture) << "gone with its thinker";
		Keep(picture, "visualthinker");
		const int W = Device->Width, H = Device->Height;
		const double vTan = 0.75, hTan = vTan * double(W) / double(H), d = 60;
		auto row = [&](double z)
		{ return H / 2.0 - (z - eye.Z) * Level->pixelstretch / (d * vTan) * (H / 2.0); };
		auto column = [&](double right) { return W / 2.0 + right / (d * hTan) * (W / 2.0); };
		int box[4] = {W, H, 0, 0}, count = 0;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				if (picture[size_t(y) * size_t(W) + size_t(x)] == colour)
				{
					count++;
					box[0] = std::min(box[0], x), box[1] = std::min(box[1], y);
					box[2] = std::max(box[2], x + 1), box[3] = std::max(box[3], y + 1);
				}
		ASSERT_GT(count, 0);
		EXPECT_NEAR(box[0], column(-8), 1.5);
		EXPECT_NEAR(box[2], column(8), 1.5);
		EXPECT_NEAR(box[1], row(10 + 24), 1.5);
		EXPECT_NEAR(box[3], row(10), 1.5);
	}

	// The pixels of `shot` that differ from `plain`, and of those how many equal `model` with
	// its columns in `model`'s order or exchanged left to right.
	struct Agreement
	{
		size_t changed = 0, equal = 0;
	};
	Agreement CompareChanged(const std::vector<uint32_t> &plain, const std::vector<uint32_t> &shot,
	                         const std::vector<uint32_t> &model, int W, bool exchanged)
	{
		Agreement a;
		for (size_t i = 0; i < shot.size(); i++)
		{
			if (shot[i] == plain[i]) continue;
			a.changed++;
			const size_t x = i % size_t(W), row = i - x;
			const uint32_t m = model[row + (exchanged ? size_t(W) - 1 - x : x)];
			bool near = true;
			for (int c = 0; c < 24; c += 8)
				near = near && std::abs(int((shot[i] >> c) & 0xff) - int((m >> c) & 0xff)) <= 2;
			a.equal += near;
		}
		return a;
	}

	TEST_F(HardwareSceneTwoRooms, AmbientOcclusionReachesAMirrorsViewWhileThePortalBudgetLasts)
	{
		// The room seen in the mirror is darkened in its corners by its own occlusion pass with a
		// portal budget of one, and not with none; the view outside the mirror is the same.
		auto *ssao = dynamic_cast<FIntCVar *>(FindConsoleVariable("gl_ssao"));
		auto *budget = dynamic_cast<FIntCVar *>(FindConsoleVariable("gl_ssao_portals"));
		ASSERT_NE(ssao, nullptr);
		ASSERT_NE(budget, nullptr);
		const int oldSsao = *ssao, oldBudget = *budget;
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		*ssao = 1;
		*r_mirror_recursions = 1;
		*budget = 0;
		const std::vector<uint32_t> without = DrawView(eye, 0, 0);
		*budget = 1;
		const std::vector<uint32_t> with = DrawView(eye, 0, 0);
		*budget = 0;
		const std::vector<uint32_t> again = DrawView(eye, 0, 0);
		*r_mirror_recursions = 4;
		*ssao = oldSsao;
		*budget = oldBudget;
		Keep(without, "ssao-mirror-0");
		Keep(with, "ssao-mirror-1");
		EXPECT_EQ(without, again) << "the same view twice";
		size_t changed = 0;
		for (size_t i = 0; i < with.size(); i++)
			changed += with[i] != without[i];
		EXPECT_GT(changed, with.size() / 200) << "the mirror's view takes its own occlusion";
	}

	TEST_F(HardwareSceneTwoRooms, AMirrorShowsTheRoomAsTheReflectedEyeSeesItLeftAndRightExchanged)
	{
		Line &mirror = Level->lines[MirrorLine];
		ASSERT_EQ(mirror.special, 182);
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		const int W = Device->Width;
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			mirror.special = 0;
			const std::vector<uint32_t> wall = DrawView(eye, 0, 0);
			mirror.special = 182;
			*r_mirror_recursions = 1;
			const std::vector<uint32_t> mirrored = DrawView(eye, 0, 0);
			// The reflected eye stands as far behind the mirror as the eye before it, a tenth of a
			// unit nearer, and looks back; seen from there the mirror line is a back face.
			const DVector3 reflected(2 * (MirrorRoomX + 256) - eye.X - 0.1, eye.Y, eye.Z);
			const std::vector<uint32_t> behind = DrawView(reflected, 180, 0);
			*r_mirror_recursions = 0;
			const std::vector<uint32_t> tooDeep = DrawView(eye, 0, 0);
			*r_mirror_recursions = 4;
			Keep(wall, "mirror-wall");
			Keep(mirrored, "mirror-1");
			Keep(behind, "mirror-behind");
			Keep(tooDeep, "mirror-0");

			const Agreement a = CompareChanged(wall, mirrored, behind, W, true);
			EXPECT_GT(a.changed, mirrored.size() / 3) << "the mirror fills the middle of the view";
			EXPECT_GE(double(a.equal), 0.98 * double(a.changed));
			const Agreement b = CompareChanged(wall, mirrored, behind, W, false);
			EXPECT_LT(double(b.equal), 0.7 * double(b.changed)) << "not the unexchanged picture";
			// Past the recursion limit the mirror's area is cleared to black, and only it: every
			// other pixel is the wall's.
			size_t black = 0, elsewhere = 0, changed = 0;
			for (size_t i = 0; i < tooDeep.size(); i++)
			{
				elsewhere += tooDeep[i] != 0 && tooDeep[i] != wall[i];
				if (mirrored[i] != wall[i]) changed++, black += tooDeep[i] == 0;
			}
			EXPECT_GE(double(black), 0.99 * double(changed));
			EXPECT_EQ(elsewhere, 0u);
			// Without portals drawn the wall's pieces are simply missing.
			*gl_portals = false;
			EXPECT_FALSE(DrawView(eye, 0, 0) == mirrored);
			*gl_portals = true;
			// The sheen is added over the reflection: no pixel of the glass darkens, most lighten.
			*gl_mirror_envmap = true;
			const std::vector<uint32_t> sheen = DrawView(eye, 0, 0);
			*gl_mirror_envmap = false;
			Keep(sheen, "mirror-sheen");
			size_t lighter = 0, darker = 0;
			for (size_t i = 0; i < sheen.size(); i++)
			{
				if (mirrored[i] == wall[i]) continue;
				for (int c = 0; c < 24; c += 8)
				{
					const int was = int((mirrored[i] >> c) & 0xff), now = int((sheen[i] >> c) & 0xff);
					darker += now + 2 < was;
				}
				lighter += ((sheen[i] >> 8) & 0xff) > ((mirrored[i] >> 8) & 0xff) + 4;
			}
			EXPECT_EQ(darker, 0u);
			EXPECT_GT(lighter, changed / 2);
		}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, ALinePortalShowsWhatADirectShotFromTheCarriedEyeShows)
	{
		Line &source = Level->lines[PortalLine];
		ASSERT_TRUE(source.isVisualPortal()) << "the map's Line_SetPortal made a visible portal";
		const DVector3 eye(PortalRoomX + 100, 90, 41);
		const int W = Device->Width;
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			*gl_portals = false;
			const std::vector<uint32_t> off = DrawView(eye, 10, 0);
			*gl_portals = true;
			const std::vector<uint32_t> through = DrawView(eye, 10, 0);
			// P's east wall stands where Q's west wall stands, 1792 units to the west of it.
			const std::vector<uint32_t> direct =
			    DrawView(eye + DVector3(FarRoomX - (PortalRoomX + 256), 0, 0), 10, 0);
			Keep(off, "lineportal-off");
			Keep(through, "lineportal-on");
			Keep(direct, "lineportal-direct");
			const Agreement a = CompareChanged(off, through, direct, W, false);
			EXPECT_GT(a.changed, through.size() / 5);
			EXPECT_GE(double(a.equal), 0.98 * double(a.changed));
		}
		*gl_multithread = true;
	}

	// A camera that walked through P's portal in this tic stands just past Q's west wall, right
	// before the eye carried through the portal: while the eye is still on the piece of its path
	// that crosses the portal, the portal's view leaves the camera's own sprite out. Off that
	// piece, without a crossing, or with a camera that asks to be seen, the sprite shows.
	TEST_F(HardwareSceneTwoRooms, ACameraThatJustCrossedALinePortalIsNotSeenThroughIt)
	{
		ASSERT_TRUE(Level->lines[PortalLine].isVisualPortal());
		const uint32_t colour = 0x20c020;
		auto *game = new FGameTexture(new SolidColourPicture(32, 64, colour), "TESTCROS");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 16;
		game->TopOffset[0] = game->TopOffset[1] = 64;
		const int picnum = TexMan.AddGameTexture(game, false);
		// 8 units into Q; the eye 12 units before P's east wall comes out 20 units behind it.
		AActor *camera = PictureThing(Level, FarRoomX + 8, 128, 0, picnum);
		const double wall = PortalRoomX + 256;
		const DVector3 eye(wall - 12, 128, 41), before(wall - 40, 128, 41), met(wall, 128, 41);
		auto draw = [&](const DVector3 &start, const DVector3 &end, bool drawCamera, bool invisible)
		{
			camera->renderflags = ARF1_FULLBRIGHT | (invisible ? uint32_t(ARF1_INVISIBLE) : 0u);
			FRenderViewpoint vp;
			vp.Pos = vp.CameraOrigin = eye;
			vp.ViewActor = camera;
			vp.DrawCameraActor = drawCamera;
			vp.SegmentStart = start;
			vp.SegmentEnd = end;
			return DrawViewpoint(vp);
		};
		const std::vector<uint32_t> without = draw(eye, eye, false, true);
		const std::vector<testsupport::FPortalCrossingCase> cases =
		    testsupport::PortalCrossingCases(eye, before, met);
		for (const testsupport::FPortalCrossingCase &c : cases)
		{
			SCOPED_TRACE(std::to_string(&c - cases.data()));
			const std::vector<uint32_t> picture = draw(c.start, c.end, c.drawCamera, false);
			size_t changed = 0;
			for (size_t i = 0; i < picture.size(); i++)
				changed += picture[i] != without[i];
			if (c.seen)
				EXPECT_GT(changed, picture.size() / 20) << "the camera's sprite fills much of the portal";
			else
				EXPECT_EQ(changed, 0u);
		}
		camera->Destroy();
	}

	// Under deep water the particles of a sector are lit as the view sees the sector, through its
	// height transfer: below the transfer floor, by the control sector's light.
	TEST_F(HardwareSceneTwoRooms, AParticleUnderDeepWaterTakesTheControlSectorsLight)
	{
		Sector &q = RoomAt(FarRoomX);
		Sector control = q;
		control.heightsec = nullptr;
		control.floorplane.SetAtHeight(64, 0);
		control.ceilingplane.SetAtHeight(120, 1);
		control.lightlevel = 64;
		const DVector3 eye(FarRoomX + 128, 64, 41), at(FarRoomX + 128, 114, 41);
		// The particle's mean green in the middle of the picture.
		auto brightness = [&](bool deep)
		{
			q.heightsec = deep ? &control : nullptr;
			const std::vector<uint32_t> picture = DrawWhiteParticle(eye, at);
			q.heightsec = nullptr;
			return MiddleMean(picture, [](uint32_t c) { return double((c >> 8) & 0xff); });
		};
		const double dry = brightness(false), deep = brightness(true);
		EXPECT_GT(dry, 150) << "lit by the room's own light";
		EXPECT_LT(deep, dry - 60) << "lit by the control sector's";
	}

	TEST_F(HardwareSceneTwoRooms, PortalInfoPrintsOneFramesPortalTreeNestedTwoBlanksAPortal)
	{
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		*r_mirror_recursions = 2;
		std::string first, second;
		{
			maptest::PrintCapture capture;
			// Run at once: while the game starts up the console keeps commands for later.
			FConsoleCommand *command = FindConsoleCommand("gl_portalinfo");
			ASSERT_NE(command, nullptr);
			FCommandLine args("gl_portalinfo");
			command->Run(args, 0);
			DrawView(eye, 0, 0);
			first = capture.Output();
		}
		{
			maptest::PrintCapture capture;
			DrawView(eye, 0, 0);
			second = capture.Output();
		}
		*r_mirror_recursions = 4;
		// The reflected view sees no mirror: the line is behind its own portal.
		EXPECT_EQ(first, "1 portals, depth = 1\n{\n"
		                 "  Processing Mirror, depth = 1\n"
		                 "  0 portals, depth = 2\n"
		                 "  {\n"
		                 "  }\n"
		                 "}\n");
		EXPECT_EQ(second, "");
	}

	TEST_F(HardwareSceneTwoRooms, AGapOverAMissingUpperTextureShowsTheLowerCeilingBeyondNotAHole)
	{
		// The column renderer drew O's ceiling on over K where K's lines lack their upper
		// texture: the view from inside K is the view of a K whose ceiling were O's.
		const DVector3 eye(HackRoomX + 128, 128, 41);
		Sector &inner = Level->sectors[HackInner];
		const Sector &outer = Level->sectors[HackOuter];
		for (bool threaded : {false, true})
			for (double yaw : {0.0, 135.0})
			{
				SCOPED_TRACE(std::to_string(yaw) + (threaded ? " with the worker" : " on one thread"));
				*gl_multithread = threaded;
				std::vector<uint32_t> pictures[2];
				for (int white = 0; white < 2; white++)
				{
					for (int i = 0; i < 3; i++)
						Device->clearColor[i] = white ? 255.0f : 0.0f;
					pictures[white] = DrawView(eye, yaw, -35);
				}
				for (int i = 0; i < 3; i++)
					Device->clearColor[i] = 0.0f;
				EXPECT_TRUE(pictures[0] == pictures[1]) << "the clear colour shows through a hole";
				// K given O's ceiling: its height, texture and placement.
				const Secplane plane = inner.ceilingplane;
				const double texZ = inner.GetPlaneTexZ(SECTOR_CEILING);
				const FTexHandle texture = inner.GetTexture(SECTOR_CEILING);
				inner.ceilingplane = outer.ceilingplane;
				inner.SetPlaneTexZ(SECTOR_CEILING, outer.GetPlaneTexZ(SECTOR_CEILING));
				inner.SetTexture(SECTOR_CEILING, outer.GetTexture(SECTOR_CEILING));
				const std::vector<uint32_t> lowered = DrawView(eye, yaw, -35);
				inner.ceilingplane = plane;
				inner.SetPlaneTexZ(SECTOR_CEILING, texZ);
				inner.SetTexture(SECTOR_CEILING, texture);
				Keep(pictures[0], "hack-" + std::to_string(int(yaw)));
				Keep(lowered, "hack-lowered-" + std::to_string(int(yaw)));
				size_t differ = 0;
				for (size_t i = 0; i < lowered.size(); i++)
					differ += lowered[i] != pictures[0][i];
				EXPECT_LE(differ, lowered.size() / 500);
			}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, AStackedCeilingShowsTheDisplacedRoomAsADirectShotFromThereDoes)
	{
		// M's ceiling opens onto room C, 2048 units west, which rises to 256: through the
		// ceiling the eye sees C above the height of M's ceiling, as from C itself.
		Sector &m = RoomAt(MirrorRoomX);
		const DVector2 displacement(2048 - MirrorRoomX, 0);
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			const std::vector<uint32_t> plain = DrawView(eye, 180, -35);
			// With its plane's alpha 0, as map set-up leaves it: none of M's ceiling over it.
			m.planes[SECTOR_CEILING].alpha = 0;
			m.Portals[SECTOR_CEILING] = int32_t(
			    Level->AddSectorPortal(PORTS_PORTAL, SECTOR_CEILING, &m, &RoomAt(2048), displacement));
			const std::vector<uint32_t> stacked = DrawView(eye, 180, -35);
			m.Portals[SECTOR_CEILING] = 0;
			m.planes[SECTOR_CEILING].alpha = 1;
			const std::vector<uint32_t> direct =
			    DrawView(eye + DVector3(displacement.X, displacement.Y, 0), 180, -35);
			Keep(stacked, "stacked");
			Keep(direct, "stacked-direct");
			const Agreement a = CompareChanged(plain, stacked, direct, Device->Width, false);
			EXPECT_GT(a.changed, stacked.size() / 5) << "the ceiling fills the top of a view pitched up";
			EXPECT_GE(double(a.equal), 0.98 * double(a.changed));
		}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, AHorizonLinesFloorRunsOnAsTheRoomsOwnFloorDoes)
	{
		// The floor beyond the horizon line is the room's floor carried on: a pixel that sees it
		// within one flat's length beyond the line sees, from an eye one flat's length further
		// back, the same texel of the room's real floor.
		Line &horizon = Level->lines[HorizonLine];
		ASSERT_EQ(horizon.special, 9);
		const DVector3 eye(HorizonRoomX + 200, 128, 41);
		const int W = Device->Width, H = Device->Height;
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			horizon.special = 0;
			const std::vector<uint32_t> wall = DrawView(eye, 0, 0);
			horizon.special = 9;
			std::vector<uint32_t> pictures[2];
			for (int white = 0; white < 2; white++)
			{
				for (int i = 0; i < 3; i++)
					Device->clearColor[i] = white ? 255.0f : 0.0f;
				pictures[white] = DrawView(eye, 0, 0);
			}
			for (int i = 0; i < 3; i++)
				Device->clearColor[i] = 0.0f;
			const std::vector<uint32_t> back = DrawView(eye - DVector3(64, 0, 0), 0, 0);
			Keep(pictures[0], "horizon");
			Keep(back, "horizon-back");
			EXPECT_TRUE(pictures[0] == pictures[1]) << "the clear colour shows through a hole";
			// Rows that see the floor between 56 and 120 units ahead, in the middle columns.
			const int firstRow = H / 2 + H * 28 / 100, lastRow = H - 2;
			size_t checked = 0, changed = 0, equal = 0;
			for (int y = firstRow; y <= lastRow; y++)
				for (int x = W / 2 - W / 8; x < W / 2 + W / 8; x++)
				{
					const size_t i = size_t(y) * size_t(W) + size_t(x);
					checked++;
					changed += pictures[0][i] != wall[i];
					bool near = true;
					for (int c = 0; c < 24; c += 8)
						near = near &&
						       std::abs(int((pictures[0][i] >> c) & 0xff) - int((back[i] >> c) & 0xff)) <= 2;
					equal += near;
				}
			EXPECT_GE(double(changed), 0.9 * double(checked)) << "the horizon replaces the wall";
			EXPECT_GE(double(equal), 0.95 * double(checked));
		}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, AFuzzyThingDarkensAsAShadowWithType0AndTakesEachFuzzShaderOfTypes1To8)
	{
		// A white 16 x 32 picture standing 60 ahead on A's floor, drawn fuzzy: each fuzz type
		// changes only pixels inside the picture's rectangle; type 0 only darkens them, and the
		// eight fuzz shaders each draw otherwise than the shadow.
		auto *game = new FGameTexture(new SolidColourPicture(16, 32, 0xffffff), "TESTFUZZ");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 8;
		game->TopOffset[0] = game->TopOffset[1] = 32;
		const int picnum = TexMan.AddGameTexture(game, false);
		AActor *thing = PictureThing(Level, 128, 120, 0, picnum, 2);
		thing->floorz = 0;
		const DVector3 eye(128, 60, 41);
		thing->renderflags |= ARF1_INVISIBLE;
		const std::vector<uint32_t> plain = DrawView(eye, 90, 0);
		thing->renderflags &= ~ARF1_INVISIBLE;
		const int W = Device->Width, H = Device->Height;
		const double vTan = 0.75, hTan = vTan * double(W) / double(H), d = 60;
		auto row = [&](double z)
		{ return H / 2.0 - (z - eye.Z) * Level->pixelstretch / (d * vTan) * (H / 2.0); };
		auto column = [&](double right) { return W / 2.0 + right / (d * hTan) * (W / 2.0); };
		std::vector<uint32_t> shadow;
		for (int type = 0; type <= 8; type++)
		{
			SCOPED_TRACE("gl_fuzztype " + std::to_string(type));
			*gl_fuzztype = type;
			const std::vector<uint32_t> fuzzy = DrawView(eye, 90, 0);
			Keep(fuzzy, "fuzz-" + std::to_string(type));
			size_t changed = 0, outside = 0, brighter = 0;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
				{
					const size_t i = size_t(y) * size_t(W) + size_t(x);
					if (fuzzy[i] == plain[i]) continue;
					changed++;
					outside +=
					    x < column(-8) - 1.5 || x > column(8) + 1.5 || y < row(32) - 1.5 || y > row(0) + 1.5;
					for (int c = 0; c < 24; c += 8)
						brighter += ((fuzzy[i] >> c) & 0xff) > ((plain[i] >> c) & 0xff);
				}
			EXPECT_GT(changed, 100u);
			EXPECT_EQ(outside, 0u);
			if (type == 0)
			{
				EXPECT_EQ(brighter, 0u) << "the shadow only darkens";
				shadow = fuzzy;
			}
			else
				EXPECT_FALSE(fuzzy == shadow) << "a shader of its own";
		}
		*gl_fuzztype = 8;
		thing->Destroy();
	}

	TEST_F(HardwareSceneTwoRooms, AMirrorFloorShowsTheRoomAsTheEyeReflectedUnderItSeesItUpsideDown)
	{
		// C's floor at height 0 reflects wholly: where it lay, the view shows what an eye 41
		// under the floor, looking up as far as the eye looks down, sees, its rows turned over.
		Sector &c = RoomAt(2048);
		const DVector3 eye(2048 + 128, 100, 41);
		const int W = Device->Width, H = Device->Height;
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			const std::vector<uint32_t> plain = DrawView(eye, 60, 30);
			c.reflect[SECTOR_FLOOR] = 1;
			const std::vector<uint32_t> reflecting = DrawView(eye, 60, 30);
			// A map with a boss special (Doom's E2M8 has one) reflects as any other.
			const uint32_t flags3 = Level->flags3;
			Level->flags3 |= LEVEL3_E2M8SPECIAL;
			EXPECT_TRUE(DrawView(eye, 60, 30) == reflecting) << "e2m8special turns the mirror floor off";
			Level->flags3 = flags3;
			c.reflect[SECTOR_FLOOR] = 0;
			const std::vector<uint32_t> under = DrawView(DVector3(eye.X, eye.Y, -eye.Z), 60, -30);
			Keep(reflecting, "planemirror");
			Keep(under, "planemirror-under");
			size_t changed = 0, equal = 0;
			for (int y = 0; y < H; y++)
				for (int x = 0; x < W; x++)
				{
					const size_t i = size_t(y) * size_t(W) + size_t(x);
					if (reflecting[i] == plain[i]) continue;
					changed++;
					const uint32_t m = under[size_t(H - 1 - y) * size_t(W) + size_t(x)];
					bool near = true;
					for (int k = 0; k < 24; k += 8)
						near = near && std::abs(int((reflecting[i] >> k) & 0xff) - int((m >> k) & 0xff)) <= 2;
					equal += near;
				}
			EXPECT_GT(changed, reflecting.size() / 4) << "the floor fills the bottom of a view pitched down";
			EXPECT_GE(double(equal), 0.98 * double(changed));
			c.reflect[SECTOR_FLOOR] = 0.5f;
			const std::vector<uint32_t> half = DrawView(eye, 60, 30);
			c.reflect[SECTOR_FLOOR] = 0;
			// Half reflective: the floor's texture drawn at half alpha over the reflection.
			size_t mixed = 0;
			for (size_t i = 0; i < half.size(); i++)
			{
				if (reflecting[i] == plain[i]) continue;
				bool near = true;
				for (int k = 0; k < 24; k += 8)
				{
					const int want = (int((plain[i] >> k) & 0xff) + int((reflecting[i] >> k) & 0xff)) / 2;
					near = near && std::abs(int((half[i] >> k) & 0xff) - want) <= 3;
				}
				mixed += near;
			}
			EXPECT_GE(double(mixed), 0.98 * double(changed));
		}
		*gl_multithread = true;
	}

	TEST_F(HardwareSceneTwoRooms, AHorizonCeilingPortalDrawsItsSectorsCeilingOnToTheHorizon)
	{
		// M's ceiling opens onto a horizon of M's own planes: at M's ceiling height the horizon
		// meets every ray where M's ceiling did, so the view is M's plain one; a plane portal,
		// which keeps the ceiling as far over the eye as it lies over height 0, shows it higher.
		Sector &m = RoomAt(MirrorRoomX);
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		const int W = Device->Width;
		const std::vector<uint32_t> plain = DrawView(eye, 180, -35);
		for (int type : {PORTS_HORIZON, PORTS_PLANE})
		{
			SCOPED_TRACE(type);
			m.planes[SECTOR_CEILING].alpha = 0;
			m.Portals[SECTOR_CEILING] =
			    int32_t(Level->AddSectorPortal(type, SECTOR_CEILING, &m, nullptr, DVector2(0, 0)));
			std::string tree;
			std::vector<uint32_t> pictures[2];
			for (int white = 0; white < 2; white++)
			{
				for (int i = 0; i < 3; i++)
					Device->clearColor[i] = white ? 255.0f : 0.0f;
				maptest::PrintCapture capture;
				if (white == 0)
				{
					FConsoleCommand *command = FindConsoleCommand("gl_portalinfo");
					ASSERT_NE(command, nullptr);
					FCommandLine args("gl_portalinfo");
					command->Run(args, 0);
				}
				pictures[white] = DrawView(eye, 180, -35);
				if (white == 0) tree = capture.Output();
			}
			for (int i = 0; i < 3; i++)
				Device->clearColor[i] = 0.0f;
			*gl_portals = false;
			const std::vector<uint32_t> off = DrawView(eye, 180, -35);
			*gl_portals = true;
			m.Portals[SECTOR_CEILING] = 0;
			m.planes[SECTOR_CEILING].alpha = 1;
			Keep(pictures[0], "eehorizon-" + std::to_string(type));
			EXPECT_NE(tree.find("Processing EEHorizon, depth = 1"), std::string::npos) << tree;
			EXPECT_TRUE(pictures[0] == pictures[1]) << "the clear colour shows through a hole";
			const Agreement a = CompareChanged(off, pictures[0], plain, W, false);
			EXPECT_GT(a.changed, plain.size() / 5) << "the portal covers the ceiling";
			if (type == PORTS_HORIZON)
				EXPECT_GE(double(a.equal), 0.98 * double(a.changed));
			else
				EXPECT_LT(double(a.equal), 0.5 * double(a.changed));
		}
	}

	TEST_F(HardwareSceneTwoRooms, ASkyBoxSeenThroughAStackedCeilingShowsAsFromItsOwnRoom)
	{
		// M's ceiling opens onto room A, whose sky ceiling shows the sky box: through M's ceiling
		// the eye sees A and its box as an eye in A sees them, the box's depth reset only inside
		// the portal.
		Sector &m = RoomAt(MirrorRoomX);
		const DVector2 displacement(-MirrorRoomX, 0);
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		PlaceCamera(40);
		const std::vector<uint32_t> plain = DrawView(eye, 180, -35);
		m.planes[SECTOR_CEILING].alpha = 0;
		m.Portals[SECTOR_CEILING] =
		    int32_t(Level->AddSectorPortal(PORTS_PORTAL, SECTOR_CEILING, &m, &RoomAt(0), displacement));
		const std::vector<uint32_t> stacked = DrawView(eye, 180, -35);
		m.Portals[SECTOR_CEILING] = 0;
		m.planes[SECTOR_CEILING].alpha = 1;
		const std::vector<uint32_t> direct =
		    DrawView(eye + DVector3(displacement.X, displacement.Y, 0), 180, -35);
		RoomAt(0).Portals[SECTOR_CEILING] = 0;
		Keep(stacked, "stacked-skybox");
		Keep(direct, "stacked-skybox-direct");
		const Agreement a = CompareChanged(plain, stacked, direct, Device->Width, false);
		EXPECT_GT(a.changed, stacked.size() / 5);
		EXPECT_GE(double(a.equal), 0.98 * double(a.changed));
		// Below M's ceiling the view is M's own, its depth untouched by the box's.
		size_t below = 0;
		for (size_t i = stacked.size() - size_t(Device->Width) * 20; i < stacked.size(); i++)
			below += stacked[i] != plain[i];
		EXPECT_EQ(below, 0u);
	}
	TEST_F(HardwareSceneTwoRooms, ARedLightBesideAGreyWallReddensItsNearPixelsMoreThanItsFar)
	{
		// Room Q, darkened so that light can add to it, seen from its middle looking north; the
		// light hangs 24 units before the north wall over its west end and reaches 96 units.
		Sector &q = RoomAt(FarRoomX);
		const int16_t lit = q.lightlevel;
		q.lightlevel = 112;
		const DVector3 eye(FarRoomX + 128, 64, 48);
		int32_t args[5] = {255, 0, 0, 48, 0}, flags = 0;
		auto addLight = [&] { return AddLight(args, &flags, DVector3(FarRoomX + 48, 232, 64), &q, 48); };
		const int W = Device->Width, H = Device->Height;
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			const std::vector<uint32_t> dark = DrawView(eye, 90, 0);
			FLightSource *light = addLight();
			ASSERT_NE(light->TouchingSides, nullptr) << "the light reaches the north wall";
			const std::vector<uint32_t> red = DrawView(eye, 90, 0);
			light->Release();
			Keep(dark, "light-off");
			Keep(red, "light-on");
			EXPECT_EQ(DrawView(eye, 90, 0), dark) << "the light gone, its light is gone";
			// Red gained per column of the middle row, and green or blue changed anywhere.
			auto gain = [&](int x, int y)
			{
				const uint32_t a = dark[size_t(y) * size_t(W) + size_t(x)],
				               b = red[size_t(y) * size_t(W) + size_t(x)];
				return int((b >> 16) & 0xff) - int((a >> 16) & 0xff);
			};
			int otherChanged = 0;
			for (size_t i = 0; i < red.size(); i++)
				otherChanged += (red[i] & 0xffff) != (dark[i] & 0xffff);
			EXPECT_EQ(otherChanged, 0) << "a red light adds red only";
			// The wall at 80 units west of the eye's line projects to 0.29 of the width, at 80
			// units east (160 from the light's foot, out of its reach) to 0.71.
			const int y = H / 2;
			int near = 0, far = 0;
			for (int x = W * 24 / 100; x < W * 34 / 100; x++)
				near += gain(x, y);
			for (int x = W * 66 / 100; x < W * 76 / 100; x++)
				far += gain(x, y);
			const int columns = W * 10 / 100;
			EXPECT_GT(near, 20 * columns) << near;
			EXPECT_EQ(far, 0);
			// The floor under the light takes its red too: below the wall's foot, left of middle.
			int floor = 0;
			for (int yy = H * 3 / 4; yy < H; yy++)
				for (int x = 0; x < W / 2; x++)
					floor += gain(x, yy) > 0;
			EXPECT_GT(floor, 0);
		}
		*gl_multithread = true;
		q.lightlevel = lit;
	}
	TEST_F(HardwareSceneTwoRooms, AParticleTakesTheDynamicLightAtItsPlaceWithGlLightParticles)
	{
		// A white square particle in a dim room, a red light beside it: with gl_light_particles
		// on its red rises over its green, with it off it stays grey.
		static std::unique_ptr<FBoolCVar> own;
		if (FindConsoleVariable("gl_lights") == nullptr)
			own = std::make_unique<FBoolCVar>("gl_lights", true, 0);
		auto *lights = dynamic_cast<FBoolCVar *>(FindConsoleVariable("gl_lights"));
		auto *particleLights = dynamic_cast<FBoolCVar *>(FindConsoleVariable("gl_light_particles"));
		ASSERT_NE(lights, nullptr);
		ASSERT_NE(particleLights, nullptr);
		const bool wasOn = *lights, particlesWereLit = *particleLights;
		*lights = true;
		Sector &q = RoomAt(FarRoomX);
		const int16_t lit = q.lightlevel;
		q.lightlevel = 112;
		const DVector3 eye(FarRoomX + 128, 64, 48), at(FarRoomX + 128, 114, 48);
		int32_t args[5] = {255, 0, 0, 64, 0}, flags = 0;
		FLightSource *light = AddLight(args, &flags, DVector3(at.X + 16, at.Y, at.Z), &q, 64);
		ASSERT_NE(light->TouchingSections, nullptr) << "the light reaches the particle's section";
		// The middle of the picture, where the particle covers it: its mean red less its green.
		auto redOverGreen = [&](bool particlesLit)
		{
			*particleLights = particlesLit;
			return MiddleMean(DrawWhiteParticle(eye, at),
			                  [](uint32_t c) { return double((c >> 16) & 0xff) - double((c >> 8) & 0xff); });
		};
		const double unlit = redOverGreen(false), litByLight = redOverGreen(true);
		EXPECT_LT(std::abs(unlit), 4) << "grey without the particles' lights";
		EXPECT_GT(litByLight, unlit + 20) << "red with them";
		light->Release();
		*particleLights = particlesWereLit;
		*lights = wasOn;
		q.lightlevel = lit;
	}
	TEST_F(HardwareSceneTwoRooms, WithGlLightsOffALightTheLevelStillHoldsReachesNoSurface)
	{
		// A light of the level's own (as a thing placed or a script spawns one), which switching
		// gl_lights off leaves in the level: the view must not draw it all the same.
		// The switch belongs to the game, which this program does not link: it stands in for it.
		static std::unique_ptr<FBoolCVar> own;
		if (FindConsoleVariable("gl_lights") == nullptr)
			own = std::make_unique<FBoolCVar>("gl_lights", true, 0);
		auto *lights = dynamic_cast<FBoolCVar *>(FindConsoleVariable("gl_lights"));
		ASSERT_NE(lights, nullptr);
		const bool wasOn = *lights;
		Sector &q = RoomAt(FarRoomX);
		const int16_t lit = q.lightlevel;
		q.lightlevel = 112;
		const DVector3 eye(FarRoomX + 128, 64, 48);
		int32_t args[5] = {255, 0, 0, 48, 0}, flags = 0;
		*lights = true;
		const std::vector<uint32_t> dark = DrawView(eye, 90, 0);
		FLightSource *light = AddLight(args, &flags, DVector3(FarRoomX + 48, 232, 64), &q, 48);
		ASSERT_NE(light->TouchingSides, nullptr) << "the light reaches the north wall";
		EXPECT_NE(DrawView(eye, 90, 0), dark) << "with gl_lights on, the light shows";
		*lights = false;
		ASSERT_NE(Level->LightSources, nullptr) << "the level still holds the light";
		for (bool threaded : {false, true})
		{
			*gl_multithread = threaded;
			EXPECT_EQ(DrawView(eye, 90, 0), dark) << (threaded ? "with the worker" : "on one thread");
		}
		*gl_multithread = true;
		*lights = true;
		EXPECT_NE(DrawView(eye, 90, 0), dark) << "on again, the light shows again";
		light->Release();
		*lights = wasOn;
		q.lightlevel = lit;
	}
	TEST_F(HardwareSceneTwoRooms, TwoLightsBesideAPillarEachLeaveDarkOnlyWhatThePillarHidesFromThem)
	{
		// Room S seen from straight above, a red light west of its pillar and a green one east,
		// both 48 over the floor and reaching 200: east of the pillar is hidden from the red one
		// alone, west of it from the green one alone. Each light must read its own row of the
		// shadow map: one row for both would darken the one light where the other is hidden.
		Sector &room = RoomAt(ShadowRoomX);
		const double cx = ShadowRoomX + 128, cy = 128, eyeHeight = 120;
		struct FColouredLight
		{
			int32_t args[5] = {0, 0, 0, 100, 0}, flags = 0;
			double x;
			int channel;
		} lights[2] = {{{255, 0, 0, 100, 0}, 0, cx - 88, 16}, {{0, 255, 0, 100, 0}, 0, cx + 88, 8}};
		const DVector3 eye(cx, cy, eyeHeight);
		const std::vector<uint32_t> dark = DrawView(eye, 90, 90);
		std::vector<FLightSource *> made;
		for (FColouredLight &l : lights)
		{
			FLightSource *light = AddLight(l.args, &l.flags, DVector3(l.x, cy, 48), &room, 100);
			made.push_back(light);
		}
		ASSERT_TRUE(made[0]->Shadowmapped && made[1]->Shadowmapped) << "their reach meets solid walls";
		HW_CreateLevelShadowTree(Level);
		ASSERT_NE(HW_LevelShadowTree(Level), nullptr);
		const std::vector<uint32_t> shadowed = DrawView(eye, 90, 90);
		EXPECT_NE(made[0]->ShadowmapIndex, made[1]->ShadowmapIndex);
		EXPECT_LT(std::max(made[0]->ShadowmapIndex, made[1]->ShadowmapIndex), 2);
		HW_DestroyLevelShadowTree();
		const std::vector<uint32_t> unshadowed = DrawView(eye, 90, 90);
		for (FLightSource *light : made)
			light->Release();
		Keep(dark, "pillar-dark");
		Keep(shadowed, "pillar-shadowed");
		Keep(unshadowed, "pillar-unshadowed");

		// What the pillar hides, traced on the level's lines as the shadow map traces them.
		const DoomLevelAABBTree tree(Level);
		// Each pixel's floor point: looking down, the depth is the height stretched by the level's
		// pixel stretch, north up.
		const int W = Device->Width, H = Device->Height;
		const double hTan = 0.75 * double(W) / double(H);
		const double scale = (W / 2.0) / (eyeHeight * Level->pixelstretch * hTan);
		int hidden[2] = {}, lit[2] = {}, wrong = 0, litWithoutTree = 0;
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
			{
				const double fx = cx + (x + 0.5 - W / 2.0) / scale, fy = cy - (y + 0.5 - H / 2.0) / scale;
				// Keep off the walls, the pillar and the light's edge.
				if (fx < ShadowRoomX + 8 || fx > ShadowRoomX + 248 || fy < 8 || fy > 248) continue;
				if (fx > cx - 24 && fx < cx + 24 && fy > cy - 24 && fy < cy + 24) continue;
				const size_t i = size_t(y) * size_t(W) + size_t(x);
				for (int k = 0; k < 2; k++)
				{
					const FColouredLight &l = lights[k];
					const double dx = fx - l.x, dy = fy - cy;
					if (std::sqrt(dx * dx + dy * dy + 48 * 48) > 0.8 * 200) continue;
					auto reaches = [&](double px, double py)
					{ return tree.TraceSegment(l.x, cy, px, py) >= 1.0; };
					const bool here = reaches(fx, fy);
					// Near a shadow's edge the map's texels may fall either way.
					if (here != reaches(fx + 4, fy) || here != reaches(fx - 4, fy) ||
					    here != reaches(fx, fy + 4) || here != reaches(fx, fy - 4))
						continue;
					auto gain = [&](const std::vector<uint32_t> &picture)
					{ return int((picture[i] >> l.channel) & 0xff) - int((dark[i] >> l.channel) & 0xff); };
					const int g = gain(shadowed);
					if (here ? g <= 2 : g != 0)
					{
						if (wrong++ < 5)
							ADD_FAILURE() << "light " << k << " at (" << fx << ", " << fy << "): gain " << g
							              << (here ? " where it reaches" : " where the pillar hides it");
						continue;
					}
					(here ? lit : hidden)[k]++;
					if (!here) litWithoutTree += gain(unshadowed) > 2;
				}
			}
		EXPECT_EQ(wrong, 0);
		for (int k = 0; k < 2; k++)
		{
			EXPECT_GT(hidden[k], 500) << "the pillar's shadow from light " << k;
			EXPECT_GT(lit[k], 5000) << "light " << k;
		}
		EXPECT_GE(litWithoutTree, (hidden[0] + hidden[1]) * 9 / 10) << "without the tree nothing is hidden";
	}
	// The "shadowmap" page reads the statistics of the frame drawn last: once shadows are off, or the
	// level loses its tree, they are zero rather than those of the last frame that had shadows.
	TEST_F(HardwareSceneTwoRooms, TheShadowMapStatisticsReadZeroOnceAFrameHasNoShadows)
	{
		Sector &room = RoomAt(ShadowRoomX);
		int32_t args[5] = {255, 255, 255, 100, 0}, flags = 0;
		FLightSource *light = AddLight(args, &flags, DVector3(ShadowRoomX + 40, 128, 48), &room, 100);
		ASSERT_TRUE(light->Shadowmapped);
		HW_CreateLevelShadowTree(Level);
		const int old = *gl_light_shadows;
		*gl_light_shadows = 1;
		const DVector3 eye(ShadowRoomX + 128, 128, 120);
		DrawView(eye, 90, 90);
		EXPECT_GE(shadowLightCount, 1);
		EXPECT_GE(shadowMappedCount, 1);
		*gl_light_shadows = 0;
		DrawView(eye, 90, 90);
		EXPECT_EQ(shadowLightCount, 0);
		EXPECT_EQ(shadowMappedCount, 0);
		EXPECT_EQ(shadowUploadSeconds, 0.0);
		*gl_light_shadows = 1;
		DrawView(eye, 90, 90);
		EXPECT_GE(shadowMappedCount, 1) << "on again";
		HW_DestroyLevelShadowTree();
		DrawView(eye, 90, 90);
		EXPECT_EQ(shadowMappedCount, 0) << "no tree";
		*gl_light_shadows = old;
		light->Release();
	}
} // namespace
namespace
{
	// A white corona of a 16-texel picture at (x, y, z), reaching 200.
	AActor *WhiteCoronaAt(FLevelLocals *level, double x, double y, double z)
	{
		PClassInfo *cls = PClassInfo::FindClass("Corona");
		if (cls == nullptr) cls = RUNTIME_CLASS(AActor)->CreateDerivedClass(FName("Corona"), sizeof(AActor));
		PClassInfo *own = PClassInfo::FindClass("TestCorona");
		if (own == nullptr) own = cls->CreateDerivedClass(FName("TestCorona"), sizeof(AActor));
		auto *game = new FGameTexture(new SolidColourPicture(16, 16, 0xffffff), "TESTCORO");
		game->UseType = ETextureUse::Sprite;
		const int picnum = TexMan.AddGameTexture(game, false);
		AActor *corona = worldtest::LinkedThing(level, x, y, z, own);
		// Linked where things are drawn from; its reach is set after, as linking by it would put
		// it in the next room too.
		corona->UnlinkFromWorld(nullptr);
		corona->renderradius = 0;
		corona->LinkToWorld(nullptr);
		corona->renderradius = 200;
		corona->picnum = FTexHandle(picnum);
		corona->sprite = 1;
		corona->Scale = DVector2(1, 1);
		corona->Alpha = 1;
		corona->RenderStyle = LegacyRenderStyle(1);
		return corona;
	}

	TEST_F(HardwareSceneTwoRooms, ACoronaFadesInWhileSeenAndOutWhileSomethingSolidHidesIt)
	{
		// A white corona 60 ahead of an eye looking north, its centre at eye height, reaching 200
		// (neither near nor far enough to be weakened); a solid thing without a picture between.
		const DVector3 eye(128, 100, 41);
		AActor *corona = WhiteCoronaAt(Level, 128, 160, 13);
		AActor *blocker = worldtest::LinkedThing(Level, 128, 130, 0);
		blocker->flags |= AF1_SOLID;
		blocker->flags |= AF1_NOGRAVITY;

		const int W = Device->Width, H = Device->Height;
		*gl_coronas = false;
		const std::vector<uint32_t> plain = DrawView(eye, 90, 0);
		*gl_coronas = true;
		const uint64_t startMs = Device->frameStartMs;
		// The alpha the corona was drawn with at the screen's centre, from its white over the plain
		// picture, and how many pixels it changed.
		auto drawAt = [&](uint64_t ms)
		{
			Device->frameStartMs = ms;
			const std::vector<uint32_t> picture = DrawView(eye, 90, 0);
			const size_t centre = size_t(H / 2) * size_t(W) + size_t(W / 2);
			const int under = int(plain[centre] & 0xff), over = int(picture[centre] & 0xff);
			int changed = 0;
			for (size_t i = 0; i < picture.size(); i++)
				changed += picture[i] != plain[i];
			return std::pair{under < 255 ? double(over - under) / double(255 - under) : 1.0, changed};
		};
		// Hidden from the start: it stays dark and draws nothing.
		drawAt(1000);
		drawAt(1050);
		EXPECT_EQ(HW_CoronaFade(corona), 0);
		EXPECT_EQ(drawAt(1100).second, 0);
		// Seen: 0.009 a millisecond up to full.
		blocker->flags &= ~AF1_SOLID;
		const struct
		{
			uint64_t ms;
			double fade;
		} steps[] = {{1150, 0.45}, {1200, 0.9}, {1250, 1.0}};
		for (const auto &step : steps)
		{
			SCOPED_TRACE(step.ms);
			const auto [alpha, changed] = drawAt(step.ms);
			EXPECT_NEAR(HW_CoronaFade(corona), step.fade, 1e-9);
			EXPECT_NEAR(alpha, step.fade, 0.03);
			// The quad is the picture's 16 texels times 0.001 of the view's height either way.
			const double side = 2 * 16 * 0.001 * H;
			EXPECT_NEAR(changed, side * side, 4 * side + 4);
		}
		// Hidden again: it fades out, still drawn over what hides it until dark.
		blocker->flags |= AF1_SOLID;
		EXPECT_NEAR(drawAt(1300).first, 0.55, 0.03);
		drawAt(1360);
		EXPECT_NEAR(HW_CoronaFade(corona), 0.01, 1e-9);
		EXPECT_EQ(drawAt(1400).second, 0);
		EXPECT_EQ(HW_CoronaFade(corona), 0);
		// Out of its reach it is not traced: its fade stays where it was.
		blocker->flags &= ~AF1_SOLID;
		drawAt(1450);
		const double seen = HW_CoronaFade(corona);
		EXPECT_GT(seen, 0.4);
		corona->renderradius = 50;
		drawAt(1500);
		EXPECT_EQ(HW_CoronaFade(corona), seen);
		*gl_coronas = false;
		drawAt(1550);
		EXPECT_EQ(HW_CoronaFade(corona), seen) << "gl_coronas 0 neither draws nor fades";
		*gl_coronas = true;
		Device->frameStartMs = startMs;
		corona->Destroy();
		blocker->Destroy();
	}

	TEST_F(HardwareSceneTwoRooms, ACameraViewNeitherDrawsNorFadesTheScreensCoronas)
	{
		// A white corona in plain sight 60 ahead of a camera actor: the camera's view (a camera
		// texture's, not the screen's) leaves its fade alone, which the screen's view then moves.
		AActor *corona = WhiteCoronaAt(Level, 128, 160, 13);
		AActor *camera = worldtest::LinkedThing(Level, 128, 100, 0);
		camera->Prev = camera->pos;
		camera->angle = camera->PrevAngle = 90;
		camera->CameraHeight = 41;

		const int W = Device->Width, H = Device->Height;
		const uint64_t startMs = Device->frameStartMs;
		for (const uint64_t ms : {1000u, 1100u, 1200u})
		{
			Device->frameStartMs = ms;
			Device->BeginFrame();
			FRenderState *state = Device->RenderState();
			Device->SetSceneRenderTarget();
			state->Clear(CT_Color | CT_Depth | CT_Stencil);
			FRenderViewpoint vp;
			IntRect bounds = {0, 0, W, H};
			RenderViewpoint(vp, camera, &bounds, 90, float(W) / float(H), float(W) / float(H), false, false);
			Device->PostProcessScene(false, 0, 1.0f, nullptr);
			Device->PresentFrame();
		}
		EXPECT_EQ(HW_CoronaFade(corona), 0) << "the camera's view faded the corona";
		Device->frameStartMs = 1300;
		DrawView(DVector3(128, 100, 41), 90, 0);
		Device->frameStartMs = 1350;
		DrawView(DVector3(128, 100, 41), 90, 0);
		EXPECT_GT(HW_CoronaFade(corona), 0) << "the screen's view fades it in";
		Device->frameStartMs = startMs;
		camera->Destroy();
		corona->Destroy();
	}
} // namespace
namespace
{
	TEST_F(HardwareSceneTwoRooms, AMirrorCutsAThingCrossingItsLineAtTheLineWithOrWithoutClipDistances)
	{
		// A wall sprite standing out of the mirror: 2 units before its line, 62 behind. Behind the
		// line it is neither in the room nor in the reflection, so the mirror shows only the
		// reflection of its 2 units before the line.
		const double line = MirrorRoomX + 256;
		auto *game = new FGameTexture(new SolidColourPicture(64, 32, 0x20c020), "TESTCUT");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 2;
		game->TopOffset[0] = game->TopOffset[1] = 32;
		const int picnum = TexMan.AddGameTexture(game, false);
		const DVector3 eye(MirrorRoomX + 128, 100, 41);
		*r_mirror_recursions = 1;
		for (bool clipDistances : {true, false})
		{
			SCOPED_TRACE(clipDistances ? "clip distances" : "cut in the fragment stage");
			if (!clipDistances) OpenDevice(false);
			const std::vector<uint32_t> plain = DrawView(eye, 0, 0);
			AActor *thing = PictureThing(Level, line - 0.5, 150, 20, picnum);
			thing->renderflags |= ARF1_FULLBRIGHT | ARF1_WALLSPRITE;
			// Turned so that the picture runs from its origin into the mirror.
			thing->angle = thing->PrevAngle = 270;
			const std::vector<uint32_t> picture = DrawView(eye, 0, 0);
			Keep(picture, clipDistances ? "mirror-cut" : "mirror-cut-fragment");
			size_t changed = 0;
			for (size_t i = 0; i < picture.size(); i++)
				changed += picture[i] != plain[i];
			// Its 2.5 units and their reflection: a few hundred pixels. Uncut, the reflected eye
			// would see the 62 units behind the line between itself and the mirror, over ten
			// thousand.
			EXPECT_GT(changed, 0u);
			EXPECT_LT(changed, 1000u);
			thing->Destroy();
		}
		*r_mirror_recursions = 4;
	}

	TEST_F(HardwareSceneTwoRooms, AMirrorFloorCutsWhatLiesUnderItFromItsReflectionWithOrWithoutClipDistances)
	{
		// A full-bright pillar of colour 16 wide standing on C's reflecting floor, 16 of its
		// 64 units above the floor, 48 sunk under it, 80 ahead of an eye looking down. The floor
		// hides the sunk part, and its reflection shows the part above it. Uncut, the eye
		// reflected under the floor would see the sunk part between itself and the floor.
		Sector &c = RoomAt(2048);
		const uint32_t colour = 0xc020c0;
		auto *game = new FGameTexture(new SolidColourPicture(16, 64, colour), "TESTSUNK");
		game->UseType = ETextureUse::Sprite;
		game->LeftOffset[0] = game->LeftOffset[1] = 8;
		game->TopOffset[0] = game->TopOffset[1] = 64;
		const int picnum = TexMan.AddGameTexture(game, false);
		const DVector3 eye(2048 + 128, 60, 41);
		const int oldClip = *gl_spriteclip;
		*gl_spriteclip = 0;
		for (bool clipDistances : {true, false})
		{
			SCOPED_TRACE(clipDistances ? "clip distances" : "cut in the fragment stage");
			if (!clipDistances) OpenDevice(false);
			AActor *thing = PictureThing(Level, 2048 + 128, 140, -48, picnum);
			thing->renderflags |= ARF1_FULLBRIGHT;
			auto count = [&](const std::vector<uint32_t> &picture)
			{ return size_t(std::count(picture.begin(), picture.end(), colour)); };
			const size_t above = count(DrawView(eye, 90, 30));
			c.reflect[SECTOR_FLOOR] = 1;
			const std::vector<uint32_t> reflecting = DrawView(eye, 90, 30);
			c.reflect[SECTOR_FLOOR] = 0;
			Keep(reflecting, clipDistances ? "planemirror-cut" : "planemirror-cut-fragment");
			thing->Destroy();
			ASSERT_GT(above, 50u) << "the part above the floor";
			// The part above and its reflection, a little smaller (1.76 times the part above on
			// lavapipe): uncut, the sunk part adds two thirds as much again (2.44 times).
			EXPECT_GT(count(reflecting), above * 3 / 2);
			EXPECT_LT(count(reflecting), above * 21 / 10);
		}
		*gl_spriteclip = oldClip;
	}
} // namespace
