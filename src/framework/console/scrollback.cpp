// The console's scroll-back buffer: logical lines as printed, and their display lines kept up to
// date incrementally, so that a draw breaks only what changed since the previous one.
#include "framework/console/scrollback.h"

#include "framework/console/output.h"

void FConsoleScrollback::AddText(int printlevel, const char *text)
{
	FString line("\x1c"
	             "B");
	bool colorPrefix = true;
	if (AddMode == 2 && Lines.Count > 0)
	{
		Lines.Pop();
		LastLineChanged = true;
	}
	else if (AddMode == 1 && Lines.Count > 0)
	{
		// A continuation keeps the colour the line started with.
		line = Lines[Lines.Count - 1];
		Lines.Pop();
		LastLineChanged = true;
		colorPrefix = false;
	}
	if (colorPrefix)
	{
		if (printlevel == 0 || printlevel == 1 || printlevel == 3 || printlevel == 4)
		{
			line = "\x1c";
			line += char('A' + PrintColors[printlevel]);
		}
		else if (printlevel == PRINT_HIGHLIGHT)
		{
			line = "\x1c"
			       "D";
		}
	}

	size_t len = strlen(text);
	if (len > 0 && text[len - 1] == '\r')
	{
		AddMode = 2;
		len--;
	}
	else if (len > 0 && text[len - 1] == '\n')
	{
		AddMode = 0;
		len--;
	}
	else
	{
		AddMode = 1;
	}
	line.AppendRange(text, len);
	Lines.Push(line);
}

void FConsoleScrollback::TrimLines(int maxLines)
{
	if (maxLines < 0 || Lines.Count <= (unsigned)maxLines)
	{
		return;
	}
	Lines.Delete(0, Lines.Count - maxLines);
	NeedsFullFormat = true;
}

void FConsoleScrollback::Clear()
{
	Lines.Clear();
	NeedsFullFormat = true;
}

void FConsoleScrollback::FormatLines(FFont *font, int width)
{
	// More formatted lines than logical ones can only come from lines removed behind our back.
	if (font != LastFont || width != LastWidth || NeedsFullFormat || BrokenPerLine.Count > Lines.Count)
	{
		BrokenPerLine.Clear();
		BrokenStart.Clear();
		BrokenStart.Push(0);
		BrokenLines.Clear();
		LastFont = font;
		LastWidth = width;
		NeedsFullFormat = false;
	}

	// Only the last logical line can have changed since the last formatting, and it was the last
	// formatted one or came later; breaking the last formatted one again covers both cases, also
	// when new lines followed the change.
	unsigned n = BrokenPerLine.Count;
	if (LastLineChanged && n > 0)
	{
		BrokenPerLine.Pop();
		n--;
	}
	BrokenLines.Resize(BrokenStart[n]);
	BrokenStart.Resize(n);

	for (unsigned i = n; i < Lines.Count; i++)
	{
		BrokenPerLine.Push(FontService->BreakLines(font, width, Lines[i].GetText(), true));
		const TDynArray<FBrokenLines> &broken = BrokenPerLine[BrokenPerLine.Count - 1];
		BrokenStart.Push((int32_t)BrokenLines.Count);
		BrokenLines.Append(broken);
	}
	BrokenCount = (int32_t)BrokenLines.Count;
	BrokenStart.Push(BrokenCount);
	LastLineChanged = false;
}
