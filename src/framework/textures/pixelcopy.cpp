// The 120 true-colour row routines and 10 paletted block routines. Each (format, operation) pair
// is its own instantiation, so no pixel loop tests a format or an operation; the effect is chosen
// once per call and has its own loop.
#include "framework/textures/pixelcopy.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

const uint32_t IceRamp[16] = {
    0x0A0812, 0x0F0F1A, 0x141024, 0x1E1A2E, 0x282439, 0x322E43, 0x3B394E, 0x454358,
    0x4F4D63, 0x59576D, 0x636178, 0x6D6B82, 0x76768D, 0x808097, 0x8A8AA2, 0x9494AC,
};

void ConvertYCbCr(int y, int cb, int cr, int &r, int &g, int &b)
{
	const double Y = y, Cb = cb - 128, Cr = cr - 128;
	// G subtracts its two products one after the other; grouping them first changes some results.
	const double R = Cr * 1.402 + Y;
	const double G = (Y - Cb * 0.34414) - Cr * 0.71414;
	const double B = Cb * 1.772 + Y;
	r = std::clamp(int(R), 0, 255);
	g = std::clamp(int(G), 0, 255);
	b = std::clamp(int(B), 0, 255);
}

namespace
{
	struct FRgba
	{
		int r, g, b, a;
	};

	template <ESourcePixelFormat F> struct FReader;

