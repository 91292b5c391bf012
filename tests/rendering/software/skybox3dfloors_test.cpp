// 3D floors in plane portal views: the sky of a room shows a sky box's room from its camera, or its
// stacked ceiling shows a room displaced from it, and a 3D floor standing there shows in it as it
// does when the view from there is drawn directly. The fixture: room A (sky ceiling) and, far off,
// room C with a middle sector holding a solid 3D floor from 100 to 120 (its underside, its sides and
// its top over the camera's head). The model: the pixels of A's ceiling equal the direct view; the
// rest of the picture is A's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockmaptest_helpers.h"
#include "simulation/records/actor.h"
#include "simulation/records/ffloor.h"
#include "presentation/swrenderer/colormaps.h"
#include "udmfscene.h"
#include "simulation/world/portals.h"

EXTERN_CVAR(Bool, r_skyboxes);

namespace
{
	std::string BoxMap()
	{
		std::string map = "namespace = \"Korva\";\n";
		int vertex = 0, side = 0;
		auto room =
		    [&](double x0, double y0, double size, int floor, int ceiling, const char *ceilingFlat, int id)
		{
			for (auto [x, y] : {std::pair{x0, y0}, std::pair{x0, y0 + size}, std::pair{x0 + size, y0 + size},
			                    std::pair{x0 + size, y0}})
				map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			map += "sector { heightfloor = " + std::to_string(floor) +
			       "; heightceiling = " + std::to_string(ceiling) +
			       "; texturefloor = \"FLOOR4_8\"; textureceiling = \"" + ceilingFlat +
			       "\"; lightlevel = 160;" + (id > 0 ? " id = " + std::to_string(id) + ";" : "") + " }\n";
			map += "sidedef { sector = " + std::to_string(side) + "; texturemiddle = \"BROWN1\"; }\n";
			for (int k = 0; k < 4; k++)
				map +=
				    "linedef { v1 = " + std::to_string(vertex + k) +
				    "; v2 = " + std::to_string(vertex + (k + 1) % 4) +
				    "; sidefront = " + std::to_string(side) + "; blocking = true;" +
				    (id == -1 && k == 0 ? " special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 255;" : "") +
				    " }\n";
			vertex += 4;
			side++;
		};
		room(0, 0, 256, 0, 64, "F_SKY1", 0);      // A
		room(2048, 0, 256, 0, 256, "CEIL3_5", 0); // C
		room(9000, 9000, 64, 100, 120, "CEIL3_5", -1);
		// C's middle sector, 64 square, inside C: its lines two-sided, C on their outer side.
		const double m0 = 2048 + 112, m1 = 2048 + 176;
		for (auto [x, y] :
		     {std::pair{m0, 96.0}, std::pair{m0, 160.0}, std::pair{m1, 160.0}, std::pair{m1, 96.0}})
			map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		map += "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT5\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; id = 1; }\n";
		map += "sidedef { sector = 3; }\nsidedef { sector = 1; }\n";
		for (int k = 0; k < 4; k++)
			map += "linedef { v1 = " + std::to_string(vertex + k) +
			       "; v2 = " + std::to_string(vertex + (k + 1) % 4) +
			       "; sidefront = " + std::to_string(side) + "; sideback = " + std::to_string(side + 1) +
			       "; twosided = true; }\n";
		return map;
	}

