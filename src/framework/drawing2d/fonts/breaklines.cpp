// Breaking a text into lines that fit a width in a font, at white space where it can, carrying the
// colour in force across each break.
#include "framework/drawing2d/fonts/breaklines.h"

#include "framework/drawing2d/fonts/font.h"
#include "framework/drawing2d/fonts/textcolors.h"
#include "framework/scriptruntime/objects/serializer.h"
#include "framework/scriptruntime/vm/nativebinder.h"
#include "framework/utility/utf8.h"

// Only these four ASCII characters allow a break; a no-break space (U+00A0) holds its neighbours
// together.
static bool IsBreakSpace(int c)
{
	return c == '\t' || c == '\n' || c == '\r' || c == ' ';
}

// The colour escape last in force in [start, end): its code, or the bracketed name.
static void ScanColors(const char *start, const char *end, FString &lastcolor)
{
	// Without an escape in the range `lastcolor` keeps its old value, which is how a colour lasts
	// over several lines.
	for (const char *p = start; p < end; p++)
	{
		if (uint8_t(*p) != TEXTCOLOR_ESCAPE) continue;
		const char *code = p + 1;
		if (*code == 0) return;
		if (*code == '[')
		{
			const char *close = code;
			while (*close != 0 && *close != ']')
				close++;
			// The brackets are stored with the name, so the text can be put straight after an
			// escape byte again. An unclosed name is taken up to the end of the string.
			lastcolor = FString(code, size_t(close - code + (*close == ']' ? 1 : 0)));
			// `p` is left on the last character used because the loop adds one; for an unclosed
			// name that puts it on the terminator, not past it.
			p = *close == ']' ? close : close - 1;
		}
		else
		{
			lastcolor = FString(code, 1);
			p = code;
		}
	}
}

static void AddLine(TDynArray<FBrokenLines> &lines, FFont *font, const FString &linecolor, const char *start,
                    const char *end)
{
	FBrokenLines line;
	// The colour carried over is written into the line itself, so a line can be drawn on its own.
	// StringWidth skips escapes, so the prefix adds nothing to the width.
	if (!linecolor.IsEmpty())
	{
		line.Text = FString(char(TEXTCOLOR_ESCAPE));
		line.Text += linecolor;
	}
	line.Text += FString(start, size_t(end - start));
	line.Width = font->StringWidth(line.Text.GetText(), 0);
	lines.Push(line);
}

// Fills each line greedily and starts the next one from the break. A null text gives no lines; for
// other text `font` must not be null.
TDynArray<FBrokenLines> V_BreakTextLines(FFont *font, int maxwidth, const char *text, bool preservecolor)
{
	TDynArray<FBrokenLines> lines;
	lines.Grow(128);
	if (text == nullptr) return lines;
	const char *start = text;
	const char *space = nullptr;
	bool lastwasspace = false;
	int w = 0;
	FString linecolor, lastcolor;
	const int kerning = font->GetDefaultKerning();
	const char *pos = text;

	for (;;)
	{
		const char *charstart = pos;
		const int c = DecodeNextChar(&pos);
		if (c == 0) break;
		if (c == TEXTCOLOR_ESCAPE)
		{
			// Escapes have no width and leave `lastwasspace` alone, so a colour change inside a
			// run of blanks does not split the run.
			SkipColorEscape(pos);
			continue;
		}
		if (IsBreakSpace(c))
		{
			if (!lastwasspace)
			{
				// The first blank of a run is remembered, so the whole run is left off the end of
				// the line.
				space = charstart;
				lastwasspace = true;
			}
		}
		else
			lastwasspace = false;

		const int nw = font->GetCharWidth(c);
		bool breakhere = false;
		// Requiring `w > 0` lets the first character of a line in even if it is wider than the
		// limit; otherwise the loop would not advance. With a limit of 20 and characters of 8, two
		// fit and the third (24) breaks.
		if (w > 0 && w + nw > maxwidth)
			breakhere = true;
		else
		{
			w += nw + kerning;
			breakhere = c == '\n';
		}
		if (!breakhere) continue;

		// The character that did not fit starts the next line. Its first byte is where the decoder
		// began it: walking back over continuation bytes would, in malformed UTF-8, land on the
		// line's start and break there again for ever.
		if (space == nullptr) space = charstart;
		// The order matters: the finished line is written with the colour in force at its start,
		// and what the scan found becomes the colour of the next line.
		ScanColors(start, space, lastcolor);
		AddLine(lines, font, linecolor, start, space);
		if (c == '\n' && !preservecolor) lastcolor = "";
		linecolor = lastcolor;

		const char *next = space;
		// Blanks after the break are dropped, but one newline at most, so empty lines survive: "a
		// \n\nb" gives "a", "" and "b".
		while (*next == '\t' || *next == '\r' || *next == ' ')
			next++;
		if (*next == '\n') next++;
		// Decoding goes back to the start of the new line, so a word moved down is measured again
		// and `w` can restart at 0.
		start = pos = next;
		w = 0;
		lastwasspace = false;
		space = nullptr;
	}

	// The rest becomes a line only if it holds something other than white space, so a trailing
	// newline adds no empty line.
	for (const char *p = start; *p != 0; p++)
		if (!IsBreakSpace(uint8_t(*p)))
		{
			AddLine(lines, font, linecolor, start, start + strlen(start));
			break;
		}
	return lines;
}

