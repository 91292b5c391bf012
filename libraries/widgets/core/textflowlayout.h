// The toolkit's rich-text layout: a value object holding runs of text (in one font and colour),
// inline images and inline child widgets, broken into lines for a width at word boundaries and
// drawn through a canvas, with a selection, a caret, alignment, hit testing and the rectangles
// of the pieces carrying an id. Positions into the text are byte offsets into its UTF-8.
#pragma once

#include "widgets/core/canvas.h"
#include "widgets/core/geometry.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

class Font;
class Image;
class Widget;

enum class TextFlowRunKind : int
{
	Text = 0,
	Image = 1,
	Widget = 2,
};

enum class TextFlowAlignment : int
{
	Left = 0,
	Right = 1,
	Center = 2,
	Justify = 3,
};

enum class TextFlowHitKind : int
{
	None = 0,
	Above = 1,
	Left = 2,
	Right = 3,
	Below = 4,
	Inside = 5,
};

struct TextFlowHitResult
{
	TextFlowHitKind kind = TextFlowHitKind::None;
	int id = -1;
	size_t textPosition = 0;
};

class TextFlowLayout
{
public:
	void AddText(const std::string &text, std::shared_ptr<Font> font, const Colorf &color = Colorf{0, 0, 0, 1}, int id = 0);
	void AddImage(std::shared_ptr<Image> image, int id = 0, double baselineOffset = 0.0);
	void AddWidget(Widget *widget, int id = 0, double baselineOffset = 0.0);
	void Clear();
	std::string GetText() const { return text; }

	void SetAlignment(TextFlowAlignment value) { alignment = value; }
	void SetSelection(size_t start, size_t end);
	void SetSelectionColors(const Colorf &selectedText, const Colorf &background);
	void ShowCursor() { cursorVisible = true; }
	void HideCursor() { cursorVisible = false; }
	void SetCursorPosition(size_t position) { cursorPosition = position; }
	void SetBlockCursor(bool enable) { blockCursor = enable; }
	void SetCursorColor(const Colorf &color) { cursorColor = color; }
	void SetPosition(const Point &pos) { origin = pos; }

	// Lines no wider than the width where words allow, then the alignment.
	void Layout(Canvas *canvas, double width);
	// Laid out without wrapping or alignment.
	Size GetPreferredSize(Canvas *canvas);
	Rect GetBoundingBox() const;
	Size GetSize() const
	{
		const Rect box = GetBoundingBox();
		return {box.width, box.height};
	}
	double GetFirstBaseline() const;
	double GetLastBaseline() const;
	TextFlowHitResult HitTest(Canvas *canvas, const Point &pos) const;
	std::vector<Rect> GetRectsForId(int id) const;
	void PlaceWidgets();
	void Draw(Canvas *canvas);

private:
	struct Run
	{
		TextFlowRunKind kind = TextFlowRunKind::Text;
		std::shared_ptr<Font> font;
		Colorf color{0, 0, 0, 1};
		size_t start = 0;
		size_t end = 0;
		std::shared_ptr<Image> image;
		Widget *widget = nullptr;
		double baselineOffset = 0.0;
		int id = 0;
	};

	struct Item
	{
		TextFlowRunKind kind = TextFlowRunKind::Text;
		std::shared_ptr<Font> font;
		Colorf color{0, 0, 0, 1};
		size_t start = 0;
		size_t end = 0;
		double ascent = 0.0;
		double descent = 0.0;
		double x = 0.0;
		double width = 0.0;
		std::shared_ptr<Image> image;
		Widget *widget = nullptr;
		int id = 0;
	};

	struct Line
	{
		double width = 0.0;
		double height = 0.0;
		double ascent = 0.0;
		std::vector<Item> items;
	};

	struct Word
	{
		size_t start = 0;
		size_t end = 0;
	};

	void LayoutLines(Canvas *canvas, double width, bool align);
	std::vector<Word> SplitWords() const;
	void FinishLine();
	void DrawTextItem(Canvas *canvas, const Item &item, double lineTop, double lineAscent);
	void DrawCaret(Canvas *canvas, const Item &item, double x0, double baseline);
	std::string Piece(const Item &item, size_t from, size_t to) const { return text.substr(item.start + from, to - from); }

	bool cursorVisible = false;
	size_t cursorPosition = 0;
	bool blockCursor = false;
	Colorf cursorColor{0, 0, 0, 1};
	size_t selectionStart = 0;
	size_t selectionEnd = 0;
	Colorf selectedTextColor{0, 0, 0, 1};
	Colorf selectionBackground{0.6f, 201 / 255.0f, 239 / 255.0f, 1};
	std::string text;
	std::vector<Run> runs;
	std::vector<Line> lines;
	Point origin;
	TextFlowAlignment alignment = TextFlowAlignment::Left;
	int metricsRun = -1;
	FontMetrics metrics;

	// The line being built.
	Line building;
	double penX = 0.0;
};
