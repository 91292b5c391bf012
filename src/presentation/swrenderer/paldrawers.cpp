// The 8-bit drawer set: columns, spans, walls, sky, fuzz, particles, voxel runs and sloped spans
// writing palette indices. Blends go through the packed three-channel form or, with
// r_blendmethod, through the palette colours; both are chosen once per call.
#include <algorithm>
#include <bit>
#include <cstring>
#include <emmintrin.h>

#include "presentation/swrenderer/colormaps.h"
#include "presentation/swrenderer/drawershared.h"

namespace swrenderer
{
	namespace
	{
		// A packed colour has three ten-bit fields, and the top five bits of each are its value.
		// The OR fills the lower five bits of each field with ones, so the AND with the word
		// shifted by 15 moves bits 25-29 to 10-14, keeps bits 5-9 and moves bits 15-19 to 0-4.
		// That makes a 15-bit table index without taking the fields apart.
		inline uint8_t PackedIndex(uint32_t s)
		{
			const uint32_t u = s | 0x01F07C1F;
			// Rows that add up to more than full weight carry out of red; the mask keeps such a
			// record inside the table instead of reading past it.
			return Rgb15ToPalette[(u & (u >> 15)) & 0x7FFF];
		}
		// An overflowing field carries into the bit above it. Subtracting that bit shifted down by
		// five turns it into five ones: 0x400 - 0x20 = 0x3E0, the full value for that field, while
		// a field without a carry keeps its sum.
		inline uint32_t PackedAddSat(uint32_t a, uint32_t b)
		{
			uint32_t s = a + b;
			return (s & 0x3FFFFFFF) | ((s & 0x40100400) - ((s >> 5) & 0x2008020));
		}
		// A guard bit is set above each field before the subtraction. A field that goes below zero
		// uses up its guard and is masked to 0; one that doesn't keeps its top five bits through
		// the 0x3E0 mask made from the guard.
		inline uint32_t PackedSubSat(uint32_t a, uint32_t b)
		{
			uint32_t s = (a | 0x40100400) - b;
			const uint32_t t = s & 0x40100400;
			return s & (t - (t >> 5));
		}
		inline int Channel(uint32_t c, int shift)
		{
			return int((c >> shift) & 255);
		}
		// Each argument has to be within 0 to 63, since a larger one would spill into the next
		// channel's part of the index. For 63, 0, 63 the index is 258048 + 63 = 258111.
		inline uint8_t Index18(int r, int g, int b)
		{
			return Rgb18ToPalette[r * 4096 + g * 64 + b];
		}

		// Blend and AddSat differ in packed form alone, where Blend has no saturation step; the
		// colour form clamps every result, so there both are the same sum.
		enum class Op
		{
			Blend,
			AddSat,
			SubSat,
			RevSubSat
		};

		// Packed form of one blended pixel from the two packed colours.
		template <Op op> inline uint8_t PackedBlend(uint32_t fg, uint32_t bg)
		{
			// The two subtractions share one routine: SubSat takes the background from the
			// foreground, and RevSubSat swaps the arguments.
			if constexpr (op == Op::Blend) return PackedIndex(fg + bg);
			if constexpr (op == Op::AddSat) return PackedIndex(PackedAddSat(fg, bg));
			if constexpr (op == Op::SubSat) return PackedIndex(PackedSubSat(fg, bg));
			return PackedIndex(PackedSubSat(bg, fg));
		}

		// Colour form from two 0xRRGGBB colours and the 16.16 alphas.
		template <Op op> inline uint8_t ColorBlend(uint32_t fg, uint32_t bg, int32_t sa, int32_t da)
		{
			int c[3];
			for (int i = 0; i < 3; i++)
			{
				const int shift = 16 - 8 * i;
				// The shift by 18 drops the 16 fraction bits of the alpha and two more to get from
				// 8-bit to 6-bit channels. With both alphas 32768 and channels 200 and 100 the sum
				// is 9830400, which gives 37, the same as 150 >> 2.
				const int64_t f = int64_t(sa) * Channel(fg, shift), b = int64_t(da) * Channel(bg, shift);
				int64_t v;
				if constexpr (op == Op::Blend || op == Op::AddSat)
					v = (f + b) >> 18;
				else if constexpr (op == Op::SubSat)
					v = (f - b) >> 18;
				else
					v = (b - f) >> 18;
				// Differences below zero become 0 and sums past full become 63, which keeps
				// Index18 inside its table.
				c[i] = int(std::clamp<int64_t>(v, 0, 63));
			}
			return Index18(c[0], c[1], c[2]);
		}

		// The lit colour of one texel with the dynamic lights of a pixel: brightens the texel's own
		// colour on top of the light table's answer.
		inline uint8_t AddLights(uint8_t c, uint8_t texel, const LightSum &sum)
		{
			// Without light the index is returned as it is; a trip through the 18-bit table could
			// come back as a different index.
			if (!sum.Any()) return c;
			const uint32_t t = GamePaletteColors[texel], s = GamePaletteColors[c];
			// A light value of 256 adds the texel's whole colour. With a lit channel of 40, a
			// texel channel of 200 and a sum of 128, the result is 40 + 100 = 140, or 35 in six
			// bits.
			const int r = std::min<int>(Channel(s, 16) + int(Channel(t, 16) * sum.r / 256), 255) >> 2;
			const int g = std::min<int>(Channel(s, 8) + int(Channel(t, 8) * sum.g / 256), 255) >> 2;
			const int b = std::min<int>(Channel(s, 0) + int(Channel(t, 0) * sum.b / 256), 255) >> 2;
			return Index18(r, g, b);
		}

