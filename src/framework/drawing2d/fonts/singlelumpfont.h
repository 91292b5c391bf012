// FSingleLumpFont: a font read whole from one FON1, FON2 or BMF lump, with a palette of its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "framework/drawing2d/fonts/font.h"

class FSingleLumpFont : public FFont
{
public:
	// "%s is not a recognizable font", "BMF font defines no characters" and "Overflow
	// decompressing char %d (%c) of %s" are recoverable errors; the font is not made.
	FSingleLumpFont(const char *name, int lump);

	void LoadTranslation() override;
	void RecordTextureColors(uint32_t *usedcolors) override;

	int Format = 0; // 0 FON1, 1 FON2, 2 BMF
	uint32_t Palette[256] = {};
	int ActiveColors = 0;

private:
	void LoadFON1(const uint8_t *data, size_t size);
	void LoadFON2(const uint8_t *data, size_t size);
	void LoadBMF(const uint8_t *data, size_t size);
	void MakeFON1Glyphs();
	FGameTexture *MakeLumpGlyph(int sourcepos, int width, int height, int leftofs, int topofs);
	bool GlyphsMade = false;
};

FFont *NewSingleLumpFont(const char *name, int lump);
