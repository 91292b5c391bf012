// The movie frame textures: the conversion of paletted, RGB and YUV frames into 32-bit pixels,
// and the pair of textures the players write in turn, each dropped from the device once written.
#include "framework/textures/animtexture.h"

#include <immintrin.h>

#include <algorithm>
#include <cstring>

#include "framework/textures/texturehooks.h"
#include "framework/textures/texturemanager.h"

// Turns decoded movie frames into 32-bit pixels, blue byte first, and hands them to the renderer
// through two textures used alternately. FMovieFrameTextures::SetSize gives both textures their
// pixel store and must come before SetFrame, which flips to the other texture, has AnimTexture
// convert the frame into it and then releases its device data through this hook. While the hook is
// null the release does nothing. Planar frames are converted row by row, by the widest vector loop
// the processor supports, and the pixels left at the row's end go through YUVToBgra, so the three
// paths have to agree to the byte.
void (*ReleaseHardwareDataHook)(FGameTexture *texture) = nullptr;

namespace
{
	// The product is truncated, not rounded: 0.5 gives 127.5 and so 127. The vector paths use
	// truncating conversions to match.
	uint8_t Channel(float value)
	{
		if (value < 0) return 0;
		if (value > 1) return 255;
		return uint8_t(value * 255);
	}

	// Accepts an empty slot, so callers can pass Frames entries without testing them.
	void ReleaseHardwareData(FGameTexture *texture)
	{
		if (texture != nullptr && ReleaseHardwareDataHook != nullptr) ReleaseHardwareDataHook(texture);
	}
} // namespace

namespace
{
	// YUVToBgra eight pixels at a time: the same single-precision operations in the same order
	// (and the clamp as a minimum and maximum, which gives the same bytes), so a frame converts
	// to the very bytes the one-pixel formula gives. The pixels done; the rest are left over.
	int ConvertPlanarRow(const uint8_t *yrow, const uint8_t *urow, const uint8_t *vrow, int xshift, int width,
	                     uint8_t *out)
	{
		// These constants repeat those in YUVToBgra and ConvertPlanarRowAvx2. Changing one set
		// alone would make a pixel's colour depend on its position in the row.
		const __m128 scale = _mm_set1_ps(0.003921569f), black = _mm_set1_ps(0.0625f),
		             range = _mm_set1_ps(1.1643f);
		const __m128 half = _mm_set1_ps(0.5f), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.f);
		const __m128 full = _mm_set1_ps(255.f);
		const __m128 kbu = _mm_set1_ps(2.017f), kgu = _mm_set1_ps(0.39173f), kgv = _mm_set1_ps(0.8129f);
		const __m128 krv = _mm_set1_ps(1.5958f);
		const __m128i alpha = _mm_set1_epi32(int(0xFF000000u));
		// The clamp comes before the conversion, so each result fits in 0 to 255 and the later
		// shifts can't spill into a neighbouring channel.
		auto channel = [&](__m128 v)
		{ return _mm_cvttps_epi32(_mm_mul_ps(_mm_min_ps(_mm_max_ps(v, zero), one), full)); };
		const __m128i none = _mm_setzero_si128();
		// Eight bytes as two groups of four floats.
		auto widen = [&](__m128i bytes, __m128 &low, __m128 &high)
		{
			const __m128i words = _mm_unpacklo_epi8(bytes, none);
			low = _mm_cvtepi32_ps(_mm_unpacklo_epi16(words, none));
			high = _mm_cvtepi32_ps(_mm_unpackhi_epi16(words, none));
		};
		// Eight pixels' chroma: four samples each taken twice, or eight.
		auto chroma = [&](const uint8_t *row, int at)
		{
			if (xshift == 0) return _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + at));
			int32_t four;
			// Exactly four bytes are read, since eight pixels own only four samples here. For at =
			// 8 these are samples 4 to 7, doubled into 4,4,5,5,6,6,7,7, which is what x >> 1 picks
			// for pixels 8 to 15.
			memcpy(&four, row + (at >> 1), 4);
			const __m128i samples = _mm_cvtsi32_si128(four);
			return _mm_unpacklo_epi8(samples, samples);
		};
		int x = 0;
		// Stops before a group that would pass the width, so neither reads nor writes run beyond
		// the row. The result is a multiple of 8, and 0 for rows narrower than that.
		for (; x + 8 <= width; x += 8)
		{
			__m128 ys[2], us[2], vs[2];
			widen(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(yrow + x)), ys[0], ys[1]);
			widen(chroma(urow, x), us[0], us[1]);
			widen(chroma(vrow, x), vs[0], vs[1]);
			for (int k = 0; k < 2; k++, out += 16)
			{
				const __m128 l = _mm_mul_ps(_mm_sub_ps(_mm_mul_ps(ys[k], scale), black), range);
				const __m128 u = _mm_sub_ps(_mm_mul_ps(us[k], scale), half);
				const __m128 v = _mm_sub_ps(_mm_mul_ps(vs[k], scale), half);
				const __m128i b = channel(_mm_add_ps(l, _mm_mul_ps(kbu, u)));
				const __m128i g = channel(_mm_sub_ps(_mm_sub_ps(l, _mm_mul_ps(kgu, u)), _mm_mul_ps(kgv, v)));
				const __m128i r = channel(_mm_add_ps(l, _mm_mul_ps(krv, v)));
				// In little-endian order the lowest byte is stored first, so this word lands in
				// memory as blue, green, red, alpha.
				const __m128i pixels = _mm_or_si128(_mm_or_si128(b, _mm_slli_epi32(g, 8)),
				                                    _mm_or_si128(_mm_slli_epi32(r, 16), alpha));
				_mm_storeu_si128(reinterpret_cast<__m128i *>(out), pixels);
			}
		}
		return x;
	}

	// The same, sixteen pixels at a time, where the processor has AVX2.