// ---- the script's broken lines ----

IMPLEMENT_CLASS(DBrokenLines, false, false)

void DBrokenLines::Serialize(FSerializer &arc)
{
	Super::Serialize(arc);
	if (arc.isWriting())
	{
		// An empty list writes no array, and reading treats the missing array as an empty list.
		if (Lines.Size() == 0) return;
		if (!arc.BeginArray("lines")) return;
		for (FBrokenLines &line : Lines)
		{
			if (!arc.BeginObject(nullptr)) continue;
			arc("text", line.Text)("width", line.Width);
			arc.EndObject();
		}
		arc.EndArray();
		return;
	}
	if (!arc.BeginArray("lines"))
	{
		Lines.Clear();
		return;
	}
	const unsigned count = arc.ArraySize();
	Lines.Resize(count);
	for (unsigned i = 0; i < count; i++)
	{
		// Entries are blanked before reading, so one that cannot be opened keeps its index with an
		// empty text and width 0.
		Lines[i].Text = "";
		Lines[i].Width = 0;
		if (!arc.BeginObject(nullptr)) continue;
		arc("text", Lines[i].Text)("width", Lines[i].Width);
		arc.EndObject();
	}
	arc.EndArray();
}

DBrokenLines *Font_BreakLines(FFont *font, const FString &text, int maxwidth)
{
	auto *lines = new DBrokenLines;
	lines->Lines = V_BreakTextLines(font, maxwidth, text.GetText(), true);
	return lines;
}

int BrokenLines_Count(DBrokenLines *self)
{
	return int(self->Lines.Size());
}

int BrokenLines_StringWidth(DBrokenLines *self, int index)
{
	// The cast turns a negative index into a huge one, so a single comparison rejects both ends.
	return unsigned(index) < self->Lines.Size() ? self->Lines[unsigned(index)].Width : -1;
}

FString BrokenLines_Text(DBrokenLines *self, int index)
{
	return unsigned(index) < self->Lines.Size() ? self->Lines[unsigned(index)].Text : FString();
}

namespace
{
	void BrokenLines_StringAt(DBrokenLines *self, int index, TNativeResult<FString> result)
	{
		*result = BrokenLines_Text(self, index);
	}
} // namespace

DEFINE_NATIVE_METHOD(FFont, BreakLines, Font_BreakLines);
DEFINE_NATIVE_METHOD(DBrokenLines, Count, BrokenLines_Count);
DEFINE_NATIVE_METHOD(DBrokenLines, StringWidth, BrokenLines_StringWidth);
DEFINE_NATIVE_METHOD(DBrokenLines, StringAt, BrokenLines_StringAt);
