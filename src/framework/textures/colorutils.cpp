// The colour utilities and the inverse palette tables.
#include "framework/textures/colorutils.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/palette.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/scanner.h"

namespace
{
	// Powers of every channel difference from 0 to 255, kept between calls so that a search needs
	// only look-ups and additions. Unbuilt forces the first build whatever exponent is asked for.
	struct FPowTable
	{
		double Power[256];
		float Exponent = 0;
		bool Unbuilt = true;
	} PowTable;

	// Storage for BlendColorRows 1 to 63, with row j at index j - 1.
	uint32_t MaskedBlendRows[63][256];
} // namespace

uint8_t ColorCube32[32 * 32 * 32];
uint32_t BlendColorTable[65][256];
uint32_t InverseBlendColorTable[65][256];
uint32_t *BlendColorRows[65];

// The components must lie in 0..255, since their differences index the power table, and `first`
// must be a valid entry because it is read even when the range is empty. With exponent 2, a
// difference of 51 in one channel adds 0.2 * 0.2 = 0.04.
int FindNearestColorPow(const uint32_t *palette, int r, int g, int b, bool reverse, int first, float exponent,
                        int end)
{
	if (PowTable.Unbuilt || PowTable.Exponent != exponent)
	{
		for (int i = 0; i < 256; i++)
			PowTable.Power[i] = std::pow(i / 255.0, double(exponent));
		PowTable.Exponent = exponent;
		PowTable.Unbuilt = false;
	}
	auto distance = [&](int p)
	{
		const uint32_t c = palette[p];
		return PowTable.Power[std::abs(r - int((c >> 16) & 255))] +
		       PowTable.Power[std::abs(g - int((c >> 8) & 255))] + PowTable.Power[std::abs(b - int(c & 255))];
	};
	int best = first;
	double bestdist = distance(first);
	if (!reverse && bestdist == 0) return best;
	for (int p = first + 1; p < end; p++)
	{
		const double d = distance(p);
		// Accepting an equal distance is what lets the last of several equally near entries win in
		// reverse.
		if (reverse ? d <= bestdist : d < bestdist)
		{
			best = p;
			bestdist = d;
			if (!reverse && d == 0) return best;
		}
	}
	return best;
}

void BlendPaletteEntries(const uint32_t *from, uint32_t *to, int count, int r, int g, int b, int amount)
{
	// This case copies entries whole, top byte included, and memmove allows the two ranges to
	// overlap.
	if (amount == 0)
	{
		if (from != to) memmove(to, from, size_t(std::max(count, 0)) * 4);
		return;
	}
	if (amount == 256)
	{
		const uint32_t c = uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
		for (int i = 0; i < count; i++)
			to[i] = c;
		return;
	}
	for (int i = 0; i < count; i++)
	{
		const uint32_t c = from[i];
		// Going from 100 to 200 with amount 64 gives (100 * 192 + 200 * 64) / 256 = 125.
		const int nr = (int((c >> 16) & 255) * (256 - amount) + r * amount) / 256;
		const int ng = (int((c >> 8) & 255) * (256 - amount) + g * amount) / 256;
		const int nb = (int(c & 255) * (256 - amount) + b * amount) / 256;
		to[i] = uint32_t(nr & 255) << 16 | uint32_t(ng & 255) << 8 | uint32_t(nb & 255);
	}
}

void RGBtoHSV(float r, float g, float b, float *h, float *s, float *v)
{
	// Grey has no hue, and leaving here keeps delta from being zero in the divisions below.
	if (r == g && g == b)
	{
		*h = 0, *s = 0, *v = r;
		return;
	}
	const float max = std::max({r, g, b}), min = std::min({r, g, b}), delta = max - min;
	*s = delta / max;
	*v = max;
	float hue;
	if (r == max)
		hue = (g - b) / delta;
	else if (g == max)
		hue = 2 + (b - r) / delta;
	else
		hue = 4 + (r - g) / delta;
	hue *= 60;
	// Reds leaning to blue come out negative: (1, 0, 0.5) gives -0.5 * 60 = -30, which becomes
	// 330.
	if (hue < 0) hue += 360;
	*h = hue;
}

