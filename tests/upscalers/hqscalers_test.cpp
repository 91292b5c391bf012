// The hq2x, hq3x and hq4x scalers in both forms against the test's model of their rules (hqmodel.h):
// the counts the published tables are known by, the rows given for single pictures, every patch,
// sprite and flat of freedoom2, and the two forms side by side where their colour tests agree.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>

#include "framework/console/cvars.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/upscaling.h"
#include "framework/upscalers/hqnx.h"
#include "framework/upscalers/hqrules.h"
#include "framework/upscalers/hqnxsse.h"
#include "framework/upscalers/upscalers.h"
#include "freedoompictures.h"
#include "hqforms.h"
#include "hqmodel.h"
#include "declaredcvars.h"

using namespace hqforms;
using namespace hqmodel;
using namespace upscalertest;

EXTERN_CVAR(Int, gl_texture_hqresizemode);
EXTERN_CVAR(Int, gl_texture_hqresizemult);

namespace
{
	// The tables as the upscaler builds them, once each: a 1 x 1 scaling in each form.
	void BuildTables()
	{
		const uint32_t pixel = 0xFF000000;
		int w, h;
		HqnxSseScale(Hq2xScaleSse, 2, &pixel, 1, 1, w, h);
		HqnxPlainScale(2, &pixel, 1, 1);
	}

	using SseScaler = void (*)(const uint32_t *, uint32_t *, int, int, int);
	SseScaler SseOf(int n)
	{
		return n == 2 ? Hq2xScaleSse : n == 3 ? Hq3xScaleSse : Hq4xScaleSse;
	}
	std::vector<uint32_t> RunSse(int n, const std::vector<uint32_t> &packed, int w, int h)
	{
		std::vector<uint32_t> out(size_t(w) * n * h * n, 0xDEADBEEF);
		SseOf(n)(packed.data(), out.data(), w, h, n * 4 * w);
		return out;
	}
	std::vector<uint32_t> RunPlain(int n, const std::vector<uint32_t> &src, int w, int h)
	{
		std::vector<uint32_t> out(size_t(w) * n * h * n, 0xDEADBEEF);
		(n == 2 ? Hq2xScale : n == 3 ? Hq3xScale : Hq4xScale)(src.data(), out.data(), w, h);
		return out;
	}

	// The number of output pixels of the three factors' scalings that differ from the model over a
	// picture; the neighbourhood, pattern and pair tests of each source pixel are found once.
	size_t CountDifferences(const std::vector<uint32_t> &img, int w, int h, bool sse,
	                        const std::vector<uint32_t> (&scaled)[5])
	{
		const Form &form = sse ? kSse : kPlain;
		const std::vector<CompiledPixel> *rules[5] = {nullptr, nullptr, &Compiled(2), &Compiled(3),
		                                              &Compiled(4)};
		size_t bad = 0;
		for (int y = 0; y < h; y++)
			for (int x = 0; x < w; x++)
			{
				uint32_t nb[10];
				uint64_t c[10];
				Neighbourhood(img, w, h, x, y, !sse, nb);
				int p = 0, bit = 0;
				for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
				{
					if (nb[k] != nb[5] && form.Differ(nb[5], nb[k])) p |= 1 << bit;
					bit++;
				}
				bool pair[4];
				int k = 0;
				for (auto [a, b] : {std::pair{4, 2}, {2, 6}, {8, 4}, {6, 8}})
					pair[k++] = form.Differ(nb[a], nb[b]);
				for (int i = 1; i <= 9; i++)
					c[i] = Lanes(form.Colour(nb[i]));
				for (int n = 2; n <= 4; n++)
				{
					const CompiledPixel *rule = &(*rules[n])[size_t(p) * n * n];
					for (int r = 0; r < n; r++)
					{
						const uint32_t *row = &scaled[n][size_t(y * n + r) * w * n + size_t(x) * n];
						for (int col = 0; col < n; col++, rule++)
							bad += row[col] != Apply(rule->Out[rule->Pair >= 0 && pair[rule->Pair]], c);
					}
				}
			}
		return bad;
	}

