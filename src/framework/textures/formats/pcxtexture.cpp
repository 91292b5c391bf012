// ZSoft PCX pictures: 1-bit, 16-colour planar, 256-colour and 24-bit. The run-length stream is
// read only inside the lump and its run state carries over between lines and planes; what the
// lump does not supply stays 0.
#include <algorithm>
#include <array>
#include <cstring>
#include <emmintrin.h>
#include <tmmintrin.h>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

using namespace imageformat;

namespace
{
	// The run-length stream of a photograph-like picture is mostly literals and runs of one (a
	// value of 0xC0 or more must be stored as a run). A 16-byte block made only of those becomes
	// its output by dropping the run bytes: one shuffle per half from a table of the 256 ways to
	// keep bytes of eight.
	struct FKeepShuffles
	{
		std::array<std::array<uint8_t, 8>, 256> Order{};
		// The bytes each mask keeps (the baseline instruction set has no population count).
		std::array<uint8_t, 256> Kept{};
		FKeepShuffles()
		{
			for (int m = 0; m < 256; m++)
			{
				int k = 0;
				for (int i = 0; i < 8; i++)
					if (m & (1 << i)) Order[size_t(m)][size_t(k++)] = uint8_t(i);
				Kept[size_t(m)] = uint8_t(k);
				for (; k < 8; k++)
					Order[size_t(m)][size_t(k)] = 0x80;
			}
		}
	};
	const FKeepShuffles KeepShuffles;
	const bool HaveSsse3 = __builtin_cpu_supports("ssse3");

