// TrueType fonts: the characters 10 to 255 of a TrueType lump rendered once at one pixel height
// through FreeType, each glyph a coverage picture drawn white with its coverage as alpha. The
// font manager makes none of them itself; a caller asks the factory for one.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/drawing2d/fonts/font.h"
#include "framework/textures/imagesource.h"

class FTTFGlyph : public FImageSource
{
public:
	// `coverage` is width x height bytes, row by row as the rasteriser wrote them.
	FTTFGlyph(std::vector<uint8_t> coverage, int width, int height, int left, int top,
	          const uint32_t *palette);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;

	std::vector<uint8_t> Coverage;
	const uint32_t *Palette;
};

class FTTFFont : public FFont
{
public:
	// Fatal with "Could not load truetype font file", "Could not get truetype font metrics",
	// "Could not find the glyph id for the space character" or "Could not get the glyph metrics
	// for the space character".
	FTTFFont(const char *name, int height, int lump);
	void LoadTranslation() override;

	// The glyph picture of one rendered character, or null when it has no ink or does not render.
	virtual FImageSource *MakeGlyphImage(void *face, int code);

	// Line metrics at the font's height, in pixels: the descender is negative.
	double Ascender = 0, Descender = 0, LineGap = 0;
	uint32_t Palette[256];
};

FFont *NewTTFFont(const char *name, int height, int lump);
