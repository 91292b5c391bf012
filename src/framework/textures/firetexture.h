// The fire of the animation definitions: a 64 x 128 field of indices into the fire's own colours
// whose bottom row is the flame's source and that burns upward one step at a time.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/textures/gametexture.h"
#include "framework/utility/dynarray.h"

class FireTexture : public FTexture
{
public:
	static constexpr int FireWidth = 64, FireHeight = 128;

	FireTexture();
	// ARGB colours, index 0 the coldest; the bottom row becomes the hottest of them.
	void SetPalette(const TDynArray<uint32_t> &colors);
	// One burn step; the caller refreshes what the renderers keep of the picture.
	void Update();

	FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency) override;
	std::vector<uint8_t> GetPalettedPixels(bool luminance) override;

	// Row by row, FireWidth x FireHeight indices into Palette.
	std::vector<uint8_t> Image;
	TDynArray<uint32_t> Palette;
};