	const std::vector<Picture> &Pictures()
	{
		static const std::vector<Picture> all = FreedoomPictures();
		return all;
	}

	// The SSE form on every picture in an optimised build, the plain form, whose rules are the same
	// tables, on every fourth; a debug or sanitizer build, many times slower, takes a sixteenth of that.
	void CheckFreedoomPictures(bool sse, EKind kind, size_t expectCount)
	{
		BuildTables();
		std::vector<const Picture *> pictures;
		for (const Picture &p : Pictures())
			if (p.Kind == kind) pictures.push_back(&p);
		ASSERT_EQ(pictures.size(), expectCount) << "the Freedoom WADs are required";
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
		const size_t step = sse ? 1 : 4;
#else
		const size_t step = sse ? 16 : 64;
#endif
		size_t bad = 0, pixels = 0;
		for (size_t i = 0; i < pictures.size(); i += step)
		{
			const Picture &p = *pictures[i];
			const std::vector<uint32_t> source = sse ? Pack(p.Pixels) : p.Pixels;
			std::vector<uint32_t> scaled[5];
			for (int n = 2; n <= 4; n++)
				scaled[n] =
				    sse ? RunSse(n, source, p.Width, p.Height) : RunPlain(n, source, p.Width, p.Height);
			bad += CountDifferences(source, p.Width, p.Height, sse, scaled);
			pixels += p.Pixels.size();
		}
		EXPECT_EQ(bad, 0u);
		EXPECT_GT(pixels, 0u);
	}
} // namespace

TEST(HqRules, TheCornerRulesCountAsThePublishedTablesAndEachPatternTestsAsManyPairs)
{
	// Counts of the rules each corner pixel uses over the 256 patterns.
	const auto counts = [](auto rule)
	{
		std::map<decltype(rule(0)), int> m;
		for (int p = 0; p < 256; p++)
			m[rule(p)]++;
		std::multiset<int> c;
		for (const auto &[r, k] : m)
			c.insert(k);
		return c;
	};
	EXPECT_EQ(counts(Hq2x00), (std::multiset<int>{10, 27, 27, 64, 32, 32, 8, 20, 6, 2, 14, 4, 5, 5}));
	EXPECT_EQ(counts(Hq3x00), (std::multiset<int>{74, 64, 27, 27, 20, 14, 8, 6, 5, 5, 4, 2}));
	EXPECT_EQ(counts(Hq3x01), (std::multiset<int>{128, 72, 18, 18, 5, 5, 5, 5}));
	EXPECT_EQ(counts(Hq4xQuadrant),
	          (std::multiset<int>{64, 32, 32, 27, 27, 10, 20, 8, 14, 2, 3, 3, 2, 2, 5, 5}));
	// How many of the four pairs each pattern tests, over every block pixel.
	for (int n : {2, 3, 4})
	{
		int tally[5] = {};
		for (int p = 0; p < 256; p++)
		{
			std::set<std::pair<int, int>> pairs;
			for (int row = 0; row < n; row++)
				for (int col = 0; col < n; col++)
				{
					const Placed pl = Place(n, col, row);
					ASSERT_NE(pl.Sym, nullptr);
					// The pattern in the pixel's own frame.
					int q = 0, bit = 0;
					static const int bitOf[10] = {-1, 0, 1, 2, 3, -1, 4, 5, 6, 7};
					for (int k : {1, 2, 3, 4, 6, 7, 8, 9})
						q |= ((p >> bitOf[pl.Sym->Neighbour(k)]) & 1) << bit++;
					const Rule r = CanonicalRule(n, pl.Canonical, q);
					if (r.A == 0) continue;
					const int a = pl.Sym->Neighbour(r.A), b = pl.Sym->Neighbour(r.B);
					pairs.insert({std::min(a, b), std::max(a, b)});
				}
			tally[pairs.size()]++;
		}
		EXPECT_EQ(std::vector<int>(tally, tally + 5), (std::vector<int>{112, 88, 46, 4, 6})) << n;
	}
}

