// The placeholder device's hardware texture: a buffer on the heap in place of a GPU image, so
// that a software canvas written through AllocateBuffer and MapBuffer is kept where the
// placeholder's screenshots find it.
#pragma once

#include <cstdint>
#include <vector>

#include "framework/textures/hardwaretexture.h"

class DDummyFrameBuffer;

class FHostMemoryTexture : public IHardwareTexture
{
public:
	FHostMemoryTexture(DDummyFrameBuffer *device, int numchannels);
	~FHostMemoryTexture() override;

	// Rows of exactly `width` texels.
	void AllocateBuffer(int width, int height, int texelSize) override;
	uint8_t *MapBuffer() override;
	// Without pixels: the buffer as it stands becomes the device's picture. With pixels: they
	// are kept in the buffer (at 4 bytes a texel when the texture has 4 channels), and shown.
	unsigned int CreateTexture(const unsigned char *pixels, int width, int height, int index,
	                           bool mipmap) override;

	int GetWidth() const { return Width; }
	int GetHeight() const { return Height; }
	int GetTexelSize() const { return TexelSize; }
	const uint8_t *GetPixels() const { return Buffer.empty() ? nullptr : Buffer.data(); }

private:
	DDummyFrameBuffer *Device;
	std::vector<uint8_t> Buffer;
	int Width = 0, Height = 0, TexelSize;
};
