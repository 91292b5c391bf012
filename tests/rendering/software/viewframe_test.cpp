// The per-frame camera of the shared view set-up on a map the test writes: earthquakes shaking
// the eye within their intensity and r_quakeintensity, view-position objects, the camera that
// follows the console player, the blend along the path through a line portal, the eye carried
// through a linked ceiling portal, and the Boom colormap of a deep-water sector.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "blockmaptest_helpers.h"
#include "framework/console/cvars.h"
#include "framework/console/dispatch.h"
#include "simulation/records/actor.h"
#include "simulation/records/actorflags.h"
#include "simulation/records/gameglobals.h"
#include "simulation/records/levellocals.h"
#include "simulation/records/player.h"
#include "simulation/records/viewposition.h"
#include "presentation/renderview/viewsetup.h"
#include "simulation/actors/particleeffects.h"
#include "udmfscene.h"
#include "simulation/world/earthquakes.h"

EXTERN_CVAR(Float, r_quakeintensity);

namespace
{
	// Closed rooms, 512 square unless said: A at x 0 (floor 0, ceiling 256), B at x 1024 (floor
	// 256, ceiling 512: the room a linked portal in A's ceiling leads to), W at x 2048 (floor 0,
	// ceiling 256, deep water under control room D) and D at x 3072, 64 square (floor 64,
	// ceiling 128).
	std::string ViewFrameMap()
	{
		std::string text = "namespace = \"Korva\";\n";
		const struct
		{
			double x, floor, ceiling, size;
		} rooms[] = {{0, 0, 256, 512}, {1024, 256, 512, 512}, {2048, 0, 256, 512}, {3072, 64, 128, 64}};
		int room = 0;
		for (const auto &r : rooms)
		{
			const double x0 = r.x, x1 = r.x + r.size;
			text += "vertex { x = " + std::to_string(x0) + "; y = 0.0; }\n";
			text += "vertex { x = " + std::to_string(x0) + "; y = " + std::to_string(r.size) + "; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = " + std::to_string(r.size) + "; }\n";
			text += "vertex { x = " + std::to_string(x1) + "; y = 0.0; }\n";
			text += "sector { heightfloor = " + std::to_string(int(r.floor)) +
			        "; heightceiling = " + std::to_string(int(r.ceiling)) +
			        "; texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; lightlevel = 160; }\n";
			text += "sidedef { sector = " + std::to_string(room) + "; texturemiddle = \"STARTAN3\"; }\n";
			for (int i = 0; i < 4; i++)
				text += "linedef { v1 = " + std::to_string(room * 4 + i) +
				        "; v2 = " + std::to_string(room * 4 + (i + 1) % 4) +
				        "; sidefront = " + std::to_string(room) + "; blocking = true; }\n";
			room++;
		}
		return text;
	}

