// A fog boundary in the software view: from a fogged room, the opening into a clear room is
// shaded by the near room's fog at the opening's distance (`r_fogboundary`). The model: each
// pixel of the opening becomes the entry of one row of the fog's light table for what it was,
// one row per column, and nothing outside the opening changes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "presentation/swrenderer/colormaps.h"
#include "udmfscene.h"

EXTERN_CVAR(Bool, r_fogboundary);

namespace
{
	// A fogged room west of x = 512 and a clear room east of it, joined by an open two-sided line.
	std::string TwoRooms()
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		       "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		       "vertex { x = 1024.0; y = 512.0; } vertex { x = 1024.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; fadecolor = 4219135; }\n"
		       "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"CEIL3_5\"; lightlevel = 160; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 1; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 0; }\n"
		       "sidedef { sector = 1; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 2; sideback = 3; twosided = true; }\n"
		       "linedef { v1 = 2; v2 = 4; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 4; v2 = 5; sidefront = 1; blocking = true; }\n"
		       "linedef { v1 = 5; v2 = 3; sidefront = 1; blocking = true; }\n";
	}

	TEST(FogBoundary, TheOpeningIntoAClearRoomTakesTheNearRoomsFog)
	{
		testsupport::FEngineStart engine;
		FLevelLocals *level = udmfscene::Load(engine, TwoRooms());
		TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
		ASSERT_EQ(level->sectors.Size(), 2u);
		const Sector &fogged = *level->PointInSector(256, 256);
		ASSERT_EQ(fogged.Colormap.FadeColor & 0xFFFFFF, 0x4060FFu);
		RenderScene scene;
		DCanvas canvas(320, 200, false);
		const DVector3 eye(128, 256, 41);
		r_fogboundary->SetValue("0");
		const std::vector<uint8_t> plain = udmfscene::Draw(level, scene, canvas, eye, 0, 3);
		r_fogboundary->SetValue("1");
		const std::vector<uint8_t> fogged1 = udmfscene::Draw(level, scene, canvas, eye, 0, 3);
		const std::vector<uint8_t> fogged0 = udmfscene::Draw(level, scene, canvas, eye, 0, 0);
		EXPECT_TRUE(fogged0 == fogged1) << "slices change nothing";

		const FLightColormap *fog = FindLightColormap(0xFFFFFF, 0x4060FF, 0);
		ASSERT_NE(fog, nullptr);
		// The opening is 384 ahead and 256 to each side: columns 160 +- 106, and rows within
		// 192 x 64 / 384 = 32 of the centre row (the eye 41 over the floor, 87 under the ceiling).
		size_t changed = 0, outside = 0, unexplained = 0;
		for (int x = 0; x < 320; x++)
		{
			int row = -1;
			for (int y = 0; y < 200; y++)
			{
				const size_t i = size_t(y) * 320 + size_t(x);
				if (plain[i] == fogged1[i]) continue;
				changed++;
				if (x < 52 || x >= 268 || y < 50 || y >= 125) outside++;
				// The row of the fog's table this column uses: found once, then held.
				auto fits = [&](int r) { return fog->Maps[r * 256 + plain[i]] == fogged1[i]; };
				if (row < 0 || !fits(row))
				{
					const int before = row;
					for (int r = 0; r < 32 && (row == before); r++)
						if (fits(r)) row = r;
					if (row == before) unexplained++;
				}
			}
		}
		EXPECT_GT(changed, 5000u);
		EXPECT_EQ(outside, 0u);
		EXPECT_EQ(unexplained, 0u);
		udmfscene::Free(engine, level);
	}
} // namespace
