// The SSE2 hq scalers: the 17-bit tables, the image record, the difference test, the blends and
// the scan that hands each source pixel's neighbourhood to its pattern's block writer.
#include "framework/upscalers/hqnxsse.h"

#include <emmintrin.h>

#include <cstdlib>
#include <cstring>

#include "framework/upscalers/hqkernel.h"

// Scales pictures whose pixels are 17-bit table indices: a 16-bit 5-6-5 colour plus bit 16 for
// opaque. HqnxSseInitTables must fill both tables first; FHqImage holds pixel memory and packs
// 32-bit colours in place. HqnxSseScale slides a 3 x 3 window along each row, compares the centre
// with all eight neighbours at once and calls the block writer for the resulting pattern. The
// writer blends in 16-bit lanes through FHqSseForm and stores 32-bit colours.
alignas(16) uint32_t HqnxSseColorTable[1 << 17];
alignas(16) uint32_t HqnxSseYuvTable[1 << 17];

void HqnxSseInitTables()
{
	// Four entries are made at a time, and i moves in steps of four, so the aligned stores stay on
	// 16-byte boundaries.
	const __m128i step = _mm_set1_epi32(4);
	__m128i index = _mm_setr_epi32(0, 1, 2, 3);
	const __m128i redMask = _mm_set1_epi32(0xF80000), greenMask = _mm_set1_epi32(0xFC00),
	              blueMask = _mm_set1_epi32(0xF8), opaque = _mm_set1_epi32(int(0xFF000000u));
	for (int i = 0; i < 65536; i += 4)
	{
		// Red moves from bits 11-15 to 19-23, green from 5-10 to 10-15 and blue from 0-4 to 3-7.
		// Index 0xF800 becomes 0xF80000; the low bits stay 0, so full red is 248.
		const __m128i colour = _mm_or_si128(_mm_or_si128(_mm_and_si128(_mm_slli_epi32(index, 8), redMask),
		                                                 _mm_and_si128(_mm_slli_epi32(index, 5), greenMask)),
		                                    _mm_and_si128(_mm_slli_epi32(index, 3), blueMask));
		_mm_store_si128(reinterpret_cast<__m128i *>(&HqnxSseColorTable[i]), colour);
		_mm_store_si128(reinterpret_cast<__m128i *>(&HqnxSseColorTable[65536 + i]),
		                _mm_or_si128(colour, opaque));
		// The lower half, without the opaque bit, gets one shared entry. Transparent pixels are
		// therefore alike whatever their colour, and their top byte of 0xFF sets them apart from
		// opaque ones, whose top byte is 0.
		_mm_store_si128(reinterpret_cast<__m128i *>(&HqnxSseYuvTable[i]), opaque);
		// Y = (r + g + b) / 4, U = 128 + (r - b) / 4, V = 128 + (2g - r - b) / 8: exact, since r and b
		// are multiples of 8 and g of 4.
		const __m128i r = _mm_srli_epi32(_mm_and_si128(colour, redMask), 16),
		              g = _mm_srli_epi32(_mm_and_si128(colour, greenMask), 8),
		              b = _mm_and_si128(colour, blueMask);
		const __m128i y = _mm_srli_epi32(_mm_add_epi32(_mm_add_epi32(r, g), b), 2);
		// The difference can be negative, so the shift has to be arithmetic. For 0xF800 this gives
		// U 190, with Y 62 and V 97.
		const __m128i u = _mm_add_epi32(_mm_set1_epi32(128), _mm_srai_epi32(_mm_sub_epi32(r, b), 2));
		const __m128i v = _mm_add_epi32(
		    _mm_set1_epi32(128), _mm_srai_epi32(_mm_sub_epi32(_mm_slli_epi32(g, 1), _mm_add_epi32(r, b)), 3));
		_mm_store_si128(reinterpret_cast<__m128i *>(&HqnxSseYuvTable[65536 + i]),
		                _mm_or_si128(_mm_or_si128(_mm_slli_epi32(y, 16), _mm_slli_epi32(u, 8)), v));
		index = _mm_add_epi32(index, step);
	}
}

void FHqImage::Clear()
{
	// Forgets the memory without releasing it, which suits a record that owns none yet; Reset is
	// the one that frees.
	Width = Height = PixelCount = 0;
	Pixels = nullptr;
}

void FHqImage::Free()
{
	// Pixels keeps its old value here, so whoever calls this must assign it next, as Init and
	// Reset do.
	if (Pixels != nullptr) free(Pixels);
}