		// The texture-column slots: source texel, light table and optional translation, then the
		// blend of the slot.
		template <Op op, bool remap> void BlendColumn(const ColumnParams &p)
		{
			// Texel 0 is blended like any other here; columns have no transparent index.
			if (p.count <= 0) return;
			const uint8_t *table = p.LightTable(p.viewport);
			const uint8_t *source = static_cast<const uint8_t *>(p.source);
			const uint8_t *translation = p.translation;
			const int pitch = CanvasPitch(p.viewport);
			uint8_t *dest = p.dest;
			// Kept unsigned so that stepping past the range wraps in a defined way; it is read as
			// signed when the texel is fetched.
			uint32_t pos = uint32_t(p.texturePos);
			const uint32_t step = uint32_t(p.textureStep);
			if (BlendMethodColor())
			{
				for (int i = 0; i < p.count; i++, dest += pitch, pos += step)
				{
					// Order matters: the translation works on the raw texel, and the light table
					// then works on the translated index.
					uint8_t texel = source[int32_t(pos) >> 16];
					if constexpr (remap) texel = translation[texel];
					*dest = ColorBlend<op>(GamePaletteColors[table[texel]], GamePaletteColors[*dest],
					                       p.sourceAlpha, p.destAlpha);
				}
			}
			else
			{
				for (int i = 0; i < p.count; i++, dest += pitch, pos += step)
				{
					uint8_t texel = source[int32_t(pos) >> 16];
					if constexpr (remap) texel = translation[texel];
					*dest = PackedBlend<op>(p.sourceBlend[table[texel]], p.destBlend[*dest]);
				}
			}
		}

		// The fill colour passes through no light table. In packed form it has to arrive already
		// weighted, because sourceAlpha is read in the colour form alone.
		template <Op op> void FillColumn(const ColumnParams &p)
		{
			if (p.count <= 0) return;
			const int pitch = CanvasPitch(p.viewport);
			uint8_t *dest = p.dest;
			if (BlendMethodColor())
			{
				for (int i = 0; i < p.count; i++, dest += pitch)
					*dest = ColorBlend<op>(p.fillColor, GamePaletteColors[*dest], p.sourceAlpha, p.destAlpha);
			}
			else
			{
				for (int i = 0; i < p.count; i++, dest += pitch)
					*dest = PackedBlend<op>(p.fillPacked, p.destBlend[*dest]);
			}
		}

		// The pixel loop of the texture spans, one instance per addressing form and light case so
		// that nothing but the texel walk is left inside; every record field is read into a local
		// first, since the byte stores could otherwise alias it.
		template <bool classic, bool lit, bool masked, class Pixel>
		void SpanPixels(const SpanParams &p, const uint8_t *table, uint8_t *dest, int n, Pixel pixel)
		{
			const uint8_t *source = static_cast<const uint8_t *>(p.source);
			// The full 32-bit range stands for one pass over the texture, so the wrap of the
			// unsigned sum repeats the texture with no test.
			uint32_t xpos = p.xPos, ypos = p.yPos;
			const uint32_t xstep = uint32_t(p.xStep), ystep = uint32_t(p.yStep);
			const uint32_t w = uint32_t(p.textureWidth), h = uint32_t(p.textureHeight);
			// For power-of-two sizes the column and row are the positions' top bits: the same
			// texel without the multiplies.
			const int wBits = std::countr_zero(w), hBits = std::countr_zero(h);
			// A side of one texel has zero bits and would need a shift by 32, which C++ leaves
			// undefined, so it goes to the multiplying form.
			const bool shifts = std::has_single_bit(w) && std::has_single_bit(h) && wBits >= 1 &&
			                    hBits >= 1 && wBits <= 16 && hBits <= 16;
			const SpanLight *lights = static_cast<const SpanLight *>(p.lights);
			const int lightCount = p.lightCount;
			float lightPos = p.viewPos[0];
			const float lightStep = p.viewPosStep[0];
			for (int i = 0; i < n; i++, xpos += xstep, ypos += ystep)
			{
				uint32_t address;
				// Texels are stored column after column. In the 64 x 64 case an xpos of 0x80000000
				// is column 32, so the address starts at 2048. In the general case with sides 100
				// and 60, the same xpos gives column 50, a ypos of 0x40000000 gives row 15, and
				// the address is 50 * 60 + 15 = 3015.
				if constexpr (classic)
					address = ((xpos >> 26) << 6) | (ypos >> 26);
				else if (shifts)
					address = ((xpos >> (32 - wBits)) << hBits) | (ypos >> (32 - hBits));
				else
					address = (((xpos >> 16) * w) >> 16) * h + (((ypos >> 16) * h) >> 16);
				const uint8_t texel = source[address];
				if constexpr (lit)
				{
					// The light position moves on before the transparency test, so a skipped texel
					// doesn't shift the lights of the pixels after it.
					const float at = lightPos;
					lightPos += lightStep;
					if (masked && texel == 0) continue;
					dest[i] =
					    pixel(AddLights(table[texel], texel, SpanLightSum(lights, lightCount, at)), dest[i]);
				}
				else
				{
					// Tested on the raw texel, before the light table, so a visible colour that
					// the table maps to index 0 is still drawn.
					if (masked && texel == 0) continue;
					dest[i] = pixel(table[texel], dest[i]);
				}
			}
		}

