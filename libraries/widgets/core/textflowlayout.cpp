// Text flow layout: words split at blanks and at inline objects, measured per run piece, placed
// on lines without ever being split, then aligned; drawing honours the selection and the caret.
#include "widgets/core/textflowlayout.h"
#include "widgets/core/image.h"
#include "widgets/core/widget.h"

#include <algorithm>
#include <cstring>

namespace
{
	// Doubles as a wrap width that content is not expected to reach, for GetPreferredSize, and as
	// the starting extremes of the minimum and maximum search in GetBoundingBox.
	constexpr double Unbounded = 1879048192.0;

	// '\r' counts as blank when FinishLine trims a line, but SplitWords does not break at it, so
	// in "a\r\n" it stays attached to the word "a".
	bool IsBlank(char c)
	{
		return c == ' ' || c == '\t' || c == '\r' || c == '\n';
	}
}

// The range is taken before the text grows, so runs lie end to end in the order of the calls:
// adding "ab" and then "cde" gives [0, 2) and [2, 5).
void TextFlowLayout::AddText(const std::string &value, std::shared_ptr<Font> font, const Colorf &color, int id)
{
	Run run;
	run.kind = TextFlowRunKind::Text;
	run.font = std::move(font);
	run.color = color;
	run.start = text.size();
	run.end = text.size() + value.size();
	run.id = id;
	runs.push_back(std::move(run));
	text += value;
}

// The object takes up one byte of text, the '*', so that selection, caret and hit testing can
// address it by offset like a character.
void TextFlowLayout::AddImage(std::shared_ptr<Image> image, int id, double baselineOffset)
{
	Run run;
	run.kind = TextFlowRunKind::Image;
	run.start = text.size();
	run.end = text.size() + 1;
	run.image = std::move(image);
	run.baselineOffset = baselineOffset;
	run.id = id;
	runs.push_back(std::move(run));
	text += "*";
}

// The widget is kept as a plain pointer and never deleted here, so it must outlive the layout or
// its next Clear.
void TextFlowLayout::AddWidget(Widget *widget, int id, double baselineOffset)
{
	Run run;
	run.kind = TextFlowRunKind::Widget;
	run.start = text.size();
	run.end = text.size() + 1;
	run.widget = widget;
	run.baselineOffset = baselineOffset;
	run.id = id;
	runs.push_back(std::move(run));
	text += "*";
}

// The lines go too because their items hold offsets into the text; selection, caret, alignment and
// position are kept.
void TextFlowLayout::Clear()
{
	runs.clear();
	text.clear();
	lines.clear();
}

void TextFlowLayout::SetSelection(size_t start, size_t end)
{
	selectionStart = start;
	// A reversed range becomes empty rather than swapped: (5, 2) is stored as [5, 5).
	selectionEnd = std::max(start, end);
}

void TextFlowLayout::SetSelectionColors(const Colorf &selectedText, const Colorf &background)
{
	selectedTextColor = selectedText;
	selectionBackground = background;
}

// Yields ranges that cover the text without gaps. Repeats of one blank form a word and a different
// blank starts another: "a", two spaces, a tab and "b" give four words.
std::vector<TextFlowLayout::Word> TextFlowLayout::SplitWords() const
{
	std::vector<Word> words;
	size_t nextObject = 0;
	// Moves to the next image or widget run that starts at or after the given offset, stepping
	// over text runs.
	auto advanceObject = [&](size_t from) {
		while (nextObject < runs.size() && (runs[nextObject].kind == TextFlowRunKind::Text || runs[nextObject].start < from))
			nextObject++;
	};
	advanceObject(0);
	size_t offset = 0;
	while (offset < text.size())
	{
		size_t end;
		const char c = text[offset];
		if (c == ' ' || c == '\t' || c == '\n')
		{
			end = offset;
			while (end < text.size() && text[end] == c)
				end++;
		}
		else
		{
			end = text.find_first_of(" \t\n", offset);
			if (end == std::string::npos)
				end = text.size();
		}
		// An object inside a word cuts it in up to three: with one at offset 2 in "ab*cd" the
		// words are [0, 2), [2, 3) and [3, 5). The run's start decides, not the character, so a
		// '*' in plain text is left alone.
		if (nextObject < runs.size() && runs[nextObject].start >= offset && runs[nextObject].start < end)
		{
			const size_t at = runs[nextObject].start;
			if (at > offset)
				words.push_back({offset, at});
			words.push_back({at, at + 1});
			offset = at + 1;
			nextObject++;
			advanceObject(offset);
			continue;
		}
		words.push_back({offset, end});
		offset = end;
	}
	return words;
}