#define TARVEX_AVX2 __attribute__((target("avx2"), always_inline)) inline
	TARVEX_AVX2 __m256 Widen8(__m128i bytes)
	{
		return _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(bytes));
	}
	TARVEX_AVX2 __m256i Channel8(__m256 v)
	{
		const __m256 clamped = _mm256_min_ps(_mm256_max_ps(v, _mm256_setzero_ps()), _mm256_set1_ps(1.f));
		return _mm256_cvttps_epi32(_mm256_mul_ps(clamped, _mm256_set1_ps(255.f)));
	}
	// Sixteen pixels' chroma: eight samples each taken twice, or sixteen.
	TARVEX_AVX2 void Chroma16(const uint8_t *row, int at, int xshift, __m256 &low, __m256 &high)
	{
		__m128i samples;
		if (xshift == 0)
			samples = _mm_loadu_si128(reinterpret_cast<const __m128i *>(row + at));
		else
		{
			const __m128i eight = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(row + (at >> 1)));
			samples = _mm_unpacklo_epi8(eight, eight);
		}
		low = Widen8(samples);
		// The shift counts bytes, bringing samples 8 to 15 down to where Widen8 reads its eight.
		high = Widen8(_mm_srli_si128(samples, 8));
	}
#undef TARVEX_AVX2

	__attribute__((target("avx2"))) int ConvertPlanarRowAvx2(const uint8_t *yrow, const uint8_t *urow,
	                                                         const uint8_t *vrow, int xshift, int width,
	                                                         uint8_t *out)
	{
		const __m256 scale = _mm256_set1_ps(0.003921569f), black = _mm256_set1_ps(0.0625f);
		const __m256 range = _mm256_set1_ps(1.1643f), half = _mm256_set1_ps(0.5f);
		const __m256 kbu = _mm256_set1_ps(2.017f), kgu = _mm256_set1_ps(0.39173f);
		const __m256 kgv = _mm256_set1_ps(0.8129f), krv = _mm256_set1_ps(1.5958f);
		const __m256i alpha = _mm256_set1_epi32(int(0xFF000000u));
		int x = 0;
		for (; x + 16 <= width; x += 16)
		{
			const __m128i luma = _mm_loadu_si128(reinterpret_cast<const __m128i *>(yrow + x));
			__m256 ys[2] = {Widen8(luma), Widen8(_mm_srli_si128(luma, 8))};
			__m256 us[2], vs[2];
			Chroma16(urow, x, xshift, us[0], us[1]);
			Chroma16(vrow, x, xshift, vs[0], vs[1]);
			for (int k = 0; k < 2; k++, out += 32)
			{
				// Multiply and subtract stay separate operations. A fused one rounds only once and
				// could change a byte against the one-pixel formula.
				const __m256 l = _mm256_mul_ps(_mm256_sub_ps(_mm256_mul_ps(ys[k], scale), black), range);
				const __m256 u = _mm256_sub_ps(_mm256_mul_ps(us[k], scale), half);
				const __m256 v = _mm256_sub_ps(_mm256_mul_ps(vs[k], scale), half);
				const __m256i b = Channel8(_mm256_add_ps(l, _mm256_mul_ps(kbu, u)));
				const __m256i g =
				    Channel8(_mm256_sub_ps(_mm256_sub_ps(l, _mm256_mul_ps(kgu, u)), _mm256_mul_ps(kgv, v)));
				const __m256i r = Channel8(_mm256_add_ps(l, _mm256_mul_ps(krv, v)));
				const __m256i pixels = _mm256_or_si256(_mm256_or_si256(b, _mm256_slli_epi32(g, 8)),
				                                       _mm256_or_si256(_mm256_slli_epi32(r, 16), alpha));
				_mm256_storeu_si256(reinterpret_cast<__m256i *>(out), pixels);
			}
		}
		// The last pixels of the row eight at a time.
		return x +
		       ConvertPlanarRow(yrow + x, urow + (x >> xshift), vrow + (x >> xshift), xshift, width - x, out);
	}

	// Tested once at start-up. The AVX2 function may be called only when this is true, as its
	// instructions fault on a processor without them.
	const bool HaveAvx2 = __builtin_cpu_supports("avx2");
} // namespace