	class SkyBox3DFloors : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite() { Level = udmfscene::Load(Engine, BoxMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }
		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_EQ(Level->sectors.Size(), 4u);
			ASSERT_EQ(Level->sectors[3].e->ffloors.Size(), 1u) << "C's middle holds the 3D floor";
			// Light falls off differently from the sky box's camera: every surface drawn in full.
			ViewerLight.FixedColormap = udmfscene::IdentityLight();
		}
		void TearDown() override
		{
			ViewerLight.FixedColormap = nullptr;
			r_skyboxes->SetValue("1");
			if (Box != nullptr) Box->Destroy();
			Box = nullptr;
			Level->sectors[0].Portals[SECTOR_CEILING] = 0;
		}
		AActor *Box = nullptr;
	};

	// A's ceiling made a portal by `open` (undone by `close`) shows C from `camera`: the pixels of
	// A's ceiling equal the direct view from there, 3D floor and all, on one thread and on three.
	template <class Open, class Close>
	void ExpectCeilingShowsC(FLevelLocals *level, const DVector3 &eye, const DVector3 &camera, Open open,
	                         Close close)
	{
		RenderScene scene;
		DCanvas canvas(160, 100, false);
		for (double yaw : {0.0, 20.0, 340.0})
			for (int threads : {1, 3})
			{
				SCOPED_TRACE(std::to_string(yaw) + " on " + std::to_string(threads) + " threads");
				const std::vector<uint8_t> plain = udmfscene::Draw(level, scene, canvas, eye, yaw, threads);
				SectorPlanePart &ceiling = level->sectors[0].planes[SECTOR_CEILING];
				const FTexHandle own = ceiling.Texture;
				// A pixel is the ceiling's where either of two other flats changes it: one flat alone
				// may share a colour with the ceiling's own here and there.
				ceiling.Texture = FTexHandle(TexMan.CheckForTexture("FLAT5", ETextureUse::Flat));
				const std::vector<uint8_t> other = udmfscene::Draw(level, scene, canvas, eye, yaw, threads);
				ceiling.Texture = FTexHandle(TexMan.CheckForTexture("FLOOR4_8", ETextureUse::Flat));
				const std::vector<uint8_t> third = udmfscene::Draw(level, scene, canvas, eye, yaw, threads);
				ceiling.Texture = own;
				const std::vector<uint8_t> direct =
				    udmfscene::Draw(level, scene, canvas, camera, yaw, threads);
				// Without the 3D floor the view from the camera differs where it stands.
				level->sectors[3].e->ffloors[0]->flags &= ~FF_EXISTS;
				const std::vector<uint8_t> bare = udmfscene::Draw(level, scene, canvas, camera, yaw, threads);
				level->sectors[3].e->ffloors[0]->flags |= FF_EXISTS;

				open();
				const std::vector<uint8_t> through = udmfscene::Draw(level, scene, canvas, eye, yaw, threads);
				close();

				size_t shown = 0, equal = 0, floorPixels = 0;
				for (size_t i = 0; i < through.size(); i++)
				{
					const bool inCeiling = plain[i] != other[i] || plain[i] != third[i];
					shown += inCeiling;
					equal += through[i] == (inCeiling ? direct[i] : plain[i]);
					floorPixels += inCeiling && direct[i] != bare[i];
				}
				ASSERT_GT(floorPixels, through.size() / 50)
				    << "the 3D floor shows in the ceiling's part of the view";
				EXPECT_GE(equal * 1000, through.size() * 999)
				    << equal << " of " << through.size() << ", " << shown << " in the ceiling";
			}
	}

	TEST_F(SkyBox3DFloors, ASkyBoxsRoomShowsIts3DFloorAsTheCamerasOwnViewDoes)
	{
		const DVector3 eye(128, 100, 41), camera(2048 + 40, 128, 64);
		ExpectCeilingShowsC(
		    Level, eye, camera,
		    [&]
		    {
			    Box = blockmaptest::PlaceActor(*Level, camera.X, camera.Y, 8);
			    Box->pos.Z = camera.Z;
			    Box->Prev = Box->pos;
			    Box->angle = Box->PrevAngle = 0;
			    Box->CurSector = &Level->sectors[1];
			    Level->sectors[0].Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(Box));
		    },
		    [&]
		    {
			    Box->Destroy();
			    Box = nullptr;
			    Level->sectors[0].Portals[SECTOR_CEILING] = 0;
		    });
	}

	// A stacked ceiling: A's ceiling shows C 2048 units east, from the eye carried there (near A's
	// west wall, so that the slab in C's middle is in sight through the ceiling).
	TEST_F(SkyBox3DFloors, AStackedCeilingShowsTheDisplacedRooms3DFloorAsADirectViewFromThereDoes)
	{
		const DVector3 eye(8, 128, 41);
		Sector &a = Level->sectors[0];
		ExpectCeilingShowsC(
		    Level, eye, DVector3(eye.X + 2048, eye.Y, eye.Z),
		    [&]
		    {
			    // None of the portal's own surface laid over its view, as for an opaque portal.
			    a.planes[SECTOR_CEILING].alpha = 0;
			    a.planes[SECTOR_CEILING].Texture =
			        FTexHandle(TexMan.CheckForTexture("CEIL3_5", ETextureUse::Flat));
			    a.Portals[SECTOR_CEILING] = int32_t(Level->GetPortal(PORTS_PORTAL, SECTOR_CEILING, &a,
			                                                         &Level->sectors[1], DVector2(2048, 0)));
		    },
		    [&]
		    {
			    a.Portals[SECTOR_CEILING] = 0;
			    a.planes[SECTOR_CEILING].alpha = 1;
			    a.planes[SECTOR_CEILING].Texture =
			        FTexHandle(TexMan.CheckForTexture("F_SKY1", ETextureUse::Flat));
		    });
	}
} // namespace
