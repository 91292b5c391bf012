// What the walk of a portal's view visits, on lavapipe: a stacked ceiling's view starts with only
// the directions within its frustum open, and the leaves the opening covers, which reopen their
// own directions as the walk reaches them, reopen none outside it. Needs the private X server of
// run-with-display.sh.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "framework/console/cvars.h"
#include "framework/platform/window.h"
#include "framework/rendering/renderstate.h"
#include "framework/statusbar/viewwindow.h"
#include "framework/vulkanbackend/renderdevice.h"
#include "simulation/actors/viewoffset.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/portals.h"
#include "presentation/hwrenderer/renderview.h"
#include "presentation/hwrenderer/shadowlights.h"
#include "enginestart.h"
#include "privateserver.h"
#include "skipunlessci.h"
#include "testfiles.h"
#include "vulkantest.h"
#include "sceneframe.h"

EXTERN_CVAR(Bool, vk_debug);
EXTERN_CVAR(Bool, gl_multithread);

namespace
{
	// The walk marks each sector it reaches for the automap.
	constexpr uint16_t SectorDrawnFlag = 0x80;

	// Room S (sector 0) at x 0 to 256, y 0 to 256; far east a long hall at x 4096 to 4352, over
	// the height of S's ceiling, in three sectors from south to north: South (1, y -1024 to 0),
	// Middle (2, over S's shape once moved 4096 east) and North (3, y 256 to 1280).
	std::string StackMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const int vertices[][2] = {{0, 0},        {0, 256},  {256, 256},  {256, 0},
		                           {4096, -1024}, {4096, 0}, {4096, 256}, {4096, 1280},
		                           {4352, -1024}, {4352, 0}, {4352, 256}, {4352, 1280}};
		for (const auto &v : vertices)
			text += "vertex { x = " + std::to_string(v[0]) + ".0; y = " + std::to_string(v[1]) + ".0; }\n";
		text += "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR0_1\"; "
		        "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		for (int i = 0; i < 3; i++)
			text += "sector { heightfloor = 128; heightceiling = 384; texturefloor = \"FLOOR0_1\"; "
			        "textureceiling = \"CEIL1_1\"; lightlevel = 255; }\n";
		struct Wall
		{
			int v1, v2, front, back;
		};
		const Wall walls[] = {{0, 1, 0, -1}, {1, 2, 0, -1}, {2, 3, 0, -1},  {3, 0, 0, -1},   {4, 5, 1, -1},
		                      {5, 6, 2, -1}, {6, 7, 3, -1}, {7, 11, 3, -1}, {11, 10, 3, -1}, {10, 9, 2, -1},
		                      {9, 8, 1, -1}, {8, 4, 1, -1}, {5, 9, 1, 2},   {6, 10, 2, 3}};
		int sides = 0;
		for (const Wall &w : walls)
		{
			const int front = sides++;
			text += "sidedef { sector = " + std::to_string(w.front) + "; texturemiddle = \"" +
			        (w.back < 0 ? "STARTAN2" : "-") + "\"; }\n";
			std::string line = "linedef { v1 = " + std::to_string(w.v1) + "; v2 = " + std::to_string(w.v2) +
			                   "; sidefront = " + std::to_string(front) + ";";
			if (w.back >= 0)
			{
				text += "sidedef { sector = " + std::to_string(w.back) + "; }\n";
				line += " sideback = " + std::to_string(sides++) + "; twosided = true;";
			}
			else
				line += " blocking = true;";
			text += line + " }\n";
		}
		return text;
	}

	class HardwareScenePortalClipper : public VulkanTest::DeviceTest
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;
		static inline bool SuiteVideo = false;

		static void SetUpTestSuite()
		{
			if (!PrivateServer() || !I_DisplayAvailable() || !testsupport::HaveFreedoom2()) return;
			Engine.StartLevelServices(&testsupport::DoomLevelDefinitions, true);
			const bool mounted = Engine.MountWithFreedoom2({Engine.WriteTextMap("stack.wad", StackMap())});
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
			TARVEX_REQUIRE(Level != nullptr && Level->sectors.Size() == 4, "Freedoom WADs not downloaded");
			VulkanTest::DeviceTest::SetUp();
			ASSERT_TRUE(SuiteVideo) << SDL_GetError();
			*vk_debug = true;
			Window = SDL_CreateWindow("Tarvex portal clipper", 0, 0, 320, 200,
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
			if (!PrivateServer() || Level == nullptr) return;
			*gl_multithread = true;
			if (RenderDevice == Device) RenderDevice = nullptr;
			delete Device;
			Device = nullptr;
			if (Window != nullptr) SDL_DestroyWindow(Window);
			Window = nullptr;
			VulkanTest::DeviceTest::TearDown();
		}

		// Draws the view and returns which sectors the walks of the frame reached.
		std::vector<bool> SectorsReached(const DVector3 &eye, double yaw, double pitch)
		{
			for (Sector &s : Level->sectors)
				s.MoreFlags &= uint16_t(~SectorDrawnFlag);
			hwfixtures::DrawSceneFrame(Device, Level, eye, yaw, pitch);
			std::vector<bool> reached;
			for (const Sector &s : Level->sectors)
				reached.push_back((s.MoreFlags & SectorDrawnFlag) != 0);
			return reached;
		}

		VulkanRenderDevice *Device = nullptr;
		SDL_Window *Window = nullptr;
	};

	// S's ceiling opens onto Middle, the leaves it covers. From the middle of S looking north and
	// up, the view through the ceiling reaches Middle and North ahead; South lies behind the eye,
	// outside the view's frustum, and Middle's leaf about the eye reopening its directions does
	// not bring it in.
	TEST_F(HardwareScenePortalClipper, ACoveredLeafOfAStackedViewReopensNoDirectionOutsideTheFrustum)
	{
		Sector &room = Level->sectors[0];
		room.planes[SECTOR_CEILING].alpha = 0;
		room.Portals[SECTOR_CEILING] = int32_t(Level->AddSectorPortal(PORTS_PORTAL, SECTOR_CEILING, &room,
		                                                              &Level->sectors[2], DVector2(4096, 0)));
		Level->BuildPortalCoverage();
		for (bool threaded : {false, true})
		{
			SCOPED_TRACE(threaded ? "with the worker" : "on one thread");
			*gl_multithread = threaded;
			const std::vector<bool> reached = SectorsReached(DVector3(128, 128, 64), 90, -10);
			EXPECT_TRUE(reached[0]) << "S, the eye's room";
			EXPECT_TRUE(reached[2]) << "Middle, through the ceiling";
			EXPECT_TRUE(reached[3]) << "North, ahead beyond Middle";
			EXPECT_FALSE(reached[1]) << "South, behind the eye";
		}
		room.Portals[SECTOR_CEILING] = 0;
		room.planes[SECTOR_CEILING].alpha = 1;
		Level->BuildPortalCoverage();
	}
} // namespace