		// The unlit opaque span over a power-of-two texture in blocks: the texel offsets of four
		// pixels at a time side by side in 32-bit lanes, then a plain lookup pass over the block,
		// which is three loads and a store a pixel with nothing between them.
		void CopySpanByBlocks(const SpanParams &p, int wBits, int hBits)
		{
			// The caller has to ensure at least one pixel, no lights and bit counts from 1 to 16;
			// nothing is checked again here.
			const uint8_t *table = p.LightTable(p.viewport);
			const uint8_t *source = static_cast<const uint8_t *>(p.source);
			uint8_t *dest = p.viewport->DestAddress(p.x1, p.y);
			const int n = p.x2 - p.x1 + 1;
			uint32_t xpos = p.xPos, ypos = p.yPos;
			const uint32_t xstep = uint32_t(p.xStep), ystep = uint32_t(p.yStep);
			const int xShift = 32 - wBits, yShift = 32 - hBits;
			// The shift counts are known at run time only, and these shift instructions take such
			// a count from a register.
			const __m128i xs = _mm_cvtsi32_si128(xShift), ys = _mm_cvtsi32_si128(yShift),
			              hs = _mm_cvtsi32_si128(hBits);
			// Lane k starts k pixels along and each lane then moves four pixels at a time. The
			// unsigned products wrap just as the one-by-one walk would.
			__m128i X = _mm_setr_epi32(int32_t(xpos), int32_t(xpos + xstep), int32_t(xpos + 2 * xstep),
			                           int32_t(xpos + 3 * xstep));
			__m128i Y = _mm_setr_epi32(int32_t(ypos), int32_t(ypos + ystep), int32_t(ypos + 2 * ystep),
			                           int32_t(ypos + 3 * ystep));
			const __m128i stepX = _mm_set1_epi32(int32_t(4 * xstep)),
			              stepY = _mm_set1_epi32(int32_t(4 * ystep));
			constexpr int Block = 128;
			alignas(16) uint32_t offsets[Block];
			int i = 0;
			while (i + 4 <= n)
			{
				// Rounded down to a multiple of four and capped by the buffer. A span of 303
				// pixels runs as blocks of 128, 128 and 44, with 3 left for the last loop.
				const int m = std::min((n - i) & ~3, Block);
				for (int k = 0; k < m; k += 4)
				{
					const __m128i column = _mm_sll_epi32(_mm_srl_epi32(X, xs), hs);
					_mm_store_si128(reinterpret_cast<__m128i *>(offsets + k),
					                _mm_or_si128(column, _mm_srl_epi32(Y, ys)));
					X = _mm_add_epi32(X, stepX);
					Y = _mm_add_epi32(Y, stepY);
				}
				// Eight pixels a store: single bytes behind the lookups stall on the loads whose
				// addresses alias their low bits.
				int k = 0;
				for (; k + 8 <= m; k += 8)
				{
					// Each 64-bit word holds two offsets, the earlier pixel in its low half, so
					// the low half's byte goes first and pair j lands at bit 16 * j.
					uint64_t o[4];
					memcpy(o, offsets + k, 32);
					uint64_t eight = 0;
					for (int j = 0; j < 4; j++)
						eight |= (uint64_t(table[source[uint32_t(o[j])]]) |
						          uint64_t(table[source[o[j] >> 32]]) << 8)
						         << (16 * j);
					// Copied with memcpy because the span can start at any address.
					memcpy(dest + i + k, &eight, 8);
				}
				for (; k < m; k++)
					dest[i + k] = table[source[offsets[k]]];
				i += m;
			}
			// The vector lanes hold the running positions, so the scalar ones are brought forward
			// by the i pixels already drawn.
			xpos += uint32_t(i) * xstep;
			ypos += uint32_t(i) * ystep;
			for (; i < n; i++, xpos += xstep, ypos += ystep)
				dest[i] = table[source[((xpos >> xShift) << hBits) | (ypos >> yShift)]];
		}

		template <class Pixel> void SpanLoop(const SpanParams &p, bool masked, Pixel pixel)
		{
			// x2 is the last pixel and not one past it, so a span with x1 equal to x2 still draws
			// one pixel.
			if (p.x2 < p.x1) return;
			const uint8_t *table = p.LightTable(p.viewport);
			uint8_t *dest = p.viewport->DestAddress(p.x1, p.y);
			const int n = p.x2 - p.x1 + 1;
			const bool classic = p.textureWidth == 64 && p.textureHeight == 64;
			const bool lit = p.lightCount > 0;
			// Turns the run-time choices into template arguments once per span, which leaves the
			// pixel loop without tests for them.
			auto run = [&]<bool c, bool l>()
			{
				if (masked)
					SpanPixels<c, l, true>(p, table, dest, n, pixel);
				else
					SpanPixels<c, l, false>(p, table, dest, n, pixel);
			};
			if (classic)
				lit ? run.template operator()<true, true>() : run.template operator()<true, false>();
			else
				lit ? run.template operator()<false, true>() : run.template operator()<false, false>();
		}

		template <Op op> void BlendSpan(const SpanParams &p, bool masked)
		{
			// The pixel rule gets an index that has already been through the light table, so it
			// looks up colours and weights for lit pixels.
			if (BlendMethodColor())
				SpanLoop(p, masked,
				         [&](uint8_t fg, uint8_t bg) {
					         return ColorBlend<op>(GamePaletteColors[fg], GamePaletteColors[bg],
					                               p.sourceAlpha, p.destAlpha);
				         });
			else
				SpanLoop(p, masked,
				         [&](uint8_t fg, uint8_t bg)
				         { return PackedBlend<op>(p.sourceBlend[fg], p.destBlend[bg]); });
		}

		// The light table of a wall column (the head with this column's light).
		const uint8_t *WallColumnTable(const WallParams &w, float light)
		{
			// Without a colormap the translation takes the place of the light table. Otherwise the
			// result is one of 32 rows of 256 bytes: a shade of 20.0 and a light of 4.0 in 16.16
			// form give row 16, which is Maps + 4096.
			if (w.colormap == nullptr) return w.translation;
			const int32_t distance = light < 24.0f ? int32_t(light * 65536.0f) : 0x180000;
			return w.colormap->Maps + std::clamp((w.shade - distance) >> 16, 0, 31) * 256;
		}

		// One piece of a wall column through the slot's pixel rule.
		template <bool skipZero, class Pixel>
		void WallPiece(const WallColumnState &s, const uint8_t *table, int pitch, Pixel pixel)
		{
			const uint8_t *source = static_cast<const uint8_t *>(s.source);
			uint8_t *dest = s.dest;
			uint32_t pos = s.texturePos;
			float h = s.rowHeight;
			const int fracBits = s.fracBits;
			for (int i = 0; i < s.count; i++, dest += pitch, pos += s.textureStep, h += s.rowHeightStep)
			{
				// With 32 fraction bits nothing is left for a row number, and a shift by 32 would
				// be undefined, so the first texel is used.
				const uint8_t texel = fracBits >= 32 ? source[0] : source[pos >> fracBits];
				if (skipZero && texel == 0) continue;
				uint8_t c = table[texel];
				// The lights get the unlit texel as well, because they brighten its own colour and
				// not the darkened one.
				if (s.lightCount > 0) c = AddLights(c, texel, WallLightSum(s.lights, s.lightCount, h));
				*dest = pixel(c, *dest);
			}
		}

