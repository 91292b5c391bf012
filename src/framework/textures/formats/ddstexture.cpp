// DirectDraw Surface pictures: uncompressed RGB with bit masks and the block-compressed DXT1 to
// DXT5. Every request rereads the lump and decodes it again; reads stop at the lump's end.
#include <algorithm>
#include <cstring>

#include "framework/filesystem/filesystem.h"
#include "framework/textures/formats/imageformats.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"

using namespace imageformat;

namespace
{
	// Recognises DDS lumps and decodes them to pixels. DDSImage_TryCreate checks the header and
	// passes size, format, masks and pitch to an FDDSTexture, which keeps them with the lump
	// number. CreatePalettedPixels and CopyPixels both call Decode, which picks DecodeRGB or a
	// DecodeBlocks variant by Format and returns row-ordered ARGB. Decoding also sets Masked when
	// it meets transparency, so that flag is known only after a decode.
	constexpr uint32_t FourCC(const char *s)
	{
		// The casts to uint8_t keep a signed char from spreading its sign bit into the higher
		// bytes. The first letter becomes the lowest byte, as Get32 is expected to deliver it:
		// "DDS " gives 0x20534444.
		return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
		       uint32_t(uint8_t(s[3])) << 24;
	}
	constexpr uint32_t DDSMagic = FourCC("DDS ");
	constexpr uint32_t DDSD_Caps = 0x1, DDSD_Height = 0x2, DDSD_Width = 0x4, DDSD_Pitch = 0x8,
	                   DDSD_PixelFormat = 0x1000, DDSD_LinearSize = 0x80000;
	constexpr uint32_t DDPF_AlphaPixels = 0x1, DDPF_FourCC = 0x4, DDPF_RGB = 0x40;

	// Expands a 5-6-5 colour by repeating its top bits.
	inline void Expand565(uint32_t c, int &r, int &g, int &b)
	{
		r = int((c >> 11) << 3 | (c >> 13));
		g = int(((c >> 5) & 63) << 2 | ((c >> 9) & 3));
		b = int((c & 31) << 3 | ((c >> 2) & 7));
	}

	class FDDSTexture : public FImageSource
	{
	public:
		uint32_t Format; // a FourCC, or bytes per pixel 1..4
		// Red, green, blue, alpha in that order; a zero mask means the channel is absent.
		uint32_t Mask[4];
		// For each mask, the zero bits above its top bit and the length of its run of ones.
		// Channel uses the first to align a value to bit 31 and the second to fill the bits below
		// it.
		uint8_t LeftShift[4] = {}, RightShift[4] = {};
		int32_t Pitch;
		int32_t LinearSize;

		FDDSTexture(int lump, int w, int h, uint32_t format, const uint32_t mask[4], int pitch, int linear)
		    : FImageSource(lump), Format(format), Pitch(pitch), LinearSize(linear)
		{
			Width = w;
			Height = h;
			Masked = false;
			Translucent = -1;
			UsesGamePalette = false;
			for (int c = 0; c < 4; c++)
			{
				Mask[c] = mask[c];
				// Without this skip the search below would find no set bit and shift by 32 or
				// more. A green mask of 0x07E0 gives lead 21 and run 6.
				if (mask[c] == 0) continue;
				int lead = 0;
				while ((mask[c] << lead & 0x80000000u) == 0)
					lead++;
				int run = 0;
				// The bound on lead + run stops the count for a mask that reaches bit 0, before a
				// shift by 32.
				while (lead + run < 32 && (mask[c] << (lead + run) & 0x80000000u) != 0)
					run++;
				LeftShift[c] = uint8_t(lead);
				RightShift[c] = uint8_t(run);
			}
		}

		// The picture as row-ordered 0xAARRGGBB pixels; what the lump lacks stays 0.
		std::vector<uint32_t> Decode()
		{
			std::vector<uint32_t> out(size_t(Width) * size_t(Height), 0);
			FileData data = ReadImageLump(Lump);
			// The magic and the 124-byte header take 128 bytes; the lump is read anew here, so its
			// size is checked again.
			if (data.size() <= 128) return out;
			const uint8_t *p = data.bytes() + 128, *end = data.bytes() + data.size();
			// A FourCC is far above 4, so one field can hold either meaning. DDSImage_TryCreate
			// admits just five FourCCs, which leaves DXT4 and DXT5 for the last branch.
			if (Format >= 1 && Format <= 4)
				DecodeRGB(p, end, out.data());
			else if (Format == FourCC("DXT1"))
				DecodeBlocks<1>(p, end, out.data());
			else if (Format == FourCC("DXT2") || Format == FourCC("DXT3"))
				DecodeBlocks<3>(p, end, out.data());
			else
				DecodeBlocks<5>(p, end, out.data());
			return out;
		}

