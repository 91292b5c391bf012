// The placeholder device's heap textures and the picture its screenshots read from them.
#include "framework/platform/hosttexture.h"

#include <cstring>

#include "framework/platform/framebuffer.h"

// Keeps software canvases in heap memory and reads the one last shown back as a screenshot. A
// texture made by the device gets its texels either through AllocateBuffer and MapBuffer or from
// the pixels given to CreateTexture; CreateTexture then stores the texture in the device's
// Presented, which GetScreenshotBuffer reads. The destructor clears that pointer when it still
// names the dying texture, so no screenshot reads a freed buffer.
FHostMemoryTexture::FHostMemoryTexture(DDummyFrameBuffer *device, int numchannels)
    : Device(device), TexelSize(numchannels == 1 ? 1 : 4)
{
}

FHostMemoryTexture::~FHostMemoryTexture()
{
	if (Device != nullptr && Device->Presented == this) Device->Presented = nullptr;
}

void FHostMemoryTexture::AllocateBuffer(int width, int height, int texelSize)
{
	if (width < 1 || height < 1 || (texelSize != 1 && texelSize != 4)) return;
	// The same shape again keeps the old texels; a change of size or texel size starts from zeroed
	// ones.
	if (!Buffer.empty() && width == Width && height == Height && texelSize == TexelSize) return;
	Width = width;
	Height = height;
	TexelSize = texelSize;
	Buffer.assign(size_t(width) * size_t(height) * size_t(texelSize), 0);
	BufferPitch = width;
}

uint8_t *FHostMemoryTexture::MapBuffer()
{
	return Buffer.empty() ? nullptr : Buffer.data();
}

unsigned int FHostMemoryTexture::CreateTexture(const unsigned char *pixels, int width, int height, int, bool)
{
	if (pixels != nullptr)
	{
		AllocateBuffer(width, height, TexelSize);
		// AllocateBuffer may have refused the size and left an older buffer, whose size would then
		// decide how much is read from the caller's pixels.
		if (Buffer.empty() || width != Width || height != Height) return 0;
		memcpy(Buffer.data(), pixels, Buffer.size());
	}
	if (Device != nullptr && !Buffer.empty()) Device->Presented = this;
	return 0;
}

// ---- the placeholder's side ----

IHardwareTexture *DDummyFrameBuffer::CreateHardwareTexture(int numchannels)
{
	return new FHostMemoryTexture(this, numchannels);
}

void DDummyFrameBuffer::SetCanvasPalette(const uint32_t *colors)
{
	if (colors != nullptr) memcpy(CanvasPalette, colors, sizeof(CanvasPalette));
}

TDynArray<uint8_t> DDummyFrameBuffer::GetScreenshotBuffer(int &pitch, int &colorType, float &gamma)
{
	TDynArray<uint8_t> picture;
	pitch = 0;
	colorType = 0;
	gamma = 1.0f;
	const FHostMemoryTexture *shown = Presented;
	const int w = Width, h = Height;
	if (shown == nullptr || shown->GetPixels() == nullptr || w <= 0 || h <= 0 || shown->GetWidth() < w ||
	    shown->GetHeight() < h)
		return picture;
	pitch = w * 3;
	colorType = 1;
	picture.Resize(unsigned(size_t(pitch) * size_t(h)));
	const int texel = shown->GetTexelSize();
	for (int y = 0; y < h; y++)
	{
		// Steps by the canvas's own width, so a larger canvas gives its top left corner.
		const uint8_t *row = shown->GetPixels() + size_t(y) * size_t(shown->GetWidth()) * size_t(texel);
		uint8_t *out = &picture[unsigned(y * pitch)];
		for (int x = 0; x < w; x++)
		{
			// Bytes blue, green, red in memory, for a texel and for a palette entry alike.
			uint32_t color;
			if (texel == 1)
				color = CanvasPalette[row[x]];
			else
				color = uint32_t(row[x * 4]) | uint32_t(row[x * 4 + 1]) << 8 | uint32_t(row[x * 4 + 2]) << 16;
			// The colour 0x00FF8000 gives the bytes 255, 128, 0.
			out[x * 3 + 0] = uint8_t(color >> 16);
			out[x * 3 + 1] = uint8_t(color >> 8);
			out[x * 3 + 2] = uint8_t(color);
		}
	}
	return picture;
}
