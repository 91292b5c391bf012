// IHardwareTexture: a render device's copy of one texture's pixels. The device makes it
// (DFrameBuffer::CreateHardwareTexture) and owns its GPU side; the software renderer writes its
// canvas straight into a CPU-writable one (AllocateBuffer, MapBuffer).
#pragma once

#include <cstdint>

class IHardwareTexture
{
public:
	virtual ~IHardwareTexture() = default;
	// A CPU-writable image of that size, 4 or 1 bytes per texel, kept while the size and texel
	// size stay the same; sets BufferPitch (texels per row).
	virtual void AllocateBuffer(int width, int height, int texelSize) = 0;
	// The CPU-writable image's pixels, mapped once; null when there is none or it cannot be mapped.
	virtual uint8_t *MapBuffer() = 0;
	// Uploads width x height texels (B8G8R8A8 for 4-byte texels, else one byte each); no pixels
	// makes nothing. The index is unused; always 0.
	virtual unsigned int CreateTexture(const unsigned char *pixels, int width, int height, int index,
	                                   bool mipmap) = 0;

	int GetBufferPitch() const { return BufferPitch; }

protected:
	int BufferPitch = -1;
};