		int Channel(uint32_t v, int c) const
		{
			if (Mask[c] == 0) return 0;
			// Moves the channel to the top of the word; the next step repeats its bits below. With
			// mask 0xF800, a full red becomes 0xF8000000, then 0xFFC00000, and returns 255.
			uint32_t x = (v & Mask[c]) << LeftShift[c];
			// A mask of the whole word leaves no lower bits to fill (and a shift by 32 is undefined).
			if (RightShift[c] < 32) x |= x >> RightShift[c];
			return int(x >> 24);
		}

		void DecodeRGB(const uint8_t *p, const uint8_t *end, uint32_t *out)
		{
			const int bpp = int(Format);
			for (int row = 0; row < Height; row++)
			{
				const uint8_t *line = p + size_t(row) * size_t(Pitch);
				if (line >= end) break;
				uint32_t *dest = out + size_t(Height - 1 - row) * size_t(Width);
				for (int x = 0; x < Width; x++)
				{
					const uint8_t *px = line + size_t(x) * size_t(bpp);
					// A pixel cut off by the lump's end is not read; the rest of its row stays 0.
					if (px + bpp > end) break;
					uint32_t v = 0;
					for (int k = 0; k < bpp; k++)
						v |= uint32_t(px[k]) << (8 * k);
					// Without an alpha mask Channel would return 0 and the picture would vanish,
					// so such pixels are made opaque.
					const int a = Mask[3] != 0 ? Channel(v, 3) : 255;
					if ((a & 0x80) == 0) Masked = true;
					dest[x] = uint32_t(a) << 24 | uint32_t(Channel(v, 0)) << 16 |
					          uint32_t(Channel(v, 1)) << 8 | uint32_t(Channel(v, 2));
				}
			}
		}

		// The four colours of a colour block; `fourAlways` for DXT3 and DXT5.
		void BlockColors(const uint8_t *block, bool fourAlways, uint32_t colors[4])
		{
			const uint32_t c0 = Get16(block), c1 = Get16(block + 2);
			int r[4], g[4], b[4];
			Expand565(c0, r[0], g[0], b[0]);
			Expand565(c1, r[1], g[1], b[1]);
			uint32_t alpha3 = 0xFF000000u;
			// The order of the two stored colours selects the mode. With reds 255 and 0,
			// four-colour mode adds 170 and 85.
			if (fourAlways || c0 > c1)
			{
				r[2] = (2 * r[0] + r[1] + 1) / 3, g[2] = (2 * g[0] + g[1] + 1) / 3,
				b[2] = (2 * b[0] + b[1] + 1) / 3;
				r[3] = (r[0] + 2 * r[1] + 1) / 3, g[3] = (g[0] + 2 * g[1] + 1) / 3,
				b[3] = (b[0] + 2 * b[1] + 1) / 3;
			}
			else
			{
				// Three-colour mode: the third entry is the midpoint and the fourth is transparent
				// black. Only DXT1 gets here, because the other kinds pass fourAlways.
				r[2] = (r[0] + r[1]) / 2, g[2] = (g[0] + g[1]) / 2, b[2] = (b[0] + b[1]) / 2;
				r[3] = g[3] = b[3] = 0;
				alpha3 = 0;
				Masked = true;
			}
			for (int i = 0; i < 4; i++)
				colors[i] = (i == 3 ? alpha3 : 0xFF000000u) | uint32_t(r[i]) << 16 | uint32_t(g[i]) << 8 |
				            uint32_t(b[i]);
		}

