// The pixel-copy routines against a plain per-pixel model of the formats, effects and operations
// written here, on random pixels and parameters, with the rows whose exact values matter, and the
// entry points' rotation and clipping against a direct mapping of destination to source.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/pixelcopy.h"

namespace
{
	// Sixteen shades from dark to light. ModelEffect picks one with the weighted sum of the
	// channels divided by 4096; white sums to 256 * 255 = 65280 and lands on entry 15, so the
	// index stays in range.
	const int ModelIce[16][3] = {{10, 8, 18},     {15, 15, 26},    {20, 16, 36},    {30, 26, 46},
	                             {40, 36, 57},    {50, 46, 67},    {59, 57, 78},    {69, 67, 88},
	                             {79, 77, 99},    {89, 87, 109},   {99, 97, 120},   {109, 107, 130},
	                             {118, 118, 141}, {128, 128, 151}, {138, 138, 162}, {148, 148, 172}};

	// Bytes per source pixel, indexed by the same format numbers as the switch in ModelRead. The
	// tests derive their row steps from it, so its order must match that switch.
	const int BytesOf[12] = {3, 3, 4, 2, 4, 3, 4, 3, 4, 2, 2, 4};

	// Cuts the fraction off before clamping: 234.2 gives 234, and -83.2 gives 0.
	int Clamp255(double v)
	{
		const long n = long(std::trunc(v));
		return int(std::min(255L, std::max(0L, n)));
	}

	// The two-step green subtraction matters because its rounding decides the result. For the
	// bytes 94, 28, 228 exact arithmetic gives 94 + 34.414 - 71.414 = 57, yet the conversion test
	// expects 56: the double lands just under 57 and is truncated.
	void ModelYCbCr(const uint8_t *p, int out[3])
	{
		const double y = p[0], cb = p[1] - 128.0, cr = p[2] - 128.0;
		double g = y - cb * 0.34414;
		g = g - cr * 0.71414;
		out[0] = Clamp255(cr * 1.402 + y);
		out[1] = Clamp255(g);
		out[2] = Clamp255(cb * 1.772 + y);
	}

	// The source pixel as red, green, blue, alpha.
	void ModelRead(int fmt, const uint8_t *p, const uint8_t key[3], int c[4])
	{
		// Formats without an alpha of their own keep this opaque value.
		c[3] = 255;
		switch (fmt)
		{
		case 0:
			c[0] = p[0], c[1] = p[1], c[2] = p[2];
			break;
		case 1:
			c[0] = p[0], c[1] = p[1], c[2] = p[2];
			// Only the alpha is cleared. The colour stays in c because operation 9 writes it even
			// for a keyed pixel.
			if (p[0] == key[0] && p[1] == key[1] && p[2] == key[2]) c[3] = 0;
			break;
		case 2:
			c[0] = p[0], c[1] = p[1], c[2] = p[2], c[3] = p[3];
			break;
		case 3:
			c[0] = c[1] = c[2] = p[0], c[3] = p[1];
			break;
		case 4:
			// The fourth byte scales inverted channels. With p[3] = 255, a channel of 255 gives
			// 255 - (255 >> 8) = 255 and a channel of 0 gives 255 - 255 = 0; with p[3] = 0 the
			// result is black whatever the channels hold.
			for (int k = 0; k < 3; k++)
				c[k] = p[3] - (((256 - p[k]) * p[3]) >> 8);
			break;
		case 5:
			ModelYCbCr(p, c);
			break;
		case 6:
		{
			// The conversion goes to a temporary because its result is then inverted against p[3].
			// A converted 255 under p[3] = 255 ends as 255 - (65025 >> 8) = 1, not 0.
			int v[3];
			ModelYCbCr(p, v);
			for (int k = 0; k < 3; k++)
				c[k] = p[3] - ((v[k] * p[3]) >> 8);
			break;
		}
		case 7:
			c[0] = p[2], c[1] = p[1], c[2] = p[0];
			break;
		case 8:
		case 11:
			c[0] = p[2], c[1] = p[1], c[2] = p[0], c[3] = p[3];
			break;
		case 9:
			// Of the two bytes only the second counts; the first is ignored.
			c[0] = c[1] = c[2] = p[1];
			break;
		case 10:
		{
			// The low byte comes first and bit 15 is ignored. Five bits times 8 reach at most 31 *
			// 8 = 248, so white is not 255.
			const int v = p[0] | p[1] << 8;
			c[0] = ((v >> 10) & 31) * 8, c[1] = ((v >> 5) & 31) * 8, c[2] = (v & 31) * 8;
			break;
		}
		}
	}