		// A whole wall run: per column the projective mapping, the column light and lights, then the
		// column cut where the texture wraps.
		template <bool skipZero, class Pixel>
		void WallRun(WallColumnState &s, const WallParams &w, Pixel pixel)
		{
			// The state keeps a pointer to the caller's parameters, so it must not be read after
			// they are gone.
			s.wall = &w;
			s.lightCount = 0;
			const bool lit = DynamicLightsOn() && w.lights != nullptr;
			if (lit) ComputeWallNormal(s, w);
			s.shade = w.shade;
			s.fracBits = w.fracBits;
			s.source2 = nullptr;
			s.textureHeight = w.textureHeight;
			const int pitch = CanvasPitch(w.viewport);
			const uint32_t height = uint32_t(std::max(w.textureHeight, 0));
			// A 0.32 fraction times the texture height has 32 fraction bits; this shift brings it
			// down to the fracBits that the column walk uses.
			const int shift = 32 - std::clamp(w.fracBits, 0, 32);
			for (int x = w.x1; x < w.x2; x++)
			{
				const int top = w.topRows[x], bottom = w.bottomRows[x];
				// Empty columns leave before the mapping and the light gathering, which are the
				// costly part.
				if (top >= bottom) continue;
				s.light = w.fixedLight ? w.light : w.columnLight + float(x - w.x1) * w.columnLightStep;
				if (lit)
					GatherColumnLights(s, w, x, top);
				else
					s.lightCount = 0, s.rowHeight = 0, s.rowHeightStep = 0;
				const WallColumnMapping m = MapWallColumn(w, x, top);
				// The horizontal place becomes a 32-bit fraction whose top 16 bits are scaled by
				// the width: 0x40000000 on a texture 128 wide gives column 32.
				const uint32_t ufrac = TruncateLow32(double(Fraction(m.u)) * 4294967296.0);
				const uint32_t column = uint32_t((uint64_t(ufrac >> 16) * uint32_t(w.textureWidth)) >> 16);
				// Columns lie one after another, `height` bytes each, so a column number times the
				// height is the start of that column.
				s.source = static_cast<const uint8_t *>(w.pixels) + size_t(column) * height;
				// Multiplied in 64 bits, since a 32-bit fraction times the height doesn't fit in
				// 32.
				const uint64_t stepFull =
				    uint64_t(TruncateLow32(4294967296.0 * double(m.vPerRowOverW))) * height;
				const uint32_t step = uint32_t(stepFull >> shift);
				uint32_t position = uint32_t(
				    (uint64_t(TruncateLow32(double(Fraction(m.v)) * 4294967296.0)) * height) >> shift);
				// The texture height in units of the position. A height of 256 with 24 fraction
				// bits shifts out to 0, and then the plain 32-bit wrap already repeats the
				// texture.
				const uint32_t period = w.fracBits >= 32 ? 0 : uint32_t(height << w.fracBits);
				const uint8_t *table = WallColumnTable(w, s.light);
				// Saved here because s.rowHeight is overwritten for each piece below.
				const float rowHeight = s.rowHeight;
				int y = top, n = bottom - top;
				// A step of zero would divide by zero in the cut, and a column that doesn't move
				// along the texture has no wrap to cut at.
				if (period != 0 && step != 0)
				{
					position %= period;
					while (n > 0)
					{
						// The number of pixels before the end of the texture, rounded up. With
						// period 1000, position 900 and step 30 it is 4: rows at 900, 930, 960 and
						// 990, after which the position becomes 1020 % 1000 = 20.
						const uint32_t k = uint32_t((uint64_t(period - position) + step - 1) / step);
						const int m2 = int(std::min<uint32_t>(k, uint32_t(n)));
						s.dest = w.viewport->DestAddress(x, y);
						s.destY = y;
						s.count = m2;
						s.texturePos = position;
						s.textureStep = step;
						// Worked out from the column's top for every piece, so the light height
						// runs on smoothly across a wrap.
						s.rowHeight = rowHeight + float(y - top) * s.rowHeightStep;
						WallPiece<skipZero>(s, table, pitch, pixel);
						n -= m2;
						// The sum is taken in 64 bits because it can pass the 32-bit range before
						// the remainder brings it back.
						position = uint32_t((uint64_t(position) + uint64_t(m2) * step) % period);
						y += m2;
					}
				}
				else
				{
					// Here one piece covers the column, and rowHeight stays as the light gathering
					// left it.
					s.dest = w.viewport->DestAddress(x, y);
					s.destY = y;
					s.count = n;
					s.texturePos = position;
					s.textureStep = step;
					WallPiece<skipZero>(s, table, pitch, pixel);
				}
			}
		}

		template <Op op> void BlendWall(WallColumnState &s, const WallParams &w)
		{
			// Both forms skip texel 0, so every blended wall has transparent holes.
			if (BlendMethodColor())
				WallRun<true>(s, w,
				              [&](uint8_t c, uint8_t bg) {
					              return ColorBlend<op>(GamePaletteColors[c], GamePaletteColors[bg],
					                                    w.sourceAlpha, w.destAlpha);
				              });
			else
				WallRun<true>(s, w,
				              [&](uint8_t c, uint8_t bg)
				              { return PackedBlend<op>(w.sourceBlend[c], w.destBlend[bg]); });
		}

		// 0x1000000 is one texture height, so bits 8 to 23 are the fraction of it. A position of
		// 0x800000 on a texture 128 high gives row 64; higher bits drop out and the texture
		// repeats.
		inline uint32_t SkyRow(int32_t pos, uint32_t height)
		{
			return (((uint32_t(pos) >> 8) & 0xFFFF) * height) >> 16;
		}

		// The five regions of a faded sky column: [0, a) top colour, [a, b) fade in, [b, c) texture,
		// [c, d) fade out, [d, count) bottom colour.
		struct SkyRegions
		{
			int a, b, c, d;
		};
		// Turns the edge positions into row numbers within the column. Starting at -0x400000 with
		// step 0x10000 gives a = 64, b = 128, c = 512 and d = 576, each cut to the column's count.
		SkyRegions FadeRegions(const SkyParams &p)
		{
			SkyRegions r{};
			const int64_t f = p.texturePos, s = p.textureStep;
			auto bound = [&](int64_t edge) -> int
			{
				if (s == 0) return edge - f > 0 ? p.count : 0; // a still column lies wholly in one region
				return int(std::clamp<int64_t>((edge - f) / s, 0, std::max(p.count, 0)));
			};
			r.a = bound(0);
			// Each bound is at least the one before it, so the regions stay in order and an absent
			// one is simply empty.
			r.b = std::max(r.a, bound(0x400000));
			r.c = std::max(r.b, bound(0x1C00000));
			r.d = std::max(r.c, bound(0x2000000));
			if (s < 0) r = {0, 0, 0, 0}; // upside-down steps are never set up; draw the texture plainly
			return r;
		}

