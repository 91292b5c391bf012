// The font base class: the font list, character resolution, measuring, the colour translations
// and the main constructor over name templates and glyph folders.
#include "framework/drawing2d/fonts/font.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/imagesource.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/scanner.h"
#include "framework/utility/utf8.h"

// Head of a list linked through each font's NextFont; the constructor adds to it and the
// destructor removes.
FFont *FontListHead = nullptr;
bool TurkishCaseMapping = false;
// When set, the main constructor calls it for each glyph it makes, with the texture the glyph came
// from.
void (*FontCharacterHook)(FGameTexture *source, FGameTexture *glyph) = nullptr;

// `text` must point just past the escape byte. "[Red]x" leaves it on the x; an unclosed bracket or
// a missing code leaves it on the terminator, so callers can go on reading.
void SkipColorEscape(const char *&text)
{
	if (*text == '[')
	{
		while (*text != 0 && *text != ']')
			text++;
		if (*text == ']') text++;
	}
	else if (*text != 0)
		text++;
}

// Every font enters the list at the front, so FindFont returns the newest of several fonts with
// one name.
FFont::FFont(int lump, FName name) : DefinitionLump(lump), Name(name)
{
	NextFont = FontListHead;
	FontListHead = this;
}

FFont::~FFont()
{
	// Walking the links rather than the fonts lets the head be unlinked like any other entry.
	for (FFont **link = &FontListHead; *link != nullptr; link = &(*link)->NextFont)
		if (*link == this)
		{
			*link = NextFont;
			break;
		}
}

FFont *FFont::FindFont(FName name)
{
	if (name == NAME_None) return nullptr;
	for (FFont *font = FontListHead; font != nullptr; font = font->NextFont)
		if (font->Name == name) return font;
	return nullptr;
}

// The glyph is a game texture of its own over the same underlying texture, so its offsets can be
// changed, as ZeroGlyphOffsets does, without moving the source picture wherever else it is drawn.
FGameTexture *FFont::MakeGlyphTexture(FGameTexture *source)
{
	FGameTexture *glyph = new FGameTexture(source->GetTexture(), source->Name.GetText());
	glyph->UseType = ETextureUse::FontChar;
	glyph->TexelWidth = source->TexelWidth;
	glyph->TexelHeight = source->TexelHeight;
	glyph->DisplayWidth = source->DisplayWidth;
	glyph->DisplayHeight = source->DisplayHeight;
	glyph->ScaleX = source->ScaleX;
	glyph->ScaleY = source->ScaleY;
	// A texture whose offsets were not its own (flag 0x200) gives a glyph none.
	if ((source->Flags & 0x200) == 0)
		for (int i = 0; i < 2; i++)
		{
			glyph->LeftOffset[i] = source->LeftOffset[i];
			glyph->TopOffset[i] = source->TopOffset[i];
		}
	TexMan.AddGameTexture(glyph, false);
	return glyph;
}

// Converts the offset from texels to display units, cutting the fraction: 12 at scale 2 gives 6.
static int DisplayTopOffset(const FGameTexture *tex)
{
	return int(float(tex->TopOffset[0]) / tex->ScaleY);
}

// Finds the code whose glyph stands in for `code`, or -1 if there is none. An exact match comes
// first, apart from the Turkish cases; after that the order depends on whether the font has lower
// case.
int FFont::ResolveCharCode(int code, bool turkishaware)
{
	// Codes that came through a signed char are negative; -28 becomes 228.
	if (code >= -128 && code < 0) code &= 0xFF;
	if (turkishaware && TurkishCaseMapping)
	{
		if (code == 'I' && !HasLowerCase)
		{
			if (!HasGlyph('i') && HasGlyph(0x131)) return 0x131;
		}
		else if (code == 'i')
		{
			if (HasGlyph(128)) return 128;
		}
	}
	if (HasGlyph(code)) return code;
	// A font with lower case tries the fallback letters before the capital, so an accented small
	// letter stays small. With LowerCaseLatinOnly, Greek and Cyrillic codes (0x380 to 0x4FF) skip
	// this branch and try the capital first.
	if (HasLowerCase && !(LowerCaseLatinOnly && code >= 0x380 && code <= 0x4FF))
	{
		for (int c = code;;)
		{
			// A letter that maps to itself ends the chain. The loop relies on GetFallbackLetter
			// having no cycles.
			const int next = GetFallbackLetter(c);
			if (next == c) break;
			c = next;
			if (HasGlyph(c)) return c;
		}
		if (IsLowerCaseChar(code))
		{
			const int upper = UpperCaseMap[code];
			// The search starts again for the capital, with its own fallback letters and the
			// Turkish rule.
			if (upper != code) return ResolveCharCode(upper, true);
		}
		return -1;
	}
	int c = code;
	if (IsLowerCaseChar(c))
	{
		// Here the capital comes first, and the fallback chain then continues from the capital
		// rather than from the original code.
		c = UpperCaseMap[c];
		if (HasGlyph(c)) return c;
	}
	for (;;)
	{
		const int next = GetFallbackLetter(c);
		if (next == c) return -1;
		c = next;
		if (HasGlyph(c)) return c;
	}
}