// Closes the line being built. Trailing blank items lose their width, so they neither widen the
// bounding box nor push right-aligned text inward; an image or widget ends that scan.
void TextFlowLayout::FinishLine()
{
	building.width = penX;
	for (auto it = building.items.rbegin(); it != building.items.rend(); ++it)
	{
		bool blank = it->kind == TextFlowRunKind::Text;
		for (size_t i = it->start; blank && i < it->end; i++)
			blank = IsBlank(text[i]);
		if (!blank)
		{
			building.width = it->x + it->width;
			break;
		}
		it->width = 0.0;
	}
	lines.push_back(std::move(building));
	// Moving the line out empties only its items for certain; height and ascent would otherwise
	// carry over into the next line.
	building = Line();
	penX = 0.0;
}

void TextFlowLayout::Layout(Canvas *canvas, double width)
{
	LayoutLines(canvas, width, true);
}

// This replaces the lines of an earlier Layout, so Layout has to run again before drawing, hit
// testing or placing widgets.
Size TextFlowLayout::GetPreferredSize(Canvas *canvas)
{
	LayoutLines(canvas, Unbounded, false);
	return GetSize();
}

void TextFlowLayout::LayoutLines(Canvas *canvas, double maxW, bool align)
{
	lines.clear();
	if (runs.empty())
		return;
	// Metrics are cached by run index, and the runs may have changed since the last layout, so the
	// cache starts out invalid.
	metricsRun = -1;
	metrics = FontMetrics();
	building = Line();
	penX = 0.0;
	size_t runIndex = 0;
	auto fetchMetrics = [&](size_t index) {
		if (int(index) != metricsRun && index < runs.size())
		{
			metrics = canvas->GetFontMetrics(runs[index].font);
			metricsRun = int(index);
		}
	};

	for (const Word &word : SplitWords())
	{
		// Words and runs advance in step: the text branch moves runIndex past a run as soon as it
		// is used up, so an object run found here belongs to the current word, its placeholder.
		if (runIndex < runs.size() && runs[runIndex].kind != TextFlowRunKind::Text)
		{
			const Run &run = runs[runIndex++];
			double w = 0.0, h = 0.0;
			if (run.kind == TextFlowRunKind::Image && run.image)
			{
				w = run.image->GetWidth();
				h = run.image->GetHeight();
			}
			else if (run.widget)
			{
				w = run.widget->GetWidth();
				h = run.widget->GetHeight();
			}
			if (maxW < penX + w)
				FinishLine();
			Item item;
			item.kind = run.kind;
			item.start = run.start;
			item.end = run.end;
			// The offset lowers the object below the baseline: a height of 20 with an offset of 4
			// gives an ascent of 16, so the top lies 16 above the baseline and the bottom 4 below.
			item.ascent = h - run.baselineOffset;
			item.x = penX;
			item.width = w;
			item.image = run.image;
			item.widget = run.widget;
			item.id = run.id;
			building.items.push_back(std::move(item));
			building.height = std::max(building.height, h + run.baselineOffset);
			building.ascent = std::max(building.ascent, h - run.baselineOffset);
			penX += w;
			continue;
		}

		// Measure the word, piece by piece along the runs it crosses.
		std::vector<Item> pieces;
		double wordWidth = 0.0, wordHeight = 0.0, wordAscent = 0.0;
		size_t pos = word.start;
		while (pos < word.end && runIndex < runs.size())
		{
			const Run &run = runs[runIndex];
			if (run.kind != TextFlowRunKind::Text)
				break;
			if (run.end <= pos)
			{
				runIndex++;
				continue;
			}
			fetchMetrics(runIndex);
			// A word may cross runs of different fonts. With runs [0, 3) and [3, 6), the word [0,
			// 6) becomes two pieces, each measured in its own font.
			const size_t pieceEnd = std::min(word.end, run.end);
			Item item;
			item.kind = TextFlowRunKind::Text;
			item.font = run.font;
			item.color = run.color;
			item.start = pos;
			item.end = pieceEnd;
			item.ascent = metrics.ascent;
			item.descent = metrics.descent;
			// Relative to the word for now; penX is added once it is known which line takes the
			// word.
			item.x = wordWidth;
			item.width = canvas->MeasureText(run.font, text.substr(pos, pieceEnd - pos)).width;
			item.id = run.id;
			wordWidth += item.width;
			wordHeight = std::max(wordHeight, metrics.height + metrics.external);
			wordAscent = std::max(wordAscent, metrics.ascent);
			pieces.push_back(std::move(item));
			pos = pieceEnd;
			if (pieceEnd == run.end)
			{
				runIndex++;
				if (runIndex < runs.size())
					fetchMetrics(runIndex);
			}
		}

		const char first = text[word.start];
		// The newline lends the line its font's height, so that a blank line still takes up room,
		// but its pieces are dropped and no item covers it.
		if (first == '\n')
		{
			building.height = std::max(building.height, wordHeight);
			building.ascent = std::max(building.ascent, wordAscent);
			FinishLine();
			continue;
		}
		// With a width of 100 and the pen at 90, a word of 20 moves to a new line. Spaces stay and
		// overhang, to be trimmed by FinishLine, so wrapping does not start a line with them. The
		// penX test keeps an overlong word from leaving an empty line above it.
		const bool fits = maxW >= penX + wordWidth;
		if (!fits && first != ' ' && penX != 0.0)
			FinishLine();
		for (Item &item : pieces)
		{
			item.x += penX;
			building.items.push_back(std::move(item));
		}
		penX += wordWidth;
		building.height = std::max(building.height, wordHeight);
		building.ascent = std::max(building.ascent, wordAscent);
	}
	// The last line has no break to end it. After a final newline it holds no items, hence the
	// checks for empty items in the readers of the lines.
	FinishLine();

	if (!align || alignment == TextFlowAlignment::Left)
		return;
	for (size_t l = 0; l < lines.size(); l++)
	{
		Line &line = lines[l];
		// A word wider than the line would make this negative, so such a line stays at the left
		// edge.
		const double spare = std::max(0.0, maxW - line.width);
		if (alignment == TextFlowAlignment::Right || alignment == TextFlowAlignment::Center)
		{
			// With a width of 100 and a line of 60, Right moves the items by 40 and Center by 20.
			const double shift = alignment == TextFlowAlignment::Right ? spare : spare * 0.5;
			for (Item &item : line.items)
				item.x += shift;
		}
		else if (l + 1 < lines.size() && line.items.size() > 1)
		{
			// The spare room is shared among the gaps between items: three items and 10 to spare
			// move by 0, 5 and 10. The last line is left as it is, and the test for more than one
			// item prevents a division by zero.
			const size_t n = line.items.size();
			for (size_t j = 0; j < n; j++)
				line.items[j].x += j * spare / (n - 1);
		}
	}
}