		template <bool twoLayers> void SkyColumn(const SkyParams &p)
		{
			if (p.count <= 0) return;
			const uint8_t *front = static_cast<const uint8_t *>(p.frontSource);
			const uint8_t *back = static_cast<const uint8_t *>(p.backSource);
			// The back layer is read at the front layer's row, held to its own last row: with a
			// front 200 high and a back 128 high, row 150 reads row 127.
			const uint32_t backLast = p.backHeight > 0 ? p.backHeight - 1 : 0;
			auto texel = [&](int32_t pos) -> uint8_t
			{
				const uint32_t r = SkyRow(pos, p.frontHeight);
				// Index 0 in the front layer is a hole that shows the back layer; with one layer
				// it is drawn as a colour.
				uint8_t t = front[r];
				if constexpr (twoLayers)
					if (t == 0) t = back[std::min(r, backLast)];
				return t;
			};
			const int pitch = CanvasPitch(p.viewport);
			uint8_t *dest = p.dest;
			if (!p.fadeSky)
			{
				int32_t pos = p.texturePos;
				for (int i = 0; i < p.count;
				     i++, dest += pitch, pos = int32_t(uint32_t(pos) + uint32_t(p.textureStep)))
					*dest = texel(pos);
				return;
			}
			auto index15 = [](uint32_t c)
			{
				// Eight-bit channels lose their low three bits to form the 15-bit index, so the
				// two solid colours need one lookup a column.
				return Rgb15ToPalette[((Channel(c, 16) >> 3) << 10) | ((Channel(c, 8) >> 3) << 5) |
				                      (Channel(c, 0) >> 3)];
			};
			const uint8_t topIndex = index15(p.topColor), bottomIndex = index15(p.bottomColor);
			// A negative step bypasses the region search and makes the whole column plain texture.
			const SkyRegions r = p.textureStep < 0 ? SkyRegions{0, 0, p.count, p.count} : FadeRegions(p);
			auto fade = [&](int32_t pos, int a, uint32_t solid)
			{
				const uint32_t t = GamePaletteColors[texel(pos)];
				// The region bounds are rounded down, so the first row of a fade can still lie
				// just before its edge. A position of -1 gives -1 here, and the clamp makes that
				// the pure solid colour.
				a = std::clamp(a, 0, 256);
				auto mix = [&](int shift)
				{ return ((a * Channel(t, shift) + (256 - a) * Channel(solid, shift)) >> 8) >> 2; };
				return Index18(mix(16), mix(8), mix(0));
			};
			for (int i = 0; i < p.count; i++, dest += pitch)
			{
				// Computed from the row number in unsigned arithmetic, since a tall column may
				// step past the signed range. The shift by 14 used below makes 0x400000 equal to
				// 256, so 0x200000 is an even mix.
				const int32_t pos = int32_t(uint32_t(p.texturePos) + uint32_t(i) * uint32_t(p.textureStep));
				if (i < r.a)
					*dest = topIndex;
				else if (i < r.b)
					*dest = fade(pos, pos >> 14, p.topColor);
				else if (i < r.c)
					*dest = texel(pos);
				else if (i < r.d)
					*dest = fade(pos, (0x2000000 - pos) >> 14, p.bottomColor);
				else
					*dest = bottomIndex;
			}
		}
	} // namespace

	// --- columns ---------------------------------------------------------------------------------

	void SWPalDrawers::ColumnCopy(const ColumnParams &p)
	{
		if (p.count <= 0) return;
		const uint8_t *table = p.LightTable(p.viewport);
		const uint8_t *source = static_cast<const uint8_t *>(p.source);
		const int pitch = CanvasPitch(p.viewport);
		uint8_t *dest = p.dest;
		uint32_t pos = uint32_t(p.texturePos);
		const uint32_t step = uint32_t(p.textureStep);
		LightSum add;
		if (p.dynamicLight != 0)
		{
			// The light added is limited so that it and the brightness already in the table stop
			// at 256. With a brightness of 200 and a red light of 100, 56 is added and not 100.
			const uint32_t b = ShadeBrightness(p.light, p.shade);
			add.r = std::min<uint32_t>(((p.dynamicLight >> 16) & 255) + b, 256) - b;
			add.g = std::min<uint32_t>(((p.dynamicLight >> 8) & 255) + b, 256) - b;
			add.b = std::min<uint32_t>((p.dynamicLight & 255) + b, 256) - b;
		}
		// The lit loop leaves the function here, so the faster loop below is for columns that gain
		// no light.
		if (add.Any())
		{
			for (int i = 0; i < p.count; i++, dest += pitch, pos += step)
			{
				const uint8_t texel = source[int32_t(pos) >> 16];
				const uint32_t t = GamePaletteColors[texel], s = GamePaletteColors[table[texel]];
				const int r = std::min<int>(Channel(s, 16) + int((Channel(t, 16) * add.r) >> 8), 255) >> 2;
				const int g = std::min<int>(Channel(s, 8) + int((Channel(t, 8) * add.g) >> 8), 255) >> 2;
				const int b = std::min<int>(Channel(s, 0) + int((Channel(t, 0) * add.b) >> 8), 255) >> 2;
				*dest = Index18(r, g, b);
			}
			return;
		}
		// Four rows a round: their texels do not wait on each other's stores.
		int i = 0;
		for (; i + 4 <= p.count; i += 4, dest += 4 * pitch, pos += 4 * step)
		{
			const uint8_t a = table[source[int32_t(pos) >> 16]], b = table[source[int32_t(pos + step) >> 16]],
			              c = table[source[int32_t(pos + 2 * step) >> 16]],
			              d = table[source[int32_t(pos + 3 * step) >> 16]];
			dest[0] = a;
			dest[pitch] = b;
			dest[2 * pitch] = c;
			dest[3 * pitch] = d;
		}
		// Draws the up to three rows left over from the rounds of four.
		for (; i < p.count; i++, dest += pitch, pos += step)
			*dest = table[source[int32_t(pos) >> 16]];
	}

