// Patches, flats, the automap page and IMGZ pictures (see doomimages.h).
#include "framework/textures/formats/internal/doomimages.h"

#include <algorithm>
#include <cstring>
#include <emmintrin.h>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/md5.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"

namespace
{
	// Turns the game's own picture lumps into palette indices stored column by column. Each
	// TryCreate function looks at the lump and builds an image source, whose constructor takes
	// size and offsets from the header or the lump's length. Pixels are not kept:
	// CreatePalettedPixels reads the lump again and sends its bytes through a remap chosen by the
	// conversion and by whether the picture is an alpha map. Alpha maps are found by length and
	// digest for patches, while IMGZ pictures count as alpha unless listed. A brightmap source
	// wraps another source instead of a lump.
	uint16_t Read16(const uint8_t *p)
	{
		return uint16_t(p[0] | (p[1] << 8));
	}
	uint32_t Read32(const uint8_t *p)
	{
		return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
	}

	// A lump identified by its exact length and the MD5 of its bytes in lowercase hex.
	struct FKnownLump
	{
		size_t Length;
		const char *Digest;
	};
	// Patches of the games that are alpha maps, not palette pictures.
	const FKnownLump AlphaPatches[] = {
	    {18, "fb1472adb34ce1de7a40156d484dd3fc"},    {59, "7149115092f5e8f01f84dacc120aae94"},
	    {62, "7a8d11c24b51e7daff2ab0ffbe3641d9"},    {7576, "ac2b9c1b53e91bbb0cb260665189291b"},
	    {10164, "3c8908619cd5b357de701a0c6b04f408"},
	};
	constexpr int64_t MaxIMGZPixelsPerByte = 64;

	// IMGZ lumps that are ordinary palette pictures.
	const FKnownLump PalettedIMGZ[] = {
	    {1728, "9ffdd749b414a1d34c74650828ad6504"},
	    {64024, "bee2a3ddec08bf975353b3dc139bb956"},
	};

	// Compares lengths first and computes the digest at most once, so a lump of unlisted length
	// costs no hashing.
	template <size_t N> bool OnList(const FKnownLump (&list)[N], const uint8_t *data, size_t size)
	{
		bool digested = false;
		char hex[33] = {};
		for (const FKnownLump &entry : list)
		{
			if (entry.Length != size) continue;
			if (!digested)
			{
				MD5Context md5;
				md5.Update(data, size);
				uint8_t digest[16];
				md5.Final(digest);
				// Each call writes two digits and a terminator that the next call overwrites,
				// which is why hex has 33 bytes.
				for (int i = 0; i < 16; i++)
					snprintf(hex + 2 * i, 3, "%02x", digest[i]);
				digested = true;
			}
			if (strcmp(hex, entry.Digest) == 0) return true;
		}
		return false;
	}

	uint8_t IdentityRemap[256];
	const uint8_t *Identity()
	{
		// Entry 255 is filled last and is nonzero once filled, so it doubles as the sign that the
		// table is ready.
		if (IdentityRemap[255] == 0)
			for (int i = 0; i < 256; i++)
				IdentityRemap[i] = uint8_t(i);
		return IdentityRemap;
	}
} // namespace

// Moves pixel (x, y) from y * w + x to x * h + y while remapping it. In a picture 2 wide and 3
// high, pixel (1, 0) goes from 1 to 3. The remap needs an entry for each byte value that occurs.
std::vector<uint8_t> RowsToColumns(const uint8_t *rows, int w, int h, const uint8_t *remap)
{
	std::vector<uint8_t> out(size_t(w) * size_t(h));
	for (int y = 0; y < h; y++)
		for (int x = 0; x < w; x++)
			out[size_t(x) * h + y] = remap[rows[size_t(y) * w + x]];
	return out;
}

// Reads a headerless picture. A short lump leaves the tail at fill, which is remapped like any
// other index, and bytes beyond w * h are ignored.
std::vector<uint8_t> ReadRawPicture(int lump, int w, int h, uint8_t fill, int conversion)
{
	const size_t count = size_t(w) * size_t(h);
	std::vector<uint8_t> rows(count, fill);
	FileData data = ReadImageLump(lump);
	if (!data.empty()) memcpy(rows.data(), data.bytes(), std::min(count, data.size()));
	return RowsToColumns(rows.data(), w, h,
	                     conversion == ConvertLuminance ? GamePalette.LuminanceRemap : GamePalette.Remap);
}