// The unnamed colour argument has no effect here. `width` may be null; for a code that resolves to
// nothing it receives the space width and the result is null.
FGameTexture *FFont::GetChar(int code, int, int *width)
{
	const int resolved = ResolveCharCode(code);
	if (resolved < 0)
	{
		if (width != nullptr) *width = SpaceWidth;
		return nullptr;
	}
	const CharData &g = Glyphs[unsigned(resolved - FirstCode)];
	if (width != nullptr) *width = g.Advance;
	return g.Picture;
}

int FFont::GetCharWidth(int code)
{
	// The common case, a code with a glyph of its own, is one table look-up.
	const unsigned index = unsigned(code - FirstCode);
	// A code below FirstCode wraps to a huge unsigned index and fails the size test. Setting bit
	// 0x20 makes 'I' and 'i' compare alike, and with Turkish mapping both must go through
	// ResolveCharCode.
	if (index < Glyphs.Size() && Glyphs[index].Picture != nullptr &&
	    !(TurkishCaseMapping && (code | 0x20) == 'i'))
		return Glyphs[index].Advance;
	const int resolved = ResolveCharCode(code);
	return resolved < 0 ? SpaceWidth : Glyphs[unsigned(resolved - FirstCode)].Advance;
}

// Must run once the glyphs and SpaceWidth are final, since it copies both into the gaps. INT_MIN
// marks an advance that has not been set.
void FFont::FillMissingAdvances()
{
	if (FirstCode <= 96 && LastCode >= 122)
	{
		// Lower case counts only when the whole range a to z has glyphs; one missing letter turns
		// it off, and ResolveCharCode then prefers capitals.
		HasLowerCase = true;
		for (int c = 'a'; c <= 'z'; c++)
			if (!HasGlyph(c))
			{
				HasLowerCase = false;
				break;
			}
	}
	for (int code = FirstCode; code <= LastCode; code++)
	{
		CharData &g = Glyphs[unsigned(code - FirstCode)];
		if (g.Advance != INT_MIN) continue;
		// A gap takes the width of the letter likely to be drawn in its place. Going upwards helps
		// here: 'A' (65) is settled before 'a' (97) copies from it.
		const int upper = IsLowerCaseChar(code) ? UpperCaseMap[code] : code;
		const int fallback = GetFallbackLetter(code);
		if (upper != code && upper >= FirstCode && upper <= LastCode)
			g.Advance = Glyphs[unsigned(upper - FirstCode)].Advance;
		else if (fallback != code && fallback >= FirstCode && fallback <= LastCode)
			g.Advance = Glyphs[unsigned(fallback - FirstCode)].Advance;
		else
			g.Advance = SpaceWidth;
	}
	// Displacement ends as the largest top offset among the glyphs, or its earlier value if that
	// is larger.
	for (const CharData &g : Glyphs)
		if (g.Picture != nullptr) Displacement = std::max(Displacement, DisplayTopOffset(g.Picture));
}

void FFont::ZeroGlyphOffsets()
{
	for (CharData &g : Glyphs)
		if (g.Picture != nullptr)
			for (int i = 0; i < 2; i++)
				g.Picture->LeftOffset[i] = g.Picture->TopOffset[i] = 0;
}