	// False when the effect writes nothing.
	bool ModelEffect(const FPixelCopyParams &p, int c[4])
	{
		// Taken from the untouched colour, before a branch below changes it. The weights add up to
		// 256, so white stays 255.
		const int grey = (77 * c[0] + 143 * c[1] + 36 * c[2]) / 256;
		if (p.effect == -1)
			for (int k = 0; k < 3; k++)
				c[k] = (c[k] * p.color[k]) >> 16;
		else if (p.effect == -2)
			for (int k = 0; k < 3; k++)
				c[k] = (c[k] * p.color[3] + p.color[k]) >> 16;
		else if (p.effect < -2)
			return false;
		else if (p.effect == 1)
		{
			// Repeats the weighted sum instead of using grey / 16, which keeps the single division
			// by 4096.
			const int *ice = ModelIce[(77 * c[0] + 143 * c[1] + 36 * c[2]) / 4096];
			for (int k = 0; k < 3; k++)
				c[k] = ice[k];
		}
		else if (p.effect >= 2 && p.effect <= 32)
		{
			// Effects 2 to 32 become strengths 1 to 31 out of 31. At 32 the colour's own weight is
			// 31 - 31 = 0 and only the grey is left.
			const int d = p.effect - 1;
			for (int k = 0; k < 3; k++)
				c[k] = (c[k] * (31 - d) + grey * d) / 31;
		}
		else if (p.effect >= 33 && unsigned(p.effect - 33) < SpecialColormapTable.Size())
		{
			// Effect 33 is the first entry of the table. A number past its end fails the condition
			// above and leaves the colour as it was.
			const uint32_t col = SpecialColormapTable[p.effect - 33].GrayToColor[grey];
			c[0] = (col >> 16) & 255, c[1] = (col >> 8) & 255, c[2] = col & 255;
		}
		for (int k = 0; k < 3; k++)
			c[k] &= 255;
		return true;
	}

	// Destination bytes b, g, r, a after combining colour c by the operation.
	void ModelCombine(int op, const FPixelCopyParams &p, const int c[4], uint8_t d[4])
	{
		const int A = c[3];
		// A clear pixel leaves all four destination bytes alone, alpha included, except under
		// operation 9.
		if (A == 0 && op != 9) return;
		int out[4];
		for (int k = 0; k < 3; k++)
		{
			// The destination is stored blue first while c is red first, hence the 2 - k.
			const int s = c[k], t = d[2 - k];
			long v = 0;
			switch (op)
			{
			case 0:
			case 7:
			case 9:
				v = s;
				break;
			case 1:
				v = (long(t) * p.inverseAlpha + long(s) * p.alpha) / 65536;
				break;
			case 2:
				v = std::min(255L, (long(t) * 65536 + long(s) * p.alpha) / 65536);
				break;
			case 3:
				v = std::max(0L, long(std::floor((double(t) * 65536 - double(s) * p.alpha) / 65536)));
				break;
			case 4:
				v = std::max(0L, long(std::floor((double(s) * p.alpha - double(t) * 65536) / 65536)));
				break;
			case 5:
				v = s * t / 255;
				break;
			case 6:
			case 8:
				// Both operations weigh by the pixel's own alpha and ignore params.alpha; they
				// differ only in the alpha stored below.
				v = (s * A + t * (255 - A)) / 255;
				break;
			}
			out[k] = int(v);
		}
		// Operation 7 scales the pixel's alpha by params.alpha, operation 8 keeps the larger of
		// the old and new alpha, and the others store the pixel's alpha. It must read d[3] before
		// the next line overwrites it.
		out[3] = op == 7 ? (A * p.alpha) >> 16 : op == 8 ? std::max(int(d[3]), A) : A;
		d[0] = uint8_t(out[2]), d[1] = uint8_t(out[1]), d[2] = uint8_t(out[0]), d[3] = uint8_t(out[3]);
	}