// Encloses the items in absolute coordinates; a line without items adds only its height to the
// position of those below. With no items at all the result is an empty rectangle at the origin.
Rect TextFlowLayout::GetBoundingBox() const
{
	double x0 = Unbounded, y0 = Unbounded, x1 = -Unbounded, y1 = -Unbounded;
	double top = origin.y;
	bool any = false;
	for (const Line &line : lines)
	{
		for (const Item &item : line.items)
		{
			any = true;
			x0 = std::min(x0, origin.x + item.x);
			x1 = std::max(x1, origin.x + item.x + item.width);
			y0 = std::min(y0, top);
			y1 = std::max(y1, top + line.height);
		}
		top += line.height;
	}
	if (!any)
		return {origin.x, origin.y, 0.0, 0.0};
	return {x0, y0, x1 - x0, y1 - y0};
}

double TextFlowLayout::GetFirstBaseline() const
{
	return lines.empty() ? 0.0 : lines.front().ascent;
}

// Measured from the top of the first line, not from the origin: two lines of height 20 whose
// second has an ascent of 15 give 35.
double TextFlowLayout::GetLastBaseline() const
{
	if (lines.empty())
		return 0.0;
	double y = 0.0;
	for (size_t i = 0; i + 1 < lines.size(); i++)
		y += lines[i].height;
	return y + lines.back().ascent;
}

