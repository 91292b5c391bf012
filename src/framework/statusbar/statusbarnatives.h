// The status-bar, HUD-font, font and texture natives (statusbarnatives.cpp). They reach the status
// bar core, the fonts, the 2D drawer and the texture manager through those subsystems' service
// interfaces; until those exist the drawing natives draw nothing and the queries give the values
// of an empty texture manager.
#pragma once

#include <cstdint>

#include "framework/scriptruntime/objects/dobject.h"
#include "framework/utility/fstring.h"
#include "framework/utility/name.h"

class FFont;

// A text style of script HUDs: a font with its spacing and shadow.
class DHUDFont : public DObject
{
	DECLARE_CLASS(DHUDFont, DObject)

public:
	FFont *mFont;
	int32_t mSpacing;
	int32_t mMonospacing;
	int32_t mShadowX;
	int32_t mShadowY;
};

// The status bar's number formatting: prefix, then the number clamped to `maxdigits` digits and
// padded to `minsize`.
FString FormatNumber(int number, int minsize, int maxdigits, int flags, const FString &prefix);
