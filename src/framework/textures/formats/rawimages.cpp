// Headerless pictures recognised by size (the 320 x 200 page), the pictures of the graphical
// start-up screens recognised by name and size, the empty image and the procedural bar shaders.
#include <cstring>
#include <strings.h>

#include "framework/textures/formats/internal/doomimages.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"

namespace
{
	// Turns bytes without a header into image sources. The TryCreate functions compare the lump's
	// name, size or bytes and give back a new source or nullptr; the sources with picture data
	// read the lump again when pixels are asked for, as palette indices or as 32-bit colours. The
	// two 16-entry tables are shared: constructing FStartupTexture fills them from its lump, and
	// FNotchTexture looks up its 4-bit colours in them. A start-up page must therefore be
	// constructed before a notch is decoded; until then both tables hold zeros.
	uint32_t StartupColors32[16];
	uint8_t StartupColorIndices[16];

	const uint8_t *RemapFor(int conversion)
	{
		return conversion == ConvertLuminance ? GamePalette.LuminanceRemap : GamePalette.Remap;
	}

	// The lump's first `count` bytes, zero-filled past its end.
	std::vector<uint8_t> LumpBytes(int lump, size_t count)
	{
		std::vector<uint8_t> bytes(count, 0);
		FileData data = ReadImageLump(lump);
		// The smaller of the two sizes bounds the copy, so a longer lump is cut at `count` and a
		// shorter one leaves the zeros in place.
		if (!data.empty()) memcpy(bytes.data(), data.bytes(), std::min(count, data.size()));
		return bytes;
	}

	class FRawPageTexture : public FImageSource
	{
	public:
		int PaletteLump = -1;
		explicit FRawPageTexture(int lump) : FImageSource(lump)
		{
			Width = 320;
			Height = 200;
			const bool e2end = strcasecmp(fileSystem.GetShortName(lump), "E2END") == 0;
			// An E2END page is marked as not using the game palette even when no usable E2PAL is
			// found, which also keeps FGameTexture::CreateAutoBrightmap from handling it.
			UsesGamePalette = !e2end;
			if (e2end)
			{
				const int pal = fileSystem.CheckNumForName("E2PAL");
				// 256 colours of 3 bytes make 768; with a shorter lump PaletteLump stays -1 and
				// CopyPixels takes the base class's route.
				if (pal >= 0 && fileSystem.GetLumpLength(pal) >= 768) PaletteLump = pal;
			}
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			return ReadRawPicture(Lump, 320, 200, 0, conversion);
		}
		int CopyPixels(FPixelBuffer &out, int conversion) override
		{
			if (PaletteLump < 0) return FImageSource::CopyPixels(out, conversion);
			std::vector<uint8_t> page = LumpBytes(Lump, 64000);
			std::vector<uint8_t> pal = LumpBytes(PaletteLump, 768);
			uint32_t colors[256];
			// Red, green and blue bytes are packed below an opaque alpha: 255, 128, 0 becomes
			// 0xFFFF8000.
			for (int i = 0; i < 256; i++)
				colors[i] = 0xFF000000u | (uint32_t(pal[3 * i]) << 16) | (uint32_t(pal[3 * i + 1]) << 8) |
				            pal[3 * i + 2];
			for (int y = 0; y < 200; y++)
				for (int x = 0; x < 320; x++)
					out.Pixels[size_t(y) * out.Width + x] = colors[page[size_t(y) * 320 + x]];
			return 0;
		}
	};

	// A 640 x 480 picture in 16 colours: 48 bytes of palette, then four one-bit planes of 38400
	// bytes (80 bytes by 480 rows), 153648 bytes together.
	class FStartupTexture : public FImageSource
	{
	public:
		explicit FStartupTexture(int lump) : FImageSource(lump)
		{
			Width = 640;
			Height = 480;
			std::vector<uint8_t> head = LumpBytes(lump, 48);
			for (int i = 0; i < 16; i++)
			{
				int c[3];
				for (int k = 0; k < 3; k++)
				{
					// Palette components have 6 bits. Repeating the top two bits at the bottom
					// stretches them to the full 8-bit range: 63 gives 252 | 3 = 255 and 32 gives
					// 128 | 2 = 130.
					const int v = head[3 * i + k] & 63;
					c[k] = (v << 2) | (v >> 4);
				}
				StartupColors32[i] =
				    0xFF000000u | (uint32_t(c[0]) << 16) | (uint32_t(c[1]) << 8) | uint32_t(c[2]);
				StartupColorIndices[i] = uint8_t(GamePalette.BestColor(c[0], c[1], c[2]));
			}
		}
		std::vector<uint8_t> Decode()
		{
			std::vector<uint8_t> lump = LumpBytes(Lump, 153648);
			std::vector<uint8_t> colors(640 * 480);
			for (int y = 0; y < 480; y++)
				for (int x = 0; x < 640; x++)
				{
					int c = 0;
					// Plane p supplies bit p of the colour, and the leftmost of eight pixels is
					// the byte's highest bit. For x = 10, y = 1 the byte is 81 into each plane and
					// the bit is 5; set in planes 0 and 2 alone, it gives colour 5.
					for (int p = 0; p < 4; p++)
						c |= ((lump[48 + p * 38400 + y * 80 + x / 8] >> (7 - x % 8)) & 1) << p;
					colors[size_t(y) * 640 + x] = uint8_t(c);
				}
			return colors;
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			std::vector<uint8_t> colors = Decode();
			// Four planes cannot give more than 15, so the look-up stays inside the 16 entries.
			for (uint8_t &c : colors)
				c = StartupColorIndices[c];
			return RowsToColumns(colors.data(), 640, 480, RemapFor(conversion));
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			std::vector<uint8_t> colors = Decode();
			// One running index serves both arrays, so the buffer has to be exactly 640 pixels
			// wide for the rows to line up.
			for (size_t i = 0; i < colors.size(); i++)
				out.Pixels[i] = StartupColors32[colors[i]];
			return 0;
		}
	};

