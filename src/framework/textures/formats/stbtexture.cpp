// Pictures stb_image decodes: JPEG, PNG (the bit depths the engine's own decoder leaves), GIF, BMP
// and Softimage PIC. Sizes are bounded from stb_image's information call before any decode.
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_NO_STDIO
#define STBI_ONLY_JPEG
#define STBI_ONLY_PNG
#define STBI_ONLY_GIF
#define STBI_ONLY_BMP
#define STBI_ONLY_PIC
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wimplicit-fallthrough"
#pragma GCC diagnostic ignored "-Wsign-compare"
#pragma GCC diagnostic ignored "-Wmisleading-indentation"
#pragma GCC diagnostic ignored "-Wunused-but-set-variable"
#include <stb/stb_image.h>
#pragma GCC diagnostic pop

using namespace imageformat;

namespace
{
	// Leaves all decoding to stb_image and keeps just the lump number and the size.
	// StbImage_TryCreate reads the size from the lump's bytes and constructs the source;
	// CopyPixels later reads the lump again and decodes it in full. CreatePalettedPixels has no
	// decoder of its own: it goes through CopyPixels and reduces the colours afterwards.
	class FStbTexture : public FImageSource
	{
	public:
		FStbTexture(int lump, int w, int h) : FImageSource(lump)
		{
			Width = w;
			Height = h;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			FileData data = ReadImageLump(Lump);
			// stb_image takes the length as an int, so a larger lump would not survive the cast.
			if (data.size() == 0 || data.size() > size_t(INT32_MAX)) return -1;
			int w, h, n;
			// The final 4 asks for RGBA whatever the file holds, which is why the copy below can
			// use 4 bytes per pixel and 4 * w per row.
			stbi_uc *pixels = stbi_load_from_memory(data.bytes(), int(data.size()), &w, &h, &n, 4);
			if (pixels == nullptr) return -1;
			// The buffer was sized from Width and Height; a decode of any other size is dropped
			// and leaves the buffer as it was.
			if (w == Width && h == Height)
				out.CopyTrueColorPixels(0, 0, pixels, w, h, 4, 4 * w, 0, ESourcePixelFormat::Rgba);
			// The pixels belong to stb_image's allocator and are freed on both outcomes of the
			// size test.
			stbi_image_free(pixels);
			return -1;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			FPixelBuffer bitmap(Width, Height);
			CopyPixels(bitmap, conversion);
			return ColorsToPaletted(bitmap.Pixels.data(), Width, Height, conversion);
		}
	};
} // namespace

FImageSource *StbImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size == 0 || size > size_t(INT32_MAX)) return nullptr;
	int w, h, n;
	if (!stbi_info_from_memory(data, int(size), &w, &h, &n)) return nullptr;
	if (!SizeIsSane(w, h)) return nullptr;
	return new FStbTexture(lump, w, h);
}