	// The translation is applied before the light table, and dynamicLight is not read in this
	// form.
	void SWPalDrawers::ColumnCopyRemap(const ColumnParams &p)
	{
		if (p.count <= 0) return;
		const uint8_t *table = p.LightTable(p.viewport);
		const uint8_t *source = static_cast<const uint8_t *>(p.source);
		const int pitch = CanvasPitch(p.viewport);
		uint8_t *dest = p.dest;
		uint32_t pos = uint32_t(p.texturePos);
		for (int i = 0; i < p.count; i++, dest += pitch, pos += uint32_t(p.textureStep))
			*dest = table[p.translation[source[int32_t(pos) >> 16]]];
	}

	// Writes the index as given, with no light table and no texture read.
	void SWPalDrawers::ColumnFill(const ColumnParams &p)
	{
		if (p.count <= 0) return;
		const int pitch = CanvasPitch(p.viewport);
		uint8_t *dest = p.dest;
		for (int i = 0; i < p.count; i++, dest += pitch)
			*dest = uint8_t(p.fillIndex);
	}

	void SWPalDrawers::ColumnFillBlend(const ColumnParams &p)
	{
		FillColumn<Op::Blend>(p);
	}
	void SWPalDrawers::ColumnFillAddSat(const ColumnParams &p)
	{
		FillColumn<Op::AddSat>(p);
	}
	void SWPalDrawers::ColumnFillSubSat(const ColumnParams &p)
	{
		FillColumn<Op::SubSat>(p);
	}
	void SWPalDrawers::ColumnFillRevSubSat(const ColumnParams &p)
	{
		FillColumn<Op::RevSubSat>(p);
	}
	// The form without translation doesn't read through p.translation; the Remap forms index it
	// for every texel and need it set.
	void SWPalDrawers::ColumnBlend(const ColumnParams &p)
	{
		BlendColumn<Op::Blend, false>(p);
	}
	void SWPalDrawers::ColumnBlendRemap(const ColumnParams &p)
	{
		BlendColumn<Op::Blend, true>(p);
	}
	void SWPalDrawers::ColumnAddSat(const ColumnParams &p)
	{
		BlendColumn<Op::AddSat, false>(p);
	}
	void SWPalDrawers::ColumnAddSatRemap(const ColumnParams &p)
	{
		BlendColumn<Op::AddSat, true>(p);
	}
	void SWPalDrawers::ColumnSubSat(const ColumnParams &p)
	{
		BlendColumn<Op::SubSat, false>(p);
	}
	void SWPalDrawers::ColumnSubSatRemap(const ColumnParams &p)
	{
		BlendColumn<Op::SubSat, true>(p);
	}
	void SWPalDrawers::ColumnRevSubSat(const ColumnParams &p)
	{
		BlendColumn<Op::RevSubSat, false>(p);
	}
	void SWPalDrawers::ColumnRevSubSatRemap(const ColumnParams &p)
	{
		BlendColumn<Op::RevSubSat, true>(p);
	}

	// The texture is read as coverage and not as colour: the value from the light table, cut to
	// 64, says how much of the fill colour replaces the pixel.
	void SWPalDrawers::ColumnStencil(const ColumnParams &p)
	{
		if (p.count <= 0) return;
		const uint8_t *table = p.LightTable(p.viewport);
		const uint8_t *source = static_cast<const uint8_t *>(p.source);
		const int pitch = CanvasPitch(p.viewport);
		const bool color = BlendMethodColor();
		const uint8_t fill = uint8_t(p.fillIndex);
		const uint32_t fc = GamePaletteColors[fill];
		uint8_t *dest = p.dest;
		uint32_t pos = uint32_t(p.texturePos);
		for (int i = 0; i < p.count; i++, dest += pitch, pos += uint32_t(p.textureStep))
		{
			const int a = std::min<int>(table[source[int32_t(pos) >> 16]], 64);
			// Zero coverage leaves the pixel untouched and spares it a round trip through the
			// colour tables.
			if (a == 0) continue;
			if (color)
			{
				const uint32_t bg = GamePaletteColors[*dest];
				// Coverage out of 64 becomes a weight out of 256. At 16 the weight is 64, so a
				// fill channel of 255 over black gives 16320 >> 10 = 15 of 63.
				const int v = 4 * a;
				auto mix = [&](int shift)
				{
					const int sum = Channel(fc, shift) * v + Channel(bg, shift) * (256 - v);
					return sum > 65535 ? 63 : sum >> 10;
				};
				*dest = Index18(mix(16), mix(8), mix(0));
			}
			else
			{
				*dest = PackedIndex(AlphaColors[a][fill] + AlphaColors[64 - a][*dest]);
			}
		}
	}

	// The background keeps its full weight, so a sum can go past the top and is cut to 63. There
	// is one form here, whatever the blend method.
	void SWPalDrawers::ColumnStencilAddSat(const ColumnParams &p)
	{
		if (p.count <= 0) return;
		const uint8_t *table = p.LightTable(p.viewport);
		const uint8_t *source = static_cast<const uint8_t *>(p.source);
		const int pitch = CanvasPitch(p.viewport);
		const uint32_t fc = GamePaletteColors[uint8_t(p.fillIndex)];
		uint8_t *dest = p.dest;
		uint32_t pos = uint32_t(p.texturePos);
		for (int i = 0; i < p.count; i++, dest += pitch, pos += uint32_t(p.textureStep))
		{
			const int v = 4 * std::min<int>(table[source[int32_t(pos) >> 16]], 64);
			const uint32_t bg = GamePaletteColors[*dest];
			auto mix = [&](int shift)
			{ return std::min((Channel(fc, shift) * v + Channel(bg, shift) * 256) >> 10, 63); };
			*dest = Index18(mix(16), mix(8), mix(0));
		}
	}