// Turning or mirroring a neighbourhood turns or mirrors its block: for every symmetry, pattern
// and block pixel, the rule of the moved pixel in the moved pattern is the moved rule.
static std::pair<std::multiset<std::pair<int, int>>, int> Terms(const hqrules::FHqBlend &b)
{
	std::multiset<std::pair<int, int>> t;
	for (int k = 0; k < b.Count; k++)
		t.insert({b.Colour[k], b.Weight[k]});
	return {t, b.Shift};
}
static bool SameRule(const hqrules::FHqPixelRule &a, const hqrules::FHqPixelRule &b)
{
	return a.Test == b.Test && Terms(a.Alike) == Terms(b.Alike) &&
	       (a.Test < 0 || Terms(a.Differ) == Terms(b.Differ));
}

template <int N> static void ExpectSymmetric(const hqrules::FHqBlockRules<N> &rules)
{
	using namespace hqrules;
	for (const FHqSymmetry &s : kSymmetries)
		for (int p = 0; p < 256; p++)
			for (int i = 0; i < N * N; i++)
			{
				int col = i % N, row = i / N;
				MapPixel(s, N, col, row);
				ASSERT_TRUE(SameRule(rules[size_t(MapPattern(s, p))][size_t(row * N + col)],
				                     MapRule(s, rules[size_t(p)][size_t(i)])))
				    << N << "x pattern " << p << " pixel " << i << " symmetry " << (&s - kSymmetries);
			}
}

TEST(HqRules, TheTablesKeepTheEightSymmetriesOfTheSquare)
{
	ExpectSymmetric<2>(hqrules::kHq2xRules);
	ExpectSymmetric<3>(hqrules::kHq3xRules);
	ExpectSymmetric<4>(hqrules::kHq4xRules);
}

TEST(HqRules, TheSseTablesAndPackingKeepWhatTheir17BitsHold)
{
	BuildTables();
	const std::pair<uint32_t, std::pair<uint32_t, uint32_t>> rows[] = {{0, {0, 0xFF000000}},
	                                                                   {0x1FFFF, {0xFFF8FCF8, 0x00BB8081}},
	                                                                   {0x0FFFF, {0x00F8FCF8, 0xFF000000}},
	                                                                   {0x1F800, {0xFFF80000, 0x003EBE61}},
	                                                                   {0x1001F, {0xFF0000F8, 0x003E4261}}};
	for (const auto &[v, expect] : rows)
	{
		EXPECT_EQ(HqnxSseColorTable[v], expect.first) << std::hex << v;
		EXPECT_EQ(HqnxSseYuvTable[v], expect.second) << std::hex << v;
	}
	for (uint32_t v = 0; v < (1u << 17); v++)
		ASSERT_EQ(HqnxSseColorTable[v], SseColour(v)) << v;
	EXPECT_EQ(HqnxSsePack(0x80FF8040), 0x1FC08u);
	EXPECT_EQ(HqnxSsePack(0x7FFF8040), 0x0FC08u);
	EXPECT_EQ(HqnxSsePack(0xFF123456), 0x111AAu);
	EXPECT_EQ(HqnxSseColorTable[0x111AA], 0xFF103450u);
	// The difference test: transparent pixels are all alike, thresholds Y 48, U 7, V 6.
	EXPECT_FALSE(HqnxSseDiff(0x0F800, 0x0001F));
	EXPECT_TRUE(HqnxSseDiff(0x00000, 0x10000));
	for (uint32_t a = 0x10000; a < 0x20000; a += 97)
		for (uint32_t b = 0x10000; b < 0x20000; b += 1013)
			ASSERT_EQ(HqnxSseDiff(a, b), SseDiffer(a, b)) << a << " " << b;

	FHqImage image;
	EXPECT_EQ(image.Init(2, 3, 0), 0u);
	EXPECT_EQ(image.BytesPerPixel, 1);
	image.Init(2, 3, 24);
	EXPECT_EQ(image.BytesPerPixel, 3);
	EXPECT_EQ(image.PackTo16Bit(), 10u);
	image.Init(2, 3, 25);
	EXPECT_EQ(image.BytesPerPixel, 4);
	EXPECT_EQ(image.PixelCount, 6);
	const uint32_t src[2] = {0xFF123456, 0x7FFF8040};
	image.SetImage(src, 2, 1, 32);
	EXPECT_EQ(image.PackTo16Bit(), 0u);
	EXPECT_EQ(reinterpret_cast<uint32_t *>(image.Pixels)[0], 0x111AAu);
	EXPECT_EQ(reinterpret_cast<uint32_t *>(image.Pixels)[1], 0x0FC08u);
	image.Reset();
	EXPECT_EQ(image.Pixels, nullptr);
	EXPECT_EQ(image.Width, 0);
}

