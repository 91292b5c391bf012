// "Quite OK Image" pictures, decoded here: the chunk stream of the published format, read only up
// to the end marker's 8 bytes.
#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"

using namespace imageformat;

namespace
{
	class FQOITexture : public FImageSource
	{
	public:
		FQOITexture(int lump, int w, int h, int channels) : FImageSource(lump)
		{
			Width = w;
			Height = h;
			// Four channels leave the base class's transparency settings alone; the chunk stream
			// is decoded the same way for both counts.
			if (channels == 3)
			{
				Masked = false;
				Translucent = 0;
			}
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			FileData data = ReadImageLump(Lump);
			// 22 bytes are the 14 of the header and the 8 of the end marker. The buffer must match
			// the picture exactly, because pixels are written in one run without clipping;
			// otherwise it is left untouched.
			if (data.size() < 22 || !out.OwnsPixels() || out.Width != Width || out.Height != Height)
				return Masked ? -1 : 0;
			const uint8_t *p = data.bytes() + 14, *end = data.bytes() + data.size() - 8;
			uint8_t r = 0, g = 0, b = 0, a = 255;
			uint32_t table[64] = {};
			int run = 0;
			uint32_t *dest = out.Pixels.data();
			const size_t count = size_t(Width) * size_t(Height);
			// One pixel per round. When the chunks run out early, the last colour fills the rest.
			for (size_t i = 0; i < count; i++)
			{
				if (run > 0)
				{
					run--;
				}
				else if (p < end)
				{
					const uint8_t t = *p++;
					// A chunk cut by the end marker reads what lies before it and stops there.
					auto next = [&]() -> uint8_t { return p < end ? *p++ : 0; };
					// This value and 0xFF lie in the range of the run chunks, so both must be
					// tested before them.
					if (t == 0xFE)
					{
						r = next(), g = next(), b = next();
					}
					else if (t == 0xFF)
					{
						r = next(), g = next(), b = next(), a = next();
					}
					else if (t < 0x40)
					{
						const uint32_t c = table[t];
						r = uint8_t(c >> 16), g = uint8_t(c >> 8), b = uint8_t(c), a = uint8_t(c >> 24);
					}
					else if (t < 0x80)
					{
						// Two bits per channel, biased by 2: 0x7A holds 3, 2, 2 and so adds 1 to
						// red alone. Sums wrap at 256.
						r = uint8_t(r + ((t >> 4) & 3) - 2);
						g = uint8_t(g + ((t >> 2) & 3) - 2);
						b = uint8_t(b + (t & 3) - 2);
					}
					else if (t < 0xC0)
					{
						// Red and blue differences are relative to green's: 0xA5 followed by 0x9A
						// gives green +5, red 5 - 8 + 9 = +6 and blue 5 - 8 + 10 = +7.
						const int n = next(), dg = (t & 0x3F) - 32;
						g = uint8_t(g + dg);
						r = uint8_t(r + dg - 8 + (n >> 4));
						b = uint8_t(b + dg - 8 + (n & 15));
					}
					else
					{
						// Counts the pixels after this one, which is stored below: 0xC5 makes six
						// in all.
						run = t & 0x3F;
					}
					// Colours are filed under a hash that later index chunks refer to; opaque
					// black goes to 2805 % 64 = 53.
					table[(r * 3 + g * 5 + b * 7 + a * 11) % 64] =
					    uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
				}
				dest[i] = uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | b;
			}
			return Masked ? -1 : 0;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			// Has the picture's own size, without which CopyPixels would decode nothing.
			FPixelBuffer bitmap(Width, Height);
			CopyPixels(bitmap, conversion);
			return ColorsToPaletted(bitmap.Pixels.data(), Width, Height, conversion);
		}
	};
} // namespace

FImageSource *QOIImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	// Comes first because the header fields below are read at fixed offsets up to 13.
	if (size < 22) return nullptr;
	if (data[0] != 'q' || data[1] != 'o' || data[2] != 'i' || data[3] != 'f') return nullptr;
	const uint32_t w = Get32BE(data + 4), h = Get32BE(data + 8);
	const int channels = data[12], colorspace = data[13];
	if (channels != 3 && channels != 4) return nullptr;
	if (colorspace != 0 && colorspace != 1) return nullptr;
	if (!SizeIsSane(w, h)) return nullptr;
	return new FQOITexture(lump, int(w), int(h), channels);
}
