// The faded sky of the software view: above its texture a sky column ends in the mean colour of
// the texture's first 30 rows, the colour the hardware sky closes its dome with.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/console/cvars.h"
#include "framework/textures/texturemanager.h"
#include "udmfscene.h"

namespace
{
	// The mean of rows [first, first + count) of a 32-bit picture `w` wide.
	uint32_t MeanOfRows(const FPixelBuffer &pixels, int first, int count)
	{
		uint64_t r = 0, g = 0, b = 0;
		const size_t n = size_t(pixels.Width) * size_t(count);
		const uint32_t *p = pixels.Data() + size_t(pixels.Width) * size_t(first);
		for (size_t i = 0; i < n; i++)
		{
			r += (p[i] >> 16) & 255;
			g += (p[i] >> 8) & 255;
			b += p[i] & 255;
		}
		return uint32_t(r / n) << 16 | uint32_t(g / n) << 8 | uint32_t(b / n);
	}

	TEST(SkyEdges, AFadedSkyEndsInTheMeanOfItsFirstThirtyRows)
	{
		const std::string map = "namespace = \"Korva\";\n"
		                        "vertex { x = 0.0; y = 0.0; } vertex { x = 0.0; y = 4096.0; }\n"
		                        "vertex { x = 4096.0; y = 4096.0; } vertex { x = 4096.0; y = 0.0; }\n"
		                        "sector { heightfloor = 0; heightceiling = 64; texturefloor = \"FLOOR4_8\"; "
		                        "textureceiling = \"F_SKY1\"; lightlevel = 192; }\n"
		                        "sidedef { sector = 0; texturemiddle = \"STARTAN3\"; }\n"
		                        "linedef { v1 = 0; v2 = 1; sidefront = 0; blocking = true; }\n"
		                        "linedef { v1 = 1; v2 = 2; sidefront = 0; blocking = true; }\n"
		                        "linedef { v1 = 2; v2 = 3; sidefront = 0; blocking = true; }\n"
		                        "linedef { v1 = 3; v2 = 0; sidefront = 0; blocking = true; }\n";
		testsupport::FEngineStart engine;
		FLevelLocals *level = udmfscene::Load(engine, map);
		TARVEX_REQUIRE(level != nullptr, "Freedoom WADs not downloaded");
		// A sky lower than 128 rows hangs from the top of a 200-row view: the rows above it show
		// the solid top colour.
		FindConsoleVariable("r_skymode")->SetValue("2");
		engine.SetSky("BRNSMAL1");
		FGameTexture *sky = TexMan.GetGameTexture(level->skytexture1.GetIndex());
		ASSERT_NE(sky, nullptr);
		const FPixelBuffer pixels = sky->GetTexture()->GetBgraBitmap(nullptr, nullptr);
		ASSERT_GT(pixels.Height, 30);
		const uint32_t expected = MeanOfRows(pixels, 0, 30);
		// The fixture tells the two apart: the first row alone has another mean.
		ASSERT_NE(MeanOfRows(pixels, 0, 1), expected);

		RenderScene scene;
		DCanvas canvas(64, 200, true);
		const std::vector<uint8_t> picture =
		    udmfscene::Draw(level, scene, canvas, DVector3(2048, 2048, 20), 90);
		auto pixel = [&](int x, int y)
		{
			const uint8_t *p = &picture[(size_t(y) * 64 + size_t(x)) * 4];
			return uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | uint32_t(p[0]);
		};
		for (int x : {0, 31, 63})
			for (int y : {0, 10, 20})
				EXPECT_EQ(pixel(x, y), expected) << x << ", " << y;
		FindConsoleVariable("r_skymode")->ResetToDefault();
		udmfscene::Free(engine, level);
	}
} // namespace
