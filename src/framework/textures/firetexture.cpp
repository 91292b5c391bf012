// The fire texture's burn step and its pixels.
#include "framework/textures/firetexture.h"

#include <algorithm>

#include "framework/textures/animations.h"
#include "framework/textures/palette.h"
#include "framework/utility/printf.h"
#include "framework/utility/random.h"

// Keeps a burning field of palette indices and turns it into pictures. SetPalette stores the
// colours and lights the bottom row with the last index, Update then carries heat upward, and the
// picture methods read Image as it stands. GetPalettedPixels works from GetBgraBitmap, so both
// show the same state.
FireTexture::FireTexture() : FTexture(-1), Image(size_t(FireWidth) * FireHeight, 0)
{
	Width = FireWidth;
	Height = FireHeight;
}

void FireTexture::SetPalette(const TDynArray<uint32_t> &colors)
{
	Palette = colors;
	if (Palette.Size() > 256) Printf("Fire palette too big!\n");
	const uint8_t source = uint8_t(Palette.Size() - 1);
	std::fill(Image.begin() + (FireHeight - 1) * FireWidth, Image.end(), source);
}

void FireTexture::Update()
{
	const uint32_t w = FireWidth;
	// The bottom row is read but not written, so the source keeps burning.
	for (uint32_t y = 0; y + 1 < uint32_t(FireHeight); y++)
		for (uint32_t x = 0; x < w; x++)
		{
			const uint8_t below = Image[(y + 1) * w + x];
			if (below == 0)
			{
				Image[y * w + x] = 0;
				continue;
			}
			const uint32_t r1 = AnimatePics().GenRand32();
			const uint32_t r2 = AnimatePics().GenRand32();
			// The spark shifts from one column right to two left. Unsigned wrap does no harm
			// because 64 divides 2^32: x = 0 with r1 & 3 = 3 gives column 62. Since below is at
			// least 1, the cooling cannot wrap.
			Image[y * w + (x + 1 - (r1 & 3)) % w] = uint8_t(below - (r2 & 1));
		}
}

FPixelBuffer FireTexture::GetBgraBitmap(const uint32_t *, int *translucency)
{
	FPixelBuffer out(Width, Height);
	// An index past the colours (the source row of a fire with none) shows nothing.
	for (size_t i = 0; i < Image.size(); i++)
		out.Pixels[i] = Image[i] < Palette.Size() ? Palette[Image[i]] : 0;
	if (translucency != nullptr) *translucency = -1;
	return out;
}

std::vector<uint8_t> FireTexture::GetPalettedPixels(bool luminance)
{
	const FPixelBuffer bitmap = GetBgraBitmap(nullptr, nullptr);
	const uint8_t *cube = luminance ? nullptr : GamePalette.ColorCube64();
	std::vector<uint8_t> out(size_t(Width) * Height, 0);
	for (int y = 0; y < Height; y++)
		for (int x = 0; x < Width; x++)
		{
			const uint32_t c = bitmap.Pixels[size_t(y) * Width + size_t(x)];
			if ((c >> 24) < 128) continue;
			const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
			// Output runs by column. The weights add up to 257, so white gives 65535 >> 8 = 255.
			out[size_t(x) * Height + size_t(y)] = cube == nullptr
			                                          ? uint8_t((r * 77 + g * 143 + b * 37) >> 8)
			                                          : cube[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)];
		}
	return out;
}