unsigned FHqImage::Init(int32_t width, int32_t height, uint16_t bits)
{
	// The old block is released first, so Pixels must be null or come from malloc when Init is
	// called.
	Free();
	Width = width;
	Height = height;
	// The depth is rounded up to whole bytes: 15 becomes 16 and 17 becomes 24.
	BitsPerPixel = bits <= 8 ? 8 : bits <= 16 ? 16 : bits <= 24 ? 24 : 32;
	BytesPerPixel = uint16_t(BitsPerPixel / 8);
	PixelCount = width * height;
	// A negative or empty size allocates nothing rather than a wrapped-around huge buffer.
	const size_t bytes = width > 0 && height > 0 ? size_t(width) * size_t(height) * BytesPerPixel : 0;
	Pixels = bytes != 0 ? static_cast<uint8_t *>(malloc(bytes)) : nullptr;
	return Pixels == nullptr ? 1 : 0;
}

unsigned FHqImage::SetImage(const void *src, int32_t width, int32_t height, uint16_t bits)
{
	// The source must hold its rows without padding, as it is copied in one piece. If Init got no
	// memory, nothing is copied.
	if (Init(width, height, bits) == 0) memcpy(Pixels, src, size_t(PixelCount) * BytesPerPixel);
	return 0;
}

unsigned FHqImage::Reset()
{
	Free();
	Pixels = nullptr;
	Width = Height = PixelCount = 0;
	BitsPerPixel = 0;
	return 0;
}

unsigned FHqImage::PackTo16Bit()
{
	if (BitsPerPixel != 32) return 10;
	// After a failed Init the count can be positive while there are no pixels, so the loop must
	// not run.
	if (Pixels == nullptr) return 0;
	uint32_t *p = reinterpret_cast<uint32_t *>(Pixels);
	// Each pixel keeps its four bytes and BitsPerPixel stays 32. The call therefore belongs once
	// after loading: a second one would pack the indices again.
	for (int32_t i = 0; i < PixelCount; i++)
		p[i] = HqnxSsePack(p[i]);
	return 0;
}

bool HqnxSseDiff(uint32_t a, uint32_t b)
{
	// Both arguments index the YUV table and must be below 1 << 17.
	if (a == b) return false;
	static const __m128i threshold = _mm_cvtsi32_si128(0x00300706);
	const __m128i ya = _mm_cvtsi32_si128(int(HqnxSseYuvTable[a])),
	              yb = _mm_cvtsi32_si128(int(HqnxSseYuvTable[b]));
	// Saturating subtraction stops at 0, so one of the two directions holds the absolute
	// difference of each byte. Y values 0x40 and 0x80 give 0x40, and taking off the limit 0x30
	// leaves 0x10: they differ. The limit's top byte is 0, so opaque against transparent always
	// differs.
	const __m128i delta = _mm_or_si128(_mm_subs_epu8(ya, yb), _mm_subs_epu8(yb, ya));
	return _mm_cvtsi128_si32(_mm_subs_epu8(delta, threshold)) != 0;
}

namespace
{
	inline __m128i Unpack(uint32_t c)
	{
		// The four bytes become four 16-bit lanes, which leaves room for weighted sums: 255 x 16
		// is 4080.
		return _mm_unpacklo_epi8(_mm_cvtsi32_si128(int(c)), _mm_setzero_si128());
	}

	template <int W> inline __m128i Weigh(__m128i x)
	{
		if constexpr (W == 1)
			return x;
		else if constexpr (W == 2)
			return _mm_slli_epi16(x, 1);
		else if constexpr (W == 4)
			return _mm_slli_epi16(x, 2);
		else
			return _mm_mullo_epi16(x, _mm_set1_epi16(W));
	}

	inline uint32_t Pack(__m128i sum, int shift)
	{
		// Weights that add up to 2^shift bring each lane back to at most 255. For example, 200 and
		// 100 weighted 3 and 1 give 700, and a shift of 2 gives 175.
		return uint32_t(_mm_cvtsi128_si32(_mm_packus_epi16(_mm_srli_epi16(sum, shift), _mm_setzero_si128())));
	}

	template <int WA, int WB, int WC> inline uint32_t Blend3(uint32_t a, uint32_t b, uint32_t c, int shift)
	{
		return Pack(
		    _mm_add_epi16(_mm_add_epi16(Weigh<WA>(Unpack(a)), Weigh<WB>(Unpack(b))), Weigh<WC>(Unpack(c))),
		    shift);
	}
	template <int WA, int WB> inline uint32_t Blend2(uint32_t a, uint32_t b, int shift)
	{
		return Pack(_mm_add_epi16(Weigh<WA>(Unpack(a)), Weigh<WB>(Unpack(b))), shift);
	}