TEST(HqRules, ThePlainYuvTableTestAndBlendsGiveTheirRows)
{
	BuildTables();
	const std::pair<uint32_t, int32_t> rows[] = {
	    {0x000000, 0x008080}, {0xFFFFFF, 0xFF8080}, {0xFF0000, 0x4C55FF}, {0x00FF00, 0x952C16},
	    {0x0000FF, 0x1DFF6C}, {0xFFFF00, 0xE10194}, {0x3B3B3B, 0x3A8080}};
	for (const auto &[c, e] : rows)
		EXPECT_EQ(HqnxYuvTable[c], e) << std::hex << c;
	for (int grey : {59, 63, 118, 126, 223, 236, 239, 249, 252})
		EXPECT_EQ(HqnxYuvTable[grey * 0x010101] >> 16, grey - 1) << grey;
	std::mt19937 rng(71);
	for (int i = 0; i < 20000; i++)
	{
		const uint32_t a = rng(), b = rng() & 0xFF7F7F7F;
		ASSERT_EQ(HqnxDiff(a, b) != 0, PlainDiffer(a, b));
	}
	EXPECT_EQ(HqnxDiff(0xFF336699, 0x00336699), 0);
	EXPECT_EQ(HqnxBlend31(0x12345678, 0x12345678), 0x12345678u);
	EXPECT_EQ(HqnxBlend31(0xFF0000FF, 0x00FF0000), 0xBF3F00BFu);
	EXPECT_EQ(HqnxBlend611(0xFFFF0000, 0xFF000000, 0xFF000000), 0xFFBF0000u);
	// Every blend against the per-byte formula on random colours.
	const auto byteMix = [](std::vector<std::pair<uint32_t, int>> t, int shift)
	{
		uint32_t out = 0;
		for (int byte = 0; byte < 4; byte++)
		{
			uint32_t s = 0;
			for (auto [c, w] : t)
				s += uint32_t(w) * ((c >> (8 * byte)) & 0xFF);
			out |= (s >> shift) << (8 * byte);
		}
		return out;
	};
	for (int i = 0; i < 2000; i++)
	{
		const uint32_t a = rng(), b = rng(), c = rng();
		uint32_t s;
		ASSERT_EQ(HqnxBlend211(a, b, c), byteMix({{a, 2}, {b, 1}, {c, 1}}, 2));
		ASSERT_EQ(HqnxBlend277(a, b, c), byteMix({{a, 2}, {b, 7}, {c, 7}}, 4));
		ASSERT_EQ(HqBlend521(a, b, c), byteMix({{a, 5}, {b, 2}, {c, 1}}, 3));
		ASSERT_EQ(HqBlend2(a, 5, b, 3, 3), byteMix({{a, 5}, {b, 3}}, 3));
		ASSERT_EQ(HqnxBlendWeighted(a, 7, b, 3), byteMix({{a, 7}, {b, 1}}, 3));
		ASSERT_EQ(HqBlend2One(a, 1, b, 1), byteMix({{a, 1}, {b, 1}}, 1));
		HqnxSseBlend1411(&s, a, b, c);
		ASSERT_EQ(s, byteMix({{a, 14}, {b, 1}, {c, 1}}, 4));
		HqnxSseBlend233(&s, a, b, c);
		ASSERT_EQ(s, byteMix({{a, 2}, {b, 3}, {c, 3}}, 3));
		HqnxSseBlend53(&s, a, b);
		ASSERT_EQ(s, byteMix({{a, 5}, {b, 3}}, 3));
		HqnxSseBlend277(&s, a, b, c);
		ASSERT_EQ(s, byteMix({{a, 2}, {b, 7}, {c, 7}}, 4));
	}
}