// Returns the width of the widest line. A negative `spacing` is a fixed pitch: -8 makes five
// characters 40 wide, whatever their glyphs. Otherwise kerning and spacing are added after the
// last character too.
int FFont::StringWidth(const char *text, int spacing) const
{
	int w = 0, m = 0;
	// GetCharWidth is not const, hence the cast.
	FFont *self = const_cast<FFont *>(this);
	while (*text != 0)
	{
		const int c = DecodeNextChar(&text);
		if (c == 0) break;
		if (c == TEXTCOLOR_ESCAPE)
		{
			if (*text == 0) break;
			SkipColorEscape(text);
			continue;
		}
		if (c == '\n')
		{
			m = std::max(m, w);
			w = 0;
		}
		else if (spacing < 0)
			w += -spacing;
		else
			w += self->GetCharWidth(c) + Kerning + spacing;
	}
	// The last line has no newline to record it, so it is compared here.
	return std::max(m, w);
}

// Tells whether the text's letters can be shown without falling back to a different letter.
// Missing digits or punctuation do not make it fail, and a null or empty text passes.
bool FFont::CanPrint(const char *text)
{
	if (text == nullptr || *text == 0) return true;
	while (*text != 0)
	{
		int c = DecodeNextChar(&text);
		if (c == 0) break;
		// A font without lower case is judged by its capitals. The bound keeps the index inside
		// the map for codes beyond 16 bits.
		if (!HasLowerCase && c < 65536) c = UpperCaseMap[c];
		if (c == TEXTCOLOR_ESCAPE)
		{
			SkipColorEscape(text);
			continue;
		}
		if (c == '\n') continue;
		const int r = ResolveCharCode(c, false);
		const bool letter = c < 65536 && (IsLowerCaseChar(c) || IsUpperCaseChar(c));
		// A letter passes if it resolves to itself or to its lookalike; an accented letter that
		// can be shown only by its plain form fails the text.
		if (r != c && letter && r != GetLookalikeLetter(c)) return false;
	}
	return true;
}

// Looks at the first line only and does not go below 0.
int FFont::GetMaxAscender(const char *text)
{
	int result = 0;
	while (*text != 0)
	{
		const int c = DecodeNextChar(&text);
		if (c == 0 || c == '\n') break;
		if (c == TEXTCOLOR_ESCAPE)
		{
			SkipColorEscape(text);
			continue;
		}
		FGameTexture *g = GetChar(c, CR_UNTRANSLATED, nullptr);
		if (g != nullptr) result = std::max(result, DisplayTopOffset(g));
	}
	return result;
}

// Adds the part of the digit '0' that lies below its top offset to the glyph's own offset: offset
// 10, with a digit 16 high and offset 14, gives 10 + 2 = 12. A missing glyph or digit counts as 0.
double FFont::GetBottomAlignOffset(int code)
{
	FGameTexture *digit = GetChar('0', -1, nullptr);
	FGameTexture *glyph = GetChar(code, -1, nullptr);
	double offset = glyph != nullptr ? DisplayTopOffset(glyph) : 0;
	if (digit != nullptr) offset += digit->DisplayHeight - DisplayTopOffset(digit);
	return offset;
}

// Adds to the counts without clearing them, so the caller passes a zeroed table of 256 entries.
void FFont::RecordTextureColors(uint32_t *usedcolors)
{
	for (const CharData &g : Glyphs)
	{
		if (g.Picture == nullptr || g.Picture->GetTexture() == nullptr) continue;
		for (uint8_t index : g.Picture->GetTexture()->GetPalettedPixels(false))
			usedcolors[index]++;
	}
}

void FFont::LoadTranslation()
{
	int minlum = 255, maxlum = 0;
	for (const CharData &g : Glyphs)
	{
		if (g.Picture == nullptr || g.Picture->GetTexture() == nullptr) continue;
		const FPixelBuffer bmp = g.Picture->GetTexture()->GetBgraBitmap(nullptr, nullptr);
		const uint32_t *px = bmp.Data();
		for (size_t i = 0, n = size_t(bmp.Width) * size_t(bmp.Height); px != nullptr && i < n; i++)
		{
			const uint32_t c = px[i];
			// Fully transparent pixels are left out, or their hidden colour would widen the
			// luminosity range.
			if ((c >> 24) == 0) continue;
			// The weights add up to 257, so white comes out as exactly 255 after the shift (65535
			// >> 8).
			const int L = (int((c >> 16) & 255) * 77 + int((c >> 8) & 255) * 143 + int(c & 255) * 37) >> 8;
			minlum = std::min(minlum, L);
			maxlum = std::max(maxlum, L);
		}
	}
	// Luminosities from font.inf can only widen the measured range, not narrow it; a negative
	// minimum counts as not set.
	if (MinLuminosity >= 0 && MinLuminosity < minlum) minlum = MinLuminosity;
	if (MaxLuminosity > maxlum) maxlum = MaxLuminosity;
	TextColorTranslations.Clear();
	// Untranslated is 0. The others pack the range and type from bit 16, the minimum in bits 8 to
	// 15 and the maximum in the low byte: index 3, type 1, luminosity 16 to 240 give 0x400710F0.
	for (int i = 0; i < TextColorCount; i++)
		TextColorTranslations.Push(
		    i == CR_UNTRANSLATED ? 0
		                         : int(0x40000000u | ((uint32_t(2 * i + TranslationType) & 0x3FFF) << 16) |
		                               (uint32_t(minlum & 255) << 8) | uint32_t(maxlum & 0xFF)));
}