		template <int Kind> void DecodeBlocks(const uint8_t *p, const uint8_t *end, uint32_t *out)
		{
			// The members in locals: stores through the byte arrays below could otherwise alias them.
			const int width = Width, height = Height;
			// A DXT1 block is 8 bytes of colour; the others put 8 bytes of alpha in front of it.
			const size_t blockSize = Kind == 1 ? 8 : 16;
			// Partial blocks at the right edge are stored whole: a width of 5 needs 2 blocks per
			// row.
			const int blocksWide = (width + 3) / 4;
			bool masked = false;
			for (int by = 0; by < height; by += 4)
			{
				const int rows = std::min(4, height - by);
				for (int bx = 0; bx < blocksWide; bx++)
				{
					const uint8_t *block = p + (size_t(by / 4) * size_t(blocksWide) + size_t(bx)) * blockSize;
					if (block + blockSize > end)
					{
						// This return skips the end of the function, so the local flag must be
						// handed over here as well.
						if (masked) Masked = true;
						return;
					}
					uint32_t colors[4];
					uint32_t alpha[16];
					const uint8_t *colorBlock = Kind == 1 ? block : block + 8;
					BlockColors(colorBlock, Kind != 1, colors);
					if constexpr (Kind == 3)
					{
						uint64_t bits = 0;
						for (int k = 0; k < 8; k++)
							bits |= uint64_t(block[k]) << (8 * k);
						// Multiplying by 17 spreads 4 bits over the full byte range: 15 becomes
						// 255 and 8 becomes 136.
						for (int i = 0; i < 16; i++)
							alpha[i] = uint32_t((bits >> (4 * i)) & 15) * 17;
					}
					else if constexpr (Kind == 5)
					{
						const int a0 = block[0], a1 = block[1];
						uint32_t set[8] = {uint32_t(a0), uint32_t(a1)};
						// The order of the end points selects the table. 255 and 0 give six steps
						// between them, from 219 down to 36; 0 and 255 give four steps starting at
						// 51, plus fixed entries 0 and 255.
						if (a0 > a1)
							for (int k = 1; k < 7; k++)
								set[k + 1] = uint32_t(((7 - k) * a0 + k * a1 + 3) / 7);
						else
						{
							for (int k = 1; k < 5; k++)
								set[k + 1] = uint32_t(((5 - k) * a0 + k * a1 + 2) / 5);
							set[6] = 0, set[7] = 255;
						}
						// Six bytes hold sixteen 3-bit indices that cross byte borders, so they
						// are gathered into one word first.
						uint64_t bits = 0;
						for (int k = 0; k < 6; k++)
							bits |= uint64_t(block[2 + k]) << (8 * k);
						for (int i = 0; i < 16; i++)
							alpha[i] = set[(bits >> (3 * i)) & 7];
					}
					if constexpr (Kind != 1)
					{
						uint32_t low = 0;
						for (int i = 0; i < 16; i++)
							low |= alpha[i] < 128;
						// Only the pixels inside the picture count.
						if (low && (bx * 4 + 4 > width || rows < 4))
						{
							low = 0;
							for (int i = 0; i < 16; i++)
								low |= uint32_t(alpha[i] < 128 && i / 4 < rows && bx * 4 + i % 4 < width);
						}
						masked |= low != 0;
					}
					// Columns beyond the picture's width are dropped; writing them would spill
					// into the next row.
					const int cols = std::min(4, width - bx * 4);
					for (int row = 0; row < rows; row++)
					{
						// One byte per row, two bits per pixel, leftmost pixel in the lowest bits:
						// 0xE4 picks entries 0, 1, 2, 3.
						const uint32_t indices = colorBlock[4 + row];
						uint32_t *dest = out + size_t(by + row) * size_t(width) + size_t(bx) * 4;
						for (int col = 0; col < cols; col++)
						{
							uint32_t c = colors[(indices >> (2 * col)) & 3];
							if constexpr (Kind != 1) c = (c & 0xFFFFFF) | alpha[4 * row + col] << 24;
							dest[col] = c;
						}
					}
				}
			}
			if (masked) Masked = true;
		}

		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			const std::vector<uint32_t> pixels = Decode();
			std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
			// A null cube marks the luminance conversion in the loop below.
			const uint8_t *cube = conversion == ConvertLuminance ? nullptr : GamePalette.ColorCube64();
			const bool uncompressed = Format >= 1 && Format <= 4;
			for (int y = 0; y < Height; y++)
				for (int x = 0; x < Width; x++)
				{
					const uint32_t c = pixels[size_t(y) * size_t(Width) + size_t(x)];
					const int a = int(c >> 24), r = int((c >> 16) & 255), g = int((c >> 8) & 255),
					          b = int(c & 255);
					uint8_t v = 0;
					// An uncompressed pixel is clear when its highest alpha bit is; a block pixel
					// keeps a luminance scaled by its alpha.
					if (uncompressed && (a & 0x80) == 0)
						v = 0;
					else if (cube == nullptr)
						v = uint8_t(Luminance(r, g, b) * a / 255);
					else if (a > 127)
						v = cube[(r >> 2) * 4096 + (g >> 2) * 64 + (b >> 2)];
					// Decode delivers rows, while paletted pictures are stored column by column.
					out[size_t(x) * size_t(Height) + size_t(y)] = v;
				}
			return out;
		}