	template <> struct FReader<ESourcePixelFormat::Rgb>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[0], p[1], p[2], 255}; }
	};
	template <> struct FReader<ESourcePixelFormat::RgbKeyed>
	{
		static bool Keyed() { return true; }
		static FRgba Read(const uint8_t *p) { return {p[0], p[1], p[2], 255}; }
	};
	template <> struct FReader<ESourcePixelFormat::Rgba>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[0], p[1], p[2], p[3]}; }
	};
	template <> struct FReader<ESourcePixelFormat::GrayAlpha>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[0], p[0], p[0], p[1]}; }
	};
	template <> struct FReader<ESourcePixelFormat::InvertedCmyk>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p)
		{
			const int k = p[3];
			return {k - (((256 - p[0]) * k) >> 8), k - (((256 - p[1]) * k) >> 8),
			        k - (((256 - p[2]) * k) >> 8), 255};
		}
	};
	template <> struct FReader<ESourcePixelFormat::YCbCr>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p)
		{
			FRgba c{0, 0, 0, 255};
			ConvertYCbCr(p[0], p[1], p[2], c.r, c.g, c.b);
			return c;
		}
	};
	template <> struct FReader<ESourcePixelFormat::Ycck>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p)
		{
			int r, g, b;
			ConvertYCbCr(p[0], p[1], p[2], r, g, b);
			const int k = p[3];
			return {k - ((r * k) >> 8), k - ((g * k) >> 8), k - ((b * k) >> 8), 255};
		}
	};
	template <> struct FReader<ESourcePixelFormat::Bgr>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[2], p[1], p[0], 255}; }
	};
	template <> struct FReader<ESourcePixelFormat::Bgra>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[2], p[1], p[0], p[3]}; }
	};
	template <> struct FReader<ESourcePixelFormat::Gray16>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p) { return {p[1], p[1], p[1], 255}; }
	};
	template <> struct FReader<ESourcePixelFormat::Rgb555>
	{
		static bool Keyed() { return false; }
		static FRgba Read(const uint8_t *p)
		{
			const int v = p[0] + 256 * p[1];
			return {((v >> 10) & 31) << 3, ((v >> 5) & 31) << 3, (v & 31) << 3, 255};
		}
	};
	template <> struct FReader<ESourcePixelFormat::PaletteEntry> : FReader<ESourcePixelFormat::Bgra>
	{
	};

	// Combines colour c (after the effect) and source alpha a with destination pixel d.
	template <EPixelCopyOp Op>
	inline void Combine(uint8_t *d, int r, int g, int b, int a, const FPixelCopyParams *p)
	{
		if constexpr (Op != EPixelCopyOp::Replace)
			if (a == 0) return;
		auto each = [&](auto &&f)
		{
			d[0] = uint8_t(f(b, int(d[0])));
			d[1] = uint8_t(f(g, int(d[1])));
			d[2] = uint8_t(f(r, int(d[2])));
		};
		if constexpr (Op == EPixelCopyOp::Copy || Op == EPixelCopyOp::Replace)
		{
			d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r), d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::Translucent)
		{
			const int al = p->alpha, ia = p->inverseAlpha;
			each([=](int c, int dc) { return (dc * ia + c * al) >> 16; });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::Add)
		{
			const int al = p->alpha;
			each([=](int c, int dc) { return std::min(255, ((dc << 16) + c * al) >> 16); });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::Subtract)
		{
			const int al = p->alpha;
			each([=](int c, int dc) { return std::max(0, ((dc << 16) - c * al) >> 16); });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::ReverseSubtract)
		{
			const int al = p->alpha;
			each([=](int c, int dc) { return std::max(0, (c * al - (dc << 16)) >> 16); });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::Modulate)
		{
			each([](int c, int dc) { return c * dc / 255; });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::CopyAlpha)
		{
			each([=](int c, int dc) { return (c * a + dc * (255 - a)) / 255; });
			d[3] = uint8_t(a);
		}
		else if constexpr (Op == EPixelCopyOp::CopyNewAlpha)
		{
			d[0] = uint8_t(b), d[1] = uint8_t(g), d[2] = uint8_t(r);
			d[3] = uint8_t((a * p->alpha) >> 16);
		}
		else if constexpr (Op == EPixelCopyOp::Overlay)
		{
			each([=](int c, int dc) { return (c * a + dc * (255 - a)) / 255; });
			d[3] = uint8_t(std::max(int(d[3]), a));
		}
	}

	inline int Grey(int r, int g, int b)
	{
		return (77 * r + 143 * g + 36 * b) >> 8;
	}

	template <ESourcePixelFormat F, EPixelCopyOp Op, class Effect>
	void RowLoop(uint8_t *dest, const uint8_t *src, int count, int step, const FPixelCopyParams *params,
	             uint8_t kr, uint8_t kg, uint8_t kb, Effect &&effect)
	{
		for (int i = 0; i < count; i++, src += step, dest += 4)
		{
			FRgba c = FReader<F>::Read(src);
			if (FReader<F>::Keyed() && src[0] == kr && src[1] == kg && src[2] == kb) c.a = 0;
			effect(c);
			Combine<Op>(dest, c.r & 255, c.g & 255, c.b & 255, c.a, params);
		}
	}

	template <ESourcePixelFormat F, EPixelCopyOp Op>
	void CopyTrueColorRow(uint8_t *dest, const uint8_t *src, int count, int step,
	                      const FPixelCopyParams *params, uint8_t kr, uint8_t kg, uint8_t kb)
	{
		if (count <= 0) return;
		const int effect = params != nullptr ? params->effect : PixelEffectNone;
		if (effect == PixelEffectNone)
		{
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb, [](FRgba &) {});
		}
		else if (effect == PixelEffectMultiplyColor)
		{
			const int m0 = params->color[0], m1 = params->color[1], m2 = params->color[2];
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb,
			               [=](FRgba &c)
			               {
				               c.r = (c.r * m0) >> 16;
				               c.g = (c.g * m1) >> 16;
				               c.b = (c.b * m2) >> 16;
			               });
		}
		else if (effect == PixelEffectMixColor)
		{
			const int a0 = params->color[0], a1 = params->color[1], a2 = params->color[2],
			          m = params->color[3];
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb,
			               [=](FRgba &c)
			               {
				               c.r = (c.r * m + a0) >> 16;
				               c.g = (c.g * m + a1) >> 16;
				               c.b = (c.b * m + a2) >> 16;
			               });
		}
		else if (effect < 0)
		{
			return;
		}
		else if (effect == PixelEffectIce)
		{
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb,
			               [](FRgba &c)
			               {
				               const uint32_t ice = IceRamp[(77 * c.r + 143 * c.g + 36 * c.b) >> 12];
				               c.r = int(ice >> 16) & 255;
				               c.g = int(ice >> 8) & 255;
				               c.b = int(ice) & 255;
			               });
		}
		else if (effect < PixelEffectSpecialColormap)
		{
			const int d = effect - 1;
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb,
			               [=](FRgba &c)
			               {
				               const int grey = Grey(c.r, c.g, c.b) * d;
				               c.r = (c.r * (31 - d) + grey) / 31;
				               c.g = (c.g * (31 - d) + grey) / 31;
				               c.b = (c.b * (31 - d) + grey) / 31;
			               });
		}
		else
		{
			// Only an existing special colormap colours the pixels; any other number copies
			// them without an effect rather than reading past the list.
			const unsigned n = unsigned(effect - PixelEffectSpecialColormap);
			if (n >= SpecialColormapTable.Size())
			{
				RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb, [](FRgba &) {});
				return;
			}
			const uint32_t *table = SpecialColormapTable[n].GrayToColor;
			RowLoop<F, Op>(dest, src, count, step, params, kr, kg, kb,
			               [=](FRgba &c)
			               {
				               const uint32_t col = table[Grey(c.r, c.g, c.b)];
				               c.r = int(col >> 16) & 255;
				               c.g = int(col >> 8) & 255;
				               c.b = int(col) & 255;
			               });
		}
	}

	template <EPixelCopyOp Op>
	void CopyPalettedBlock(uint8_t *dest, const uint8_t *src, int width, int height, int pitch, int colStep,
	                       int rowStep, int, const uint32_t *palette, const FPixelCopyParams *params)
	{
		if (width <= 0 || height <= 0) return;
		for (int y = 0; y < height; y++)
		{
			const uint8_t *s = src + ptrdiff_t(y) * rowStep;
			uint8_t *d = dest + ptrdiff_t(y) * pitch;
			for (int x = 0; x < width; x++, s += colStep, d += 4)
			{
				const uint32_t e = palette[*s];
				Combine<Op>(d, int(e >> 16) & 255, int(e >> 8) & 255, int(e) & 255, int(e >> 24), params);
			}
		}
	}

	template <int Op, int... Formats>
	constexpr void FillRow(CopyTrueColorRowFunc *table, std::integer_sequence<int, Formats...>)
	{
		((table[Op * NumSourcePixelFormats + Formats] =
		      &CopyTrueColorRow<ESourcePixelFormat(Formats), EPixelCopyOp(Op)>),
		 ...);
	}

	template <int... Ops> struct FTables
	{
		CopyTrueColorRowFunc TrueColor[NumPixelCopyOps * NumSourcePixelFormats] = {};
		CopyPalettedBlockFunc Paletted[12] = {};
		constexpr FTables()
		{
			(FillRow<Ops>(TrueColor, std::make_integer_sequence<int, NumSourcePixelFormats>()), ...);
			((Paletted[Ops] = &CopyPalettedBlock<EPixelCopyOp(Ops)>), ...);
		}
	};
	constexpr FTables<0, 1, 2, 3, 4, 5, 6, 7, 8, 9> CopyTables;
	static_assert(NumPixelCopyOps == 10);
} // namespace

