// A horizon line (special 9) in the software view: the wall it stands for is not drawn; the
// ceiling runs on above it and the floor below it up to the view's centre row, as if the room
// went on for ever. The view is drawn through an identity light table, so each pixel is a texel.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "presentation/swrenderer/colormaps.h"
#include "udmfscene.h"

namespace
{
	// One room, 512 square; the east line carries the horizon special when `horizon` is set.
	std::string RoomMap(bool horizon)
	{
		return std::string("namespace = \"Korva\";\n"
		                   "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 512.0; }\n"
		                   "vertex { x = 512.0; y = 512.0; } vertex { x = 512.0; y = 0.0; }\n"
		                   "sector { heightfloor = 0; heightceiling = 128; texturefloor = \"FLOOR4_8\"; "
		                   "textureceiling = \"CEIL3_5\"; lightlevel = 192; }\n"
		                   "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		                   "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		                   "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; ") +
		       (horizon ? "special = 9; " : "") +
		       "}\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
	}

	std::set<uint8_t> Texels(const char *name, ETextureUse use)
	{
		std::set<uint8_t> out;
		FGameTexture *game = TexMan.GetGameTexture(TexMan.CheckForTexture(name, use));
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		out.insert(pixels.begin(), pixels.end());
		return out;
	}

	TEST(HorizonLine, TheFloorAndCeilingRunToTheCentreRowWhereTheWallWouldBe)
	{
		uint8_t rows[32 * 256];
		for (int r = 0; r < 32; r++)
			for (int i = 0; i < 256; i++)
				rows[r * 256 + i] = uint8_t(i);
		FLightColormap identity;
		identity.Maps = rows;
		std::vector<uint8_t> pictures[2];
		for (bool horizon : {false, true})
		{
			testsupport::FEngineStart engine;
			FLevelLocals *level = udmfscene::Load(engine, RoomMap(horizon));
			TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
			RenderScene scene;
			DCanvas canvas(320, 200, false);
			ViewerLight.FixedColormap = &identity;
			pictures[horizon] = udmfscene::Draw(level, scene, canvas, DVector3(64, 256, 64), 0, 3);
			ViewerLight.FixedColormap = nullptr;
			udmfscene::Free(engine, level);
		}
		const std::set<uint8_t> floor = Texels("FLOOR4_8", ETextureUse::Flat);
		const std::set<uint8_t> ceiling = Texels("CEIL3_5", ETextureUse::Flat);
		ASSERT_FALSE(floor.empty());
		ASSERT_FALSE(ceiling.empty());
		// The east wall covers columns 160 +- 91 (448 ahead, 256 to each side) and 192 x 64 / 448,
		// about 27 rows, above and below the centre row (the wall is 128 high, the eye at 64):
		// those are the wall's without the special and the planes' with it.
		int wallRows = 0, planeRows = 0, changed = 0;
		for (int x = 100; x < 220; x++)
			for (int y = 80; y < 120; y++)
			{
				const size_t i = size_t(y) * 320 + size_t(x);
				changed += pictures[0][i] != pictures[1][i];
				wallRows++;
				const std::set<uint8_t> &plane = y < 100 ? ceiling : floor;
				planeRows += plane.count(pictures[1][i]) > 0;
			}
		EXPECT_GT(changed, wallRows / 2);
		EXPECT_EQ(planeRows, wallRows);
		// Outside those columns and rows the two pictures agree: only the wall went.
		size_t elsewhere = 0;
		for (int y = 0; y < 200; y++)
			for (int x = 0; x < 320; x++)
				if ((x < 68 || x >= 252 || y < 70 || y >= 130) &&
				    pictures[0][size_t(y) * 320 + size_t(x)] != pictures[1][size_t(y) * 320 + size_t(x)])
					elsewhere++;
		EXPECT_EQ(elsewhere, 0u);
	}
} // namespace