	FPixelCopyParams RandomParams(std::mt19937 &rng, int op)
	{
		FPixelCopyParams p;
		p.op = op;
		// Covers the ends of each effect range: -3 writes nothing, 2 and 32 are the weakest and
		// strongest desaturation, 33 is the first special colormap, and 33 + 200 lies beyond those
		// SetUp adds.
		const int effects[] = {0, 0, -1, -2, -3, 1, 2, 16, 32, 33, 34, 38, 33 + 200};
		p.effect = effects[rng() % std::size(effects)];
		const int r = int(rng() % 256), g = int(rng() % 256), b = int(rng() % 256);
		if (p.effect == -1)
			p.color[0] = r * 65536 / 255, p.color[1] = g * 65536 / 255, p.color[2] = b * 65536 / 255;
		if (p.effect == -2)
		{
			// For MixColor the colour is multiplied by the blend factor in advance, and color[3]
			// holds the weight left for the source pixel. The two weights add up to 65536, so a
			// mix cannot exceed 255.
			const int f = int(1 + rng() % 254) * 65536 / 255;
			p.color[0] = r * f, p.color[1] = g * f, p.color[2] = b * f, p.color[3] = 65536 - f;
		}
		// The modulus of 65537 lets the full alpha of 65536 be drawn as well as 0.
		p.alpha = int(rng() % 65537);
		p.inverseAlpha = 65536 - p.alpha;
		return p;
	}

	// The special colormap table is global, so each test fills it afresh and empties it
	// afterwards; effects from 33 on would otherwise depend on which tests ran before.
	class PixelCopyTest : public ::testing::Test
	{
	protected:
		void SetUp() override
		{
			SpecialColormapTable.Clear();
			AddSpecialColormap(1, 1, 1, 0, 0, 0);
			AddSpecialColormap(0, 0, 0, 1.5f, 0.75f, 0);
			AddSpecialColormap(0, 0, 0, 1.5f, 0, 0);
			AddSpecialColormap(0, 0, 0, 1.25f, 1.5f, 1);
			AddSpecialColormap(0, 0, 0, 0, 0, 1.5f);
		}
		void TearDown() override { SpecialColormapTable.Clear(); }
	};

	// One pixel through the table routine.
	std::array<uint8_t, 4> RunOne(int fmt, int op, const FPixelCopyParams *p, const std::vector<uint8_t> &src,
	                              std::array<uint8_t, 4> dest = {0, 0, 0, 0}, const uint8_t key[3] = nullptr)
	{
		// Without a key from the caller, black is the key. That matters only for format 1, where a
		// black pixel would then count as clear.
		const uint8_t nokey[3] = {0, 0, 0};
		if (key == nullptr) key = nokey;
		// The table holds twelve formats per operation, so the operation picks the block and the
		// format the entry in it. The destination came in by value, so the caller's array stays
		// unchanged.
		TrueColorCopyTable[op * 12 + fmt](dest.data(), src.data(), 1, BytesOf[fmt], p, key[0], key[1],
		                                  key[2]);
		return dest;
	}
	// Red, green, blue of a destination.
	std::array<int, 3> Rgb(const std::array<uint8_t, 4> &d)
	{
		return {d[2], d[1], d[0]};
	}
} // namespace

TEST_F(PixelCopyTest, EveryRowRoutineEqualsThePlainModelOnRandomPixelsAndParameters)
{
	// The fixed seed makes each run draw the same cases, so a failure can be repeated.
	std::mt19937 rng(71);
	for (int op = 0; op < 10; op++)
		for (int fmt = 0; fmt < 12; fmt++)
			for (int trial = 0; trial < 40; trial++)
			{
				const FPixelCopyParams params = RandomParams(rng, op);
				// Only operation 0 is also called with a null record, on every third trial.
				const bool withRecord = op != 0 || trial % 3 != 0;
				const int count = int(1 + rng() % 24);
				const int bytes = BytesOf[fmt];
				// Half the rows read backwards with a gap between pixels.
				const int step = trial % 2 == 0 ? bytes : -(bytes + 1);
				std::vector<uint8_t> src(size_t(count) * (bytes + 1) + 8);
				// About a quarter of the bytes are forced to 0 or 255, the values at which
				// rounding and saturation show.
				for (uint8_t &b : src)
					b = uint8_t(rng() % 4 == 0 ? (rng() % 2) * 255 : rng());
				// A backward row starts at its last slot. With 3 pixels of 3 bytes the slots are 4
				// bytes apart, so reading starts at offset 8, goes on to 4 and ends at 0, inside
				// the buffer.
				const uint8_t *first = step > 0 ? src.data() : src.data() + size_t(count - 1) * (bytes + 1);
				// Keying on the row's first pixel guarantees that each row of format 1 has at
				// least one clear pixel.
				const uint8_t key[3] = {first[0], first[1], first[2]};
				std::vector<uint8_t> dest(size_t(count) * 4), model;
				for (uint8_t &b : dest)
					b = uint8_t(rng());
				model = dest;
				const FPixelCopyParams *p = withRecord ? &params : nullptr;
				TrueColorCopyTable[op * 12 + fmt](dest.data(), first, count, step, p, key[0], key[1], key[2]);
				const FPixelCopyParams none;
				for (int i = 0; i < count; i++)
				{
					int c[4];
					ModelRead(fmt, first + ptrdiff_t(i) * step, key, c);
					// The effect is the same for the whole row, so the first refusal leaves the
					// rest of the model as the untouched copy.
					if (!ModelEffect(withRecord ? params : none, c)) break;
					ModelCombine(op, params, c, &model[size_t(i) * 4]);
				}
				ASSERT_EQ(dest, model) << "op " << op << " format " << fmt << " effect " << params.effect
				                       << " alpha " << params.alpha;
			}
}

