// FFontChar2: the image source of one glyph inside a FON1, FON2 or BMF font lump. The font sets
// its palette; the glyph's pixels are read from the lump on every request, never past its end.
#pragma once

#include "framework/textures/imagesource.h"

class FFontChar2 : public FImageSource
{
public:
	FFontChar2(int fontlump, int sourcepos, int width, int height, int leftofs = 0, int topofs = 0);

	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;
	void SetSourceRemap(const uint32_t *palette) { SourceRemap = palette; }

	int FontLump;
	int SourcePos;
	const uint32_t *SourceRemap = nullptr;
};