	// Small 16-colour pictures packed two pixels to a byte, with no palette of their own.
	class FNotchTexture : public FImageSource
	{
	public:
		FNotchTexture(int lump, int w, int h) : FImageSource(lump)
		{
			Width = w;
			Height = h;
		}
		std::vector<uint8_t> Decode()
		{
			// Both sizes in use have an even pixel count: 16 x 23 is 368 pixels in 184 bytes, 4 x
			// 16 is 64 in 32. With an odd count the last pixel would stay 0.
			const size_t count = size_t(Width) * Height;
			std::vector<uint8_t> lump = LumpBytes(Lump, count / 2);
			std::vector<uint8_t> colors(count, 0);
			for (size_t i = 0; i < count / 2; i++)
			{
				// The high half is the left pixel: 0xA3 gives colours 10 and 3.
				colors[2 * i] = lump[i] >> 4;
				colors[2 * i + 1] = lump[i] & 15;
			}
			return colors;
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			std::vector<uint8_t> colors = Decode();
			for (uint8_t &c : colors)
				c = StartupColorIndices[c];
			return RowsToColumns(colors.data(), Width, Height, RemapFor(conversion));
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			std::vector<uint8_t> colors = Decode();
			for (size_t i = 0; i < colors.size(); i++)
				out.Pixels[i] = StartupColors32[colors[i]];
			return 0;
		}
	};

	class FStrifeStartupBackground : public FImageSource
	{
	public:
		explicit FStrifeStartupBackground(int lump) : FImageSource(lump)
		{
			Width = 320;
			Height = 200;
			UsesGamePalette = true;
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			std::vector<uint8_t> page(64000, 0xF0);
			std::vector<uint8_t> lump = LumpBytes(Lump, 64000);
			// Moves a band of 95 rows (30400 / 320) up by 16: rows 57 to 151 of the lump land on
			// rows 41 to 135 of the page. The rest of the page keeps index 0xF0.
			memcpy(page.data() + 13120, lump.data() + 18240, 30400);
			return RowsToColumns(page.data(), 320, 200, RemapFor(conversion));
		}
	};

	class FStrifeStartupTexture : public FImageSource
	{
	public:
		FStrifeStartupTexture(int lump, int w, int h) : FImageSource(lump)
		{
			Width = w;
			Height = h;
			UsesGamePalette = true;
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			return ReadRawPicture(Lump, Width, Height, 0, conversion);
		}
	};

	class FEmptyTexture : public FImageSource
	{
	public:
		explicit FEmptyTexture(int lump) : FImageSource(lump)
		{
			Width = Height = 1;
			UsesGamePalette = true;
		}
		std::vector<uint8_t> CreatePalettedPixels(int) override { return std::vector<uint8_t>(1, 0); }
	};

	// A two-pixel-thick grey ramp computed in the constructor; it has no lump, hence the -1 given
	// to the base.
	class FBarShader : public FImageSource
	{
	public:
		uint8_t Ramp[512];
		FBarShader(bool vertical, bool reverse) : FImageSource(-1)
		{
			Width = vertical ? 2 : 256;
			Height = vertical ? 256 : 2;
			Masked = false;
			Translucent = 0;
			for (int i = 0; i < 256; i++)
			{
				// Ramp is stored column by column. A vertical bar is two columns of 256, so the
				// second half repeats the first; a horizontal one is 256 columns of two equal
				// pixels. Unreversed, the vertical ramp rises from 0 at the top while the
				// horizontal one falls from 255 at the left.
				if (vertical)
					Ramp[i] = Ramp[256 + i] = uint8_t(reverse ? 255 - i : i);
				else
					Ramp[2 * i] = Ramp[2 * i + 1] = uint8_t(reverse ? i : 255 - i);
			}
		}
		std::vector<uint8_t> CreatePalettedPixels(int conversion) override
		{
			std::vector<uint8_t> out(Ramp, Ramp + 512);
			// Luminance output is the ramp itself; other conversions need a palette index for each
			// grey.
			if (conversion != ConvertLuminance)
				for (uint8_t &v : out)
					v = GamePalette.GrayToIndex[v];
			return out;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			out.CopyPalettedPixels(Ramp, Width, Height, GamePalette.GrayRamp);
			return 0;
		}
	};