void HSVtoRGB(float *r, float *g, float *b, float h, float s, float v)
{
	if (s == 0)
	{
		*r = *g = *b = v;
		return;
	}
	const float hh = h / 60;
	// The sector of the colour circle, 60 degrees each, decides which channel gets v, p, or the
	// falling q or rising t. Hue 330 with s and v at 1 gives sector 5 and f 0.5, so the default
	// case returns (1, 0, 0.5).
	const int i = int(std::floor(hh));
	const float f = hh - float(i);
	const float p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
	switch (i)
	{
	case 0:
		*r = v, *g = t, *b = p;
		break;
	case 1:
		*r = q, *g = v, *b = p;
		break;
	case 2:
		*r = p, *g = v, *b = t;
		break;
	case 3:
		*r = p, *g = q, *b = v;
		break;
	case 4:
		*r = t, *g = p, *b = v;
		break;
	default:
		*r = v, *g = p, *b = q;
		break;
	}
}

// Sorts palette entries and wanted colours into one list, so that exact matches become neighbours
// and only the rest need the slower nearest search. Entry 0 is left out and thus never matched; it
// remains the answer for unused colours.
void MatchColorsToPalette(const uint32_t *palette, const uint32_t *colors, uint8_t *out, const bool *used,
                          int count)
{
	struct FRecord
	{
		uint32_t Color;
		int Kind; // 0 a palette entry, 1 a colour to match
		int Index;
	};
	std::vector<FRecord> records;
	records.reserve(size_t(255 + std::max(count, 0)));
	for (int i = 1; i < 256; i++)
		records.push_back({palette[i] & 0xFFFFFF, 0, i});
	for (int i = 0; i < count; i++)
	{
		if (used != nullptr && !used[i])
			out[i] = 0;
		else
			records.push_back({colors[i] & 0xFFFFFF, 1, i});
	}
	// Equal colours: the colours to match before the palette entries, so that one directly
	// followed by an entry of its colour takes that entry.
	std::stable_sort(records.begin(), records.end(),
	                 [](const FRecord &a, const FRecord &b)
	                 { return a.Color != b.Color ? a.Color < b.Color : a.Kind > b.Kind; });
	for (size_t i = 0; i < records.size(); i++)
	{
		const FRecord &rec = records[i];
		if (rec.Kind != 1) continue;
		// Of several equal wanted colours only the last stands next to the entry; the ones before
		// it go through the search. Among equal palette entries the stable sort puts the lowest
		// index first.
		if (i + 1 < records.size() && records[i + 1].Kind == 0 && records[i + 1].Color == rec.Color)
		{
			out[rec.Index] = uint8_t(records[i + 1].Index);
			// Steps over the palette entry just taken.
			i++;
			continue;
		}
		out[rec.Index] = uint8_t(FindNearestColor(palette, int((rec.Color >> 16) & 255),
		                                          int((rec.Color >> 8) & 255), int(rec.Color & 255), 1, 255));
	}
}

uint32_t AverageColor(const uint32_t *pixels, int count, uint32_t limit)
{
	if (count <= 0) return 0x00FFFFFF;
	uint64_t r = 0, g = 0, b = 0;
	for (int i = 0; i < count; i++)
	{
		r += (pixels[i] >> 16) & 255;
		g += (pixels[i] >> 8) & 255;
		b += pixels[i] & 255;
	}
	r /= uint64_t(count), g /= uint64_t(count), b /= uint64_t(count);
	const uint64_t m = std::max({r, g, b});
	// Scaling by the brightest channel keeps the hue: a mean of (50, 100, 25) with limit 200
	// becomes (100, 200, 50). Black is left alone, as it would divide by zero.
	if (m != 0 && limit != 0)
	{
		r = limit * r / m;
		g = limit * g / m;
		b = limit * b / m;
	}
	return 0xFF000000u | uint32_t(r & 255) << 16 | uint32_t(g & 255) << 8 | uint32_t(b & 255);
}

