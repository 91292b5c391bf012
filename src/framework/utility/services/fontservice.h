// FFontService: what the earlier libraries (the console's buffers, the terminal writer, the
// serializer, script natives, the script compiler) need of the font system: font look-up, the
// measures of text, line breaking, the text colour ranges and the language-neutral font choice
// a language change asks for. The font system installs its implementation at start-up; until
// then FNullFontService answers as if no font were loaded.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/services/serviceslot.h"
#include "framework/utility/dynarray.h"

class FFont; // owned by the font system; only passed through the earlier libraries

// One display line as the text breaker produces it.
struct FBrokenLines
{
	int32_t Width;
	FString Text;
};

class FFontService
{
public:
	virtual ~FFontService() = default;

	// V_GetFont: finds or loads the font of that name; null when there is none.
	virtual FFont *GetFont(const char *name) = 0;
	// The loaded font of that name only; null when none is loaded.
	virtual FFont *FindFont(FName name) = 0;
	virtual FName FontName(FFont *font) = 0;
	// The colour range of that name; 11 (CR_UNTRANSLATED) for an unknown name.
	virtual int FindFontColor(FName name) = 0;

	virtual int CharWidth(FFont *font, int code) = 0;
	virtual int Height(FFont *font) = 0;
	virtual int Displacement(FFont *font) = 0;
	virtual int DefaultKerning(FFont *font) = 0;
	virtual double BottomAlignOffset(FFont *font, int code) = 0;
	virtual int StringWidth(FFont *font, const char *text, int spacing) = 0;
	virtual int MaxAscender(FFont *font, const char *text) = 0;
	virtual bool CanPrint(FFont *font, const char *text) = 0;
	// The font's cursor character.
	virtual int Cursor(FFont *font) = 0;
	// The glyph texture of a code in a colour range (-1 none): its texture id, 0 when the font
	// has no glyph. `width` (may be null) receives the glyph's width.
	virtual int Glyph(FFont *font, int code, int colorrange, int *width) = 0;

	// V_BreakLines: display lines of at most width pixels; keepColors carries colour escapes
	// across breaks.
	virtual TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keepColors) = 0;

	// V_ParseFontColor: reads the colour code after a text-colour escape and advances `text` past
	// it; the colour range, or -1 when the code names no colour.
	virtual int ParseColorEscape(const uint8_t *&text) = 0;
	// The representative 0xRRGGBB of a colour range.
	virtual uint32_t ColorRangeRGB(int range) = 0;

	// Re-chooses the language-neutral fonts for the current language (V_UpdateGenericUI), given
	// the value of "ui_generic".
	virtual void UpdateGenericUI(bool generic) = 0;
};

class FNullFontService : public FFontService
{
public:
	FFont *GetFont(const char *) override { return nullptr; }
	FFont *FindFont(FName) override { return nullptr; }
	FName FontName(FFont *) override { return NAME_None; }
	int FindFontColor(FName) override { return 11; }
	int CharWidth(FFont *, int) override { return 0; }
	int Height(FFont *) override { return 0; }
	int Displacement(FFont *) override { return 0; }
	int DefaultKerning(FFont *) override { return 0; }
	double BottomAlignOffset(FFont *, int) override { return 0; }
	int StringWidth(FFont *, const char *, int) override { return 0; }
	int MaxAscender(FFont *, const char *) override { return 0; }
	bool CanPrint(FFont *, const char *) override { return false; }
	int Cursor(FFont *) override { return 0; }
	int Glyph(FFont *, int, int, int *) override { return 0; }
	// The whole text as one line of width 0.
	TDynArray<FBrokenLines> BreakLines(FFont *font, int width, const char *text, bool keepColors) override;
	// Skips the code (a bracketed name or one character) and names no colour.
	int ParseColorEscape(const uint8_t *&text) override;
	// The console's default grey.
	uint32_t ColorRangeRGB(int) override { return 0xDFDFDF; }
	void UpdateGenericUI(bool) override {}
};

// The global fonts (null when absent), filled by the font system and read by every layer and by
// scripts under the same names; generic_ui is set when the language-neutral fonts are in use.
extern FFont *SmallFont, *SmallFont2, *BigFont, *ConFont, *IntermissionFont, *NewConsoleFont, *NewSmallFont;
extern FFont *AlternativeSmallFont, *AlternativeBigFont, *OriginalSmallFont, *OriginalBigFont,
    *ActiveConsoleFont;
extern FFont *BigUpperFont;
extern bool generic_ui;

inline constinit FNullFontService NullFontService;
inline constinit TServiceSlot<FFontService> FontService{NullFontService};

// The colour range a definition lump names in the escape form "[name]", or -1 when the font
// system knows no colour of that name: the escape answers an unknown name with the untranslated
// range, as it answers the untranslated colour itself.
inline int FindDefinedTextColor(const FString &bracketed)
{
	const uint8_t *text = reinterpret_cast<const uint8_t *>(bracketed.GetText());
	const int range = FontService->ParseColorEscape(text);
	if (range == 11 && bracketed.CompareNoCase("[untranslated]") != 0) return -1;
	return range;
}
