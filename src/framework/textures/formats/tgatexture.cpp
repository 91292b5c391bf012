// Truevision TGA pictures: colour-mapped, true-colour and grey, raw or run-length encoded, at 8,
// 15, 16, 24 and 32 bits. Runs, colour maps and pixels are read only inside the lump; what a short
// lump does not supply stays 0.
#include <algorithm>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

using namespace imageformat;

namespace
{
	// Decodes TGA lumps into 32-bit colours or palette indices. TGAImage_TryCreate filters by
	// header fields and constructs the source, which keeps the size and the mask flag; each later
	// request parses the lump afresh. Read unpacks the colour map and pixels into an FTGAData with
	// the top row first, and CopyPixels and CreatePalettedPixels then interpret those bytes by
	// image type. CopyUncompressed32 is a shortcut past Read for the one layout that can be copied
	// row by row.
	struct FTGAHeader
	{
		uint8_t IdLength = 0, ColorMapType = 0, ImageType = 0;
		uint16_t FirstIndex = 0, MapLength = 0;
		uint8_t MapBits = 0;
		uint16_t Width = 0, Height = 0;
		uint8_t Bits = 0, Descriptor = 0;

		FTGAHeader() = default;
		// Needs 18 readable bytes at `p`, which callers check first. Bytes 8 to 11, the picture's
		// origin, are passed over.
		explicit FTGAHeader(const uint8_t *p)
		    : IdLength(p[0]), ColorMapType(p[1]), ImageType(p[2]), FirstIndex(Get16(p + 3)),
		      MapLength(Get16(p + 5)), MapBits(p[7]), Width(Get16(p + 12)), Height(Get16(p + 14)),
		      Bits(p[16]), Descriptor(p[17])
		{
		}
		// The low four descriptor bits count the alpha bits. Unless they say exactly 8, the fourth
		// byte of a 32-bit pixel or map entry is ignored and the colour is opaque.
		bool EightAlphaBits() const { return (Descriptor & 15) == 8; }
	};

	// The decoded parts of a TGA lump: the colour map (as raw entries) and the pixel bytes, row 0
	// at the top.
	struct FTGAData
	{
		// Indexed by pixel value, with FirstIndex already added.
		uint8_t Map[256][4] = {};
		// Tells an entry the lump did not supply from one that is black; such an entry ends up as
		// colour 0 or index 0.
		bool MapRead[256] = {};
		int MapEntryBytes = 0;
		std::vector<uint8_t> Pixels;
		int BytesPerPixel = 0;
	};

	class FTGATexture : public FImageSource
	{
	public:
		explicit FTGATexture(int lump, const FTGAHeader &h) : FImageSource(lump)
		{
			Width = h.Width;
			Height = h.Height;
			// Masking 9, 10 and 11 with 7 gives 1, 2 and 3, so the run-length types share the
			// tests of the plain ones. For a colour-mapped picture the alpha sits in the map
			// entries, not in the pixels.
			Masked = h.EightAlphaBits() && (h.Bits == 32 || ((h.ImageType & 7) == 1 && h.MapBits == 32));
		}

		// Run-length decoding of `count` pixels of `bpp` bytes, never reading past `end`.
		static void ReadRLEPixels(const uint8_t *&p, const uint8_t *end, uint8_t *out, int bpp, size_t count)
		{
			size_t done = 0;
			while (done < count && p < end)
			{
				const int h = *p++;
				// The packet byte's top bit chooses the kind and the other seven hold the count
				// less one: 5 means six literal pixels follow, 0x83 means the next pixel is
				// repeated four times.
				if (h < 128)
				{
					// A packet reaching beyond the picture is cut to the pixels still wanted.
					const size_t n = std::min<size_t>(size_t(h) + 1, count - done);
					const size_t avail = size_t(end - p) / size_t(bpp);
					const size_t take = std::min(n, avail);
					memcpy(out + done * bpp, p, take * bpp);
					p += take * bpp;
					// Advances by the full packet even if fewer pixels were available, so the
					// missing ones keep the zeros the caller filled in.
					done += n;
				}
				else
				{
					const size_t n = std::min<size_t>(size_t(h & 127) + 1, count - done);
					// A run needs one whole pixel to repeat; with less left, decoding ends.
					if (size_t(end - p) < size_t(bpp)) break;
					for (size_t i = 0; i < n; i++)
						memcpy(out + (done + i) * bpp, p, bpp);
					p += bpp;
					done += n;
				}
			}
		}

