// The composed image source: the parts copied in list order, later parts covering earlier ones,
// through index remaps on the 8-bit path and through the pixel-copy routines on the 32-bit path.
#include "framework/textures/formats/multipatchtexture.h"

#include <cstring>
#include <emmintrin.h>

#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"

// Builds one picture out of several image sources and composes it afresh on each request. The
// constructor looks up each part's source once, in list order, so the later loops read Parts[i]
// and Sources[i] as a pair and the two lists must stay the same length and order. An 8-bit request
// either lays palette indices over each other directly or, where the parts need it, runs the
// 32-bit CopyPixels into a temporary buffer and reduces the result to 8 bits. UsesGamePalette,
// settled at construction, steers that choice and the handling of index 0.
FMultiPatchTexture::FMultiPatchTexture(int w, int h, const TDynArray<FTexturePart> &parts, bool complex,
                                       bool textual)
    : FImageSource(-1), Parts(parts), Complex(complex), Textual(textual)
{
	Width = w;
	Height = h;
	Masked = true;
	Translucent = -1;
	bool gamePalette = !complex;
	for (const FTexturePart &part : Parts)
	{
		FImageSource *source = part.Image != nullptr ? part.Image->GetImageSource() : nullptr;
		Sources.push_back(source);
		if (source == nullptr || !source->UsesGamePalette) gamePalette = false;
	}
	UsesGamePalette = gamePalette;
}

bool FMultiPatchTexture::SupportsRemap0()
{
	// Once this test is passed, the answer is yes only if each part has a source and that source
	// agrees; one refusal decides for the whole picture.
	if (Textual || UsesGamePalette) return false;
	for (FImageSource *source : Sources)
		if (source == nullptr || !source->SupportsRemap0()) return false;
	return true;
}

bool FMultiPatchTexture::HasOwnPixels()
{
	return !(Parts.Size() == 1 && Parts[0].OriginY != 0 && !Textual);
}

void FMultiPatchTexture::AddPrecacheUse(bool requireTrueColor)
{
	FImageSource::AddPrecacheUse(requireTrueColor);
	// A part with a blend style is composed in 32 bits even for a normal 8-bit request, so its
	// source is announced as needing true colour whatever the caller asked for.
	for (unsigned i = 0; i < Parts.Size(); i++)
		if (Sources[i] != nullptr)
			Sources[i]->AddPrecacheUse(requireTrueColor || Complex || Parts[i].op != 0);
}

int FMultiPatchTexture::AdjustConversion(int conversion) const
{
	if (conversion != ConvertKeepIndex0) return conversion;
	// Index 0 can be kept only where the parts share the game palette and the definition is not
	// textual; otherwise the request falls back to the normal conversion.
	return !Textual && UsesGamePalette ? ConvertKeepIndex0 : ConvertNormal;
}

std::vector<uint8_t> FMultiPatchTexture::CreatePalettedPixels(int conversion)
{
	std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
	if (Parts.Size() == 0 || out.empty()) return out;
	bool trueColor;
	if (conversion == ConvertLuminance)
	{
		// The constructor clears UsesGamePalette for a complex texture or a part without a source,
		// so those take the 32-bit route to luminance.
		trueColor = !UsesGamePalette;
	}
	else
	{
		conversion = AdjustConversion(conversion);
		trueColor = Complex;
		for (const FTexturePart &part : Parts)
			if (part.op != 0) trueColor = true;
	}
	if (trueColor)
		ComposeTrueColor(out.data(), conversion);
	else
		ComposePaletted(out.data(), conversion);
	return out;
}