// `color` may be null and is written only for a DontTranslate font, and not at all before
// LoadTranslation has filled the table. Callers therefore start it at white.
int FFont::GetColorTranslation(int range, uint32_t *color) const
{
	if (TextColorTranslations.Size() == 0) return 0;
	// Script colours below -1 count as untranslated: no table is read below 0.
	if (range < -1) range = CR_UNTRANSLATED;
	// Such a font gets its text colour as a multiplier; no range, a range past the table and
	// untranslated all give white.
	if (DontTranslate && color != nullptr)
	{
		if (range < 0 || range >= int(TextColorTranslations.Size()) || range == CR_UNTRANSLATED)
			*color = 0xFFFFFFFF;
		else
			*color = 0xFF000000 | V_GetFontColorRGB(range);
	}
	// Answered after the colour has been written, because -1 is not an index into the table.
	if (range == -1) return -1;
	if (range < int(TextColorTranslations.Size())) return TextColorTranslations[unsigned(range)];
	return TextColorTranslations[CR_UNTRANSLATED];
}

// Makes a ramp of 256 colours ordered by brightness from the palette entries the glyphs use,
// filling the gaps by interpolation. LuminosityRamps must already have room for it; otherwise
// nothing happens.
void FFont::BuildDefaultRamp(int ramp)
{
	if (ramp < 0 || unsigned(ramp + 1) * 256 > LuminosityRamps.Size()) return;
	uint32_t used[256] = {};
	RecordTextureColors(used);
	double lum[256];
	bool has[256] = {};
	double lo = 1e9, hi = -1e9;
	// Index 0 is left out of the brightness range; its colour goes straight into slot 0.
	for (int i = 1; i < 256; i++)
		if (used[i] != 0)
		{
			const uint32_t c = GamePalette.BaseColors[i];
			lum[i] = 0.299 * ((c >> 16) & 255) + 0.587 * ((c >> 8) & 255) + 0.114 * (c & 255);
			has[i] = true;
			lo = std::min(lo, lum[i]);
			hi = std::max(hi, lum[i]);
		}
	uint32_t *out = &LuminosityRamps[unsigned(ramp) * 256];
	std::fill(out, out + 256, 0u);
	bool written[256] = {};
	out[0] = 0xFF000000 | (GamePalette.BaseColors[0] & 0xFFFFFF);
	written[0] = true;
	// With fewer than two different luminosities the division below would be by zero, so only slot
	// 0 is filled.
	if (hi > lo)
		for (int i = 1; i < 256; i++)
			if (has[i])
			{
				// Spreads the luminosities over 0 to 255: between 50 and 250, a value of 150 lands
				// on 127. If two colours share a slot the higher palette index wins, and the
				// darkest colour replaces the one put into slot 0 above.
				const int e = int((lum[i] - lo) / (hi - lo) * 255);
				out[e] = 0xFF000000 | (GamePalette.BaseColors[i] & 0xFFFFFF);
				written[e] = true;
			}
	// `a` is the last filled slot. Slots between it and the next filled one get a linear mix per
	// channel: from 0 at slot 0 to 100 at slot 4, slot 1 gets 25. The brightest colour sits at
	// 255, so no tail is left over.
	int a = -1;
	for (int k = 0; k < 256; k++)
	{
		if (!written[k]) continue;
		if (a >= 0 && k > a + 1)
			for (int j = a + 1; j < k; j++)
			{
				uint32_t c = 0xFF000000;
				for (int s = 0; s < 24; s += 8)
				{
					const int from = int((out[a] >> s) & 255), to = int((out[k] >> s) & 255);
					c |= uint32_t(std::clamp(int(from + double(to - from) * (j - a) / (k - a)), 0, 255)) << s;
				}
				out[j] = c;
			}
		a = k;
	}
}

