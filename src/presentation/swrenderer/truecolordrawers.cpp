// The true-colour drawer set: columns, spans, walls, sky, fuzz, particles, voxel runs and sloped
// spans writing 0xAARRGGBB pixels (alpha always 0xFF). Every slot shades with the record's light
// and colormap; the blended and saturating-add slots share one rule, since 32-bit sums saturate
// per channel anyway.
#include <algorithm>
#include <emmintrin.h>
#include <cmath>
#include <cstring>

#include "framework/console/cvars.h"
#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"

CVAR(Bool, r_mipmap, true, CVF_Archive | CVF_GlobalConfig,
     "use mipmapped textures in the true-colour renderer");
CVAR(Bool, r_minfilter, true, CVF_Archive | CVF_GlobalConfig, "filter minified textures linearly");
CVAR(Bool, r_magfilter, false, CVF_Archive | CVF_GlobalConfig, "filter magnified textures linearly");
EXTERN_CVAR(Float, r_lod_bias);

namespace swrenderer
{
	namespace
	{
		// A null cvar reference counts as on here and in MinFilter, as off in MagFilter, and as a
		// bias of -1.5 in LodBias.
		bool MipmapOn()
		{
			return r_mipmap == nullptr || bool(*r_mipmap);
		}
		bool MinFilter()
		{
			return r_minfilter == nullptr || bool(*r_minfilter);
		}
		bool MagFilter()
		{
			return r_magfilter != nullptr && bool(*r_magfilter);
		}
		// Read for every column: the variable itself, not a lookup by name.
		float LodBias()
		{
			return r_lod_bias != nullptr ? float(*r_lod_bias) : -1.5f;
		}

		// Lane 0 is blue, 1 green, 2 red and 3 alpha, the order of the bytes in memory.
		inline uint32_t Lane(uint32_t c, int i)
		{
			return (c >> (8 * i)) & 255;
		}
		// The arguments are not masked, so callers must pass at most 255; a larger value would
		// spill into the next channel.
		inline uint32_t Pack(uint32_t b, uint32_t g, uint32_t r)
		{
			return 0xFF000000u | r << 16 | g << 8 | b;
		}
		// The shade lanes in memory order B, G, R.
		struct ShadeLanes
		{
			uint32_t light[4], fade[4];
			uint32_t d;
			bool simple;
			explicit ShadeLanes(const ShadeParams &s)
			    : light{s.lightBlue, s.lightGreen, s.lightRed, s.lightAlpha}, fade{s.fadeBlue, s.fadeGreen,
			                                                                       s.fadeRed, 0},
			      d(s.desaturate), simple(s.simpleShade)
			{
			}
		};

		// Full shading of the blue, green and red lanes of t at brightness b (26.160's 32-bit shade);
		// out[3] is the alpha lane through the light colour's alpha.
		inline void FullShade(uint32_t t, const ShadeLanes &s, uint32_t b, uint32_t out[4])
		{
			// The weights add up to 257, not 256, so that white stays white: 255 * 257 >> 8 = 255.
			const uint32_t grey = (Lane(t, 2) * 77 + Lane(t, 1) * 143 + Lane(t, 0) * 37) >> 8;
			for (int i = 0; i < 3; i++)
			{
				// In order: mix towards grey by d of 256, fade towards the fade colour as b falls
				// below 256, then tint by the light colour. With d = 0, fade 0 and light 128, a
				// lane of 200 at b = 128 becomes 100 and then 50. Each step drops its own
				// fraction, so merging steps would change results.
				const uint32_t m = (Lane(t, i) * (256 - s.d) + grey * s.d) >> 8;
				const uint32_t y = (m * b + s.fade[i] * (256 - b)) >> 8;
				out[i] = (y * s.light[i]) >> 8;
			}
			out[3] = (Lane(t, 3) * s.light[3]) >> 8;
		}

		// Sum of the 32-bit dynamic lights of one pixel; the strength rounds to nearest and a light
		// exactly at the pixel gives full strength.
		inline uint32_t LightStrength32(float d2, float falloff, float normalTerm)
		{
			// The negated test also catches a NaN, which gives no light, while an exact zero gives
			// full strength. It also keeps the division below away from zero.
			if (!(d2 > 0)) return d2 == 0 ? 256 : 0;
			const float r = 1.0f / std::sqrt(d2);
			// d2 * r is the distance itself, so strength falls linearly from 256: at distance 4
			// with falloff 16 it is 256 - 64 = 192.
			float a = 256.0f - std::min(d2 * (falloff * r), 256.0f);
			// r * normalTerm scales the strength by the angle to the surface. Continuing the
			// numbers, a normalTerm of 2 at distance 4 halves 192 to 96. A light behind the
			// surface comes out negative and is dropped below. A normalTerm of 0 means no angle is
			// applied.
			if (normalTerm != 0) a = r * a * normalTerm;
			// The clamp keeps the value in a range that converts to an integer without overflow.
			const float k = std::nearbyint(std::clamp(a, -32768.0f, 32767.0f));
			return k > 0 ? uint32_t(k) : 0;
		}
		// Adds up the coloured light of several sources for one pixel. The sums are not capped
		// here; the drawers cap them at 256 when they scale the texel.
		struct Acc
		{
			uint32_t v[3] = {0, 0, 0};
			bool any = false;
			void Add(uint32_t color, uint32_t strength)
			{
				for (int i = 0; i < 3; i++)
					v[i] += (strength * Lane(color, i)) >> 8;
				any = true;
			}
		};

		// Position units of a texture column: 2^30 the whole height.
		inline uint32_t ColumnRow(uint32_t pos, uint32_t h)
		{
			// Multiplying by 4 drops the top two bits, so a position past 2^30 wraps and the
			// column repeats. For h = 128, the position 2^29 becomes 2^31, its top half is 32768,
			// and 32768 * 128 >> 16 is row 64.
			return (((pos * 4u) >> 16) * h) >> 16;
		}

		// Where a pixel's colour comes from: 32-bit texels, palette indices through a 32-bit
		// translation, a fixed colour whose weight is looked up from the indices, or a fixed
		// colour alone.
		enum class ColumnSource
		{
			Texture,
			Translated,
			Coverage,
			Solid
		};
		// How the colour meets the canvas. Add, Subtract and ReverseSubtract go through
		// WeightedWrite with the record's alphas and the sample's alpha; Mix and Accumulate use
		// the coverage weight instead.
		enum class ColumnWriteRule
		{
			Opaque,
			Add,
			Subtract,
			ReverseSubtract,
			Mix,
			Accumulate
		};

		inline uint32_t Bilinear(uint32_t a, uint32_t b, uint32_t c, uint32_t d, uint32_t fx, uint32_t fy)
		{
			// a: (x0, y0), b: (x1, y0), c: (x0, y1), d: (x1, y1)
			uint32_t out = 0;
			// The four weights add up to 16 * 16 = 256, with fx and fy in 0..15. Halfway between
			// 100 and 200 (fx = 8, fy = 0) gives (12800 + 25600 + 127) >> 8 = 150. At most 255 *
			// 256 + 127 is shifted, so a lane stays within 255. Alpha is blended like the colours.
			for (int i = 0; i < 4; i++)
			{
				const uint32_t v = (Lane(a, i) * (16 - fx) * (16 - fy) + Lane(b, i) * fx * (16 - fy) +
				                    Lane(c, i) * (16 - fx) * fy + Lane(d, i) * fx * fy + 127) >>
				                   8;
				out |= v << (8 * i);
			}
			return out;
		}

		// Two pixels at once in 16-bit lanes (B, G, R, A; the second pixel in lanes 4 to 7), with
		// the scalar rules' integer steps exactly: every product and sum stays below 65,536.
		inline __m128i PairLanes(uint32_t t0, uint32_t t1)
		{
			return _mm_unpacklo_epi8(_mm_setr_epi32(int32_t(t0), int32_t(t1), 0, 0), _mm_setzero_si128());
		}
		// Both pixels' weight in their four lanes each.
		inline __m128i PairWeights(uint32_t w0, uint32_t w1)
		{
			// Each weight starts in the lowest 16-bit lane of its half; the two shuffles copy it
			// over that half's four lanes.
			const __m128i v = _mm_setr_epi32(int32_t(w0), 0, int32_t(w1), 0);
			return _mm_shufflehi_epi16(_mm_shufflelo_epi16(v, 0), 0);
		}
		// Bilinear of two pixels: texels (x0, y0), (x1, y0), (x0, y1), (x1, y1) of each, as
		// Bilinear; across first, then down, which is the same sum (a row blend is at most 4,080).
		inline __m128i BilinearPair(__m128i a, __m128i b, __m128i c, __m128i d, __m128i fx, __m128i fy)
		{
			// The largest column blend is 4080 * 16 = 65280, and the added 127 still fits 16
			// unsigned bits. Weights above 16 would break this.
			const __m128i sixteen = _mm_set1_epi16(16);
			const __m128i gx = _mm_sub_epi16(sixteen, fx), gy = _mm_sub_epi16(sixteen, fy);
			const __m128i top = _mm_add_epi16(_mm_mullo_epi16(a, gx), _mm_mullo_epi16(b, fx));
			const __m128i bottom = _mm_add_epi16(_mm_mullo_epi16(c, gx), _mm_mullo_epi16(d, fx));
			const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(top, gy), _mm_mullo_epi16(bottom, fy));
			return _mm_srli_epi16(_mm_add_epi16(sum, _mm_set1_epi16(127)), 8);
		}
		// The opaque shade of two pixels at brightness m (simple, or full as FullShade), packed
		// with alpha 0xFF in the low 64 bits.
		struct PairShade
		{
			// The constants of one run, set up once so that Apply does only lane arithmetic.
			// Products up to 65280 are stored in signed 16-bit lanes, but the bits are used as
			// unsigned, so shifts on them must be logical ones.
			__m128i m, fadeDark, keep, desaturate, light, greyWeights;
			bool simple;
			PairShade(const ShadeLanes &s, uint32_t brightness) : simple(s.simple)
			{
				// Brightness is capped at 256 so that dark cannot go negative and a lane times m
				// stays within 16 bits.
				const int16_t b = int16_t(std::min(brightness, 256u)), dark = int16_t(256 - b);
				m = _mm_set1_epi16(b);
				fadeDark = _mm_setr_epi16(int16_t(s.fade[0] * dark), int16_t(s.fade[1] * dark),
				                          int16_t(s.fade[2] * dark), 0, int16_t(s.fade[0] * dark),
				                          int16_t(s.fade[1] * dark), int16_t(s.fade[2] * dark), 0);
				keep = _mm_set1_epi16(int16_t(256 - s.d));
				desaturate = _mm_set1_epi16(int16_t(s.d));
				light = _mm_setr_epi16(int16_t(s.light[0]), int16_t(s.light[1]), int16_t(s.light[2]), 0,
				                       int16_t(s.light[0]), int16_t(s.light[1]), int16_t(s.light[2]), 0);
				greyWeights = _mm_setr_epi16(37, 143, 77, 0, 37, 143, 77, 0);
			}
			__m128i Apply(__m128i t) const
			{
				__m128i c;
				if (simple)
					c = _mm_srli_epi16(_mm_mullo_epi16(t, m), 8);
				else
				{
					// madd leaves blue plus green in one 32-bit lane and red in the next. Adding
					// the pair-swapped copy gives the full grey sum in both, and the shuffles then
					// spread it over the pixel's four lanes.
					__m128i g = _mm_madd_epi16(t, greyWeights);
					g = _mm_srli_epi32(_mm_add_epi32(g, _mm_shuffle_epi32(g, _MM_SHUFFLE(2, 3, 0, 1))), 8);
					g = _mm_shufflehi_epi16(_mm_shufflelo_epi16(g, 0), 0);
					const __m128i x = _mm_srli_epi16(
					    _mm_add_epi16(_mm_mullo_epi16(t, keep), _mm_mullo_epi16(g, desaturate)), 8);
					// y << 8 times the light, high half: (y * light) >> 8.
					const __m128i y = _mm_and_si128(_mm_add_epi16(_mm_mullo_epi16(x, m), fadeDark),
					                                _mm_set1_epi16(int16_t(0xFF00)));
					c = _mm_mulhi_epu16(y, light);
				}
				// The alpha lane's result is thrown away: the OR sets it to 0xFF, as Pack does in
				// the scalar code.
				return _mm_or_si128(_mm_packus_epi16(c, _mm_setzero_si128()),
				                    _mm_set1_epi32(int32_t(0xFF000000u)));
			}
		};

