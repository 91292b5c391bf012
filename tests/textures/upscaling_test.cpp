// Texture upscaling: Scale2x and Scale3x against the test's reading of their rules, pixel
// replication, the settings' limits and target mask, which textures may be upscaled, and the
// content id of a scaled upload buffer.
#include "texturetest.h"

#include <random>

#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/upscaling.h"
#include "declaredcvars.h"

EXTERN_CVAR(Int, gl_texture_hqresizemode);
EXTERN_CVAR(Int, gl_texture_hqresizemult);
EXTERN_CVAR(Int, xbrz_colorformat);
EXTERN_CVAR(Float, xbrz_luminanceweight);

using namespace textest;

namespace
{
	class Upscaling : public ::testing::Test
	{
	protected:
		// The limits and the mask are checked right after an assignment, so they depend on the
		// settings' callbacks, which are switched on here if they are not yet running.
		void SetUp() override
		{
			testsupport::RegisterDeclaredCVarsOnce();
			if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
		}
		// Settings and hooks are global; left set, they would change the scaling in later tests.
		void TearDown() override
		{
			*gl_texture_hqresizemode = 0;
			*gl_texture_hqresizemult = 1;
			UpscalerHooks = {};
		}
	};

	// A picture of a few colours, so that equal neighbours are common.
	std::vector<uint32_t> Picture(int w, int h, uint32_t seed)
	{
		// The output of mt19937 is fixed by the standard, so a seed gives the same picture on
		// every platform.
		std::mt19937 rng(seed);
		std::vector<uint32_t> p(size_t(w) * h);
		for (uint32_t &c : p)
			c = 0xFF000000u | (rng() % 3) * 0x404040u;
		return p;
	}

	// Positions outside repeat the nearest border pixel, so in a 1 x 1 picture the whole
	// neighbourhood has one colour.
	uint32_t Pixel(const std::vector<uint32_t> &p, int w, int h, int x, int y)
	{
		x = x < 0 ? 0 : x >= w ? w - 1 : x;
		y = y < 0 ? 0 : y >= h ? h - 1 : y;
		return p[size_t(y) * w + x];
	}
} // namespace

TEST_F(Upscaling, Scale2xAndScale3xFollowTheirRules)
{
	for (const auto &[w, h] : {std::pair{7, 5}, std::pair{1, 1}, std::pair{1, 4}, std::pair{6, 1}})
	{
		const std::vector<uint32_t> src = Picture(w, h, uint32_t(w * 10 + h));
		std::vector<uint32_t> two(size_t(w) * h * 4), three(size_t(w) * h * 9);
		Scale2xPixels(src.data(), two.data(), w, h);
		Scale3xPixels(src.data(), three.data(), w, h);
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				auto P = [&](int dx, int dy) { return Pixel(src, w, h, x + dx, y + dy); };
				const uint32_t A = P(-1, -1), B = P(0, -1), C = P(1, -1), D = P(-1, 0), E = P(0, 0),
				               F = P(1, 0), G = P(-1, 1), H = P(0, 1), I = P(1, 1);
				// Nothing changes where opposite neighbours match. With B and D black and E, F and
				// H grey, edge holds and D == B, so the top-left pixel turns black and the other
				// three stay grey.
				const bool edge = B != H && D != F;
				const uint32_t want2[4] = {edge && D == B ? D : E, edge && B == F ? F : E,
				                           edge && D == H ? D : E, edge && H == F ? F : E};
				// k runs over the block row by row: for w = 7, x = 1, y = 0 and k = 3 the index is
				// 14 + 2 + 1 = 17.
				for (int k = 0; k < 4; k++)
					ASSERT_EQ(two[size_t(2 * y + k / 2) * 2 * w + 2 * x + k % 2], want2[k]) << x << "," << y;
				// The middle pixel of a side takes its neighbour's colour only if a corner next to
				// it is cut and E differs from the source corner at the side's other end.
				const uint32_t want3[9] = {
				    edge && D == B ? D : E,
				    edge && ((D == B && E != C) || (B == F && E != A)) ? B : E,
				    edge && B == F ? F : E,
				    edge && ((D == B && E != G) || (D == H && E != A)) ? D : E,
				    E,
				    edge && ((B == F && E != I) || (H == F && E != C)) ? F : E,
				    edge && D == H ? D : E,
				    edge && ((D == H && E != I) || (H == F && E != G)) ? H : E,
				    edge && H == F ? F : E,
				};
				for (int k = 0; k < 9; k++)
					ASSERT_EQ(three[size_t(3 * y + k / 3) * 3 * w + 3 * x + k % 3], want3[k])
					    << x << "," << y;
			}
	}
}

