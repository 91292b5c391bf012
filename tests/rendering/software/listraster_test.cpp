// A 2D list drawn on the processor into a script canvas's pixels, against the frame the test
// composes itself from the pictures' texels: enlarged pictures plain, under a special colour map,
// desaturated and under an overlay colour (the composition the Vulkan device's 2D test checks the
// GPU against); fills in the legacy styles, where the two triangles of a quad blend each pixel
// once; clip rectangles; lines; corners far off or no numbers.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "framework/drawing2d/drawlist2d.h"
#include "framework/drawing2d/drawparams.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/renderstyles.h"
#include "picture2d.h"
#include "presentation/swrenderer/listraster.h"

namespace
{
	using namespace picture2d;

	constexpr int W = 96, H = 48;

	class ListRaster : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			Picture8.reset(new FGameTexture(new FImageTexture(NewImageSource<FTestPicture>()), "PICTURE8"));
			Picture8->UseType = ETextureUse::Graphic;
			Reset();
		}
		void Reset()
		{
			List.ClearCommands();
			List.Begin(W, H);
			Pixels.assign(size_t(W * H), 0xff000000u);
		}

		// The list drawn over opaque black, as 0xRRGGBB.
		std::vector<uint32_t> Draw()
		{
			List.End();
			swrenderer::RasterizeDrawList(List, Pixels.data(), W, H, W);
			std::vector<uint32_t> out;
			for (uint32_t p : Pixels)
				out.push_back(p & 0xffffff);
			return out;
		}

		// The picture at (x, y) four times its size, coloured by `shade` from each texel.
		static void Expect(std::vector<uint32_t> &want, int x, int y,
		                   const std::function<uint32_t(uint32_t)> &shade)
		{
			for (int py = 0; py < 32; py++)
				for (int px = 0; px < 32; px++)
					want[size_t((y + py) * W + x + px)] = shade(Texel(px / 4, py / 4));
		}

		// The first pixel further than one step from the wanted colour, or "".
		static std::string Compare(const std::vector<uint32_t> &got, const std::vector<uint32_t> &want)
		{
			for (size_t i = 0; i < got.size(); i++)
				for (int shift : {0, 8, 16})
					if (std::abs(Channel(got[i], shift) - Channel(want[i], shift)) > 1)
					{
						char text[128];
						snprintf(text, sizeof(text), "pixel (%d, %d): %06x, expected %06x", int(i % W),
						         int(i / W), got[i], want[i]);
						return text;
					}
			return "";
		}

		std::unique_ptr<FGameTexture> Picture8;
		FDrawList2D List;
		std::vector<uint32_t> Pixels;
	};

	TEST_F(ListRaster, PicturesUnderAColourMapDesaturatedAndOverlaidAreTheTestsComposition)
	{
		DrawTexture(&List, Picture8.get(), 4, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, TAG_DONE);
		DrawTexture(&List, Picture8.get(), 40, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32,
		            DTAG_SpecialColormap, &TestColormap, TAG_DONE);
		const std::vector<uint32_t> first = Draw();

		std::vector<uint32_t> want(size_t(W * H), 0);
		Expect(want, 4, 8, [](uint32_t t) { return t & 0xffffff; });
		Expect(want, 40, 8, UnderTestColormap);
		EXPECT_EQ(Compare(first, want), "");

		Reset();
		DrawTexture(&List, Picture8.get(), 4, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, DTAG_Desaturate,
		            128, TAG_DONE);
		DrawTexture(&List, Picture8.get(), 40, 8, DTAG_DestWidth, 32, DTAG_DestHeight, 32, DTAG_ColorOverlay,
		            0x80ff8000, TAG_DONE);
		std::fill(want.begin(), want.end(), 0);
		Expect(want, 4, 8, Desaturated128);
		Expect(want, 40, 8, UnderOrangeOverlay);
		EXPECT_EQ(Compare(Draw(), want), "");
	}

	// Fills in legacy styles over a grey quad: each pixel of the rectangle is blended exactly once
	// (a pixel on the quad's diagonal blended twice comes out another colour), nothing outside;
	// the source style replaces whatever its alpha.
	TEST_F(ListRaster, AFillCoversItsRectangleOnceInItsStyle)
	{
		struct FCase
		{
			const char *name;
			int style;
			double amount;
			std::function<int(int dst, int src, double a)> model;
		};
		const FCase cases[] = {
		    {"translucent", 6, 0.5,
		     [](int d, int s, double a) { return Byte((s * a + d * (1 - a)) / 255.0); }},
		    {"added", 7, 0.25, [](int d, int s, double a) { return Byte((s * a + d) / 255.0); }},
		    {"subtracted", 11, 0.25, [](int d, int s, double a) { return Byte((d - s * a) / 255.0); }},
		    {"source", 17, 0.5, [](int, int s, double) { return s; }},
		};
		for (const FCase &c : cases)
		{
			SCOPED_TRACE(c.name);
			Reset();
			List.AddColorOnlyQuad(0, 0, W, H, 0xff404040, nullptr);
			Dim(List, 0xffc08020, 13, 7, 50, 30, float(c.amount), c.style);
			const std::vector<uint32_t> got = Draw();
			// The fill's alpha as the list keeps it: a byte, rounded down.
			const double a = std::floor(c.amount * 255) / 255;
			std::vector<uint32_t> want(size_t(W * H), 0x404040);
			for (int y = 7; y < 37; y++)
				for (int x = 13; x < 63; x++)
					want[size_t(y * W + x)] =
					    Rgb(c.model(0x40, 0xc0, a), c.model(0x40, 0x80, a), c.model(0x40, 0x20, a));
			EXPECT_EQ(Compare(got, want), "");
		}
	}

	TEST_F(ListRaster, AClipRectangleCutsWhatIsDrawnAfterIt)
	{
		SetClipRect(List, 10, 5, 20, 12);
		DrawTexture(&List, Picture8.get(), 4, 4, DTAG_DestWidth, 32, DTAG_DestHeight, 32, TAG_DONE);
		const std::vector<uint32_t> got = Draw();
		std::vector<uint32_t> want(size_t(W * H), 0);
		Expect(want, 4, 4, [](uint32_t t) { return t & 0xffffff; });
		for (int y = 0; y < H; y++)
			for (int x = 0; x < W; x++)
				if (x < 10 || x >= 30 || y < 5 || y >= 17) want[size_t(y * W + x)] = 0;
		EXPECT_EQ(Compare(got, want), "");
	}

	TEST_F(ListRaster, AHorizontalAndADiagonalLineLightOnePixelAStep)
	{
		const double a[2] = {2, 3.5}, b[2] = {40, 3.5}, c[2] = {50.5, 10.5}, d[2] = {70.5, 30.5};
		List.AddLine(a, b, nullptr, 0xffffff, 255);
		List.AddLine(c, d, nullptr, 0x00ff00, 255);
		const std::vector<uint32_t> got = Draw();
		std::vector<uint32_t> want(size_t(W * H), 0);
		for (int x = 2; x < 40; x++)
			want[size_t(3 * W + x)] = 0xffffff;
		for (int i = 0; i < 20; i++)
			want[size_t((10 + i) * W + 50 + i)] = 0x00ff00;
		EXPECT_EQ(Compare(got, want), "");
	}
	// A script may hand the list any numbers: a triangle reaching far past the canvas fills what
	// of it lies inside, one with a corner that is no number draws nothing, one with corners past
	// what doubles resolve at pixel size draws only its colour, and texture coordinates that are
	// no number still pick a texel.
	TEST_F(ListRaster, CornersFarOffOrNotNumbersDrawOnlyInsideTheCanvas)
	{
		const double nan = std::nan("");
		auto triangle = [&](const double(*corners)[4], FGameTexture *texture, uint32_t color)
		{
			const unsigned at = List.Vertices.Reserve(3);
			for (unsigned i = 0; i < 3; i++)
				List.Vertices[at + i].Set(corners[i][0], corners[i][1], corners[i][2], corners[i][3], color);
			F2DCommand cmd;
			cmd.VertIndex = int32_t(at);
			cmd.VertCount = 3;
			cmd.Texture = texture;
			cmd.Style = LegacyRenderStyle(1);
			List.AddCommand(cmd);
		};
		const double far[3][4] = {{-1e6, -1e6, 0, 0}, {3e6, -1e6, 0, 0}, {-1e6, 3e6, 0, 0}};
		triangle(far, nullptr, 0xff102030);
		const double notANumber[3][4] = {{0, 0, 0, 0}, {nan, 0, 0, 0}, {0, 40, 0, 0}};
		triangle(notANumber, nullptr, 0xffffffff);
		EXPECT_EQ(Compare(Draw(), std::vector<uint32_t>(size_t(W * H), 0x102030)), "");

		Reset();
		const double huge[3][4] = {{-1e30, -1e30, 0, 0}, {3e30, -1e30, 0, 0}, {-1e30, 3e30, 0, 0}};
		triangle(huge, nullptr, 0xff102030);
		for (uint32_t p : Draw())
			ASSERT_TRUE(p == 0 || p == 0x102030) << p;

		Reset();
		const double strangeUv[3][4] = {{0, 0, nan, 1e300}, {W, 0, -1e300, nan}, {0, H, nan, nan}};
		triangle(strangeUv, Picture8.get(), 0xffffffff);
		const std::vector<uint32_t> got = Draw();
		std::vector<uint32_t> texels;
		for (int y = 0; y < 8; y++)
			for (int x = 0; x < 8; x++)
				texels.push_back(Texel(x, y) & 0xffffff);
		for (int y = 0; y < H; y++)
			for (int x = 0; x + 2 * y < W - 2; x++)
				ASSERT_NE(std::find(texels.begin(), texels.end(), got[size_t(y * W + x)]), texels.end())
				    << x << ", " << y;
	}
} // namespace
