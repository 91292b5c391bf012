// The notify lines' shared behaviour: joining, breaking, capping and ageing. Fonts and the text
// breaker come from the font service (services/fontservice.h); the tic rate from systemclock.h.
#include "framework/console/notifybuffer.h"

#include "framework/utility/systemclock.h"
#include "framework/utility/printf.h"
#include "framework/console/scrollback.h"

void FNotifyBufferBase::RemoveLines(int keep)
{
	if (keep >= 0 && (unsigned)keep < Lines.Count)
	{
		Lines.Delete(0, Lines.Count - keep);
	}
}

void FNotifyBufferBase::Clear()
{
	Lines.Clear();
}

void FNotifyBufferBase::AddLines(int printlevel, FFont *font, const FString &text, int width, int maxLines,
                                 float seconds)
{
	if (font == nullptr)
	{
		return;
	}
	// Flag bits are masked off, so texts whose flags differ can still join when their levels
	// match.
	int level = printlevel & PRINT_LEVELMASK;
	LineHeight = FontService->Height(font);

	FString toBreak;
	if (NextLineMode == 1 && Lines.Count > 0 && Lines[Lines.Count - 1].Level == level)
	{
		toBreak = Lines[Lines.Count - 1].Text + text;
	}
	else
	{
		toBreak = text;
		// An open line at another level is kept: mode 0 makes the loop push instead of overwriting
		// it. Mode 2 passes through and still replaces.
		if (NextLineMode == 1)
		{
			NextLineMode = 0;
		}
	}

	TDynArray<FBrokenLines> broken = FontService->BreakLines(font, width, toBreak.GetText(), true);
	if (broken.Count == 0)
	{
		return;
	}

	int lifetime = (int)(GameTicRate * seconds);
	for (unsigned i = 0; i < broken.Count; i++)
	{
		FNotifyLine line{lifetime, 0, level, broken[i].Text};
		// Only the first piece can overwrite the last line, as the mode is reset below; further
		// pieces are pushed.
		if (NextLineMode != 0 && Lines.Count > 0)
		{
			Lines[Lines.Count - 1] = line;
		}
		else
		{
			if (maxLines > 0)
			{
				// Makes room before the push: with maxLines 4 and 4 lines held, the oldest goes
				// and the count returns to 4.
				RemoveLines(maxLines - 1);
			}
			Lines.Push(line);
		}
		NextLineMode = 0;
	}

	size_t len = text.Length();
	char last = len > 0 ? text[len - 1] : 0;
	NextLineMode = last == '\n' ? 0 : last == '\r' ? 2 : 1;
	TopGoal = 0;
}

void FNotifyBufferBase::AgeLines()
{
	if (TopOffset < TopGoal)
		TopOffset++;
	else if (TopOffset > TopGoal)
		TopOffset--;

	for (unsigned i = 0; i < Lines.Count; i++)
	{
		Lines[i].Age++;
	}

	unsigned expired = 0;
	// Stops at the first unexpired line, so a shorter-lived line behind it waits.
	while (expired < Lines.Count &&
	       (Lines[expired].Lifetime == 0 || Lines[expired].Age >= Lines[expired].Lifetime))
	{
		expired++;
	}
	if (expired == 0)
	{
		return;
	}
	Lines.Delete(0, expired);
	// From offset 0, a height of 8 takes eight later calls to slide back to goal 0.
	TopOffset += LineHeight;
}
