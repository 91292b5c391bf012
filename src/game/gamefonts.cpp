// The game's font set-up: every font global the game and the scripts use is found, built from
// the classic games' graphics lumps, or filled from its fallback chain, once the standard fonts
// are loaded.
#include "game/gamefonts.h"

#include "framework/drawing2d/fonts/fontmanager.h"
#include "framework/filesystem/filesystem.h"
#include "framework/textures/texturemanager.h"
#include "framework/utility/engineerrors.h"

FGameFonts GameFonts;

namespace
{

	// A lump of the graphics namespace (or the global one) that an add-on, not the IWAD, brings.
	bool InAddon(const char *name, int ns)
	{
		const int lump = fileSystem.CheckNumForName(name, ns);
		return lump >= 0 && fileSystem.GetLumpFileIndex(lump) > fileSystem.IwadLastFile;
	}

	bool Exists(const char *name, int ns)
	{
		return fileSystem.CheckNumForName(name, ns) >= 0;
	}

	// A font of the classic graphics lumps: Raven's FONTA/FONTB number from 1 and show '[' as the
	// cursor, Doom's STCFN/STBFN number by character code.
	FFont *LumpFont(const char *name, const char *pattern, const char *folder, bool iwadonly,
	                bool doomtemplate)
	{
		const bool raven = pattern != nullptr && pattern[0] == 'F';
		FFont *font =
		    new FFont(name, pattern, folder, 33, 223, raven ? 1 : 33, -1, -1, false, iwadonly, doomtemplate);
		if (raven) font->SetCursor('[');
		return font;
	}

} // namespace

void D_InitGameFonts()
{
	constexpr int Graphics = FileSys::Graphics;
	if (!(SmallFont = V_GetFont("SmallFont", "SMALLFNT")))
	{
		if (Exists("FONTA_S", FileSys::Global))
			SmallFont = LumpFont("SmallFont", "FONTA%02u",
			                     InAddon("FONTA33", Graphics) ? nullptr : "defsmallfont", false, false);
		else if (Exists("STCFN033", Graphics))
			SmallFont = LumpFont("SmallFont", "STCFN%.3d",
			                     InAddon("STCFN065", Graphics) ? nullptr : "defsmallfont", false, true);
	}
	if (Exists("FONTA_S", FileSys::Global))
		OriginalSmallFont = LumpFont("OriginalSmallFont", "FONTA%02u", "defsmallfont", true, false);
	else if (Exists("STCFN033", Graphics))
		OriginalSmallFont = LumpFont("OriginalSmallFont", "STCFN%.3d", "defsmallfont", true, true);

	if (!(SmallFont2 = V_GetFont("SmallFont2")) && Exists("STBFN033", Graphics))
		SmallFont2 = LumpFont("SmallFont2", "STBFN%.3d", "defsmallfont2", false, false);

	BigUpperFont = V_GetFont("BigUpper");
	if (!(BigFont = V_GetFont("BigFont")))
	{
		if (Exists("FONTB_S", FileSys::Global))
			BigFont = LumpFont("BigFont", "FONTB%02u", "defbigfont", false, false);
		else
			BigFont = V_GetFont("BigFont", "KBIGFONT");
	}
	if (!Exists("FONTB_S", FileSys::Global))
		OriginalBigFont = new FFont("OriginalBigFont", nullptr, "bigfont", 33, 223, 33, -1, -1, false, true);
	else
		OriginalBigFont = LumpFont("OriginalBigFont", "FONTB%02u", "defbigfont", true, false);

	// The upper-case big font: the big font itself unless only the upper-case one is a folder font.
	if (BigUpperFont == nullptr)
		BigUpperFont = BigFont;
	else if (BigFont != nullptr && BigFont->GetKind() != FFont::KindFolder &&
	         BigUpperFont->GetKind() == FFont::KindFolder && BigUpperFont != BigFont)
	{
		delete BigUpperFont;
		BigUpperFont = BigFont;
	}
	// The base archive's console font is made of the game's small-font pictures; a game without
	// them has no console font of that name.
	if (ConFont != nullptr && ConFont->GetChar('A', 0, nullptr) == nullptr) ConFont = nullptr;
	if (ConFont == nullptr) ConFont = SmallFont;

	IntermissionFont = FFont::FindFont(FName("IntermissionFont"));
	if (IntermissionFont == nullptr &&
	    TexMan.CheckForTexture("WINUM0", ETextureUse::Graphic, TEXMAN_TryAnyType) > 0)
		IntermissionFont = FFont::FindFont(FName("IntermissionFont_Doom"));
	if (IntermissionFont == nullptr) IntermissionFont = BigFont;

	if (ConFont == nullptr) I_FatalError("Console font not found.");
	if (OriginalSmallFont != nullptr)
	{
		if (SmallFont == nullptr) SmallFont = OriginalSmallFont;
	}
	else
	{
		OriginalSmallFont = ConFont;
		if (SmallFont == nullptr) SmallFont = OriginalSmallFont;
	}
	if (SmallFont2 == nullptr) SmallFont2 = SmallFont;
	if (BigFont == nullptr) BigFont = OriginalBigFont;
	AlternativeSmallFont = OriginalSmallFont;
	AlternativeBigFont = OriginalBigFont;

	FGameFonts &f = GameFonts;
	f.SmallFont = SmallFont;
	f.OriginalSmallFont = OriginalSmallFont;
	f.SmallFont2 = SmallFont2;
	f.BigUpper = BigUpperFont;
	f.BigFont = BigFont;
	f.OriginalBigFont = OriginalBigFont;
	f.IntermissionFont = IntermissionFont;
	f.ConFont = ConFont;
	f.AlternativeSmallFont = AlternativeSmallFont;
	f.AlternativeBigFont = AlternativeBigFont;
}