// The result may point into scratch, so the caller must keep that array alive as long as it uses
// the remap.
const uint8_t *PaletteRemapFor(int conversion, uint8_t (&scratch)[256])
{
	if (conversion == ConvertLuminance) return GamePalette.LuminanceRemap;
	if (conversion == ConvertKeepIndex0)
	{
		// Index 0 is changed in a copy because GamePalette.Remap is shared.
		memcpy(scratch, GamePalette.Remap, 256);
		scratch[0] = 0;
		return scratch;
	}
	return GamePalette.Remap;
}

// ---- patches ----

FImageSource *PatchImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size <= 12) return nullptr;
	const int width = Read16(data), height = Read16(data + 2);
	const int left = int16_t(Read16(data + 4)), top = int16_t(Read16(data + 6));
	if (width < 1 || width > 2048 || height < 1 || height > 2048) return nullptr;
	// The column table takes 4 bytes per column, so a width this close to the lump's size cannot
	// be real.
	if (size_t(width) >= size / 4 || left < -4095 || left > 4095 || top < -4095 || top > 4095) return nullptr;
	const size_t table = 8 + 4 * size_t(width);
	if (table > size) return nullptr;
	bool gapless = false;
	for (int x = 0; x < width; x++)
	{
		const uint32_t ofs = Read32(data + 8 + 4 * x);
		if (ofs >= size) return nullptr;
		// At least one column has to start right behind the table, at 8 + 4 * width (264 for a
		// width of 64). This weeds out other data that happens to pass the range checks.
		if (ofs == table) gapless = true;
	}
	if (!gapless) return nullptr;
	// 10164 is the greatest length in AlphaPatches; a longer entry there needs this bound raised
	// too.
	const bool alpha = size <= 10164 && OnList(AlphaPatches, data, size);
	return new FPatchTexture(lump, data, size, alpha);
}

// Reads the header and column table without checking their bounds, so data must have passed
// PatchImage_TryCreate.
FPatchTexture::FPatchTexture(int lump, const uint8_t *data, size_t size, bool alpha) : FImageSource(lump)
{
	Width = Read16(data);
	Height = Read16(data + 2);
	LeftOffset = int16_t(Read16(data + 4));
	TopOffset = int16_t(Read16(data + 6));
	isAlpha = alpha;
	UsesGamePalette = !alpha;
	// A 256-row patch whose columns are all one post of "length 0" is a raw column dump.
	if (Height == 256 && size >= size_t(Width) * size_t(Height) / 2)
	{
		// Starts true and is cleared by the first column that breaks the pattern: two zero bytes
		// at the start and 255 at byte 260, after 3 header bytes, 256 pixels and a pad byte.
		bool bad = true;
		for (int x = 0; x < Width && bad; x++)
		{
			const uint32_t ofs = Read32(data + 8 + 4 * x);
			if (size_t(ofs) + 261 > size || data[ofs] != 0 || data[ofs + 1] != 0 || data[ofs + 260] != 255)
				bad = false;
		}
		if (bad)
		{
			// Makes CreatePalettedPixels copy whole columns instead of walking posts, which would
			// draw nothing for a length of 0. Full columns have no gaps, hence Masked is false.
			badPatch = true;
			LeftOffset = TopOffset = 0;
			Masked = false;
		}
	}
}

namespace
{
	// A post through a remap that keeps every index but 0 (the game palette's, as a rule):
	// sixteen bytes at a time, index 0 replaced by its entry.
	void CopyPostKeepingIndices(uint8_t *dest, const uint8_t *src, int count, uint8_t zero)
	{
		const __m128i none = _mm_setzero_si128(), zeroTo = _mm_set1_epi8(char(zero));
		int j = 0;
		for (; j + 16 <= count; j += 16)
		{
			// Posts start at arbitrary addresses, so loads and stores must be the unaligned kind.
			const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + j));
			const __m128i isZero = _mm_cmpeq_epi8(v, none);
			_mm_storeu_si128(reinterpret_cast<__m128i *>(dest + j),
			                 _mm_or_si128(_mm_andnot_si128(isZero, v), _mm_and_si128(isZero, zeroTo)));
		}
		for (; j < count; j++)
			dest[j] = src[j] != 0 ? src[j] : zero;
	}
} // namespace

