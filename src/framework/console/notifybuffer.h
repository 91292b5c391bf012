// FNotifyBufferBase: the store of the notify lines shown at the top of the screen while the
// console is closed. The game derives its buffer from it, deciding what to accept and drawing the
// lines, and installs it with C_SetNotifyBuffer (output.h); the console ticker ages the lines.
#pragma once

#include <cstdint>

#include "framework/utility/fstring.h"
#include "framework/utility/dynarray.h"

class FFont;

struct FNotifyLine
{
	int32_t Lifetime; // tics the line is shown; 0 expires at the next ageing
	int32_t Age;      // tics since it was added
	int32_t Level;    // print level, low ten bits
	FString Text;     // one display line, colour escapes included
};

class FNotifyBufferBase
{
public:
	virtual ~FNotifyBufferBase() = default;
	// Called by the print path with the whole print-level word; the derived buffer filters and
	// calls AddLines.
	virtual void Print(int printlevel, const FString &text) = 0;
	// Removes the oldest lines so that keep remain, when keep is from 0 to below the line count.
	virtual void RemoveLines(int keep);
	virtual void Clear();
	// Once per tic: ages the lines and drops the expired ones at the front.
	virtual void AgeLines();
	virtual void DrawLines() = 0;

	// Breaks text into lines of at most width pixels for the font and adds them; a text without
	// a final line break is continued by the next one at the same level, one ending in a carriage
	// return is replaced by it. maxLines > 0 caps the line count; seconds is the lifetime.
	void AddLines(int printlevel, FFont *font, const FString &text, int width, int maxLines, float seconds);

	TDynArray<FNotifyLine> Lines;
	int32_t TopOffset = 0;
	int32_t TopGoal = 0;
	int32_t LineHeight = 0;
	int32_t NextLineMode = 0; // 0 new line, 1 append to the last line, 2 replace the last line
};
