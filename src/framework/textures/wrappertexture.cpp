// The render device's copy of a picture, wrapped as a texture.
#include "framework/textures/wrappertexture.h"

FWrapperTexture::FWrapperTexture(int width, int height, bool bgra, IHardwareTexture *system)
    : SystemTexture(system), Bgra(bgra)
{
	Width = uint16_t(width);
	Height = uint16_t(height);
}

FWrapperTexture::~FWrapperTexture()
{
	delete SystemTexture;
}