	void SWPalDrawers::ColumnFuzz(const ColumnParams &p)
	{
		// Both ends are kept inside the view and both are drawn, so a column from row 1 to row 10
		// has ten rows.
		const int first = std::max(p.top, 1);
		const int last = std::min(p.bottom, FuzzViewHeight);
		const int n = last - first + 1;
		// A view of two rows or less has no room for the pattern.
		if (n <= 0 || FuzzViewHeight <= 0) return;
		// The shadow darkens what is already drawn, which carries its own light and colour: it goes
		// through the view's plain tables, never the thing's sector colour a second time.
		const uint8_t *maps = DefaultLightColormap.Maps;
		if (maps == nullptr) return;
		const int pitch = CanvasPitch(p.viewport);
		uint8_t *dest = p.viewport->DestAddress(p.x, first);
		if (FuzzScaled())
		{
			// 0xC80000 is 200.0 in 16.16 form: the pattern is stretched as if the view were 200
			// rows high. At a height of 400 the step is half an entry, so each entry covers two
			// rows.
			const int32_t step = 0xC80000 / FuzzViewHeight;
			// Columns are scaled the same way, so at a height of 800 four neighbouring columns
			// share one offset and the grain stays square.
			const int offset = FuzzRandom[((std::max(p.x, 0) * 200) / FuzzViewHeight) % 100];
			// The start depends on the first row, which ties the pattern to the screen and not to
			// the top of the thing. 0x320000 is 50.0, the pattern's length.
			int32_t pos = int32_t((int64_t(first) * step + (int64_t(FuzzPos + offset) << 16)) % 0x320000);
			for (int i = 0; i < n; i++, dest += pitch)
			{
				*dest = maps[FuzzShades[pos >> 16] * 256 + *dest];
				pos += step;
				// One subtraction is enough while the step is shorter than the pattern.
				if (pos > 0x31FFFF) pos -= 0x320000;
			}
			return;
		}
		// The double remainder brings a negative FuzzPos into range too: -3 becomes 47.
		int pos = ((FuzzPos % 50) + 50) % 50;
		for (int i = 0; i < n; i++, dest += pitch)
		{
			*dest = maps[FuzzShades[pos] * 256 + *dest];
			if (++pos == 50) pos = 0;
		}
		// The next column goes on where this one stopped, so neighbouring columns differ. FuzzPos
		// is shared, and the order in which columns are drawn shapes the pattern.
		FuzzPos = (FuzzPos + n) % 50;
	}

	// Each run is a rectangle: one voxel is looked up per row and its lit colour fills the run's
	// width.
	void SWPalDrawers::VoxelRuns(const ColumnParams &p, const VoxelRun *runs, int count)
	{
		const uint8_t *table = p.LightTable(p.viewport);
		DCanvas *target = p.viewport->Target;
		const int pitch = target->GetPitch();
		uint8_t *pixels = target->GetPixels();
		for (int i = 0; i < count; i++)
		{
			const VoxelRun &run = runs[i];
			uint8_t *dest = pixels + ptrdiff_t(run.y) * pitch + run.x;
			int32_t pos = run.texturePos;
			for (int row = 0; row < run.height; row++, dest += pitch, pos += run.textureStep)
			{
				const uint8_t c = table[run.voxels[pos >> 16]];
				// A run without width writes nothing; the test keeps a negative width from
				// becoming a huge byte count.
				if (run.width > 0) std::memset(dest, c, run.width);
			}
		}
	}

	// --- spans -----------------------------------------------------------------------------------

	void SWPalDrawers::SpanCopy(const SpanParams &p)
	{
		// Unlit and opaque over a texture of power-of-two sides (every flat, most walls' sizes):
		// the same bytes as the general loop, its addresses computed four at a time.
		const uint32_t w = uint32_t(p.textureWidth), h = uint32_t(p.textureHeight);
		// A size of 0 counts 32 zero bits but has no single bit set, so it fails the test below,
		// and a size of 1 fails on its zero bits.
		const int wBits = std::countr_zero(w), hBits = std::countr_zero(h);
		if (p.x2 >= p.x1 && p.lightCount <= 0 && std::has_single_bit(w) && std::has_single_bit(h) &&
		    wBits >= 1 && hBits >= 1 && wBits <= 16 && hBits <= 16)
		{
			CopySpanByBlocks(p, wBits, hBits);
			return;
		}
		// The pixel rule ignores the background, so the lit index is stored as it is.
		SpanLoop(p, false, [](uint8_t fg, uint8_t) { return fg; });
	}
	void SWPalDrawers::SpanMask(const SpanParams &p)
	{
		SpanLoop(p, true, [](uint8_t fg, uint8_t) { return fg; });
	}
	void SWPalDrawers::SpanBlend(const SpanParams &p)
	{
		BlendSpan<Op::Blend>(p, false);
	}
	void SWPalDrawers::SpanMaskBlend(const SpanParams &p)
	{
		BlendSpan<Op::Blend>(p, true);
	}
	void SWPalDrawers::SpanAddSat(const SpanParams &p)
	{
		BlendSpan<Op::AddSat>(p, false);
	}
	void SWPalDrawers::SpanMaskAddSat(const SpanParams &p)
	{
		BlendSpan<Op::AddSat>(p, true);
	}

	void SWPalDrawers::SpanFill(const SpanParams &p)
	{
		if (p.x2 < p.x1) return;
		std::memset(p.viewport->DestAddress(p.x1, p.y), uint8_t(p.fillIndex), size_t(p.x2 - p.x1 + 1));
	}

	void SWPalDrawers::PlaneRowFill(const SpanParams &p)
	{
		SpanFill(p);
	}

	// Reads each pixel already on the screen and puts back its entry in the light table. Shading a
	// pixel twice applies the table twice, so a caller must cover each one once.
	void SWPalDrawers::RowFogShade(const SpanParams &p)
	{
		if (p.x2 < p.x1) return;
		const uint8_t *table = p.LightTable(p.viewport);
		uint8_t *dest = p.viewport->DestAddress(p.x1, p.y);
		for (int x = p.x1; x <= p.x2; x++, dest++)
			*dest = table[*dest];
	}