// ---- the main constructor ----

// The smallest scale of a font.inf: a glyph of the largest texture stays within an int.
static constexpr double MinFontScale = 1.0 / 64;

// The reference arguments change only when their key is present, so the caller's defaults hold
// otherwise. Unknown words are passed over.
void FFont::ReadFontInfo(int lump, double &scalex, double &scaley, int &cellwidth)
{
	FScriptScanner sc;
	OpenScannerLumpNum(sc, lump);
	sc.SetCMode(true);
	while (sc.GetToken())
	{
		if (sc.TokenKind != TK_Identifier) continue;
		if (sc.CurrentEquals("Kerning"))
		{
			sc.MustGetNumber();
			Kerning = sc.Number;
		}
		else if (sc.CurrentEquals("Altfont"))
		{
			sc.MustGetString();
			AltFont = FName(sc.TokenText);
		}
		else if (sc.CurrentEquals("Scale"))
		{
			// A scale below 1 enlarges the glyphs; one of 0 or less would divide their size by
			// nothing or turn it inside out, and one near 0 would make advances beyond an int.
			sc.MustGetFloat();
			// Written as a negated comparison so that a NaN is refused as well.
			if (!(sc.Float >= MinFontScale)) sc.ScriptError("Scale must be at least 1/64");
			// One number sets both directions; a second after a comma replaces the vertical one.
			scalex = scaley = sc.Float;
			if (sc.CheckToken(','))
			{
				sc.MustGetFloat();
				if (!(sc.Float >= MinFontScale)) sc.ScriptError("Scale must be at least 1/64");
				scaley = sc.Float;
			}
		}
		else if (sc.CurrentEquals("SpaceWidth"))
		{
			sc.MustGetNumber();
			SpaceWidth = sc.Number;
		}
		else if (sc.CurrentEquals("FontHeight"))
		{
			sc.MustGetNumber();
			FontHeight = sc.Number;
		}
		else if (sc.CurrentEquals("CellSize"))
		{
			sc.MustGetNumber();
			cellwidth = sc.Number;
			sc.MustGetToken(',');
			sc.MustGetNumber();
			FontHeight = sc.Number;
			// A cell width above 0 is what sends the constructor to the glyph sheet, so both sizes
			// are checked before it gets there.
			if (cellwidth < 1 || FontHeight < 1) sc.ScriptError("CellSize must be at least 1");
		}
		else if (sc.CurrentEquals("minluminosity"))
		{
			sc.MustGetNumber();
			MinLuminosity = int16_t(std::clamp(sc.Number, 0, 255));
		}
		else if (sc.CurrentEquals("maxluminosity"))
		{
			sc.MustGetNumber();
			MaxLuminosity = int16_t(std::clamp(sc.Number, 0, 255));
		}
		else if (sc.CurrentEquals("Translationtype"))
		{
			sc.MustGetToken(TK_Identifier);
			// The type becomes the low bit of the index that LoadTranslation packs, which gives
			// every range one entry per type.
			if (sc.CurrentEquals("console"))
				TranslationType = 1;
			else if (sc.CurrentEquals("standard"))
				TranslationType = 0;
			else
				sc.ScriptError("Unknown translation type %s", sc.TokenText);
		}
		else if (sc.CurrentEquals("lowercaselatinonly"))
			LowerCaseLatinOnly = true;
	}
}

// Accepts a template with at most one integer conversion: "STCFN%.3d" with 65 gives "STCFN065",
// and "%%" gives a percent sign. On false `out` may hold part of the text.
bool FormatFontTemplate(const char *nametemplate, int number, FString &out)
{
	out = "";
	bool converted = false;
	for (const char *p = nametemplate; *p != 0; p++)
	{
		if (*p != '%')
		{
			out += *p;
			continue;
		}
		if (p[1] == '%')
		{
			out += '%';
			p++;
			continue;
		}
		// One conversion of an integer: flags, width, precision and d i u x X o c.
		const char *spec = p++;
		while (*p != 0 && strchr("-+ #0", *p) != nullptr)
			p++;
		while (*p >= '0' && *p <= '9')
			p++;
		if (*p == '.')
		{
			p++;
			while (*p >= '0' && *p <= '9')
				p++;
		}
		// The terminator is tested first because strchr would find it in the list. A second
		// conversion is refused since there is one argument to print, and the length limit keeps
		// the copied conversion inside `fmt`.
		if (*p == 0 || strchr("diuxXoc", *p) == nullptr || converted || p - spec > 12) return false;
		char fmt[16];
		memcpy(fmt, spec, size_t(p - spec + 1));
		fmt[p - spec + 1] = 0;
		char buf[64];
		// A huge width or precision is cut to the buffer by snprintf.
		snprintf(buf, sizeof(buf), fmt, number);
		out += buf;
		converted = true;
	}
	return true;
}

