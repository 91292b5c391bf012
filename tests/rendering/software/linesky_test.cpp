// A sky taken from a line's upper texture (Static_Init's sky transfer) in the software view: with
// the line's third argument 0 the sky is drawn mirrored, every column angle bit-inverted, so its
// picture at a yaw is the unmirrored one at the opposite yaw read right to left.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/textures/texturemanager.h"
#include "simulation/maploading/mapstartservice.h"
#include "presentation/swrenderer/colormaps.h"
#include "simulation/world/mapstartspecials.h"
#include "udmfscene.h"

namespace
{
	constexpr const char *LineSkyTexture = "BIGDOOR1";

	// A room 4,096 square under the sky; its south wall carries the transfer to the room (tag 1).
	std::string SkyRoomMap(int flip)
	{
		return "namespace = \"Korva\";\n"
		       "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 4096.0; }\n"
		       "vertex { x = 4096.0; y = 4096.0; } vertex { x = 4096.0; y = 0.0; }\n"
		       "sector { heightfloor = 0; heightceiling = 64; texturefloor = \"FLOOR4_8\"; "
		       "textureceiling = \"F_SKY1\"; lightlevel = 192; id = 1; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		       "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; texturetop = \"" +
		       std::string(LineSkyTexture) +
		       "\"; }\n"
		       "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		       "linedef { v1 = 3; v2 = 0; sidefront = 1; blocking = true; special = 190; arg0 = 1; "
		       "arg1 = 255; arg2 = " +
		       std::to_string(flip) + "; }\n";
	}

	constexpr int Width = 320, Height = 200, SkyRows = 80;

	std::set<uint8_t> Texels(const char *name)
	{
		std::set<uint8_t> out;
		FGameTexture *game = TexMan.GetGameTexture(TexMan.CheckForTexture(name, ETextureUse::Wall));
		if (game == nullptr) return out;
		const std::vector<uint8_t> pixels = game->GetTexture()->GetPalettedPixels(false);
		out.insert(pixels.begin(), pixels.end());
		return out;
	}

	TEST(LineSky, AThirdArgumentOfZeroDrawsTheLineSkyMirrored)
	{
		uint8_t rows[32 * 256];
		for (int r = 0; r < 32; r++)
			for (int i = 0; i < 256; i++)
				rows[r * 256 + i] = uint8_t(i);
		FLightColormap identity;
		identity.Maps = rows;
		const double yaws[] = {30, -30};
		// pictures[flip][yaw]
		std::vector<uint8_t> pictures[2][2];
		for (int flip : {0, 1})
		{
			testsupport::FEngineStart engine;
			// The transfer is one of the map-start specials.
			FLevelLocals *level =
			    udmfscene::Load(engine, SkyRoomMap(flip), [] { World_InstallMapStartService(); });
			TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
			ASSERT_GT(TexMan.CheckForTexture(LineSkyTexture, ETextureUse::Wall), 0);
			ASSERT_EQ(uint32_t(level->sectors[0].sky), 0x40000000u + 3 + 1)
			    << "the room takes the line's sky";
			RenderScene scene;
			DCanvas canvas(Width, Height, false);
			ViewerLight.FixedColormap = &identity;
			// The plain sky: the faded one blends its top rows into the edge colour.
			FindConsoleVariable("r_skymode")->SetValue("1");
			for (int y = 0; y < 2; y++)
				pictures[flip][y] = udmfscene::Draw(level, scene, canvas, DVector3(2048, 2048, 20), yaws[y]);
			ViewerLight.FixedColormap = nullptr;
			FindConsoleVariable("r_skymode")->ResetToDefault();
			udmfscene::Free(engine, level);
			MapStartService.Install(nullptr);
		}
		auto at = [](const std::vector<uint8_t> &p, int x, int y)
		{ return p[size_t(y) * Width + size_t(x)]; };
		// The column angles are symmetric about the centre of the view: column x at one yaw
		// looks where column W - 1 - x looks at the opposite yaw, mirrored.
		size_t mirrored = 0, unflipped = 0, symmetric = 0, fromLine = 0;
		const size_t total = size_t(SkyRows) * Width;
		const std::set<uint8_t> texels = Texels(LineSkyTexture);
		ASSERT_FALSE(texels.empty());
		for (int y = 0; y < SkyRows; y++)
			for (int x = 0; x < Width; x++)
			{
				mirrored += at(pictures[0][0], x, y) == at(pictures[1][1], Width - 1 - x, y);
				unflipped += at(pictures[0][0], x, y) == at(pictures[1][0], x, y);
				symmetric += at(pictures[1][0], x, y) == at(pictures[1][1], Width - 1 - x, y);
				fromLine += texels.count(at(pictures[0][0], x, y));
			}
		EXPECT_EQ(fromLine, total) << "the sky rows show the line's texture";
		// Bit inversion lands one angle unit from the opposite yaw's column, so only a texel
		// edge falling between the two could tell them apart.
		EXPECT_GE(mirrored * 1000, total * 995) << mirrored << " of " << total;
		// The flip shows: neither the same sky nor a sky that looks alike both ways.
		EXPECT_LT(unflipped * 10, total * 9) << unflipped << " of " << total;
		EXPECT_LT(symmetric * 10, total * 9) << symmetric << " of " << total;
	}
} // namespace
