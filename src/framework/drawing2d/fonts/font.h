// FFont, the engine's font: glyph textures by character code with the metrics text layout needs
// and one colour translation per text colour. The base class resolves characters with their
// fall-backs, measures text and builds a font from name templates and `fonts/<name>/` folders;
// the lump, picture, glyph-list, sheet, hex and TrueType kinds derive from it.
#pragma once

#include <climits>
#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/name.h"
#include "framework/utility/dynarray.h"
#include "framework/utility/tmap.h"

class FGameTexture;
struct FolderEntry;

class FFont
{
public:
	enum EFontKind
	{
		KindOther = 0,
		KindFolder = 1,
		KindTemplate = 2,
		KindFon1 = 3,
		KindFon2 = 4,
		KindBmf = 5,
	};

	struct CharData
	{
		FGameTexture *Picture = nullptr;
		int Advance = INT_MIN;
	};

	// The main constructor: glyphs from a printf name template (first code `first`, `count`
	// glyphs numbered from `start`) and from the folder `fonts/<folder>/` with its font.inf.
	FFont(const char *name, const char *nametemplate, const char *folder, int first, int count, int start,
	      int lump, int spacewidth = -1, bool notranslate = false, bool iwadonly = false,
	      bool doomtemplate = false, const TMap<int, FGameTexture *> *baseglyphs = nullptr);
	virtual ~FFont();
	FFont(const FFont &) = delete;
	FFont &operator=(const FFont &) = delete;

	virtual FGameTexture *GetChar(int code, int translation, int *width);
	virtual int GetCharWidth(int code);
	virtual void LoadTranslation();
	virtual void RecordTextureColors(uint32_t *usedcolors);

	static FFont *FindFont(FName name);

	int ResolveCharCode(int code, bool turkishaware = true);
	int GetColorTranslation(int range, uint32_t *color = nullptr) const;
	int StringWidth(const char *text, int spacing = 0) const;
	bool CanPrint(const char *text);
	int GetMaxAscender(const char *text);
	double GetBottomAlignOffset(int code);
	void FillMissingAdvances();
	void ZeroGlyphOffsets();
	// Overwrites one ramp with a gradient of the game palette colours the glyphs use.
	void BuildDefaultRamp(int ramp);

	int GetHeight() const { return FontHeight; }
	int GetDisplacement() const { return Displacement; }
	int GetDefaultKerning() const { return Kerning; }
	int GetSpaceWidth() const { return SpaceWidth; }
	char GetCursor() const { return Cursor; }
	void SetCursor(char c) { Cursor = c; }
	void SetKerning(int k) { Kerning = k; }
	void SetSpaceWidth(int w) { SpaceWidth = w; }
	FName GetName() const { return Name; }
	bool NoTranslate() const { return DontTranslate; }
	int GetKind() const { return Kind; }
	int GetFirstCode() const { return FirstCode; }
	int GetLastCode() const { return LastCode; }
	bool MixedCase() const { return HasLowerCase; }
	const CharData *GlyphAt(int code) const
	{
		return code >= FirstCode && code <= LastCode && Glyphs.Size() > 0
		           ? &Glyphs[unsigned(code - FirstCode)]
		           : nullptr;
	}
	const TDynArray<int> &Translations() const { return TextColorTranslations; }
	TDynArray<int> &Translations() { return TextColorTranslations; }

	int Kind = KindOther;
	FName AltFont = NAME_None;
	int FirstCode = 0, LastCode = -1;
	int SpaceWidth = 0;
	int FontHeight = 0;
	int Kerning = 0;
	int TranslationType = 0;
	int Displacement = 0;
	int16_t MinLuminosity = -1, MaxLuminosity = -1;
	char Cursor = '_';
	bool DontTranslate = false;
	bool HasLowerCase = false;
	bool LowerCaseLatinOnly = false;
	TDynArray<CharData> Glyphs;
	TDynArray<int> TextColorTranslations;
	int DefinitionLump = -1;
	FName Name;
	FFont *NextFont = nullptr;

protected:
	// The base constructor of every kind: an empty font of that name, linked into the list.
	FFont(int lump, FName name);
	bool HasGlyph(int code) const
	{
		const CharData *g = GlyphAt(code);
		return g != nullptr && g->Picture != nullptr;
	}
	// Makes a FontChar texture over `source` for the texture manager; it owns it.
	static FGameTexture *MakeGlyphTexture(FGameTexture *source);

	// The glyphs of a sheet font: every picture of the listing named by the hexadecimal code of
	// its first cell, cut into cells of cellw × cellh.
	void LoadSheetGlyphs(const TDynArray<FolderEntry> &files, int cellw, int cellh, double scalex,
	                     double scaley);

private:
	void ReadFontInfo(int lump, double &scalex, double &scaley, int &cellwidth);
};

// Frees the sheet pictures' copies (the fonts are cleared or made again).
void ClearSheetBitmaps();

// The font list, newest first.
extern FFont *FontListHead;
// Set by the language's required characters: 'i' and 'I' follow the Turkish rules.
extern bool TurkishCaseMapping;
// Called for every glyph texture the glyph-building constructors make, when set.
extern void (*FontCharacterHook)(FGameTexture *source, FGameTexture *glyph);

// Skips a colour escape whose escape byte was just read; `text` points after it.
void SkipColorEscape(const char *&text);

// A font's name template formatted with one number: flags, width, precision and one of
// d i u x X o c, '%%' for a percent sign; false for anything else.
bool FormatFontTemplate(const char *nametemplate, int number, FString &out);
