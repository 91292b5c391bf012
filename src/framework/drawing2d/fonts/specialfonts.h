// FSinglePicFont, one picture drawn for 'A', and FSpecialFont, a FONTDEFS list of glyph textures
// whose NOTRANSLATION indexes keep their colour in every text colour.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>

#include "framework/drawing2d/fonts/font.h"

class FSinglePicFont : public FFont
{
public:
	// "%s is not a font or texture" (fatal) when the name is no texture.
	explicit FSinglePicFont(const char *name);
	FGameTexture *GetChar(int code, int translation, int *width) override;
	int GetCharWidth(int code) override;

	int Picture = -1;
};

class FSpecialFont : public FFont
{
public:
	FSpecialFont(const char *name, int first, int count, FGameTexture **pictures, const bool *notranslate,
	             int lump, bool donttranslate);
	void LoadTranslation() override;

	bool NoTranslate[256] = {};

private:
	static int StoreFontRemap(const uint8_t *remap);
};

// The factories the font manager makes these two kinds with.
FFont *NewSinglePicFont(const char *name);
FFont *NewSpecialFont(const char *name, int first, int count, FGameTexture **pictures,
                      const bool *notranslate, int lump, bool donttranslate);
