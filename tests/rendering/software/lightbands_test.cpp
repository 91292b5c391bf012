// A 3D floor's light in the software view: below the top of a 3D floor the walls, floor and things
// of its sector take the light of its control sector, above it the sector's own. The fixture: a
// bright room (light 208) holding an unseen 3D floor (alpha 0) from 60 to 68 whose control
// sector is dim (light 96), and two plain rooms alike but for their light, one bright and one
// dim. The model: every column of the banded room shows the bright room's pixels down to the row
// where the 3D floor's top meets the wall and the dim room's from there on.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "presentation/swrenderer/viewport.h"
#include "udmfscene.h"

namespace
{
	// Rooms 512 square, floor 0, ceiling 256, at x = 2048·i: 0 banded, 1 bright, 2 dim; the
	// control sector stands alone far off.
	std::string BandMap()
	{
		std::string map = "namespace = \"Korva\";\n";
		int vertex = 0, side = 0, sector = 0;
		auto room = [&](double x0, double y0, double size, int floor, int ceiling, int light, int tag,
		                const char *special)
		{
			for (auto [x, y] : {std::pair{x0, y0}, std::pair{x0, y0 + size}, std::pair{x0 + size, y0 + size},
			                    std::pair{x0 + size, y0}})
				map += "vertex { x = " + std::to_string(x) + "; y = " + std::to_string(y) + "; }\n";
			map += "sector { heightfloor = " + std::to_string(floor) +
			       "; heightceiling = " + std::to_string(ceiling) +
			       "; texturefloor = \"FLOOR4_8\"; textureceiling = \"CEIL3_5\"; lightlevel = " +
			       std::to_string(light) + ";" + (tag != 0 ? " id = " + std::to_string(tag) + ";" : "") +
			       " }\n";
			map += "sidedef { sector = " + std::to_string(sector) + "; texturemiddle = \"STARTAN3\"; }\n";
			for (int k = 0; k < 4; k++)
				map += "linedef { v1 = " + std::to_string(vertex + k) +
				       "; v2 = " + std::to_string(vertex + (k + 1) % 4) +
				       "; sidefront = " + std::to_string(side) + "; blocking = true;" +
				       (k == 0 && special != nullptr ? special : "") + " }\n";
			vertex += 4;
			side++;
			sector++;
		};
		room(0, 0, 512, 0, 256, 208, 1, nullptr);
		room(2048, 0, 512, 0, 256, 208, 0, nullptr);
		room(4096, 0, 512, 0, 256, 96, 0, nullptr);
		room(10000, 10000, 64, 60, 68, 96, 0, " special = 160; arg0 = 1; arg1 = 1; arg2 = 0; arg3 = 0;");
		return map;
	}

	class LightBands : public ::testing::Test
	{
	protected:
		static inline testsupport::FEngineStart Engine;
		static inline FLevelLocals *Level = nullptr;

		static void SetUpTestSuite() { Level = udmfscene::Load(Engine, BandMap()); }
		static void TearDownTestSuite() { udmfscene::Free(Engine, Level); }
		void SetUp() override
		{
			TARVEX_REQUIRE(Level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_EQ(Level->sectors.Size(), 4u);
			ASSERT_GT(Level->sectors[0].e->lightlist.Size(), 1u) << "the 3D floor casts its light";
		}
	};

	TEST_F(LightBands, WallsBelowA3DFloorsTopTakeItsControlSectorsLight)
	{
		for (bool bgra : {false, true})
		{
			SCOPED_TRACE(bgra ? "true colour" : "8-bit");
			const int W = 320, H = 200;
			const size_t px = bgra ? 4 : 1;
			RenderScene scene;
			DCanvas canvas(W, H, bgra);
			// 64 before the east wall, looking at it square on: the wall fills the view, each
			// texel over two rows or more.
			const std::vector<uint8_t> banded =
			    udmfscene::Draw(Level, scene, canvas, DVector3(448, 256, 41), 0);
			const std::vector<uint8_t> bright =
			    udmfscene::Draw(Level, scene, canvas, DVector3(2048 + 448, 256, 41), 0);
			const std::vector<uint8_t> dim =
			    udmfscene::Draw(Level, scene, canvas, DVector3(4096 + 448, 256, 41), 0);
			ASSERT_LT(udmfscene::Alike(bright, dim), 0.5) << "the two lights look different";
			auto pixel = [&](const std::vector<uint8_t> &p, int x, int y)
			{
				return std::vector<uint8_t>(p.begin() + long(size_t(y * W + x) * px),
				                            p.begin() + long(size_t(y * W + x + 1) * px));
			};
			const SceneViewport &vp = *scene.MainContext().Viewport;
			// The row the 3D floor's top (27 over the eye) meets the east wall, 64 ahead.
			const double edge = vp.ScreenCenterY - 27 * vp.ProjScaleY / 64;
			size_t below = 0, inside = 0;
			for (int x = 0; x < W; x++)
			{
				int split = 0;
				while (split < H && pixel(banded, x, split) == pixel(bright, x, split))
					split++;
				// The band below starts its texture rows at its own top, where a texel edge may
				// fall a row apart from the dim room's: a pixel inside a run of three alike is the
				// dim room's, any other one of the dim room's pixels a row above or below.
				for (int y = split + 1; y + 1 < H; y++)
				{
					below++;
					const auto got = pixel(banded, x, y), up = pixel(dim, x, y - 1), at = pixel(dim, x, y),
					           down = pixel(dim, x, y + 1);
					if (up == at && at == down)
					{
						inside++;
						ASSERT_EQ(got, at) << x << ", " << y << " (bright down to " << split << ")";
					}
					else
						ASSERT_TRUE(got == up || got == at || got == down) << x << ", " << y;
				}
				EXPECT_NEAR(split, edge, 1.5) << x;
			}
			EXPECT_GT(inside * 4, below) << "enough pixels inside texel runs";
			EXPECT_TRUE(udmfscene::Draw(Level, scene, canvas, DVector3(448, 256, 41), 0, 3) == banded)
			    << "on 3 threads";
		}
	}
} // namespace
