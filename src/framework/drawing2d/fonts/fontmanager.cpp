// The font manager: the global fonts, finding or loading a font by name, the FONTDEFS lumps,
// rebuilding the fonts' colour translations and choosing the language-neutral fonts.
#include "framework/drawing2d/fonts/fontmanager.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "framework/drawing2d/fonts/singlelumpfont.h"
#include "framework/drawing2d/fonts/specialfonts.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/console/console.h"
#include "framework/console/cvars.h"
#include "framework/filesystem/filesystem.h"
#include "framework/filesystem/textlumps.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"
#include "framework/utility/printf.h"
#include "framework/utility/scanner.h"
#include "framework/utility/stringtable.h"
#include "framework/utility/utf8.h"

// Creates the engine's fonts, finds them by name and keeps their colour translations current.
// V_InitFonts parses the definitions, builds the hex fonts and loads the console fonts;
// V_ReloadFontTranslations then fills in the colours and sets this flag. While the flag is false,
// V_GetFont leaves translations to that later pass; once it is true, lump and folder fonts get
// theirs as they load. V_ClearFonts resets the list, the global pointers and the flag together.
bool FontTranslationsLoaded = false;

CUSTOM_CVAR(Bool, ui_generic, false, CVF_NoInitCall, "use the language-neutral fonts in the user interface")
{
	V_UpdateGenericUI(self);
}

static bool IsLumpFontStart(const uint8_t *b, size_t size)
{
	return size >= 4 &&
	       ((b[0] == 'F' && b[1] == 'O' && b[2] == 'N') || memcmp(b, "\xE1\xE6\xD5\x1A", 4) == 0);
}

// Works through the sources in order: the font list, a lump font, a picture, then the glyph
// folder. A folder from a later resource file beats an earlier lump or picture, while a tie goes
// to the lump or picture.
FFont *V_GetFont(const char *name, const char *lumpname)
{
	if (name == nullptr) return nullptr;
	if (strcasecmp(name, "DBIGFONT") == 0)
		name = "BigFont";
	else if (strcasecmp(name, "CONFONT") == 0)
		name = "ConsoleFont";
	else if (strcasecmp(name, "INDEXFON") == 0)
		name = "IndexFont";

	if (FFont *font = FFont::FindFont(FName(name))) return font;
	// BIGUPPER borrows BIGFONT only if that is already in the list; otherwise the search goes on
	// under its own name.
	if (strcasecmp(name, "BIGUPPER") == 0)
		if (FFont *font = FFont::FindFont(FName("BIGFONT"))) return font;

	FString folder;
	folder.Format("fonts/%s/", name);
	TDynArray<FolderEntry> files;
	fileSystem.GetFilesInFolder(folder.GetText(), files, true);
	// The folder's first entry stands for the whole folder. Without a folder the index is -1,
	// which any lump found in a file passes.
	const int folderfile = files.Size() > 0 ? fileSystem.GetLumpFileIndex(files[0].Lump) : -1;

	const int lump = fileSystem.CheckNumForFullName(lumpname != nullptr ? lumpname : name, true);
	if (lump != -1 && fileSystem.GetLumpFileIndex(lump) >= folderfile)
	{
		// Finding a lump of that name is not enough: if its first bytes mark no font format, the
		// search falls through to the picture and the folder.
		FileData head = fileSystem.ReadFile(lump);
		if (IsLumpFontStart(head.bytes(), head.size()))
		{
			FFont *font = NewSingleLumpFont(name, lump);
			if (FontTranslationsLoaded) font->LoadTranslation();
			return font;
		}
	}

	const int texid = TexMan.CheckForTexture(name, ETextureUse::Any, TEXMAN_TryAnyType);
	if (texid > 0)
	{
		FGameTexture *tex = TexMan.GetGameTexture(texid);
		const int source = tex != nullptr && tex->GetTexture() != nullptr ? tex->GetTexture()->Lump : -1;
		if (tex != nullptr && fileSystem.GetLumpFileIndex(source) >= folderfile)
			return NewSinglePicFont(name);
	}

	if (files.Size() > 0)
	{
		// No template and a count of 0: the glyphs come from the folder alone.
		FFont *font = new FFont(name, nullptr, name, 0, 0, 1, -1);
		if (FontTranslationsLoaded) font->LoadTranslation();
		return font;
	}
	return nullptr;
}

// ---- FONTDEFS ----

