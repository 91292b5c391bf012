// The player colour translations against the test's own evaluation of the ramps of Doom, Heretic
// (with the alternate and pillar translations) and Hexen, and the colour sets.
#include "texturetest.h"

#include <cmath>

#include "framework/textures/colorutils.h"
#include "framework/textures/playercolors.h"
#include "fakegamedefinitions.h"

using namespace textest;

namespace
{
	// Runs R_MakePlayerRamp against the palette of a mounted game file. The game type is a global
	// that selects the ramp formula, so it is saved in SetUp and put back in TearDown.
	class PlayerColors : public TextureEnv
	{
	protected:
		int Before = 0;
		void SetUp() override
		{
			ASSERT_TRUE(Mount(DataWad("freedoom2.wad")));
			V_InitPalette();
			Before = FakeGameDefinitions.Type;
		}
		void TearDown() override
		{
			FakeGameDefinitions.Type = Before;
			TextureEnv::TearDown();
		}
		// The colour the ramp puts at an index: (remap, palette) of three channels 0..1.
		static std::pair<int, uint32_t> Expect(float h, float s, float v)
		{
			float r, g, b;
			HSVtoRGB(&r, &g, &b, h, s, v);
			// Channels are cut, not rounded, to bytes; the nearest palette entry is then searched
			// for with these cut values, so the index and the colour come from the same numbers.
			const int ir = int(r * 255), ig = int(g * 255), ib = int(b * 255);
			int best = 1, bestdist = INT32_MAX;
			// Entries 0 and 255 are left out of the search. The strict comparison below keeps the
			// lowest index when two entries are equally near.
			for (int p = 1; p < 255; p++)
			{
				const uint32_t c = GamePalette.BaseColors[p];
				const int dr = ir - int((c >> 16) & 255), dg = ig - int((c >> 8) & 255),
				          db = ib - int(c & 255);
				const int d = dr * dr + dg * dg + db * db;
				if (d < bestdist) best = p, bestdist = d;
			}
			return {best, 0xFF000000u | uint32_t(ir) << 16 | uint32_t(ig) << 8 | uint32_t(ib)};
		}
		// A failed ASSERT leaves only this helper, so the caller's loop goes on and reports
		// further indices.
		static void Check(const FColorRemap &remap, int i, std::pair<int, uint32_t> want, const char *what)
		{
			ASSERT_EQ(remap.Remap[i], want.first) << what << " index " << i;
			ASSERT_EQ(remap.Palette[i], want.second) << what << " index " << i;
		}
	};
} // namespace

TEST_F(PlayerColors, DoomRampsEqualTheirFormula)
{
	FakeGameDefinitions.Type = GAMETYPE_DOOM;
	FPlayerRampSkin skin;
	skin.RampFirst = 112, skin.RampLast = 127;
	for (const float v : {0.2f, 0.7f, 1.f})
	{
		FColorRemap main, alt, pillar;
		R_MakePlayerRamp(nullptr, skin, &main, &alt, &pillar, 120.f, 0.8f, v);
		EXPECT_FALSE(main.Inactive);
		// Saturation starts 0.23 low and rises, while value starts 0.1 high and falls by about
		// 0.0588 per index. For v = 0.2 it begins at 0.3, is about 0.006 at index 117 and is
		// clamped to 0 from 118 on. The running values stay unclamped; only the copies passed on
		// are limited.
		float sv = 0.8f - 0.23f, vv = v + 0.1f;
		for (int i = 112; i <= 127; i++)
		{
			Check(main, i, Expect(120.f, std::clamp(sv, 0.f, 1.f), std::clamp(vv, 0.f, 1.f)), "doom");
			sv += 0.23f / 16.f;
			vv += -0.94112f / 16.f;
		}
		// The index just below the range must keep its identity mapping.
		EXPECT_EQ(main.Remap[111], 111);
		EXPECT_TRUE(alt.IsIdentity());
		EXPECT_TRUE(pillar.IsIdentity());
	}
	// A range of 0..0 is inactive whatever the colour.
	FPlayerRampSkin none;
	FColorRemap main;
	R_MakePlayerRamp(nullptr, none, &main, nullptr, nullptr, 10.f, 1.f, 1.f);
	EXPECT_TRUE(main.Inactive);
}