TEST_F(PixelCopyTest, EveryBlockRoutineEqualsThePlainModelAndAnEffectMatchesTheTrueColourPath)
{
	std::mt19937 rng(7171);
	uint32_t palette[256];
	for (uint32_t &c : palette)
		c = uint32_t(rng()) | (rng() % 5 == 0 ? 0u : 0xFF000000u);
	// Entry 3 is forced clear, and the indices below favour it, so transparent entries turn up
	// often.
	palette[3] &= 0x00FFFFFF;
	for (int op = 0; op < 10; op++)
		for (int trial = 0; trial < 6; trial++)
		{
			FPixelCopyParams params = RandomParams(rng, op);
			const int w = int(1 + rng() % 9), h = int(1 + rng() % 9);
			std::vector<uint8_t> idx(size_t(w) * h);
			for (uint8_t &b : idx)
				b = uint8_t(rng() % 8 == 0 ? 3 : rng());
			FPixelBuffer buffer(w, h), model(w, h), viaRows(w, h);
			for (int i = 0; i < w * h; i++)
				buffer.Pixels[size_t(i)] = model.Pixels[size_t(i)] = viaRows.Pixels[size_t(i)] =
				    uint32_t(rng());
			// The indices are in column order: h steps to the next column and 1 to the next row,
			// matching idx[x * h + y] below.
			buffer.CopyPalettedPixels(0, 0, idx.data(), w, h, h, 1, 0, palette, &params);
			// The model of a block: the colours looked up, then the row of PaletteEntry pixels.
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
				{
					int c[4];
					const uint8_t key[3] = {};
					ModelRead(11, reinterpret_cast<const uint8_t *>(&palette[idx[size_t(x) * h + y]]), key,
					          c);
					// With an effect the palette is converted first, and its clear entries stay all zero.
					if (params.effect != 0 && c[3] == 0)
						c[0] = c[1] = c[2] = 0;
					else if (!ModelEffect(params, c))
						continue;
					uint8_t *d = reinterpret_cast<uint8_t *>(&model.Pixels[size_t(y) * w + x]);
					ModelCombine(op, params, c, d);
				}
			// The same picture with its colours already looked up, in row order, to go through the
			// true-colour entry point.
			std::vector<uint32_t> colours(size_t(w) * h);
			for (int y = 0; y < h; y++)
				for (int x = 0; x < w; x++)
					colours[size_t(y) * w + x] = palette[idx[size_t(x) * h + y]];
			viaRows.CopyTrueColorPixels(0, 0, reinterpret_cast<const uint8_t *>(colours.data()), w, h, 4,
			                            4 * w, 0, ESourcePixelFormat::PaletteEntry, &params);
			if (params.effect >= -2)
			{
				ASSERT_EQ(buffer.Pixels, model.Pixels) << "op " << op << " effect " << params.effect;
				// Replace writes clear pixels too. With an effect, the palette path stores them as
				// zero while the true-colour path runs the effect on their colour, so the two may
				// differ there.
				if (op != int(EPixelCopyOp::Replace))
				{
					ASSERT_EQ(buffer.Pixels, viaRows.Pixels) << "op " << op << " effect " << params.effect;
				}
			}
		}
}