		// Fails just for a lump shorter than the header. Other shortages give zeros, and `header`
		// receives the fields the callers need to interpret the bytes.
		bool Read(FTGAData &d, FTGAHeader *header)
		{
			FileData data = ReadImageLump(Lump);
			if (data.size() < 18) return false;
			const uint8_t *p = data.bytes(), *end = p + data.size();
			const FTGAHeader h(p);
			*header = h;
			p += 18;
			p += std::min<size_t>(h.IdLength, size_t(end - p));
			if (h.ColorMapType == 1)
			{
				d.MapEntryBytes = h.MapBits == 15 ? 2 : (h.MapBits + 7) / 8;
				const size_t mapBytes = size_t(h.MapLength) * size_t(d.MapEntryBytes);
				const uint8_t *map = p;
				// Steps over the whole map, including entries beyond index 255, because the pixels
				// start behind it. From here `p` also marks the end of the map bytes present.
				p += std::min(mapBytes, size_t(end - p));
				// Entries wider than a Map row are not stored, and indices stop at 255: a first
				// index of 250 with ten entries fills 250 to 255.
				if (h.MapLength > 0 && h.FirstIndex <= 255 && d.MapEntryBytes <= 4)
					for (int i = 0; i < h.MapLength && h.FirstIndex + i <= 255; i++)
					{
						const uint8_t *e = map + size_t(i) * d.MapEntryBytes;
						if (e + d.MapEntryBytes > p) break;
						memcpy(d.Map[h.FirstIndex + i], e, size_t(d.MapEntryBytes));
						d.MapRead[h.FirstIndex + i] = true;
					}
			}
			// 15 / 8 would give 1, but a 15-bit pixel occupies two bytes.
			d.BytesPerPixel = h.Bits == 15 ? 2 : h.Bits / 8;
			const size_t count = size_t(Width) * size_t(Height), bytes = count * size_t(d.BytesPerPixel);
			std::vector<uint8_t> file(bytes, 0);
			if (h.ImageType >= 9)
				ReadRLEPixels(p, end, file.data(), d.BytesPerPixel, count);
			else
				memcpy(file.data(), p, std::min(bytes, size_t(end - p)));
			// The file's last row is the top one unless the descriptor says top-to-bottom.
			if (h.Descriptor & 0x20)
			{
				d.Pixels = std::move(file);
			}
			else
			{
				const size_t row = size_t(Width) * size_t(d.BytesPerPixel);
				d.Pixels.resize(bytes);
				// Output row 0 takes the file's last row, so later code can count from the top.
				for (int y = 0; y < Height; y++)
					memcpy(&d.Pixels[size_t(y) * row], &file[size_t(Height - 1 - y) * row], row);
			}
			return true;
		}

		// Blue, green, red, alpha of a 15/16-bit value, 5-bit channels scaled by 8.
		static uint32_t From555(const uint8_t *e)
		{
			const int v = Get16(e);
			// Shifts of 19, 11 and 3 place each channel and multiply it by 8 in one go: 0x7C00
			// becomes 0xFFF80000. The value's top bit is not used.
			return 0xFF000000u | uint32_t((v >> 10) & 31) << 19 | uint32_t((v >> 5) & 31) << 11 |
			       uint32_t(v & 31) << 3;
		}