		// Texel indices of four span positions at once: ((pos >> 16) * size) >> 16 for the column of
		// u and the row of v, the column times the height plus the row. The top half of each 32-bit
		// lane times the size is one unsigned 16-bit multiply, and the column start one signed
		// multiply-add, so both are exact for sizes up to 32,767.
		struct SpanTexels4
		{
			// wOdd and hOdd hold the size in the upper 16 bits of each 32-bit lane, so a 16-bit
			// multiply pairs it with the top half of a position and leaves the lower half zero.
			// hEven holds the height in the lower bits, where ColumnStart has its column number.
			__m128i wOdd, hOdd, hEven;
			SpanTexels4(uint32_t w, uint32_t h)
			    : wOdd(_mm_set1_epi32(int32_t(w << 16))), hOdd(_mm_set1_epi32(int32_t(h << 16))),
			      hEven(_mm_set1_epi32(int32_t(h)))
			{
			}
			// The limit comes from ColumnStart, whose multiply-add treats its factors as signed: a
			// height of 32768 would be read as negative.
			static bool Fits(uint32_t w, uint32_t h) { return w <= 32767 && h <= 32767; }
			__m128i Column(__m128i u) const { return _mm_srli_epi32(_mm_mulhi_epu16(u, wOdd), 16); }
			__m128i Row(__m128i v) const { return _mm_srli_epi32(_mm_mulhi_epu16(v, hOdd), 16); }
			__m128i ColumnStart(__m128i column) const { return _mm_madd_epi16(column, hEven); }
			// The 4-bit fractions: (((pos >> 16) * size) >> 12) & 15 of u in the odd and of v in
			// the even 16-bit lanes.
			__m128i Fractions(__m128i u, __m128i v) const
			{
				// The low half of the 16-bit product is the fraction within a texel, and its top
				// four bits are the weight. For v the result is shifted down into the even lane so
				// that one register carries both weights.
				return _mm_or_si128(_mm_srli_epi16(_mm_mullo_epi16(u, wOdd), 12),
				                    _mm_srli_epi32(_mm_mullo_epi16(v, hOdd), 28));
			}
		};
		// The texels at four indices, in the lanes of their positions.
		inline __m128i Gather4(const uint32_t *tex, __m128i index)
		{
			// SSE2 has no gathering load, so the indices go through memory and the four texels are
			// read one by one.
			alignas(16) uint32_t i[4];
			_mm_store_si128(reinterpret_cast<__m128i *>(i), index);
			return _mm_setr_epi32(int32_t(tex[i[0]]), int32_t(tex[i[1]]), int32_t(tex[i[2]]),
			                      int32_t(tex[i[3]]));
		}
		// The positions of four consecutive pixels; the additions are unsigned, so a position that
		// runs past 2^32 wraps instead of overflowing.
		inline __m128i Steps4(uint32_t start, uint32_t step)
		{
			return _mm_setr_epi32(int32_t(start), int32_t(start + step), int32_t(start + 2 * step),
			                      int32_t(start + 3 * step));
		}