TEST_F(PixelCopyTest, ConversionRowsGiveTheirExactColours)
{
	FPixelCopyParams p;
	// Red is 94 + 140.2 = 234.2, cut to 234; blue is 94 - 177.2, clamped to 0.
	EXPECT_EQ(Rgb(RunOne(5, 0, nullptr, {94, 28, 228})), (std::array<int, 3>{234, 56, 0}));
	EXPECT_EQ(Rgb(RunOne(10, 0, nullptr, {0xFF, 0x7F})), (std::array<int, 3>{248, 248, 248}));
	EXPECT_EQ(Rgb(RunOne(10, 0, nullptr, {0xFF, 0xFF})), (std::array<int, 3>{248, 248, 248}));
	EXPECT_EQ(Rgb(RunOne(4, 0, nullptr, {255, 255, 255, 255})), (std::array<int, 3>{255, 255, 255}));
	EXPECT_EQ(Rgb(RunOne(4, 0, nullptr, {17, 99, 200, 0})), (std::array<int, 3>{0, 0, 0}));
	EXPECT_EQ(Rgb(RunOne(6, 0, nullptr, {0, 128, 128, 255})), (std::array<int, 3>{255, 255, 255}));
	EXPECT_EQ(Rgb(RunOne(6, 0, nullptr, {255, 128, 128, 255})), (std::array<int, 3>{1, 1, 1}));
	p.effect = PixelEffectIce;
	EXPECT_EQ(Rgb(RunOne(0, 0, &p, {255, 255, 255})), (std::array<int, 3>{148, 148, 172}));
	p.effect = 32;
	const auto grey = Rgb(RunOne(0, 0, &p, {200, 40, 90}));
	EXPECT_EQ(grey[0], grey[1]);
	EXPECT_EQ(grey[1], grey[2]);
	// MultiplyColor from (255, 128, 0) and MixColor from red at blend alpha 128.
	p.effect = PixelEffectMultiplyColor;
	p.color[0] = 65536, p.color[1] = 32896, p.color[2] = 0;
	EXPECT_EQ(Rgb(RunOne(0, 0, &p, {200, 200, 200})), (std::array<int, 3>{200, 100, 0}));
	p.effect = PixelEffectMixColor;
	// f is 32896. Red becomes 255 * 32896 >> 16 = 127 and green 255 * 32640 >> 16 = 127, both
	// rounded down.
	const int f = 128 * 65536 / 255;
	p.color[0] = 255 * f, p.color[1] = 0, p.color[2] = 0, p.color[3] = 65536 - f;
	EXPECT_EQ(Rgb(RunOne(0, 0, &p, {0, 255, 0})), (std::array<int, 3>{127, 127, 0}));
	// An effect below MixColor writes nothing.
	p.effect = -3;
	EXPECT_EQ(RunOne(0, 0, &p, {9, 9, 9}, {1, 2, 3, 4}), (std::array<uint8_t, 4>{1, 2, 3, 4}));
}

TEST_F(PixelCopyTest, OperationRowsSaturateSkipAndKeepAlphaAsTheyShould)
{
	FPixelCopyParams p;
	const std::array<uint8_t, 4> dest = {10, 20, 30, 40};
	p.op = int(EPixelCopyOp::Translucent);
	// The parameters' default alpha is full, so the source replaces the destination with its
	// channels in blue, green, red order.
	EXPECT_EQ(RunOne(0, 1, &p, {100, 110, 120}, dest), (std::array<uint8_t, 4>{120, 110, 100, 255}));
	p.alpha = 0, p.inverseAlpha = 65536;
	// At alpha 0 the colour is the old one, but the alpha still becomes the source pixel's 255.
	EXPECT_EQ(RunOne(0, 1, &p, {100, 110, 120}, dest), (std::array<uint8_t, 4>{10, 20, 30, 255}));
	p.alpha = 65536, p.inverseAlpha = 0;
	// Even the smallest channel overflows: 10 + 250 = 260, held at 255.
	EXPECT_EQ(RunOne(0, 2, &p, {250, 250, 250}, dest), (std::array<uint8_t, 4>{255, 255, 255, 255}));
	EXPECT_EQ(RunOne(0, 3, &p, {250, 250, 250}, dest), (std::array<uint8_t, 4>{0, 0, 0, 255}));
	// Source minus destination: 5 - 10 is already below 0 for the smallest channel.
	EXPECT_EQ(RunOne(0, 4, &p, {5, 5, 5}, dest), (std::array<uint8_t, 4>{0, 0, 0, 255}));
	EXPECT_EQ(RunOne(2, 8, &p, {1, 2, 3, 10}, dest)[3], 40);
	EXPECT_EQ(RunOne(2, 6, &p, {1, 2, 3, 255}, dest), (std::array<uint8_t, 4>{3, 2, 1, 255}));
	p.alpha = 32768;
	EXPECT_EQ(RunOne(0, 7, &p, {1, 2, 3}, dest)[3], 127);
	// A keyed pixel is left alone by everything but Replace, which writes it with alpha 0.
	const uint8_t key[3] = {7, 8, 9};
	for (int op = 0; op < 9; op++)
		EXPECT_EQ(RunOne(1, op, &p, {7, 8, 9}, dest, key), dest) << op;
	EXPECT_EQ(RunOne(1, 9, &p, {7, 8, 9}, dest, key), (std::array<uint8_t, 4>{9, 8, 7, 0}));
}

