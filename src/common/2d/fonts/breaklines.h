// Line breaking: a text broken into display lines of at most a width in a font.
#pragma once

#include "common/utility/services/fontservice.h"

class FFont;

// The lines of `text` that fit `maxwidth` pixels; with `preservecolor` a newline keeps the colour
// in force for the next line.
TDynArray<FBrokenLines> V_BreakTextLines(FFont *font, int maxwidth, const char *text, bool preservecolor);
