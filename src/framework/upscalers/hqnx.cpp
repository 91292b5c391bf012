// The plain hq scalers: the 24-bit YUV table, the colour test, the masked-integer blends and the
// scan with the image border repeated.
#include "framework/upscalers/hqnx.h"

#include <cstdlib>

#include "framework/upscalers/hqkernel.h"

// Scales 32-bit pictures by 2, 3 or 4 by sorting each pixel's eight neighbours into alike and
// different. HqnxScale compares their YUV entries with the centre's, collects the outcomes in an
// 8-bit pattern and calls the block writer for that pattern from kHqBlocks. That writer comes back
// to FHqPlainForm for its blends, its further tests and its stores. All of it reads HqnxYuvTable,
// so HqnxInitYUVTable must run before any scaling or difference test.
int32_t *HqnxYuvTable = nullptr;

void HqnxInitYUVTable()
{
	int32_t *table = new int32_t[1 << 24];
	for (int i = 0; i < (1 << 24); i++)
	{
		const double r = (i >> 16) & 0xFF, g = (i >> 8) & 0xFF, b = i & 0xFF;
		// The sums are truncated, so the grouping of the terms matters: adding them in another
		// order could round differently and move an entry by one. Pure red gives Y 76, U 85 and V
		// 255, stored as 0x4C55FF.
		const int y = int((0.299 * r + 0.114 * b) + 0.587 * g);
		const int u = int((-0.169 * r + 0.5 * b) - 0.331 * g) + 128;
		const int v = int((0.5 * r - 0.081 * b) - 0.419 * g) + 128;
		// U and V stay within 1 to 255, as truncation towards zero limits their signed part to 127
		// either way, so no field carries into the next.
		table[i] = (y << 16) + (u << 8) + v;
	}
	HqnxYuvTable = table;
}

namespace
{
	inline bool EntriesDiffer(int32_t a, int32_t b)
	{
		// The fields are compared in place, so each limit is shifted like its field: 0x300000 is
		// 48 in Y, 0x700 is 7 in U. A difference equal to the limit still counts as alike.
		return std::abs((a & 0xFF0000) - (b & 0xFF0000)) > 0x300000 ||
		       std::abs((a & 0xFF00) - (b & 0xFF00)) > 0x700 || std::abs((a & 0xFF) - (b & 0xFF)) > 6;
	}

	// Red and blue share one multiply under 0xFF00FF; weights sum to at most 16, so blue's sum never
	// reaches red's byte.
	template <int WA, int WB, int WC> inline uint32_t Mix(uint32_t a, uint32_t b, uint32_t c, int shift)
	{
		const uint32_t rb = ((a & 0xFF00FF) * WA + (b & 0xFF00FF) * WB + (c & 0xFF00FF) * WC) >> shift;
		const uint32_t g = ((a & 0xFF00) * WA + (b & 0xFF00) * WB + (c & 0xFF00) * WC) >> shift;
		const uint32_t al = ((a >> 24) * WA + (b >> 24) * WB + (c >> 24) * WC) >> shift;
		// The masks drop the fractions that the shift pushes into the byte below. With weights 3
		// and 1 and shift 2, a red of 1 over 0 leaves 0x00C000, which is masked to 0.
		return (rb & 0xFF00FF) | (g & 0xFF00) | al << 24;
	}

	struct FHqPlainForm
	{
		struct Context
		{
			// Entries 1 to 9 are the 3 x 3 window row by row, with the source pixel at 5; entry 0
			// is not filled.
			uint32_t W[10];
			bool Diff(int a, int b) const { return HqnxDiff(W[a], W[b]) != 0; }
		};

		using Value = uint32_t;
		template <class... V> static void StoreRow(uint32_t *dst, V... v)
		{
			int i = 0;
			((dst[i++] = v), ...);
		}

		template <hqrules::FHqBlend B> static uint32_t Blend(const Context &ctx)
		{
			// B is known at compile time, so each rule becomes a fixed blend; a single colour
			// without a shift is copied unchanged.
			const uint32_t a = ctx.W[B.Colour[0]];
			if constexpr (B.Count == 1 && B.Shift == 0)
				return a;
			else if constexpr (B.Count == 2)
				return Mix<B.Weight[0], B.Weight[1], 0>(a, ctx.W[B.Colour[1]], 0, B.Shift);
			else
				return Mix<B.Weight[0], B.Weight[1], B.Weight[2]>(a, ctx.W[B.Colour[1]], ctx.W[B.Colour[2]],
				                                                  B.Shift);
		}
	};

	template <int N>
	void HqnxScale(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
	               int height)
	{
		if (height < 1 || width < 1) return;
		const auto &blocks = hqrules::kHqBlocks<N, FHqPlainForm>;
		// Pitches arrive in bytes and are used in pixels. They become signed here because the row
		// above is reached with a negative step.
		const ptrdiff_t step = ptrdiff_t(srcPitch / 4), pitch = ptrdiff_t(dstPitch / 4);
		FHqPlainForm::Context ctx;
		uint32_t *w = ctx.W;
		for (int j = 0; j < height; j++)
		{
			const uint32_t *row = src + ptrdiff_t(j) * step;
			// At a border the offset is 0, so the missing neighbour is read from the edge row or
			// column itself. A 1 x 1 picture sees nine equal pixels and gets pattern 0.
			const ptrdiff_t up = j > 0 ? -step : 0, down = j < height - 1 ? step : 0;
			uint32_t *out = dst + ptrdiff_t(N) * ptrdiff_t(j) * pitch;
			for (int i = 0; i < width; i++)
			{
				const uint32_t *p = row + i;
				const ptrdiff_t l = i > 0 ? -1 : 0, r = i < width - 1 ? 1 : 0;
				w[1] = p[up + l], w[2] = p[up], w[3] = p[up + r];
				w[4] = p[l], w[5] = p[0], w[6] = p[r];
				w[7] = p[down + l], w[8] = p[down], w[9] = p[down + r];
				const int32_t yuv5 = HqnxYuvTable[w[5] & 0xFFFFFF];
				int pattern = 0;
				for (int b = 0; b < 8; b++)
				{
					const uint32_t n = w[hqrules::kNeighbourOfBit[b]];
					// Equal pixels skip the table lookup. Pixels that differ in alpha alone reach
					// it but read the same entry, so they count as alike. If only bits 0 and 3 are
					// set, the pattern is 9.
					if (n != w[5] && EntriesDiffer(yuv5, HqnxYuvTable[n & 0xFFFFFF])) pattern |= 1 << b;
				}
				blocks[size_t(pattern)](ctx, out + ptrdiff_t(i) * N, pitch);
			}
		}
	}
} // namespace

