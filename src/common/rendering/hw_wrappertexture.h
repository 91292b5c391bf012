// FWrapperTexture: a texture whose pixels live on the render device only (a wipe's start and end
// pictures): its one untranslated backend texture is made at once, and drawing it reaches that
// texture instead of uploading pixels.
#pragma once

#include <memory>

#include "common/textures/gametexture.h"
#include "common/textures/hw_ihwtexture.h"

class FWrapperTexture : public FTexture
{
public:
	// bits: 4 for 32-bit colour, 1 for palette indices. Without a device there is no backend
	// texture, and the texture draws as nothing.
	FWrapperTexture(int width, int height, int bits = 4);
	IHardwareTexture *GetSystemTexture() { return mHwTexture.get(); }
	int GetColorFormat() const { return mBits; }

private:
	std::unique_ptr<IHardwareTexture> mHwTexture;
	int mBits;
};