TextFlowHitResult TextFlowLayout::HitTest(Canvas *canvas, const Point &pos) const
{
	if (lines.empty())
		return {TextFlowHitKind::None, -1, 0};
	if (pos.y < origin.y)
	{
		const int id = lines.front().items.empty() ? -1 : lines.front().items.front().id;
		return {TextFlowHitKind::Above, id, 0};
	}
	double top = origin.y;
	for (const Line &line : lines)
	{
		const double bottom = top + line.height;
		// Both edges count, so a point exactly between two lines is tried on the upper one first.
		if (top <= pos.y && pos.y <= bottom && !line.items.empty())
		{
			if (pos.x < origin.x)
				return {TextFlowHitKind::Left, line.items.front().id, line.items.front().start};
			for (const Item &item : line.items)
			{
				const double left = origin.x + item.x;
				if (left <= pos.x && pos.x <= left + item.width)
				{
					// An image or widget answers with its own single offset; for text, the
					// position handed to the canvas is relative to the item's left edge.
					const int index = item.kind == TextFlowRunKind::Text
						? canvas->GetCharacterIndex(item.font, text.substr(item.start, item.end - item.start), {pos.x - left, 0.0})
						: 0;
					return {TextFlowHitKind::Inside, item.id, item.start + size_t(std::max(index, 0))};
				}
			}
			const Item &last = line.items.back();
			if (pos.x > origin.x + last.x + last.width)
				return {TextFlowHitKind::Right, last.id, last.end};
		}
		top = bottom;
	}
	// Trailing lines without items are passed over to find the last text position that exists.
	for (auto it = lines.rbegin(); it != lines.rend(); ++it)
	{
		if (!it->items.empty())
			return {TextFlowHitKind::Below, it->items.back().id, it->items.back().end};
	}
	return {TextFlowHitKind::Below, -1, 0};
}

// Gives one rectangle per item, as high as its whole line, so a run of several words or lines
// yields several; trimmed trailing blanks give zero width.
std::vector<Rect> TextFlowLayout::GetRectsForId(int id) const
{
	std::vector<Rect> rects;
	double top = origin.y;
	for (const Line &line : lines)
	{
		for (const Item &item : line.items)
		{
			if (item.id == id)
				rects.push_back({origin.x + item.x, top, item.width, line.height});
		}
		top += line.height;
	}
	return rects;
}

