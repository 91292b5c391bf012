// The hex fonts of newconsolefont.hex: the glyph data read at engine entry, the glyph images and
// the two fonts, NewConsoleFont (16 pixels, shadowed) and NewSmallFont (18 pixels, outlined).
#pragma once

#include <cstdint>
#include <vector>

#include "framework/drawing2d/fonts/font.h"
#include "framework/textures/imagesource.h"

struct FHexFontData
{
	int FirstCode = 0, LastCode = -1;
	// Byte 0 is a placeholder, so that offset 0 means no glyph; a glyph is its byte count and
	// its bitmap, 16 rows of one or two bytes.
	TDynArray<uint8_t> GlyphBytes;
	std::vector<uint32_t> GlyphOffsets; // 65536 entries once parsed
	uint32_t ConsolePalette[18] = {};
	uint32_t SmallPalette[18] = {};

	// Script errors name `name` and the line.
	void Parse(const char *name, const char *text, size_t length);
};
extern FHexFontData HexFontData;

// Reads the glyphs from the archive at `path` before the lump directory exists; "Unable to open
// %s" and "Unable to find newconsolefont.hex in %s" are fatal.
void V_LoadHexFontFromFile(const char *path);
// The glyph's byte count followed by its bitmap, or null.
const uint8_t *GetHexFontGlyph(int code);

class FHexFontChar : public FImageSource
{
public:
	FHexFontChar(const uint8_t *bitmap, int sizeclass, bool outlined);
	std::vector<uint8_t> CreatePalettedPixels(int conversion) override;
	int CopyPixels(FPixelBuffer &out, int conversion) override;

	const uint8_t *Bitmap;
	int SourceWidth;
	bool Outlined;
};

class FHexFont : public FFont
{
public:
	FHexFont(const char *name, int lump, bool outlined);
	void LoadTranslation() override;

	bool Outlined;
};

FFont *NewHexFont(const char *name, int lump);
FFont *NewHexFont2(const char *name, int lump);

// The outlined kinds under their own names.
class FHexFontChar2 : public FHexFontChar
{
public:
	FHexFontChar2(const uint8_t *bitmap, int sizeclass) : FHexFontChar(bitmap, sizeclass, true) {}
};
class FHexFont2 : public FHexFont
{
public:
	FHexFont2(const char *name, int lump) : FHexFont(name, lump, true) {}
};
