// The textures a movie shows its frames in: AnimTexture, whose pixels a player replaces frame by
// frame, and FMovieFrameTextures, the pair "AnimTextureFrame1" and "AnimTextureFrame2" the
// texture manager makes at start-up, written in turn so that a new frame never goes into the
// texture the last frame's draw may still read.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/textures/gametexture.h"

class AnimTexture : public FTexture
{
public:
	enum EPixelFormat
	{
		Paletted = 0,
		RGB = 1,
		YUV = 2,
		VPX = 3,
	};

	// The libvpx image layout SetFrame reads for VPX frames: its format number (258 4:2:0, 261
	// 4:2:2, 262 4:4:4, 263 4:4:0) and the Y, U and V planes with their strides.
	struct FPlanarImage
	{
		int Format = 0;
		const uint8_t *Planes[3] = {};
		int Strides[3] = {};
	};

	void SetFrameSize(int format, int width, int height);
	// Converts one frame into the picture; a null frame leaves it as it was. Paletted frames
	// need the palette (256 red, green, blue triples).
	void SetFrame(const uint8_t *palette, const void *frame);
	FPixelBuffer GetBgraBitmap(const uint32_t *remap, int *translucency) override;

	int PixelFormat = Paletted;
	std::vector<uint8_t> Image;
};

// Converts one pixel's Y, U and V bytes to blue, green, red and 255.
void YUVToBgra(uint8_t y, uint8_t u, uint8_t v, uint8_t *out);

class FMovieFrameTextures
{
public:
	FMovieFrameTextures();
	~FMovieFrameTextures();
	FMovieFrameTextures(const FMovieFrameTextures &) = delete;
	FMovieFrameTextures &operator=(const FMovieFrameTextures &) = delete;

	void Clean();
	void SetSize(int format, int width, int height);
	void SetFrame(const uint8_t *palette, const void *frame);
	// The texture holding the newest frame.
	FGameTexture *GetFrame() const { return Frames[Current]; }
	int GetFrameID() const { return Frames[Current] != nullptr ? Frames[Current]->Id : -1; }

private:
	int Current = 1;
	FGameTexture *Frames[2] = {};
};