// The template formatted with one number, cut to 11 characters.
static FString FormatTemplate(const char *nametemplate, int number)
{
	FString name;
	// A refused template gives an empty name, which the constructor skips as having no texture.
	if (!FormatFontTemplate(nametemplate, number, name)) name = "";
	if (name.Length() > 11) name.Truncate(11);
	return name;
}

// Gathers pictures by character code from the base glyphs, the name template and the folder, in
// that order; a later source replaces an earlier one for the same code. The table, space width,
// height and missing advances follow from the result.
FFont::FFont(const char *name, const char *nametemplate, const char *folder, int first, int count, int start,
             int lump, int spacewidth, bool notranslate, bool iwadonly, bool doomtemplate,
             const TMap<int, FGameTexture *> *baseglyphs)
    : FFont(lump, FName(name))
{
	DontTranslate = notranslate;
	double scalex = 1, scaley = 1;
	int cellwidth = 0;
	// Ordered by code, so its first and last keys give the font's range.
	std::map<int, FGameTexture *> charmap;
	TDynArray<FolderEntry> folderfiles;

	if (folder != nullptr)
	{
		FString path;
		path.Format("fonts/%s/", folder);
		fileSystem.GetFilesInFolder(path.GetText(), folderfiles, nametemplate == nullptr);
		FString info = path + "font.inf";
		for (const FolderEntry &entry : folderfiles)
			if (strcasecmp(entry.Name, info.GetText()) == 0)
			{
				ReadFontInfo(entry.Lump, scalex, scaley, cellwidth);
				break;
			}
	}
	// A sheet font is built from the folder files alone; base glyphs and template play no part in
	// it.
	if (cellwidth > 0)
	{
		LoadSheetGlyphs(folderfiles, cellwidth, FontHeight, scalex, scaley);
		Kind = KindFolder;
		return;
	}

	if (baseglyphs != nullptr)
	{
		TMapConstIterator<int, FGameTexture *> it(*baseglyphs);
		TMapConstIterator<int, FGameTexture *>::Pair *pair;
		while (it.Next(pair))
			if (pair->Value != nullptr && pair->Value->TexelWidth > 0 && pair->Value->TexelHeight > 0)
				charmap[pair->Key] = pair->Value;
	}

	if (nametemplate != nullptr && !iwadonly)
	{
		// Texture number `i + start` becomes character `first + i`: with first 33 and start 0,
		// texture 0 is '!'.
		for (int i = 0; i < count; i++)
		{
			int code = first + i;
			const FString texname = FormatTemplate(nametemplate, i + start);
			if (texname.IsEmpty()) continue;
			const int id = TexMan.CheckForTexture(texname.GetText(), ETextureUse::Graphic, TEXMAN_TryAnyType);
			if (id <= 0) continue;
			if (doomtemplate && i + start == 121)
			{
				// Doom's STCFN121 is the bar, drawn where '|' belongs, unless the set also has
				// the neighbouring letters and so is a real 'y'.
				const int x = TexMan.CheckForTexture(FormatTemplate(nametemplate, 120).GetText(),
				                                     ETextureUse::Graphic, TEXMAN_TryAnyType);
				const int z = TexMan.CheckForTexture(FormatTemplate(nametemplate, 122).GetText(),
				                                     ETextureUse::Graphic, TEXMAN_TryAnyType);
				if (x <= 0 || z <= 0) code = 124;
			}
			charmap[code] = TexMan.GetGameTexture(id);
			Kind = KindTemplate;
		}
	}
	else if (nametemplate != nullptr)
	{
		// Keeps the texture numbers of this branch below 256.
		if (count > 256 - start) count = 256 - start;
		TDynArray<FGameTexture *> chosen;
		for (int i = 0; i < count; i++)
		{
			const FString texname = FormatTemplate(nametemplate, i + start);
			TDynArray<int> list;
			TexMan.ListTextures(texname.GetText(), list, true);
			FGameTexture *pick = nullptr;
			for (unsigned k = 0; k < list.Size(); k++)
			{
				FGameTexture *t = TexMan.GetGameTexture(list[k]);
				// The last graphic that does not come from a user file wins, so a user's
				// replacement does not change this font.
				if (t != nullptr && !t->IsFromUserFile() && t->UseType == ETextureUse::Graphic) pick = t;
			}
			chosen.Push(pick);
		}
		// The same bar rule by position: in a set starting at 33, entry 88 is code 121, its
		// neighbours 87 and 89 are 120 and 122, and 91 is 124, where the bar is moved.
		if (doomtemplate && chosen.Size() > 91 && chosen[88] != nullptr && chosen[87] == nullptr &&
		    chosen[89] == nullptr && chosen[91] == nullptr)
		{
			chosen[91] = chosen[88];
			chosen[88] = nullptr;
		}
		for (unsigned i = 0; i < chosen.Size(); i++)
			if (chosen[i] != nullptr)
			{
				charmap[first + int(i)] = chosen[i];
				Kind = KindTemplate;
			}
	}

	for (const FolderEntry &entry : folderfiles)
	{
		const char *base = strrchr(entry.Name, '/');
		base = base != nullptr ? base + 1 : entry.Name;
		FString stem = base;
		const long lastdot = stem.LastIndexOf('.');
		if (lastdot >= 0) stem.Truncate(size_t(lastdot));
		char *end;
		// The file name is the character code in hexadecimal: "0041.png" is 'A'.
		const long code = strtol(stem.GetText(), &end, 16);
		// Codes stay in the Basic Multilingual Plane: a long hexadecimal name must not size the
		// glyph table.
		if (end == stem.GetText() || code < 0 || code > 0xFFFF) continue;
		// After the number the stem may end, or go on with a dot for codes 33 to 65534.
		if (!(*end == 0 || (*end == '.' && code >= 33 && code <= 65534))) continue;
		const int id = TexMan.CheckForTexture(entry.Name, ETextureUse::Graphic, TEXMAN_TryAnyType);
		if (id <= 0) continue;
		FGameTexture *tex = TexMan.GetGameTexture(id);
		// This resizes the source texture itself, and the glyph made from it below copies the
		// size: 32 texels at scale 2 show as 16.
		if (scalex != 1 || scaley != 1)
			tex->SetDisplaySize(float(tex->TexelWidth / scalex), float(tex->TexelHeight / scaley));
		charmap[int(code)] = tex;
		Kind = KindFolder;
	}

	int fontheight = 0;
	if (!charmap.empty())
	{
		FirstCode = charmap.begin()->first;
		LastCode = charmap.rbegin()->first;
		// One entry for each code in the range; codes without a picture stay as gaps for
		// FillMissingAdvances.
		Glyphs.Resize(unsigned(LastCode - FirstCode + 1));
		for (const auto &[code, tex] : charmap)
		{
			// The size of the top offset is added whatever its sign, and the sum is rounded:
			// height 10 with offset -3 counts as 13.
			const int h = int(tex->DisplayHeight + std::abs(float(tex->TopOffset[0]) / tex->ScaleY) + 0.5);
			fontheight = std::max(fontheight, h);
			FGameTexture *glyph = MakeGlyphTexture(tex);
			if (FontCharacterHook != nullptr) FontCharacterHook(tex, glyph);
			CharData &g = Glyphs[unsigned(code - FirstCode)];
			g.Picture = glyph;
			g.Advance = int(glyph->DisplayWidth);
		}
	}
	// A width from font.inf comes first, then the argument unless it is -1, then half the advance
	// of 'N' rounded up (9 gives 5), and 4 as a last resort.
	if (SpaceWidth == 0)
	{
		if (spacewidth != -1)
			SpaceWidth = spacewidth;
		else if (HasGlyph('N'))
			SpaceWidth = (Glyphs[unsigned('N' - FirstCode)].Advance + 1) / 2;
		else
			SpaceWidth = 4;
	}
	// A height from font.inf stands; otherwise the tallest glyph decides.
	if (FontHeight == 0) FontHeight = fontheight;
	FillMissingAdvances();
}
