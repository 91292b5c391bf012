// The presenter's palette texture "@@palette@@": 256 x 1 pixels of the game palette, all
// opaque, which the GPU uses to turn a paletted software picture into colours. Made once per
// texture manager; a later presenter finds it again.
#pragma once

#include "framework/textures/imagesource.h"

class FSWPaletteTexture : public FImageSource
{
public:
	FSWPaletteTexture();
	int CopyPixels(FPixelBuffer &out, int conversion) override;
};

// The texture id of "@@palette@@", added to the texture manager on the first call.
int SW_FindOrCreatePaletteTexture();