namespace
{

	// Properties that stay in force from one definition to the next until given again.
	struct FontDefCarried
	{
		FString Template;
		char Cursor = '_';
		bool IgnoreOffsets = false;
		int MinLuminosity = -1, MaxLuminosity = -1;
	};

	// Settings in `carried` outlive a definition and even a lump, because ParseFontDefinitions
	// passes one object to each call. The locals declared inside the loop start afresh for each
	// font, so SPACEWIDTH, KERNING and DONTTRANSLATE do not carry over.
	void ParseFontDefs(FScriptScanner &sc, int lump, FontDefCarried &carried)
	{
		const bool userfile = fileSystem.GetLumpFileIndex(lump) >= fileSystem.IwadFirstFile;
		while (sc.GetString())
		{
			const FString fontname = sc.TokenText;
			sc.MustGetStringName("{");
			enum
			{
				// The first property that belongs to one kind decides the font's kind, and a
				// property of the other kind is then a script error. SPACEWIDTH, KERNING, CURSOR,
				// DONTTRANSLATE and the luminosity limits leave it undecided.
				Undecided,
				TemplateFont,
				ListFont
			} kind = Undecided;
			TMap<int, FGameTexture *> chars;
			bool notranslate[256] = {};
			bool donttranslate = false;
			int base = 33, first = 33, count = 223, spacewidth = -1, kerning = 0;
			auto invalid = [&](const char *what)
			{
				sc.ScriptError("Invalid combination of properties in font '%s', %s not allowed",
				               fontname.GetText(), what);
			};
			for (;;)
			{
				sc.MustGetString();
				if (sc.CurrentEquals("}")) break;
				const FString word = sc.TokenText;
				if (sc.CurrentEquals("TEMPLATE") || sc.CurrentEquals("BASE") || sc.CurrentEquals("FIRST") ||
				    sc.CurrentEquals("COUNT"))
				{
					if (kind == ListFont) invalid(word.GetText());
					kind = TemplateFont;
					if (sc.CurrentEquals("TEMPLATE"))
					{
						sc.MustGetString();
						// A trial run with the number 0 reports a bad template here, where the
						// script position is known.
						FString probe;
						if (!FormatFontTemplate(sc.TokenText, 0, probe))
							sc.ScriptError("Invalid name template '%s' in font '%s'", sc.TokenText,
							               fontname.GetText());
						carried.Template = sc.TokenText;
					}
					else
					{
						// The keyword is tested before the number is read, since reading it
						// replaces the current token.
						const bool isbase = sc.CurrentEquals("BASE"), isfirst = sc.CurrentEquals("FIRST");
						sc.MustGetNumber();
						(isbase ? base : isfirst ? first : count) = sc.Number;
					}
				}
				else if (sc.CurrentEquals("CURSOR"))
				{
					sc.MustGetString();
					carried.Cursor = sc.TokenText[0];
				}
				else if (sc.CurrentEquals("SPACEWIDTH"))
				{
					sc.MustGetNumber();
					spacewidth = sc.Number;
				}
				else if (sc.CurrentEquals("DONTTRANSLATE"))
					donttranslate = true;
				else if (sc.CurrentEquals("NOTRANSLATION"))
				{
					if (kind == TemplateFont) invalid(word.GetText());
					kind = ListFont;
					while (sc.CheckNumber())
					{
						// Only numbers on the keyword's own line belong to it. A number on the
						// next line may be the digit character of a glyph entry, so it is handed
						// back.
						if (sc.Crossed)
						{
							sc.UnGet();
							break;
						}
						if (sc.Number >= 0 && sc.Number < 256) notranslate[sc.Number] = true;
					}
				}
				else if (sc.CurrentEquals("KERNING"))
				{
					sc.MustGetNumber();
					kerning = sc.Number;
				}
				else if (sc.CurrentEquals("ignoreoffsets"))
					carried.IgnoreOffsets = true;
				else if (sc.CurrentEquals("minluminosity") || sc.CurrentEquals("maxluminosity"))
				{
					const bool ismin = sc.CurrentEquals("minluminosity");
					sc.MustGetNumber();
					// Limits are held within 0 to 255, so -1 can only mean that no limit was
					// given.
					const int v = sc.Number < 0 ? 0 : sc.Number > 255 ? 255 : sc.Number;
					(ismin ? carried.MinLuminosity : carried.MaxLuminosity) = v;
				}
				else
				{
					if (kind == TemplateFont) invalid(word.GetText());
					kind = ListFont;
					// Any other word is a character followed by its picture; only the word's first
					// byte counts. A bare closing brace would end the definition, so braces can be
					// written as -{ and -}.
					int code = uint8_t(word[0]);
					if (strcmp(word.GetText(), "-{") == 0)
						code = '{';
					else if (strcmp(word.GetText(), "-}") == 0)
						code = '}';
					sc.MustGetString();
					const int id =
					    TexMan.CheckForTexture(sc.TokenText, ETextureUse::Graphic, TEXMAN_TryAnyType);
					// A missing picture simply leaves its code out of the map. It is reported only
					// for lumps from IwadFirstFile onwards.
					if (id > 0)
						chars[code] = TexMan.GetGameTexture(id);
					else if (userfile)
						sc.ScriptMessage("%s: Unable to find texture in font definition for %s", sc.TokenText,
						                 fontname.GetText());
				}
			}
			if (kind == TemplateFont)
			{
				// FIRST and COUNT are kept within the character codes 0 to 65535, reckoned in 64
				// bits: either may be any int the lump gives.
				const int64_t from = std::clamp<int64_t>(first, 0, 65536);
				// For example, first = 65530 with count = 100 ends at 65536 and leaves 6 glyphs,
				// and first = -5 with count = 10 becomes codes 0 to 4.
				const int64_t to = std::clamp<int64_t>(int64_t(first) + count, from, 65536);
				first = int(from);
				count = int(to - from);
				FFont *font = new FFont(fontname.GetText(), carried.Template.GetText(), nullptr, first, count,
				                        base, lump, spacewidth, donttranslate);
				font->SetCursor(carried.Cursor);
				font->SetKerning(kerning);
				if (carried.IgnoreOffsets) font->ZeroGlyphOffsets();
			}
			else if (kind == ListFont)
			{
				// The range shrinks to the codes that have a picture: entries for 'A' (65) and 'C'
				// (67) give first = 65 and count = 3, with a null picture for 66. If no picture
				// was found, the default range of 33 to 255 stays and all its pictures are null.
				int lo = 65536, hi = -1;
				TMapIterator<int, FGameTexture *> it(chars);
				TMapIterator<int, FGameTexture *>::Pair *pair;
				while (it.Next(pair))
					if (pair->Value != nullptr)
					{
						lo = std::min(lo, pair->Key);
						hi = std::max(hi, pair->Key);
					}
				if (hi >= lo)
				{
					first = lo;
					count = hi - lo + 1;
				}
				if (count > 0)
				{
					TDynArray<FGameTexture *> pictures;
					for (int c = first; c < first + count; c++)
					{
						FGameTexture **p = chars.CheckKey(c);
						pictures.Push(p != nullptr ? *p : nullptr);
					}
					FFont *font = NewSpecialFont(fontname.GetText(), first, count, pictures.Data(),
					                             notranslate, lump, donttranslate);
					font->SetCursor(carried.Cursor);
					font->SetKerning(kerning);
					// Without SPACEWIDTH the value is still -1, and the width the font worked out
					// for itself is kept.
					if (spacewidth >= 0) font->SetSpaceWidth(spacewidth);
					font->MinLuminosity = int16_t(carried.MinLuminosity);
					font->MaxLuminosity = int16_t(carried.MaxLuminosity);
					if (carried.IgnoreOffsets) font->ZeroGlyphOffsets();
				}
			}
			else
				invalid("}");
		}
	}

} // namespace

