// The image sources of the games' own picture formats: column-post patches (with tall patches),
// raw flats, the automap page and IMGZ pictures.
#pragma once

#include "framework/textures/imagesource.h"

class FPatchTexture : public FImageSource
{
public:
	bool badPatch = false;
	bool isAlpha = false;

	FPatchTexture(int lump, const uint8_t *data, size_t size, bool alpha);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	bool SupportsRemap0() override { return !badPatch; }
	int CopyPixels(FPixelBuffer &out, int conversion) override;

	// Decodes a patch lump; pixels outside the lump are never read: a post running past its end
	// draws only what lies inside.
	static void DecodePosts(const uint8_t *data, size_t size, int width, int height, const uint8_t *remap,
	                        uint8_t *out);
};

class FFlatTexture : public FImageSource
{
public:
	FFlatTexture(int lump, size_t size);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
};

class FAutomapTexture : public FImageSource
{
public:
	FAutomapTexture(int lump, size_t size);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
};

class FIMGZTexture : public FImageSource
{
public:
	bool isAlpha = true;
	FIMGZTexture(int lump, const uint8_t *data, bool alpha);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;
};

// Row-ordered bytes to the column order of image sources, each through `remap`.
std::vector<uint8_t> RowsToColumns(const uint8_t *rows, int w, int h, const uint8_t *remap);
// The first w x h bytes of a lump of row-ordered palette indices (`fill` where the lump ends early)
// in column order, through the luminance remap for conversion 1, else the index map.
std::vector<uint8_t> ReadRawPicture(int lump, int w, int h, uint8_t fill, int conversion);

// The pixel remap of palette images for a conversion: the index map (index 0 to its look-alike),
// with index 0 kept for conversion 2, or the luminance of each index for conversion 1.
const uint8_t *PaletteRemapFor(int conversion, uint8_t (&scratch)[256]);