		// An uncompressed 32-bit picture holds its pixels in the buffer's own byte order: its rows
		// are copied into a whole buffer as they are. False when the lump is another kind.
		bool CopyUncompressed32(FPixelBuffer &out, int &result)
		{
			FileData data = ReadImageLump(Lump);
			if (data.size() < 18) return false;
			const uint8_t *p = data.bytes(), *end = p + data.size();
			const FTGAHeader h(p);
			if (h.ImageType != 2 || h.Bits != 32) return false;
			p += 18;
			p += std::min<size_t>(h.IdLength, size_t(end - p));
			if (h.ColorMapType == 1)
			{
				// The map is of no use to a true-colour picture but still has to be skipped to
				// reach the pixels.
				const size_t entry = h.MapBits == 15 ? 2 : (h.MapBits + 7) / 8;
				p += std::min(size_t(h.MapLength) * entry, size_t(end - p));
			}
			const bool alpha = h.EightAlphaBits();
			// Bytes the lump does not hold are 0, before a picture without alpha is made opaque.
			const size_t row = size_t(Width) * 4, left = size_t(end - p);
			for (int y = 0; y < Height; y++)
			{
				const size_t fileRow = (h.Descriptor & 0x20) ? size_t(y) : size_t(Height - 1 - y);
				const size_t at = fileRow * row;
				// Copies what the lump has of this row. With 400-byte rows and 1000 bytes left,
				// file row 2 starts at 800 and yields 200 bytes, and row 3 yields none.
				const size_t take = at < left ? std::min(row, left - at) : 0;
				uint32_t *dest = out.Pixels.data() + size_t(y) * size_t(Width);
				memcpy(dest, p + at, take);
				// The destination may hold earlier contents, so the missing part is cleared
				// explicitly.
				memset(reinterpret_cast<uint8_t *>(dest) + take, 0, row - take);
				if (!alpha)
					for (int x = 0; x < Width; x++)
						dest[x] |= 0xFF000000u;
			}
			result = alpha ? -1 : 0;
			return true;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			int direct = 0;
			// The shortcut writes rows at a stride of Width straight into the buffer, so it is
			// tried just when the buffer matches the whole picture.
			if (IsWholeBuffer(out, Width, Height) && CopyUncompressed32(out, direct)) return direct;
			FTGAData d;
			FTGAHeader h;
			if (!Read(d, &h)) return 0;
			const uint8_t *px = d.Pixels.data();
			const int bpp = d.BytesPerPixel, rowStep = Width * bpp;
			switch (h.ImageType & 7)
			{
			case 1:
			{
				uint32_t palette[256] = {};
				int result = 0;
				for (int i = 0; i < 256; i++)
				{
					const uint8_t *e = d.Map[i];
					if (!d.MapRead[i]) continue;
					if (h.MapBits == 15 || h.MapBits == 16)
						palette[i] = From555(e);
					else if (h.MapBits == 24)
						palette[i] = 0xFF000000u | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
					else if (h.MapBits == 32)
					{
						const int a = h.EightAlphaBits() ? e[3] : 255;
						// One partly transparent map entry changes the result to 1; alphas of just
						// 0 and 255 leave it 0.
						if (a > 0 && a < 255) result = 1;
						palette[i] = uint32_t(a) << 24 | uint32_t(e[2]) << 16 | uint32_t(e[1]) << 8 | e[0];
					}
				}
				// The pixel step is `bpp`, so with wider pixels the index is the first byte of
				// each.
				out.CopyPalettedPixels(0, 0, px, Width, Height, bpp, rowStep, 0, palette);
				return result;
			}
			case 2:
				if (h.Bits == 15 || h.Bits == 16)
					out.CopyTrueColorPixels(0, 0, px, Width, Height, 2, rowStep, 0,
					                        ESourcePixelFormat::Rgb555);
				else if (h.Bits == 24)
					out.CopyTrueColorPixels(0, 0, px, Width, Height, 3, rowStep, 0, ESourcePixelFormat::Bgr);
				else if (h.Bits == 32 && h.EightAlphaBits())
				{
					out.CopyTrueColorPixels(0, 0, px, Width, Height, 4, rowStep, 0, ESourcePixelFormat::Bgra);
					return -1;
				}
				else if (h.Bits == 32)
					out.CopyTrueColorPixels(0, 0, px, Width, Height, 4, rowStep, 0, ESourcePixelFormat::Bgr);
				return 0;
			case 3:
				if (h.Bits == 8)
				{
					uint32_t grey[256];
					// Multiplying by 0x010101 repeats the grey in all three channels: 128 gives
					// 0xFF808080.
					for (int i = 0; i < 256; i++)
						grey[i] = 0xFF000000u | uint32_t(i) * 0x010101u;
					out.CopyPalettedPixels(0, 0, px, Width, Height, 1, rowStep, 0, grey);
				}
				else if (h.Bits == 16)
					out.CopyTrueColorPixels(0, 0, px, Width, Height, 2, rowStep, 0,
					                        ESourcePixelFormat::Gray16);
				return 0;
			}
			return 0;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
			FTGAData d;
			FTGAHeader h;
			if (!Read(d, &h)) return out;
			const bool lum = conversion == ConvertLuminance;
			const uint8_t *cube = GamePalette.ColorCube64();
			const int bpp = d.BytesPerPixel;
			// Colour-mapped pictures convert their entries once here, so the pixel loop needs a
			// single look-up. Entries not read stay 0.
			uint8_t remap[256] = {};
			if ((h.ImageType & 7) == 1)
				for (int i = 0; i < 256; i++)
				{
					if (!d.MapRead[i]) continue;
					const uint8_t *e = d.Map[i];
					int r, g, b, a = 255;
					if (h.MapBits == 15 || h.MapBits == 16)
					{
						const uint32_t c = From555(e);
						r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
					}
					else
					{
						r = e[2], g = e[1], b = e[0];
						if (h.MapBits == 32 && h.EightAlphaBits()) a = e[3];
					}
					// Luminance is scaled by alpha, so a half-transparent white entry comes out
					// mid-grey.
					remap[i] = lum ? uint8_t(a * Luminance(r, g, b) / 255)
					               : uint8_t(FindNearestColor(GamePalette.BaseColors, r, g, b, 1, 255));
				}
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
				{
					const uint8_t *p = &d.Pixels[(size_t(y) * size_t(Width) + size_t(x)) * size_t(bpp)];
					uint8_t v = 0;
					switch (h.ImageType & 7)
					{
					case 1:
						v = remap[p[0]];
						break;
					case 2:
						if (bpp == 2)
						{
							const int c = Get16(p), r = (c >> 10) & 31, g = (c >> 5) & 31, b = c & 31;
							// The weights add up to 2056, which brings 5-bit channels to 8-bit
							// brightness: 31, 31, 31 gives 63736 >> 8 = 248. The cube has 64 steps
							// per channel, so the 5-bit values are doubled for it.
							v = lum ? uint8_t((r * 616 + g * 1144 + b * 296) >> 8)
							        : cube[(r * 2) * 4096 + (g * 2) * 64 + (b * 2)];
						}
						else if (bpp == 4 && h.EightAlphaBits())
						{
							const int a = p[3];
							// Indices cannot be partly transparent: alpha from 128 up takes the
							// nearest cube colour, anything below becomes index 0.
							v = lum        ? uint8_t(Luminance(p[2], p[1], p[0]) * a / 255)
							    : a >= 128 ? cube[(p[2] >> 2) * 4096 + (p[1] >> 2) * 64 + (p[0] >> 2)]
							               : 0;
						}
						else if (bpp >= 3)
						{
							v = lum ? uint8_t(Luminance(p[2], p[1], p[0]))
							        : cube[(p[2] >> 2) * 4096 + (p[1] >> 2) * 64 + (p[0] >> 2)];
						}
						break;
					case 3:
					{
						// For 16-bit grey the second byte is the more significant one; other
						// widths give -1 and leave the pixel 0.
						const int grey = bpp == 2 ? p[1] : bpp == 1 ? p[0] : -1;
						if (grey >= 0) v = lum ? uint8_t(grey) : GamePalette.GrayToIndex[grey];
						break;
					}
					}
					// Output runs column by column: in a picture 3 high, pixel (2, 1) goes to 2 *
					// 3 + 1 = 7.
					out[size_t(x) * size_t(Height) + size_t(y)] = v;
				}
			return out;
		}
	};
} // namespace

// TGA has no signature at its start, so each field tested here also serves to turn away lumps of
// other kinds.
FImageSource *TGAImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size < 18) return nullptr;
	const FTGAHeader h(data);
	if (h.Width < 1 || h.Width > 2048 || h.Height < 1 || h.Height > 2048) return nullptr;
	if (h.ColorMapType > 1) return nullptr;
	if (h.Bits != 8 && h.Bits != 15 && h.Bits != 16 && h.Bits != 24 && h.Bits != 32) return nullptr;
	const int type = h.ImageType;
	if (type != 1 && type != 2 && type != 3 && type != 9 && type != 10 && type != 11) return nullptr;
	// This bit marks rows stored right to left, an order the decoder does not handle.
	if (h.Descriptor & 0x10) return nullptr;
	return new FTGATexture(lump, h);
}