void ParseFontDefinitions()
{
	FontDefCarried carried;
	int lastlump = 0, lump;
	while ((lump = fileSystem.FindLump("FONTDEFS", &lastlump)) != -1)
	{
		FScriptScanner sc;
		OpenScannerLumpNum(sc, lump);
		ParseFontDefs(sc, lump, carried);
	}
}

// The definitions are parsed before the console fonts are requested, so a ConsoleFont or IndexFont
// defined in FONTDEFS is found in the list ahead of the CONFONT or INDEXFON lump.
void V_InitFonts()
{
	ClearSheetBitmaps();
	BuildLuminosityRamps();
	ParseFontDefinitions();
	V_InitHexFonts();
	ConFont = V_GetFont("ConsoleFont", "CONFONT");
	V_GetFont("IndexFont", "INDEXFON");
	// The callback looks up ActiveConsoleFont on each call, so it follows a change of console font
	// and gives 0 after V_ClearFonts.
	ConsoleGlyphWidth = [](int code)
	{ return ActiveConsoleFont != nullptr ? ActiveConsoleFont->GetCharWidth(code) : 0; };
}

static void SetUntranslatedRamp(FFont *font, int ramp)
{
	if (font == nullptr || font->Translations().Size() <= CR_UNTRANSLATED) return;
	TDynArray<int> &t = font->Translations();
	// Keeps the top two bits and the low 16 bits of the first colour's translation and puts the
	// ramp number in between; ramp 22 contributes 0x160000.
	t[CR_UNTRANSLATED] = int((uint32_t(t[0]) & 0xC000FFFF) | (uint32_t(ramp) << 16));
}