// Draws the posts into out, which holds width * height bytes by column. Gaps between posts are not
// written, so the caller must clear out first.
void FPatchTexture::DecodePosts(const uint8_t *data, size_t size, int width, int height, const uint8_t *remap,
                                uint8_t *out)
{
	if (size < 8 + 4 * size_t(width)) return;
	// Entry 0 is left out of the test because the fast copy takes its replacement separately.
	bool keepsIndices = true;
	for (int i = 1; i < 256 && keepsIndices; i++)
		keepsIndices = remap[i] == i;
	for (int x = 0; x < width; x++)
	{
		size_t post = Read32(data + 8 + 4 * x);
		int previous = -1;
		uint8_t *column = out + size_t(x) * height;
		// The size >= 3 test keeps the unsigned size - 3 from wrapping.
		while (size >= 3 && post < size - 3)
		{
			const int delta = data[post];
			if (delta == 255) break;
			// A delta not above the previous top is an offset from it, which lets tall patches
			// pass row 254: after a top of 200, a delta of 100 means row 300.
			const int top = delta > previous ? delta : previous + delta;
			previous = top;
			const int length = data[post + 1];
			const size_t first = post + 3;
			// This goes negative when the post starts below the picture; the clamp to 0 must come
			// before the conversion to size_t.
			int count = std::min(length, height - top);
			// What lies past the lump's end is not drawn.
			count = int(std::min<size_t>(size_t(std::max(count, 0)), size - first));
			if (keepsIndices)
				CopyPostKeepingIndices(column + top, data + first, count, remap[0]);
			else
				for (int j = 0; j < count; j++)
					column[top + j] = remap[data[first + j]];
			// Steps by the stored length, not the clipped count, plus the delta, length and two
			// pad bytes. Even an empty post advances by 4, so the walk ends.
			post += size_t(length) + 4;
		}
	}
}

std::vector<uint8_t> FPatchTexture::CreatePalettedPixels(int conversion)
{
	uint8_t scratch[256];
	const uint8_t *remap;
	// An alpha map's bytes are already intensities, so the luminance conversion keeps them as they
	// are.
	if (conversion == ConvertLuminance)
		remap = isAlpha ? Identity() : GamePalette.LuminanceRemap;
	else if (isAlpha)
		remap = GamePalette.GrayToIndex;
	else
		remap = PaletteRemapFor(conversion, scratch);

	std::vector<uint8_t> out(size_t(Width) * size_t(Height), 0);
	FileData lump = ReadImageLump(Lump);
	const uint8_t *data = lump.bytes();
	const size_t size = lump.size();
	if (size < 8 + 4 * size_t(Width)) return out;
	if (badPatch)
	{
		for (int x = 0; x < Width; x++)
		{
			// Skips the 3 bytes of the post header to reach the column's 256 pixels.
			const size_t start = size_t(Read32(data + 8 + 4 * x)) + 3;
			for (int y = 0; y < Height && start + y < size; y++)
				out[size_t(x) * Height + y] = remap[data[start + y]];
		}
		return out;
	}
	DecodePosts(data, size, Width, Height, remap, out.data());
	return out;
}

int FPatchTexture::CopyPixels(FPixelBuffer &out, int conversion)
{
	if (!isAlpha) return FImageSource::CopyPixels(out, conversion);
	return CopyTranslatedPixels(out, GamePalette.ColorToGrey);
}

// ---- flats ----

FImageSource *FlatImage_TryCreate(const uint8_t *, size_t size, int lump)
{
	return new FFlatTexture(lump, size);
}

// The side comes from an exact match of the length; any other length, 4096 included, gives 64 x
// 64.
FFlatTexture::FFlatTexture(int lump, size_t size) : FImageSource(lump)
{
	int side = 64;
	switch (size)
	{
	case 64:
		side = 8;
		break;
	case 256:
		side = 16;
		break;
	case 1024:
		side = 32;
		break;
	case 16384:
		side = 128;
		break;
	case 65536:
		side = 256;
		break;
	default:
		break;
	}
	Width = Height = side;
	Masked = false;
	Translucent = 0;
	UsesGamePalette = true;
}

std::vector<uint8_t> FFlatTexture::CreatePalettedPixels(int conversion)
{
	return ReadRawPicture(Lump, Width, Height, 0xBB, conversion);
}

// ---- the automap page ----

FImageSource *AutomapImage_TryCreate(const uint8_t *, size_t size, int lump)
{
	// Fewer than 320 bytes would make a page of height 0.
	if (size < 320 || strcmp(fileSystem.GetShortName(lump), "AUTOPAGE") != 0) return nullptr;
	return new FAutomapTexture(lump, size);
}

FAutomapTexture::FAutomapTexture(int lump, size_t size) : FImageSource(lump)
{
	Width = 320;
	// An unfinished last row is dropped: 64000 bytes give 200 rows.
	Height = uint16_t(size / 320);
	UsesGamePalette = true;
}

