// The single-picture font (one picture as the letter 'A') and the glyph-list font of FONTDEFS.
#include "framework/drawing2d/fonts/specialfonts.h"

#include <cmath>
#include <cstdlib>

#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/textures/gametexture.h"
#include "framework/textures/palette.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"

// The Glyphs table stays unused: GetChar and GetCharWidth are overridden to answer from the one
// picture, whose display width serves as SpaceWidth and so as the width of each character.
FSinglePicFont::FSinglePicFont(const char *name) : FFont(-1, FName(name))
{
	const int id = TexMan.CheckForTexture(name, ETextureUse::Any, TEXMAN_TryAnyType);
	FGameTexture *tex = TexMan.GetGameTexture(id);
	if (id <= 0 || tex == nullptr) I_FatalError("%s is not a font or texture", name);
	Picture = id;
	Kerning = 0;
	FirstCode = LastCode = 'A';
	SpaceWidth = int(tex->DisplayWidth);
	FontHeight = int(tex->DisplayHeight);
}

// The width is set even for characters that have no picture. The texture is looked up by id on
// each call, so ShownTexture decides which one is shown at that moment.
FGameTexture *FSinglePicFont::GetChar(int code, int, int *width)
{
	if (width != nullptr) *width = SpaceWidth;
	if (code == 'A' || code == 'a') return TexMan.GetGameTexture(TexMan.ShownTexture(Picture));
	return nullptr;
}

int FSinglePicFont::GetCharWidth(int)
{
	return SpaceWidth;
}

// `pictures` holds `count` entries, of which some may be null, and `notranslate` holds 256 flags,
// which are copied.
FSpecialFont::FSpecialFont(const char *name, int first, int count, FGameTexture **pictures,
                           const bool *notranslate, int lump, bool donttranslate)
    : FFont(lump, FName(name))
{
	DontTranslate = donttranslate;
	for (int i = 0; i < 256; i++)
		NoTranslate[i] = notranslate[i];
	FirstCode = first;
	LastCode = first + count - 1;
	FontHeight = 0;
	Kerning = 0;
	Glyphs.Resize(unsigned(count));
	for (int i = 0; i < count; i++)
	{
		FGameTexture *pic = pictures[i];
		if (pic == nullptr) continue;
		// The tallest glyph sets the font's height, its top offset counted in display units
		// whichever its sign: a height of 16 with an offset of 4 at scale 2 gives 18.
		const int h = int(pic->DisplayHeight) + std::abs(int(float(pic->TopOffset[0]) / pic->ScaleY));
		if (h > FontHeight) FontHeight = h;
		FGameTexture *glyph = MakeGlyphTexture(pic);
		Glyphs[unsigned(i)].Picture = glyph;
		Glyphs[unsigned(i)].Advance = int(glyph->DisplayWidth);
		if (FontCharacterHook != nullptr) FontCharacterHook(pic, glyph);
	}
	// Half of N's advance rounded up, so 9 gives 5; without an N the space is 4 wide.
	SpaceWidth = HasGlyph('N') ? (Glyphs[unsigned('N' - FirstCode)].Advance + 1) / 2 : 4;
	FillMissingAdvances();
}

// The base class makes the ids first; this replaces the luminosity ones by palette remaps when the
// font has both a picture and an index to keep.
void FSpecialFont::LoadTranslation()
{
	FFont::LoadTranslation();
	bool any = false, keep = false;
	for (const CharData &g : Glyphs)
		any |= g.Picture != nullptr;
	for (bool b : NoTranslate)
		keep |= b;
	if (!any || !keep) return;
	// Indexes kept in every colour need a palette remap: a luminosity ramp cannot leave some
	// colours alone.
	for (int &id : TextColorTranslations)
	{
		if (!IsLuminosityTranslation(id)) continue;
		uint32_t colors[256];
		for (int k = 0; k < 256; k++)
			colors[k] = GamePalette.BaseColors[k];
		// The palette goes through the ramp as if it were a row of 256 pixels. Each result is then
		// matched to the nearest palette entry, while kept indexes map to themselves.
		ApplyLuminosityTranslationToPixels(DecodeLuminosityTranslation(id),
		                                   reinterpret_cast<uint8_t *>(colors), 256);
		uint8_t remap[256];
		for (int k = 0; k < 256; k++)
			remap[k] =
			    NoTranslate[k]
			        ? uint8_t(k)
			        : uint8_t(GamePalette.BestColor(int((colors[k] >> 16) & 255), int((colors[k] >> 8) & 255),
			                                        int(colors[k] & 255)));
		id = StoreFontRemap(remap);
	}
}

// The remaps of glyph-list fonts go to the palette set's first table, where the draws find them;
// a remap equal to a stored one is shared.
int FSpecialFont::StoreFontRemap(const uint8_t *remap)
{
	FColorRemap stored;
	for (int k = 0; k < 256; k++)
	{
		stored.Remap[k] = remap[k];
		// Holds the colour of the entry remapped to, opaque except at index 0, which stays
		// transparent.
		stored.Palette[k] = (GamePalette.BaseColors[remap[k]] & 0xFFFFFF) | (k == 0 ? 0 : 0xFF000000u);
	}
	return ::Translations.AddTranslation(0, &stored);
}

FFont *NewSinglePicFont(const char *name)
{
	return new FSinglePicFont(name);
}

FFont *NewSpecialFont(const char *name, int first, int count, FGameTexture **pictures,
                      const bool *notranslate, int lump, bool donttranslate)
{
	return new FSpecialFont(name, first, count, pictures, notranslate, lump, donttranslate);
}