TEST(HqScalers, SmallPicturesGiveTheRowsOfTheirRules)
{
	BuildTables();
	// SSE form, 1 x 1 opaque white: pattern 255 against transparent black.
	{
		const std::vector<uint32_t> w{0x1FFFF};
		EXPECT_EQ(RunSse(2, w, 1, 1), std::vector<uint32_t>(4, 0xDFD9DCD9));
		const std::vector<uint32_t> three = RunSse(3, w, 1, 1);
		for (int i = 0; i < 9; i++)
			EXPECT_EQ(three[size_t(i)], i % 2 == 0 && i != 4 ? 0x7F7C7E7Cu : 0xFFF8FCF8u) << i;
		const std::vector<uint32_t> four = RunSse(4, std::vector<uint32_t>{0x1F800}, 1, 1);
		for (int i = 0; i < 16; i++)
			EXPECT_EQ(four[size_t(i)], i == 0 || i == 3 || i == 12 || i == 15 ? 0x7F7C0000u : 0xFFF80000u)
			    << i;
		// 1 x 1 transparent red: pattern 0.
		EXPECT_EQ(RunSse(2, std::vector<uint32_t>{0x0F800}, 1, 1), std::vector<uint32_t>(4, 0x007C0000));
		const std::vector<uint32_t> t4 = RunSse(4, std::vector<uint32_t>{0x0F800}, 1, 1);
		EXPECT_EQ(t4[0], 0x007C0000u);
		EXPECT_EQ(t4[1], 0x009B0000u);
		EXPECT_EQ(t4[5], 0x00BA0000u);
	}
	// Plain form rows.
	EXPECT_EQ(RunPlain(2, {0x80123456}, 1, 1), std::vector<uint32_t>(4, 0x80123456));
	EXPECT_EQ(RunPlain(2, {0xFF000000, 0xFF0000FF}, 2, 1),
	          (std::vector<uint32_t>{0xFF000000, 0xFF000000, 0xFF0000FF, 0xFF0000FF, 0xFF000000, 0xFF000000,
	                                 0xFF0000FF, 0xFF0000FF}));
	EXPECT_EQ(RunPlain(2, {0xFF336699, 0x00336699}, 2, 1),
	          (std::vector<uint32_t>{0xFF336699, 0xBF336699, 0x3F336699, 0x00336699, 0xFF336699, 0xBF336699,
	                                 0x3F336699, 0x00336699}));
	{
		std::vector<uint32_t> img(9, 0xFF000000);
		img[4] = 0xFFFF0000;
		const std::vector<uint32_t> out = RunPlain(2, img, 3, 3);
		EXPECT_EQ(out[2 * 6 + 2], 0xFFDF0000u);
		EXPECT_EQ(out[3 * 6 + 3], 0xFFDF0000u);
		EXPECT_EQ(out[0], 0xFF000000u);
	}
	EXPECT_EQ(RunPlain(2, {0xFFFF0000, 0xFF000000, 0xFF000000, 0xFFFF0000}, 2, 2),
	          (std::vector<uint32_t>{0xFFFF0000, 0xFFFF0000, 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFBF0000,
	                                 0xFF3F0000, 0xFF000000, 0xFF000000, 0xFF3F0000, 0xFFBF0000, 0xFFFF0000,
	                                 0xFF000000, 0xFF000000, 0xFFFF0000, 0xFFFF0000}));
	// Uniform pictures: the plain form keeps them, the SSE form halves or shades only the outer
	// corners.
	for (int n : {2, 3, 4})
	{
		EXPECT_EQ(RunPlain(n, std::vector<uint32_t>(12, 0x80402010), 4, 3),
		          std::vector<uint32_t>(12 * n * n, 0x80402010));
		const std::vector<uint32_t> s = RunSse(n, std::vector<uint32_t>(12, 0x1FFFF), 4, 3);
		const uint32_t corner = n == 2 ? 0xDFD9DCD9 : 0x7F7C7E7C;
		for (int y = 0; y < 3 * n; y++)
			for (int x = 0; x < 4 * n; x++)
			{
				const bool outer = (x == 0 || x == 4 * n - 1) && (y == 0 || y == 3 * n - 1);
				ASSERT_EQ(s[size_t(y) * 4 * n + x], outer ? corner : 0xFFF8FCF8u)
				    << n << " " << x << "," << y;
			}
	}
	// Nothing is written for an empty size; a wider pitch leaves the bytes past each row alone.
	std::vector<uint32_t> untouched(64, 0x12345678);
	Hq3xScaleSse(untouched.data(), untouched.data() + 8, 0, 4, 0);
	Hq4xScale(untouched.data(), untouched.data() + 8, 3, 0);
	EXPECT_EQ(untouched, std::vector<uint32_t>(64, 0x12345678));
	const std::vector<uint32_t> two{0x1F800, 0x1001F, 0x10000, 0x1FFFF};
	const std::vector<uint32_t> packed = RunSse(3, two, 2, 2);
	std::vector<uint32_t> wide(size_t(12) * 7 + 6 * 2, 0x55555555);
	Hq3xScaleSse(two.data(), wide.data(), 2, 2, 4 * 7);
	for (int j = 0; j < 2; j++)
		for (int r = 0; r < 3; r++)
			for (int x = 0; x < 7; x++)
			{
				// Source row j's block rows start j x (12 w + 2 pitch) bytes in, pitch bytes apart.
				const size_t at = size_t(j) * (6 + 2 * 7) + size_t(r) * 7 + x;
				// The last block row runs on into the next source row's blocks.
				if (x < 6)
				{
					EXPECT_EQ(wide[at], packed[size_t(3 * j + r) * 6 + x]) << j << r << x;
				}
				else if (r < 2)
				{
					EXPECT_EQ(wide[at], 0x55555555u) << j << r << x;
				}
			}
}