	// Decodes whole blocks of literals and runs of one while they fit the `need` bytes left of the
	// line, with the stream at a fresh code (no run pending); stops at the first block that holds
	// anything else, leaving it to the general loop. dst has 16 bytes of slack past `need`.
	__attribute__((target("ssse3"))) void DecodeShortRunsSsse3(const uint8_t *&s, const uint8_t *end,
	                                                           uint8_t *&dst, size_t &need)
	{
		const __m128i top = _mm_set1_epi8(char(0xC0)), one = _mm_set1_epi8(char(0xC1));
		while (end - s >= 16 && need >= 16)
		{
			const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
			const unsigned high = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, top), top)));
			if (high == 0) return;
			// In a row of bytes of 0xC0 or more the codes are every other one from the row's first:
			// adding each row's first bit, where it sits at an even place, clears exactly those
			// rows.
			const unsigned starts = high & ~(high << 1);
			const unsigned evenRows = high & ~(high + (starts & 0x5555u));
			unsigned codes = (evenRows & 0x5555u) | (high & ~evenRows & 0xAAAAu);
			size_t taken = 16;
			if (codes & 0x8000u)
			{
				// A code in the last byte: its value is in the next block.
				codes &= 0x7FFFu;
				taken = 15;
			}
			const unsigned ones = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(x, one)));
			if ((codes & ~ones) != 0) return;
			const unsigned keep = ~codes & ((1u << taken) - 1);
			const unsigned low = keep & 0xFF, highHalf = keep >> 8;
			const __m128i lo = _mm_shuffle_epi8(
			    x, _mm_loadl_epi64(reinterpret_cast<const __m128i *>(KeepShuffles.Order[low].data())));
			const __m128i hi = _mm_shuffle_epi8(
			    _mm_srli_si128(x, 8),
			    _mm_loadl_epi64(reinterpret_cast<const __m128i *>(KeepShuffles.Order[highHalf].data())));
			const size_t nlo = KeepShuffles.Kept[low], n = nlo + KeepShuffles.Kept[highHalf];
			_mm_storel_epi64(reinterpret_cast<__m128i *>(dst), lo);
			_mm_storel_epi64(reinterpret_cast<__m128i *>(dst + nlo), hi);
			dst += n, need -= n, s += taken;
		}
	}

	// R, G and B lines of a 24-bit picture into n 0xAARRGGBB pixels, 16 at a time.
	void InterleaveRgb(const uint8_t *r, const uint8_t *g, const uint8_t *b, uint32_t *px, int n)
	{
		int x = 0;
		const __m128i opaque = _mm_set1_epi8(char(0xFF));
		for (; x + 16 <= n; x += 16)
		{
			const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(r + x));
			const __m128i vg = _mm_loadu_si128(reinterpret_cast<const __m128i *>(g + x));
			const __m128i vb = _mm_loadu_si128(reinterpret_cast<const __m128i *>(b + x));
			const __m128i bgLo = _mm_unpacklo_epi8(vb, vg), bgHi = _mm_unpackhi_epi8(vb, vg);
			const __m128i raLo = _mm_unpacklo_epi8(vr, opaque), raHi = _mm_unpackhi_epi8(vr, opaque);
			__m128i *out = reinterpret_cast<__m128i *>(px + x);
			_mm_storeu_si128(out, _mm_unpacklo_epi16(bgLo, raLo));
			_mm_storeu_si128(out + 1, _mm_unpackhi_epi16(bgLo, raLo));
			_mm_storeu_si128(out + 2, _mm_unpacklo_epi16(bgHi, raHi));
			_mm_storeu_si128(out + 3, _mm_unpackhi_epi16(bgHi, raHi));
		}
		for (; x < n; x++)
			px[x] = 0xFF000000u | uint32_t(r[x]) << 16 | uint32_t(g[x]) << 8 | b[x];
	}

	class FPCXTexture : public FImageSource
	{
	public:
		FPCXTexture(int lump, int w, int h) : FImageSource(lump)
		{
			Width = w;
			Height = h;
			Masked = false;
			Translucent = -1;
			UsesGamePalette = false;
		}

		// Row-ordered indices (or, for 24 bits, R, G, B per pixel) and the picture's palette.
		struct FDecoded
		{
			int Bits = 0, Planes = 0;
			std::vector<uint8_t> Pixels;
			uint32_t Palette[256] = {};
			int Colors = 0;
			bool TrueColor() const { return Bits == 8 && Planes == 3; }
		};

		// With `direct`, a 24-bit picture goes straight into those Width x Height 0xAARRGGBB pixels
		// and Pixels stays empty.
		FDecoded Decode(uint32_t *direct = nullptr)
		{
			FDecoded d;
			FileData data = ReadImageLump(Lump);
			const uint8_t *p = data.bytes(), *end = p + data.size();
			if (data.size() < 128) return d;
			d.Bits = p[3];
			d.Planes = p[65];
			const int bpl = Get16(p + 66);
			const bool rgb = d.TrueColor();
			if (!rgb) direct = nullptr;
			if (direct == nullptr) d.Pixels.assign(size_t(Width) * size_t(Height) * (rgb ? 3 : 1), 0);
			const bool known =
			    (d.Bits == 1 && (d.Planes == 1 || d.Planes == 4)) || (d.Bits == 8 && d.Planes == 1) || rgb;
			if (!known) return d;

			// One scan line of every plane at a time, the run carrying over.
			const uint8_t *s = p + 128;
			size_t runLeft = 0;
			uint8_t runByte = 0;
			// 16 bytes of slack past the line for the decode loop's whole-block stores.
			std::vector<uint8_t> line(size_t(bpl) * size_t(d.Planes) + 16, 0);
			bool ended = false;
			int lastLine = -1;
			for (int y = 0; y < Height && !ended; y++)
			{
				lastLine = y;
				uint8_t *dst = line.data();
				size_t need = line.size() - 16;
				while (need > 0)
				{
					if (runLeft > 0)
					{
						const size_t n = std::min(runLeft, need);
						memset(dst, runByte, n);
						dst += n, need -= n, runLeft -= n;
						continue;
					}
					// Sixteen bytes at a time: the literals before the first run byte are stored
					// whole, then that run if it is short and ends inside the line; the line's
					// slack takes what the whole-block stores write past its end.
					while (need > 0 && end - s >= 17)
					{
						if (HaveSsse3)
						{
							DecodeShortRunsSsse3(s, end, dst, need);
							if (need == 0 || end - s < 17) break;
						}
						const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
						const __m128i top = _mm_set1_epi8(char(0xC0));
						const unsigned runs =
						    unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_and_si128(x, top), top)));
						const size_t literals = runs != 0 ? size_t(__builtin_ctz(runs)) : 16;
						if (literals >= need)
						{
							memcpy(dst, s, need);
							dst += need, s += need, need = 0;
							break;
						}
						_mm_storeu_si128(reinterpret_cast<__m128i *>(dst), x);
						dst += literals, need -= literals, s += literals;
						if (literals == 16) continue;
						const size_t n = size_t(s[0] - 0xC0);
						if (n > need || n > 16) break;
						memset(dst, s[1], 16);
						dst += n, need -= n, s += 2;
					}
					if (need == 0) break;
					if (s >= end) break;
					const uint8_t b = *s++;
					if (b < 0xC0)
					{
						*dst++ = b;
						need--;
					}
					else if (s < end)
					{
						runByte = *s++;
						runLeft = b - 0xC0;
					}
					else
					{
						break;
					}
				}
				if (need > 0)
				{
					// The rest of the picture stays 0; this line keeps what it got.
					memset(dst, 0, need);
					ended = true;
				}
				if (direct != nullptr)
				{
					uint32_t *px = direct + size_t(y) * size_t(Width);
					const int n = std::min(Width, bpl);
					const uint8_t *r = line.data(), *g = r + bpl, *b = g + bpl;
					InterleaveRgb(r, g, b, px, n);
					// What the lines do not hold is opaque black, as in the copied form.
					for (int x = n; x < Width; x++)
						px[x] = 0xFF000000u;
				}
				else if (rgb)
				{
					uint8_t *px = &d.Pixels[size_t(y) * size_t(Width) * 3];
					const int n = std::min(Width, bpl);
					for (int k = 0; k < 3; k++)
					{
						const uint8_t *plane = &line[size_t(k) * bpl];
						for (int x = 0; x < n; x++)
							px[size_t(x) * 3 + k] = plane[x];
					}
				}
				else if (d.Bits == 8)
				{
					memcpy(&d.Pixels[size_t(y) * size_t(Width)], line.data(), size_t(std::min(Width, bpl)));
				}
				else
				{
					for (int x = 0; x < Width; x++)
					{
						int index = 0;
						if (x / 8 < bpl)
							for (int k = 0; k < d.Planes; k++)
								index |= ((line[size_t(k) * bpl + size_t(x / 8)] >> (7 - x % 8)) & 1) << k;
						d.Pixels[size_t(y) * size_t(Width) + size_t(x)] = uint8_t(index);
					}
				}
			}

			if (direct != nullptr)
				for (size_t i = size_t(lastLine + 1) * size_t(Width); i < size_t(Width) * size_t(Height); i++)
					direct[i] = 0xFF000000u;

			if (d.Bits == 1 && d.Planes == 1)
			{
				d.Palette[0] = 0xFF000000u;
				d.Palette[1] = 0xFFFFFFFFu;
				d.Colors = 2;
			}
			else if (d.Bits == 1)
			{
				for (int i = 0; i < 16; i++)
				{
					const uint8_t *c = p + 16 + 3 * i;
					d.Palette[i] = 0xFF000000u | uint32_t(c[0]) << 16 | uint32_t(c[1]) << 8 | c[2];
				}
				d.Colors = 16;
			}
			else if (!rgb)
			{
				// The 256 colours end the lump; a lump too short for them leaves them black.
				if (data.size() >= 128 + 769)
				{
					const uint8_t *c = end - 768;
					for (int i = 0; i < 256; i++)
						d.Palette[i] = 0xFF000000u | uint32_t(c[3 * i]) << 16 | uint32_t(c[3 * i + 1]) << 8 |
						               c[3 * i + 2];
				}
				else
				{
					for (uint32_t &c : d.Palette)
						c = 0xFF000000u;
				}
				d.Colors = 256;
			}
			return d;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			FDecoded d = Decode();
			std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
			if (d.Pixels.empty()) return out;
			if (d.TrueColor())
			{
				const uint8_t *cube = conversion == ConvertLuminance ? nullptr : GamePalette.ColorCube64();
				for (int y = 0; y < Height; y++)
					for (int x = 0; x < Width; x++)
					{
						const uint8_t *c = &d.Pixels[(size_t(y) * size_t(Width) + size_t(x)) * 3];
						out[size_t(x) * size_t(Height) + size_t(y)] =
						    cube == nullptr ? uint8_t(Luminance(c[0], c[1], c[2]))
						                    : cube[(c[0] >> 2) * 4096 + (c[1] >> 2) * 64 + (c[2] >> 2)];
					}
				return out;
			}
			uint8_t map[256] = {};
			if (d.Bits == 1 && d.Planes == 1)
			{
				map[0] = conversion == ConvertLuminance ? 0 : GamePalette.GrayToIndex[0];
				map[1] = conversion == ConvertLuminance ? 255 : GamePalette.GrayToIndex[255];
			}
			else if (d.Colors > 0)
			{
				PaletteToIndexMap(d.Palette, d.Colors, conversion, map);
			}
			return IndicesToColumns(d.Pixels.data(), Width, Height, map);
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			// A 24-bit picture into a whole buffer of its own size is decoded straight into it.
			FDecoded d = Decode(IsWholeBuffer(out, Width, Height) ? out.Pixels.data() : nullptr);
			if (d.Pixels.empty()) return 0;
			if (d.TrueColor())
				out.CopyTrueColorPixels(0, 0, d.Pixels.data(), Width, Height, 3, 3 * Width, 0,
				                        ESourcePixelFormat::Rgb);
			else if (d.Colors > 0)
				out.CopyPalettedPixels(0, 0, d.Pixels.data(), Width, Height, 1, Width, 0, d.Palette);
			return 0;
		}
	};
} // namespace

FImageSource *PCXImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size < 128) return nullptr;
	const int version = data[1], bits = data[3], planes = data[65];
	if (data[0] != 10 || data[2] != 1) return nullptr;
	if (version != 0 && version != 2 && version != 3 && version != 4 && version != 5) return nullptr;
	const int xmin = Get16(data + 4), ymin = Get16(data + 6), xmax = Get16(data + 8), ymax = Get16(data + 10);
	// A picture whose right or bottom edge lies before its left or top one has no size.
	if (xmax < xmin || ymax < ymin) return nullptr;
	const int w = xmax - xmin + 1, h = ymax - ymin + 1;
	if (!SizeIsSane(w, h)) return nullptr;
	const int bpl = Get16(data + 66);
	if (bits == 1)
	{
		if (planes != 1 && planes != 4) return nullptr;
	}
	else if (bits == 8)
	{
		if (bpl != ((xmax - xmin + 2) & ~1)) return nullptr;
	}
	else if (bits != 4)
	{
		return nullptr;
	}
	for (int i = 74; i < 128; i++)
		if (data[i] != 0) return nullptr;
	return new FPCXTexture(lump, w, h);
}
