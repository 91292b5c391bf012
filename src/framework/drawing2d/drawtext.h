// Text and character drawing on a draw list with a font: the native forms (a tag list of C
// variable arguments ended by 0) and the script-tag forms.
#pragma once

#include <cstdint>

#include "framework/drawing2d/drawparams.h"

class FFont;

void DrawChar(FDrawList2D *list, FFont *font, int color, double x, double y, int character, int firsttag,
              ...);
void DrawText(FDrawList2D *list, FFont *font, int color, double x, double y, const char *text, int firsttag,
              ...);
void DrawText32(FDrawList2D *list, FFont *font, int color, double x, double y, const uint32_t *text,
                int firsttag, ...);
// The script forms read their first tag from `args`; script text localises a leading '$'.
void DrawCharScript(FDrawList2D *list, FFont *font, int color, double x, double y, int character,
                    FDrawTagArgs &args);
void DrawTextScript(FDrawList2D *list, FFont *font, int color, double x, double y, const char *text,
                    FDrawTagArgs &args);
