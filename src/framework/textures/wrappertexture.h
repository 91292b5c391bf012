// FWrapperTexture: a texture whose pixels live only in a render device's copy, the picture a
// CPU renderer writes each frame. It owns that copy; a render device draws a game texture over it
// from the copy alone, never from pixels of its own.
#pragma once

#include "framework/textures/gametexture.h"
#include "framework/textures/hardwaretexture.h"

class FWrapperTexture : public FTexture
{
public:
	// `system` is the device's copy (null without a device that draws), owned from here on.
	FWrapperTexture(int width, int height, bool bgra, IHardwareTexture *system);
	~FWrapperTexture() override;
	FWrapperTexture(const FWrapperTexture &) = delete;
	FWrapperTexture &operator=(const FWrapperTexture &) = delete;

	IHardwareTexture *GetSystemTexture() const { return SystemTexture; }
	// True colour (4 bytes a texel) or palette indices (1 byte).
	bool IsBgra() const { return Bgra; }

private:
	IHardwareTexture *SystemTexture;
	bool Bgra;
};