TEST_F(Upscaling, ModesFactorsAndContentIds)
{
	// Mode 6 at 3 turns [a, b] into three rows of a, a, a, b, b, b.
	*gl_texture_hqresizemode = 6;
	*gl_texture_hqresizemult = 3;
	FUploadBuffer buffer;
	buffer.Bgra = {0xFF0000AA, 0xFF0000BB};
	// Buffer points into Bgra's own storage, so it is taken once the pixels are in place.
	buffer.Buffer = reinterpret_cast<const uint8_t *>(buffer.Bgra.data());
	buffer.OwnsBuffer = true;
	buffer.Width = 2, buffer.Height = 1;
	buffer.ContentId = 0x1234;
	UpscaleTextureBuffer(nullptr, buffer, false, false);
	ASSERT_EQ(buffer.Width, 6);
	ASSERT_EQ(buffer.Height, 3);
	for (int y = 0; y < 3; y++)
		EXPECT_EQ(
		    std::vector<uint32_t>(buffer.Pixels() + y * 6, buffer.Pixels() + y * 6 + 6),
		    (std::vector<uint32_t>{0xFF0000AA, 0xFF0000AA, 0xFF0000AA, 0xFF0000BB, 0xFF0000BB, 0xFF0000BB}));
	// The source id stays in the low bits, with the mode from bit 49 and the factor from bit 53,
	// so one picture scaled in two ways has two ids.
	EXPECT_EQ(buffer.ContentId, 0x1234u | uint64_t(6) << 49 | uint64_t(3) << 53);

	// Mode 3 holds the factor at 4; a picture that may have alpha takes the plain hq form.
	*gl_texture_hqresizemult = 6;
	*gl_texture_hqresizemode = 3;
	EXPECT_EQ(*gl_texture_hqresizemult, 4);
	// Static so that the lambda can write it without a capture, and true at first so that the
	// check below also shows the hook ran.
	static bool askedSse = true;
	UpscalerHooks.HqScale = [](bool sse, int factor, const uint32_t *pixels, int w, int h)
	{
		askedSse = sse;
		return std::vector<uint32_t>(size_t(w) * factor * h * factor, pixels[0]);
	};
	FUploadBuffer alpha;
	alpha.Bgra = {0x80FFFFFF};
	alpha.Buffer = reinterpret_cast<const uint8_t *>(alpha.Bgra.data());
	alpha.Width = alpha.Height = 1;
	UpscaleTextureBuffer(nullptr, alpha, true, false);
	EXPECT_FALSE(askedSse);
	EXPECT_EQ(alpha.Width, 4);
	// The setting is 3, but the id records 2 for the plain form that was used.
	EXPECT_EQ((alpha.ContentId >> 49) & 15, 2u);
	// Size only: the size and the id change, the pixels do not.
	FUploadBuffer size;
	size.Width = 3, size.Height = 2;
	UpscaleTextureBuffer(nullptr, size, false, true);
	EXPECT_EQ(size.Width, 12);
	EXPECT_EQ(size.Buffer, nullptr);
	EXPECT_EQ((size.ContentId >> 49) & 15, 3u);

	// A factor of 1 upscales nothing whatever the mode.
	*gl_texture_hqresizemult = 1;
	EXPECT_EQ(UpscaleTargetMask, 0);
	*gl_texture_hqresizemult = 2;
	EXPECT_EQ(UpscaleTargetMask, 15);
	*gl_texture_hqresizemode = 9;
	// A mode out of range becomes 0, not the nearest valid one, and that empties the mask.
	EXPECT_EQ(*gl_texture_hqresizemode, 0);
	EXPECT_EQ(UpscaleTargetMask, 0);
}

TEST_F(Upscaling, WhichTexturesMayBeUpscaled)
{
	// The flag starts at 1, so a result of 0 is the doing of UpdateUpscaleFlag.
	auto flag = [](int w, int h, float sx, float sy)
	{
		FGameTexture tex(nullptr, "T");
		tex.TexelWidth = uint16_t(w), tex.TexelHeight = uint16_t(h);
		tex.ScaleX = sx, tex.ScaleY = sy;
		tex.UpscaleFlag = 1;
		tex.UpdateUpscaleFlag();
		return int(tex.UpscaleFlag);
	};
	EXPECT_EQ(flag(64, 64, 1, 2), 1);
	// A horizontal scale of 2 rules the texture out, while the same scale on the vertical alone
	// does not.
	EXPECT_EQ(flag(64, 64, 2, 1), 0);
	EXPECT_EQ(flag(512, 512, 1, 1), 1);
	EXPECT_EQ(flag(513, 512, 1, 1), 0);
	// A definition's value stays.
	FGameTexture fixed(nullptr, "F");
	fixed.UpscaleFlag = 2;
	fixed.TexelWidth = fixed.TexelHeight = 8;
	fixed.UpdateUpscaleFlag();
	EXPECT_EQ(fixed.UpscaleFlag, 2);
}

TEST_F(Upscaling, XbrzOptionsNeedARestartInTheBufferedFormat)
{
	*gl_texture_hqresizemode = 4;
	*xbrz_colorformat = 0;
	// Changing the option is enough to print the notice, which Captured() then returns.
	const std::string out = Capture([] { *xbrz_luminanceweight = 0.5f; });
	EXPECT_NE(Captured().find("Changing xBRZ options requires a restart when buffered color format is used."),
	          std::string::npos)
	    << Captured();
	*xbrz_luminanceweight = 1.0f;
}