		// Filtered columns in blocks, in two passes as the filtered spans: the rows and row weights
		// of every pixel first, then this, the samples of both columns two pixels a step down the
		// canvas. `fy` holds each weight in the low bits of its 32-bit lane; `n` is even.
		inline void FilteredColumnPairs(const uint32_t *col, const uint32_t *col2, const uint32_t *r0,
		                                const uint32_t *r1, const uint32_t *fy, int n, __m128i columnWeight,
		                                const PairShade &shade, uint32_t *dest, int pitch)
		{
			const __m128i zero = _mm_setzero_si128();
			// Two canvas rows are finished in one pass, hence the step of 2 * pitch. An odd n
			// would read one row entry too many and write one pixel below the run.
			for (int k = 0; k < n; k += 2, dest += 2 * pitch)
			{
				// a and c of both pixels, then b and d.
				const __m128i ac = _mm_setr_epi32(int32_t(col[r0[k]]), int32_t(col[r0[k + 1]]),
				                                  int32_t(col[r1[k]]), int32_t(col[r1[k + 1]]));
				const __m128i bd = _mm_setr_epi32(int32_t(col2[r0[k]]), int32_t(col2[r0[k + 1]]),
				                                  int32_t(col2[r1[k]]), int32_t(col2[r1[k + 1]]));
				// Loads the two row weights, doubles them and spreads them, so that four lanes
				// belong to each pixel, as BilinearPair expects.
				__m128i f = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(fy + k));
				f = _mm_unpacklo_epi32(f, f);
				f = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0), 0);
				const __m128i packed = shade.Apply(
				    BilinearPair(_mm_unpacklo_epi8(ac, zero), _mm_unpacklo_epi8(bd, zero),
				                 _mm_unpackhi_epi8(ac, zero), _mm_unpackhi_epi8(bd, zero), columnWeight, f));
				dest[0] = uint32_t(_mm_cvtsi128_si32(packed));
				// The second pixel sits in bytes 4 to 7 of the packed result and belongs one
				// canvas row further down.
				dest[pitch] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
			}
		}
		// Pixels in one block, and the length of the row and weight arrays. It must stay a
		// multiple of 4, because the first pass stores four entries at a time into those arrays.
		constexpr int FilterBlock = 64;

		// The weighted write of the Add / Sub / RevSub rules; `alpha` is the sample's alpha byte.
		template <ColumnWriteRule rule>
		inline uint32_t WeightedWrite(const uint32_t c[3], uint32_t dest, uint32_t alpha, int32_t sa,
		                              int32_t da)
		{
			// Stretches 0..255 to 0..256 so that a full alpha weighs exactly 256: 255 becomes 256,
			// 128 becomes 129 and 0 stays 0.
			const int32_t A = int32_t(alpha + (alpha >> 7));
			const int32_t s = sa >> 8, dd = da >> 8;
			// The source weight shrinks with the texel's alpha while the canvas weight moves from
			// 256 to dd. A texel of alpha 0 gives sw = 0 and dw = 256, so the pixel is unchanged;
			// one of alpha 255 with both alphas at 32768 gives 128 and 128, an even blend.
			const int32_t sw = (s * A + 128) >> 8;
			const int32_t dw = ((256 - A) * 256 + dd * A + 128) >> 8;
			uint32_t o[3];
			for (int i = 0; i < 3; i++)
			{
				const int32_t f = int32_t(c[i]) * sw, b = int32_t(Lane(dest, i)) * dw;
				int32_t v;
				if constexpr (rule == ColumnWriteRule::Add)
					v = (f + b) >> 8;
				else if constexpr (rule == ColumnWriteRule::Subtract)
					v = (f - b) >> 8;
				else
					v = (b - f) >> 8;
				// Subtraction can go below 0 and addition above 255; both must be caught before
				// Pack, which does not mask.
				o[i] = uint32_t(std::clamp(v, 0, 255));
			}
			return Pack(o[0], o[1], o[2]);
		}

		// Draws one column for every column slot but the fuzz. The colour setup is shared; an
		// opaque texture column then tries the paired loops, which compute the same integers as
		// the scalar loop. Whatever they leave over, and the other source and rule combinations,
		// goes through the scalar loop at the end. A change to the shading must be made in all of
		// them, or pixels would differ along one column.
		template <ColumnSource src, ColumnWriteRule rule> void TruecolorColumnDrawer(const ColumnParams &p)
		{
			if (p.count <= 0) return;
			const ShadeLanes s(ShadeParams::FromColormap(p));
			const uint32_t L = ShadeBrightness(p.light, p.shade);
			// The packed dynamic light is split in lane order, blue first, to line up with Lane.
			const uint32_t D[3] = {p.dynamicLight & 255, (p.dynamicLight >> 8) & 255,
			                       (p.dynamicLight >> 16) & 255};
			auto shade = [&](uint32_t t, uint32_t c[3])
			{
				if (s.simple)
				{
					// With simple shading the dynamic light is added to the brightness, and the
					// sum is capped at 256 so that a texel cannot exceed its own colour.
					for (int i = 0; i < 3; i++)
						c[i] = (Lane(t, i) * std::min(L + D[i], 256u)) >> 8;
					return;
				}
				uint32_t f[4];
				const uint32_t grey = (Lane(t, 2) * 77 + Lane(t, 1) * 143 + Lane(t, 0) * 37) >> 8;
				for (int i = 0; i < 3; i++)
				{
					const uint32_t x = (Lane(t, i) * (256 - s.d) + grey * s.d) >> 8;
					const uint32_t y = (x * L + s.fade[i] * (256 - L)) >> 8;
					f[i] = (y * s.light[i]) >> 8;
					// Dynamic light adds the unshaded texel, but only for the brightness still
					// missing from 256: at L = 200 a light of 100 counts as 56. The sum is capped
					// for Pack.
					c[i] = std::min(f[i] + ((Lane(t, i) * std::min(D[i], 256 - L)) >> 8), 255u);
				}
			};
			const int pitch = CanvasPitch(p.viewport);
			uint32_t *dest = reinterpret_cast<uint32_t *>(p.dest);
			// Steps and positions are handled as unsigned, so that a negative step or a wrap past
			// the end is defined arithmetic.
			const uint32_t step = uint32_t(p.textureStep);
			uint32_t pos = uint32_t(p.texturePos);
			// A height of 0 counts as 1, which keeps the division for half below valid.
			const uint32_t H = uint32_t(std::max(p.textureHeight, 1));
			const uint32_t *tex = static_cast<const uint32_t *>(p.source);
			const uint32_t *tex2 = static_cast<const uint32_t *>(p.source2);
			const uint8_t *idx = static_cast<const uint8_t *>(p.source);
			const uint32_t *translation = reinterpret_cast<const uint32_t *>(p.translation);
			const uint8_t *table = src == ColumnSource::Coverage ? p.LightTable(p.viewport) : nullptr;
			uint32_t fixed[3] = {};
			// These sources have the same colour for the whole column, so it is shaded once here
			// and copied per pixel.
			if constexpr (src == ColumnSource::Solid) shade(p.fillColorAlpha, fixed);
			if constexpr (src == ColumnSource::Coverage) shade(p.fillColor, fixed);
			// Half a texel in position units, rounded up, and a whole texel plus one unit. For H =
			// 64 that is 2^23 and 2^24 + 1.
			const uint32_t half = (H + (1u << 29) - 1) / H, one = 2 * half + 1;
			const uint32_t fx = uint32_t(std::clamp(p.filterWeight, 0, 15));
			const int count = p.count;
			const int32_t sourceAlpha = p.sourceAlpha, destAlpha = p.destAlpha;
			if constexpr (src == ColumnSource::Texture && rule == ColumnWriteRule::Opaque)
			{
				// No second column means no filtering. With simple shading one multiplier per lane
				// is then enough, even with dynamic light, and this branch draws the column to its
				// end.
				if (s.simple && tex2 == nullptr)
				{
					// Two texels at a time in 16-bit lanes: (lane * min(L + D, 256)) >> 8 as above, the
					// alpha lane multiplied away and set to 0xFF.
					const __m128i mul = _mm_setr_epi16(
					    int16_t(std::min(L + D[0], 256u)), int16_t(std::min(L + D[1], 256u)),
					    int16_t(std::min(L + D[2], 256u)), 0, int16_t(std::min(L + D[0], 256u)),
					    int16_t(std::min(L + D[1], 256u)), int16_t(std::min(L + D[2], 256u)), 0);
					const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
					int i = 0;
					// The loop takes pairs only; an odd last pixel is shaded by the scalar lambda
					// below.
					for (; i + 2 <= count; i += 2, dest += 2 * pitch)
					{
						const uint32_t t0 = tex[ColumnRow(pos, H)];
						pos += step;
						const uint32_t t1 = tex[ColumnRow(pos, H)];
						pos += step;
						const __m128i lanes =
						    _mm_unpacklo_epi8(_mm_setr_epi32(int32_t(t0), int32_t(t1), 0, 0), zero);
						const __m128i shaded = _mm_srli_epi16(_mm_mullo_epi16(lanes, mul), 8);
						const __m128i packed = _mm_or_si128(_mm_packus_epi16(shaded, zero), opaque);
						dest[0] = uint32_t(_mm_cvtsi128_si32(packed));
						dest[pitch] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
					}
					if (i < count)
					{
						uint32_t c[3];
						shade(tex[ColumnRow(pos, H)], c);
						*dest = Pack(c[0], c[1], c[2]);
					}
					return;
				}
			}
			// Counts the pixels already drawn. The loops below move dest and pos along with it, so
			// that the scalar loop can carry on where they stop.
			int first = 0;
			// Dynamic light is excluded because PairShade has no term for it.
			if (src == ColumnSource::Texture && rule == ColumnWriteRule::Opaque && (D[0] | D[1] | D[2]) == 0)
			{
				// Two rows at a time, filtered or fully shaded, as the loop below.
				const PairShade pair(s, L);
				// The column weight is the same all the way down, so it is spread over the lanes
				// once.
				const __m128i zero = _mm_setzero_si128(), columnWeight = _mm_set1_epi16(int16_t(fx));
				if (tex2 != nullptr && H <= 32767 && count >= 4)
				{
					// Rows four at a time in 32-bit lanes. A position at or past the column's end (its
					// top two bits set) stands for row H - 1 and weight 0; below it, the row is the
					// high half of (position << 2) times H, and the weight the top of the low half.
					const __m128i hOdd = _mm_set1_epi32(int32_t(H << 16));
					const __m128i halfStep = _mm_set1_epi32(int32_t(half)),
					              oneStep = _mm_set1_epi32(int32_t(one));
					const __m128i stepP = _mm_set1_epi32(int32_t(4 * step));
					__m128i P = Steps4(pos, step);
					alignas(16) uint32_t r0[FilterBlock], r1[FilterBlock], fy[FilterBlock];
					while (first + 4 <= count)
					{
						// Rounded down to a multiple of four and limited to the arrays; one to
						// three leftover rows go on to the loops below.
						const int n = std::min((count - first) & ~3, FilterBlock);
						for (int k = 0; k < n; k += 4)
						{
							const __m128i p0 = _mm_sub_epi32(P, halfStep), p1 = _mm_add_epi32(p0, oneStep);
							const __m128i past0 = _mm_cmpgt_epi32(_mm_srli_epi32(p0, 30), zero);
							const __m128i past1 = _mm_cmpgt_epi32(_mm_srli_epi32(p1, 30), zero);
							const __m128i x1 = _mm_slli_epi32(p1, 2);
							// A position past the end becomes all ones, and 65535 * H >> 16 is H -
							// 1: for H = 128 that is 127, the same row that std::min gives in the
							// scalar code.
							const __m128i row0 =
							    _mm_mulhi_epu16(_mm_or_si128(_mm_slli_epi32(p0, 2), past0), hOdd);
							const __m128i row1 = _mm_mulhi_epu16(_mm_or_si128(x1, past1), hOdd);
							_mm_store_si128(reinterpret_cast<__m128i *>(r0 + k), _mm_srli_epi32(row0, 16));
							_mm_store_si128(reinterpret_cast<__m128i *>(r1 + k), _mm_srli_epi32(row1, 16));
							_mm_store_si128(
							    reinterpret_cast<__m128i *>(fy + k),
							    _mm_andnot_si128(past1, _mm_srli_epi32(_mm_mullo_epi16(x1, hOdd), 28)));
							P = _mm_add_epi32(P, stepP);
						}
						FilteredColumnPairs(tex, tex2, r0, r1, fy, n, columnWeight, pair, dest, pitch);
						first += n;
						dest += ptrdiff_t(n) * pitch;
						// P carries its own positions; pos must follow it, since the next loops
						// start from pos.
						pos += uint32_t(n) * step;
					}
				}
				// One filtered pixel: both row indices, the weight of the lower row, and the four
				// texels in the order a, b, c, d. At position 0 with H = 64, p0 wraps below zero
				// and gives row 63, while p1 = 2^23 + 1 gives row 0 with weight 8, so the top
				// pixel is half last row, half first.
				auto sample = [&](uint32_t at, uint32_t &fy) -> __m128i
				{
					const uint32_t p0 = at - half, p1 = p0 + one;
					const uint32_t r0 = std::min(((std::min(p0, 1u << 30) >> 14) * H) >> 16, H - 1);
					const uint32_t y1 = (std::min(p1, 1u << 30) >> 14) * H;
					const uint32_t r1 = std::min(y1 >> 16, H - 1);
					fy = (y1 >> 12) & 15;
					return _mm_setr_epi32(int32_t(tex[r0]), int32_t(tex2[r0]), int32_t(tex[r1]),
					                      int32_t(tex2[r1]));
				};
				for (; first + 2 <= count; first += 2, dest += 2 * pitch)
				{
					__m128i t;
					if (tex2 == nullptr)
						t = PairLanes(tex[ColumnRow(pos, H)], tex[ColumnRow(pos + step, H)]);
					else
					{
						uint32_t fy0, fy1;
						const __m128i q0 = sample(pos, fy0), q1 = sample(pos + step, fy1);
						const __m128i ab0 = _mm_unpacklo_epi8(q0, zero), cd0 = _mm_unpackhi_epi8(q0, zero);
						const __m128i ab1 = _mm_unpacklo_epi8(q1, zero), cd1 = _mm_unpackhi_epi8(q1, zero);
						// The samples come per pixel, but BilinearPair wants them per corner; the
						// 64-bit unpacks put the same corner of both pixels into one register.
						t = BilinearPair(_mm_unpacklo_epi64(ab0, ab1), _mm_unpackhi_epi64(ab0, ab1),
						                 _mm_unpacklo_epi64(cd0, cd1), _mm_unpackhi_epi64(cd0, cd1),
						                 columnWeight, PairWeights(fy0, fy1));
					}
					pos += 2 * step;
					const __m128i packed = pair.Apply(t);
					dest[0] = uint32_t(_mm_cvtsi128_si32(packed));
					dest[pitch] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
				}
			}
			// Handles everything the paired loops did not draw, one pixel at a time; for blended
			// and non-texture columns first is 0 and this is the whole work.
			for (int i = first; i < count; i++, dest += pitch, pos += step)
			{
				uint32_t t = 0, c[3];
				uint32_t a = 256;
				if constexpr (src == ColumnSource::Texture)
				{
					if (tex2 == nullptr)
						t = tex[ColumnRow(pos, H)];
					else
					{
						const uint32_t p0 = pos - half, p1 = p0 + one;
						// Rows past the column's end stand in for its last row (no weight reaches them
						// at the bottom; at the top the wrap lands there).
						const uint32_t r0 = std::min(((std::min(p0, 1u << 30) >> 14) * H) >> 16, H - 1);
						const uint32_t y1 = (std::min(p1, 1u << 30) >> 14) * H;
						const uint32_t r1 = std::min(y1 >> 16, H - 1), fy = (y1 >> 12) & 15;
						t = Bilinear(tex[r0], tex2[r0], tex[r1], tex2[r1], fx, fy);
					}
					shade(t, c);
				}
				else if constexpr (src == ColumnSource::Translated)
				{
					// For indexed sources the position is 16.16 texels, so the row is simply its
					// upper half; there is no wrap at the column's height as in ColumnRow.
					t = translation[idx[pos >> 16]];
					shade(t, c);
				}
				else if constexpr (src == ColumnSource::Coverage)
				{
					// The table value is capped at 64 and scaled to a weight of 0..256, so 64
					// covers fully and 16 gives a quarter.
					a = 4 * std::min<uint32_t>(table[idx[pos >> 16]], 64);
					std::copy(fixed, fixed + 3, c);
				}
				else
				{
					// t is kept for its alpha byte, which WeightedWrite takes as the sample's
					// alpha.
					t = p.fillColorAlpha;
					std::copy(fixed, fixed + 3, c);
				}
				if constexpr (rule == ColumnWriteRule::Opaque)
					*dest = Pack(c[0], c[1], c[2]);
				else if constexpr (rule == ColumnWriteRule::Mix)
				{
					// The two weights add up to 256, so no cap is needed here, unlike in
					// Accumulate, where the canvas keeps its full value.
					const uint32_t b = *dest;
					*dest = Pack((c[0] * a + Lane(b, 0) * (256 - a)) >> 8,
					             (c[1] * a + Lane(b, 1) * (256 - a)) >> 8,
					             (c[2] * a + Lane(b, 2) * (256 - a)) >> 8);
				}
				else if constexpr (rule == ColumnWriteRule::Accumulate)
				{
					const uint32_t b = *dest;
					*dest = Pack(std::min(Lane(b, 0) + ((c[0] * a) >> 8), 255u),
					             std::min(Lane(b, 1) + ((c[1] * a) >> 8), 255u),
					             std::min(Lane(b, 2) + ((c[2] * a) >> 8), 255u));
				}
				else
					*dest = WeightedWrite<rule>(c, *dest, Lane(t, 3), sourceAlpha, destAlpha);
			}
		}

		// Opaque ignores alpha and Masked skips texels of alpha 0. Translucent weighs the whole
		// span by the record's alphas alone; AlphaTranslucent also scales them by the texel's
		// alpha.
		enum class SpanWriteRule
		{
			Opaque,
			Masked,
			Translucent,
			AlphaTranslucent
		};

		// Draws the canvas row from x1 to x2, both included. It picks the mip level and the filter
		// for the whole span, lets the paired loops draw opaque unlit pixels, and leaves the rest
		// to the scalar loop. Positions are fractions of the texture in 32 bits, so wrapping past
		// 2^32 repeats the texture.
		template <SpanWriteRule rule> void TruecolorSpanDrawer(const SpanParams &p)
		{
			const int count = p.x2 - p.x1 + 1;
			if (count <= 0) return;
			uint32_t w = uint32_t(std::max(p.textureWidth, 1)), h = uint32_t(std::max(p.textureHeight, 1));
			const uint32_t *tex = static_cast<const uint32_t *>(p.source);
			if (MipmapOn() && p.mipmapped)
			{
				int n = SaturateInt32(p.lod);
				// The levels follow each other in one array, so each step skips the current
				// level's texels. From 64 x 64 with n = 2 the pointer moves 4096 + 1024 texels and
				// the size becomes 16 x 16. The walk ends early once a side is down to 2.
				while (n > 0 && w > 2 && h > 2)
				{
					tex += size_t(w) * h;
					w >>= 1;
					h >>= 1;
					n--;
				}
			}
			// The filter setting depends on the sign of the level of detail, not on the level
			// chosen above.
			const bool magnified = p.lod < 0;
			const bool bilinear = magnified ? MagFilter() : MinFilter();
			// Half a texel and a whole one in position units: for w = 64, 2^25 and 2^26. For w = 1
			// the mask turns the half into 0 and the doubling wraps to 0, so both samples fall on
			// the single column.
			const uint32_t hu = (0x80000000u / w) & 0x7FFFFFFF, ou = 2 * (0x80000000u / w);
			const uint32_t hv = (0x80000000u / h) & 0x7FFFFFFF, ov = 2 * (0x80000000u / h);
			const ShadeLanes s(ShadeParams::FromColormap(p));
			const uint32_t b = ShadeBrightness(p.light, p.shade);
			const SpanLight *lights = static_cast<const SpanLight *>(p.lights);
			uint32_t *dest = reinterpret_cast<uint32_t *>(p.viewport->DestAddress(p.x1, p.y));
			uint32_t u = p.xPos, v = p.yPos;
			float viewX = p.viewPos[0];
			// The alphas come with 16 fraction bits; dropping 8 leaves weights where 256 is full
			// strength.
			const int32_t sa = p.sourceAlpha >> 8, da = p.destAlpha >> 8;
			int first = 0;
			// Lit spans are left out because the light changes from pixel to pixel. The size test
			// keeps the indices exact, and shorter spans would not fill one step.
			if (rule == SpanWriteRule::Opaque && p.lightCount <= 0 && SpanTexels4::Fits(w, h) && count >= 4)
			{
				// Four pixels a step, their texel addresses computed side by side in 32-bit lanes.
				const SpanTexels4 at(w, h);
				const uint32_t xs = uint32_t(p.xStep), ys = uint32_t(p.yStep);
				// Unlike the scalar code, these registers hold the positions of four pixels, so
				// they move by four steps at a time.
				__m128i U = Steps4(u, xs), V = Steps4(v, ys);
				const __m128i stepU = _mm_set1_epi32(int32_t(4 * xs)),
				              stepV = _mm_set1_epi32(int32_t(4 * ys));
				const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
				const int last = count - 4;
				if (!bilinear && s.simple)
				{
					// (lane * b) >> 8 is the high half of (lane << 8) * b.
					const __m128i mul = _mm_set1_epi16(int16_t(std::min(b, 256u)));
					for (; first <= last; first += 4, dest += 4)
					{
						const __m128i px =
						    Gather4(tex, _mm_add_epi32(at.ColumnStart(at.Column(U)), at.Row(V)));
						U = _mm_add_epi32(U, stepU);
						V = _mm_add_epi32(V, stepV);
						const __m128i lo = _mm_mulhi_epu16(_mm_unpacklo_epi8(zero, px), mul);
						const __m128i hi = _mm_mulhi_epu16(_mm_unpackhi_epi8(zero, px), mul);
						_mm_storeu_si128(reinterpret_cast<__m128i *>(dest),
						                 _mm_or_si128(_mm_packus_epi16(lo, hi), opaque));
					}
				}
				else if (!bilinear)
				{
					// The same texel fetch as above, but with the full colormap shade, applied to
					// the lower and the upper two pixels in turn.
					const PairShade pair(s, b);
					for (; first <= last; first += 4, dest += 4)
					{
						const __m128i px =
						    Gather4(tex, _mm_add_epi32(at.ColumnStart(at.Column(U)), at.Row(V)));
						U = _mm_add_epi32(U, stepU);
						V = _mm_add_epi32(V, stepV);
						_mm_storeu_si128(reinterpret_cast<__m128i *>(dest),
						                 _mm_unpacklo_epi64(pair.Apply(_mm_unpacklo_epi8(px, zero)),
						                                    pair.Apply(_mm_unpackhi_epi8(px, zero))));
					}
				}
				else
				{
					// Blocks of pixels in two passes: the four texel indices and the weights of every
					// pixel side by side, then the samples two pixels a step. Apart, neither pass runs
					// out of registers.
					const PairShade pair(s, b);
					const __m128i halfU = _mm_set1_epi32(int32_t(hu)), oneU = _mm_set1_epi32(int32_t(ou));
					const __m128i halfV = _mm_set1_epi32(int32_t(hv)), oneV = _mm_set1_epi32(int32_t(ov));
					constexpr int Block = 64;
					// at00, at10, at01 and at11 name the sample's column and row: the first digit
					// is the column, the second the row. They match a, b, c and d of Bilinear.
					alignas(16) uint32_t at00[Block], at10[Block], at01[Block], at11[Block], weights[Block];
					while (first <= last)
					{
						const int n = std::min((count - first) & ~3, Block);
						for (int k = 0; k < n; k += 4)
						{
							// Moving back by half a texel centres the filter: a position in the
							// middle of a texel then lands on its start and gets weight 0 for the
							// neighbour.
							const __m128i lu = _mm_sub_epi32(U, halfU), lv = _mm_sub_epi32(V, halfV);
							const __m128i c0 = at.ColumnStart(at.Column(lu));
							const __m128i c1 = at.ColumnStart(at.Column(_mm_add_epi32(lu, oneU)));
							const __m128i r0 = at.Row(lv), r1 = at.Row(_mm_add_epi32(lv, oneV));
							_mm_store_si128(reinterpret_cast<__m128i *>(at00 + k), _mm_add_epi32(c0, r0));
							_mm_store_si128(reinterpret_cast<__m128i *>(at10 + k), _mm_add_epi32(c1, r0));
							_mm_store_si128(reinterpret_cast<__m128i *>(at01 + k), _mm_add_epi32(c0, r1));
							_mm_store_si128(reinterpret_cast<__m128i *>(at11 + k), _mm_add_epi32(c1, r1));
							// The weights come from the shifted positions, not from U and V, since
							// they measure the distance from the first sample.
							_mm_store_si128(reinterpret_cast<__m128i *>(weights + k), at.Fractions(lu, lv));
							U = _mm_add_epi32(U, stepU);
							V = _mm_add_epi32(V, stepV);
						}
						for (int k = 0; k < n; k += 2)
						{
							// a and c of both pixels, then b and d.
							const __m128i ac =
							    _mm_setr_epi32(int32_t(tex[at00[k]]), int32_t(tex[at00[k + 1]]),
							                   int32_t(tex[at01[k]]), int32_t(tex[at01[k + 1]]));
							const __m128i bd =
							    _mm_setr_epi32(int32_t(tex[at10[k]]), int32_t(tex[at10[k + 1]]),
							                   int32_t(tex[at11[k]]), int32_t(tex[at11[k + 1]]));
							// fy fx of each pixel twice, then spread over its four lanes.
							__m128i f = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(weights + k));
							f = _mm_unpacklo_epi32(f, f);
							// Fractions put fx in the odd lanes and fy in the even ones; 0x55
							// selects lane 1 of a group of four and 0 selects lane 0.
							const __m128i fx = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0x55), 0x55);
							const __m128i fy = _mm_shufflehi_epi16(_mm_shufflelo_epi16(f, 0), 0);
							const __m128i t = BilinearPair(
							    _mm_unpacklo_epi8(ac, zero), _mm_unpacklo_epi8(bd, zero),
							    _mm_unpackhi_epi8(ac, zero), _mm_unpackhi_epi8(bd, zero), fx, fy);
							_mm_storel_epi64(reinterpret_cast<__m128i *>(dest + k), pair.Apply(t));
						}
						first += n;
						dest += n;
					}
				}
				// Brings the scalar positions up to the pixels already drawn, so that the last one
				// to three continue without a jump.
				u += uint32_t(first) * xs;
				v += uint32_t(first) * ys;
				viewX += p.viewPosStep[0] * float(first);
			}
			else if (rule == SpanWriteRule::Opaque && p.lightCount <= 0)
			{
				// Two pixels at a time for the sizes above, as the loop below.
				const PairShade pair(s, b);
				const __m128i zero = _mm_setzero_si128();
				const uint32_t xs = uint32_t(p.xStep), ys = uint32_t(p.yStep);
				// One filtered pixel, with its two weights returned through fx and fy; the texels
				// come back in the order a, b, c, d.
				auto sample = [&](uint32_t su, uint32_t sv, uint32_t &fx, uint32_t &fy) -> __m128i
				{
					const uint32_t lu = su - hu, hiu = lu + ou, lv = sv - hv, hiv = lv + ov;
					const uint32_t c0 = ((lu >> 16) * w) >> 16, c1 = ((hiu >> 16) * w) >> 16;
					const uint32_t r0 = ((lv >> 16) * h) >> 16, r1 = ((hiv >> 16) * h) >> 16;
					fx = (((lu >> 16) * w) >> 12) & 15;
					fy = (((lv >> 16) * h) >> 12) & 15;
					return _mm_setr_epi32(int32_t(tex[c0 * h + r0]), int32_t(tex[c1 * h + r0]),
					                      int32_t(tex[c0 * h + r1]), int32_t(tex[c1 * h + r1]));
				};
				auto nearest = [&](uint32_t su, uint32_t sv)
				{ return tex[(((su >> 16) * w) >> 16) * h + (((sv >> 16) * h) >> 16)]; };
				for (; first + 2 <= count; first += 2, dest += 2)
				{
					__m128i t;
					if (!bilinear)
						t = PairLanes(nearest(u, v), nearest(u + xs, v + ys));
					else
					{
						uint32_t fx0, fy0, fx1, fy1;
						const __m128i q0 = sample(u, v, fx0, fy0), q1 = sample(u + xs, v + ys, fx1, fy1);
						const __m128i ab0 = _mm_unpacklo_epi8(q0, zero), cd0 = _mm_unpackhi_epi8(q0, zero);
						const __m128i ab1 = _mm_unpacklo_epi8(q1, zero), cd1 = _mm_unpackhi_epi8(q1, zero);
						t = BilinearPair(_mm_unpacklo_epi64(ab0, ab1), _mm_unpackhi_epi64(ab0, ab1),
						                 _mm_unpacklo_epi64(cd0, cd1), _mm_unpackhi_epi64(cd0, cd1),
						                 PairWeights(fx0, fx1), PairWeights(fy0, fy1));
					}
					u += 2 * xs;
					v += 2 * ys;
					_mm_storel_epi64(reinterpret_cast<__m128i *>(dest), pair.Apply(t));
				}
				viewX += p.viewPosStep[0] * float(first);
			}
			// Draws masked, translucent and lit spans entirely, and the pixels the faster loops
			// left over. The light position viewX must advance with every pixel, drawn or skipped,
			// which is why it sits in the loop header.
			for (int i = first; i < count;
			     i++, dest++, u += uint32_t(p.xStep), v += uint32_t(p.yStep), viewX += p.viewPosStep[0])
			{
				uint32_t t;
				if (!bilinear)
					t = tex[(((u >> 16) * w) >> 16) * h + (((v >> 16) * h) >> 16)];
				else
				{
					const uint32_t lu = u - hu, hiu = lu + ou, lv = v - hv, hiv = lv + ov;
					const uint32_t c0 = ((lu >> 16) * w) >> 16, c1 = ((hiu >> 16) * w) >> 16;
					const uint32_t r0 = ((lv >> 16) * h) >> 16, r1 = ((hiv >> 16) * h) >> 16;
					const uint32_t fx = (((lu >> 16) * w) >> 12) & 15, fy = (((lv >> 16) * h) >> 12) & 15;
					t = Bilinear(tex[c0 * h + r0], tex[c1 * h + r0], tex[c0 * h + r1], tex[c1 * h + r1], fx,
					             fy);
				}
				// Transparency is the texel's own, before shading: a texel shaded to black still covers.
				if (rule == SpanWriteRule::Masked && t < 0x01000000u) continue;
				uint32_t c[4];
				if (s.simple)
				{
					for (int k = 0; k < 3; k++)
						c[k] = (Lane(t, k) * b) >> 8;
					c[3] = Lane(t, 3);
				}
				else
					FullShade(t, s, b, c);
				if (p.lightCount > 0)
				{
					Acc acc;
					for (int k = 0; k < p.lightCount; k++)
					{
						// Along a row only the x distance changes; the light's distanceSquared
						// already holds the rest.
						const float dx = lights[k].x - viewX;
						acc.Add(lights[k].color, LightStrength32(dx * dx + lights[k].distanceSquared,
						                                         lights[k].falloff, lights[k].normalTerm));
					}
					// The lights scale the unshaded texel, so they brighten a surface that the
					// sector light leaves dark. A light sum above 256 counts as 256, and the total
					// is capped at 255.
					for (int k = 0; k < 3; k++)
						c[k] = std::min(c[k] + ((Lane(t, k) * std::min(acc.v[k], 256u)) >> 8), 255u);
				}
				if constexpr (rule == SpanWriteRule::Opaque || rule == SpanWriteRule::Masked)
					*dest = Pack(c[0], c[1], c[2]);
				else if constexpr (rule == SpanWriteRule::Translucent)
				{
					// The weights need not add up to 256, so the result is capped: 200 and 100 at
					// full weight both would give 300.
					const uint32_t d = *dest;
					*dest = Pack(std::min((c[0] * sa + Lane(d, 0) * da) >> 8, 255u),
					             std::min((c[1] * sa + Lane(d, 1) * da) >> 8, 255u),
					             std::min((c[2] * sa + Lane(d, 2) * da) >> 8, 255u));
				}
				else
				{
					// The same weighting as in WeightedWrite: alpha 0 leaves the canvas pixel as
					// it is, and alpha 255 applies sa and da in full.
					const uint32_t ta = Lane(t, 3), al = ta + (ta >> 7);
					const uint32_t fa = (al * uint32_t(sa) + 128) >> 8,
					               ba = ((256 - al) * 256 + uint32_t(da) * al + 128) >> 8;
					const uint32_t d = *dest;
					*dest = Pack(std::min((c[0] * fa + Lane(d, 0) * ba) >> 8, 255u),
					             std::min((c[1] * fa + Lane(d, 1) * ba) >> 8, 255u),
					             std::min((c[2] * fa + Lane(d, 2) * ba) >> 8, 255u));
				}
			}
		}

		// The wall counterparts of the column write rules. Masked skips texels of alpha 0, and the
		// last three are handed on to WeightedWrite.
		enum class WallRule
		{
			Opaque,
			Masked,
			Add,
			Sub,
			RevSub
		};

		// One wall column: sample, shade, lights, write (the state's level column(s) and position).
		template <WallRule rule>
		void PaintWallColumn(const WallColumnState &st, uint32_t weight, uint32_t levelHeight)
		{
			if (st.count <= 0) return;
			// The state carries what changes from column to column; the viewport, the colormap and
			// the alphas are taken from the wall record it points to.
			const WallParams &w = *st.wall;
			const ShadeLanes s(ShadeParams::FromColormap(w));
			const uint32_t m = ShadeBrightness(st.light, st.shade), sh = 256 - m;
			const int pitch = CanvasPitch(w.viewport);
			uint32_t *dest = reinterpret_cast<uint32_t *>(st.dest);
			const uint32_t *col = static_cast<const uint32_t *>(st.source);
			const uint32_t *col2 = static_cast<const uint32_t *>(st.source2);
			const uint32_t H = std::max(levelHeight, 1u);
			// About one texel, where 2^32 is the whole height: for H = 128 it is 2^25. For H = 1
			// it wraps to 0, which is harmless as there is one row only.
			const uint32_t one = 2 * ((H + 2147483647u) / H);
			uint32_t pos = st.texturePos;
			float hp = st.rowHeight;
			const int count = st.count;
			const uint32_t step = st.textureStep;
			const float heightStep = st.rowHeightStep;
			const int lightCount = st.lightCount;
			// The plainest case, unfiltered, simply shaded and unlit, needs one multiplier for all
			// three colour lanes and is finished inside this branch.
			if (rule == WallRule::Opaque && col2 == nullptr && s.simple && lightCount <= 0)
			{
				// Two texels at a time in 16-bit lanes: (lane * m) >> 8 as below, alpha set to 0xFF.
				const int16_t ml = int16_t(std::min(m, 256u));
				const __m128i mul = _mm_setr_epi16(ml, ml, ml, 0, ml, ml, ml, 0);
				const __m128i zero = _mm_setzero_si128(), opaque = _mm_set1_epi32(int32_t(0xFF000000u));
				int i = 0;
				for (; i + 2 <= count; i += 2, dest += 2 * pitch)
				{
					const uint32_t t0 = col[((pos >> 16) * H) >> 16];
					pos += step;
					const uint32_t t1 = col[((pos >> 16) * H) >> 16];
					pos += step;
					const __m128i lanes =
					    _mm_unpacklo_epi8(_mm_setr_epi32(int32_t(t0), int32_t(t1), 0, 0), zero);
					const __m128i packed = _mm_or_si128(
					    _mm_packus_epi16(_mm_srli_epi16(_mm_mullo_epi16(lanes, mul), 8), zero), opaque);
					dest[0] = uint32_t(_mm_cvtsi128_si32(packed));
					dest[pitch] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
				}
				// An odd count leaves one pixel, which is drawn with the same arithmetic.
				if (i < count)
				{
					const uint32_t t = col[((pos >> 16) * H) >> 16];
					*dest = Pack((Lane(t, 0) * m) >> 8, (Lane(t, 1) * m) >> 8, (Lane(t, 2) * m) >> 8);
				}
				return;
			}
			int first = 0;
			// Lit columns are left out because each row has its own distance to the lights. As in
			// the column drawer, first tells the scalar loop where to go on.
			if (rule == WallRule::Opaque && lightCount <= 0)
			{
				// Two rows at a time, filtered or fully shaded, as the loop below.
				const PairShade shade(s, m);
				const __m128i columnWeight = _mm_set1_epi16(int16_t(weight));
				if (col2 != nullptr && H <= 32767 && count >= 4)
				{
					// Rows four at a time in 32-bit lanes: each row the high half of its position
					// times H (never past H - 1), the weight the top of the low half.
					const __m128i hOdd = _mm_set1_epi32(int32_t(H << 16));
					// The first step goes back half a texel; nextRow then goes forward a whole one
					// plus one unit, the same sum the scalar code uses for its second row.
					const __m128i halfStep = _mm_set1_epi32(int32_t(one >> 1)),
					              nextRow = _mm_set1_epi32(int32_t(one + 1));
					const __m128i stepP = _mm_set1_epi32(int32_t(4 * step));
					__m128i P = Steps4(pos, step);
					alignas(16) uint32_t r0[FilterBlock], r1[FilterBlock], fy[FilterBlock];
					while (first + 4 <= count)
					{
						const int n = std::min((count - first) & ~3, FilterBlock);
						for (int k = 0; k < n; k += 4)
						{
							const __m128i p0 = _mm_sub_epi32(P, halfStep), q = _mm_add_epi32(p0, nextRow);
							_mm_store_si128(reinterpret_cast<__m128i *>(r0 + k),
							                _mm_srli_epi32(_mm_mulhi_epu16(p0, hOdd), 16));
							_mm_store_si128(reinterpret_cast<__m128i *>(r1 + k),
							                _mm_srli_epi32(_mm_mulhi_epu16(q, hOdd), 16));
							_mm_store_si128(reinterpret_cast<__m128i *>(fy + k),
							                _mm_srli_epi32(_mm_mullo_epi16(q, hOdd), 28));
							P = _mm_add_epi32(P, stepP);
						}
						FilteredColumnPairs(col, col2, r0, r1, fy, n, columnWeight, shade, dest, pitch);
						first += n;
						dest += ptrdiff_t(n) * pitch;
						// Keeps pos level with the rows drawn, because the loops below read it and
						// not P.
						pos += uint32_t(n) * step;
					}
				}
				// The rows wrap, so the wall repeats without a seam. At position 0 with H = 128,
				// p0 is 2^24 below zero and gives row 127, while q is 256 * 128 = 32768, which
				// gives row 0 and weight 8.
				auto sample = [&](uint32_t at, uint32_t &fy) -> __m128i
				{
					const uint32_t p0 = at - (one >> 1);
					const uint32_t row1 = ((p0 >> 16) * H) >> 16;
					const uint32_t q = ((p0 + one + 1) >> 16) * H;
					const uint32_t row2 = std::min(q >> 16, H - 1);
					fy = (q >> 12) & 15;
					return _mm_setr_epi32(int32_t(col[row1]), int32_t(col2[row1]), int32_t(col[row2]),
					                      int32_t(col2[row2]));
				};
				const __m128i zero = _mm_setzero_si128();
				for (; first + 2 <= count; first += 2, dest += 2 * pitch)
				{
					__m128i t;
					if (col2 == nullptr)
					{
						const uint32_t t0 = col[((pos >> 16) * H) >> 16];
						const uint32_t t1 = col[(((pos + step) >> 16) * H) >> 16];
						t = PairLanes(t0, t1);
					}
					else
					{
						uint32_t fy0, fy1;
						const __m128i q0 = sample(pos, fy0), q1 = sample(pos + step, fy1);
						// a: (x0, y0) of both pixels, b: (x1, y0), c: (x0, y1), d: (x1, y1).
						const __m128i ab0 = _mm_unpacklo_epi8(q0, zero), cd0 = _mm_unpackhi_epi8(q0, zero);
						const __m128i ab1 = _mm_unpacklo_epi8(q1, zero), cd1 = _mm_unpackhi_epi8(q1, zero);
						t = BilinearPair(_mm_unpacklo_epi64(ab0, ab1), _mm_unpackhi_epi64(ab0, ab1),
						                 _mm_unpacklo_epi64(cd0, cd1), _mm_unpackhi_epi64(cd0, cd1),
						                 columnWeight, PairWeights(fy0, fy1));
					}
					pos += 2 * step;
					hp += heightStep;
					hp += heightStep;
					const __m128i packed = shade.Apply(t);
					dest[0] = uint32_t(_mm_cvtsi128_si32(packed));
					dest[pitch] = uint32_t(_mm_cvtsi128_si32(_mm_srli_si128(packed, 4)));
				}
			}
			// The height hp moves with the position, including for texels that Masked skips; the
			// lights measure their distance from it.
			for (int i = first; i < count; i++, dest += pitch, pos += step, hp += heightStep)
			{
				uint32_t t;
				if (col2 == nullptr)
					t = col[((pos >> 16) * H) >> 16];
				else
				{
					const uint32_t p0 = pos - (one >> 1);
					const uint32_t row1 = ((p0 >> 16) * H) >> 16;
					const uint32_t q = ((p0 + one + 1) >> 16) * H;
					const uint32_t row2 = std::min(q >> 16, H - 1), vw = (q >> 12) & 15;
					t = Bilinear(col[row1], col2[row1], col[row2], col2[row2], weight, vw);
				}
				// Transparency is the texel's own, before shading: a texel shaded to black still covers.
				if (rule == WallRule::Masked && t < 0x01000000u) continue;
				uint32_t c[4];
				if (s.simple)
				{
					for (int k = 0; k < 3; k++)
						c[k] = (Lane(t, k) * m) >> 8;
					c[3] = Lane(t, 3);
				}
				else
				{
					const uint32_t grey = (Lane(t, 2) * 77 + Lane(t, 1) * 143 + Lane(t, 0) * 37) >> 8;
					for (int k = 0; k < 3; k++)
					{
						// The same three steps as FullShade, with sh standing for 256 - m.
						const uint32_t x = (Lane(t, k) * (256 - s.d) + s.d * grey) >> 8;
						const uint32_t y = (x * m + s.fade[k] * sh) >> 8;
						c[k] = (y * s.light[k]) >> 8;
					}
					c[3] = (Lane(t, 3) * s.light[3]) >> 8;
				}
				if (lightCount > 0)
				{
					Acc acc;
					for (int k = 0; k < lightCount; k++)
					{
						const ColumnLight &l = st.lights[k];
						// Within a column only the height differs from row to row; distanceSquared
						// holds the part that stays the same.
						const float dh = l.height - hp;
						acc.Add(l.color,
						        LightStrength32(dh * dh + l.distanceSquared, l.falloff, l.normalTerm));
					}
					for (int k = 0; k < 3; k++)
						c[k] = std::min(c[k] + ((Lane(t, k) * std::min(acc.v[k], 256u)) >> 8), 255u);
				}
				// Pack and WeightedWrite expect lanes of at most 255, so they are capped after
				// shading and lights.
				for (int k = 0; k < 3; k++)
					c[k] = std::min(c[k], 255u);
				if constexpr (rule == WallRule::Opaque || rule == WallRule::Masked)
					*dest = Pack(c[0], c[1], c[2]);
				else if constexpr (rule == WallRule::Add)
					*dest =
					    WeightedWrite<ColumnWriteRule::Add>(c, *dest, Lane(t, 3), w.sourceAlpha, w.destAlpha);
				else if constexpr (rule == WallRule::Sub)
					*dest = WeightedWrite<ColumnWriteRule::Subtract>(c, *dest, Lane(t, 3), w.sourceAlpha,
					                                                 w.destAlpha);
				else
					*dest = WeightedWrite<ColumnWriteRule::ReverseSubtract>(c, *dest, Lane(t, 3),
					                                                        w.sourceAlpha, w.destAlpha);
			}
		}

		// From 2^23 on a float has no fraction bits, so the value is already whole and is returned
		// as it is.
		inline float FloorSafe(float v)
		{
			return std::fabs(v) < 8388608.0f ? std::floor(v) : v;
		}

		// Walks a wall's screen columns from x1 up to, but not including, x2. For each it works
		// out light, texture position, mip level and one or two source columns, stores them in the
		// state and paints. The state is reused between columns, so a field that depends on the
		// column must be set again for each.
		template <WallRule rule> void ProjectWallRun(WallColumnState &st, const WallParams &w)
		{
			st.wall = &w;
			st.lightCount = 0;
			// Without dynamic lights the normal is not computed, and the light count and heights
			// are set to 0 per column.
			const bool lit = DynamicLightsOn() && w.lights != nullptr;
			if (lit) ComputeWallNormal(st, w);
			const float bias = LodBias();
			const bool minFilter = MinFilter(), magFilter = MagFilter();
			const uint32_t *pixels = static_cast<const uint32_t *>(w.pixels);
			for (int x = w.x1; x < w.x2; x++)
			{
				const int top = w.topRows[x], bottom = w.bottomRows[x];
				// An empty column is skipped before anything is computed for it; rows run from top
				// to bottom - 1.
				if (top >= bottom) continue;
				// A fixed light holds for the whole wall; otherwise it is computed from the
				// distance to x1, which avoids the rounding drift of repeated additions.
				st.light = w.fixedLight ? w.light : w.columnLight + float(x - w.x1) * w.columnLightStep;
				st.shade = w.shade;
				if (lit)
					GatherColumnLights(st, w, x, top);
				else
					st.lightCount = 0, st.rowHeight = 0, st.rowHeightStep = 0;
				const WallColumnMapping mp = MapWallColumn(w, x, top);
				// Keeps the fraction and scales it to 32 bits: 2.25 gives 0x40000000, and -0.25
				// becomes 0.75 because floor goes down to -1.
				const uint32_t uf = TruncateLow32(double(mp.u - FloorSafe(mp.u)) * 4294967296.0);
				const uint32_t vf = TruncateLow32(double(mp.v - FloorSafe(mp.v)) * 4294967296.0);
				const float vScaled = 4294967296.0f * w.vPerRow, uScaled = 4294967296.0f * w.uPerColumn;
				const uint32_t vstep = TruncateLow32(double(vScaled * mp.iz));
				const uint32_t ustep = TruncateLow32(double(uScaled * mp.iz));
				// The steps are read as signed, so that a mirrored texture with a negative step
				// gets the same size as an unmirrored one.
				const double mag =
				    std::max(std::fabs(double(int32_t(ustep))), std::fabs(double(int32_t(vstep))));
				// log2 of zero is not finite, so a step of 0 takes the lower limit of -1000
				// instead.
				double lod = mag > 0 ? std::log2(mag * (1.0 / 4294967296.0)) + bias : -1000.0;
				lod = std::max(lod, -1000.0);
				uint32_t lw = uint32_t(std::max(w.textureWidth, 1)),
				         lh = uint32_t(std::max(w.textureHeight, 1));
				size_t offset = 0;
				if (w.mipmapped)
				{
					int n = SaturateInt32(lod);
					// Skips whole levels as in the span drawer, but goes on until a side reaches
					// 1.
					while (n > 0 && lw > 1 && lh > 1)
					{
						offset += size_t(lw) * lh;
						lw >>= 1;
						lh >>= 1;
						n--;
					}
				}
				// The column position with 16 fraction bits: a quarter of a 64-wide level is 16384
				// * 64, which is column 16.0.
				const uint32_t S = (uf >> 16) * lw;
				const bool linear = (lod < 0 && magFilter) || (lod >= 0 && minFilter);
				const uint32_t *level = pixels + offset;
				uint32_t weight = 0;
				if (!linear)
				{
					st.source = level + size_t((S >> 16) % lw) * lh;
					st.source2 = nullptr;
				}
				else
				{
					// Half a texel back, so this can be negative, and a plain division would round
					// it towards zero. At S = 0 it is -32768: c becomes -1 and then lw - 1, with
					// weight 8, so the first column blends with the last.
					const int64_t s2 = int64_t(S) - 32768;
					int64_t c = s2 >= 0 ? s2 / 65536 : -((-s2 + 65535) / 65536);
					c = ((c % int64_t(lw)) + lw) % lw;
					weight = uint32_t((s2 >> 12) & 15);
					st.source = level + size_t(c) * lh;
					// The neighbour wraps as well, so the right edge blends into column 0.
					st.source2 = level + size_t((c + 1) % lw) * lh;
				}
				st.dest = w.viewport->DestAddress(x, top);
				st.destY = top;
				st.count = bottom - top;
				st.textureStep = vstep;
				st.texturePos = vf;
				st.textureHeight = int32_t(lh);
				PaintWallColumn<rule>(st, weight, lh);
			}
		}

		// Draws one sky column from one or two layers. The column is cut into five stretches by
		// position: solid top colour, fade into the sky, plain sky, fade out and solid bottom
		// colour.
		template <bool twoLayers> void TruecolorSky(const SkyParams &p)
		{
			if (p.count <= 0) return;
			const uint32_t *front = static_cast<const uint32_t *>(p.frontSource);
			const uint32_t *back = static_cast<const uint32_t *>(p.backSource);
			// The row is computed for the front layer's height, so it is limited here to the last
			// row of a shorter back layer.
			const uint32_t backLast = p.backHeight > 0 ? p.backHeight - 1 : 0;
			auto texel = [&](int32_t pos) -> uint32_t
			{
				// 2^24 units make the whole height: position 0x800000 gives 0x8000 * frontHeight
				// >> 16, the middle row. Higher bits are masked off, so the sky repeats.
				const uint32_t r = (((uint32_t(pos) >> 8) & 0xFFFF) * p.frontHeight) >> 16;
				const uint32_t t = front[r];
				if constexpr (twoLayers)
				{
					// A front texel counts as a hole only when its whole value is 0; black with an
					// alpha still covers the back layer.
					if (t == 0) return back[std::min(r, backLast)] | 0xFF000000u;
					return t;
				}
				return t | 0xFF000000u;
			};
			const int pitch = CanvasPitch(p.viewport);
			uint32_t *dest = reinterpret_cast<uint32_t *>(p.dest);
			// Pixel indices at which the stretches end: ra the top colour, rb the upper fade, rc
			// the plain sky and rd the lower fade. They must not decrease, since the loop tests
			// them in this order.
			int ra = 0, rb = 0, rc = p.count, rd = p.count;
			if (p.fadeSky && p.textureStep > 0)
			{
				const int64_t f = p.texturePos, s = p.textureStep;
				// Turns a position into a pixel index. Starting at 0 with a step of 0x10000, the
				// bounds are 0, 64, 448 and 512. 64-bit arithmetic keeps the difference from
				// overflowing, and the clamp covers columns that start late or end early.
				auto bound = [&](int64_t edge)
				{ return int(std::clamp<int64_t>((edge - f) / s, 0, p.count)); };
				ra = bound(0);
				rb = std::max(ra, bound(0x400000));
				rc = std::max(rb, bound(0x1C00000));
				rd = std::max(rc, bound(0x2000000));
			}
			else if (p.fadeSky && p.textureStep == 0)
			{
				// A still column lies wholly in the region of its one position.
				const int32_t f = p.texturePos;
				const int region = f < 0 ? 0 : f < 0x400000 ? 1 : f < 0x1C00000 ? 2 : f < 0x2000000 ? 3 : 4;
				ra = region > 0 ? 0 : p.count;
				rb = region > 1 ? ra : p.count;
				rc = region > 2 ? rb : p.count;
				rd = region > 3 ? rc : p.count;
				if (region == 1) ra = 0, rb = p.count;
				if (region == 3) ra = rb = rc = 0, rd = p.count;
				if (region == 4) ra = rb = rc = rd = 0;
			}
			auto fade = [&](int32_t pos, int a, uint32_t solid)
			{
				const uint32_t t = texel(pos);
				// The bounds are rounded down, so the pixel at one may lie just before its edge,
				// where the shifted position is slightly below 0 or above 256.
				a = std::clamp(a, 0, 256);
				uint32_t out = 0;
				for (int i = 0; i < 4; i++)
					out |= ((uint32_t(a) * Lane(t, i) + uint32_t(256 - a) * Lane(solid, i)) >> 8) << (8 * i);
				return out;
			};
			for (int i = 0; i < p.count; i++, dest += pitch)
			{
				// Computed from the pixel number in unsigned arithmetic, which wraps where a
				// signed product could overflow.
				const int32_t pos = int32_t(uint32_t(p.texturePos) + uint32_t(i) * uint32_t(p.textureStep));
				if (!p.fadeSky)
					*dest = texel(pos);
				else if (i < ra)
					*dest = p.topColor;
				else if (i < rb)
					*dest = fade(pos, pos >> 14, p.topColor);
				else if (i < rc)
					*dest = texel(pos);
				else if (i < rd)
					*dest = fade(pos, (0x2000000 - pos) >> 14, p.bottomColor);
				else
					*dest = p.bottomColor;
			}
		}
	} // namespace

	void SWTruecolorDrawers::ColumnCopy(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::Opaque>(p);
	}
	void SWTruecolorDrawers::ColumnFill(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Solid, ColumnWriteRule::Opaque>(p);
	}
	void SWTruecolorDrawers::ColumnFillBlend(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Solid, ColumnWriteRule::Add>(p);
	}
	void SWTruecolorDrawers::ColumnFillAddSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Solid, ColumnWriteRule::Add>(p);
	}
	void SWTruecolorDrawers::ColumnFillSubSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Solid, ColumnWriteRule::Subtract>(p);
	}
	void SWTruecolorDrawers::ColumnFillRevSubSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Solid, ColumnWriteRule::ReverseSubtract>(p);
	}
	void SWTruecolorDrawers::ColumnBlend(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::Add>(p);
	}
	void SWTruecolorDrawers::ColumnAddSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::Add>(p);
	}
	void SWTruecolorDrawers::ColumnCopyRemap(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Translated, ColumnWriteRule::Opaque>(p);
	}
	void SWTruecolorDrawers::ColumnBlendRemap(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Translated, ColumnWriteRule::Add>(p);
	}
	void SWTruecolorDrawers::ColumnAddSatRemap(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Translated, ColumnWriteRule::Add>(p);
	}
	// Draws the shape of the indexed source in one shaded colour; the table's weight, not an
	// alpha, decides how much of the canvas shows through.
	void SWTruecolorDrawers::ColumnStencil(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Coverage, ColumnWriteRule::Mix>(p);
	}
	void SWTruecolorDrawers::ColumnStencilAddSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Coverage, ColumnWriteRule::Accumulate>(p);
	}
	void SWTruecolorDrawers::ColumnSubSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::Subtract>(p);
	}
	void SWTruecolorDrawers::ColumnSubSatRemap(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Translated, ColumnWriteRule::Subtract>(p);
	}
	void SWTruecolorDrawers::ColumnRevSubSat(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::ReverseSubtract>(p);
	}
	void SWTruecolorDrawers::ColumnRevSubSatRemap(const ColumnParams &p)
	{
		TruecolorColumnDrawer<ColumnSource::Translated, ColumnWriteRule::ReverseSubtract>(p);
	}

	// Darkens the pixels already on the canvas by a repeating pattern of 50 shades; no texture is
	// read. Rows are limited to 1..FuzzViewHeight first, and a column with none left returns
	// without moving FuzzPos.
	void SWTruecolorDrawers::ColumnFuzz(const ColumnParams &p)
	{
		const int first = std::max(p.top, 1);
		const int last = std::min(p.bottom, FuzzViewHeight);
		const int n = last - first + 1;
		if (n <= 0 || FuzzViewHeight <= 0) return;
		const int pitch = CanvasPitch(p.viewport);
		uint32_t *dest = reinterpret_cast<uint32_t *>(p.viewport->DestAddress(p.x, first));
		auto darken = [](uint32_t c, int s)
		{
			// Keeps 32 - s parts of 32, so a shade of 8 leaves three quarters of the pixel.
			const uint32_t k = uint32_t(32 - s);
			return Pack((Lane(c, 0) * k) >> 5, (Lane(c, 1) * k) >> 5, (Lane(c, 2) * k) >> 5);
		};
		if (FuzzScaled())
		{
			// The scaled pattern acts as if the view were 200 rows high, with 16 fraction bits: at
			// 400 rows the step is half an entry, so each shade covers two rows.
			const int32_t step = 0xC80000 / FuzzViewHeight;
			// The column is scaled to the same 200-row grid, so neighbouring columns in one
			// enlarged cell share an offset and the grain becomes coarse sideways too.
			const int offset = FuzzRandom[((std::max(p.x, 0) * 200) / FuzzViewHeight) % 100];
			// The sum is formed in 64 bits and reduced to 50 entries (0x320000) before it is
			// narrowed.
			int32_t pos = int32_t((int64_t(first) * step + (int64_t(FuzzPos + offset) << 16)) % 0x320000);
			for (int i = 0; i < n; i++, dest += pitch)
			{
				*dest = darken(*dest, FuzzShades[pos >> 16]);
				pos += step;
				if (pos > 0x31FFFF) pos -= 0x320000;
			}
			return;
		}
		// Adding 50 after the first remainder brings a negative position into 0..49, as the table
		// needs.
		int pos = ((FuzzPos % 50) + 50) % 50;
		for (int i = 0; i < n; i++, dest += pitch)
		{
			*dest = darken(*dest, FuzzShades[pos]);
			if (++pos == 50) pos = 0;
		}
		// The next column continues the pattern where this one ended, so the result depends on the
		// order of the calls. The scaled branch returns earlier and leaves FuzzPos as it was.
		FuzzPos = (FuzzPos + n) % 50;
	}

	// Draws each run as a small rectangle by painting the same voxels in neighbouring columns. The
	// record is copied because its source, position and destination change from run to run, while
	// light and colormap stay those of the caller. The second source is cleared, so voxels are not
	// filtered.
	void SWTruecolorDrawers::VoxelRuns(const ColumnParams &params, const VoxelRun *runs, int count)
	{
		ColumnParams p = params;
		p.filterWeight = 0;
		p.source2 = nullptr;
		DCanvas *target = params.viewport->Target;
		const int pitch = target->GetPitch();
		uint32_t *pixels = reinterpret_cast<uint32_t *>(target->GetPixels());
		for (int i = 0; i < count; i++)
		{
			const VoxelRun &run = runs[i];
			// Also protects the divisions by voxelCount below.
			if (run.voxelCount <= 0) continue;
			p.textureHeight = run.voxelCount;
			p.source = run.voxels;
			p.destY = run.y;
			p.count = run.height;
			// Converts from 16.16 voxels to the column drawer's units, where 2^30 is the whole
			// run: one voxel per pixel in a run of 4 gives 2^28.
			p.textureStep = int32_t(TruncateLow32(run.textureStep / 65536.0 / run.voxelCount * 1073741824.0));
			p.texturePos = int32_t(TruncateLow32(run.texturePos / 65536.0 / run.voxelCount * 1073741824.0));
			for (int x = 0; x < run.width; x++)
			{
				p.dest = reinterpret_cast<uint8_t *>(pixels + ptrdiff_t(run.y) * pitch + run.x + x);
				TruecolorColumnDrawer<ColumnSource::Texture, ColumnWriteRule::Opaque>(p);
			}
		}
	}

	void SWTruecolorDrawers::SpanCopy(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::Opaque>(p);
	}
	void SWTruecolorDrawers::SpanMask(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::Masked>(p);
	}
	void SWTruecolorDrawers::SpanBlend(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::Translucent>(p);
	}
	void SWTruecolorDrawers::SpanAddSat(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::Translucent>(p);
	}
	void SWTruecolorDrawers::SpanMaskBlend(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::AlphaTranslucent>(p);
	}
	void SWTruecolorDrawers::SpanMaskAddSat(const SpanParams &p)
	{
		TruecolorSpanDrawer<SpanWriteRule::AlphaTranslucent>(p);
	}

	// The colour is the same along the row, so it is shaded once and filled. Only the brightness
	// is applied, not the fade or light colour of the colormap.
	void SWTruecolorDrawers::SpanFill(const SpanParams &p)
	{
		if (p.x2 < p.x1) return;
		const uint32_t b = ShadeBrightness(p.light, p.shade);
		const uint32_t c = GamePaletteColors[uint8_t(p.fillIndex)];
		const uint32_t v = Pack((Lane(c, 0) * b) >> 8, (Lane(c, 1) * b) >> 8, (Lane(c, 2) * b) >> 8);
		uint32_t *dest = reinterpret_cast<uint32_t *>(p.viewport->DestAddress(p.x1, p.y));
		std::fill(dest, dest + (p.x2 - p.x1 + 1), v);
	}
	void SWTruecolorDrawers::PlaneRowFill(const SpanParams &p)
	{
		SpanFill(p);
	}

	// Reads the pixels already on the canvas and shades them in place, so calling it twice on a
	// row shades it twice.
	void SWTruecolorDrawers::RowFogShade(const SpanParams &p)
	{
		if (p.x2 < p.x1) return;
		const ShadeParams sp = ShadeParams::FromColormap(p);
		const uint32_t b = ShadeBrightness(p.light, p.shade);
		uint32_t *dest = reinterpret_cast<uint32_t *>(p.viewport->DestAddress(p.x1, p.y));
		for (int x = p.x1; x <= p.x2; x++, dest++)
			*dest = ShadeColor(*dest, sp, b);
	}

	void SWTruecolorDrawers::SlopeSpan(const SpanParams &p, const FVector3 &a, const FVector3 &u,
	                                   const FVector3 &v, bool planeShade, float planeLightScale,
	                                   int32_t planeLight, int32_t xOffset, int32_t yOffset, FLightColormap *)
	{
		if (p.x2 < p.x1) return;
		// As in the 8-bit drawer, every value of a pixel comes from its own screen column.
		const SlopeGradients g(p, a, u, v);
		const ShadeLanes s(ShadeParams::FromColormap(p));
		// Turns light and shade into a darkness between 0 and 63488, that is 31/32 in 16 fraction
		// bits. A shade of 32.0 with a light of 16 gives 0.5, or 32768. The light part counts up
		// to 24 at most.
		auto level = [](double lightPart, double shadePart)
		{
			const double l =
			    std::clamp((shadePart / 65536.0 - std::min(lightPart, 24.0)) / 32.0, 0.0, 0.96875);
			return int32_t(l * 65536.0);
		};
		// The light steps linearly inside each 16-pixel block from its value at the block's start
		// towards the next block's.
		const int32_t flat = planeShade ? 0 : level(p.light, p.shade);
		const uint32_t *source = static_cast<const uint32_t *>(p.source);
		// The texture sides are powers of two given by their bits. A shift by 32 is undefined,
		// which is why 0 bits is treated on its own when the texel is looked up.
		const int wbits = std::clamp(p.textureWidthBits, 0, 31),
		          hbits = std::clamp(p.textureHeightBits, 0, 31);
		uint32_t *dest = reinterpret_cast<uint32_t *>(p.viewport->DestAddress(p.x1, p.y));
		const SlopeLight *lights = static_cast<const SlopeLight *>(p.lights);
		// The starting value equals no block's start, so the first pixel sets up the light.
		int32_t e = 0, de = 0, blockOf = INT32_MIN;
		g.ForEachPixel(p.x1, p.x2, xOffset, yOffset,
		               [&](int x, uint32_t tu, uint32_t tv)
		               {
			               const int b0 = SlopeGradients::BlockStart(x);
			               if (b0 != blockOf)
			               {
				               blockOf = b0;
				               if (planeShade)
				               {
					               const int32_t e0 = level(planeLightScale * g.Depth(b0), planeLight);
					               const int32_t e1 = level(planeLightScale * g.Depth(b0 + 16), planeLight);
					               de = (e1 - e0) / 16;
					               // A span may begin inside a block; the light is then moved on
					               // to that pixel, so that it does not depend on where the span
					               // starts.
					               e = e0 + de * (x - b0);
				               }
				               else
					               e = flat;
			               }
			               const uint32_t col = wbits == 0 ? 0 : tu >> (32 - wbits);
			               const uint32_t row = hbits == 0 ? 0 : tv >> (32 - hbits);
			               // The column takes the upper bits of the index and the row the lower
			               // ones, the same column-after-column layout as elsewhere.
			               const uint32_t t = source[(col << hbits) | row];
			               // The stepped value may leave the range slightly through rounding, so
			               // it is clamped again. Darkness 32768 gives brightness 128, and the
			               // darkest case leaves 8.
			               const uint32_t bright = 256 - uint32_t(std::clamp(e, 0, 63488) >> 8);
			               uint32_t c[4];
			               if (s.simple)
				               for (int k = 0; k < 3; k++)
					               c[k] = (Lane(t, k) * bright) >> 8;
			               else
				               FullShade(t, s, bright, c);
			               if (p.lightCount > 0)
			               {
				               // The light's distance is worked out for this pixel's own column;
				               // the sums are then reordered to blue, green, red to match Lane.
				               float lightPos[3];
				               SlopeLightPosition(p, x, lightPos);
				               const LightSum sum = SlopeLightSum(lights, p.lightCount, lightPos, p.normal);
				               const uint32_t sums[3] = {sum.b, sum.g, sum.r};
				               for (int k = 0; k < 3; k++)
					               c[k] =
					                   std::min(c[k] + ((Lane(t, k) * std::min(sums[k], 256u)) >> 8), 255u);
			               }
			               dest[x - p.x1] =
			                   Pack(std::min(c[0], 255u), std::min(c[1], 255u), std::min(c[2], 255u));
			               // Has to run once per pixel after it is drawn, since the value for the
			               // next pixel in the block builds on it.
			               e += de;
		               });
	}

	void SWTruecolorDrawers::WallCopy(const WallParams &w)
	{
		ProjectWallRun<WallRule::Opaque>(Wall, w);
	}
	void SWTruecolorDrawers::WallMask(const WallParams &w)
	{
		ProjectWallRun<WallRule::Masked>(Wall, w);
	}
	void SWTruecolorDrawers::WallBlend(const WallParams &w)
	{
		ProjectWallRun<WallRule::Add>(Wall, w);
	}
	void SWTruecolorDrawers::WallAddSat(const WallParams &w)
	{
		ProjectWallRun<WallRule::Add>(Wall, w);
	}
	void SWTruecolorDrawers::WallSubSat(const WallParams &w)
	{
		ProjectWallRun<WallRule::Sub>(Wall, w);
	}
	void SWTruecolorDrawers::WallRevSubSat(const WallParams &w)
	{
		ProjectWallRun<WallRule::RevSub>(Wall, w);
	}

	void SWTruecolorDrawers::SkyOneLayer(const SkyParams &p)
	{
		TruecolorSky<false>(p);
	}
	void SWTruecolorDrawers::SkyTwoLayers(const SkyParams &p)
	{
		TruecolorSky<true>(p);
	}

	// Blends one column of a particle into the canvas, weighted by a 64 x 64 shape of the current
	// style. It draws into the drawer's own Viewport and returns at once without one.
	void SWTruecolorDrawers::ParticleColumn(int32_t x, int32_t y, int32_t count, uint32_t color,
	                                        uint32_t alpha, int32_t shapePos)
	{
		if (count <= 0 || Viewport == nullptr || Viewport->Target == nullptr) return;
		const int style = ParticleStyle();
		const int column = std::clamp(shapePos >> 16, 0, 63);
		const int32_t stepY = 0x400000 / count;
		// Starts in the middle of the first step, so the samples are centred: 16 pixels give a
		// step of 4 and read rows 2, 6 and so on up to 62.
		int32_t posY = stepY >> 1;
		const int pitch = CanvasPitch(Viewport);
		uint32_t *dest = reinterpret_cast<uint32_t *>(Viewport->DestAddress(x, y));
		for (int i = 0; i < count; i++, dest += pitch, posY += stepY)
		{
			const uint32_t a = uint32_t(ParticleShapes[style][column][std::min(posY >> 16, 63)]);
			// The shape value times alpha over 128, capped at 256 so that the canvas weight below
			// cannot go negative.
			const uint32_t w = std::min(alpha * a >> 7, 256u);
			const uint32_t b = *dest;
			*dest = Pack((Lane(color, 0) * w + Lane(b, 0) * (256 - w)) >> 8,
			             (Lane(color, 1) * w + Lane(b, 1) * (256 - w)) >> 8,
			             (Lane(color, 2) * w + Lane(b, 2) * (256 - w)) >> 8);
		}
	}
} // namespace swrenderer