	struct FHqSseForm
	{
		struct Context
		{
			uint32_t W[10];    // packed neighbourhood
			__m128i Lanes[10]; // the colours in 16-bit lanes
			bool Diff(int a, int b) const { return HqnxSseDiff(W[a], W[b]); }
		};

		// A pixel in four 16-bit lanes, the low half of the register.
		using Value = __m128i;

		template <hqrules::FHqBlend B> static __m128i Blend(const Context &ctx)
		{
			if constexpr (B.Count == 1 && B.Shift == 0)
				return ctx.Lanes[B.Colour[0]];
			else
			{
				__m128i sum = Weigh<B.Weight[0]>(ctx.Lanes[B.Colour[0]]);
				if constexpr (B.Count >= 2)
					sum = _mm_add_epi16(sum, Weigh<B.Weight[1]>(ctx.Lanes[B.Colour[1]]));
				if constexpr (B.Count >= 3)
					sum = _mm_add_epi16(sum, Weigh<B.Weight[2]>(ctx.Lanes[B.Colour[2]]));
				// The result stays in lanes; StoreRow narrows a whole block row at once, which
				// saves a pack for each pixel.
				return _mm_srli_epi16(sum, B.Shift);
			}
		}

		// Two pixels a register, packed to bytes together.
		static void StoreRow(uint32_t *dst, __m128i a, __m128i b)
		{
			_mm_storel_epi64(reinterpret_cast<__m128i *>(dst),
			                 _mm_packus_epi16(_mm_unpacklo_epi64(a, b), _mm_setzero_si128()));
		}
		static void StoreRow(uint32_t *dst, __m128i a, __m128i b, __m128i c)
		{
			const __m128i bytes = _mm_packus_epi16(_mm_unpacklo_epi64(a, b), c);
			_mm_storel_epi64(reinterpret_cast<__m128i *>(dst), bytes);
			// The third pixel is stored alone, since a 16-byte store would write past the block's
			// three pixels.
			dst[2] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(bytes, 8)));
		}
		static void StoreRow(uint32_t *dst, __m128i a, __m128i b, __m128i c, __m128i d)
		{
			// Blocks start wherever the destination row does, so this store cannot assume 16-byte
			// alignment.
			_mm_storeu_si128(reinterpret_cast<__m128i *>(dst),
			                 _mm_packus_epi16(_mm_unpacklo_epi64(a, b), _mm_unpacklo_epi64(c, d)));
		}
	};

	// One column of the window: the packed pixels above, on and below the row, their colours in lanes.
	inline void LoadColumn(FHqSseForm::Context &ctx, int slot, const uint32_t *above, const uint32_t *row,
	                       const uint32_t *below, int i, bool inside, uint32_t (&yuv)[10])
	{
		// Places outside the picture read as index 0, transparent black, so opaque pixels at the
		// border see them as different. The inside test also keeps an out-of-range i from being
		// read.
		const uint32_t w[3] = {inside && above ? above[i] : 0, inside ? row[i] : 0,
		                       inside && below ? below[i] : 0};
		for (int r = 0; r < 3; r++)
		{
			// Slots 1, 2 and 3 are the left, middle and right columns; slot 3 fills entries 3, 6
			// and 9.
			const int k = slot + 3 * r;
			ctx.W[k] = w[r];
			ctx.Lanes[k] = Unpack(HqnxSseColorTable[w[r]]);
			yuv[k] = HqnxSseYuvTable[w[r]];
		}
	}

	template <int N>
	void HqnxSseScale(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch)
	{
		if (height <= 0 || width <= 0) return;
		const ptrdiff_t pitch = dstPitch / 4;
		const auto &blocks = hqrules::kHqBlocks<N, FHqSseForm>;
		static const __m128i threshold = _mm_set1_epi32(0x00300706);
		FHqSseForm::Context ctx;
		uint32_t yuv[10];
		uint8_t *rowBase = reinterpret_cast<uint8_t *>(dst);
		for (int j = 0; j < height; j++)
		{
			const uint32_t *row = src + size_t(j) * size_t(width);
			const uint32_t *above = j > 0 ? row - width : nullptr;
			const uint32_t *below = j < height - 1 ? row + width : nullptr;
			uint32_t *out = reinterpret_cast<uint32_t *>(rowBase);
			// A window of three columns slides along the row: each step reads one new column.
			LoadColumn(ctx, 1, above, row, below, 0, false, yuv);
			LoadColumn(ctx, 2, above, row, below, 0, true, yuv);
			// A picture one pixel wide has no right neighbour, so this column is then empty.
			LoadColumn(ctx, 3, above, row, below, 1, width > 1, yuv);
			for (int i = 0; i < width; i++)
			{
				// The eight difference tests at once: equal YUV entries (equal pixels among them) are
				// alike, as in HqnxSseDiff.
				const __m128i centre = _mm_set1_epi32(int(yuv[5]));
				// The lanes follow the pattern's bit order: entries 1 to 4 become bits 0 to 3,
				// entries 6 to 9 bits 4 to 7. The centre, 5, is left out.
				const __m128i lo = _mm_setr_epi32(int(yuv[1]), int(yuv[2]), int(yuv[3]), int(yuv[4]));
				const __m128i hi = _mm_setr_epi32(int(yuv[6]), int(yuv[7]), int(yuv[8]), int(yuv[9]));
				const auto alike = [&](__m128i v)
				{
					// Same absolute difference as in HqnxSseDiff, for four neighbours. A lane with
					// nothing left above the limits compares equal to zero, and its sign bit goes
					// into the mask.
					const __m128i d = _mm_or_si128(_mm_subs_epu8(v, centre), _mm_subs_epu8(centre, v));
					return _mm_movemask_ps(
					    _mm_castsi128_ps(_mm_cmpeq_epi32(_mm_subs_epu8(d, threshold), _mm_setzero_si128())));
				};
				// The masks mark alike neighbours while the pattern marks different ones, hence
				// the inversion. Masks 15 and 14 join to 0xEF and give 0x10: just the right
				// neighbour differs.
				const int pattern = ~(alike(lo) | alike(hi) << 4) & 0xFF;
				// A neighbourhood alike all round is the common case by far: called directly, it
				// leaves the table's indirect call to the patterns that vary.
				if (pattern == 0)
					hqrules::HqBlock<N, 0, FHqSseForm>(ctx, out + size_t(i) * N, pitch);
				else
					blocks[size_t(pattern)](ctx, out + size_t(i) * N, pitch);
				// The window moves left after the block is written. In each row the left entry is
				// overwritten before the middle one, or the old middle would be lost.
				for (int k = 1; k <= 7; k += 3)
				{
					ctx.W[k] = ctx.W[k + 1], ctx.W[k + 1] = ctx.W[k + 2];
					ctx.Lanes[k] = ctx.Lanes[k + 1], ctx.Lanes[k + 1] = ctx.Lanes[k + 2];
					yuv[k] = yuv[k + 1], yuv[k + 1] = yuv[k + 2];
				}
				// The next centre is i + 1, so its right column is i + 2; past the last pixel an
				// empty column comes in.
				LoadColumn(ctx, 3, above, row, below, i + 2, i + 2 < width, yuv);
			}
			rowBase += size_t(N) * 4 * size_t(width) + size_t(N - 1) * size_t(dstPitch);
		}
	}
} // namespace