TEST_F(PlayerColors, HereticRampsWithAlternateAndPillar)
{
	FakeGameDefinitions.Type = GAMETYPE_HERETIC;
	FPlayerRampSkin skin;
	skin.RampFirst = 225, skin.RampLast = 240;
	FColorRemap main, alt, pillar;
	const float h = 40.f, s = 0.7f, v = 0.9f;
	R_MakePlayerRamp(nullptr, skin, &main, &alt, &pillar, h, s, v);
	for (int k = 0; k < 16; k++)
		Check(main, 225 + k,
		      Expect(h, s, std::clamp(float(k) * (0.418916f / 16.f) + v - 0.2352937f, 0.f, 1.f)), "heretic");
	// With these inputs s2 is 0.91, and v2 is 1.17 held at 1.
	const float s2 = std::min(1.f, 1.3f * s), v2 = std::min(1.f, 1.3f * v);
	for (int k = 145; k <= 168; k++)
	{
		const float V = std::min(1.f, (float(k - 144) * 0.0489f + 0.2102f) * v2);
		// The cap s2 holds up to index 160, where the formula gives 0.9927; from 161 on the
		// formula's 0.8965 and less takes over.
		const float S = std::min(s2, 0.8965f - float(k - 161) * 0.0962f);
		Check(alt, k, Expect(h, S, V), "alternate");
		const uint32_t c = GamePalette.BaseColors[k];
		float hb, sb, vb;
		RGBtoHSV(float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f, &hb,
		         &sb, &vb);
		// The pillar translation keeps four fifths of the palette entry's own brightness and takes
		// one fifth from the alternate ramp.
		Check(pillar, k, Expect(h, S, 0.2f * V + 0.8f * vb), "pillar");
	}
	EXPECT_EQ(pillar.Remap[144], 144);
}

TEST_F(PlayerColors, HexenRampsUseAValueOfAtLeastATenth)
{
	FakeGameDefinitions.Type = GAMETYPE_HEXEN;
	FPlayerRampSkin skin;
	skin.RampFirst = 246, skin.RampLast = 254;
	const float T[9] = {0.28f, 0.32f, 0.38f, 0.42f, 0.47f, 0.5f, 0.58f, 0.71f, 0.83f};
	FColorRemap main, zero, alt;
	R_MakePlayerRamp(nullptr, skin, &main, &alt, nullptr, 200.f, 0.5f, 0.6f);
	R_MakePlayerRamp(nullptr, skin, &zero, nullptr, nullptr, 200.f, 0.5f, 0.f);
	for (int k = 0; k < 9; k++)
	{
		const int index = k == 0 ? 0 : 9 * k / 9;
		Check(main, 246 + k, Expect(200.f, 0.5f, T[index] * 0.6f), "hexen");
		// The requested value is 0, yet the ramp is computed with 0.1, so it does not collapse to
		// black.
		Check(zero, 246 + k, Expect(200.f, 0.5f, T[index] * 0.1f), "hexen value 0");
	}
	// The alternate range has no table: it scales the saturation and value each palette entry
	// already has.
	for (int k = 164; k <= 185; k++)
	{
		const uint32_t c = GamePalette.BaseColors[k];
		float hb, sb, vb;
		RGBtoHSV(float((c >> 16) & 255) / 255.f, float((c >> 8) & 255) / 255.f, float(c & 255) / 255.f, &hb,
		         &sb, &vb);
		Check(alt, k, Expect(200.f, 0.5f * sb, 0.6f * vb), "hexen alternate");
	}
}

TEST_F(PlayerColors, ColourSetsMapRangesOrTheirLump)
{
	FakeGameDefinitions.Type = GAMETYPE_DOOM;
	FPlayerRampSkin skin;
	skin.RampFirst = 112, skin.RampLast = 127;
	FPlayerRampColorSet set;
	set.FirstColor = 32, set.LastColor = 47;
	FColorRemap main;
	// The hue, saturation and value are all 0 here, so the result can come only from the colour
	// set. Range 112 to 127 maps onto 32 to 47, an offset of 80.
	R_MakePlayerRamp(&set, skin, &main, nullptr, nullptr, 0, 0, 0);
	EXPECT_FALSE(main.Inactive);
	for (int i = 112; i <= 127; i++)
		EXPECT_EQ(main.Remap[i], i - 80);
	// Ranges mapping every index to itself give an inactive translation.
	FPlayerRampColorSet same;
	same.FirstColor = 112, same.LastColor = 127;
	// The extra range also maps onto itself; a single differing index would make the translation
	// active.
	same.Extra.push_back({200, 201, 200, 201});
	R_MakePlayerRamp(&same, skin, &main, nullptr, nullptr, 0, 0, 0);
	EXPECT_TRUE(main.Inactive);
	// A single-index range takes the middle of its colours.
	FColorRemap one;
	one.MakeIdentity();
	RampIndexRange(&one, 5, 5, 10, 20);
	// The middle of 10 to 20 is (10 + 20) / 2 = 15.
	EXPECT_EQ(one.Remap[5], 15);
}