void YUVToBgra(uint8_t yb, uint8_t ub, uint8_t vb, uint8_t *out)
{
	// Worked through for the bytes 16, 128, 128: y is about 0.0003 and u and v about 0.002, so
	// blue comes to 1.08 and is stored as 1, green is negative and becomes 0, and red comes to
	// 0.87 and becomes 0.
	const float y = (float(yb) * 0.003921569f - 0.0625f) * 1.1643f;
	const float u = float(ub) * 0.003921569f - 0.5f;
	const float v = float(vb) * 0.003921569f - 0.5f;
	out[0] = Channel(y + 2.017f * u);
	out[1] = Channel(y - 0.39173f * u - 0.8129f * v);
	out[2] = Channel(y + 1.5958f * v);
	out[3] = 255;
}

void AnimTexture::SetFrameSize(int format, int width, int height)
{
	Width = uint16_t(width);
	Height = uint16_t(height);
	PixelFormat = format;
	// Sized from the stored 16-bit members, the same ones SetFrame loops over, so buffer and loops
	// agree. A 320 by 200 frame takes 256000 bytes, all zero, alpha included, until the first
	// frame is written.
	Image.assign(size_t(Width) * size_t(Height) * 4, 0);
}

void AnimTexture::SetFrame(const uint8_t *palette, const void *frame)
{
	// Without a frame the previous picture stays.
	if (frame == nullptr) return;
	const size_t count = size_t(Width) * size_t(Height);
	uint8_t *out = Image.data();
	switch (PixelFormat)
	{
	case Paletted:
	{
		if (palette == nullptr) return;
		const auto *in = static_cast<const uint8_t *>(frame);
		for (size_t i = 0; i < count; i++, out += 4)
		{
			// Palette entries are three bytes, red first, so index 2 reads bytes 6 to 8. The
			// indices are not checked: the palette must cover every index the frame uses.
			const uint8_t *rgb = palette + 3 * size_t(in[i]);
			out[0] = rgb[2], out[1] = rgb[1], out[2] = rgb[0], out[3] = 255;
		}
		break;
	}
	case RGB:
	{
		const auto *in = static_cast<const uint8_t *>(frame);
		for (size_t i = 0; i < count; i++, out += 4, in += 3)
			out[0] = in[2], out[1] = in[1], out[2] = in[0], out[3] = 255;
		break;
	}
	case YUV:
	{
		const auto *in = static_cast<const uint8_t *>(frame);
		// Pixels are four bytes apart in the source as well, and the fourth one is ignored.
		for (size_t i = 0; i < count; i++, out += 4, in += 4)
			YUVToBgra(in[0], in[1], in[2], out);
		break;
	}
	case VPX:
	{
		const auto *image = static_cast<const FPlanarImage *>(frame);
		int xshift, yshift;
		// The shifts turn a pixel's column and row into those of its chroma sample: 258 halves
		// both, 261 only columns, 263 only rows, 262 neither. Any other format leaves the picture
		// as it was.
		switch (image->Format)
		{
		case 258:
			xshift = 1, yshift = 1;
			break;
		case 261:
			xshift = 1, yshift = 0;
			break;
		case 263:
			xshift = 0, yshift = 1;
			break;
		case 262:
			xshift = 0, yshift = 0;
			break;
		default:
			return;
		}
		for (int y = 0; y < Height; y++)
		{
			// Rows are found by each plane's own stride, which may exceed the visible width. With
			// yshift 1, rows 4 and 5 both use chroma row 2.
			const uint8_t *yrow = image->Planes[0] + size_t(y) * size_t(image->Strides[0]);
			const uint8_t *urow = image->Planes[1] + size_t(y >> yshift) * size_t(image->Strides[1]);
			const uint8_t *vrow = image->Planes[2] + size_t(y >> yshift) * size_t(image->Strides[2]);
			// For a width of 30, AVX2 converts 16 pixels and its eight-pixel tail 8 more, so done
			// is 24 and the loop below handles the last 6. The converters advance only their own
			// copy of out, hence the addition afterwards.
			const int done = HaveAvx2 ? ConvertPlanarRowAvx2(yrow, urow, vrow, xshift, Width, out)
			                          : ConvertPlanarRow(yrow, urow, vrow, xshift, Width, out);
			out += size_t(done) * 4;
			for (int x = done; x < Width; x++, out += 4)
				YUVToBgra(yrow[x], urow[x >> xshift], vrow[x >> xshift], out);
		}
		break;
	}
	default:
		break;
	}
}