	// Width times Height is also the exact byte count the named lump must have, at one byte per
	// pixel.
	struct FStrifePiece
	{
		const char *Name;
		int Width, Height;
	};
	const FStrifePiece StrifeStartupPieces[] = {{"STRTPA1", 32, 64}, {"STRTPB1", 32, 64}, {"STRTPC1", 32, 64},
	                                            {"STRTPD1", 32, 64}, {"STRTLZ1", 16, 16}, {"STRTLZ2", 16, 16},
	                                            {"STRTBOT", 48, 48}};
} // namespace

// Accepts data of exactly the wanted size unless it reads as a column picture whose column offsets
// all point just behind the offset table. One offset that differs is enough to make it a raw page.
bool LooksLikeRawPage(const uint8_t *data, size_t size, size_t wanted)
{
	if (size != wanted) return false;
	if (size < 8) return true;
	const int width = int16_t(data[0] | (data[1] << 8)), height = int16_t(data[2] | (data[3] << 8));
	if (width < 1 || width > 15996 || height < 1 || height > 509) return true;
	// The header takes 8 bytes and each column offset 4, so a width of 2 expects the value 16 in
	// both offsets.
	const uint32_t expected = uint32_t(width) * 4 + 8;
	for (int x = 0; x < width; x++)
	{
		const size_t at = 8 + 4 * size_t(x);
		// Stops before reading past the data: a 32-byte lump has room for six offsets, and a
		// header claiming more columns counts as raw.
		if (at + 4 > size) return true;
		const uint32_t ofs = uint32_t(data[at]) | (uint32_t(data[at + 1]) << 8) |
		                     (uint32_t(data[at + 2]) << 16) | (uint32_t(data[at + 3]) << 24);
		if (ofs != expected) return true;
	}
	return false;
}

FImageSource *RawPageImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (!LooksLikeRawPage(data, size, 64000)) return nullptr;
	return new FRawPageTexture(lump);
}

// The name settles which format is tried. A lump with a known name but the wrong size or content
// is turned down at once, not tried as another kind.
FImageSource *StartupPageImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	const char *name = fileSystem.GetShortName(lump);
	if (strcasecmp(name, "STARTUP") == 0)
		return LooksLikeRawPage(data, size, 153648) ? new FStartupTexture(lump) : nullptr;
	if (strcasecmp(name, "NOTCH") == 0)
		return LooksLikeRawPage(data, size, 184) ? new FNotchTexture(lump, 16, 23) : nullptr;
	if (strcasecmp(name, "NETNOTCH") == 0)
		return LooksLikeRawPage(data, size, 32) ? new FNotchTexture(lump, 4, 16) : nullptr;
	if (strcasecmp(name, "STARTUP0") == 0)
		return LooksLikeRawPage(data, size, 64000) ? new FStrifeStartupBackground(lump) : nullptr;
	for (const FStrifePiece &piece : StrifeStartupPieces)
	{
		if (strcasecmp(name, piece.Name) == 0)
			return LooksLikeRawPage(data, size, size_t(piece.Width) * piece.Height)
			           ? new FStrifeStartupTexture(lump, piece.Width, piece.Height)
			           : nullptr;
	}
	return nullptr;
}

// Accepts exactly eight zero bytes and shows them as a single pixel of index 0.
FImageSource *EmptyImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size != 8) return nullptr;
	for (size_t i = 0; i < 8; i++)
		if (data[i] != 0) return nullptr;
	return new FEmptyTexture(lump);
}

FImageSource *CreateEmptyImage()
{
	return NewImageSource<FEmptyTexture>(0);
}

FGameTexture *CreateBarShaderTexture(bool vertical, bool reverse)
{
	FString name;
	// The two letters keep the four variants apart by name: vertical and reversed gives
	// "BarShadervr".
	name.Format("BarShader%c%c", vertical ? 'v' : 'h', reverse ? 'r' : 'f');
	auto *texture =
	    new FGameTexture(new FImageTexture(NewImageSource<FBarShader>(vertical, reverse)), name.GetText());
	texture->UseType = ETextureUse::Override;
	return texture;
}
