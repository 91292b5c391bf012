// 3D floors in a sky box's view: the sky of a room shows the sky box's room from its camera, and a
// 3D floor standing there shows in it as it does when the camera's view is drawn directly. The
// fixture: room A (sky ceiling) and, far off, room C with a middle sector holding a solid 3D floor
// from 100 to 120 (its underside, its sides and its top over the camera's head). The model: the
// pixels of A's sky equal the direct view from the camera; the rest of the picture is A's own.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockmaptest_helpers.h"
#include "records/actor.h"
#include "records/ffloor.h"
#include "rendering/software/colormaps.h"
#include "udmfscene.h"
#include "world/portals.h"

EXTERN_CVAR(Bool, r_skyboxes);

namespace
{
	std::string BoxMap()
	{
		std::string map = "namespace = \"Korva\";\n";
		int vertex = 0, side = 0;
		auto room = [&](double x0, double y0, double size, int floor, int ceiling, const char *ceilingFlat,
		                int id)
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
				map += "linedef { v1 = " + std::to_string(vertex + k) +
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
		for (auto [x, y] : {std::pair{m0, 96.0}, std::pair{m0, 160.0}, std::pair{m1, 160.0}, std::pair{m1, 96.0}})
			map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
		map += "sector { heightfloor = 0; heightceiling = 256; texturefloor = \"FLAT5\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; id = 1; }\n";
		map += "sidedef { sector = 3; }\nsidedef { sector = 1; }\n";
		for (int k = 0; k < 4; k++)
			map += "linedef { v1 = " + std::to_string(vertex + k) + "; v2 = " + std::to_string(vertex + (k + 1) % 4) +
			       "; sidefront = " + std::to_string(side) + "; sideback = " + std::to_string(side + 1) +
			       "; twosided = true; }\n";
		return map;
	}

	class SkyBox3DFloors : public ::testing::Test
	{
	protected:
		static inline testsupport::TempDir *Dir = nullptr;
		static inline FLevelLocals *Level = nullptr;
		static inline FLightColormap Identity;
		static inline uint8_t IdentityRows[32 * 256];

		static void SetUpTestSuite() { Level = udmfscene::Load(Dir, BoxMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Dir, Level); }
		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_EQ(Level->sectors.Size(), 4u);
			ASSERT_EQ(Level->sectors[3].e->ffloors.Size(), 1u) << "C's middle holds the 3D floor";
			// Light falls off differently from the sky box's camera: every surface drawn in full.
			for (int r = 0; r < 32; r++)
				for (int i = 0; i < 256; i++)
					IdentityRows[r * 256 + i] = uint8_t(i);
			Identity.Maps = IdentityRows;
			ViewerLight.FixedColormap = &Identity;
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

	TEST_F(SkyBox3DFloors, ASkyBoxsRoomShowsIts3DFloorAsTheCamerasOwnViewDoes)
	{
		RenderScene scene;
		DCanvas canvas(160, 100, false);
		const DVector3 eye(128, 100, 41), camera(2048 + 40, 128, 64);
		for (double yaw : {0.0, 20.0, 340.0})
			for (int threads : {1, 3})
			{
				SCOPED_TRACE(std::to_string(yaw) + " on " + std::to_string(threads) + " threads");
				const std::vector<uint8_t> plain = udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
				SectorPlanePart &ceiling = Level->sectors[0].planes[SECTOR_CEILING];
				const FTexHandle skyFlat = ceiling.Texture;
				ceiling.Texture = FTexHandle(TexMan.CheckForTexture("CEIL3_5", ETextureUse::Flat));
				const std::vector<uint8_t> flat = udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
				ceiling.Texture = skyFlat;
				const std::vector<uint8_t> direct = udmfscene::Draw(Level, scene, canvas, camera, yaw, threads);
				// Without the 3D floor the camera's view differs where it stands.
				Level->sectors[3].e->ffloors[0]->flags &= ~FF_EXISTS;
				const std::vector<uint8_t> bare = udmfscene::Draw(Level, scene, canvas, camera, yaw, threads);
				Level->sectors[3].e->ffloors[0]->flags |= FF_EXISTS;

				Box = blockmaptest::PlaceActor(*Level, camera.X, camera.Y, 8);
				Box->pos.Z = camera.Z;
				Box->Prev = Box->pos;
				Box->angle = Box->PrevAngle = 0;
				Box->CurSector = &Level->sectors[1];
				Level->sectors[0].Portals[SECTOR_CEILING] = int32_t(Level->GetSkyboxPortal(Box));
				const std::vector<uint8_t> boxed = udmfscene::Draw(Level, scene, canvas, eye, yaw, threads);
				Box->Destroy();
				Box = nullptr;
				Level->sectors[0].Portals[SECTOR_CEILING] = 0;

				size_t sky = 0, equal = 0, floorPixels = 0;
				for (size_t i = 0; i < boxed.size(); i++)
				{
					const bool inSky = plain[i] != flat[i];
					sky += inSky;
					equal += boxed[i] == (inSky ? direct[i] : plain[i]);
					floorPixels += inSky && direct[i] != bare[i];
				}
				ASSERT_GT(floorPixels, boxed.size() / 50) << "the 3D floor shows in the sky's part of the view";
				// A sky pixel that happens to equal the flat's counts as A's own: one in the thousands.
				EXPECT_GE(equal * 1000, boxed.size() * 999) << equal << " of " << boxed.size() << ", " << sky
				                                            << " sky pixels";
			}
	}
} // namespace
