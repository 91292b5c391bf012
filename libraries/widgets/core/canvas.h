// The toolkit's drawing surface: every widget paints through it, and it is the only place where
// pixels are made. Its one implementation is a software renderer that repaints the window's whole
// pixel buffer each frame and hands it to the window at End. Positions are device-independent
// units, multiplied by the window's DPI scale.
#pragma once

#include "widgets/core/geometry.h"

#include <memory>
#include <string>

class DisplayWindow;
class Font;
class Image;

struct VerticalTextPosition
{
	double top = 0.0;
	double baseline = 0.0;
	double bottom = 0.0;
};

struct FontMetrics
{
	double ascent = 0.0;
	double descent = 0.0;
	double external = 0.0;
	double height = 0.0;
};

class Canvas
{
public:
	// A canvas for the window, with the "NotoSans" font set of the widget resources at 13 pixels
	// times the window's scale. A font file the TrueType reader refuses fails the construction.
	static std::unique_ptr<Canvas> Create(DisplayWindow *window);

	virtual ~Canvas() = default;

	// A frame: Begin clears the window-sized buffer, End presents it. Origin and clips persist.
	virtual void Begin(const Colorf &color) = 0;
	virtual void End() = 0;

	virtual Point GetOrigin() = 0;
	virtual void SetOrigin(const Point &origin) = 0;

	// A clip is intersected with the current one; one that misses it hides everything until popped.
	virtual void PushClip(const Rect &box) = 0;
	virtual void PopClip() = 0;

	virtual void FillRect(const Rect &box, const Colorf &color) = 0;
	// Only horizontal and vertical lines are drawn, one unit thick and centred on the line.
	virtual void DrawLine(const Point &p0, const Point &p1, const Colorf &color) = 0;
	// pos.y is the baseline.
	virtual void DrawText(const Point &pos, const Colorf &color, const std::string &text) = 0;
	virtual Rect MeasureText(const std::string &text) = 0;
	virtual VerticalTextPosition VerticalTextAlign() = 0;

	// The font-aware forms draw and measure with the canvas's own font set whatever font is given.
	virtual void DrawText(const std::shared_ptr<Font> &font, const Point &pos, const std::string &text, const Colorf &color) = 0;
	virtual void DrawTextWithBox(const std::shared_ptr<Font> &font, const Point &pos, const Rect &box,
		const std::string &text, const Colorf &color) = 0;
	virtual Rect MeasureText(const std::shared_ptr<Font> &font, const std::string &text) = 0;
	virtual FontMetrics GetFontMetrics(const std::shared_ptr<Font> &font) = 0;
	virtual int GetCharacterIndex(const std::shared_ptr<Font> &font, const std::string &text, const Point &hitPoint) = 0;

	virtual void DrawImage(const std::shared_ptr<Image> &image, const Point &pos) = 0;
};
