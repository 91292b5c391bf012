// The font manager: the global fonts, V_GetFont, the FONTDEFS lumps, the start-up of the fonts,
// the rebuild of their colour translations and the choice of the language-neutral fonts.
#pragma once

#include "framework/drawing2d/fonts/font.h"
#include "framework/utility/services/fontservice.h"

extern bool FontTranslationsLoaded;

// Finds or loads a font: the font list, then a FON1/FON2/BMF lump, a picture or a glyph folder,
// whichever comes from the latest resource file; null when nothing makes one.
FFont *V_GetFont(const char *name, const char *lumpname = nullptr);
void ParseFontDefinitions();
// After V_InitFontColors and before the game's fonts.
void V_InitFonts();
void V_ReloadFontTranslations();
void V_ClearFonts();
void V_UpdateGenericUI(bool usegeneric);
bool CanPrintRequiredCharacters(FFont *font);

// The hex fonts of the base archive's newconsolefont.hex (hexfont.cpp).
void V_InitHexFonts();