// freedoom2 has 993 patches, 1,461 sprites and 233 flats.
TEST(HqScalers, EveryFreedoomPatchScalesAsTheModelSaysInTheSseForm)
{
	CheckFreedoomPictures(true, Patch, 993);
}

TEST(HqScalers, EveryFreedoomSpriteScalesAsTheModelSaysInTheSseForm)
{
	CheckFreedoomPictures(true, Sprite, 1461);
}

TEST(HqScalers, EveryFreedoomFlatScalesAsTheModelSaysInTheSseForm)
{
	CheckFreedoomPictures(true, Flat, 233);
}

TEST(HqScalers, FreedoomSpritesScaleAsTheModelSaysInThePlainForm)
{
	CheckFreedoomPictures(false, Sprite, 1461);
}

TEST(HqScalers, EveryPatternAndPairOutcomeScalesAsTheModelSaysAndAlikeInBothForms)
{
	BuildTables();
	// Opaque colours that packing keeps exactly and that both tests find different from each other.
	const uint32_t palette[] = {0xFF000000, 0xFFF8FCF8, 0xFFF80000, 0xFF00FC00, 0xFF0000F8, 0xFFF8FC00};
	for (uint32_t a : palette)
		for (uint32_t b : palette)
		{
			ASSERT_EQ(HqnxSseColorTable[HqnxSsePack(a)], a);
			ASSERT_EQ(SseDiffer(HqnxSsePack(a), HqnxSsePack(b)), a != b);
			ASSERT_EQ(PlainDiffer(a, b), a != b);
		}
	// Every pattern with every reachable outcome of its pair tests: the centre is colour 0, a
	// differing corner colour 1, and each differing edge neighbour any of colours 1 to 3; in a 5 x 5
	// picture the centre block is away from the border.
	std::set<std::pair<int, int>> outcomes;
	for (int n : {2, 3, 4})
		for (int p = 0; p < 256; p++)
		{
			const int edges[4] = {2, 4, 6, 8};
			int choices = 1;
			for (int e : edges)
				if (D(p, e)) choices *= 3;
			for (int choice = 0; choice < choices; choice++)
			{
				uint32_t nb[10];
				int rest = choice;
				for (int k = 1; k <= 9; k++)
				{
					const bool edge = k % 2 == 0;
					if (k == 5 || !D(p, k))
						nb[k] = palette[0];
					else if (!edge)
						nb[k] = palette[1];
					else
					{
						nb[k] = palette[1 + rest % 3];
						rest /= 3;
					}
				}
				std::vector<uint32_t> img(25, palette[5]);
				for (int k = 1; k <= 9; k++)
					img[size_t((k - 1) / 3 + 1) * 5 + (k - 1) % 3 + 1] = nb[k];
				const std::vector<uint32_t> packed = Pack(img);
				const std::vector<uint32_t> a = RunSse(n, packed, 5, 5), b = RunPlain(n, img, 5, 5);
				uint32_t centre[10], model[16];
				for (int k = 1; k <= 9; k++)
					centre[k] = HqnxSsePack(nb[k]);
				Block(n, centre, kSse, model);
				for (int r = 0; r < n; r++)
					for (int c = 0; c < n; c++)
					{
						const size_t at = size_t(2 * n + r) * 5 * n + 2 * n + c;
						ASSERT_EQ(a[at], b[at]) << "hq" << n << "x pattern " << p << " choice " << choice;
						ASSERT_EQ(a[at], model[r * n + c])
						    << "hq" << n << "x pattern " << p << " choice " << choice;
					}
				int tested = 0;
				for (auto [x, y] : {std::pair{4, 2}, {2, 6}, {8, 4}, {6, 8}})
					tested = tested * 2 + (nb[x] != nb[y]);
				outcomes.insert({p, tested});
			}
		}
	// The lone pixel and the checkerboard saw their pairs all alike and all different.
	for (int p : {90, 255})
		EXPECT_EQ(outcomes.count({p, 0}) + outcomes.count({p, 15}), 2u) << p;
}

