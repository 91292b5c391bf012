// The font globals of the game, filled by D_InitGameFonts after the standard fonts are loaded.
#pragma once

class FFont;

struct FGameFonts
{
	FFont *SmallFont = nullptr, *OriginalSmallFont = nullptr, *SmallFont2 = nullptr;
	FFont *BigUpper = nullptr, *BigFont = nullptr, *OriginalBigFont = nullptr;
	FFont *IntermissionFont = nullptr, *ConFont = nullptr;
	FFont *AlternativeSmallFont = nullptr, *AlternativeBigFont = nullptr;
};
extern FGameFonts GameFonts;

// Every font global found or filled from its fallbacks; a missing console font is fatal while a
// font system is installed.
void D_InitGameFonts();