	void SWPalDrawers::SlopeSpan(const SpanParams &p, const FVector3 &a, const FVector3 &u, const FVector3 &v,
	                             bool planeShade, float planeLightScale, int32_t planeLight, int32_t xOffset,
	                             int32_t yOffset, FLightColormap *baseColormap)
	{
		if (p.x2 < p.x1) return;
		const int n = p.x2 - p.x1 + 1;
		// Every value of a pixel comes from its own screen column: the gradients are relative to
		// the view window's centre, the 16-pixel blocks start at multiples of 16 and the light
		// and light positions are evaluated per column, so a row cut anywhere draws alike.
		const SlopeGradients g(p, a, u, v);
		// Light tables along the row.
		if (!planeShade || baseColormap == nullptr || baseColormap->Maps == nullptr)
		{
			// One table serves the row when it has no shading of its own; it is still stored per
			// pixel so that the loop below need not know the difference.
			const uint8_t *table = p.LightTable(p.viewport);
			for (int i = 0; i < n; i++)
				PixelColormaps[i] = table;
		}
		else
		{
			auto row = [&](int x)
			{
				// The value is capped at 24 before it becomes an integer, so a very near or steep
				// plane can't overflow it. With a plane light of 20.0 and a value of 6.5 the row
				// is 13.
				const double vis = planeLightScale * g.Depth(x);
				const int32_t distance = SaturateInt32(std::min(vis, 24.0) * 65536.0);
				return std::clamp(int32_t(int64_t(planeLight) - distance) >> 16, 0, 31);
			};
			// Comparing the two ends first saves working out a depth for every pixel when they
			// agree.
			const int r0 = row(p.x1), r1 = row(p.x2);
			// The distance term is monotonic along the row: equal ends light it all alike.
			for (int i = 0; i < n; i++)
				PixelColormaps[i] = baseColormap->Maps + (r0 == r1 ? r0 : row(p.x1 + i)) * 256;
		}
		const uint8_t *source = static_cast<const uint8_t *>(p.source);
		const int wbits = std::clamp(p.textureWidthBits, 0, 31),
		          hbits = std::clamp(p.textureHeightBits, 0, 31);
		uint8_t *dest = p.viewport->DestAddress(p.x1, p.y);
		const SlopeLight *lights = static_cast<const SlopeLight *>(p.lights);
		g.ForEachPixel(p.x1, p.x2, xOffset, yOffset,
		               [&](int x, uint32_t tu, uint32_t tv)
		               {
			               const int i = x - p.x1;
			               // A side with zero bits has one texel, and the test avoids the
			               // undefined shift by 32.
			               const uint32_t col = wbits == 0 ? 0 : tu >> (32 - wbits);
			               const uint32_t row = hbits == 0 ? 0 : tv >> (32 - hbits);
			               const uint8_t t = source[(col << hbits) | row];
			               uint8_t c = PixelColormaps[i][t];
			               // The light position is worked out for lit spans only, since it costs a
			               // calculation per pixel.
			               if (p.lightCount > 0)
			               {
				               float lightPos[3];
				               SlopeLightPosition(p, x, lightPos);
				               c = AddLights(c, t, SlopeLightSum(lights, p.lightCount, lightPos, p.normal));
			               }
			               dest[i] = c;
		               });
	}

	// --- walls -----------------------------------------------------------------------------------

	void SWPalDrawers::WallCopy(const WallParams &w)
	{
		// Texel 0 is drawn here as a colour, unlike in the other wall forms. The member Wall is
		// working state that each wall call fills again.
		WallRun<false>(Wall, w, [](uint8_t c, uint8_t) { return c; });
	}
	void SWPalDrawers::WallMask(const WallParams &w)
	{
		WallRun<true>(Wall, w, [](uint8_t c, uint8_t) { return c; });
	}
	void SWPalDrawers::WallBlend(const WallParams &w)
	{
		BlendWall<Op::Blend>(Wall, w);
	}
	void SWPalDrawers::WallAddSat(const WallParams &w)
	{
		BlendWall<Op::AddSat>(Wall, w);
	}
	void SWPalDrawers::WallSubSat(const WallParams &w)
	{
		BlendWall<Op::SubSat>(Wall, w);
	}
	void SWPalDrawers::WallRevSubSat(const WallParams &w)
	{
		BlendWall<Op::RevSubSat>(Wall, w);
	}

	// --- sky, particles --------------------------------------------------------------------------

	void SWPalDrawers::SkyOneLayer(const SkyParams &p)
	{
		SkyColumn<false>(p);
	}
	void SWPalDrawers::SkyTwoLayers(const SkyParams &p)
	{
		SkyColumn<true>(p);
	}

	void SWPalDrawers::ParticleColumn(int32_t x, int32_t y, int32_t count, uint32_t color, uint32_t alpha,
	                                  int32_t shapePos)
	{
		// A count of zero has to leave here, because the step below divides by it.
		if (count <= 0 || Viewport == nullptr || Viewport->Target == nullptr) return;
		const int style = ParticleStyle();
		const int column = std::clamp(shapePos >> 16, 0, 63);
		// 0x400000 is 64.0, the height of the particle shape. A count of 16 gives a step of 4.0,
		// and starting half a step in samples rows 2, 6 and so on to 62, the middle of each
		// pixel's share.
		const int32_t stepY = 0x400000 / count;
		int32_t posY = stepY >> 1;
		const int pitch = CanvasPitch(Viewport);
		uint8_t *dest = Viewport->DestAddress(x, y);
		for (int i = 0; i < count; i++, dest += pitch, posY += stepY)
		{
			const int a = ParticleShapes[style][column][std::min(posY >> 16, 63)];
			// The product of opacity and shape value, shifted by 7, is a weight out of 256: an
			// alpha of 128 with a shape value of 64 gives 64, a quarter of the particle's colour
			// over three quarters of the background.
			const int w = int(alpha) * a >> 7;
			const uint32_t bg = GamePaletteColors[*dest];
			auto mix = [&](int shift)
			{ return ((Channel(color, shift) * w + Channel(bg, shift) * (256 - w)) >> 8) >> 2; };
			*dest = Index18(mix(16), mix(8), mix(0));
		}
	}
} // namespace swrenderer