TEST(HqScalers, TheTextureUpscalerRunsTheFormOfItsModeThroughTheHook)
{
	testsupport::RegisterDeclaredCVarsOnce();
	if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
	InitUpscalers();
	const std::vector<uint32_t> src{0xFFFF0000, 0xFF000000, 0xFF000000, 0xFFFF0000};
	const auto upscale = [&](int mode, int factor, bool alpha)
	{
		*gl_texture_hqresizemode = mode;
		*gl_texture_hqresizemult = factor;
		FUploadBuffer buffer;
		buffer.Bgra = src;
		buffer.Buffer = reinterpret_cast<const uint8_t *>(buffer.Bgra.data());
		buffer.OwnsBuffer = true;
		buffer.Width = buffer.Height = 2;
		UpscaleTextureBuffer(nullptr, buffer, alpha, false);
		EXPECT_EQ(buffer.Width, 2 * factor);
		return std::vector<uint32_t>(buffer.Pixels(), buffer.Pixels() + size_t(buffer.Width) * buffer.Height);
	};
	// Mode 3 takes the SSE form, mode 2 and a picture with partial alpha the plain one.
	EXPECT_EQ(upscale(3, 4, false), Model(4, Pack(src), 2, 2, true));
	EXPECT_EQ(upscale(3, 4, true), Model(4, src, 2, 2, false));
	EXPECT_EQ(upscale(2, 3, false), Model(3, src, 2, 2, false));
	EXPECT_NE(Model(4, Pack(src), 2, 2, true), Model(4, src, 2, 2, false));
	*gl_texture_hqresizemode = 0;
	*gl_texture_hqresizemult = 1;
	int ow = 0, oh = 0;
	EXPECT_EQ(HqnxSseScale(Hq4xScaleSse, 4, src.data(), 2, 2, ow, oh), Model(4, Pack(src), 2, 2, true));
	EXPECT_EQ(ow, 8);
	EXPECT_EQ(oh, 8);
}

