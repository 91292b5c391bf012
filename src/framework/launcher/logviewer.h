// The crash-report window's log view: the engine's log, a blank line, "Execution could not
// continue." and the error message, one text flow per line in the colours of the log's colour
// escapes, anchored at the bottom: the line at the scroll position is drawn at the bottom edge.
#pragma once

#include "widgets/core/textflowlayout.h"
#include "widgets/core/widget.h"

#include <memory>
#include <string>
#include <vector>

class Font;
class Scrollbar;

class LogViewer : public Widget
{
public:
	explicit LogViewer(Widget *parent);

	void SetText(const std::string &message, const std::string &log);
	void ScrollUp(int lines);
	void ScrollDown(int lines);

	size_t GetLineCount() const { return lines.size(); }
	// The bottom line's index.
	double GetScrollPosition() const;

protected:
	void OnPaintFrame(Canvas *canvas) override;
	void OnPaint(Canvas *canvas) override;
	bool OnMouseWheel(const Point &pos, KeyCode key) override;
	void OnKeyDown(KeyCode key) override;
	void OnGeometryChanged() override;

private:
	TextFlowLayout CreateLineLayout(const std::string &line);

	Scrollbar *scrollbar = nullptr;
	std::shared_ptr<Font> largefont;
	std::shared_ptr<Font> smallfont;
	std::vector<TextFlowLayout> lines;
};