	class ViewFrame : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite() { Level = udmfscene::Load(Engine, ViewFrameMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }

		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "freedoom2.wad is missing");
			SavedState = gamestate;
			gamestate = GameState_Level;
			R_ClearViewInterpolations();
		}
		void TearDown() override
		{
			for (AActor *a : Placed)
				a->Destroy();
			if (Level != nullptr)
			{
				TThinkerIterator<DEarthquake> quakes(Level, STAT_EARTHQUAKE);
				while (DEarthquake *quake = quakes.Next())
					quake->Destroy();
			}
			R_ClearViewInterpolations();
			r_quakeintensity->SetValue("1");
			gamestate = SavedState;
		}

		Sector &Room(int i) { return Level->sectors[i]; }

		// A camera without a player whose eye is `height` over its feet on the floor at (x, y).
		AActor *Camera(double x, double y, double height, double yaw = 0)
		{
			AActor *a = blockmaptest::PlaceActor(*Level, x, y, 8, true);
			a->pos.Z = a->CurSector->floorplane.ZatPoint(x, y);
			a->Prev = a->pos;
			a->CameraHeight = height;
			a->angle = a->PrevAngle = yaw;
			Placed.push_back(a);
			return a;
		}

		FRenderViewpoint Frame(AActor *camera)
		{
			FRenderViewpoint vp;
			FViewWindowInfo vw;
			vw.HalfFovTangent = 1;
			R_SetupViewpointFrame(vp, vw, camera);
			return vp;
		}

		int SavedState = 0;
		std::vector<AActor *> Placed;
	};

	TEST_F(ViewFrame, AQuakeShakesTheEyeWithinItsIntensityScaledByTheQuakeIntensitySetting)
	{
		AActor *camera = Camera(256, 256, 64);
		ASSERT_TRUE(StartQuakeEx(Level, camera, 0, 8, 8, 8, 1000, 0, 2000, FSoundIndex(0), 0, 0, 0, 0, 0, 0,
		                         0, 0, 1, 0.5, 0));
		// What the quake hands the view of this camera: the bound of each axis's shake.
		QuakeShake shake;
		ASSERT_EQ(GetQuakeShake(camera, shake, 0), 1);
		ASSERT_GT(shake.Intensity.X, 0);
		for (const double scale : {1.0, 0.25, 0.0})
		{
			r_quakeintensity->SetValue(std::to_string(scale).c_str());
			double largest = 0;
			for (int frame = 0; frame < 40; frame++)
			{
				const FRenderViewpoint vp = Frame(camera);
				EXPECT_EQ(vp.CameraOrigin, DVector3(256, 256, 64));
				for (int axis = 0; axis < 3; axis++)
				{
					const double moved = std::fabs(vp.Pos[axis] - vp.CameraOrigin[axis]);
					EXPECT_LE(moved, shake.Intensity[axis] * scale + 1e-9)
					    << "scale " << scale << " axis " << axis;
					largest = std::max(largest, moved);
				}
			}
			if (scale > 0)
				EXPECT_GT(largest, shake.Intensity.X * scale / 4) << "the eye shakes at scale " << scale;
			else
				EXPECT_EQ(largest, 0) << "r_quakeintensity 0 holds the eye still";
		}
	}

	TEST_F(ViewFrame, AViewPositionObjectPlacesTheEyeByItsFlags)
	{
		const struct
		{
			int Flags;
			DVector3 Offset, Eye;
		} cases[] = {
		    {0, {32, 0, 8}, {256, 288, 72}},                            // turned with the view's yaw of 90
		    {VIEWPOS_ABSOLUTEOFFSET, {32, 0, 8}, {288, 256, 72}},       // in world space
		    {VIEWPOS_ABSOLUTEPOSITION, {100, 120, 50}, {100, 120, 50}}, // the eye itself
		};
		for (const auto &c : cases)
		{
			R_ClearViewInterpolations();
			AActor *camera = Camera(256, 256, 64, 90);
			auto *view = static_cast<DViewPosition *>(RUNTIME_CLASS(DViewPosition)->CreateNew());
			view->ViewOffset = c.Offset;
			view->ViewFlags = c.Flags;
			camera->ViewPos = view;
			const FRenderViewpoint vp = Frame(camera);
			EXPECT_TRUE(vp.EyeOffset) << c.Flags;
			// The rotation takes its sines from the table of binary angles.
			EXPECT_NEAR(vp.Pos.X, c.Eye.X, 1e-4) << c.Flags;
			EXPECT_NEAR(vp.Pos.Y, c.Eye.Y, 1e-4) << c.Flags;
			EXPECT_NEAR(vp.Pos.Z, c.Eye.Z, 1e-4) << c.Flags;
			camera->ViewPos = nullptr;
			view->Destroy();
		}
	}

	TEST_F(ViewFrame, ACameraThatFollowsThePlayerLooksFromTheConsolePlayersEye)
	{
		player_t &player = players[consoleplayer];
		AActor *const savedBody = player.mo;
		const double savedViewZ = player.viewz;
		AActor *body = Camera(100, 140, 41);
		body->player = &player;
		body->angle = body->PrevAngle = 45;
		player.mo = body;
		player.viewz = 41;
		AActor *camera = Camera(400, 400, 16, 170);
		camera->renderflags2 |= ARF2_CAMFOLLOWSPLAYER;

		FRenderViewpoint vp = Frame(camera);
		EXPECT_EQ(vp.ViewActor, camera);
		EXPECT_TRUE(vp.EyeOffset);
		EXPECT_NEAR(vp.Pos.X, 100, 1e-9);
		EXPECT_NEAR(vp.Pos.Y, 140, 1e-9);
		EXPECT_NEAR(vp.Pos.Z, 41, 1e-9);
		EXPECT_NEAR(vp.Yaw, 45, 1e-6);

		// Without the flag the camera keeps its own eye.
		R_ClearViewInterpolations();
		camera->renderflags2 &= ~ARF2_CAMFOLLOWSPLAYER;
		vp = Frame(camera);
		EXPECT_NEAR(vp.Pos.X, 400, 1e-9);
		EXPECT_NEAR(vp.Yaw, 170, 1e-6);
		EXPECT_FALSE(vp.EyeOffset);

		body->player = nullptr;
		player.mo = savedBody;
		player.viewz = savedViewZ;
	}

	TEST_F(ViewFrame, TheEyeBlendsAlongThePathThroughALinePortalNotStraightAcross)
	{
		AActor *camera = Camera(100, 128, 40);
		FViewInterpolation record;
		record.CameraActor = camera;
		record.Old.Pos = DVector3(100, 128, 40);
		record.New.Pos = DVector3(1200, 128, 300);
		record.Old.Angles = DVector3(0, 0, 0);
		record.New.Angles = DVector3(0, 90, 0); // the portal turned the camera by 90
		// Met the portal at x 300, came out at x 1100 16 units higher, turned by 90.
		AActor *const savedCamera = players[consoleplayer].camera;
		players[consoleplayer].camera = camera;
		R_AppendInterpolationPoint({{300, 128, 0}, 0});
		R_AppendInterpolationPoint({{1100, 128, 16}, 90});
		const struct
		{
			double F;
			DVector3 Eye, SegmentStart, SegmentEnd;
			double Yaw;
		} cases[] = {
		    // 300 units of path: 200 before the portal, 100 after it.
		    {0.5, {250, 128, 20 + 0.5 * 284}, {100, 128, 0}, {300, 128, 0}, 0},
		    {0.9, {1170, 128, 0.1 * 40 + 0.9 * 284 + 16}, {1100, 128, 0}, {1200, 128, 0}, 90},
		    {1.0, {1200, 128, 300}, {1100, 128, 0}, {1200, 128, 0}, 90},
		};
		for (const auto &c : cases)
		{
			FRenderViewpoint vp;
			vp.ViewActor = camera;
			vp.ViewLevel = Level;
			FViewInterpolation blended = record;
			R_BlendViewPosition(vp, nullptr, blended, c.F);
			EXPECT_NEAR(vp.Pos.X, c.Eye.X, 1e-9) << c.F;
			EXPECT_NEAR(vp.Pos.Y, c.Eye.Y, 1e-9) << c.F;
			EXPECT_NEAR(vp.Pos.Z, c.Eye.Z, 1e-9) << c.F;
			EXPECT_NEAR(vp.SegmentStart.X, c.SegmentStart.X, 1e-9) << c.F;
			EXPECT_NEAR(vp.SegmentEnd.X, c.SegmentEnd.X, 1e-9) << c.F;
			EXPECT_NEAR(vp.Yaw, c.Yaw, 1e-6) << c.F;
		}
		EXPECT_EQ(R_InterpolationPathSize(), 2u) << "the blend leaves the path as it was";

		// Another camera (a camera texture's) goes straight: the path is the console view's.
		players[consoleplayer].camera = nullptr;
		{
			FRenderViewpoint vp;
			vp.ViewActor = camera;
			vp.ViewLevel = Level;
			FViewInterpolation blended = record;
			R_BlendViewPosition(vp, nullptr, blended, 0.5);
			EXPECT_NEAR(vp.Pos.X, 650, 1e-9);
		}
		players[consoleplayer].camera = camera;

		// Without a path the eye goes straight between the two places.
		R_EmptyInterpolationPath();
		FRenderViewpoint vp;
		vp.ViewActor = camera;
		vp.ViewLevel = Level;
		R_BlendViewPosition(vp, nullptr, record, 0.5);
		EXPECT_NEAR(vp.Pos.X, 650, 1e-9);
		EXPECT_NEAR(vp.Yaw, 45, 1e-6);
		players[consoleplayer].camera = savedCamera;
	}

	TEST_F(ViewFrame, AnEyeAboveALinkedCeilingPortalIsInTheRoomThePortalLeadsTo)
	{
		Sector &a = Room(0), &b = Room(1);
		const int savedGroup = b.PortalGroup;
		b.PortalGroup = a.PortalGroup + 1;
		const unsigned portal =
		    Level->GetPortal(PORTS_LINKEDPORTAL, SECTOR_CEILING, &a, &b, DVector2(1024, 0));
		Level->sectorPortals[portal].mPlaneZ = 256;
		const uint32_t savedFlags = a.planes[SECTOR_CEILING].Flags;
		// The eye 300 over the floor, above A's ceiling at 256.
		AActor *camera = Camera(256, 200, 300);
		for (const bool linked : {true, false})
		{
			SCOPED_TRACE(linked ? "linked" : "plain ceiling");
			R_ClearViewInterpolations();
			a.Portals[SECTOR_CEILING] = linked ? int32_t(portal) : 0;
			a.planes[SECTOR_CEILING].Flags = linked ? (savedFlags | PLANEF_LINKED) : savedFlags;
			const FRenderViewpoint vp = Frame(camera);
			if (linked)
			{
				EXPECT_EQ(vp.sector, &b);
				EXPECT_NEAR(vp.Pos.X, 1280, 1e-9);
				EXPECT_NEAR(vp.CameraOrigin.X, 1280, 1e-9);
				EXPECT_NEAR(vp.Pos.Z, 300, 1e-9);
			}
			else
			{
				EXPECT_EQ(vp.sector, &a);
				EXPECT_NEAR(vp.Pos.X, 256, 1e-9);
				EXPECT_NEAR(vp.Pos.Z, 252, 1e-9) << "kept 4 under the ceiling";
			}
		}
		a.Portals[SECTOR_CEILING] = 0;
		a.planes[SECTOR_CEILING].Flags = savedFlags;
		b.PortalGroup = savedGroup;
	}

	TEST_F(ViewFrame, ADeepWaterSectorGivesTheViewItsControlSectorsColormapByTheEyesHeight)
	{
		Sector &water = Room(2), &control = Room(3);
		water.heightsec = &control;
		control.bottommap = 1;
		control.midmap = 2;
		control.topmap = 3;
		const struct
		{
			double Height;
			bool Ignored;
			uint32_t Colormap;
		} cases[] = {{32, false, 1}, {100, false, 2}, {200, false, 3}, {32, true, 0}};
		for (const auto &c : cases)
		{
			R_ClearViewInterpolations();
			if (c.Ignored) water.MoreFlags |= SECMF_IGNOREHEIGHTSEC;
			AActor *camera = Camera(2300, 256, c.Height);
			Frame(camera);
			EXPECT_EQ(ViewBoomColormap, c.Colormap) << c.Height << (c.Ignored ? " ignored" : "");
			water.MoreFlags &= ~SECMF_IGNOREHEIGHTSEC;
		}
		water.heightsec = nullptr;
		Frame(Camera(2300, 256, 32));
		EXPECT_EQ(ViewBoomColormap, 0u) << "a plain sector has the level's own";
	}

	// The height a rail fired away from the view is heard at is the height of the view last set
	// up, kept under the ceiling as the eye is.
	TEST_F(ViewFrame, TheViewHeightOfTheFrameIsTheOneTheRailSoundPlaysAt)
	{
		const struct
		{
			double X, Height, ViewZ;
		} cases[] = {{256, 41, 41}, {3100, 32, 96}, {3100, 100, 124}, {256, 200, 200}};
		for (const auto &c : cases)
		{
			R_ClearViewInterpolations();
			CurrentViewZ = -12345;
			const FRenderViewpoint vp = Frame(Camera(c.X, 32, c.Height));
			EXPECT_EQ(vp.Pos.Z, c.ViewZ) << c.X << " " << c.Height;
			EXPECT_EQ(CurrentViewZ, c.ViewZ) << c.X << " " << c.Height;
		}
	}
} // namespace