		int CopyPixels(FPixelBuffer &out, int) override
		{
			// The pixels go straight into the buffer, clear ones with their colour.
			std::vector<uint32_t> pixels = Decode();
			// Decode has already run, so Masked is brought up to date even when the buffer does
			// not fit and is left alone.
			if (out.OwnsPixels() && out.Width == Width && out.Height == Height)
				out.Pixels = std::move(pixels);
			return -1;
		}
	};
} // namespace

FImageSource *DDSImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	// Covers each header read below, the furthest of which ends at byte 108, and keeps size - 128
	// from wrapping.
	if (size < 128) return nullptr;
	const uint8_t *h = data + 4;
	const uint32_t headerSize = Get32(h), flags = Get32(h + 4);
	// A header size field that repeats the magic is accepted as well as the regular 124.
	if (Get32(data) != DDSMagic || (headerSize != 124 && headerSize != DDSMagic)) return nullptr;
	if (Get32(h + 72) != 32 || (flags & (DDSD_Caps | DDSD_Height | DDSD_Width | DDSD_PixelFormat)) !=
	                               (DDSD_Caps | DDSD_Height | DDSD_Width | DDSD_PixelFormat))
		return nullptr;
	const int height = Get32(h + 8) & 0xFFFF, width = Get32(h + 12) & 0xFFFF;
	if (!SizeIsSane(width, height)) return nullptr;
	// One field serves two meanings; the pitch and linear size flags tell which applies.
	const int32_t pitchOrLinear = int32_t(Get32(h + 16));
	const uint32_t pfFlags = Get32(h + 76), fourcc = Get32(h + 80), bits = Get32(h + 84);
	uint32_t mask[4] = {Get32(h + 88), Get32(h + 92), Get32(h + 96), Get32(h + 100)};
	const size_t pixelBytes = size - 128;
	if (pfFlags & DDPF_FourCC)
	{
		if (fourcc != FourCC("DXT1") && fourcc != FourCC("DXT2") && fourcc != FourCC("DXT3") &&
		    fourcc != FourCC("DXT4") && fourcc != FourCC("DXT5"))
			return nullptr;
		if ((flags & DDSD_LinearSize) == 0) return nullptr;
		const uint32_t zero[4] = {};
		return new FDDSTexture(lump, width, height, fourcc, zero, 0, pitchOrLinear);
	}
	if ((pfFlags & DDPF_RGB) == 0) return nullptr;
	const uint32_t bpp = bits / 8;
	if (bpp < 1 || bpp > 4) return nullptr;
	int pitch;
	if (flags & DDSD_Pitch)
	{
		// Being signed, this also refuses stored values above INT32_MAX, and the cast below needs
		// a positive number.
		if (pitchOrLinear <= 0) return nullptr;
		// A pitch past what the lump holds is refused.
		if (uint64_t(pitchOrLinear) > pixelBytes) return nullptr;
		pitch = pitchOrLinear;
	}
	else
	{
		// Rows are padded to a multiple of 4 bytes: 5 pixels of 3 bytes take 16, not 15.
		pitch = int((uint32_t(width) * bpp + 3) & ~3u);
	}
	// The mask field may hold anything when the flag is off; zero makes DecodeRGB treat pixels as
	// opaque.
	if ((pfFlags & DDPF_AlphaPixels) == 0) mask[3] = 0;
	return new FDDSTexture(lump, width, height, bpp, mask, pitch, height * pitch);
}