// Both entry points draw the same 5 x 3 picture under each of the eight codes, and each
// destination pixel is looked up backwards in the source. Pixels outside the clip rectangle or the
// picture must stay 0.
TEST_F(PixelCopyTest, RotationAndClippingReadTheSourcePixelEachCodeNames)
{
	const int W = 5, H = 3;
	uint32_t src[H][W];
	for (int y = 0; y < H; y++)
		for (int x = 0; x < W; x++)
			src[y][x] = 0xFF000000u | uint32_t(y * 16 + x + 1);
	// Odd codes exchange the axes, and codes from 4 on are the mirrored forms. Under code 1,
	// destination (0, 0) reads src[2][0], the bottom left corner, which is a quarter turn
	// clockwise.
	auto expected = [&](int code, int x, int y)
	{
		switch (code)
		{
		case 0:
			return src[y][x];
		case 1:
			return src[H - 1 - x][y];
		case 2:
			return src[H - 1 - y][W - 1 - x];
		case 3:
			return src[x][W - 1 - y];
		case 4:
			return src[y][W - 1 - x];
		case 5:
			return src[H - 1 - x][W - 1 - y];
		case 6:
			return src[H - 1 - y][x];
		default:
			return src[x][y];
		}
	};
	// The offsets -2, 1 and 4 on each axis make the picture overhang the near edge, start inside
	// the clip rectangle, and overhang the far edge.
	for (int code = 0; code < 8; code++)
		for (int ox = -2; ox <= 4; ox += 3)
			for (int oy = -2; oy <= 4; oy += 3)
			{
				const bool swap = (code & 1) != 0;
				const int rw = swap ? H : W, rh = swap ? W : H;
				FPixelBuffer out(6, 6), paletted(6, 6);
				// The clip rectangle is smaller than the buffer, so a routine that clipped to the
				// buffer alone would write into column 0 or 5 or row 5 and fail.
				out.ClipX = 1, out.ClipY = 0, out.ClipWidth = 4, out.ClipHeight = 5;
				paletted.ClipX = 1, paletted.ClipY = 0, paletted.ClipWidth = 4, paletted.ClipHeight = 5;
				out.CopyTrueColorPixels(ox, oy, reinterpret_cast<const uint8_t *>(src), W, H, 4, 4 * W, code,
				                        ESourcePixelFormat::Bgra);
				// The same picture as palette indices in column order through an identity palette.
				uint8_t idx[W * H];
				uint32_t pal[256] = {};
				for (int x = 0; x < W; x++)
					for (int y = 0; y < H; y++)
						idx[x * H + y] = uint8_t(src[y][x]), pal[src[y][x] & 255] = src[y][x];
				paletted.CopyPalettedPixels(ox, oy, idx, W, H, H, 1, code, pal);
				for (int y = 0; y < 6; y++)
					for (int x = 0; x < 6; x++)
					{
						const int sx = x - ox, sy = y - oy;
						const bool inside =
						    x >= 1 && x < 5 && y < 5 && sx >= 0 && sx < rw && sy >= 0 && sy < rh;
						const uint32_t want = inside ? expected(code, sx, sy) : 0;
						ASSERT_EQ(out.Pixels[size_t(y) * 6 + x], want) << code << " " << ox << "," << oy;
						ASSERT_EQ(paletted.Pixels[size_t(y) * 6 + x], want) << code << " " << ox << "," << oy;
					}
			}
}