const CopyTrueColorRowFunc *const TrueColorCopyTable = CopyTables.TrueColor;
const CopyPalettedBlockFunc *const PalettedCopyTable = CopyTables.Paletted;

bool ClipCopyArea(FCopyRect &r, int rotate, int clipX, int clipY, int clipWidth, int clipHeight)
{
	const int W = r.w, H = r.h;
	if (W <= 0 || H <= 0) return false;
	const ptrdiff_t cs = r.colStep, rs = r.rowStep;
	ptrdiff_t origin = 0, xstep = cs, ystep = rs;
	switch (rotate & 7)
	{
	case 0:
		break;
	case 1:
		origin = (H - 1) * rs, xstep = -rs, ystep = cs;
		break;
	case 2:
		origin = (W - 1) * cs + (H - 1) * rs, xstep = -cs, ystep = -rs;
		break;
	case 3:
		origin = (W - 1) * cs, xstep = rs, ystep = -cs;
		break;
	case 4:
		origin = (W - 1) * cs, xstep = -cs, ystep = rs;
		break;
	case 5:
		origin = (W - 1) * cs + (H - 1) * rs, xstep = -rs, ystep = -cs;
		break;
	case 6:
		origin = (H - 1) * rs, xstep = cs, ystep = -rs;
		break;
	case 7:
		xstep = rs, ystep = cs;
		break;
	}
	r.src += origin;
	if ((rotate & 1) != 0) std::swap(r.w, r.h);
	r.colStep = int(xstep);
	r.rowStep = int(ystep);

	if (r.x < clipX)
	{
		r.w -= clipX - r.x;
		r.src += ptrdiff_t(clipX - r.x) * r.colStep;
		r.x = clipX;
	}
	if (r.x + r.w > clipX + clipWidth) r.w = clipX + clipWidth - r.x;
	if (r.y < clipY)
	{
		r.h -= clipY - r.y;
		r.src += ptrdiff_t(clipY - r.y) * r.rowStep;
		r.y = clipY;
	}
	if (r.y + r.h > clipY + clipHeight) r.h = clipY + clipHeight - r.y;
	return r.w > 0 && r.h > 0;
}