void FMultiPatchTexture::ComposePaletted(uint8_t *out, int conversion)
{
	for (unsigned i = 0; i < Parts.Size(); i++)
	{
		const FTexturePart &part = Parts[i];
		FImageSource *source = Sources[i];
		if (source == nullptr || source->Width <= 0 || source->Height <= 0) continue;
		const uint8_t *remap = nullptr;
		uint8_t blended[256];
		// Unsigned, because a colour with alpha of 128 or more is negative as int32_t and would
		// pass the range test for special effects below.
		const uint32_t blend = uint32_t(part.Blend);
		if (blend == 0)
		{
			const FColorRemap *translation =
			    part.Translation != 0 ? Translations.TranslationToTable(part.Translation) : nullptr;
			if (translation != nullptr) remap = translation->Remap;
		}
		else if (blend < 0x1000000u)
		{
			if (blend == unsigned(PixelEffectIce))
				remap = GamePalette.IceRemap;
			else if (blend < unsigned(PixelEffectSpecialColormap))
				remap = GamePalette.DesaturationMaps[blend - 2];
			else if (blend - unsigned(PixelEffectSpecialColormap) < SpecialColormapTable.Size())
				remap = SpecialColormapTable[blend - unsigned(PixelEffectSpecialColormap)].Colormap;
		}
		else
		{
			// Full alpha multiplies the colours; less alpha mixes them. With a = 128, a red of 100
			// and a blend red of 200 give (100 * 127 + 200 * 128) / 255 = 150.
			const int a = int(blend >> 24), br = int((blend >> 16) & 255), bg = int((blend >> 8) & 255),
			          bb = int(blend & 255);
			blended[0] = 0;
			for (int c = 1; c < 256; c++)
			{
				const uint32_t col = GamePalette.BaseColors[c];
				const int r = int((col >> 16) & 255), g = int((col >> 8) & 255), b = int(col & 255);
				if (a == 255)
					blended[c] = uint8_t(GamePalette.BestColor(r * br / 255, g * bg / 255, b * bb / 255));
				else
					blended[c] = uint8_t(GamePalette.BestColor((r * (255 - a) + br * a) / 255,
					                                           (g * (255 - a) + bg * a) / 255,
					                                           (b * (255 - a) + bb * a) / 255));
			}
			remap = blended;
		}
		// The tables turn palette indices into palette indices. Luminance bytes are brightness
		// levels, which such a lookup would misread, so recolouring applies to the normal
		// conversion alone.
		if (conversion != ConvertNormal) remap = nullptr;

		PalettedPixels pixels = source->FetchPalettedPixels(conversion);
		// The loops below trust the source's stated size, so a source that delivers fewer bytes is
		// skipped rather than read past its end.
		if (pixels.Length < uint32_t(source->Width) * uint32_t(source->Height)) continue;
		// Sources are column-ordered: one step right is Height bytes, one step down is 1. In a 64
		// x 128 source, texel (2, 5) is at 2 * 128 + 5 = 261.
		FCopyRect r{
		    pixels.Data(), part.OriginX, part.OriginY, source->Width, source->Height, source->Height, 1};
		if (!ClipCopyArea(r, part.Rotate, 0, 0, Width, Height)) continue;
		for (int x = 0; x < r.w; x++)
		{
			uint8_t *column = out + size_t(r.x + x) * size_t(Height) + size_t(r.y);
			const uint8_t *s = r.src + ptrdiff_t(x) * r.colStep;
			int y = 0;
			if (remap == nullptr && r.rowStep == 1)
			{
				// An upright patch's column over the wall's: sixteen texels at a time, index 0 the
				// hole that keeps what lies below.
				const __m128i none = _mm_setzero_si128();
				for (; y + 16 <= r.h; y += 16, s += 16)
				{
					const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(s));
					const __m128i below = _mm_loadu_si128(reinterpret_cast<const __m128i *>(column + y));
					const __m128i hole = _mm_cmpeq_epi8(v, none);
					_mm_storeu_si128(reinterpret_cast<__m128i *>(column + y),
					                 _mm_or_si128(_mm_andnot_si128(hole, v), _mm_and_si128(hole, below)));
				}
			}
			// Finishes what the blocks left, such as the last 8 rows of 40, and does whole columns
			// that are remapped or not contiguous. The hole test looks at the source index, before
			// the remap.
			for (; y < r.h; y++, s += r.rowStep)
			{
				const uint8_t index = *s;
				if (index != 0) column[y] = remap != nullptr ? remap[index] : index;
			}
		}
	}
}

void FMultiPatchTexture::ComposeTrueColor(uint8_t *out, int conversion)
{
	FPixelBuffer composed(Width, Height);
	CopyPixels(composed, ConvertNormal);
	const uint8_t *cube = conversion == ConvertLuminance ? nullptr : GamePalette.ColorCube64();
	for (int y = 0; y < Height; y++)
		for (int x = 0; x < Width; x++)
		{
			const uint32_t c = composed.Pixels[size_t(y) * size_t(Width) + size_t(x)];
			// Fully transparent pixels keep the 0 that the caller filled in; even the faintest
			// alpha above that yields a solid index.
			if ((c >> 24) == 0) continue;
			const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
			// Turns row order into column order. The cube has 64 levels per channel, so (255, 128,
			// 0) reads entry 63 * 4096 + 32 * 64 + 0 = 260096.
			out[size_t(x) * size_t(Height) + size_t(y)] =
			    cube == nullptr ? uint8_t((r * 77 + g * 143 + b * 37) >> 8)
			                    : cube[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)];
		}
}

int FMultiPatchTexture::CopyPixels(FPixelBuffer &out, int conversion)
{
	conversion = AdjustConversion(conversion);
	for (unsigned i = 0; i < Parts.Size(); i++)
	{
		const FTexturePart &part = Parts[i];
		FImageSource *source = Sources[i];
		if (source == nullptr) continue;
		FPixelCopyParams params;
		params.op = part.op;
		params.alpha = part.Alpha;
		// Alpha is 16.16 fixed point with 65536 as one, so the two weights add up to exactly one.
		params.inverseAlpha = 65536 - part.Alpha;
		const uint32_t blend = uint32_t(part.Blend);
		if (blend != 0 && blend < 0x1000000u)
		{
			params.effect = int32_t(blend);
		}
		else if (blend != 0)
		{
			const int a = int(blend >> 24);
			const int channel[3] = {int((blend >> 16) & 255), int((blend >> 8) & 255), int(blend & 255)};
			if (a == 255)
			{
				params.effect = PixelEffectMultiplyColor;
				for (int k = 0; k < 3; k++)
					params.color[k] = channel[k] * 65536 / 255;
			}
			else
			{
				// The colour is stored already multiplied by its weight, with the weight left for
				// the picture in color[3]: a = 128 gives f = 32896 and color[3] = 32640.
				params.effect = PixelEffectMixColor;
				const int f = a * 65536 / 255;
				for (int k = 0; k < 3; k++)
					params.color[k] = channel[k] * f;
				params.color[3] = 65536 - f;
			}
		}
		const FColorRemap *translation =
		    part.Translation != 0 ? Translations.TranslationToTable(part.Translation) : nullptr;
		// The translation goes in as the palette the source is drawn with, while the blend is
		// applied during the copy, so a part can have both here.
		FPixelBuffer bitmap =
		    source->GetCachedBitmap(translation != nullptr ? translation->Palette : nullptr, conversion);
		if (bitmap.Width <= 0 || bitmap.Height <= 0 || bitmap.Data() == nullptr) continue;
		out.CopyTrueColorPixels(part.OriginX, part.OriginY, reinterpret_cast<const uint8_t *>(bitmap.Data()),
		                        bitmap.Width, bitmap.Height, 4, 4 * bitmap.Width, part.Rotate,
		                        ESourcePixelFormat::Bgra, &params);
	}
	return -1;
}
