// Line breaking: a text broken into display lines of at most a width in a font.
#pragma once

#include "framework/utility/services/fontservice.h"

class FFont;

// The lines of `text` that fit `maxwidth` pixels; with `preservecolor` a newline keeps the colour
// in force for the next line.
TDynArray<FBrokenLines> V_BreakTextLines(FFont *font, int maxwidth, const char *text, bool preservecolor);

#include "framework/scriptruntime/objects/dobject.h"

// The lines of a script's Font.BreakLines, kept by the collector and saved with it.
class DBrokenLines : public DObject
{
	DECLARE_CLASS(DBrokenLines, DObject)

public:
	TDynArray<FBrokenLines> Lines;

	void Serialize(FSerializer &arc) override;
};

// Font.BreakLines: the text broken as V_BreakTextLines does with the colour kept across lines.
DBrokenLines *Font_BreakLines(FFont *font, const FString &text, int maxwidth);
// The natives' answers: the line count, a line's width (-1 outside the lines) and its text
// (empty outside them).
int BrokenLines_Count(DBrokenLines *self);
int BrokenLines_StringWidth(DBrokenLines *self, int index);
FString BrokenLines_Text(DBrokenLines *self, int index);