namespace
{
	bool ClipToBuffer(const FPixelBuffer &buffer, FCopyRect &r, int rotate)
	{
		const int cx = buffer.ClipX, cy = buffer.ClipY;
		const int cw = buffer.ClipWidth < 0 ? buffer.Width - cx : buffer.ClipWidth;
		const int ch = buffer.ClipHeight < 0 ? buffer.Height - cy : buffer.ClipHeight;
		return ClipCopyArea(r, rotate, cx, cy, cw, ch);
	}

	// The copies write only where the buffer holds its own pixels.
	bool Writable(const FPixelBuffer &buffer)
	{
		return buffer.OwnsPixels() && buffer.Width > 0 && buffer.Height > 0 &&
		       buffer.Pixels.size() >= size_t(buffer.Width) * size_t(buffer.Height);
	}
} // namespace

void FPixelBuffer::CopyTrueColorPixels(int x, int y, const uint8_t *src, int w, int h, int colStep,
                                       int rowStep, int rotate, ESourcePixelFormat format,
                                       const FPixelCopyParams *params, uint8_t keyR, uint8_t keyG,
                                       uint8_t keyB)
{
	if (!Writable(*this)) return;
	FCopyRect r{src, x, y, w, h, colStep, rowStep};
	if (!ClipToBuffer(*this, r, rotate)) return;
	const int op = params != nullptr ? params->op : 0;
	if (op < 0 || op >= NumPixelCopyOps) return;
	const CopyTrueColorRowFunc row = TrueColorCopyTable[op * NumSourcePixelFormats + int(format)];
	uint8_t *dest =
	    reinterpret_cast<uint8_t *>(Pixels.data()) + ptrdiff_t(r.x) * 4 + ptrdiff_t(Pitch()) * r.y;
	for (int i = 0; i < r.h; i++)
		row(dest + ptrdiff_t(Pitch()) * i, r.src + ptrdiff_t(i) * r.rowStep, r.w, r.colStep, params, keyR,
		    keyG, keyB);
}

void FPixelBuffer::CopyPalettedPixels(int x, int y, const uint8_t *src, int w, int h, int colStep,
                                      int rowStep, int rotate, const uint32_t *palette,
                                      const FPixelCopyParams *params)
{
	if (!Writable(*this)) return;
	FCopyRect r{src, x, y, w, h, colStep, rowStep};
	if (!ClipToBuffer(*this, r, rotate)) return;
	const int op = params != nullptr ? params->op : 0;
	if (op < 0 || op >= NumPixelCopyOps) return;
	uint32_t effected[256];
	if (params != nullptr && params->effect != PixelEffectNone)
	{
		std::fill(std::begin(effected), std::end(effected), 0u);
		TrueColorCopyTable[int(ESourcePixelFormat::PaletteEntry)](reinterpret_cast<uint8_t *>(effected),
		                                                          reinterpret_cast<const uint8_t *>(palette),
		                                                          256, 4, params, 0, 0, 0);
		palette = effected;
	}
	else if (params != nullptr && params->palette != nullptr)
	{
		palette = params->palette;
	}
	uint8_t *dest =
	    reinterpret_cast<uint8_t *>(Pixels.data()) + ptrdiff_t(r.x) * 4 + ptrdiff_t(Pitch()) * r.y;
	PalettedCopyTable[op](dest, r.src, r.w, r.h, Pitch(), r.colStep, r.rowStep, rotate, palette, params);
}