int HqnxDiff(uint32_t a, uint32_t b)
{
	return EntriesDiffer(HqnxYuvTable[a & 0xFFFFFF], HqnxYuvTable[b & 0xFFFFFF]) ? 1 : 0;
}

uint32_t HqnxBlend31(uint32_t a, uint32_t b)
{
	// For equal colours (3a + a) / 4 is a, so the shortcut does not change the result.
	return a == b ? a : Mix<3, 1, 0>(a, b, 0, 2);
}
uint32_t HqnxBlend211(uint32_t a, uint32_t b, uint32_t c)
{
	return Mix<2, 1, 1>(a, b, c, 2);
}
uint32_t HqnxBlend611(uint32_t a, uint32_t b, uint32_t c)
{
	return Mix<6, 1, 1>(a, b, c, 3);
}
uint32_t HqnxBlend277(uint32_t a, uint32_t b, uint32_t c)
{
	return Mix<2, 7, 7>(a, b, c, 4);
}
uint32_t HqnxBlendWeighted(uint32_t a, uint32_t w, uint32_t c, uint32_t s)
{
	if (a == c) return a;
	const uint32_t rb = ((a & 0xFF00FF) * w + (c & 0xFF00FF)) >> s,
	               g = ((a & 0xFF00) * w + (c & 0xFF00)) >> s;
	// Shifting left by 24 - s divides by 2^s and moves the result to the top byte in one step; the
	// mask removes the fraction. With w = 3 and s = 2, alphas 255 and 0 give 765 / 4, so 191.
	const uint32_t al = ((w * (a >> 24) + (c >> 24)) << (24 - s)) & 0xFF000000u;
	return (rb & 0xFF00FF) | (g & 0xFF00) | al;
}

uint32_t HqBlend2(uint32_t c1, uint32_t w1, uint32_t c2, uint32_t w2, uint32_t shift)
{
	// The shortcut agrees with the formula as long as w1 + w2 equals 2^shift, which callers must
	// keep to.
	if (c1 == c2) return c1;
	const uint32_t rb = ((c1 & 0xFF00FF) * w1 + (c2 & 0xFF00FF) * w2) >> shift;
	const uint32_t g = ((c1 & 0xFF00) * w1 + (c2 & 0xFF00) * w2) >> shift;
	const uint32_t al = ((c1 >> 24) * w1 + (c2 >> 24) * w2) >> shift;
	return (rb & 0xFF00FF) | (g & 0xFF00) | al << 24;
}
uint32_t HqBlend2One(uint32_t c1, uint32_t w1, uint32_t c2, uint32_t shift)
{
	return HqBlend2(c1, w1, c2, 1, shift);
}
uint32_t HqBlend211(uint32_t c1, uint32_t c2, uint32_t c3)
{
	return Mix<2, 1, 1>(c1, c2, c3, 2);
}
uint32_t HqBlend277(uint32_t c1, uint32_t c2, uint32_t c3)
{
	return Mix<2, 7, 7>(c1, c2, c3, 4);
}
uint32_t HqBlend521(uint32_t c1, uint32_t c2, uint32_t c3)
{
	return Mix<5, 2, 1>(c1, c2, c3, 3);
}
uint32_t HqBlend611(uint32_t c1, uint32_t c2, uint32_t c3)
{
	return Mix<6, 1, 1>(c1, c2, c3, 3);
}
int HqYuvDiff(uint32_t c1, uint32_t c2)
{
	return HqnxDiff(c1, c2);
}

void Hq2xScale(const uint32_t *src, uint32_t *dst, int width, int height)
{
	// Rows without padding: 4 bytes a source pixel and 2 x 4 an output pixel pair, so width 10
	// gives pitches of 40 and 80.
	Hq2xScaleWithPitch(src, uint32_t(width) * 4, dst, uint32_t(width) * 8, width, height);
}
void Hq2xScaleWithPitch(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                        int height)
{
	HqnxScale<2>(src, srcPitch, dst, dstPitch, width, height);
}
void Hq3xScale(const uint32_t *src, uint32_t *dst, int width, int height)
{
	Hq3xScalePitched(src, uint32_t(width) * 4, dst, uint32_t(width) * 12, width, height);
}
void Hq3xScalePitched(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                      int height)
{
	HqnxScale<3>(src, srcPitch, dst, dstPitch, width, height);
}
void Hq4xScale(const uint32_t *src, uint32_t *dst, int width, int height)
{
	Hq4xScalePitched(src, uint32_t(width) * 4, dst, uint32_t(width) * 16, width, height);
}
void Hq4xScalePitched(const uint32_t *src, uint32_t srcPitch, uint32_t *dst, uint32_t dstPitch, int width,
                      int height)
{
	HqnxScale<4>(src, srcPitch, dst, dstPitch, width, height);
}