// The digits in these names are the weights, which add up to a power of two: 211 is (2a + b + c) /
// 4. All four bytes are blended, alpha too, and the fraction is dropped.
void HqnxSseBlend211(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<2, 1, 1>(a, b, c, 2);
}
void HqnxSseBlend521(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<5, 2, 1>(a, b, c, 3);
}
void HqnxSseBlend233(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<2, 3, 3>(a, b, c, 3);
}
// Here the weights are 14, 1 and 1, over 16.
void HqnxSseBlend1411(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<14, 1, 1>(a, b, c, 4);
}
void HqnxSseBlend31(uint32_t *out, uint32_t a, uint32_t b)
{
	*out = Blend2<3, 1>(a, b, 2);
}
void HqnxSseBlend71(uint32_t *out, uint32_t a, uint32_t b)
{
	*out = Blend2<7, 1>(a, b, 3);
}
void HqnxSseBlend277(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<2, 7, 7>(a, b, c, 4);
}
void HqnxSseBlend11(uint32_t *out, uint32_t a, uint32_t b)
{
	*out = Blend2<1, 1>(a, b, 1);
}
void HqnxSseBlend611(uint32_t *out, uint32_t a, uint32_t b, uint32_t c)
{
	*out = Blend3<6, 1, 1>(a, b, c, 3);
}
void HqnxSseBlend53(uint32_t *out, uint32_t a, uint32_t b)
{
	*out = Blend2<5, 3>(a, b, 3);
}

// The source holds packed indices in rows of exactly width entries; dstPitch is in bytes.
void Hq2xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch)
{
	HqnxSseScale<2>(src, dst, width, height, dstPitch);
}
void Hq3xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch)
{
	HqnxSseScale<3>(src, dst, width, height, dstPitch);
}
void Hq4xScaleSse(const uint32_t *src, uint32_t *dst, int width, int height, int dstPitch)
{
	HqnxSseScale<4>(src, dst, width, height, dstPitch);
}