int ReadPalette(int lump, uint8_t *buffer)
{
	memset(buffer, 0, 768);
	if (lump < 0) return 0;
	FileData data = fileSystem.ReadFile(lump);
	const uint8_t *p = data.bytes();
	const size_t size = data.size();
	static const uint8_t pngSignature[8] = {0x89, 'P', 'N', 'G', 13, 10, 26, 10};
	if (size >= 8 && memcmp(p, pngSignature, 8) == 0)
	{
		const FString name = fileSystem.GetLumpFullPath(lump);
		// The first chunk after the 8-byte signature and the 25-byte IHDR chunk starts at 33.
		for (size_t at = 33;;)
		{
			if (at + 8 > size)
				throw CRecoverableError(
				    FString::MakeFormatted("%s contains no palette", name.GetText()).GetText());
			const uint32_t length =
			    uint32_t(p[at]) << 24 | uint32_t(p[at + 1]) << 16 | uint32_t(p[at + 2]) << 8 | p[at + 3];
			const uint8_t *type = p + at + 4;
			// PLTE has to come before the image data, so reaching IDAT or IEND means there is
			// none.
			if (memcmp(type, "IDAT", 4) == 0 || memcmp(type, "IEND", 4) == 0)
				throw CRecoverableError(
				    FString::MakeFormatted("%s contains no palette", name.GetText()).GetText());
			if (memcmp(type, "PLTE", 4) == 0)
			{
				// Bounded by the chunk, the caller's 768 bytes and what is left of the file.
				const size_t n = std::min<size_t>({length, 768, size - at - 8});
				memcpy(buffer, p + at + 8, n);
				return int(n / 3);
			}
			// Moves past the length and type, the data and the 4-byte checksum.
			at += 8 + size_t(length) + 4;
		}
	}
	if (size >= 8 && memcmp(p, "JASC-PAL", 8) == 0)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		// Passes the magic word and the version number; the second number read is the colour
		// count, clamped so that the triples fit the buffer.
		sc.MustGetString();
		sc.MustGetNumber();
		sc.MustGetNumber();
		const int count = std::min(256, std::max(0, sc.Number));
		for (int i = 0; i < count * 3; i++)
		{
			sc.MustGetNumber();
			if (sc.Number < 0 || sc.Number > 255) sc.ScriptError("Color %d value out of range.", sc.Number);
			buffer[i] = uint8_t(sc.Number);
		}
		return count;
	}
	// A shorter raw lump still reports 256 colours, the remaining ones black from the clearing
	// above.
	memcpy(buffer, p, std::min<size_t>(size, 768));
	return 256;
}

void BuildInverseTables(const uint32_t *palette)
{
	// Compares addresses, not contents: only the game palette's own array can reuse its ready
	// cube, and another palette gets a cube computed for it.
	if (palette == GamePalette.BaseColors)
		memcpy(ColorCube32, GamePalette.ColorCube32(), sizeof(ColorCube32));
	else if (GamePalette.Loaded)
		FillColorCube(palette, 5, ColorCube32);
	else
		memset(ColorCube32, 1, sizeof(ColorCube32));
	GamePalette.ColorCube64();
	for (int j = 0; j <= 64; j++)
		for (int k = 0; k < 256; k++)
		{
			const uint32_t c = palette[k];
			const uint32_t r = (c >> 16) & 255, g = (c >> 8) & 255, b = c & 255;
			// Packs red from bit 20, blue from bit 10 and green from bit 0. A field is at most (64
			// * 255) >> 4 = 1020, which fits its 10 bits; half weight, j = 32, turns 255 into 510.
			BlendColorTable[j][k] = ((j * r) >> 4) << 20 | ((j * b) >> 4) << 10 | ((j * g) >> 4);
			InverseBlendColorTable[j][k] =
			    ((((255 - r) * j) >> 4) << 20 | (((255 - b) * j) >> 4) << 10 | (((255 - g) * j) >> 4)) &
			    0x3FEFFBFF;
		}
	// The end rows point straight into BlendColorTable without the mask. The row pointers are null
	// until this function has run.
	BlendColorRows[0] = BlendColorTable[0];
	for (int j = 1; j < 64; j++)
	{
		for (int k = 0; k < 256; k++)
			MaskedBlendRows[j - 1][k] = BlendColorTable[j][k] & 0x3FEFFBFF;
		BlendColorRows[j] = MaskedBlendRows[j - 1];
	}
	BlendColorRows[64] = BlendColorTable[64];
}