// All translations are loaded first, because LoadTranslation rebuilds a font's table and would
// undo the untranslated entries set below. Ramp 23 is built from BigFont and ramp 22 from
// SmallFont; the original fonts and NewSmallFont are then pointed at the same ramps.
void V_ReloadFontTranslations()
{
	for (FFont *font = FontListHead; font != nullptr; font = font->NextFont)
		if (!font->NoTranslate()) font->LoadTranslation();
	if (BigFont != nullptr)
	{
		BigFont->BuildDefaultRamp(23);
		if (OriginalBigFont != nullptr && OriginalBigFont != BigFont)
			SetUntranslatedRamp(OriginalBigFont, 23);
	}
	if (SmallFont != nullptr)
	{
		SmallFont->BuildDefaultRamp(22);
		if (OriginalSmallFont != nullptr && OriginalSmallFont != SmallFont)
			SetUntranslatedRamp(OriginalSmallFont, 22);
		SetUntranslatedRamp(NewSmallFont, 22);
	}
	FontTranslationsLoaded = true;
}

void V_ClearFonts()
{
	// The loop relies on the destructor taking the font out of the list and so moving FontListHead
	// on. The global pointers refer to the same fonts and have to be cleared with them.
	while (FontListHead != nullptr)
		delete FontListHead;
	SmallFont = SmallFont2 = BigFont = ConFont = IntermissionFont = NewConsoleFont = NewSmallFont = nullptr;
	AlternativeSmallFont = AlternativeBigFont = OriginalSmallFont = OriginalBigFont = ActiveConsoleFont =
	    nullptr;
	BigUpperFont = nullptr;
	FontTranslationsLoaded = false;
	ClearSheetBitmaps();
}

bool CanPrintRequiredCharacters(FFont *font)
{
	const char *required = GStringTable.FindString("REQUIRED_CHARACTERS");
	return font != nullptr && (required == nullptr || font->CanPrint(required));
}

// Call this again whenever the language or the fonts change: it compares the current strings with
// the current fonts. In generic mode the two alternative fonts keep their previous values.
void V_UpdateGenericUI(bool usegeneric)
{
	const char *required = GStringTable.FindString("REQUIRED_CHARACTERS");
	const char *usegen = GStringTable.FindString("USE_GENERIC_FONT");
	if (usegeneric || (usegen != nullptr && strtol(usegen, nullptr, 0) != 0))
		generic_ui = true;
	else
	{
		generic_ui = false;
		auto printable = [&](FFont *f)
		{ return f != nullptr && (required == nullptr || f->CanPrint(required)); };
		// Takes the first font able to print the required characters. NewSmallFont is the last
		// resort and is not tested.
		AlternativeSmallFont = printable(SmallFont)           ? SmallFont
		                       : printable(OriginalSmallFont) ? OriginalSmallFont
		                                                      : NewSmallFont;
		AlternativeBigFont = printable(BigFont)           ? BigFont
		                     : printable(OriginalBigFont) ? OriginalBigFont
		                                                  : NewSmallFont;
	}
	bool turkish = false;
	// U+0130, the dotted capital I, among the required characters marks the language as Turkish.
	for (const char *p = required; p != nullptr && *p != 0;)
		if (DecodeNextChar(&p) == 0x130) turkish = true;
	TurkishCaseMapping = turkish;
	// Both entries are written on each call, so leaving Turkish restores the plain pair of 'i' and
	// 'I'.
	UpperCaseMap['i'] = turkish ? 0x130 : 'I';
	LowerCaseMap['I'] = turkish ? 0x131 : 'i';
}