namespace
{
	// An opaque paletted picture: index 16 + 37 (x + 2y) mod 224, never the see-through index 0.
	class FOpaqueIndexes : public FImageSource
	{
	public:
		FOpaqueIndexes(int w, int h) : FImageSource(-1)
		{
			Width = w;
			Height = h;
		}
		static uint8_t Index(int x, int y) { return uint8_t(16 + (37 * (x + 2 * y)) % 224); }
		std::vector<uint8_t> CreatePalettedPixels(int) override
		{
			std::vector<uint8_t> out(size_t(Width) * Height);
			for (int x = 0; x < Width; x++)
				for (int y = 0; y < Height; y++)
					out[size_t(x) * Height + y] = Index(x, y);
			return out;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
					out.Pixels[size_t(y) * Width + x] = GamePalette.BaseColors[Index(x, y)] | 0xFF000000u;
			return -1;
		}
	};
} // namespace

// A sprite drawn in a player's colours is first uploaded through its translation, which leaves
// the texture's own translucency undecided: an opaque picture still takes the SSE form in mode 3.
TEST(HqScalers, ATranslatedOpaquePictureTakesTheSseFormOfModeThree)
{
	testsupport::RegisterDeclaredCVarsOnce();
	if (!C_CVarCallbacksEnabled()) C_RunCVarCallbacks();
	InitUpscalers();
	uint8_t rgb[768];
	for (int i = 0; i < 256; i++)
		rgb[3 * i] = uint8_t(i), rgb[3 * i + 1] = uint8_t(255 - i), rgb[3 * i + 2] = uint8_t(i * 7);
	GamePalette.Set(rgb, nullptr, 0);
	Translations.Init(12);
	BeginPrecaching();
	FColorRemap remap;
	remap.MakeIdentity();
	ASSERT_TRUE(remap.AddToTranslation("16:239=239:16"));
	const int32_t handle = Translations.AddTranslation(2, &remap);
	for (int factor : {2, 3, 4})
	{
		SCOPED_TRACE(factor);
		FImageTexture *tex = new FImageTexture(NewImageSource<FOpaqueIndexes>(5, 4));
		tex->AddRef();
		*gl_texture_hqresizemode = 3;
		*gl_texture_hqresizemult = factor;
		const FUploadBuffer plain = tex->CreateTexBuffer(handle, 0);
		const std::vector<uint32_t> translated(plain.Pixels(), plain.Pixels() + 20);
		ASSERT_EQ(translated[0], GamePalette.BaseColors[255 - 16] | 0xFF000000u);
		const FUploadBuffer scaled = tex->CreateTexBuffer(handle, CTF_Upscale | CTF_PostProcess);
		ASSERT_EQ(scaled.Width, 5 * factor);
		ASSERT_EQ(scaled.Height, 4 * factor);
		const std::vector<uint32_t> got(scaled.Pixels(), scaled.Pixels() + size_t(20 * factor * factor));
		EXPECT_EQ(got, Model(factor, Pack(translated), 5, 4, true));
		EXPECT_NE(got, Model(factor, translated, 5, 4, false));
		EXPECT_FALSE(tex->DetermineTranslucency());
		tex->Release();
	}
	*gl_texture_hqresizemode = 0;
	*gl_texture_hqresizemult = 1;
	EndPrecaching();
	Translations.Clear();
}