FPixelBuffer AnimTexture::GetBgraBitmap(const uint32_t *, int *translucency)
{
	if (translucency != nullptr) *translucency = 0;
	FPixelBuffer view;
	view.Width = Width;
	view.Height = Height;
	// The view points into Image instead of copying it, so it must not be used after SetFrameSize
	// resizes the buffer, and a later SetFrame shows through it.
	view.Borrowed = reinterpret_cast<const uint32_t *>(Image.data());
	view.ClipWidth = Width;
	view.ClipHeight = Height;
	// An empty picture has nothing to lend.
	if (Image.empty()) return FPixelBuffer(Width, Height);
	return view;
}

FMovieFrameTextures::FMovieFrameTextures()
{
	Frames[0] = TexMan.FindGameTexture("AnimTextureFrame1", ETextureUse::Override, TEXMAN_TryAnyType);
	Frames[1] = TexMan.FindGameTexture("AnimTextureFrame2", ETextureUse::Override, TEXMAN_TryAnyType);
	// A texture of another kind found under either name is discarded here. That check is what
	// allows the unchecked static_cast in SetSize and SetFrame.
	for (FGameTexture *&frame : Frames)
		if (frame != nullptr && dynamic_cast<AnimTexture *>(frame->GetTexture()) == nullptr) frame = nullptr;
}

FMovieFrameTextures::~FMovieFrameTextures()
{
	ReleaseHardwareData(Frames[0]);
	ReleaseHardwareData(Frames[1]);
}

void FMovieFrameTextures::Clean()
{
	ReleaseHardwareData(Frames[0]);
	ReleaseHardwareData(Frames[1]);
	// Emptying the slots turns later SetSize and SetFrame calls into no-ops for the textures, and
	// leaves the destructor nothing to release.
	Frames[0] = Frames[1] = nullptr;
}

void FMovieFrameTextures::SetSize(int format, int width, int height)
{
	for (FGameTexture *frame : Frames)
	{
		if (frame == nullptr) continue;
		static_cast<AnimTexture *>(frame->GetTexture())->SetFrameSize(format, width, height);
		frame->TexelWidth = uint16_t(width);
		frame->TexelHeight = uint16_t(height);
		frame->SetDisplaySize(float(width), float(height));
		// Set after SetDisplaySize so that both scales end at 1 whatever that call does to them.
		frame->ScaleX = frame->ScaleY = 1;
		// A device copy made at the old size no longer matches the new buffer.
		ReleaseHardwareData(frame);
	}
}

void FMovieFrameTextures::SetFrame(const uint8_t *palette, const void *frame)
{
	// Flipping first means Current names the texture just written once the call returns, while the
	// other keeps the preceding frame. It flips even if the slot is empty.
	Current = 1 - Current;
	FGameTexture *texture = Frames[Current];
	if (texture == nullptr) return;
	static_cast<AnimTexture *>(texture->GetTexture())->SetFrame(palette, frame);
	// Released after the conversion, so a device copy of the older pixels doesn't outlive the
	// change.
	ReleaseHardwareData(texture);
}