std::vector<uint8_t> FAutomapTexture::CreatePalettedPixels(int conversion)
{
	return ReadRawPicture(Lump, Width, Height, 0, conversion);
}

// ---- IMGZ ----

FImageSource *IMGZImage_TryCreate(const uint8_t *data, size_t size, int lump)
{
	if (size < 24 || memcmp(data, "IMGZ", 4) != 0) return nullptr;
	if (Read16(data + 4) == 0 || Read16(data + 6) == 0) return nullptr;
	// Packed, every two bytes give at most 128 pixels: a header asking for more than the whole
	// lump could hold is not that picture (a few bytes would otherwise ask for gigabytes on
	// every request). A lump cut short within that keeps its padding.
	if (int64_t(Read16(data + 4)) * Read16(data + 6) > MaxIMGZPixelsPerByte * int64_t(size - 24))
		return nullptr;
	return new FIMGZTexture(lump, data, !OnList(PalettedIMGZ, data, size));
}

FIMGZTexture::FIMGZTexture(int lump, const uint8_t *data, bool alpha) : FImageSource(lump)
{
	Width = Read16(data + 4);
	Height = Read16(data + 6);
	LeftOffset = int16_t(Read16(data + 8));
	TopOffset = int16_t(Read16(data + 10));
	isAlpha = alpha;
	UsesGamePalette = !alpha;
}

std::vector<uint8_t> FIMGZTexture::CreatePalettedPixels(int conversion)
{
	const uint8_t *remap;
	if (conversion == ConvertLuminance)
		remap = isAlpha ? Identity() : GamePalette.LuminanceRemap;
	else
		remap = isAlpha ? GamePalette.GrayToIndex : GamePalette.Remap;
	const size_t count = size_t(Width) * size_t(Height);
	// Rows the lump does not hold stay transparent.
	std::vector<uint8_t> rows(count, 0);
	FileData lump = ReadImageLump(Lump);
	const uint8_t *data = lump.bytes();
	const size_t size = lump.size();
	if (size >= 24)
	{
		size_t in = 24, out = 0;
		// Byte 12 of the header tells whether the pixels are stored plainly or run-length packed.
		if (data[12] == 0)
		{
			memcpy(rows.data(), data + 24, std::min(count, size - 24));
		}
		else
		{
			while (out < count && in < size)
			{
				// The code is signed: 2 copies the next 3 bytes, -3 repeats the next byte 4 times,
				// and -128 does nothing. Runs may cross row ends, so only the total count limits
				// them.
				const int code = int8_t(data[in++]);
				if (code >= 0)
				{
					for (int i = 0; i <= code && out < count && in < size; i++)
						rows[out++] = data[in++];
				}
				else if (code != -128)
				{
					if (in >= size) break;
					const uint8_t value = data[in++];
					for (int i = 0; i < 1 - code && out < count; i++)
						rows[out++] = value;
				}
			}
		}
	}
	std::vector<uint8_t> columns(count);
	for (int y = 0; y < Height; y++)
		for (int x = 0; x < Width; x++)
			columns[size_t(x) * Height + y] = remap[rows[size_t(y) * Width + x]];
	return columns;
}

int FIMGZTexture::CopyPixels(FPixelBuffer &out, int conversion)
{
	if (!isAlpha) return FImageSource::CopyPixels(out, conversion);
	return CopyTranslatedPixels(out, GamePalette.ColorToGrey);
}

namespace
{
	// The brightmap of another image source: its game-palette pixels through the brightmap
	// palette.
	class FBrightmapTexture : public FImageSource
	{
	public:
		// There is no lump behind this source, hence -1. The size is copied once, so source must
		// be non-null and have its final size.
		explicit FBrightmapTexture(FImageSource *source) : FImageSource(-1), Source(source)
		{
			Width = source->Width;
			Height = source->Height;
			Masked = false;
			Translucent = -1;
			UsesGamePalette = false;
		}
		int CopyPixels(FPixelBuffer &out, int) override
		{
			const std::vector<uint8_t> pixels = Source->GetPalettedPixels(ConvertNormal);
			// A source with too few pixels leaves the buffer untouched, as the copy would read
			// past the end.
			if (pixels.size() < size_t(Width) * size_t(Height)) return 0;
			out.CopyPalettedPixels(pixels.data(), Width, Height, GamePalette.BrightmapPalette);
			return 0;
		}

	private:
		// Used at each CopyPixels call and not deleted here, so it must outlive this object.
		FImageSource *Source;
	};
} // namespace

FTexture *CreateBrightmapTexture(FImageSource *source)
{
	return new FImageTexture(NewImageSource<FBrightmapTexture>(source));
}
