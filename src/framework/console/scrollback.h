// FConsoleScrollback: everything printed to the console, as logical lines tagged with a colour
// by print level, and the display lines broken from them for a font and width. The print path
// (output.cpp) adds text; the console ticker trims it and the console drawer formats and reads it.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/services/fontservice.h"
#include "framework/utility/dynarray.h"

class FConsoleScrollback
{
public:
	FConsoleScrollback() { BrokenStart.Push(0); }

	// Appends a text (never empty) at a print level already reduced to its low ten bits.
	void AddText(int printlevel, const char *text);
	// Keeps at most maxLines logical lines, dropping the oldest.
	void TrimLines(int maxLines);
	// Brings BrokenLines and BrokenCount up to date for the font and width; only lines added or
	// changed since the last call are broken again unless the font, width or trimming changed.
	void FormatLines(FFont *font, int width);
	// Drops every logical line (the console's "clear").
	void Clear();

	TDynArray<FString> Lines;
	int32_t AddMode = 0; // 0 new line, 1 continue the last line, 2 replace the last line
	bool LastLineChanged = false;
	bool NeedsFullFormat = true;
	FFont *LastFont = nullptr;
	int32_t LastWidth = -1;
	TDynArray<TDynArray<FBrokenLines>> BrokenPerLine;
	TDynArray<int32_t> BrokenStart; // one entry more than formatted lines; the last is the total
	TDynArray<FBrokenLines> BrokenLines;
	int32_t BrokenCount = 0;
};
