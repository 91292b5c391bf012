// The composed image source: a picture assembled from other images, each placed at an origin,
// turned or mirrored, recoloured and blended. TEXTURE1/TEXTURE2 walls and TEXTURES definitions
// become one; it composes its pixels on every request, in 8 bits or in 32.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/textures/imagesource.h"
#include "framework/utility/dynarray.h"

class FTexture;

// One part of a composed texture: where its picture goes and how it is drawn.
struct FTexturePart
{
	FTexture *Image = nullptr; // the picture, once resolved (not counted: the texture holds it)
	int16_t OriginX = 0;
	int16_t OriginY = 0;
	uint8_t Rotate = 0; // quarter turns in bits 0-1, mirror in bit 2
	uint8_t op = 0;     // the blend style
	int32_t Blend = 0;  // a colour with alpha in the top byte, or a special colormap (1..38)
	int32_t Alpha = 65536;
	int32_t Translation = 0; // a translation id made for the part, 0 none
};

class FMultiPatchTexture : public FImageSource
{
public:
	FMultiPatchTexture(int w, int h, const TDynArray<FTexturePart> &parts, bool complex, bool textual);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	bool SupportsRemap0() override;
	// False only for a single part shifted vertically in a TEXTURE1/TEXTURE2 definition, whose
	// raw version is the part itself.
	bool HasOwnPixels() override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;
	void AddPrecacheUse(bool requireTrueColor) override;

	TDynArray<FTexturePart> Parts;
	bool Complex;
	bool Textual;

private:
	int AdjustConversion(int conversion) const;
	void ComposePaletted(uint8_t *out, int conversion);
	void ComposeTrueColor(uint8_t *out, int conversion);
	// Each part's image source, null for a part without one.
	std::vector<FImageSource *> Sources;
};
