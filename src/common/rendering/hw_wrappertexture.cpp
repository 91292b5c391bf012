// A texture over the render device's own backend texture.
#include "common/rendering/hw_wrappertexture.h"

#include "common/platform/framebuffer.h"

FWrapperTexture::FWrapperTexture(int width, int height, int bits) : mBits(bits)
{
	Width = uint16_t(width);
	Height = uint16_t(height);
	if (RenderDevice != nullptr) mHwTexture.reset(RenderDevice->CreateHardwareTexture(bits == 1 ? 1 : 4));
}