// Works on the lines of the last layout, so call it after Layout and again after SetPosition. The
// ascent difference sets each widget on its line's baseline.
void TextFlowLayout::PlaceWidgets()
{
	double top = origin.y;
	for (const Line &line : lines)
	{
		for (const Item &item : line.items)
		{
			if (item.kind == TextFlowRunKind::Widget && item.widget)
			{
				const Size size = item.widget->GetSize();
				item.widget->SetFrameGeometry({origin.x + item.x, top + line.ascent - item.ascent, size.width, size.height});
			}
		}
		top += line.height;
	}
}

void TextFlowLayout::DrawCaret(Canvas *canvas, const Item &item, double x0, double baseline)
{
	// The end is exclusive: a caret between two items is drawn by the second one, and one past the
	// last item by Draw.
	if (!cursorVisible || cursorPosition < item.start || cursorPosition >= item.end)
		return;
	const size_t before = cursorPosition - item.start;
	const double left = x0 + canvas->MeasureText(item.font, Piece(item, 0, before)).width;
	const double width = blockCursor ? canvas->MeasureText(item.font, Piece(item, before, before + 1)).width : 1.0;
	canvas->FillRect({left, baseline - item.ascent, width, item.ascent + item.descent}, cursorColor);
}

void TextFlowLayout::DrawTextItem(Canvas *canvas, const Item &item, double lineTop, double lineAscent)
{
	const double b = lineTop + lineAscent;
	const double x0 = origin.x + item.x;
	const size_t length = item.end - item.start;
	// Turns a text position into an offset within the item: for [10, 15), the selection [12, 20)
	// becomes 2 and 5. A selection wholly before or after the item clamps to equal offsets, the
	// unselected case.
	auto clampOffset = [&](size_t value) {
		return value <= item.start ? size_t(0) : std::min(value - item.start, length);
	};
	const size_t s = clampOffset(selectionStart), e = clampOffset(selectionEnd);
	if (s == e)
	{
		DrawCaret(canvas, item, x0, b);
		canvas->DrawText(item.font, {x0, b}, Piece(item, 0, length), item.color);
		return;
	}
	const double x1 = x0 + canvas->MeasureText(item.font, Piece(item, 0, s)).width;
	const double x2 = x1 + canvas->MeasureText(item.font, Piece(item, s, e)).width;
	// Background first, then caret, then text, so that a block caret does not cover the glyphs.
	canvas->FillRect({x1, b - item.ascent, x2 - x1, item.ascent + item.descent}, selectionBackground);
	DrawCaret(canvas, item, x0, b);
	if (s > 0)
		canvas->DrawText(item.font, {x0, b}, Piece(item, 0, s), item.color);
	canvas->DrawText(item.font, {x1, b}, Piece(item, s, e), selectedTextColor);
	if (e < length)
		canvas->DrawText(item.font, {x2, b}, Piece(item, e, length), item.color);
}

// Paints text and images; widgets are only positioned, by PlaceWidgets.
void TextFlowLayout::Draw(Canvas *canvas)
{
	double y = origin.y, lastTop = origin.y;
	for (const Line &line : lines)
	{
		for (const Item &item : line.items)
		{
			if (item.kind == TextFlowRunKind::Text)
				DrawTextItem(canvas, item, y, line.ascent);
			else if (item.kind == TextFlowRunKind::Image && item.image)
				canvas->DrawImage(item.image, {origin.x + item.x, y + line.ascent - item.ascent});
		}
		lastTop = y;
		y += line.height;
	}
	if (cursorVisible && !lines.empty() && !lines.back().items.empty())
	{
		const Line &last = lines.back();
		const Item &item = last.items.back();
		// No item contains the end position, so DrawCaret skips it and the caret is drawn here,
		// one unit wide. A position beyond the text lands here too.
		if (item.kind == TextFlowRunKind::Text && cursorPosition >= item.end)
		{
			const double left = origin.x + item.x + canvas->MeasureText(item.font, Piece(item, 0, item.end - item.start)).width;
			canvas->FillRect({left, lastTop + last.ascent - item.ascent, 1.0, item.ascent + item.descent}, cursorColor);
		}
	}
}
