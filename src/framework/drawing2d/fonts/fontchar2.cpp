// Decoding one glyph of a font lump: packed (FON1, FON2) or raw (BMF) bytes, row by row in the
// lump, column by column in the image.
#include "framework/drawing2d/fonts/fontchar2.h"

#include <algorithm>

#include "framework/filesystem/filesystem.h"
#include "framework/utility/engineerrors.h"

// Expands one glyph of a font lump into palette indices and draws them through the font's palette.
// The constructor only records where the glyph lies. CreatePalettedPixels reads the lump on each
// call and takes the packing and the highest index from its header, and CopyPixels draws the
// result once SetSourceRemap has supplied a palette.
FFontChar2::FFontChar2(int fontlump, int sourcepos, int width, int height, int leftofs, int topofs)
    : FImageSource(-1), FontLump(fontlump), SourcePos(sourcepos)
{
	Width = width;
	Height = height;
	LeftOffset = leftofs;
	TopOffset = topofs;
	Masked = true;
	Translucent = -1;
	UsesGamePalette = false;
}

std::vector<uint8_t> FFontChar2::CreatePalettedPixels(int)
{
	const int64_t count = int64_t(Width) * int64_t(Height);
	if (count < 0) I_FatalError("The font %s is corrupt", fileSystem.GetLumpName(FontLump));
	std::vector<uint8_t> out(size_t(count), 0);
	FileData data = fileSystem.ReadFile(FontLump);
	const uint8_t *lump = data.bytes();
	const size_t size = data.size();
	if (lump == nullptr || size < 4) return out;
	int maxindex = 255;
	bool packed = true;
	if (lump[3] == '2' && size >= 11)
		maxindex = lump[10];
	else if (lump[3] == 0x1A && size >= 17)
	{
		maxindex = lump[16] - 1;
		packed = false;
	}
	// Bytes the lump cannot give stay 0, transparent.
	size_t pos = size_t(SourcePos);
	int64_t done = 0;
	auto put = [&](uint8_t b)
	{
		// The lump runs along rows but the image is stored by columns: with Width 8 and Height 10,
		// done = 10 gives x = 2, y = 1 and index 21. An index above maxindex is lowered to it.
		const int64_t x = done % Width, y = done / Width;
		out[size_t(x * Height + y)] = uint8_t(std::min<int>(b, std::max(maxindex, 0)));
		done++;
	};
	if (!packed)
	{
		while (done < count && pos < size)
			put(lump[pos++]);
		return out;
	}
	while (done < count && pos < size)
	{
		const int8_t c = int8_t(lump[pos++]);
		if (c >= 0)
		{
			for (int i = 0; i <= c && done < count && pos < size; i++)
				put(lump[pos++]);
		}
		else if (c != -128)
		{
			// A negative count repeats the next byte 1 - c times, so c = -3 writes 4 pixels.
			if (pos >= size) break;
			const uint8_t b = lump[pos++];
			for (int i = 0; i < 1 - c && done < count; i++)
				put(b);
		}
	}
	return out;
}

int FFontChar2::CopyPixels(FPixelBuffer &out, int)
{
	std::vector<uint8_t> pixels = CreatePalettedPixels(0);
	if (SourceRemap != nullptr) out.CopyPalettedPixels(pixels.data(), Width, Height, SourceRemap);
	return 0;
}
