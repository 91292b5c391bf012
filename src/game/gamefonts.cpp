// The game's font set-up: every font global the game and the scripts use is found, or filled from
// its fallback chain, once the standard fonts are loaded. Fonts are looked up through the font
// service; building the classic games' fonts from their graphics lumps joins with the font system.
#include "common/utility/engineerrors.h"
#include "common/filesystem/filesystem.h"
#include "game/gamefonts.h"
#include "common/utility/services/fontservice.h"

FGameFonts GameFonts;

void D_InitGameFonts()
{
	// Without a font system there is nothing to look fonts up in, and no console to draw.
	if (FontService.IsNull()) return;
	FGameFonts &f = GameFonts;
	f.SmallFont = FontService->GetFont("SmallFont");
	f.SmallFont2 = FontService->GetFont("SmallFont2");
	f.BigUpper = FontService->GetFont("BigUpper");
	f.BigFont = FontService->GetFont("BigFont");
	f.OriginalSmallFont = FontService->GetFont("OriginalSmallFont");
	f.OriginalBigFont = FontService->GetFont("OriginalBigFont");
	if (f.ConFont == nullptr) f.ConFont = FontService->GetFont("ConsoleFont");
	if (f.BigUpper == nullptr) f.BigUpper = f.BigFont;
	if (f.ConFont == nullptr) f.ConFont = f.SmallFont;
	f.IntermissionFont = FontService->FindFont(FName("IntermissionFont"));
	if (f.IntermissionFont == nullptr)
		f.IntermissionFont = FontService->FindFont(FName("IntermissionFont_Doom"));
	if (f.IntermissionFont == nullptr) f.IntermissionFont = f.BigFont;
	if (f.ConFont == nullptr) I_FatalError("Console font not found.");
	if (f.OriginalSmallFont != nullptr)
	{
		if (f.SmallFont == nullptr) f.SmallFont = f.OriginalSmallFont;
	}
	else
	{
		f.OriginalSmallFont = f.ConFont;
		if (f.SmallFont == nullptr) f.SmallFont = f.OriginalSmallFont;
	}
	if (f.SmallFont2 == nullptr) f.SmallFont2 = f.SmallFont;
	if (f.BigFont == nullptr) f.BigFont = f.OriginalBigFont;
	f.AlternativeSmallFont = f.OriginalSmallFont;
	f.AlternativeBigFont = f.OriginalBigFont;
}
